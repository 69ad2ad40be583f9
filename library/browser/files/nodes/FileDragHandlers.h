// The drag handlers of a folder in the browser: FileDraghandler copies or moves dragged files and folders
// into it; FileExportDraghandler writes dragged objects that can be exported (or that a converter turns
// into such objects) into it as files, through a FileExporter's batch of export tasks.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "framework/application/components/Component.h"
#include "framework/controls/drag/DragHandler.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "library/browser/files/tasks/BatchOperation.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class Browser;
class BrowserNode;
class DirectoryNode;
class FileType;

/** An object that can be written as a file. */
class IFileExporter : public IUnknown {
public:
    static constexpr UID iid{0x5D4E2B17, 0x0C6A, 0x4E3B, 0x9F, 0x21, 0x77, 0x3A, 0xB0, 0x58, 0xC2, 0x64};

    virtual bool getFileName(String& out) = 0;
    virtual bool getFileType(FileType& out) = 0;
    /** The export fetches its data from elsewhere. */
    virtual bool isDownload() { return false; }
    /** kResultOk on success. */
    virtual tresult exportTo(const Url& location, IFileProgress* progress) = 0;

protected:
    ~IFileExporter() = default;
};

/** Follows the node under the pointer in a browser view as the drop target, and has the view mark it.
    Main thread only. */
class DragHandlerBase : public Implements<DragHandler, IDropTargetLocator> {
public:
    /** Modifier bits of a drag event. */
    enum Keys : std::uint32_t {
        kKeyShift = 0x08,
        kKeyCommand = 0x10,
        kKeyOption = 0x20,
        kKeyControl = 0x40,
        kModifierKeys = kKeyShift | kKeyCommand | kKeyOption | kKeyControl,
    };
    /** Bits of flags. */
    enum Flags : std::int32_t {
        /** A refusing node's nearest accepting parent becomes the target. */
        kParentTakesDrop = 0x1,
    };

    /** browser is not counted: a drag may go on after the browser has gone (the handler then has none). */
    DragHandlerBase(IView* view, Browser* browser);

    /** Stores the node (retained); true. */
    virtual bool setTargetNode(BrowserNode* node);
    /** The target for the row under the pointer (null: none): the node, else with kParentTakesDrop its
        nearest accepting parent (the whole view for the current root), else over no row the folder the
        browser shows (the listed folder in list mode, else the current root) as the whole view. */
    std::int32_t locateTarget(ItemIndex& target, const ItemIndex* under) override;
    /** Locates the target at the event, lets the sprite follow, and drops a target that refuses. */
    bool dragOver(DragEvent& event) override;
    /** Take the mark away. */
    bool dragLeave(DragEvent& event) override;
    bool drop(DragEvent& event) override;

    BrowserNode* getTargetNode() const TZ_REQUIRES(theMainThread) { return targetNode.get(); }
    Browser* getBrowser() const { return browser.get(); }

protected:
    /** Whether the target's folder would take the items; true here. */
    virtual bool targetAccepts(BrowserNode* target, IDragSession* drag);
    /** The row of node in the view; false when it shows none. */
    bool findItem(ItemIndex& item, BrowserNode* node) const;

    ObjectRef<IItemView> itemView;
    WeakRef<Browser> browser;
    ObjectRef<BrowserNode> targetNode TZ_GUARDED_BY(theMainThread);
    std::int32_t flags TZ_GUARDED_BY(theMainThread) = 0; // Flags
    ObjectRef<IDropIndicator> dropIndicator;             // asks this handler where the drop goes
};

/** A handler whose target is a writable folder on disk. */
class FileDraghandlerBase : public DragHandlerBase {
public:
    /** Lines of the sprite, the header included, before the rest is summed up in one "...". */
    static constexpr std::int32_t kMaxSpriteLines = 100;

    using DragHandlerBase::DragHandlerBase;

    /** Takes a node whose folder getFolderUrl gives, and that folder as the target. */
    bool setTargetNode(BrowserNode* node) override;
    virtual void setTargetUrl(const Url& url) {
        TZ_ASSERT_MAIN_THREAD();
        targetFolder.assign(url);
    }
    /** A folder node's location that is a folder, passes the location test and is not write-protected. */
    virtual bool getFolderUrl(Url& out, BrowserNode* node);
    /** Hands the new locations to the target's folder, so that it shows them. */
    virtual void revealItems(const std::vector<Url>& locations);

    const Url& getTargetFolder() const TZ_REQUIRES(theMainThread) { return targetFolder; }
    std::int32_t countSpriteLines() const TZ_REQUIRES(theMainThread) { return spriteLines; }
    /** The sprite's picture (the sprite keeps it once built), or null without a view. */
    StandardSpriteDrawable* getSpritePicture() const TZ_REQUIRES(theMainThread) {
        return spritePicture.get();
    }

protected:
    bool targetAccepts(BrowserNode* target, IDragSession* drag) override;
    /** Adds a sprite line (the 100-line rule); answers its row or -1. */
    std::int32_t addSpriteLine(IImage* icon, const String& text, bool header = false)
        TZ_REQUIRES(theMainThread);
    /** Replaces the text of a line. */
    void setSpriteLine(std::int32_t row, const String& text) TZ_REQUIRES(theMainThread);

    Url targetFolder TZ_GUARDED_BY(theMainThread);
    std::int32_t spriteLines TZ_GUARDED_BY(theMainThread) = 0;
    ObjectRef<StandardSpriteDrawable> spritePicture TZ_GUARDED_BY(theMainThread);
};

/** Copies or moves dragged files and folders into the target folder. */
class FileDraghandler : public FileDraghandlerBase {
public:
    FileDraghandler(IView* view, Browser* browser);

    /** Locations on disk, and locations in a mounted package; write-protected ones can only be copied. */
    ObjectRef<IUnknown> convertItem(IUnknown* element, IUnknown* context) override;
    /** The header line, then one line per location. */
    void afterPrepare() override;
    /** The base test, and never a dragged item, the folder that holds one, or a folder inside one. */
    bool getFolderUrl(Url& out, BrowserNode* node) override;
    /** Copy or move by volume and modifier keys; the header names the target. */
    bool dragOver(DragEvent& event) override;
    bool getHelp(IHelpInformation& information) override;
    /** Runs the copy or move, then reveals and focuses what it made. */
    bool drop(DragEvent& event) override;

    /** The drop effect for the keys with the present target (IDragSession::Result). */
    std::int32_t effectFor(std::uint32_t keys);

    const std::vector<Url>& getDraggedLocations() const TZ_REQUIRES(theMainThread) {
        return draggedLocations;
    }
    bool isMoveAllowed() const TZ_REQUIRES(theMainThread) { return moveAllowed; }

protected:
    /** The volume test (FileInfo's); tests replace it. */
    virtual bool sameVolume(const Url& a, const Url& b);

private:
    std::vector<Url> blockedLocations TZ_GUARDED_BY(theMainThread);
    std::vector<Url> draggedLocations TZ_GUARDED_BY(theMainThread);
    bool moveAllowed TZ_GUARDED_BY(theMainThread) = true;
    bool crossVolume TZ_GUARDED_BY(theMainThread) = false;
};

/** One export: an exporter and the converter that made it (null for an object that exports itself). */
class ExportItem : public Object {
public:
    ExportItem(IFileExporter* exporter, IContributor* converter) : exporter(exporter), converter(converter) {}
    ObjectRef<IFileExporter> exporter;
    ObjectRef<IContributor> converter;
};

/** The exports that one converter offers, shown as an alternative. */
class ExportAlternative : public Object {
public:
    ObjectRef<IContributor> converter;
    std::vector<ObjectRef<IFileExporter>> exporters;
    String title;
    std::int32_t rowIndex = -1;
};

/** Exports dragged objects into the target folder as files. */
class FileExportDraghandler : public FileDraghandlerBase {
public:
    FileExportDraghandler(IView* view, Browser* browser);

    /** The object's own export, else every export a converter of the registry offers; null without any. */
    ObjectRef<IUnknown> convertItem(IUnknown* element, IUnknown* context) override;
    void afterPrepare() override;
    /** The header; a new modifier key moves the mark to the next alternative. */
    bool dragOver(DragEvent& event) override;
    bool drop(DragEvent& event) override;

    /** The files the export would make in the target folder. */
    std::vector<Url> plannedLocations() const;
    std::int32_t getSelectedAlternative() const TZ_REQUIRES(theMainThread) { return selectedAlternative; }
    const ObjectArray& getAlternatives() const TZ_REQUIRES(theMainThread) { return alternatives; }
    const ObjectArray& getExports() const TZ_REQUIRES(theMainThread) { return exports; }

private:
    void addExport(IFileExporter* exporter, IContributor* converter) TZ_REQUIRES(theMainThread);
    String alternativeHeader(std::int32_t index) TZ_REQUIRES(theMainThread);
    /** The exporters that a drop writes: the plain ones and those of the marked alternative. */
    std::vector<IFileExporter*> chosenExporters() const TZ_REQUIRES(theMainThread);

    bool download TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t selectedAlternative TZ_GUARDED_BY(theMainThread) = 0;
    std::uint32_t lastModifiers TZ_GUARDED_BY(theMainThread) = 0;
    ObjectArray exports TZ_GUARDED_BY(theMainThread);      // ExportItem, owned
    ObjectArray alternatives TZ_GUARDED_BY(theMainThread); // ExportAlternative, owned
};

/** Begins a file drag handler for data over view, else an export drag handler, and installs the one that
    began as the drag's target handler (drag may be null); false when neither begins. */
bool beginFileDrag(IUnknown* data, IUnknown* drag, IUnknown* view, Browser* browser);

/** Writes exporters into a folder as one batch. */
class FileExporter : public Component {
public:
    explicit FileExporter(const Url& targetFolder);

    /** An export task for exporter (name empty: its own, else "Exported"); nothing when the exporter gives
        no file name or type. */
    void addTask(IFileExporter* exporter, const String& fileName = String());
    /** Runs the batch titled "Exporting"; true when every task succeeded. */
    bool run();

    BatchOperation& getBatch() { return *batch; }

private:
    Url targetFolder;
    ObjectRef<BatchOperation> batch;
};

/** One export of a FileExporter. */
class FileExportTask : public BatchOperation::Task {
public:
    explicit FileExportTask(IFileExporter* exporter) : exporter(exporter) {}

    void getProgressText(String& out) const override;
    /** The destination made unique; true. */
    bool prepare() override;
    bool run(IFileProgress* progress) override;
    /** Announces the new file (not a download). */
    void commit() override;
    /** A cancelled batch removes what the task wrote (not a download). */
    void rollback() override;

private:
    ObjectRef<IFileExporter> exporter;
};

} // namespace tz
