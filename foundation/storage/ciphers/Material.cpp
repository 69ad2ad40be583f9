#include "foundation/storage/ciphers/Material.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/archive/Archive.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/Identifiers.h"
#include "platform/text/DataTransformer.h"

#include <cstring>
#include <string>

namespace tz {
namespace {

// The reversible text that documents keep. The hexadecimal display form is not used: the object text form
// shows only the size, since the bytes are often secret.
constexpr const UID& kPersistentEncoding = kBase64TransformerID;

/** A stream face over a buffer on the caller's stack: not counted, it lives as long as the call. */
class BufferStream final : public Uncounted<IStream> {
public:
    explicit BufferStream(MemoryStreamBuffer& buffer) : buffer(buffer) {}

    std::int32_t read(void* destination, std::int32_t count) override {
        return buffer.read(destination, count);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        return buffer.write(source, count);
    }
    std::int64_t tell() override { return buffer.tell(); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override { return buffer.seek(offset, mode); }

private:
    MemoryStreamBuffer& buffer;
};

/** Runs size bytes through the transformer into target. False when there is no such transformer, it does
    not take every byte, or the input ends incomplete; what was written before the fault stays. */
bool transform(const UID& transformerID, std::int32_t mode, const void* source, std::int32_t size,
               IStream& target) {
    ObjectRef<IDataTransformer> transformer;
    transformer.adopt(ZorvCreateDataTransformer(transformerID, mode));
    if (!transformer) return false;
    ObjectRef<ITransformStream> stream;
    stream.adopt(ZorvCreateTransformStream(&target, transformer, ITransformStream::kWriting));
    if (!stream) return false;
    const bool written = size == 0 || stream->write(source, size) == size;
    const bool completed = stream->complete();
    return written && completed;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** Zeroes memory in a way the compiler may not drop as a dead store. */
void wipeMemory(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

} // namespace

DEFINE_CLASS_PERSISTENT(Material, StorableObject, "Material", "CryptoMaterial");
CLASS_INITIALIZER(Material) =
    ClassDescription::Initializer(Material::typeInfo).classNamespace("Zorv").registerClass();

Material::Material(const Material& other) : StorableObject(other) {
    setData(other.getData(), other.getSize());
}

Material::~Material() {
    if (bytes.getBuffer()) wipeMemory(bytes.getBuffer(), static_cast<std::size_t>(bytes.getCapacity()));
}

bool Material::setData(const void* data, std::int32_t size) {
    clear();
    if (size < 0) return false;
    if (size == 0) return true;
    if (!data || bytes.write(data, size) != size) {
        clear();
        return false;
    }
    return true;
}

void Material::clear() {
    if (bytes.getBuffer()) wipeMemory(bytes.getBuffer(), static_cast<std::size_t>(bytes.getSize()));
    bytes.setSize(0);
    bytes.seek(0, IStream::kSeekSet);
}

bool Material::assignText(const char* text, std::int32_t length) {
    clear();
    if (!text) return true;
    std::size_t end = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    std::size_t start = 0;
    while (start < end && isWhiteSpace(text[start]))
        ++start;
    while (end > start && isWhiteSpace(text[end - 1]))
        --end;
    BufferStream target(bytes);
    return transform(kPersistentEncoding, IDataTransformer::kDecode, text + start,
                     static_cast<std::int32_t>(end - start), target);
}

bool Material::fromString(const String& text) {
    // Characters outside ASCII become '?', which no valid text holds, so such text fails to decode.
    const std::string ascii = MutableCString(text, kEncodingASCII).str();
    if (static_cast<std::int32_t>(ascii.size()) != text.length()) { // a zero character would cut the text
        clear();
        return false;
    }
    return assignText(ascii.data(), static_cast<std::int32_t>(ascii.size()));
}

String Material::toPersistentString() const {
    MemoryStreamBuffer encoded;
    BufferStream target(encoded);
    if (!transform(kPersistentEncoding, IDataTransformer::kEncode, bytes.getBuffer(), bytes.getSize(),
                   target))
        return String();
    return String::fromUTF8(std::string_view(static_cast<const char*>(encoded.getBuffer()),
                                             static_cast<std::size_t>(encoded.getSize())));
}

bool Material::copyFromStream(IStream& stream) {
    clear();
    char chunk[8192];
    for (;;) {
        const std::int32_t got = stream.read(chunk, sizeof(chunk));
        if (got <= 0) break;
        if (bytes.write(chunk, got) != got) {
            wipeMemory(chunk, sizeof(chunk));
            return false;
        }
    }
    wipeMemory(chunk, sizeof(chunk));
    return true;
}

const ClassFilter* Material::getClassFilter() const { return &ClassFilter::dataClasses(); }

Object* Material::clone() const { return new Material(*this); }

bool Material::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return this == &other;
    const auto& material = static_cast<const Material&>(other);
    const std::int32_t size = getSize();
    if (size != material.getSize()) return false;
    if (size == 0) return true;
    // Every byte is looked at, so the time taken does not tell how much of a secret matched.
    const auto* a = static_cast<const unsigned char*>(getData());
    const auto* b = static_cast<const unsigned char*>(material.getData());
    unsigned char difference = 0;
    for (std::int32_t i = 0; i < size; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool Material::load(const Storage& storage) {
    String text;
    Attributes::readString(storage.getAttributes(), text, "material");
    fromString(text);
    return true;
}

bool Material::save(const Storage& storage) const {
    Attributes::setString(storage.getAttributes(), "material", toPersistentString());
    return true;
}

bool Material::toString(String& text) const {
    text = String("[material: ");
    text.appendIntValue(getSize());
    text.append(String(getSize() == 1 ? " byte]" : " bytes]"));
    return true;
}

std::int32_t Material::getHashCode(std::int32_t size) const {
    if (size <= 0) return 0;
    const std::uint32_t hash = ZorvHash(getData(), static_cast<std::size_t>(getSize()), 0);
    return static_cast<std::int32_t>(hash & 0x7FFFFFFFu) % size;
}

// ---- RawMaterial ------------------------------------------------------------------------------------------

// Not listed by name and without namespace: raw material is made by the code that needs it.
DEFINE_CLASS(RawMaterial, Material, "RawMaterial");

bool RawMaterial::getFormat(FileType&) const { return false; }

bool RawMaterial::saveToStream(IStream& stream) const {
    const std::int32_t size = getSize();
    return size == 0 || stream.write(getData(), size) == size;
}

bool RawMaterial::loadFromStream(IStream& stream) { return copyFromStream(stream); }

Object* RawMaterial::clone() const { return new RawMaterial(*this); }

} // namespace tz
