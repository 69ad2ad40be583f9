// The file-type registry: the kinds of files the system knows, found by extension, MIME type, location
// or predefined number, and the types that parts of the program register at start-up.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>
#include <string>

namespace tz {

/** A kind of file as the registry hands it out: UTF-8 texts, never null, valid until the process ends. */
struct FileTypeRecord {
    const char* description;
    const char* extension; // without the leading "."
    const char* mimeType;
};

/** Sorts kinds of files into the categories that lists of found files group them by. */
class IFileTypeCategories : public IUnknown {
public:
    static constexpr UID iid{0x5DE43D8A, 0xDC6E, 0x4CFA, 0xBD, 0xA5, 0x91, 0xDF, 0x08, 0x8B, 0xE4, 0x24};

    /** The category title of type (UTF-8) in category; false, category untouched, when it has none. */
    virtual bool getCategory(std::string& category, const FileTypeRecord& type) = 0;

protected:
    ~IFileTypeCategories() = default;
};

class IFileTypeRegistry {
public:
    /** The types every registry has, by number. */
    enum PredefinedType : std::int32_t {
        kEmptyType = 0,        // no description, extension or MIME type
        kPlainText = 1,        // "txt", "text/plain"
        kStoredObject = 2,     // documents of the XML attribute archive: "xml", "text/xml"
        kHtmlDocument = 3,     // "html", "text/html"
        kJsonStoredObject = 12 // documents of the JSON attribute archive: "json", "application/json"
    };

    /** A predefined type; false for a number that names none. */
    virtual bool getFileTypeByNumber(std::int32_t number, FileTypeRecord& out) const = 0;
    /** The type registered for an extension, ASCII letters compared without regard to case; false when none
        or the extension is empty. */
    virtual bool getFileTypeByExtension(const char* extension, FileTypeRecord& out) const = 0;
    /** The first type registered with a MIME type, compared without regard to ASCII case. */
    virtual bool getFileTypeByMimeType(const char* mimeType, FileTypeRecord& out) const = 0;
    /** The type of a location's path ("a/b/song.wav"): by the extension of its last component. */
    virtual bool getFileTypeOfPath(const char* path, FileTypeRecord& out) const = 0;

    /** Adds a type (the texts are copied). False when the extension is empty, already registered (the
        first registration stays), or a text is not valid UTF-8. */
    virtual bool registerFileType(const FileTypeRecord& type) = 0;
    /** Forgets a registered type; the predefined ones stay. Records handed out earlier stay readable. */
    virtual bool unregisterFileType(const char* extension) = 0;

    /** The face that sorts types into categories (retained), or null: there is none until a host that
        sorts its types sets one. */
    virtual IFileTypeCategories* getCategories() const = 0;
    /** Sets (retained) or, with null, removes the categorizing face; later asks get the new one. */
    virtual void setCategories(IFileTypeCategories* categories) = 0;

protected:
    ~IFileTypeRegistry() = default;
};

/** The process-wide registry; safe to use from any thread. */
IFileTypeRegistry& ZorvGetFileTypeRegistry();

} // namespace tz
