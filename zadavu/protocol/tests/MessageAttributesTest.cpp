/*
 * Round-trip and refusal tests for messages that travel as a fixed 32-byte record plus an encoded
 * body, in plain or zlib-compressed JSON and UBJSON. A message built here is written into a
 * Packet, its record is decoded again, and both sides are compared as text made by describe, which
 * shows value kinds as well as values. The refusal tests instead hand-build bodies, wrap them with
 * recordOf and check both the result and the captured warning. Compression goes through one codec
 * state per thread, shared by the helpers and the code under test, so a test that changes a
 * setting there must put it back.
 */
#include "zadavu/protocol/MessageAttributes.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/text/DataTransformer.h"
#include "platform/text/Json.h"
#include "zadavu/protocol/MessageCodecState.h"
#include "zadavu/protocol/Packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace tz {
namespace {

/** The list as text: names, kinds (i integer, d double, s string) and nesting, queues in brackets. */
std::string describe(const Attributes& list);

// Prefixes the text with the kind, so an integer 3 (i3) and a real 3.0 (d3.000000) can't compare
// equal. Calls describe for nested lists, which calls back here, hence the declaration above.
std::string describeValue(const Variant& value) {
    if (value.isInt()) return "i" + std::to_string(value.asInt64());
    if (value.isFloat()) return "d" + std::to_string(value.asDouble());
    if (value.isString()) return "s" + value.asString().toUTF8();
    // Two cases end here: a value of no kind tested above that isn't an object either, and an
    // object value that holds no object. A refused nested object in a decoded message shows up
    // this way, as "call=null".
    if (!value.isObject() || !Object::castFrom(value.asUnknown())) return "null";
    if (auto* items = unknown_cast<AttributeQueue>(value.asUnknown())) {
        std::string text = "[";
        // The items of a queue are taken to be Attribute objects without a check; the index only
        // decides whether a separating space goes first.
        for (std::int32_t i = 0; i < items->count(); ++i)
            text += (i ? " " : "") + describeValue(static_cast<Attribute*>(items->at(i))->getValue());
        return text + "]";
    }
    if (auto* nested = unknown_cast<Attributes>(value.asUnknown())) return describe(*nested);
    return "object";
}

// Keeps the list's own order, so comparing two descriptions also compares the order of the keys.
// An empty list gives "{}".
std::string describe(const Attributes& list) {
    std::string text = "{";
    for (std::int32_t i = 0; i < list.countAttributes(); ++i)
        text += std::string(i ? " " : "") + list.nameAt(i) + "=" + describeValue(list.valueAt(i));
    return text + "}";
}

/** A message with the value kinds that must survive the trip: integers against doubles, text, nested
    lists and queues of values and lists. */
ObjectRef<MessageAttributes> makeSample() {
    // The name passed here is stored as the attribute "id", ahead of those set below; kSampleText
    // therefore starts with id although no line here sets it.
    auto message = makeRef<MessageAttributes>("Synchronize");
    message->setAttribute("url", Variant(String::fromUTF8("mixer/channel 1")));
    // Below -32768, so the value doesn't fit in 16 bits and a binary encoding has to choose a
    // wider integer for it.
    message->setAttribute("count", Variant(std::int64_t{-40000}));
    // A real without a fraction: it must come back as d3.000000, not as the integer i3.
    message->setAttribute("whole", Variant(3.0));
    message->setAttribute("fraction", Variant(0.25));
    // Letters outside ASCII test the UTF-8 path, and the quotes must be escaped in JSON to keep
    // the text from ending early.
    message->setAttribute("text", Variant(String::fromUTF8("ünï \"quoted\"")));
    auto* nested = new Attributes;
    nested->setAttribute("x", Variant(std::int32_t{1}));
    nested->queueAttribute("children", Variant(std::int32_t{2}));
    Variant holder;
    holder.setObject(nested);
    // The nested list was made with new and is handed over here: with kAdopt the message takes
    // that reference, so this function doesn't release it.
    message->setAttribute("nested", holder, IAttributes::kAdopt);
    // Repeated calls with one key append to the same queue, giving values=[i1 d2.500000 sthree]. A
    // single call already makes a queue, as with "children" above.
    message->queueAttribute("values", Variant(std::int32_t{1}));
    message->queueAttribute("values", Variant(2.5));
    message->queueAttribute("values", Variant(String::fromUTF8("three")));
    // Arguments are no attributes: they don't appear in kSampleText but travel in the record
    // header, the first as sender id and the second as target id.
    message->setArguments(Variant(std::int32_t{7}), Variant(9.9));
    return message;
}

const char* const kSampleText = "{id=sSynchronize url=smixer/channel 1 count=i-40000 whole=d3.000000 "
                                "fraction=d0.250000 text=sünï \"quoted\" nested={x=i1 children=[i2]} "
                                "values=[i1 d2.500000 sthree]}";

std::string bodyOf(const Packet& packet) {
    // Uses the length and not a terminator, because a binary body may hold zero bytes.
    return std::string(static_cast<const char*>(packet.getBody()), packet.getBodyLength());
}

/** A delivered record over body bytes. */
AttributeMessageRecord recordOf(std::int32_t code, const std::string& body, std::int32_t sender = 3,
                                std::int32_t target = 4) {
    // The record only points into body and copies nothing. The string must outlive the record and
    // stay unmodified meanwhile, which is why the callers keep their bodies in named variables or
    // case tables.
    AttributeMessageRecord record;
    record.header = {code, AttributeMessageRecord::kSize, sender, target};
    record.body = body.data();
    record.bodyLength = static_cast<std::uint32_t>(body.size());
    return record;
}

/** The body compressed as one zlib stream. */
std::string compressed(const std::string& text) {
    MemoryStream output;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't be used in
    // a function that returns one.
    EXPECT_TRUE(MessageCodecState::forThisThread().compress(text.data(),
                                                            static_cast<std::int32_t>(text.size()), output));
    return std::string(static_cast<const char*>(output.getBuffer()),
                       static_cast<std::size_t>(output.getSize()));
}

struct EncodingCase {
    const char* what;
    std::int32_t code;
};

class MessageEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(MessageEncodings, RoundTripKeepsKeysOrderKindsAndIds) {
    const auto message = makeSample();
    // Checks the sample before it is encoded, so that a mismatch further down can only come from
    // the trip itself.
    ASSERT_EQ(describe(*message), kSampleText);
    Packet packet;
    ASSERT_TRUE(message->writePacket(packet, GetParam().code));
    EXPECT_EQ(packet.getHeader().code, GetParam().code);
    // The header's size is that of the record alone. The body length is kept apart from it and
    // doesn't change this number.
    EXPECT_EQ(packet.getHeader().size, 32);
    EXPECT_EQ(packet.getHeader().senderId, 7);
    EXPECT_EQ(packet.getHeader().targetId, 9); // a real argument is truncated
    EXPECT_TRUE(packet.ownsBody());
    ASSERT_GT(packet.getBodyLength(), 0u);

    // Capturing starts after the writing, so the empty output expected at the end speaks for the
    // decoding only.
    DebugCapture capture;
    auto decoded = MessageAttributes::decode(&packet.getRecord(), sizeof(AttributeMessageRecord));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(describe(*decoded), kSampleText);
    EXPECT_STREQ(decoded->getName().str(), "Synchronize");
    EXPECT_STREQ(decoded->getID().str(), "Synchronize");
    EXPECT_EQ(decoded->getUrl(), String::fromUTF8("mixer/channel 1"));
    EXPECT_EQ(decoded->getArgCount(), 2);
    EXPECT_EQ(decoded->getArg(0).asInt64(), 7);
    EXPECT_EQ(decoded->getArg(1).asInt64(), 9);
    EXPECT_EQ(decoded->getArg(5).asInt64(), 9); // any index but 0 is argument 1
    EXPECT_EQ(capture.output(), "");
}

// Runs the same round trip for the four codes; a kind or an order lost in only one encoding fails
// under that encoding's case.
INSTANTIATE_TEST_SUITE_P(AllFour, MessageEncodings,
                         ::testing::Values(EncodingCase{"JSON", PacketCode::kJsonMessage},
                                           EncodingCase{"UBJSON", PacketCode::kUBJsonMessage},
                                           EncodingCase{"zipped JSON", PacketCode::kZippedJsonMessage},
                                           EncodingCase{"zipped UBJSON", PacketCode::kZippedUBJsonMessage}),
                         test::CaseName());

// Compares whole body bytes, because readers that choose limits by the message's name need it
// before the rest of the body.
TEST(MessageAttributes, NameIsTheFirstKeyOfTheBody) {
    MessageAttributes message("Subscribe");
    message.setAttribute("url", Variant(String::fromUTF8("")));
    Packet packet;
    ASSERT_TRUE(message.writePacket(packet, PacketCode::kJsonMessage));
    EXPECT_EQ(packet.getHeader().size, 32);
    EXPECT_EQ(packet.getHeader().senderId, 0); // built locally: both arguments are empty
    EXPECT_EQ(bodyOf(packet), R"({"id":"Subscribe","url":""})");
    Packet ubjson;
    ASSERT_TRUE(message.writePacket(ubjson, PacketCode::kUBJsonMessage));
    // The five bytes are the opening brace, the key length as a one-byte integer (i, then 2) and
    // the two letters of the key. An explicit length builds the string from exactly these.
    EXPECT_EQ(bodyOf(ubjson).substr(0, 5), std::string("{i\x02id", 5));
}

TEST(MessageAttributes, WritesOnlyMessageEncodings) {
    MessageAttributes message("Subscribe");
    Packet packet;
    // A code that isn't one of the four message encodings makes writing fail, and the packet is
    // left without a body.
    EXPECT_FALSE(message.writePacket(packet, PacketCode::kParamValue));
    EXPECT_EQ(packet.getBody(), nullptr);
}

TEST(MessageAttributes, OtherCodesGiveAnEmptyMessage) {
    const std::string body = R"({"id":"Subscribe"})";
    // The body is readable JSON, so the empty message is due to the code alone. The sender and
    // target still become the arguments, since they are taken from the header and not from the
    // body.
    MessageAttributes message(recordOf(PacketCode::kParamValue, body, 5, 6));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_STREQ(message.getName().str(), "");
    EXPECT_EQ(message.getArgCount(), 2);
    EXPECT_EQ(message.getArg(0).asInt64(), 5);
    EXPECT_EQ(message.getArg(1).asInt64(), 6);
}

// In both odd cases the name is the empty string rather than null or a partly converted text, so a
// receiver can compare it without a check first.
TEST(MessageAttributes, NamesOutsideAsciiOrMissingMatchNothing) {
    const struct {
        const char* what;
        std::string body;
        const char* name;
    } cases[] = {
        {"ASCII", R"({"id":"Subscribe","url":"a"})", "Subscribe"},
        {"no id", R"({"url":"a"})", ""},
        {"non-ASCII id", R"({"id":"Sübscribe"})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageAttributes message(recordOf(PacketCode::kJsonMessage, c.body));
        EXPECT_STREQ(message.getName().str(), c.name);
    }
}

TEST(MessageAttributes, MakesOnlyDataClassesFromTypeIds) {
    // A peer names the classes; only plain data may be made. A message class is refused: it would run
    // code of its own when delivered.
    const std::string body =
        R"({"id":"Set","data":{"__typeid":"Attributes","x":1},"call":{"__typeid":"Message","id":"quit"},)"
        R"("after":2})";
    DebugCapture capture;
    MessageAttributes message(recordOf(PacketCode::kJsonMessage, body));
    EXPECT_TRUE(message.wasDecoded());
    // The refused object becomes null in its place and reading goes on: "after" is still there and
    // the message counts as decoded. For the accepted object, __typeid stays in the list as a
    // normal attribute.
    EXPECT_EQ(describe(message), "{id=sSet data={__typeid=sAttributes x=i1} call=null after=i2}");
    EXPECT_NE(capture.output().find("Message"), std::string::npos) << capture.output();
}

TEST(MessageAttributes, UnreadableBodiesAreRefusedWhole) {
    const std::string json = R"({"id":"Synchronize","url":"a","values":[1,2,3]})";
    std::string zipped = compressed(json);
    std::string corruptZip = zipped;
    // XOR with a value other than zero is sure to change the byte, so the stream differs from the
    // good one in exactly one place and keeps its length.
    corruptZip[zipped.size() / 2] = static_cast<char>(corruptZip[zipped.size() / 2] ^ 0x5A);
    // Builds 300 nested objects with as many closing braces. The text is well formed, so nothing
    // but its depth can get it refused.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += R"({"a":)";
    deep += "1" + std::string(300, '}');

    // Most rows spoil one thing in an otherwise good body. Cutting 5 bytes from the JSON leaves
    // the array open after "[1,". Cutting 4 bytes from the zlib stream takes just its closing
    // checksum, so a reader that stops once it has the text would miss it. The array and number
    // rows are well-formed values, refused because a message must be an object at the top.
    const struct {
        const char* what;
        std::int32_t code;
        std::string body;
    } cases[] = {
        {"truncated JSON", PacketCode::kJsonMessage, json.substr(0, json.size() - 5)},
        {"JSON with trailing bytes", PacketCode::kJsonMessage, json + "{}"},
        {"JSON too deep", PacketCode::kJsonMessage, deep},
        {"empty JSON body", PacketCode::kJsonMessage, ""},
        {"JSON read as UBJSON", PacketCode::kUBJsonMessage, json},
        {"truncated zlib", PacketCode::kZippedJsonMessage, zipped.substr(0, zipped.size() - 4)},
        {"corrupt zlib", PacketCode::kZippedJsonMessage, corruptZip},
        {"zlib then garbage", PacketCode::kZippedJsonMessage, zipped + "x"},
        {"zipped JSON read as UBJSON", PacketCode::kZippedUBJsonMessage, zipped},
        {"not zlib at all", PacketCode::kZippedUBJsonMessage, json},
        {"JSON array", PacketCode::kJsonMessage, "[1,2,3]"},
        {"JSON array of a message", PacketCode::kJsonMessage, R"([{"id":"Subscribe"}])"},
        {"JSON number", PacketCode::kJsonMessage, "1"},
        {"UBJSON array", PacketCode::kUBJsonMessage, std::string("[i\x01i\x02]")},
        {"zipped JSON array", PacketCode::kZippedJsonMessage, compressed("[1,2,3]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AttributeMessageRecord record = recordOf(c.code, c.body);
        DebugCapture capture;
        EXPECT_FALSE(MessageAttributes::decode(&record, sizeof record));
        EXPECT_NE(capture.output().find("dropped"), std::string::npos) << capture.output();

        // A constructor can't return null the way decode does, so failure shows in wasDecoded and
        // the message must hold nothing, not even the keys read before the error.
        MessageAttributes message(record);
        EXPECT_FALSE(message.wasDecoded());
        EXPECT_TRUE(message.isEmpty()); // nothing half read reaches a handler
        EXPECT_STREQ(message.getName().str(), "");
    }
    // The counterpart to the damaged rows: the same stream left whole is accepted, so the refusals
    // above come from the damage.
    const AttributeMessageRecord good = recordOf(PacketCode::kZippedJsonMessage, zipped);
    EXPECT_TRUE(MessageAttributes::decode(&good, sizeof good));
}

TEST(MessageAttributes, ABombIsRefusedAtTheInflateLimit) {
    MessageCodecState& state = MessageCodecState::forThisThread();
    // The 64 MiB a thread's state starts with; the test relies on no earlier test having left
    // another limit behind.
    EXPECT_EQ(state.getInflateLimit(), 64 * 1024 * 1024);
    const std::string json = R"({"id":"Synchronize","pad":")" + std::string(200000, ' ') + R"("})";
    const std::string zipped = compressed(json);
    // Confirms the premise: about 200 KB of text packs into under 2000 bytes, so the size of the
    // delivered body says little about what it inflates to.
    ASSERT_LT(zipped.size(), 2000u);
    const AttributeMessageRecord record = recordOf(PacketCode::kZippedJsonMessage, zipped);

    state.setInflateLimit(100000);
    {
        DebugCapture capture;
        EXPECT_FALSE(MessageAttributes::decode(&record, sizeof record));
    }
    // The limit is inclusive. The text is 200029 bytes long, 200000 spaces and 29 bytes around
    // them, and a limit of exactly that many lets it through.
    state.setInflateLimit(static_cast<std::int64_t>(json.size()));
    EXPECT_TRUE(MessageAttributes::decode(&record, sizeof record));
    // The state outlives this test and serves later ones on the same thread. The checks since the
    // change are EXPECTs, which don't return early, so this line is reached even when one fails.
    state.setInflateLimit(IZlibTransformer::kDefaultOutputLimit);
}

/** A message whose key "v" holds count copies of item in an array. */
std::string arrayMessage(const std::string& item, std::size_t count) {
    // Handled apart because count - 1 below is unsigned and would wrap around for zero.
    if (count == 0) return R"({"id":"Synchronize","v":[]})";
    // The copies after the first by doubling: millions of them appended one by one took seconds under the
    // sanitizers.
    const std::string next = "," + item;
    std::string rest = next;
    while (rest.size() < next.size() * (count - 1))
        rest += rest;
    // Cuts the overshoot of the doubling at an item's end. For item "1" and count 4 the target is
    // 6 characters: rest grows 2, 4, 8 and is cut to ",1,1,1", giving [1,1,1,1]. For count 1 the
    // target is 0 and rest becomes empty.
    rest.resize(next.size() * (count - 1));
    return R"({"id":"Synchronize","v":[)" + item + rest + "]}";
}

struct OverLimitCase {
    const char* what;
    std::int32_t code;
    std::string body;
    MessageAttributes::Limits limits;
    const char* reason; // in the one warning
};

// Keeps failure messages readable: when a body causes a flood of warnings, this gives their number
// and only the first 300 characters.
std::string countedLines(const std::string& text) {
    return std::to_string(std::count(text.begin(), text.end(), '\n')) + " lines: " + text.substr(0, 300);
}

TEST(MessageAttributes, BodiesPastTheLimitsAreRefusedWithOneWarning) {
    constexpr MessageAttributes::Limits small{std::int64_t{1} << 20, 10000};
    // 29 bytes over the bound: the filler alone fills maxBytes, and the text around it takes it
    // past.
    const std::string spaces = R"({"id":"Synchronize","pad":")" +
                               std::string(static_cast<std::size_t>(small.maxBytes), ' ') + R"("})";
    // The rows are sized so that the bound named in reason is the one that refuses. The 30000
    // empty arrays take about 90 KB, far below 1 MiB, so only their number is too great; the
    // guest's 2000 numbers take about 4 KB of the 65536 allowed. In the UBJSON row each Z is a
    // one-byte null that counts as an element.
    const OverLimitCase cases[] = {
        {"millions of numbers, deflated",
         PacketCode::kZippedJsonMessage,
         compressed(arrayMessage("1", 5000000)),
         {MessageAttributes::kPeerLimits.maxBytes, 10000},
         "more than 10000 elements"},
        {"many empty arrays, deflated", PacketCode::kZippedJsonMessage, compressed(arrayMessage("[]", 30000)),
         small, "more than 10000 elements"},
        {"many numbers, plain", PacketCode::kJsonMessage, arrayMessage("1", 30000), small,
         "more than 10000 elements"},
        {"many numbers, UBJSON", PacketCode::kUBJsonMessage,
         "{i\x02idSi\x01Si\x01v[" + std::string(30000, 'Z') + "]}", small, "more than 10000 elements"},
        {"inflating past the byte bound", PacketCode::kZippedJsonMessage, compressed(spaces), small,
         "does not inflate to at most 1048576 bytes"},
        {"plain body past the byte bound", PacketCode::kJsonMessage, spaces, small, "is too large"},
        {"a guest's message of many elements", PacketCode::kJsonMessage, arrayMessage("1", 2000),
         MessageAttributes::kGuestLimits, "more than 1000 elements"},
        {"a guest's message of many bytes", PacketCode::kZippedJsonMessage,
         compressed(R"({"id":"Subscribe","clientName":")" + std::string(100000, 'x') + R"("})"),
         MessageAttributes::kGuestLimits, "does not inflate to at most 65536 bytes"},
    };
    for (const OverLimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AttributeMessageRecord record = recordOf(c.code, c.body);
        DebugCapture capture;
        EXPECT_FALSE(MessageAttributes::decode(&record, sizeof record, c.limits));
        const std::string output = capture.output();
        // One refused message must leave one line in the log, however many elements it has;
        // otherwise a large body could flood the log as well.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << countedLines(output);
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    }
}

TEST(MessageAttributes, BodiesWithinTheLimitsAreRead) {
    // Shows the element limit is inclusive: 997 numbers and the 3 others reach the guest limit of
    // 1000 exactly.
    const std::string atTheBound = compressed(arrayMessage("1", 997)); // with the object, "id" and "v": 1000
    const AttributeMessageRecord record = recordOf(PacketCode::kZippedJsonMessage, atTheBound);
    const auto guest = MessageAttributes::decode(&record, sizeof record, MessageAttributes::kGuestLimits);
    ASSERT_TRUE(guest);
    EXPECT_STREQ(guest->getName().str(), "Synchronize");

    const std::string many = compressed(arrayMessage("1", 200000));
    const AttributeMessageRecord peer = recordOf(PacketCode::kZippedJsonMessage, many);
    // Without a limits argument the default applies, which has to leave room for 200000 elements.
    EXPECT_TRUE(MessageAttributes::decode(&peer, sizeof peer));
}

// A receiver that takes one kind of large message and small ones otherwise.
const MessageAttributes::KindLimits kSmallUnlessSynchronize{{{"Synchronize", {std::int64_t{1} << 20, 10000}}},
                                                            {4096, 100}};

/** arrayMessage under another name. */
std::string namedArrayMessage(const std::string& name, const std::string& item, std::size_t count) {
    // The first occurrence is the value of "id", because arrayMessage puts it before the items.
    // The 11 is the length of the word replaced and must change along with the name used there.
    std::string text = arrayMessage(item, count);
    return text.replace(text.find("Synchronize"), 11, name);
}

/** Takes every event. */
struct AnyDocument final : IJsonHandler {
    // The handler refuses nothing, so when parsing with it fails, the cause lies in opening or
    // reading the text and not in the events.
    bool beginObject(const char*) override { return true; }
    bool endObject() override { return true; }
    bool beginArray(const char*) override { return true; }
    bool endArray() override { return true; }
    bool setValue(const char*, const VariantData&) override { return true; }
};

struct KindCase {
    const char* what;
    std::int32_t code;
    std::string body;
    const char* reason; // in the one warning; null: read
};

TEST(MessageAttributes, EachKindIsReadWithinItsOwnLimits) {
    // The byte 0x0b is 11, the length of the name after it. The 5000 nulls lie between the two
    // element limits, 100 and 10000, so the body is read only if its name is recognised.
    const std::string ubjsonNumbers = "{i\x02idSi\x0bSynchronizei\x01v[" + std::string(5000, 'Z') + "]}";
    // 500 numbers, then the name. They would fit the 10000 allowed to Synchronize, but the name
    // comes after the limits had to be chosen, so the 100 of the others applies.
    std::string lateName = R"({"v":[1)";
    for (int i = 0; i < 499; ++i)
        lateName += ",1";
    lateName += R"(],"id":"Synchronize"})";
    // Sizes pick out one bound each. Under the other name, 90 numbers fit within 100 elements;
    // 1000 numbers take about 2 KB, under 4096 bytes, and fail by count; 5000 take about 10 KB and
    // fail by bytes. The row with commas starts its text with an escaped quote, so a count that
    // takes this quote for the text's end would wrongly count the 50000 commas after it.
    const KindCase cases[] = {
        {"a large message of the large kind", PacketCode::kJsonMessage, arrayMessage("1", 5000), nullptr},
        {"the same, deflated", PacketCode::kZippedJsonMessage, compressed(arrayMessage("1", 5000)), nullptr},
        {"the same as UBJSON", PacketCode::kUBJsonMessage, ubjsonNumbers, nullptr},
        {"the same as UBJSON, deflated", PacketCode::kZippedUBJsonMessage, compressed(ubjsonNumbers),
         nullptr},
        {"a small message of another kind", PacketCode::kJsonMessage,
         namedArrayMessage("InvokeMethod", "1", 90), nullptr},
        {"another kind's message of many elements", PacketCode::kJsonMessage,
         namedArrayMessage("InvokeMethod", "1", 1000), "more than 100 elements"},
        {"another kind's message of many bytes", PacketCode::kJsonMessage,
         namedArrayMessage("InvokeMethod", "1", 5000), "more than its kind's 4096"},
        {"a bomb of another kind stops inflating at that kind's bound", PacketCode::kZippedJsonMessage,
         compressed(namedArrayMessage("InvokeMethod", "0", 5000000)), "inflates to more than 100 elements"},
        {"a bomb of the large kind stops inflating at its elements", PacketCode::kZippedJsonMessage,
         compressed(arrayMessage("0", 5000000)), "inflates to more than 10000 elements"},
        {"a bomb of the large kind with few elements stops inflating at its bytes",
         PacketCode::kZippedJsonMessage,
         compressed(R"({"id":"Synchronize","s":")" + std::string(5000000, '0') + R"("})"),
         "does not inflate to at most 1048576 bytes"},
        {"commas within texts are no elements", PacketCode::kZippedJsonMessage,
         compressed(R"({"id":"Synchronize","s":"\",)" + std::string(50000, ',') + R"("})"), nullptr},
        {"a body without its name first takes the others' limits", PacketCode::kJsonMessage, lateName,
         "more than 100 elements"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AttributeMessageRecord record = recordOf(c.code, c.body);
        DebugCapture capture;
        const auto message = MessageAttributes::decode(&record, sizeof record, kSmallUnlessSynchronize);
        // Taken before the second reading below, so that warnings from BodyText don't add to the
        // single line expected from decode.
        const std::string output = capture.output();
        {
            // Opened, a deflated text is inflated as it is parsed: within the same bounds.
            MessageAttributes::BodyText opened;
            AnyDocument any;
            std::string error;
            // Opening has to succeed before anything is parsed. The error text is only filled in
            // by parsing and may be empty when opening failed.
            const bool parsed = opened.open(record, kSmallUnlessSynchronize) && opened.parse(any, error);
            EXPECT_EQ(parsed, c.reason == nullptr) << error;
        }
        // Rows without a reason must be read; the checks for a refusal and its warning don't apply
        // to them.
        if (!c.reason) {
            EXPECT_TRUE(message) << output;
            continue;
        }
        EXPECT_FALSE(message);
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << countedLines(output);
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
    }
}

TEST(MessageCodecState, ABombOfManyElementsInflatesOnlyAsFarAsItsElements) {
    // Ten million numbers in some 20 KB: refused after its first elements, not after its bytes bound.
    const std::string bomb = compressed(arrayMessage("0", 10000000));
    MessageCodecState& state = MessageCodecState::forThisThread();
    MemoryStream output;
    // The element limit of 640000 is reached after about 1.3 MB, at two bytes a number, well
    // before the 8 MiB byte limit. An inflated size under 3 MiB therefore shows which of the two
    // stopped it.
    EXPECT_FALSE(state.inflate(bomb.data(), static_cast<std::int32_t>(bomb.size()), output,
                               std::int64_t{8} << 20, nullptr, 640000));
    EXPECT_TRUE(state.inflatePassedElements());
    EXPECT_LT(state.lastInflatedBytes(), std::int64_t{3} << 20);
    // Within the elements, inflated in full.
    const std::string fits = compressed(arrayMessage("0", 100000));
    MemoryStream all;
    // The limit equals the number of zeros, though counted the way decode counts, with the object
    // and its two keys, there would be 100003 elements. The count made while inflating is the
    // looser one.
    EXPECT_TRUE(state.inflate(fits.data(), static_cast<std::int32_t>(fits.size()), all, std::int64_t{8} << 20,
                              nullptr, 100000));
    EXPECT_FALSE(state.inflatePassedElements());
    EXPECT_EQ(all.getSize(), static_cast<std::int64_t>(arrayMessage("0", 100000).size()));
}

TEST(MessageAttributes, TheWritersPutTheNameWhereTheKindIsReadFrom) {
    // Larger than the others' bounds in every encoding: only the kind read from its name lets it in.
    MessageAttributes message("Synchronize");
    message.setArguments(Variant(std::int32_t{3}), Variant(std::int32_t{4}));
    // With "id" this makes 2001 elements: too many for the 100 allowed to other kinds, yet within
    // the 10000 for Synchronize.
    for (int i = 0; i < 2000; ++i)
        Attributes::setInt64Value(message, ("value" + std::to_string(i)).c_str(), i);
    for (const std::int32_t code : {PacketCode::kJsonMessage, PacketCode::kZippedJsonMessage,
                                    PacketCode::kUBJsonMessage, PacketCode::kZippedUBJsonMessage}) {
        SCOPED_TRACE(code);
        Packet packet;
        ASSERT_TRUE(message.writePacket(packet, code));
        const auto read = MessageAttributes::decode(&packet.getRecord(), AttributeMessageRecord::kSize,
                                                    kSmallUnlessSynchronize);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->countAttributes(), message.countAttributes());
    }
}

TEST(MessageAttributes, ReceivedPlainBodiesAreReadInPlace) {
    // The delivered bytes are read where they are: the message decodes from a body that is not
    // zero-terminated and is not changed.
    std::string body = R"({"id":"Ping"})";
    const std::string before = body;
    const AttributeMessageRecord record = recordOf(PacketCode::kJsonMessage, body);
    auto message = MessageAttributes::decode(&record, sizeof record);
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->getName().str(), "Ping");
    EXPECT_EQ(body, before);
}

TEST(MessageCodecState, EachMessageCompressesToItsOwnStreamWhenOneRepeats) {
    // The last message's stream is given again for the same bytes: a message after it, or one that differs
    // in a byte or in its length only, must still get a stream of its own.
    const std::string a = arrayMessage("1", 3000);
    std::string b = a;
    // The text holds no other 2, so b is sure to differ from a in this one byte while keeping its
    // length. It needn't be valid JSON, since the compressor only sees bytes.
    b[b.size() / 2] = '2';
    const std::string longer = a + " ";
    const std::string big(MessageCodecState::kMostKeptCompressed + 1, 'x');
    // Covers the ways a kept stream could be given out wrongly: a direct repeat, a change of one
    // byte, a text that has a as its beginning, one past kMostKeptCompressed given twice, and a
    // return to a after each of them.
    const std::string sequence[] = {a, a, b, a, longer, a, big, big, a};
    MessageCodecState& state = MessageCodecState::forThisThread();
    std::string firstOfA;
    for (const std::string& text : sequence) {
        const std::string zipped = compressed(text);
        if (text == a && firstOfA.empty()) firstOfA = zipped;
        if (text == a) {
            // Compressing a again later must give the same bytes as the first time, whether the
            // stream was kept or made anew.
            EXPECT_EQ(zipped, firstOfA);
        }
        MemoryStream inflated;
        ASSERT_TRUE(state.inflate(zipped.data(), static_cast<std::int32_t>(zipped.size()), inflated,
                                  static_cast<std::int64_t>(big.size()) + 1));
        EXPECT_EQ(std::string(static_cast<const char*>(inflated.getBuffer()),
                              static_cast<std::size_t>(inflated.getSize())),
                  text);
    }
    // Into a stream that holds bytes already, the stream follows them.
    MemoryStream output;
    // The compressor must append: the four bytes already there stay, and the stream behind them
    // equals the one made into an empty output.
    ASSERT_EQ(output.write("head", 4), 4);
    ASSERT_TRUE(state.compress(a.data(), static_cast<std::int32_t>(a.size()), output));
    EXPECT_EQ(
        std::string(static_cast<const char*>(output.getBuffer()), static_cast<std::size_t>(output.getSize())),
        "head" + firstOfA);
}

/** A message of count texts of width characters under "values", each key its own. */
std::unique_ptr<MessageAttributes> wideMessage(std::size_t count, std::size_t width) {
    auto message = std::make_unique<MessageAttributes>("Synchronize");
    auto values = makeRef<Attributes>();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = "p" + std::to_string(i);
        // Each text repeats one letter, taken in turn from a to z by index, so neighbouring values
        // differ while the total size stays easy to work out.
        values->setAttribute(key.c_str(), Variant(String::fromUTF8(std::string(width, 'a' + i % 26))));
    }
    Variant holder;
    // values holds its own reference until this function returns, so the list is passed on as
    // shared. Adopting it, as makeSample does with a bare pointer, would have two owners release
    // one reference.
    holder.setObjectShared(values.get());
    message->setAttribute("values", holder);
    return message;
}

struct ZippedSizeCase {
    const char* what;
    std::size_t count;
    std::size_t width;
};

class ZippedMessageBytes : public ::testing::TestWithParam<ZippedSizeCase> {};

// The expected bytes come from compressing the plain packet's body in one call, so a difference in
// how the pieces are fed or flushed would show up as a different stream.
TEST_P(ZippedMessageBytes, AreThePlainEncodingDeflatedOnce) {
    // However the text reaches the compressor (held whole, or in pieces as it is encoded), the body is the
    // one zlib stream of the plain encoding, and so is a short message's after it, new and given again.
    const auto message = wideMessage(GetParam().count, GetParam().width);
    const auto small = wideMessage(3, 10);
    for (const auto& [zippedCode, plainCode] :
         {std::pair{PacketCode::kZippedJsonMessage, PacketCode::kJsonMessage},
          std::pair{PacketCode::kZippedUBJsonMessage, PacketCode::kUBJsonMessage}}) {
        SCOPED_TRACE(plainCode == PacketCode::kJsonMessage ? "JSON" : "UBJSON");
        Packet plain;
        ASSERT_TRUE(message->writePacket(plain, plainCode));
        Packet zipped;
        ASSERT_TRUE(message->writePacket(zipped, zippedCode));
        EXPECT_EQ(bodyOf(zipped), compressed(bodyOf(plain)));
        Packet smallPlain;
        ASSERT_TRUE(small->writePacket(smallPlain, plainCode));
        // The first pass compresses the short message right after the large one, where leftovers
        // of that one would show; the second repeats the same bytes.
        for (int time = 0; time < 2; ++time) {
            Packet smallZipped;
            ASSERT_TRUE(small->writePacket(smallZipped, zippedCode));
            EXPECT_EQ(bodyOf(smallZipped), compressed(bodyOf(smallPlain)));
        }
    }
}

// Sizes on both sides of kMostKeptCompressed. In JSON the keys and braces around the single text
// take 39 bytes, so a width of 64 less than that size stays 25 below it and a width equal to it
// ends 39 above. The last row has 3.6 million characters of text before its keys are counted.
INSTANTIATE_TEST_SUITE_P(Sizes, ZippedMessageBytes,
                         ::testing::Values(ZippedSizeCase{"a few bytes", 2, 5},
                                           ZippedSizeCase{"just under the kept size", 1,
                                                          MessageCodecState::kMostKeptCompressed - 64},
                                           ZippedSizeCase{"just over the kept size", 1,
                                                          MessageCodecState::kMostKeptCompressed},
                                           ZippedSizeCase{"megabytes in many values", 60000, 60}),
                         test::CaseName());

TEST(MessageCodecState, OneStatePerThreadReusedForEveryMessage) {
    const auto message = makeSample();
    Packet zipped;
    ASSERT_TRUE(message->writePacket(zipped, PacketCode::kZippedJsonMessage));
    Packet plain;
    ASSERT_TRUE(message->writePacket(plain, PacketCode::kJsonMessage));

    MessageCodecState& state = MessageCodecState::forThisThread();
    EXPECT_EQ(&MessageCodecState::forThisThread(), &state);
    IDataTransformer* compressor = state.getCompressor();
    ASSERT_NE(compressor, nullptr);

    auto fromPlain = MessageAttributes::decode(&plain.getRecord(), 32);
    auto first = MessageAttributes::decode(&zipped.getRecord(), 32);
    // Fetched only after a first compressed message was decoded, then compared after a second one:
    // the same pointer means that the transformer was reused and not made again.
    IDataTransformer* decompressor = state.getDecompressor();
    ASSERT_NE(decompressor, nullptr);
    auto second = MessageAttributes::decode(&zipped.getRecord(), 32);
    Packet again;
    // Uses the other compressed encoding on purpose, to show that both share this thread's
    // compressor.
    ASSERT_TRUE(message->writePacket(again, PacketCode::kZippedUBJsonMessage));
    EXPECT_EQ(state.getDecompressor(), decompressor);
    EXPECT_EQ(state.getCompressor(), compressor);
    ASSERT_TRUE(fromPlain && first && second);
    EXPECT_EQ(describe(*first), describe(*fromPlain));
    EXPECT_EQ(describe(*second), describe(*fromPlain));

    const MessageCodecState* other = nullptr;
    bool otherMadeOnDemand = false;
    std::string otherResult;
    std::thread worker([&] {
        // Has to come before forThisThread, which makes the state when there is none; asked
        // afterwards, it could no longer show that the thread began without one.
        otherMadeOnDemand = MessageCodecState::findForThisThread() == nullptr;
        other = &MessageCodecState::forThisThread();
        auto decoded = MessageAttributes::decode(&zipped.getRecord(), 32);
        otherResult = decoded ? describe(*decoded) : "refused";
    });
    // The worker writes the three variables above without a lock, so they may be read only after
    // the join. Of other, only the address is compared; it isn't followed once the thread has
    // ended.
    worker.join();
    EXPECT_TRUE(otherMadeOnDemand);
    EXPECT_NE(other, &state);
    EXPECT_EQ(otherResult, describe(*fromPlain));
}

TEST(MessageAttributes, CloneAndCastKeepTheMessage) {
    const auto message = makeSample();
    // clone returns a reference that belongs to the caller; adoptRef takes it over without adding
    // another.
    ObjectRef<Object> copy = adoptRef(message->clone());
    auto* copied = static_cast<MessageAttributes*>(copy.get());
    // Goes through the interface pointer on purpose: cast has to find its way from IMessage back
    // to the whole object.
    MessageAttributes* cast = MessageAttributes::cast(static_cast<IMessage*>(copied));
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(describe(*cast), kSampleText);
    EXPECT_STREQ(cast->getName().str(), "Synchronize");
    EXPECT_EQ(cast->getArg(0).asInt64(), 7);
    Attributes plain;
    // A plain list offers the same interface but is no message, so cast must answer null instead
    // of a pointer of the wrong type.
    EXPECT_EQ(MessageAttributes::cast(static_cast<IAttributes*>(&plain)), nullptr);

    // The class can also be made by its name through the class list, without a name for the
    // message or a record to read.
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("MessageAttributes"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->canCast(MessageAttributes::typeInfo));
}

} // namespace
} // namespace tz
