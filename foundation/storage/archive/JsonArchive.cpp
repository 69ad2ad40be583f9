#include "foundation/storage/archive/JsonArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/Json.h"

namespace tz {
namespace {

/** Hands the parser's events to the builder. */
class BuilderEvents final : public IJsonHandler {
public:
    explicit BuilderEvents(JsonAttributeBuilder& builder) : builder(builder) {}
    virtual ~BuilderEvents() = default;

    bool beginObject(const char* key) override { return builder.beginObjectByName(key); }
    bool endObject() override { return builder.endObject(); }
    bool beginArray(const char* key) override { return builder.beginArrayByName(key); }
    bool endArray() override { return builder.endArray(); }
    bool setValue(const char* key, const VariantData& value) override {
        // The parser keeps its string for the call; the list takes its own reference.
        return builder.setValueByName(key, Variant::borrowing(value));
    }

private:
    JsonAttributeBuilder& builder;
};

} // namespace

// ---- JsonArchive -------------------------------------------------------------------------------------

IJsonWriter* JsonArchive::createWriter() {
    return ZorvJsonStringify(stream, hasOption(kEscapeNonAscii) ? IJsonWriter::kAsciiOnly : 0);
}

bool JsonArchive::saveObject(const char*, Attributes& attributes) {
    ObjectRef<IJsonWriter> writer;
    writer.adopt(createWriter());
    const bool written = writeList(*writer, "", attributes, 1);
    return writer->flush() && written;
}

bool JsonArchive::writeAttributes(IJsonWriter& writer, const char* key, const Attributes& list) {
    return writeList(writer, key, list, 1);
}

bool JsonArchive::writeList(IJsonWriter& writer, const char* key, const Attributes& list,
                            std::int32_t level) {
    if (!writer.beginObject(key)) return false;
    for (std::int32_t i = 0, n = list.countAttributes(); i < n; ++i) {
        if (!writeValue(writer, list.nameAt(i), list.valueAt(i), level)) return false;
    }
    return writer.endObject(key);
}

bool JsonArchive::writeValue(IJsonWriter& writer, const char* key, const Variant& value, std::int32_t level) {
    if (!value.isObject()) return writer.writeValue(key, value);
    Object* object = Object::castFrom(value.asUnknown());
    if (!object) return writer.writeValue(key, Variant());
    if (level >= kMaxDepth) { // the value would open one container more than a load reads
        debugWarning("Lists nested deeper than %d levels cannot be written\n", kMaxDepth);
        return false;
    }
    if (object->canCast(Attributes::typeInfo))
        return writeList(writer, key, *static_cast<const Attributes*>(object), level + 1);
    if (object->canCast(AttributeQueue::typeInfo)) {
        const auto& queue = *static_cast<const AttributeQueue*>(object);
        if (!writer.beginArray(key)) return false;
        for (std::int32_t i = 0, n = queue.count(); i < n; ++i) {
            const Object* item = queue.at(i);
            const Variant& itemValue = item && item->canCast(Attribute::typeInfo)
                                           ? static_cast<const Attribute*>(item)->getValue()
                                           : Variant::empty();
            if (!writeValue(writer, "", itemValue, level + 1)) return false;
        }
        return writer.endArray(key);
    }
    if (!hasOption(kTypedObjects)) return writer.writeValue(key, Variant());
    Attributes state;
    if (!object->save(Storage(state, this))) return false;
    // setAttribute: after the object's own keys, or in place of a type id it wrote itself.
    state.setAttribute(JsonAttributeBuilder::kTypeIDKey, Variant(getClassName(*object)));
    return writeList(writer, key, state, level + 1);
}

tresult JsonArchive::parse(IJsonHandler& handler, JsonParseError& error) {
    return ZorvJsonParse(stream, handler, &error);
}

bool JsonArchive::loadObject(const char*, Attributes& attributes) {
    JsonAttributeBuilder builder(attributes, *this);
    BuilderEvents events(builder);
    JsonParseError error;
    const tresult result = parse(events, error);
    if (hasOption(kTypedObjects)) builder.resolveTypes(attributes);
    if (result == kResultOk) return true;
    debugWarning("%s document not loaded: %s (after %lld bytes)\n", getFormatName(), error.message.c_str(),
                 static_cast<long long>(error.position));
    return false;
}

MemoryStream* JsonArchive::saveToMemoryStream(Attributes& attributes) {
    auto* memory = new MemoryStream;
    JsonArchive archive(*memory->asStream(), kEscapeNonAscii);
    (void)archive.saveObject(nullptr, attributes); // a failed save keeps what was written, as documented
    memory->seek(0, IStream::kSeekSet);
    return memory;
}

bool JsonArchive::loadFromStream(Attributes& attributes, IStream& input) {
    input.seek(0, IStream::kSeekSet);
    JsonArchive archive(input);
    return archive.loadObject(nullptr, attributes);
}

// ---- UBJsonArchive -----------------------------------------------------------------------------------

IJsonWriter* UBJsonArchive::createWriter() {
    return ZorvUBJsonWrite(stream, hasOption(kCompactFloats) ? IJsonWriter::kCompactFloats : 0);
}

tresult UBJsonArchive::parse(IJsonHandler& handler, JsonParseError& error) {
    return ZorvUBJsonParse(stream, handler, &error);
}

} // namespace tz
