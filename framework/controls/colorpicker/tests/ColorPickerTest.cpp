// The colour picker: its class and parameters, the fields that follow the colour and the colour that follows
// the fields, the palette buttons at their limits, the popup's folding and closing, the preset hook, and the
// popup run through the popup selector.
#include "framework/controls/colorpicker/ColorPicker.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/FindView.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/CustomColorPresets.h"
#include "framework/controls/colorpicker/PresetServices.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Copies a palette into a vector in index order, so a test can compare contents, length and order
// with one EXPECT_EQ. An empty palette gives an empty vector. The word is reset to 0 for each
// index, so no entry can carry over the value read before it.
std::vector<std::uint32_t> paletteColors(const IColorPalette& palette) {
    std::vector<std::uint32_t> colors;
    for (std::int32_t i = 0; i < palette.countColors(); ++i) {
        std::uint32_t color = 0;
        palette.getColorAt(color, i);
        colors.push_back(color);
    }
    return colors;
}

/** Records the edits and updates of the parameters it controls. */
class ParamRecorder : public Implements<Object, IParamListener> {
public:
    // Logs the colour as the parameter holds it at the moment of the call. IColorParameter hands
    // out ARGB, which is turned into a palette word so that log entries read like the constants in
    // the tests: ARGB 0xFFFF0000 is logged as "changed FF0000FF". The text takes 16 characters and
    // a terminator, well within the buffer.
    bool paramChanged(IParameter* parameter) override {
        std::uint32_t color = 0;
        if (auto face = adoptRef(tz::queryInterface<IColorParameter>(parameter))) face->getColor(color);
        char text[32];
        std::snprintf(text, sizeof(text), "changed %08X",
                      Color::fromArgb(color).toWord()); // as palettes have it
        log.push_back(text);
        return true;
    }
    // Together with paramChanged this leaves a transcript such as begin, changed, end, so a test
    // can check that a write is bracketed by one edit and that nothing else was written.
    void paramEditing(IParameter*, bool begin) override { log.push_back(begin ? "begin" : "end"); }
    std::vector<std::string> log;
};

// Shared ground of the tests below: an opaque red colour parameter, optionally a palette of its
// own, and a picker bound to both. Tests either call pickOwnPalette or build the picker
// themselves; when they build one on the parameter with default arguments, it works on the
// process-wide preset palette instead.
class PickerTest : public test::ServicesTest {
protected:
    // The base class goes first because it sets up the services that the rest uses. The message
    // factory must be in place before messages are made, and the control and picker classes must
    // be registered before a test opens a popup, whose form is built from them.
    void SetUp() override {
        ServicesTest::SetUp();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        // The framework reads the identifiers of the messages it hears.
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
        registerItemViews();
        registerPopupSelector();
        registerStockControls();
        registerColorPaletteClasses();
        registerColorPickerClasses();
        RootComponent::instance().setTheme(ZorvGetThemeManager().getDefaultTheme());
        // The wheel mode is remembered for the whole process, so a test that switches it on would
        // otherwise change the starting state of the pickers in later tests.
        ColorPicker::setLastWheelMode(false);
        color = makeRef<ColorParam>(MutableCString("color"));
        // As a palette word this is 0xFF0000FF, the value that the tests below compare with and
        // place in their palettes when a colour should be focused on opening.
        color->setColor(0xFFFF0000u, false); // opaque red (ARGB)
    }
    // Takes things down in the reverse sense of SetUp: the picker is released first, then the
    // parameter and the palette it worked on, and after them the theme, the control registrations
    // and the message factory they relied on.
    void TearDown() override {
        picker = nullptr;
        color = nullptr;
        ownPalette = nullptr;
        RootComponent::instance().setTheme(nullptr);
        unregisterStockControls();
        unregisterPopupSelector();
        unregisterItemViews();
        ZorvSetMessageFactory(nullptr);
        ServicesTest::TearDown();
    }

    // Delivers queued signals until a round reports nothing handled. Several rounds are needed
    // because handling one signal can queue another; the limit of 10 keeps a test from hanging if
    // signals keep causing new ones.
    static void pump() {
        for (std::int32_t i = 0; i < 10 && ZorvGetSignalHandler().pump() > 0; ++i) {
        }
    }
    /** A picker on color showing color's own palette of the given colours. */
    void pickOwnPalette(const std::vector<std::uint32_t>& colors) {
        // The palette is created and filled before the parameter gets it, and the parameter has it
        // before the picker is bound. The picker is bound with false, which leaves the preset
        // palette out, so it takes the palette it finds on the parameter.
        ownPalette = adoptRef(createColorPalette());
        if (!colors.empty())
            ownPalette->insertColors(colors.data(), static_cast<std::int32_t>(colors.size()), -1);
        color->setPalette(adoptRef(tz::queryInterface<IPalette>(ownPalette.get())).get());
        picker = makeRef<ColorPicker>();
        picker->setColorParam(color.get(), false);
        pump();
    }
    IParameter& field(const char* name) const {
        IParameter* found = picker->findParameter(name);
        EXPECT_TRUE(found) << name;
        return *found;
    }
    /** The parameter's ARGB colour as a colour word, the layout of the palettes. */
    std::uint32_t currentColor() const {
        // getColor delivers ARGB with red in the third byte from the low end, while palette words
        // keep red in the lowest byte. Opaque red therefore goes in as 0xFFFF0000 and comes out as
        // 0xFF0000FF.
        std::uint32_t argb = 0;
        color->getColor(argb);
        return Color::fromArgb(argb).toWord();
    }
    // Plays a button push through the parameter: the value goes to 1 and back to 0, as when a
    // button is pressed and let go. The signals are pumped afterwards so that callers can look at
    // the palette at once.
    void press(const char* name) {
        field(name).setValue(Variant(1), true);
        field(name).setValue(Variant(0), true);
        pump();
    }

    ObjectRef<ColorParam> color;
    // Stays null in tests that work on the shared preset palette; it is set by pickOwnPalette or
    // by the test itself.
    ObjectRef<IColorPalette> ownPalette;
    ObjectRef<ColorPicker> picker;
};

// ---- the class and its parameters
// --------------------------------------------------------------------------

TEST_F(PickerTest, TheClassIsScriptableByNameWithItsExactSignatures) {
    // Looks the class up by its registered name, as a script would, and compares the method table
    // as text. The argument strings are checked to the letter, spaces included, since they are the
    // signatures published to scripts.
    const ClassDescription* record = ClassList::instance().findByName("ColorPicker");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getClassID(), ColorPicker::kClassID);
    EXPECT_STREQ(record->getClassNamespace(), "Host");
    const MethodDefinition* methods = record->getMethods();
    ASSERT_TRUE(methods);
    EXPECT_STREQ(methods[0].name, "construct");
    EXPECT_STREQ(methods[0].arguments, "colorParam: Parameter, applyPresetPalette: bool = true");
    EXPECT_STREQ(methods[1].name, "popup");
    EXPECT_STREQ(methods[1].arguments, "popupStyle: VisualStyle = null, useMousePos : bool = false");
    EXPECT_STREQ(methods[1].result, "bool");
    // An entry with a null name ends the table, so this line also proves that there are exactly
    // two methods, construct and popup.
    EXPECT_EQ(methods[2].name, nullptr);
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("ColorPicker"));
    ASSERT_TRUE(made && unknown_cast<ColorPicker>(made->asUnknown()));
    // A picker created by name has no colour parameter yet; a script binds one afterwards through
    // construct.
    EXPECT_EQ(unknown_cast<ColorPicker>(made->asUnknown())->getColorParam(), nullptr);
}

// The position in the table is the tag of the parameter, so the rows must stay in this order. A
// parameter added or moved in the picker needs the same change here and in the count of 13.
TEST_F(PickerTest, ThirteenParametersInTheirOrderWithTheirRanges) {
    struct Expected {
        const char* name;
        std::int32_t type;
        double min, max;
    };
    const Expected expected[] = {
        {"pickerMode", IParameter::kBaseType, 0, 1},    {"addColor", IParameter::kBaseType, 0, 1},
        {"removeColor", IParameter::kBaseType, 0, 1},   {"resetColors", IParameter::kBaseType, 0, 1},
        {"restorePreset", IParameter::kBaseType, 0, 1}, {"hex", IParameter::kStringType, 0, 0},
        {"red", IParameter::kIntType, 0, 255},          {"green", IParameter::kIntType, 0, 255},
        {"blue", IParameter::kIntType, 0, 255},         {"hue", IParameter::kIntType, 0, 359},
        {"saturation", IParameter::kFloatType, 0, 1},   {"luminance", IParameter::kFloatType, 0, 1},
        {"hslWheelMode", IParameter::kBaseType, 0, 1},
    };
    picker = makeRef<ColorPicker>();
    ASSERT_EQ(picker->parameterCount(), 13);
    for (std::int32_t tag = 0; tag < 13; ++tag) {
        SCOPED_TRACE(expected[tag].name);
        IParameter* parameter = picker->findParameterByTag(tag);
        ASSERT_TRUE(parameter);
        EXPECT_EQ(parameter, picker->parameterAt(tag));
        EXPECT_EQ(std::string(parameter->getName().str()), expected[tag].name);
        EXPECT_EQ(parameter->getType(), expected[tag].type);
        // The hex field holds text and has no numeric range, so the zeros in its row are
        // placeholders and are not compared.
        if (expected[tag].type == IParameter::kStringType) continue;
        EXPECT_DOUBLE_EQ(parameter->getMin().asDouble(), expected[tag].min);
        EXPECT_DOUBLE_EQ(parameter->getMax().asDouble(), expected[tag].max);
    }
    String text;
    // toString formats the value passed in, not the one the parameter holds. Both texts are whole
    // percentages: 0.333 gives 33%, and 0.505, which is 50.5 percent, is rounded up to 51% and not
    // cut to 50%.
    field("saturation").toString(text, Variant(0.333));
    EXPECT_EQ(text.toUTF8(), "33%");
    field("luminance").toString(text, Variant(0.505));
    EXPECT_EQ(text.toUTF8(), "51%");
}

// An edit of hslWheelMode is stored in a static of the class, and a new picker takes its starting
// value from there. The second picker is made while the first still exists, so the value cannot
// depend on the first one being destroyed.
TEST_F(PickerTest, TheWheelModeIsRememberedForTheNextPickerOfTheProcess) {
    picker = makeRef<ColorPicker>();
    EXPECT_EQ(field("hslWheelMode").getValue().asInt(), 0);
    field("hslWheelMode").setValue(Variant(1), true);
    EXPECT_TRUE(ColorPicker::getLastWheelMode());
    auto next = makeRef<ColorPicker>();
    EXPECT_EQ(next->findParameter("hslWheelMode")->getValue().asInt(), 1);
}

// ---- fields and colour ------------------------------------------------------------------------------------

struct HexCase {
    const char* what;
    const char* text;
    const char* shown;   // the field afterwards
    std::uint32_t color; // afterwards; opaque red before
    std::int32_t red, green, blue, hue;
    // Compared with a tolerance of 0.001, because they are computed from 8-bit channels: grey 128
    // gives 128 / 255 = 0.50196, written as 0.502 in the table.
    double saturation, lightness;
};

class HexEdits : public PickerTest, public ::testing::WithParamInterface<HexCase> {};

// Follows one text from the hex field into the colour parameter and back out to the other fields.
// The picker has an empty palette, so no palette entry plays a part. Afterwards the hex field
// itself is read again, which tells a text rewritten from the colour apart from one left as typed.
TEST_P(HexEdits, AReadableTextSetsTheColourAndEveryField) {
    const HexCase& c = GetParam();
    pickOwnPalette({});
    field("hex").fromString(String::fromUTF8(c.text), true);
    // Signals queued by the edit have to be delivered before the fields are compared, or the test
    // could see them half refreshed.
    pump();
    EXPECT_EQ(currentColor(), c.color);
    EXPECT_EQ(field("red").getValue().asInt(), c.red);
    EXPECT_EQ(field("green").getValue().asInt(), c.green);
    EXPECT_EQ(field("blue").getValue().asInt(), c.blue);
    EXPECT_EQ(field("hue").getValue().asInt(), c.hue);
    EXPECT_NEAR(field("saturation").getValue().asDouble(), c.saturation, 1e-3);
    EXPECT_NEAR(field("luminance").getValue().asDouble(), c.lightness, 1e-3);
    String hex;
    field("hex").getString(hex);
    EXPECT_EQ(hex.toUTF8(), c.shown);
}

// The text reads red, green, blue, while the expected word has red in its lowest byte: "FF8000" is
// 255, 128, 0 and becomes 0xFF0080FF. Its hue is 60 * 128 / 255, about 30. A readable text is
// shown again in upper case ("0000ff" becomes "0000FF"), whereas an unreadable one stays in the
// field as typed.
INSTANTIATE_TEST_SUITE_P(
    ColorPicker, HexEdits,
    // A text that does not read changes nothing: the colour, and the fields with it, stay.
    ::testing::Values(HexCase{"orange", "FF8000", "FF8000", 0xFF0080FFu, 255, 128, 0, 30, 1.0, 0.5},
                      HexCase{"lower case", "0000ff", "0000FF", 0xFFFF0000u, 0, 0, 255, 240, 1.0, 0.5},
                      HexCase{"grey", "808080", "808080", 0xFF808080u, 128, 128, 128, 0, 0.0, 0.502},
                      HexCase{"not hexadecimal", "GG0000", "GG0000", 0xFF0000FFu, 255, 0, 0, 0, 1.0, 0.5},
                      HexCase{"too short", "12345", "12345", 0xFF0000FFu, 255, 0, 0, 0, 1.0, 0.5},
                      HexCase{"empty", "", "", 0xFF0000FFu, 255, 0, 0, 0, 1.0, 0.5}),
    test::CaseName());

// A hue, saturation or lightness typed by the user must not be replaced by the value computed back
// from the rounded channels. Saturation 0.333 at lightness 0.5 gives channels of about 170 and 85,
// and those give back 85 / 255 = 0.3333, so a refreshed field would drift away from what was
// typed.
TEST_F(PickerTest, TypedHueSaturationAndLightnessStayAsTyped) {
    pickOwnPalette({});
    field("saturation").setValue(Variant(0.333), true);
    pump();
    // Compared exactly on purpose: the value computed back from the 8-bit colour would differ in
    // the fourth decimal, and a tolerance would hide that.
    EXPECT_DOUBLE_EQ(field("saturation").getValue().asDouble(), 0.333);
    EXPECT_NE(currentColor(), 0xFF0000FFu); // the colour was recomputed
    const std::uint32_t desaturated = currentColor();
    // Red is the lowest byte of the word, so this checks that the channel fields did follow the
    // new colour while the saturation field stayed put.
    EXPECT_EQ(field("red").getValue().asInt(), static_cast<std::int32_t>(desaturated & 0xFF));

    field("hue").setValue(Variant(120), true);
    pump();
    EXPECT_EQ(field("hue").getValue().asInt(), 120);
    // The hue edit goes through the same computation, and the saturation typed before must survive
    // that as well.
    EXPECT_DOUBLE_EQ(field("saturation").getValue().asDouble(), 0.333);
    const std::uint32_t greenish = currentColor();
    // At hue 120 green is the strongest channel, so the second byte (green) must exceed the lowest
    // one (red), here about 170 against 85.
    EXPECT_GT((greenish >> 8) & 0xFF, greenish & 0xFF);

    // A channel edit recomputes hue, saturation and lightness from the new colour.
    field("red").setValue(Variant(255), true);
    pump();
    EXPECT_EQ(currentColor() & 0xFF, 0xFFu);
    // The mask leaves out the red byte: alpha, blue and green must come through a red edit
    // untouched.
    EXPECT_EQ(currentColor() & 0xFFFFFF00u, greenish & 0xFFFFFF00u);
    // With red at 255, green near 170 and blue near 85, the hue comes to about 30 and the
    // saturation to about 1, far from the typed 120 and 0.333. This is the counterpart of the
    // checks above: the typed values hold until a channel is edited.
    EXPECT_NE(field("hue").getValue().asInt(), 120);
    EXPECT_NE(field("saturation").getValue().asDouble(), 0.333);
}

struct ChannelCase {
    const char* what;
    const char* channel;
    Variant value;
    std::uint32_t color; // from opaque red
};

class ChannelEdits : public PickerTest, public ::testing::WithParamInterface<ChannelCase> {};

// Starts from opaque red and edits one channel through its field. The whole word is compared, so a
// change in another channel or in the alpha byte fails the case too.
TEST_P(ChannelEdits, ReplaceTheirByteOfTheColour) {
    const ChannelCase& c = GetParam();
    pickOwnPalette({});
    field(c.channel).setValue(c.value, true);
    pump();
    EXPECT_EQ(currentColor(), c.color);
}

// From 0xFF0000FF, green 128 puts 0x80 in the second byte and gives 0xFF0080FF, and blue 255 fills
// the third byte. Green 300 lies above the field's maximum of 255, so it is held at 255 and gives
// 0xFF00FFFF.
INSTANTIATE_TEST_SUITE_P(ColorPicker, ChannelEdits,
                         ::testing::Values(ChannelCase{"green", "green", Variant(128), 0xFF0080FFu},
                                           ChannelCase{"blue", "blue", Variant(255), 0xFFFF00FFu},
                                           ChannelCase{"red off", "red", Variant(0), 0xFF000000u},
                                           ChannelCase{"clamped", "green", Variant(300), 0xFF00FFFFu}),
                         test::CaseName());

// The fields of an unbound picker can still be edited, but there is no colour to compute from or
// to write to. The edits cover the text, a channel and the hue and saturation path.
TEST_F(PickerTest, WithoutAColourParameterEditsComputeNothing) {
    picker = makeRef<ColorPicker>();
    for (const char* name : {"hex", "red", "hue", "saturation"})
        field(name).setValue(Variant(1), true);
    field("hex").fromString(String("00FF00"), true);
    pump();
    EXPECT_EQ(picker->getColorParam(), nullptr);
    // Had the text "00FF00" been read as a colour, red would now be 0. The 1 left by the loop
    // shows that neither the text nor the hue and saturation edits reached the channel fields.
    EXPECT_EQ(field("red").getValue().asInt(), 1); // as typed, not refreshed from any colour
}

// ---- the palette buttons
// ------------------------------------------------------------------------------------

struct ButtonCase {
    const char* what;
    std::int32_t colors;
    const char* button;
    std::int32_t after;
    bool addEnabled, removeEnabled; // before the press
};

class PaletteButtons : public PickerTest, public ::testing::WithParamInterface<ButtonCase> {};

// Checks both limits from the two sides: the enabled state before the press, and the number of
// colours after it. A press goes through the parameter even when the button is disabled, so the
// cases named "does nothing" also prove that the picker itself keeps the limit.
TEST_P(PaletteButtons, AddBelow255AndRemoveFrom16) {
    const ButtonCase& c = GetParam();
    // The filler colours count up from 0xFF000000 and the last one is replaced. With at most 255
    // entries the filler ends at 0xFF0000FE, so 0xFF0000FF occurs just once, which the check after
    // a removal depends on.
    std::vector<std::uint32_t> colors;
    for (std::int32_t i = 0; i < c.colors; ++i)
        colors.push_back(0xFF000000u | static_cast<std::uint32_t>(i));
    colors.back() = 0xFF0000FFu; // the parameter's colour is focused
    pickOwnPalette(colors);
    // Opening the popup puts the focus on the palette entry that equals the parameter's colour,
    // here the last one. Removal acts on the focused entry, so this has to come before the press.
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    EXPECT_EQ(field("addColor").isEnabled(), c.addEnabled);
    EXPECT_EQ(field("removeColor").isEnabled(), c.removeEnabled);
    press(c.button);
    EXPECT_EQ(ownPalette->countColors(), c.after);
    // A press of addColor appends the colour being edited at the end of the palette, even though
    // an equal entry is already there.
    if (c.after > c.colors) {
        std::uint32_t last = 0;
        ownPalette->getColorAt(last, c.after - 1);
        EXPECT_EQ(last, 0xFF0000FFu);
    }
    if (c.after < c.colors) {
        // The colour occurred once, so it must be gone altogether; finding it would mean that
        // another entry was removed instead.
        EXPECT_EQ(ownPalette->indexOf(0xFF0000FFu), -1);
    }
    picker->popupClosed(0);
}

// Adding works up to 254 colours and removing from 16 on, so both buttons are enabled from 16 to
// 254. The pairs sit right at the edges: 15 and 16 for removal, 254 and 255 for adding.
INSTANTIATE_TEST_SUITE_P(
    ColorPicker, PaletteButtons,
    ::testing::Values(ButtonCase{"remove at 15 does nothing", 15, "removeColor", 15, true, false},
                      ButtonCase{"remove at 16", 16, "removeColor", 15, true, true},
                      ButtonCase{"add at 254", 254, "addColor", 255, true, true},
                      ButtonCase{"add at 255 does nothing", 255, "addColor", 255, false, true},
                      ButtonCase{"add at 15", 15, "addColor", 16, true, false}),
    test::CaseName());

// Here the palette is changed directly and not through the buttons, so the picker has to hear of
// it from the palette. No signals are pumped in between: the enabled state must be right as soon
// as the palette call returns.
TEST_F(PickerTest, ButtonsAreEnabledAsThePaletteChanges) {
    std::vector<std::uint32_t> colors(16, 0xFF000000u);
    pickOwnPalette(colors);
    EXPECT_TRUE(field("removeColor").isEnabled());
    // Takes one colour away at index 0: 16 become 15, which is below the limit for removal.
    ownPalette->removeColors(0, 1);
    EXPECT_FALSE(field("removeColor").isEnabled());
    std::vector<std::uint32_t> more(240, 0xFF000000u);
    // 15 and 240 make 255, the full palette, so adding is switched off while removal comes back.
    ownPalette->insertColors(more.data(), 240, -1);
    EXPECT_FALSE(field("addColor").isEnabled());
    EXPECT_TRUE(field("removeColor").isEnabled());
}

// ---- folding and closing --------------------------------------------------------------------------------

// The folded list ends with an empty entry, "no colour"; it is the list's alone: the palette keeps its
// colours through folding and unfolding.
TEST_F(PickerTest, FoldingAppendsTheTransparentEntryAndUnfoldingRemovesIt) {
    // The middle colour equals the parameter's opaque red, which is why the focus is expected at
    // index 1 from the opening on.
    const std::vector<std::uint32_t> colors{0xFF000001u, 0xFF0000FFu, 0xFF000003u};
    pickOwnPalette(colors);
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    ASSERT_TRUE(popup);
    // The same model seen through its item interface. It is held across the folding and unfolding,
    // so the counts below show that the model changes in place and is not exchanged for another.
    auto rows = adoptRef(tz::queryInterface<IItemModel>(picker->getPaletteModel()));
    EXPECT_EQ(rows->getItemCount(), 4);
    // The flags are compared as a whole, so a folded picker has these two and no others. Unfolded,
    // closing on release must go, or the first click into the editor would end the popup.
    EXPECT_EQ(picker->getFlags(), PopupClientBase::kCloseOnRelease | PopupClientBase::kCloseOnSwipe);
    EXPECT_EQ(picker->getPaletteModel()->getFocusIndex(), 1);

    field("pickerMode").setValue(Variant(1), true);
    EXPECT_EQ(rows->getItemCount(), 3);
    EXPECT_EQ(picker->getFlags() & PopupClientBase::kCloseOnRelease, 0u);
    EXPECT_EQ(picker->getPaletteModel()->getFocusIndex(), 1);
    field("pickerMode").setValue(Variant(0), true);
    EXPECT_EQ(rows->getItemCount(), 4);
    EXPECT_EQ(picker->getPaletteModel()->getFocusIndex(), 1);
    EXPECT_EQ(paletteColors(*ownPalette), colors);

    // Picked and then unfolded, the empty entry gives way to the colour being edited.
    picker->getPaletteModel()->setFocusIndex(3);
    field("pickerMode").setValue(Variant(1), true);
    EXPECT_EQ(picker->getPaletteModel()->getFocusIndex(), 1);
    EXPECT_EQ(paletteColors(*ownPalette), colors);
    picker->popupClosed(0);
}

// Folded, the popup keeps no room for the hidden editor: the preset row moves up under the buttons and the
// popup is shorter by the editor's height; unfolded, all is back where the form has it.
TEST_F(PickerTest, TheFoldedPopupKeepsNoRoomForTheEditor) {
    // The popup is opened twice on one picker because folding moves and shrinks views. If the
    // second opening started from an already shortened form, the editor's height would be taken
    // off twice and the sizes below would be wrong.
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first opening" : "opened again");
        ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
        IView* view = picker->getPopupView();
        ASSERT_TRUE(view);
        IView* editor = findNamedView(view, ColorPicker::kEditorName);
        IView* presets = findNamedView(view, "presets");
        ASSERT_TRUE(editor && presets);
        // The editor keeps its size while hidden, so its height can be read in the folded state.
        // In the checks below 352 is the height of the unfolded popup and 326 the top of its
        // preset row; folding takes the same amount off both.
        const Rect room = editor->getSize();
        EXPECT_EQ(view->getSize().height(), 352 - room.height());
        EXPECT_EQ(presets->getSize().top, 326 - room.height());
        EXPECT_LT(presets->getSize().top, room.top + 8) << "just below the buttons";

        field("pickerMode").setValue(Variant(1), true);
        EXPECT_EQ(view->getSize().height(), 352);
        EXPECT_EQ(presets->getSize().top, 326);
        field("pickerMode").setValue(Variant(0), true);
        EXPECT_EQ(view->getSize().height(), 352 - room.height());
        EXPECT_EQ(presets->getSize().top, 326 - room.height());
        picker->popupClosed(0);
    }
}

struct CloseCase {
    const char* what;
    std::int32_t result;
    // The marker is -2 because -1 is a case of its own: it sets the list to no focus at all.
    std::int32_t focus; // set in the list while open (-2: left as the popup opened it)
    bool editWhileOpen;
    std::uint32_t color; // afterwards, from opaque red
    std::vector<std::string> log;
};

class PopupClosing : public PickerTest, public ::testing::WithParamInterface<CloseCase> {};

// Closes the popup with a given result and checks the colour together with the transcript of the
// writes. The transcript matters because the colour alone cannot tell a write of the same colour
// from no write, nor one edit from two.
TEST_P(PopupClosing, WritesTheFocusedColourInOneEdit) {
    const CloseCase& c = GetParam();
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    auto recorder = makeRef<ParamRecorder>();
    // Connected after the picker is bound and before the popup opens, so the log holds nothing
    // from the setup but would show a write caused by the opening.
    color->connect(recorder.get(), 1);
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    if (c.focus != -2) picker->getPaletteModel()->setFocusIndex(c.focus);
    if (c.editWhileOpen) {
        field("pickerMode").setValue(Variant(1), true);
        field("green").setValue(Variant(255), true); // the colour parameter changes while unfolded
        pump();
    }
    picker->popupClosed(c.result);
    pump();
    EXPECT_EQ(currentColor(), c.color);
    EXPECT_EQ(recorder->log, c.log);
    // Closing also folds the picker and lets go of the popup view, whatever the result was, so the
    // next opening starts folded.
    EXPECT_EQ(field("pickerMode").getValue().asInt(), 0);
    EXPECT_EQ(picker->getPopupView(), nullptr);
    // The recorder belongs to this test, while the parameter lives on until TearDown, so it is
    // disconnected before the recorder goes away.
    color->connect(nullptr, 0);
}

// A non-zero result writes the focused colour: index 2 is 0xFF000003. Accepting the colour already
// set still makes a full edit. In "cancelled after an edit" the log comes from the green field,
// which wrote 0xFF00FFFF while the popup was open; cancelling neither takes that back nor adds to
// it. Without focus there is no colour to write, even when accepted.
INSTANTIATE_TEST_SUITE_P(
    ColorPicker, PopupClosing,
    ::testing::Values(
        CloseCase{"accepted", 1, 2, false, 0xFF000003u, {"begin", "changed FF000003", "end"}},
        CloseCase{"accepted as opened", 1, -2, false, 0xFF0000FFu, {"begin", "changed FF0000FF", "end"}},
        CloseCase{"cancelled", 0, 2, false, 0xFF0000FFu, {}},
        CloseCase{"cancelled after an edit", 0, -2, true, 0xFF00FFFFu, {"begin", "changed FF00FFFF", "end"}},
        CloseCase{"no focus writes nothing", 1, -1, false, 0xFF0000FFu, {}}),
    test::CaseName());

TEST_F(PickerTest, PressesAndTapsDecideAsTheFoldedOrUnfoldedPopupNeeds) {
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    IView* view = picker->getPopupView();
    ASSERT_TRUE(view);
    IView* list = nullptr;
    // Walks the view tree with an explicit stack until the list turns up by its name. The pointers
    // are plain ones, good for as long as the popup stays open.
    std::vector<IView*> open{view};
    while (!open.empty() && !list) {
        IView* next = open.back();
        open.pop_back();
        if (View::getName(next).toUTF8() == ColorPicker::kPaletteListName) list = next;
        for (std::int32_t i = 0; i < next->countChildren(); ++i)
            open.push_back(next->getChild(i));
    }
    ASSERT_TRUE(list);
    // The list is nested inside other views, so both points are taken to window coordinates and
    // subtracted. The result is the list's bottom edge in the popup's own coordinates, in which
    // the press positions below are given.
    const std::int32_t listBottom =
        list->viewToWindow(Point(0, list->getSize().height())).y - view->viewToWindow(Point(0, 0)).y;

    // Folded: the first press lets the next release close.
    field("pickerMode").setValue(Variant(1), true);
    field("pickerMode").setValue(Variant(0), true);
    // The flag is cleared by hand so that the next check can see the press itself set it, and not
    // find it left over from folding.
    picker->setFlag(PopupClientBase::kCloseOnRelease, false);
    EXPECT_EQ(picker->onPress(MouseEvent::make(MouseEvent::kDown, Point(5, 5), kLeftButton)),
              IPopupSelectorClient::kPass);
    EXPECT_NE(picker->getFlags() & PopupClientBase::kCloseOnRelease, 0u);

    // Unfolded: presses on the list or above it test for closing, presses below it stay in the popup.
    field("pickerMode").setValue(Variant(1), true);
    struct PressCase {
        const char* what;
        std::int32_t y;
        bool pressTest;
    };
    // The bottom edge still counts as the list: y equal to listBottom tests for closing, and 10
    // units lower does not. The x is the same in all cases, so the height is what makes the
    // difference.
    for (const PressCase& c : {PressCase{"above the list's bottom", listBottom - 10, true},
                               PressCase{"on the list's bottom", listBottom, true},
                               PressCase{"below the list", listBottom + 10, false}}) {
        SCOPED_TRACE(c.what);
        picker->onPress(MouseEvent::make(MouseEvent::kDown, Point(5, c.y), kLeftButton));
        EXPECT_EQ((picker->getFlags() & PopupClientBase::kPressTest) != 0, c.pressTest);
    }

    GestureEvent tap;
    // The code joins the kind of gesture with its phase, so this is a finished tap. The answers
    // below need both the kind and the target to fit: a tap on the list accepts, while a tap on
    // the popup's own view or a swipe on the list is passed on.
    tap.code = GestureEvent::kTap | GestureEvent::kEnd;
    EXPECT_EQ(picker->onGesture(tap, view, list), IPopupSelectorClient::kAccept);
    EXPECT_EQ(picker->onGesture(tap, view, view), IPopupSelectorClient::kPass);
    GestureEvent swipe;
    swipe.code = GestureEvent::kSwipe | GestureEvent::kEnd;
    EXPECT_EQ(picker->onGesture(swipe, view, list), IPopupSelectorClient::kPass);
    picker->popupClosed(0);
}

struct ReleaseCase {
    const char* what;
    std::int32_t dx; // from the target's left edge, or from its right edge when negative
    std::int32_t dy; // likewise from the top or bottom edge
    std::int32_t answer;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the struct
// would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ReleaseCase& c) { return out << c.what; }

class ReleaseInTarget : public PickerTest, public ::testing::WithParamInterface<ReleaseCase> {};

// The target counts without a border of two units on each side. In a target of width W the
// accepted columns are 2 to W - 3, and the rows follow the same rule; the cases test the last
// position outside and the first one inside at each edge.
TEST_P(ReleaseInTarget, ClosesOnlyInsideTheTargetLessItsBorder) {
    const ReleaseCase& c = GetParam();
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    IView* view = picker->getPopupView();
    ASSERT_TRUE(view);
    picker->popupOpened();
    // Stated as a precondition: without this flag a release would not close the popup at any
    // position, and the cases expecting kPass would prove nothing.
    ASSERT_NE(picker->getFlags() & PopupClientBase::kCloseOnRelease, 0u);

    // The palette list's holder, away from the popup's corner, as the view that took the press (the
    // popup's own edges lie on other controls, which never close a folded picker).
    IView* child = findNamedView(view, "palette");
    ASSERT_TRUE(child);
    for (IView* target : {child}) {
        // The event carries a position in the popup's coordinates while the target is nested
        // inside it, so the target's corner is converted by way of the window.
        const Point origin = view->windowToView(target->viewToWindow(Point(0, 0)));
        const Rect size = target->getSize();
        // A negative offset counts back from the far edge: -3 gives origin + width - 3, the last
        // accepted column. With -10000 the point lands far to the left of the target or above it.
        const Point at(c.dx >= 0 ? origin.x + c.dx : origin.x + size.width() + c.dx,
                       c.dy >= 0 ? origin.y + c.dy : origin.y + size.height() + c.dy);
        EXPECT_EQ(picker->onRelease(MouseEvent::make(MouseEvent::kUp, at, 0), target), c.answer);
    }
    picker->popupClosed(0);
}

INSTANTIATE_TEST_SUITE_P(
    ColorPicker, ReleaseInTarget,
    ::testing::Values(ReleaseCase{"inside", 10, 10, IPopupSelectorClient::kAccept},
                      ReleaseCase{"on the left border", 1, 10, IPopupSelectorClient::kPass},
                      ReleaseCase{"first column inside", 2, 10, IPopupSelectorClient::kAccept},
                      ReleaseCase{"last column inside", -3, 10, IPopupSelectorClient::kAccept},
                      ReleaseCase{"on the right border", -2, 10, IPopupSelectorClient::kPass},
                      ReleaseCase{"on the top border", 10, 1, IPopupSelectorClient::kPass},
                      ReleaseCase{"first row inside", 10, 2, IPopupSelectorClient::kAccept},
                      ReleaseCase{"last row inside", 10, -3, IPopupSelectorClient::kAccept},
                      ReleaseCase{"on the bottom border", 10, -2, IPopupSelectorClient::kPass},
                      ReleaseCase{"far left of the target", -10000, 10, IPopupSelectorClient::kPass},
                      ReleaseCase{"far above the target", 10, -10000, IPopupSelectorClient::kPass}),
    test::CaseName());

// Folded, a release picks from the palette; one on the other controls (the preset name, the preset menu,
// the buttons) leaves the popup open for them.
TEST_F(PickerTest, AFoldedPickerClosesOnlyForAReleaseOnThePalette) {
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    IView* view = picker->getPopupView();
    ASSERT_TRUE(view);
    picker->popupOpened();
    // Releases at (5, 5) inside the named view, well past the border of two units, so a kPass is
    // owed to the kind of control and not to the position. A name that is not found gives -100,
    // written as std::int32_t so that both returns of the lambda have the same type.
    const auto releaseIn = [&](const char* name) {
        IView* target = findNamedView(view, name);
        if (!target) return std::int32_t(-100);
        const Point at = view->windowToView(target->viewToWindow(Point(5, 5)));
        return picker->onRelease(MouseEvent::make(MouseEvent::kUp, at, 0), target);
    };
    EXPECT_EQ(releaseIn("paletteList"), IPopupSelectorClient::kAccept);
    for (const char* name :
         {"Presets/presetName", "Presets/presetMenu", "Presets/storePreset", "pickerMode", "addColor"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(releaseIn(name), IPopupSelectorClient::kPass);
    }
    picker->popupClosed(0);
}

// The theme's palette style asks for 8 columns and 4 rows of cells: the list lays the colours out as tiles
// that fill its width, not as one full-width bar per colour.
TEST_F(PickerTest, ThePaletteListShowsTheColoursAsTilesOfTheStylesColumns) {
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    IView* view = picker->getPopupView();
    ASSERT_TRUE(view);
    IView* list = findNamedView(view, "paletteList");
    ASSERT_TRUE(list);
    // The way from the view to the list view leads through its controller host. A view without one
    // gives a null pointer here, which the assertion after it reports.
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(list));
    auto* listView = unknown_cast<ListView>(host ? host->getController() : nullptr);
    ASSERT_TRUE(listView);
    // Shown, the list reads its style.
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 400));
    window->addChild(view);
    // The style is read when the list is shown in a window, so the type of view is checked after a
    // pass of the event loop with the popup attached.
    gui.runPass();
    EXPECT_EQ(static_cast<std::int32_t>(listView->getViewType()), IListViewOptions::kTileView);
    // The view leaves the window before the picker closes the popup, since the picker lets go of
    // its popup view on closing.
    window->removeChild(view);
    picker->popupClosed(0);
}

// Without a view there is no area to test the position against, so even (-50, -50), outside the
// popup, closes it by the flag. An object that is not a view, here the picker itself, is treated
// as no target. A release carrying the right button is passed on all the same.
TEST_F(PickerTest, AReleaseWithoutATargetViewFollowsTheFlagsAlone) {
    pickOwnPalette({0xFF000001u});
    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    picker->popupOpened();
    const MouseEvent release = MouseEvent::make(MouseEvent::kUp, Point(-50, -50), 0);
    EXPECT_EQ(picker->onRelease(release, nullptr), IPopupSelectorClient::kAccept);
    EXPECT_EQ(picker->onRelease(release, picker->asUnknown()), IPopupSelectorClient::kAccept);
    EXPECT_EQ(picker->onRelease(MouseEvent::make(MouseEvent::kUp, Point(5, 5), kRightButton), nullptr),
              IPopupSelectorClient::kPass);
    picker->popupClosed(0);
}

// ---- palettes and presets -------------------------------------------------------------------------------

TEST_F(PickerTest, APickerOnItsParametersOwnPaletteHasNoPresets) {
    // Bound with false, the picker works directly on the palette of its parameter, the same object
    // and not a copy. There is then no preset component, and both script properties answer false.
    pickOwnPalette({0xFF000001u});
    EXPECT_EQ(picker->getPalette(), ownPalette.get());
    EXPECT_EQ(picker->getPresetComponent(), nullptr);
    Variant value;
    ASSERT_TRUE(picker->getProperty(value, "hasPresets"));
    EXPECT_FALSE(value.asBool());
    ASSERT_TRUE(picker->getProperty(value, "hasPresetPalette"));
    EXPECT_FALSE(value.asBool());
}

TEST_F(PickerTest, TheScriptConstructsOnAParameterWithOrWithoutThePresetPalette) {
    ownPalette = adoptRef(createColorPalette());
    color->setPalette(adoptRef(tz::queryInterface<IPalette>(ownPalette.get())).get());
    struct Case {
        const char* what;
        std::vector<Variant> arguments;
        bool bound, presetPalette;
    };
    Variant parameter;
    // A script hands over the parameter as an object, so it is wrapped through its scriptable
    // interface and the picker has to find the colour parameter behind it.
    parameter.setObject(static_cast<IScriptable*>(color.get()));
    // The second argument is read as a truth value: 0 turns the preset palette off, 2.5 turns it
    // on, and leaving it out means on. A first argument that is no object binds nothing, but the
    // choice of palette is still taken, which is why the last case expects false and true.
    const Case cases[] = {{"the parameter alone", {parameter}, true, true},
                          {"without the preset palette", {parameter, Variant(0)}, true, false},
                          {"with a non-zero number", {parameter, Variant(2.5)}, true, true},
                          {"no parameter", {Variant(7)}, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Binding with the preset palette replaces the palette of the parameter, so each case
        // gives it back its own before the next picker is constructed.
        color->setPalette(adoptRef(tz::queryInterface<IPalette>(ownPalette.get())).get());
        picker = makeRef<ColorPicker>();
        // Message takes its arguments one by one and not as a list, so the number of arguments
        // picks the constructor.
        Message construct = c.arguments.size() == 1
                                ? Message(MutableCString("construct"), c.arguments[0])
                                : Message(MutableCString("construct"), c.arguments[0], c.arguments[1]);
        Variant result;
        ASSERT_TRUE(picker->invokeMethod(result, construct));
        EXPECT_EQ(picker->getColorParam() != nullptr, c.bound);
        EXPECT_EQ(picker->hasPresetPalette(), c.presetPalette);
        if (c.bound && !c.presetPalette) {
            EXPECT_EQ(picker->getPalette(), ownPalette.get());
        }
    }
}

TEST_F(PickerTest, ThePresetPaletteIsSharedAndHandedToTheParameter) {
    // Constructed with the parameter alone, the picker applies the preset palette: it loads the
    // shared one if needed, works on it and sets it on the parameter in place of what was there.
    picker = makeRef<ColorPicker>(color.get());
    CustomColorPresets& presets = CustomColorPresets::instance();
    EXPECT_EQ(picker->getPalette(), presets.getPalette());
    EXPECT_TRUE(presets.isLoaded());
    // The parameter returns its palette through another interface than the presets do, so the two
    // are compared by object identity and not by pointer value.
    EXPECT_TRUE(isSameObject(color->getPalette(), presets.getPalette()));
    Variant value;
    ASSERT_TRUE(picker->getProperty(value, "hasPresetPalette"));
    EXPECT_TRUE(value.asBool());
    ASSERT_TRUE(picker->getProperty(value, "hasPresets"));
    EXPECT_FALSE(value.asBool()); // no preset system installed
    IUnknown* model = picker->getObject("paletteModel", IPaletteListModel::iid);
    EXPECT_TRUE(isSameObject(model, picker->getPaletteModel()));
}

/** The preset system's stand-in: a plain "Presets" component whose current preset is a file. */
class FakePresets final : public IPresetServices {
public:
    virtual ~FakePresets() = default;
    // Notes who asked and for which type, so a test can check both. detach gives the reference to
    // the caller, who then owns the component.
    Component* createPresetComponent(IPresetMediator& forWhom, const String& fileTypeText) override {
        mediator = &forWhom;
        typeText = fileTypeText.toUTF8();
        return makeRef<Component>(String("Presets")).detach();
    }
    // An empty path stands for no current preset and is answered with false; otherwise the path is
    // given out as a file location, whether or not the file exists.
    bool getCurrentPreset(Component&, Url& location) override {
        if (current.empty()) return false;
        location.fromPosixPath(current.c_str(), IUrl::kFile);
        return true;
    }
    // Each registration is flattened into one line, so a test can compare the number, the order
    // and the contents of the calls at once.
    void registerPresetHandler(const FileType& type, const String& title, const String& category,
                               const String& name) override {
        registered.push_back(type.getExtension().toUTF8() + " " + type.getMimeType().toUTF8() + " | " +
                             title.toUTF8() + " | " + category.toUTF8() + " | " + name.toUTF8());
    }

    IPresetMediator* mediator = nullptr;
    std::string typeText;
    std::string current;
    std::vector<std::string> registered;
};

TEST_F(PickerTest, TheCustomPaletteRegistersItsPresetHandler) {
    FakePresets services;
    setPresetServices(&services);
    // Registration happens while the object is constructed, so the services have to be installed
    // before this line.
    auto presets = makeRef<CustomColorPresets>();
    EXPECT_EQ(services.registered,
              (std::vector<std::string>{"colorpalette application/x.zorv-colorpalette+json | Color Palettes "
                                        "| ColorPalette | Color Palette"}));
    EXPECT_NE(CustomColorPresets::peekInstance(), presets.get()); // not the process-wide one
    // The fake lives on the stack of this test, so it must be uninstalled before it goes out of
    // scope.
    setPresetServices(nullptr);
}

/** Points the application's folder ('Apps') at a folder of its own while it lives. */
class ConfigHome {
public:
    explicit ConfigHome(const std::filesystem::path& folder) {
        // The old value is copied at once, because the pointer from getenv may no longer be good
        // after setenv. The flag is kept apart from the text so that a variable set to nothing is
        // restored as such and not removed.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previous = old;
        had = std::getenv("XDG_CONFIG_HOME") != nullptr;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        if (had)
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // A copy would restore the variable a second time, and possibly too early, so copying is ruled
    // out.
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    std::string previous;
    bool had = false;
};

// Makes the file hold exactly this text, or makes sure there is no such file when the text is
// empty. The old file goes first, so nothing of an earlier step stays behind. It returns void
// because GoogleTest's ASSERT macros need that.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::remove(file);
    if (text.empty()) return;
    std::filesystem::create_directories(file.parent_path());
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

TEST_F(PickerTest, RestoringTakesTheCurrentPresetThenTheUserFileThenTheDefaults) {
    FakePresets services;
    setPresetServices(&services);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "colorpicker-presets";
    // Clears what an earlier run may have left here, since a stray file would change which source
    // the restoring finds.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Has to stand before the user's palette path is asked for: the steps below write and delete
    // that file, and it must lie in the test's folder and not in the real configuration.
    ConfigHome home(folder / "config");
    Url userUrl;
    ASSERT_TRUE(CustomColorPresets::getUserPaletteUrl(userUrl));
    char userPath[4096] = {};
    ASSERT_TRUE(userUrl.toPosixPath(userPath, sizeof(userPath)));
    // rfind with position 0 can match at the start alone, so this asks whether the path begins
    // with the test's folder. It is an assertion that stops the test, because going on would touch
    // the user's own file.
    ASSERT_EQ(std::string(userPath).rfind((folder / "config").string(), 0), 0u) << userPath;

    picker = makeRef<ColorPicker>(color.get());
    ASSERT_TRUE(picker->getPresetComponent());
    EXPECT_EQ(services.typeText, "application/x.zorv-colorpalette+json");
    EXPECT_EQ(services.mediator, static_cast<IPresetMediator*>(&CustomColorPresets::instance()));
    Variant value;
    ASSERT_TRUE(picker->getProperty(value, "hasPresets"));
    EXPECT_TRUE(value.asBool());
    services.current = (folder / "stored.colorpalette").string();

    IColorPalette& shared = *picker->getPalette();
    // The expected defaults are taken from the shared palette itself after loading them, so the
    // test does not depend on which colours the theme defines.
    const std::vector<std::uint32_t> defaults = [&] {
        CustomColorPresets::instance().loadDefaults(true);
        return paletteColors(shared);
    }();
    struct Step {
        const char* what;
        std::string currentDocument; // the current preset's file; empty: no such file
        std::string userDocument;    // the user's palette file; empty: none
        std::vector<std::uint32_t> colors;
    };
    const std::string twoColours = R"({"colors":["FF0000FF","FF00FF00"]})";
    const std::string oneColour = R"({"colors":["FFABCDEF"]})";
    const std::string noColours = R"({"name":"x"})";
    // Each step takes away one more source: a usable preset wins over the user file; a preset that
    // is missing or holds no colours falls through to the user file; and a user file that is
    // missing or holds no colours falls through to the defaults. The file texts are palette words
    // in hexadecimal, so "FFABCDEF" is expected as 0xFFABCDEF.
    const Step steps[] = {
        {"the current preset", twoColours, oneColour, {0xFF0000FFu, 0xFF00FF00u}},
        {"a preset without colours goes on to the user file", noColours, oneColour, {0xFFABCDEFu}},
        {"a missing preset goes on to the user file", "", oneColour, {0xFFABCDEFu}},
        {"a user file without colours goes on to the defaults", "", noColours, defaults},
        {"no files at all give the defaults", "", "", defaults},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        writeText(folder / "stored.colorpalette", step.currentDocument);
        writeText(userPath, step.userDocument);
        // Empties the palette and puts in one colour that none of the sources holds. If restoring
        // did nothing, or added to the palette without replacing it, 0xFF123456 would still be
        // there and the comparison would fail.
        shared.removeColors(0, -1);
        const std::uint32_t other = 0xFF123456u;
        shared.insertColors(&other, 1, -1);
        press("restorePreset");
        EXPECT_EQ(paletteColors(shared), step.colors);
    }
    // The picker holds a component made by the fake services, so it is released before they are
    // uninstalled.
    picker = nullptr;
    setPresetServices(nullptr);
    std::filesystem::remove_all(folder);
}

TEST_F(PickerTest, ResetColorsFillsTheSharedPaletteFromTheTheme) {
    picker = makeRef<ColorPicker>(color.get());
    IColorPalette& shared = *picker->getPalette();
    CustomColorPresets::instance().loadDefaults(true);
    const std::vector<std::uint32_t> defaults = paletteColors(shared);
    // Two colours are removed first, so that the reset has something to put back and cannot pass
    // by doing nothing.
    shared.removeColors(0, 2);
    press("resetColors");
    EXPECT_EQ(paletteColors(shared), defaults);
}

// ---- the popup run --------------------------------------------------------------------------------------

TEST_F(PickerTest, TheFormComesFromTheComponentsThemeElseTheDefaultTheme) {
    // Opens the popup once with the default theme set on the root and once with no theme there. In
    // the second round the form must still be found, so a null theme leads to the default theme
    // and not to an empty popup.
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    for (const bool rootTheme : {true, false}) {
        SCOPED_TRACE(rootTheme ? "the root's theme" : "no theme");
        RootComponent::instance().setTheme(rootTheme ? ZorvGetThemeManager().getDefaultTheme() : nullptr);
        ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
        ASSERT_TRUE(popup);
        IView* view = picker->getPopupView();
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->getSize().isEmpty());
        picker->popupClosed(0);
        EXPECT_EQ(picker->getPopupView(), nullptr);
    }
}

TEST_F(PickerTest, ThePopupRunsThroughTheSelectorAndClosesFolded) {
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 400));
    gui.runPass();
    Message popup{MutableCString("popup")};
    Variant result;
    // The call opens the popup and returns once it has closed again. With no input queued it ends
    // by itself, the result is false and the colour stays as it was.
    ASSERT_TRUE(picker->invokeMethod(result, popup));
    EXPECT_FALSE(result.asBool()); // no input: closed without a choice
    EXPECT_EQ(currentColor(), 0xFF0000FFu);
    EXPECT_EQ(field("pickerMode").getValue().asInt(), 0);
}

TEST_F(PickerTest, PickingAColourInTheListWritesItWhenThePopupCloses) {
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 400));
    gui.runPass();
    // The popup opens at the window's corner; the list's third tile is at (4 + 2 * 29 + 14, 4 + 9).
    const Point row2(76, 13);
    // The input is queued before the popup opens, because invokeMethod does not return until the
    // popup has closed. The click is then handled inside that call. The point works out as 4 + 58
    // + 14 = 76 and 4 + 9 = 13, and the third tile is index 2, 0xFF000003.
    backend->inject(test::pressAt(idOf(window.get()), row2));
    backend->inject(test::releaseAt(idOf(window.get()), row2));
    Message popup{MutableCString("popup")};
    Variant result;
    ASSERT_TRUE(picker->invokeMethod(result, popup));
    EXPECT_TRUE(result.asBool());
    pump();
    EXPECT_EQ(currentColor(), 0xFF000003u);
    String hex;
    field("hex").getString(hex);
    // The lowest byte of the word is red, so 0xFF000003 is red 3 and the text starts with "03".
    EXPECT_EQ(hex.toUTF8(), "030000");
    EXPECT_EQ(field("pickerMode").getValue().asInt(), 0);
}

// Clicked through the window as a user would: the picker unfolded by its "Edit" switch, then "Add" or
// "Remove" pressed a few times. Each click is one colour more or less, and the rest of the palette stays.
struct ButtonClicks {
    const char* what;
    Point button; // in the popup, which opens at the window's corner
    std::int32_t clicks;
    std::int32_t colors; // afterwards, from 20
};

class PaletteButtonClicks : public PickerTest, public ::testing::WithParamInterface<ButtonClicks> {};

TEST_P(PaletteButtonClicks, ChangeThePaletteByOneColourEach) {
    const ButtonClicks& c = GetParam();
    // The edited red comes first and the fillers run from 0xFF000001 to 0xFF000013, all different.
    // The focus therefore starts at index 0, and a removal can be recognised by which colours are
    // missing at the front.
    std::vector<std::uint32_t> colors{0xFF0000FFu};
    for (std::uint32_t index = 1; index < 20; index++)
        colors.push_back(0xFF000000u | index);
    pickOwnPalette(colors);
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 400));
    gui.runPass();
    const Point edit(206, 94);
    // This click has to come first: it unfolds the picker, and in that state a click on a button
    // does not end the popup, so the queued clicks after it reach the same popup.
    backend->inject(test::pressAt(idOf(window.get()), edit));
    backend->inject(test::releaseAt(idOf(window.get()), edit));
    for (std::int32_t click = 0; click < c.clicks; ++click) {
        backend->inject(test::pressAt(idOf(window.get()), c.button));
        backend->inject(test::releaseAt(idOf(window.get()), c.button));
    }
    Message popup{MutableCString("popup")};
    Variant result;
    ASSERT_TRUE(picker->invokeMethod(result, popup));
    pump();
    const std::vector<std::uint32_t> after = paletteColors(*ownPalette);
    // Stops the test on a wrong count, since the ranges below are built from the expected number
    // and could otherwise run past the end of the palette.
    ASSERT_EQ(static_cast<std::int32_t>(after.size()), c.colors);
    // Added: the colour being edited at the end. Removed: the focused colour (the edited one, first) and
    // those that took its place after it.
    const std::int32_t kept = std::min<std::int32_t>(20, c.colors);
    // Three additions turn 20 into 23: the first 20 are the old palette and the last three are the
    // edited red. Three removals leave 17: after red goes, the focus stays at index 0 and takes
    // 0xFF000001 and then 0xFF000002, so what remains is the old palette from its fourth colour
    // on.
    if (c.colors > 20) {
        EXPECT_EQ(std::vector<std::uint32_t>(after.begin(), after.begin() + kept), colors);
        EXPECT_EQ(std::vector<std::uint32_t>(after.begin() + kept, after.end()),
                  std::vector<std::uint32_t>(static_cast<std::size_t>(c.colors - 20), 0xFF0000FFu));
    } else {
        EXPECT_EQ(after, std::vector<std::uint32_t>(colors.begin() + (20 - c.colors), colors.end()));
    }
}

// Both buttons lie in the row of the "Edit" switch, at y 94. The counts stay between 17 and 23,
// clear of the limits of 15 and 255, so no click is refused.
INSTANTIATE_TEST_SUITE_P(ColorPicker, PaletteButtonClicks,
                         ::testing::Values(ButtonClicks{"add once", Point(30, 94), 1, 21},
                                           ButtonClicks{"add three times", Point(30, 94), 3, 23},
                                           ButtonClicks{"remove once", Point(96, 94), 1, 19},
                                           ButtonClicks{"remove three times", Point(96, 94), 3, 17}),
                         test::CaseName());

// The folded picker offers "no colour" after the palette's colours; that entry belongs to the list alone,
// so what the palette holds, and what a store writes, are the palette's own colours.
TEST_F(PickerTest, TheFoldedPickersEmptyEntryIsNoColourOfThePalette) {
    picker = makeRef<ColorPicker>(color.get());
    IColorPalette& shared = *picker->getPalette();
    CustomColorPresets::instance().loadDefaults(true);
    const std::vector<std::uint32_t> defaults = paletteColors(shared);
    ASSERT_FALSE(defaults.empty());
    // The defaults must not end in a transparent colour themselves, or the checks below could not
    // tell the list's own empty entry from a palette colour.
    EXPECT_NE(defaults.back(), 0u);
    // Writes the palette as a store would, but into memory, and returns the text. The string is
    // built from buffer and size because the stream's contents need no terminator.
    const auto stored = [&] {
        auto stream = makeRef<MemoryStream>();
        EXPECT_TRUE(CustomColorPresets::instance().getPaletteFile()->saveToStream(*stream));
        return std::string(static_cast<const char*>(stream->getBuffer()),
                           static_cast<std::size_t>(stream->getSize()));
    };
    const std::string untouched = stored();
    // This is how the empty entry would appear in the file, as eight zeros, if it had got into the
    // palette.
    EXPECT_EQ(untouched.find("00000000"), std::string::npos) << untouched;

    ObjectRef<IUnknown> popup = adoptRef(picker->getPopupObject());
    ASSERT_TRUE(popup);
    auto model = adoptRef(tz::queryInterface<IItemModel>(picker->getPaletteModel()));
    const auto count = static_cast<std::int32_t>(defaults.size());
    EXPECT_EQ(model->getItemCount(), count + 1); // folded: the empty entry after the colours
    EXPECT_EQ(stored(), untouched);              // "Store" with "Edit" off

    // Picked, the empty entry gives the transparent colour.
    picker->getPaletteModel()->setFocusIndex(count);
    picker->popupClosed(1);
    pump();
    // Zero is a colour with alpha 0 as well: the empty entry is written to the parameter, yet
    // neither the palette nor the stored text gains an entry from it.
    EXPECT_EQ(currentColor(), 0u);
    EXPECT_EQ(paletteColors(shared), defaults);
    EXPECT_EQ(stored(), untouched);
}

// A palette of more colours than the list's 4 rows of 8 shows the rest when the wheel turns over it.
TEST_F(PickerTest, TheWheelScrollsAPaletteLongerThanTheList) {
    // 48 colours fill exactly six lines of eight, so the empty entry begins a seventh. Each colour
    // carries its index in the low byte, which lets the picked colour tell where the list had
    // scrolled to.
    std::vector<std::uint32_t> colors;
    for (std::uint32_t index = 0; index < 48; index++)
        colors.push_back(0xFF000000u | index);
    pickOwnPalette(colors);
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 400));
    gui.runPass();
    // Seven lines of 19 points (the colours, then the empty entry) in a list 76 high: it scrolls by three
    // lines at most, so the first tile then shows the colour of the fourth line.
    const Point firstTile(14, 13);
    // The click after the wheel goes to the same point, so the difference in the picked colour
    // comes from the scrolling alone.
    backend->inject(test::wheelAt(idOf(window.get()), firstTile, WheelEvent::kDown));
    backend->inject(test::pressAt(idOf(window.get()), firstTile));
    backend->inject(test::releaseAt(idOf(window.get()), firstTile));
    Message popup{MutableCString("popup")};
    Variant result;
    ASSERT_TRUE(picker->invokeMethod(result, popup));
    EXPECT_TRUE(result.asBool());
    pump();
    // Seven lines are 133 high against 76 visible, which leaves 57, or three lines, to scroll.
    // Three lines of eight tiles are passed over, so the first visible tile has index 24.
    EXPECT_EQ(currentColor(), 0xFF000000u | 24u);
}

TEST_F(PickerTest, AReleaseOnThePopupsEdgeLeavesItOpenAndWritesNothing) {
    pickOwnPalette({0xFF000001u, 0xFF0000FFu, 0xFF000003u});
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 400));
    gui.runPass();
    // Pressed on the list's third row, released on the popup's left border: the popup stays until the
    // input ends, and closes without a choice.
    backend->inject(test::pressAt(idOf(window.get()), Point(14, 49)));
    // At x 1 the release is outside the accepted area, so it is passed on and the popup stays
    // open, although the press before it was made on the list.
    backend->inject(test::releaseAt(idOf(window.get()), Point(1, 49)));
    Message popup{MutableCString("popup")};
    Variant result;
    ASSERT_TRUE(picker->invokeMethod(result, popup));
    // The result is false just as for a popup without input, and the colour is still the red from
    // before, so the press alone has written nothing.
    EXPECT_FALSE(result.asBool());
    pump();
    EXPECT_EQ(currentColor(), 0xFF0000FFu);
    EXPECT_EQ(field("pickerMode").getValue().asInt(), 0);
}

} // namespace
} // namespace tz
