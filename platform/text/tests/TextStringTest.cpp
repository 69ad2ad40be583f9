/*
 * Exercises a reference-counted UTF-16 text through its interfaces, from creation and counting to
 * edits, comparison and search. Most tests build a text, run one operation and compare the result
 * with a table entry as UTF-8 or as code units. The longer ones apply the same edits to a
 * std::u16string and compare after each step, to catch mistakes when the text's storage grows or
 * moves. Order matters for the collation test, which needs a process where nothing has collated
 * yet and therefore runs its check in a child process.
 */
#include "platform/text/CStringBuffer.h"
#include "platform/text/tests/TextTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tz::texttest {
namespace {

TEST(TextString, RetainAndReleaseAnswerTheNewCount) {
    // A raw pointer is used because a Ref would release once more at the end of the scope, after
    // the count had already reached 0. A new text starts with one reference, so the first retain
    // answers 2.
    IString* text = ZorvCreateString();
    EXPECT_EQ(text->retain(), 2);
    EXPECT_EQ(text->retain(), 3);
    EXPECT_EQ(text->release(), 2);
    EXPECT_EQ(text->release(), 1);
    EXPECT_EQ(text->release(), 0); // destroyed; the sanitizer reports a leak or double free otherwise
}

// Each of the 8 threads adds and drops 1000 references, so a single lost update would leave the
// count off. The Ref holds its own reference all the while, which keeps the count from reaching 0
// midway.
TEST(TextString, CountsStayExactUnderConcurrentRetainAndRelease) {
    Ref<IString> text = makeText("shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                text->retain();
            for (int i = 0; i < 1000; ++i)
                text->release();
        });
    }
    // The threads use the local text by reference, so they must be joined before the count is read
    // or the scope ends.
    for (auto& thread : threads)
        thread.join();
    // One reference from the Ref and one from this call; the release after it restores the
    // balance.
    EXPECT_EQ(text->retain(), 2);
    text->release();
}

TEST(TextString, AnswersBothFacesAsTheSameRetainedObject) {
    Ref<IString> text = makeText("42");
    void* face = nullptr;
    ASSERT_EQ(text->queryInterface(IUnknown::iid, &face), kResultOk);
    // The cast to IUnknown comes first because the addresses are compared as void*, and an
    // object's address may differ from one base to another.
    EXPECT_EQ(face, static_cast<void*>(static_cast<IUnknown*>(text.get())));
    // queryInterface gave out a reference of its own, which has to be given back.
    static_cast<IString*>(face)->release();

    Ref<IStringNumbers> numbers = numbersOf(text.get());
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(text->retain(), 3); // the text, the number face and this call
    text->release();
    std::int64_t value = 0;
    EXPECT_EQ(numbers->getIntValue(value), kResultOk);
    EXPECT_EQ(value, 42);

    // The pointer starts out as something other than null, so the check below shows that a refused
    // request clears it.
    face = &value;
    EXPECT_EQ(text->queryInterface(ICStringBuffer::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
}

TEST(TextString, CloneIsIndependent) {
    Ref<IString> original = makeText("abc");
    Ref<IString> copy(original->clone());
    // The copy starts with a count of 1 of its own instead of sharing the original's.
    EXPECT_EQ(copy->retain(), 2);
    copy->release();
    // Both sides are edited in different ways, so storage shared between them would show up in at
    // least one of the two results.
    copy->appendCString(kEncodingASCII, "d", -1);
    original->remove(0, 1);
    EXPECT_EQ(utf8Of(original.get()), "bc");
    EXPECT_EQ(utf8Of(copy.get()), "abcd");
}

TEST(TextString, CharactersAreAlwaysTerminated) {
    Ref<IString> text(ZorvCreateString());
    ASSERT_NE(text->getCharacters(), nullptr);
    EXPECT_EQ(text->getCharacters()[0], u'\0');
    text->appendCString(kEncodingASCII, "abc", -1);
    text->truncate(2);
    // Index 2 held 'c' before the truncation, so this passes only if truncate writes a new
    // terminator.
    EXPECT_EQ(text->getCharacters()[2], u'\0');
    EXPECT_EQ(text->characterAt(1), u'b');
    // An index at the length or below zero answers a zero character instead of failing.
    EXPECT_EQ(text->characterAt(2), u'\0');
    EXPECT_EQ(text->characterAt(-1), u'\0');

    const char16_t* lent = nullptr;
    EXPECT_EQ(text->lendCharacters(lent), kResultOk);
    // Lending gives the text's own storage, not a copy, and each loan is paired with a return.
    EXPECT_EQ(lent, text->getCharacters());
    text->returnCharacters(lent);
}

TEST(TextString, AppendsItselfAndItsOwnCharacters) {
    Ref<IString> text = makeText("ab");
    text->appendString(text.get());
    EXPECT_EQ(utf8Of(text.get()), "abab");
    // The source lies inside the text being extended, so it must stay readable if the storage
    // moves. Two units from index 1 of "abab" are "ba", which makes "ababba".
    text->appendCharacters(text->getCharacters() + 1, 2);
    EXPECT_EQ(utf8Of(text.get()), "ababba");
    // The inserted text is the one that is being shifted: "a", then the whole "ababba", then the
    // remaining "babba".
    text->insert(1, text.get());
    EXPECT_EQ(utf8Of(text.get()), "aababbababba");
}

// A text made from C text holds what an empty text holds after appending the same bytes, and refuses
// what appendCString refuses. The ASCII cases put the byte above 0x7F in the first and in the last
// eight-byte word and in the tail after them.
TEST(TextString, CreateFromCStringTable) {
    struct Case {
        const char* what;
        TextEncoding encoding;
        std::string bytes;
        std::int32_t length;                         // -1: to the terminator; -2: the size of bytes
        std::optional<std::u16string_view> expected; // none: refused
    };
    using namespace std::literals;
    constexpr std::int32_t kAll = -2;
    // A UTF-16 text given with -1 ends at a zero unit, not at a zero byte, or the big-endian case
    // would stop before its first character. Length 4 takes both bytes of é after "ab", while
    // length 3 ends between them and is refused. The bytes ED A0 80 would be U+D800, and F4 90 80
    // 80 would be U+110000, one past the highest code point.
    const Case cases[] = {
        {"eight ASCII", kEncodingASCII, "abcdefgh", -1, u"abcdefgh"sv},
        {"empty ASCII", kEncodingASCII, "", -1, u""sv},
        {"ASCII past one word", kEncodingASCII, "abcdefghijklmnopqrs", -1, u"abcdefghijklmnopqrs"sv},
        {"ASCII refuses in the first word", kEncodingASCII,
         "ab\xE9"
         "defghijk",
         -1, std::nullopt},
        {"ASCII refuses in the second word", kEncodingASCII, "abcdefghijklmno\xE9", -1, std::nullopt},
        {"ASCII refuses in the tail", kEncodingASCII, "abcdefghij\xE9", -1, std::nullopt},
        {"ASCII by length", kEncodingASCII, "abcdef", 3, u"abc"sv},
        {"ASCII with a zero inside", kEncodingASCII, std::string("a\0b", 3), kAll, u"a\0b"sv},
        {"UTF-8 two-byte", kEncodingUTF8, "caf\xC3\xA9", -1, u"caf\u00E9"sv},
        {"UTF-8 pair after ASCII", kEncodingUTF8, "0123456789 \xF0\x9F\x8E\xB5!", -1,
         u"0123456789 \U0001F3B5!"sv},
        {"UTF-8 three-byte run", kEncodingUTF8, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", -1,
         u"\u65E5\u672C\u8A9E"sv},
        {"UTF-8 by length cuts nothing open", kEncodingUTF8, "ab\xC3\xA9xyz", 4, u"ab\u00E9"sv},
        {"UTF-8 truncated sequence", kEncodingUTF8, "bad \xC3", -1, std::nullopt},
        {"UTF-8 cut by length", kEncodingUTF8, "ab\xC3\xA9", 3, std::nullopt},
        {"UTF-8 overlong", kEncodingUTF8, "\xC0\xAF", -1, std::nullopt},
        {"UTF-8 encoded surrogate", kEncodingUTF8, "\xED\xA0\x80", -1, std::nullopt},
        {"UTF-8 past U+10FFFF", kEncodingUTF8, "\xF4\x90\x80\x80", -1, std::nullopt},
        {"UTF-16LE", kEncodingUTF16LE, std::string("a\0\xE9\0", 4), kAll, u"a\u00E9"sv},
        {"UTF-16BE to the terminator", kEncodingUTF16BE, std::string("\0a\0b\0\0", 6), -1, u"ab"sv},
        {"UTF-16 odd byte count", kEncodingUTF16LE, std::string("a\0b", 3), kAll, std::nullopt},
        {"Shift-JIS", kEncodingShiftJIS, "\x82\xA0x", -1, u"\u3042x"sv},
        {"unknown encoding", fourCC("XXXX"), "abc", -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only kAll is turned into a real size here; -1 goes through to the calls, which then look
        // for the terminator.
        const std::int32_t length = c.length == kAll ? static_cast<std::int32_t>(c.bytes.size()) : c.length;
        Ref<IString> made(ZorvCreateStringFromCString(c.encoding, c.bytes.c_str(), length));
        Ref<IString> appended(ZorvCreateString());
        const bool accepted = appended->appendCString(c.encoding, c.bytes.c_str(), length);
        // An absent expectation differs from an empty one: an empty text is a valid result, while
        // a refusal gives null from the creating function and false from the append.
        if (!c.expected) {
            EXPECT_EQ(made, nullptr);
            EXPECT_FALSE(accepted);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(accepted);
        // Comparing units with their length also covers texts with a zero inside, which a
        // comparison up to the terminator would cut short.
        EXPECT_EQ(unitsOf(made.get()), *c.expected);
        EXPECT_EQ(unitsOf(appended.get()), *c.expected);
        EXPECT_EQ(made->getCharacters()[made->length()], u'\0');
        EXPECT_EQ(made->retain(), 2);
        made->release();
    }
}

TEST(TextString, CreateFromCharacters) {
    // The musical note takes two units, so there are 6 before the terminator: a, b, zero, c and a
    // surrogate pair. Count -1 stops at the inner zero, while count 3 includes it.
    const char16_t units[] = u"ab\0c\U0001F3B5";
    // Null characters give an empty text even with a count of 5. The views with a count are needed
    // because a view made from the bare literal would end at the zero.
    const struct {
        const char16_t* characters;
        std::int32_t count;
        std::u16string_view expected;
    } cases[] = {
        {units, -1, u"ab"},
        {units, 3, std::u16string_view(units, 3)},
        {units, 6, std::u16string_view(units, 6)},
        {units, 0, u""},
        {nullptr, 5, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Ref<IString> made(ZorvCreateStringFromCharacters(c.characters, c.count));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(unitsOf(made.get()), c.expected);
        EXPECT_EQ(made->getCharacters()[made->length()], u'\0');
    }
}

TEST(TextString, CreateFromNullCString) {
    Ref<IString> empty(ZorvCreateStringFromCString(kEncodingUTF8, nullptr, -1));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isEmpty());
    // Null bytes are accepted as an empty text with length -1, but a stated length of 3 promises
    // bytes that are not there, so it is refused.
    EXPECT_EQ(ZorvCreateStringFromCString(kEncodingASCII, nullptr, 3), nullptr);
}

// A refused text changes nothing, not even where the characters are, however much room it would need.
TEST(TextString, RefusedAppendLeavesTheStorageAlone) {
    Ref<IString> text = makeText("abc");
    const char16_t* before = text->getCharacters();
    // The fault sits behind 200 valid characters, so code that reserved room or copied as it went
    // would already have touched the storage by the time it found the cut sequence.
    const std::string longInvalid = std::string(200, 'x') + "\xC3";
    EXPECT_FALSE(text->appendCString(kEncodingUTF8, longInvalid.c_str(), -1));
    EXPECT_FALSE(text->appendCString(kEncodingASCII, (std::string(200, 'y') + "\xE9").c_str(), -1));
    // Equal contents would not be enough: the same address shows that the storage was not
    // replaced.
    EXPECT_EQ(text->getCharacters(), before);
    EXPECT_EQ(unitsOf(text.get()), u"abc");
}

// Every edit, applied to a text that starts in its own block and grows out of it, against the same edit
// on a std::u16string.
TEST(TextString, EditsAgreeWithAPlainStringWhileTheTextGrows) {
    Ref<IString> text(ZorvCreateStringFromCString(kEncodingASCII, "abcdefgh", -1));
    std::u16string model = u"abcdefgh";
    Ref<IString> piece = makeText("0123456789");
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Each edit gets its turn in a cycle of five. From 8 characters the first cycle goes
        // through 11, 21, 42 and 35. From then on a cycle adds 29 characters, because the halving
        // in the last step makes up for the doubling.
        switch (round % 5) {
        case 0:
            text->appendCString(kEncodingUTF8, "xy\xC3\xA9", -1);
            model += u"xy\u00E9";
            break;
        case 1:
            text->insert(3, piece.get());
            model.insert(3, u"0123456789");
            break;
        case 2:
            text->appendString(text.get()); // its own characters, while the storage moves
            model += model;
            break;
        case 3:
            text->remove(5, 7);
            model.erase(5, 7);
            break;
        case 4:
            // In the first cycle this asks for 17 + 20 = 37 of 35 characters and must change
            // nothing; in the second it asks for 44 + 20 = 64 of 89 and really cuts.
            text->truncate(static_cast<std::int32_t>(model.size()) / 2 + 20);
            // The min is needed because resize would pad a shorter string with zeros, whereas
            // truncate does not lengthen the text.
            model.resize(std::min(model.size(), model.size() / 2 + 20));
            break;
        }
        // A mismatch stops the test, since the two would stay apart in the later rounds and report
        // nothing new.
        ASSERT_EQ(unitsOf(text.get()), model);
        ASSERT_EQ(text->getCharacters()[model.size()], u'\0');
        const char16_t* lent = nullptr;
        EXPECT_EQ(text->lendCharacters(lent), kResultOk);
        EXPECT_EQ(lent, text->getCharacters());
        text->returnCharacters(lent);
    }
    Ref<IString> copy(text->clone());
    EXPECT_TRUE(copy->equals(text.get()));
    EXPECT_EQ(copy->hash(), text->hash());
}

// Texts of every starting length near the smallest rooms: each grows out of its block one character at a
// time, then shrinks and grows again in the block it moved to; the characters and the terminator hold at
// every step.
TEST(TextString, TextsOfEveryStartingRoomGrowOutAndBack) {
    for (std::size_t start = 0; start <= 12; ++start) {
        SCOPED_TRACE(testing::Message() << "starting with " << start << " characters");
        std::u16string model(start, u'a');
        Ref<IString> text(ZorvCreateStringFromCharacters(model.data(), static_cast<std::int32_t>(start)));
        // The first pass may have to move to a larger block; after the truncation the later passes
        // reuse the room gained, where leftover characters from the pass before would show if the
        // terminator were wrong.
        for (int step = 0; step < 3; ++step) {
            // This appends the 24 characters from 'b' to 'y', so each position gets a value that
            // differs from its neighbour.
            for (char16_t c = u'b'; c < u'b' + 24; ++c) {
                text->appendCharacters(&c, 1);
                model += c;
                ASSERT_EQ(unitsOf(text.get()), model);
                ASSERT_EQ(text->getCharacters()[model.size()], u'\0');
            }
            text->truncate(static_cast<std::int32_t>(start));
            model.resize(start);
            ASSERT_EQ(unitsOf(text.get()), model);
            ASSERT_EQ(text->getCharacters()[start], u'\0');
        }
        Ref<IString> copy(text->clone());
        EXPECT_TRUE(copy->equals(text.get()));
    }
}

TEST(TextString, EditsClampToTheText) {
    Ref<IString> text = makeText("hello");
    Ref<IString> star = makeText("*");
    // A position past the end means the end and a negative one means the start, which puts one
    // star on each side.
    text->insert(99, star.get());
    text->insert(-4, star.get());
    EXPECT_EQ(utf8Of(text.get()), "*hello*");
    // Count -1 removes to the end: index 5 of "*hello*" is the 'o', which leaves "*hell".
    text->remove(5, -1);
    EXPECT_EQ(utf8Of(text.get()), "*hell");
    // The count is cut to what is there, and the next call starts past the end and removes
    // nothing.
    text->remove(1, 100);
    text->remove(7, 1);
    EXPECT_EQ(utf8Of(text.get()), "*");
    text->truncate(10);
    EXPECT_EQ(utf8Of(text.get()), "*");
    // A null text is accepted and adds nothing.
    text->appendString(nullptr);
    text->insert(0, nullptr);
    EXPECT_EQ(utf8Of(text.get()), "*");
}

struct SubStringCase {
    std::int32_t start;
    std::int32_t count;
    const char* expected; // null: no text
};

TEST(TextString, SubStringTable) {
    // A start equal to the length is still valid and gives an empty text; one step further, or a
    // negative start, gives no text at all. Count -1 means the rest, and a count that is too large
    // is cut to it.
    const SubStringCase cases[] = {
        {1, 3, "ell"}, {1, -1, "ello"}, {2, 100, "llo"},  {5, 2, ""},
        {0, 0, ""},    {6, 0, nullptr}, {-1, 1, nullptr},
    };
    Ref<IString> text = makeText("hello");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        Ref<IString> part(text->subString(c.start, c.count));
        if (!c.expected) {
            EXPECT_EQ(part, nullptr);
            continue;
        }
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(utf8Of(part.get()), c.expected);
    }
}

TEST(TextString, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
    // White space between other characters stays, and a text of nothing else becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"  a b \t\r\n", "a b"},
        {"\xC2\xA0\xE3\x80\x80x\xE2\x80\x83", "x"}, // no-break, ideographic and em spaces
        {" \t ", ""},
        {"", ""},
        {"inner  kept", "inner  kept"},
    };
    for (const auto& [input, expected] : cases) {
        Ref<IString> text = makeText(input);
        text->trimWhitespace();
        EXPECT_EQ(utf8Of(text.get()), expected) << "input '" << input << "'";
    }
}

TEST(TextString, CaseMappingUsesFullMappings) {
    struct Case {
        const char* input;
        bool upper;
        const char* expected;
    };
    const Case cases[] = {
        {"stra\xC3\x9F"
         "e",
         true, "STRASSE"},
        {"\xC3\x80\xC3\x89Z", false, "\xC3\xA0\xC3\xA9z"},
        {"\xC4\xB0", false, "i\xCC\x87"}, // dotted capital I keeps its dot in the root locale
        {"mixed 123", true, "MIXED 123"},
        // ASCII only: the letters and nothing next to them
        {"@AZ[`az{ 09", false, "@az[`az{ 09"},
        {"@AZ[`az{ 09", true, "@AZ[`AZ{ 09"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        Ref<IString> text = makeText(c.input);
        c.upper ? text->toUppercase() : text->toLowercase();
        EXPECT_EQ(utf8Of(text.get()), c.expected) << "input '" << c.input << "'";
    }
}

TEST(TextString, NormalizeComposesAndDecomposes) {
    Ref<IString> text = makeText("e\xCC\x81");
    // Form 0 composes, turning e and the combining accent into one unit, and form 1 takes them
    // apart again.
    text->normalize(0);
    EXPECT_EQ(unitsOf(text.get()), u"\u00E9");
    text->normalize(1);
    EXPECT_EQ(unitsOf(text.get()), u"e\u0301");
    // An unknown form leaves the text as it was.
    text->normalize(7);
    EXPECT_EQ(unitsOf(text.get()), u"e\u0301");
}

TEST(TextString, ReplaceTable) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        bool ignoreCase;
        const char* expected;
        std::int32_t count;
    };
    // Matches are taken from the left and do not overlap: in "aaa" the search "aa" matches at 0,
    // the search goes on at 2, and the single "a" left gives "ba" with a count of 1. An empty
    // search matches nowhere, which avoids an endless run of insertions.
    const Case cases[] = {
        {"a-b-c", "-", "+", false, "a+b+c", 2}, {"Aaa", "a", "b", false, "Abb", 2},
        {"Aaa", "a", "b", true, "bbb", 3},      {"aaa", "aa", "b", false, "ba", 1},
        {"abc", "b", "", false, "ac", 1},       {"abc", "x", "y", false, "abc", 0},
        {"abc", "", "x", false, "abc", 0},      {"\xC3\x89t\xC3\xA9", "\xC3\xA9", "e", true, "ete", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.search);
        Ref<IString> text = makeText(c.text);
        Ref<IString> search = makeText(c.search);
        Ref<IString> replacement = makeText(c.replacement);
        EXPECT_EQ(text->replace(search.get(), replacement.get(), c.ignoreCase), c.count);
        EXPECT_EQ(utf8Of(text.get()), c.expected);
    }
}

TEST(TextString, CompareTable) {
    struct Case {
        const char* a;
        const char* b;
        std::int32_t flags;
        std::int32_t expected;
    };
    // In the sorting order digits count as characters, not as numbers: "item10" comes before
    // "item9" because 1 is below 9, and "Folder3" after "folder12" because 3 is above 1. Spaces
    // and punctuation count as well, which is why "a b" comes before "ab". The answers are exactly
    // -1, 0 or 1, not merely a sign.
    const Case cases[] = {
        {"a", "b", 0, -1},
        {"b", "a", 0, 1},
        {"abc", "abc", 0, 0},
        {"", "a", 0, -1},
        {"a", "B", 0, 1}, // code units: 'a' is above 'B'
        {"a", "B", IString::kIgnoreCase, -1},
        {"ABC", "abc", IString::kIgnoreCase, 0},
        {"Stra\xC3\x9F"
         "e",
         "STRASSE", IString::kIgnoreCase, 0},
        {"\xC3\xA9", "f", 0, 1},
        {"\xC3\xA9", "f", IString::kSortingOrder, -1}, // collation puts é beside e
        {"a", "B", IString::kSortingOrder, -1},
        {"Abc", "abc", IString::kSortingOrder, 0},
        {"abc", "abd", IString::kSortingOrder, -1},
        {"item10", "item9", IString::kSortingOrder, -1},
        // Letters and digits alone: digits first, letters alphabetical whatever their case, a prefix first.
        {"a1", "aa", IString::kSortingOrder, -1},
        {"9", "A", IString::kSortingOrder, -1},
        {"Z", "a", IString::kSortingOrder, 1},
        {"ab", "ABC", IString::kSortingOrder, -1},
        {"Folder3", "folder12", IString::kSortingOrder, 1},
        {"abc", "ABD", IString::kSortingOrder, -1},
        {"qwErty", "QWERTY", IString::kSortingOrder, 0},
        {"a b", "ab", IString::kSortingOrder, -1},
        {"a_b", "ab", IString::kSortingOrder, -1},
        {"a-b", "a_b", IString::kSortingOrder, 1}, // not the order of the characters: "_" before "-"
        {"a", "A", 16, -1},                        // collation with case: lower case first
    };
    for (const auto& c : cases) {
        Ref<IString> a = makeText(c.a);
        Ref<IString> b = makeText(c.b);
        EXPECT_EQ(a->compare(b.get(), c.flags), c.expected) << c.a << " vs " << c.b << " flags " << c.flags;
        // Swapping the sides must turn the sign around, or a sort that relies on this comparison
        // could give inconsistent results.
        EXPECT_EQ(b->compare(a.get(), c.flags), -c.expected) << c.b << " vs " << c.a << " flags " << c.flags;
    }
}

// The sorting order answers texts of plain ASCII names without the collator: it must answer as the collator
// does. Lower case alone, where the collator with case (flags 16) orders as the one without.
TEST(TextString, SortingOrderOfPlainNamesMatchesTheCollator) {
    // The 19 characters give 386 texts: the empty one, 19 single characters, 361 pairs and 5
    // names. Each is compared with each, 148,996 comparisons in all, so an ordering rule that goes
    // wrong for two neighbouring marks has little room to hide.
    const std::string alphabet = " _-,;:!.'()[]&+09az";
    std::vector<std::string> texts{""};
    for (const char c : alphabet)
        texts.emplace_back(1, c);
    for (const char c : alphabet)
        for (const char d : alphabet)
            texts.push_back({c, d});
    for (const char* name :
         {"sample 10.wav", "sample 9.wav", "sample (1).wav", "sample_1.wav", "sample-1.wav"})
        texts.emplace_back(name);
    for (const auto& x : texts) {
        Ref<IString> a = makeText(x.c_str());
        for (const auto& y : texts) {
            Ref<IString> b = makeText(y.c_str());
            // Flags 16 goes through the collator and so serves as the reference. The assertion
            // stops at the first difference, as one wrong rule could otherwise produce thousands
            // of messages.
            ASSERT_EQ(a->compare(b.get(), IString::kSortingOrder), a->compare(b.get(), 16))
                << "'" << x << "' vs '" << y << "'";
        }
    }
}

// RTLD_NOLOAD answers a handle if the library is already in the process and does not load it, so
// asking leaves the state as it was. The file name is put together from the ICU version the test
// is built with.
bool collationLoaded() { return dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_LAZY | RTLD_NOLOAD); }

// ICU's collation is loaded by the first comparison that collates, not at start: in a process of its own,
// since any earlier test of this program may have collated.
TEST(TextString, CollationLoadsWithTheFirstCollatingComparison) {
    // In this style the child starts the test program afresh and runs just this test. A plain fork
    // would inherit whatever libraries earlier tests had loaded into the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result becomes the exit code of the child, which is how the parent learns which step
    // failed.
    const auto firstComparison = [] {
        if (collationLoaded()) return 1;
        // "\u00E9" collates before "f"; by its code point it comes after.
        if (makeText("\xC3\xA9")->compare(makeText("f").get(), IString::kSortingOrder) != -1) return 2;
        return collationLoaded() ? 0 : 3;
    };
    // The child runs the test's statements up to this point again, so nothing above may compare
    // texts before the check itself does.
    EXPECT_EXIT(std::exit(firstComparison()), ::testing::ExitedWithCode(0), "")
        << "1: loaded before any comparison, 2: not collated, 3: not loaded after it";
}

TEST(TextString, FindTable) {
    struct Case {
        const char* text;
        const char* search;
        std::int32_t flags;
        std::int32_t expected;
    };
    constexpr std::int32_t kIgnore = IString::kFindIgnoreCase, kLast = IString::kFindLast;
    // Answers are indexes in UTF-16 units: in the emoji case "a" is at 0, the first pair takes 1
    // and 2, "b" is at 3, and so the last match is at 4. An empty search is found at 0, or at the
    // length when the last match is asked for.
    const Case cases[] = {
        {"Hello hello", "hello", 0, 6},
        {"Hello hello", "hello", kIgnore, 0},
        {"Hello hello", "HELLO", kIgnore | kLast, 6},
        {"Hello Hello", "hello", kLast, -1},
        {"abcabc", "abc", kLast, 3},
        {"abc", "x", 0, -1},
        {"ab", "abc", kIgnore, -1},
        {"abc", "", 0, 0},
        {"abc", "", kLast, 3},
        {"abc", "", kIgnore | kLast, 3},
        {"x\xC3\x89x", "\xC3\xA9", kIgnore, 1},
        {"a\xF0\x9F\x98\x80"
         "b\xF0\x9F\x98\x80",
         "\xF0\x9F\x98\x80", kLast, 4},
        {"", "a", kIgnore, -1},
    };
    for (const auto& c : cases) {
        Ref<IString> text = makeText(c.text);
        Ref<IString> search = makeText(c.search);
        EXPECT_EQ(text->find(search.get(), c.flags), c.expected)
            << "'" << c.search << "' in '" << c.text << "' flags " << c.flags;
    }
}

TEST(TextString, EqualTextsAreEqualAndHashAlike) {
    Ref<IString> a = makeText("same");
    Ref<IString> b = makeText("same");
    Ref<IString> c = makeText("Same");
    Ref<IString> empty(ZorvCreateString());
    EXPECT_TRUE(a->equals(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->equals(c.get()));
    // Different texts may share a hash in general; this only pins down that the hash takes case
    // into account for this pair.
    EXPECT_NE(a->hash(), c->hash());
    // Null counts as an empty text here, so it equals the empty one and differs from "same".
    EXPECT_TRUE(empty->equals(nullptr));
    EXPECT_FALSE(a->equals(nullptr));
}

} // namespace
} // namespace tz::texttest
