// MessageAttributes: a named attribute list that is also a framework message, and its encoding as an
// attribute-message packet ("JM", "UB", "ZM", "ZB").
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "zadavu/protocol/JsonStream.h"
#include "zadavu/protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

class IJsonHandler;
class MemoryStream;
class Packet;

/** The message name lives under "id", always the first attribute; the target's path under "url". As a
    message it has two arguments: the sender's and the target's endpoint ids of a received packet (0 in a
    message built locally). Objects nested in the attributes travel typed ("__typeid"); reading makes
    again only the plain data classes (ClassFilter::dataClasses()), anything else is skipped with a
    warning. */
class MessageAttributes : public Implements<Attributes, IMessage> {
    DECLARE_CLASS(MessageAttributes, Attributes)
public:
    static constexpr std::int32_t kArgCount = 2;

    /** What one received body may hold; a body past either bound is refused whole, with one warning,
        before its excess is inflated or made into attributes. The body must be one object. */
    struct Limits {
        /** The most bytes of encoded text: a plain body's length, or what a compressed one inflates to. */
        std::int64_t maxBytes;
        /** The most objects, arrays and values, the top-level object included. */
        std::int64_t maxElements;
    };
    /** For a message from a peer. The largest message of the system, the Synchronize of the whole host
        model (about 305,000 elements, 4.2 MiB of JSON), takes a tenth of these. */
    static constexpr Limits kPeerLimits{std::int64_t{48} << 20, 3000000};
    /** For a message from a sender that is no client yet, of which only a subscription request is read:
        a few texts and numbers. */
    static constexpr Limits kGuestLimits{std::int64_t{64} << 10, 1000};

    /** Limits by the message's name, for a receiver that takes a few kinds of large messages and many
        small ones. The name is read from the start of the text, where this system's encoders write it,
        before the rest is parsed; a body whose name does not come first takes the others' limits. A
        compressed body inflates within the largest bytes limit, then must fit those of its kind. */
    struct NamedLimits {
        std::string name;
        Limits limits;
    };
    struct KindLimits {
        std::vector<NamedLimits> named;
        Limits others;

        /** Those of a message named name. */
        const Limits& forName(std::string_view name) const;
        /** The largest of each bound. */
        Limits widest() const;
    };

    /** The text of a received body, read as decode reads it but not made into attributes: inflated within
        the limits of its kind, or the record's own bytes, borrowed. A receiver that wants only some of a
        large message reads its events (parse) instead of a list of all of it. */
    class BodyText {
    public:
        BodyText();
        ~BodyText();
        BodyText(const BodyText&) = delete;
        BodyText& operator=(const BodyText&) = delete;

        /** The text of a checked record's body; false, with decode's warning, where decode drops the
            message before parsing it. */
        bool read(const AttributeMessageRecord& record, const KindLimits& kinds);
        /** As read, but a deflated JSON body is inflated only as far as its name: the rest is inflated as
            parse reads it, within the same bounds, and never held whole. A JSON text opened is parsed once,
            by a reader that can hand its texts on in pieces; read it (read) to decode it. The record's body
            must stay while this is parsed. */
        bool open(const AttributeMessageRecord& record, const KindLimits& kinds);
        /** The name the text gives first (see KindLimits), or empty. */
        std::string_view leadingName() const;
        /** Hands the whole document to handler as events, within the bounds of its kind: false, with error
            saying why, when it does not parse, is no object or passes the bounds (handler saw its start).
            Given pieces, the texts handler wants of an opened text come through them as bytes instead. */
        bool parse(IJsonHandler& handler, std::string& error, IJsonTextPieces* pieces = nullptr) const;
        /** The message of record made from the text, as decode makes it; null, with a warning, when it does
            not parse within the bounds. */
        ObjectRef<MessageAttributes> decode(const AttributeMessageRecord& record) const;

    private:
        ObjectRef<MemoryStream> text;
        mutable std::unique_ptr<JsonInput> streamed; // an opened text, taken by its parse
        std::string head;                            // its first bytes
        Limits limits{0, 0};
        bool ubjson = false;
    };

    /** An empty list; a non-empty name is stored under "id" (ASCII) as the first attribute. */
    explicit MessageAttributes(const char* name = nullptr);
    /** Decodes a received record (see decode). A body that cannot be read leaves the message empty, with
        no name, which no handler accepts. */
    explicit MessageAttributes(const AttributeMessageRecord& record, const Limits& limits = kPeerLimits);
    MessageAttributes(const MessageAttributes& other);
    MessageAttributes& operator=(const MessageAttributes&) = delete;
    ~MessageAttributes() override;

    /** The checked entry for a delivered record of length bytes: null (with a warning) when the record
        fails AttributeMessageRecord::check, or its body does not inflate or parse in full within limits. */
    static ObjectRef<MessageAttributes> decode(const void* record, std::size_t length,
                                               const Limits& limits = kPeerLimits);
    /** decode, within the limits of the message's kind. */
    static ObjectRef<MessageAttributes> decode(const void* record, std::size_t length,
                                               const KindLimits& limits);

    /** Encodes the message into an empty packet: the header with code encoding, size 32 and the two
        arguments as ids; the body in that encoding. False for a code that is no message encoding, or when
        the attributes cannot be written (too deep) or compressed. */
    bool writePacket(Packet& packet, std::int32_t encoding) const;
    /** Writes a list into a stream as the message's encoding writes one: false when it cannot be written. */
    using ListWriter = std::function<bool(IStream& stream, Attributes& list)>;
    /** As writePacket, the body written by body instead of the message's own list: given the stream and
        the ListWriter of the encoding, it writes one list's encoding or pieces that make one. */
    bool writePacketWith(Packet& packet, std::int32_t encoding,
                         const std::function<bool(IStream&, const ListWriter&)>& body) const;
    /** The header of a packet of this message in encoding: code, size 32 and the two arguments as ids. */
    void setPacketHeader(Packet& packet, std::int32_t encoding) const;
    /** As writePacketWith for two encodings at once: body is given each packet's stream and ListWriter. */
    bool writePacketsWith(
        Packet& first, std::int32_t firstEncoding, Packet& second, std::int32_t secondEncoding,
        const std::function<bool(IStream&, const ListWriter&, IStream&, const ListWriter&)>& body) const;

    /** The "id" attribute when it is ASCII text, else empty; cached once read. */
    const MutableCString& getName() const;
    /** The "url" attribute (empty when missing). */
    String getUrl() const;
    /** Whether the last decoding read a whole body (a message built locally: true). */
    bool wasDecoded() const { return decoded; }

    /** Sets argument 0 and argument 1. */
    void setArguments(const Variant& first, const Variant& second);

    // IMessage
    const MutableCString& getID() const override { return getName(); }
    std::int32_t getArgCount() const override { return kArgCount; }
    const Variant& getArg(std::int32_t index) const override { return index == 0 ? args[0] : args[1]; }

    Object* clone() const override;

    /** The MessageAttributes behind any interface of an object, or null. */
    static MessageAttributes* cast(IUnknown* object);

private:
    Variant args[kArgCount];
    mutable MutableCString name;
    mutable bool nameRead = false;
    bool decoded = true;

    /** Reads the body of a checked record within limits, or within those of its kind when kinds is given;
        false (the list emptied) when it does not decode in full. */
    bool readBody(const AttributeMessageRecord& record, const Limits& limits,
                  const KindLimits* kinds = nullptr);
    /** Parses a body's text into the list, emptied when it does not parse (with a warning). */
    bool parseText(std::int32_t code, MemoryStream& text, const Limits& limits);
    /** A body's text (see BodyText::read) and the limits it is read within. */
    static bool readText(const AttributeMessageRecord& record, const Limits& given, const KindLimits* kinds,
                         ObjectRef<MemoryStream>& text, Limits& limits);
};

} // namespace tz
