/*
 * Presents presets as entries of the preset browser and carries out what a user does with them:
 * opening, renaming, deleting, marking as favourite and moving into folders. A node holds its
 * IPreset as its source, takes the title from it at once and asks for the location on demand. A
 * preset that is also a collection acts as a folder, whose part nodes are built at the first
 * getSubNodes and stay in a main-thread table until forgetParts drops them. Menu entries arrive as
 * commands in interpretCommand or through small handlers that pass the selected presets to a
 * folder. After a rename, findNodeForLocation looks up the node that now stands for the file.
 */
#include "library/presets/browser/PresetNode.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/IPreset.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/listmodels/ItemModel.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/NodeRemover.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/sorting/MoveToFolderMenu.h"
#include "library/presets/browser/PresetContainerNode.h"
#include "library/presets/browser/PresetFavoritesNodes.h"
#include "library/presets/browser/PresetRenamer.h"
#include "library/presets/browser/PresetSortFolders.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

namespace tz {

DEFINE_CLASS(PresetNode, FileNode, "PresetNode");

namespace {

/** The nodes of the parts of the nodes that made them (main thread). */
std::unordered_map<const PresetNode*, ObjectRef<ObjectArray>>& partNodes() TZ_REQUIRES(theMainThread) {
    // Never destroyed: a node may go after the statics at exit.
    static auto* nodes = new std::unordered_map<const PresetNode*, ObjectRef<ObjectArray>>;
    return *nodes;
}

bool isDefaultTitle(const String& title) {
    static const String defaultTitle(PresetNode::kDefaultTitle); // asked at every comparison
    // Most titles differ in length: that check alone is much cheaper than comparing the texts.
    return title.length() == defaultTitle.length() && title == defaultTitle;
}

// An empty result means "not a collection", for a null preset too, so callers can test the
// reference without checking the preset first.
ObjectRef<IPresetCollection> collectionOf(IPreset* preset) {
    return preset ? adoptRef(tz::queryInterface<IPresetCollection>(preset)) : ObjectRef<IPresetCollection>();
}

/** The node's location as one text: how two "default" presets keep a fixed order. */
String locationText(const PresetNode& node) {
    String text;
    node.getPath().getUrl(text, true);
    return text;
}

/** Sets the update flag of browser for the lifetime of the guard, restoring the old value after. */
class UpdateGuard {
public:
    // The old value is read in the initializer list, before the body sets the flag. A guard made
    // while the flag is already true therefore leaves it true when it ends, and guards can be
    // nested.
    explicit UpdateGuard(Browser& browser) : browser(browser), old(browser.updateInProgress) {
        browser.updateInProgress = true;
    }
    ~UpdateGuard() { browser.updateInProgress = old; }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    Browser& browser;
    const bool old;
};

} // namespace

// Looks in the theme of the node's browser first and in the current theme second. A null node, or
// one outside a browser, goes straight to the current theme. The image is returned as the theme
// hands it out, without a reference added here.
IImage* findPresetThemeImage(const BrowserNode* node, const char* name) {
    ITheme* browserTheme = nullptr;
    if (Browser* browser = node ? node->getBrowser() : nullptr) {
        const auto theme = adoptRef(tz::queryInterface<ITheme>(browser->getTheme()));
        browserTheme = theme.get(); // the browser's component tree keeps it
        if (browserTheme)
            if (IImage* image = browserTheme->getImage(name)) return image;
    }
    // The reference to the browser's theme has ended with its block, so the pointer serves only as
    // an address here: it spares asking the same theme twice for an image it does not have.
    ITheme* current = ZorvGetThemeManager().getCurrentTheme();
    if (current && current != browserTheme) return current->getImage(name);
    return nullptr;
}

IImage* findRootThemeImage(const char* name) {
    const auto theme = adoptRef(tz::queryInterface<ITheme>(RootComponent::instance().getTheme()));
    if (theme)
        if (IImage* image = theme->getImage(name)) return image;
    // Headless tools load their theme as the current one without a root theme.
    ITheme* current = ZorvGetThemeManager().getCurrentTheme();
    return current && current != theme.get() ? current->getImage(name) : nullptr;
}

PresetNode::PresetNode() { setFlags(getFlags() & ~kClearedFlags); }

PresetNode::PresetNode(IPreset* givenPreset, BrowserNode* parent, bool isSubPreset)
    : FileNode(nullptr, parent) {
    // The flags are cleared before the early return below, so a node made without a preset starts
    // with the same flags as a full one.
    setFlags(getFlags() & ~kClearedFlags);
    if (isSubPreset) setSubclassBits(kSubPreset);
    if (!givenPreset) return;
    // Titled by the preset's name rather than the file's; a container lists thousands of these and
    // looks at the locations of a few, so each is read from the preset when first wanted. The preset
    // takes the location's place in the node.
    holdSource(givenPreset);
    deferFile(givenPreset->getPresetName());
}

// The cast is unchecked. It holds because the constructor and refresh() pass nothing but an
// IPreset to holdSource; any other source put there would break the methods that ask for the
// preset.
IPreset* PresetNode::getPreset() const {
    // Held as given: an IPreset.
    return static_cast<IPreset*>(heldSource());
}

// Supplies the location that the constructor deferred. False means that there is no preset or that
// the preset has no location, and callers of getFile() must be ready for that.
bool PresetNode::findLocation(Url& out) const {
    IPreset* preset = getPreset();
    return preset && preset->getUrl(out);
}

PresetNode::PresetNode(const PresetNode& other) : FileNode(other) {
    // kHasParts is not set here: the part nodes are filed under the address of the node that made
    // them and name it as their parent, so a copy has to build its own when its sub-nodes are
    // first asked for.
    if (other.isSubPreset()) setSubclassBits(kSubPreset);
}

PresetNode::~PresetNode() { forgetParts(); }

// Drops the part nodes, if there are any. The bit saves presets that never listed parts, the bulk
// of a large folder, a search in the table when they are destroyed.
void PresetNode::forgetParts() {
    if (!(getSubclassBits() & kHasParts)) return;
    clearSubclassBits(kHasParts);
    const auto found = partNodes().find(this);
    if (found == partNodes().end()) return;
    // The array is moved out and its entry erased before any part can be released. A part that
    // goes runs this method from its own destructor and may erase another entry, which must not
    // happen in the middle of this erase.
    const ObjectRef<ObjectArray> parts = std::move(found->second);
    partNodes().erase(found);
    // Someone else may still hold a part after the array lets go of it. Its parent pointer would
    // then lead to a node that is gone or no longer lists it, so it is cleared first.
    for (Object* part : parts->getItems())
        static_cast<PresetNode*>(part)->setParent(nullptr);
}

// Negative puts this preset before other. Among siblings the order is the favourites folder,
// presets titled with the default title, other folders, then the remaining presets by title.
// Folders must sort themselves consistently with this, as a sorted insert may ask from either
// side.
std::int32_t PresetNode::compare(const Object& other) const {
    if (&other == this) return 0;
    // Siblings are mostly other presets (a folder's sorted insert compares each new one several times):
    // the class is asked once for them.
    const bool otherPreset = other.canCast(PresetNode::typeInfo);
    if (!otherPreset) {
        if (other.canCast(PresetFavoritesNode::typeInfo)) return 2147483647; // the favourites folder first
        if (!other.canCast(BrowserNode::typeInfo)) return -1; // nodes before anything else, never by address
    }
    const String title = getTitle();
    const String otherTitle = static_cast<const BrowserNode&>(other).getTitle();
    const bool otherDefault = otherPreset && isDefaultTitle(otherTitle);
    if (isDefaultTitle(title)) {
        if (!otherDefault) return -1;
        // Two "default" presets (of other locations): a fixed order, so that sorting stays defined.
        if (std::int32_t byTitle = title.compare(otherTitle, IString::kSortingOrder)) return byTitle;
        return locationText(*this).compare(locationText(static_cast<const PresetNode&>(other)), 0);
    }
    // Reached only when this preset does not have the default title: it goes after one that has,
    // and after a folder whatever the titles are. A preset "Alpha" thus follows a folder "Zoo".
    if (otherDefault || (!otherPreset && other.canCast(FolderNode::typeInfo))) return 1;
    return title.compare(otherTitle, IString::kSortingOrder);
}

// The same order as compare() for two presets, with titles the caller already has, so that they
// are not fetched for each comparison. A change to the rules of one must be made in the other as
// well, or lists sorted by the two would disagree.
bool PresetNode::precedes(const PresetNode& a, const String& aTitle, const PresetNode& b,
                          const String& bTitle) {
    const bool aDefault = isDefaultTitle(aTitle);
    // When just one title is the default one, that preset goes first: for a default a and a b
    // titled "Alpha" the result is true, and with the two swapped it is false.
    if (aDefault != isDefaultTitle(bTitle)) return aDefault;
    if (aDefault) return a.compare(b) < 0; // by location as well
    return aTitle.compare(bTitle, IString::kSortingOrder) < 0;
}

// Tries in turn the icon already set, one chosen by the file (by location for a whole preset, by
// extension for a part) and the general preset image. The first one found is stored in the node,
// so later calls end at the first line.
IImage* PresetNode::getIcon() const {
    if (IImage* icon = BrowserNode::getIcon()) return icon;
    ObjectRef<IImage> found;
    if (const Url* file = getFile()) {
        if (!isSubPreset()) {
            found = adoptRef(FileIcons::instance().iconForUrl(*file, 0));
        } else {
            String extension;
            (void)file->getExtension(extension);
            // The theme name ends in the extension in lower case: "ABC" gives "PresetIcon:abc".
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which bytes of non-ASCII UTF-8 text have where char is signed.
            std::string name = "PresetIcon:";
            for (char c : extension.toUTF8())
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            found.assign(findPresetThemeImage(this, name.c_str()));
        }
    }
    if (!found) found.assign(findPresetThemeImage(this, "FileIcon:preset"));
    if (!found) return nullptr; // asked again next time
    const_cast<PresetNode*>(this)->setIcon(found.get());
    return found.get();
}

// An empty key stands for the title cell. The result tells whether the node has dealt with the
// cell: an ordinary title gives false, while the default title is drawn here in bold and gives
// true.
bool PresetNode::drawDetail(const CellDrawInfo& info, const char* key, std::int32_t alignment) const {
    if (!key || !*key) {
        if (!isDefaultTitle(getTitle())) return false;
        ItemModel::drawTitle(info, getTitle(), isEnabled(), Font::kBold, 1);
        return true;
    }
    if (std::strcmp(key, kFavoriteColumn) == 0) {
        IPreset* preset = getPreset();
        IPresetManager* manager = preset ? presetManagerInstance() : nullptr;
        if (manager && info.port && manager->isFavorite(*preset))
            if (IImage* image = findPresetThemeImage(this, "FavoriteIcon")) {
                // A missing frame has a negative index. "pressed" is preferred, then "normalOn",
                // and the draw call falls back to frame 0, so an image without named frames still
                // shows.
                std::int32_t frame = image->getFrameIndex("pressed");
                if (frame < 0) frame = image->getFrameIndex("normalOn");
                const float w = static_cast<float>(image->getWidth());
                const float h = static_cast<float>(image->getHeight());
                // Centres the image at its own size, without scaling. In a cell from 100 to 140 an
                // image 16 wide starts at 240 / 2 - 8 = 112 and ends at 128. An image larger than
                // the cell reaches over its edges evenly.
                const float left = static_cast<float>(info.rect.left + info.rect.right) / 2 - w / 2;
                const float top = static_cast<float>(info.rect.top + info.rect.bottom) / 2 - h / 2;
                info.port->drawImageFrame(image, frame < 0 ? 0 : frame, RectF(left, top, left + w, top + h));
            }
        return true; // the cell is this node's whether or not it is a favourite
    }
    if (std::strcmp(key, kEditSelectionColumn) == 0) {
        if (IImage* image = info.port ? findPresetThemeImage(this, "itemSelectIcon") : nullptr) {
            // The frame follows the node's check mark, and frame 0 stands in for a missing one.
            // The position is the cell's middle as in the favourite column, computed from the left
            // edge plus half the width.
            std::int32_t frame = image->getFrameIndex(isChecked() ? "normalOn" : "normal");
            const float w = static_cast<float>(image->getWidth());
            const float h = static_cast<float>(image->getHeight());
            const float left = static_cast<float>(info.rect.left) +
                               static_cast<float>(info.rect.right - info.rect.left) / 2 - w / 2;
            const float top = static_cast<float>(info.rect.top) +
                              static_cast<float>(info.rect.bottom - info.rect.top) / 2 - h / 2;
            info.port->drawImageFrame(image, frame < 0 ? 0 : frame, RectF(left, top, left + w, top + h));
        }
        return false;
    }
    (void)alignment;
    return false;
}

// The caller receives a reference of its own on both paths: detach() gives up the one from
// openPreset, and the held preset is retained before it is returned. The held preset is the
// fallback when there is no location or no manager, or when opening fails.
IUnknown* PresetNode::asObject() const {
    IPreset* preset = getPreset();
    if (!preset) return nullptr;
    if (const Url* file = getFile())
        if (IPresetManager* manager = presetManagerInstance())
            if (ObjectRef<IPreset> opened = manager->openPreset(*file)) return opened.detach();
    preset->retain();
    return preset;
}

bool PresetNode::isFolder() const { return static_cast<bool>(collectionOf(getPreset())); }

// Lists the parts of a collection, building their nodes on the first request. A preset that is no
// collection, or a request without kSubOthers, gives false and leaves the list alone.
bool PresetNode::getSubNodes(Container& list, std::int32_t which) const {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IPresetCollection> collection = collectionOf(getPreset());
    if (!collection || !(which & kSubOthers)) return false;
    // This creates the table entry if it is missing. The reference stays valid while other nodes
    // add entries, because an unordered_map does not move its elements when it grows.
    ObjectRef<ObjectArray>& parts = partNodes()[this];
    if (!parts) {
        const_cast<PresetNode*>(this)->setSubclassBits(kHasParts);
        // The array is made even if the collection turns out to be empty. A non-null array means
        // "already listed", so an empty collection is not counted again at each request.
        parts = makeRef<ObjectArray>();
        parts->setOwnsItems(true);
        const std::int32_t count = collection->countPresets();
        for (std::int32_t i = 0; i < count; i++) {
            // Indices without a preset are skipped, so a node's position can differ from the
            // preset's index: with three presets of which index 1 is missing, the second node
            // shows index 2.
            ObjectRef<IPreset> part = collection->getPreset(i);
            if (!part) continue;
            // The new node's first reference passes to the array, which owns its items; if the
            // array refuses the node, it is released here. The parent is this node, which is why
            // forgetParts has to cut that link.
            auto* node = new PresetNode(part.get(), const_cast<PresetNode*>(this), true);
            if (!parts->add(node)) node->release();
        }
    }
    collectSubNodes(*parts, list, kSubAll);
    return true;
}

// Only a collection with a location is read again. If it opens, the new preset replaces the held
// one and the part nodes go, so the next getSubNodes lists the new contents. If it does not, the
// old preset and its parts stay together. The result is true either way.
bool PresetNode::refresh(bool) {
    TZ_ASSERT_MAIN_THREAD();
    if (collectionOf(getPreset()))
        if (const Url* file = getFile())
            if (IPresetManager* manager = presetManagerInstance())
                if (ObjectRef<IPreset> opened = manager->openPreset(*file)) {
                    holdSource(opened.get());
                    forgetParts();
                }
    return true;
}

// Does not load anything itself: the preset is sent as the argument of an "OpenPreset" message on
// the preset manager's channel. True means that the message was sent, not that a receiver opened
// the preset.
bool PresetNode::open(std::int32_t) {
    TZ_ASSERT_MAIN_THREAD();
    IPreset* preset = getPreset();
    if (!preset) return false;
    Variant argument;
    argument.setObject(Object::castFrom(preset));
    auto message = makeRef<Message>(MutableCString("OpenPreset"), argument);
    NamedSubject channel(PresetManager::kChannel);
    channel.signal(*message);
    return true;
}

// Does nothing unless the browser has a tree view. The update flag is set during the expansion and
// then returns to its former value.
void PresetNode::expandListed(BrowserNode* folder) {
    Browser* browser = folder ? folder->getBrowser() : nullptr;
    if (!browser || !browser->getViews().getTreeView()) return;
    UpdateGuard guard(*browser);
    browser->expandNode(folder);
}

// Translates a file location into a node path, finds the folder there and then searches the
// folder's children for the file. Null means that a step failed. For a file "Bass/Deep" under a
// location titled "User", in a container at "/Presets", the folder path becomes
// "/Presets/User/Bass".
PresetNode* PresetNode::findNodeForLocation(BrowserNode* container, const Url& location,
                                            IAttributes* metaInfo, bool expand) {
    Browser* browser = container ? container->getBrowser() : nullptr;
    if (!browser || location.isEmpty()) return nullptr;

    // The file's folder, relative to the preset folders of its class.
    Url folder(location);
    // Parameters are removed from the copy only. The original location keeps its preset index,
    // which is read at the end to pick a part of a collection.
    folder.getParameters().removeAll();
    if (!folder.ascend()) return nullptr;
    Url relative(folder);
    if (!makeRelativeToPresetLocation(relative, metaInfo)) return nullptr;

    // The container's node path, the location's title, then the relative folder.
    MutableCString nodePath;
    if (!browser->makeNodePath(nodePath, container)) return nullptr;
    String base(nodePath.str());
    String title = presetFileRegistryInstance().getLocationTitle(location);
    if (!title.isEmpty()) {
        base.append(String("/"));
        base.append(title);
    }
    // Marked as a folder so that the relative path is resolved below the last name and does not
    // replace it.
    Url baseUrl;
    baseUrl.setPath(base, IUrl::kFolder);
    if (!relative.makeAbsolute(baseUrl)) return nullptr;
    relative.normalize(1);
    String resolved = relative.getPath();
    // Trailing slashes go before the lookup: "/Presets/User/Bass/" becomes "/Presets/User/Bass".
    while (resolved.endsWith(String("/")))
        resolved.truncate(resolved.length() - 1);

    BrowserNode* found = nullptr;
    {
        // The guard covers just this search and ends with the block; expandListed sets its own.
        UpdateGuard guard(*browser);
        found = browser->findNodeByPath(resolved.toUTF8().c_str(), true, false);
    }
    FolderNode* parent = FolderNode::cast(found);
    if (!parent) return nullptr;
    if (expand) expandListed(parent);

    PresetNode* match = nullptr;
    for (Object* child : parent->getChildren().getItems()) {
        if (!child->canCast(PresetNode::typeInfo)) continue;
        const Url& path = static_cast<PresetNode*>(child)->getPath();
        // Path, host and protocol are compared one by one, leaving the parameters out. A location
        // that carries a preset index therefore still matches the node of its collection file.
        if (path.getPath() == location.getPath() && path.getHostName() == location.getHostName() &&
            path.getProtocol() == location.getProtocol()) {
            match = static_cast<PresetNode*>(child);
            break;
        }
    }
    if (!match) return nullptr;

    // A negative index means that the location names the whole file. Otherwise the part is looked
    // up by name below the collection's node. If the index has no preset or the part's node is not
    // found, the result remains the collection's node.
    const std::int32_t index = getPresetIndexParameter(location);
    if (index >= 0)
        if (ObjectRef<IPresetCollection> collection = collectionOf(match->getPreset()))
            if (ObjectRef<IPreset> part = collection->getPreset(index)) {
                MutableCString partPath;
                browser->makeNodePath(partPath, match);
                partPath.append("/");
                partPath.appendString(part->getPresetName(), kEncodingUTF8);
                UpdateGuard guard(*browser);
                BrowserNode* node = browser->findNodeByPath(partPath.str(), true, true);
                if (node && node->canCast(PresetNode::typeInfo)) match = static_cast<PresetNode*>(node);
            }
    return match;
}

bool PresetNodeFactory::canCreateNode(const Url& url) {
    IPresetManager* manager = presetManagerInstance();
    return manager && manager->isPresetFileType(url.getFileType());
}

// The node has no parent yet, and is null when there is no manager or the file does not open as a
// preset. The caller must allow for null even after canCreateNode agreed, as that looks at the
// file type alone.
BrowserNode* PresetNodeFactory::createNode(const Url& url) {
    IPresetManager* manager = presetManagerInstance();
    ObjectRef<IPreset> preset = manager ? manager->openPreset(url) : ObjectRef<IPreset>();
    return preset ? new PresetNode(preset.get(), nullptr, false) : nullptr;
}

bool registerPresetNodeFactory() {
    FileNodeFactory::registerFactory(new PresetNodeFactory);
    // The folder commands of the preset browser, known to skins and menus by these names.
    for (const char* name : {"Show in Explorer/Finder", "Rename File", "New Folder"})
        CommandDefinitionList::instance().add({"Browser", name, "", 2});
    return true;
}

KERNEL_INIT_HOOK(registerPresetNodeFactory, "PresetNode", 100);

// ---- commands --------------------------------------------------------------------------------------------

namespace {

TranslatedString favoriteTitle("Presets", "Favorite");
TranslatedString renamePresetTitle("Presets", "Rename Preset");
TranslatedString deletePresetTitle("Presets", "Delete Preset");
TranslatedString moveToNewFolderTitle("Presets", "Move to New Folder");

/** The handler of one menu item: the object it acts on and the function that runs the command. */
class MenuHandler : public Implements<Object, ICommandHandler> {
public:
    using Callback = bool (*)(MenuHandler& handler, const CommandRequest& command);
    // The target is retained, so it outlives a tree rebuild while the menu is open. Callbacks cast
    // it without a check: each must be paired with the kind of object it expects, a folder for
    // moveToFolder and the favourites node for moveToNewFavoritesFolder.
    MenuHandler(Object* target, Callback callback) : target(retainRef(target)), callback(callback) {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override { return callback(*this, command); }
    ObjectRef<Object> target;
    Callback callback;
};

/** The "Move to Folder" entries: which folders appear and the handler of each. */
class PresetFolderMenu final : public MoveToFolderContext {
public:
    PresetFolderMenu(BrowserNode* node, FolderNode* root, bool every)
        : MoveToFolderContext(node, node ? node->getParent() : nullptr), root(root), every(every) {}
    // Inside the favourites every folder is offered. Elsewhere only the root and the preset sort
    // folders are, which leaves out other kinds of folder below the container.
    bool acceptFolder(FolderNode* folder) override {
        return every || folder == root || folder->canCast(PresetSortFolderNode::typeInfo);
    }
    ObjectRef<ICommandHandler> makeData(FolderNode* folder) override;

private:
    FolderNode* root;
    bool every;
};

// The pointers are borrowed from the list, so the vector must not be used after the list is gone.
std::vector<IUnknown*> listedObjects(const ObjectList& list) {
    std::vector<IUnknown*> objects;
    for (Object* item : list)
        objects.push_back(item->asUnknown());
    return objects;
}

// Moves through the folder's own IDataTarget, so a menu move and a drop follow the same rules. A
// check answers true if the folder is in a browser and takes data; whether anything is selected
// does not matter then.
bool moveToFolder(MenuHandler& handler, const CommandRequest& command) {
    auto* folder = static_cast<BrowserNode*>(handler.target.get());
    Browser* browser = folder->getBrowser();
    auto target = adoptRef(tz::queryInterface<IDataTarget>(folder->asUnknown()));
    if (!browser || !target) return false;
    if (command.checkOnly) return true;
    ObjectList selected;
    selected.setOwnsItems(true);
    if (PresetNode::collectSelectedPresets(selected, *browser))
        (void)target->insertData(selected.asUnknown());
    return true;
}

// The presets are collected before the dialog, so no name is asked for when none is selected. An
// empty path afterwards means that no folder was made, and nothing moves.
bool moveToNewFavoritesFolder(MenuHandler& handler, const CommandRequest& command) {
    if (command.checkOnly) return true;
    auto* favorites = static_cast<PresetFavoritesNode*>(handler.target.get());
    Browser* browser = favorites->getBrowser();
    if (!browser || !findPresetContainer(favorites)) return true;
    ObjectList selected;
    selected.setOwnsItems(true);
    if (!PresetNode::collectSelectedPresets(selected, *browser)) return true;
    String path;
    askNewFavoritesFolder(*favorites, path, favorites);
    if (!path.isEmpty()) (void)moveIntoFavoritesFolder(*favorites, listedObjects(selected), path);
    return true;
}

// The counterpart for the container's sort folders. The container node found here is passed both
// to the dialog and to the move, so the path is made and used under the same container.
bool moveToNewSortFolder(MenuHandler& handler, const CommandRequest& command) {
    if (command.checkOnly) return true;
    auto* node = static_cast<BrowserNode*>(handler.target.get());
    BrowserNode* containerNode = nullptr;
    Browser* browser = node->getBrowser();
    if (!browser || !findPresetContainer(node, &containerNode)) return true;
    ObjectList selected;
    selected.setOwnsItems(true);
    if (!PresetNode::collectSelectedPresets(selected, *browser)) return true;
    String path;
    askNewSortFolder(path, containerNode, node);
    if (!path.isEmpty()) (void)moveIntoSortFolder(listedObjects(selected), path, containerNode);
    return true;
}

ObjectRef<ICommandHandler> PresetFolderMenu::makeData(FolderNode* folder) {
    return adoptRef(static_cast<ICommandHandler*>(new MenuHandler(folder, &moveToFolder)));
}

/** The node's container, looked up from its parent. */
IPresetContainer* containerOf(const PresetNode& node, BrowserNode** containerNode = nullptr) {
    // A node without a parent, such as one fresh from the factory, has no container.
    return node.getParent() ? findPresetContainer(node.getParent(), containerNode) : nullptr;
}

// newName is written only when the dialog succeeds; on false it keeps its value.
bool runRenameDialog(IPreset& preset, String& newName) {
    auto renamer = makeRef<PresetRenamer>(preset, preset.getPresetName());
    if (!renamer->runDialog(renamePresetTitle.get())) return false;
    newName = renamer->getNameText();
    return true;
}

} // namespace

// renamePreset calls the dialog through this pointer, so another function can take its place. That
// function must do the renaming as well as fill newName: renamePreset itself only computes the new
// location and looks for its node.
bool (*PresetNode::runPresetRename)(IPreset& preset, String& newName) = &runRenameDialog;

tresult PresetNode::appendContextMenu(IContextMenu* menu, Container* selection) {
    if (!menu) return 1;
    BrowserNode* containerNode = nullptr;
    IPresetContainer* container = containerOf(*this, &containerNode);
    if (container && container->favouritesEnabled())
        menu->addCommandItem(MutableCString(favoriteTitle.get(), kEncodingUTF8).str(), "Browser",
                             "Set Favorite", this);
    if (IPreset* preset = getPreset(); preset && !preset->isReadOnly()) {
        // Routed as the browser routes its menu (the delete reaches every selected node).
        menu->addCommandItem(MutableCString(renamePresetTitle.get(), kEncodingUTF8).str(), "Presets",
                             "Rename", nullptr);
        menu->addCommandItem(MutableCString(deletePresetTitle.get(), kEncodingUTF8).str(), "Edit", "Delete",
                             nullptr);
    }
    menu->addSeparator();
    // The move entries need the IMenu interface for their handlers; a menu without it simply lacks
    // them. The favourites are tested first, so a preset inside them is offered favourites folders
    // rather than the container's sort folders.
    if (auto full = adoptRef(tz::queryInterface<IMenu>(menu))) {
        if (PresetFavoritesNode* favorites = findFavoritesNode(this)) {
            auto handler = makeRef<MenuHandler>(favorites, &moveToNewFavoritesFolder);
            full->addCommandItem(MutableCString(moveToNewFolderTitle.get(), kEncodingUTF8).str(), "File",
                                 "New Folder", handler.get());
            PresetFolderMenu folders(this, favorites, true);
            (void)appendMoveToFolderMenu(folders, *full, favorites);
        } else if (container && containerNode->canCast(SortedNode::typeInfo)) {
            auto handler = makeRef<MenuHandler>(this, &moveToNewSortFolder);
            full->addCommandItem(MutableCString(moveToNewFolderTitle.get(), kEncodingUTF8).str(), "File",
                                 "New Folder", handler.get());
            auto* root = static_cast<FolderNode*>(containerNode);
            // This context and the root pointer in it last only while the menu is filled. The
            // entries do not depend on it, since each handler retains its own folder.
            PresetFolderMenu folders(this, root, false);
            (void)appendMoveToFolderMenu(folders, *full, root);
        }
    }
    return FileNode::appendContextMenu(menu, selection);
}

bool PresetNode::interpretCommand(const CommandRequest& command, Container* selection) {
    const char* category = command.getCategory();
    const char* name = command.getName();
    if ((std::strcmp(category, "Presets") == 0 && std::strcmp(name, "Rename") == 0) ||
        (std::strcmp(category, "Browser") == 0 && std::strcmp(name, "Rename File") == 0))
        return renamePreset(command);
    if (std::strcmp(category, "Browser") == 0 && std::strcmp(name, "Set Favorite") == 0) {
        // When the container has no favourites, the command is not refused here but falls through
        // to FileNode at the end.
        IPresetContainer* container = containerOf(*this);
        if (container && container->favouritesEnabled()) return setFavoriteCommand(command, selection);
    }
    if (std::strcmp(category, "Browser") == 0 && std::strcmp(name, "New Folder") == 0) {
        if (PresetFavoritesNode* favorites = findFavoritesNode(this))
            return newFavoritesFolder(*favorites, this, command.checkOnly);
        BrowserNode* containerNode = nullptr;
        if (containerOf(*this, &containerNode)) {
            if (command.checkOnly) return true;
            String path;
            // The new path is not used: this command only makes the folder, and the presets stay
            // where they are.
            askNewSortFolder(path, containerNode, this);
            return true;
        }
    }
    return FileNode::interpretCommand(command, selection);
}

// False for a missing or read-only preset leaves the command to others. After that the result is
// true even when the dialog is cancelled, because the command has been dealt with.
bool PresetNode::renamePreset(const CommandRequest& command) {
    IPreset* preset = getPreset();
    if (!preset || preset->isReadOnly()) return false;
    if (command.checkOnly) return true;
    // The rename rebuilds the tree, which may release this node.
    ObjectRef<PresetNode> keep(this);
    ObjectRef<IPreset> renamed(preset);
    // The old location is read before the dialog, since the new one is derived from it. The
    // extension is saved and put back after the name: "Bass/Old.abc" renamed to "New" is looked
    // for as "Bass/New.abc".
    Url location;
    const bool located = renamed->getUrl(location);
    BrowserNode* containerNode = nullptr;
    const bool hasContainer = containerOf(*this, &containerNode) != nullptr;
    ObjectRef<BrowserNode> keepContainer(containerNode);
    Browser* browser = getBrowser();
    String newName;
    if (!runPresetRename(*renamed, newName) || !hasContainer || !located) return true;
    String extension;
    (void)location.getExtension(extension);
    location.setName(newName);
    if (!extension.isEmpty()) location.setExtension(extension, true);
    PresetNode* found = findNodeForLocation(containerNode, location, renamed->getMetaInfo(), false);
    if (found && browser) {
        if (browser->isListMode())
            (void)browser->selectNodeInList(found);
        else
            (void)browser->setFocusNode(found, true);
    }
    return true;
}

// A check ticks the menu item by the state of this node's preset. Otherwise the presets in the
// selection are changed; without a given selection, the browser's selected nodes are used.
bool PresetNode::setFavoriteCommand(const CommandRequest& command, Container* selection) {
    IPresetManager* manager = presetManagerInstance();
    IPreset* preset = getPreset();
    const bool state = preset && manager && manager->isFavorite(*preset);
    if (command.checkOnly) {
        if (auto item = adoptRef(command.invoker ? tz::queryInterface<IMenuItem>(command.invoker) : nullptr))
            item->setChecked(state);
        return true;
    }
    if (!manager) return true;
    ObjectList own;
    if (!selection) {
        if (Browser* browser = getBrowser()) browser->getNodeTree().getSelectedNodes(own, this);
        selection = &own;
    }
    // Every selected preset ends in the same state: the opposite of the clicked one's.
    std::vector<ObjectRef<IPreset>> presets;
    // References to the presets are gathered before the first change, so the second loop no longer
    // depends on the selection or its nodes. If the clicked preset is a favourite and two others
    // are not, state is true and all three are set to false.
    for (Object* object : *selection)
        if (object && object->canCast(PresetNode::typeInfo))
            if (IPreset* selected = static_cast<PresetNode*>(object)->getPreset())
                presets.emplace_back(selected);
    for (const ObjectRef<IPreset>& selected : presets)
        manager->setFavorite(*selected, !state, String());
    return true;
}

// Works on the whole pending list, not just this node, so one question covers all presets.
// Read-only presets are left pending and unhandled. A check returns at the first preset that can
// be deleted, without asking or changing anything.
bool PresetNode::removeNodes(NodeRemover& remover) {
    std::vector<ObjectRef<PresetNode>> taken;
    for (Object* object : remover.getPending()) {
        if (!object || !object->canCast(PresetNode::typeInfo)) continue;
        auto* node = static_cast<PresetNode*>(object);
        if (!node->getPreset() || node->getPreset()->isReadOnly()) continue;
        if (remover.isCheckOnly()) return true;
        taken.emplace_back(node);
    }
    if (remover.isCheckOnly() || taken.empty()) return false;
    // Keeps the question readable: of 25 presets the first 20 titles are listed, followed by a
    // line with "...".
    constexpr std::size_t kShownTitles = 20;
    String text;
    for (std::size_t i = 0; i < taken.size() && i < kShownTitles; i++) {
        if (i > 0) text.append(String("\n"));
        text.append(taken[i]->getTitle());
    }
    if (taken.size() > kShownTitles) text.append(String("\n..."));
    if (!confirmPresetDeletion(taken.size() == 1, text)) {
        // Declined: no other handler deletes them either.
        for (const ObjectRef<PresetNode>& node : taken)
            remover.setHandled(node.get());
        return true;
    }
    IPresetManager* manager = presetManagerInstance();
    for (const ObjectRef<PresetNode>& node : taken) {
        // Only a preset the manager really removed is reported as a removed node. The node is
        // marked as handled in both cases, so a failed deletion is not tried again by another
        // handler.
        if (manager && manager->removePreset(*node->getPreset())) remover.addRemovedNode(node.get());
        remover.setHandled(node.get());
    }
    return true;
}

// Fills the list with the selected presets themselves, not their nodes, and returns whether it
// added one. Other selected nodes are skipped. The list is made to own its items, hence the retain
// before each add: without it the list would release a reference it never had.
bool PresetNode::collectSelectedPresets(ObjectList& list, Browser& browser) {
    list.setOwnsItems(true);
    ObjectList selected;
    browser.getNodeTree().getSelectedNodes(selected, nullptr);
    bool any = false;
    for (Object* object : selected) {
        if (!object || !object->canCast(PresetNode::typeInfo)) continue;
        IPreset* preset = static_cast<PresetNode*>(object)->getPreset();
        if (!preset) continue;
        if (Object* item = Object::castFrom(preset)) {
            item->retain();
            (void)list.add(item);
            any = true;
        }
    }
    return any;
}

} // namespace tz
