// Moving preset files between the user's folders and the preset folders: loading one file into the preset
// component's target, importing files and folders into the folders of their kind, exporting the target as
// a preset file of a type a handler can write, and the preset menu's items for all three.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class BatchOperation;
class FileType;
class IAttributes;
class IMenu;
class PresetComponent;

/** What an import tells the user: the text and the alert kind (IAlertBox::Kind), or kNoReport when
    nothing was imported and nothing failed. */
struct PresetImportReport {
    static constexpr std::int32_t kNoReport = -1;
    String text;
    std::int32_t kind = kNoReport;

    /** imported files, whether one of them was applied to the owner (ownerClass: the owner's class name,
        empty without owner), and the names of the files that did not import, in order. */
    static PresetImportReport build(std::int32_t imported, bool applied, bool hasOwner,
                                    const String& ownerClass, const std::vector<String>& failed);
};

/** The child "PresetTrader" of a preset component. Record "PresetTrader" (parent Component, not made by
    name). Main thread only. */
class PresetTrader : public Component {
    DECLARE_CLASS(PresetTrader, Component)
public:
    static constexpr const char* kImportCommand = "Import Preset";
    static constexpr const char* kExportCommand = "Export Preset";
    static constexpr const char* kLoadCommand = "Load Preset File";
    /** The export commands of one type: this prefix and the type's extension. */
    static constexpr const char* kExportPrefix = "Export ";
    /** The most names of failed files a report lists. */
    static constexpr std::int32_t kMaxReportedNames = 20;

    /** owner (not retained; once it goes the trader has none) is the component whose child the trader
        is; may be null. */
    explicit PresetTrader(PresetComponent* owner);
    PresetTrader(const PresetTrader&) = delete;
    PresetTrader& operator=(const PresetTrader&) = delete;
    ~PresetTrader() override;

    /** True for "Presets", and for any category while there are children. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Import Preset", "Export Preset", "Load Preset File", and "Export <extension>"; what none takes
        goes to Component. */
    bool interpretCommand(const CommandRequest& command) override;
    /** "extendMenu" with a menu: extendMenu. */
    void notify(ISubject* subject, IMessage& message) override;

    /** The file types in which the owner's target can be saved (forSave) or from which it can be loaded;
        kept as they were without a target. */
    void collectTypes(bool forSave);
    const FileTypeFilter& getFileTypes() const {
        TZ_ASSERT_MAIN_THREAD();
        return *fileTypes;
    }

    /** A separator when the menu has items; "Load Preset File" and "Import Preset" when a type loads;
        then "Export <type>..." for each type that saves. */
    void extendMenu(IMenu& menu);

    bool loadPresetFile(const CommandRequest& command);
    bool importPresets(const CommandRequest& command);
    bool exportPresetCommand(const CommandRequest& command);
    /** "Export <extension>" of a saving type; false for any other name. */
    bool exportAsType(const CommandRequest& command);
    /** Asks where to write (title; type: the one type offered, else all) and writes the target there;
        a failed write is reported with "Preset file export failed.". */
    void exportPreset(const String& title, const FileType* type);

    /** Declares "Import Preset", "Export Preset" and "Load Preset File" (flags 0) once. */
    static void declareCommands();

protected:
    /** Runs a file selector (mode: IFileSelector::Mode) over type, else every collected type, starting
        in the handler's folder for metaInfo; appends the chosen locations. Nothing without types. */
    virtual void chooseFiles(std::vector<Url>& out, std::int32_t mode, const String& title,
                             const FileType* type, IAttributes* metaInfo);
    /** Runs the import's copies titled title; whether they completed (not cancelled). */
    virtual bool runBatch(BatchOperation& batch, const String& title);

private:
    /** Weak: a menu's items may hold the trader after its component has gone. */
    WeakRef<PresetComponent> owner TZ_GUARDED_BY(theMainThread);
    ObjectRef<FileTypeFilter> fileTypes TZ_GUARDED_BY(theMainThread);
};

/** Lists "PresetTrader" and "PresetRenamer" in the class list, declares the trader's commands, and lets
    every preset component make its trader (the component's creation hook, unless one is installed).
    Main thread, at start-up. */
void startPresetTrader();

} // namespace tz
