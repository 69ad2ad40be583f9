/*
 * These tests pin down the shared rules of two ordered key-value stores, one holding string
 * objects and one holding C strings. Entries keep the order in which their keys first came, a new
 * value for a known key stays in the old place, and removal closes the gap. Looking up an unknown
 * key gives an empty string, whereas an index out of range gives null. The fixtures build a new
 * dictionary for each test, and entriesOf turns one into a list so that order and content are
 * compared together.
 */
#include "platform/text/testing/DictionaryEntries.h"
#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz::texttest {
namespace {

using test::Entries;
using test::entriesOf;

class StringDictionary : public ::testing::Test {
protected:
    // The temporary strings live until the end of the call, which is long enough because the
    // dictionary keeps copies.
    void set(const char* key, const char* value) {
        dictionary->setEntry(makeText(key).get(), makeText(value).get());
    }
    // An unknown key and an empty value both come back as "", so a test that must tell them apart
    // has to use the count or the entries.
    std::string lookup(const char* key) { return utf8Of(dictionary->lookupValue(makeText(key).get())); }

    Ref<IStringDictionary> dictionary{ZorvCreateStringDictionary()};
};

TEST_F(StringDictionary, KeepsInsertionOrderAndReplacesInPlace) {
    set("b", "1");
    set("a", "2");
    set("c", "3");
    set("a", "20");
    EXPECT_EQ(entriesOf(*dictionary), (Entries{{"b", "1"}, {"a", "20"}, {"c", "3"}}));
    EXPECT_EQ(lookup("a"), "20");
    EXPECT_EQ(lookup("A"), ""); // keys compare by code unit
    // A null key gives the shared empty string object itself, so callers of lookupValue need no
    // null check. The index calls differ and answer null past either end.
    EXPECT_EQ(dictionary->lookupValue(nullptr), ZorvGetEmptyString());
    EXPECT_EQ(dictionary->getKeyAt(3), nullptr);
    EXPECT_EQ(dictionary->getValueAt(-1), nullptr);
}

TEST_F(StringDictionary, RemovesEntries) {
    set("a", "1");
    set("b", "2");
    set("c", "3");
    EXPECT_TRUE(dictionary->removeEntry(makeText("b").get()));
    // The second removal finds nothing and says so.
    EXPECT_FALSE(dictionary->removeEntry(makeText("b").get()));
    EXPECT_EQ(entriesOf(*dictionary), (Entries{{"a", "1"}, {"c", "3"}}));
    dictionary->removeAll();
    EXPECT_EQ(dictionary->countEntries(), 0);
}

TEST_F(StringDictionary, LargeDictionariesKeepTheSameRules) {
    // Large dictionaries find keys through an index; order, replacement and removal must stay the same.
    for (int i = 0; i < 40; ++i)
        set(("k" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    set("k7", "seven");
    // Replacing must work through the index too: the count stays 40 instead of growing to 41.
    EXPECT_EQ(lookup("k7"), "seven");
    EXPECT_EQ(dictionary->countEntries(), 40);
    EXPECT_TRUE(dictionary->removeEntry(makeText("k3").get()));
    EXPECT_EQ(lookup("k3"), "");
    EXPECT_EQ(lookup("k39"), "39");
    // Removing k3 moves the later entries down by one, so k4 now stands at place 3 and the index
    // has to follow. Setting k3 again appends it at place 39, not where it was.
    EXPECT_EQ(utf8Of(dictionary->getKeyAt(3)), "k4");
    set("k3", "back");
    EXPECT_EQ(utf8Of(dictionary->getKeyAt(39)), "k3");
    EXPECT_EQ(lookup("k3"), "back");
    dictionary->removeAll();
    // Clearing must empty the index as well, or old keys would still be found.
    EXPECT_EQ(lookup("k7"), "");
}

TEST_F(StringDictionary, StoresCopiesOfKeysAndValues) {
    Ref<IString> key = makeText("k");
    Ref<IString> value = makeText("v");
    dictionary->setEntry(key.get(), value.get());
    // Changing the caller's own strings after the call must not reach the stored entry.
    key->appendCString(kEncodingASCII, "!", -1);
    value->appendCString(kEncodingASCII, "!", -1);
    EXPECT_EQ(entriesOf(*dictionary), (Entries{{"k", "v"}}));
}

TEST_F(StringDictionary, CopyFromReplacesWithIndependentEntries) {
    set("old", "gone");
    Ref<IStringDictionary> source(ZorvCreateStringDictionary());
    source->setEntry(makeText("x").get(), makeText("1").get());
    // A null value is stored as an entry with empty text, not skipped.
    source->setEntry(makeText("y").get(), nullptr);
    dictionary->copyFrom(source.get());
    source->removeAll();
    EXPECT_EQ(entriesOf(*dictionary), (Entries{{"x", "1"}, {"y", ""}}));
    // Copying a dictionary onto itself must keep its entries; clearing the target before reading
    // the source would lose both.
    dictionary->copyFrom(dictionary.get());
    EXPECT_EQ(dictionary->countEntries(), 2);
}

class CStringDictionary : public ::testing::Test {
protected:
    Ref<ICStringDictionary> dictionary{ZorvCreateCStringDictionary()};
};

TEST_F(CStringDictionary, KeepsInsertionOrderAndReplacesInPlace) {
    dictionary->setEntry("b", "1");
    dictionary->setEntry("a", "2");
    dictionary->setEntry("c", nullptr);
    dictionary->setEntry("a", "20");
    // A null key adds no entry, while the null value given for "c" above is kept as "".
    dictionary->setEntry(nullptr, "ignored");
    EXPECT_EQ(entriesOf(*dictionary), (Entries{{"b", "1"}, {"a", "20"}, {"c", ""}}));
    EXPECT_STREQ(dictionary->lookupValue("a"), "20");
    EXPECT_STREQ(dictionary->lookupValue("missing"), "");
    EXPECT_STREQ(dictionary->lookupValue(nullptr), "");
    EXPECT_EQ(dictionary->getKeyAt(3), nullptr);
}

TEST_F(CStringDictionary, RemovesAndCopies) {
    dictionary->setEntry("a", "1");
    dictionary->setEntry("b", "2");
    EXPECT_TRUE(dictionary->removeEntry("a"));
    EXPECT_FALSE(dictionary->removeEntry("a"));
    Ref<ICStringDictionary> copy(ZorvCreateCStringDictionary());
    copy->setEntry("old", "gone");
    copy->copyFrom(dictionary.get());
    // The source is emptied after the copy, which shows that the copy holds its own entries.
    dictionary->removeAll();
    EXPECT_EQ(dictionary->countEntries(), 0);
    EXPECT_EQ(entriesOf(*copy), (Entries{{"b", "2"}}));
}

TEST(Dictionaries, AreCountedFromOne) {
    IStringDictionary* strings = ZorvCreateStringDictionary();
    strings->setEntry(makeText("k").get(), makeText("v").get());
    EXPECT_EQ(strings->retain(), 2);
    EXPECT_EQ(strings->release(), 1);
    EXPECT_EQ(strings->release(), 0); // releases its entries too

    ICStringDictionary* cstrings = ZorvCreateCStringDictionary();
    EXPECT_EQ(cstrings->retain(), 2);
    void* face = nullptr;
    // A successful query adds a reference, raising the count from 2 to 3. That is why three
    // releases follow, the last of them reaching 0.
    EXPECT_EQ(cstrings->queryInterface(ICStringDictionary::iid, &face), kResultOk);
    EXPECT_EQ(face, cstrings);
    EXPECT_EQ(cstrings->release(), 2);
    EXPECT_EQ(cstrings->release(), 1);
    EXPECT_EQ(cstrings->release(), 0);
}

} // namespace
} // namespace tz::texttest
