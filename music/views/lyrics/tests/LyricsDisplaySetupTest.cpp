/*
 * Checks the object that holds the options of the lyrics display as named parameters, with the
 * commands, colours, pickers and messages that hang on them. Most tests make a setup of their own,
 * change a parameter by name and read the effect through the getters or from the messages an
 * observer collected. Changes are mostly made with update, since that is what lets the setup react
 * to them. The tests about kept choices pass values from one setup to the next through a shared
 * Settings object, between terminate of the one and initialize of the other.
 */
#include "music/views/lyrics/LyricsDisplaySetup.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParamNotify.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "music/views/lyrics/testing/LyricsFixtureHost.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

// Gives 0 when the name has no colour parameter, which differs from any colour with some opacity,
// so a missing parameter cannot pass for a black one.
std::uint32_t colorOf(const Component& owner, const char* name) {
    std::uint32_t word = 0;
    if (auto color = adoptRef(tz::queryInterface<IColorParameter>(owner.findParameter(name))))
        color->getColor(word);
    return word;
}

// ASSERT_NE leaves only this helper, not the test that called it: with an unknown name the test is
// marked as failed but runs on with nothing set.
void setValue(Component& owner, const char* name, const Variant& value) {
    IParameter* p = owner.findParameter(name);
    ASSERT_NE(p, nullptr) << name;
    p->setValue(value, true);
}

// The index given to parameterAt follows the order of creation, not the tags: editMode comes first
// with 102, and displayCentered, with the lowest tag 100, is fifth. Adding or moving a parameter
// means changing this table at the same place.
TEST(LyricsDisplaySetup, ParametersInCreationOrder) {
    const struct {
        const char* name;
        std::int32_t tag;
        std::int32_t type;
        bool storable;
        double value;
    } expected[] = {
        {"editMode", 102, IParameter::kBaseType, false, 0},
        {"showRuler", 106, IParameter::kBaseType, true, 1},
        {"showInputField", 107, IParameter::kBaseType, true, 0},
        {"inputMethodContent", 108, IParameter::kStringType, false, 0},
        {"displayCentered", 100, IParameter::kBaseType, true, 0},
        {"quartersAhead", 105, IParameter::kFloatType, true, 0},
        {"displayFontSize", 101, IParameter::kFloatType, true, 15},
        {"gridlist", 104, IParameter::kListType, true, 3}, // "1/4" is the fourth entry
        {"enlargeCurrentText", 103, IParameter::kBaseType, true, 0},
        {"textcolor.past", 109, IParameter::kColorType, true, 0},
        {"textcolor.current", 110, IParameter::kColorType, true, 0},
        {"textcolor.future", 111, IParameter::kColorType, true, 0},
        {"resetColors", 112, IParameter::kBaseType, false, 0},
    };
    auto setup = makeRef<LyricsDisplaySetup>();
    EXPECT_EQ(setup->getName(), String("LyricsDisplaySetup"));
    // Stops here when the counts differ, because the loop below pairs both lists by index.
    ASSERT_EQ(setup->parameterCount(), static_cast<std::int32_t>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        IParameter* p = setup->parameterAt(static_cast<std::int32_t>(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p->getName().str()), e.name);
        EXPECT_EQ(p->getTag(), e.tag);
        EXPECT_EQ(p->getType(), e.type);
        // What is not storable is not meant to outlast a run; ChoicesSurviveARestart shows it for
        // editMode.
        EXPECT_EQ(p->hasFlag(IParameter::kStorable), e.storable);
        // String and colour parameters have no number to compare, so their 0 in the table is only
        // a filler.
        if (e.type != IParameter::kStringType && e.type != IParameter::kColorType) {
            EXPECT_DOUBLE_EQ(p->getValue().asDouble(), e.value);
        }
    }
    // The starting value and the default are separate here: the table expects a value of 0, while
    // the default is 1.
    IParameter* ahead = setup->findParameter("quartersAhead");
    EXPECT_EQ(ahead->getPrecision(), 8);
    EXPECT_DOUBLE_EQ(ahead->getDefault().asDouble(), 1) << "no look-ahead at first, one quarter on a reset";
    EXPECT_DOUBLE_EQ(ahead->getMax().asDouble(), 4);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getDefault().asDouble(), 15);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getMin().asDouble(), 10);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getMax().asDouble(), 60);
}

// The values are lengths in quarters, so "1/2" is 2 and "1/32" is 0.125. The first two, -1 and 0,
// are no lengths but mark the note and bar grids, which GridStepAndModeFollowTheSelectedEntry
// reads as modes.
TEST(LyricsDisplaySetup, GridEntries) {
    auto setup = makeRef<LyricsDisplaySetup>();
    auto grid = adoptRef(tz::queryInterface<IListParameter>(setup->findParameter("gridlist")));
    ASSERT_TRUE(grid);
    const double values[] = {-1, 0, 2, 1, 0.5, 0.25, 0.125};
    const char* titles[] = {"Note Events", "Bars", "1/2", "1/4", "1/8", "1/16", "1/32"};
    IParameter* p = setup->findParameter("gridlist");
    // The parameter's value is the index of the entry, so seven entries give a maximum of 6.
    EXPECT_EQ(p->getMax().asInt(), 6);
    for (std::int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_DOUBLE_EQ(grid->getValueAt(i).asDouble(), values[i]);
        String text;
        // Formats the index it is given without selecting it, which is why the selected value
        // after the loop is still that of "1/4".
        p->toString(text, Variant(i));
        EXPECT_EQ(text, String(titles[i]));
    }
    EXPECT_DOUBLE_EQ(grid->getSelectedValue().asDouble(), 1.0);
}

// The pickers are children of the setup in the order past, current, future. Each must hold the
// very parameter the setup holds, compared by address, so that a colour picked there is the
// setup's colour with no copying between them.
TEST(LyricsDisplaySetup, ColourPickersShareTheColourParameters) {
    auto setup = makeRef<LyricsDisplaySetup>();
    const struct {
        const char* picker;
        const char* color;
    } pickers[] = {{"ColorPickerPast", "textcolor.past"},
                   {"ColorPickerCurrent", "textcolor.current"},
                   {"ColorPickerFuture", "textcolor.future"}};
    ASSERT_EQ(setup->countChildren(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(pickers[i].picker);
        // The cast gives null for a child of another class, so the assertion checks the type as
        // well.
        auto* picker = unknown_cast<ColorPicker>(setup->getChild(i));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->getName(), String(pickers[i].picker));
        EXPECT_EQ(picker->getColorParam(), setup->findParameter(pickers[i].color));
        EXPECT_EQ(colorOf(*setup, pickers[i].color), LyricsDisplaySetup::kOpaqueBlack);
    }
    // A tag that holds no colour gets no picker.
    EXPECT_EQ(setup->addColorPicker("gridlist", LyricsDisplaySetup::kGridListTag, "Nothing"), nullptr);
    EXPECT_EQ(setup->countChildren(), 3);
}

// Colours start as opaque black, a style replaces those it has a key for, and the setup remembers
// what the style gave so that a reset can bring it back.
TEST(LyricsDisplaySetup, TextColoursFromTheStyleAndBackOnReset) {
    auto setup = makeRef<LyricsDisplaySetup>();
    setup->applyTextColors(nullptr); // no style: nothing changes
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kPast), LyricsDisplaySetup::kOpaqueBlack);

    auto style = adoptRef(ZorvCreateVisualStyle(LyricsDisplaySetup::kStyleName));
    ASSERT_TRUE(style);
    const Color past{10, 20, 30, 255};
    // With an alpha other than 255, a conversion that dropped the transparency would show up in
    // the check below.
    const Color future{200, 100, 50, 128};
    style->setColor("textcolor.past", past);
    style->setColor("textcolor.future", future);
    setup->applyTextColors(style.get());
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kPast), past.toArgb());
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kCurrent),
              LyricsDisplaySetup::kOpaqueBlack); // key missing
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kFuture), future.toArgb());
    EXPECT_EQ(colorOf(*setup, "textcolor.past"), past.toArgb());

    // The user picks another colour; "resetColors" brings the style's back.
    auto pastParam = adoptRef(tz::queryInterface<IColorParameter>(setup->findParameter("textcolor.past")));
    // Set without update, so the parameter changes quietly; the reset must restore the style's
    // colour even then.
    pastParam->setColor(0xFF00FF00, false);
    // This parameter works as a button: setting it to 1 with update runs the reset.
    setup->findParameter("resetColors")->setValue(Variant(1), true);
    EXPECT_EQ(colorOf(*setup, "textcolor.past"), past.toArgb());
}

// A size inside the range of 10 to 60 passes unchanged, and 200 is cut to 60 rather than refused.
// Values that are not finite are treated differently, as FontSizeThatIsNotFiniteIsIgnored shows.
TEST(LyricsDisplaySetup, FontSizeIsSetWithUpdateAndHeldToItsRange) {
    auto setup = makeRef<LyricsDisplaySetup>();
    setup->setDisplayFontSize(48);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getValue().asDouble(), 48);
    setup->setDisplayFontSize(200);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getValue().asDouble(), 60);

    // A drag or a zoom leaves a fraction; the options page shows whole points.
    setup->setDisplayFontSize(51.09f);
    String text;
    // Only the text is checked to be whole here, not the stored value.
    setup->findParameter("displayFontSize")->getString(text);
    EXPECT_EQ(text.toUTF8(), "51");
}

// The note and bar entries hold -1 and 0, which cannot serve as a step, so both answer a step of 1
// and only the mode tells them apart. From the third entry on, the step is the entry's own value
// in quarters.
TEST(LyricsDisplaySetup, GridStepAndModeFollowTheSelectedEntry) {
    const struct {
        std::int32_t index;
        double step;
        LyricsDisplaySetup::GridMode mode;
    } cases[] = {
        {0, 1, LyricsDisplaySetup::kNoteGrid},      {1, 1, LyricsDisplaySetup::kBarGrid},
        {2, 2, LyricsDisplaySetup::kFixedGrid},     {3, 1, LyricsDisplaySetup::kFixedGrid},
        {4, 0.5, LyricsDisplaySetup::kFixedGrid},   {5, 0.25, LyricsDisplaySetup::kFixedGrid},
        {6, 0.125, LyricsDisplaySetup::kFixedGrid},
    };
    // One setup goes through all entries. It starts at index 3 and the cases begin at 0, so each
    // selection is a real change.
    auto setup = makeRef<LyricsDisplaySetup>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        setValue(*setup, "gridlist", Variant(c.index));
        EXPECT_DOUBLE_EQ(setup->getGridStep(), c.step);
        EXPECT_EQ(setup->getGridMode(), c.mode);
    }
}

// The getters and commands must cope with parameters that are gone. The grid falls back to what
// "1/4" would give, a step of 1 on a fixed grid, and the other getters asked here answer false or
// zero.
TEST(LyricsDisplaySetup, MissingParametersReadAsNothing) {
    auto setup = makeRef<LyricsDisplaySetup>();
    for (const char* name :
         {"gridlist", "displayCentered", "displayFontSize", "editMode", "textcolor.past"}) {
        // Looked up before the removal, since the name finds nothing afterwards and the pointer is
        // still needed for the release.
        IParameter* p = setup->findParameter(name);
        ASSERT_TRUE(setup->getParams().remove(p)) << name;
        p->release(); // taken out: the container's reference is ours
    }
    EXPECT_DOUBLE_EQ(setup->getGridStep(), 1);
    EXPECT_EQ(setup->getGridMode(), LyricsDisplaySetup::kFixedGrid);
    EXPECT_FALSE(setup->isCentered());
    EXPECT_EQ(setup->getDisplayFontSize(), 0);
    EXPECT_FALSE(setup->isEditMode());
    // A missing colour reads as 0, unlike one that exists and was never set, which reads as
    // kOpaqueBlack.
    EXPECT_EQ(setup->getPastColor(), 0u);
    setup->setDisplayFontSize(20); // nothing to set
    // The command still counts as handled although there is no editMode left to switch.
    CommandRequest toggle{"Lyrics", "Toggle Edit Mode"};
    EXPECT_TRUE(setup->interpretCommand(toggle));
}

// Without "State" the command flips the mode; with it the mode is set to that value whatever it
// was, so true while editing stays true. With the check-only mark the command answers that it is
// known and leaves the mode alone.
TEST(LyricsDisplaySetup, ToggleEditMode) {
    const struct {
        const char* label;
        bool before;
        int state; // -1: no "State" argument
        bool checkOnly;
        bool after;
    } cases[] = {
        {"toggles on", false, -1, false, true},
        {"toggles off", true, -1, false, false},
        {"State false while editing", true, 0, false, false},
        {"State true while editing", true, 1, false, true},
        {"State true from off", false, 1, false, true},
        {"a check changes nothing", false, -1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto setup = makeRef<LyricsDisplaySetup>();
        setValue(*setup, "editMode", Variant(c.before ? 1 : 0));
        // This local reference keeps the attributes alive until the command has been interpreted;
        // the request is only handed a pointer.
        ObjectRef<Attributes> arguments = makeRef<Attributes>();
        if (c.state >= 0) arguments->setAttribute("State", Variant(c.state));
        CommandRequest command{"Lyrics", "Toggle Edit Mode", c.checkOnly, arguments->asUnknown()};
        EXPECT_TRUE(setup->checkCommandCategory(command));
        EXPECT_TRUE(setup->interpretCommand(command));
        EXPECT_EQ(setup->isEditMode(), c.after);
    }
    // Category and name must both match: a foreign name under "Lyrics" and the right name under
    // "Edit" are both refused, and neither touches the mode.
    auto setup = makeRef<LyricsDisplaySetup>();
    CommandRequest other{"Lyrics", "Other"};
    EXPECT_FALSE(setup->interpretCommand(other));
    CommandRequest elsewhere{"Edit", "Toggle Edit Mode"};
    EXPECT_FALSE(setup->interpretCommand(elsewhere));
    EXPECT_FALSE(setup->isEditMode());
}

// Options that alter the look share one message, while the grid has its own. A change to
// quartersAhead is announced by neither, so a view cannot rely on a message from the setup to
// learn of it.
TEST(LyricsDisplaySetup, SignalsPerParameter) {
    const struct {
        const char* name;
        Variant value;
        std::vector<std::string> signals;
    } cases[] = {
        {"displayCentered", Variant(1), {"displayStyleChanged"}},
        {"displayFontSize", Variant(40.0), {"displayStyleChanged"}},
        {"editMode", Variant(1), {"displayStyleChanged"}},
        {"enlargeCurrentText", Variant(1), {"displayStyleChanged"}},
        {"showRuler", Variant(0), {"displayStyleChanged"}},
        {"gridlist", Variant(5), {"rhythmicGridChanged"}},
        {"quartersAhead", Variant(2.0), {}},
        {"showInputField", Variant(0), {}}, // already off: no change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new setup for each case, because the outcome depends on the starting value: 0 is a
        // change for showRuler, which starts at 1, and none for showInputField, which starts at 0.
        auto setup = makeRef<LyricsDisplaySetup>();
        test::MessageLog views;
        setup->addObserver(&views);
        setValue(*setup, c.name, c.value);
        EXPECT_EQ(views.received, c.signals);
        // The log is destroyed before the setup, so it has to be taken off the list of observers
        // first.
        setup->removeObserver(&views);
    }
}

// Showing the field sends two messages from two senders, and their order is part of the contract:
// the focus request goes out before the views are told. Hiding it tells the views only.
TEST(LyricsDisplaySetup, InputFieldFocusedBeforeTheViewsLearnItIsShown) {
    auto setup = makeRef<LyricsDisplaySetup>();
    std::vector<std::string> order;
    // Two separate logs could not show which message came first, so both observers write into one
    // list and put their own name in front.
    struct Forward : Object {
        std::vector<std::string>* order = nullptr;
        const char* who = "";
        void notify(ISubject*, IMessage& message) override {
            order->push_back(std::string(who) + ":" + message.getID().str());
        }
    } field, views;
    // Must be set before the observers are added, since notify writes through this pointer without
    // checking it.
    field.order = views.order = &order;
    field.who = "field";
    views.who = "views";
    // The focus request is sent by the text parameter itself and not by the setup, so this
    // observer has to listen there.
    Object::castFrom(setup->findParameter("inputMethodContent"))->addObserver(&field);
    setup->addObserver(&views);
    setValue(*setup, "showInputField", Variant(1));
    setValue(*setup, "showInputField", Variant(0));
    EXPECT_EQ(order, (std::vector<std::string>{"field:requestFocus", "views:inputMethodVisibilityChanged",
                                               "views:inputMethodVisibilityChanged"}));
    Object::castFrom(setup->findParameter("inputMethodContent"))->removeObserver(&field);
    setup->removeObserver(&views);
}

// The setup passes the text on as a message and then empties the parameter. This is why the same
// "la" can be sent twice: left in place, the second one would be no change. The emptying must stay
// silent, or the log would hold more than two entries.
TEST(LyricsDisplaySetup, InputFieldIsAOneShotChannel) {
    auto setup = makeRef<LyricsDisplaySetup>();
    test::MessageLog views;
    setup->addObserver(&views);
    setValue(*setup, "inputMethodContent", Variant(String("la")));
    setValue(*setup, "inputMethodContent", Variant(String("la")));
    EXPECT_EQ(views.received, (std::vector<std::string>{"textInput la", "textInput la"}));
    String left;
    setup->findParameter("inputMethodContent")->getValue().toString(left);
    EXPECT_TRUE(left.isEmpty());
    setup->removeObserver(&views);
}

// Follows the flag behind hasDefaultColors through its whole cycle: true once a style is applied,
// false after a pick made with update, and true again after the reset, which also puts the style's
// colour back.
TEST(LyricsDisplaySetup, ThemeColoursKeptAfterAUserPickAndRestoredByReset) {
    auto setup = makeRef<LyricsDisplaySetup>();
    auto style = adoptRef(ZorvCreateVisualStyle(LyricsDisplaySetup::kStyleName));
    style->setColor("textcolor.past", Color{1, 2, 3, 255});
    style->setColor("textcolor.current", Color{4, 5, 6, 255});
    style->setColor("textcolor.future", Color{7, 8, 9, 255});
    setup->applyTextColors(style.get());
    EXPECT_TRUE(setup->hasDefaultColors());
    EXPECT_EQ(setup->getCurrentColor(), (Color{4, 5, 6, 255}).toArgb());

    test::MessageLog views;
    setup->addObserver(&views);
    auto past = adoptRef(tz::queryInterface<IColorParameter>(setup->findParameter("textcolor.past")));
    past->setColor(0xFF00FF00, true);
    EXPECT_EQ(views.received, (std::vector<std::string>{"displayStyleChanged"}));
    EXPECT_FALSE(setup->hasDefaultColors()); // a theme change leaves the user's colours alone
    EXPECT_EQ(setup->getPastColor(), 0xFF00FF00u);

    // Emptied so that the message from the pick above cannot satisfy the check after the reset.
    views.received.clear();
    setValue(*setup, "resetColors", Variant(1));
    EXPECT_TRUE(setup->hasDefaultColors());
    EXPECT_EQ(setup->getPastColor(), (Color{1, 2, 3, 255}).toArgb());
    ASSERT_FALSE(views.received.empty());
    // Checks the last message and not the number of them, since a reset touches several colours
    // and may announce more than one change.
    EXPECT_EQ(views.received.back(), "displayStyleChanged");
    setup->removeObserver(&views);
}

// Infinity is not cut to the maximum of 60 as 200 is; the size stays at 15. NaN needs a test of
// its own kind, because each ordered comparison with it is false and a plain range check would let
// it through.
TEST(LyricsDisplaySetup, FontSizeThatIsNotFiniteIsIgnored) {
    auto setup = makeRef<LyricsDisplaySetup>();
    for (float size : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        setup->setDisplayFontSize(size);
        EXPECT_FLOAT_EQ(setup->getDisplayFontSize(), 15);
    }
}

// Each value differs from the one a new setup starts with, so a default cannot pass for a restored
// choice: the ruler, on at first, is turned off, and the grid moves from index 3 to 4, which reads
// back as a step of 0.5.
TEST(LyricsDisplaySetup, ChoicesSurviveARestart) {
    auto settings = makeRef<Settings>(String("test"));
    auto first = makeRef<LyricsDisplaySetup>(settings.get());
    first->initialize(nullptr);
    setValue(*first, "displayCentered", Variant(1));
    setValue(*first, "displayFontSize", Variant(42.0));
    setValue(*first, "enlargeCurrentText", Variant(1));
    setValue(*first, "quartersAhead", Variant(2.5));
    setValue(*first, "showRuler", Variant(0));
    setValue(*first, "gridlist", Variant(4)); // "1/8"
    setValue(*first, "editMode", Variant(1));
    adoptRef(tz::queryInterface<IColorParameter>(first->findParameter("textcolor.past")))
        ->setColor(0xFF102030, true);
    first->terminate();

    auto next = makeRef<LyricsDisplaySetup>(settings.get());
    EXPECT_FALSE(next->isCentered()); // nothing read before it starts
    next->initialize(nullptr);
    EXPECT_TRUE(next->isCentered());
    EXPECT_FLOAT_EQ(next->getDisplayFontSize(), 42);
    EXPECT_TRUE(next->isEnlargeCurrentText());
    EXPECT_DOUBLE_EQ(next->getQuartersAhead(), 2.5);
    EXPECT_FALSE(next->isRulerVisible());
    EXPECT_DOUBLE_EQ(next->getGridStep(), 0.5);
    EXPECT_EQ(next->getPastColor(), 0xFF102030u);
    EXPECT_FALSE(next->isEditMode()) << "the editor is a moment's choice, not kept";
    next->terminate();
}

// Two host windows, each with a setup over the one section: what the user chose in either is kept,
// whichever window goes last, with or without choices stored by an earlier run.
TEST(LyricsDisplaySetup, ChoicesMadeInTwoWindowsAreBothKept) {
    // Runs all four combinations, each with Settings of its own so that nothing leaks from one to
    // the next.
    for (const bool earlierRun : {false, true})
        for (const bool firstGoesFirst : {false, true}) {
            SCOPED_TRACE(std::string(earlierRun ? "stored before" : "nothing stored") +
                         (firstGoesFirst ? ", first window closes first" : ", first window closes last"));
            auto settings = makeRef<Settings>(String("test"));
            // Stores a size that neither window touches later; it must come through as 40, where
            // without this run it is the initial 15.
            if (earlierRun) {
                auto before = makeRef<LyricsDisplaySetup>(settings.get());
                before->initialize(nullptr);
                setValue(*before, "displayFontSize", Variant(40.0));
                before->terminate();
            }
            auto first = makeRef<LyricsDisplaySetup>(settings.get());
            auto second = makeRef<LyricsDisplaySetup>(settings.get());
            // Both start before either changes anything, so each holds an outdated value for the
            // other's choice: the second still has enlargeCurrentText off after the first turned
            // it on. If terminate stored every value a setup holds, the window closing last would
            // undo the other's choice.
            first->initialize(nullptr);
            second->initialize(nullptr);
            setValue(*first, "enlargeCurrentText", Variant(1));
            setValue(*second, "quartersAhead", Variant(2.5));
            (firstGoesFirst ? first : second)->terminate();
            (firstGoesFirst ? second : first)->terminate();

            auto next = makeRef<LyricsDisplaySetup>(settings.get());
            next->initialize(nullptr);
            EXPECT_TRUE(next->isEnlargeCurrentText());
            EXPECT_DOUBLE_EQ(next->getQuartersAhead(), 2.5);
            EXPECT_FLOAT_EQ(next->getDisplayFontSize(), earlierRun ? 40 : 15) << "what neither changed stays";
            next->terminate();
        }
}

// The answer tells the two cases apart: kResultFailed means a picker was asked and could not open,
// kNotImplemented that the parameter offers no menu.
TEST(LyricsDisplaySetup, AColourBoxOpensItsOwnPicker) {
    auto setup = makeRef<LyricsDisplaySetup>();
    // A colour box reports to its parameter's controller; without a window at the pointer the picker
    // cannot show, but it was asked. Other parameters have no menu here.
    const struct {
        const char* name;
        tresult answer;
    } cases[] = {
        {"textcolor.past", kResultFailed},
        {"textcolor.current", kResultFailed},
        {"textcolor.future", kResultFailed},
        {"displayFontSize", kNotImplemented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IParameter* parameter = setup->findParameter(c.name);
        ASSERT_NE(parameter, nullptr);
        // The request goes to the parameter's controller, found through the parameter itself,
        // which is the way a colour box would take.
        auto notify = adoptRef(tz::queryInterface<IParamNotify>(parameter->getController()));
        ASSERT_TRUE(notify);
        EXPECT_EQ(notify->notifyParameter(parameter, ParamNotification(IParamNotify::kMenuRequested)),
                  c.answer);
    }
    // The three colours all give the same answer above, so this ties each picker to its own
    // parameter. The constants also serve as indexes into kColorNames, so their order and that of
    // the names must stay in step.
    for (const auto which :
         {LyricsDisplaySetup::kPast, LyricsDisplaySetup::kCurrent, LyricsDisplaySetup::kFuture}) {
        auto* picker = unknown_cast<ColorPicker>(setup->getColorPicker(which)->asUnknown());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->getColorParam(), setup->findParameter(LyricsDisplaySetup::kColorNames[which]));
    }
}

} // namespace
} // namespace tz
