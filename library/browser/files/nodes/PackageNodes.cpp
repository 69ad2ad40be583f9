/*
 * Builds the browser nodes for mounted volumes, mounted packages, the user content folder and
 * single package files. Each list node turns its source (mount table, package handler) into
 * locations once per iteration and hands them out through one shared iterator. Changes travel as
 * named messages: a refresh of the package root asks for a rescan, the handler's change hook
 * announces the result, and the root nodes then refresh in the browser. A package file node mounts
 * its package only when its contents are iterated, under an id of its own, and unmounts it when
 * they are hidden or the node dies. Which packages are shown open is kept in the settings.
 */
#include "library/browser/files/nodes/PackageNodes.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/values/TextUtilities.h"
#include "framework/application/gui/GuiServices.h"
#include "library/browser/core/Browser.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/files/VolumeInfo.h"
#include "library/browser/files/tasks/BatchOperation.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/files/Volumes.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tz {

namespace {

BEGIN_TRANSLATIONS("Browser");
TranslatedString volumesTitle("Volumes");
TranslatedString packagesTitle("Packages");
TranslatedString contentTitle("Content");
TranslatedString showContentsTitle("Show Package Contents");
TranslatedString extractTitle("Extract Here");
// The "%(1)" is filled with the package's file name in PackageNode::extract().
TranslatedString extractFailed("The package \"%(1)\" could not be extracted.");
END_TRANSLATIONS;

constexpr const char* kSettingsSection = "PackageNode";
constexpr const char* kPathsAttribute = "paths";
// Used for volumes and for the user content folder: neither may be renamed or deleted through its
// node.
constexpr std::uint32_t kVolumeFlagsCleared = FileNode::kCanRename | FileNode::kCanDelete;

/** Walks a list of locations made beforehand. */
class UrlListIterator : public FileIterator {
public:
    // Takes the list by value, so later changes to mounts or packages don't disturb an iteration
    // that has begun.
    explicit UrlListIterator(std::vector<Url> entries) : entries(std::move(entries)) {}
    bool next(Url& entry) override {
        // Once the end is reached the index stays put, so further calls keep answering false. An
        // empty list ends at the first call.
        if (index >= entries.size()) return false;
        entry.assign(entries[index++]);
        return true;
    }

private:
    std::vector<Url> entries;
    std::size_t index = 0;
};

// An empty string means the location has no file path; ExtractTask::run() tests for that before it
// extracts.
std::string packageFilePath(const Url& location) {
    std::string path;
    return toFilePath(location, path) ? path : std::string();
}

/** The kind name as written, untranslated: path names stay the same in every language. */
const char* untranslatedKindName(std::int32_t kind) {
    switch (kind) {
    case VolumeInfo::kLocal:
    // A package counts as "Local" here, so both kinds yield the same path name.
    case VolumeInfo::kPackage:
        return "Local";
    case VolumeInfo::kRemote:
        return "Zadavu";
    case VolumeInfo::kOptical:
        return "CD/DVD Drive";
    case VolumeInfo::kRemovable:
        return "Removable Drive";
    default:
        return "Unknown";
    }
}

// A slash inside a title would read as a separator in a path of node names, so it becomes a
// backslash: "A/B" gives "A\B", still one segment.
void toPathName(MutableCString& out, const String& text) {
    std::string name = text.toUTF8();
    std::replace(name.begin(), name.end(), '/', '\\');
    out.assign(name.c_str());
}

bool isMessage(IMessage& message, const char* id) { return std::strcmp(message.getID().str(), id) == 0; }

/** The Url argument of a message, or null. */
Url* urlArgument(IMessage& message) {
    return message.getArgCount() > 0 ? unknown_cast<Url>(message.getArg(0).asUnknown()) : nullptr;
}

/** Answers "RescanPackages" and announces the handler's changes. */
class PackageChannel : public Object {
public:
    PackageChannel() {
        subscription.subscribe();
        // The hook captures this object without holding a reference. That works because
        // installPackageChannel() keeps the one instance in a static reference.
        ZorvGetPackageHandler().setChangeHook([this] {
            auto changed = makeRef<Message>(MutableCString("PackagesChanged"));
            channel.signal(*changed);
        });
    }
    void notify(ISubject*, IMessage& message) override {
        // This object listens on the channel it also signals, so it receives its own
        // "PackagesChanged" too; only the rescan request is acted on.
        if (isMessage(message, "RescanPackages")) ZorvGetPackageHandler().rescan();
    }

private:
    NamedSubject channel{PackageRootNode::kChannel};
    NamedSubscription subscription{PackageRootNode::kChannel, this};
};

/** Extracts one package as the only task of a batch, under its progress. */
class ExtractTask : public BatchOperation::Task {
public:
    // Holds a reference to the package, so the task can run even if the node that made it closes
    // its own package meanwhile.
    ExtractTask(IPackage* package, const Url& destination) : package(package) {
        getDestination() = destination;
    }
    bool run(IFileProgress* progress) override {
        const std::string path = packageFilePath(getDestination());
        // A location without a file path fails here before the handler is asked. From the handler,
        // a result of 1 or more counts as success, 0 or less as failure.
        return !path.empty() && ZorvGetPackageHandler().extractPackage(*package, path.c_str(), progress) >= 1;
    }

private:
    ObjectRef<IPackage> package;
};

} // namespace

// The static is made on the first call and later calls do nothing, so each root node can call this
// without adding a second listener or replacing the hook.
void installPackageChannel() { static ObjectRef<PackageChannel> channel = makeRef<PackageChannel>(); }

DEFINE_CLASS(VolumeListNode, DirectoryNode, "VolumeListNode");
DEFINE_CLASS(VolumeNode, DirectoryNode, "VolumeNode");
DEFINE_CLASS(PackageVolumeNode, VolumeNode, "PackageVolumeNode");
DEFINE_CLASS(PackageRootNode, DirectoryNode, "PackageRootNode");
DEFINE_CLASS(UserContentNode, DirectoryNode, "UserContentNode");
DEFINE_CLASS(PackageNode, DirectoryNode, "PackageNode");
CLASS_INITIALIZER(VolumeListNode) = ClassDescription::Initializer(VolumeListNode::typeInfo).registerClass();
CLASS_INITIALIZER(VolumeNode) = ClassDescription::Initializer(VolumeNode::typeInfo).registerClass();
CLASS_INITIALIZER(PackageVolumeNode) =
    ClassDescription::Initializer(PackageVolumeNode::typeInfo).registerClass();
CLASS_INITIALIZER(PackageRootNode) = ClassDescription::Initializer(PackageRootNode::typeInfo).registerClass();
CLASS_INITIALIZER(UserContentNode) = ClassDescription::Initializer(UserContentNode::typeInfo).registerClass();
// Made through its constructor only: not creatable by class name.
CLASS_INITIALIZER(PackageNode) = ClassDescription::Initializer(PackageNode::typeInfo).done();

// ---- TitledDirectoryNode ---------------------------------------------------------------------------------

TitledDirectoryNode::TitledDirectoryNode(const Url* location) : DirectoryNode(location) {}

// The text serves both as title and as key for the path name. Null gives an empty title and no
// key, so getPathName() then falls back on the title.
void TitledDirectoryNode::setLocalizedTitle(const char* text) {
    TZ_ASSERT_MAIN_THREAD();
    titleKey = text;
    setTitle(String(text ? text : ""));
}

// Keeps the untranslated text as key and shows the translated one, so the visible title may change
// with the language while the path name stays "Volumes", "Packages" or "Content".
void TitledDirectoryNode::setTranslatedTitle(TranslatedString& text) {
    TZ_ASSERT_MAIN_THREAD();
    titleKey = text.getText();
    setTitle(text.get());
}

// Prefers the key to the title, which may be translated. The result is false when the name comes
// out empty, and such a node can't be addressed by name.
bool TitledDirectoryNode::getPathName(MutableCString& name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (titleKey)
        toPathName(name, String(titleKey));
    else
        toPathName(name, getTitle());
    return !name.isEmpty();
}

// ---- VolumeListNode --------------------------------------------------------------------------------------

VolumeListNode::VolumeListNode()
    : TitledDirectoryNode(makeRef<Url>(String("file:///"), IUrl::kFolder).get()) {
    setTranslatedTitle(volumesTitle);
    setFlags(kDirectoryFlags & ~(kCanShowInShell | kCanRename | kCanDelete | kCanCreateFolder));
}

IImage* VolumeListNode::getIcon() const {
    if (IImage* icon = BrowserNode::getIcon()) return icon;
    // No icon is set yet, so the general one for kind -1 is fetched and stored in the node. Later
    // calls return at the line above, and the stored icon is what outlives the local reference.
    ObjectRef<IImage> icon = adoptRef(FileIcons::instance().iconForVolumeKind(-1, 0));
    const_cast<VolumeListNode*>(this)->setIcon(icon.get());
    return icon.get();
}

BrowserNode* VolumeListNode::createChildNode(const Url& url) const {
    TZ_ASSERT_MAIN_THREAD();
    return new VolumeNode(&url, nullptr, getFilter());
}

std::unique_ptr<FileIterator> VolumeListNode::newIterator(std::int32_t mode) const {
    // Volumes are folders, so a request without folders gets an empty iterator rather than null.
    if (!(mode & kIterateFolders)) return std::make_unique<UrlListIterator>(std::vector<Url>());
    std::vector<std::string> points;
    for (const MountEntry& mount : ZorvReadMountTable())
        if (ZorvClassifyMount(mount) != VolumeDescription::kUnknown) points.push_back(mount.mountPoint);
    // std::unique removes only neighbouring duplicates, so the sort must come first. Mount points
    // "/data", "/", "/data" become "/", "/data", "/data" and then "/", "/data". A place mounted
    // over twice thus shows up once.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<Url> volumes;
    for (const std::string& point : points) {
        Url location;
        // A mount point that can't be turned into a location is left out; the others are still
        // listed.
        if (location.fromPosixPath(point.c_str(), IUrl::kFolder)) volumes.push_back(location);
    }
    return std::make_unique<UrlListIterator>(std::move(volumes));
}

// ---- VolumeNode ------------------------------------------------------------------------------------------

VolumeNode::VolumeNode(const Url* location, BrowserNode* parent, IUrlFilter* filter)
    : DirectoryNode(location, parent, filter) {
    setFlags(getFlags() & ~kVolumeFlagsCleared);
    if (!location) return;
    VolumeInfo info;
    getVolumeInfo(*location, info); // unread: kind 0 and the location's own names
    setTitle(volumeDisplayName(*location, info));
    kind = info.kind;
    volumeName = info.volumeName;
    String name;
    location->getName(name, true);
    if (!name.isEmpty()) {
        toPathName(pathName, name);
    } else if (!location->getHostName().isEmpty()) {
        toPathName(pathName, location->getHostName());
    } else {
        String text = info.label.isEmpty() ? String(untranslatedKindName(kind)) : info.label;
        const std::string path = location->getPath().toUTF8();
        // Adds the drive letter for native paths that begin with one: label "Data" and path "C:/"
        // give "Data (C:)". Without a label, a local drive gives "Local (C:)".
        if (location->isNativePath() && path.size() >= 2 && path[1] == ':')
            text.append(String(" (")).append(String::fromUTF8(path.substr(0, 1))).append(String(":)"));
        toPathName(pathName, text);
    }
}

// Volumes are ordered by the path of their location, not by title. Anything that isn't a volume
// goes to the base class.
std::int32_t VolumeNode::compare(const Object& other) const {
    if (other.canCast(VolumeNode::typeInfo)) {
        const Url& mine = getPath();
        const Url& theirs = static_cast<const VolumeNode&>(other).getPath();
        return mine.getPath().compare(theirs.getPath(), IString::kSortingOrder);
    }
    return DirectoryNode::compare(other);
}

// Looks for an image made for this very volume before falling back on one for its kind. The theme
// key is "VolumeIcon:" plus the volume name, so a volume "Demo" asks for "VolumeIcon:Demo".
// Whatever is found is stored in the node, so the search runs once.
IImage* VolumeNode::getIcon() const {
    if (IImage* icon = BrowserNode::getIcon()) return icon;
    IImage* found = nullptr;
    if (!volumeName.isEmpty()) {
        MutableCString key("VolumeIcon:");
        key.append(MutableCString(volumeName, kEncodingUTF8).str());
        ObjectRef<ITheme> browserTheme;
        if (Browser* browser = getBrowser())
            browserTheme = adoptRef(tz::queryInterface<ITheme>(browser->getTheme()));
        if (browserTheme) found = browserTheme->getImage(key.str());
        ITheme* current = ZorvGetThemeManager().getCurrentTheme();
        // The browser's own theme comes first. The current theme is asked only if that gave
        // nothing, and not a second time when both are the same object.
        if (!found && current && current != browserTheme.get()) found = current->getImage(key.str());
    }
    if (found) {
        const_cast<VolumeNode*>(this)->setIcon(found);
        return found;
    }
    ObjectRef<IImage> icon = adoptRef(FileIcons::instance().iconForVolumeKind(kind, 0));
    const_cast<VolumeNode*>(this)->setIcon(icon.get());
    return icon.get();
}

bool VolumeNode::getPathName(MutableCString& name) const {
    name.assign(pathName.str());
    return !name.isEmpty();
}

// ---- PackageVolumeNode -----------------------------------------------------------------------------------

std::int32_t PackageVolumeNode::compare(const Object& other) const {
    if (other.canCast(PackageVolumeNode::typeInfo)) {
        const auto& volume = static_cast<const PackageVolumeNode&>(other);
        const std::int32_t byName = volumeName.compare(volume.volumeName, IString::kIgnoreCase);
        if (byName != 0) return byName;
        return getTitle().compare(volume.getTitle(), IString::kSortingOrder);
    }
    return VolumeNode::compare(other);
}

// Stands for the package file itself, but only under a package root with insertPackageFiles set;
// otherwise, or when the handler no longer knows the package, the answer is null. The host name of
// a package location is the name it is looked up by.
IUnknown* PackageVolumeNode::asObject() const {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* parent = getParent();
    if (!parent || !parent->canCast(PackageRootNode::typeInfo) ||
        !static_cast<PackageRootNode*>(parent)->insertPackageFiles)
        return nullptr;
    ObjectRef<IPackage> package =
        ZorvGetPackageHandler().findPackage(getPath().getHostName().toUTF8().c_str());
    if (!package) return nullptr;
    // The reference from new isn't released here: it passes to the caller with the returned
    // pointer.
    auto* file = new Url;
    file->fromPosixPath(package->getLocation(), IUrl::kFile);
    return file->asUnknown();
}

// ---- PackageRootNode -------------------------------------------------------------------------------------

PackageRootNode::PackageRootNode(const String& volumeFilter)
    : TitledDirectoryNode(makeRef<Url>(String("package:///"), IUrl::kFolder).get()),
      volumeFilter(volumeFilter) {
    setTranslatedTitle(packagesTitle);
    setFlags(kDirectoryFlags & ~(kCanRename | kCanDelete | kCanCreateFolder));
    // The channel object must exist before a refresh of this node, since it is what answers
    // "RescanPackages".
    installPackageChannel();
    subscription.subscribe();
}

// The copy takes the settings but subscribes for itself, matching the unsubscribe in its own
// destructor. The rescanning flag isn't copied, so a copy made during a rescan isn't stuck
// ignoring messages.
PackageRootNode::PackageRootNode(const PackageRootNode& other)
    : TitledDirectoryNode(other), insertPackageFiles(other.insertPackageFiles),
      volumeFilter(other.volumeFilter) {
    subscription.subscribe();
}

PackageRootNode::~PackageRootNode() { subscription.unsubscribe(); }

// Sends the request through the channel instead of calling the handler. While the flag is set,
// this node ignores the "PackagesChanged" that its own request brings about, whereas other root
// nodes still react to it.
bool PackageRootNode::refresh(bool) {
    TZ_ASSERT_MAIN_THREAD();
    if (rescanning) return true;
    rescanning = true;
    NamedSubject channel(kChannel);
    auto message = makeRef<Message>(MutableCString("RescanPackages"));
    channel.signal(*message);
    rescanning = false;
    return true;
}

void PackageRootNode::notify(ISubject*, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (!isMessage(message, "PackagesChanged") || rescanning) return;
    // Set around the browser's refresh so that a call back into refresh() returns at once. Without
    // it, a change would ask for a new rescan, which could announce another change and so on.
    rescanning = true;
    if (Browser* browser = getBrowser()) browser->refreshNode(this, true);
    rescanning = false;
}

BrowserNode* PackageRootNode::createChildNode(const Url& url) const {
    TZ_ASSERT_MAIN_THREAD();
    return new PackageVolumeNode(&url, nullptr, getFilter());
}

std::unique_ptr<FileIterator> PackageRootNode::newIterator(std::int32_t mode) const {
    std::vector<Url> packages;
    if (mode & kIterateFolders)
        for (const std::string& name : ZorvGetPackageHandler().getMountNames()) {
            // The mount name becomes the host part of the location, with an empty path for the
            // package's root.
            Url location = Url::makePackageUrl(String::fromUTF8(name), String(), IUrl::kFolder);
            if (!volumeFilter.isEmpty()) {
                VolumeInfo info;
                // With a filter set, a package stays only if its volume info can be read and the
                // name matches exactly. With an empty filter the info isn't read at all.
                if (!getVolumeInfo(location, info) || !(info.volumeName == volumeFilter)) continue;
            }
            packages.push_back(location);
        }
    return std::make_unique<UrlListIterator>(std::move(packages));
}

// ---- UserContentNode -------------------------------------------------------------------------------------

UserContentNode::UserContentNode() : TitledDirectoryNode(nullptr) {
    setFlags(kDirectoryFlags & ~kVolumeFlagsCleared);
    subscription.subscribe();
    // The title must be set before updateLocation(), which sets the title again only if there is a
    // title key.
    setTranslatedTitle(contentTitle);
    updateLocation();
}

UserContentNode::UserContentNode(const UserContentNode& other) : TitledDirectoryNode(other) {
    subscription.subscribe();
}

UserContentNode::~UserContentNode() { subscription.unsubscribe(); }

// If the system knows no content folder, the node gets an empty location instead of keeping the
// former one.
void UserContentNode::updateLocation() {
    std::string path;
    auto location = makeRef<Url>();
    if (ZorvGetSystemFolder(kSystemFolderContent, path)) location->fromPosixPath(path.c_str(), IUrl::kFolder);
    setFile(location.get());
    if (getTitleKey()) setTitle(contentTitle.get());
}

void UserContentNode::notify(ISubject*, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (!isMessage(message, "ContentLocationChanged")) return;
    updateLocation();
    if (Browser* browser = getBrowser()) browser->refreshNode(this, true);
}

// ---- PackageNode -----------------------------------------------------------------------------------------

PackageNode::PackageNode() : DirectoryNode(nullptr) {
    setFlags((getFlags() & ~kDirectoryFlags) | kDefaultFlags);
}

// The mounted package and the mount id are left out on purpose of the copy's state: each node
// unmounts what it mounted, so a copy mounts the package afresh, under a new id, when it is first
// iterated.
PackageNode::PackageNode(const PackageNode& other)
    : DirectoryNode(other), alwaysShowContents(other.alwaysShowContents), contentsShown(other.contentsShown) {
}

PackageNode::~PackageNode() { closePackage(false); }

// Safe to repeat: without a mounted package only the subscription is touched. Keeping the
// subscription lets the node hear later that its file is back.
void PackageNode::closePackage(bool keepSubscription) {
    if (package) {
        ZorvGetPackageHandler().unmountPackage(package.get());
        package = nullptr;
    }
    if (!keepSubscription) subscription.unsubscribe();
}

std::vector<Url> PackageNode::readShownPaths() {
    std::vector<Url> paths;
    Attributes& section = XmlSettings::instance().getAttributes(String(kSettingsSection));
    AttributeQueue* queue = section.getQueue(kPathsAttribute);
    Iterator* entries = Attributes::newQueueIterator(section, kPathsAttribute, Url::typeInfo);
    if (!queue || !entries) return paths;
    // The iterator answers null for an entry that is no location: it is skipped, the rest kept.
    for (std::int32_t i = 0, count = queue->count(); i < count; ++i)
        if (Object* entry = entries->next(); entry && entry->canCast(Url::typeInfo))
            paths.push_back(*static_cast<Url*>(entry));
    entries->release();
    return paths;
}

// Rewrites the whole stored list, with this location removed first so that it never appears twice.
// With A and B stored, hiding A leaves B, and showing A again gives B, A. Nodes that always show
// their contents aren't stored, as their state needs no remembering.
void PackageNode::updateShownPaths() {
    const Url* location = getFile();
    if (!location) return;
    std::vector<Url> paths = readShownPaths();
    const bool listed = contentsShown && !alwaysShowContents;
    auto same = [&](const Url& entry) { return entry.isEqual(*location, true); };
    paths.erase(std::remove_if(paths.begin(), paths.end(), same), paths.end());
    if (listed) paths.push_back(*location);
    Attributes& section = XmlSettings::instance().getAttributes(String(kSettingsSection));
    // The old queue is dropped before the new one is written; the paths were copied out
    // beforehand, so nothing is lost.
    section.removeAttribute(kPathsAttribute);
    ObjectList list;
    list.setOwnsItems(true);
    for (const Url& path : paths)
        list.add(new Url(path));
    Attributes::queueObjects(section, kPathsAttribute, list, IAttributes::kShare);
}

// Hiding is refused for a node that always shows its contents, unless forced. Force also keeps the
// subscription in closePackage(), as used when the file must be released for a while. Showing
// mounts nothing yet: that happens in newIterator(), when the contents are asked for.
void PackageNode::showContents(bool show, bool force) {
    TZ_ASSERT_MAIN_THREAD();
    if (!show && !force && alwaysShowContents) return;
    // Must be set before the calls below: updateShownPaths() and, during the refresh,
    // newIterator() both read it.
    contentsShown = show;
    if (!show) closePackage(force);
    updateShownPaths();
    if (Browser* browser = getBrowser()) browser->refreshNode(this, true);
}

std::unique_ptr<FileIterator> PackageNode::newIterator(std::int32_t mode) const {
    TZ_ASSERT_MAIN_THREAD();
    if (!contentsShown) return nullptr;
    // The id is made once and kept across unmounting, so locations inside the package stay the
    // same when it is mounted again.
    if (mountId.isEmpty()) mountId = makeUniqueIdString();
    if (!package && getFile()) {
        const std::string path = packageFilePath(*getFile());
        ObjectRef<IPackage> opened = ZorvGetPackageHandler().openPackage(path.c_str(), 0);
        // The package is kept only if the mount succeeded. After a failure the member stays null,
        // this call answers null, and the next iteration tries again.
        if (opened &&
            ZorvGetPackageHandler().mountPackage(opened.get(), mountId.toUTF8().c_str(), 1) == kResultOk) {
            package = opened;
            subscription.subscribe();
        }
    }
    if (!package) return nullptr;
    const Url root = Url::makePackageUrl(mountId, String(), IUrl::kFolder);
    return iterateFolder(root, mode);
}

// Reacts only to messages about this node's own file. "ReleaseFile" unmounts the package so the
// file is let go, and a later "FileCreated" for the same location shows the contents again. The
// forced hiding keeps the subscription alive between the two.
void PackageNode::notify(ISubject*, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    Url* url = urlArgument(message);
    if (!url || !getFile() || !url->isEqual(*getFile(), true)) return;
    if (isMessage(message, "ReleaseFile") && contentsShown)
        showContents(false, true);
    else if (isMessage(message, "FileCreated") && !contentsShown)
        showContents(true, false);
}

// Climbs past enclosing packages to the nearest ordinary directory and uses its provider. Null
// means there is no such parent.
ISearchProvider* PackageNode::getSearchProvider() const {
    for (BrowserNode* node = getParent(); node; node = node->getParent())
        if (node->canCast(DirectoryNode::typeInfo) && !node->canCast(PackageNode::typeInfo))
            return node->getSearchProvider();
    return nullptr;
}

tresult PackageNode::appendContextMenu(IContextMenu* menu, Container* selection) {
    TZ_ASSERT_MAIN_THREAD();
    if (!menu) return 1;
    // A node that always shows its contents has nothing to switch once they are shown, so the
    // entry is left out.
    const bool showEntry = !(alwaysShowContents && contentsShown);
    const MutableCString showTitle(showContentsTitle.get(), kEncodingUTF8);
    auto full = adoptRef(tz::queryInterface<IMenu>(menu));
    if (full) {
        // With the full menu interface the entries go to the top, and the position is set back to
        // -1 before the base class adds its own. The command names must match those tested in
        // interpretCommand().
        full->setInsertPosition(0);
        if (showEntry) full->addCommandItem(showTitle.str(), "Browser", "Show Package Contents", this);
        if (getFlags() & kCanExtract)
            full->addCommandItem(MutableCString(extractTitle.get(), kEncodingUTF8).str(), "Browser",
                                 "Extract Here", this);
        full->addSeparator();
        full->setInsertPosition(-1);
    } else {
        if (showEntry) menu->addCommandItem(showTitle.str(), "Browser", "Show Package Contents", this);
        menu->addSeparator();
    }
    return DirectoryNode::appendContextMenu(menu, selection);
}

bool PackageNode::interpretCommand(const CommandRequest& command, Container* selection) {
    TZ_ASSERT_MAIN_THREAD();
    if (std::strcmp(command.getCategory(), "Browser") == 0) {
        if (std::strcmp(command.getName(), "Show Package Contents") == 0) {
            if (command.checkOnly) {
                if (auto item = adoptRef(tz::queryInterface<IMenuItem>(command.invoker)))
                    item->setChecked(contentsShown);
                return true;
            }
            // The new state comes from this node alone and is applied to the whole selection. If
            // this one is open and two others are closed, all three end up closed instead of each
            // being flipped.
            const bool show = !contentsShown;
            // The nodes are gathered with references first, because showContents() refreshes the
            // browser and may change the selection or drop nodes while the loop runs.
            std::vector<ObjectRef<PackageNode>> packages;
            if (selection)
                for (Object* object : *selection)
                    if (object && object->canCast(PackageNode::typeInfo))
                        packages.emplace_back(static_cast<PackageNode*>(object));
            // The node the command was invoked on takes part even when it isn't selected, and not
            // twice when it is.
            if (std::none_of(packages.begin(), packages.end(), [this](auto& p) { return p.get() == this; }))
                packages.emplace_back(this);
            for (auto& node : packages)
                node->showContents(show, false);
            return true;
        }
        if (std::strcmp(command.getName(), "Extract Here") == 0) return extract(command.checkOnly);
    }
    return DirectoryNode::interpretCommand(command, selection);
}

void PackageNode::reportExtractFailure(const String& text) { AlertBox::showErrorReport(text); }

// The result tells whether the command was dealt with, not whether files were extracted: a failed
// or canceled batch also answers true. With checkOnly it merely tells whether extraction is
// possible, before anything is opened.
bool PackageNode::extract(bool checkOnly) {
    TZ_ASSERT_MAIN_THREAD();
    if (!(getFlags() & kCanExtract) || !getFile()) return false;
    Url folder(*getFile());
    folder.ascend();
    if (isWriteProtectedLocation(folder)) return false;
    if (checkOnly) return true;
    // A package already mounted by this node is reused; otherwise it is opened just for the
    // extraction, without being mounted.
    ObjectRef<IPackage> source = package;
    if (!source) source = ZorvGetPackageHandler().openPackage(packageFilePath(*getFile()).c_str(), 0);
    String name;
    getFile()->getName(name, true);
    String failure;
    failure.appendFormat(extractFailed.get(), Variant(name));
    if (!source) {
        // Heard, not silent: the caller may then hand the file to the shell.
        reportExtractFailure(failure);
        return false;
    }
    String baseName;
    getFile()->getName(baseName, false);
    Url destination(folder);
    destination.descend(baseName, IUrl::kFolder);
    // Must come before the task is made, as the task and the "FileCreated" signal below have to
    // name the same folder.
    destination.makeUnique();
    auto batch = makeRef<BatchOperation>();
    batch->addTask(new ExtractTask(source.get(), destination));
    if (!batch->run(extractTitle.get())) {
        // Canceling is the user's own choice, so it brings no error message.
        if (batch->getResult() != kBatchCanceled) reportExtractFailure(failure);
        return true;
    }
    signalFileSystem("FileCreated", destination);
    return true;
}

bool PackageNode::open(std::int32_t openFlags) {
    // Falls through to the plain file handling only when extraction isn't allowed here or the
    // package can't be opened. After a failed or canceled batch the file isn't opened a second
    // way.
    if (extract(false)) return true;
    return FileNode::open(openFlags);
}

} // namespace tz
