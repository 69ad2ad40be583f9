// The walk of the builders over small documents: loops and their variables, transparent elements, template
// chains, parameter loops and their search, missing templates, data, and builds nested in builds.
#include "zadavu/builder/UniversalComponentBuilder.h"

#include "foundation/objects/attributes/Attributes.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/core/UniversalComponent.h"
#include "zadavu/core/ZadavuComponent.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// One document and what building it must give. Every row is built twice, with the loops' contents
// made at once and with them deferred, so the expected tree and debug text must hold for both.
struct ExpansionCase {
    const char* what;
    std::string templates;  // the content of "uc:Templates"
    const char* templateId; // what is built
    bool built;             // buildFromTemplate's answer
    std::string tree;       // describeChildren of the root afterwards
    std::string debug;      // the debug output, exactly
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ExpansionCase. Without it a failing test would print the row as raw bytes.
void PrintTo(const ExpansionCase& entry, std::ostream* out) { *out << entry.what; }

/** Parameter lists the cases loop over: a (storable), b (linkable), c (storable linkable), d (none). */
const char* const kParameters = R"(
  <uc:Parameters>
    <uc:ParamList id="L">
      <uc:Param id="a" name="Alpha" flags="storable"/>
      <uc:Param id="b" name="Beta" flags="linkable"/>
      <uc:Param id="c" name="Gamma" flags="storable linkable"/>
      <uc:Param id="d" name="Delta"/>
    </uc:ParamList>
  </uc:Parameters>)";

// Writes one uc:foreach element. Both bounds are inclusive, and the body goes in as it is, so
// calls can be nested to make loops within loops. The id is the exact text to be replaced; the "$"
// is a habit of these documents and not a need, as the row with the id "x" shows.
std::string loopOf(const char* id, int min, int max, const std::string& body) {
    return "<uc:foreach id=\"" + std::string(id) + "\" min=\"" + std::to_string(min) + "\" max=\"" +
           std::to_string(max) + "\">" + body + "</uc:foreach>";
}

// The expected tree of a flat loop, both ends included: numbered("c", 0, 2) gives "c0,c1,c2", and
// a from above to gives an empty text.
std::string numbered(const char* prefix, int from, int to) {
    std::string text;
    // The separator goes before each entry but the first. Wrapping the prefix in std::string makes
    // the plus signs join texts; two plain character pointers could not be added.
    for (int i = from; i <= to; ++i)
        text += (text.empty() ? "" : ",") + std::string(prefix) + std::to_string(i);
    return text;
}

// Expected trees are in describeChildren's form. Where an inner loop reuses "$i", the outer value
// must come back: pass 1 makes o1 and i7, pass 2 makes o2 and i7. Variables are replaced as plain
// text, so "x" with the value 1 turns "box" into "bo1". Flags of a parameter loop match when one
// bit is shared: of a (storable), b (linkable), c (both) and d (none), "linkable" takes b and c,
// while "storable linkable" takes a, b and c but not d. A loop without flags takes the four of
// them.
const ExpansionCase kExpansionCases[] = {
    {"LoopOverTwentyEightComponents",
     R"(<uc:Template id="T">)" + loopOf("$i", 0, 27, R"(<uc:Component id="c$i"/>)") + "</uc:Template>", "T",
     true, numbered("c", 0, 27), ""},
    {"LoopWithMinAboveMaxBuildsNothing",
     R"(<uc:Template id="T">)" + loopOf("$i", 3, 2, R"(<uc:Component id="c$i"/>)") + "</uc:Template>", "T",
     true, "", ""},
    {"LoopWithMinEqualToMaxBuildsOnce",
     R"(<uc:Template id="T">)" + loopOf("$i", 5, 5, R"(<uc:Component id="c$i"/>)") + "</uc:Template>", "T",
     true, "c5", ""},
    {"NestedLoopsSubstituteBothVariables",
     R"(<uc:Template id="T">)" + loopOf("$i", 1, 2, loopOf("$j", 1, 2, R"(<uc:Component id="a$i-b$j"/>)")) +
         "</uc:Template>",
     "T", true, "a1-b1,a1-b2,a2-b1,a2-b2", ""},
    {"InnerLoopOfTheSameNameWinsInsideItsBody",
     R"(<uc:Template id="T">)" +
         loopOf("$i", 1, 2,
                R"(<uc:Component id="o$i"/>)" + loopOf("$i", 7, 7, R"(<uc:Component id="i$i"/>)")) +
         "</uc:Template>",
     "T", true, "o1,i7,o2,i7", ""},
    {"VariableInsideALongerWordIsReplacedToo",
     R"(<uc:Template id="T">)" + loopOf("x", 1, 1, R"(<uc:Component id="box"/>)") + "</uc:Template>", "T",
     true, "bo1", ""},
    {"SlashInAnIdBecomesADot", R"(<uc:Template id="T"><uc:Component id="a/b"/></uc:Template>)", "T", true,
     "a.b", ""},
    {"SlashMadeByAVariableBecomesADotToo",
     R"(<uc:Template id="T">)" + loopOf("$i", 1, 1, R"(<uc:Component id="$i/x"/>)") + "</uc:Template>", "T",
     true, "1.x", ""},
    {"UnknownElementsAreTransparent",
     R"(<uc:Template id="T"><uc:Group><uc:Component id="a"/><uc:Other><uc:Component id="b"/></uc:Other></uc:Group></uc:Template>)",
     "T", true, "a,b", ""},
    {"TopLevelTemplateChainBuildsTheMostBasicFirst",
     R"(<uc:Template id="Base"><uc:Component id="x"/></uc:Template>
        <uc:Template id="Derived" inherit="Base"><uc:Component id="y"/></uc:Template>)",
     "Derived", true, "x,y", ""},
    {"ComponentTemplateChainThenItsOwnChildren",
     R"(<uc:Template id="Base"><uc:Component id="x"/></uc:Template>
        <uc:Template id="Derived" inherit="Base"><uc:Component id="y"/></uc:Template>
        <uc:Template id="T"><uc:Component id="c" template="Derived"><uc:Component id="z"/></uc:Component></uc:Template>)",
     "T", true, "c(x,y,z)", ""},
    {"MissingTopLevelTemplateIsReported", R"(<uc:Template id="T"/>)", "Nope", false, "",
     "UC Component template not found: Nope\n"},
    {"MissingComponentTemplateKeepsTheOwnChildren",
     R"(<uc:Template id="T"><uc:Component id="c" template="Nope"><uc:Component id="z"/></uc:Component></uc:Template>)",
     "T", true, "c(z)", "UC Component Template not found: Nope\n"},
    {"TemplateUsedInsideItselfEndsThere",
     R"(<uc:Template id="T"><uc:Component id="c" template="T"/><uc:Component id="d"/></uc:Template>)", "T",
     true, "c,d", "UC Component Template used inside itself: T\n"},
    {"ParameterLoopOverAllParameters",
     R"(<uc:Template id="T"><uc:Component id="src" paramlist="L"/>
          <uc:foreachparam id="$p" name="$t" component="src"><uc:Component id="p-$p"/></uc:foreachparam></uc:Template>)",
     "T", true, "src,p-a,p-b,p-c,p-d", ""},
    {"ParameterLoopTakesParametersSharingAFlagBit",
     R"(<uc:Template id="T"><uc:Component id="src" paramlist="L"/>
          <uc:foreachparam id="$p" name="$t" component="src" flags="linkable"><uc:Component id="p-$p"/></uc:foreachparam></uc:Template>)",
     "T", true, "src,p-b,p-c", ""},
    {"ParameterLoopWithTwoFlagsTakesEitherBit",
     R"(<uc:Template id="T"><uc:Component id="src" paramlist="L"/>
          <uc:foreachparam id="$p" name="$t" component="src" flags="storable linkable"><uc:Component id="p-$p"/></uc:foreachparam></uc:Template>)",
     "T", true, "src,p-a,p-b,p-c", ""},
    {"ParameterLoopSearchStartsAtTheBuiltTemplate",
     R"(<uc:Template id="T"><uc:Component id="outer"><uc:Component id="src" paramlist="L"/>
          <uc:foreachparam id="$p" name="$t" component="outer/src" flags="storable"><uc:Component id="p$p"/></uc:foreachparam>
        </uc:Component></uc:Template>)",
     "T", true, "outer(src,pa,pc)", ""},
    {"ParameterLoopInsideAComponentTemplateSearchesTheBuiltTemplate",
     R"(<uc:Template id="Inner"><uc:foreachparam id="$p" component="src"><uc:Component id="q$p"/></uc:foreachparam></uc:Template>
        <uc:Template id="T"><uc:Component id="src" paramlist="L"/><uc:Component id="host" template="Inner"/></uc:Template>)",
     "T", true, "src,host(qa,qb,qc,qd)", ""},
    {"ParameterLoopWithAMissingSegmentBuildsNothing",
     R"(<uc:Template id="T"><uc:Component id="src" paramlist="L"/>
          <uc:foreachparam id="$p" component="src/nothing"><uc:Component id="p$p"/></uc:foreachparam></uc:Template>)",
     "T", true, "src", ""},
    {"ParameterLoopSearchEntersTheTemplateAComponentNames",
     R"(<uc:Template id="Inner"><uc:Component id="src" paramlist="L"/></uc:Template>
        <uc:Template id="T"><uc:Component id="host" template="Inner"/>
          <uc:foreachparam id="$p" component="host/src" flags="linkable"><uc:Component id="q$p"/></uc:foreachparam></uc:Template>)",
     "T", true, "host(src),qb,qc", ""},
    {"ParameterLoopSearchThroughATemplateNamingItselfEnds",
     R"(<uc:Template id="X"><uc:Component id="y" template="X"/></uc:Template>
        <uc:Template id="T"><uc:Component id="host" template="X"/>
          <uc:foreachparam id="$p" component="nothing"><uc:Component id="q$p"/></uc:foreachparam></uc:Template>)",
     "T", true, "host(y)", "UC Component Template used inside itself: X\n"},
    {"ParameterLoopPathTakesLoopVariables",
     R"(<uc:Template id="T"><uc:Component id="src1" paramlist="L"/>)" +
         loopOf(
             "$i", 1, 1,
             R"(<uc:foreachparam id="$p" component="src$i" flags="storable"><uc:Component id="r$p"/></uc:foreachparam>)") +
         "</uc:Template>",
     "T", true, "src1,ra,rc", ""},
};

// Empty on purpose: it gives the two tests below a common suite name and the row as their
// parameter.
class BuilderExpansion : public ::testing::TestWithParam<ExpansionCase> {};

// Builds the case's document, its loops' contents deferred or not, and checks what every caller sees.
void expectTheCasesTree(const ExpansionCase& entry, bool deferLoopContents) {
    test::ModelOnDisk files;
    // The parameter lists are put before the templates in every document, so a row can name the
    // list "L" without defining it. ASSERT macros return from the function they stand in, which is
    // why this helper must return void.
    ASSERT_TRUE(
        files.load(std::string(kParameters) + "<uc:Templates>" + entry.templates + "</uc:Templates>"));
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    // Has to be set before the build, since it decides whether the loops' components get their
    // contents during the build or when they are first reached.
    builder->setDeferLoopContents(deferLoopContents);
    ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
    // Declared after the load, so that the exact comparison below is about the build and the walk
    // of the tree.
    DebugCapture debug;
    // The last argument is the class for elements that name none. The rows name no class, so their
    // components are UniversalComponents.
    EXPECT_EQ(builder->buildFromTemplate(*root, entry.templateId, &UniversalComponent::typeInfo),
              entry.built);
    EXPECT_EQ(test::describeChildren(*root), entry.tree); // reaches, so builds, everything
    // Must come after the walk above: in the deferred run, components made by loops may still be
    // waiting until describeChildren asks for their children.
    EXPECT_EQ(test::countWaitingComponents(*root), 0);
    // Compared after the walk as well, because contents built late can add their messages only
    // then.
    EXPECT_EQ(debug.output(), entry.debug);
    // A loop has to take its variable away when it ends; one left behind would be replaced in the
    // texts of the next build on this builder.
    EXPECT_TRUE(builder->getVariables().empty());
}

TEST_P(BuilderExpansion, BuildsTheTreeOfTheDocument) { expectTheCasesTree(GetParam(), false); }

// Uses the same expected values as the eager run: a caller who walks the tree must not be able to
// tell that contents were deferred.
TEST_P(BuilderExpansion, BuildsTheSameTreeWithTheLoopsContentsDeferred) {
    expectTheCasesTree(GetParam(), true);
}

// Each row of the table becomes one instance of both tests, so a new row needs no further code
// here.
INSTANTIATE_TEST_SUITE_P(Documents, BuilderExpansion, ::testing::ValuesIn(kExpansionCases), test::CaseName());

// collectConditions must give the same list for a tree whose loop contents still wait as for one
// built in full, and must leave the waiting components waiting.
TEST(BuilderDeferredConditions, AreTheBuiltTreesInTreeOrderWithoutBuildingAnything) {
    test::ModelOnDisk files;
    // The document mixes the ways a condition can be reached: from a component itself, from the
    // template it names ("c"), from its own children ("d") and from a parameter loop ("e"). Two
    // conditions must stay out: "z" is in a loop from 2 to 1, and "y" is in a parameter loop over
    // "deep", which has no parameter list. Neither loop has a pass.
    ASSERT_TRUE(files.load(std::string(kParameters) + R"(<uc:Templates>
      <uc:Template id="Inner"><uc:Component id="i" condition="c"/></uc:Template>
      <uc:Template id="T">
        <uc:Component id="top" condition="a" paramlist="L">)" +
                           loopOf("$i", 1, 3,
                                  R"(<uc:Component id="x$i" condition="b" template="Inner">
                                       <uc:Component id="deep" condition="d"/></uc:Component>)") +
                           loopOf("$j", 2, 1, R"(<uc:Component id="never" condition="z"/>)") +
                           loopOf("$k", 1, 1,
                                  R"(<uc:Component id="k$k"><uc:foreachparam id="$p" component="top"
                                       name="$n"><uc:Component id="p$p" condition="e"/></uc:foreachparam>
                                     <uc:foreachparam id="$q" component="deep" name="$n">
                                       <uc:Component id="q$q" condition="y"/></uc:foreachparam>
                                     </uc:Component>)") +
                           R"(</uc:Component>)" +
                           loopOf("$m", 1, 2, R"(<uc:Component id="y$m" condition="a"/>)") +
                           R"(</uc:Template></uc:Templates>)"));
    // Each call makes its own builder and root from the shared model, so the eager run cannot have
    // built anything the deferred run then finds ready.
    const auto conditionsOf = [&files](bool deferred, std::int64_t* waiting) {
        ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
        builder->setDeferLoopContents(deferred);
        ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
        EXPECT_TRUE(builder->buildFromTemplate(*root, "T", &UniversalComponent::typeInfo));
        // Taken before collecting, to be compared with the count afterwards. Counting walks built
        // components and so does not disturb the result.
        const std::int64_t before = test::countWaitingComponents(*root);
        std::vector<MutableCString> conditions;
        root->collectConditions(conditions);
        EXPECT_EQ(test::countWaitingComponents(*root), before) << "collecting built something";
        // The eager call passes null, as it has no use for the count.
        if (waiting) *waiting = before;
        std::string text;
        // A comma follows each condition, the last one too, which is why the expected text ends in
        // one.
        for (const MutableCString& condition : conditions)
            text += std::string(condition.str()) + ",";
        return text;
    };
    std::int64_t waiting = 0;
    const std::string eager = conditionsOf(false, nullptr);
    EXPECT_EQ(conditionsOf(true, &waiting), eager);
    // One waiting component per pass of the loops directly in "top" and in the template: x1 to x3,
    // k1, and y1 and y2. What lies inside them is not counted, as countWaitingComponents stops at
    // a component that waits. "top" is outside any loop and is built at once.
    EXPECT_EQ(waiting, 3 + 1 + 2);
    EXPECT_EQ(eager, "a,b,c,d,e,"); // no loop without passes adds its own
}

// ---- the bound of one build -----------------------------------------------------------------------------

struct BoundCase {
    const char* what;
    std::string templateBody;
};

// Runs templates that ask for far more than one build may make. The two rows reach the bound in
// different ways, one by components and one by passes alone.
class BuilderBound : public ::testing::TestWithParam<BoundCase> {};

// Reaching the bound is not a failure: the build answers true, keeps what it has made and says
// through wasCutShort that the rest is missing.
TEST_P(BuilderBound, StopsAtTheBoundWithOneWarningAndTheNextBuildStartsAfresh) {
    test::ModelOnDisk files;
    // Both templates are in one model so that the same builder can build the small one straight
    // after the huge one.
    ASSERT_TRUE(files.load(R"(<uc:Templates><uc:Template id="Huge">)" + GetParam().templateBody +
                           R"(</uc:Template><uc:Template id="Small"><uc:Component id="one"/></uc:Template>
                           </uc:Templates>)"));
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
    DebugCapture debug;
    EXPECT_TRUE(builder->buildFromTemplate(*root, "Huge", &UniversalComponent::typeInfo));
    EXPECT_TRUE(builder->wasCutShort());
    // Loops are transparent, so their components land directly in root. Passes use up steps too,
    // so fewer components than the bound are to be expected, and the row with empty loops makes
    // none.
    EXPECT_LE(root->countChildren(), ComponentBuilder::kMaxBuildSteps);
    // Comparing the whole output also proves that the warning comes once, and not again for each
    // loop or pass that is then skipped.
    EXPECT_EQ(debug.output(),
              "### Warning: UC Component Template \"Huge\" builds more than 200000 components "
              "and loop passes; the rest is skipped\n");
    // The cut can happen three loops deep, with $a, $b and $c set; each of them must still be
    // removed on the way out.
    EXPECT_TRUE(builder->getVariables().empty());

    // A new root but the same builder: the step count and the cut-short mark belong to one build
    // and must start again, or this small template would be skipped.
    ObjectRef<UniversalComponent> other = makeRef<UniversalComponent>();
    EXPECT_TRUE(builder->buildFromTemplate(*other, "Small", &UniversalComponent::typeInfo));
    EXPECT_FALSE(builder->wasCutShort());
    EXPECT_EQ(test::describeChildren(*other), "one");
}

// The first row asks for 100 * 100 * 100 = 1000000 components, five times the bound of 200000. The
// second has 2000000001 passes that make nothing, so it would run on for very long if passes were
// not counted. Its upper limit still fits a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Builds, BuilderBound,
    ::testing::Values(BoundCase{"three nested loops of a hundred make a million components",
                                loopOf("$a", 1, 100,
                                       loopOf("$b", 1, 100,
                                              loopOf("$c", 1, 100, R"(<uc:Component id="c$a-$b-$c"/>)")))},
                      BoundCase{"a loop of billions of empty passes", loopOf("$i", 0, 2000000000, "")}),
    test::CaseName());

// ---- texts and component state --------------------------------------------------------------------------

class BuilderTexts : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so root and builder let go of their objects before
    // the model and its folder do.
    test::ModelOnDisk files;
    ObjectRef<UniversalComponentBuilder> builder;
    ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();

    // Loads the templates together with the parameter lists and builds the one with the given id
    // into root. The builder is kept as a member so that tests can question it or build again
    // afterwards.
    void build(const std::string& templates, const char* id = "T") {
        ASSERT_TRUE(files.load(std::string(kParameters) + "<uc:Templates>" + templates + "</uc:Templates>"));
        builder = makeRef<UniversalComponentBuilder>(files.model);
        ASSERT_TRUE(builder->buildFromTemplate(*root, id, &UniversalComponent::typeInfo));
    }
    // The index must be that of an existing child of class UniversalComponent, since the result of
    // the cast is dereferenced without a check.
    UniversalComponent& child(std::int32_t index) const {
        return *UniversalComponent::castFrom(root->getChild(index));
    }
};

// "storable" picks a and c, and $i is 2, so the ids become p2a and p2c. The title "$t #$i" takes
// the parameter's name and the number, giving "Alpha #2", while the group keeps "$i" as text.
TEST_F(BuilderTexts, TitlesTakeVariablesGroupsStayAsWritten) {
    build(R"(<uc:Template id="T"><uc:Component id="src" paramlist="L"/>)" +
          loopOf("$i", 2, 2,
                 R"(<uc:foreachparam id="$p" name="$t" component="src" flags="storable">
                      <uc:Component id="p$i$p" name="$t #$i" group="g$i"/></uc:foreachparam>)") +
          "</uc:Template>");
    // An ASSERT, since the lines below reach for children 1 and 2 and need them to exist.
    ASSERT_EQ(test::childNames(*root), (std::vector<std::string>{"src", "p2a", "p2c"}));
    EXPECT_EQ(child(1).getTitle().toUTF8(), "Alpha #2");
    EXPECT_EQ(child(2).getTitle().toUTF8(), "Gamma #2");
    EXPECT_EQ(child(1).getGroup().toUTF8(), "g$i");
}

// The second component has none of the three attributes and so shows the defaults: not mutable,
// tag 0 and an empty condition. Its count of 4 is the length of list "L".
TEST_F(BuilderTexts, ComponentsTakeMutableFlagStorageTagAndCondition) {
    build(R"(<uc:Template id="T">
               <uc:Component id="m" flags="mutable" storagetag="7" condition="surround"/>
               <uc:Component id="p" paramlist="L"/></uc:Template>)");
    EXPECT_TRUE(child(0).isMutable());
    EXPECT_EQ(child(0).getStorageTag(), 7);
    EXPECT_STREQ(child(0).getCondition().str(), "surround");
    EXPECT_FALSE(child(1).isMutable());
    EXPECT_EQ(child(1).getStorageTag(), 0);
    EXPECT_STREQ(child(1).getCondition().str(), "");
    EXPECT_EQ(child(1).parameterCount(), 4);
}

// The template element stands for the component that is built into, so its list goes to root and
// is not passed down to "c".
TEST_F(BuilderTexts, TopLevelParameterListGoesToTheParent) {
    build(R"(<uc:Template id="T" paramlist="L"><uc:Component id="c"/></uc:Template>)");
    EXPECT_EQ(root->parameterCount(), 4);
    EXPECT_EQ(child(0).parameterCount(), 0);
}

// The loop makes "panner" twice from one element whose id has no variable in it. Both components
// should hold the same characters in memory, not two equal copies.
TEST_F(BuilderTexts, ComponentsOfOneElementShareTheirNameText) {
    build(R"(<uc:Template id="T">)" +
          loopOf("$i", 1, 2, R"(<uc:Component id="slot$i"><uc:Component id="panner"/></uc:Component>)") +
          "</uc:Template>");
    const IObjectNode& first = *child(0).getChild(0);
    const IObjectNode& second = *child(1).getChild(0);
    EXPECT_EQ(first.getName().toUTF8(), "panner");
    // EXPECT_EQ on pointers compares addresses, which is the point here; the line above has
    // already checked the text itself.
    EXPECT_EQ(first.getName().getCharacters(), second.getName().getCharacters());
}

TEST_F(BuilderTexts, EqualNamesMadeByLoopsShareTheirText) {
    // "ch1" of two channel groups: one text, though a loop variable makes each.
    const std::string group = loopOf("$i", 1, 2, R"(<uc:Component id="ch$i"/>)");
    // The loop is written out twice, so the two "ch1" come from different elements. Sharing by
    // element alone would not be enough to pass.
    build(R"(<uc:Template id="T"><uc:Component id="input">)" + group +
          R"(</uc:Component><uc:Component id="output">)" + group + "</uc:Component></uc:Template>");
    const IObjectNode& input = *child(0).getChild(0);
    const IObjectNode& output = *child(1).getChild(0);
    EXPECT_EQ(input.getName().toUTF8(), "ch1");
    EXPECT_EQ(output.getName().toUTF8(), "ch1");
    EXPECT_EQ(input.getName().getCharacters(), output.getName().getCharacters());
    // The second pass must get its own name: shared texts go by the finished name, not by the
    // element's "ch$i".
    EXPECT_EQ(child(0).getChild(1)->getName().toUTF8(), "ch2");
}

TEST_F(BuilderTexts, ALoopReadsTheParametersOfItsElementOncePerBuild) {
    // Fifty components come from one element and one from another, 51 in all, each with the four
    // parameters of "L".
    build(R"(<uc:Template id="T">)" + loopOf("$i", 1, 50, R"(<uc:Component id="c$i" paramlist="L"/>)") +
          R"(<uc:Component id="other" paramlist="L"/></uc:Template>)");
    ASSERT_EQ(root->countChildren(), 51);
    for (std::int32_t i = 0; i < 51; ++i)
        EXPECT_EQ(child(i).parameterCount(), 4) << i;
    EXPECT_EQ(builder->countParamReads(), 2) << "one read per element, not per component";
    // The next build reads the model afresh: it may have changed in between.
    const auto again = makeRef<UniversalComponent>();
    // The counter runs on across builds: 2 reads from the first and 2 from this one make 4. Lists
    // kept from the first build would leave it at 2.
    ASSERT_TRUE(builder->buildFromTemplate(*again, "T", &UniversalComponent::typeInfo));
    EXPECT_EQ(again->countChildren(), 51);
    EXPECT_EQ(builder->countParamReads(), 4);
}

// ---- data -------------------------------------------------------------------------------------------------

/** Keeps what the builder hands to setData. */
class DataRecorder : public UniversalComponent {
public:
    // keys holds the names of the latest call alone, in the order of the attributes, while calls
    // goes on counting. A test can so tell "never called" from "called with nothing".
    void setData(const Attributes& data) override {
        ++calls;
        keys.clear();
        for (std::int32_t i = 0; i < data.countAttributes(); ++i)
            keys.push_back(data.nameAt(i));
    }
    std::int32_t calls = 0;
    std::vector<std::string> keys;
};

ObjectRef<Object> makeDataRecorder(const char*, IUnknown*, std::int32_t) { return makeRef<DataRecorder>(); }

// One component element and what its recorder must have seen. Unlike in ExpansionCase, debug is a
// part the output must contain; an empty one means that there must be no output.
struct DataCase {
    const char* what;
    const char* component; // the uc:Component element, of class "BuilderTestDataRecorder"
    std::int32_t calls;
    std::vector<std::string> keys;
    std::string debug;
};

void PrintTo(const DataCase& entry, std::ostream* out) { *out << entry.what; }

// setData is called when at least one attribute was read, whether or not the parse succeeded. The
// text {"a": 1, "b": breaks off after a, so the failure is reported and a is still handed on. "not
// json" yields nothing and {} holds nothing, so neither leads to a call, and just the first is
// reported. Data of type text/plain is passed over without a message.
const DataCase kDataCases[] = {
    {"JsonDataReachesTheComponent",
     R"(<uc:Component id="c" classname="BuilderTestDataRecorder"><uc:Data id="d">{"a": 1, "b": "x"}</uc:Data></uc:Component>)",
     1,
     {"a", "b"},
     ""},
    {"BadJsonIsReportedAndWhatWasReadIsHandedOn",
     R"(<uc:Component id="c" classname="BuilderTestDataRecorder"><uc:Data id="broken">{"a": 1, "b": </uc:Data></uc:Component>)",
     1,
     {"a"},
     "Failed to parse JSON data \"broken\" from UC XML!\n"},
    {"BadJsonWithNothingReadCallsNothing",
     R"(<uc:Component id="c" classname="BuilderTestDataRecorder"><uc:Data id="junk">not json</uc:Data></uc:Component>)",
     0,
     {},
     "Failed to parse JSON data \"junk\" from UC XML!\n"},
    {"DataOfAnotherTypeIsNotRead",
     R"(<uc:Component id="c" classname="BuilderTestDataRecorder"><uc:Data id="d" type="text/plain">{"a": 1}</uc:Data></uc:Component>)",
     0,
     {},
     ""},
    {"ClassDataNamesSharedData",
     R"(<uc:Component id="c" classname="BuilderTestDataRecorder" classdata="shared"/>)",
     1,
     {"s"},
     ""},
    {"EmptyObjectCallsNothing",
     R"(<uc:Component id="c" classname="BuilderTestDataRecorder"><uc:Data id="d">{}</uc:Data></uc:Component>)",
     0,
     {},
     ""},
};

class BuilderData : public ::testing::TestWithParam<DataCase> {
protected:
    static void SetUpTestSuite() {
        // The registry is process-wide and keeps each entry it is given. The static makes the
        // registration happen once even if the suite is set up again in the same process, as with
        // repeated runs.
        static const bool registered =
            ZadavuClassRegistry::instance().registerClass("BuilderTestDataRecorder", &makeDataRecorder);
        (void)registered;
    }
};

TEST_P(BuilderData, IsReadFromTheElementAndHandedOver) {
    const DataCase& entry = GetParam();
    test::ModelOnDisk files;
    // "shared" is present in every row's document, so the rows without classdata also show that it
    // is not picked up unasked.
    ASSERT_TRUE(files.load(R"(<uc:Definitions><uc:Data id="shared">{"s": true}</uc:Data></uc:Definitions>
      <uc:Templates><uc:Template id="T">)" +
                           std::string(entry.component) + "</uc:Template></uc:Templates>"));
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
    DebugCapture debug;
    ASSERT_TRUE(builder->buildFromTemplate(*root, "T", &UniversalComponent::typeInfo));
    // DataRecorder declares no class information of its own, so castFrom can lead no further than
    // UniversalComponent and the last step needs dynamic_cast. A null from either cast ends in the
    // check below.
    auto* recorder = dynamic_cast<DataRecorder*>(UniversalComponent::castFrom(root->getChild(0)));
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->calls, entry.calls);
    EXPECT_EQ(recorder->keys, entry.keys);
    // The archive adds its own warning before the builder's line.
    if (entry.debug.empty())
        EXPECT_EQ(debug.output(), "");
    else
        EXPECT_NE(debug.output().find(entry.debug), std::string::npos) << debug.output();
}

INSTANTIATE_TEST_SUITE_P(Elements, BuilderData, ::testing::ValuesIn(kDataCases), test::CaseName());

// ---- builds inside builds ---------------------------------------------------------------------------------

/** A component whose creation builds "Inner" into itself with another default class on the same builder. */
UniversalComponentBuilder* nestingBuilder = nullptr;

// A registered creator is a plain function that cannot capture anything, so the builder comes
// through the variable above. It is called while the outer build is under way, which makes the
// build here a nested one on the same builder.
ObjectRef<Object> makeNestingComponent(const char*, IUnknown*, std::int32_t) {
    ObjectRef<UniversalComponent> made = makeRef<UniversalComponent>();
    if (nestingBuilder) nestingBuilder->buildFromTemplate(*made, "Inner", &ZadavuComponent::typeInfo);
    return made;
}

TEST(BuilderNesting, RestoresHandlerElementAndDefaultClassAfterANestedBuild) {
    static const bool registered =
        ZadavuClassRegistry::instance().registerClass("BuilderTestNesting", &makeNestingComponent);
    (void)registered;
    test::ModelOnDisk files;
    // The parameter loop stands after "nest" on purpose: it needs the outer build's state, after
    // the nested build has replaced it. "src" is in both templates, once in root and once in
    // "nest".
    ASSERT_TRUE(files.load(std::string(kParameters) + R"(<uc:Templates>
      <uc:Template id="Inner"><uc:Component id="inner"/><uc:Component id="src" paramlist="L"/></uc:Template>
      <uc:Template id="T">
        <uc:Component id="src" paramlist="L"/>
        <uc:Component id="nest" classname="BuilderTestNesting"/>
        <uc:foreachparam id="$p" component="src" flags="storable"><uc:Component id="after$p"/></uc:foreachparam>
      </uc:Template></uc:Templates>)"));
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    // A borrowed pointer, set just for this build and cleared right after it, because the variable
    // outlives the builder.
    nestingBuilder = builder.get();
    ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
    ASSERT_TRUE(builder->buildFromTemplate(*root, "T", &UniversalComponent::typeInfo));
    nestingBuilder = nullptr;

    // "nest" gets its two children from the nested build. The loop that follows still adds aftera
    // and afterc to root, for the two storable parameters.
    EXPECT_EQ(test::describeChildren(*root), "src,nest(inner,src),aftera,afterc");
    IObjectNode* nest = root->getChild(1);
    // The nested build ran with ZadavuComponent as its default class and the outer one with
    // UniversalComponent, so the class of a child tells which default was in force when it was
    // made.
    EXPECT_NE(ZadavuComponent::castFrom(nest->getChild(0)), nullptr); // the nested build's class
    EXPECT_EQ(ZadavuComponent::castFrom(root->getChild(2)), nullptr); // the outer class again
    EXPECT_NE(UniversalComponent::castFrom(root->getChild(2)), nullptr);
    // After the outermost build these go back to what they were before it, which is null on a
    // fresh builder.
    EXPECT_EQ(builder->getHandler(), nullptr);
    EXPECT_EQ(builder->getCurrentElement(), nullptr);
    EXPECT_EQ(builder->getDefaultClass(), nullptr);
}

// Calls buildFromElement directly, without the set-up that buildFromTemplate does around it.
TEST(BuilderNesting, BuildFromElementRestoresHandlerAndElement) {
    test::ModelOnDisk files;
    ASSERT_TRUE(files.load(
        std::string(kParameters) +
        R"(<uc:Templates><uc:Template id="T" paramlist="L"><uc:Component id="c"/></uc:Template></uc:Templates>)"));
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
    const TemplateElement* element = files.model->getDocument().findTemplate("T")->as<TemplateElement>();
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(builder->buildFromElement(*root, *element, *builder));
    // The template's own list is still applied to root, although none of its children can be made.
    EXPECT_EQ(root->parameterCount(), 4);
    // Outside buildFromTemplate there is no default class, and "c" names no class: nothing is made of it.
    EXPECT_EQ(root->countChildren(), 0);
    EXPECT_EQ(builder->getHandler(), nullptr);
    EXPECT_EQ(builder->getCurrentElement(), nullptr);
}

TEST(BuilderNesting, CloneSharesTheModelAndKeepsTheFlags) {
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>();
    builder->setUseClassRegistry(false);
    // adoptRef takes over the reference that clone hands out, so the copy is released at the end
    // of the test.
    ObjectRef<Object> copy = adoptRef(builder->clone());
    auto* cloned = unknown_cast<UniversalComponentBuilder>(copy->asUnknown());
    ASSERT_NE(cloned, nullptr);
    EXPECT_FALSE(cloned->getUseClassRegistry());
    // Compares addresses: the copy must use the very same model object, not an equal one.
    EXPECT_EQ(&cloned->getModel(), &builder->getModel());
}

} // namespace
} // namespace tz
