/*
 * Pins down how model elements are built from tag names and attribute text, and what they write
 * back. Most tests go through `readElement`, which has `ElementClassTable` create an element,
 * feeds it attributes and hands it back as the expected class; the checks then look at public
 * fields or at the attributes it writes. The parameterized suites keep their rows in small case
 * structs, so a new input form is usually one more row. The remaining tests build trees by hand,
 * because parameter tags, parents and sections depend on where an element sits.
 */
#include "zadavu/model/ModelElement.h"

#include "platform/base/testing/TestNames.h"
#include "zadavu/model/ComponentModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds the element from its tag name, reads the attributes into it and returns it as `Element`.
// The result is null when the table made an object of another class; the base pointer still owns
// the element then and destroys it on return. Passing `ModelElement` itself accepts whatever class
// the table makes.
template <class Element>
std::unique_ptr<Element> readElement(const char* tagName, const Pairs& attributes) {
    model::AttributeList list;
    for (const auto& [name, value] : attributes)
        list.set(name, value);
    std::unique_ptr<ModelElement> element = ElementClassTable::create(tagName);
    element->read(list);
    auto* typed = dynamic_cast<Element*>(element.get());
    if (!typed) return nullptr;
    // Ownership moves only after the cast has succeeded. `typed` points to the same object, so
    // without this release two smart pointers would delete it.
    element.release();
    return std::unique_ptr<Element>(typed);
}

// ---- the element-class table ------------------------------------------------------------------------

TEST(ElementClassTable, RowsAreInTableOrderAndUnknownNamesGetThePlainClass) {
    // The order is part of the check: row i of the table has to carry name i of this list. A row
    // added, removed or moved in the table needs the same change here.
    const char* const expected[] = {"uc:Param",       "uc:Range",      "uc:Data",        "uc:String",
                                    "uc:StringList",  "uc:ParamList",  "uc:Template",    "uc:Component",
                                    "uc:Definitions", "uc:Parameters", "uc:Templates",   "xi:include",
                                    "xi:fallback",    "uc:foreach",    "uc:foreachparam"};
    const auto rows = ElementClassTable::entries();
    // Has to stop the test on a mismatch, since the loop below indexes `expected` by the row count
    // of the table.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].name, expected[i]);
        const auto element = ElementClassTable::create(expected[i]);
        EXPECT_EQ(element->getTagName(), expected[i]) << "an element knows the row that made it";
    }
    // Names are matched as written: another prefix or another case is an unknown name.
    for (const char* unknown : {"Param", "UC:Param", "ucx:Param", "uc:param", "x:include", ""}) {
        const auto element = ElementClassTable::create(unknown);
        // An unknown name still yields an element, so the result can be dereferenced, but its tag
        // name is empty rather than the text that was asked for. Even the empty name takes this
        // path.
        EXPECT_TRUE(element->getTagName().empty()) << unknown;
        EXPECT_EQ(element->as<ParamElement>(), nullptr) << unknown;
    }
}

// The null checks matter as much as the others: a `uc:Range` must not pass as a parameter, nor a
// `uc:Template` as a component. They would catch a row that makes a more specific class than its
// name stands for, which the positive checks alone would let through.
TEST(ElementClassTable, EachRowMakesItsClass) {
    EXPECT_NE(ElementClassTable::create("uc:Param")->as<ParamElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:Range")->as<RangeElement>(), nullptr);
    EXPECT_EQ(ElementClassTable::create("uc:Range")->as<ParamElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:Data")->as<DataElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:String")->as<StringElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:ParamList")->as<ParamListElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:Template")->as<TemplateElement>(), nullptr);
    EXPECT_EQ(ElementClassTable::create("uc:Template")->as<ComponentElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:Component")->as<ComponentElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("xi:include")->as<IncludeElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:foreach")->as<ForeachElement>(), nullptr);
    EXPECT_NE(ElementClassTable::create("uc:foreachparam")->as<ForeachParamElement>(), nullptr);
}

// ---- numbers of ranges and parameters ---------------------------------------------------------------

struct NumberCase {
    const char* what;
    const char* tagName;
    Pairs attributes;
    // Expected values after reading. An attribute that is missing or unreadable leaves 0 for `min`
    // and `mid` and 1.0 for `max`, while `def` takes the value of `min`.
    double min, max, mid, def;
    std::int32_t steps;
    // Bit mask of the attributes that counted as given, kept apart from the values because a value
    // alone cannot tell. `min` written as "#zz" and as "abc" both end as 0, but only the first
    // sets `kMinGiven`.
    std::uint32_t given;
};

class RangeNumbers : public ::testing::TestWithParam<NumberCase> {};

// Serves `uc:Range` and `uc:Param` rows alike, since a parameter can be cast to `RangeElement` and
// carries the same numbers. The comparisons after the null check do not stop the test, so one
// failing row reports each number that is off.
TEST_P(RangeNumbers, ReadAsWritten) {
    const NumberCase& c = GetParam();
    const auto range = readElement<RangeElement>(c.tagName, c.attributes);
    ASSERT_NE(range, nullptr);
    EXPECT_DOUBLE_EQ(range->min, c.min);
    EXPECT_DOUBLE_EQ(range->max, c.max);
    EXPECT_DOUBLE_EQ(range->mid, c.mid);
    EXPECT_DOUBLE_EQ(range->def, c.def);
    EXPECT_EQ(range->steps, c.steps);
    EXPECT_EQ(range->given, c.given);
}

// Short names that keep the masks in the rows below readable.
constexpr std::uint32_t kMin = RangeElement::kMinGiven, kMax = RangeElement::kMaxGiven,
                        kMid = RangeElement::kMidGiven, kDef = RangeElement::kDefGiven,
                        kSteps = RangeElement::kStepsGiven;

// Reading does not order the bounds: "#FF" gives min 255 while max stays 1.0. A `def` copied from
// `min` does not set `kDefGiven`, so min 4 and max 9 give def 4 with only the min and max bits.
// With type int, values are floored, not truncated: -0.5 becomes -1, and the copied `def` is -1
// too, whereas `mid` keeps 2.5. Steps go the other way: 7.9 is truncated to 7, and 1e12 is held at
// 2147483647, the largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    ModelElement, RangeNumbers,
    ::testing::Values(
        NumberCase{"nothing given keeps the defaults", "uc:Range", {}, 0, 1.0, 0, 0, 0, 0},
        NumberCase{"hash FF is 255", "uc:Range", {{"min", "#FF"}}, 255, 1.0, 0, 255, 0, kMin},
        NumberCase{"hash lower case and 0x", "uc:Range", {{"max", "#0x1f"}}, 0, 31, 0, 0, 0, kMax},
        NumberCase{"hash without digits is a given 0",
                   "uc:Range",
                   {{"min", "#zz"}, {"max", "#"}},
                   0,
                   0,
                   0,
                   0,
                   0,
                   kMin | kMax},
        NumberCase{
            "letters only are not given", "uc:Range", {{"min", "abc"}, {"def", "x1"}}, 0, 1.0, 0, 0, 0, 0},
        NumberCase{"leading blanks and trailing text",
                   "uc:Range",
                   {{"min", "  \t-2.5dB"}, {"max", "7 steps"}},
                   -2.5,
                   7,
                   0,
                   -2.5,
                   0,
                   kMin | kMax},
        NumberCase{"empty text is not given", "uc:Range", {{"min", ""}, {"mid", " "}}, 0, 1.0, 0, 0, 0, 0},
        NumberCase{"infinity and not a number are not given",
                   "uc:Range",
                   {{"min", "inf"}, {"max", "nan"}},
                   0,
                   1.0,
                   0,
                   0,
                   0,
                   0},
        NumberCase{"two signs are not a number", "uc:Range", {{"min", "+-3"}}, 0, 1.0, 0, 0, 0, 0},
        NumberCase{
            "def defaults to min", "uc:Range", {{"min", "4"}, {"max", "9"}}, 4, 9, 0, 4, 0, kMin | kMax},
        NumberCase{"def given stays", "uc:Range", {{"min", "4"}, {"def", "6"}}, 4, 1.0, 0, 6, 0, kMin | kDef},
        NumberCase{"steps are truncated",
                   "uc:Range",
                   {{"steps", "7.9"}, {"mid", "0.5"}},
                   0,
                   1.0,
                   0.5,
                   0,
                   7,
                   kSteps | kMid},
        NumberCase{"steps beyond 32 bits are held",
                   "uc:Range",
                   {{"steps", "1e12"}},
                   0,
                   1.0,
                   0,
                   0,
                   2147483647,
                   kSteps},
        NumberCase{"int floors min max and def but not mid",
                   "uc:Param",
                   {{"type", "int"}, {"min", "0.5"}, {"max", "10.9"}, {"def", "3.7"}, {"mid", "2.5"}},
                   0,
                   10,
                   2.5,
                   3,
                   0,
                   kMin | kMax | kMid | kDef},
        NumberCase{"int floors negative values down",
                   "uc:Param",
                   {{"type", "int"}, {"min", "-0.5"}},
                   -1,
                   1,
                   0,
                   -1,
                   0,
                   kMin},
        NumberCase{"float keeps fractions",
                   "uc:Param",
                   {{"type", "float"}, {"min", "0.5"}, {"max", "10.9"}},
                   0.5,
                   10.9,
                   0,
                   0.5,
                   0,
                   kMin | kMax}),
    test::CaseName());

// Loop bounds accept the same hash form as range numbers but end as whole numbers: "2.9" becomes
// 2, and "#1B" is 1 * 16 + 11 = 27. The id is kept as written, including its dollar sign.
TEST(ForeachElement, BoundsAreTruncatedAndUnreadableOnesAreZero) {
    const auto loop =
        readElement<ForeachElement>("uc:foreach", {{"min", "2.9"}, {"max", "#1B"}, {"id", "$i"}});
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->min, 2);
    EXPECT_EQ(loop->max, 27);
    EXPECT_EQ(loop->id, "$i");
    // `min` is unreadable and `max` is missing; both end as 0, so a loop does not share the
    // default max of 1.0 that ranges have.
    const auto bad = readElement<ForeachElement>("uc:foreach", {{"min", "many"}});
    EXPECT_EQ(bad->min, 0);
    EXPECT_EQ(bad->max, 0);
}

// ---- integers, flags, types -------------------------------------------------------------------------

struct TagCase {
    const char* what;
    const char* tag;
    bool given;
    // Compared only when `given` is true; in the other rows the 0 is a filler.
    std::int32_t value;
};

class ParamTagAttribute : public ::testing::TestWithParam<TagCase> {};

// Checks the flag bit apart from the number, because -1 is both a tag that can be given and the
// answer of `getTag` for a parameter without one. Only `kParamTagGiven` tells the two apart.
TEST_P(ParamTagAttribute, CountsOnlyWhenReadable) {
    const TagCase& c = GetParam();
    const auto param = readElement<ParamElement>("uc:Param", {{"tag", c.tag}});
    ASSERT_NE(param, nullptr);
    EXPECT_EQ((param->flags & kParamTagGiven) != 0, c.given);
    if (c.given) {
        EXPECT_EQ(param->tag, c.value);
    }
    // Without a parent list a parameter without a readable tag has none.
    EXPECT_EQ(param->getTag(), c.given ? c.value : -1);
}

// The number is read in 64 bits and its low 32 bits are kept. 4294967297 is 2^32 + 1, so 1
// remains. The twenty nines exceed 64 bits and are held at the largest signed value, whose low 32
// bits are all ones, which reads as -1. Unlike range numbers, tags have no hash form, so "#10"
// counts as not given.
INSTANTIATE_TEST_SUITE_P(
    ModelElement, ParamTagAttribute,
    ::testing::Values(TagCase{"decimal", "12", true, 12},
                      TagCase{"blanks and trailing text", "  33rd", true, 33},
                      TagCase{"negative", "-4", true, -4}, TagCase{"kept in 32 bits", "4294967297", true, 1},
                      TagCase{"beyond 64 bits holds the largest", "99999999999999999999", true, -1},
                      TagCase{"letters", "ten", false, 0}, TagCase{"empty", "", false, 0},
                      TagCase{"hexadecimal is not read", "#10", false, 0}),
    test::CaseName());

struct FlagCase {
    const char* what;
    const char* text;
    // Selects the word table: true for the words of templates and components, false for those of
    // parameters. The same text can give different flags under each.
    bool component;
    std::uint32_t flags;
};

class FlagWords : public ::testing::TestWithParam<FlagCase> {};

// Each text is checked twice, once through `readFlagWords` with the chosen table and once through
// the `flags` attribute of an element, so the function and the elements cannot drift apart
// unnoticed.
TEST_P(FlagWords, AreWholeWordsAtTheirFirstOccurrence) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(readFlagWords(c.text, c.component ? getComponentFlagWords() : getParamFlagWords()), c.flags);
    // Elements read the same words.
    if (c.component) {
        EXPECT_EQ(readElement<TemplateElement>("uc:Template", {{"flags", c.text}})->flags, c.flags);
    } else {
        EXPECT_EQ(readElement<ParamElement>("uc:Param", {{"flags", c.text}})->flags, c.flags);
    }
}

// Only blanks separate words, which is why "readonly\tprivate" sets nothing. The search for a word
// ends at its first occurrence: in "privatex private" that one lies inside a longer word, so the
// whole word after it is not seen. A dash does not end a word either, so "private-params" leaves
// `kParamPrivate` clear. The eight parameter words together fill the low eight bits, 0xFF, and the
// three component words the low three, 0x7.
INSTANTIATE_TEST_SUITE_P(
    ModelElement, FlagWords,
    ::testing::Values(FlagCase{"one word", "storable", false, kParamStorable},
                      FlagCase{"two words", "readonly private", false, kParamReadOnly | kParamPrivate},
                      FlagCase{"every word", "bipolar storable private linkable mutable readonly user1 user2",
                               false, 0xFF},
                      FlagCase{"tab between", "readonly\tprivate", false, 0},
                      FlagCase{"extra letters after", "readonlyx", false, 0},
                      FlagCase{"extra letters before", "xreadonly", false, 0},
                      FlagCase{"blanks around", "  mutable  ", false, kParamMutable},
                      FlagCase{"repeated word", "bipolar bipolar", false, kParamBipolar},
                      FlagCase{"only the first occurrence counts", "privatex private", false, 0},
                      FlagCase{"unknown words are ignored", "loud linkable", false, kParamLinkable},
                      FlagCase{"letter case matters", "Storable", false, 0},
                      FlagCase{"component words", "public mutable private-params", true, 0x7},
                      FlagCase{"component word with dash is not private", "private-params", false, 0},
                      FlagCase{"parameter word is no component word", "storable", true, 0}),
    test::CaseName());

TEST(ModelElement, TypeWordsMatchExactlyAndAnythingElseIsToggle) {
    // The last four rows show how strict the match is: a capital letter, a trailing blank, another
    // spelling and empty text each fall back to toggle instead of failing.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"toggle", kModelToggle}, {"int", kModelInt},       {"list", kModelList},   {"float", kModelFloat},
        {"string", kModelString}, {"alias", kModelAlias},   {"color", kModelColor}, {"Int", kModelToggle},
        {"int ", kModelToggle},   {"colour", kModelToggle}, {"", kModelToggle}};
    for (const auto& [word, type] : cases)
        EXPECT_EQ(readElement<ParamElement>("uc:Param", {{"type", word}})->type, type) << word;
    EXPECT_EQ(writeParamType(kModelColor), "color");
    // Numbers that stand for no type are written as empty text, on either side of the valid range.
    // Reading that text back gives toggle.
    EXPECT_EQ(writeParamType(7), "");
    EXPECT_EQ(writeParamType(-1), "");
}

// ---- text limits ------------------------------------------------------------------------------------

TEST(ModelElement, TextsAreCutToTheirFieldsWithoutSplittingACharacter) {
    // Longer than both limits tested with it, 63 and 31 bytes, so each field has to be cut.
    const std::string seventy(70, 'a');
    const auto param = readElement<ParamElement>(
        "uc:Param", {{"id", seventy}, {"short", seventy}, {"range", seventy}, {"name", seventy}});
    // The attribute names and field names differ here: `name` fills `title` and `short` fills
    // `shortTitle`.
    EXPECT_EQ(param->id, std::string(63, 'a'));
    EXPECT_EQ(param->title, std::string(63, 'a'));
    EXPECT_EQ(param->shortTitle, std::string(31, 'a'));
    EXPECT_EQ(param->range, std::string(31, 'a'));

    // "é" takes bytes 62 and 63: it does not fit in 63 bytes and is left out whole.
    const std::string across = std::string(62, 'b') + "\xC3\xA9" + "tail";
    // 62 single bytes plus a two-byte character make 64, one more than the field holds. The cut
    // falls back to 62 bytes, since keeping the first byte of the character alone would leave
    // broken UTF-8.
    EXPECT_EQ(readElement<ModelElement>("uc:Definitions", {{"id", across}})->id, std::string(62, 'b'));
    // A three-byte character ending exactly at byte 63 stays.
    const std::string fits = std::string(60, 'c') + "\xE2\x82\xAC" + "more";
    // 60 + 3 = 63 bytes, so the character just fits and only "more" is dropped. Together with the
    // case above this catches a cut that is off by one in either direction.
    EXPECT_EQ(ModelText::cut(fits, 63), std::string(60, 'c') + "\xE2\x82\xAC");

    // Exceeds the largest limit checked below, 255 bytes. Each field has its own limit, and as the
    // text is plain ASCII the sizes are exact, with no character to leave out at the end.
    const std::string long300(300, 'h');
    EXPECT_EQ(readElement<StringElement>("uc:String", {{"text", long300}})->text.size(), 127u);
    EXPECT_EQ(readElement<IncludeElement>("xi:include", {{"href", long300}})->href.size(), 255u);
    EXPECT_EQ(readElement<DataElement>("uc:Data", {{"type", long300}})->type.size(), 31u);
}

// ---- parameter tags ---------------------------------------------------------------------------------

TEST(ParamElement, TagIsExplicitElsePositionPlusStartTag) {
    model::AttributeList listAttributes{{"starttag", "100"}, {"id", "List"}};
    std::unique_ptr<ModelElement> list = ElementClassTable::create("uc:ParamList");
    list->read(listAttributes);
    // The list owns the child and `appendChild` returns a reference to it. The test uses these
    // references after further appends, so adding children must not move the earlier ones in
    // memory.
    auto& first = list->appendChild(ElementClassTable::create("uc:Param"));
    list->appendChild(ElementClassTable::create("unknown")); // counts as a position too
    auto& third = list->appendChild(ElementClassTable::create("uc:Param"));
    auto& explicitTag = list->appendChild(ElementClassTable::create("uc:Param"));
    // Read after the element has joined the list: a tag given at that point still takes precedence
    // over the position.
    explicitTag.read(model::AttributeList{{"tag", "7"}});
    EXPECT_EQ(first.as<ParamElement>()->getTag(), 100);
    EXPECT_EQ(third.as<ParamElement>()->getTag(), 102);
    EXPECT_EQ(explicitTag.as<ParamElement>()->getTag(), 7);

    // Under anything but a parameter list there is no position.
    std::unique_ptr<ModelElement> component = ElementClassTable::create("uc:Component");
    // A component gives its children no start tag to count from, so the answer is -1, the same as
    // for a parameter without any parent.
    auto& loose = component->appendChild(ElementClassTable::create("uc:Param"));
    EXPECT_EQ(loose.as<ParamElement>()->getTag(), -1);
}

// ---- writing ----------------------------------------------------------------------------------------

struct WriteCase {
    const char* what;
    const char* tagName;
    Pairs read;
    // The expected output as an ordered sequence, so a change in the writing order fails the test
    // even when the values are right.
    Pairs written;
};

class ElementWrite : public ::testing::TestWithParam<WriteCase> {};

// The second pass shows that writing is stable: reading the written attributes and writing them
// again must give the identical list. It covers only what is written, so attributes dropped in the
// first pass are absent from both lists.
TEST_P(ElementWrite, PutsTheAttributesInOrderAndReadsBackTheSame) {
    const WriteCase& c = GetParam();
    const auto element = readElement<ModelElement>(c.tagName, c.read);
    model::AttributeList written;
    element->write(written);
    EXPECT_EQ(written.entries(), c.written);

    // What was written reads back to the same values.
    const auto again = readElement<ModelElement>(c.tagName, written.entries());
    model::AttributeList rewritten;
    again->write(rewritten);
    EXPECT_EQ(rewritten.entries(), c.written);
}

// Whatever order the attributes were read in, `id` comes last in each row, and attributes an
// element does not know, such as "other", are dropped. Numbers are normalized: "#10" becomes
// "16.000000" in a range and "#20" becomes "32" in a loop. Flag words come out in table order, so
// "user2 readonly bipolar storable" turns into "bipolar storable readonly user2". A parameter
// leaves out `short` and `tag`. A template writes its empty texts but omits a storage tag of 0. A
// component puts its own attributes before those it has in common with a template.
INSTANTIATE_TEST_SUITE_P(
    ModelElement, ElementWrite,
    ::testing::Values(
        WriteCase{"plain element", "uc:StringList", {{"id", "Modes"}, {"other", "x"}}, {{"id", "Modes"}}},
        WriteCase{"range numbers always",
                  "uc:Range",
                  {{"id", "Volume"}, {"max", "#10"}, {"units", "gain.db"}, {"curve", "fader"}},
                  {{"min", "0.000000"},
                   {"max", "16.000000"},
                   {"mid", "0.000000"},
                   {"def", "0.000000"},
                   {"steps", "0"},
                   {"units", "gain.db"},
                   {"curve", "fader"},
                   {"id", "Volume"}}},
        WriteCase{"parameter without short and tag",
                  "uc:Param",
                  {{"name", "Volume"},
                   {"short", "Vol"},
                   {"type", "float"},
                   {"range", "Volume"},
                   {"classname", "FancyParam"},
                   {"id", "volume"},
                   {"min", "-1.5"},
                   {"max", "2"},
                   {"mid", "0.25"},
                   {"def", "1"},
                   {"steps", "10"},
                   {"units", "gain"},
                   {"curve", "linear"},
                   {"flags", "user2 readonly bipolar storable"},
                   {"tag", "10"}},
                  {{"name", "Volume"},
                   {"type", "float"},
                   {"flags", "bipolar storable readonly user2"},
                   {"range", "Volume"},
                   {"classname", "FancyParam"},
                   {"min", "-1.500000"},
                   {"max", "2.000000"},
                   {"mid", "0.250000"},
                   {"def", "1.000000"},
                   {"steps", "10"},
                   {"units", "gain"},
                   {"curve", "linear"},
                   {"id", "volume"}}},
        WriteCase{"data",
                  "uc:Data",
                  {{"id", "info"}, {"type", "application/json"}},
                  {{"type", "application/json"}, {"id", "info"}}},
        WriteCase{"string", "uc:String", {{"text", "Off"}, {"id", "s0"}}, {{"text", "Off"}, {"id", "s0"}}},
        WriteCase{"parameter list",
                  "uc:ParamList",
                  {{"id", "MixFxFolder"}, {"inherit", "DeviceFolder"}, {"starttag", "150"}},
                  {{"inherit", "DeviceFolder"}, {"mixin", ""}, {"starttag", "150"}, {"id", "MixFxFolder"}}},
        WriteCase{"template with storage tag",
                  "uc:Template",
                  {{"id", "Channel"},
                   {"inherit", "Base"},
                   {"paramlist", "Channel"},
                   {"classname", "DAWChannel"},
                   {"classfallback", "Fallback"},
                   {"classdata", "info"},
                   {"flags", "mutable public"},
                   {"storagetag", "5"}},
                  {{"inherit", "Base"},
                   {"paramlist", "Channel"},
                   {"classname", "DAWChannel"},
                   {"classfallback", "Fallback"},
                   {"classdata", "info"},
                   {"flags", "public mutable"},
                   {"storagetag", "5"},
                   {"id", "Channel"}}},
        WriteCase{"template without storage tag",
                  "uc:Template",
                  {{"id", "T"}, {"storagetag", "0"}},
                  {{"inherit", ""},
                   {"paramlist", ""},
                   {"classname", ""},
                   {"classfallback", ""},
                   {"classdata", ""},
                   {"flags", ""},
                   {"id", "T"}}},
        WriteCase{"component",
                  "uc:Component",
                  {{"id", "c$i"},
                   {"template", "Strip"},
                   {"name", "Strip"},
                   {"group", "g"},
                   {"condition", "remote"},
                   {"flags", "private-params"}},
                  {{"template", "Strip"},
                   {"name", "Strip"},
                   {"group", "g"},
                   {"condition", "remote"},
                   {"inherit", ""},
                   {"paramlist", ""},
                   {"classname", ""},
                   {"classfallback", ""},
                   {"classdata", ""},
                   {"flags", "private-params"},
                   {"id", "c$i"}}},
        WriteCase{"include",
                  "xi:include",
                  {{"id", "x"}, {"href", "more.xml"}},
                  {{"href", "more.xml"}, {"id", "x"}}},
        WriteCase{"loop",
                  "uc:foreach",
                  {{"id", "$i"}, {"min", "1"}, {"max", "#20"}},
                  {{"min", "1"}, {"max", "32"}, {"id", "$i"}}},
        WriteCase{"parameter loop",
                  "uc:foreachparam",
                  {{"id", "$p"}, {"component", "a/b"}, {"name", "$n"}, {"flags", "user1"}},
                  {{"component", "a/b"}, {"name", "$n"}, {"flags", "user1"}, {"id", "$p"}}}),
    test::CaseName());

// The root is constructed directly, as its tag name `uc:ComponentModel` has no row in the
// element-class table. The attributes are read in another order than the expected one, which shows
// that the order comes from the writer and not from the input.
TEST(ModelDocument, RootWritesNamespaceLocalizationAndId) {
    ModelDocument document;
    document.read(model::AttributeList{{"id", "m"}, {"localization", "Loc"}, {"namespace", "A:B"}});
    model::AttributeList written;
    document.write(written);
    const Pairs expected{{"namespace", "A:B"}, {"localization", "Loc"}, {"id", "m"}};
    EXPECT_EQ(written.entries(), expected);
    EXPECT_EQ(document.getTagName(), "uc:ComponentModel");
}

// Follows one tree through creating, moving and searching. The comparisons use addresses rather
// than contents, because the point is that the same node stays in use and that its parent link
// matches the place where it now hangs.
TEST(ModelElement, TreeOperationsKeepParentsRight) {
    ModelDocument document;
    // The first call creates the section and later calls return the same element, so a reference
    // to it can be held while the document grows.
    ModelElement& definitions = document.getSection("uc:Definitions");
    EXPECT_EQ(&document.getSection("uc:Definitions"), &definitions) << "made once";
    ModelElement& range = definitions.appendChild(ElementClassTable::create("uc:Range"));
    EXPECT_EQ(range.getParent(), &definitions);
    EXPECT_EQ(&range.getRoot(), &document);
    EXPECT_EQ(range.getDocument(), &document);

    // Stands alone, outside the document, and acts as the second tree whose children are handed
    // over.
    auto other = ElementClassTable::create("uc:Definitions");
    ModelElement& moved = other->appendChild(ElementClassTable::create("uc:Data"));
    // Moves the nodes instead of copying them: `moved` stays valid and now belongs to
    // `definitions`, while `other` lives on without children. Moved children go behind the
    // existing ones, so the data element changes from position 0 in `other` to position 1 after
    // the range.
    definitions.moveChildrenFrom(*other);
    EXPECT_EQ(other->countChildren(), 0u);
    // Must stop the test if the count is wrong, because the next line asks for child 1.
    ASSERT_EQ(definitions.countChildren(), 2u);
    EXPECT_EQ(definitions.getChild(1), &moved);
    EXPECT_EQ(moved.getParent(), &definitions);
    EXPECT_EQ(moved.getIndexInParent(), 1);
    EXPECT_EQ(definitions.findChild("uc:Data"), &moved);
    // Without the second argument a search that finds nothing returns null and leaves the tree as
    // it was. With true, the next call creates the missing child from its tag name and adds it,
    // which raises the count from 2 to 3.
    EXPECT_EQ(definitions.findChild("uc:String"), nullptr);
    ModelElement* made = definitions.findChild("uc:String", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTagName(), "uc:String");
    EXPECT_EQ(definitions.countChildren(), 3u);
}

} // namespace
} // namespace tz
