#include "foundation/storage/archive/JsonArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/StreamOutput.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/Json.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tz {
namespace {

/** A list entry's name in its slot (Attributes::nameSlotAt): it ends in a terminator, and the slot may be
    read as a whole. */
struct NameSlot {
    const char* bytes;
};

/** Hands the parser's events to the builder, within the archive's read limits. */
class BuilderEvents final : public IJsonHandler {
public:
    BuilderEvents(JsonAttributeBuilder& builder, const JsonArchive::ReadLimits& limits)
        : builder(builder), limits(limits) {}
    virtual ~BuilderEvents() = default;

    bool beginObject(const char* key) override { return admit(true) && builder.beginObjectByName(key); }
    bool endObject() override { return builder.endObject(); }
    bool beginArray(const char* key) override { return admit(false) && builder.beginArrayByName(key); }
    bool endArray() override { return builder.endArray(); }
    bool setValue(const char* key, const VariantData& value) override {
        // The parser keeps its string for the call; the list takes its own reference.
        return admit(false) && builder.setValueByName(key, Variant::borrowing(value));
    }

    /** Why the events were refused, or empty. */
    const std::string& getRefusal() const { return refusal; }

private:
    JsonAttributeBuilder& builder;
    const JsonArchive::ReadLimits& limits;
    std::int64_t elements = 0;
    std::string refusal;

    /** Counts one element in; false for a top level other than an object where only one may stand, and
        once there are more elements than the limits allow. */
    bool admit(bool isObject) {
        if (elements == 0 && limits.objectOnly && !isObject) {
            refusal = "the document is not an object";
            return false;
        }
        if (++elements <= limits.maxElements || limits.maxElements <= 0) return true;
        refusal = "more than " + std::to_string(limits.maxElements) + " elements";
        return false;
    }
};

/** The walk's output through a writer of createWriter (JSON, and lists written into a caller's writer). */
class WriterOutput {
public:
    explicit WriterOutput(IJsonWriter& writer) : writer(writer) {}

    // The writer ignores keys where there are none; it gets "" for them, as callers give it.
    bool beginObject(const char* key) { return writer.beginObject(key ? key : ""); }
    bool endObject(const char* key) { return writer.endObject(key ? key : ""); }
    bool beginArray(const char* key) { return writer.beginArray(key ? key : ""); }
    bool endArray(const char* key) { return writer.endArray(key ? key : ""); }
    bool value(const char* key, const VariantData& value) { return writer.writeValue(key ? key : "", value); }
    bool value(NameSlot name, const VariantData& value) { return writer.writeValue(name.bytes, value); }
    bool null(const char* key) { return value(key, Variant()); }

private:
    IJsonWriter& writer;
};

/** What the JSON writer hands on goes through a StreamOutput: into a memory stream's block in place,
    which doubles as it grows, instead of the stream's own smaller steps. */
class GatheredStream final : public Uncounted<IStream> {
public:
    explicit GatheredStream(IStream& stream) : out(stream), stream(stream) {}

    std::int32_t read(void*, std::int32_t) override { return 0; }
    std::int32_t write(const void* source, std::int32_t count) override {
        if (count < 0 || out.hasFailed()) return -1;
        out.append(source, static_cast<std::size_t>(count));
        return out.flushIfFull() ? count : -1;
    }
    std::int64_t tell() override { return stream.tell(); } // the writer does not ask
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return tell(); }

    bool finish() { return out.flush(); }

private:
    StreamOutput out;
    IStream& stream;
};

/** Whether bytes holds only ASCII; a word at a time, the last word overlapping the one before. */
bool isAscii(const char* bytes, std::size_t length) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t seen = 0;
    if (length >= 8) {
        std::uint64_t word;
        for (std::size_t i = 0; i + 8 <= length; i += 8) {
            std::memcpy(&word, bytes + i, 8);
            seen |= word;
        }
        std::memcpy(&word, bytes + length - 8, 8);
        seen |= word;
    } else if (length >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, bytes, 4);
        std::memcpy(&tail, bytes + length - 4, 4);
        seen = head | tail;
    } else {
        for (std::size_t i = 0; i < length; ++i)
            seen |= static_cast<unsigned char>(bytes[i]);
    }
    return (seen & kHighBits) == 0;
}

/** The walk's output for UBJSON, encoded straight into the stream's bytes: what the UBJSON writer writes,
    without a virtual call, a container stack and a key check per value. The walk keeps the writer's rules
    (one top-level object, keys only in objects, the nesting limit), so only keys and texts can fail here;
    as with the writer, such a failure drops what is not yet handed to the stream. */
class UBJsonOutput {
public:
    UBJsonOutput(IStream& stream, bool compactFloats) : out(stream), compactFloats(compactFloats) {}

    bool beginObject(const char* key) { return open(key, '{'); }
    bool endObject(const char*) { return close('}'); }
    bool beginArray(const char* key) { return open(key, '['); }
    bool endArray(const char*) { return close(']'); }
    bool value(const char* key, const VariantData& data) {
        if (!key) return keyedValue([this](std::size_t extra) { return out.room(extra); }, data);
        const std::size_t length = std::strlen(key);
        return keyedValue([&](std::size_t extra) { return keyed(key, length, extra); }, data);
    }
    bool value(NameSlot name, const VariantData& data) {
        return keyedValue([&](std::size_t extra) { return slotKeyed(name.bytes, extra); }, data);
    }
    bool null(const char* key) {
        char* to = key ? keyed(key, std::strlen(key), 1) : out.room(1);
        if (!to) return false;
        *to = 'Z';
        out.commit(to + 1);
        return out.flushIfFull();
    }
    bool finish() { return out.flush(); }

private:
    StreamOutput out;
    const bool compactFloats;

    /** A value after its key: withKey(extra) writes the key and answers room for extra bytes after it (null
        when the key cannot be written). */
    template <class WithKey>
    bool keyedValue(const WithKey& withKey, const VariantData& value) {
        switch (value.kind()) {
        case VariantData::kInt: {
            char* to = withKey(ubjson::kMostForNumber);
            if (!to) return false;
            out.commit(ubjson::putInteger(to, value.intValue));
            break;
        }
        case VariantData::kFloat: {
            char* to = withKey(ubjson::kMostForNumber);
            if (!to) return false;
            out.commit(ubjson::putDouble(to, value.floatValue, compactFloats));
            break;
        }
        case VariantData::kString: {
            char* to = withKey(0);
            if (!to) return false;
            out.commit(to);
            const auto room = [this](std::size_t count) { return out.room(count); };
            const IString* text = value.string;
            char* end =
                text ? ubjson::putText(room, text->getCharacters(), static_cast<std::size_t>(text->length()))
                     : ubjson::putText(room, u"", 0);
            if (!end) return out.fail();
            out.commit(end);
            break;
        }
        default: {
            char* to = withKey(1);
            if (!to) return false;
            *to = 'Z';
            out.commit(to + 1);
            break;
        }
        }
        return out.flushIfFull();
    }

    /** Room for the key of length bytes (if any) and then extra bytes, after the key; null when the key
        cannot be written. */
    char* keyed(const char* key, std::size_t length, std::size_t extra) {
        if (!key) return out.room(extra);
        // Keys are mostly ASCII: checked a word at a time, as UTF-8 only when they are not.
        if (!isAscii(key, length) && !textcodec::isValidUtf8({key, length})) {
            out.fail();
            return nullptr;
        }
        return ubjson::putKey(out.room(ubjson::kMostForNumber + length + extra), key, length);
    }
    /** keyed for a name in its slot: measured, checked and copied as one block. */
    char* slotKeyed(const char* slot, std::size_t extra) {
#if defined(__SSE2__)
        static_assert(Attributes::kNameSlot == 16);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot));
        const auto zeros =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        const auto length = static_cast<std::size_t>(__builtin_ctz(zeros));   // the slot ends in a zero
        if (_mm_movemask_epi8(bytes) != 0) return keyed(slot, length, extra); // not ASCII: checked as UTF-8
        char* to = out.room(2 + Attributes::kNameSlot + extra);
        to[0] = 'i'; // the length, below 16, in one byte
        to[1] = static_cast<char>(length);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2), bytes); // what follows overwrites the rest
        return to + 2 + length;
#else
        return keyed(slot, std::strlen(slot), extra);
#endif
    }
    bool open(const char* key, char marker) {
        char* to = key ? keyed(key, std::strlen(key), 1) : out.room(1);
        if (!to) return false;
        *to = marker;
        out.commit(to + 1);
        return out.flushIfFull();
    }
    bool close(char marker) {
        out.put(marker);
        return out.flushIfFull();
    }
};

/** The list behind an object value when it is exactly an attribute list or queue: the common case, told by
    one call instead of an interface query and a walk up the class chain. Null otherwise. */
template <class T>
const T* exactly(IScriptable* object) {
    return object && &object->getTypeInfo() == &T::typeInfo ? static_cast<const T*>(object) : nullptr;
}

} // namespace

// ---- JsonArchive -------------------------------------------------------------------------------------

IJsonWriter* JsonArchive::createWriter() {
    return ZorvJsonStringify(stream, hasOption(kEscapeNonAscii) ? IJsonWriter::kAsciiOnly : 0);
}

bool JsonArchive::saveObject(const char*, Attributes& attributes) {
    GatheredStream gathered(stream);
    bool written;
    {
        // The writer createWriter makes, on the gathering stream; gone before the stream finishes.
        ObjectRef<IJsonWriter> writer;
        writer.adopt(ZorvJsonStringify(gathered, hasOption(kEscapeNonAscii) ? IJsonWriter::kAsciiOnly : 0));
        WriterOutput out(*writer);
        written = writeList(out, "", attributes, 1);
        written = writer->flush() && written;
    }
    // What the writer handed on reaches the stream, also after a failure (as with the writer alone).
    return gathered.finish() && written;
}

bool JsonArchive::writeAttributes(IJsonWriter& writer, const char* key, const Attributes& list) {
    WriterOutput out(writer);
    return writeList(out, key, list, 1);
}

template <class Output>
bool JsonArchive::writeList(Output& out, const char* key, const Attributes& list, std::int32_t level) {
    if (!out.beginObject(key)) return false;
    for (std::int32_t i = 0, n = list.countAttributes(); i < n; ++i) {
        // Plain values, most of them, without the call that objects take.
        const Variant& value = list.valueAt(i);
        bool written;
        if (value.isObject())
            written = writeValue(out, list.nameAt(i), value, level);
        else if (const char* slot = list.nameSlotAt(i)) // most names: taken as a block, without a scan
            written = out.value(NameSlot{slot}, value);
        else
            written = out.value(list.nameAt(i), value);
        if (!written) return false;
    }
    return out.endObject(key);
}

template <class Output>
bool JsonArchive::writeValue(Output& out, const char* key, const Variant& value, std::int32_t level) {
    if (!value.isObject()) return out.value(key, value);
    const Attributes* list = exactly<Attributes>(value.asObject());
    const AttributeQueue* queue = list ? nullptr : exactly<AttributeQueue>(value.asObject());
    Object* object = nullptr;
    if (!list && !queue) {
        object = Object::castFrom(value.asUnknown());
        if (!object) return out.null(key);
        if (object->canCast(Attributes::typeInfo))
            list = static_cast<const Attributes*>(object);
        else if (object->canCast(AttributeQueue::typeInfo))
            queue = static_cast<const AttributeQueue*>(object);
    }
    if (level >= kMaxDepth) { // the value would open one container more than a load reads
        debugWarning("Lists nested deeper than %d levels cannot be written\n", kMaxDepth);
        return false;
    }
    if (list) return writeList(out, key, *list, level + 1);
    if (queue) {
        if (!out.beginArray(key)) return false;
        for (std::int32_t i = 0, n = queue->count(); i < n; ++i) {
            const Object* item = queue->at(i);
            const Variant& itemValue = item && item->canCast(Attribute::typeInfo)
                                           ? static_cast<const Attribute*>(item)->getValue()
                                           : Variant::empty();
            if (!writeValue(out, nullptr, itemValue, level + 1)) return false;
        }
        return out.endArray(key);
    }
    if (!hasOption(kTypedObjects)) return out.null(key);
    Attributes state;
    if (!object->save(Storage(state, this))) return false;
    // setAttribute: after the object's own keys, or in place of a type id it wrote itself.
    state.setAttribute(JsonAttributeBuilder::kTypeIDKey, Variant(getClassName(*object)));
    return writeList(out, key, state, level + 1);
}

tresult JsonArchive::parse(IJsonHandler& handler, JsonParseError& error) {
    return ZorvJsonParse(stream, handler, &error);
}

bool JsonArchive::loadObject(const char*, Attributes& attributes) {
    JsonAttributeBuilder builder(attributes, *this);
    BuilderEvents events(builder, readLimits);
    JsonParseError error;
    const tresult result = parse(events, error);
    if (hasOption(kTypedObjects)) builder.resolveTypes(attributes);
    if (result == kResultOk) {
        loadError.clear();
        return true;
    }
    loadError = events.getRefusal().empty() ? error.message : events.getRefusal();
    loadError += " (after " + std::to_string(static_cast<long long>(error.position)) + " bytes)";
    if (!readLimits.quiet) debugWarning("%s document not loaded: %s\n", getFormatName(), loadError.c_str());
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

bool UBJsonArchive::saveObject(const char*, Attributes& attributes) {
    UBJsonOutput out(stream, hasOption(kCompactFloats));
    const bool written = writeList(out, nullptr, attributes, 1);
    return out.finish() && written;
}

tresult UBJsonArchive::parse(IJsonHandler& handler, JsonParseError& error) {
    return ZorvUBJsonParse(stream, handler, &error);
}

} // namespace tz
