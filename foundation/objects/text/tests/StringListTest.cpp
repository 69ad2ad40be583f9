/*
 * Checks the text collections by what they hold, what they queue in an attribute list and what
 * they read back from it. Helpers fill a dictionary from plain pairs and turn contents back into
 * standard containers, so a single comparison covers both order and text. The round trips create
 * the target through the class list by its stored name, which also proves that the class is
 * registered. Other tests build the queue by hand, to mix in values and objects that a save would
 * not produce. Reference counts are checked where ownership passes between a collection, the queue
 * and the test.
 */
#include "foundation/objects/text/StringList.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/testing/DictionaryEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::countOf;
using test::Entries;
using test::entriesOf;
using test::make;

// Reads through at() and count() rather than the boxes, so the public access is tested along with
// the order.
std::vector<std::string> textsOf(const StringList& list) {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < list.count(); ++i)
        texts.push_back(list.at(i).toUTF8());
    return texts;
}

void fill(StringDictionary& dictionary, const Entries& entries) {
    for (const auto& [key, value] : entries)
        dictionary.set(String::fromUTF8(key), String::fromUTF8(value));
}

// The entries pass through as C strings, so a text with a zero byte inside would be cut there.
void fill(CStringDictionary& dictionary, const Entries& entries) {
    for (const auto& [key, value] : entries)
        dictionary.setEntry(key.c_str(), value.c_str());
}

/** Queues an object under the empty name, the list taking the reference. */
void queueAdopted(Attributes& list, Object* object) {
    // After this the list owns the object; a caller that kept the pointer may use it just as long
    // as the list holds it.
    Variant holder;
    holder.setObject(object);
    list.queueAttribute("", holder, IAttributes::kAdopt);
}

// ---- StringList --------------------------------------------------------------------------------------

TEST(StringList, AddContainsRemoveAt) {
    StringList list;
    list.add(String("a"));
    list.add(String("b"));
    list.add(String("a")); // duplicates are the caller's business
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_TRUE(list.contains(String("b")));
    EXPECT_FALSE(list.contains(String("B"))); // case counts
    EXPECT_FALSE(list.contains(String("")));

    EXPECT_TRUE(list.remove(String("a"))); // the first one only
    // The second "a" has moved from index 2 to index 1, so this also shows that the gap is closed.
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(list.remove(String("a")));
    EXPECT_FALSE(list.remove(String("a")));
    EXPECT_EQ(list.at(0), "b");
    // One entry is left, so 1 is the first index past the end.
    for (std::int32_t index : {-1, 1, 100})
        EXPECT_TRUE(list.at(index).isEmpty()) << index;
}

TEST(StringList, OwnsItsBoxedStrings) {
    StringList list;
    list.add(String("x"));
    Object* boxed = list.getStrings().at(0);
    ASSERT_NE(boxed, nullptr);
    EXPECT_TRUE(boxed->isClass(Boxed::String::typeInfo));
    // A count of 1 means the list is the sole owner: getStrings().at() lends the pointer without
    // adding a reference.
    EXPECT_EQ(countOf(boxed), 1);

    ObjectRef<Object> copy = make(list.clone());
    auto& copied = static_cast<StringList&>(*copy);
    EXPECT_EQ(textsOf(copied), textsOf(list));
    EXPECT_NE(copied.getStrings().at(0), boxed); // clones, not shared boxes
    EXPECT_FALSE(copy->equals(list));            // identity
    // Growing the copy must leave the original at one entry.
    copied.add(String("y"));
    EXPECT_EQ(list.count(), 1);
}

TEST(StringList, SavesAndLoadsInOrder) {
    StringList source;
    for (const char* text : {"one", "two", "three"})
        source.add(String(text));
    Attributes list;
    ASSERT_TRUE(source.save(Storage(list)));
    EXPECT_NE(list.getQueue(""), nullptr);            // entries are anonymous
    EXPECT_EQ(countOf(source.getStrings().at(0)), 2); // shared with the queue

    ObjectRef<Object> made = make(ClassList::instance().createObject("StringList"));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->load(Storage(list)));
    EXPECT_EQ(textsOf(static_cast<StringList&>(*made)), textsOf(source));
}

// The queue holds an association, a box, a plain text and another box. The association is passed
// over, "kept" is taken, the plain text ends the loading, and "after" is not reached. "already
// there" stays in front because loading appends.
TEST(StringList, LoadSkipsOtherObjectsAndStopsAtOtherValues) {
    Attributes list;
    queueAdopted(list, new Association(String("k"), String("v")));
    queueAdopted(list, new Boxed::String(String("kept")));
    list.queueAttribute("", Variant("a plain text ends the entries"));
    queueAdopted(list, new Boxed::String(String("after")));

    StringList loaded;
    loaded.add(String("already there"));
    EXPECT_TRUE(loaded.load(Storage(list)));
    EXPECT_EQ(textsOf(loaded), (std::vector<std::string>{"already there", "kept"}));
}

// ---- StringDictionary --------------------------------------------------------------------------------

TEST(StringDictionary, Equality) {
    struct Case {
        const char* label;
        Entries a;
        Entries b;
        bool equal;
    };
    // In the third case both sides have two entries, so the count does not settle it. The other
    // side lacks "x", and a plain lookup there would give the same empty text as the stored value;
    // searching for the key itself is what finds the difference.
    const Case cases[] = {
        {"same entries, other order", {{"x", "1"}, {"y", "2"}}, {{"y", "2"}, {"x", "1"}}, true},
        {"one value differs", {{"x", "1"}, {"y", "2"}}, {{"x", "1"}, {"y", "3"}}, false},
        {"a key differs, empty value", {{"x", ""}, {"y", "2"}}, {{"y", "2"}, {"z", "3"}}, false},
        {"more entries", {{"x", "1"}}, {{"x", "1"}, {"y", "2"}}, false},
        {"values differ in case", {{"x", "a"}}, {{"x", "A"}}, false},
        {"both empty", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StringDictionary a, b;
        fill(a, c.a);
        fill(b, c.b);
        EXPECT_EQ(a.equals(b), c.equal);
        // equals searches the other side for its own keys, so both directions are tried to show
        // that the answer is symmetric.
        EXPECT_EQ(b.equals(a), c.equal);
    }

    StringDictionary empty;
    StringList list;
    // Both are empty, yet a different class is compared by identity and so is unequal.
    EXPECT_FALSE(empty.equals(list));
    EXPECT_TRUE(empty.equals(empty));
}

TEST(StringDictionary, DictionaryFace) {
    StringDictionary dictionary;
    auto* face = queryInterface<IStringDictionaryObject>(dictionary.asUnknown());
    ASSERT_NE(face, nullptr);
    // The query added a reference. The dictionary is a local variable, so the test hands it back
    // with release() before the end of the scope.
    EXPECT_EQ(countOf(&dictionary), 2);
    // The two Strings are temporaries that end with this statement, so the entry read back on the
    // next line must be the dictionary's own copy. Reading it through the object also shows that
    // the face and the object share one dictionary.
    face->setEntry(String("k").getText(), String("v").getText());
    EXPECT_EQ(dictionary.get(String("k")), "v");
    EXPECT_TRUE(dictionary.get(String("missing")).isEmpty());

    face->copyFrom(face); // copying onto itself keeps the entries
    EXPECT_EQ(entriesOf(dictionary), (Entries{{"k", "v"}}));

    StringDictionary other;
    fill(other, {{"a", "1"}, {"b", "2"}});
    // The former entry "k" is gone afterwards: copyFrom replaces the contents instead of merging
    // them.
    face->copyFrom(&other);
    EXPECT_EQ(entriesOf(dictionary), (Entries{{"a", "1"}, {"b", "2"}}));
    EXPECT_TRUE(face->removeEntry(String("a").getText()));
    face->removeAll();
    EXPECT_EQ(face->countEntries(), 0);
    face->release();
}

TEST(StringDictionary, CloneIsIndependent) {
    StringDictionary source;
    fill(source, {{"a", "1"}});
    ObjectRef<Object> copy = make(source.clone());
    EXPECT_TRUE(copy->equals(source));
    // Overwrites a key that both hold, which would show in the source if the two shared one
    // dictionary.
    static_cast<StringDictionary&>(*copy).set(String("a"), String("2"));
    EXPECT_EQ(source.get(String("a")), "1");
}

TEST(StringDictionary, SavesAssociationsAndLoadsThemBack) {
    StringDictionary source;
    // Covers a key and a value beyond ASCII and an empty value, which must come back as an entry
    // and not be dropped.
    fill(source, {{"name", "Lead"}, {"caf\u00E9", "\u00FCber"}, {"empty", ""}});
    Attributes list;
    ASSERT_TRUE(source.save(Storage(list)));

    // One Association per entry, queued under the empty name, in dictionary order.
    ObjectRef<Iterator> walk = make(Attributes::newQueueIterator(list, "", Object::typeInfo));
    ASSERT_TRUE(walk);
    Entries saved;
    while (!walk->done()) {
        Object* item = walk->next();
        ASSERT_NE(item, nullptr);
        // The walk was opened for Object, so an object of another class in the queue would turn up
        // here instead of being filtered out.
        ASSERT_TRUE(item->isClass(Association::typeInfo));
        const auto& entry = static_cast<const Association&>(*item);
        saved.emplace_back(entry.getKey().toUTF8(), entry.getValue().toUTF8());
    }
    EXPECT_EQ(saved, entriesOf(source));

    ObjectRef<Object> made = make(ClassList::instance().createObject("StringDictionary"));
    ASSERT_TRUE(made);
    auto& loaded = static_cast<StringDictionary&>(*made);
    // load clears the dictionary first, so this entry must not survive.
    loaded.set(String("stale"), String("gone after loading"));
    ASSERT_TRUE(loaded.load(Storage(list)));
    EXPECT_EQ(entriesOf(loaded), entriesOf(source));
    EXPECT_TRUE(loaded.equals(source));
}

TEST(StringDictionary, LoadSkipsObjectsThatAreNoAssociations) {
    Attributes list;
    // The pointer is kept to read the reference count after loading; the list is the owner.
    auto* stranger = new Boxed::String(String("not an entry"));
    queueAdopted(list, new Association(String("a"), String("1")));
    queueAdopted(list, stranger);
    // Unlike in StringList::load, a value that is not an object does not end the reading: "b" is
    // queued behind it and is still found.
    list.queueAttribute("", Variant(5));
    queueAdopted(list, new Boxed::UID());
    queueAdopted(list, new Association(String("b"), String("2")));

    StringDictionary loaded;
    EXPECT_TRUE(loaded.load(Storage(list)));
    EXPECT_EQ(entriesOf(loaded), (Entries{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(countOf(stranger), 1); // left to the list, neither taken nor released

    // Without a queue under the empty name the dictionary loads empty.
    Attributes noQueue;
    // Sets a single value under the empty name instead of queuing one. The dictionary still holds
    // "a" and "b" from the first load, so a count of 0 shows that they were cleared.
    noQueue.setAttribute("", Variant("text"));
    EXPECT_TRUE(loaded.load(Storage(noQueue)));
    EXPECT_EQ(loaded.countEntries(), 0);
}

// ---- CStringDictionary -------------------------------------------------------------------------------

TEST(CStringDictionary, EqualityComparesBytes) {
    struct Case {
        const char* label;
        Entries a;
        Entries b;
        bool equal;
    };
    // In the third case "x" and "z" both hold the empty text and the counts agree, so the key
    // search alone tells the two apart.
    const Case cases[] = {
        {"same entries, other order", {{"x", "1"}, {"y", "2"}}, {{"y", "2"}, {"x", "1"}}, true},
        {"one value differs", {{"x", "1"}}, {{"x", "2"}}, false},
        {"a key differs, empty value", {{"x", ""}, {"y", "2"}}, {{"y", "2"}, {"z", ""}}, false},
        {"more entries", {{"x", "1"}}, {{"x", "1"}, {"y", "1"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CStringDictionary a, b;
        fill(a, c.a);
        fill(b, c.b);
        EXPECT_EQ(a.equals(b), c.equal);
        EXPECT_EQ(b.equals(a), c.equal);
    }
    CStringDictionary bytes;
    StringDictionary texts;
    // Both dictionaries are empty, so it is the class that makes them unequal, whichever side is
    // asked.
    EXPECT_FALSE(bytes.equals(texts));
    EXPECT_FALSE(texts.equals(bytes));
}

TEST(CStringDictionary, SavesAndLoadsItsEntries) {
    CStringDictionary source;
    // The last key is written as two literals because a \x escape takes in all the hex digits that
    // follow: a directly attached "e" would become part of \x9F.
    fill(source, {{"host", "localhost"},
                  {"port", "8080"},
                  {"path", "/a b/c?d=e"},
                  {"none", ""},
                  {"gr\xC3\xB6\xC3\x9F"
                   "e",
                   "caf\xC3\xA9"}});
    Attributes list;
    ASSERT_TRUE(source.save(Storage(list)));

    ObjectRef<Object> made = make(ClassList::instance().createObject("CStringDictionary"));
    ASSERT_TRUE(made);
    auto& loaded = static_cast<CStringDictionary&>(*made);
    // Must be gone after loading, just as in the StringDictionary test.
    loaded.setEntry("stale", "x");
    ASSERT_TRUE(loaded.load(Storage(list)));
    EXPECT_EQ(entriesOf(loaded), entriesOf(source));
    EXPECT_TRUE(loaded.equals(source));

    auto* face = queryInterface<ICStringDictionaryObject>(made->asUnknown());
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->lookupValue("port"), "8080");
    // Gives back the reference from the query, so that made is again the one owner.
    face->release();

    ObjectRef<Object> copy = make(source.clone());
    EXPECT_TRUE(copy->equals(source));
}

TEST(CStringDictionary, TextsBeyondAsciiLoadAsUtf8) {
    Attributes list;
    // U+00E9 becomes the two bytes C3 A9 and U+2603 the three bytes E2 98 83, so the loaded key
    // has four bytes for three characters.
    queueAdopted(list, new Association(String::fromUTF8("k\u00E9y"), String::fromUTF8("\u2603")));
    CStringDictionary loaded;
    EXPECT_TRUE(loaded.load(Storage(list)));
    ASSERT_EQ(loaded.countEntries(), 1);
    EXPECT_STREQ(loaded.getKeyAt(0), "k\xC3\xA9y");
    EXPECT_STREQ(loaded.getValueAt(0), "\xE2\x98\x83");
}

// ---- Association -------------------------------------------------------------------------------------

TEST(Association, SavesKeyAndValue) {
    Association source(String("k"), String("v"));
    Attributes list;
    ASSERT_TRUE(source.save(Storage(list)));
    String text;
    // Reads the attributes directly, which pins down the stored names; a round trip alone would
    // also pass if save and load changed them together.
    EXPECT_EQ(Attributes::readString(list, text, "key"), "k");
    EXPECT_EQ(Attributes::readString(list, text, "value"), "v");

    ObjectRef<Object> made = make(ClassList::instance().createObject("Association"));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->load(Storage(list)));
    const auto& loaded = static_cast<const Association&>(*made);
    EXPECT_EQ(loaded.getKey(), "k");
    EXPECT_EQ(loaded.getValue(), "v");
    EXPECT_FALSE(loaded.equals(source)); // identity
}

TEST(Association, LoadsValuesAsText) {
    Boxed::UID object;
    Variant objectValue;
    objectValue.setObject(&object);
    struct Case {
        const char* label;
        Variant value; // empty: no "value" at all
        const char* text;
    };
    const Case cases[] = {
        {"number", Variant(5), "5"},         {"double", Variant(1.5), "1.5"}, {"text", Variant("t"), "t"},
        {"object", objectValue, "[OBJECT]"}, {"missing", Variant(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Attributes list;
        list.setAttribute("key", Variant(7));
        // The empty variant of the "missing" case is not stored at all, so load meets an absent
        // attribute rather than an empty one.
        if (!c.value.isEmpty()) list.setAttribute("value", c.value);
        // Both fields start with "old", so a load that left a field alone for want of an attribute
        // would be noticed.
        Association loaded(String("old"), String("old"));
        EXPECT_TRUE(loaded.load(Storage(list)));
        // The key is queued as the number 7 and must come back in its printed form.
        EXPECT_EQ(loaded.getKey(), "7");
        EXPECT_EQ(loaded.getValue().toUTF8(), c.text);
    }
}

} // namespace
} // namespace tz
