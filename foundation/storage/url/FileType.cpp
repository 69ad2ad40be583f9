/*
 * Converts between the file-type registry's plain UTF-8 records and String-based values, and wraps
 * such a value in an object that can be compared, hashed, stored and read by property name.
 * Lookups fill a record and pass it through fromRecord, which keeps the last result per thread;
 * registerType goes the other way. The boxed class holds one value and builds equals and
 * getHashCode on the extension alone, so those two must change together.
 */
#include "foundation/storage/url/FileType.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/files/FileTypes.h"

#include <cstring>
#include <string>
#include <string_view>

namespace tz {

// ---- FileType ----------------------------------------------------------------------------------------

FileType::FileType(const char* description, const char* extension, const char* mimeType)
    : description(description), extension(extension), mimeType(mimeType) {}

FileType::FileType(const String& description, const String& extension, const String& mimeType)
    : description(description), extension(extension), mimeType(mimeType) {}

void FileType::clear() {
    description.clear();
    extension.clear();
    mimeType.clear();
}

// Description and MIME type play no part: "txt" and "TXT" match even when their other texts
// differ, and so do two types without an extension.
bool FileType::isSameType(const FileType& other) const {
    return extension.compare(other.extension, IString::kIgnoreCase) == 0;
}

namespace {

/** The type last made from a record on this thread, known by the record's texts: the files met in a row
    (a folder listed, a query's presets) are mostly of one type, whose texts are then made once. */
struct LastRecordType {
    std::string description;
    std::string extension;
    std::string mimeType;
    FileType type;
};

// A string_view must not be built from a null pointer, so a null text becomes an empty view and
// later compares equal to an empty one.
std::string_view textOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

} // namespace

FileType FileType::fromRecord(const FileTypeRecord& record) {
    // One entry per thread, so no lock is needed. It starts with empty texts and an empty type,
    // which already is the right answer for a record whose texts are all null or empty.
    thread_local LastRecordType last;
    const std::string_view description = textOf(record.description);
    const std::string_view extension = textOf(record.extension);
    const std::string_view mimeType = textOf(record.mimeType);
    // All three texts must match, byte for byte: a record with the same extension but another
    // description is made anew and replaces the entry.
    if (extension == last.extension && mimeType == last.mimeType && description == last.description)
        return last.type;
    FileType made(String::fromUTF8(description), String::fromUTF8(extension), String::fromUTF8(mimeType));
    // The texts are copied because the views only point into the record's memory, which need not
    // outlive this call.
    last.description = description;
    last.extension = extension;
    last.mimeType = mimeType;
    last.type = made;
    return made;
}

FileType FileType::predefined(std::int32_t number) {
    FileTypeRecord record{};
    if (!ZorvGetFileTypeRegistry().getFileTypeByNumber(number, record)) return FileType();
    return fromRecord(record);
}

bool FileType::fromExtension(const String& extension, FileType& out) {
    FileTypeRecord record{};
    // The temporary UTF-8 string lives until the call has returned, so its pointer is good for the
    // lookup. out is assigned only after success.
    if (!ZorvGetFileTypeRegistry().getFileTypeByExtension(extension.toUTF8().c_str(), record)) return false;
    out = fromRecord(record);
    return true;
}

bool FileType::fromMimeType(const String& mimeType, FileType& out) {
    FileTypeRecord record{};
    if (!ZorvGetFileTypeRegistry().getFileTypeByMimeType(mimeType.toUTF8().c_str(), record)) return false;
    out = fromRecord(record);
    return true;
}

bool FileType::registerType() const {
    const std::string utf8Description = description.toUTF8();
    const std::string utf8Extension = extension.toUTF8();
    const std::string utf8MimeType = mimeType.toUTF8();
    // The record carries bare pointers, so the three UTF-8 strings must live through the call.
    // Their order is description, extension, MIME type.
    return ZorvGetFileTypeRegistry().registerFileType(
        {utf8Description.c_str(), utf8Extension.c_str(), utf8MimeType.c_str()});
}

// ---- Boxed::FileType ---------------------------------------------------------------------------------

namespace {

// The names must match those getProperty compares; the null row ends the table.
const PropertyDefinition fileTypeProperties[] = {
    {"description", kTypeString, nullptr, nullptr},
    {"extension", kTypeString, nullptr, nullptr},
    {"mimetype", kTypeString, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

} // namespace

DEFINE_CLASS_PERSISTENT(Boxed::FileType, Object, "Boxed::FileType", "FileType");
CLASS_INITIALIZER(BoxedFileType) = ClassDescription::Initializer(Boxed::FileType::typeInfo)
                                       .classNamespace("Zorv")
                                       .properties(fileTypeProperties)
                                       .registerClass();

namespace Boxed {

// The copy constructor starts a fresh Object base and takes over only the value.
Object* FileType::clone() const { return new FileType(*this); }

bool FileType::equals(const Object& other) const {
    // The cast below is valid only after this check; objects of other classes get the base
    // comparison.
    if (!other.canCast(typeInfo)) return Object::equals(other);
    return value.isSameType(static_cast<const FileType&>(other).value);
}

bool FileType::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    // Scratch text shared by the three reads; each setter assigns its result before the next read.
    String text;
    value.setDescription(Attributes::readString(list, text, "description"));
    value.setExtension(Attributes::readString(list, text, "extension"));
    value.setMimeType(Attributes::readString(list, text, "mimeType"));
    return true;
}

bool FileType::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (!value.getDescription().isEmpty()) Attributes::setString(list, "description", value.getDescription());
    if (!value.getExtension().isEmpty()) Attributes::setString(list, "extension", value.getExtension());
    if (!value.getMimeType().isEmpty()) Attributes::setString(list, "mimeType", value.getMimeType());
    return true;
}

bool FileType::toString(String& text) const {
    text = value.getDescription();
    return true;
}

std::int32_t FileType::getHashCode(std::int32_t size) const {
    if (size <= 0) return 0;
    // Lower case first: equal objects (extensions equal without regard to case) must hash alike.
    String folded(value.getExtension());
    folded.toLowercase();
    // The top bit is dropped before the remainder, giving 0 to size - 1: hash 0x80000005 with size
    // 10 gives 5, where the unmasked value would give 3.
    return static_cast<std::int32_t>((folded.hash() & 0x7FFFFFFFu) % static_cast<std::uint32_t>(size));
}

bool FileType::getProperty(Variant& result, const char* name) const {
    if (!name) return false;
    if (std::strcmp(name, "description") == 0) {
        result.setStringShared(value.getDescription());
        return true;
    }
    if (std::strcmp(name, "extension") == 0) {
        result.setStringShared(value.getExtension());
        return true;
    }
    // Matching is case-sensitive: the property is "mimetype", while load and save use the key
    // "mimeType".
    if (std::strcmp(name, "mimetype") == 0) {
        result.setStringShared(value.getMimeType());
        return true;
    }
    return Object::getProperty(result, name);
}

} // namespace Boxed
} // namespace tz
