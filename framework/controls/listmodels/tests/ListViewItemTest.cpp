// List items: initial state, details made on the first read, shared copies, comparison, script properties
// and the clipboard text of a collection of items.
#include "framework/controls/listmodels/ListViewItem.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/Stream.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Makes an item whose sole reference goes to the caller, so dropping that reference destroys the
// item. The copy test relies on this to end the source or the copy at a chosen moment.
ObjectRef<ListViewItem> makeItem(const char* title) { return makeRef<ListViewItem>(String::fromUTF8(title)); }

/** An owning array of items with the given titles, plus any extra objects appended after them. */
ObjectRef<ObjectArray> makeCollection(const std::vector<const char*>& titles) {
    auto array = makeRef<ObjectArray>();
    // The items below are passed in as raw pointers from new and nothing else here releases them,
    // so the array has to own them.
    array->setOwnsItems(true);
    for (const char* title : titles)
        array->add(new ListViewItem(String::fromUTF8(title)));
    return array;
}

/** The bytes a converter produced, read from the start of its stream. */
std::string bytesOf(IUnknown* converted) {
    // queryInterface hands out a reference of its own, which adoptRef takes over. The converted
    // object itself still belongs to the caller.
    auto stream = adoptRef(tz::queryInterface<IStream>(converted));
    // A converter result without a stream gives this marker, so the comparison in the test fails
    // with a readable text instead of a null access.
    if (!stream) return "<no stream>";
    // The converter may leave the position where its writing stopped. Reading from there would
    // miss the text before it, so the stream is rewound first.
    stream->seek(0, IStream::kSeekSet);
    std::string bytes;
    char buffer[256];
    // A result of 0 or below ends the loop, so the end of the data and a negative result are
    // treated alike. Just the bytes received are appended, because the last read seldom fills the
    // buffer.
    for (std::int32_t got; (got = stream->read(buffer, sizeof(buffer))) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

// Puts a zero byte after each character, which equals UTF-16LE for ASCII input and for nothing
// beyond it. "x\ny" becomes the six bytes 78 00 0A 00 79 00, with no byte order mark in front and
// no terminator behind.
std::string utf16le(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii)
        bytes += {c, '\0'};
    return bytes;
}

TEST(ListViewItemTest, NewItemAndDetailsMadeOnFirstRead) {
    auto item = makeItem("one");
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(item->getIcon(), nullptr);
    // peekDetails looks at the list without making one, so it can show the state before and after
    // the property read that does make it.
    EXPECT_EQ(item->peekDetails(), nullptr);
    Variant missing;
    EXPECT_FALSE(item->getDetail(missing, "size")) << "no details list yet";

    Variant first, second;
    // This read creates the details list: the pointer was null above and is an empty list below.
    ASSERT_TRUE(item->getProperty(first, "details"));
    ASSERT_NE(first.asObject(), nullptr);
    ASSERT_NE(item->peekDetails(), nullptr);
    EXPECT_EQ(item->peekDetails()->countAttributes(), 0);
    ASSERT_TRUE(item->getProperty(second, "details"));
    EXPECT_EQ(first.asObject(), second.asObject()) << "the second read answers the same list";
    EXPECT_FALSE(item->setProperty("details", Variant(1))) << "not writable";
    EXPECT_FALSE(item->getProperty(first, "size")) << "other names are not handled";

    item->setDetail("size", Variant(12));
    Variant size;
    ASSERT_TRUE(item->getDetail(size, "size"));
    EXPECT_EQ(size.asInt(), 12);
    // A name missing from an existing list is reported by the return value, in the same way as a
    // missing list.
    EXPECT_FALSE(item->getDetail(size, "other"));
}

TEST(ListViewItemTest, TitleAndIconProperties) {
    auto item = makeItem("one");
    Variant value;
    ASSERT_TRUE(item->getProperty(value, "title"));
    EXPECT_EQ(value.asString().toUTF8(), "one");
    String text;
    ASSERT_TRUE(item->toString(text));
    EXPECT_EQ(text.toUTF8(), "one");

    EXPECT_TRUE(item->setProperty("title", Variant(String::fromUTF8("two"))));
    EXPECT_EQ(item->getTitle().toUTF8(), "two");
    // The number is not turned into "7" and the old title "two" is not kept either. The write
    // still counts as handled.
    EXPECT_TRUE(item->setProperty("title", Variant(7)));
    EXPECT_TRUE(item->getTitle().isEmpty()) << "a value that is no text gives the empty title";

    auto bitmap = adoptRef(ZorvCreateBitmap(4, 4, kBitmapARGB32, 1.0f));
    ASSERT_TRUE(bitmap);
    item->setIcon(bitmap.get());
    // getIcon answers an IImage pointer. The bitmap is cast to that interface first because its
    // base subobjects may sit at different addresses.
    EXPECT_EQ(item->getIcon(), static_cast<IImage*>(bitmap.get()));
    EXPECT_TRUE(item->setProperty("icon", Variant(3)));
    EXPECT_EQ(item->getIcon(), nullptr) << "a value that is no image clears the icon";
    // The property stays readable without an icon: the call succeeds and the value comes back
    // empty.
    ASSERT_TRUE(item->getProperty(value, "icon"));
    EXPECT_TRUE(value.isEmpty());
}

TEST(ListViewItemTest, CopiesShareDetailsAndIconsAndOutliveEachOther) {
    // Both orders of destruction run, since a list or icon owned by just one side would pass in
    // one order and dangle in the other.
    for (const bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "source destroyed first" : "copy destroyed first");
        auto source = makeItem("a");
        source->setChecked(true);
        source->setEnabled(false);
        source->setDetail("size", Variant(5));
        auto bitmap = adoptRef(ZorvCreateBitmap(2, 2, kBitmapARGB32, 1.0f));
        source->setIcon(bitmap.get());
        auto copy = makeRef<ListViewItem>(*source);
        EXPECT_EQ(copy->getTitle().toUTF8(), "a");
        EXPECT_TRUE(copy->isChecked());
        EXPECT_FALSE(copy->isEnabled());
        EXPECT_EQ(copy->getIcon(), source->getIcon());
        EXPECT_EQ(copy->peekDetails(), source->peekDetails()) << "the details list is shared";

        // The reference names the variable that is not reset on the next line. With sourceFirst
        // true, source is dropped and copy is read afterwards.
        auto& survivor = sourceFirst ? copy : source;
        (sourceFirst ? source : copy) = nullptr;
        Variant size;
        // This reads through the shared list after one of its two holders has gone, so each item
        // must keep the list alive by itself.
        ASSERT_TRUE(survivor->getDetail(size, "size"));
        EXPECT_EQ(size.asInt(), 5);
    }
}

TEST(ListViewItemTest, StatesAndSecondImageAreEachCopysOwn) {
    auto source = makeItem("a");
    auto bitmap = adoptRef(ZorvCreateBitmap(2, 2, kBitmapARGB32, 1.0f));
    source->setSecondImage(bitmap.get());
    // Both states are moved away from their defaults (unchecked, enabled), so a copy that merely
    // started fresh would not pass as one that took them over.
    source->setChecked(true);
    source->setEnabled(false);
    auto copy = makeRef<ListViewItem>(*source);
    EXPECT_EQ(copy->getSecondImage(), static_cast<IImage*>(bitmap.get()));

    // The copy goes back to the defaults while the source does not. If both used one record for
    // these values, the source checks below would see the copy's changes.
    copy->setChecked(false);
    copy->setEnabled(true);
    copy->setSecondImage(nullptr);
    EXPECT_FALSE(copy->isChecked());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->getSecondImage(), nullptr);
    EXPECT_TRUE(source->isChecked()) << "the source keeps its states";
    EXPECT_FALSE(source->isEnabled());
    EXPECT_EQ(source->getSecondImage(), static_cast<IImage*>(bitmap.get()));

    auto plain = makeItem("b");
    plain->setChecked(false);
    plain->setEnabled(true);
    plain->setSecondImage(nullptr);
    EXPECT_FALSE(plain->isChecked());
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_EQ(plain->getSecondImage(), nullptr);
    EXPECT_EQ(plain->peekDetails(), nullptr) << "setting the defaults makes no details list";
}

/** The references held on image besides the caller's. */
std::int32_t heldBeside(IImage& image) {
    // release answers the count that remains, so a retain comes first to leave the count
    // unchanged. With the caller's reference alone it goes 1, 2, 1 and the result is 0; with one
    // more holder it goes 2, 3, 2 and the result is 1.
    image.retain();
    return image.release() - 1;
}

struct IconSlotCase {
    const char* name;
    bool rareBefore; // a state other than the default set before the icon
    bool rareAfter;  // ... and after it
    bool copied;     // a copy made, then its icon replaced
};

// The icon shares one slot with the record of rarely set values: whichever comes first, the icon, the
// states and each copy's own icon hold, and every reference is given back.
TEST(ListViewItemTest, IconHoldsBesideRarelySetValues) {
    // The rows cover both ways into the shared slot: the icon arriving where a record already
    // exists, and a record arriving where the icon already sits. The copied rows repeat the icon
    // alone and the icon moved into a record.
    const IconSlotCase cases[] = {
        {"icon alone", false, false, false},
        {"state, then icon", true, false, false},
        {"icon, then state", false, true, false},
        {"icon alone, copied", false, false, true},
        {"icon, then state, copied", false, true, true},
    };
    for (const IconSlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = adoptRef(ZorvCreateBitmap(2, 2, kBitmapARGB32, 1.0f));
        auto second = adoptRef(ZorvCreateBitmap(2, 2, kBitmapARGB32, 1.0f));
        ASSERT_TRUE(first && second);
        {
            // The inner block destroys the item before the last counts are taken, so its
            // destructor is part of what is checked.
            auto item = makeItem("a");
            if (c.rareBefore) item->setChecked(true);
            item->setIcon(first.get());
            if (c.rareAfter) item->setSecondImage(second.get());
            EXPECT_EQ(item->getIcon(), static_cast<IImage*>(first.get()));
            EXPECT_EQ(item->isChecked(), c.rareBefore);
            EXPECT_EQ(item->getSecondImage(), c.rareAfter ? static_cast<IImage*>(second.get()) : nullptr);
            // One reference is expected wherever the icon is stored. A move from the slot into the
            // record that retained again without releasing would read 2 here.
            EXPECT_EQ(heldBeside(*first), 1);
            if (c.copied) {
                auto copy = makeRef<ListViewItem>(*item);
                // The copy retains the icon for itself: one reference from the item and one from
                // the copy make 2.
                EXPECT_EQ(heldBeside(*first), 2);
                // Replacing the copy's icon has to release first once, back to 1, without touching
                // the source. The image second may already be held as the second image in this
                // case, so it is not counted here.
                copy->setIcon(second.get());
                EXPECT_EQ(copy->getIcon(), static_cast<IImage*>(second.get()));
                EXPECT_EQ(item->getIcon(), static_cast<IImage*>(first.get())) << "the source keeps its icon";
                EXPECT_EQ(heldBeside(*first), 1);
            }
            item->setIcon(nullptr);
            EXPECT_EQ(item->getIcon(), nullptr);
            EXPECT_EQ(heldBeside(*first), 0);
            // The icon is set again after clearing was checked, so the item is destroyed while it
            // holds one and the count after the block tests that release too.
            item->setIcon(first.get());
        }
        EXPECT_EQ(heldBeside(*first), 0) << "the item gave its icon back";
        // This covers the second image of the item and whatever the copy held, both as its icon
        // and as its second image.
        EXPECT_EQ(heldBeside(*second), 0);
    }
}

struct CompareCase {
    const char* what;
    const char* left;
    const char* right;
    int expected; // sign
};

// GoogleTest prints a failing parameter with this operator, so the report names the case by its
// description.
std::ostream& operator<<(std::ostream& out, const CompareCase& c) { return out << c.what; }

class ListViewItemCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(ListViewItemCompareTest, TitlesInSortingOrder) {
    const auto& c = GetParam();
    auto left = makeItem(c.left);
    auto right = makeItem(c.right);
    const std::int32_t result = left->compare(*right);
    // Reduces the result to its sign, so compare may answer any magnitude: 5 gives 1 - 0 = 1, -3
    // gives 0 - 1 = -1, and 0 stays 0.
    EXPECT_EQ((result > 0) - (result < 0), c.expected);
}

// "Abc" against "abc" must give 0, where a comparison of the character codes would find 65 below
// 97 and answer -1.
INSTANTIATE_TEST_SUITE_P(Cases, ListViewItemCompareTest,
                         ::testing::Values(CompareCase{"b after a", "b", "a", 1},
                                           CompareCase{"a before b", "a", "b", -1},
                                           CompareCase{"case is ignored", "Abc", "abc", 0},
                                           CompareCase{"upper case does not jump ahead", "b", "A", 1},
                                           CompareCase{"empty first", "", "a", -1}),
                         test::CaseName());

TEST(ListViewItemTest, ComparedWithAnotherObjectByAddress) {
    auto item = makeItem("a");
    auto other = makeRef<Attributes>();
    // Where the two objects land in memory differs between runs, so the expected sign is worked
    // out here. Both pointers go through Object first, to compare the same base subobject of two
    // different classes.
    const bool otherLower = static_cast<const void*>(static_cast<Object*>(other.get())) <
                            static_cast<const void*>(static_cast<Object*>(item.get()));
    EXPECT_EQ(item->compare(*other), otherLower ? 1 : -1);
    EXPECT_EQ(item->compare(*item), 0);
}

struct ClipboardCase {
    const char* what;
    std::vector<const char*> titles;
    bool withOtherObject;
    bool convertible;
    std::string text;
};

// Names the case in GoogleTest's report; the struct has no printer of its own.
std::ostream& operator<<(std::ostream& out, const ClipboardCase& c) { return out << c.what; }

class ListViewItemClipboardTest : public ::testing::TestWithParam<ClipboardCase> {};

TEST_P(ListViewItemClipboardTest, TitlesOnePerLine) {
    const auto& c = GetParam();
    auto collection = makeCollection(c.titles);
    // An item follows the foreign object so that skipping can be told from stopping: "x", an
    // Attributes object and "z" must give both titles.
    if (c.withOtherObject) {
        collection->add(new Attributes);
        collection->add(new ListViewItem(String::fromUTF8("z")));
    }
    auto converter = adoptRef(ListViewItem::createClipboardConverter());
    EXPECT_EQ(converter->canConvert(collection->asUnknown(), kClipboardTextFormat), c.convertible);
    // The format decides as well as the data: the same collection is refused for an identifier
    // other than the text format.
    EXPECT_FALSE(converter->canConvert(collection->asUnknown(), UID{}));
    if (!c.convertible) return;
    auto converted = adoptRef(converter->convert(collection->asUnknown(), kClipboardTextFormat));
    // The comparison is by bytes, so it also settles that lines are parted by a single line feed
    // and that neither a byte order mark nor a terminator is written.
    EXPECT_EQ(bytesOf(converted.get()), utf16le(c.text));
}

// The first item decides whether a collection converts: a list starting without a title is refused
// although "y" follows. Further on, an item without a title adds no blank line, so x and y are
// parted by one line feed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListViewItemClipboardTest,
    ::testing::Values(ClipboardCase{"empty titles are skipped", {"x", "", "y"}, false, true, "x\ny"},
                      ClipboardCase{"one item", {"x"}, false, true, "x"},
                      ClipboardCase{"other objects are skipped", {"x"}, true, true, "x\nz"},
                      ClipboardCase{"first item without title", {"", "y"}, false, false, ""},
                      ClipboardCase{"no items", {}, false, false, ""}),
    test::CaseName());

TEST(ListViewItemTest, ConverterNotForOtherData) {
    auto converter = adoptRef(ListViewItem::createClipboardConverter());
    auto item = makeItem("x");
    EXPECT_FALSE(converter->canConvert(item->asUnknown(), kClipboardTextFormat))
        << "a single item is no collection";
    EXPECT_FALSE(converter->canConvert(nullptr, kClipboardTextFormat));
}

TEST(ListViewItemTest, ClipboardTextThroughTheRegisteredConverter) {
    IClipboard& clipboard = ZorvGetClipboard();
    ListViewItem::unregisterClipboardConverter(); // in case start-up registered it
    // The count is taken after unregistering. Had start-up's converter been included, registering
    // would not raise the number and the check for one more would fail.
    const std::int32_t before = clipboard.countConverters();
    ASSERT_TRUE(ListViewItem::registerClipboardConverter());
    // Registering again also answers true, though it adds nothing, so callers cannot tell from the
    // result whether they were first.
    ASSERT_TRUE(ListViewItem::registerClipboardConverter());
    EXPECT_EQ(clipboard.countConverters(), before + 1) << "registered once";
    auto collection = makeCollection({"first", "", "second"});
    clipboard.setContent(collection->asUnknown());
    String text(clipboard.getText(), true);
    EXPECT_EQ(text.toUTF8(), "first\nsecond");
    // The clipboard outlives this test, so the collection is taken off it before the converter
    // that understands it is removed.
    clipboard.empty();
    ListViewItem::unregisterClipboardConverter();
    // One unregister undoes both registrations; they are not counted against each other.
    EXPECT_EQ(clipboard.countConverters(), before);
}

} // namespace
} // namespace tz
