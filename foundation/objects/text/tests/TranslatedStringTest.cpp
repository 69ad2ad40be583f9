/*
 * Checks that a translated string takes its table when it is constructed and its text when it is
 * first fetched. The namespace-scope strings are initialised before the tests run and show which
 * table each group made current. The other tests build their own strings and install a FakeTable
 * as the global translator: its entries decide the answer, and its record of questions shows
 * whether a stored text was used or the translator was asked again.
 */
#include "foundation/objects/text/TranslatedString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tz {

// Strings of a unit take the table that is current when they are initialised.
BEGIN_TRANSLATIONS("NetworkPresentation");
static TranslatedString deletePrompt("Do you want to delete this page?");
static TranslatedString renameTitle("Rename");
END_TRANSLATIONS;
// Comes after END_TRANSLATIONS, so no table is current any more and its table ID is null.
static TranslatedString untabled("Close");

// A unity build may put two units' groups on one line of one translation unit.
// clang-format off
BEGIN_TRANSLATIONS("First"); static TranslatedString firstOfLine("One"); END_TRANSLATIONS; BEGIN_TRANSLATIONS("Second"); static TranslatedString secondOfLine("Two"); END_TRANSLATIONS;
// clang-format on

namespace {

/** A string table: answers from its entries by (table, text) and records every question. */
class FakeTable : public ITranslator {
public:
    virtual ~FakeTable() = default;
    std::int32_t translate(String& out, const char* table, const char* text) override {
        // A null table is spelled out, so the entry for "Delete" without a table has the key
        // "(null)|Delete".
        const std::string key = std::string(table ? table : "(null)") + "|" + text;
        // Recorded before the lookup, so misses count as questions too.
        asked.push_back(key);
        const auto found = entries.find(key);
        if (found == entries.end()) return kNoTranslation;
        out = String::fromUTF8(found->second);
        return kTranslated;
    }
    std::map<std::string, std::string> entries;
    std::vector<std::string> asked;
};

class TranslatedStringTest : public ::testing::Test {
protected:
    // The translator is global while main dies with the fixture, so the pointer must be cleared
    // after each test.
    void TearDown() override { setTranslator(nullptr); }
    FakeTable main;
};

TEST_F(TranslatedStringTest, TableComesFromTheEnclosingGroup) {
    EXPECT_STREQ(deletePrompt.getTableID(), "NetworkPresentation");
    EXPECT_STREQ(renameTitle.getTableID(), "NetworkPresentation");
    EXPECT_EQ(untabled.getTableID(), nullptr);
    EXPECT_EQ(TranslatedString::getCurrentTableID(), nullptr);
}

TEST_F(TranslatedStringTest, GroupsSharingALineKeepTheirOwnTables) {
    EXPECT_STREQ(firstOfLine.getTableID(), "First");
    EXPECT_STREQ(secondOfLine.getTableID(), "Second");
}

TEST_F(TranslatedStringTest, WithoutTranslatorTheSourceTextIsKept) {
    TranslatedString text("Delete");
    EXPECT_EQ(text.get().toUTF8(), "Delete");
    // A translator set later does not change a text already fetched.
    main.entries["(null)|Delete"] = "Löschen";
    setTranslator(&main);
    EXPECT_EQ(text.get().toUTF8(), "Delete");
    EXPECT_TRUE(main.asked.empty());

    TranslatedString empty(nullptr);
    setTranslator(nullptr);
    EXPECT_TRUE(empty.get().isEmpty());
}

TEST_F(TranslatedStringTest, TranslatorIsAskedOnceAndTheSameStringAnswers) {
    main.entries["Tables|Delete"] = "Löschen";
    setTranslator(&main);
    TranslatedString text("Tables", "Delete");
    const String& first = text.get();
    // Goes through the implicit conversion; equal addresses show that both ways return the one
    // stored String, not a copy.
    const String& second = text;
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.toUTF8(), "Löschen");
    EXPECT_EQ(main.asked, std::vector<std::string>{"Tables|Delete"});
}

// An empty answer does not count as fetched: the first get receives "", the second asks again and
// receives "Sichern", and the third is answered from the stored text, so the count stays at 2.
TEST_F(TranslatedStringTest, EmptyTranslationIsAskedForAgain) {
    main.entries["(null)|Save"] = "";
    setTranslator(&main);
    TranslatedString text("Save");
    EXPECT_TRUE(text.get().isEmpty());
    main.entries["(null)|Save"] = "Sichern";
    EXPECT_EQ(text.get().toUTF8(), "Sichern");
    EXPECT_EQ(main.asked.size(), 2u);
    text.get();
    EXPECT_EQ(main.asked.size(), 2u);
}

TEST_F(TranslatedStringTest, FallbackTableAnswersWhatTheMainTableMisses) {
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> mainEntries;
        std::vector<std::pair<std::string, std::string>> fallbackEntries;
        bool passFallback;
        const char* expected;
        // Expected questions to the fallback: 0 when the main table answers or no fallback is
        // passed, 1 once the main table has missed.
        std::size_t fallbackQuestions;
    } cases[] = {
        {"main has it", {{"T|Open", "Öffnen"}}, {{"T|Open", "Auf"}}, true, "Öffnen", 0},
        {"fallback has it", {}, {{"T|Open", "Auf"}}, true, "Auf", 1},
        {"no fallback given", {}, {{"T|Open", "Auf"}}, false, "Open", 0},
        {"nobody has it", {}, {}, true, "Open", 1},
    };
    // Tables and string are new in each round, since a stored text or an old question would
    // distort the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeTable primary;
        FakeTable fallback;
        primary.entries.insert(c.mainEntries.begin(), c.mainEntries.end());
        fallback.entries.insert(c.fallbackEntries.begin(), c.fallbackEntries.end());
        setTranslator(&primary);
        TranslatedString text("T", "Open");
        EXPECT_EQ(text.get(c.passFallback ? &fallback : nullptr).toUTF8(), c.expected);
        EXPECT_EQ(fallback.asked.size(), c.fallbackQuestions);
    }
}

} // namespace
} // namespace tz
