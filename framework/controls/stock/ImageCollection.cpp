/*
 * Keeps an ordered list of named images and fills it from a folder on disk. A load first settles
 * which folders to read and under which category, then takes the files of each through the
 * extension test, the folder's filter and the image reader. The results gather in a separate list
 * that replaces the current one only at the very end, so a refused load changes nothing. The
 * lookups are linear searches over that list, and an index stays meaningful only until the list is
 * next replaced or emptied. The public methods belong to the main thread.
 */
#include "framework/controls/stock/ImageCollection.h"

#include "foundation/storage/files/FileFilter.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/Stream.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"

#include <string>

namespace tz {

DEFINE_CLASS(ImageCollection, Object, "ImageCollection");

namespace {

void warnImage(const std::string& text) {
    ZorvDebugPrintCString(("Image collection: " + text + "\n").c_str());
}

// Only text is folded to lower case, so suffix must be given in lower case: "Kick.PNG" matches
// ".png". A text no longer than the suffix fails, so a match has at least one character before it.
bool endsWith(const std::string& text, const char* suffix) {
    const std::string end(suffix);
    if (text.size() <= end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = text[text.size() - end.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
    }
    return true;
}

/** The entries of folder of one kind (files or folders), links and hidden entries left out. */
bool listFolder(const std::string& folder, bool folders, std::vector<FileInfo>& out) {
    // Entries are appended in the order the iterator gives them, without sorting, and that order
    // becomes the order of the image indices.
    ObjectRef<IFolderIterator> iterator = adoptRef(ZorvGetFileSystem().newIterator(
        folder.c_str(), folders ? IFileSystem::kIterateFolders : IFileSystem::kIterateFiles));
    if (!iterator) return false;
    FileInfo entry;
    while (iterator->next(entry))
        if (!entry.isLink && !entry.name.empty() && entry.name[0] != '.' && entry.isFolder == folders)
            out.push_back(entry);
    // An empty folder is a success with nothing appended; false is kept for a folder that gives no
    // iterator.
    return true;
}

/** The folder's "filefilter.xml" (none or unreadable: every file passes). */
ObjectRef<FileFilter> folderFilter(const std::string& folder) {
    auto filter = makeRef<FileFilter>();
    const std::string document = folder + "/" + FileFilter::kDocumentName;
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(document.c_str(), IFileSystem::kModeRead));
    // A missing document passes silently, while one that cannot be read brings a warning. The
    // filter is then made afresh, so that nothing a failed load may have left in it decides about
    // files.
    if (stream && !filter->loadFromStream(*stream)) {
        warnImage("cannot read the filter " + document + ": no file left out");
        filter = makeRef<FileFilter>();
    }
    return filter;
}

/** Whether the filter lets the file through; it names files by their names only. */
bool passes(const FileFilter& filter, const FileInfo& file) {
    Url url;
    // The file "/icons/a.png" is judged as "/a.png", so rules cannot depend on where the
    // collection lies. A name that makes no URL counts as left out.
    if (!url.fromPosixPath(("/" + file.name).c_str(), IUrl::kFile)) return false;
    return filter.matches(url);
}

// The size is tested before the file is opened: exactly 4 MiB passes, one byte more does not. An
// unsuitable size, a file that does not open and a failed decode all give an empty reference,
// which the caller treats alike.
ObjectRef<IImage> readImage(const FileInfo& file) {
    if (file.size < 0 || file.size > IImageCollection::kMaxFileSize) return {};
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(file.path.c_str(), IFileSystem::kModeRead));
    if (!stream) return {};
    return adoptRef<IImage>(ZorvGetGraphicsHelper().loadImage(stream.get()));
}

} // namespace

bool ImageCollection::loadFolder(const char* folder, const String& name, std::int32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    if (!folder || !*folder) return false;
    std::vector<std::pair<std::string, std::string>> sources; // category, folder
    // With this flag, images lying directly in folder are not read, only those one level down.
    if (flags & kCategoryFolders) {
        std::vector<FileInfo> categories;
        if (!listFolder(folder, true, categories)) {
            warnImage(std::string("cannot read the folder ") + folder);
            return false;
        }
        for (const FileInfo& category : categories)
            sources.emplace_back(category.name, category.path);
    } else {
        sources.emplace_back(std::string(), folder);
    }
    // Filled apart from entries, so each early return below leaves the collection as it was.
    std::vector<Entry> loaded;
    for (const auto& [category, path] : sources) {
        std::vector<FileInfo> files;
        // A category folder that cannot be listed refuses the whole load even with
        // kSkipUnreadable, which covers single images only.
        if (!listFolder(path, false, files)) {
            warnImage("cannot read the folder " + path);
            return false;
        }
        const ObjectRef<FileFilter> filter = folderFilter(path);
        for (const FileInfo& file : files) {
            const bool png = endsWith(file.name, ".png");
            if (!png && !endsWith(file.name, ".svg")) continue;
            if (!passes(*filter, file)) continue;
            // Tested before the image is read: with 4096 images loaded, the next file that passes
            // the filter refuses the load, readable or not. Images skipped as unreadable do not
            // count.
            if (loaded.size() >= static_cast<std::size_t>(kMaxImages)) {
                warnImage("more than " + std::to_string(kMaxImages) + " images in " + folder + ": refused");
                return false;
            }
            ObjectRef<IImage> image = readImage(file);
            if (!image) {
                warnImage("cannot read the image " + file.path);
                if (flags & kSkipUnreadable) continue;
                return false;
            }
            // Both extensions are four characters long, so "Kick.png" becomes "Kick". "Kick.svg"
            // beside it gives a second entry of the same name; both are kept.
            loaded.push_back(Entry{String::fromUTF8(file.name.substr(0, file.name.size() - 4).c_str()),
                                   String::fromUTF8(category.c_str()), image});
        }
    }
    entries = std::move(loaded);
    collectionName = name;
    return true;
}

// Names need not be unique: a second image of the same name is appended, but findImage keeps
// returning the earlier one.
bool ImageCollection::addImage(const String& name, const String& category, IImage* image) {
    TZ_ASSERT_MAIN_THREAD();
    if (!image || name.isEmpty() || entries.size() >= static_cast<std::size_t>(kMaxImages)) return false;
    entries.push_back(Entry{name, category, ObjectRef<IImage>(image)});
    return true;
}

// The pointer leads into the vector, so it must not be kept across a change of the collection. The
// sign is tested before the cast, which would turn -1 into a huge index.
const ImageCollection::Entry* ImageCollection::entryAt(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < entries.size() ? &entries[index] : nullptr;
}

IImage* ImageCollection::getImage(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    const Entry* entry = entryAt(index);
    return entry ? entry->image.get() : nullptr;
}

const String& ImageCollection::getImageName(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    // Static because the method returns a reference, which has to outlive the call when there is
    // no entry.
    static const String empty;
    const Entry* entry = entryAt(index);
    return entry ? entry->name : empty;
}

const String& ImageCollection::getCategory(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    static const String empty;
    const Entry* entry = entryAt(index);
    return entry ? entry->category : empty;
}

std::int32_t ImageCollection::findImage(const String& name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (name.isEmpty()) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return static_cast<std::int32_t>(i);
    return -1;
}

// Compares addresses, not contents: the same file loaded twice gives two objects, and an image
// from an earlier load is not found by its likeness.
std::int32_t ImageCollection::indexOfImage(const IImage* image) const {
    TZ_ASSERT_MAIN_THREAD();
    if (!image) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].image.get() == image) return static_cast<std::int32_t>(i);
    return -1;
}

} // namespace tz
