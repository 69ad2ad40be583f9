// String, colour, image and text-model parameters: their value rules, colour arithmetic and text, palette
// stepping, and the class records of the whole parameter family.
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/CommandParam.h"
#include "framework/application/parameters/ImageProvider.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/TextModelProvider.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using test::ScopedObserver;
using Events = std::vector<std::string>;

// Counts exact matches, so a check on one message holds whatever other messages the observer
// recorded beside it. An item that is not listed gives 0.
std::int64_t timesListed(const std::vector<std::string>& list, const char* item) {
    return std::count(list.begin(), list.end(), std::string(item));
}

// GoogleTest builds a new fixture for each test and each table row, so the controller's event list
// never carries over from one case to the next. The reset runs before and after every test body.
class ValueParamTest : public ::testing::Test {
protected:
    void SetUp() override { ZorvResetSignalHandler(); }
    void TearDown() override { ZorvResetSignalHandler(); }

    // Takes a freshly created parameter, hands it to a counted reference and connects it to the
    // recording controller with tag 3. The controller is a fixture member, so it is still there
    // when a test's local references are destroyed at the end of the body.
    template <class T>
    ObjectRef<T> connected(T* parameter) {
        auto held = make(parameter);
        held->connect(controller.get(), 3);
        return held;
    }

    ObjectRef<RecordingController> controller = make(new RecordingController);
};

// Reads through the IParameter face, so the same helper serves string, colour, image and
// text-model parameters and shows the text each of them gives for its current state.
std::string stringOf(const IParameter& parameter) {
    String text;
    parameter.getString(text);
    return text.toUTF8();
}

// ---- string parameters -----------------------------------------------------------------------------------

TEST_F(ValueParamTest, AStringParameterHasAnEmptyRangeAndCannotStep) {
    auto param = make(new StringParam("title"));
    EXPECT_EQ(param->getType(), IParameter::kStringType);
    // The range is the integers 0 to 0 although the value itself is a string; the bounds carry no
    // text.
    EXPECT_EQ(param->getMin().asInt(), 0);
    EXPECT_EQ(param->getMax().asInt(), 0);
    EXPECT_TRUE(param->getMax().isInt());
    EXPECT_FALSE(param->canIncrement());
    EXPECT_TRUE(param->getValue().isString());
    EXPECT_EQ(stringOf(*param), "");

    // A stored text has no position in the empty range, so the normalized value stays 0. For the
    // same reason stepping and setting a normalized value must leave the text alone rather than
    // overwrite it with a number.
    param->fromString(String("song"), false);
    EXPECT_FLOAT_EQ(param->getNormalized(), 0.0f);
    param->increment();
    param->decrement();
    EXPECT_EQ(stringOf(*param), "song");
    param->setNormalized(1.0f, false);
    EXPECT_EQ(stringOf(*param), "song") << "a normalized value is no text";
}

// One row: the flags and input given to setValue, then the state and the signals expected
// afterwards. The starting text is "old" in every row.
struct StringSetCase {
    const char* what;
    // Set in addition to kZadavuState, which the test switches on for each row.
    std::uint32_t flags;
    Variant input;
    bool update;
    const char* stored;
    // The complete list in order, so an extra or swapped update fails the row. Each entry holds
    // the text the parameter had when the controller was told.
    Events controllerSees;
    // Counts "changed" messages only. This is separate from the controller's updates: a new text
    // set without update still gives 1 here and no controller event.
    std::int32_t announcements;
};

class StringSetValue : public ValueParamTest, public ::testing::WithParamInterface<StringSetCase> {};

TEST_P(StringSetValue, TakesOnlyTextsWithTheUpdateFrame) {
    const StringSetCase& c = GetParam();
    auto param = connected(new StringParam("title"));
    // Comes before the flags and the observer, and with update off, so preparing the old text
    // leaves nothing in either record.
    param->fromString(String("old"), false);
    // Switched on so that the last check means something: setValue has to clear this state in
    // every row, including those where the input is ignored.
    param->setFlag(c.flags | IParameter::kZadavuState, true);
    ScopedObserver observer(param->asUnknown());

    param->setValue(c.input, c.update);

    EXPECT_EQ(stringOf(*param), c.stored);
    EXPECT_EQ(controller->events, c.controllerSees);
    EXPECT_EQ(timesListed(observer.messages(), "changed"), c.announcements);
    EXPECT_FALSE(param->hasFlag(IParameter::kZadavuState));
}

// The order matters most in the updateBefore row. The controller is told while "old" is still
// stored, then "new" is stored, then the controller is told again, giving two updates but a single
// "changed". With signalAlways an equal text counts as a change, yet produces only one update.
const StringSetCase kStringSetCases[] = {
    {"a number is ignored", 0, Variant(5), true, "old", {}, 0},
    {"an empty value is ignored", 0, Variant(), true, "old", {}, 0},
    {"the same text announces nothing", 0, Variant("old"), true, "old", {}, 0},
    {"the same text with signalAlways announces and updates",
     IParameter::kSignalAlways,
     Variant("old"),
     true,
     "old",
     {"update old"},
     1},
    {"a new text is stored and announced", 0, Variant("new"), false, "new", {}, 1},
    {"a new text with update tells the controller", 0, Variant("new"), true, "new", {"update new"}, 1},
    {"updateBefore tells the controller before and after",
     IParameter::kUpdateBefore,
     Variant("new"),
     true,
     "new",
     {"update old", "update new"},
     1},
};

INSTANTIATE_TEST_SUITE_P(Table, StringSetValue, ::testing::ValuesIn(kStringSetCases), test::CaseName());

TEST_F(ValueParamTest, AStringParameterKeepsTextsAndTheirDefault) {
    auto param = make(new StringParam("title"));
    // Assigning and setting treat numbers differently: setValue ignores a number, while
    // assignValue turns 12 into the text "12". The default converts as well, so 2.5 is kept as
    // "2.5".
    param->assignValue(Variant(12), false);
    EXPECT_EQ(stringOf(*param), "12") << "assigning converts to text";
    param->setDefault(Variant(2.5));
    EXPECT_EQ(test::valueText(param->getDefault()), "2.5");
    String text;
    // The variant argument plays no part here, unlike in a colour parameter, whose toString
    // formats the value it is given.
    param->toString(text, Variant("ignored"));
    EXPECT_EQ(text.toUTF8(), "12") << "the stored text, whatever value is given";

    // The clone comes back as a base pointer to a new object, which make takes over. The name is
    // copied, but the text and the default are not; colour, image and text-model parameters do
    // hand their content to a copy.
    auto copy = make(static_cast<StringParam*>(param->clone()));
    EXPECT_STREQ(copy->getName().str(), "title");
    EXPECT_EQ(stringOf(*copy), "") << "a copy starts with an empty text";
    EXPECT_EQ(test::valueText(copy->getDefault()), "");
}

// Follows the default through its whole life: set on two parameters, replaced on one, cleared with
// an empty text on the other, and gone with its owner. Neither change may touch the other
// parameter.
TEST_F(ValueParamTest, EachStringParameterKeepsItsOwnDefaultUntilItIsReplacedOrCleared) {
    auto first = make(new StringParam("first"));
    auto second = make(new StringParam("second"));
    first->setDefault(Variant("one"));
    second->setDefault(Variant("two"));
    first->setDefault(Variant("uno"));
    EXPECT_EQ(test::valueText(first->getDefault()), "uno");
    EXPECT_EQ(test::valueText(second->getDefault()), "two");

    second->setDefault(Variant(""));
    EXPECT_EQ(test::valueText(second->getDefault()), "");
    EXPECT_EQ(test::valueText(first->getDefault()), "uno");
    second = nullptr; // goes with no default kept
    first = nullptr;  // goes with its default
    // A new parameter may be given the memory of one just destroyed. A default that outlived its
    // owner and was still tied to that address would appear here instead of the empty text.
    auto later = make(new StringParam("later"));
    EXPECT_EQ(test::valueText(later->getDefault()), "");
}

// ---- colour parameters -----------------------------------------------------------------------------------

TEST_F(ValueParamTest, ANewColourIsOpaqueBlackReadAsANegativeNumber) {
    auto param = make(new ColorParam("colour"));
    EXPECT_EQ(param->getType(), IParameter::kColorType);
    // The colour word 0xFF000000 is 4278190080 unsigned; read as a signed 32-bit number it is
    // 4278190080 - 4294967296 = -16777216. getValue gives the signed form, getColor the unsigned
    // one.
    EXPECT_EQ(param->getValue().asInt64(), -16777216);
    std::uint32_t color = 0;
    param->getColor(color);
    EXPECT_EQ(color, 0xFF000000u);
    EXPECT_EQ(stringOf(*param), "#000000");
}

struct NormalizeCase {
    const char* what;
    std::uint32_t color;
    // Compared exactly, not within a tolerance, so an expected value has to be the very float the
    // division yields.
    float normalized;
};

class ColorNormalize : public ValueParamTest, public ::testing::WithParamInterface<NormalizeCase> {};

// Checks two routes to the same number: normalizing a given value, and storing the colour and then
// asking for the normalized state. Both drop the alpha byte and divide the rest by 2^24.
TEST_P(ColorNormalize, UsesTheLow24Bits) {
    auto param = make(new ColorParam("colour"));
    // Widening to 64 bits keeps the colour positive, so white arrives as 4294967295 and not as -1.
    EXPECT_EQ(param->normalize(Variant(static_cast<std::int64_t>(GetParam().color))), GetParam().normalized);
    param->setColor(GetParam().color, false);
    EXPECT_EQ(param->getNormalized(), GetParam().normalized);
}

// White gives 0xFFFFFF / 0x1000000 = 16777215 / 16777216, just under one, so 1.0 is never reached.
// For 0x12800000 the 0x12 is dropped and 0x800000 / 0x1000000 is exactly 0.5.
INSTANTIATE_TEST_SUITE_P(Table, ColorNormalize,
                         ::testing::Values(NormalizeCase{"white", 0xFFFFFFFFu, 0.99999994f},
                                           NormalizeCase{"black", 0xFF000000u, 0.0f},
                                           NormalizeCase{"the top byte does not count", 0x12800000u, 0.5f},
                                           NormalizeCase{"blue alone", 0xFF0000FFu, 255.0f / 16777216.0f}),
                         test::CaseName());

struct DenormalizeCase {
    const char* what;
    float normalized;
    std::int64_t value;
};

class ColorDenormalize : public ValueParamTest, public ::testing::WithParamInterface<DenormalizeCase> {};

// The way back multiplies by 0xFFFFFF, cuts off the fraction and keeps 24 bits. As normalizing
// divides by 0x1000000, the two are not exact inverses: white becomes 0.99999994 and returns as
// 0xFFFFFE.
TEST_P(ColorDenormalize, TruncatesAndKeepsTheTopByteZero) {
    auto param = make(new ColorParam("colour"));
    const Variant value = param->denormalize(GetParam().normalized);
    ASSERT_TRUE(value.isInt());
    EXPECT_EQ(value.asInt64(), GetParam().value);
}

// A half gives 0.5 * 16777215 = 8388607.5, cut to 0x7FFFFF. Two gives 33554430 = 0x1FFFFFE, and
// the mask leaves 0xFFFFFE. C++ leaves the conversion of NAN to an integer undefined, so that row
// fixes the result at 0.
INSTANTIATE_TEST_SUITE_P(Table, ColorDenormalize,
                         ::testing::Values(DenormalizeCase{"just below one", 0.99999994f, 0xFFFFFE},
                                           DenormalizeCase{"one", 1.0f, 0xFFFFFF},
                                           DenormalizeCase{"zero", 0.0f, 0},
                                           DenormalizeCase{"a half", 0.5f, 0x7FFFFF},
                                           DenormalizeCase{"above one is masked", 2.0f, 0xFFFFFE},
                                           DenormalizeCase{"no number gives black", NAN, 0}),
                         test::CaseName());

TEST_F(ValueParamTest, AColourThatDoesNotChangeAnnouncesNothingEvenWithSignalAlways) {
    auto param = connected(new ColorParam("colour"));
    // A string parameter with signalAlways announces an equal text again; a colour parameter does
    // not, so both flags are set here to tell a skipped announcement from a skipped setValue.
    param->setFlag(IParameter::kSignalAlways | IParameter::kZadavuState, true);
    ScopedObserver observer(param->asUnknown());

    // Both calls name the colour the parameter already has, once as a signed number and once as an
    // unsigned word.
    param->setValue(Variant(-16777216), true);
    param->setColor(0xFF000000u, true);
    EXPECT_TRUE(observer.messages().empty());
    EXPECT_TRUE(controller->events.empty());
    EXPECT_FALSE(param->hasFlag(IParameter::kZadavuState)) << "setValue clears it all the same";

    // The number needs 33 bits. Dropping the highest one leaves 0xFF0000FF, which the controller
    // sees in signed form: 4278190335 - 4294967296 = -16776961.
    param->setValue(Variant(static_cast<std::int64_t>(0x1FF0000FFll)), true);
    std::uint32_t color = 0;
    param->getColor(color);
    EXPECT_EQ(color, 0xFF0000FFu) << "the low 32 bits of the number";
    EXPECT_EQ(timesListed(observer.messages(), "changed"), 1);
    EXPECT_EQ(controller->events, (Events{"update -16776961"}));
}

// One row of text read into a new, opaque black parameter and written out again. A refused text
// therefore shows as unchanged black in both results.
struct ColorTextCase {
    const char* what;
    const char* text;
    std::uint32_t color; // after reading text over 0xFF000000
    const char* written;
};

class ColorText : public ValueParamTest, public ::testing::WithParamInterface<ColorTextCase> {};

// Text puts alpha last and the colour word puts it first: "#11223344" is red 11, green 22, blue
// 33, alpha 44, stored as 0x44112233. Writing uses capital digits and adds the alpha pair only
// when alpha is not FF.
TEST_P(ColorText, ReadsAndWritesHexColours) {
    auto param = make(new ColorParam("colour"));
    // Decoding as UTF-8 matters for the last row. Its two final bytes form one character, so the
    // text has seven characters just like "#112233" and cannot be refused by its length.
    param->fromString(String::fromUTF8(GetParam().text), false);
    std::uint32_t color = 0;
    param->getColor(color);
    EXPECT_EQ(color, GetParam().color);
    EXPECT_EQ(stringOf(*param), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColorText,
    ::testing::Values(ColorTextCase{"an opaque colour round trips", "#112233", 0xFF112233u, "#112233"},
                      ColorTextCase{"lower case digits are read", "#a0b0c0", 0xFFA0B0C0u, "#A0B0C0"},
                      ColorTextCase{"a colour with alpha keeps eight digits", "#11223344", 0x44112233u,
                                    "#11223344"},
                      ColorTextCase{"a name is refused", "red", 0xFF000000u, "#000000"},
                      ColorTextCase{"a short form is refused", "#123", 0xFF000000u, "#000000"},
                      ColorTextCase{"a non ASCII text is refused", "#11223\xC3\xA4", 0xFF000000u, "#000000"}),
    test::CaseName());

TEST_F(ValueParamTest, AColourTextLongerThanTheLimitChangesNothing) {
    auto param = make(new ColorParam("colour"));
    // The text starts with a valid colour and is 307 characters long in all. It is refused as a
    // whole; the valid beginning is not picked out.
    param->fromString(String(("#112233" + std::string(300, ' ')).c_str()), false);
    EXPECT_EQ(stringOf(*param), "#000000");
    String text;
    // Formats the argument and not the stored black: alpha 80 moves behind FFFFFF. The cast keeps
    // the number positive in 64 bits.
    param->toString(text, Variant(static_cast<std::int64_t>(0x80FFFFFF)));
    EXPECT_EQ(text.toUTF8(), "#FFFFFF80") << "the colour of the given value";
}

// Stepping needs a palette that can supply colours. Without one, increment leaves the colour as it
// is and sends no update, which the final count of three events also relies on.
TEST_F(ValueParamTest, AColourStepsThroughItsPaletteWithUpdate) {
    auto param = connected(new ColorParam("colour"));
    EXPECT_FALSE(param->canIncrement()) << "no palette";
    param->increment();
    EXPECT_EQ(param->getValue().asInt64(), -16777216);

    auto entries = make(new test::FakeEntryPalette(3));
    param->setPalette(entries.get());
    EXPECT_FALSE(param->canIncrement()) << "a palette without colours to step";

    // The first entry equals the parameter's starting black, which gives stepping its position.
    // The words hold red in the lowest byte, so 0xFF0000FF is red here, while the parameter's own
    // words hold blue there.
    auto palette = make(new test::FakeColorPalette({0xFF000000u, 0xFF0000FFu, 0xFF00FF00u}));
    param->setPalette(palette.get());
    EXPECT_TRUE(param->canIncrement());
    param->increment();
    param->increment();
    // Black, red and green are used up after two steps, so this third call changes nothing and
    // sends no update.
    param->increment(); // at the end: no next colour
    std::uint32_t color = 0;
    param->getColor(color);
    EXPECT_EQ(color, 0xFF00FF00u);
    param->decrement();
    param->getColor(color);
    EXPECT_EQ(color, 0xFFFF0000u) << "the palette's red (a colour word) as ARGB";
    // The three updates are red, green, and red again from the decrement; the call at the end of
    // the palette adds none.
    EXPECT_EQ(controller->events.size(), 3u) << "every step updates";
}

// The parameter listens to its palette and passes a change on as "rangeChanged", but only while
// rangeSignal is set. Replacing the palette must end the link to the old one.
TEST_F(ValueParamTest, AColourObservesItsPaletteForRangeChanges) {
    auto param = make(new ColorParam("colour"));
    auto first = make(new test::FakeColorPalette({1, 2}));
    auto second = make(new test::FakeColorPalette({3}));
    ScopedObserver observer(param->asUnknown());

    param->setPalette(first.get());
    first->setColors({4, 5});
    EXPECT_TRUE(observer.messages().empty()) << "without rangeSignal";

    // The palette was attached before this flag was set, yet its next change is passed on. The
    // flag is thus consulted when a change arrives, not when the palette is attached.
    param->setFlag(IParameter::kRangeSignal, true);
    first->setColors({6});
    EXPECT_EQ(observer.messages(), (Events{"rangeChanged"}));

    param->setPalette(second.get());
    first->setColors({7});
    second->setColors({8});
    EXPECT_EQ(observer.messages(), (Events{"rangeChanged", "rangeChanged", "rangeChanged"}))
        << "one for the new palette, one for its change, none from the old palette";
    // Only the test's own reference is left, so the parameter has let go of the replaced palette.
    EXPECT_EQ(test::countOf(first.get()), 1);
}

TEST_F(ValueParamTest, ACopyOfAColourKeepsItsColourAndPalette) {
    auto palette = make(new test::FakeColorPalette({1, 2}));
    // Declared outside the block so that the copy outlives its original; the checks below then
    // show that it depends on nothing the original owned.
    ObjectRef<ColorParam> copy;
    {
        auto param = make(new ColorParam("colour"));
        param->setColor(0xFF123456u, false);
        param->setPalette(palette.get());
        copy = make(static_cast<ColorParam*>(param->clone()));
    }
    std::uint32_t color = 0;
    copy->getColor(color);
    EXPECT_EQ(color, 0xFF123456u);
    EXPECT_EQ(copy->getPalette(), static_cast<IPalette*>(palette.get()));
    // One reference is the test's, the other the copy's. The original gave its own back when the
    // block ended.
    EXPECT_EQ(test::countOf(palette.get()), 2);

    // Set on the copy itself, so the test makes no claim about whether flags are cloned.
    copy->setFlag(IParameter::kRangeSignal, true);
    ScopedObserver observer(copy->asUnknown());
    palette->setColors({3});
    EXPECT_EQ(observer.messages(), (Events{"rangeChanged"})) << "the copy observes the palette too";
}

TEST_F(ValueParamTest, TheColourScriptPropertyIsItsPalette) {
    auto param = make(new ColorParam("colour"));
    auto palette = make(new test::FakeColorPalette({1}));
    Variant value;
    ASSERT_TRUE(param->getProperty(value, "palette"));
    // Reading the property succeeds even without a palette; the value is merely empty. The return
    // value tells whether the property is known, not whether a palette is present.
    EXPECT_TRUE(value.isEmpty());

    Variant object;
    object.setObject(palette.get());
    ASSERT_TRUE(param->setProperty("palette", object));
    EXPECT_EQ(param->getPalette(), static_cast<IPalette*>(palette.get()));
    ASSERT_TRUE(param->getProperty(value, "palette"));
    EXPECT_TRUE(isSameObject(value.asUnknown(), palette->asUnknown()));

    Variant stranger;
    auto plain = make(new Object);
    stranger.setObject(plain.get());
    // Setting still reports success for an object that is no palette, so a caller cannot use the
    // result to tell that the former palette was replaced by none.
    ASSERT_TRUE(param->setProperty("palette", stranger));
    EXPECT_EQ(param->getPalette(), nullptr) << "an object without the palette face removes it";
    // The colour class handles "palette" itself and passes other names on, so properties common to
    // parameters stay readable.
    ASSERT_TRUE(param->getProperty(value, "name")) << "the parameter's properties follow";
}

// ---- image and text-model parameters ---------------------------------------------------------------------

TEST_F(ValueParamTest, AnImageProviderHoldsAnImage) {
    auto param = connected(new ImageProvider("icon"));
    auto image = make(new test::FakeImage);
    EXPECT_EQ(param->getType(), IParameter::kImageType);
    EXPECT_TRUE(param->getValue().isEmpty());
    ScopedObserver observer(param->asUnknown());

    Variant value;
    value.setObject(image.get());
    param->setValue(value, true);
    EXPECT_EQ(param->getImage(), static_cast<IImage*>(image.get()));
    EXPECT_TRUE(isSameObject(param->getValue().asUnknown(), image->asUnknown()));
    // The test and the parameter hold one reference each. The variant, though still in scope, adds
    // none, so an object must be kept alive by someone else while a variant refers to it.
    EXPECT_EQ(test::countOf(image.get()), 2);
    param->setImage(image.get(), true); // the same: nothing
    EXPECT_EQ(timesListed(observer.messages(), "changed"), 1);
    EXPECT_EQ(controller->events.size(), 1u);

    // Unlike a string parameter, which ignores a wrong kind of value, an image provider drops its
    // image and its reference to it.
    param->setValue(Variant(5), false);
    EXPECT_EQ(param->getImage(), nullptr) << "a value of another kind is no image";
    EXPECT_EQ(test::countOf(image.get()), 1);
    EXPECT_EQ(stringOf(*param), "");
}

// Calls the setter the way a script does, by message name with positional arguments. The first
// call stores an image with flag 0, so the controller hears nothing; the second passes an empty
// value with flag 1, which removes the image and sends one update.
TEST_F(ValueParamTest, TheImageScriptMethodTakesAnImageAndAnUpdateFlag) {
    auto param = connected(new ImageProvider("icon"));
    auto image = make(new test::FakeImage);
    Variant object;
    object.setObject(image.get());
    Variant result;
    auto withoutUpdate = make(new Message("setImage", object, Variant(0)));
    ASSERT_TRUE(param->invokeMethod(result, *withoutUpdate));
    EXPECT_EQ(param->getImage(), static_cast<IImage*>(image.get()));
    EXPECT_TRUE(controller->events.empty());
    auto cleared = make(new Message("setImage", Variant(), Variant(1)));
    ASSERT_TRUE(param->invokeMethod(result, *cleared));
    EXPECT_EQ(param->getImage(), nullptr);
    EXPECT_EQ(controller->events.size(), 1u);

    // The table a script host reads lists one method and ends with an entry whose name is null.
    // Code that walks it has to stop there, so any method added must go before that entry.
    const MethodDefinition* methods = ImageProvider::typeInfo.getMethods();
    ASSERT_NE(methods, nullptr);
    EXPECT_STREQ(methods[0].name, "setImage");
    EXPECT_STREQ(methods[0].arguments, "image: Object, update: bool");
    EXPECT_EQ(methods[1].name, nullptr);
}

TEST_F(ValueParamTest, AnImageProviderKeepsAPaletteForItsViews) {
    auto param = make(new ImageProvider("icon"));
    auto palette = make(new test::FakeColorPalette({1}));
    // Has to be set before the palette is attached, since attaching is itself the range change
    // that gets announced.
    param->setFlag(IParameter::kRangeSignal, true);
    ScopedObserver observer(param->asUnknown());
    param->setPalette(palette.get());
    EXPECT_EQ(param->getPalette(), static_cast<IPalette*>(palette.get()));
    EXPECT_EQ(observer.messages(), (Events{"rangeChanged"}));
    // The copy refers to the same palette object and does not duplicate it.
    auto copy = make(static_cast<ImageProvider*>(param->clone()));
    EXPECT_EQ(copy->getPalette(), param->getPalette());
}

// The parameter stores no text of its own: reading and writing go to the attached model.
// fromString changes the model's content, whereas setValue exchanges the model itself.
TEST_F(ValueParamTest, ATextModelProviderReadsAndWritesThroughItsModel) {
    auto param = connected(new TextModelProvider("lyrics"));
    EXPECT_EQ(param->getType(), IParameter::kTextModelType);
    EXPECT_FALSE(param->canIncrement());
    ScopedObserver observer(param->asUnknown());

    param->fromString(String("lost"), true);
    EXPECT_EQ(stringOf(*param), "") << "without a model nothing happens";
    EXPECT_TRUE(observer.messages().empty());

    auto model = make(new test::FakeTextModel("first verse"));
    Variant value;
    value.setObject(model.get());
    // Attaching a model counts as a change and gives the first "changed". Update is off, so the
    // controller is not told.
    param->setValue(value, false);
    EXPECT_EQ(param->getTextModel(), static_cast<ITextModel*>(model.get()));
    EXPECT_EQ(stringOf(*param), "first verse");

    // Gives the second "changed" and the only controller event. The model object stays the same,
    // so others who hold it see the new text.
    param->fromString(String("second verse"), true);
    EXPECT_EQ(model->text.toUTF8(), "second verse");
    EXPECT_EQ(timesListed(observer.messages(), "changed"), 2);
    EXPECT_EQ(controller->events.size(), 1u);

    auto copy = make(static_cast<TextModelProvider*>(param->clone()));
    EXPECT_EQ(copy->getTextModel(), param->getTextModel());
    // A text passed to setValue is not written into the model. It is a value of the wrong kind, so
    // the parameter lets its model go.
    param->setValue(Variant("text"), false);
    EXPECT_EQ(param->getTextModel(), nullptr);
    // The remaining references are the test's and the copy's; cloning shared the model and did not
    // duplicate it.
    EXPECT_EQ(test::countOf(model.get()), 2) << "the copy still holds it";
}

// ---- class records ---------------------------------------------------------------------------------------

struct FamilyCase {
    const char* what;
    // The name under which the class list is searched.
    const char* name;
    UID classID;
    // Null stands for a class registered without a namespace, and the test then requires exactly
    // null.
    const char* classNamespace;
    // Written as a plain number, so renumbering the type constants fails the table instead of
    // passing unnoticed.
    std::int32_t type;
    UID face; // a face the class answers besides IParameter
};

class ParameterFamily : public ValueParamTest, public ::testing::WithParamInterface<FamilyCase> {};

// Walks from the registered name to a live object: the record is found by name and by class ID,
// creates an instance, and the instance must answer IParameter and its particular face. The ASSERT
// checks stop a row before a null record or object would be used.
TEST_P(ParameterFamily, IsMadeByNameAndAnswersItsFaces) {
    const FamilyCase& c = GetParam();
    const ClassDescription* record = ClassList::instance().findByName(c.name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getClassID(), c.classID);
    // Both lookups must end at the same record, which catches two classes sharing an ID.
    EXPECT_EQ(ClassList::instance().findByClassID(c.classID), record);
    if (c.classNamespace)
        EXPECT_STREQ(record->getClassNamespace(), c.classNamespace);
    else
        EXPECT_EQ(record->getClassNamespace(), nullptr);

    auto object = make(record->newObject());
    ASSERT_TRUE(object);
    // A successful query returns a reference that is already counted; adoptRef takes it over
    // without adding another, so it is released exactly once.
    auto parameter = adoptRef(tz::queryInterface<IParameter>(object->asUnknown()));
    ASSERT_TRUE(parameter);
    EXPECT_EQ(parameter->getType(), c.type);
    EXPECT_TRUE(parameter->getName().isEmpty());
    void* face = nullptr;
    ASSERT_EQ(object->queryInterface(c.face, &face), kResultOk);
    // This face came as a raw pointer with its own reference, so it must be given back by hand.
    // The cast from void* needs IUnknown to lie at the very start of each face.
    static_cast<IUnknown*>(face)->release();
}

// The first three classes share type 4, so the type alone cannot tell them apart; the class ID and
// the face do. StringParam repeats IParameter because the row names no further face for it.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterFamily,
    ::testing::Values(
        FamilyCase{"ListParam", "ListParam", ListParam::kClassID, "Zorv", 4, IListParameter::iid},
        FamilyCase{"MenuParam", "MenuParam", MenuParam::kClassID, "Zorv", 4, IMenuExtension::iid},
        FamilyCase{"PaletteParam", "PaletteParam", PaletteParam::kClassID, "Zorv", 4, IPaletteHolder::iid},
        FamilyCase{"StringParam", "StringParam", StringParam::kClassID, "Zorv", 3, IParameter::iid},
        FamilyCase{"CommandParam", "CommandParam", CommandParam::kClassID, "Zorv", 5, ICommandParameter::iid},
        FamilyCase{"ColorParam", "ColorParam", ColorParam::kClassID, "Zorv", 6, IColorParameter::iid},
        FamilyCase{"ImageProvider", "ImageProvider", ImageProvider::kClassID, "Zorv", 7, IImageProvider::iid},
        FamilyCase{"TextModelProvider has no namespace", "TextModelProvider", TextModelProvider::kClassID,
                   nullptr, 10, ITextModelProvider::iid},
        FamilyCase{"AliasParam", "AliasParam", AliasParam::kClassID, "Zorv", 0, IAliasParameter::iid}),
    test::CaseName());

// Interfaces are found by comparing these bytes, so a changed identifier would make queries from
// code built with the old value fail. Writing them out as literals catches an edit to a
// declaration. IParamObjectList, the two palette faces, ITextModel and IImage do not appear in the
// family table and are covered only here.
TEST_F(ValueParamTest, FaceIdentifiersAreTheFixedOnes) {
    EXPECT_EQ(IListParameter::iid,
              UID(0x143641B5, 0x92A0, 0x4A2E, 0xB7, 0x0C, 0x84, 0xC5, 0x7E, 0x8F, 0xBD, 0xB3));
    EXPECT_EQ(IMenuExtension::iid,
              UID(0xA019385A, 0xE02C, 0x46E1, 0x9F, 0xE9, 0xE0, 0x83, 0x52, 0x86, 0x02, 0x44));
    EXPECT_EQ(IPaletteHolder::iid,
              UID(0x9226D84D, 0xAE00, 0x4BAA, 0xB8, 0x38, 0xFF, 0xF0, 0x17, 0x02, 0xB3, 0x34));
    EXPECT_EQ(IParamObjectList::iid,
              UID(0xC8B4992D, 0xF767, 0x457D, 0xB5, 0x2F, 0xCA, 0x2C, 0x3A, 0xBE, 0xB4, 0x0C));
    EXPECT_EQ(ICommandParameter::iid,
              UID(0xA99CC915, 0x729D, 0x4ED8, 0xA8, 0xA2, 0x54, 0x9A, 0x6D, 0x30, 0x9A, 0x13));
    EXPECT_EQ(IColorParameter::iid,
              UID(0x82B6BB43, 0xB4ED, 0x4D1C, 0xB1, 0xAB, 0x1B, 0x25, 0x25, 0x4C, 0xC3, 0x73));
    EXPECT_EQ(IImageProvider::iid,
              UID(0x9E539BC2, 0x6155, 0x4851, 0x8A, 0xDD, 0x5B, 0x10, 0x83, 0x57, 0x0A, 0xB1));
    EXPECT_EQ(ITextModelProvider::iid,
              UID(0x694A2C48, 0x7E84, 0x434A, 0x85, 0xC4, 0x98, 0xFB, 0x5C, 0x80, 0x6D, 0x68));
    EXPECT_EQ(IAliasParameter::iid,
              UID(0x18DE48EE, 0x1B7A, 0x462F, 0x9E, 0x24, 0xF9, 0x38, 0x6D, 0xB8, 0x92, 0xEA));
    EXPECT_EQ(IPalette::iid, UID(0xBC2A3778, 0x2BB7, 0x4144, 0x93, 0x2D, 0xDD, 0x5E, 0x85, 0xF4, 0x14, 0x15));
    EXPECT_EQ(IColorPalette::iid,
              UID(0xF1B7737D, 0x26CA, 0x45CE, 0x93, 0x38, 0x1C, 0x69, 0x3C, 0x17, 0xD6, 0x50));
    EXPECT_EQ(ITextModel::iid,
              UID(0xD1C7DCB2, 0x71D8, 0x44B0, 0xA7, 0x1D, 0x32, 0x17, 0xF3, 0xB9, 0x03, 0xAE));
    EXPECT_EQ(IImage::iid, UID(0x184C6791, 0x8392, 0x4569, 0xA1, 0x5D, 0x88, 0x3E, 0xA9, 0x5A, 0x6D, 0xC5));
}

} // namespace
} // namespace tz
