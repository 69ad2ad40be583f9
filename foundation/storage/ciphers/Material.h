// Material: a block of bytes (keys, tokens, other binary values) kept in attribute lists and documents as
// reversible text; RawMaterial: the same block stored as the bare bytes.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/StorableObject.h"

#include <cstdint>

namespace tz {

/** The bytes are often secret. So the text form that objects show (toString of every object, and so
    anything printed or logged) only tells the size, and equality compares the bytes themselves. Only
    the explicit persistent text (toPersistentString, the "material" attribute) carries the bytes, as
    base64. The bytes are wiped when the object goes. */
class Material : public StorableObject {
    DECLARE_CLASS(Material, StorableObject)
public:
    Material() = default;
    Material(const void* data, std::int32_t size) { setData(data, size); }
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    ~Material() override;

    const void* getData() const { return bytes.getBuffer(); }
    std::int32_t getSize() const { return bytes.getSize(); }
    /** Replaces the bytes; false (and the bytes empty) when memory runs out or size is negative. */
    bool setData(const void* data, std::int32_t size);
    /** Empties the bytes. */
    void clear();

    /** Empties the bytes, then decodes the persistent text (white space around it ignored; length -1:
        to the terminator). False for text that is not a valid encoding; the bytes then hold what was
        decoded before the fault. */
    bool assignText(const char* text, std::int32_t length = -1);
    /** assignText of the text in ASCII (any other character makes it fail). */
    bool fromString(const String& text);
    /** The bytes in the persistent text encoding; empty when encoding fails. This carries the bytes: it
        is for storage and transfer, never for display or logs. */
    String toPersistentString() const;

    /** Empties the bytes, then copies the whole rest of the stream into them; false when memory ran out. */
    [[nodiscard]] bool copyFromStream(IStream& stream);

    Object* clone() const override;
    /** Another material (or raw material): the same bytes. Anything else: only itself. */
    bool equals(const Object& other) const override;
    /** "material" read back through fromString; always true. */
    bool load(const Storage& storage) override;
    /** "material" as toPersistentString; always true. */
    bool save(const Storage& storage) const override;
    /** "[material: 32 bytes]": never the bytes. */
    bool toString(String& text) const override;
    /** From the bytes' hash (seed 0), its low 31 bits, modulo size; 0 when size is not positive. */
    std::int32_t getHashCode(std::int32_t size) const override;

protected:
    /** The stored document ("CryptoMaterial" holding "material") creates nothing but plain data. */
    const ClassFilter* getClassFilter() const override;

    MemoryStreamBuffer bytes;
};

/** Saved to and loaded from a stream as the bare bytes; in attribute lists like any material. */
class RawMaterial : public Material {
    DECLARE_CLASS(RawMaterial, Material)
public:
    RawMaterial() = default;
    RawMaterial(const void* data, std::int32_t size) : Material(data, size) {}
    RawMaterial(const RawMaterial& other) : Material(other) {}

    /** False: the bare bytes are of no particular file type. */
    bool getFormat(FileType& format) const override;
    /** Writes all bytes; false when the stream took fewer. */
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** The stream's whole rest becomes the bytes; false when memory ran out. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;

    Object* clone() const override;
};

} // namespace tz
