/*
 * Builds parameter packets, reads them back and applies them to parameters, checking what each
 * stage yields. The usual path is a make...Packet call, then Received, which parses the buffer,
 * then applyParamPacket, whose answer and effect on the receiving parameter are compared. Numbers
 * travel as a linear fraction of the range, so sender and receiver need the same range to reach
 * the same value. Table-driven cases share one body per behaviour, while single tests cover
 * refusals, parameters without the matching face and the limit on formats made from received
 * names.
 */
#include "zadavu/core/ParameterPacketIO.h"

#include "audio/displays/curves/FaderCurves.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "zadavu/model/testing/ZadavuFormatsStarted.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

ObjectRef<IParameter> asParameter(IParameter* made) { return adoptRef(made); }

// The range goes in before the value, so that the value is taken within its final range. The false
// passed to setValue asks for no update, and zero flags leave the new parameter's flags as they
// are.
ObjectRef<IParameter> makeFloat(double min, double max, double value, std::uint32_t flags = 0) {
    auto parameter = asParameter(new FloatParam("value"));
    parameter->setMin(Variant(min));
    parameter->setMax(Variant(max));
    parameter->setValue(Variant(value), false);
    if (flags) parameter->setFlag(flags, true);
    return parameter;
}

// registerFaderCurves runs first because createCurve finds curves by name in the registry. The
// caller owns the returned reference; where a test passes .get() of the temporary, that reference
// ends with the statement, and the later checks rely on the parameter holding its own.
ObjectRef<IParamCurve> makeCurve(const char* name) {
    registerFaderCurves();
    return adoptRef(ParamCurveRegistry::instance().createCurve(name));
}

// Items go in before the selection, since the value is an index into them; -1 puts each one at the
// end, so the order given is the order kept. The returned reference is a new one, which keeps the
// parameter alive when list goes out of scope.
ObjectRef<IParameter> makeList(const std::vector<const char*>& items, std::int32_t selected) {
    ObjectRef<ListParam> list = makeRef<ListParam>("list");
    for (const char* item : items)
        list->addString(String::fromUTF8(item), -1);
    list->setValue(Variant(selected), false);
    return ObjectRef<IParameter>(list.get());
}

std::vector<std::string> itemsOf(IParameter& parameter) { return listItemTextsOf(parameter); }

/** A built packet read back; the views point into its own copy of the bytes, so it stays where it is. */
struct Received : ParamPacketView {
    // packet is initialised before the body runs, so the parse reads this object's copy and not
    // built, which is often a temporary. The fields land in the ParamPacketView base. A failed
    // parse is recorded but does not stop the test, because gtest's ASSERT macros cannot be used
    // in a constructor.
    explicit Received(const ParamPacketBuffer& built) : packet(built) {
        EXPECT_TRUE(readParamPacket(packet.data(), packet.size(), *this));
    }
    Received(const Received&) = delete;
    Received& operator=(const Received&) = delete;

    ParamPacketBuffer packet;
};

// Gives the empty text both for no curve and for a curve without a name, so an expected "" in the
// range tests means that no named curve is left.
std::string curveName(const IParameter& parameter) {
    const IParamCurve* curve = parameter.getCurve();
    return curve && curve->getName() ? curve->getName() : "";
}

std::string formatterName(const IParameter& parameter) {
    const IFormatter* formatter = parameter.getFormatter();
    return formatter && formatter->getName() ? formatter->getName() : "";
}

// ---- the linear value on the wire ----------------------------------------------------------------------

struct LinearCase {
    const char* what;
    std::function<ObjectRef<IParameter>()> make;
    // The fraction of the range expected in the packet, before curve and reverse: 1.0 of 0 to
    // 3.1622777 gives 0.31623, and 0.5 of -1 to 1 gives (0.5 + 1) / 2 = 0.75.
    float linear;
    /** The control position, which must not be what goes out. */
    float position;
};

class WireValue : public ::testing::TestWithParam<LinearCase> {};

// Checks the control position first, so that a case whose curve or reverse flag had no effect
// fails there instead of passing for the wrong reason. With reverse, 20 of 0 to 100 sits at 1 -
// 0.2 = 0.8 but must send 0.2. In the integer and list cases position and fraction agree: 1 of 0
// to 4 gives 0.25, and index 2 of three items gives 2 / 2 = 1.
TEST_P(WireValue, IsTheLinearFractionAndAppliesBackToTheSameValue) {
    const LinearCase& c = GetParam();
    ObjectRef<IParameter> sender = c.make();
    EXPECT_NEAR(getControlPosition(sender.get()), c.position, 1e-4);

    const Received view(makeValuePacketFor(*sender, "mixer/ch1/p", 0));
    EXPECT_NEAR(view.value, c.linear, 1e-5);

    ObjectRef<IParameter> receiver = c.make();
    // Moves the receiver to the end of the range away from its value, because it was made equal to
    // the sender and would otherwise pass even if the packet did nothing: 0.25 goes to 1, and the
    // list's 1 goes to 0.
    receiver->setNormalized(receiver->getNormalized() > 0.5f ? 0.f : 1.f, false);
    ASSERT_TRUE(applyParamPacket(*receiver, view, false));
    EXPECT_NEAR(receiver->getValue().asDouble(), sender->getValue().asDouble(), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    ParamPackets, WireValue,
    ::testing::Values(
        LinearCase{"fadercurve volume at unity gain",
                   [] {
                       auto volume = makeFloat(0, 3.1622777, 1.0);
                       volume->setCurve(makeCurve("fadercurve").get());
                       return volume;
                   },
                   0.31623f, 0.76f},
        LinearCase{"concave curve",
                   [] {
                       auto parameter = makeFloat(0, 10, 2.5);
                       parameter->setCurve(ObjectRef<IParamCurve>(makeRef<ConcaveCurve>()).get());
                       return parameter;
                   },
                   0.25f, 0.5f},
        LinearCase{"reverse", [] { return makeFloat(0, 100, 20, IParameter::kReverse); }, 0.2f, 0.8f},
        LinearCase{"bipolar reverse pan",
                   [] { return makeFloat(-1, 1, 0.5, IParameter::kBipolar | IParameter::kReverse); }, 0.75f,
                   0.25f},
        LinearCase{"integer",
                   [] {
                       auto parameter = asParameter(new IntParam("steps"));
                       parameter->setMax(Variant(std::int32_t{4}));
                       parameter->setValue(Variant(std::int32_t{1}), false);
                       return parameter;
                   },
                   0.25f, 0.25f},
        LinearCase{"list",
                   [] {
                       return makeList({"a", "b", "c"}, 2);
                   },
                   1.0f, 1.0f}),
    test::CaseName{});

// The volume itself stays at 0, so the result has to come from the value passed in. The curve does
// not bend it: 1.0 gives 1 / 3.1622777. A value above the maximum, here 10, is held at 1.
TEST(WireValue, OfAPlainValueIsNormalizedThroughTheParameter) {
    auto volume = makeFloat(0, 3.1622777, 0.0);
    volume->setCurve(makeCurve("fadercurve").get());
    EXPECT_NEAR(linearValueOf(*volume, Variant(1.0)), 0.31623f, 1e-5);
    EXPECT_EQ(linearValueOf(*volume, Variant(10.0)), 1.f);
}

// Fills the view by hand, with no packet bytes behind it, to put NaN under three codes whose value
// is applied. The parameter must keep its 4, and one warning is due per refused packet, three in
// total.
TEST(WireValue, ThatIsNoNumberChangesNothing) {
    DebugCapture capture;
    auto parameter = makeFloat(0, 10, 4);
    for (const std::int32_t code :
         {PacketCode::kParamValue, PacketCode::kParamList, PacketCode::kParamRange}) {
        ParamPacketView view;
        view.header.code = code;
        view.value = std::numeric_limits<float>::quiet_NaN();
        // Set so that the range packet is refused for its value and not for its maximum.
        view.max = 10.f;
        EXPECT_FALSE(applyParamPacket(*parameter, view, false));
    }
    EXPECT_EQ(parameter->getValue().asDouble(), 4.0);
    EXPECT_EQ(capture.warnings().size(), 3u);
}

// ---- flags ----------------------------------------------------------------------------------------------

struct FlagsCase {
    const char* what;
    bool enabled;
    bool holdOffFlag;
    // Expected in the packet: a disabled parameter gives 1, kZadavuState gives 4, and the two are
    // independent, so both together give 5.
    std::uint16_t flags;
};

class ServerFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ServerFlags, GoIntoEveryPacketTheServerSends) {
    const FlagsCase& c = GetParam();
    auto number = makeFloat(0, 1, 0.5);
    auto text = asParameter(new StringParam("name"));
    auto color = asParameter(new ColorParam("color"));
    auto list = makeList({"a", "b"}, 0);
    // The four parameters get the same state because each packet below takes its flags from the
    // parameter it is built from. The number serves twice, for the value and the range packet, so
    // four parameters make five packets.
    for (IParameter* parameter : {number.get(), text.get(), color.get(), list.get()}) {
        parameter->setEnabled(c.enabled);
        parameter->setFlag(IParameter::kZadavuState, c.holdOffFlag);
    }
    EXPECT_EQ(serverPacketFlags(*number), c.flags);

    const ParamPacketBuffer packets[] = {
        makeParamPacketFor(*number, "p", serverPacketFlags(*number)),
        makeParamPacketFor(*text, "p", serverPacketFlags(*text)),
        makeParamPacketFor(*color, "p", serverPacketFlags(*color)),
        makeListPacketFor(*list, "p", serverPacketFlags(*list)),
        makeRangePacketFor(*number, "p", serverPacketFlags(*number), 0.f),
    };
    // Runs parallel to packets: the same index must name the code of the packet there, so an entry
    // added to one needs its partner at the same place in the other.
    const std::int32_t codes[] = {PacketCode::kParamValue, PacketCode::kParamString, PacketCode::kParamColor,
                                  PacketCode::kParamList, PacketCode::kParamRange};
    for (std::size_t i = 0; i < std::size(packets); ++i) {
        const Received view(packets[i]);
        EXPECT_EQ(view.code(), codes[i]);
        EXPECT_EQ(view.flags, c.flags) << "packet " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ParamPackets, ServerFlags,
                         ::testing::Values(FlagsCase{"enabled", true, false, 0},
                                           FlagsCase{"disabled sets bit 0", false, false, 1},
                                           FlagsCase{"hold off flag sets bit 2", true, true, 4},
                                           FlagsCase{"disabled with hold off flag", false, true, 5}),
                         test::CaseName{});

// ---- colours and texts ----------------------------------------------------------------------------------

TEST(ColorPacket, CarriesTheColourOrOpaqueBlackForAParameterWithoutOne) {
    auto color = asParameter(new ColorParam("color"));
    queryInterface<IColorParameter>(color.get())->setColor(0x80102030u, false);
    color->release(); // the reference queryInterface added
    EXPECT_EQ(Received(makeColorPacketFor(*color, "p", 0)).color, 0x80102030u);

    auto plain = makeFloat(0, 1, 1);
    EXPECT_EQ(Received(makeColorPacketFor(*plain, "p", 0)).color, 0xFF000000u);
}

// A parameter without a colour face answers true and stays as it was: the packet counts as
// handled, unlike an edit or menu packet, which is refused with false.
TEST(ColorPacket, AppliesToTheColourFaceOnly) {
    auto color = asParameter(new ColorParam("color"));
    const Received view(makeColorPacket("p", 0, 0x11223344u));
    ASSERT_TRUE(applyParamPacket(*color, view, false));
    EXPECT_EQ(packetColorOf(*color), 0x11223344u);

    auto plain = makeFloat(0, 1, 0.5);
    EXPECT_TRUE(applyParamPacket(*plain, view, false));
    EXPECT_EQ(plain->getValue().asDouble(), 0.5);
}

// The two-byte and three-byte sequences show that the packet's text is UTF-8 and that the
// conversions on the sending and the receiving side both keep it.
TEST(StringPacket, CarriesTheTextInUtf8BothWays) {
    auto text = asParameter(new StringParam("name"));
    text->fromString(String::fromUTF8("Kana\xC5\x82 \xE2\x82\xAC"), false);
    const Received view(makeParamPacketFor(*text, "p", 0));
    EXPECT_EQ(view.code(), PacketCode::kParamString);
    EXPECT_EQ(view.text, "Kana\xC5\x82 \xE2\x82\xAC");

    auto receiver = asParameter(new StringParam("name"));
    ASSERT_TRUE(applyParamPacket(*receiver, view, false));
    EXPECT_EQ(packetTextOf(*receiver), "Kana\xC5\x82 \xE2\x82\xAC");
}

// ---- the update flag ------------------------------------------------------------------------------------

struct UpdateCase {
    const char* what;
    std::function<ObjectRef<IParameter>()> make;
    std::function<ParamPacketBuffer()> packet;
};

class AppliedUpdate : public ::testing::TestWithParam<UpdateCase> {};

// Makes a new parameter for each pass, since the second pass would otherwise apply a value already
// held. The packet's content must differ from what the new parameter holds, such as 0.5 over 0, or
// there is no change to report. The temporary Received lives until applyParamPacket returns, which
// keeps its views valid.
TEST_P(AppliedUpdate, ReachesTheControllerOnlyWhenAsked) {
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update);
        ObjectRef<IParameter> parameter = GetParam().make();
        auto controller = makeRef<test::RecordingController>();
        parameter->connect(controller.get(), 1);
        ASSERT_TRUE(applyParamPacket(*parameter, Received(GetParam().packet()), update));
        EXPECT_EQ(controller->events.size(), update ? 1u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(ParamPackets, AppliedUpdate,
                         ::testing::Values(UpdateCase{"PV", [] { return makeFloat(0, 1, 0); },
                                                      [] { return makeValuePacket("p", 0, 0.5f); }},
                                           UpdateCase{"PS", [] { return asParameter(new StringParam("s")); },
                                                      [] { return makeStringPacket("p", 0, "new"); }},
                                           UpdateCase{"PC", [] { return asParameter(new ColorParam("c")); },
                                                      [] { return makeColorPacket("p", 0, 0xFF00FF00u); }}),
                         test::CaseName{});

// ---- "PL" -----------------------------------------------------------------------------------------------

TEST(ListPacket, CarriesTheItemTextsAndTheLinearValue) {
    auto list = makeList({"Off", "\xC3\x89t\xC3\xA9", "Auto", "Manual"}, 2);
    const Received view(makeListPacketFor(*list, "p", 0));
    EXPECT_EQ(view.text, "Off\n\xC3\x89t\xC3\xA9\nAuto\nManual");
    EXPECT_NEAR(view.value, 2.f / 3.f, 1e-6);
}

struct ListApplyCase {
    const char* what;
    std::string text;
    float value;
    std::vector<std::string> items;
    // The index expected once the value is spread over the new items: 0.5 of three items is 0.5 *
    // 2 = 1, and with one item or none it is 0.
    std::int32_t selected;
};

class ListPacketApplied : public ::testing::TestWithParam<ListApplyCase> {};

// Starts from five items with the last selected, so leftover items or a leftover index would show.
// The order matters to the value: 0.5 against the five old items would be index 2, against the
// three new ones it is 1.
TEST_P(ListPacketApplied, ReplacesTheItemsThenSetsTheValue) {
    const ListApplyCase& c = GetParam();
    auto list = makeList({"old 1", "old 2", "old 3", "old 4", "old 5"}, 4);
    const std::vector<std::string> items{c.text};
    // Built from one item so that the text goes out exactly as written.
    ASSERT_TRUE(applyParamPacket(*list, Received(makeListPacket("p", 0, c.value, items)), false));
    EXPECT_EQ(itemsOf(*list), c.items);
    EXPECT_EQ(list->getValue().asInt(), c.selected);
}

// Empty pieces between line feeds are dropped, so two items come out of "a", three line feeds, "b"
// and a last line feed. A carriage return or a blank does not split and stays part of its item. A
// text with nothing but separators still clears the old items.
INSTANTIATE_TEST_SUITE_P(
    ParamPackets, ListPacketApplied,
    ::testing::Values(
        ListApplyCase{"three items", "a\nb\nc", 0.5f, {"a", "b", "c"}, 1},
        ListApplyCase{"runs of line feeds make no empty item", "a\n\n\nb\n", 1.f, {"a", "b"}, 1},
        ListApplyCase{"no line feed is one item", "Stereo", 0.f, {"Stereo"}, 0},
        ListApplyCase{"empty text empties the list", "", 0.f, {}, 0},
        ListApplyCase{"line feeds only empty the list", "\n\n", 0.f, {}, 0},
        ListApplyCase{"leading and trailing line feeds", "\na\n", 0.f, {"a"}, 0},
        ListApplyCase{"carriage return is text", "a\r\nb", 1.f, {"a\r", "b"}, 1},
        ListApplyCase{"blanks are text", " \n ", 1.f, {" ", " "}, 1},
        ListApplyCase{"UTF-8 items", "\xC3\xA9\n\xE2\x82\xAC", 1.f, {"\xC3\xA9", "\xE2\x82\xAC"}, 1}),
    test::CaseName{});

// A list packet is accepted by a parameter that has no items to replace, and its fraction is
// applied to the range: 0.5 of 0 to 10 is 5.
TEST(ListPacketApplied, WithoutAListFaceStillSetsTheValue) {
    auto parameter = makeFloat(0, 10, 0);
    const std::vector<std::string> items{"a", "b"};
    ASSERT_TRUE(applyParamPacket(*parameter, Received(makeListPacket("p", 0, 0.5f, items)), false));
    EXPECT_EQ(parameter->getValue().asDouble(), 5.0);
}

// ---- "PR" -----------------------------------------------------------------------------------------------

TEST(RangePacket, CarriesRangeMidDefaultAndNames) {
    auto volume = makeFloat(-144, 10, 0);
    ObjectRef<IParamCurve> curve = makeCurve("fader");
    // The mid belongs to the curve and not to the parameter, so it is set here, over the same
    // range, before the packet is built.
    unknown_cast<InterpolatorCurve>(curve.get())->initInterpolator(-144, 10, 0.25f);
    volume->setCurve(curve.get());
    volume->setFormatter(
        ObjectRef<IFormatter>(adoptRef(FormatterRegistry::instance().createFormatter("gain.db.value")))
            .get());

    const Received view(makeRangePacketFor(*volume, "p", 0, -6.f));
    EXPECT_NEAR(view.value, 144.f / 154.f, 1e-6);
    EXPECT_EQ(view.min, -144.f);
    EXPECT_EQ(view.max, 10.f);
    EXPECT_EQ(view.mid, 0.25f);
    EXPECT_EQ(view.def, -6.f);
    EXPECT_EQ(view.curve, "fader");
    EXPECT_EQ(view.units, "gain.db.value");

    // A curve without a range part reports mid 0; no curve and no formatter report empty names.
    auto fader = makeFloat(0, 3.1622777, 1);
    fader->setCurve(makeCurve("fadercurve").get());
    const Received faderView(makeRangePacketFor(*fader, "p", 0, 1.f));
    EXPECT_EQ(faderView.mid, 0.f);
    const Received plainView(makeRangePacketFor(*makeFloat(0, 1, 0), "p", 0, 0.f));
    EXPECT_EQ(plainView.curve, "");
    EXPECT_EQ(plainView.units, "");
}

/** Notes what the parameter holds when "rangeChanged" reaches its controller. */
class RangeWitness : public Implements<Object, IParamListener> {
public:
    bool paramChanged(IParameter*) override { return true; }
    void paramEditing(IParameter*, bool) override {}
    // Reads the parameter inside the callback, so the fields hold its state at the moment of the
    // signal rather than after the packet is done. Other messages, and those that come while
    // parameter is null, are ignored.
    void notify(ISubject*, IMessage& message) override {
        if (std::string(message.getID().str()) != "rangeChanged" || !parameter) return;
        ++rangeChanges;
        min = parameter->getMin().asDouble();
        max = parameter->getMax().asDouble();
        def = parameter->getDefault().asDouble();
        value = parameter->getValue().asDouble();
        curve = curveName(*parameter);
        units = formatterName(*parameter);
    }

    // Not owned: the test's own reference keeps the parameter alive. It has to be set before the
    // packet is applied, or the signal goes uncounted.
    IParameter* parameter = nullptr;
    int rangeChanges = 0;
    double min = 0, max = 0, def = 0, value = 0;
    std::string curve, units;
};

struct RangeApplyCase {
    const char* what;
    ParamRangeRecord record;
    // The names expected afterwards, not those sent: an unknown name in record ends as the empty
    // text here.
    std::string curve;
    std::string units;
};

class RangePacketApplied : public ::testing::TestWithParam<RangeApplyCase> {};

// Starts with a curve and a formatter already set, so that empty or unknown names have something
// to clear. The update argument is false, yet one "rangeChanged" must arrive: that argument does
// not hold back the signal that the range is new.
TEST_P(RangePacketApplied, SetsRangeFormatterCurveThenSignalsThenSetsTheValue) {
    const RangeApplyCase& c = GetParam();
    registerFaderCurves();
    auto parameter = makeFloat(0, 1, 0.5);
    parameter->setCurve(makeCurve("fadercurve").get());
    parameter->setFormatter(
        ObjectRef<IFormatter>(adoptRef(FormatterRegistry::instance().createFormatter("pan"))).get());
    auto witness = makeRef<RangeWitness>();
    witness->parameter = parameter.get();
    parameter->connect(witness.get(), 1);
    parameter->setFlag(IParameter::kNotifyController, true);

    ASSERT_TRUE(applyParamPacket(*parameter, Received(makeRangePacket("p", 0, c.record)), false));
    EXPECT_EQ(parameter->getMin().asDouble(), c.record.min);
    EXPECT_EQ(parameter->getMax().asDouble(), c.record.max);
    EXPECT_EQ(parameter->getDefault().asDouble(), c.record.def);
    EXPECT_NEAR(parameter->getNormalized(), c.record.value, 1e-6);
    EXPECT_EQ(curveName(*parameter), c.curve);
    EXPECT_EQ(formatterName(*parameter), c.units);

    // When "rangeChanged" goes out, everything but the value is in place.
    EXPECT_EQ(witness->rangeChanges, 1);
    EXPECT_EQ(witness->min, c.record.min);
    EXPECT_EQ(witness->max, c.record.max);
    EXPECT_EQ(witness->def, c.record.def);
    EXPECT_EQ(witness->curve, c.curve);
    EXPECT_EQ(witness->units, c.units);
    // Shows that the value comes last: in the first case 0.25 of -10 to 30 ends at 0, while the
    // witness still saw another value.
    EXPECT_NE(witness->value, parameter->getValue().asDouble());
    // witness is declared after parameter and so lets go of its reference first; the link is cut
    // while both are still held.
    parameter->connect(nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ParamPackets, RangePacketApplied,
    ::testing::Values(RangeApplyCase{"empty names clear curve and formatter",
                                     {0.25f, -10.f, 30.f, 0.f, 5.f, "", ""},
                                     "",
                                     ""},
                      RangeApplyCase{"names set curve and formatter",
                                     {0.75f, -144.f, 10.f, 0.5f, 0.f, "fader", "gain.db.value"},
                                     "fader",
                                     "gain.db.value"},
                      RangeApplyCase{"unknown names clear curve and formatter",
                                     {1.f, 2.f, 4.f, 0.f, 3.f, "no such curve", "no such format"},
                                     "",
                                     ""}),
    test::CaseName{});

TEST(RangePacketApplied, InitialisesTheCurveAndGivesTheFormatterItsRange) {
    auto parameter = makeFloat(0, 1, 0);
    ParamRangeRecord record{1.f, 1.f, 100.f, 0.f, 1.f, "fader", "ratio"};
    record.mid = 0.3f;
    ASSERT_TRUE(applyParamPacket(*parameter, Received(makeRangePacket("p", 0, record)), false));

    // The range sent, 1 to 100 with mid 0.3, has to reach the curve as well as the parameter.
    // unknown_cast answers null for another kind of curve, so the asserts end the test before a
    // null pointer is read.
    const auto* curve = unknown_cast<InterpolatorCurve>(parameter->getCurve());
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->getInterpolator(), nullptr);
    EXPECT_EQ(curve->getInterpolator()->getMinimum(), 1.f);
    EXPECT_EQ(curve->getInterpolator()->getMaximum(), 100.f);
    EXPECT_EQ(curve->getInterpolator()->getMid(), 0.3f);

    // The ratio format writes "inf" at the maximum only when it knows a maximum of 50 or more.
    String text;
    parameter->toString(text, Variant(100.0));
    EXPECT_NE(text.toUTF8().find("inf"), std::string::npos) << text.toUTF8();
}

// Each round sends a units name not used before in the loop, from int/u1/x to int/u3000/x, and
// each packet must be accepted although the registry may grow by no more than kMaxComposites
// formats.
TEST(RangePacketApplied, APeerCannotGrowTheFormatsWithoutEnd) {
    ParamFormatRegistry& formats = ParamFormatRegistry::instance();
    // Counted first because the registry is one shared instance and may already hold formats; the
    // limit below is on the growth.
    const std::int32_t before = formats.countFormats();
    // The first parameter keeps its formatter while 3,000 others are made.
    auto first = makeFloat(0, 10, 5);
    ParamRangeRecord record{0.5f, 0.f, 10.f, 0.f, 0.f, "", "int/u0/x"};
    ASSERT_TRUE(applyParamPacket(*first, Received(makeRangePacket("p", 0, record)), false));

    auto parameter = makeFloat(0, 10, 5);
    for (int i = 1; i <= 3000; ++i) {
        record.units = "int/u" + std::to_string(i) + "/x";
        ASSERT_TRUE(applyParamPacket(*parameter, Received(makeRangePacket("p", 0, record)), false));
    }
    EXPECT_LE(formats.countFormats(),
              before + static_cast<std::int32_t>(ParamFormatRegistry::kMaxComposites));

    // toString formats the value passed, not the one the parameter holds. In int/u0/x the second
    // part is the text at the minimum and the third the text at the maximum, so 0 gives u0, 10
    // gives x, and 4 in between gives the plain number.
    String text;
    parameter->toString(text, Variant(0.0));
    EXPECT_EQ(text.toUTF8(), "u3000");
    first->toString(text, Variant(0.0));
    EXPECT_EQ(text.toUTF8(), "u0") << "a formatter in use outlives the registry's memory of it";
    first->toString(text, Variant(10.0));
    EXPECT_EQ(text.toUTF8(), "x");
    first->toString(text, Variant(4.0));
    EXPECT_EQ(text.toUTF8(), "4");
}

// Infinity is refused as NaN is, and the finite fields are not taken over on their own: the
// maximum stays at 1, and one warning is due.
TEST(RangePacketApplied, WithANumberThatIsNoNumberChangesNothing) {
    DebugCapture capture;
    auto parameter = makeFloat(0, 1, 0.5);
    ParamRangeRecord record{0.5f, 0.f, std::numeric_limits<float>::infinity(), 0.f, 0.f, "", ""};
    EXPECT_FALSE(applyParamPacket(*parameter, Received(makeRangePacket("p", 0, record)), false));
    EXPECT_EQ(parameter->getMax().asDouble(), 1.0);
    EXPECT_EQ(capture.warnings().size(), 1u);
}

// These packets parse, as Received expects, but are not for applyParamPacket to carry out: it
// answers false and the value stays at 0.5 even with update true.
TEST(ParamPacketApplied, RefusesPacketsThatCarryNoValue) {
    auto parameter = makeFloat(0, 1, 0.5);
    for (const ParamPacketBuffer& packet :
         {makeEditPacket("p", true), makeIncrementPacket("p", 0, 1), makeMenuPacket("p", 0, "x")})
        EXPECT_FALSE(applyParamPacket(*parameter, Received(packet), true));
    EXPECT_EQ(parameter->getValue().asDouble(), 0.5);
}

} // namespace
} // namespace tz
