/*
 * Keeps what is known about one file as values fixed at construction, so the getters answer
 * without going back to the disk. describeFile is the step that asks the file system; type, and a
 * title that was not given, are worked out from the file name on request.
 */
#include "foundation/storage/files/FileDescriptor.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/files/FileSystem.h"

namespace tz {

DEFINE_CLASS(FileDescriptor, Object, "FileDescriptor");
CLASS_INITIALIZER(FileDescriptor) = ClassDescription::Initializer(FileDescriptor::typeInfo).done();

FileDescriptor::FileDescriptor(const String& fileName) : fileName(fileName) {}

FileDescriptor::FileDescriptor(const String& fileName, const String& title, std::int64_t fileSize,
                               const DateTime& fileTime, IAttributes* metaInfo)
    : fileName(fileName), title(title), fileSize(fileSize), fileTime(fileTime), metaInfo(metaInfo) {}

// A copy shares the meta information object with its source.
FileDescriptor::FileDescriptor(const FileDescriptor& other)
    : Implements(), fileName(other.fileName), title(other.title), fileSize(other.fileSize),
      fileTime(other.fileTime), metaInfo(other.metaInfo) {}

FileDescriptor::~FileDescriptor() = default;

FileDescriptor* FileDescriptor::describeFile(const Url& location) {
    std::string path;
    FileInfo info;
    // toFilePath has to come first, since it fills the path that getFileInfo looks up. The title
    // is left empty below, so getTitle derives one from the name.
    if (!toFilePath(location, path) || !ZorvGetFileSystem().getFileInfo(path.c_str(), info)) return nullptr;
    const FileTime& m = info.modified;
    const DateTime time(m.year, m.month, m.day, m.hour, m.minute, m.second, m.millisecond);
    return new FileDescriptor(String::fromUTF8(info.name), String(), info.size, time);
}

bool FileDescriptor::isNoTime(const DateTime& time) {
    constexpr std::int64_t kNoTime = 61035465600; // 1900-01-01 00:00:00 in the count below
    // Every month counts as 31 days and a year as 372, so this is no calendar count, only a number
    // that differs for each valid date. For 1900-01-01: 706800 + 31 + 1 - 403 = 706429 days, times
    // 86400 gives 61035465600.
    const std::int64_t days = std::int64_t{time.year} * 372 + std::int64_t{time.month} * 31 + time.day - 403;
    const std::int64_t seconds =
        days * 86400 + std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 + time.second;
    return seconds == kNoTime;
}

Object* FileDescriptor::clone() const { return new FileDescriptor(*this); }

bool FileDescriptor::getTitle(String& out) const {
    if (!title.isEmpty()) {
        out = title;
    } else {
        // "take.1.wav" has its last dot at 6 and gives "take.1"; ".profile" has it at 0 and stays
        // whole.
        const std::int32_t dot = fileName.find(String("."), true, true);
        out = dot > 0 ? fileName.subString(0, dot) : fileName;
    }
    return !out.isEmpty();
}

bool FileDescriptor::getFileName(String& out) const {
    out = fileName;
    return true;
}

bool FileDescriptor::getFileType(FileType& out) const {
    const std::int32_t dot = fileName.find(String("."), true, true);
    if (dot < 0) return false;
    const String extension = fileName.subString(dot + 1);
    // A name ending in a dot, such as "notes.", counts as having no extension.
    if (extension.isEmpty()) return false;
    if (!FileType::fromExtension(extension, out)) out = FileType(String(), extension, String());
    return true;
}

bool FileDescriptor::getFileSize(std::int64_t& out) const {
    if (fileSize < 0) return false;
    out = fileSize;
    return true;
}

bool FileDescriptor::getFileTime(DateTime& out) const {
    out = fileTime;
    return !isNoTime(fileTime);
}

bool FileDescriptor::getMetaInfo(IAttributes& list) const {
    if (!metaInfo) return false;
    list.copyFrom(*metaInfo);
    return true;
}

} // namespace tz
