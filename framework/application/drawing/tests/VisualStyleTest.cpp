// The visual-style readers: text and back brushes, the text font.
#include "framework/application/drawing/VisualStyle.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tz {
namespace {

/** Something to keep under a style key: a stand-in for a gradient or an image. */
class StyleObject final : public Counted<IUnknown> {};

// Selects the VisualStyle reader a case calls, so one table covers all three.
enum class Reader { kTextColor, kBackBrush, kForeBrush };

// With withStyle false the reader gets a null style, and the keys and the stored colour are not
// used. expectObject decides both the expected kind and whether the brush must hold the test's
// object.
struct BrushCase {
    const char* what;
    Reader reader;
    bool withStyle;
    const char* colorKey; // key given a colour, or null
    Color storedColor;
    const char* objectKey; // key given an object, or null
    bool expectObject;
    Color expectedColor;
};

// Gives the test framework the case's label to print when a case fails.
std::ostream& operator<<(std::ostream& out, const BrushCase& c) { return out << c.what; }

class StyleBrushes : public ::testing::TestWithParam<BrushCase> {};

TEST_P(StyleBrushes, AnswerTheStylesObjectOrColourElseTheDefault) {
    const BrushCase& c = GetParam();
    ObjectRef<IVisualStyle> style;
    // Made for every case, also those that store no object. The test's own reference keeps it
    // alive until the pointers are compared, whatever the style does with its own.
    ObjectRef<IUnknown> object = makeRef<StyleObject>();
    if (c.withStyle) {
        // adoptRef takes over the reference that comes with the new style. In cases without a
        // style the pointer stays null, which sends the reader down its first branch.
        style = adoptRef(ZorvCreateVisualStyle("Test"));
        ASSERT_TRUE(style);
        if (c.colorKey) style->setColor(c.colorKey, c.storedColor);
        if (c.objectKey) style->setObject(c.objectKey, object.get());
    }
    const Brush brush = c.reader == Reader::kTextColor   ? VisualStyle::getTextColor(style.get())
                        : c.reader == Reader::kBackBrush ? VisualStyle::getBackBrush(style.get())
                                                         : VisualStyle::getForeBrush(style.get());
    EXPECT_EQ(brush.kind, c.expectObject ? Brush::kObject : Brush::kSolid);
    // Compares identity, not just presence: the brush must hold the very object that was put into
    // the style.
    EXPECT_EQ(brush.object.get(), c.expectObject ? object.get() : nullptr);
    // For an object brush the expected colour is black even under "backcolor", whose default is
    // white, because the default colour is not used once an object is found.
    EXPECT_EQ(brush.color.toWord(), c.expectedColor.toWord());
}

// Differs from both black and white, so a reader that fell back to its default could not pass for
// one that read the style.
const Color kStyleRed(200, 10, 20);
// The alpha of 64 shows that a stored colour comes through with its transparency and is not made
// opaque.
const Color kGlass(1, 2, 3, 64);

// The two rows about ignoring the other key store both a colour and an object there. A reader
// asking for the wrong key would answer a brush of kind kObject, so the plain default shows that
// neither value was picked up.
const BrushCase kBrushCases[] = {
    {"text without style is opaque black",
     Reader::kTextColor,
     false,
     nullptr,
     {},
     nullptr,
     false,
     kColorBlack},
    {"back without style is opaque white",
     Reader::kBackBrush,
     false,
     nullptr,
     {},
     nullptr,
     false,
     kColorWhite},
    {"text of an empty style is opaque black",
     Reader::kTextColor,
     true,
     nullptr,
     {},
     nullptr,
     false,
     kColorBlack},
    {"back of an empty style is opaque white",
     Reader::kBackBrush,
     true,
     nullptr,
     {},
     nullptr,
     false,
     kColorWhite},
    {"text colour of the style", Reader::kTextColor, true, "textcolor", kStyleRed, nullptr, false, kStyleRed},
    {"back colour of the style keeps its alpha", Reader::kBackBrush, true, "backcolor", kGlass, nullptr,
     false, kGlass},
    {"text object of the style with black",
     Reader::kTextColor,
     true,
     nullptr,
     {},
     "textcolor",
     true,
     kColorBlack},
    {"back object of the style with black not white",
     Reader::kBackBrush,
     true,
     nullptr,
     {},
     "backcolor",
     true,
     kColorBlack},
    {"text ignores the back colour", Reader::kTextColor, true, "backcolor", kStyleRed, "backcolor", false,
     kColorBlack},
    {"back ignores the text colour", Reader::kBackBrush, true, "textcolor", kStyleRed, "textcolor", false,
     kColorWhite},
    {"fore without style is opaque black",
     Reader::kForeBrush,
     false,
     nullptr,
     {},
     nullptr,
     false,
     kColorBlack},
    {"fore colour of the style", Reader::kForeBrush, true, "forecolor", kGlass, nullptr, false, kGlass},
    {"fore object of the style with black",
     Reader::kForeBrush,
     true,
     nullptr,
     {},
     "forecolor",
     true,
     kColorBlack},
};

INSTANTIATE_TEST_SUITE_P(VisualStyle, StyleBrushes, ::testing::ValuesIn(kBrushCases), test::CaseName());

TEST(StyleTextFont, StyleFontWinsElseTheDefaultFont) {
    Font styled("Mono Sample", 13.0f, Font::kBold);
    // Set apart from the 1.0 of a new Font, so the comparison below also covers a field the
    // constructor does not take.
    styled.lineSpacing = 1.5f;
    ObjectRef<IVisualStyle> withFont = adoptRef(ZorvCreateVisualStyle("WithFont"));
    ObjectRef<IVisualStyle> without = adoptRef(ZorvCreateVisualStyle("Without"));
    ASSERT_TRUE(withFont && without);
    withFont->setFont("textfont", styled);
    // This style does hold a font, but under another key, so the reader has to fall back to the
    // default.
    without->setFont("otherfont", styled);

    EXPECT_EQ(VisualStyle::getTextFont(withFont.get()), styled);
    EXPECT_EQ(VisualStyle::getTextFont(without.get()), getDefaultFont());
    EXPECT_EQ(VisualStyle::getTextFont(nullptr), getDefaultFont());
}

} // namespace
} // namespace tz
