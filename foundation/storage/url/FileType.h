// FileType: a kind of file (description, extension, MIME type), and Boxed::FileType, the same as a counted,
// scriptable object.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"

#include <cstdint>

namespace tz {

struct FileTypeRecord;

class FileType {
public:
    FileType() = default;
    /** From ASCII C strings; null or empty gives the empty text. */
    FileType(const char* description, const char* extension, const char* mimeType);
    FileType(const String& description, const String& extension, const String& mimeType);

    FileType& assign(const FileType& other) { return *this = other; }
    void clear();

    const String& getDescription() const { return description; }
    const String& getExtension() const { return extension; }
    const String& getMimeType() const { return mimeType; }
    void setDescription(const String& text) { description = text; }
    void setExtension(const String& text) { extension = text; }
    void setMimeType(const String& text) { mimeType = text; }

    /** All three texts empty. */
    bool isEmpty() const { return description.isEmpty() && extension.isEmpty() && mimeType.isEmpty(); }
    /** Whether the extensions are equal without regard to case (what lists of types compare). */
    bool isSameType(const FileType& other) const;

    // The file-type registry of the system library.
    /** A predefined type by number (IFileTypeRegistry::kPlainText, ...); the empty type when unknown. */
    static FileType predefined(std::int32_t number);
    /** The type registered for an extension; false (out untouched) when none is. */
    static bool fromExtension(const String& extension, FileType& out);
    /** The first type registered with a MIME type; false (out untouched) when none is. */
    static bool fromMimeType(const String& mimeType, FileType& out);
    /** Registers this type for its extension; false when the extension is empty or already known. */
    bool registerType() const;
    /** The type of a registry record (UTF-8 texts). */
    static FileType fromRecord(const FileTypeRecord& record);

private:
    // Declared in this order so that the MIME type goes first and the description last.
    String description;
    String extension;
    String mimeType;
};

namespace Boxed {

// Boxed::String and Boxed::Variant hide the value types here, so those are written in full.

/** A FileType as an object: equal when the extensions are, without regard to case. */
class FileType : public Object {
    DECLARE_CLASS(FileType, Object)
public:
    FileType() = default;
    explicit FileType(const ::tz::FileType& value) : value(value) {}
    FileType(const FileType& other) : Object(), value(other.value) {}

    const ::tz::FileType& getValue() const { return value; }
    void setValue(const ::tz::FileType& newValue) { value = newValue; }

    Object* clone() const override;
    bool equals(const Object& other) const override;
    /** "description", "extension" and "mimeType"; each missing one gives the empty text. True. */
    bool load(const Storage& storage) override;
    /** The same keys, each written only when not empty. True. */
    bool save(const Storage& storage) const override;
    /** The description. */
    bool toString(::tz::String& text) const override;
    /** The text hash of the extension, low 31 bits, modulo size. */
    std::int32_t getHashCode(std::int32_t size) const override;

    /** "description", "extension" and "mimetype", as strings; none can be set. */
    bool getProperty(::tz::Variant& result, const char* name) const override;

private:
    ::tz::FileType value;
};

} // namespace Boxed
} // namespace tz
