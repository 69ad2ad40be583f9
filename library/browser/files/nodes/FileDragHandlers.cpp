/*
 * Handles drags onto folders in the browser, either copying or moving files or writing exportable
 * objects as new files. beginFileDrag tries the plain file handler first and the export handler
 * only if that one cannot prepare. During the drag, dragOver leads to locateTarget, which offers
 * nodes to the virtual setTargetNode; an accepted node sets targetNode and, for file targets,
 * targetFolder with it. The drop overrides read these two, so they depend on an earlier dragOver,
 * and targetFolder counts only while targetNode is set. Both kinds of drop run a batch of tasks
 * and then hand the resulting locations to the target folder.
 */
#include "library/browser/files/nodes/FileDragHandlers.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/files/VolumeInfo.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/files/tasks/FileTasks.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/View.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>

namespace tz {

namespace dragtexts {

BEGIN_TRANSLATIONS("FileOperations");
TranslatedString copyToText("Copy to \"%(1)\"");
TranslatedString moveToText("Move to \"%(1)\"");
TranslatedString copyHelp("Copy");
TranslatedString moveHelp("Move");
TranslatedString copyingFiles("Copying files");
TranslatedString movingFiles("Moving files");
END_TRANSLATIONS;

BEGIN_TRANSLATIONS("FileExport");
TranslatedString exportText("Export");
TranslatedString downloadText("Download");
TranslatedString exportToText("Export to \"%(1)\"");
TranslatedString downloadToText("Download to \"%(1)\"");
END_TRANSLATIONS;

BEGIN_TRANSLATIONS("FileExporter");
TranslatedString exportingTitle("Exporting");
TranslatedString exportedName("Exported");
TranslatedString exportingText("Exporting %(1)");
END_TRANSLATIONS;

} // namespace dragtexts

using namespace dragtexts;

namespace {

// Fills the "%(1)" placeholder: the format for moving, given "Loops", becomes Move to "Loops".
String format1(const String& format, const String& argument) {
    String out;
    out.appendFormat(format, Variant(argument));
    return out;
}

String nameOf(const Url& location) {
    String name;
    location.getName(name, true);
    return name;
}

/** Where an export of that name and type goes in folder; the sprite shows its name and the drop writes it.
    The type's extension takes the place of one the file-type registry knows ("Song.wav" becomes
    "Song.preset"), else it is appended unless already there ("Lead 1.5" becomes "Lead 1.5.preset"). */
Url exportDestination(const Url& folder, const String& name, const FileType& type) {
    std::string legal = ZorvMakeLegalFileName((name.isEmpty() ? exportedName.get() : name).toUTF8().c_str());
    // The fallback is needed a second time because a name that was not empty can still come back
    // empty once it has been made legal.
    if (legal.empty()) legal = exportedName.get().toUTF8();
    Url destination(folder);
    destination.descend(String::fromUTF8(legal), IUrl::kFile);
    String present;
    FileType known;
    // Only the success of the lookup matters; the type found in known is not used. For "Song.wav"
    // the extension is known and gets replaced, while the "5" of "Lead 1.5" is not, so that name
    // is kept whole.
    const bool knownExtension = destination.getExtension(present) && FileType::fromExtension(present, known);
    destination.setFileType(type, knownExtension);
    return destination;
}

/** Whether location lies inside folder (below it, not the folder itself). */
bool liesInside(const Url& location, const Url& folder) {
    if (folder.getProtocol() != location.getProtocol() || folder.getHostName() != location.getHostName())
        return false;
    std::string base = folder.getPath().toUTF8();
    const std::string path = location.getPath().toUTF8();
    // The closing slash makes the prefix end at a folder boundary. Without it "/a/Loops" would
    // also match "/a/Loops2/x". An empty path gets no slash, so every non-empty path with the same
    // protocol and host counts as inside it.
    if (!base.empty() && base.back() != '/') base += '/';
    // The strict size test leaves out the folder itself when it is written with its slash:
    // "/a/Loops/" is no longer than the base "/a/Loops/".
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0;
}

// Compares protocol, host and path only, so the type of the two locations plays no part.
bool samePlace(const Url& a, const Url& b) {
    return a.getProtocol() == b.getProtocol() && a.getHostName() == b.getHostName() &&
           a.getPath() == b.getPath();
}

} // namespace

// ---- DragHandlerBase -------------------------------------------------------------------------------------

DragHandlerBase::DragHandlerBase(IView* view, Browser* browser) : Implements(view), browser(browser) {
    TZ_ASSERT_MAIN_THREAD();
    // The item views answer through the controller of their native view.
    if (ItemView* control = Browser::itemViewOf(view))
        itemView.assign(static_cast<IItemView*>(control));
    else if (view)
        itemView = adoptRef(tz::queryInterface<IItemView>(view));
    // Without an item view or a browser there is no indicator, and dragOver then has to call
    // locateTarget itself.
    if (itemView && browser)
        dropIndicator = adoptRef(itemView->createDropIndicator(IItemView::kDropIndicatorLocated, this));
}

// Returning false is how an override refuses a node; locateTarget then goes on to the parents if
// kParentTakesDrop is set.
bool DragHandlerBase::setTargetNode(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    targetNode.assign(node);
    return true;
}

bool DragHandlerBase::targetAccepts(BrowserNode*, IDragSession*) { return true; }

bool DragHandlerBase::findItem(ItemIndex& item, BrowserNode* node) const {
    if (!itemView || !browser) return false;
    BrowserListModel* list = browser->getViews().getListModel();
    // The model the view shows decides the kind of index: a row when it is the list model,
    // otherwise an index made from the node's tree item.
    if (list && itemView->getModel() == static_cast<IItemModel*>(list)) return list->findRow(item, node);
    ITreeItem* treeItem = browser->getNodeTree().getTreeItem(node, false);
    if (!treeItem) return false;
    item = ItemIndex::object(treeItem);
    return true;
}

std::int32_t DragHandlerBase::locateTarget(ItemIndex& target, const ItemIndex* under) {
    TZ_ASSERT_MAIN_THREAD();
    // Cleared before the search, so a refusal at this position cannot leave the target of the
    // previous one in force.
    targetNode = nullptr;
    if (!browser) return kTargetNone;
    BrowserNode* node =
        under && itemView ? browser->getNodeTree().nodeFromViewItem(itemView.get(), *under) : nullptr;
    if (node) {
        if (setTargetNode(node)) {
            target = *under;
            return kTargetItem;
        }
        // Walks upwards and stops at the first parent that accepts. The whole view is marked if
        // that parent is the current root or has no item in the view, since there is then no row
        // to mark.
        if (flags & kParentTakesDrop)
            for (BrowserNode* parent = node->getParent(); parent; parent = parent->getParent())
                if (setTargetNode(parent))
                    return parent != browser->getNodeTree().getCurrentRoot() && findItem(target, parent)
                               ? kTargetItem
                               : kTargetWholeView;
        // A row whose node is refused ends the search here. The folder shown by the browser is
        // tried only when no node was found under the pointer.
        return kTargetNone;
    }
    BrowserListModel* list = browser->getViews().getListModel();
    BrowserNode* shown = browser->getViews().isListMode() && list ? list->getCurrentFolder()
                                                                  : browser->getNodeTree().getCurrentRoot();
    return shown && setTargetNode(shown) ? kTargetWholeView : kTargetNone;
}

bool DragHandlerBase::dragOver(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (dropIndicator) {
        dropIndicator->moveTo(event.position); // the view asks locateTarget
    } else {
        // Does the indicator's part by hand: finds the row at the pointer and passes null when
        // there is none, which selects the folder being shown.
        ItemIndex item, target;
        const bool found = itemView && itemView->getRowAt(item, event.position);
        locateTarget(target, found ? &item : nullptr);
    }
    DragHandler::dragOver(event);
    // This test needs the drag session, which locateTarget is not given, so it comes after the
    // target is located. Clearing targetNode is what tells the subclasses' dragOver that nothing
    // can be dropped here.
    if (targetNode && !targetAccepts(targetNode.get(), event.session)) {
        targetNode = nullptr;
        if (dropIndicator) dropIndicator->hide();
    }
    return true;
}

bool DragHandlerBase::dragLeave(DragEvent& event) {
    if (dropIndicator) dropIndicator->hide();
    return DragHandler::dragLeave(event);
}

bool DragHandlerBase::drop(DragEvent& event) {
    // Only the mark goes away. targetNode must stay, because the subclasses' drop overrides read
    // it after calling this method.
    if (dropIndicator) dropIndicator->hide();
    return DragHandler::drop(event);
}

// ---- FileDraghandlerBase ---------------------------------------------------------------------------------

bool FileDraghandlerBase::setTargetNode(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    // getFolderUrl can fill its argument and still refuse the node, so the result goes into a
    // local and targetFolder changes only on acceptance.
    Url folder;
    // The call is virtual: FileDraghandler's stricter test for dragged items applies here too, and
    // so to every node that locateTarget offers.
    if (!getFolderUrl(folder, node)) return false;
    targetNode.assign(node);
    setTargetUrl(folder);
    return true;
}

bool FileDraghandlerBase::getFolderUrl(Url& out, BrowserNode* node) {
    // The type check must come before the static_cast below; it also makes file nodes and other
    // nodes that are not directories refuse a drop.
    if (!node || !node->canCast(DirectoryNode::typeInfo)) return false;
    if (!static_cast<DirectoryNode*>(node)->getFolderUrl(out)) return false;
    return out.getType() == IUrl::kFolder && isChangeableLocation(out) && !isWriteProtectedLocation(out);
}

bool FileDraghandlerBase::targetAccepts(BrowserNode* target, IDragSession* drag) {
    auto* folder =
        target && target->canCast(DirectoryNode::typeInfo) ? static_cast<DirectoryNode*>(target) : nullptr;
    if (!folder) return false;
    ObjectList items;
    for (const auto& item : getItems())
        if (Object* object = Object::castFrom(item.get())) {
            // The list is made the owner of its items below, so it needs a reference of its own to
            // each one; without this it would release references held by the handler.
            object->retain();
            items.add(object);
        }
    items.setOwnsItems(true);
    return folder->canInsertData(items.asUnknown(), drag, nullptr, -1);
}

void FileDraghandlerBase::revealItems(const std::vector<Url>& locations) {
    TZ_ASSERT_MAIN_THREAD();
    auto* folder = targetNode && targetNode->canCast(DirectoryNode::typeInfo)
                       ? static_cast<DirectoryNode*>(targetNode.get())
                       : nullptr;
    if (!folder) return;
    auto list = makeRef<ObjectList>();
    list->setOwnsItems(true);
    for (const Url& location : locations)
        list->add(new Url(location));
    // The list owns fresh copies of the locations, so the caller's vector need not outlive this
    // call.
    folder->insertData(list->asUnknown());
}

std::int32_t FileDraghandlerBase::addSpriteLine(IImage* icon, const String& text, bool header) {
    // Counts every request, including those that are not drawn. Calls 1 to 100 draw rows 0 to 99,
    // call 101 draws "..." as row 100, and later calls return -1.
    const std::int32_t line = ++spriteLines;
    if (line > kMaxSpriteLines + 1) return -1;
    StandardSpriteDrawable* picture = getSpriteDrawable();
    // Without a picture the row number is still returned; setSpriteLine then does nothing, as
    // spritePicture was never set.
    if (!picture) return line - 1;
    spritePicture.assign(picture); // the handler lets go of it once the sprite is built
    Font font = getSpriteFont();
    if (header) font.style |= Font::kBold;
    if (line > kMaxSpriteLines)
        picture->addItem(nullptr, String("..."), 0, font, Brush());
    else
        picture->addItem(icon, text, 0, font, Brush());
    return line - 1;
}

void FileDraghandlerBase::setSpriteLine(std::int32_t row, const String& text) {
    // Lines beyond the limit and alternatives without a header line carry row -1, so callers can
    // pass their stored row unchecked.
    if (row < 0) return;
    if (spritePicture) spritePicture->setItemText(row, text, getSprite());
}

// ---- FileDraghandler -------------------------------------------------------------------------------------

FileDraghandler::FileDraghandler(IView* view, Browser* browser) : FileDraghandlerBase(view, browser) {}

ObjectRef<IUnknown> FileDraghandler::convertItem(IUnknown* element, IUnknown*) {
    TZ_ASSERT_MAIN_THREAD();
    auto* url = unknown_cast<Url>(element);
    if (!url) return nullptr;
    // Returning null turns the element down. A native path must pass the location test, a package
    // location needs its package, named by the host part, to be found, and any other protocol is
    // refused.
    if (url->isNativePath()) {
        if (!isChangeableLocation(*url)) return nullptr;
    } else if (url->getProtocol() == String(IPackageHandler::kProtocol)) {
        if (!ZorvGetPackageHandler().findPackage(url->getHostName().toUTF8().c_str())) return nullptr;
    } else {
        return nullptr;
    }
    // One write-protected item makes the whole drag copy-only. Nothing sets the flag back, so the
    // order of the items does not matter.
    if (moveAllowed && isWriteProtectedLocation(*url)) moveAllowed = false; // such items can only be copied
    return ObjectRef<IUnknown>(element);
}

void FileDraghandler::afterPrepare() {
    TZ_ASSERT_MAIN_THREAD();
    // The header has to be added first, because dragOver rewrites it as row 0. It starts empty, as
    // no target is known yet.
    addSpriteLine(nullptr, String(), true);
    for (const auto& item : getItems()) {
        auto* url = unknown_cast<Url>(item.get());
        if (!url) continue;
        draggedLocations.push_back(*url);
        blockedLocations.push_back(*url);
        // The folder that holds the item is blocked along with the item. Dragging
        // "/Music/Loops/kick.wav" blocks that path and "/Music/Loops", so a file cannot be dropped
        // where it already is.
        Url holder(*url);
        holder.ascend();
        blockedLocations.push_back(holder);
        ObjectRef<IImage> icon = adoptRef(FileIcons::instance().iconForUrl(*url, 0));
        addSpriteLine(icon.get(), nameOf(*url));
    }
}

bool FileDraghandler::getFolderUrl(Url& out, BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    // The base test runs first because it fills out, which the loops below compare.
    if (!FileDraghandlerBase::getFolderUrl(out, node)) return false;
    for (const Url& blocked : blockedLocations)
        if (samePlace(blocked, out)) return false;
    // Keeps a folder from being copied or moved into its own subtree: with "/Music/Loops" dragged,
    // "/Music/Loops/Old" is refused here, while "/Music/Drums" passes.
    for (const Url& dragged : draggedLocations)
        if (liesInside(out, dragged)) return false;
    return true;
}

bool FileDraghandler::sameVolume(const Url& a, const Url& b) { return isSameVolume(a, b); }

std::int32_t FileDraghandler::effectFor(std::uint32_t keys) {
    TZ_ASSERT_MAIN_THREAD();
    if (!targetNode) return IDragSession::kDropNone;
    // Leaves crossVolume as it was, which does no harm to the help because getHelp checks
    // moveAllowed first as well.
    if (!moveAllowed) return IDragSession::kDropCopy;
    const bool wasCrossVolume = crossVolume;
    // The first dragged location stands for all of them, so a drag from several volumes is judged
    // by that one. With no locations the drag counts as crossing volumes.
    crossVolume = draggedLocations.empty() || !sameVolume(targetFolder, draggedLocations.front());
    // The help entries depend on crossVolume, so they are refreshed only when it flips, not on
    // each pointer move.
    if (crossVolume != wasCrossVolume) ZorvGetHelpManager().showInformation(nullptr); // asked anew
    const bool modifier = (keys & (kKeyCommand | kKeyOption)) != 0;
    // Command or Option reverses the default. On the same volume no key moves and Option copies;
    // across volumes no key copies and Option moves. Shift and Control have no effect.
    const bool move = crossVolume ? modifier : !modifier;
    return move ? IDragSession::kDropMove : IDragSession::kDropCopy;
}

bool FileDraghandler::dragOver(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    FileDraghandlerBase::dragOver(event);
    // Must follow the base call, which settles targetNode and targetFolder for this position.
    const std::int32_t effect = effectFor(event.keys);
    // The session carries the effect over to drop, which reads it back instead of looking at the
    // keys again.
    if (event.session) event.session->setResult(effect);
    String header;
    if (effect != IDragSession::kDropNone)
        header = format1(effect == IDragSession::kDropMove ? moveToText.get() : copyToText.get(),
                         nameOf(targetFolder));
    setSpriteLine(0, header);
    return true;
}

bool FileDraghandler::getHelp(IHelpInformation& information) {
    TZ_ASSERT_MAIN_THREAD();
    auto add = [&](std::int32_t code, TranslatedString& text) {
        information.addEntry(code, 0, text.get().getText());
    };
    // These entries mirror the rules in effectFor, where code 0 stands for no modifier key; a
    // change to one needs the same change in the other.
    if (!moveAllowed) {
        add(0, copyHelp);
    } else if (!crossVolume) {
        add(0, moveHelp);
        add(kKeyOption, copyHelp);
        add(kKeyCommand, copyHelp);
    } else {
        add(0, copyHelp);
        add(kKeyOption, moveHelp);
        add(kKeyCommand, moveHelp);
    }
    return true;
}

bool FileDraghandler::drop(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    FileDraghandlerBase::drop(event);
    // Without a session the effect is none, so nothing is copied or moved.
    const std::int32_t effect = event.session ? event.session->getResult() : IDragSession::kDropNone;
    if (effect == IDragSession::kDropNone || draggedLocations.empty()) return true;
    const bool move = effect == IDragSession::kDropMove;
    auto batch = makeRef<FileBatchOperation>(move ? FileBatchOperation::kMove : FileBatchOperation::kCopy,
                                             targetFolder);
    for (const Url& location : draggedLocations)
        batch->createTask(location);
    // If the batch does not succeed, nothing is revealed or selected.
    if (!batch->run(move ? movingFiles.get() : copyingFiles.get()) || !targetNode) return true;
    std::vector<Url> made;
    for (std::int32_t i = 0; i < batch->countTasks(); i++)
        made.push_back(batch->getTask(i)->getDestination());
    // Comes before the search below, so that the folder has been told of the new files when their
    // node is looked up.
    revealItems(made);
    // The browser is held weakly and may be gone by now, so it is tested again before use.
    if (!browser || made.empty()) return true;
    auto first = makeRef<Url>(made.front());
    if (BrowserNode* node = browser->findNodeForSearchResult(first->asUnknown())) {
        if (browser->getViews().isListMode())
            browser->getNodeTree().selectNodeInList(node);
        else
            browser->getNodeTree().setFocusNode(node, true);
    }
    return true;
}

bool beginFileDrag(IUnknown* data, IUnknown* drag, IUnknown* view, Browser* browser) {
    auto session = adoptRef(tz::queryInterface<IDragSession>(drag));
    auto viewFace = adoptRef(tz::queryInterface<IView>(view));
    auto begin = [&](ObjectRef<FileDraghandlerBase> handler) {
        // The handler is installed in the session only after it has prepared successfully, so a
        // failed first attempt leaves the session's handler alone.
        if (!handler->prepare(data, session.get())) return false;
        if (session) session->setTargetHandler(handler.get());
        return true;
    };
    // The || creates the export handler only when the file handler has failed to prepare.
    return begin(makeRef<FileDraghandler>(viewFace.get(), browser)) ||
           begin(makeRef<FileExportDraghandler>(viewFace.get(), browser));
}

// ---- FileExportDraghandler -------------------------------------------------------------------------------

FileExportDraghandler::FileExportDraghandler(IView* view, Browser* browser)
    : FileDraghandlerBase(view, browser) {
    // File nodes refuse a drop, so an export dropped on a file's row goes to the nearest accepting
    // folder above it. FileDraghandler does not set this flag.
    flags |= kParentTakesDrop;
    exports.setOwnsItems(true);
    alternatives.setOwnsItems(true);
}

void FileExportDraghandler::addExport(IFileExporter* exporter, IContributor* converter) {
    // A single downloading exporter turns the wording for the whole drag to "Download" and makes
    // drop skip the reveal.
    if (exporter->isDownload()) download = true;
    const char* name = converter ? converter->getName() : "";
    // Exports without a converter, or from one with no name, are plain: they are written whichever
    // alternative is marked.
    if (!name || !*name) {
        exports.add(new ExportItem(exporter, converter));
        return;
    }
    ExportAlternative* alternative = nullptr;
    // Alternatives are matched by converter identity, so two dragged objects offered by the same
    // converter share one alternative and are written together.
    for (Object* object : alternatives)
        if (static_cast<ExportAlternative*>(object)->converter.get() == converter)
            alternative = static_cast<ExportAlternative*>(object);
    if (!alternative) {
        alternative = new ExportAlternative;
        alternative->converter.assign(converter);
        converter->getTitle(alternative->title);
        alternatives.add(alternative);
    }
    alternative->exporters.emplace_back(exporter);
}

namespace {
/** Collects what one converter offers. */
class ExportSink : public Counted<IContributionSink> {
public:
    void addItem(IContributionItem* item, std::int32_t) override {
        // Contributed items that are not file exporters are passed over.
        if (auto exporter = adoptRef(tz::queryInterface<IFileExporter>(item))) found.push_back(exporter);
    }
    std::vector<ObjectRef<IFileExporter>> found;
};
} // namespace

ObjectRef<IUnknown> FileExportDraghandler::convertItem(IUnknown* element, IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    if (!element) return nullptr;
    // An object that exports itself is taken as it is, and the converters are not asked about it.
    if (auto exporter = adoptRef(tz::queryInterface<IFileExporter>(element))) {
        addExport(exporter.get(), nullptr);
        return ObjectRef<IUnknown>(element);
    }
    bool any = false;
    // A copy: converters may change the registry while they are asked.
    const auto converters = ConverterRegistry::instance().getContributors();
    for (const auto& converter : converters) {
        // A new sink for each converter keeps its offers apart, so addExport can file them under
        // the right one.
        auto sink = makeRef<ExportSink>();
        converter->contribute(sink.get(), element, context);
        for (auto& exporter : sink->found) {
            addExport(exporter.get(), converter.get());
            any = true;
        }
    }
    return any ? ObjectRef<IUnknown>(element) : nullptr;
}

String FileExportDraghandler::alternativeHeader(std::int32_t index) {
    auto* alternative = static_cast<ExportAlternative*>(alternatives.at(index));
    // The marked alternative reads "[x] Title" and the others "[  ] Title".
    return String(index == selectedAlternative ? "[x] " : "[  ] ").append(alternative->title);
}

void FileExportDraghandler::afterPrepare() {
    TZ_ASSERT_MAIN_THREAD();
    addSpriteLine(nullptr, download ? downloadText.get() : exportText.get(), true);
    auto exportLine = [this](IFileExporter* exporter) {
        TZ_ASSERT_MAIN_THREAD();
        String name;
        FileType type;
        exporter->getFileName(name);
        exporter->getFileType(type);
        ObjectRef<IImage> icon = adoptRef(FileIcons::instance().iconForFileType(type, 0));
        // The empty folder leaves just the file name, built by the same function that addTask
        // uses, so sprite and written file agree on how a name gets its extension.
        addSpriteLine(icon.get(), nameOf(exportDestination(Url(), name, type)));
    };
    for (Object* object : exports)
        exportLine(static_cast<ExportItem*>(object)->exporter.get());
    const std::int32_t count = alternatives.count();
    for (std::int32_t i = 0; i < count; i++) {
        auto* alternative = static_cast<ExportAlternative*>(alternatives.at(i));
        // Header lines appear only when there is a choice. A single alternative keeps rowIndex at
        // -1 and is exported without being marked.
        if (count > 1) alternative->rowIndex = addSpriteLine(nullptr, alternativeHeader(i), true);
        for (auto& exporter : alternative->exporters)
            exportLine(exporter.get());
    }
}

// The pointers are borrowed from exports and alternatives and are valid only while those lists
// keep their entries.
std::vector<IFileExporter*> FileExportDraghandler::chosenExporters() const {
    std::vector<IFileExporter*> chosen;
    for (Object* object : exports)
        chosen.push_back(static_cast<ExportItem*>(object)->exporter.get());
    // With no alternatives the index is still 0, so this relies on at() answering null for a
    // missing entry.
    if (auto* alternative = static_cast<ExportAlternative*>(alternatives.at(selectedAlternative)))
        for (auto& exporter : alternative->exporters)
            chosen.push_back(exporter.get());
    return chosen;
}

std::vector<Url> FileExportDraghandler::plannedLocations() const {
    TZ_ASSERT_MAIN_THREAD();
    std::vector<Url> planned;
    for (IFileExporter* exporter : chosenExporters()) {
        String name;
        FileType type;
        // Skips the same exporters that FileExporter::addTask skips. The names are not yet made
        // unique, so a file on disk may end up with a different one.
        if (!exporter->getFileName(name) || !exporter->getFileType(type)) continue;
        planned.push_back(exportDestination(targetFolder, name, type));
    }
    return planned;
}

bool FileExportDraghandler::dragOver(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    FileDraghandlerBase::dragOver(event);
    String header;
    if (targetNode)
        header = format1(download ? downloadToText.get() : exportToText.get(), nameOf(targetFolder));
    else
        header = download ? downloadText.get() : exportText.get();
    setSpriteLine(0, header);
    const std::uint32_t modifiers = event.keys & kModifierKeys;
    // Acts on a change only, since dragOver keeps coming while a key is held. With three
    // alternatives, pressing Option moves the mark from 0 to 1, holding and releasing it change
    // nothing, and the next presses give 2 and then 0. Adding Shift to a held Option is also a
    // change and moves it on.
    if (modifiers != lastModifiers) {
        lastModifiers = modifiers;
        if (modifiers != 0 && alternatives.count() >= 2) {
            selectedAlternative = (selectedAlternative + 1) % alternatives.count();
            // All headers are rewritten, so the old mark disappears as the new one appears.
            for (std::int32_t i = 0; i < alternatives.count(); i++)
                setSpriteLine(static_cast<ExportAlternative*>(alternatives.at(i))->rowIndex,
                              alternativeHeader(i));
        }
    }
    if (event.session)
        event.session->setResult(targetNode ? IDragSession::kDropCopy : IDragSession::kDropNone);
    return true;
}

bool FileExportDraghandler::drop(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    FileDraghandlerBase::drop(event);
    // The target alone decides here; the effect stored in the session is not consulted.
    if (!targetNode) return true;
    auto exporter = makeRef<FileExporter>(targetFolder);
    for (IFileExporter* each : chosenExporters())
        exporter->addTask(each);
    if (!exporter->run() || download) return true;
    std::vector<Url> made;
    // Destinations are read from the tasks after the run, because FileExportTask::prepare may have
    // renamed them.
    for (std::int32_t i = 0; i < exporter->getBatch().countTasks(); i++)
        made.push_back(exporter->getBatch().getTask(i)->getDestination());
    revealItems(made);
    return true;
}

// ---- FileExporter and FileExportTask ---------------------------------------------------------------------

FileExporter::FileExporter(const Url& targetFolder)
    : targetFolder(targetFolder), batch(makeRef<BatchOperation>()) {}

void FileExporter::addTask(IFileExporter* exporter, const String& fileName) {
    String name;
    FileType type;
    if (!exporter || !exporter->getFileName(name) || !exporter->getFileType(type)) return;
    // A given name replaces the exporter's own, but the type, and with it the extension, still
    // comes from the exporter.
    if (!fileName.isEmpty()) name = fileName;
    auto* task = new FileExportTask(exporter);
    task->getDestination().assign(exportDestination(targetFolder, name, type));
    batch->addTask(task);
}

// An empty batch counts as failure and is not started, so drop reveals nothing when no exporter
// gave a name and type.
bool FileExporter::run() { return batch->countTasks() > 0 && batch->run(exportingTitle.get()); }

void FileExportTask::getProgressText(String& out) const {
    out = format1(exportingText.get(), nameOf(getDestination()));
}

bool FileExportTask::prepare() {
    // Changes the task's own destination, so the progress text, the export, the signal and a
    // rollback all use the unique name.
    getDestination().makeUnique();
    return true;
}

bool FileExportTask::run(IFileProgress* progress) {
    // A task without an exporter fails here, and any result other than kResultOk counts as
    // failure.
    return exporter && exporter->exportTo(getDestination(), progress) == kResultOk;
}

void FileExportTask::commit() {
    // The state is tested before exporter is used; run does not succeed without one.
    if (getState() == kSucceeded && !exporter->isDownload())
        postFileSystemSignal("FileCreated", getDestination());
}

void FileExportTask::rollback() {
    if (getState() != kSucceeded || exporter->isDownload()) return;
    std::string path;
    // A destination that has no file path is left alone, and a failed removal is deliberately
    // ignored.
    if (toFilePath(getDestination(), path)) (void)ZorvGetFileSystem().removeFile(path.c_str(), 0);
}

} // namespace tz
