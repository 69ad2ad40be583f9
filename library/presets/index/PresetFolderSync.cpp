/*
 * Brings the stored preset descriptors in line with the files on disk by a merge. buildStoreTree
 * turns the flat answer of a folder query into a tree, and synchroniseFolder walks that tree
 * beside the disk listing, both in the order of comparePresetPaths. What is on one side only is
 * indexed or removed, and what is on both is refreshed when its file time differs. A folder
 * without a counterpart in the tree goes to scanNewFolder, which needs no merge. The
 * PresetScanContext handed through the walks holds the cancel state, the nesting depth and the
 * folders already visited, while the changes gather in the store's pending lists.
 */
#include "library/presets/index/PresetFolderSync.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/FileFilter.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/IPresetFileRegistry.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/FileUtilities.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tz {

namespace {

/** The path the file system lists and describes a location by: a POSIX path for "file" locations, the
    location's text for the protocols the file system serves through their handlers. */
bool fileSystemPath(const Url& url, std::string& out) {
    if (toFilePath(url, out)) return true;
    // A "file" location, or one without a protocol, that has no POSIX path ends here. Falling
    // through would hand its URL text to the file system as if a handler served it.
    if (url.getProtocol().isEmpty() || url.getProtocol().compare(String("file"), IString::kIgnoreCase) == 0)
        return false;
    String text;
    url.getUrl(text, false);
    out = text.toUTF8();
    return true;
}

// Serves messages only: where no path can be had it falls back to the URL text, so a warning can
// still name the location.
std::string displayPath(const Url& url) {
    std::string path;
    if (fileSystemPath(url, path)) return path;
    String text;
    url.getUrl(text, false);
    return text.toUTF8();
}

/** The folder's own filter of the folders in it; without a "filefilter.xml" every folder passes. */
ObjectRef<FileFilter> loadFolderFilter(const Url& folder) {
    auto filter = makeRef<FileFilter>();
    Url document(folder);
    document.descend(String(FileFilter::kDocumentName), IUrl::kFile);
    std::string path;
    if (!fileSystemPath(document, path) || !ZorvGetFileSystem().fileExists(path.c_str())) return filter;
    // After a failed load a fresh filter is returned instead of this one, so that rules read
    // before the failure cannot hide folders.
    if (!filter->loadFromFile(document)) {
        debugWarning("Preset scan: \"%s\" does not read; every folder beside it is scanned.\n", path.c_str());
        return makeRef<FileFilter>();
    }
    return filter;
}

/** One entry of a listed folder. */
struct DiskEntry {
    String name;
    Url url;
    // Taken from the listing, so that updateFileAt can compare times without asking the file
    // system about each file again.
    DateTime modified;
};

// Callers must keep these apart: only a kListed answer is complete, so only it may lead to
// removals. kUnlisted means that no iterator was had, which says nothing about what the folder
// holds.
enum class ListResult { kListed, kCancelled, kUnlisted };

/** Hands every folder the listed folder's filter lets pass and every preset file to visit, in the order
    the file system gives them; progress is reported and cancellation asked before each entry. */
ListResult walkEntries(PresetScanContext& context, const Url& folder,
                       const std::function<void(DiskEntry&&, bool isFolder)>& visit) {
    std::string path;
    ObjectRef<IFolderIterator> entries;
    if (fileSystemPath(folder, path))
        entries.adopt(ZorvGetFileSystem().newIterator(path.c_str(), IFileSystem::kIterateAll));
    if (!entries) return ListResult::kUnlisted;
    ObjectRef<FileFilter> folderFilter; // read at the first folder: most preset folders hold none
    FileInfo info;
    for (;;) {
        // The report comes before next(), so the step that finds the end is counted too: a folder
        // of 3 entries makes 4 reports.
        context.reportEntry();
        if (context.isCancelled()) return ListResult::kCancelled;
        if (!entries->next(info)) break;
        DiskEntry entry{String::fromUTF8(info.name), Url(folder), info.modified};
        // The entry starts as a copy of the folder's URL and descends by one name, and the kind
        // given here decides whether it stands for a folder or a file.
        entry.url.descend(entry.name, info.isFolder ? IUrl::kFolder : IUrl::kFile);
        if (info.isFolder) {
            if (!folderFilter) folderFilter = loadFolderFilter(folder);
            if (folderFilter->matches(entry.url)) visit(std::move(entry), true);
        } else if (context.isPresetFile(entry.url)) {
            visit(std::move(entry), false);
        }
    }
    return ListResult::kListed;
}

// Decides only about warnings: a folder that is simply gone needs none, one that exists but gives
// no listing does.
bool folderExists(const Url& folder) {
    std::string path;
    return fileSystemPath(folder, path) && ZorvGetFileSystem().fileExists(path.c_str());
}

// A child counts as indexed content without a look inside, because buildStoreTree makes a folder
// only on the way to a descriptor.
bool hasIndexed(const PresetStoreFolder& node) {
    return !node.getDescriptors().empty() || !node.getChildren().empty();
}

/** Enters a folder of the walk for the scope. */
class FolderScope {
public:
    using Entry = PresetScanContext::FolderEntry;
    FolderScope(PresetScanContext& context, const Url& folder)
        : context(context), entry(context.enterFolder(folder)) {}
    // enterFolder raises the depth only for kEntered. Leaving after another answer would lower the
    // count below the real nesting and weaken the depth limit.
    ~FolderScope() {
        if (isEntered()) context.leaveFolder();
    }
    // A copy would leave the same folder twice.
    FolderScope(const FolderScope&) = delete;
    FolderScope& operator=(const FolderScope&) = delete;
    bool isEntered() const { return entry == Entry::kEntered; }
    Entry getEntry() const { return entry; }

private:
    PresetScanContext& context;
    Entry entry;
};

void commitWithoutForce(PresetDescriptorStore& store) {
    // Below the store's batch size this writes nothing yet; a failure is reported by the store and the
    // changes stay pending for the next commit.
    (void)store.commit(false);
}

// A failed removal is only reported, so one bad record does not stop the rest of the scan.
void queueRemoval(PresetDescriptorStore& store, PresetDescriptor& descriptor) {
    if (!store.removeItem(&descriptor))
        debugWarning("Preset scan: the descriptor of \"%s\" could not be removed.\n",
                     displayPath(descriptor.getUrl()).c_str());
}

/** updateFile with the file time known from the listing. */
void updateFileAt(PresetScanContext& context, const Url& file, const String& subFolder,
                  PresetDescriptor* descriptor, const DateTime& modified) {
    // An unchanged file is known by its time alone; it is read again only for a missing description, when
    // its handler asks for that.
    const bool unchanged =
        descriptor && descriptor->getModified() == encodeModifiedTime(modified) && !context.getForce();
    // The short way out on a repeated scan: same time and data present, so neither a handler is
    // looked up nor the file opened.
    if (unchanged && descriptor->getData()) return;
    IPresetHandler* handler = context.getRegistry().getHandlerForUrl(file);
    if (!handler) return;
    // Without this test a kind that writes no description would have its unchanged files opened
    // again on each scan, since their descriptors stay without data.
    if (unchanged && (handler->getFlags() & IPresetHandler::kRereadWithoutData) == 0) return;
    ObjectRef<IPreset> preset = handler->openPreset(file, nullptr);
    if (!preset) return;
    if (IAttributes* metaInfo = preset->getMetaInfo()) {
        // Must come before assignFromPreset, which fills the descriptor from this meta
        // information. Set later, the sub folder found by the walk would not reach the index.
        Attributes::setString(*metaInfo, MetaInfo::kSubFolder,
                              stripClassFolder(*handler, *metaInfo, subFolder));
        PresetDescriptorStore& store = context.getStore();
        if (descriptor) {
            (void)assignFromPreset(*descriptor, *preset, file, modified); // a kind may write no description
            // The descriptor was changed in place above; this call is what tells the store that
            // the record has to be written again.
            if (!store.updateItem(descriptor))
                debugWarning("Preset scan: the descriptor of \"%s\" could not be refreshed.\n",
                             displayPath(file).c_str());
        } else {
            auto added = makeRef<PresetDescriptor>();
            (void)assignFromPreset(*added, *preset, file, modified);
            if (!store.addItem(added.get()))
                debugWarning("Preset scan: \"%s\" could not be indexed.\n", displayPath(file).c_str());
        }
    }
    // Also reached when the preset has no meta information and nothing was indexed: the listener
    // hears of each preset that opened.
    context.setText(preset->getPresetName());
}

/** Sorts entries by name, or files by path, in the comparison of the merge. */
void sortEntries(std::vector<DiskEntry>& entries, bool byPath, bool caseSensitive) {
    // Files sort by whole path because the descriptors do, folders by name because the tree's
    // children have nothing else. If the two sides of a merge were ordered differently, files
    // still present would be taken for gone.
    std::stable_sort(entries.begin(), entries.end(), [&](const DiskEntry& a, const DiskEntry& b) {
        return byPath ? comparePresetPaths(a.url.getPath(), b.url.getPath(), caseSensitive) < 0
                      : comparePresetPaths(a.name, b.name, caseSensitive) < 0;
    });
}

} // namespace

// ---- PresetScanContext -----------------------------------------------------------------------------------

PresetScanContext::PresetScanContext(PresetDescriptorStore& store, IPresetFileRegistry& registry,
                                     IPresetScanListener* listener)
    : store(store), registry(registry), listener(listener), presetFiles(makeRef<FileTypeFilter>(false)) {
    // Filled once here, so that isPresetFile asks this filter for each entry and not the registry.
    registry.collectFileTypes(*presetFiles, nullptr, 0);
}

// The header only declares FileTypeFilter; here its full type is known when the reference to it is
// destroyed.
PresetScanContext::~PresetScanContext() = default;

bool PresetScanContext::isPresetFile(const Url& url) const { return presetFiles->matches(url); }

bool PresetScanContext::isCancelled() {
    // Once set, the flag answers without asking the listener again. A scan without a listener
    // cannot be cancelled.
    if (!cancelled && listener && listener->isCancelled()) cancelled = true;
    return cancelled;
}

void PresetScanContext::setText(const String& text) {
    if (listener) listener->setText(text);
}

void PresetScanContext::reportEntry() {
    if (listener) listener->progress(-1.0, 1);
}

PresetScanContext::FolderEntry PresetScanContext::enterFolder(const Url& folder) {
    // depth is the number of folders entered above this one. The first folder is checked with 0,
    // one 64 levels below it with 64 and still walked, one at 65 is refused.
    if (depth > kMaxDepth) {
        debugWarning("Preset scan: \"%s\" lies more than %d folders deep and is not scanned.\n",
                     displayPath(folder).c_str(), kMaxDepth);
        return FolderEntry::kRefused;
    }
    std::string path;
    if (toFilePath(folder, path)) {
        // "/Lib/Pads/" and "/Lib/Pads" must compare equal below, or the same folder would be
        // refused as a link. The size test keeps the root "/" from becoming empty.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // A link back to an ancestor, or to a folder walked already, would walk the same files again.
        const std::string identity = ZorvGetFolderIdentity(path.c_str());
        // A folder without an identity is entered all the same; only the depth limit then ends a
        // loop of links.
        if (!identity.empty()) {
            // emplace leaves an existing entry as it is, so known->second is the path of the first
            // walk, and comparing it tells an overlapping location from a link.
            const auto [known, added] = walked.emplace(identity, path);
            if (!added) return known->second == path ? FolderEntry::kWalkedHere : FolderEntry::kRefused;
        }
    }
    depth++;
    return FolderEntry::kEntered;
}

// The identity stays in walked on purpose: later visits in the same scan have to be recognised
// after the folder was left.
void PresetScanContext::leaveFolder() { depth--; }

// ---- PresetStoreFolder -----------------------------------------------------------------------------------

PresetStoreFolder::PresetStoreFolder(bool caseSensitive, const String& name)
    : caseSensitive(caseSensitive), name(name) {}

PresetStoreFolder::~PresetStoreFolder() = default;

PresetStoreFolder& PresetStoreFolder::findOrAddChild(const String& childName) {
    // The ordered place serves both for finding and for inserting. The children are held by
    // pointer, so the reference returned stays valid when later inserts move the vector's
    // elements, and buildStoreTree can keep a node while the tree grows.
    auto place = std::lower_bound(children.begin(), children.end(), childName,
                                  [this](const std::unique_ptr<PresetStoreFolder>& child, const String& key) {
                                      return comparePresetPaths(child->name, key, caseSensitive) < 0;
                                  });
    if (place != children.end() && comparePresetPaths((*place)->name, childName, caseSensitive) == 0)
        return **place;
    return **children.insert(place, std::make_unique<PresetStoreFolder>(caseSensitive, childName));
}

void PresetStoreFolder::addDescriptor(const ObjectRef<PresetDescriptor>& descriptor) {
    // Before the first that compares greater: equal paths keep the order they came in.
    const String& path = descriptor->getUrl().getPath();
    auto place =
        std::upper_bound(descriptors.begin(), descriptors.end(), path,
                         [this](const String& key, const ObjectRef<PresetDescriptor>& entry) {
                             return comparePresetPaths(key, entry->getUrl().getPath(), caseSensitive) < 0;
                         });
    descriptors.insert(place, descriptor);
}

// ---- the walks -------------------------------------------------------------------------------------------

std::int32_t comparePresetPaths(const String& a, const String& b, bool caseSensitive) {
    return a.compare(b, caseSensitive ? 0 : IString::kIgnoreCase);
}

void buildStoreTree(PresetStoreFolder& root, PresetDescriptorStore& store, const Url& location) {
    const String& locationPath = location.getPath();
    // Counts the characters before the part below the location. For "Lib/Presets" that is 11, and
    // 12 with the slash that the path lacks, so in "Lib/Presets/Pads/Warm.x" the rest starts at
    // "Pads".
    std::int32_t skip = locationPath.length();
    if (skip > 0 && !locationPath.endsWith(String("/"))) skip++;
    for (const ObjectRef<PresetDescriptor>& descriptor : queryFolder(store, location)) {
        const String& path = descriptor->getUrl().getPath();
        // Nothing is left below the location, so there is no file name to place in the tree.
        if (path.length() <= skip) continue;
        PresetStoreFolder* node = &root;
        std::int32_t start = skip;
        for (std::int32_t index = skip; index < path.length(); index++) {
            if (path.at(index) != u'/') continue;
            // Only text that ends at a slash becomes a folder. In the example above the slash at
            // 16 gives the child "Pads" and start moves to 17; "Warm.x" has no slash after it, so
            // the descriptor lands in "Pads".
            node = &node->findOrAddChild(path.subString(start, index - start));
            start = index + 1;
        }
        node->addDescriptor(descriptor);
    }
}

void synchroniseFolder(PresetScanContext& context, const Url& folder, const String& subFolder,
                       PresetStoreFolder& node) {
    PresetDescriptorStore& store = context.getStore();
    const bool caseSensitive = node.isCaseSensitive();
    // Lives until the function returns, so the folders walked from here count one level deeper.
    FolderScope scope(context, folder);
    if (!scope.isEntered()) {
        // Kept, what is indexed through a link would be indexed twice: at this path and the folder's own.
        if (scope.getEntry() == FolderScope::Entry::kRefused) removeSubtree(context, node);
        return commitWithoutForce(store);
    }

    std::vector<DiskEntry> folders;
    std::vector<DiskEntry> files;
    // The listing is gathered whole before anything changes, so that a failed or cancelled one can
    // be dropped without having touched the index.
    const ListResult listed = walkEntries(context, folder, [&](DiskEntry&& entry, bool isFolder) {
        (isFolder ? folders : files).push_back(std::move(entry));
    });
    if (listed == ListResult::kUnlisted) {
        // An unmounted or unreadable folder is not an empty one: what is indexed below it stays.
        if (hasIndexed(node) || folderExists(folder))
            debugWarning("Preset scan: \"%s\" cannot be listed; what is indexed in it stays.\n",
                         displayPath(folder).c_str());
        return commitWithoutForce(store);
    }
    // In a partial listing the files not yet read would look deleted, so no merge is made from it.
    if (listed == ListResult::kCancelled) return commitWithoutForce(store);
    sortEntries(files, true, caseSensitive);
    sortEntries(folders, false, caseSensitive);

    const std::vector<ObjectRef<PresetDescriptor>>& descriptors = node.getDescriptors();
    std::size_t file = 0;
    std::size_t known = 0;
    // Each round moves on at least one side. With files a, b and descriptors a, a, b the first
    // pair matches, the second a compares less than file b and is removed as a duplicate, then b
    // matches b.
    while (file < files.size() || known < descriptors.size()) {
        if (context.isCancelled()) return commitWithoutForce(store);
        // A side that is used up forces the sign: the remaining descriptors count as gone (1), the
        // remaining files as new (-1).
        const std::int32_t order =
            file == files.size() ? 1
            : known == descriptors.size()
                ? -1
                : comparePresetPaths(files[file].url.getPath(), descriptors[known]->getUrl().getPath(),
                                     caseSensitive);
        if (order < 0) {
            updateFileAt(context, files[file].url, subFolder, nullptr, files[file].modified);
            file++;
        } else if (order == 0) {
            updateFileAt(context, files[file].url, subFolder, descriptors[known].get(), files[file].modified);
            file++;
            known++;
        } else {
            queueRemoval(store, *descriptors[known]);
            known++;
        }
    }

    const std::vector<std::unique_ptr<PresetStoreFolder>>& children = node.getChildren();
    std::size_t next = 0;
    std::size_t child = 0;
    while (next < folders.size() || child < children.size()) {
        // Leaving the loop still reaches the commit below, and children not yet compared keep
        // their descriptors.
        if (context.isCancelled()) break;
        const std::int32_t order =
            next == folders.size() ? 1
            : child == children.size()
                ? -1
                : comparePresetPaths(folders[next].name, children[child]->getName(), caseSensitive);
        if (order > 0) {
            // A child has no counterpart either when the folder's filter now rejects it, so
            // excluding a folder also takes its presets out of the index.
            removeSubtree(context, *children[child]);
            child++;
            continue;
        }
        const String text = childSubFolder(subFolder, folders[next].url);
        context.setText(text);
        if (order < 0) {
            scanNewFolder(context, folders[next].url, text);
        } else {
            synchroniseFolder(context, folders[next].url, text, *children[child]);
            child++;
        }
        next++;
    }
    commitWithoutForce(store);
}

// Handles entries as they come, without lists or sorting: there is nothing to remove, so a listing
// cut short does no harm and what was indexed before it stays. The iterator of each level stays
// open while the folders below it are scanned.
void scanNewFolder(PresetScanContext& context, const Url& folder, const String& subFolder) {
    PresetDescriptorStore& store = context.getStore();
    FolderScope scope(context, folder);
    if (!scope.isEntered()) return commitWithoutForce(store);
    const ListResult listed = walkEntries(context, folder, [&](DiskEntry&& entry, bool isFolder) {
        if (isFolder) {
            const String text = childSubFolder(subFolder, entry.url);
            context.setText(text);
            scanNewFolder(context, entry.url, text);
        } else {
            updateFileAt(context, entry.url, subFolder, nullptr, entry.modified);
        }
    });
    if (listed == ListResult::kUnlisted && folderExists(folder))
        debugWarning("Preset scan: \"%s\" cannot be listed.\n", displayPath(folder).c_str());
    commitWithoutForce(store);
}

void updateFile(PresetScanContext& context, const Url& file, const String& subFolder,
                PresetDescriptor* descriptor) {
    FileInfo info; // a file system that gives no time leaves 1900-01-01 00:00:00
    std::string path;
    // The reset after a failed call keeps a partly filled record from passing for a real file
    // time.
    if (fileSystemPath(file, path) && !ZorvGetFileSystem().getFileInfo(path.c_str(), info)) info = FileInfo();
    updateFileAt(context, file, subFolder, descriptor, info.modified);
}

// Only queues removals: the files and the tree itself are not touched. Cancellation is not asked
// here, so a subtree is queued as a whole.
void removeSubtree(PresetScanContext& context, const PresetStoreFolder& node) {
    for (const ObjectRef<PresetDescriptor>& descriptor : node.getDescriptors())
        queueRemoval(context.getStore(), *descriptor);
    for (const std::unique_ptr<PresetStoreFolder>& child : node.getChildren())
        removeSubtree(context, *child);
}

String childSubFolder(const String& parent, const Url& folder) {
    String name;
    folder.getName(name, true);
    // At the top the name stands alone, so no text begins with "/": "Synth" first, then
    // "Synth/Bass" below it. The sub folder search relies on this form when it looks for a folder
    // name at the start or after a slash.
    if (parent.isEmpty()) return name;
    String text(parent);
    text.append(String("/")).append(name);
    return text;
}

} // namespace tz
