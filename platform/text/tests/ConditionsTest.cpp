// Conditional processing instructions of documents: each condition, its prefixes, the answers the
// program gives and the sources of the language and the definitions.
#include "platform/text/Conditions.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Checks how conditional processing instructions switch document content on and off. Table rows
// each run one evaluation on a fresh Conditions under the default answers, and compare the
// exclusion flag before and after. The later tests replace the answers and the definition and
// language sources, which are shared by the whole process, so their fixture has to put them back
// or the table and other tests would see foreign values. The last tests cover which targets count
// as conditions and how null arguments are taken.
struct ConditionCase {
    std::string what;
    std::string target;
    std::string data;
    // Where the condition decides the result, this is the opposite of excludedAfter, so an
    // evaluation that did nothing would fail the row. The two are equal only where the earlier
    // state must survive.
    bool excludedBefore;
    bool excludedAfter;
};

class ConditionTable : public ::testing::TestWithParam<ConditionCase> {};

// The flag is set before evaluate because unknown targets and "nested:" depend on it.
TEST_P(ConditionTable, EvaluatesAgainstTheOriginalTarget) {
    const ConditionCase& c = GetParam();
    Conditions conditions;
    conditions.setExcluded(c.excludedBefore);
    conditions.evaluate(c.target.c_str(), c.data.c_str());
    EXPECT_EQ(conditions.isExcluded(), c.excludedAfter);
}

// "nested:" lets an earlier exclusion win: "not:platform" with "mac" turns true into false, but
// "nested:not:platform" with the same data stays true. An unknown target leaves the flag alone,
// yet "not:" still inverts it, so "not:colour" turns false into true.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionTable,
    ::testing::Values(
        ConditionCase{"platform win included", "platform", "win", true, false},
        ConditionCase{"platform list holding win included", "platform", "mac win", true, false},
        ConditionCase{"platform mac excluded", "platform", "mac", false, true},
        ConditionCase{"platform empty included", "platform", "", true, false},
        ConditionCase{"not platform win excluded", "not:platform", "win", false, true},
        ConditionCase{"not platform mac included", "not:platform", "mac", true, false},
        ConditionCase{"arch win arm64 included", "platform_arch", "win_arm64", true, false},
        ConditionCase{"arch x64 excluded", "platform_arch", "win_x64", false, true},
        ConditionCase{"platform64 1 included", "platform64", "1", true, false},
        ConditionCase{"platform64 0 excluded", "platform64", "0", false, true},
        ConditionCase{"desktop platform 0 excluded", "desktop_platform", "0", false, true},
        ConditionCase{"config release any case included", "config", "Release", true, false},
        ConditionCase{"config debug excluded", "config", "debug", false, true},
        ConditionCase{"language en included", "language", "de en", true, false},
        ConditionCase{"language fr excluded", "language", "fr", false, true},
        ConditionCase{"defined without definitions excluded", "defined", "FEATURE", false, true},
        ConditionCase{"defined empty included", "defined", "", true, false},
        ConditionCase{"unknown keeps included", "colour", "blue", false, false},
        ConditionCase{"unknown keeps excluded", "colour", "blue", true, true},
        ConditionCase{"not unknown inverts", "not:colour", "blue", false, true},
        ConditionCase{"nested while excluded stays excluded", "nested:platform", "win", true, true},
        ConditionCase{"nested while included decides", "nested:platform", "mac", false, true},
        ConditionCase{"nested not while excluded stays excluded", "nested:not:platform", "mac", true, true}),
    test::CaseName());

/** The process-wide answers, restored after each test. */
class ConditionAnswersTest : public ::testing::Test {
protected:
    // Runs after a failed expectation too, so one failing test does not change the answers for the
    // next. A null source removes the installed one.
    void TearDown() override {
        Conditions::resetAnswers();
        Conditions::setDefinitionsSource(nullptr);
        Conditions::setDefaultDefinitionsSource(nullptr);
        Conditions::setLanguageSource(nullptr);
    }
};

// With "linux" as the platform, "win" no longer matches, so "not:platform" includes and "platform"
// excludes, the reverse of the table's rows.
TEST_F(ConditionAnswersTest, AnotherPlatformAnswerTurnsTheDocumentsChoiceAround) {
    ConditionAnswers linux;
    linux.platform = "linux";
    Conditions::setAnswers(linux);
    Conditions conditions;
    conditions.evaluate("not:platform", "win");
    EXPECT_FALSE(conditions.isExcluded());
    conditions.evaluate("platform", "win");
    EXPECT_TRUE(conditions.isExcluded());

    // Conditions with answers of their own ignore the process-wide ones.
    Conditions own{ConditionAnswers()};
    // "linux" is still installed here; the exclusion shows that the default answers passed in,
    // which match "win", were used.
    own.evaluate("not:platform", "win");
    EXPECT_TRUE(own.isExcluded());
}

// The data is compared with the answer: "0" includes when desktop64 is false, and "1" then
// excludes.
TEST_F(ConditionAnswersTest, A32BitAnswerIncludesOnlyTheZeroData) {
    ConditionAnswers narrow;
    narrow.desktop64 = false;
    Conditions conditions(narrow);
    conditions.evaluate("platform64", "0");
    EXPECT_FALSE(conditions.isExcluded());
    conditions.evaluate("platform64", "1");
    EXPECT_TRUE(conditions.isExcluded());
}

// One Conditions object sees each change of source, so definitions are looked up at evaluation,
// not fixed at construction.
TEST_F(ConditionAnswersTest, DefinitionsComeFromTheInstalledSourceThenTheDefault) {
    Conditions::setDefaultDefinitionsSource([] { return std::string("ALPHA BETA"); });
    Conditions conditions;
    conditions.evaluate("defined", "BETA");
    EXPECT_FALSE(conditions.isExcluded());

    // An installed source replaces the default instead of adding to it: BETA is still in the
    // default list but no longer counts as defined.
    Conditions::setDefinitionsSource([] { return std::string("GAMMA"); });
    conditions.evaluate("defined", "BETA");
    EXPECT_TRUE(conditions.isExcluded());

    Conditions::setDefinitionsSource(nullptr); // back to the default source
    conditions.evaluate("defined", "BETA");
    EXPECT_FALSE(conditions.isExcluded());
}

// The first check needs no language source to be installed, as "en" is the answer without one.
TEST_F(ConditionAnswersTest, LanguageComesFromItsSource) {
    EXPECT_EQ(Conditions::getLanguage(), "en");
    Conditions::setLanguageSource([] { return std::string("de"); });
    Conditions conditions;
    conditions.evaluate("language", "de");
    EXPECT_FALSE(conditions.isExcluded());
    conditions.evaluate("language", "en");
    EXPECT_TRUE(conditions.isExcluded());
}

TEST(ConditionTargets, OnlyConditionsWithTheirPrefixesAreTargets) {
    EXPECT_TRUE(Conditions::isConditionTarget("platform"));
    EXPECT_TRUE(Conditions::isConditionTarget("nested:not:defined"));
    EXPECT_FALSE(Conditions::isConditionTarget("xml-stylesheet"));
    EXPECT_FALSE(Conditions::isConditionTarget(nullptr));
}

// A null target names no condition, so the new object keeps its initial state, which is included.
TEST(ConditionTargets, NullTargetAndDataAreEmpty) {
    Conditions conditions;
    conditions.evaluate(nullptr, nullptr);
    EXPECT_FALSE(conditions.isExcluded());
    conditions.evaluate("not:platform", nullptr); // empty data includes, "not:" inverts
    EXPECT_TRUE(conditions.isExcluded());
}

} // namespace
} // namespace tz
