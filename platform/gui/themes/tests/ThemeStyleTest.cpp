// Visual styles of themes: inheritance, the caller's defaults, borrowed images and objects, identities,
// and the scheme colours a colour scheme re-colours.
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/themes/testing/ThemeTesting.h"

#include <gtest/gtest.h>

#include <set>

namespace tz {
namespace {

// No colour in the test theme, and none a test sets, has these components, so an answer equal to
// it can only be the default handed in.
const Color kDefault(1, 2, 3, 4);

// The faults in here are deliberate: "kind" is a metric in one style and a colour in the next, two
// styles inherit each other, Orphan names a parent that does not exist and "missing" refers to a
// colour that does not exist. The tests count on details such as the single scheme colour and the
// order of the four frames.
const char* const kStyles = R"(<Theme name="styles">
  <Color name="Scheme.Back" color="#101010" scheme="Main"/>
  <Color name="Fixed" color="#202020"/>
  <Font name="Title" face="DejaVu Sans" size="14" style="bold"/>
  <Image name="Box" path="images/checkbox.png" frames="normal mouseover pressed selected"/>
  <Style name="Base">
    <Color key="back" ref="Scheme.Back"/>
    <Color key="text" color="#FFFFFF"/>
    <Metric key="gap" value="4"/>
    <Metric key="kind" value="9"/>
    <Font key="font" ref="Title"/>
    <Image key="box" ref="Box"/>
  </Style>
  <Style name="Middle" inherit="Base">
    <Color key="text" color="#000000"/>
    <Color key="kind" color="#ABCDEF"/>
  </Style>
  <Style name="Leaf" inherit="Middle">
    <Metric key="gap" value="6"/>
    <Color key="missing" ref="NoSuchColour"/>
  </Style>
  <Style name="Plain"><Color key="back" ref="Fixed"/></Style>
  <Style name="Loop1" inherit="Loop2"><Metric key="m" value="1"/></Style>
  <Style name="Loop2" inherit="Loop1"/>
  <Style name="Orphan" inherit="Nobody"/>
  <Style name="Shaded">
    <Gradient key="fill" start="0,0" end="0,1"><Stop position="0" ref="Scheme.Back"/><Stop position="1" color="#FFFFFF"/></Gradient>
  </Style>
</Theme>)";

// GoogleTest builds a new fixture for each test, so keys and scheme colours changed in one test do
// not show in another.
class ThemeStyles : public ::testing::Test {
protected:
    void SetUp() override {
        theme = test::makeTheme(kStyles, "resource:///themes/zorvgui", &warnings);
        // A fatal failure in SetUp() skips the test body, so the tests use the theme without
        // checking it again.
        ASSERT_TRUE(theme);
    }
    // The style is borrowed from the theme: a test that needs it after the theme is gone takes its
    // own reference, as StylesOutliveTheirTheme does.
    IVisualStyle& style(const char* name) {
        IVisualStyle* found = theme->getStyle(name);
        EXPECT_TRUE(found) << name;
        return *found;
    }
    // Matches any part of a warning, so the tests depend on a few words and not on the whole text.
    bool warned(const std::string& part) const {
        for (const std::string& warning : warnings)
            if (warning.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> warnings;
    ObjectRef<ITheme> theme;
};

TEST_F(ThemeStyles, KeysAreReadUpTheInheritanceChain) {
    IVisualStyle& leaf = style("Leaf");
    // Compares addresses: the theme has to answer the same object each time a name is asked for.
    EXPECT_EQ(leaf.getInherited(), &style("Middle"));
    EXPECT_EQ(style("Middle").getInherited(), &style("Base"));
    EXPECT_EQ(style("Base").getInherited(), nullptr);

    // The default of -1 is no metric of the theme, so a failed lookup cannot pass for a found
    // value.
    EXPECT_EQ(leaf.getMetric("gap", -1), 6.0f);                          // its own
    EXPECT_EQ(leaf.getColor("text", kDefault), Color(0, 0, 0));          // the middle's, over the base's
    EXPECT_EQ(leaf.getColor("back", kDefault), Color(0x10, 0x10, 0x10)); // the base's
    Font font;
    EXPECT_TRUE(leaf.getFont("font", font));
    EXPECT_EQ(font, Font("DejaVu Sans", 14, Font::kBold));
    // A key of another kind in between does not hide the base's entry of the kind asked for.
    EXPECT_EQ(leaf.getMetric("kind", -1), 9.0f);
    // Asked for as a colour, the same key stops at Middle and never gets as far as Base.
    EXPECT_EQ(leaf.getColor("kind", kDefault), Color(0xAB, 0xCD, 0xEF));
}

TEST_F(ThemeStyles, MissingKeysAnswerTheCallersDefault) {
    IVisualStyle& leaf = style("Leaf");
    EXPECT_EQ(leaf.getColor("nothing", kDefault), kDefault);
    EXPECT_EQ(leaf.getMetric("nothing", 42.5f), 42.5f);
    // Filled with values the theme does not use, so that a failed lookup that still wrote to the
    // font would show.
    Font font("Unchanged", 3);
    EXPECT_FALSE(leaf.getFont("nothing", font));
    EXPECT_EQ(font, Font("Unchanged", 3));
    EXPECT_EQ(leaf.getObject("nothing"), nullptr);
    EXPECT_EQ(leaf.getImage("nothing"), nullptr);
    // A reference to a colour the theme lacks answers the default too.
    EXPECT_EQ(leaf.getColor("missing", kDefault), kDefault);
    EXPECT_EQ(theme->getStyle("NoSuchStyle"), nullptr);
}

TEST_F(ThemeStyles, ImagesAreBorrowedFromTheTheme) {
    IImage* image = theme->getImage("Box");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFrameCount(), 4);
    // Frame indices follow the order of the "frames" attribute from zero: normal 0, mouseover 1,
    // pressed 2.
    EXPECT_EQ(image->getFrameIndex("pressed"), 2);
    // Leaf has no "box" of its own; the lookup passes Middle, reaches Base and ends at the theme's
    // own image object, not a copy.
    EXPECT_EQ(style("Leaf").getImage("box"), image);
    EXPECT_EQ(style("Base").getObject("box"), static_cast<IUnknown*>(image));
    // Borrowed: asking does not add references (one more, given back, leaves the count where it was).
    const std::int32_t before = image->retain() - 1;
    image->release();
    style("Leaf").getImage("box");
    // retain() answers the new count, so one less is the count before the call. Had getImage()
    // kept a reference, this would be before + 1.
    EXPECT_EQ(image->retain() - 1, before);
    image->release();
}

// Both styles of a loop lose their parent, not just the one that closes it, and each keeps its own
// keys. The faults are reported as warnings and the theme still loads.
TEST_F(ThemeStyles, LoopsAndMissingParentsLeaveStylesWithoutInheritance) {
    EXPECT_EQ(style("Loop1").getInherited(), nullptr);
    EXPECT_EQ(style("Loop2").getInherited(), nullptr);
    EXPECT_EQ(style("Loop1").getMetric("m", 0), 1.0f);
    EXPECT_EQ(style("Orphan").getInherited(), nullptr);
    EXPECT_TRUE(warned("inheritance loops"));
    EXPECT_TRUE(warned("no style \"Nobody\""));
}

TEST_F(ThemeStyles, SettingAKeyOverridesWhatTheStyleInherits) {
    IVisualStyle& leaf = style("Leaf");
    leaf.setColor("back", Color(9, 9, 9));
    leaf.setMetric("font", 3); // another kind under a key replaces it
    EXPECT_EQ(leaf.getColor("back", kDefault), Color(9, 9, 9));
    // The colour set on Leaf must stay there and not reach the Base entry it hides.
    EXPECT_EQ(style("Base").getColor("back", kDefault), Color(0x10, 0x10, 0x10));
    EXPECT_EQ(leaf.getMetric("font", 0), 3.0f);
    leaf.setObject("back", nullptr); // removing the key shows the inherited entry again
    EXPECT_EQ(leaf.getColor("back", kDefault), Color(0x10, 0x10, 0x10));
}

TEST_F(ThemeStyles, IdentitiesAreUniqueAndNeverReused) {
    std::set<std::uint64_t> seen;
    // insert() answers false in second when the identity is already in the set, which would mean
    // that two styles share one.
    for (const char* name : {"Base", "Middle", "Leaf", "Plain", "Loop1", "Loop2", "Orphan", "Shaded"})
        EXPECT_TRUE(seen.insert(style(name).getIdentity()).second) << name;
    EXPECT_EQ(style("Base").getIdentity(), style("Base").getIdentity());
    // Made from the same text while the first theme is alive, so an identity derived from the
    // style's name or content would collide here.
    ObjectRef<ITheme> again = test::makeTheme(kStyles, "resource:///themes/zorvgui");
    ASSERT_TRUE(again);
    EXPECT_FALSE(seen.count(again->getStyle("Base")->getIdentity()));
}

// Follows one scheme colour through the ways a style can read it: by its own reference, through
// inheritance and inside a gradient's stop.
TEST_F(ThemeStyles, SchemeColoursRecolourEveryStyleThatReadsThem) {
    EXPECT_TRUE(style("Base").isSchemeDependent());
    EXPECT_TRUE(style("Leaf").isSchemeDependent()); // through what it inherits
    EXPECT_TRUE(style("Shaded").isSchemeDependent());
    EXPECT_FALSE(style("Plain").isSchemeDependent());

    // Only Scheme.Back carries a "scheme" attribute; Fixed is a named colour that no scheme
    // touches.
    ASSERT_EQ(theme->countSchemeColors(), 1);
    ThemeSchemeColor scheme;
    ASSERT_TRUE(theme->getSchemeColor(0, scheme));
    EXPECT_STREQ(scheme.name, "Scheme.Back");
    EXPECT_STREQ(scheme.scheme, "Main");
    EXPECT_EQ(scheme.original, Color(0x10, 0x10, 0x10));
    // With one scheme colour, index 1 is just past the end and -1 just before the start; both are
    // refused.
    EXPECT_FALSE(theme->getSchemeColor(1, scheme));
    EXPECT_FALSE(theme->setSchemeColor(-1, Color()));

    auto* before = static_cast<IGradient*>(style("Shaded").getObject("fill"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->getStop(0).color, Color(0x10, 0x10, 0x10));

    ASSERT_TRUE(theme->setSchemeColor(0, Color(0x80, 0x40, 0x20)));
    EXPECT_EQ(style("Leaf").getColor("back", kDefault), Color(0x80, 0x40, 0x20));
    EXPECT_EQ(theme->getColor("Scheme.Back", kDefault), Color(0x80, 0x40, 0x20));
    // Fetched again, because the test does not assume that the gradient object from before the
    // change is the one that shows the new colour.
    auto* after = static_cast<IGradient*>(style("Shaded").getObject("fill"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->getStop(0).color, Color(0x80, 0x40, 0x20));
    ASSERT_TRUE(theme->getSchemeColor(0, scheme));
    // The original stays as the theme defined it, and only current follows the change.
    EXPECT_EQ(scheme.original, Color(0x10, 0x10, 0x10));
    EXPECT_EQ(scheme.current, Color(0x80, 0x40, 0x20));
}

TEST_F(ThemeStyles, StylesOutliveTheirTheme) {
    ObjectRef<IVisualStyle> kept = retainRef(&style("Leaf"));
    theme.reset();
    // "back" comes from Base by way of Middle and refers to a theme colour, so the reference kept
    // on Leaf has to keep its parents and their resolved values usable too.
    EXPECT_EQ(kept->getColor("back", kDefault), Color(0x10, 0x10, 0x10));
    EXPECT_TRUE(kept->getImage("box"));
}

} // namespace
} // namespace tz
