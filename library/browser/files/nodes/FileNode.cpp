/*
 * Turns file system locations into nodes of a browser tree, lists folders as child nodes and
 * carries out their menu commands. A listing runs from getSubNodes through newIterator and
 * iterateFolder to the file system; each entry returns as a Url that createChildNode offers to the
 * registered factories before making a plain node. A node's location lies in its own slot, or in a
 * locked table once a source fills that slot, and may be looked up only when first wanted, so it
 * is read through getFile. Parents are not retained by their children, so a folder tracks its
 * nodes in order to clear those pointers before it goes.
 */
#include "library/browser/files/nodes/FileNode.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "framework/application/gui/GuiServices.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/NodeRemover.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/files/FileSystemSearcher.h"
#include "library/browser/files/VolumeInfo.h"
#include "library/browser/files/nodes/FileBrowser.h"
#include "library/browser/files/nodes/FileDragHandlers.h"
#include "library/browser/files/tasks/FileTasks.h"
#include "library/browser/sorting/Renamer.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Utf.h"
#include "platform/uibase/Menus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tz {
namespace {

BEGIN_TRANSLATIONS("FileOperations");
TranslatedString renameFolderTitle("Rename Folder");
TranslatedString renameFileTitle("Rename File");
TranslatedString deleteFolderTitle("Delete Folder");
TranslatedString deleteFileTitle("Delete File");
TranslatedString deletingFilesTitle("Deleting Files");
TranslatedString newFolderTitle("New Folder");
TranslatedString newFolderName("New folder");
TranslatedString createFolderTitle("Create new folder");
END_TRANSLATIONS;

// Menu items are added and commands recognised by these same strings, so they stay untranslated;
// the translated titles above are only what the user reads.
constexpr const char* kBrowserCategory = "Browser";
constexpr const char* kShowInShell = FileBrowser::kShowInShellCommand;
constexpr const char* kRenameFile = "Rename File";
constexpr const char* kNewFolder = "New Folder";

// An empty result stands for a location without a file path, and the callers test for that rather
// than for an error. A path that a failed conversion left half written is dropped.
std::string posixPathOf(const Url& location) {
    std::string path;
    return toFilePath(location, path) ? path : std::string();
}

bool isFolderLocation(const Url& location) { return location.getType() == IUrl::kFolder; }

/** The entries of one folder of the file system as locations below base. */
class FolderFileIterator : public FileIterator {
public:
    // Takes over the caller's reference to entries, which the destructor releases. The base is
    // copied, so the iterator does not depend on the node that asked for it.
    FolderFileIterator(IFolderIterator* entries, const Url& base) : entries(entries), base(base) {}
    ~FolderFileIterator() override {
        if (entries) entries->release();
    }

    bool next(Url& entry) override {
        FileInfo info;
        while (entries && entries->next(info)) {
            // A name that is no UTF-8 cannot be named again through a location: it is left out.
            if (!textcodec::isValidUtf8(info.name)) {
                ZorvDebugPrintCString("DirectoryNode: an entry whose name is no UTF-8 is not listed\n");
                continue;
            }
            // The caller passes the same Url for each entry, so it is reset to the folder first;
            // without this, descend would put the second entry below the first.
            entry.assign(base);
            entry.descend(String::fromUTF8(info.name), info.isFolder ? IUrl::kFolder : IUrl::kFile);
            return true;
        }
        return false;
    }

private:
    IFolderIterator* entries;
    Url base;
};

} // namespace

// A location without a file path counts as not changeable here and as write-protected in the next
// function, so both answers keep commands from altering it.
bool isChangeableLocation(const Url& location) {
    const std::string path = posixPathOf(location);
    return !path.empty() && ZorvGetFileSystem().isLocalLocation(path.c_str());
}

bool isWriteProtectedLocation(const Url& location) {
    const std::string path = posixPathOf(location);
    return path.empty() || ZorvGetFileSystem().isWriteProtected(path.c_str());
}

DEFINE_CLASS(FileNode, BrowserNode, "FileNode");
DEFINE_CLASS(DirectoryNode, FileNode, "DirectoryNode");
CLASS_INITIALIZER(FileNode) = ClassDescription::Initializer(FileNode::typeInfo).registerClass();
CLASS_INITIALIZER(DirectoryNode) = ClassDescription::Initializer(DirectoryNode::typeInfo).registerClass();

// ---- FileNode --------------------------------------------------------------------------------------------

FileNode::FileNode(const Url* location, BrowserNode* parent) : Implements(String(), parent) {
    TZ_ASSERT_MAIN_THREAD();
    // These are the flags of a plain file; a DirectoryNode replaces them in its own constructor,
    // which runs afterwards.
    setSubclassBits(kDefaultFlags);
    if (location) setFile(location);
}

namespace {

/** The locations of nodes that hold a source in their place, by node: few of them are located. Nodes live
    on the main thread, but may be released elsewhere. */
struct LocationsBeside {
    Mutex lock;
    std::unordered_map<const FileNode*, ObjectRef<Url>> locations TZ_GUARDED_BY(lock);

    // The pointer is not retained for the caller: the table's reference keeps it valid until the
    // node's location is replaced or the node is destroyed.
    Url* find(const FileNode* node) {
        MutexLock guard(lock);
        const auto found = locations.find(node);
        return found != locations.end() ? found->second.get() : nullptr;
    }
    // Stores location for node, or erases the entry when location is null, and returns what is now
    // kept. The old reference is declared before the guard, so it is destroyed after the unlock;
    // releasing it under the lock would run a destructor while other threads wait.
    Url* keep(const FileNode* node, ObjectRef<Url> location) {
        ObjectRef<Url> old; // released outside the lock
        MutexLock guard(lock);
        Url* kept = location.get();
        if (location) {
            old = std::exchange(locations[node], std::move(location));
        } else if (const auto found = locations.find(node); found != locations.end()) {
            old = std::move(found->second);
            locations.erase(found);
        }
        return kept;
    }
};

LocationsBeside& locationsBeside() {
    static LocationsBeside* const table = new LocationsBeside; // lives until exit, as nodes may
    return *table;
}

} // namespace

FileNode::FileNode(const FileNode& other) : Implements(other) {
    // The marks are copied with the flags because they tell how to read the slot. A copy of a
    // deferred node is deferred too and finds a location of its own later.
    setSubclassBits(other.getSubclassBits() & (kAllFlags | kDeferred | kSourceHeld));
    if (other.hasSource()) {
        source = other.source;
        if (source) source->retain();
        if (!other.isDeferred())
            (void)locationsBeside().keep(this, retainRef(locationsBeside().find(&other)));
    } else {
        file = other.file;
        if (file) file->retain();
    }
}

FileNode::~FileNode() {
    // The mark decides which member of the union is live, so it has to be tested before either
    // pointer is released. The table is keyed by address: an entry left behind would be found by a
    // later node made at the same place.
    if (hasSource()) {
        if (source) source->release();
        // A node still deferred has nothing beside: most of a container's nodes are never located.
        if (!isDeferred()) (void)locationsBeside().keep(this, nullptr);
    } else if (file) {
        file->release();
    }
}

// Replaces the location without touching the deferred mark, which each caller sets or clears
// itself. With a source held the slot stays the source's and the table takes the location.
void FileNode::keepLocation(ObjectRef<Url> location) {
    if (hasSource()) {
        (void)locationsBeside().keep(this, std::move(location));
        return;
    }
    Url* old = std::exchange(file, location.detach());
    if (old) old->release();
}

void FileNode::setFile(const Url* location) {
    TZ_ASSERT_MAIN_THREAD();
    // The copy is made before the old location is released, so passing the node's own getFile()
    // works.
    keepLocation(location ? makeRef<Url>(*location) : ObjectRef<Url>()); // a copy: callers pass values
    // This has to come before getFile below: on a node still marked deferred, that call would look
    // the location up and overwrite the one just given.
    setDeferred(false);
    // Without a location the title and the icon stay as they were.
    if (!location) return;
    const Url* kept = getFile();
    String name;
    kept->getName(name, true);
    setTitle(name.isEmpty() ? kept->getHostName() : name);
    setIcon(nullptr); // asked anew
}

void FileNode::adoptFile(ObjectRef<Url> location, const String& title) {
    TZ_ASSERT_MAIN_THREAD();
    keepLocation(std::move(location));
    setDeferred(false);
    setTitle(title);
    setIcon(nullptr); // asked anew
}

void FileNode::deferFile(const String& title) {
    TZ_ASSERT_MAIN_THREAD();
    // Dropping the old location first keeps the rule that a deferred node has no entry in the
    // table, on which the destructor and the copy constructor rely.
    keepLocation(nullptr);
    setDeferred(true);
    setTitle(title);
    setIcon(nullptr); // asked anew
}

void FileNode::holdSource(IUnknown* newSource) {
    TZ_ASSERT_MAIN_THREAD();
    // The new source is retained before the old one is released, so handing in the source already
    // held does not destroy it.
    if (newSource) newSource->retain();
    if (hasSource()) {
        IUnknown* old = std::exchange(source, newSource);
        if (old) old->release();
        return;
    }
    // The location moves beside.
    ObjectRef<Url> location = adoptRef(std::exchange(file, nullptr));
    // The slot was emptied above because source overwrites the same storage as file. Setting the
    // mark right after makes the destructor and getFile read the slot as a source, even when
    // newSource is null.
    source = newSource;
    setSubclassBits(kSourceHeld);
    if (location) (void)locationsBeside().keep(this, std::move(location));
}

// Reached from getFile when either mark is set. A location already known comes from the table or
// the slot; otherwise findLocation is asked and its answer is kept for later calls.
Url* FileNode::findFile() const {
    if (hasSource() && !isDeferred()) return locationsBeside().find(this);
    if (!isDeferred()) return file;
    // Cleared before the lookup, so the search runs once. When findLocation fails, the empty Url
    // is kept and returned, so a non-null result does not prove that a location was found.
    setDeferred(false);
    auto location = makeRef<Url>();
    (void)findLocation(*location);
    auto* self = const_cast<FileNode*>(this); // the found location is a cache, as the deferred mark is
    if (hasSource()) return locationsBeside().keep(this, std::move(location));
    self->file = location.detach();
    return file;
}

const Url& FileNode::getPath() const {
    const Url* location = getFile();
    return location ? *location : Url::empty();
}

IImage* FileNode::getIcon() const {
    if (IImage* icon = BrowserNode::getIcon()) return icon;
    // For a deferred node this is where the location gets looked up, so asking for icons costs a
    // lookup for each such node.
    if (!getFile()) return nullptr;
    ObjectRef<IImage> icon = adoptRef(FileIcons::instance().iconForUrl(*getFile(), IFileIcons::kSpecialOnly));
    if (!icon) return nullptr; // asked again next time: the views draw their folder image meanwhile
    // The icon is a cache of the location's: keeping it changes nothing the node shows.
    const_cast<FileNode*>(this)->setIcon(icon.get());
    return icon.get();
}

IUnknown* FileNode::asObject() const {
    if (!getFile()) return nullptr;
    getFile()->retain();
    return getFile()->asUnknown();
}

bool FileNode::getProperty(Variant& value, const char* name) const {
    // A node without a location answers with a new empty Url, so the caller gets an object either
    // way.
    if (name && std::strcmp(name, "filePath") == 0) {
        if (getFile())
            value.setObjectShared(getFile());
        else
            value.setObjectShared(makeRef<Url>().get());
        return true;
    }
    return BrowserNode::getProperty(value, name);
}

bool FileNode::isKindOf(const char* className) const {
    if (className && std::strcmp(className, "IFileNode") == 0) return true;
    return BrowserNode::isKindOf(className);
}

std::int32_t FileNode::shellOptions(std::int32_t openFlags) const {
    // The shift leaves the two low bits clear, so adding 2 cannot carry, and only the lowest eight
    // open flags fit. Open flags 1 give 4, or 6 when kNoShellOpenOption is not set; open flags
    // 0x100 shift to 0x400 and are masked to 0.
    std::int32_t options = (openFlags << kOpenFlagsShift) & kShellOptionBits;
    if (!(getFlags() & kNoShellOpenOption)) options += kShellOpenOption;
    return options;
}

bool FileNode::open(std::int32_t openFlags) {
    if (!getFile() || getFile()->getType() != IUrl::kFile) return false;
    // Only files the program may change: the shell is not handed what arrived from elsewhere.
    if (!isChangeableLocation(*getFile())) return false;
    const std::string path = posixPathOf(*getFile());
    // The check-only bit is removed whatever the open flags hold, because this call is meant to
    // open the file and not just to ask whether it could.
    return ZorvGetSystemShell().openUrl(path.c_str(), shellOptions(openFlags) & ~ISystemShell::kCheckOnly);
}

String FileNode::renameTitle(bool folder) { return folder ? renameFolderTitle.get() : renameFileTitle.get(); }

tresult FileNode::appendContextMenu(IContextMenu* menu, Container*) {
    if (!menu || !getFile()) return 1;
    // The item is added only once per menu, and only if a check-only run of showInShell says that
    // the command would work.
    if ((getFlags() & kCanShowInShell) && !menu->hasCommandItem(kBrowserCategory, kShowInShell) &&
        FileBrowser::showInShell(*getFile(), true))
        FileBrowser::addShowInShellItem(*menu, this);
    const char* menuName = menu->getContextName();
    // The menu named "TreeRoot" stops here, so a root offers neither rename nor delete.
    if (menuName && std::strcmp(menuName, "TreeRoot") == 0) return 1;
    const bool folder = isFolderLocation(*getFile());
    if (getFlags() & kCanRename)
        appendDialogCommand(menu, kBrowserCategory, kRenameFile, renameTitle(folder));
    if ((getFlags() & kCanDelete) && !isWriteProtectedLocation(*getFile()))
        appendDialogCommand(menu, "Edit", "Delete", folder ? deleteFolderTitle.get() : deleteFileTitle.get());
    return 1;
}

// False means that the command is not this node's or cannot run now. A null selection is accepted,
// while an empty one refuses the shell command.
bool FileNode::interpretCommand(const CommandRequest& command, Container* selection) {
    if (std::strcmp(command.getCategory(), kBrowserCategory) != 0) return false;
    if (std::strcmp(command.getName(), kShowInShell) == 0) {
        if (!(getFlags() & kCanShowInShell) || (selection && selection->isEmpty()) || !getFile())
            return false;
        return FileBrowser::showInShell(*getFile(), command.checkOnly);
    }
    if (std::strcmp(command.getName(), kRenameFile) == 0) return renameCommand(command);
    return false;
}

// Needs a node with a location, which renameCommand checks beforehand. newLocation is filled only
// when the dialog returns true.
bool FileNode::runRename(Url& newLocation) {
    ObjectRef<FileRenamer> renamer;
    if (auto* fileBrowser = unknown_cast<FileBrowser>(getBrowser() ? getBrowser()->asUnknown() : nullptr))
        renamer = adoptRef(fileBrowser->createRenamer(this)); // a browser may supply its own
    if (!renamer) renamer = makeRef<FileRenamer>(*getFile());
    if (!renamer->runDialog(renameTitle(isFolderLocation(*getFile())))) return false;
    renamer->makeTargetLocation(newLocation, renamer->getNameText());
    return true;
}

// Once the rename flag and the location are settled, the result is true even when the user
// cancels: the command has been dealt with. In a check-only call it tells whether the command is
// available.
bool FileNode::renameCommand(const CommandRequest& command) {
    if (!(getFlags() & kCanRename)) return false;
    if (!getFile()) return true;
    if (command.checkOnly) return !isWriteProtectedLocation(*getFile());
    // The node may be released by the refresh below.
    ObjectRef<FileNode> keep(this);
    // A copy, because setFile below replaces the node's location while the old extension is still
    // needed.
    const Url oldLocation(*getFile());
    Url newLocation;
    if (!runRename(newLocation)) return true;
    // For a location the program does not change itself, the node keeps its old location and
    // title.
    if (!isChangeableLocation(oldLocation)) return true;
    String oldExtension = oldLocation.getFileType().getExtension();
    // Case is ignored, so going from "a.txt" to "b.TXT" refreshes just this node, while "a.txt" to
    // "a.wav" lists the parent again.
    const bool extensionChanged =
        oldExtension.compare(newLocation.getFileType().getExtension(), IString::kIgnoreCase) != 0;
    setFile(makeRef<Url>(newLocation).get());
    Browser* browser = getBrowser();
    if (!browser) return true;
    if (extensionChanged && getParent()) {
        // The node may become another kind of node: its folder is listed again.
        MutableCString path;
        // The path is built after setFile and before the refresh: it has to describe the renamed
        // node, and the refresh may put another node in its place, which is then found by this
        // path and selected.
        browser->makeNodePath(path, this);
        browser->refreshNode(getParent(), true);
        if (BrowserNode* found = browser->findNodeByPath(path.str(), true, true)) {
            if (browser->isListMode())
                browser->selectNodeInList(found);
            else
                browser->setFocusNode(found, true);
        }
    } else {
        browser->refreshNode(this, true);
    }
    return true;
}

// A check-only call returns true at the first node that could be deleted. Otherwise the deletable
// nodes go into one batch, and each task's outcome decides whether its node is reported as
// removed.
bool FileNode::removeNodes(NodeRemover& remover) {
    const bool checkOnly = remover.isCheckOnly();
    if (!checkOnly) remover.deferTreeUpdate = true;
    auto batch = makeRef<FileBatchOperation>(FileBatchOperation::kDelete);
    std::vector<Object*> kept; // deleted outside what the program changes: the views keep them
    // The file nodes are collected first, so that the loop below does not walk the remover's list
    // while it marks nodes as handled.
    std::vector<BrowserNode*> pending;
    for (Object* object : remover.getPending())
        if (object && object->canCast(FileNode::typeInfo))
            pending.push_back(static_cast<BrowserNode*>(object));
    for (BrowserNode* item : pending) {
        auto* node = static_cast<FileNode*>(item);
        if (!(node->getFlags() & kCanDelete) || !node->getFile()) {
            // Marked as handled although nothing is deleted: a node without the delete flag or a
            // location is finished with here.
            if (!checkOnly) remover.setHandled(node);
            continue;
        }
        if (checkOnly) return true;
        batch->createTask(*node->getFile(), node);
        if (!isChangeableLocation(*node->getFile())) kept.push_back(node);
    }
    if (checkOnly) return false;
    if (batch->countTasks() == 0) return false;
    batch->run(deletingFilesTitle.get());
    for (std::int32_t i = 0; i < batch->countTasks(); i++) {
        BatchOperation::Task* task = batch->getTask(i);
        Object* data = task ? task->getData() : nullptr;
        if (!data || !data->canCast(FileNode::typeInfo)) continue;
        auto* node = static_cast<FileNode*>(data);
        // Only a successful deletion in a changeable location takes the node out; a failed one
        // leaves it in place. Both are marked as handled.
        if (task->getState() == BatchOperation::Task::kSucceeded &&
            std::find(kept.begin(), kept.end(), data) == kept.end())
            remover.addRemovedNode(node);
        remover.setHandled(node);
    }
    return true;
}

// ---- DirectoryNode ---------------------------------------------------------------------------------------

DirectoryNode::DirectoryNode(const Url* location, BrowserNode* parent, IUrlFilter* filter)
    : Implements(location, parent), filter(filter) {
    TZ_ASSERT_MAIN_THREAD();
    // Replaces the file flags set by the base constructor and leaves the deferred and source marks
    // alone, since setFlags clears only the capability bits.
    setFlags(kDirectoryFlags);
    children.setOwnsItems(true);
}

DirectoryNode::DirectoryNode(const DirectoryNode& other)
    : Implements(other), filter(other.filter), empty(other.empty) {
    // The copy takes the filter and the empty mark but no children; those stay with the original,
    // whose parent pointers they hold, until the copy is listed itself.
    children.setOwnsItems(true);
}

DirectoryNode::~DirectoryNode() { forgetChildren(); }

// Views may hold child nodes longer than the folder lives, and would be left with a dangling
// parent. Only nodes that still name this folder are changed, as one may have moved to another
// parent. The parents are cleared before removeAll, which may destroy the nodes.
void DirectoryNode::forgetChildren() const {
    for (Object* child : children)
        if (auto* node = static_cast<BrowserNode*>(child); node->getParent() == this)
            node->setParent(nullptr);
    children.removeAll();
    for (const WeakRef<BrowserNode>& node : earlierChildren)
        if (node && node->getParent() == this) node->setParent(nullptr);
    earlierChildren.clear();
}

void DirectoryNode::removeNode(BrowserNode* child) {
    TZ_ASSERT_MAIN_THREAD();
    // A node from an earlier listing is not in children and is left untouched.
    if (!child || children.index(child) < 0) return;
    if (child->getParent() == this) child->setParent(nullptr);
    children.remove(child);
    // This may be the last reference, so a caller that goes on using child needs one of its own.
    child->release(); // the folder's reference
}

std::int32_t DirectoryNode::iteratorMode(std::int32_t which) {
    // Folders alone give 8 | 2 | 4 = 14, other entries alone 8 | 1 = 9, and both together 15.
    std::int32_t mode = kIterateOption;
    if (which & kSubFolders) mode |= kIterateFolders | kIterateFolderOption;
    if (which & kSubOthers) mode |= kIterateFiles;
    return mode;
}

// Each call makes new nodes instead of reusing the last ones. Without an iterator the listing is
// empty, yet it still replaces the previous one.
bool DirectoryNode::getSubNodes(Container& list, std::int32_t which) const {
    TZ_ASSERT_MAIN_THREAD();
    list.setOwnsItems(true);
    std::unique_ptr<FileIterator> entries = newIterator(iteratorMode(which));
    std::vector<BrowserNode*> folders;
    std::vector<BrowserNode*> files;
    Url entry;
    while (entries && entries->next(entry)) {
        if (filter && !filter->matches(entry)) continue;
        if (isHiddenFile(entry)) continue;
        BrowserNode* node = createChildNode(entry); // the node keeps a copy of its own
        if (!node) continue;
        node->setParent(const_cast<DirectoryNode*>(this));
        (isFolderLocation(entry) ? folders : files).push_back(node);
    }
    // Each group in node order; equal nodes keep the iterator's order.
    auto before = [](BrowserNode* a, BrowserNode* b) { return a->compare(*b) < 0; };
    std::stable_sort(folders.begin(), folders.end(), before);
    std::stable_sort(files.begin(), files.end(), before);
    empty = folders.empty() && files.empty();
    // Nodes of an earlier listing live on where views still hold them, this folder their parent until it
    // goes: it follows them so that none is left pointing at it.
    for (Object* child : children)
        if (auto* node = static_cast<BrowserNode*>(child); node->getParent() == this)
            earlierChildren.emplace_back(node);
    // The weak references are taken before this release because it may destroy the nodes. If a
    // view still holds one of three old children, three references were added and the next line
    // drops two.
    children.removeAll();
    std::erase_if(earlierChildren, [](const WeakRef<BrowserNode>& node) { return !node; });
    for (auto* group : {&folders, &files})
        for (BrowserNode* node : *group) {
            children.add(node); // the folder's reference
            // Children took over the reference from createChildNode, so the list needs a second
            // one, which is given back if the list refuses the node.
            node->retain();
            if (!list.add(node)) node->release();
        }
    return !empty;
}

ISearchProvider* DirectoryNode::getSearchProvider() const {
    return static_cast<ISearchProvider*>(const_cast<DirectoryNode*>(this));
}

IImage* DirectoryNode::getSearchIcon() const {
    if (IImage* icon = getIcon()) return icon;
    return FileIcons::instance().getFolderIcon(false);
}

ISearcher* DirectoryNode::createSearcher(ISearchDescription& description) {
    return new FileSystemSearcher(description);
}

IUnknown* DirectoryNode::prepareResult(SearchResultEntry& entry, IUnknown* hit) {
    auto url = adoptRef(tz::queryInterface<IUrl>(hit));
    if (url && url->getType() == IUrl::kFolder && entry.node && !entry.node->getIcon())
        entry.node->setIcon(FileIcons::instance().getFolderIcon(false));
    return nullptr;
}

bool DirectoryNode::isHiddenFile(const Url& url) const {
    // The first character of the name, read in the path: asked for every entry listed.
    const String& path = url.getPath();
    const std::u16string_view units(path.getCharacters(), static_cast<std::size_t>(path.length()));
    // In "/home/.git" the last slash is at 5, so the character at 6 decides and the entry is
    // hidden. A path without a slash is tested from its start, and one that ends in a slash has no
    // character left and is not hidden.
    const std::size_t slash = units.rfind(u'/');
    const std::size_t first = slash == std::u16string_view::npos ? 0 : slash + 1;
    return first < units.size() && units[first] == u'.';
}

bool DirectoryNode::getFolderUrl(Url& url) const {
    if (!getFile()) return false;
    url.assign(*getFile());
    return !url.isEmpty();
}

bool DirectoryNode::isOtherVolume(const Url& url) const {
    // Without a location of its own, the folder reports every url as lying on another volume.
    return !getFile() || !isSameVolume(url, *getFile());
}

BrowserNode* DirectoryNode::createChildNode(const Url& url) const {
    TZ_ASSERT_MAIN_THREAD();
    if (BrowserNode* node = FileNodeFactory::instance().createNode(url)) {
        // A folder node made by a factory gets this folder's filter too, so the filter reaches the
        // levels below it. The parent is left to getSubNodes.
        if (node->canCast(DirectoryNode::typeInfo)) static_cast<DirectoryNode*>(node)->filter = filter;
        return node;
    }
    if (isFolderLocation(url)) return new DirectoryNode(&url, nullptr, filter);
    return new FileNode(&url, nullptr);
}

std::unique_ptr<FileIterator> DirectoryNode::newIterator(std::int32_t mode) const {
    const Url* location = getFile();
    if (!location || !isFolderLocation(*location)) return nullptr;
    return iterateFolder(*location, mode);
}

std::unique_ptr<FileIterator> DirectoryNode::iterateFolder(const Url& location, std::int32_t mode) {
    std::string path = posixPathOf(location);
    if (path.empty()) {
        // Locations of other protocols are listed by their handlers.
        String text;
        location.getUrl(text, false);
        path = text.toUTF8();
    }
    // The listing needs names and types only: the option spares describing every entry.
    const std::int32_t wanted =
        (mode & IFileSystem::kIterateAll) | (mode & kIterateOption ? IFileSystem::kIterateTypesOnly : 0);
    IFolderIterator* entries = ZorvGetFileSystem().newIterator(path.c_str(), wanted);
    if (!entries) return nullptr;
    return std::make_unique<FolderFileIterator>(entries, location);
}

tresult DirectoryNode::appendContextMenu(IContextMenu* menu, Container* selection) {
    if (menu && getFile() && (getFlags() & kCanCreateFolder)) {
        const char* menuName = menu->getContextName();
        if (!menuName || std::strcmp(menuName, "childrenHiddenContext") != 0)
            appendDialogCommand(menu, kBrowserCategory, kNewFolder, newFolderTitle.get());
    }
    return FileNode::appendContextMenu(menu, selection);
}

bool DirectoryNode::interpretCommand(const CommandRequest& command, Container* selection) {
    // The location, the flag and the write protection are tested here, and newFolderCommand relies
    // on that. If one fails, the command goes on to FileNode, which does not know it and returns
    // false.
    if (std::strcmp(command.getCategory(), kBrowserCategory) == 0 &&
        std::strcmp(command.getName(), kNewFolder) == 0 && getFile() && (getFlags() & kCanCreateFolder) &&
        !isWriteProtectedLocation(*getFile()))
        return newFolderCommand(command);
    return FileNode::interpretCommand(command, selection);
}

bool DirectoryNode::askFolderName(String& name) {
    return runTextDialog(name, "Name", createFolderTitle.get(), "NewFolder");
}

bool DirectoryNode::newFolderCommand(const CommandRequest& command) {
    if (command.checkOnly) return true;
    const Url& folder = *getFile();
    Url proposal(folder);
    proposal.descend(newFolderName.get(), IUrl::kFolder);
    // The name offered is already free in the folder. The typed name is made unique again below,
    // since the user may enter one that exists.
    proposal.makeUnique();
    String name;
    proposal.getName(name, true);
    const String defaultName = name;
    if (!askFolderName(name)) return true;
    std::string legal = ZorvMakeLegalFileName(name.toUTF8().c_str());
    // Nothing legal left ("..", "/"): the folder keeps the name it was offered.
    if (legal.empty()) legal = defaultName.toUTF8();
    Url target(folder);
    target.descend(String::fromUTF8(legal), IUrl::kFolder);
    target.makeUnique();
    const std::string path = posixPathOf(target);
    if (path.empty() || !ZorvGetFileSystem().createFolder(path.c_str())) return true;
    // No child node is added here; the new folder is only announced, and only where the program
    // reports its own changes.
    if (isChangeableLocation(folder)) signalFileSystem("FileCreated", target);
    return true;
}

bool DirectoryNode::canInsertData(IUnknown* data, IUnknown* drag, IUnknown* view, std::int32_t) {
    if (!getFile() || isWriteProtectedLocation(*getFile())) return false;
    auto session = adoptRef(tz::queryInterface<IDragSession>(drag));
    // A drag that already has a handler is accepted as it is, so repeated calls during one drag do
    // not make another.
    if (session && session->getTargetHandler()) return true;
    return beginFileDrag(data, drag, view, getBrowser());
}

bool DirectoryNode::insertData(IUnknown*) { return false; }

// ---- FileNodeFactory -------------------------------------------------------------------------------------

namespace {
FileNodeFactory* sharedFactory = nullptr;
} // namespace

FileNodeFactory::~FileNodeFactory() {
    // Registered factories share this base class, so destroying one of them must not clear the
    // pointer to the shared one.
    if (sharedFactory == this) sharedFactory = nullptr;
}

FileNodeFactory& FileNodeFactory::instance() {
    if (!sharedFactory) {
        sharedFactory = new FileNodeFactory;
        Kernel::instance().addToCleanupList(sharedFactory); // takes our reference
    }
    return *sharedFactory;
}

// Order matters: createNode asks the factories as they were registered, so an earlier one wins
// when two take the same url.
void FileNodeFactory::registerFactory(FileNodeFactory* factory) {
    if (!factory) return;
    instance().factories.push_back(adoptRef(factory));
}

bool FileNodeFactory::canCreateNode(const Url& url) {
    for (const auto& factory : factories)
        if (factory->canCreateNode(url)) return true;
    return false;
}

// A factory that accepts the url but returns null does not end the search; the next one is asked.
// Null at the end makes createChildNode fall back to the plain node types.
BrowserNode* FileNodeFactory::createNode(const Url& url) {
    for (const auto& factory : factories)
        if (factory->canCreateNode(url))
            if (BrowserNode* node = factory->createNode(url)) return node;
    return nullptr;
}

} // namespace tz
