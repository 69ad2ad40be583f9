// The client's reading of the server's state: values, enabled states, list items, palettes and ranges of a
// component state; mutable components rebuilt for another class; "SynchronizePart", "UpdatePalette",
// "UpdateMenu"; and the client's own state sent as "Synchronize".
#include "zadavu/client/ClientSync.h"
#include "zadavu/client/ClientRootComponent.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/testing/StorageTesting.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamValues.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/client/testing/ClientTesting.h"
#include "zadavu/client/testing/ScriptedServer.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/model/testing/ZadavuFormatsStarted.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/views/ZadavuRootComponent.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A list read from JSON text, as a decoded message holds it. */
void readJson(Attributes& list, const std::string& json) {
    const auto stream = test::streamOf(json);
    JsonArchive archive(*stream);
    // ASSERT_TRUE leaves just this function, which is why it returns void. A caller goes on with
    // whatever the list then holds, while the case is already marked as failed and the JSON text
    // is printed.
    ASSERT_TRUE(archive.loadObject("", list)) << json;
}

// The name goes to the constructor and the JSON gives only the attributes, so one JSON text could
// be sent under different message names. Text that does not parse still yields a message, because
// the assertion in readJson does not end this function.
ObjectRef<MessageAttributes> messageOf(const char* name, const std::string& json) {
    auto message = makeRef<MessageAttributes>(name);
    readJson(*message, json);
    return message;
}

/** A parameter as the cases compare it: its value in the form of its type, its range or items or palette
    when it has one, and whether it is enabled. */
std::string describe(IParameter& parameter) {
    // The text built here is compared whole with the expected strings of the cases. A new field or
    // another order therefore changes each expectation of that parameter kind.
    std::ostringstream out;
    switch (parameter.getType()) {
    case IParameter::kStringType: {
        String text;
        parameter.getString(text);
        out << "t=" << text.toUTF8();
        break;
    }
    case IParameter::kColorType:
        // The text from colorText starts with "c=" and goes on with "palette=" when the colour has
        // a palette. The cases that expect "c=FF000000 off" therefore also prove that no palette
        // was set.
        out << test::colorText(parameter);
        break;
    case IParameter::kListType: {
        out << "v=" << parameter.getValue().asInt() << " items=";
        // The maximum of a list is its last index, so the loop includes it. With the items x and y
        // the maximum is 1, two rounds run, and the result reads "x|y".
        for (std::int32_t i = 0; i <= parameter.getMax().asInt(); ++i) {
            String text;
            // The index is passed in, so each item's text is read without moving the parameter's
            // current value.
            parameter.toString(text, Variant(i));
            out << (i ? "|" : "") << text.toUTF8();
        }
        break;
    }
    default:
        // Numbers without a special form show their whole range, so that a case sees a range
        // changed by mistake as well as a wrong value.
        out << "v=" << test::numberText(parameter.getValue().asDouble())
            << " min=" << test::numberText(parameter.getMin().asDouble())
            << " max=" << test::numberText(parameter.getMax().asDouble())
            << " def=" << test::numberText(parameter.getDefault().asDouble());
        break;
    }
    out << (parameter.isEnabled() ? " on" : " off");
    return out.str();
}

/** A client root that records the rebuilds it is told of. */
class RebuildCountingRoot : public ClientRootComponent {
public:
    // Stores the path and the new class id as one text, for example "ch/part {…}", so that a case
    // can compare the number of rebuilds, their order and their arguments in a single check.
    void onPartSynchronized(const String& oldPath, const UID& classId) override {
        MutableCString id;
        classId.toCString(id);
        rebuilds.push_back(oldPath.toUTF8() + " " + id.str());
    }
    std::vector<std::string> rebuilds;
};

/** A root with one child "ch" whose parameters cover every kind the state names; all start disabled, so
    that a case shows which entries enabled them. */
class SyncFixture : public ::testing::Test {
protected:
    // The flags decide what a state may touch. kZadavu makes a parameter public (the 0x400 of the
    // case names) and kRangeSignal lets its range, items or palette be replaced (0x800). Most
    // kinds come in a pair, with and without the second flag, so that the refusal can be seen too.
    // A fatal failure here keeps googletest from running the test body.
    void SetUp() override {
        root = makeRef<RebuildCountingRoot>();
        child = new ZadavuComponent(String("ch"));
        ASSERT_TRUE(root->addChild(child));
        ParamContainer& params = child->getParams();
        // Gets no flag at all, and starts at 1 so that a value wrongly applied would show: 0.5 on
        // the range 0 to 10 would give 5.
        add(params.addFloat(0, 10, MutableCString("private"), 1), 0)->setValue(Variant(1.0), false);
        add(params.addFloat(0, 10, MutableCString("fader"), 2), IParameter::kZadavu)
            ->setValue(Variant(1.0), false);
        add(params.addFloat(0, 10, MutableCString("ranged"), 3),
            IParameter::kZadavu | IParameter::kRangeSignal);
        // Both lists start with x and y, which makes their maximum 1. A normalized 1 then selects
        // index 1 until a state brings other items.
        fillList(
            add(params.addList(MutableCString("list"), 4), IParameter::kZadavu | IParameter::kRangeSignal));
        fillList(add(params.addList(MutableCString("fixedList"), 5), IParameter::kZadavu));
        add(params.addColor(MutableCString("color"), 6), IParameter::kZadavu | IParameter::kRangeSignal);
        add(params.addColor(MutableCString("plainColor"), 7), IParameter::kZadavu);
        add(params.addString(MutableCString("text"), 8), IParameter::kZadavu)
            ->fromString(String("start"), false);
    }

    // The flags are added to those the parameter already has; 0 adds none. Disabling comes last in
    // the set-up of each parameter, so a later "on" can only stem from the message under test.
    static IParameter* add(IParameter* parameter, std::uint32_t flags) {
        EXPECT_NE(parameter, nullptr);
        parameter->setFlag(flags, true);
        parameter->setEnabled(false);
        return parameter;
    }
    static void fillList(IParameter* parameter) {
        const auto list = adoptRef(tz::queryInterface<IListParameter>(parameter));
        // Position -1 appends, so the items read back in the order x, y.
        list->addString(String("x"), -1);
        list->addString(String("y"), -1);
    }

    /** Applies a "Synchronize" whose child "ch" has the given state, with three shared string lists. */
    void synchronizeChild(const std::string& childState) {
        // The shared lists hold one, two and three texts, so an index that is off by one shows at
        // once in the number of items. The child state is pasted in as raw JSON and must be one
        // complete value. It need not be an object, which lets a case send a bare 0.5 as the state
        // of "ch".
        const auto message = messageOf("Synchronize", R"({"shared":{"strings":[["s0"],["s1a","s1b"],)"
                                                      R"(["s2a","s2b","s2c"]]},"children":{"ch":)" +
                                                          childState + "}}");
        root->notify(nullptr, *message);
    }

    IParameter& param(const char* name) { return *child->findParameter(name); }

    ObjectRef<RebuildCountingRoot> root;
    ZadavuComponent* child = nullptr; // the root's
};

// ---- applying a component state ------------------------------------------------------------------------

struct StateCase {
    const char* what;
    const char* param; // the parameter of "ch" described afterwards
    const char* state; // the state of "ch"
    const char* expected;
};

// Googletest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of
// StateCase. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StateCase& entry, std::ostream* out) { *out << entry.what; }

// Values are normalized and applied after range and items: 0.5 on the new range -10 to 10 gives 0,
// where the old range would give 5, and 0.5 of three items gives 0.5 * 2 = index 1. An entry in
// "values" enables its parameter unless bit 0 of its "states" number is set, even when the value's
// kind does not fit. Palette colours swap red and blue, -65536 (FFFF0000) becoming FF0000FF,
// whereas a colour value keeps its bytes: 4279312947 and -15654349 are both FF112233.
const StateCase kStateCases[] = {
    {"a value of a parameter without 0x400 is ignored", "private", R"({"values":{"private":0.5}})",
     "v=1 min=0 max=10 def=0 off"},
    {"a number is a linear value", "fader", R"({"values":{"fader":0.25}})", "v=2.5 min=0 max=10 def=0 on"},
    {"states 1 disables", "fader", R"({"values":{"fader":0.5},"states":{"fader":1}})",
     "v=5 min=0 max=10 def=0 off"},
    {"states 0 enables", "fader", R"({"values":{"fader":0.5},"states":{"fader":0}})",
     "v=5 min=0 max=10 def=0 on"},
    {"states 3 has bit 0 and disables", "fader", R"({"values":{"fader":0.5},"states":{"fader":3}})",
     "v=5 min=0 max=10 def=0 off"},
    {"states 2 lacks bit 0 and enables", "fader", R"({"values":{"fader":0.5},"states":{"fader":2}})",
     "v=5 min=0 max=10 def=0 on"},
    {"states of another kind enable", "fader", R"({"values":{"fader":0.5},"states":{"fader":"1"}})",
     "v=5 min=0 max=10 def=0 on"},
    {"shared list index 2 gives the third list", "list", R"({"values":{"list":0.5},"strings":{"list":2}})",
     "v=1 items=s2a|s2b|s2c on"},
    {"shared list index 3 lies outside and is skipped", "list",
     R"({"values":{"list":1},"strings":{"list":3}})", "v=1 items=x|y on"},
    {"a negative shared list index is skipped", "list", R"({"values":{"list":0},"strings":{"list":-1}})",
     "v=0 items=x|y on"},
    {"strings given as the list itself", "list", R"({"values":{"list":1},"strings":{"list":["a","b","c"]}})",
     "v=2 items=a|b|c on"},
    {"strings items that are no text are skipped", "list",
     R"({"values":{"list":0},"strings":{"list":["a",7,"b"]}})", "v=0 items=a|b on"},
    {"strings of a list without 0x800 are ignored", "fixedList",
     R"({"values":{"fixedList":1},"strings":{"fixedList":["a","b","c"]}})", "v=1 items=x|y on"},
    {"a strings entry that is text is treated as missing", "list",
     R"({"values":{"list":0},"strings":{"list":"a"}})", "v=0 items=x|y on"},
    {"a strings section that is no object is treated as missing", "list",
     R"({"values":{"list":0},"strings":[["a"]]})", "v=0 items=x|y on"},
    {"a colour is four bytes read unsigned", "plainColor", R"({"values":{"plainColor":4279312947}})",
     "c=FF112233 on"},
    {"a colour read signed gives the same bytes", "plainColor", R"({"values":{"plainColor":-15654349}})",
     "c=FF112233 on"},
    {"a palette from ranges", "color", R"({"values":{"color":4278190080},"ranges":{"color":[-16777216,-1]}})",
     "c=FF000000 palette=FF000000,FFFFFFFF on"},
    {"palette colours come as the host's ARGB and are kept as colour words", "color",
     R"({"values":{"color":4294901760},"ranges":{"color":[-65536,-16744448,-16776961]}})",
     "c=FFFF0000 palette=FF0000FF,FF008000,FFFF0000 on"},
    {"palette items that are no number are skipped", "color",
     R"({"values":{"color":4294967295},"ranges":{"color":[-1,"red",{"x":1},-16777216]}})",
     "c=FFFFFFFF palette=FFFFFFFF,FF000000 on"},
    {"a palette of a colour without 0x800 is ignored", "plainColor",
     R"({"values":{"plainColor":4278190080},"ranges":{"plainColor":[-1]}})", "c=FF000000 on"},
    {"a range object is applied before the value", "ranged",
     R"({"values":{"ranged":0.5},"ranges":{"ranged":{"min":-10,"max":10,"def":2,"mid":0}}})",
     "v=0 min=-10 max=10 def=2 on"},
    {"missing range numbers read 0", "ranged", R"({"values":{"ranged":0.5},"ranges":{"ranged":{"max":4}}})",
     "v=2 min=0 max=4 def=0 on"},
    {"a range of a parameter without 0x800 is ignored", "fader",
     R"({"values":{"fader":0.5},"ranges":{"fader":{"min":-10,"max":10}}})", "v=5 min=0 max=10 def=0 on"},
    {"a range entry that is no object is ignored", "ranged",
     R"({"values":{"ranged":0.5},"ranges":{"ranged":4}})", "v=5 min=0 max=10 def=0 on"},
    {"a text sets a string parameter", "text", R"({"values":{"text":"hello"}})", "t=hello on"},
    {"a number for a string parameter changes no text", "text", R"({"values":{"text":0.5}})", "t=start on"},
    {"a text for a number parameter changes no value", "fader", R"({"values":{"fader":"0.5"}})",
     "v=1 min=0 max=10 def=0 on"},
    {"values that are no object are treated as missing", "fader", R"({"values":0.5})",
     "v=1 min=0 max=10 def=0 off"},
    {"a child state that is no object is skipped", "fader", R"(0.5)", "v=1 min=0 max=10 def=0 off"},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one SyncFixture already has.
class StateApplication : public SyncFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateApplication, DescribesTheParameterAfterwards) {
    // Each case runs on a fixture of its own, so no state from an earlier entry of the table is
    // left in the parameters.
    synchronizeChild(GetParam().state);
    EXPECT_EQ(describe(param(GetParam().param)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ClientSync, StateApplication, ::testing::ValuesIn(kStateCases), test::CaseName());

// One message sets three parameters of different kinds. "ranged" is not named in it and has to
// stay both unchanged and disabled, which shows that enabling follows the entries and not the
// whole component.
TEST_F(SyncFixture, ValuesApplyInTheirOrderAndOnlyTheirParametersChange) {
    synchronizeChild(R"({"values":{"text":"a","fader":0.5,"list":1}})");
    EXPECT_EQ(describe(param("text")), "t=a on");
    EXPECT_EQ(describe(param("fader")), "v=5 min=0 max=10 def=0 on");
    EXPECT_EQ(describe(param("list")), "v=1 items=x|y on");
    EXPECT_EQ(describe(param("ranged")), "v=0 min=0 max=10 def=0 off");
}

TEST_F(SyncFixture, ChildrenAreFoundByNameInAnyOrder) {
    // The literal is split after the escape because a hexadecimal escape takes every hex digit
    // that follows. Written in one piece, the b and e of "ber" would become part of \xBC.
    auto* second = new ZadavuComponent(String::fromUTF8("\xC3\xBC"
                                                        "ber")); // "über"
    ASSERT_TRUE(root->addChild(second));
    IParameter* level = second->getParams().addFloat(0, 10, MutableCString("level"), 1);
    level->setFlag(IParameter::kZadavu, true);
    // The children come in the opposite order to the tree, so matching by position would fail. The
    // third key is "übe", a mere beginning of "über" that names no child; if it matched, its value
    // 1 would set the level to 10.
    root->notify(nullptr, *messageOf("Synchronize", "{\"children\":{\"\xC3\xBC"
                                                    "ber\":{\"values\":{\"level\":0.5}},"
                                                    "\"ch\":{\"values\":{\"fader\":0.5}},"
                                                    "\"\xC3\xBC"
                                                    "be\":{\"values\":{\"level\":1}}}}"));
    // 0.5 on the range 0 to 10 gives 5. A result of 10 would mean that the shorter name was taken
    // for this child.
    EXPECT_DOUBLE_EQ(level->getValue().asDouble(), 5.0);
    EXPECT_EQ(describe(param("fader")), "v=5 min=0 max=10 def=0 on");
}

/** A component that lets go of a parameter of its own (the last reference to it) while it hears that the
    parameter changed. */
class DroppingComponent : public ZadavuComponent {
public:
    using ZadavuComponent::ZadavuComponent;
    bool paramAnnounced(IParameter* parameter, const char* id) override {
        // The release follows only a successful remove, so the reference the container gave up is
        // dropped once. Announcements other than "changed" leave the parameter where it is.
        if (std::strcmp(id, "changed") == 0 && getParams().remove(parameter)) parameter->release();
        return true;
    }
};

// A server's state for parameters that their component lets go of while it hears of the change: each change
// is made on a parameter still alive, and the rest of the state is applied.
TEST_F(SyncFixture, ParametersLetGoOfWhileTheyChangeGoWithoutHarm) {
    auto* dropping = new DroppingComponent(String("dropping"));
    ASSERT_TRUE(root->addChild(dropping));
    IParameter* level = dropping->getParams().addFloat(0, 10, MutableCString("level"), 1);
    IParameter* label = dropping->getParams().addString(MutableCString("label"), 2);
    // Both parameters carry kNotifyController besides the public flag, since the case depends on
    // the component being told of the change through paramAnnounced.
    for (IParameter* parameter : {level, label})
        parameter->setFlag(IParameter::kZadavu | IParameter::kNotifyController, true);
    // "ch" stands after "dropping" in the message. Its fader reaching 5 therefore proves that the
    // walk went on after two parameters had vanished in the middle of it.
    root->notify(nullptr, *messageOf("Synchronize", R"({"children":{"dropping":{"values":{"level":0.5,)"
                                                    R"("label":"new"}},"ch":{"values":{"fader":0.5}}}})"));
    // Looked up by name, because level and label may point to destroyed objects from here on and
    // must not be used again.
    EXPECT_EQ(dropping->findParameter("level"), nullptr);
    EXPECT_EQ(dropping->findParameter("label"), nullptr);
    EXPECT_EQ(describe(param("fader")), "v=5 min=0 max=10 def=0 on");
}

TEST_F(SyncFixture, AStateValueReachesAParameterTheUserIsEditing) {
    IParameter& fader = param("fader");
    fader.setFlag(IParameter::kZadavuEdit, true);
    // Recording the fader with the current ticks, together with the edit flag above, makes it look
    // as if the user were moving it right now. The value of a state goes through all the same:
    // 0.75 becomes 7.5.
    root->getRecentEdits().record(&fader, root->getTicks());
    synchronizeChild(R"({"values":{"fader":0.75}})");
    EXPECT_EQ(describe(fader), "v=7.5 min=0 max=10 def=0 on");
}

TEST_F(SyncFixture, AHugeListIsCut) {
    std::string texts;
    // Ten texts more than the limit are sent, numbered from 0 and quoted, with a comma before each
    // but the first.
    for (std::int32_t i = 0; i < ClientSyncLimits::kMaxListTexts + 10; ++i)
        texts += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    synchronizeChild(R"({"values":{"list":0},"strings":{"list":[)" + texts + "]}}");
    // The maximum is the last index, so a list cut to the limit ends at the limit minus one.
    EXPECT_EQ(param("list").getMax().asInt(), ClientSyncLimits::kMaxListTexts - 1);
}

TEST_F(SyncFixture, AnUpdatedPaletteIsChangedInPlaceAndAForeignOneReplaced) {
    IParameter& color = param("color");
    // A palette class that the client does not make itself. The case keeps its own reference, so
    // the object can still be examined after the parameter has let go of it.
    const auto foreign = makeRef<test::FakeColorPalette>(std::vector<std::uint32_t>{0xFF0000FFu});
    adoptRef(tz::queryInterface<IPaletteHolder>(&color))->setPalette(foreign.get());

    root->notify(nullptr, *messageOf("UpdatePalette", R"({"param":"ch/color","colors":[-1]})"));
    // The palette alone has changed. Unlike an entry in "values", UpdatePalette neither sets the
    // colour nor enables the parameter, hence the "off".
    EXPECT_EQ(describe(color), "c=FF000000 palette=FFFFFFFF off");
    EXPECT_EQ(foreign->countColors(), 1) << "a palette of another class may be shared: never changed";
    // Kept to compare identity after the next message. The palette grows from one colour to two
    // while the pointer stays the same, which proves a change in place.
    IPalette* made = adoptRef(tz::queryInterface<IPaletteHolder>(&color))->getPalette();

    root->notify(nullptr, *messageOf("UpdatePalette", R"({"param":"ch/color","colors":[-16777216,-1]})"));
    EXPECT_EQ(describe(color), "c=FF000000 palette=FF000000,FFFFFFFF off");
    EXPECT_EQ(adoptRef(tz::queryInterface<IPaletteHolder>(&color))->getPalette(), made);
    EXPECT_TRUE(unknown_cast<ColorPalette>(made)) << "the GUI library's palette";
    // -65536 is FFFF0000 as the host writes it, with red in the third byte. The colour word holds
    // red in the lowest byte, so it is kept as FF0000FF.
    root->notify(nullptr, *messageOf("UpdatePalette", R"({"param":"ch/color","colors":[-65536]})"));
    EXPECT_EQ(describe(color), "c=FF000000 palette=FF0000FF off") << "the host's red as a colour word";
}

TEST_F(SyncFixture, APaletteOfTheGUILibraryMadeElsewhereIsReplacedNotChanged) {
    // The colour picker's shared palette is of the same class as the client's own: it must stay as it is.
    IParameter& color = param("color");
    // Since this palette has the class of the one the client makes, a check of the class alone
    // could not tell the two apart. What counts is whether the client created the palette for this
    // parameter.
    const auto shared = makeRef<ColorPalette>();
    const std::uint32_t blue = 0xFF0000FFu;
    shared->insertColors(&blue, 1, 0);
    auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(&color));
    holder->setPalette(shared.get());

    root->notify(nullptr, *messageOf("UpdatePalette", R"({"param":"ch/color","colors":[-1,-16777216]})"));
    EXPECT_EQ(describe(color), "c=FF000000 palette=FFFFFFFF,FF000000 off");
    EXPECT_EQ(shared->countColors(), 1);
    // The cast brings both sides to the same interface pointer, so the comparison is about the
    // object and not about which of its bases is pointed to.
    EXPECT_NE(holder->getPalette(), static_cast<IPalette*>(shared.get()));
}

struct PaletteCase {
    const char* what;
    const char* message;
};

void PrintTo(const PaletteCase& entry, std::ostream* out) { *out << entry.what; }

// Each entry is a usable message with one thing wrong. The climbing path, for instance, would lead
// back to the real ch/color if ".." were followed, so it is the form of the path that gets it
// refused.
const PaletteCase kIgnoredPalettes[] = {
    {"a path that climbs", R"({"param":"ch/../ch/color","colors":[-1]})"},
    {"an unknown parameter", R"({"param":"ch/nothing","colors":[-1]})"},
    {"a parameter that is no colour", R"({"param":"ch/fader","colors":[-1]})"},
    {"colours that are no list", R"({"param":"ch/color","colors":-1})"},
    {"a path that is no text", R"({"param":5,"colors":[-1]})"},
};

class IgnoredPalette : public SyncFixture, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(IgnoredPalette, LeavesThePaletteAlone) {
    root->notify(nullptr, *messageOf("UpdatePalette", GetParam().message));
    // The fixture gives the colour no palette, so the text without a "palette=" part means that
    // nothing was made or set.
    EXPECT_EQ(describe(param("color")), "c=FF000000 off");
}

INSTANTIATE_TEST_SUITE_P(ClientSync, IgnoredPalette, ::testing::ValuesIn(kIgnoredPalettes), test::CaseName());

TEST_F(SyncFixture, APaletteWithoutThePublicFlagIsIgnored) {
    // Only the public flag is taken away; kRangeSignal stays set. The refusal therefore comes from
    // kZadavu and not from the palette being fixed.
    param("color").setFlag(IParameter::kZadavu, false);
    root->notify(nullptr, *messageOf("UpdatePalette", R"({"param":"ch/color","colors":[-1]})"));
    EXPECT_EQ(describe(param("color")), "c=FF000000 off");
}

// ---- rebuilding mutable components ---------------------------------------------------------------------

constexpr const char* kNamedClass = "{0A1B2C3D-0000-4000-8000-000000000001}";
// The template with this id names a class that is not registered and gives SyncTestPart as its
// fallback.
constexpr const char* kFallbackClass = "{0A1B2C3D-0000-4000-8000-000000000002}";
// The template with this id names no class, which makes the new part the root of the model, with
// one child "inner".
constexpr const char* kModelRoot = "{0A1B2C3D-0000-4000-8000-000000000003}";
// The template with this id does name a class, but one that is not registered, and has no
// fallback. That differs from naming none: the part becomes a plain component.
constexpr const char* kNoClassAtAll = "{0A1B2C3D-0000-4000-8000-000000000004}";
// The id the part starts with. No template of the model carries it, so sending it again tests
// "same class" without any template being involved.
constexpr const char* kUnknownId = "{0A1B2C3D-0000-4000-8000-0000000000FF}";

/** A registered remote class, to see it made by name. */
class SyncTestPart : public ZadavuComponent {
public:
    // Keeps just the number of entries, which is enough to show that the template's data arrived.
    // It stays 0 when the method is not called.
    void setData(const Attributes& data) override { dataKeys = data.countAttributes(); }
    std::int32_t dataKeys = 0;
};

// The signature is the one registerClass takes; the arguments are not needed here. Each call gives
// a new object, so two rebuilds never share a part.
ObjectRef<Object> makeSyncTestPart(const char*, IUnknown*, std::int32_t) { return makeRef<SyncTestPart>(); }

/** The class of a made part, as the cases name it. */
std::string kindOf(ZadavuComponent* component) {
    // Tested first, because SyncTestPart declares no type information of its own and would
    // otherwise answer with the class name of its base.
    if (dynamic_cast<SyncTestPart*>(component)) return "SyncTestPart";
    return component->getTypeInfo().getClassName();
}

/** A model whose templates name a registered class, an unregistered class with a registered fallback, no
    class at all, and an unregistered class without fallback; each has the parameter "gain". */
class RebuildFixture : public SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        // The class registry belongs to the whole process while SetUp runs for each test. The
        // static makes the registration happen once, and its result is still checked every time.
        static const bool registered =
            ZadavuClassRegistry::instance().registerClass("SyncTestPart", &makeSyncTestPart);
        ASSERT_TRUE(registered);
        // The four templates share the parameter list "P", so each part built from one has "gain"
        // with the range 0 to 2. The ids are pasted in from the constants above, which keeps the
        // templates and the messages in step.
        ASSERT_TRUE(onDisk.load(
            std::string(R"(
  <uc:Parameters><uc:ParamList id="P"><uc:Param id="gain" type="float" min="0" max="2"/></uc:ParamList></uc:Parameters>
  <uc:Templates>
    <uc:Template id=")") +
            kNamedClass +
            R"(" paramlist="P" classname="SyncTestPart"><uc:Data>{"a":1,"b":2}</uc:Data></uc:Template>
    <uc:Template id=")" +
            kFallbackClass + R"(" paramlist="P" classname="NoSuchClass" classfallback="SyncTestPart"/>
    <uc:Template id=")" +
            kModelRoot + R"(" paramlist="P"><uc:Component id="inner"/></uc:Template>
    <uc:Template id=")" +
            kNoClassAtAll + R"(" paramlist="P" classname="NoSuchClass"/>
  </uc:Templates>)"));
        onDisk.model->setName("SyncTestModel");
        ComponentModelRegistry::instance().add(*onDisk.model);

        part = new ZadavuComponent(String("part"));
        part->setMutable(true);
        // The part is given a class id before any message arrives, since an incoming id is
        // compared with the current one to decide on a rebuild.
        part->setInstanceClassUid(test::uidOf(kUnknownId));
        ASSERT_TRUE(child->addChild(part));
        // A sibling behind the part makes its place visible: a rebuilt part is added at the end,
        // turning "part, last" into "last, part".
        ASSERT_TRUE(child->addChild(new ZadavuComponent(String("last"))));
    }
    // The model registry outlives the fixture. Without this, later tests would still find the
    // templates of this one.
    void TearDown() override { ComponentModelRegistry::instance().removeAll(); }

    /** A "Synchronize" for ch/part with a class id (none for null) and more state. */
    void synchronizePart(const char* classId, const std::string& more = "") {
        // A null id leaves "classId" out, while an empty string sends it as empty text; the two
        // are different cases. The comma is added only when an id precedes further state. The
        // three braces below close the part's state, the "children" object and the state of ch.
        std::string state = "{";
        if (classId) state += std::string(R"("classId":")") + classId + "\"";
        if (!more.empty()) state += (classId ? "," : "") + more;
        synchronizeChild(R"({"children":{"part":)" + state + "}}}");
    }

    ZadavuComponent* currentPart() const {
        // Looked up afresh on each call, because a rebuild puts another object under the same name
        // and leaves the member "part" pointing at the old one.
        return ZadavuComponent::castFrom(child->findChildNode(String("part")));
    }

    test::ModelOnDisk onDisk;
    ZadavuComponent* part = nullptr; // ch's
};

TEST_F(RebuildFixture, TheSameClassKeepsTheObject) {
    synchronizePart(kUnknownId);
    EXPECT_EQ(currentPart(), part);
    EXPECT_EQ(test::childNames(*child), (std::vector<std::string>{"part", "last"}));
    // Neither the object nor the order changes, and the root is told nothing, as no rebuild took
    // place.
    EXPECT_TRUE(root->rebuilds.empty());
}

struct RebuildCase {
    const char* what;
    const char* classId;
    const char* className; // of the new component
    bool hasGain;          // built from the template
};

void PrintTo(const RebuildCase& entry, std::ostream* out) { *out << entry.what; }

// The four templates all bring the "gain" parameter, even the one whose class cannot be made. The
// last id is in no template, so the part still changes its class id but becomes a plain component
// without parameters.
const RebuildCase kRebuildCases[] = {
    {"a template with a registered class", kNamedClass, "SyncTestPart", true},
    {"a template whose class falls back", kFallbackClass, "SyncTestPart", true},
    {"a template without a class roots a model", kModelRoot, "ZadavuRootComponent", true},
    {"a template whose classes are unknown", kNoClassAtAll, "ZadavuComponent", true},
    {"an id no model knows", "{0A1B2C3D-0000-4000-8000-0000000000EE}", "ZadavuComponent", false},
};

class Rebuild : public RebuildFixture, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(Rebuild, ReplacesThePartAtTheEnd) {
    const auto context = makeRef<Attributes>();
    // The tree is initialized before the message so that the old part has a context to hand on.
    // Without it, the check of getContext below would compare nothing of interest.
    ASSERT_EQ(root->initialize(context->asUnknown()), kResultOk);
    // Keeps the old part alive after its removal. Its parent can then be read, and the new part
    // cannot be given the same address, which would defeat the comparison with "part".
    const auto oldPart = ObjectRef<ZadavuComponent>(part);

    // Class id and value travel in one state. The value has to land in the new part, whose "gain"
    // runs from 0 to 2, so 0.5 is read back as 1.0.
    synchronizePart(GetParam().classId, R"("values":{"gain":0.5})");

    ZadavuComponent* made = currentPart();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, part);
    EXPECT_EQ(oldPart->getParent(), nullptr);
    EXPECT_EQ(kindOf(made), GetParam().className);
    EXPECT_EQ(test::childNames(*child), (std::vector<std::string>{"last", "part"}));
    EXPECT_TRUE(made->isMutable());
    EXPECT_EQ(made->getClassUID(), test::uidOf(GetParam().classId));
    EXPECT_EQ(made->getContext(), context->asUnknown()) << "initialized with the old part's context";
    EXPECT_EQ(root->rebuilds, (std::vector<std::string>{std::string("ch/part ") + GetParam().classId}));
    IParameter* gain = made->findParameter("gain");
    // Checks both directions: the parameter is there when a template was used, and absent when the
    // id was unknown.
    EXPECT_EQ(gain != nullptr, GetParam().hasGain);
    if (gain) {
        EXPECT_DOUBLE_EQ(gain->getValue().asDouble(), 1.0) << "the state applies to the new part";
    }
    root->terminate();
}

INSTANTIATE_TEST_SUITE_P(ClientSync, Rebuild, ::testing::ValuesIn(kRebuildCases), test::CaseName());

TEST_F(RebuildFixture, AModelRootKeepsItsModelAndBuildsItsChildren) {
    synchronizePart(kModelRoot);
    const auto* made = dynamic_cast<ZadavuRootComponent*>(currentPart());
    ASSERT_NE(made, nullptr);
    // The same model object is expected, not a copy. The child "inner" below comes from the
    // template, as the message names no children.
    EXPECT_EQ(made->getModel(), onDisk.model.get());
    EXPECT_EQ(test::childNames(*made), (std::vector<std::string>{"inner"}));
}

TEST_F(RebuildFixture, TheTemplateDataReachesTheNewPart) {
    synchronizePart(kNamedClass);
    const auto* made = dynamic_cast<SyncTestPart*>(currentPart());
    ASSERT_NE(made, nullptr);
    // The template's data has the two keys a and b.
    EXPECT_EQ(made->dataKeys, 2);
}

TEST_F(RebuildFixture, AMissingOrUnreadableIdKeepsThePart) {
    // Three messages in a row, with no id, an empty one and an unreadable one. The part must
    // survive each of them, so a single check at the end covers all three.
    synchronizePart(nullptr, R"("values":{})");
    synchronizePart("");
    synchronizePart("{not an id}");
    EXPECT_EQ(currentPart(), part);
    EXPECT_TRUE(root->rebuilds.empty());
}

TEST_F(RebuildFixture, APartThatIsNotMutableIsNeverRebuilt) {
    part->setMutable(false);
    // This id does rebuild a mutable part, so the cleared flag is the only reason why the object
    // stays.
    synchronizePart(kNamedClass);
    EXPECT_EQ(currentPart(), part);
}

TEST_F(RebuildFixture, AlternatingIdsInOneMessageRebuildOnce) {
    // The same child named again and again with changing classes: one rebuild per message.
    auto children = makeRef<Attributes>();
    const char* ids[] = {kNamedClass, kModelRoot, kNamedClass, kFallbackClass, kModelRoot, kNamedClass};
    for (const char* id : ids) {
        auto state = makeRef<Attributes>();
        Attributes::setString(*state, "classId", String(id));
        // Appended rather than set, so that the list holds six entries with the same name.
        children->appendAttribute("part", objectValue(state->asUnknown()), IAttributes::kShare);
    }
    // The message is put together from the inside out: the six parts go into the children of ch,
    // and ch into the children of the root.
    auto chState = makeRef<Attributes>();
    Attributes::setObjectValue(*chState, "children", children->asUnknown(), IAttributes::kShare);
    auto message = makeRef<MessageAttributes>("Synchronize");
    auto rootChildren = makeRef<Attributes>();
    Attributes::setObjectValue(*rootChildren, "ch", chState->asUnknown(), IAttributes::kShare);
    Attributes::setObjectValue(*message, "children", rootChildren->asUnknown(), IAttributes::kShare);

    root->notify(nullptr, *message);
    // The count is what decides here. The first and the last id are both kNamedClass, so the class
    // checked next would be the same after six rebuilds; the case does not settle which of the
    // entries wins.
    EXPECT_EQ(root->rebuilds.size(), 1u);
    EXPECT_NE(dynamic_cast<SyncTestPart*>(currentPart()), nullptr);

    // The next message may rebuild it again.
    synchronizePart(kModelRoot);
    EXPECT_EQ(root->rebuilds.size(), 2u);
    EXPECT_NE(dynamic_cast<ZadavuRootComponent*>(currentPart()), nullptr);
}

TEST_F(RebuildFixture, SynchronizePartRebuildsAndAppliesItsState) {
    // Here the message itself is the part's state: "classId" and "values" stand beside the path
    // instead of under nested children. The path starts below the root, and 0.25 on the range 0 to
    // 2 gives 0.5.
    root->notify(nullptr, *messageOf("SynchronizePart", std::string(R"({"part":"ch/part","classId":")") +
                                                            kNamedClass + R"(","values":{"gain":0.25}})"));
    ZadavuComponent* made = currentPart();
    ASSERT_NE(dynamic_cast<SyncTestPart*>(made), nullptr);
    EXPECT_DOUBLE_EQ(made->findParameter("gain")->getValue().asDouble(), 0.5);
    EXPECT_EQ(root->rebuilds.size(), 1u);
}

struct PartCase {
    const char* what;
    const char* message;
};

void PrintTo(const PartCase& entry, std::ostream* out) { *out << entry.what; }

// The id in each entry is that of kNamedClass, which would rebuild the part if its path were
// accepted. An unchanged part thus shows that the path was refused.
const PartCase kIgnoredParts[] = {
    {"a path that climbs", R"({"part":"ch/../ch/part","classId":"{0A1B2C3D-0000-4000-8000-000000000001}"})"},
    {"an empty path", R"({"part":"","classId":"{0A1B2C3D-0000-4000-8000-000000000001}"})"},
    {"an unknown part", R"({"part":"ch/nothing","classId":"{0A1B2C3D-0000-4000-8000-000000000001}"})"},
    {"a part path that is no text", R"({"part":7,"classId":"{0A1B2C3D-0000-4000-8000-000000000001}"})"},
};

class IgnoredPart : public RebuildFixture, public ::testing::WithParamInterface<PartCase> {};

TEST_P(IgnoredPart, ChangesNothing) {
    root->notify(nullptr, *messageOf("SynchronizePart", GetParam().message));
    EXPECT_EQ(currentPart(), part);
    EXPECT_TRUE(root->rebuilds.empty());
}

INSTANTIATE_TEST_SUITE_P(ClientSync, IgnoredPart, ::testing::ValuesIn(kIgnoredParts), test::CaseName());

TEST_F(RebuildFixture, APartThatIsAPlainComponentIsIgnored) {
    // This child is found under its path but is not a ZadavuComponent, so it has no state that
    // could be applied.
    ASSERT_TRUE(child->addChild(new Component(String("plain"))));
    root->notify(nullptr, *messageOf("SynchronizePart", R"({"part":"ch/plain","values":{"x":1}})"));
    EXPECT_TRUE(root->rebuilds.empty());
}

// ---- the client's own state ----------------------------------------------------------------------------

TEST_F(SyncFixture, TheStateWrittenHoldsPublicParametersAndNonEmptyChildren) {
    ASSERT_TRUE(root->addChild(new ZadavuComponent(String("empty"))));
    // 2.5 on the range 0 to 10 must be written as the normalized 0.25, the reverse of what a state
    // read from the server does.
    param("fader").setValue(Variant(2.5), false);
    adoptRef(tz::queryInterface<IColorParameter>(&param("plainColor")))->setColor(0xFF112233u, false);
    const auto state = makeRef<Attributes>();
    root->writeComponentState(*root, *state);

    Variant children;
    ASSERT_TRUE(state->getAttribute(children, "children"));
    const Attributes* list = Attributes::cast(children.asUnknown());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->countAttributes(), 1) << "the child without public parameters is left out";
    EXPECT_FALSE(state->contains("values")) << "the root has no parameters";

    Variant chState;
    ASSERT_TRUE(list->getAttribute(chState, "ch"));
    Variant values;
    ASSERT_TRUE(Attributes::cast(chState.asUnknown())->getAttribute(values, "values"));
    const Attributes* written = Attributes::cast(values.asUnknown());
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < written->countAttributes(); ++i)
        names.emplace_back(written->nameAt(i));
    // The public parameters appear in the order in which the fixture added them, without
    // "private". The indices used below rest on this order: 0 is the fader, 5 the plain colour and
    // 6 the text.
    EXPECT_EQ(names, (std::vector<std::string>{"fader", "ranged", "list", "fixedList", "color", "plainColor",
                                               "text"}));
    EXPECT_DOUBLE_EQ(written->valueAt(0).asDouble(), 0.25);
    // A number parameter has to be written as a floating-point value, not as an integer.
    EXPECT_TRUE(written->valueAt(0).isFloat());
    // The colour is written as a positive number of four bytes; as a signed 32-bit number it would
    // be negative and the comparison would fail.
    EXPECT_EQ(written->valueAt(5).asInt64(), 0xFF112233ll);
    EXPECT_EQ(written->valueAt(6).asString().toUTF8(), "start");
}

/** A client subscribed to a scripted server. */
class SyncOverTheRoute : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        root = makeRef<RebuildCountingRoot>();
        // Subscribing exchanges packets of its own. They are delivered and then cleared from the
        // server's record, so that findMessage sees only what the test itself causes.
        root->subscribe(server.getId(), 0);
        test::deliverPackets();
        server.clear();
    }

    // Declared before the root, because members are destroyed in reverse order: the fixture lets
    // go of the client first, while the server still exists.
    test::ScriptedServer server;
    ObjectRef<RebuildCountingRoot> root;
};

TEST_F(SyncOverTheRoute, AnEmptyTreeSendsSynchronizeWithNeitherValuesNorChildren) {
    ASSERT_TRUE(root->addChild(new ZadavuComponent(String("empty"))));
    EXPECT_TRUE(root->sendSynchronize());
    test::deliverPackets();
    const test::ReceivedPacket* sent = server.findMessage("Synchronize");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->code(), PacketCode::kZippedJsonMessage);
    // Both sections are left out when they would be empty, instead of being sent as empty objects.
    EXPECT_EQ(test::messageKeys(*sent), (std::vector<std::string>{"id"}));
}

TEST_F(SyncOverTheRoute, ASynchronizeFromTheServerIsApplied) {
    IParameter* volume = root->getParams().addFloat(0, 4, MutableCString("volume"), 1);
    volume->setFlag(IParameter::kZadavu, true);
    // The packet is addressed to the root's own id. 0.5 on the range 0 to 4 arrives as 2.
    server.sendMessage(*messageOf("Synchronize", R"({"values":{"volume":0.5}})"), root->getLocalId());
    test::deliverPackets();
    EXPECT_DOUBLE_EQ(volume->getValue().asDouble(), 2.0);
}

TEST_F(SyncOverTheRoute, AStateReplacesAValueDroppedDuringAnEdit) {
    auto* strip = new ZadavuComponent(String("ch"));
    ASSERT_TRUE(root->addChild(strip));
    IParameter* fader = strip->getParams().addFloat(0, 10, MutableCString("fader"), 1);
    fader->setFlag(IParameter::kZadavu, true);
    // While the edit is open, a value from the server is set aside and not applied. The case needs
    // that state before the echo of 0.9 arrives.
    root->paramEditing(fader, true);
    server.sendParam(makeValuePacket("ch/fader", 0, 0.9f), root->getLocalId());
    test::deliverPackets();
    float dropped = 0;
    ASSERT_TRUE(root->getDeferredValue(fader, dropped)) << "the echo during the edit waits";

    // A state is applied even during the edit, and it also discards the value set aside before it.
    server.sendMessage(*messageOf("Synchronize", R"({"children":{"ch":{"values":{"fader":0.25}}}})"),
                       root->getLocalId());
    test::deliverPackets();
    EXPECT_FALSE(root->getDeferredValue(fader, dropped)) << "the state is newer than the dropped echo";
    root->paramEditing(fader, false);
    // Ending the edit and applying what was deferred must bring nothing back. Had the echo been
    // kept, the fader would now jump from 2.5 to 9.
    root->applyDeferredValues();
    EXPECT_DOUBLE_EQ(fader->getValue().asDouble(), 2.5);
}

// Members of a JSON object without its braces, so that a case can put "paramName" in front and the
// closing brace behind. The number of items is text here and the keys are flat, of the form
// item.N.field; NestedEntriesAreFlattened sends a number and nested objects instead.
constexpr const char* kMenuEntries =
    R"("items":"2","item.0.kind":"command","item.0.title":"Reset","item.0.category":"Edit",)"
    R"("item.0.command":"Reset","item.1.kind":"command","item.1.title":"Copy","item.1.category":"Edit",)"
    R"("item.1.command":"Copy")";

class MenuOverTheRoute : public SyncOverTheRoute {
protected:
    void SetUp() override {
        SyncOverTheRoute::SetUp();
        auto* strip = new ZadavuComponent(String("strip"));
        ASSERT_TRUE(root->addChild(strip));
        label = strip->getParams().addString(MutableCString("label"), 1);
        label->setFlag(IParameter::kZadavu, true);
        observer = makeRef<test::MenuObserver>();
        addObserver(label, observer.get());
    }
    // Runs before the fixture's members are destroyed, so the label, which belongs to the root's
    // tree, and the observer both still exist when they are parted.
    void TearDown() override { removeObserver(label, observer.get()); }

    IParameter* label = nullptr;
    ObjectRef<test::MenuObserver> observer;
};

TEST_F(MenuOverTheRoute, AServerMenuIsShownAndItsEntriesInvokeTheServer) {
    server.sendMessage(
        *messageOf("UpdateMenu", std::string(R"({"paramName":"strip/label",)") + kMenuEntries + "}"),
        root->getLocalId());
    test::deliverPacketsAndSignals();
    // Fatal, since the next line reads the first menu.
    ASSERT_EQ(observer->menus.size(), 1u);
    IMenu* menu = observer->menus[0].get();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->countItems(), 2);
    EXPECT_STREQ(menu->getItem(1)->getTitle(), "Copy");

    // Running an entry carries out nothing on the client; it sends InvokeMenu with the parameter's
    // path and the entry's category and command, so that the server can act on them.
    EXPECT_TRUE(menu->runItem(menu->getItem(1)));
    test::deliverPackets();
    const test::ReceivedPacket* invoked = server.findMessage("InvokeMenu");
    ASSERT_NE(invoked, nullptr);
    EXPECT_EQ(invoked->code(), PacketCode::kJsonMessage);
    String path, category, name;
    invoked->message->getString("paramName", path);
    invoked->message->getString("commandCategory", category);
    invoked->message->getString("commandName", name);
    // The three texts are joined so that one comparison shows all of them when it fails.
    EXPECT_EQ(path.toUTF8() + " " + category.toUTF8() + " " + name.toUTF8(), "strip/label Edit Copy");
}

TEST_F(MenuOverTheRoute, NestedEntriesAreFlattened) {
    // The object "item" with the member "0" must read like the flat keys item.0.kind, item.0.title
    // and so on.
    server.sendMessage(*messageOf("UpdateMenu", R"({"paramName":"strip/label","items":1,)"
                                                R"("item":{"0":{"kind":"command","title":"Reset",)"
                                                R"("category":"Edit","command":"Reset"}}})"),
                       root->getLocalId());
    test::deliverPacketsAndSignals();
    ASSERT_EQ(observer->menus.size(), 1u);
    ASSERT_EQ(observer->menus[0]->countItems(), 1);
    EXPECT_STREQ(observer->menus[0]->getItem(0)->getTitle(), "Reset");
}

struct MenuCase {
    const char* what;
    // A std::string, unlike the other case tables, because most entries are joined at run time; a
    // plain pointer would be left pointing into a destroyed temporary.
    std::string message;
};

void PrintTo(const MenuCase& entry, std::ostream* out) { *out << entry.what; }

// The first three have a readable menu and a path that must be refused. The last two have a good
// path, but an item count that is no number, or no items at all.
const MenuCase kIgnoredMenus[] = {
    {"a path that climbs", std::string(R"({"paramName":"strip/../strip/label",)") + kMenuEntries + "}"},
    {"an unknown parameter", std::string(R"({"paramName":"strip/nothing",)") + kMenuEntries + "}"},
    {"a path that is no text", std::string(R"({"paramName":1,)") + kMenuEntries + "}"},
    {"a menu that does not read", R"({"paramName":"strip/label","items":"many"})"},
    {"no menu at all", R"({"paramName":"strip/label"})"},
};

class IgnoredMenu : public MenuOverTheRoute, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(IgnoredMenu, ShowsNothing) {
    server.sendMessage(*messageOf("UpdateMenu", GetParam().message), root->getLocalId());
    test::deliverPacketsAndSignals();
    EXPECT_TRUE(observer->menus.empty());
}

INSTANTIATE_TEST_SUITE_P(ClientSync, IgnoredMenu, ::testing::ValuesIn(kIgnoredMenus), test::CaseName());

TEST_F(MenuOverTheRoute, AMenuOfAPrivateParameterIsIgnored) {
    // The message is the one that shows a menu in the first case of this fixture, so the cleared
    // flag alone accounts for the empty result.
    label->setFlag(IParameter::kZadavu, false);
    server.sendMessage(
        *messageOf("UpdateMenu", std::string(R"({"paramName":"strip/label",)") + kMenuEntries + "}"),
        root->getLocalId());
    test::deliverPacketsAndSignals();
    EXPECT_TRUE(observer->menus.empty());
}

} // namespace
} // namespace tz
