/*
 * Turns attribute messages into packets and received records back into messages, as JSON or
 * UBJSON, plain or deflated. Decoding goes through readText, which yields the text and the limits
 * that hold for it, then parseText, which fills the list. BodyText stops between the two steps, so
 * that a receiver can look at the name and then take events or a whole message. Writing sets the
 * header, lets a callback produce the body through a ListWriter and moves the finished buffer into
 * the packet. Deflated bodies mostly share the codec state of the calling thread, so reading or
 * writing one disturbs what that state last held.
 */
#include "zadavu/protocol/MessageAttributes.h"

#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/text/Json.h"
#include "zadavu/protocol/MessageCodecState.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketDrops.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tz {
namespace {

// Both sets of options go to the archives that read as well as to those that write, so a change
// here alters both directions.
constexpr std::uint32_t kJsonOptions = JsonArchive::kEscapeNonAscii | JsonArchive::kTypedObjects;
constexpr std::uint32_t kUBJsonOptions = JsonArchive::kTypedObjects;

// A code that is no message encoding at all also gives false and would be read as JSON, so
// isAttributeMessage has to be tested separately.
bool isUBJson(std::int32_t code) {
    return code == PacketCode::kUBJsonMessage || code == PacketCode::kZippedUBJsonMessage;
}

bool isZipped(std::int32_t code) {
    return code == PacketCode::kZippedJsonMessage || code == PacketCode::kZippedUBJsonMessage;
}

/** An id from an argument: an integer, a real truncated toward zero, anything else 0. */
std::int32_t endpointId(const Variant& value) {
    return value.isNumeric() ? static_cast<std::int32_t>(value.asInt64()) : 0;
}

/** Parses one whole document of stream, an object of at most maxElements elements, into list; typed
    objects only of the plain data classes. On failure error says why. */
bool parseBody(std::int32_t code, MemoryStream& stream, Attributes& list, std::int64_t maxElements,
               std::string& error) {
    JsonArchive::ReadLimits limits;
    limits.maxElements = maxElements;
    limits.objectOnly = true;
    limits.quiet = true; // the caller reports the message once
    std::unique_ptr<JsonArchive> archive;
    // The archive reads from the stream's current position, so callers hand over a text that
    // stands at its start.
    if (isUBJson(code))
        archive = std::make_unique<UBJsonArchive>(*stream.asStream(), kUBJsonOptions);
    else
        archive = std::make_unique<JsonArchive>(*stream.asStream(), kJsonOptions);
    // Filter, limits and sink have to be in place before loadObject, which does the whole reading
    // in one call.
    archive->setClassFilter(&ClassFilter::dataClasses());
    archive->setReadLimits(limits);
    // A peer's objects that cannot be made are counted with its refused packets, not warned of one by one.
    archive->setWarningSink([](const char* text) { PacketDrops::report("Attribute message: %s", text); });
    if (archive->loadObject(nullptr, list)) return true;
    error = archive->getLoadError();
    return false;
}

/** The name a body's text gives first: {"id":"Name" in JSON, the same in UBJSON (key and text each with a
    one-byte length); empty when the text does not begin so. */
std::string_view leadingName(const std::uint8_t* text, std::size_t size, bool ubjson) {
    constexpr std::size_t kLongestName = 64;
    std::size_t at = 0;
    // Steps over one wanted byte. On a mismatch or at the end of the text it leaves the position
    // alone, so the calls can be chained with || and stop at the first difference.
    const auto next = [&](char wanted) {
        if (at >= size || text[at] != static_cast<std::uint8_t>(wanted)) return false;
        ++at;
        return true;
    };
    // Reads a UBJSON length of type int8 or uint8 and needs both the type and the length byte
    // within the text. The length is taken as unsigned, so a negative int8 becomes 128 or more and
    // fails the tests of both callers.
    const auto oneByteLength = [&](std::size_t& length) {
        if (at + 1 >= size || (text[at] != 'i' && text[at] != 'U')) return false;
        length = text[at + 1];
        at += 2;
        return true;
    };
    const auto skipSpace = [&] {
        while (at < size && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    };
    std::size_t begin = 0;
    std::size_t length = 0;
    if (ubjson) {
        std::size_t keyLength = 0;
        // The bytes { i 2 i d S i 5 Hello show the steps: the key length 2 is at index 2, the
        // name's length 5 at index 7, so the name begins at 8 and needs a size of at least 13. A
        // name cut off by the end of the bytes gives an empty result instead of a view past them.
        if (!next('{') || !oneByteLength(keyLength) || keyLength != 2 || !next('i') || !next('d') ||
            !next('S') || !oneByteLength(length) || length > kLongestName || at + length > size)
            return {};
        begin = at;
    } else {
        skipSpace();
        if (!next('{')) return {};
        skipSpace();
        if (!next('"') || !next('i') || !next('d') || !next('"')) return {};
        skipSpace();
        if (!next(':')) return {};
        skipSpace();
        if (!next('"')) return {};
        begin = at;
        // A backslash stops the scan and then fails the test for the closing quote, so a name with
        // an escape in it counts as no name rather than being returned undecoded. The same happens
        // when the bytes end before the quote.
        while (at < size && at - begin <= kLongestName && text[at] != '"' && text[at] != '\\')
            ++at;
        if (at >= size || text[at] != '"') return {};
        length = at - begin;
    }
    // The view points into the caller's bytes and is good only as long as they are.
    return {reinterpret_cast<const char*>(text + begin), length};
}

/** Hands a parser's events on while the document is one object of at most maxElements elements (0: no
    bound), as an archive's read limits keep them. */
class BoundedEvents final : public IJsonHandler, public IJsonTextPieces {
public:
    // Without pieces, this object must not be given to a reader as its IJsonTextPieces, because
    // the text methods use the pointer untested. BodyText::parse keeps to that.
    BoundedEvents(IJsonHandler& handler, std::int64_t maxElements, IJsonTextPieces* pieces = nullptr)
        : handler(handler), maxElements(maxElements), pieces(pieces) {}
    virtual ~BoundedEvents() = default;

    // The count comes first, so an element over the bound never reaches the handler. Ends of
    // objects and arrays are not counted.
    bool beginObject(const char* key) override { return admit(true) && handler.beginObject(key); }
    bool endObject() override { return handler.endObject(); }
    bool beginArray(const char* key) override { return admit(false) && handler.beginArray(key); }
    bool endArray() override { return handler.endArray(); }
    bool setValue(const char* key, const VariantData& value) override {
        return admit(false) && handler.setValue(key, value);
    }
    bool wantsText(const char* key) override { return handler.wantsText(key); }
    // A text that comes in pieces counts as one element here, however many calls of addText
    // follow.
    bool beginText(const char* key) override { return admit(false) && pieces->beginText(key); }
    bool addText(const char* bytes, std::size_t size) override { return pieces->addText(bytes, size); }
    bool endText() override { return pieces->endText(); }

    // Set only when admit refuses. Empty after a failed parse, it means that the reader or the
    // handler stopped for a reason of its own.
    std::string refusal;

private:
    IJsonHandler& handler;
    const std::int64_t maxElements;
    IJsonTextPieces* const pieces;
    std::int64_t elements = 0;

    // Counts an element and decides whether it may pass. With a bound of 3, {"a":1,"b":[2]} is
    // stopped at the 2: the object is 1, the value of a is 2, the array is 3 and the number inside
    // it would be 4.
    bool admit(bool isObject) {
        // Only the first event can find the count at zero, so this tests the top level and leaves
        // nested arrays and values alone.
        if (elements == 0 && !isObject) {
            refusal = "the document is not an object";
            return false;
        }
        if (++elements <= maxElements || maxElements <= 0) return true;
        refusal = "more than " + std::to_string(maxElements) + " elements";
        return false;
    }
};

} // namespace

// Names are compared exactly, and the first of several equal entries wins. The result refers into
// this object, which must outlive its use.
const MessageAttributes::Limits& MessageAttributes::KindLimits::forName(std::string_view name) const {
    for (const NamedLimits& kind : named)
        if (kind.name == name) return kind.limits;
    return others;
}

// Each bound is maximized on its own: kinds of 10 bytes with 500 elements and 20 bytes with 100
// elements give 20 and 500, a pair that neither kind allows. It therefore serves only until the
// name is known, and the kind's own limits have to be applied afterwards.
MessageAttributes::Limits MessageAttributes::KindLimits::widest() const {
    Limits widest = others;
    for (const NamedLimits& kind : named) {
        widest.maxBytes = std::max(widest.maxBytes, kind.limits.maxBytes);
        widest.maxElements = std::max(widest.maxElements, kind.limits.maxElements);
    }
    return widest;
}

DEFINE_CLASS(MessageAttributes, Attributes, "MessageAttributes");
CLASS_INITIALIZER(MessageAttributes) =
    ClassDescription::Initializer(MessageAttributes::typeInfo).classNamespace("Zadavu").registerClass();

MessageAttributes::MessageAttributes(const char* messageName) {
    // A null or empty name leaves nameRead false, so an "id" set later is still found by the first
    // getName.
    if (messageName && *messageName) {
        setStringValue(*this, "id", messageName, kEncodingASCII);
        name = messageName;
        name.makeWritable();
        nameRead = true;
    }
}

MessageAttributes::MessageAttributes(const AttributeMessageRecord& record, const Limits& limits) {
    // The ids are set before the body is read and stay even when it cannot be decoded.
    args[0] = Variant(record.header.senderId);
    args[1] = Variant(record.header.targetId);
    // The code is tested first, so a record of another kind is left undecoded without a look at
    // its body.
    decoded = PacketCode::isAttributeMessage(record.header.code) && readBody(record, limits);
}

MessageAttributes::MessageAttributes(const MessageAttributes& other)
    : Implements(other), name(other.name), nameRead(other.nameRead), decoded(other.decoded) {
    name.makeWritable();
    args[0] = other.args[0];
    args[1] = other.args[1];
}

MessageAttributes::~MessageAttributes() = default;

Object* MessageAttributes::clone() const { return new MessageAttributes(*this); }

MessageAttributes* MessageAttributes::cast(IUnknown* object) {
    Object* o = Object::castFrom(object);
    return o && o->canCast(MessageAttributes::typeInfo) ? static_cast<MessageAttributes*>(o) : nullptr;
}

void MessageAttributes::setArguments(const Variant& first, const Variant& second) {
    args[0] = first;
    args[1] = second;
}

const MutableCString& MessageAttributes::getName() const {
    // The flag is set before the lookup, so a missing or non-ASCII "id" is not looked up again on
    // each call. From then on the cached name is returned without asking the list, and a first
    // call changes the object although the method is const.
    if (!nameRead) {
        nameRead = true;
        MutableCString text;
        Attributes::getCString(*this, text, "id", kEncodingUTF8);
        // A name outside ASCII matches no handler: it stays empty.
        bool ascii = true;
        // The cast matters where char is signed: there a byte such as 0xC3 is negative and would
        // never compare as 0x80 or more.
        for (const char* c = text.str(); *c; ++c)
            if (static_cast<unsigned char>(*c) >= 0x80) ascii = false;
        if (ascii) {
            name = text;
            name.makeWritable();
        }
    }
    return name;
}

String MessageAttributes::getUrl() const {
    String url;
    readString(*this, url, "url");
    return url;
}

bool MessageAttributes::readBody(const AttributeMessageRecord& record, const Limits& given,
                                 const KindLimits* kinds) {
    ObjectRef<MemoryStream> text;
    // readText replaces this copy with the limits of the message's kind, and the parse must use
    // those instead of the given ones.
    Limits limits = given;
    return readText(record, given, kinds, text, limits) && parseText(record.header.code, *text, limits);
}

bool MessageAttributes::parseText(std::int32_t code, MemoryStream& text, const Limits& limits) {
    std::string error;
    if (parseBody(code, text, *this, limits.maxElements, error)) return true;
    // A parse can fail after part of the list was filled, so everything is removed, and the cached
    // name with it. Otherwise the message could still answer to the name of a body that was
    // refused.
    removeAll();
    nameRead = false;
    name.clear();
    PacketDrops::report("Attribute message dropped: the body does not parse: %s\n", error.c_str());
    return false;
}

// Leaves in text a stream standing at its start and in limits the bounds that the later parse has
// to keep. When kinds is given, the given limits are not used.
bool MessageAttributes::readText(const AttributeMessageRecord& record, const Limits& given,
                                 const KindLimits* kinds, ObjectRef<MemoryStream>& text, Limits& limits) {
    const std::int32_t code = record.header.code;
    const bool ubjson = isUBJson(code);
    // The kind's limits, once its name is read from the first bytes of text.
    const auto kindOf = [&](const void* bytes, std::size_t size) -> const Limits& {
        return kinds->forName(leadingName(static_cast<const std::uint8_t*>(bytes), size, ubjson));
    };
    limits = kinds ? kinds->widest() : given;
    // Stream lengths are signed 32-bit, so a body over 2147483647 bytes is refused before the cast
    // below. The bytes bound is compared here only for plain bodies, since for a deflated one it
    // applies to the inflated size.
    if (record.bodyLength > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        (!isZipped(code) && record.bodyLength > limits.maxBytes)) {
        PacketDrops::report("Attribute message dropped: body of %u bytes is too large\n", record.bodyLength);
        return false;
    }
    const auto length = static_cast<std::int32_t>(record.bodyLength);
    if (isZipped(code)) {
        text = makeRef<MemoryStream>();
        MessageCodecState& codec = MessageCodecState::forThisThread();
        // By kind: inflated first within the others' bound; a body that goes past it is inflated again
        // within its kind's only when the part inflated names a kind allowed more.
        // JSON text is counted as it inflates, so a bomb of many small elements stops at its elements.
        if (kinds) limits = kinds->others;
        // It is a function because limits can change between the two attempts, and the second must
        // count against the new bound. UBJSON passes -1, which turns the counting off: the codec
        // counts commas, and those separate elements only in JSON text.
        const auto elementsOf = [&] { return ubjson ? std::int64_t{-1} : limits.maxElements; };
        std::string head;
        bool inflated =
            codec.inflate(record.body, length, *text, limits.maxBytes, kinds ? &head : nullptr, elementsOf());
        // The codec fills head only when inflating fails. With 64 KiB for the others and 48 MiB
        // for a named kind, a 5 MiB message of that kind fails the first attempt, is recognized by
        // its head and is then inflated from its beginning under 48 MiB.
        if (!inflated && kinds) {
            const Limits& kind = kindOf(head.data(), head.size());
            if (kind.maxBytes > limits.maxBytes) {
                limits = kind;
                text = makeRef<MemoryStream>();
                inflated = codec.inflate(record.body, length, *text, limits.maxBytes, nullptr, elementsOf());
            }
        }
        // The flag describes this thread's latest inflate, so it has to be read before the codec
        // inflates anything else. It is tested ahead of the general failure because passing the
        // elements also makes inflate return false.
        if (!inflated && codec.inflatePassedElements()) {
            PacketDrops::report("Attribute message dropped: the body inflates to more than %lld elements\n",
                                static_cast<long long>(limits.maxElements));
            return false;
        }
        if (!inflated) {
            PacketDrops::report(
                "Attribute message dropped: the body does not inflate to at most %lld bytes\n",
                static_cast<long long>(limits.maxBytes));
            return false;
        }
        // Writing left the position at the end, where a parser would find nothing.
        text->seek(0, 0);
    } else {
        // Parsed in place: the stream borrows the delivered bytes and only reads them.
        text = makeRef<MemoryStream>(const_cast<void*>(record.body), length);
    }
    // The body has so far met only the others' bounds, the widest or those of a kind named in its
    // head. A kind may allow less: with 64 KiB for the others and 1 KiB for the named kind, a
    // deflated body of 4 KiB inflates and is dropped here.
    if (kinds) {
        limits = kindOf(text->getStreamBuffer().getBuffer(),
                        static_cast<std::size_t>(text->getStreamBuffer().getSize()));
        if (text->getStreamBuffer().getSize() > limits.maxBytes) {
            PacketDrops::report("Attribute message dropped: %d bytes of text, more than its kind's %lld\n",
                                static_cast<int>(text->getStreamBuffer().getSize()),
                                static_cast<long long>(limits.maxBytes));
            return false;
        }
    }
    return true;
}

// ---- BodyText ----------------------------------------------------------------------------------------

MessageAttributes::BodyText::BodyText() = default;
MessageAttributes::BodyText::~BodyText() = default;

bool MessageAttributes::BodyText::read(const AttributeMessageRecord& record, const KindLimits& kinds) {
    // Both results of an earlier read or open are dropped first, so that no old text can be parsed
    // under the new limits. After a false return text may still be set, so the result has to be
    // checked before going on.
    text = nullptr;
    streamed = nullptr;
    ubjson = isUBJson(record.header.code);
    return PacketCode::isAttributeMessage(record.header.code) &&
           readText(record, kinds.others, &kinds, text, limits);
}

namespace {

/** JSON text held whole, handed on in one piece. */
class WholeText final : public JsonInput {
public:
    explicit WholeText(std::string_view bytes) : bytes(bytes) {}
    // The first call gives up the whole view and leaves an empty one behind, so the next call
    // returns nothing, as InflatingJson::next does at its end.
    std::string_view next() override { return std::exchange(bytes, std::string_view()); }
    const std::string& failure() const override { return none; }

private:
    std::string_view bytes;
    std::string none;
};

} // namespace

bool MessageAttributes::BodyText::open(const AttributeMessageRecord& record, const KindLimits& kinds) {
    // Plain JSON sets both text and streamed. The text must stay, since WholeText only views the
    // bytes it holds or borrows.
    if (record.header.code == PacketCode::kJsonMessage) {
        // Read in place as ever; the texts of it are read as those of a deflated one are.
        if (!read(record, kinds)) return false;
        const MemoryStreamBuffer& bytes = text->getStreamBuffer();
        streamed = std::make_unique<WholeText>(std::string_view(static_cast<const char*>(bytes.getBuffer()),
                                                                static_cast<std::size_t>(bytes.getSize())));
        return true;
    }
    // UBJSON of either form is read whole. So is a body too long for a signed 32-bit size, which
    // read refuses with its usual report, and this keeps the cast further down within range.
    if (record.header.code != PacketCode::kZippedJsonMessage ||
        record.bodyLength > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return read(record, kinds);
    // A null text beside a set streamed marks a deflated body being inflated on the way:
    // leadingName then turns to head, and decode has nothing to work from.
    text = nullptr;
    ubjson = false;
    // Bounded by the widest kind until the name tells which kind it is.
    const Limits widest = kinds.widest();
    auto input = std::make_unique<MessageCodecState::InflatingJson>(
        record.body, static_cast<std::int32_t>(record.bodyLength), widest.maxBytes, widest.maxElements);
    // The bytes are copied because the view points into the input's own buffer, which is reused as
    // the parse goes on.
    head.assign(input->head());
    limits = kinds.forName(
        tz::leadingName(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), false));
    // The bounds go from the widest to the kind's before the rest is inflated. What was inflated
    // for the head stays in the input's totals and counts against them.
    input->setBounds(limits.maxBytes, limits.maxElements);
    streamed = std::move(input);
    // An input that has already failed is not noticed here. Its next hands out nothing more, so
    // the failure comes out in parse.
    return true;
}

std::string_view MessageAttributes::BodyText::leadingName() const {
    // Once parse has taken a deflated text, neither streamed nor text is left and the name is
    // empty.
    if (!text && streamed)
        return tz::leadingName(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), false);
    if (!text) return {};
    return tz::leadingName(static_cast<const std::uint8_t*>(text->getStreamBuffer().getBuffer()),
                           static_cast<std::size_t>(text->getStreamBuffer().getSize()), ubjson);
}

bool MessageAttributes::BodyText::parse(IJsonHandler& handler, std::string& error,
                                        IJsonTextPieces* pieces) const {
    if (streamed) {
        // The input can be run through only once, so it is moved out of the mutable member and is
        // gone after this call, even when the parse fails.
        const std::unique_ptr<JsonInput> input = std::move(streamed);
        BoundedEvents events(handler, limits.maxElements, pieces);
        std::int64_t position = 0;
        // events stands in for pieces only when there are some, which keeps its text methods from
        // using a null pointer.
        if (readJsonStream(*input, events, pieces ? &events : nullptr, error, position)) return true;
        // The refusal replaces the reader's own message because it names the bound that was
        // passed, as in "more than 1000 elements (after 5120 bytes)".
        if (!events.refusal.empty()) error = events.refusal;
        error += " (after " + std::to_string(static_cast<long long>(position)) + " bytes)";
        return false;
    }
    if (!text) {
        error = "no text";
        return false;
    }
    // A text held whole is parsed here, and pieces is not used. The seek allows a text got from
    // read to be parsed repeatedly, or decoded after a parse.
    BoundedEvents events(handler, limits.maxElements);
    text->seek(0, 0);
    JsonParseError parseError;
    const tresult result = ubjson ? ZorvUBJsonParse(*text->asStream(), events, &parseError)
                                  : ZorvJsonParse(*text->asStream(), events, &parseError);
    if (result == kResultOk) return true;
    error = events.refusal.empty() ? parseError.message : events.refusal;
    error += " (after " + std::to_string(static_cast<long long>(parseError.position)) + " bytes)";
    return false;
}

// Gives null without a report when no text is held, which includes a deflated JSON body that was
// opened and not read. The record must be the one the text came from, since its code selects the
// parser and its header the ids.
ObjectRef<MessageAttributes> MessageAttributes::BodyText::decode(const AttributeMessageRecord& record) const {
    if (!text) return {};
    auto message = makeRef<MessageAttributes>();
    message->args[0] = Variant(record.header.senderId);
    message->args[1] = Variant(record.header.targetId);
    text->seek(0, 0);
    if (!message->parseText(record.header.code, *text, limits)) return {};
    return message;
}

ObjectRef<MessageAttributes> MessageAttributes::decode(const void* data, std::size_t length,
                                                       const Limits& limits) {
    const AttributeMessageRecord* record = AttributeMessageRecord::check(data, length);
    if (!record) return {};
    // The constructor cannot return a failure, so it records one in decoded, and a message that
    // failed is released here instead of being returned.
    auto message = makeRef<MessageAttributes>(*record, limits);
    if (!message->wasDecoded()) return {};
    return message;
}

ObjectRef<MessageAttributes> MessageAttributes::decode(const void* data, std::size_t length,
                                                       const KindLimits& limits) {
    const AttributeMessageRecord* record = AttributeMessageRecord::check(data, length);
    if (!record) return {};
    // A message built this way already counts as decoded, so it may be returned only after
    // readBody has succeeded.
    auto message = makeRef<MessageAttributes>();
    message->args[0] = Variant(record->header.senderId);
    message->args[1] = Variant(record->header.targetId);
    if (!PacketCode::isAttributeMessage(record->header.code) ||
        !message->readBody(*record, limits.others, &limits))
        return {};
    return message;
}

bool MessageAttributes::writePacket(Packet& packet, std::int32_t encoding) const {
    // The list is captured by reference, which is enough because writePacketWith calls the body
    // before it returns.
    auto& list = const_cast<MessageAttributes&>(*this); // saving does not change the list
    return writePacketWith(packet, encoding,
                           [&list](IStream& stream, const ListWriter& save) { return save(stream, list); });
}

namespace {

/** The list writer of an encoding: the archive it takes. */
MessageAttributes::ListWriter listWriterFor(std::int32_t encoding) {
    // The encoding is captured by value because the function outlives this call. An archive is
    // made on each call, so a body that writes several lists gets a separate one for each.
    return [encoding](IStream& stream, Attributes& list) {
        if (isUBJson(encoding)) {
            UBJsonArchive archive(stream, kUBJsonOptions);
            return archive.saveObject(nullptr, list);
        }
        JsonArchive archive(stream, kJsonOptions);
        return archive.saveObject(nullptr, list);
    };
}

} // namespace

void MessageAttributes::setPacketHeader(Packet& packet, std::int32_t encoding) const {
    PacketHeader& header = packet.getHeader();
    header.code = encoding;
    // This is the fixed size of the record header and does not depend on the body, which the
    // packet gets through takeBody.
    header.size = AttributeMessageRecord::kSize;
    header.senderId = endpointId(args[0]);
    header.targetId = endpointId(args[1]);
}

bool MessageAttributes::writePacketWith(Packet& packet, std::int32_t encoding,
                                        const std::function<bool(IStream&, const ListWriter&)>& body) const {
    // An unknown code is refused before the packet is touched. After a later failure the header is
    // already set but the packet has been given no body.
    if (!PacketCode::isAttributeMessage(encoding)) return false;
    setPacketHeader(packet, encoding);
    const ListWriter save = listWriterFor(encoding);
    const auto write = [&body, &save](IStream& stream) { return body(stream, save); };
    if (!isZipped(encoding)) {
        auto encoded = makeRef<MemoryStream>();
        if (!write(*encoded->asStream())) return false;
        packet.takeBody(std::move(encoded->getStreamBuffer()));
        return true;
    }
    // Into the compressor as it is encoded: a state of megabytes is never held whole as text.
    auto compressed = makeRef<MemoryStream>();
    // Short text is held back so that a repeat of the last message can reuse its compressed bytes;
    // longer text goes on to the compressor as it comes. The body must not write another
    // compressed message on the same thread meanwhile, since both would use the same held text and
    // compressor.
    if (!MessageCodecState::forThisThread().compressWritten(write, *compressed)) return false;
    packet.takeBody(std::move(compressed->getStreamBuffer()));
    return true;
}

bool MessageAttributes::writePacketsWith(
    Packet& first, std::int32_t firstEncoding, Packet& second, std::int32_t secondEncoding,
    const std::function<bool(IStream&, const ListWriter&, IStream&, const ListWriter&)>& body) const {
    // Both codes are checked before either header is set, so one wrong code leaves both packets as
    // they were.
    if (!PacketCode::isAttributeMessage(firstEncoding) || !PacketCode::isAttributeMessage(secondEncoding))
        return false;
    setPacketHeader(first, firstEncoding);
    setPacketHeader(second, secondEncoding);
    const ListWriter saveFirst = listWriterFor(firstEncoding);
    const ListWriter saveSecond = listWriterFor(secondEncoding);
    auto firstBytes = makeRef<MemoryStream>();
    auto secondBytes = makeRef<MemoryStream>();
    // Each stream is compressed or left plain on its own, so one state can go out deflated for one
    // receiver and plain for another from a single run of body.
    if (!MessageCodecState::forThisThread().compressWrittenBoth(
            [&](IStream& firstStream, IStream& secondStream) {
                return body(firstStream, saveFirst, secondStream, saveSecond);
            },
            *firstBytes, isZipped(firstEncoding), *secondBytes, isZipped(secondEncoding)))
        return false;
    // Bodies are handed over only after both are complete, so a failure of either leaves both
    // packets without one.
    first.takeBody(std::move(firstBytes->getStreamBuffer()));
    second.takeBody(std::move(secondBytes->getStreamBuffer()));
    return true;
}

} // namespace tz
