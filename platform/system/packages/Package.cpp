/*
 * Implements packages, which are sets of items under relative paths, either as a folder on disk or
 * as a zip archive handled by a libzip loaded at run time. Item paths are first brought to one
 * normal form that cannot leave the package, and folder packages also check where links lead. A
 * folder package writes each item straight to its file, while a zip package collects items in
 * memory and replaces its file in writePackage. A zip opened for reading is indexed once and
 * unpacks an item completely when it is opened. Refusals come back as null, false or 0, many of
 * them with a warning.
 */
#include "platform/system/packages/Package.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/ByteCursor.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/PosixPaths.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/ZipLibrary.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tz {
namespace {

constexpr std::int64_t kMaxZipEntries = 1000000;
constexpr std::size_t kCopyBlock = 64 * 1024;

/** A copy block left unfilled: zeroing 64 KB for every small item read cost more than the reading. */
std::unique_ptr<char[]> makeCopyBlock() { return std::make_unique_for_overwrite<char[]>(kCopyBlock); }

// ---- diagnostics -----------------------------------------------------------------------------------

void warn(const char* format, ...) {
    // A longer message is cut off here, possibly in the middle of a character; the conversion to
    // valid UTF-8 below mends that as well.
    char buffer[1024];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);

    // Paths and names from outside need not be UTF-8: bad bytes are shown as U+FFFD, never dropped.
    const std::string text = textcodec::toValidUtf8(buffer);
    ZorvDebugPrintCString(("### Warning: " + text).c_str());

    // The line break that ends a message is meant for the debug output and is removed for the
    // report. The view points into text, which has to stay alive until the report is filled.
    std::string_view reported(text);
    while (!reported.empty() && reported.back() == '\n')
        reported.remove_suffix(1);
    const ObjectRef<IString> report = adoptRef(ZorvCreateString());
    if (report->appendCString(kEncodingUTF8, reported.data(), static_cast<std::int32_t>(reported.size())))
        ZorvDebugReportWarning(nullptr, report);
}

// ---- memory streams -------------------------------------------------------------------------------

/** A stream over bytes in memory: read from a filled buffer, or written into one that a package keeps.
    Writes that would pass the limit fail. */
class BufferStream final : public Counted<IStream> {
public:
    // The bytes are shared because a package keeps the same string in its queue while the caller
    // still writes through the stream; either may go first.
    BufferStream(std::shared_ptr<std::string> bytes, std::int64_t limit)
        : bytes(std::move(bytes)), limit(limit) {}

    std::int32_t read(void* destination, std::int32_t count) override {
        return bytecursor::read(*bytes, position, destination, count);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        // A negative limit would turn into a huge size in the cast, so it is raised to 0, which
        // permits no bytes.
        return bytecursor::write(*bytes, position, source, count,
                                 static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        return bytecursor::seek(bytes->size(), position, offset, mode);
    }

private:
    std::shared_ptr<std::string> bytes;
    std::int64_t limit;
    std::size_t position = 0;
};

// ---- paths ------------------------------------------------------------------------------------------

using posixpath::isFolderPath;
using posixpath::nameOf;
using posixpath::parentOf;
using posixpath::trimmed;

/** Whether path, with the links of its existing part followed, stays below root (itself canonical). */
bool staysBelow(const std::string& root, const std::string& path) {
    std::error_code error;
    const std::string resolved = std::filesystem::weakly_canonical(path, error).string();
    if (error) return false;
    // The character after the prefix must be a slash: with the root "/a/b", the path "/a/bc" has
    // the prefix but lies beside the root. The root itself is refused, being no longer than the
    // prefix. A root of "/" already ends in its slash and needs no such test.
    return resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 &&
           (root == "/" || resolved[root.size()] == '/');
}

bool isRegularFile(const std::string& path) {
    struct stat info;
    // stat follows links, so a link to a regular file counts as one.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// ---- the common part of both kinds ----------------------------------------------------------------

class PackageBase : public Counted<IPackage, IPackageWriter> {
public:
    PackageBase(std::string location, bool writable) : location(std::move(location)), writable(writable) {}

    tresult queryInterface(const UID& iid, void** out) override {
        // Both kinds derive from the writer interface, so a package opened for reading has to deny
        // it here; callers can then tell from the query whether they may write.
        if (iid == IPackageWriter::iid && !writable) {
            if (out) *out = nullptr;
            return kNoInterface;
        }
        return Counted::queryInterface(iid, out);
    }

    const char* getLocation() const override { return location.c_str(); }
    bool isWritable() const override { return writable; }
    std::int64_t getItemSizeLimit() const override { return itemSizeLimit; }
    void setItemSizeLimit(std::int64_t bytes) override {
        // Zero and negative values restore the default instead of refusing everything, so the
        // limit in use is always positive, which readEntry relies on when it casts it to an
        // unsigned type.
        itemSizeLimit = bytes > 0 ? bytes : kDefaultItemSizeLimit;
    }

    std::int32_t countItems() override {
        // Takes a new snapshot that getItemPath then serves. Indexes stay steady while items are
        // added, but new items appear only after another call, and before the first call every
        // index is refused.
        listItems(items);
        return static_cast<std::int32_t>(items.size());
    }
    bool getItemPath(std::int32_t index, std::string& path) override {
        if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return false;
        path = items[static_cast<std::size_t>(index)];
        return true;
    }

protected:
    // Implementations replace the contents of out and leave the paths sorted, relative to the
    // package and in normal form.
    virtual void listItems(std::vector<std::string>& out) = 0;

    std::string location;
    bool writable;
    std::int64_t itemSizeLimit = kDefaultItemSizeLimit;
    std::vector<std::string> items; // the last listing
};

// ---- folder packages ------------------------------------------------------------------------------

class FolderPackage final : public PackageBase {
public:
    // The location stays as it was given, for callers; the root is its canonical form, because
    // staysBelow compares it with resolved paths and a link in it would make every item seem to
    // lie outside.
    FolderPackage(std::string location, std::string canonicalRoot, bool writable)
        : PackageBase(std::move(location), writable), root(std::move(canonicalRoot)) {}

    std::int32_t getFormat() const override { return kFolderFormat; }
    bool isFolder() const override { return true; }

    IStream* openItem(const char* itemPath, std::int32_t mode) override {
        std::string file;
        // Refuses a path that leaves the folder before anything is created on disk.
        if (!locate(itemPath, file)) return nullptr;
        if (IFileSystem::isWriteMode(mode)) {
            if (!writable) return nullptr;
            (void)ZorvGetFileSystem().createFolder(parentOf(file).c_str()); // a failure shows in openStream
            if (!staysBelow(root, file)) return nullptr;                    // a link appeared meanwhile
        }
        return ZorvGetFileSystem().openStream(file.c_str(), mode);
    }

    bool itemExists(const char* itemPath) override {
        std::string file;
        return locate(itemPath, file) && isRegularFile(file);
    }

    // Items are on disk as soon as addItem or a stream has written them, so there is nothing left
    // to commit and the answer only tells whether writing was allowed.
    bool writePackage() override { return writable; }

    std::int32_t addItem(const char* itemPath, IArchiveSaveTask* task, IUnknown*) override {
        // Adopted before any check, so the caller's reference is released on every way out,
        // refusals included.
        const ObjectRef<IArchiveSaveTask> held = adoptRef(task);
        if (!held || !writable) return 0;
        // The task runs at once, unlike in a zip package, where it waits for writePackage. The
        // answer is the number of items added, 1 or 0.
        const ObjectRef<IStream> stream = adoptRef(openItem(itemPath, IFileSystem::kModeCreate));
        if (!stream) return 0;
        return held->writeItem(*stream, nullptr) == kResultOk ? 1 : 0;
    }

private:
    std::string root; // canonical

    /** The file of an item path that stays inside the folder, links followed. */
    bool locate(const char* itemPath, std::string& file) const {
        std::string normal;
        if (!ZorvNormalizePackagePath(itemPath, normal)) return false;
        // Avoids a doubled slash when the package is the root of the file system.
        file = root == "/" ? "/" + normal : root + "/" + normal;
        struct stat info;
        if (::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(file.c_str(), &info) != 0)
            return false; // a dangling link: writing would create whatever it names
        return staysBelow(root, file);
    }

    void listItems(std::vector<std::string>& out) override {
        out.clear();
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(root, error), end;
        // An error while advancing ends the walk, and the items found so far are kept. The
        // iterator does not enter linked folders by default, so links cannot lead it round in
        // circles.
        for (; !error && walk != end; walk.increment(error)) {
            // Kept apart from the error of the walk, so an entry whose kind cannot be told is
            // skipped without ending the listing.
            std::error_code kindError;
            if (!walk->is_regular_file(kindError)) continue;
            const std::string file = walk->path().string();
            // A link to a regular file passes the test above; this one drops it when its target
            // lies outside the package.
            if (!staysBelow(root, file)) continue;
            // Cuts off the root and its slash: with the root "/a", the file "/a/b/c" gives "b/c".
            out.push_back(file.substr(root == "/" ? 1 : root.size() + 1));
        }
        // Directory order depends on the file system; sorting makes the listing repeatable.
        std::sort(out.begin(), out.end());
    }
};

// ---- zip packages ---------------------------------------------------------------------------------

/** libzip where it is known to be loaded: an archive is open, or ZorvGetZipLibrary answered it. */
const ZipLibrary& loadedZip() { return *ZorvGetZipLibrary(); }

std::string zipErrorText(int code) {
    const ZipLibrary& zip = loadedZip();
    zip_error_t error;
    zip.zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini, which may free the text that belongs to the error.
    std::string text = zip.zip_error_strerror(&error);
    zip.zip_error_fini(&error);
    return text;
}

/** Writes the 22 bytes of a zip archive without entries (libzip leaves nothing for an archive it would
    leave empty). */
bool writeEmptyZip(IStream& stream) {
    // Static initialisation leaves the other 18 bytes zero, which in this record means no entries,
    // an empty directory and no comment.
    static const unsigned char endRecord[22] = {'P', 'K', 5, 6};
    return stream.write(endRecord, sizeof(endRecord)) == static_cast<std::int32_t>(sizeof(endRecord));
}

// Works in one of two modes, set by the constructor. For reading, archive is open and entries maps
// paths to indexes; for writing, archive stays null and pending collects the items. The methods
// test writable or archive to tell the modes apart, so an item queued for writing can be listed
// but not opened for reading.
class ZipPackage final : public PackageBase {
public:
    /** For reading: takes over archive. */
    ZipPackage(std::string location, zip_t* archive)
        : PackageBase(std::move(location), false), archive(archive) {}
    /** For writing. */
    explicit ZipPackage(std::string location) : PackageBase(std::move(location), true) {}

    /** Indexes the entries; false (with a warning) for an archive with too many of them. */
    bool indexEntries() {
        const ZipLibrary& zip = loadedZip();
        // libzip answers -1 for a null archive, which the test below turns down together with
        // counts that are too high.
        const zip_int64_t count = zip.zip_get_num_entries(archive, 0);
        if (count < 0 || count > kMaxZipEntries) {
            warn("Package \"%s\" has too many items!\n", location.c_str());
            return false;
        }
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip.zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            if (!name || !*name) continue;
            const std::string_view text(name);
            if (text.back() == '/') continue; // a folder entry
            // Entries are indexed by normal form, so "a/./b" and "a/b" in one archive are the same
            // item.
            std::string normal;
            if (!ZorvNormalizePackagePath(name, normal)) {
                warn("Left out the item \"%s\" of package \"%s\": its path leaves the package.\n", name,
                     location.c_str());
                continue;
            }
            entries.emplace(std::move(normal), static_cast<zip_uint64_t>(i)); // the first of a name wins
        }
        return true;
    }

    std::int32_t getFormat() const override { return kZipFormat; }
    bool isFolder() const override { return false; }

    IStream* openItem(const char* itemPath, std::int32_t mode) override {
        std::string normal;
        if (!ZorvNormalizePackagePath(itemPath, normal)) return nullptr;
        if (IFileSystem::isWriteMode(mode)) {
            if (!writable) return nullptr;
            // Every opening for writing starts from an empty buffer and queues another entry,
            // whatever the exact mode. When a path is queued twice, the later entry replaces the
            // earlier one while the archive is built.
            auto bytes = std::make_shared<std::string>();
            pending.push_back({normal, {}, {}, bytes});
            return new BufferStream(std::move(bytes), itemSizeLimit);
        }
        if (!archive) return nullptr;
        const auto entry = entries.find(normal);
        if (entry == entries.end()) return nullptr;
        auto bytes = std::make_shared<std::string>();
        // The whole item is unpacked before a stream is handed out, so damaged or oversized data
        // shows as null here rather than as a failing read later, and the stream does not need the
        // archive afterwards.
        if (!readEntry(entry->second, normal, *bytes)) return nullptr;
        return new BufferStream(std::move(bytes), 0);
    }

    bool itemExists(const char* itemPath) override {
        std::string normal;
        // False throughout for a package being written, even for queued items; countItems and
        // getItemPath show those.
        return archive && ZorvNormalizePackagePath(itemPath, normal) && entries.count(normal) > 0;
    }

    std::int32_t addItem(const char* itemPath, IArchiveSaveTask* task, IUnknown* options) override {
        ObjectRef<IArchiveSaveTask> held = adoptRef(task);
        std::string normal;
        if (!held || !writable || !ZorvNormalizePackagePath(itemPath, normal)) return 0;
        // Only queued: the task and its options are held until writePackage, so whatever the task
        // reads must still be available then.
        pending.push_back({std::move(normal), std::move(held), ObjectRef<IUnknown>(options), nullptr});
        return 1;
    }

    bool writePackage() override {
        if (!writable) return false;
        // Each call writes just what was queued since the last one. It does not add to an existing
        // file: with nothing queued, the file is replaced by an empty archive.
        std::vector<Pending> items;
        items.swap(pending); // the tasks go with this call, whatever happens
        for (Pending& item : items) {
            // These items came from openItem, and their buffer holds whatever has been written
            // through the stream so far.
            if (item.bytes) continue;
            item.bytes = std::make_shared<std::string>();
            const ObjectRef<IStream> stream = makeRef<BufferStream>(item.bytes, itemSizeLimit);
            // All tasks run before the file is touched, so a failing one leaves an existing
            // package as it was. The item limit applies here as well, since a write that would
            // pass it fails.
            if (item.task->writeItem(*stream, nullptr) != kResultOk) {
                warn("Could not write the item \"%s\" of package \"%s\"!\n", item.path.c_str(),
                     location.c_str());
                return false;
            }
            // Drops each task once its bytes are there, instead of holding them all while the
            // archive is built.
            item.task.reset();
        }
        return replaceFile(items);
    }

protected:
    ~ZipPackage() override {
        // Discarding closes the archive without writing anything. A package for writing has no
        // archive to close.
        if (archive) loadedZip().zip_discard(archive);
    }

private:
    struct Pending {
        std::string path;
        ObjectRef<IArchiveSaveTask> task;
        ObjectRef<IUnknown> options;
        std::shared_ptr<std::string> bytes; // null until the task has run
    };

    zip_t* archive = nullptr;
    std::map<std::string, zip_uint64_t> entries; // reading: normal path -> entry index
    std::vector<Pending> pending;                // writing, in the order of adding

    void listItems(std::vector<std::string>& out) override {
        out.clear();
        if (archive) {
            for (const auto& entry : entries)
                out.push_back(entry.first);
            return;
        }
        for (const Pending& item : pending)
            out.push_back(item.path);
        // The queue may hold a path twice; unique removes only neighbours, so sorting has to come
        // first.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    bool readEntry(zip_uint64_t index, const std::string& path, std::string& out) {
        const ZipLibrary& zip = loadedZip();
        zip_stat_t info;
        zip.zip_stat_init(&info);
        if (zip.zip_stat_index(archive, index, 0, &info) != 0) {
            warn("Cannot read the item \"%s\" of package \"%s\"!\n", path.c_str(), location.c_str());
            return false;
        }
        const bool sizeKnown = (info.valid & ZIP_STAT_SIZE) != 0;
        // Turns down an item by its declared size before anything is unpacked. The check in the
        // loop is still needed for a size that is absent or too small.
        if (sizeKnown && info.size > static_cast<zip_uint64_t>(itemSizeLimit)) {
            warn("The item \"%s\" of package \"%s\" is too large!\n", path.c_str(), location.c_str());
            return false;
        }
        zip_file_t* file = zip.zip_fopen_index(archive, index, 0);
        if (!file) {
            warn("Cannot read the item \"%s\" of package \"%s\": %s\n", path.c_str(), location.c_str(),
                 zip.zip_strerror(archive));
            return false;
        }
        // The declared size may lie: memory is reserved modestly and reading stops past the limit.
        if (sizeKnown) out.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(info.size, 1 << 20)));
        const std::unique_ptr<char[]> block = makeCopyBlock();
        bool ok = true;
        for (;;) {
            const zip_int64_t got = zip.zip_fread(file, block.get(), kCopyBlock);
            if (got < 0) {
                warn("Cannot read the item \"%s\" of package \"%s\": %s\n", path.c_str(), location.c_str(),
                     zip.zip_file_strerror(file));
                ok = false;
                break;
            }
            if (got == 0) break;
            // Checked before appending, so out never grows past the limit: with a limit of 100000,
            // a second full block would make 131072 and is refused while 65536 bytes are held.
            if (static_cast<std::int64_t>(out.size()) + got > itemSizeLimit) {
                warn("The item \"%s\" of package \"%s\" is too large!\n", path.c_str(), location.c_str());
                ok = false;
                break;
            }
            out.append(block.get(), static_cast<std::size_t>(got));
        }
        // The file is closed in every case, since the call comes first in the condition; ok only
        // keeps a second warning from following the first.
        if (zip.zip_fclose(file) != 0 && ok) {
            warn("The item \"%s\" of package \"%s\" is damaged!\n", path.c_str(), location.c_str());
            ok = false;
        }
        // Catches an entry that ends early, or runs on, without libzip reporting an error.
        if (ok && sizeKnown && out.size() != info.size) {
            warn("The item \"%s\" of package \"%s\" is damaged!\n", path.c_str(), location.c_str());
            ok = false;
        }
        // Partial data is never left for the caller.
        if (!ok) out.clear();
        return ok;
    }

    /** Builds the archive in memory and replaces the package's file with it through the safe save, whose
        temporary files a later save cleans up should this process die halfway. */
    bool replaceFile(const std::vector<Pending>& items) {
        // Checked before the save, so that the warning can name the actual cause.
        if (isFolderPath(location)) {
            warn("Cannot write package \"%s\": a folder is in the way!\n", location.c_str());
            return false;
        }
        // The library is needed only when there are entries, because the empty archive is written
        // by hand. Passing this test is also what allows writeArchive and its helpers to use
        // loadedZip.
        if (!items.empty() && !ZorvGetZipLibrary()) {
            warn("Cannot write package \"%s\": %s\n", location.c_str(), ZorvGetZipLibraryError());
            return false;
        }
        const bool ok = ZorvSaveFileSafely(location.c_str(), [&](IStream& stream) {
            return items.empty() ? writeEmptyZip(stream) : writeArchive(stream, items);
        });
        if (!ok) warn("Cannot write package \"%s\"!\n", location.c_str());
        return ok;
    }

    static bool writeArchive(IStream& stream, const std::vector<Pending>& items) {
        const ZipLibrary& zip = loadedZip();
        zip_error_t error;
        zip.zip_error_init(&error);
        // A source with no bytes yet; libzip builds the archive in it, in memory.
        zip_source_t* buffer = zip.zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_t* output = buffer ? zip.zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
        zip.zip_error_fini(&error);
        if (!output) {
            // libzip takes over the source only when opening succeeds, so after a failure it has
            // to be freed here.
            if (buffer) zip.zip_source_free(buffer);
            return false;
        }
        // Adds a reference of our own. Closing or discarding the archive drops the archive's
        // reference, and zip_source_free at the end drops this one.
        zip.zip_source_keep(buffer); // the bytes are read from it after the archive is closed
        bool ok = addItems(output, items);
        if (ok && zip.zip_close(output) != 0) ok = false;
        // A failed zip_close leaves the archive open, so it must be discarded as well; after a
        // successful close output is gone and may not be touched.
        if (!ok) zip.zip_discard(output);
        // Only now does the source hold the finished archive, because zip_close is what writes it.
        ok = ok && copySource(buffer, stream);
        zip.zip_source_free(buffer);
        return ok;
    }

    static bool addItems(zip_t* output, const std::vector<Pending>& items) {
        const ZipLibrary& zip = loadedZip();
        for (const Pending& item : items) {
            // The final 0 tells libzip not to free the bytes. It refers to them without copying
            // and reads them in zip_close, so the items must stay alive and unchanged until then.
            zip_source_t* source = zip.zip_source_buffer(output, item.bytes->data(), item.bytes->size(), 0);
            if (!source) return false;
            // On success the archive owns the source, on failure it is still ours to free. The
            // overwrite flag lets the last of several entries with one path win; the UTF-8 flag
            // declares how the name is encoded.
            if (zip.zip_file_add(output, item.path.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) <
                0) {
                zip.zip_source_free(source);
                return false;
            }
        }
        return true;
    }

    static bool copySource(zip_source_t* source, IStream& stream) {
        const ZipLibrary& zip = loadedZip();
        if (zip.zip_source_open(source) != 0) return false;
        const std::unique_ptr<char[]> block = makeCopyBlock();
        bool ok = true;
        for (;;) {
            const zip_int64_t got = zip.zip_source_read(source, block.get(), kCopyBlock);
            if (got <= 0) {
                // Zero is the end of the data and a negative count is an error, so only zero
                // counts as success.
                ok = got == 0;
                break;
            }
            // The cast cannot overflow, as a read gives one block of 64 KB at most. A short write
            // fails the whole save.
            if (stream.write(block.get(), static_cast<std::int32_t>(got)) != static_cast<std::int32_t>(got)) {
                ok = false;
                break;
            }
        }
        zip.zip_source_close(source);
        return ok;
    }
};

} // namespace

bool ZorvNormalizePackagePath(const char* path, std::string& out) {
    // Cleared first, so out is empty after every refusal. For the same reason path must not point
    // into out.
    out.clear();
    if (!path || !*path) return false;
    const std::string_view text(path);
    if (text.front() == '/' || text.find('\\') != std::string_view::npos) return false;

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        const std::string_view part =
            text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty part comes from a doubled slash or one at the end, so "a//b" and "a/" are
        // refused rather than tidied up.
        if (part.empty()) return false;
        if (part == "..") {
            // Each ".." removes the part before it: "a/./b/../c" becomes "a/c", while "a/../../b"
            // has nothing left to remove at the second one and is refused. This works on the text
            // alone; links on disk are the business of staysBelow.
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // A path such as "a/.." or "." names the package itself, which is no item.
    if (parts.empty()) return false;
    // Checked on the normal form, so that "./C:" or "x/../C:" cannot become a drive prefix.
    const std::string_view first = parts.front();
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // Only the first part can act as a drive prefix, so "C:/x" and "c:x" are refused but "a/C:" is
    // allowed.
    if (first.size() >= 2 && isLetter(first[0]) && first[1] == ':') return false;
    for (const std::string_view part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return true;
}

bool ZorvCopyStream(IStream& source, IStream& destination, IUnknown*, std::int64_t length) {
    std::vector<char> block(kCopyBlock);
    std::int64_t left = length;
    // A negative length copies to the end of the source. A length of 0 copies nothing and
    // succeeds.
    while (length < 0 || left > 0) {
        // For a length of 100000 the first read asks for 65536 bytes and, if they all come, the
        // second for the remaining 34464.
        const std::int32_t wanted = static_cast<std::int32_t>(
            length < 0 ? block.size()
                       : std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
        const std::int32_t got = source.read(block.data(), wanted);
        if (got < 0) return false;
        // Reaching the end is success only without a given length; with one, the source was too
        // short. Blocks copied before a failure stay in the destination.
        if (got == 0) return length < 0;
        if (destination.write(block.data(), got) != got) return false;
        left -= got;
    }
    return true;
}

IPackage* ZorvOpenPackage(const char* path) {
    if (!path || !*path) return nullptr;
    const std::string location = trimmed(path);
    // One open tells what the path names and hands a file to libzip as it is: a stat of the path and
    // libzip's own look-up were two more walks of the path per package. A path that does not open is
    // told apart by its stat, so its message stays the one it was. Not blocking: a pipe answers at once.
    int file = ::open(location.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // May be called repeatedly: the descriptor is set to -1 after closing, so it is never closed
    // twice.
    const auto closeFile = [&file] {
        if (file >= 0) ::close(file);
        file = -1;
    };
    struct stat info;
    // A file that exists but may not be read gets past this test through stat and reaches zip_open
    // further down, where libzip supplies the reason for the warning.
    if (file >= 0 ? ::fstat(file, &info) != 0 : ::stat(location.c_str(), &info) != 0) {
        closeFile();
        warn("Cannot open package \"%s\": it does not exist!\n", location.c_str());
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        closeFile();
        std::error_code error;
        // The canonical form is fixed here once and serves as the reference for all later checks
        // of item paths.
        const std::string root = std::filesystem::canonical(location, error).string();
        if (error) {
            warn("Cannot open package \"%s\"!\n", location.c_str());
            return nullptr;
        }
        return new FolderPackage(location, root, false);
    }
    // Pipes, devices and sockets end here; libzip needs a regular file it can seek in.
    if (!S_ISREG(info.st_mode)) {
        closeFile();
        warn("Cannot open package \"%s\": it is no file!\n", location.c_str());
        return nullptr;
    }
    const ZipLibrary* zip = ZorvGetZipLibrary();
    if (!zip) {
        closeFile();
        warn("Cannot open package \"%s\": %s\n", location.c_str(), ZorvGetZipLibraryError());
        return nullptr;
    }
    int code = 0;
    // The central directory is read; each item's own header is checked when the item is read, and its
    // data against its checksum, so a whole-file consistency pass on every open is not needed. The file
    // goes to libzip as a stream of its own (zip_fdopen would keep a copy of it that a started program
    // inherits); the stream, and with it the file, is closed with the archive.
    zip_t* archive = nullptr;
    if (FILE* handle = file >= 0 ? ::fdopen(file, "rb") : nullptr) {
        file = -1; // the stream's now
        zip_error_t error;
        zip->zip_error_init(&error);
        // Ownership moves along with each success: from the descriptor to the stream, from there
        // to the source and finally to the archive. Whoever holds the file when a step fails has
        // to close it, hence fclose without a source and zip_source_free without an archive.
        zip_source_t* source = zip->zip_source_filep_create(handle, 0, -1, &error);
        if (!source)
            std::fclose(handle);
        else if (!(archive = zip->zip_open_from_source(source, ZIP_RDONLY, &error)))
            zip->zip_source_free(source);
        // Read before the error is released; zipErrorText turns it back into words for the
        // warning.
        code = zip->zip_error_code_zip(&error);
        zip->zip_error_fini(&error);
    } else {
        closeFile();
        archive = zip->zip_open(location.c_str(), ZIP_RDONLY, &code);
    }
    if (!archive) {
        closeFile();
        warn("Cannot open package \"%s\": %s\n", location.c_str(), zipErrorText(code).c_str());
        return nullptr;
    }
    ObjectRef<ZipPackage> package = makeRef<ZipPackage>(location, archive);
    // Dropping the reference on failure destroys the package, which discards the archive and
    // closes the file.
    if (!package->indexEntries()) return nullptr;
    // Hands the reference to the caller, who has to release it.
    return package.detach();
}

IPackage* ZorvCreatePackage(const char* path, std::int32_t format) {
    if (!path || !*path) return nullptr;
    const std::string location = trimmed(path);
    if (format == IPackage::kFolderFormat) {
        // A folder package exists on disk from here on, even if nothing is ever added to it.
        if (!ZorvGetFileSystem().createFolder(location.c_str()) || !isFolderPath(location)) return nullptr;
        std::error_code error;
        const std::string root = std::filesystem::canonical(location, error).string();
        if (error) return nullptr;
        return new FolderPackage(location, root, true);
    }
    if (format == IPackage::kZipFormat) {
        if (isFolderPath(location)) return nullptr;
        // Nothing is written yet: the file first appears, or is replaced, in writePackage, and a
        // package released without that call leaves the disk as it was.
        return new ZipPackage(location);
    }
    return nullptr;
}

} // namespace tz
