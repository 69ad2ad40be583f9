#include "foundation/storage/archive/JsonArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/StreamOutput.h"
#include "platform/text/Json.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

/** json::copyWhenAllStand as a function of this unit: its callers keep values in the registers it leaves
    alone instead of saving them around every call. */
template <bool kJson>
bool copyWhenAllStand(char* to, const char16_t* text, std::size_t size) {
    return json::copyWhenAllStand<kJson>(to, text, size);
}

/** ubjson::putNarrowest out of line, as a function of this unit (its callers know which registers it leaves
    alone): inline in both walks of values, it takes so much of the unit's room for inlining that the JSON
    walk's keys no longer go inline, a greater loss. */
[[gnu::noinline]] char* putNarrowest(char* to, std::int64_t value) { return ubjson::putNarrowest(to, value); }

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
            out.commit(putNarrowest(to, value.intValue));
            break;
        }
        case VariantData::kFloat: {
            char* to = withKey(ubjson::kMostForNumber);
            if (!to) return false;
            out.commit(ubjson::putDouble(to, value.floatValue, compactFloats));
            break;
        }
        case VariantData::kString: {
            const IString* text = value.string;
            const char16_t* units = text ? text->getCharacters() : u"";
            const std::size_t size = text ? static_cast<std::size_t>(text->length()) : 0;
            // Room for the text as it is, when it is ASCII (most are): 'S', its length, its bytes.
            char* to = withKey(1 + ubjson::kMostForNumber + size);
            if (!to) return false;
            char* bytes = ubjson::putInteger(to + 1, static_cast<std::int64_t>(size));
            if (copyWhenAllStand<false>(bytes, units, size)) {
                *to = 'S';
                out.commit(bytes + size);
                break;
            }
            out.commit(to);
            const auto room = [this](std::size_t count) { return out.room(count); };
            char* end = ubjson::putText(room, units, size);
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
        if (!ubjson::isAscii(key, length) && !textcodec::isValidUtf8({key, length})) {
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

/** The walk's output for JSON, encoded straight into the stream's bytes with the writer's own encoding
    (json::): what the JSON writer writes (the same text, the same pieces handed on, the same failures),
    without a virtual call, a container stack, a buffer of its own and a key measured per value. As for
    UBJSON, the walk keeps the writer's rules. */
class JsonOutput {
public:
    JsonOutput(IStream& stream, bool asciiOnly) : out(stream), asciiOnly(asciiOnly) {}

    bool beginObject(const char* key) { return open(key, '{'); }
    bool endObject(const char*) { return close('}'); }
    bool beginArray(const char* key) { return open(key, '['); }
    bool endArray(const char*) { return close(']'); }
    bool value(const char* key, const VariantData& data) {
        if (!key) return keyedValue([this](std::size_t extra) { return element(extra); }, data);
        const std::size_t length = std::strlen(key);
        return keyedValue([&](std::size_t extra) { return keyed(key, length, extra); }, data);
    }
    bool value(NameSlot name, const VariantData& data) {
        return keyedValue([&](std::size_t extra) { return slotKeyed(name.bytes, extra); }, data);
    }
    bool null(const char* key) { return value(key, VariantData()); }
    bool finish() { return out.flush(); }

private:
    StreamOutput out;
    const bool asciiOnly;
    bool separate = false; // the next element follows another in its container

    template <class WithKey>
    bool keyedValue(const WithKey& withKey, const VariantData& value) {
        switch (value.kind()) {
        case VariantData::kInt: {
            char* to = withKey(json::kMostForInteger);
            if (!to) return false;
            out.commit(json::putInteger(to, value.intValue));
            break;
        }
        case VariantData::kFloat: {
            char* to = withKey(json::kMostForDouble);
            if (!to) return false;
            out.commit(json::putDouble(to, value.floatValue));
            break;
        }
        case VariantData::kString: {
            const IString* text = value.string;
            const char16_t* units = text ? text->getCharacters() : u"";
            const std::size_t size = text ? static_cast<std::size_t>(text->length()) : 0;
            // A text of one slice with nothing to escape (most are) is copied as it is.
            const bool oneSlice = size > 0 && size <= json::kSlice;
            char* to = withKey(oneSlice ? 1 + size : 1);
            if (!to) return false;
            *to = '"';
            if (oneSlice && copyWhenAllStand<true>(to + 1, units, size)) {
                out.commit(to + 1 + size);
                if (!out.flushIfFull()) return false; // where a slice is handed on
            } else {
                out.commit(to + 1);
                if (!quote(units, size)) return out.fail();
            }
            out.put('"');
            break;
        }
        default: {
            char* to = withKey(4);
            if (!to) return false;
            std::memcpy(to, "null", 4);
            out.commit(to + 4);
            break;
        }
        }
        separate = true;
        return out.flushIfFull();
    }

    /** Room for an array item or the top-level value and then extra bytes, after the separator. */
    char* element(std::size_t extra) {
        char* to = out.room(1 + extra);
        if (separate) *to++ = ',';
        return to;
    }
    /** Room for a member's key of length bytes and then extra bytes, after the key; null when the key
        cannot be written. Out of line: slotKeyed, which takes most keys, stays small enough to go inline. */
    [[gnu::noinline]] char* keyed(const char* key, std::size_t length, std::size_t extra) {
        const auto room = [this, extra](std::size_t count) { return element(count + extra); };
        char* to = json::putKey(room, key, length, asciiOnly);
        if (!to) out.fail();
        return to;
    }
    /** A text's characters, escaped where they must be, in slices each handed on once a block's worth has
        gathered; false for an unpaired surrogate. Out of line: most texts are copied as they are. */
    [[gnu::noinline]] bool quote(const char16_t* units, std::size_t size) {
        const auto room = [this](std::size_t count) { return out.room(count); };
        const auto handOn = [this](char* end) {
            out.commit(end);
            return out.flushIfFull();
        };
        return json::putEscapedText(room, handOn, units, size, asciiOnly);
    }
    /** keyed for a name in its slot: measured, checked and copied as one block. */
    char* slotKeyed(const char* slot, std::size_t extra) {
#if defined(__SSE2__)
        static_assert(Attributes::kNameSlot == 16);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot));
        const auto zeros =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        const auto length = static_cast<unsigned>(__builtin_ctz(zeros)); // the slot ends in a zero
        // Plain: above the control characters (as signed bytes, which leaves out all but ASCII), neither
        // quote nor backslash. Only the name's bytes count, the ones before its terminator.
        const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
        const auto plain = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_andnot_si128(escaped, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)))));
        const unsigned name = (1u << length) - 1;
        if ((plain & name) != name) return keyed(slot, length, extra);
        char* to = element(1 + Attributes::kNameSlot + extra);
        *to++ = '"';
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes); // what follows overwrites the rest
        to += length;
        to[0] = '"';
        to[1] = ':';
        return to + 2;
#else
        return keyed(slot, std::strlen(slot), extra);
#endif
    }

    bool open(const char* key, char marker) {
        char* to = key ? keyed(key, std::strlen(key), 1) : element(1);
        if (!to) return false;
        *to = marker;
        out.commit(to + 1);
        separate = false;
        return out.flushIfFull();
    }
    bool close(char marker) {
        out.put(marker);
        separate = true;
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
    JsonOutput out(stream, hasOption(kEscapeNonAscii));
    const bool written = writeList(out, nullptr, attributes, 1);
    return out.finish() && written;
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
