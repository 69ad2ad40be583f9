/*
 * Checks how an install history and its entries are written to XML, read back, compared and
 * cloned. Entries are built in code or loaded from a literal document, then judged by the exact
 * XML they write or by their date and path turned into text. The parametrised reading cases load
 * over an entry that already has values, which separates what a load resets from what it keeps.
 * Entries added to a history are detached first, so the history becomes their owner.
 */
#include "webservice/install/History.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "platform/base/testing/TestNames.h"
#include "webservice/install/tests/InstallTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::bodyOf;
using test::loadXml;

ObjectRef<HistoryEntry> entryOf(const char* id, const DateTime& date, const char* path) {
    ObjectRef<HistoryEntry> entry = makeRef<HistoryEntry>();
    entry->setID(id);
    entry->setDate(date);
    entry->setPath(Url(String(path), Url::kFile));
    return entry;
}

// Prints the fields as plain numbers without padding, so 2024/03/05 07:08:09.010 becomes 2024-3-5
// 7:8:9.10 and a zero month or day stays visible.
std::string dateOf(const HistoryEntry& entry) {
    const DateTime& d = entry.getDate();
    char text[80];
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d.%d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second, d.millisecond);
    return text;
}

std::string pathOf(const HistoryEntry& entry) {
    String text;
    entry.getPath().getUrl(text);
    return text.toUTF8();
}

TEST(HistoryDocument, ANewHistoryIsAnEmptyRoot) {
    EXPECT_EQ(bodyOf(*makeRef<History>()), "<InstallHistory/>\n");
}

// The second entry is left as created, and both child elements still appear: the date as
// 1900/01/01 and the URL as :///. Its empty id, by contrast, writes no attribute.
TEST(HistoryDocument, EntriesWriteTheirDateAndPathAlways) {
    ObjectRef<History> history = makeRef<History>();
    history->setVersion({1, 0, 0, 0});
    history->addEntry(entryOf("core", DateTime(2024, 3, 5, 7, 8, 9, 10), "file:///opt/tool").detach());
    history->addEntry(makeRef<HistoryEntry>().detach());
    EXPECT_EQ(bodyOf(*history), "<InstallHistory version=\"1.0.0.0\">\n"
                                "\t<InstallEntry id=\"core\">\n"
                                "\t\t<DateTime x:id=\"date\" time=\"2024/03/05 07:08:09.010\"/>\n"
                                "\t\t<Url x:id=\"path\" type=\"1\" url=\"file:///opt/tool\"/>\n"
                                "\t</InstallEntry>\n"
                                "\t<InstallEntry>\n"
                                "\t\t<DateTime x:id=\"date\" time=\"1900/01/01 00:00:00.000\"/>\n"
                                "\t\t<Url x:id=\"path\" type=\"1\" url=\":///\"/>\n"
                                "\t</InstallEntry>\n"
                                "</InstallHistory>\n");
}

struct EntryCase {
    const char* what;
    std::string document;
    std::string date;
    std::string path;
};

class EntryReading : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryReading, ResetsTheDateAndKeepsAMissingPath) {
    // Loaded into an entry that already holds a date and a path.
    ObjectRef<HistoryEntry> entry = entryOf("before", DateTime(2020, 2, 2, 2, 2, 2, 2), "file:///before");
    ASSERT_TRUE(loadXml(*entry, GetParam().document));
    EXPECT_EQ(dateOf(*entry), GetParam().date);
    EXPECT_EQ(pathOf(*entry), GetParam().path);
}

// A date element without a time is not the same as no date element: the first gives all zeros, the
// second the 1900 default. In a partial time the parts not given become zero, so 2023/07 reads as
// 2023-7-0. A Url under the key date, or a plain attribute of that name, acts like a missing date.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryReading,
    ::testing::Values(
        EntryCase{"date and path",
                  "<InstallEntry id=\"e\"><DateTime x:id=\"date\" time=\"2024/03/05 07:08:09.010\"/>"
                  "<Url x:id=\"path\" type=\"2\" url=\"file:///opt/new/\"/></InstallEntry>",
                  "2024-3-5 7:8:9.10", "file:///opt/new/"},
        EntryCase{"no date resets it, no path keeps it", "<InstallEntry id=\"e\"/>", "1900-1-1 0:0:0.0",
                  "file:///before"},
        EntryCase{"date without time gives zeros", "<InstallEntry><DateTime x:id=\"date\"/></InstallEntry>",
                  "0-0-0 0:0:0.0", "file:///before"},
        EntryCase{"partial time", "<InstallEntry><DateTime x:id=\"date\" time=\"2023/07\"/></InstallEntry>",
                  "2023-7-0 0:0:0.0", "file:///before"},
        EntryCase{"values of the wrong class are ignored",
                  "<InstallEntry><Url x:id=\"date\" url=\"file:///x\"/><DateTime x:id=\"path\" "
                  "time=\"2024/01/01 00:00:00.000\"/></InstallEntry>",
                  "1900-1-1 0:0:0.0", "file:///before"},
        EntryCase{"plain values under the keys are ignored",
                  "<InstallEntry date=\"2024/01/01\" path=\"/x\"/>", "1900-1-1 0:0:0.0", "file:///before"}),
    test::CaseName());

// Between the two entries stand an item and a file entry, which the history does not take, so a
// and b end up next to each other. The version 2.5 is filled up to 2.5.0.0.
TEST(HistoryDocument, ReadsEntriesAndDropsOtherItems) {
    ObjectRef<History> history = makeRef<History>();
    const std::string document =
        "<InstallHistory version=\"2.5\"><InstallEntry id=\"a\"/><InstallItem id=\"x\"/>"
        "<InstallFile id=\"y\"/><InstallEntry id=\"b\"/></InstallHistory>";
    ASSERT_TRUE(loadXml(*history, document));
    // Fatal on a wrong count, since the at() calls below need both entries.
    ASSERT_EQ(history->getEntries().count(), 2);
    EXPECT_EQ(static_cast<Item*>(history->getEntries().at(0))->getID().toUTF8(), "a");
    EXPECT_EQ(static_cast<Item*>(history->getEntries().at(1))->getID().toUTF8(), "b");
    EXPECT_EQ(installversion::print(history->getVersion()).toUTF8(), "2.5.0.0");

    // Loading again appends.
    ASSERT_TRUE(loadXml(*history, document));
    EXPECT_EQ(history->getEntries().count(), 4);
}

TEST(HistoryDocument, ASavedHistoryReadsBackUnchanged) {
    ObjectRef<History> history = makeRef<History>();
    history->setVersion({3, 2, 1, 0});
    history->addEntry(
        entryOf("one", DateTime(2024, 12, 31, 23, 59, 59, 999), "file:///opt/a b/\xc3\xa9").detach());
    history->addEntry(entryOf("two", DateTime(), "file:///").detach());
    ObjectRef<History> copy = makeRef<History>();
    ASSERT_TRUE(loadXml(*copy, test::xmlOf(*history)));
    EXPECT_EQ(bodyOf(*copy), bodyOf(*history));
    // Equal documents alone would not show a value lost while writing, as both would lack it; the
    // date is therefore checked against a literal.
    EXPECT_EQ(dateOf(static_cast<HistoryEntry&>(*copy->getEntries().at(0))), "2024-12-31 23:59:59.999");
}

TEST(HistoryDocument, EntriesCompareByIdAndClonesAreDeep) {
    const ObjectRef<HistoryEntry> first = entryOf("same", DateTime(2020, 1, 1), "file:///a");
    const ObjectRef<HistoryEntry> second = entryOf("same", DateTime(2024, 1, 1), "file:///b");
    // Equal although date and path differ, because the ids match.
    EXPECT_TRUE(first->equals(*second));

    ObjectRef<History> history = makeRef<History>();
    history->setVersion({1, 2, 3, 4});
    history->addEntry(entryOf("e", DateTime(2021, 5, 6), "file:///c").detach());
    const ObjectRef<Object> copy = adoptRef(history->clone());
    ASSERT_TRUE(copy->isClass(History::typeInfo));
    History& cloned = static_cast<History&>(*copy);
    EXPECT_EQ(bodyOf(cloned), bodyOf(*history));
    EXPECT_TRUE(cloned.getEntries().ownsItems());
    EXPECT_NE(cloned.getEntries().at(0), history->getEntries().at(0));
    // Changing the clone's entry and finding the old date in the original shows that the two lists
    // do not share objects.
    static_cast<HistoryEntry*>(cloned.getEntries().at(0))->setDate(DateTime(1999, 1, 1));
    EXPECT_EQ(dateOf(static_cast<HistoryEntry&>(*history->getEntries().at(0))), "2021-5-6 0:0:0.0");
    // The entries still match by id here, yet the histories are not equal: the id rule does not
    // extend to the history as a whole.
    EXPECT_FALSE(history->equals(cloned));
}

} // namespace
} // namespace tz
