// List sorters: title and detail orders, the type rules of details, direction, stability, clones, and
// comparators that are no strict order.
#include "framework/controls/listmodels/ListViewSorter.h"

#include "foundation/objects/core/Variant.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Items that live as long as the fixture, and the pointer array a sorter orders. */
class Items {
public:
    // The item is a heap object of its own, so the raw pointer stays valid when either vector
    // grows; growth moves references, not items.
    ListViewItem& add(const char* title) {
        owned.push_back(makeRef<ListViewItem>(String::fromUTF8(title)));
        pointers.push_back(owned.back().get());
        return *owned.back();
    }
    // Every detail goes under the key "d". A sorter built with another key finds nothing on these
    // items, which the test for missing keys relies on.
    ListViewItem& add(const char* title, const Variant& detail) {
        ListViewItem& item = add(title);
        item.setDetail("d", detail);
        return item;
    }
    // Views the pointer vector's own buffer: take it after the last add, since a later push_back
    // may move that buffer. Sorting through it reorders the pointers alone, while the owning
    // vector keeps the order of insertion.
    std::span<ListViewItem*> span() { return pointers; }
    // Joins the titles with single blanks. Empty titles at the front leave no trace, because the
    // separator depends on the text so far: "" then "a" gives "a", but "a" then "" gives "a ".
    std::string order() const {
        std::string text;
        for (const ListViewItem* item : pointers)
            text += (text.empty() ? "" : " ") + item->getTitle().toUTF8();
        return text;
    }

private:
    std::vector<ObjectRef<ListViewItem>> owned;
    std::vector<ListViewItem*> pointers;
};

struct TitleCase {
    const char* what;
    std::vector<const char*> titles;
    bool descending;
    const char* expected;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its label instead
// of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TitleCase& c) { return out << c.what; }

class TitleSorterTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleSorterTest, OrdersByTitle) {
    const auto& c = GetParam();
    Items items;
    for (const char* title : c.titles)
        items.add(title);
    // The factory hands out a reference that adoptRef takes over, so the sorter is released at the
    // end of the test.
    auto sorter = adoptRef(ListViewSorter::createTitleSorter(String::fromUTF8("Name")));
    EXPECT_STREQ(sorter->getIdentifier(), "title");
    sorter->setDescending(c.descending);
    sorter->sort(items.span());
    EXPECT_EQ(items.order(), c.expected);
}

// The "case ignored" row tells the two possible orders apart: plain code units would put both
// capitals first, "A C a2 b", whereas comparing without case gives "A a2 b C". The empty list and
// the single item check that sorting and reversing cope with nothing to swap.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleSorterTest,
    ::testing::Values(TitleCase{"ascending", {"b", "c", "a"}, false, "a b c"},
                      TitleCase{"descending by reversal", {"b", "c", "a"}, true, "c b a"},
                      TitleCase{"case ignored", {"b", "A", "a2", "C"}, false, "A a2 b C"},
                      TitleCase{"empty list", {}, false, ""}, TitleCase{"single item", {"x"}, true, "x"}),
    test::CaseName());

// The three spellings stand at positions 0, 2 and 4 and must come out in that sequence behind "a"
// and "b". A tie-break on case would show up as "SAME Same same".
TEST(ListViewSorterTest, EqualTitlesKeepTheirOrder) {
    Items items;
    // "Same" and "same" are equal without case; their relative order must survive the sort.
    items.add("same");
    items.add("b");
    items.add("Same");
    items.add("a");
    items.add("SAME");
    auto sorter = adoptRef(ListViewSorter::createTitleSorter(String()));
    sorter->sort(items.span());
    EXPECT_EQ(items.order(), "a b same Same SAME");
}

TEST(ListViewSorterTest, TitleSortAgreesWithComparingTitles) {
    // Accents, case, digits, punctuation, empty and non-Latin titles, some equal without case: the sorter
    // must give the order a stable sort by compareTitles gives.
    const char* titles[] = {"\xC3\xA9t\xC3\xA9", "ete", "Ete", "",         "z",  "\xC3\x85ngstr\xC3\xB6m",
                            "angstrom",          "10",  "9",   "a-b",      "ab", "\xD0\x96",
                            "\xE6\xBC\xA2",      "ETE", "a b", "\xC3\x9F", "ss"};
    // Two lists of the same titles are needed because sorting works in place; they hold different
    // items, so the results are compared as text.
    Items sorted, expected;
    for (const char* title : titles) {
        sorted.add(title);
        expected.add(title);
    }
    auto sorter = adoptRef(ListViewSorter::createTitleSorter(String()));
    sorter->sort(sorted.span());
    auto span = expected.span();
    // The reference has to be a stable sort: "ete", "Ete" and "ETE" compare as equal, and
    // std::sort could leave them in any order, which order() would report as a difference.
    std::stable_sort(span.begin(), span.end(), [](const ListViewItem* a, const ListViewItem* b) {
        return ListViewSorter::compareTitles(*a, *b, nullptr) < 0;
    });
    EXPECT_EQ(sorted.order(), expected.order());
}

TEST(ListViewSorterTest, EqualDetailsKeepTheirOrderInLongLists) {
    // Long enough that an unstable sort partitions rather than inserts.
    Items items;
    std::vector<std::string> titles;
    for (int i = 0; i < 64; ++i)
        titles.push_back(std::to_string(i));
    // The values repeat as 0, 2, 1, so 22 items share the value 0 and 21 each share 1 and 2. Such
    // long runs of equal keys make a lost input order visible.
    for (int i = 0; i < 64; ++i)
        items.add(titles[static_cast<std::size_t>(i)].c_str(), Variant((i * 5) % 3));
    DetailListViewSorter sorter("size", "d", String());
    sorter.sort(items.span());
    // Builds the stable result without sorting: one pass over the indices for each value, in
    // rising order. The text starts "0 3 6", goes on with "2 5 8" for the value 1 and ends with
    // the run "1 4 7" for the value 2.
    std::string expected;
    for (int value = 0; value < 3; ++value)
        for (int i = 0; i < 64; ++i)
            if ((i * 5) % 3 == value) expected += (expected.empty() ? "" : " ") + std::to_string(i);
    EXPECT_EQ(items.order(), expected);
}

struct DetailCase {
    const char* what;
    std::vector<Variant> details; // item i is titled by its index
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const DetailCase& c) { return out << c.what; }

class DetailSorterTest : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailSorterTest, OrdersByTypeRules) {
    const auto& c = GetParam();
    Items items;
    // Titles for at most six details; a case with more needs more names here, as the loop indexes
    // this array by position.
    const char* names[] = {"0", "1", "2", "3", "4", "5"};
    for (std::size_t i = 0; i < c.details.size(); ++i) {
        // An empty Variant in a case means that no detail is set at all, not that an empty one is
        // stored.
        if (c.details[i].isEmpty())
            items.add(names[i]); // no detail
        else
            items.add(names[i], c.details[i]);
    }
    DetailListViewSorter sorter("size", "d", String());
    sorter.sort(items.span());
    EXPECT_EQ(items.order(), c.expected);
}

// Both < and > are false when one side is NaN, so a comparison built on them finds neither side
// smaller.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Expected texts list the original indices in sorted order. By code units "10" < "100" < "9",
// hence "0 2 1", where the same numbers as integers give "1 0 2". "abc" counts as 0 and lands
// between -0.5 and 0.5. The integer 5 becomes the text "5", which precedes "a" and "b". In the
// last two cases item 0 equals both others: the value 1 moves ahead of 2 and stops behind item 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetailSorterTest,
    ::testing::Values(
        DetailCase{"integers numerically", {Variant(10), Variant(9), Variant(100)}, "1 0 2"},
        DetailCase{"texts by code units", {Variant("10"), Variant("9"), Variant("100")}, "0 2 1"},
        DetailCase{"floating against integer", {Variant(3), Variant(2.5), Variant(-1)}, "2 1 0"},
        DetailCase{
            "text against floating counts as zero", {Variant(0.5), Variant("abc"), Variant(-0.5)}, "2 1 0"},
        DetailCase{"text against integer as texts", {Variant("b"), Variant(5), Variant("a")}, "1 2 0"},
        DetailCase{"negative 64-bit integers",
                   {Variant(std::int64_t{1} << 40), Variant(std::int64_t{-5}), Variant(0)},
                   "1 2 0"},
        DetailCase{"missing detail keeps its place", {Variant(), Variant(2), Variant(1)}, "0 2 1"},
        DetailCase{"NaN equals everything", {Variant(nan), Variant(2.0), Variant(1.0)}, "0 2 1"}),
    test::CaseName());

// The details 3 and 1 stand in the wrong order on purpose: any comparison that took place would
// give "b a", so the unchanged "a b" shows that none had an effect.
TEST(ListViewSorterTest, DetailSorterWithoutKeyOrEmptyKeyChangesNothing) {
    Items items;
    items.add("a", Variant(3));
    items.add("b", Variant(1));
    DetailListViewSorter missingKey("size", "other", String());
    missingKey.sort(items.span());
    EXPECT_EQ(items.order(), "a b");
    DetailListViewSorter emptyKey("size", "", String());
    emptyKey.sort(items.span());
    EXPECT_EQ(items.order(), "a b");
}

// Ascending the values 2, 3, 1 give "c a b", and reversed "b a c". The values are distinct, so
// this test does not fix what happens to equal details in descending order.
TEST(ListViewSorterTest, DescendingDetailSortReversesTheAscendingOrder) {
    Items items;
    items.add("a", Variant(2));
    items.add("b", Variant(3));
    items.add("c", Variant(1));
    DetailListViewSorter sorter("size", "d", String(), true);
    sorter.sort(items.span());
    EXPECT_EQ(items.order(), "b a c");
}

// The base class has no order of its own, so ascending leaves the array alone and descending flips
// it. The second sort starts from what the first one left, "b a c", and turns it into "c a b".
TEST(ListViewSorterTest, SorterWithoutCompareOnlyReverses) {
    Items items;
    items.add("b");
    items.add("a");
    items.add("c");
    auto sorter = makeRef<ListViewSorter>();
    sorter->sort(items.span());
    EXPECT_EQ(items.order(), "b a c");
    sorter->setDescending(true);
    sorter->sort(items.span());
    EXPECT_EQ(items.order(), "c a b");
}

TEST(ListViewSorterTest, ClonesKeepTheirClassAndFields) {
    DetailListViewSorter source("size", "bytes", String::fromUTF8("Size"), true);
    auto copy = adoptRef(source.clone());
    // Must hold before the cast below: static_cast checks nothing at run time, and a clone of the
    // base class would be read as a type it is not.
    ASSERT_TRUE(copy->canCast(DetailListViewSorter::typeInfo));
    auto& detail = static_cast<DetailListViewSorter&>(*copy);
    EXPECT_STREQ(detail.getIdentifier(), "size");
    EXPECT_STREQ(detail.getDetailKey(), "bytes");
    EXPECT_TRUE(detail.isDescending());
    String title;
    ASSERT_TRUE(detail.toString(title));
    EXPECT_EQ(title.toUTF8(), "Size");

    auto title2 = adoptRef(ListViewSorter::createTitleSorter(String::fromUTF8("Name")));
    auto titleCopy = adoptRef(title2->clone());
    EXPECT_TRUE(titleCopy->isClass(ListViewSorter::typeInfo));
}

// Mixed details, missing details and NaN make the detail order no strict weak order; the sort must still
// read only inside the array, keep every item and give the same answer every time.
TEST(ListViewSorterTest, MixedDetailsSortSafelyAndDeterministically) {
    // Fills a list with the same titles and values on each call, but with new items at new
    // addresses. Equal results for two such lists therefore show that the order does not depend on
    // addresses.
    auto build = [](Items& items) {
        static const char* names[] = {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7"};
        for (int i = 0; i < 400; ++i) {
            const char* name = names[i % 8];
            // The remainder by 5 chooses the kind of detail and the remainder by 8 the title. As 5
            // and 8 share no factor, each title meets each kind within 40 items.
            switch (i % 5) {
            case 0:
                items.add(name);
                break;
            case 1:
                items.add(name, Variant(static_cast<std::int32_t>((i * 7919) % 101)));
                break;
            case 2:
                // NaN appears at every fifteenth index from 12 on; the other items of this kind
                // hold rising values such as 0.74 for i = 2.
                items.add(name, Variant(i % 3 == 0 ? nan : (i * 0.37)));
                break;
            case 3:
                items.add(name, Variant(i % 2 ? "x" : "10"));
                break;
            default:
                items.add(name, Variant(static_cast<std::int64_t>(-i)));
                break;
            }
        }
    };
    Items first, second;
    build(first);
    build(second);
    // Copied before sorting, because the sort rearranges the array the span refers to.
    std::vector<ListViewItem*> before(first.span().begin(), first.span().end());
    DetailListViewSorter sorter("size", "d", String());
    sorter.sort(first.span());
    sorter.sort(second.span());
    EXPECT_EQ(first.order(), second.order());
    std::vector<ListViewItem*> after(first.span().begin(), first.span().end());
    // Ordering both copies by address removes the sorter's order, so the vectors match just when
    // no pointer was lost or doubled. Titles could not show this, since each one is shared by 50
    // items.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after) << "every item is kept once";
}

struct ValueCase {
    const char* what;
    Variant a;
    Variant b;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c) { return out << c.what; }

class CompareValuesTest : public ::testing::TestWithParam<ValueCase> {};

// Checks the exact results -1, 0 and 1, not just their sign, and that swapping the arguments
// negates them; an expected 0 has to stay 0 both ways.
TEST_P(CompareValuesTest, TypeRules) {
    const auto& c = GetParam();
    EXPECT_EQ(ListViewSorter::compareValues(c.a, c.b), c.expected);
    EXPECT_EQ(ListViewSorter::compareValues(c.b, c.a), -c.expected) << "swapped";
}

// Case counts for values, unlike for titles: "B" is code unit 66 and "a" is 97, so "B" comes
// first. The pair 2.5 and 2.25 would be equal if the fractions were cut off.
INSTANTIATE_TEST_SUITE_P(Cases, CompareValuesTest,
                         ::testing::Values(ValueCase{"integers", Variant(1), Variant(2), -1},
                                           ValueCase{"equal integers", Variant(4), Variant(4), 0},
                                           ValueCase{"doubles", Variant(2.5), Variant(2.25), 1},
                                           ValueCase{"double and integer", Variant(2.5), Variant(3), -1},
                                           ValueCase{"texts with case", Variant("B"), Variant("a"), -1},
                                           ValueCase{"text and empty value", Variant("a"), Variant(), 1},
                                           ValueCase{"NaN", Variant(nan), Variant(1.0), 0}),
                         test::CaseName());

} // namespace
} // namespace tz
