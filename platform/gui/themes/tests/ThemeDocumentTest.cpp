// Theme documents: what a document gives, what is skipped with a warning, and what refuses the whole
// document.
#include "platform/base/testing/TestNames.h"
#include "platform/gui/themes/testing/ThemeTesting.h"
#include "platform/gui/views/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tz {
namespace {

using test::readDocument;

// Checks what reading a theme document from text gives. Most cases sit in a table: each row holds
// a document, whether it loads, a warning to look for and a check of the resulting ThemeData, and
// one parameterised test runs the rows through readDocument. Two further tests need more than a
// row: one hands readThemeDocument data that is already filled, the other calls
// isThemeRelativePath directly. In the table a bad entry is left out or falls back to a default,
// while a malformed or oversized document is refused whole.
std::string nested(int depth) {
    std::string views;
    for (int i = 0; i < depth; ++i)
        views += "<View>";
    for (int i = 0; i < depth; ++i)
        views += "</View>";
    // Theme and Form add two levels of their own, so nested(40) is 42 elements deep.
    return "<Theme><Form name=\"deep\">" + views + "</Form></Theme>";
}

// Makes a valid document whose size and element count grow with count, to run into one limit at a
// time. Ten colours take 355 bytes, over the 200 allowed in the "too large" row; fifty make 51
// elements with the root, over the 20 allowed in "too many elements", yet stay far below that
// row's byte limit.
std::string manyColors(int count) {
    std::string xml = "<Theme>";
    for (int i = 0; i < count; ++i)
        xml += "<Color name=\"c" + std::to_string(i) + "\" color=\"#000000\"/>";
    return xml + "</Theme>";
}

// One row of the table, filled by position, so the order of the fields matters to every row below.
struct DocumentCase {
    std::string what;
    std::string xml;
    bool loads;
    std::string warning;                         // a warning expected (part of its text), if any
    std::function<void(const ThemeData&)> check; // what the document gave, when it loads
    // Rows that leave this out are read with the default limits; only the size and element-count
    // rows set their own.
    ThemeLimits limits = ThemeLimits();
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.what; }

class ThemeDocumentTable : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(ThemeDocumentTable, ReadsOrRefuses) {
    const DocumentCase& c = GetParam();
    test::ReadDocument read = readDocument(c.xml, c.limits);
    // Fatal, because the checks further down are written for a document that had the expected
    // outcome; the parser's error is shown when a row that should load does not.
    ASSERT_EQ(read.ok, c.loads) << read.error;
    if (!c.loads) {
        // A refusal has to say why. The row's warning and check are not looked at in this case.
        EXPECT_FALSE(read.error.empty());
        return;
    }
    // An empty text means that nothing is checked here, not that the document must read without
    // warnings.
    if (!c.warning.empty()) {
        EXPECT_TRUE(read.warned(c.warning)) << "no warning \"" << c.warning << "\"";
    }
    if (c.check) c.check(read.data);
}

// The colour expected wherever a colour value cannot be read.
const Color kBlack(0, 0, 0);

// Rows that load come first, then the refused ones, which pass a null check since there is no data
// to look at. Where a row names a warning, its check also shows what became of the bad entry: a
// colour or metric stays under its name with a default value, a bad image path or a gradient
// without stops is left out, and a form with a bad rectangle stays but has no rectangle.
INSTANTIATE_TEST_SUITE_P(
    Themes, ThemeDocumentTable,
    ::testing::Values(
        DocumentCase{"minimal theme", "<Theme name=\"t\"/>", true, "",
                     [](const ThemeData& d) { EXPECT_EQ(d.name, "t"); }},
        DocumentCase{
            "every kind of entry",
            R"(<?xml version="1.0"?>
<Theme name="full">
  <Color name="Back" color="#102030" number="7" scheme="Main"/>
  <Font name="Title" face="DejaVu Sans" size="12.5" style="bold italic"/>
  <Metric name="Gap" value="3.5"/><Metric number="5" value="16"/>
  <Image name="Box" path="images/box.png" frames="normal pressed" orientation="horizontal"/>
  <Palette name="P"><Color color="#FF0000"/><Color ref="Back"/></Palette>
  <Cursor name="Hand" image="Box" hotspot="3,4" system="2"/>
  <Style name="S" inherit="Base"><Color key="back" ref="Back"/><Metric key="m" value="2"/>
    <Font key="f" ref="Title"/><Image key="i" ref="Box"/>
    <Gradient key="g" kind="radial" centre="0.5,0.5" radius="0.7"><Stop position="0" color="#000000"/><Stop position="1" ref="Back"/></Gradient>
  </Style>
  <Form name="F" rect="0,0,100,50" style="0x10 2" title="Hello" visualstyle="S"><View class="ScrollView" name="list" rect="1,2,3,4"/></Form>
</Theme>)",
            true, "",
            [](const ThemeData& d) {
                // Fatal, since at() below would throw if the entry were missing.
                ASSERT_EQ(d.colors.count("Back"), 1u);
                EXPECT_EQ(d.colors.at("Back").color, Color(0x10, 0x20, 0x30));
                EXPECT_EQ(d.colors.at("Back").number, 7);
                EXPECT_EQ(d.colors.at("Back").scheme, "Main");
                EXPECT_EQ(d.fonts.at("Title").font, Font("DejaVu Sans", 12.5f, Font::kBold | Font::kItalic));
                EXPECT_EQ(d.metrics.at("Gap"), 3.5f);
                // A metric given by number instead of name is kept in a map of its own.
                EXPECT_EQ(d.numberedMetrics.at(5), 16.0f);
                EXPECT_EQ(d.images.at("Box").frames, (std::vector<std::string>{"normal", "pressed"}));
                EXPECT_FALSE(d.images.at("Box").vertical);
                EXPECT_EQ(d.palettes.at("P").size(), 2u);
                EXPECT_EQ(d.cursors.at("Hand").hotSpot, Point(3, 4));
                const ThemeStyleData& style = d.styles.at("S");
                // No style "Base" exists in this document: reading only keeps the name and does
                // not look the parent up.
                EXPECT_EQ(style.inherit, "Base");
                // The five entries keep document order across their different kinds, so the
                // gradient, written last, is at index 4.
                ASSERT_EQ(style.entries.size(), 5u);
                EXPECT_EQ(style.entries[4].gradient.kind, ThemeGradientData::kRadial);
                EXPECT_EQ(style.entries[4].gradient.stops.size(), 2u);
                const ThemeViewData& form = d.forms.at("F");
                // The Form element gives no class, and View is the default.
                EXPECT_EQ(form.className, "View");
                EXPECT_EQ(form.rect, Rect(0, 0, 100, 50));
                // Hexadecimal and decimal words may be mixed in one style attribute.
                EXPECT_EQ(form.styleWords[0], 0x10u);
                EXPECT_EQ(form.styleWords[1], 2u);
                ASSERT_EQ(form.children.size(), 1u);
                EXPECT_EQ(form.children[0].className, "ScrollView");
                // The attribute holds left, top, width and height, while Rect takes the right and
                // bottom edges: "1,2,3,4" gives 1 + 3 = 4 and 2 + 4 = 6. The form's own rectangle
                // starts at 0,0 and could not show the difference.
                EXPECT_EQ(form.children[0].rect, Rect(1, 2, 4, 6));
            }},
        DocumentCase{
            "unknown elements are skipped",
            "<Theme><Widget><Color name=\"inside\" color=\"#000000\"/></Widget><Style name=\"S\"><Sparkle "
            "key=\"x\"/><Metric key=\"m\" value=\"1\"/></Style></Theme>",
            true, "unknown element \"Sparkle\"",
            [](const ThemeData& d) {
                // An unknown element is skipped with all it contains, even a colour that would be
                // valid elsewhere. Inside the style only Sparkle goes, and the metric after it is
                // still read.
                EXPECT_EQ(d.colors.count("inside"), 0u);
                EXPECT_EQ(d.styles.at("S").entries.size(), 1u);
            }},
        DocumentCase{"bad colour takes the default", "<Theme><Color name=\"c\" color=\"#12\"/></Theme>", true,
                     "bad or missing colour",
                     [](const ThemeData& d) { EXPECT_EQ(d.colors.at("c").color, kBlack); }},
        DocumentCase{
            "bad style colour takes the default",
            "<Theme><Style name=\"S\"><Color key=\"k\" color=\"red\"/></Style></Theme>", true,
            "bad or missing colour",
            [](const ThemeData& d) { EXPECT_EQ(d.styles.at("S").entries.at(0).color.color, kBlack); }},
        DocumentCase{"image leaving the theme upwards is left out",
                     "<Theme><Image name=\"i\" path=\"../secret.png\"/></Theme>", true,
                     "not inside the theme", [](const ThemeData& d) { EXPECT_TRUE(d.images.empty()); }},
        DocumentCase{"image with an absolute path is left out",
                     "<Theme><Image name=\"i\" path=\"/etc/x.png\"/></Theme>", true, "not inside the theme",
                     [](const ThemeData& d) { EXPECT_TRUE(d.images.empty()); }},
        DocumentCase{"image with a backslash path is left out",
                     "<Theme><Image name=\"i\" path=\"a\\..\\..\\x.png\"/></Theme>", true,
                     "not inside the theme", [](const ThemeData& d) { EXPECT_TRUE(d.images.empty()); }},
        DocumentCase{
            "conditions switch content off",
            "<Theme><?not:platform win?><Color name=\"a\" color=\"#000000\"/><Form "
            "name=\"hidden\"><View/></Form><?platform?><Color name=\"b\" color=\"#000000\"/></Theme>",
            true, "",
            [](const ThemeData& d) {
                // Everything between the two platform instructions is dropped, the form together
                // with its nested view; reading resumes after the second one, so b is there.
                EXPECT_EQ(d.colors.count("a"), 0u);
                EXPECT_EQ(d.forms.count("hidden"), 0u);
                EXPECT_EQ(d.colors.count("b"), 1u);
            }},
        DocumentCase{"bad metric is zero", "<Theme><Metric name=\"m\" value=\"wide\"/></Theme>", true,
                     "bad metric value", [](const ThemeData& d) { EXPECT_EQ(d.metrics.at("m"), 0.0f); }},
        DocumentCase{"gradient without stops is left out",
                     "<Theme><Style name=\"S\"><Gradient key=\"g\"/></Style></Theme>", true,
                     "needs 1 to 4 stops",
                     [](const ThemeData& d) { EXPECT_TRUE(d.styles.at("S").entries.empty()); }},
        DocumentCase{"bad view rectangle is dropped", "<Theme><Form name=\"F\" rect=\"0,0,-5,10\"/></Theme>",
                     true, "bad rect", [](const ThemeData& d) { EXPECT_FALSE(d.forms.at("F").rect); }},
        DocumentCase{"attached edges and the minimum size",
                     R"(<Theme><Form name="F" minsize="320,200"><View name="a" attach="left right,bottom"/>
                        <View name="b" attach="all"/><View name="c" attach="hcentre vcentre"/></Form></Theme>)",
                     true, "",
                     [](const ThemeData& d) {
                         const ThemeViewData& form = d.forms.at("F");
                         EXPECT_EQ(form.minimum, Point(320, 200));
                         // Without an attach attribute no edge is set.
                         EXPECT_EQ(form.sizing, 0);
                         ASSERT_EQ(form.children.size(), 3u);
                         // Spaces and commas both separate edge names: "left right,bottom" gives
                         // three flags joined into one value.
                         EXPECT_EQ(form.children[0].sizing, kAttachLeft | kAttachRight | kAttachBottom);
                         EXPECT_EQ(form.children[1].sizing, kAttachAll);
                         EXPECT_EQ(form.children[2].sizing, kAttachHCentre | kAttachVCentre);
                         // A view without minsize has no minimum at all, which differs from a
                         // minimum of 0,0.
                         EXPECT_FALSE(form.children[0].minimum);
                     }},
        DocumentCase{"unknown edge is skipped", R"(<Theme><Form name="F" attach="top sideways"/></Theme>)",
                     true, "unknown edge \"sideways\"",
                     [](const ThemeData& d) { EXPECT_EQ(d.forms.at("F").sizing, kAttachTop); }},
        DocumentCase{"bad minimum size is none", R"(<Theme><Form name="F" minsize="-1,20"/></Theme>)", true,
                     "bad minsize", [](const ThemeData& d) { EXPECT_FALSE(d.forms.at("F").minimum); }},
        DocumentCase{"entries without names are skipped", "<Theme><Color color=\"#000000\"/><Form/></Theme>",
                     true, "without a name",
                     [](const ThemeData& d) { EXPECT_TRUE(d.colors.empty() && d.forms.empty()); }},
        DocumentCase{"not XML", "this is no theme", false, "", nullptr},
        DocumentCase{"empty document", "", false, "", nullptr},
        DocumentCase{"another root", "<Skin name=\"x\"/>", false, "", nullptr},
        DocumentCase{"unclosed root", "<Theme><Style name=\"S\">", false, "", nullptr},
        DocumentCase{"entity declarations", "<!DOCTYPE Theme [<!ENTITY big \"x\">]><Theme name=\"&big;\"/>",
                     false, "", nullptr},
        DocumentCase{"too deep", nested(40), false, "", nullptr},
        DocumentCase{"too large", manyColors(10), false, "", nullptr, ThemeLimits{200, 32, 100000, 16}},
        DocumentCase{"too many elements", manyColors(50), false, "", nullptr,
                     ThemeLimits{1 << 20, 32, 20, 16}}),
    test::CaseName());

// The document starts with a good colour and fails only at the unclosed Broken element, so entries
// are already read when the refusal comes. None of them may reach the caller's data, which must
// still hold its old name and single colour, and the unknown element must not leave a warning
// behind either.
TEST(ThemeDocuments, RefusedDocumentLeavesTheDataAsItWas) {
    ThemeData data;
    data.name = "kept";
    data.colors["kept"].color = Color(1, 2, 3);
    std::string error;
    std::vector<std::string> warnings;
    auto stream = makeRef<test::TextStream>("<Theme><Color name=\"new\" color=\"#FFFFFF\"/><Broken></Theme>");
    EXPECT_FALSE(readThemeDocument(*stream, data, error, warnings));
    EXPECT_EQ(data.name, "kept");
    EXPECT_EQ(data.colors.size(), 1u);
    EXPECT_TRUE(warnings.empty());
}

TEST(ThemeDocuments, ThemePathsStayInsideTheFolder) {
    // Two dots are refused only as a whole path segment, so a file name that starts with them,
    // "..a.png", is accepted.
    for (const char* inside : {"a.png", "images/a.png", "a/b/c.png", "..a.png"})
        EXPECT_TRUE(isThemeRelativePath(inside)) << inside;
    // The rule is stricter than staying inside the folder: "a/./b.png" and "a//b.png" would not
    // leave it, but "." and empty segments are refused too, as is the empty last segment of "a/".
    // Backslashes and a drive prefix are refused on every platform.
    for (const char* outside :
         {"", "/a.png", "../a.png", "a/../../b.png", "a/./b.png", "a//b.png", "a\\b.png", "c:/a.png", "a/"})
        EXPECT_FALSE(isThemeRelativePath(outside)) << outside;
}

} // namespace
} // namespace tz
