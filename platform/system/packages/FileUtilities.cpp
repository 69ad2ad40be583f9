/*
 * Provides three independent helpers for package code: a free item name inside a package, a
 * growable memory stream with a bounded copy into it, and a text that identifies a folder on disk.
 * The memory stream keeps its bytes in a vector and leaves the rules for reading, writing and
 * seeking to the shared byte cursor functions, which move its position. The unique path is found
 * by listing the package and trying names against that listing.
 */
#include "platform/system/packages/FileUtilities.h"

#include "platform/base/Counted.h"
#include "platform/system/core/ByteCursor.h"
#include "platform/system/files/FileSystemRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace tz {
namespace {

/** Bytes in memory with a position; writes past the end grow it up to the limit of a memory stream. */
class MemoryStream final : public Counted<IMemoryStream, IStream> {
public:
    std::int32_t read(void* destination, std::int32_t count) override {
        return bytecursor::read(bytes, position, destination, count);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        return bytecursor::write(bytes, position, source, count, kMaxSize);
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        return bytecursor::seek(bytes.size(), position, offset, mode);
    }

    // The pointer is good only until a write, setSize or allocate, any of which may move the
    // bytes.
    void* getBuffer() override { return bytes.empty() ? nullptr : bytes.data(); }
    std::int32_t getSize() const override { return static_cast<std::int32_t>(bytes.size()); }
    bool setSize(std::int32_t size) override {
        if (size < 0) return false;
        bytes.resize(static_cast<std::size_t>(size));
        // Shrinking pulls the position back to the new end; growing fills with zeros and leaves it
        // where it was.
        position = std::min(position, bytes.size());
        return true;
    }
    bool allocate(std::int32_t capacity) override {
        if (capacity < 0) return false;
        bytes.reserve(static_cast<std::size_t>(capacity));
        return true;
    }

    // Sizes are answered as 32-bit integers, so no write may grow the stream beyond what one can
    // hold.
    static constexpr std::size_t kMaxSize =
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

private:
    ~MemoryStream() override = default;

    std::vector<char> bytes;
    std::size_t position = 0;
};

} // namespace

std::string ZorvMakeUniquePackageItemPath(IPackage& package, const char* itemPath) {
    std::string normal;
    if (!ZorvNormalizePackagePath(itemPath, normal)) return {};
    const std::size_t slash = normal.rfind('/');
    // The folder keeps its slash: "a/b/c.txt" splits into "a/b/" and "c.txt", and a path without a
    // slash has an empty folder that matches every item.
    const std::string folder = slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    const std::string name = normal.substr(folder.size());

    // The names used in that folder: items in it, and the first component of items below it.
    std::set<std::string> taken;
    // Must come before getItemPath, which reads the listing that this call refreshes.
    const std::int32_t count = package.countItems();
    std::string item;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!package.getItemPath(i, item) || item.compare(0, folder.size(), folder) != 0) continue;
        const std::string rest = item.substr(folder.size());
        // With the folder "a/", the item "a/d/e.txt" takes the name "d".
        taken.insert(rest.substr(0, rest.find('/')));
    }
    const std::string unique =
        ZorvMakeUniqueName(name.c_str(), false, false, [&](const std::string& candidate) {
            // A zip package being written answers false from itemExists even for queued items;
            // those are caught by the listing.
            return taken.count(candidate) > 0 || package.itemExists((folder + candidate).c_str());
        });
    return folder + unique;
}

ObjectRef<IMemoryStream> ZorvCreateMemoryStream() { return makeRef<MemoryStream>(); }

ObjectRef<IMemoryStream> ZorvCopyToMemoryStream(IStream& source, std::int64_t limit) {
    limit = std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(MemoryStream::kMaxSize));
    ObjectRef<IMemoryStream> copy = ZorvCreateMemoryStream();
    std::vector<char> block(64 * 1024);
    std::int64_t total = 0;
    for (;;) {
        // One byte past the limit tells a source that is too large from one that fits exactly.
        const std::int64_t room = limit + 1 - total;
        const auto wanted =
            static_cast<std::int32_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(block.size())));
        const std::int32_t got = source.read(block.data(), wanted);
        if (got < 0) return {};
        if (got == 0) break;
        // With a limit of 10 the first read asks for 11 bytes. Getting 10 leaves room for one
        // more, and the next read's 0 ends the copy; getting 11 refuses it.
        total += got;
        if (total > limit) return {};
        if (copy->write(block.data(), got) != got) return {};
    }
    copy->seek(0, IStream::kSeekSet);
    return copy;
}

std::string ZorvGetFolderIdentity(const char* path) {
    struct stat info;
    if (!path || path[0] != '/' || ::stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return std::string();
    // A node number is unique only within its device, so both are needed. The colon keeps 1 and 23
    // apart from 12 and 3.
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

} // namespace tz
