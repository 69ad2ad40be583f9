// StorableObject: the base of objects kept as documents of their own (a file, a package item, a resource),
// saved and loaded through a stream; XML by default, JsonStorableObject for JSON.
#pragma once

#include "foundation/objects/core/Object.h"

namespace tz {

class ClassFilter;
class FileType;
class IStream;
class Url;

/** A document object: its file type, and its saving to and loading from a stream. */
class IStorable : public IUnknown {
public:
    static constexpr UID iid{0xB131B242, 0xBFF4, 0x446F, 0x96, 0xE4, 0xEC, 0x19, 0xDF, 0xAD, 0x11, 0xE6};

    /** Fills in the document's file type. */
    virtual bool getFormat(FileType& format) const = 0;
    /** Writes the whole document from the stream's position. */
    [[nodiscard]] virtual bool saveToStream(IStream& stream) const = 0;
    /** Reads the document from the stream's position. */
    [[nodiscard]] virtual bool loadFromStream(IStream& stream) = 0;

protected:
    ~IStorable() = default;
};

/** Saves its Object state as one XML record named after its class (the persistent name when there is
    one). Subclasses with another document form override the three IStorable operations; subclasses with
    state override clone. Script methods "saveToFile" and "loadFromFile" take a Url object. */
class StorableObject : public Implements<Object, IStorable> {
    DECLARE_CLASS(StorableObject, Object)
public:
    StorableObject() = default;
    StorableObject(const StorableObject&) : Implements() {}
    StorableObject& operator=(const StorableObject&) = delete;

    /** A new, empty object of this class: the base carries no state. */
    Object* clone() const override;

    /** The stored-object document type; true. */
    bool getFormat(FileType& format) const override;
    /** The Object state through the XML archive; false when save refuses or the archive fails. */
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** One XML record named after the class; false for a record of another name or a broken document. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;

    /** Replaces the file safely: the document goes into a temporary file beside it, which replaces the old
        file only when the whole document was written, so a failed save answers false and leaves the old
        file as it was. */
    [[nodiscard]] bool saveToFile(const Url& location) const;
    /** Loads from the file; false when it cannot be opened or the document does not load. */
    [[nodiscard]] bool loadFromFile(const Url& location);

    /** "saveToFile" and "loadFromFile" (a Url object): a bool result, false for any other argument. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

protected:
    /** The classes a loaded document may create; null (the default) allows every listed class.
        Subclasses that read documents from outside name what they expect. */
    virtual const ClassFilter* getClassFilter() const { return nullptr; }
};

/** The same document in JSON: the Object state as the top-level object. */
class JsonStorableObject : public StorableObject {
    DECLARE_CLASS(JsonStorableObject, StorableObject)
public:
    JsonStorableObject() = default;
    JsonStorableObject(const JsonStorableObject& other) : StorableObject(other) {}

    Object* clone() const override;

    /** The JSON stored-object document type; true. */
    bool getFormat(FileType& format) const override;
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** Any JSON object loads; its entries go to the Object's load. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;
};

} // namespace tz
