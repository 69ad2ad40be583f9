/*
 * Keeps a browser folder of presets filled and in step with the preset manager. A query object
 * fetches the list for one set of meta info, at once or in the background, filters it by words and
 * signals its container, which turns the list into sorted nodes. With a background query the
 * container is populated twice: first without presets, then again when the result arrives and the
 * browser refreshes the node. Messages on the manager's channel then add, remove or refresh nodes
 * one by one, without a new query where possible. Query work belongs to the main thread, and a
 * null list means "not loaded", whereas an empty one means "loaded, nothing found".
 */
#include "library/presets/browser/PresetContainerNode.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/IPreset.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/Browser.h"
#include "library/presets/browser/PresetFavoritesNodes.h"
#include "library/presets/browser/PresetNode.h"
#include "library/presets/browser/PresetSortFolders.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstring>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(PresetContainerNode, SortedNode, "PresetContainerNode");

namespace {

// A preset that gives no URL equals nothing here, not even another one without a URL.
bool sameLocation(IPreset& a, IPreset& b) {
    Url x, y;
    return a.getUrl(x) && b.getUrl(y) && x.isEqual(y);
}

// Empty when the URL has no extension, so two files without one count as the same type.
String extensionOf(const Url& url) {
    String extension;
    (void)url.getExtension(extension);
    return extension;
}

/** The words of a filter; blanks in a row make no empty word. */
std::vector<String> filterWords(const String& filter) {
    std::vector<String> words;
    std::int32_t start = 0;
    const std::int32_t length = filter.length();
    // Runs one step past the end so that the last word is closed like the others. With "warm  pad"
    // (length 9), i=4 yields "warm", i=5 yields nothing because start is 5 too, and i=9 yields the
    // three characters from 6, "pad".
    for (std::int32_t i = 0; i <= length; i++)
        if (i == length || filter.at(i) == u' ') {
            if (i > start) words.push_back(filter.subString(start, i - start));
            start = i + 1;
        }
    return words;
}

/** Whether the manager has an index to answer a background query from. */
bool managerHasIndex() {
    PresetManager* manager = presetManagerObject();
    // A missing manager counts as having an index; the callers ask for the manager instance
    // themselves and give up there.
    return !manager || manager->getIndexStore() != nullptr;
}

} // namespace

// ---- PresetQuery ------------------------------------------------------------------------------------------

PresetQuery::PresetQuery(IAttributes* metaInfo) : metaInfo(retainRef(metaInfo)) {}

// The manager was handed this query as its observer, so an open request must be withdrawn before
// the object goes. Quiet, because nobody should be signalled from a destructor.
PresetQuery::~PresetQuery() { stop(true); }

// Does nothing once a list is there, so calling it again is cheap; only reset() makes it fetch
// anew. Without meta info or a manager the list stays null, and a later call tries again.
void PresetQuery::load(bool atOnce) {
    TZ_ASSERT_MAIN_THREAD();
    if (list || !metaInfo) return;
    IPresetManager* manager = presetManagerInstance();
    if (!manager) return;
    // Without an index a background query has nothing to answer from: the list is the empty one at once.
    if (atOnce || synchronous || !managerHasIndex()) {
        // A background query may be under way when the list is needed at once; its result would
        // later replace this list, so it is cancelled first.
        stop(true);
        list = manager->getPresets(metaInfo.get());
        // An empty array rather than null marks the query as answered and keeps load() from asking
        // again.
        if (!list) list = makeRef<ObjectArray>();
        // Must come before applyFilter(), which releases the items it removes only if the list
        // owns them.
        list->setOwnsItems(true);
        applyFilter();
        return;
    }
    // One background query at a time; its result will serve this caller too.
    if (pending) return;
    pending = manager->getPresetsAsync(this, metaInfo.get());
    // Signalled only if the manager took the request, so that the container can show its pending
    // overlay.
    if (pending) signalChanged();
}

// Safe to call with nothing pending, when it also sends no signal. A list already loaded is kept.
void PresetQuery::stop(bool quiet) {
    TZ_ASSERT_MAIN_THREAD();
    if (!pending) return;
    if (IPresetManager* manager = presetManagerInstance()) manager->cancelGetPresets(this);
    pending = false;
    ZorvGetSignalHandler().cancelObserver(this); // a result already posted is withdrawn
    if (!quiet) signalChanged();
}

// Forgets the list but keeps the filter and the synchronous flag, so the next load() fetches under
// the same conditions.
void PresetQuery::reset() {
    TZ_ASSERT_MAIN_THREAD();
    stop(false);
    list.reset();
}

void PresetQuery::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // The completion message comes without a subject; anything with a subject or another ID goes
    // to the base class.
    if (subject || std::strcmp(message.getID().str(), PresetWorker::kGetPresetsCompleted) != 0) {
        Object::notify(subject, message);
        return;
    }
    if (!pending) return; // a late result of a query that was stopped
    pending = false;
    ObjectRef<ObjectArray> result;
    // A message without an argument, or with one that is no ObjectArray, leaves result null and
    // ends as an empty list, not as an unanswered query.
    if (message.getArgCount() > 0) result.assign(unknown_cast<ObjectArray>(message.getArg(0).asObject()));
    list = result ? result : makeRef<ObjectArray>();
    applyFilter();
    // The signal makes the container refresh itself. While this flag is set, its refresh() leaves
    // the query alone; otherwise it would drop the list that has just arrived and start the same
    // query again.
    notifying = true;
    auto changed = makeRef<Message>(MutableCString(kPresetsChanged));
    signal(*changed);
    notifying = false;
}

// One matching word is enough: with the filter "Pad Lead", the sub-category "Warm Pad" stays
// because "Pad" is found in it. A filter of blanks only lets everything pass, while under a real
// filter a preset without meta info is out.
bool PresetQuery::isFilteredOut(IPreset& preset) const {
    const std::vector<String> words = filterWords(filter);
    if (words.empty()) return false;
    IAttributes* info = preset.getMetaInfo();
    if (!info) return true;
    String subCategory;
    Attributes::readString(*info, subCategory, MetaInfo::kClassSubCategory);
    for (const String& word : words)
        if (subCategory.find(word, false) >= 0) return false;
    return true;
}

void PresetQuery::applyFilter() {
    TZ_ASSERT_MAIN_THREAD();
    if (!list || filterWords(filter).empty()) return;
    // Backwards, because a removal shifts the items behind it.
    for (std::int32_t i = list->count() - 1; i >= 0; i--) {
        Object* item = list->at(i);
        ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(item ? item->asUnknown() : nullptr));
        // Items that are no presets go as well. The release gives back the reference an owning
        // list held, and only after the item has really been removed.
        if ((!preset || isFilteredOut(*preset)) && list->remove(item) && list->ownsItems()) item->release();
    }
}

// Must not be called while a query is pending: the list is null then, so load(true) would cancel
// the background query and fetch in the foreground. addPreset() checks this first.
void PresetQuery::addToList(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    if (!list) {
        load(true);
        return; // the manager's list holds it already
    }
    // The same preset may come as another object, so the location is compared as well as the
    // address.
    for (Object* item : list->getItems()) {
        ObjectRef<IPreset> held = adoptRef(tz::queryInterface<IPreset>(item->asUnknown()));
        if (held && (held.get() == &preset || sameLocation(*held, preset))) return;
    }
    if (Object* object = Object::castFrom(&preset)) {
        // This reference is for the list and is taken back if the list refuses the object.
        object->retain();
        if (!list->add(object)) object->release();
    }
}

// ---- PresetContainerNode
// ------------------------------------------------------------------------------------

PresetContainerNode::PresetContainerNode(const String& title, IAttributes* metaInfo, std::uint32_t options)
    : Implements(title), options(options), query(makeRef<PresetQuery>(metaInfo)),
      managerChannel(PresetManager::kChannel, this) {
    // The query is observed before anyone can load it, so no change signal is missed. The
    // destructor undoes both subscriptions.
    TZ_ASSERT_MAIN_THREAD();
    setNodeSorter(makeRef<PresetNodeSorter>().get());
    query->addObserver(this);
    managerChannel.subscribe();
}

// Both sources of messages are cut off first, so none reaches a half-destroyed node. The query is
// counted and might outlive the node, hence the explicit stop.
PresetContainerNode::~PresetContainerNode() {
    managerChannel.unsubscribe();
    query->removeObserver(this);
    query->stop(true);
}

// The copy shares the meta info object but gets a query of its own with no list, so it loads its
// presets itself.
Object* PresetContainerNode::clone() const {
    auto* copy = new PresetContainerNode(getTitle(), query->getMetaInfo(), options);
    copy->query->synchronous = query->synchronous;
    copy->query->filter = query->filter;
    return copy;
}

IAttributes* PresetContainerNode::getClassMetaInfo() const { return query->getMetaInfo(); }

// The key that sub-folder and favourites messages carry as their first argument; notify() compares
// it to tell whether a message concerns this container.
String PresetContainerNode::getContainerClassKey() const {
    IAttributes* metaInfo = query->getMetaInfo();
    return metaInfo ? presetClassKey(*metaInfo) : String();
}

// While the browser is in an update the presets are fetched at once, even if the query itself
// would work in the background.
bool PresetContainerNode::loadsSynchronously() const {
    if (query->synchronous) return true;
    Browser* browser = getBrowser();
    return browser && browser->updateInProgress;
}

// Answers from the loaded list if there is one. Otherwise the manager is asked without loading
// anything; it gets only the meta info, so a filter that would leave nothing is not considered in
// that answer.
bool PresetContainerNode::hasSubNodes() const {
    IAttributes* metaInfo = query->getMetaInfo();
    if (!metaInfo) return false;
    if (ObjectArray* list = query->getList()) return !list->isEmpty();
    if (!loadsSynchronously() && managerHasIndex()) {
        IPresetManager* manager = presetManagerInstance();
        return manager && manager->hasPresets(*metaInfo);
    }
    // Without an index, or when loading synchronously, the list itself has to be fetched to know;
    // populate() then finds it ready.
    query->load(true);
    return query->getList() && !query->getList()->isEmpty();
}

// True means an overlay belongs on the node, which is the case just while a background query runs.
bool PresetContainerNode::drawOverlay(const CellDrawInfo& info) {
    if (!query->isPending()) return false;
    static ObjectRef<IImage> image; // fetched once per process
    static bool fetched = false;
    if (!fetched) {
        image.assign(findRootThemeImage(kPendingOverlay));
        fetched = image != nullptr; // a theme without it is asked again
    }
    // Without a port there is nothing to draw on; the call still learns that there is an overlay.
    if (!info.port) return true;
    const RectF icon(info.rect);
    if (image)
        info.port->drawImage(image.get(), PointF(icon.left, icon.top));
    else
        info.port->fillRect(icon, Brush(Color(0, 0, 255, 25)));
    return true;
}

// Drops the list so that populating fetches it anew, except during the query's own signal, when
// the list is fresh.
bool PresetContainerNode::refresh(bool keepExpansion) {
    if (!query->isNotifying()) query->reset();
    return SortedNode::refresh(keepExpansion);
}

tresult PresetContainerNode::appendContextMenu(IContextMenu* menu, Container*) {
    static TranslatedString newFolderTitle("Presets", "New Folder");
    // Category and name must match the strings interpretCommand() compares; only the title is
    // translated.
    appendDialogCommand(menu, "Browser", "New Folder", newFolderTitle.get());
    return 1;
}

bool PresetContainerNode::interpretCommand(const CommandRequest& command, Container*) {
    if (std::strcmp(command.getCategory(), "Browser") != 0 ||
        std::strcmp(command.getName(), "New Folder") != 0)
        return false;
    // Without meta info the container stands for no class of presets, so the command is left
    // unhandled.
    if (!query->getMetaInfo()) return false;
    // A check must answer before the dialog opens.
    if (command.checkOnly) return true;
    String path;
    askNewSortFolder(path, this, this);
    return true;
}

// After a background load() the list is still null, so this pass makes only the favourites and the
// folders; the presets follow when kPresetsChanged has the node refreshed.
void PresetContainerNode::populate() {
    query->load(loadsSynchronously());
    IAttributes* metaInfo = query->getMetaInfo();
    IPresetManager* manager = presetManagerInstance();
    if (!metaInfo || !manager) return;
    if (favouritesEnabled() && manager->hasFavorites(*metaInfo, String()))
        (void)getSortFolderFor(new PresetFavoritesNode(metaInfo));
    if (ObjectArray* list = query->getList()) {
        // Filed at once, each folder's share ordered by titles read once per node.
        std::vector<BrowserNode*> nodes;
        std::vector<String> titles;
        nodes.reserve(static_cast<std::size_t>(list->count()));
        titles.reserve(nodes.capacity());
        for (Object* item : list->getItems()) {
            ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(item->asUnknown()));
            if (!preset) continue;
            nodes.push_back(new PresetNode(preset.get(), nullptr, false));
            titles.push_back(nodes.back()->getTitle());
        }
        // The comparison gets indices into nodes, and titles runs parallel to it; an item that is
        // no preset was skipped in both, so the indices stay aligned.
        fileNodes(nodes, [&](std::size_t a, std::size_t b) {
            return PresetNode::precedes(static_cast<PresetNode&>(*nodes[a]), titles[a],
                                        static_cast<PresetNode&>(*nodes[b]), titles[b]);
        });
    }
    std::vector<String> paths;
    // Folders the manager knows are created too, since a folder without presets would not come
    // from filing the nodes.
    ObjectRef<Iterator> folders = manager->getSubFolders(*metaInfo);
    while (folders && !folders->done())
        if (auto* text = unknown_cast<Boxed::String>(folders->nextObject())) paths.push_back(text->getText());
    createFolders(paths);
}

SortFolderNode* PresetContainerNode::createSortFolder(const String& name) {
    return new PresetSortFolderNode(name);
}

// A folder the manager has on record stays even when its last preset leaves; one that exists only
// because presets were filed in it may go.
bool PresetContainerNode::canRemoveSortFolder(SortFolderNode* folder) {
    IAttributes* metaInfo = query->getMetaInfo();
    IPresetManager* manager = presetManagerInstance();
    if (!folder || !folder->canCast(PresetSortFolderNode::typeInfo) || !metaInfo || !manager) return true;
    return !manager->hasSubFolder(*metaInfo, static_cast<PresetSortFolderNode*>(folder)->getSortPath());
}

// Virtual, so a derived container can choose by something other than the category; notify() asks
// it before adding or removing a preset.
bool PresetContainerNode::acceptsPreset(IAttributes& presetMetaInfo) const {
    IAttributes* metaInfo = query->getMetaInfo();
    if (!metaInfo) return false;
    String own, other;
    Attributes::readString(*metaInfo, own, MetaInfo::kClassCategory);
    Attributes::readString(presetMetaInfo, other, MetaInfo::kClassCategory);
    return own == other;
}

// A preset without a URL is never found: addPreset() then makes a new node for it, and
// removePreset() does nothing.
PresetNode* PresetContainerNode::findPresetNode(IPreset& preset) {
    Url location;
    if (!preset.getUrl(location)) return nullptr;
    // The quick way follows the sort folders from the preset's meta info, which holds only while
    // the nodes are filed by PresetNodeSorter.
    if (getNodeSorter() && getNodeSorter()->canCast(PresetNodeSorter::typeInfo))
        if (PresetNode* node = PresetNode::findNodeForLocation(this, location, preset.getMetaInfo(), false))
            return node;
    // Without a browser (or outside the preset folders) the children are searched.
    BrowserNode* found = findNode([&](BrowserNode& node) {
        return node.canCast(PresetNode::typeInfo) &&
               static_cast<PresetNode&>(node).getPath().isEqual(location);
    });
    return static_cast<PresetNode*>(found);
}

void PresetContainerNode::addPreset(IPreset& preset) {
    // A preset the filter hides gets neither a node nor a place in the list.
    if (query->isFilteredOut(preset)) return;
    Browser* browser = getBrowser();
    if (PresetNode* node = findPresetNode(preset)) {
        if (browser) browser->refreshNode(node, true);
        return;
    }
    // While a query is pending the list is left alone, as the arriving result replaces it anyway.
    if (!query->isPending()) query->addToList(preset);
    auto* node = new PresetNode(&preset, nullptr, false);
    node->retain(); // kept for the look at its place below
    const ObjectRef<PresetNode> made = adoptRef(node);
    if (addSortedNode(node, browser) && node->getParent() == this) {
        // At the top level a preset replaces an older one of the same name and type.
        const String extension = extensionOf(node->getPath());
        // The new node is skipped, since it matches itself. The loop must end after the removal,
        // which changes the very children it walks through.
        for (Object* child : getChildren().getItems()) {
            if (child == node || !child->canCast(FileNode::typeInfo)) continue;
            auto* other = static_cast<FileNode*>(child);
            if (other->getTitle() == preset.getPresetName() &&
                extensionOf(other->getPath()).compare(extension, IString::kIgnoreCase) == 0) {
                removeSortedNode(other, browser);
                break;
            }
        }
    }
    if (browser) browser->getNodeTree().updateNodeItems(this);
}

void PresetContainerNode::removePreset(IPreset& preset) {
    PresetNode* node = findPresetNode(preset);
    if (!node) return;
    Browser* browser = getBrowser();
    removeSortedNode(node, browser);
    IAttributes* metaInfo = preset.getMetaInfo();
    IPresetManager* manager = presetManagerInstance();
    if (!metaInfo || !manager) return;
    Url removed;
    (void)preset.getUrl(removed);
    String subFolder;
    Attributes::readString(*metaInfo, subFolder, MetaInfo::kSubFolder);
    // Asks the manager, not the query, because the preset wanted here may have lost its node when
    // addPreset() let a newer one replace it. With that newer one gone, it becomes visible again.
    ObjectRef<ObjectArray> others = manager->getPresets(metaInfo);
    if (!others) return;
    // A preset of the same name, place and type from another location takes the removed one's place.
    for (Object* item : others->getItems()) {
        ObjectRef<IPreset> other = adoptRef(tz::queryInterface<IPreset>(item->asUnknown()));
        if (!other || !(other->getPresetName() == preset.getPresetName())) continue;
        String otherFolder;
        if (IAttributes* info = other->getMetaInfo())
            Attributes::readString(*info, otherFolder, MetaInfo::kSubFolder);
        Url location;
        // The location check keeps the removed preset from returning in case the manager still
        // lists it.
        if (!(otherFolder == subFolder) || !other->getUrl(location) || location.isEqual(removed)) continue;
        if (extensionOf(location).compare(extensionOf(removed), IString::kIgnoreCase) != 0) continue;
        (void)addSortedNode(new PresetNode(other.get(), nullptr, false), browser);
    }
}

bool PresetContainerNode::canInsertData(IUnknown* data) { return !droppedObjects(data).empty(); }

bool PresetContainerNode::insertData(IUnknown* data) {
    // The empty path stands for the container's top level, outside its sort folders.
    return moveIntoSortFolder(droppedObjects(data), String(), this);
}

// Walks down one folder per path part: for "Bass/Deep", i=4 finds "Bass" among the container's
// children and i=9 finds "Deep" below it. Only nodes already made are searched. An empty path
// gives null, as does a part that is not found, and doubled slashes are skipped.
SortFolderNode* PresetContainerNode::findSortFolder(const String& path) const {
    const FolderNode* current = this;
    SortFolderNode* found = nullptr;
    std::int32_t start = 0;
    const std::int32_t length = path.length();
    for (std::int32_t i = 0; i <= length; i++) {
        if (i < length && path.at(i) != u'/') continue;
        if (i > start) {
            const String name = path.subString(start, i - start);
            found = nullptr;
            for (Object* child : current->getChildren().getItems())
                if (child->canCast(PresetSortFolderNode::typeInfo) &&
                    static_cast<PresetSortFolderNode*>(child)->getSortName() == name) {
                    found = static_cast<PresetSortFolderNode*>(child);
                    break;
                }
            if (!found) return nullptr;
            current = found;
        }
        start = i + 1;
    }
    return found;
}

// Needs a browser; notify() returns before calling this when there is none.
void PresetContainerNode::subFolderAdded(const String& path) {
    Browser* browser = getBrowser();
    if (SortFolderNode* folder = findSortFolder(path)) {
        browser->refreshNode(folder, true);
        return;
    }
    if (!isPopulated()) return; // the folders come with the content
    FolderNode* made = findOrCreateSortFolder(path);
    FolderNode* parent = made ? FolderNode::cast(made->getParent()) : nullptr;
    if (!parent) return;
    // Only an open folder shows it at once; a closed one lists its children when it opens (inserting
    // there would have the browser list the parent anew, which rebuilds this container's nodes).
    ITreeItem* parentItem = browser->getNodeTree().getTreeItem(parent, false);
    if (!parentItem || !(parentItem->getState() & ITreeItem::kExpanded)) return;
    made->retain(); // the reference insertNode consumes
    // The node already sits among the parent's children, in sorted order, so its index there is
    // the row the tree has to show it at.
    browser->getNodeTree().insertNode(parent, made, parent->getChildren().index(made));
}

void PresetContainerNode::subFolderRemoved(const String& path) {
    if (SortFolderNode* folder = findSortFolder(path)) removeSortedNode(folder, getBrowser());
}

// Needs a browser, like the sub-folder handlers. The manager's answer and the presence of the node
// decide: both yes refreshes it, only favourites adds it, only the node removes it, and neither
// does nothing.
void PresetContainerNode::favoritesChanged(IMessage& message) {
    Browser* browser = getBrowser();
    IAttributes* metaInfo = query->getMetaInfo();
    IPresetManager* manager = presetManagerInstance();
    if (!metaInfo || !manager) return;
    // The second argument is optional and names the folder inside the favourites to reveal.
    const String sortPath = message.getArgCount() > 1 ? message.getArg(1).asString() : String();
    const bool inUse = manager->hasFavorites(*metaInfo, String());
    PresetFavoritesNode* favorites = nullptr;
    for (Object* child : getChildren().getItems())
        if (PresetFavoritesNode::isFavoritesNode(*child))
            favorites = static_cast<PresetFavoritesNode*>(child);
    if (inUse && favorites) {
        // Refreshed before the path is looked up, so that a folder just added can be found below
        // it.
        browser->refreshNode(favorites, true);
        if (!sortPath.isEmpty()) {
            MutableCString path;
            browser->makeNodePath(path, favorites);
            path.append("/");
            path.appendString(sortPath, kEncodingUTF8);
            if (BrowserNode* node = browser->findNodeByPath(path.str(), true, true)) {
                if (browser->isListMode())
                    browser->selectNodeInList(node);
                else
                    browser->setFocusNode(node, true);
            }
        }
    } else if (inUse) {
        (void)addSortedNode(new PresetFavoritesNode(metaInfo), browser);
    } else if (favorites) {
        removeSortedNode(favorites, browser);
    }
}

void PresetContainerNode::notify(ISubject* subject, IMessage& message) {
    const char* id = message.getID().str();
    Browser* browser = getBrowser();
    // The cast picks the ISubject base of the query, the same address the query passes as sender.
    if (subject && subject == static_cast<ISubject*>(query.get())) {
        if (!browser) return;
        if (std::strcmp(id, PresetQuery::kPresetsChanged) == 0)
            browser->refreshNode(this, true);
        else if (std::strcmp(id, "changed") == 0)
            browser->getNodeTree().updateNodeItems(this); // the overlay comes or goes
        return;
    }
    // Looked up for each message and held by a reference while it is compared.
    const ObjectRef<ISubject> channel = adoptRef(lookupNamedSubject(PresetManager::kChannel));
    // The test for a null subject comes first; otherwise a message without a sender would match a
    // channel that does not exist.
    if (!subject || subject != channel.get()) {
        SortedNode::notify(subject, message);
        return;
    }
    const auto presetArgument = [&]() -> ObjectRef<IPreset> {
        if (message.getArgCount() < 1) return {};
        return adoptRef(tz::queryInterface<IPreset>(message.getArg(0).asObject()));
    };
    // A preset without meta info cannot be matched to a container and is ignored.
    const auto accepted = [&](IPreset& preset) {
        IAttributes* info = preset.getMetaInfo();
        return info && acceptsPreset(*info);
    };
    if (std::strcmp(id, PresetFiles::kPresetCreated) == 0) {
        // Works without a browser too: addPreset() and removePreset() then change only the nodes.
        if (ObjectRef<IPreset> preset = presetArgument(); preset && accepted(*preset)) addPreset(*preset);
    } else if (std::strcmp(id, PresetFiles::kPresetRemoved) == 0) {
        if (ObjectRef<IPreset> preset = presetArgument(); preset && accepted(*preset)) removePreset(*preset);
    } else if (std::strcmp(id, PresetScanner::kPresetsRefreshed) == 0) {
        if (browser) browser->getNodeTree().refreshAll(true);
    } else if (std::strcmp(id, PresetSubFolders::kPresetSubFolderAdded) == 0 ||
               std::strcmp(id, PresetSubFolders::kPresetSubFolderRemoved) == 0) {
        // Sub-folder messages carry the class key and the path, and both are needed. This check
        // also guarantees the browser that subFolderAdded() uses unchecked.
        if (!browser || message.getArgCount() < 2 ||
            !(message.getArg(0).asString() == getContainerClassKey()))
            return;
        if (std::strcmp(id, PresetSubFolders::kPresetSubFolderAdded) == 0)
            subFolderAdded(message.getArg(1).asString());
        else
            subFolderRemoved(message.getArg(1).asString());
    } else if (std::strcmp(id, PresetFavorites::kPresetFavoritesChanged) == 0) {
        // One argument, the class key, is enough here, because favoritesChanged() treats a missing
        // path as empty.
        if (!favouritesEnabled() || !browser || message.getArgCount() < 1 ||
            !(message.getArg(0).asString() == getContainerClassKey()))
            return;
        favoritesChanged(message);
    }
}

} // namespace tz
