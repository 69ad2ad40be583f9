/*
 * Builds small component trees and checks how their state is written as a "Synchronize" message
 * and how such a message is applied back to a tree. Most tests are table driven: a row's function
 * fills a fresh root, and the result is compared as rendered text, as packet bytes or as parameter
 * values. The whole state from buildSyncState is the reference for the packets that
 * writeSyncPackets writes from the tree. In the other direction, applySyncState, StateEvents and
 * StateTape are judged by the values they leave in the parameters. Values travel as fractions of
 * the parameter's range, so 25 on a 0 to 100 parameter is sent as 0.25.
 */
#include "zadavu/server/SyncState.h"
#include "audio/displays/curves/FaderCurves.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/text/Json.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/model/testing/ZadavuFormatsStarted.h"
#include "zadavu/protocol/JsonStream.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

using test::addParam;
using test::NamedFormatter;

// A parameter with this flag goes into "values". One without it, as the rows with flags 0 show, is
// left out of the message and is not changed by an incoming one.
constexpr std::uint32_t kSyncPublished = IParameter::kZadavu;
// Adds the description of the range to the value: min, max and def for a float, the item texts for
// a list, the colours for a colour parameter that has a palette.
constexpr std::uint32_t kSyncRanged = IParameter::kZadavu | IParameter::kRangeSignal;

// The value is given in the parameter's own units, not as the fraction that is sent. The expected
// messages show a range of 0 to 100, so the default of 25 appears there as 0.25.
FloatParam* addFloat(ServerComponent& component, const char* name, std::uint32_t flags, double value = 25) {
    auto* parameter = addParam(component, new FloatParam(name), flags);
    parameter->setValue(Variant(value), false);
    return parameter;
}

// Items keep the order in which they are given, and no value is chosen here, so the tables expect
// a new list to send 0.0. An empty item list is allowed and has a row of its own.
ListParam* addList(ServerComponent& component, const char* name, std::uint32_t flags,
                   std::initializer_list<const char*> items) {
    auto* parameter = addParam(component, new ListParam(name), flags);
    for (const char* item : items)
        parameter->addString(String(item), -1);
    return parameter;
}

// Uses EXPECT and not ASSERT because GoogleTest's ASSERT macros return without a value and so fit
// only void functions. A refused child is therefore reported while the pointer is still handed
// back. Two children of one parent may carry the same name, which one of the tree shapes depends
// on.
ServerComponent* addChild(ServerComponent& parent, const char* name) {
    auto* child = new ServerComponent(String(name));
    EXPECT_TRUE(parent.addChild(child));
    return child;
}

// ---- the decoded message as text ----------------------------------------------------------------------

std::string render(const Variant& value);

// Entries are written in the order the list holds them, without sorting, so comparing the text
// also compares the order of the keys. Names stay unquoted and strings are not escaped; the result
// is meant for comparing, not for parsing.
std::string renderList(const Attributes& list) {
    std::string text = "{";
    for (std::int32_t i = 0, n = list.countAttributes(); i < n; i++) {
        if (i) text += ",";
        text += list.nameAt(i);
        text += ":";
        text += render(list.valueAt(i));
    }
    return text + "}";
}

/** Integers plainly, floating-point numbers always with a point, strings quoted, lists in {}, arrays in [].
 */
std::string render(const Variant& value) {
    // Integers and floating-point values must look different, since the tests also check the type
    // that arrives: 1 under "states" is an integer, 1.0 under "values" is not. Reading 64 bits
    // keeps unsigned colours such as 4278190080 from turning negative.
    if (value.isInt()) return std::to_string(value.asInt64());
    if (value.isFloat()) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value.asDouble());
        std::string number = text;
        // %g drops a zero fraction, so 1.0 is printed as "1" and needs ".0" to stay distinct from
        // the integer 1. Text that has a point or an exponent, such as 0.25, is left alone. %g
        // keeps six significant digits, so smaller differences do not show.
        if (number.find_first_of(".e") == std::string::npos) number += ".0";
        return number;
    }
    if (value.isString()) return "\"" + value.asString().toUTF8() + "\"";
    if (const Attributes* list = Attributes::cast(value.asUnknown())) return renderList(*list);
    if (auto* queue = unknown_cast<AttributeQueue>(value.asUnknown())) {
        std::string text = "[";
        for (std::int32_t i = 0, n = queue->count(); i < n; i++) {
            if (i) text += ",";
            // Array items are expected to be wrapped in Attribute objects. Anything else becomes
            // "?", which makes the comparison fail with readable text instead of stopping the run.
            const auto* entry = unknown_cast<Attribute>(queue->at(i)->asUnknown());
            text += entry ? render(entry->getValue()) : "?";
        }
        return text + "]";
    }
    return "?";
}

/** The state of root for clientOptions, sent through the real encoder and decoder of encoding. */
std::string synchronize(const ServerComponent& root, const char* clientOptions, std::int32_t encoding,
                        bool* wrote = nullptr) {
    MessageAttributes message("Synchronize");
    // The answer tells whether there was anything to write besides the id. The message is encoded
    // either way, so a tree with nothing published still gives {id:"Synchronize"}.
    const bool answer = ServerComponent::buildSyncState(nullptr, message, root, clientOptions);
    if (wrote) *wrote = answer;
    Packet packet;
    // Failures come back as text that no row expects, so the caller's EXPECT_EQ shows which step
    // failed in place of the content.
    if (!message.writePacket(packet, encoding)) return "<not encoded>";
    const auto decoded = MessageAttributes::decode(&packet.getRecord(), AttributeMessageRecord::kSize);
    return decoded ? renderList(*decoded) : "<not decoded>";
}

std::string classIdOf(const ServerComponent& component) {
    MutableCString text;
    component.getClassUID().toCString(text);
    return text.str();
}

// ---- the content table --------------------------------------------------------------------------------

struct ContentCase {
    const char* what;
    // Fills a root that the test has just created, so rows share no components and can run in any
    // order, and the same row can serve several tests.
    std::function<void(ServerComponent& root)> build;
    const char* clientOptions; // null: for nobody in particular
    /** The expected message; "$CLASSID" stands for the class identifier of a plain ServerComponent. */
    std::string expected;
    // The answer expected from buildSyncState, which is false for the row where the message holds
    // nothing but its id.
    bool wrote = true;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description in failures.
// Without it the row would be shown as raw bytes.
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.what; }

// Two tests use this fixture, one for the decoded content and one for the packets written from the
// tree, so a new row in the table is checked by both.
class SynchronizeContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(SynchronizeContent, DecodedMessageHasTheKeysInOrder) {
    const ContentCase& c = GetParam();
    auto root = makeRef<ServerComponent>();
    c.build(*root);
    std::string expected = c.expected;
    // The identifier belongs to the class and not to an instance, so a temporary component is
    // enough to get it. The quotes are added because render puts them around strings.
    const std::string classId = "\"" + classIdOf(ServerComponent()) + "\"";
    // Replaces each occurrence of the placeholder, whose length is the 8 in the call below. The
    // loop ends because the inserted identifier does not itself contain the placeholder.
    for (std::size_t at; (at = expected.find("$CLASSID")) != std::string::npos;)
        expected.replace(at, 8, classId);
    // The text encoding and the binary one the clients ask for must carry the same content.
    for (std::int32_t encoding : {PacketCode::kJsonMessage, PacketCode::kZippedUBJsonMessage}) {
        SCOPED_TRACE(encoding == PacketCode::kJsonMessage ? "JM" : "ZB");
        bool wrote = false;
        EXPECT_EQ(synchronize(*root, c.clientOptions, encoding, &wrote), expected);
        EXPECT_EQ(wrote, c.wrote);
    }
}

// Only "panner" has a condition; "lfe" below it has none. When the condition is not met, "lfe"
// must vanish with its parent, so the rows show that a condition covers the whole subtree.
void conditionedTree(ServerComponent& root) {
    addFloat(root, "master", kSyncPublished, 50);
    ServerComponent* panner = addChild(root, "panner");
    panner->setCondition("surround");
    addFloat(*panner, "angle", kSyncPublished, 75);
    addFloat(*addChild(*panner, "lfe"), "level", kSyncPublished, 100);
}

// The expected texts fix the order of the keys: id, then classId, then states, ranges or strings,
// then values, then children. Parameters without the range flag add nothing but their value, and a
// key that would have no entries is left out altogether.
const ContentCase kContentCases[] = {
    {"plain root gives id and values only",
     [](ServerComponent& root) {
         addFloat(root, "volume", kSyncPublished, 25);
         addParam(root, new IntParam("count"), kSyncPublished)->setValue(Variant(50), false);
         addFloat(root, "hidden", 0, 75); // private: never synchronized
     },
     nullptr, R"({id:"Synchronize",values:{volume:0.25,count:0.5}})"},
    {"disabled parameter is listed in values and states",
     [](ServerComponent& root) {
         addFloat(root, "volume", kSyncPublished, 0);
         // A disabled parameter keeps its place in "values" and gets a 1 under "states". The
         // enabled "volume" has no entry there, so absence from "states" means enabled.
         addFloat(root, "mute", kSyncPublished, 100)->setEnabled(false);
     },
     nullptr, R"({id:"Synchronize",states:{mute:1},values:{volume:0.0,mute:1.0}})"},
    {"states before ranges when the disabled parameter comes first",
     [](ServerComponent& root) {
         addFloat(root, "mute", kSyncPublished, 0)->setEnabled(false);
         addFloat(root, "volume", kSyncRanged, 50);
     },
     nullptr,
     R"({id:"Synchronize",states:{mute:1},ranges:{volume:{min:0.0,max:100.0,def:0.0}},values:{mute:0.0,volume:0.5}})"},
    {"list with maximum minus one gives an empty item list",
     [](ServerComponent& root) { addList(root, "presets", kSyncRanged, {}); }, nullptr,
     R"({id:"Synchronize",strings:{presets:[]},values:{presets:0.0}})"},
    {"list items zero to the maximum",
     [](ServerComponent& root) {
         // Three items have the indices 0 to 2, so index 1 is sent as 1 / 2 = 0.5.
         addList(root, "mode", kSyncRanged, {"Off", "Slow", "Fast"})->setValue(Variant(1), false);
         addList(root, "fixed", kSyncPublished, {"A", "B"}); // no 0x800: no item list
     },
     nullptr, R"({id:"Synchronize",strings:{mode:["Off","Slow","Fast"]},values:{mode:0.5,fixed:0.0}})"},
    {"range list with units curve and mid",
     [](ServerComponent& root) {
         FloatParam* gain = addFloat(root, "gain", kSyncRanged, 50);
         gain->setFormatter(makeRef<NamedFormatter>().get());
         auto curve = makeRef<InterpolatorCurve>(std::make_unique<LinearInterpolator>(), "linear");
         // The third number is the curve's middle and comes out as mid:40.0, next to min 0.0 and
         // max 100.0. The "linear" given to the constructor comes out as the curve's name, and the
         // formatter accounts for units:"gain".
         curve->initInterpolator(0, 100, 40);
         gain->setCurve(curve.get());
         addFloat(root, "plain", kSyncRanged, 0)->setCurve(makeRef<ConcaveCurve>().get()); // no name, no mid
     },
     nullptr,
     R"({id:"Synchronize",ranges:{gain:{min:0.0,max:100.0,def:0.0,units:"gain",curve:"linear",mid:40.0},)"
     R"(plain:{min:0.0,max:100.0,def:0.0}},values:{gain:0.5,plain:0.0}})"},
    {"string parameter carries its text",
     [](ServerComponent& root) {
         // Text is sent as it is and not as a fraction. The range flag is set here, yet a string
         // parameter has no range to describe, so no "ranges" key is expected.
         addParam(root, new StringParam("label"), kSyncRanged)->fromString(String("Lead Vox"), false);
     },
     nullptr, R"({id:"Synchronize",values:{label:"Lead Vox"}})"},
    {"colours unsigned in values and signed in palettes",
     [](ServerComponent& root) {
         // The colour is never set, so the expected 4278190080, which is 0xFF000000, is the
         // parameter's initial value.
         addParam(root, new ColorParam("plain"), kSyncPublished);
         auto* tinted = addParam(root, new ColorParam("tinted"), kSyncRanged);
         // 0x80FF0000 is 2164195328 when read as unsigned, the form expected under "values".
         // Palette entries are signed 32-bit numbers instead: 0xFF000000 becomes -16777216, while
         // 0x00FFFFFF stays 16777215.
         tinted->setColor(0x80FF0000u, false);
         tinted->setPalette(
             makeRef<test::FakeColorPalette>(std::vector<std::uint32_t>{0xFF000000u, 0x00FFFFFFu}).get());
         addParam(root, new ColorParam("nopalette"), kSyncRanged); // 0x800 without a palette: no range
     },
     nullptr,
     R"({id:"Synchronize",ranges:{tinted:[-16777216,16777215]},)"
     R"(values:{plain:4278190080,tinted:2164195328,nopalette:4278190080}})"},
    {"palette colours go out as the host has them, ARGB",
     [](ServerComponent& root) {
         // The red and blue bytes trade places between this palette's words and the message:
         // 0xFF0000FF is sent as 0xFFFF0000, which is -65536. 0xFF008000 has only alpha and green,
         // so it keeps its value and is sent as -16744448. The black and white of the row before
         // look the same in either byte order and could not show this.
         auto* tinted = addParam(root, new ColorParam("tinted"), kSyncRanged);
         tinted->setPalette(
             makeRef<test::FakeColorPalette>(std::vector<std::uint32_t>{0xFF0000FFu, 0xFF008000u}).get());
     },
     nullptr, R"({id:"Synchronize",ranges:{tinted:[-65536,-16744448]},values:{tinted:4278190080}})"},
    {"empty child is absent",
     [](ServerComponent& root) {
         addFloat(root, "volume", kSyncPublished, 25);
         // Neither this child nor the one below it has anything published, so the whole branch is
         // dropped and the message has no "children" key at all.
         ServerComponent* empty = addChild(root, "empty");
         addFloat(*empty, "private", 0);
         addChild(*empty, "deeper");
     },
     nullptr, R"({id:"Synchronize",values:{volume:0.25}})"},
    {"mutable child without parameters has its class id only",
     [](ServerComponent& root) { addChild(root, "slot")->setMutable(true); }, nullptr,
     R"({id:"Synchronize",children:{slot:{classId:$CLASSID}}})"},
    {"mutable root writes its class id first",
     [](ServerComponent& root) {
         root.setMutable(true);
         addFloat(root, "volume", kSyncPublished, 25);
     },
     nullptr, R"({id:"Synchronize",classId:$CLASSID,values:{volume:0.25}})"},
    {"sync excluded child is absent",
     [](ServerComponent& root) {
         // The included sibling shows that the exclusion removes one child and not the whole
         // "children" list. Both have a published "level", so the flag is the only thing that sets
         // them apart.
         addFloat(*addChild(root, "shown"), "level", kSyncPublished, 50);
         ServerComponent* excluded = addChild(root, "excluded");
         addFloat(*excluded, "level", kSyncPublished, 50);
         excluded->setSyncExcluded(true);
     },
     nullptr, R"({id:"Synchronize",children:{shown:{values:{level:0.5}}}})"},
    {"nothing published writes nothing", [](ServerComponent& root) { addFloat(root, "private", 0); }, nullptr,
     R"({id:"Synchronize"})", false},
    {"condition not in the options hides the subtree", conditionedTree, "touch",
     R"({id:"Synchronize",values:{master:0.5}})"},
    {"condition in the options shows the subtree", conditionedTree, "surround touch",
     R"({id:"Synchronize",values:{master:0.5},children:{panner:{values:{angle:0.75},children:{lfe:{values:{level:1.0}}}}}})"},
    {"no client sees every condition", conditionedTree, nullptr,
     R"({id:"Synchronize",values:{master:0.5},children:{panner:{values:{angle:0.75},children:{lfe:{values:{level:1.0}}}}}})"},
};

// Applies to the whole suite, so the TEST_P of SynchronizeContent further down runs with these
// rows too.
INSTANTIATE_TEST_SUITE_P(Cases, SynchronizeContent, ::testing::ValuesIn(kContentCases), test::CaseName{});

// ---- the packet written straight from the tree ------------------------------------------------------

/** Whether the Synchronize packets written from the tree have the bytes of the whole state's: in each of
    the four encodings alone, and beside "ZB" in the same walk; the first difference as a failure. */
::testing::AssertionResult samePacketsAsTheWholeState(const ServerComponent& root,
                                                      const char* clientOptions) {
    // Copies by explicit length because a binary body can contain zero bytes, at which a C string
    // would end.
    const auto bytes = [](const Packet& packet) {
        return std::string(static_cast<const char*>(packet.getBody()), packet.getBodyLength());
    };
    // Two packets count as the same when the body, the code, the sender and the target all agree.
    const auto same = [&](Packet& whole, Packet& written) {
        return bytes(whole) == bytes(written) && whole.getHeader().code == written.getHeader().code &&
               whole.getHeader().senderId == written.getHeader().senderId &&
               whole.getHeader().targetId == written.getHeader().targetId;
    };
    MessageAttributes message("Synchronize");
    (void)ServerComponent::buildSyncState(nullptr, message, root, clientOptions);
    // The binary form of the whole state does not depend on the loop's encoding, so it is written
    // once and compared with the first packet of each paired walk.
    Packet binary;
    const bool binaryWritten = message.writePacket(binary, PacketCode::kZippedUBJsonMessage);
    for (const std::int32_t encoding : {PacketCode::kJsonMessage, PacketCode::kUBJsonMessage,
                                        PacketCode::kZippedJsonMessage, PacketCode::kZippedUBJsonMessage}) {
        Packet whole;
        const bool wholeWritten = message.writePacket(whole, encoding);
        Packet alone;
        // The null packet asks for one encoding only. The answer must match that of the whole
        // state, so a tree that the ordinary encoder refuses must be refused here as well.
        // Reaching the failure means the two answers differ, which is why the message prints the
        // negation of wholeWritten.
        if (syncstate::writeSyncPackets(alone, encoding, nullptr, 0, root, clientOptions) != wholeWritten)
            return ::testing::AssertionFailure()
                   << "encoding " << encoding << " alone: written " << !wholeWritten;
        if (wholeWritten && !same(whole, alone))
            return ::testing::AssertionFailure()
                   << "encoding " << encoding << " alone: " << bytes(alone).size()
                   << " bytes, the whole state's " << bytes(whole).size();
        // Here one walk fills two packets, which must not affect each other. The call may succeed
        // only if both encodings of the whole state did. In the last round both packets are "ZB",
        // so the same encoding is written twice side by side.
        Packet besideBinary, beside;
        if (syncstate::writeSyncPackets(besideBinary, PacketCode::kZippedUBJsonMessage, &beside, encoding,
                                        root, clientOptions) != (wholeWritten && binaryWritten))
            return ::testing::AssertionFailure()
                   << "encoding " << encoding << " beside ZB: written " << !wholeWritten;
        // Contents are compared only when the whole state could be written, since a refused packet
        // has no bytes to hold against it.
        if (wholeWritten && (!same(binary, besideBinary) || !same(whole, beside)))
            return ::testing::AssertionFailure()
                   << "encoding " << encoding << " beside ZB: " << bytes(beside).size()
                   << " bytes, the whole state's " << bytes(whole).size();
    }
    return ::testing::AssertionSuccess();
}

TEST_P(SynchronizeContent, PacketFromTheTreeHasTheWholeStatesBytes) {
    auto root = makeRef<ServerComponent>();
    GetParam().build(*root);
    EXPECT_TRUE(samePacketsAsTheWholeState(*root, GetParam().clientOptions));
}

struct TreeShapeCase {
    const char* what;
    // There is no expected text in these rows. The packet made from the whole state is the
    // reference, which allows trees far too large to spell out.
    std::function<void(ServerComponent& root)> build;
    const char* clientOptions = nullptr;
};

void PrintTo(const TreeShapeCase& c, std::ostream* os) { *os << c.what; }

class SynchronizePacketShapes : public ::testing::TestWithParam<TreeShapeCase> {};

TEST_P(SynchronizePacketShapes, HaveTheWholeStatesBytes) {
    auto root = makeRef<ServerComponent>();
    GetParam().build(*root);
    // Checks agreement and not a fixed outcome: for the chain of 300 components, both ways of
    // writing have to give the same answer.
    EXPECT_TRUE(samePacketsAsTheWholeState(*root, GetParam().clientOptions));
}

/** A chain of depth components under parent, each with one published float. */
void addChain(ServerComponent& parent, int depth) {
    ServerComponent* at = &parent;
    for (int i = 0; i < depth; ++i) {
        // Moves down one level each round, so the components form a single nested line and not a
        // row of siblings.
        at = addChild(*at, "level");
        addFloat(*at, "gain", kSyncPublished, i);
    }
}

const TreeShapeCase kTreeShapes[] = {
    {"many strips with sends",
     [](ServerComponent& root) {
         ServerComponent* mixer = addChild(root, "Mixer");
         for (int i = 0; i < 300; ++i) {
             // The number in the name keeps the 300 strips distinct, Channel1 to Channel300.
             // Repeated names would fall together into one entry, as the next row shows.
             ServerComponent* strip = addChild(*mixer, ("Channel" + std::to_string(i + 1)).c_str());
             // The remainder keeps the value between 0 and 99, inside the range, and makes
             // neighbouring strips differ so that a mixed-up strip would change the bytes.
             addFloat(*strip, "volume", kSyncRanged, i % 100);
             addFloat(*addChild(*strip, "Sends"), "send1", kSyncPublished, 50);
         }
     }},
    {"children repeating a name keep the last one's state in the first one's place",
     [](ServerComponent& root) {
         addFloat(*addChild(root, "twin"), "a", kSyncPublished, 10);
         addFloat(*addChild(root, "other"), "b", kSyncPublished, 20);
         // The second "twin" takes over the entry made by the first. The result lists "twin" with
         // c and inner, then "other"; the value a is gone. A writer that goes straight through the
         // tree therefore has to know of later siblings before it writes the first.
         ServerComponent* second = addChild(root, "twin");
         addFloat(*second, "c", kSyncPublished, 30);
         addFloat(*addChild(*second, "inner"), "d", kSyncPublished, 40);
     }},
    {"a child with nothing of its own is written for its grandchildren",
     [](ServerComponent& root) {
         // "group" has no values of its own but must appear because "leaf" has one. "nothing" and
         // "alone" have neither values nor descendants with any, so both are left out.
         ServerComponent* empty = addChild(root, "group");
         addChild(*empty, "nothing");
         addFloat(*addChild(*empty, "leaf"), "level", kSyncPublished, 60);
         addChild(root, "alone");
     }},
    {"a subtree shown only to some is left out for the others",
     [](ServerComponent& root) {
         conditionedTree(root);
         // Comes after the hidden "panner", so the writer has to carry on correctly behind a child
         // it has skipped.
         addFloat(*addChild(root, "after"), "x", kSyncPublished, 5);
     },
     "touch"},
    {"names beyond ASCII",
     [](ServerComponent& root) { addFloat(*addChild(root, "Kanal \xC3\xA9"), "v", kSyncPublished); }},
    {"a tree deeper than a piece is written in", [](ServerComponent& root) { addChain(root, 40); }},
    {"a tree deeper than the encoder writes is not written",
     [](ServerComponent& root) { addChain(root, 300); }},
};

INSTANTIATE_TEST_SUITE_P(Trees, SynchronizePacketShapes, ::testing::ValuesIn(kTreeShapes), test::CaseName{});

// ---- visibility ---------------------------------------------------------------------------------------

struct VisibilityCase {
    const char* what;
    const char* parentCondition;
    const char* childCondition;
    const char* options;
    // With true the parent's condition must be met as well; with false only the component's own
    // condition counts.
    bool recursive;
    bool visible;
};

void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.what; }

class Visibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(Visibility, ConditionsAreSubstringsOfTheOptions) {
    const VisibilityCase& c = GetParam();
    auto root = makeRef<ServerComponent>();
    root->setCondition(c.parentCondition);
    ServerComponent* child = addChild(*root, "child");
    child->setCondition(c.childCondition);
    // The child is the one asked about, so the parent's condition can matter only through the
    // recursive flag.
    EXPECT_EQ(ServerComponent::isVisibleForClient(*child, c.options, c.recursive), c.visible);
}

// A condition is met when its text occurs anywhere in the options, whatever separates the words:
// "sur" is found in "surround", and "touch,surround" works like "touch surround". Case matters, so
// "Surround" is not found in "surround". Null options meet no condition here, unlike a null client
// in buildSyncState, which sees everything.
const VisibilityCase kVisibilityCases[] = {
    {"no conditions", "", "", "", true, true},
    {"own condition contained", "", "surround", "touch surround", true, true},
    {"own condition as part of a word", "", "sur", "surround", true, true},
    {"own condition missing", "", "surround", "touch", true, false},
    {"null options see no condition", "", "surround", nullptr, true, false},
    {"parent condition missing", "surround", "", "touch", true, false},
    {"parent condition missing but not recursive", "surround", "", "touch", false, true},
    {"both conditions contained", "surround", "touch", "touch,surround", true, true},
    {"conditions compared byte for byte", "", "Surround", "surround", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Visibility, ::testing::ValuesIn(kVisibilityCases), test::CaseName{});

// ---- a client's "Synchronize" -------------------------------------------------------------------------

/** The objects, arrays and values of a list, itself included. */
std::int64_t elementsOf(const Attributes& list);

// Calls itself and elementsOf in turn down the tree. A plain value counts 1, and a list or an
// array counts 1 for itself plus its contents; names are not counted. For example
// {values:{a:1,b:2}} gives 1 for the outer list, 1 for "values" and 2 for the numbers, 4 in all.
std::int64_t elementsOfValue(const Variant& value) {
    if (!value.isObject()) return 1;
    if (auto* nested = unknown_cast<Attributes>(value.asUnknown())) return elementsOf(*nested);
    if (auto* items = unknown_cast<AttributeQueue>(value.asUnknown())) {
        std::int64_t count = 1;
        for (std::int32_t i = 0; i < items->count(); ++i)
            count += elementsOfValue(static_cast<Attribute*>(items->at(i))->getValue());
        return count;
    }
    // An object that is neither a list nor an array counts as a single value.
    return 1;
}

std::int64_t elementsOf(const Attributes& list) {
    std::int64_t count = 1;
    for (std::int32_t i = 0; i < list.countAttributes(); ++i)
        count += elementsOfValue(list.valueAt(i));
    return count;
}

TEST(HostSynchronize, IsReadWithinAPeersBoundsWithRoomToGrowEightfold) {
    // The largest message of the system: the whole host model, nothing excluded, as the demo host serves it.
    registerFaderCurves();
    const ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
    ASSERT_TRUE(model->load(Url(String("resource:///corvane.xml"))));
    const ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(model);
    builder->setUseClassRegistry(false);
    const ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    ASSERT_TRUE(builder->buildFromTemplate(*root, "Corvane", &ServerComponent::typeInfo));
    MessageAttributes state("Synchronize");
    // Null options apply no conditions, so no conditioned subtree is left out and the state is as
    // large as this model makes it.
    ServerComponent::buildSyncState(root.get(), state, *root, nullptr);

    const std::int64_t elements = elementsOf(state);
    // The count must stay below an eighth of the limit. On failure the plain count is printed, so
    // the remaining room can be worked out.
    EXPECT_LT(elements * 8, MessageAttributes::kPeerLimits.maxElements) << elements;
    Packet text;
    ASSERT_TRUE(state.writePacket(text, PacketCode::kJsonMessage));
    // The length is widened before the multiplication so that the product is formed in 64 bits.
    EXPECT_LT(std::int64_t{text.getBodyLength()} * 8, MessageAttributes::kPeerLimits.maxBytes)
        << text.getBodyLength();
    Packet zipped;
    ASSERT_TRUE(state.writePacket(zipped, PacketCode::kZippedJsonMessage));
    const auto decoded = MessageAttributes::decode(&zipped.getRecord(), AttributeMessageRecord::kSize);
    ASSERT_TRUE(decoded);
    // Decoding the zipped packet must succeed and give the same count, which shows that a message
    // of this size is read completely and not merely written.
    EXPECT_EQ(elementsOf(*decoded), elements);
}

// Each float starts at 0 and is sent 0.5 or 0.75, so a value that is wrongly applied shows up as
// 50 or 75, and one that is rightly refused stays 0.
TEST(ApplySyncState, ChangesOnlyPublishedEnabledWritableParameters) {
    auto root = makeRef<ServerComponent>();
    FloatParam* open = addFloat(*root, "open", kSyncPublished, 0);
    FloatParam* hidden = addFloat(*root, "hidden", 0, 0);
    FloatParam* disabled = addFloat(*root, "disabled", kSyncPublished, 0);
    disabled->setEnabled(false);
    FloatParam* readOnly = addFloat(*root, "readOnly", kSyncPublished | IParameter::kReadOnly, 0);
    auto* color = addParam(*root, new ColorParam("color"), kSyncPublished);
    auto* label = addParam(*root, new StringParam("label"), kSyncPublished);
    FloatParam* nested = addFloat(*addChild(*root, "child"), "level", kSyncPublished, 0);

    auto state = makeRef<Attributes>();
    auto values = makeRef<Attributes>();
    // "missing" names no parameter of the root. It must be passed over without keeping the other
    // entries from being applied.
    for (const char* name : {"open", "hidden", "disabled", "readOnly", "missing"})
        Attributes::setFloatValue(*values, name, 0.5);
    // The colour is larger than a signed 32-bit integer can hold, so it is stored as a 64-bit one.
    Attributes::setInt64Value(*values, "color", 4278190335); // 0xFF0000FF
    Attributes::setStringValue(*values, "label", "Bass");
    Variant valuesValue;
    valuesValue.setObjectShared(values.get());
    state->setAttribute("values", valuesValue);
    auto childValues = makeRef<Attributes>();
    Attributes::setFloatValue(*childValues, "level", 0.75);
    auto childState = makeRef<Attributes>();
    Variant childValuesValue;
    childValuesValue.setObjectShared(childValues.get());
    childState->setAttribute("values", childValuesValue);
    auto children = makeRef<Attributes>();
    Variant childStateValue;
    childStateValue.setObjectShared(childState.get());
    children->setAttribute("child", childStateValue);
    // The same state is listed a second time under a name that no child has. It must have no
    // effect, while "child" still gets its level.
    children->setAttribute("nobody", childStateValue);
    Variant childrenValue;
    childrenValue.setObjectShared(children.get());
    state->setAttribute("children", childrenValue);

    ServerComponent::applySyncState(*root, *state);

    // The fraction is scaled back to the parameter's range: 0.5 of 0 to 100 gives 50, and the
    // child's 0.75 gives 75 below.
    EXPECT_DOUBLE_EQ(open->getValue().asDouble(), 50);
    EXPECT_DOUBLE_EQ(hidden->getValue().asDouble(), 0);
    EXPECT_DOUBLE_EQ(disabled->getValue().asDouble(), 0);
    EXPECT_DOUBLE_EQ(readOnly->getValue().asDouble(), 0);
    std::uint32_t colorWord = 0;
    color->getColor(colorWord);
    EXPECT_EQ(colorWord, 0xFF0000FFu);
    String text;
    label->getString(text);
    EXPECT_EQ(text.toUTF8(), "Bass");
    EXPECT_DOUBLE_EQ(nested->getValue().asDouble(), 75);
}

TEST(ApplySyncState, EntriesOfTheWrongTypeAreSkipped) {
    auto root = makeRef<ServerComponent>();
    FloatParam* volume = addFloat(*root, "volume", kSyncPublished, 25);
    auto* label = addParam(*root, new StringParam("label"), kSyncPublished);
    // Both parameters start with recognisable values, so any change caused by the malformed
    // entries would be seen.
    label->fromString(String("Kick"), false);
    addChild(*root, "child");
    auto state = makeRef<Attributes>();
    // Both keys are ones the reader knows, but neither holds a list. The reader has to pass over
    // each of them and leave the tree as it is.
    Attributes::setFloatValue(*state, "values", 0.5);    // not a list
    Attributes::setStringValue(*state, "children", "x"); // not a list
    ServerComponent::applySyncState(*root, *state);
    EXPECT_DOUBLE_EQ(volume->getValue().asDouble(), 25);
    String text;
    label->getString(text);
    EXPECT_EQ(text.toUTF8(), "Kick");
}

TEST(ApplySyncState, AValueNeitherNumberNorTextSetsItsTextForm) {
    const struct {
        const char* what;
        std::function<void(Variant&)> make;
        const char* text;
    } cases[] = {
        {"nothing (null)", [](Variant&) {}, ""},
        {"a nested list", [](Variant& value) { value.setObjectShared(makeRef<Attributes>().get()); },
         "[OBJECT]"},
        {"an array", [](Variant& value) { value.setObjectShared(makeRef<AttributeQueue>().get()); },
         "[OBJECT]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = makeRef<ServerComponent>();
        auto* label = addParam(*root, new StringParam("label"), kSyncPublished);
        // The label starts as "Kick" so that the null case can be told apart from an entry that is
        // skipped: null must clear the text, not leave it.
        label->fromString(String("Kick"), false);
        auto values = makeRef<Attributes>();
        Variant value;
        c.make(value);
        values->setAttribute("label", value);
        auto state = makeRef<Attributes>();
        Variant valuesValue;
        valuesValue.setObjectShared(values.get());
        state->setAttribute("values", valuesValue);
        ServerComponent::applySyncState(*root, *state);
        String text;
        label->getString(text);
        EXPECT_EQ(text.toUTF8(), c.text);
    }
}

// A client's state kept for later (StateTape) and handed to StateEvents a few events at a time makes the
// changes that reading it straight makes: the tape leaves out only what the state reader passes over.
struct TapeCase {
    const char* name;
    const char* json;
    // Parts are separated by single spaces, with the floats in the parameters' own units. "50 75
    // Bass" means that open is 50, the child's level is 75 and the label is "Bass".
    const char* changed; ///< the values after, as "open level label"
};

class StateTapeCase : public ::testing::TestWithParam<TapeCase> {};

/** A text handed on a few bytes at a time, as inflated. */
class FewBytesAtATime final : public JsonInput {
public:
    // Keeps only a view of the text, so the caller's string must outlive this object.
    explicit FewBytesAtATime(std::string_view bytes) : bytes(bytes) {}
    std::string_view next() override {
        const std::string_view piece = bytes.substr(0, std::min<std::size_t>(3, bytes.size()));
        bytes.remove_prefix(piece.size());
        return piece;
    }
    // Stays empty because this input has no way to fail. The member exists so that a reference can
    // be returned.
    const std::string& failure() const override { return none; }

private:
    std::string_view bytes;
    std::string none;
};

TEST_P(StateTapeCase, MakesTheChangesOfTheStateReadStraight) {
    const TapeCase& row = GetParam();
    enum Way { straight, tape, tapeOfPieces };
    for (const Way way : {straight, tape, tapeOfPieces}) {
        SCOPED_TRACE(way == straight ? "read straight"
                     : way == tape   ? "via a tape"
                                     : "via a tape of text pieces");
        // Worked out before the StateTape below is declared. That object is also called tape and
        // hides the enumerator of the same name for the rest of the loop body.
        const bool viaTape = way != straight;
        // Each way gets a new tree with the same starting values, so no result can come from the
        // round before.
        auto root = makeRef<ServerComponent>();
        FloatParam* open = addFloat(*root, "open", kSyncPublished, 0);
        auto* label = addParam(*root, new StringParam("label"), kSyncPublished);
        label->fromString(String("Kick"), false);
        FloatParam* level = addFloat(*addChild(*root, "child"), "level", kSyncPublished, 0);
        std::string json = row.json;
        // Reads from the buffer of json, which is declared first and so outlives the stream.
        MemoryStream text(json.data(), static_cast<std::int32_t>(json.size()));
        syncstate::StateEvents events(*root, nullptr);
        syncstate::StateTape tape;
        if (way == tapeOfPieces) {
            FewBytesAtATime input(json);
            std::string error;
            std::int64_t position = 0;
            ASSERT_TRUE(readJsonStream(input, tape, &tape, error, position)) << error;
        } else {
            // The cast gives both branches a common type, IJsonHandler. Read straight, the parser
            // feeds events directly; otherwise it fills the tape, and events gets its input from
            // the replay below.
            ASSERT_EQ(ZorvJsonParse(text, viaTape ? static_cast<IJsonHandler&>(tape) : events), kResultOk);
        }
        // Stopped at every other question, and gone on with.
        int asked = 0;
        // The counter is captured by reference and goes on from the replay into the apply. The
        // first question is answered with false, the second with true, which interrupts the work,
        // and so on. Going on after each stop must neither lose nor repeat a change.
        const auto everyOther = [&asked] { return ++asked % 2 == 0; };
        // The tape has to be replayed to its end before the changes are applied, because the
        // replay is what fills events. Each call returns false when it was interrupted and is
        // repeated until it reports that it is done.
        if (viaTape)
            while (!tape.replay(events, everyOther)) {
            }
        while (!events.apply(everyOther)) {
        }
        String labelText;
        label->getString(labelText);
        char changed[64];
        // The label goes last because it may be empty or contain spaces. With an empty one the
        // text ends in a space, as in "40 0 ".
        std::snprintf(changed, sizeof changed, "%g %g %s", open->getValue().asDouble(),
                      level->getValue().asDouble(), labelText.toUTF8().c_str());
        EXPECT_STREQ(changed, row.changed);
    }
}

// Values outside the range stop at its ends: -3 gives 0 and 70000000000 gives 100. A repeated name
// takes the last value, so 0.1 followed by 0.6 leaves 60. In ListsUnderValues "level" stands among
// the root's values, where no such parameter exists, so the child's level stays 0, and the array
// given for "open" leaves that at 0 too. Unknown keys and children are passed over together with
// all they contain.
INSTANTIATE_TEST_SUITE_P(
    Tapes, StateTapeCase,
    ::testing::Values(
        TapeCase{"ValuesAndChildren",
                 R"({"id":"Synchronize","values":{"open":0.5,"label":"Bass"},)"
                 R"("children":{"child":{"values":{"level":0.75}}}})",
                 "50 75 Bass"},
        TapeCase{"PartsNamingNothing",
                 R"({"extra":{"values":{"open":0.9}},"children":{"nobody":{"values":{"open":0.9}},)"
                 R"("child":{"children":{"x":{"values":{"level":0.1}}},"values":{"level":0.25}}}})",
                 "0 25 Kick"},
        // A value that is neither number nor text sets its text form: nothing for null, "[OBJECT]" for a
        // list or an array, whatever it holds.
        TapeCase{"ListsUnderValues", R"({"values":{"open":[0.9],"label":{"a":"b"},"level":0.5}})",
                 "0 0 [OBJECT]"},
        TapeCase{"AnArrayUnderValues", R"({"values":{"label":[1,{"a":[2]},"x"]}})", "0 0 [OBJECT]"},
        TapeCase{"NullUnderValues", R"({"values":{"open":0.4,"label":null}})", "40 0 "},
        TapeCase{"Arrays", R"({"children":[{"values":{"open":0.9}}],"values":{"open":0.3}})", "30 0 Kick"},
        TapeCase{"TextsOfEveryForm",
                 "{\"values\":{\"label\":\"Gr\\u00fc\\u00dfe \\\"B\\\" \xc3\xa9\xe2\x82\xac\",\"x\":\"not "
                 "kept\"}}",
                 "0 0 Gr\xc3\xbc\xc3\x9f"
                 "e \"B\" \xc3\xa9\xe2\x82\xac"},
        TapeCase{"ANameAgainTakesTheLaterValue",
                 R"({"values":{"open":0.1,"label":"A","open":0.6,"label":"Bb"}})", "60 0 Bb"},
        TapeCase{"ChildrenThatAreNoObject", R"({"children":{"child":5},"values":{"open":0.2,"big":1e300}})",
                 "20 0 Kick"},
        TapeCase{"NumbersOfEveryForm",
                 R"({"values":{"open":-3},"children":{"child":{"values":{"level":70000000000}}}})",
                 "0 100 Kick"}),
    test::CaseName());

} // namespace
} // namespace tz
