#include "library/presets/browser/PresetNode.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/IPreset.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/listmodels/ItemModel.h"
#include "library/browser/core/Browser.h"
#include "library/browser/files/FileIcons.h"
#include "library/presets/browser/PresetFavoritesNodes.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"

#include <cctype>
#include <cstring>
#include <string>

namespace tz {

DEFINE_CLASS(PresetNode, FileNode, "PresetNode");

namespace {

bool isDefaultTitle(const String& title) { return title == PresetNode::kDefaultTitle; }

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

IImage* findPresetThemeImage(const BrowserNode* node, const char* name) {
    ITheme* browserTheme = nullptr;
    if (Browser* browser = node ? node->getBrowser() : nullptr) {
        const auto theme = adoptRef(tz::queryInterface<ITheme>(browser->getTheme()));
        browserTheme = theme.get(); // the browser's component tree keeps it
        if (browserTheme)
            if (IImage* image = browserTheme->getImage(name)) return image;
    }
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

PresetNode::PresetNode() { flags &= ~kClearedFlags; }

PresetNode::PresetNode(IPreset* givenPreset, BrowserNode* parent, bool isSubPreset)
    : FileNode(nullptr, parent), preset(retainRef(givenPreset)), subPreset(isSubPreset) {
    flags &= ~kClearedFlags;
    if (!preset) return;
    Url location;
    (void)preset->getUrl(location);
    setFile(&location);
    setTitle(preset->getPresetName());
}

PresetNode::PresetNode(const PresetNode& other)
    : FileNode(other), preset(other.preset), subPreset(other.subPreset) {}

PresetNode::~PresetNode() { forgetParts(); }

void PresetNode::forgetParts() {
    if (!parts) return;
    for (Object* part : parts->getItems())
        static_cast<PresetNode*>(part)->setParent(nullptr);
    parts.reset();
}

std::int32_t PresetNode::compare(const Object& other) const {
    if (&other == this) return 0;
    if (other.canCast(PresetFavoritesNode::typeInfo)) return 2147483647; // the favourites folder first
    if (!other.canCast(BrowserNode::typeInfo)) return -1; // nodes before anything else, never by address
    const auto& node = static_cast<const BrowserNode&>(other);
    const bool otherDefault = other.canCast(PresetNode::typeInfo) && isDefaultTitle(node.getTitle());
    if (isDefaultTitle(getTitle())) {
        if (!otherDefault) return -1;
        // Two "default" presets (of other locations): a fixed order, so that sorting stays defined.
        if (std::int32_t byTitle = getTitle().compare(node.getTitle(), IString::kSortingOrder))
            return byTitle;
        return locationText(*this).compare(locationText(static_cast<const PresetNode&>(other)), 0);
    }
    if (otherDefault || other.canCast(FolderNode::typeInfo)) return 1;
    return getTitle().compare(node.getTitle(), IString::kSortingOrder);
}

IImage* PresetNode::getIcon() const {
    if (IImage* icon = BrowserNode::getIcon()) return icon;
    ObjectRef<IImage> found;
    if (const Url* file = getFile()) {
        if (!subPreset) {
            found = adoptRef(FileIcons::instance().iconForUrl(*file, 0));
        } else {
            String extension;
            (void)file->getExtension(extension);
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

bool PresetNode::drawDetail(const CellDrawInfo& info, const char* key, std::int32_t alignment) const {
    if (!key || !*key) {
        if (!isDefaultTitle(getTitle())) return false;
        ItemModel::drawTitle(info, getTitle(), isEnabled(), Font::kBold, 1);
        return true;
    }
    if (std::strcmp(key, kFavoriteColumn) == 0) {
        IPresetManager* manager = preset ? presetManagerInstance() : nullptr;
        if (manager && info.port && manager->isFavorite(*preset))
            if (IImage* image = findPresetThemeImage(this, "FavoriteIcon")) {
                std::int32_t frame = image->getFrameIndex("pressed");
                if (frame < 0) frame = image->getFrameIndex("normalOn");
                const float w = static_cast<float>(image->getWidth());
                const float h = static_cast<float>(image->getHeight());
                const float left = static_cast<float>(info.rect.left + info.rect.right) / 2 - w / 2;
                const float top = static_cast<float>(info.rect.top + info.rect.bottom) / 2 - h / 2;
                info.port->drawImageFrame(image, frame < 0 ? 0 : frame, RectF(left, top, left + w, top + h));
            }
        return true; // the cell is this node's whether or not it is a favourite
    }
    if (std::strcmp(key, kEditSelectionColumn) == 0) {
        if (IImage* image = info.port ? findPresetThemeImage(this, "itemSelectIcon") : nullptr) {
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

IUnknown* PresetNode::asObject() const {
    if (!preset) return nullptr;
    if (const Url* file = getFile())
        if (IPresetManager* manager = presetManagerInstance())
            if (ObjectRef<IPreset> opened = manager->openPreset(*file)) return opened.detach();
    preset->retain();
    return preset.get();
}

bool PresetNode::isFolder() const { return static_cast<bool>(collectionOf(preset.get())); }

bool PresetNode::getSubNodes(Container& list, std::int32_t which) const {
    ObjectRef<IPresetCollection> collection = collectionOf(preset.get());
    if (!collection || !(which & kSubOthers)) return false;
    if (!parts) {
        parts = makeRef<ObjectArray>();
        parts->setOwnsItems(true);
        const std::int32_t count = collection->countPresets();
        for (std::int32_t i = 0; i < count; i++) {
            ObjectRef<IPreset> part = collection->getPreset(i);
            if (!part) continue;
            auto* node = new PresetNode(part.get(), const_cast<PresetNode*>(this), true);
            if (!parts->add(node)) node->release();
        }
    }
    collectSubNodes(*parts, list, kSubAll);
    return true;
}

bool PresetNode::refresh(bool) {
    if (collectionOf(preset.get()))
        if (const Url* file = getFile())
            if (IPresetManager* manager = presetManagerInstance())
                if (ObjectRef<IPreset> opened = manager->openPreset(*file)) {
                    preset = opened;
                    forgetParts();
                }
    return true;
}

bool PresetNode::open(std::int32_t) {
    if (!preset) return false;
    Variant argument;
    argument.setObject(Object::castFrom(preset.get()));
    auto message = makeRef<Message>(MutableCString("OpenPreset"), argument);
    NamedSubject channel(PresetManager::kChannel);
    channel.signal(*message);
    return true;
}

PresetNode* PresetNode::findNodeForLocation(BrowserNode* container, const Url& location,
                                            IAttributes* metaInfo, bool expand) {
    Browser* browser = container ? container->getBrowser() : nullptr;
    if (!browser || location.isEmpty()) return nullptr;

    // The file's folder, relative to the preset folders of its class.
    Url folder(location);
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
    Url baseUrl;
    baseUrl.setPath(base, IUrl::kFolder);
    if (!relative.makeAbsolute(baseUrl)) return nullptr;
    relative.normalize(1);
    String resolved = relative.getPath();
    while (resolved.endsWith(String("/")))
        resolved.truncate(resolved.length() - 1);

    BrowserNode* found = nullptr;
    {
        UpdateGuard guard(*browser);
        found = browser->findNodeByPath(resolved.toUTF8().c_str(), true, false);
    }
    FolderNode* parent = FolderNode::cast(found);
    if (!parent) return nullptr;
    if (expand && browser->getTreeView()) {
        UpdateGuard guard(*browser);
        browser->expandNode(parent);
    }

    PresetNode* match = nullptr;
    for (Object* child : parent->getChildren().getItems()) {
        if (!child->canCast(PresetNode::typeInfo)) continue;
        const Url& path = static_cast<PresetNode*>(child)->getPath();
        if (path.getPath() == location.getPath() && path.getHostName() == location.getHostName() &&
            path.getProtocol() == location.getProtocol()) {
            match = static_cast<PresetNode*>(child);
            break;
        }
    }
    if (!match) return nullptr;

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

} // namespace tz
