/*
 * Tests the text types: String, whose copies share one text object until an edit, the byte string
 * MutableCString, the fixed-size buffers, the bounded formatter and the tokenizer. One group of
 * tests pins down sharing, mostly by comparing text pointers: a shared text is copied before a
 * change, and one with a sole holder is changed in place. Another covers the edges of the data:
 * refused encodings, embedded zeros, cut-off results and operations fed with their own buffer.
 * Most tests are tables whose rows stand alone, and the label of a row goes into the failure
 * message.
 */
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/testing/ObjectTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace tz {
namespace {

using test::countOf;

// An edit on a shared text has to move the editing String to a text of its own; otherwise the
// append to b would show up in a.
TEST(String, CopiesShareUntilChanged) {
    String a("hello");
    String b = a;
    EXPECT_EQ(a.getText(), b.getText());
    // A plain pointer that adds no reference, which is why the count below can fall to 1.
    IString* shared = a.getText();
    b.append(String(" world"));
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, "hello world");
    EXPECT_NE(b.getText(), shared);
    EXPECT_EQ(a.getText(), shared);
    // b gave up its hold when it moved to its own text, leaving a as the only holder.
    EXPECT_EQ(countOf(shared), 1);
}

// With nobody else holding the text there is no need to copy, so the text object stays the same
// across the edit.
TEST(String, SoleHolderChangesInPlace) {
    String a("abc");
    IString* before = a.getText();
    a.toUppercase();
    EXPECT_EQ(a.getText(), before);
    EXPECT_EQ(a, "ABC");
}

// Appending to an empty String amounts to taking the source's text, so both end up holding the
// same object.
TEST(String, AppendToEmptySharesWithoutCopy) {
    String source("text");
    String target;
    target.append(source);
    EXPECT_EQ(target.getText(), source.getText());
}

// The empty text and the constants are shared by every thread and never counted: whatever holds one
// changes a copy, and the shared text stays as it was.
TEST(String, EditsNeverReachTheSharedTexts) {
    IString* constant = ZorvGetConstantString("constant");
    struct Case {
        const char* name;
        IString* shared;
    };
    for (const Case& c : {Case{"empty", ZorvGetEmptyString()}, Case{"constant", constant}}) {
        SCOPED_TRACE(c.name);
        // A copy of the characters, not a view: a view would follow an unwanted change and the
        // comparison would still pass.
        const std::u16string before(c.shared->getCharacters());
        String holder(c.shared, false);
        // A second holder, so that one edit that grows the text and one that rewrites its
        // characters both start from the shared text.
        String other = holder;
        holder.insert(0, String("x"));
        other.toUppercase();
        String cleared("gone");
        cleared.clear();
        cleared.append(String("y")); // a cleared string holds the empty text
        EXPECT_EQ(std::u16string(c.shared->getCharacters()), before);
        // The holder has moved to another text object, which shows that the insert worked on a
        // copy.
        EXPECT_NE(holder.getText(), c.shared);
    }
    // Checked after the edits: a default String would no longer be empty if one of them had
    // reached the shared empty text.
    EXPECT_TRUE(String().isEmpty());
    EXPECT_EQ(String(constant, false), "constant");
}

TEST(String, EditsAndSearch) {
    String s("  Hello World  ");
    s.trimWhitespace();
    EXPECT_EQ(s, "Hello World");
    EXPECT_EQ(s.find(String("o")), 4);
    // The first flag asks for case sensitivity, the second for the last match: in "Hello World"
    // the o stands at 4 and 7.
    EXPECT_EQ(s.find(String("o"), true, true), 7);
    EXPECT_EQ(s.find(String("WORLD"), false), 6);
    // Case counts by default, so the same search that matched at 6 without it finds nothing.
    EXPECT_EQ(s.find(String("WORLD")), -1);
    s.replace(String("o"), String("0"));
    EXPECT_EQ(s, "Hell0 W0rld");
    // The edits chain from left to right: ">Hell0 W0rld", then ">0 W0rld" after removing four
    // units at 1, then the first five, ">0 W0".
    s.insert(0, String(">")).remove(1, 4).truncate(5);
    EXPECT_EQ(s, ">0 W0");
    s.toLowercase();
    EXPECT_EQ(s, ">0 w0");
}

TEST(String, SubString) {
    const String s("abcdef");
    // The arguments are start and count, not start and end; without a count the rest of the text
    // is taken.
    EXPECT_EQ(s.subString(2, 3), "cde");
    EXPECT_EQ(s.subString(3), "def");
    // A start beyond the end is allowed and gives an empty text.
    EXPECT_TRUE(s.subString(10, 2).isEmpty());
}

TEST(String, Numbers) {
    String s;
    // The 2 is a minimum number of digits and the sign does not count toward it, so -3 becomes
    // -03.
    s.appendIntValue(-3, 2).appendCString(kEncodingASCII, "/");
    s.appendHexValue(0xFF00FF80, 8).appendCString(kEncodingASCII, "/");
    s.appendFloatValue(2, 1.5);
    EXPECT_EQ(s, "-03/FF00FF80/1.50");
    std::int64_t value = 0;
    EXPECT_TRUE(String("42").getIntValue(value));
    EXPECT_EQ(value, 42);
    // One stray character makes the whole conversion fail; the leading 4 is not accepted as a
    // partial result.
    EXPECT_FALSE(String("4x").getIntValue(value));
    String formatted;
    // Placeholders pick arguments by number, counted from 1, so the text may use them in another
    // order than they are passed.
    formatted.appendFormat(String("%(2) and %(1)"), Variant(7), Variant("seven"));
    EXPECT_EQ(formatted, "seven and 7");
}

TEST(String, LineEnds) {
    EXPECT_EQ(String::lineEnd(1), "\r\n");
    EXPECT_EQ(String::lineEnd(3), "\n");
    // The same object is returned on each call, so a caller may keep the reference.
    EXPECT_EQ(&String::lineEnd(1), &String::lineEnd(1));
}

TEST(String, EndsWith) {
    // In ".xml.xml" the suffix occurs twice, so stopping at the first match would miss the one at
    // the end. A suffix longer than the text never matches, and an empty one does.
    struct Case {
        const char* text;
        const char* suffix;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"file.XML", ".xml", false, true}, {"file.XML", ".xml", true, false},
        {"file.xml", ".xml", true, true},  {"xml", "file.xml", false, false},
        {".xml.xml", ".xml", true, true},  {"abc", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.suffix);
        EXPECT_EQ(endsWith(String(c.text), String(c.suffix), c.caseSensitive), c.expected);
    }
}

TEST(String, StartsWith) {
    // The last three rows begin with an umlaut, lower case as C3 A4 and upper case as C3 84, so
    // ignoring case has to work beyond ASCII.
    struct Case {
        const char* text; // UTF-8
        const char* prefix;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"Presets/Pads", "Presets/", true, true},
        {"Presets/Pads", "presets/", true, false},
        {"Presets/Pads", "presets/", false, true},
        {"Pre", "Presets", true, false},
        {"Presets", "Presets", true, true},
        {"Presetz", "Presets", true, false},
        {"abc", "", true, true},
        {"", "", true, true},
        {"\xC3\xA4rger/x", "\xC3\xA4rger", true, true},
        {"\xC3\x84rger/x", "\xC3\xA4rger", false, true},
        {"\xC3\x84rger/x", "\xC3\xA4rger", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.prefix);
        // Both texts are decoded from UTF-8 because the plain constructor refuses bytes outside
        // ASCII.
        EXPECT_EQ(String::fromUTF8(c.text).startsWith(String::fromUTF8(c.prefix), c.caseSensitive),
                  c.expected);
    }
}

TEST(String, Utf8EdgesAndInvalidInput) {
    const String s = String::fromUTF8("caf\xC3\xA9 \xF0\x9F\x8E\xB5");
    // Length counts UTF-16 units, not characters or bytes: four for the word, one for the space
    // and two for the note.
    EXPECT_EQ(s.length(), 7); // the note is a surrogate pair
    EXPECT_EQ(s.toUTF8(), "caf\xC3\xA9 \xF0\x9F\x8E\xB5");
    // The lone lead byte at the end spoils the whole input; the readable "bad " before it is not
    // kept.
    EXPECT_TRUE(String::fromUTF8("bad \xC3").isEmpty());
    String ascii;
    // A refused append leaves the target as it was, without even the valid "caf".
    EXPECT_FALSE(ascii.appendCString(kEncodingASCII, "caf\xE9"));
    EXPECT_TRUE(ascii.isEmpty());
}

// ASCII texts and others give the same bytes as the codec writes them: a 0 unit ends the text.
TEST(String, ToUtf8OfEveryKindOfText) {
    const struct {
        const char* what;
        // The rows with a 0 unit pass their length explicitly, since a view built from the bare
        // literal would end at that unit.
        std::u16string_view units;
        std::string expected;
    } cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"mixer/channel/ch1/volume", "mixer/channel/ch1/volume"},
        {"the last ASCII unit", u"a\u007f", "a\x7f"},
        {"two bytes", u"caf\u00e9", "caf\xC3\xA9"},
        {"ASCII after two bytes", u"\u00e9te", "\xC3\xA9te"},
        {"a surrogate pair", u"\U0001F3B5!", "\xF0\x9F\x8E\xB5!"},
        {"a 0 unit", std::u16string_view(u"ab\0cd", 5), "ab"},
        {"a 0 unit first", std::u16string_view(u"\0cd", 3), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String::fromCharacters(c.units).toUTF8(), c.expected) << c.what;
}

// Units are taken as they are: a 0 unit of their own and a lone surrogate stay; none gives the empty text.
TEST(String, FromCharactersKeepsEveryUnit) {
    // The 5 covers a, the 0 unit, b, the lone surrogate and the accented letter; counting up to
    // the first zero would leave only one.
    const std::u16string_view units(u"a\0b\xD800\u00e9", 5);
    const String s = String::fromCharacters(units);
    // Stops the test on a wrong length, because the next lines read units up to index 5.
    ASSERT_EQ(s.length(), 5);
    EXPECT_TRUE(std::u16string_view(s.getCharacters(), 5) == units);
    EXPECT_EQ(s.getCharacters()[5], u'\0');
    EXPECT_TRUE(String::fromCharacters({}).isEmpty());
}

// Appending C text to an empty String makes a text of its own; the text it shared stays as it was.
TEST(String, AppendCStringToEmpty) {
    struct Case {
        const char* what;
        TextEncoding encoding;
        // Bytes in the row's encoding. For UTF-16LE the written zeros and the literal's own final
        // zero together form the two-byte end of the text.
        const char* text;
        // Null text is accepted and adds nothing, unlike invalid bytes, which are refused.
        bool accepted;
        const char* expected; // as UTF-8
    };
    const Case cases[] = {
        {"ASCII", kEncodingASCII, "abcdefgh", true, "abcdefgh"},
        {"UTF-8", kEncodingUTF8, "caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"refused ASCII", kEncodingASCII, "caf\xE9", false, ""},
        {"refused UTF-8", kEncodingUTF8, "bad \xC3", false, ""},
        {"null", kEncodingUTF8, nullptr, true, ""},
        {"UTF-16LE", kEncodingUTF16LE, "a\0b\0\0", true, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        String emptied("xyz");
        emptied.truncate(0); // an empty text object of its own, now shared
        String target = emptied;
        EXPECT_EQ(target.appendCString(c.encoding, c.text), c.accepted);
        EXPECT_EQ(target.toUTF8(), c.expected);
        // The String and its text object must agree on where the characters are after the text was
        // replaced.
        EXPECT_EQ(target.getCharacters(), target.getText()->getCharacters());
        EXPECT_TRUE(emptied.isEmpty());

        // Repeats the row from a default String, whose empty text is the common one, not the
        // emptied object used above.
        String fresh;
        EXPECT_EQ(fresh.appendCString(c.encoding, c.text), c.accepted);
        EXPECT_EQ(fresh.toUTF8(), c.expected);
        EXPECT_TRUE(String().isEmpty()); // the shared empty text stays empty
    }
}

TEST(String, FromCStringIsAsciiOnly) {
    // A single byte outside ASCII refuses the whole text instead of dropping just that byte.
    EXPECT_TRUE(String("caf\xE9").isEmpty());
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isEmpty());
    const String text("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(text.length(), 26);
    EXPECT_EQ(text.at(25), u'z');
    // The index just past the 26 letters holds the terminating zero, so the characters can be
    // handed to code that expects one.
    EXPECT_EQ(text.getCharacters()[26], u'\0');
    EXPECT_EQ(countOf(text.getText()), 1);
}

// ---- MutableCString ----------------------------------------------------------------------------------

TEST(MutableCString, CopyOfConstantGetsItsOwnBuffer) {
    const char* constant = "constant";
    MutableCString source(constant);
    MutableCString copy(source);
    // Compares addresses, not characters: the constant was not copied, so it has to live as long
    // as source uses it.
    EXPECT_EQ(source.str(), constant);
    EXPECT_FALSE(source.hasBuffer());
    EXPECT_TRUE(copy.hasBuffer());
    EXPECT_NE(copy.str(), constant);
    EXPECT_EQ(copy, "constant");

    MutableCString shared(copy);
    EXPECT_EQ(shared.str(), copy.str()); // shares the buffer
    // The buffer has two holders here, so the append must give shared its own before writing.
    shared.append("!");
    EXPECT_EQ(copy, "constant");
    EXPECT_EQ(shared, "constant!");
}

// Even an empty source without a buffer gives the target one, unlike construction from a constant.
TEST(MutableCString, AssignFromConstantAlwaysMakesBuffer) {
    MutableCString empty;
    MutableCString target;
    target.assign(empty);
    EXPECT_TRUE(target.hasBuffer());
    EXPECT_EQ(target, "");
}

TEST(MutableCString, Append) {
    MutableCString s("ab");
    // A length of 0, a null pointer and a 0 character add nothing, and -1 takes the whole text.
    // The steps that count give "abxyz", then "abxyz12", then "abxyz12!".
    s.append("cd", 0).append(nullptr).append("xyz", -1).append("123", 2).appendChar('!').appendChar(0);
    EXPECT_EQ(s, "abxyz12!");
}

TEST(MutableCString, AppendStringReservesPerEncoding) {
    MutableCString s("x");
    s.appendString(String::fromUTF8("\xC3\xA9t\xC3\xA9"), kEncodingUTF8);
    EXPECT_EQ(s, "x\xC3\xA9t\xC3\xA9");
    // The three letters take 2 + 1 + 2 bytes in UTF-8, plus the x already there. Reserving one
    // byte per unit would be too little.
    EXPECT_EQ(s.length(), 6);
    MutableCString ascii(String("plain"));
    EXPECT_EQ(ascii, "plain");
}

TEST(MutableCString, AppendFormatCutsAt4094) {
    MutableCString s;
    const std::string longText(5000, 'a');
    s.appendFormat("%s", longText.c_str());
    // Formatted output longer than 4094 characters is cut without an error, so longer text has to
    // go through append.
    EXPECT_EQ(s.length(), 4094);
    s.clear();
    s.appendFormat("%d-%s", 7, "x");
    EXPECT_EQ(s, "7-x");
}

TEST(MutableCString, SubStringIsClampedToTheText) {
    const MutableCString s("abcdef");
    struct Case {
        // A count of -1 runs to the end and one that is too large stops there. A negative start
        // gives an empty result; it is not moved up to 0.
        std::int32_t start, count;
        const char* expected;
    } cases[] = {{0, -1, "abcdef"}, {2, 2, "cd"}, {6, 1, ""}, {-1, 2, ""}, {4, 100, "ef"}, {3, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Starts with other text to show that the result replaces it, also when the result is
        // empty.
        MutableCString out("old");
        s.subString(c.start, c.count, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(MutableCString, ExtractBracketed) {
    // The prefix includes its opening bracket and has to stand at the very start. Nothing between
    // the brackets still counts as found, while the last row has both brackets in the wrong order
    // and fails.
    struct Case {
        const char* text;
        const char* prefix;
        bool found;
        const char* out;
    } cases[] = {
        {"paramValue[volume]", "paramValue[", true, "volume"},
        {"hasChild[]", "hasChild[", true, ""},
        {"hasChild", "hasChild[", false, ""},
        {"xparamValue[volume]", "paramValue[", false, ""},
        {"paramValue[volume", "paramValue[", false, ""},
        {"]x[", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MutableCString out("old");
        EXPECT_EQ(MutableCString(c.text).extractBracketed(c.prefix, out), c.found);
        // On failure out is empty as well, so only the return value separates "not found" from an
        // empty part.
        EXPECT_EQ(out, c.out);
    }
}

// Each operation runs twice: once given the target itself as its source, once an independent copy of the
// same text. Both must agree. The rounds let the text grow, so the buffer moves while its own characters
// are being appended.
TEST(MutableCString, OperationsAcceptTheirOwnText) {
    struct Case {
        const char* what;
        // The operations that cannot fail return the string, so their rows use the comma operator
        // to answer true instead.
        bool (*run)(MutableCString& target, const MutableCString& source);
    };
    const Case cases[] = {
        {"append the whole text",
         [](MutableCString& t, const MutableCString& s) { return t.append(s), true; }},
        {"append the tail",
         [](MutableCString& t, const MutableCString& s) { return t.append(s.str() + 5, -1), true; }},
        {"append a part by length",
         [](MutableCString& t, const MutableCString& s) { return t.append(s.str() + 2, 7), true; }},
        {"append a character",
         [](MutableCString& t, const MutableCString& s) { return t.appendChar(s.str()[1]), true; }},
        {"format with the text as argument",
         [](MutableCString& t, const MutableCString& s) {
             // Formatting the 20 starting characters gives 20 + 17 + 3 = 40, so the length doubles
             // each round and ends at 1280, below the formatting limit.
             return t.appendFormat("<%s|%s>", s.str(), s.str() + 3), true;
         }},
        {"assign the tail",
         [](MutableCString& t, const MutableCString& s) { return t.assign(s.str() + 3), true; }},
        {"substring into itself",
         [](MutableCString& t, const MutableCString& s) { return s.subString(1, 12, t), true; }},
        {"bracketed part into itself",
         [](MutableCString& t, const MutableCString& s) { return s.extractBracketed("key[", t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MutableCString self("key[value]0123456789");
        MutableCString other("key[value]0123456789");
        // Six rounds also suit the rows that shrink: taking the tail from 3 goes 20, 17, 14, 11,
        // 8, 5, 2, so the offset never passes the end of the text.
        for (int round = 0; round < 6; ++round) {
            MutableCString copy;
            copy.assign(other.str()); // private buffer: nothing aliases other
            const bool expected = c.run(other, copy);
            // Source and target are the same object here, so an operation that frees or overwrites
            // its buffer before reading the source would differ from the run above.
            EXPECT_EQ(c.run(self, self), expected);
            ASSERT_EQ(std::string(self.str()), std::string(other.str())) << "round " << round;
        }
    }
}

TEST(MutableCString, StartsWithAndContains) {
    const MutableCString s("propertyChanged");
    EXPECT_TRUE(s.startsWith("property"));
    EXPECT_TRUE(s.startsWith(""));
    EXPECT_FALSE(s.startsWith("Changed"));
    EXPECT_TRUE(s.contains("tyCh"));
    EXPECT_FALSE(s.contains("x"));
}

TEST(FixedCString, AppendKeepsWhatFits) {
    FixedCString32 s;
    s.append(std::string(40, 'x').c_str());
    // One of the 32 places is kept for the terminating zero; the other nine characters are
    // dropped.
    EXPECT_EQ(s.length(), 31);
    FixedCString32 t("abc");
    // A negative length adds nothing here, whereas append of MutableCString takes -1 as the whole
    // text.
    t.append("defgh", 2).append("zz", 0).append("q", -5);
    EXPECT_STREQ(t, "abcde");
    FixedCString128 f;
    f.appendFormat("%s=%d", "n", 5);
    EXPECT_STREQ(f, "n=5");
}

TEST(FormatCStringInto, CutsAndAnswersFullLength) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // As with snprintf, the result is the length the full text would have had, so a value of at
    // least the buffer size means it was cut.
    EXPECT_EQ(formatCStringInto(buffer, sizeof(buffer), "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "012");
}

TEST(MutableCString, CopyToCutsAndTerminates) {
    struct Case {
        const char* what;
        const char* text; // null: a string that was never given one
        std::size_t size;
        // Stays true when the text was cut: it says that a terminated text was written, not that
        // it is complete.
        bool copied;
        const char* expected; // the buffer's text; null: nothing written
    };
    const Case cases[] = {
        {"room to spare", "hello", 16, true, "hello"},
        {"exactly fits with its zero", "hello", 6, true, "hello"},
        {"one byte short", "hello", 5, true, "hell"},
        {"room for the zero alone", "hello", 1, true, ""},
        {"no room at all", "hello", 0, false, nullptr},
        {"empty text", "", 4, true, ""},
        {"no text", nullptr, 4, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MutableCString text = c.text ? MutableCString(c.text) : MutableCString();
        char buffer[16];
        // Fills the buffer with a known character, so bytes that copyTo should leave alone can be
        // recognized.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(text.copyTo(buffer, c.size), c.copied);
        if (c.expected) {
            EXPECT_STREQ(buffer, c.expected);
            // Index of the first byte after the zero: "hell" ends with its zero at 4, so byte 5
            // must still be an x.
            const std::size_t end = std::strlen(c.expected) + 1;
            if (end < sizeof buffer) EXPECT_EQ(buffer[end], 'x') << "nothing written past the zero";
        } else {
            EXPECT_EQ(buffer[0], 'x');
        }
    }
    // A null buffer is refused even though the stated size would be enough.
    EXPECT_FALSE(MutableCString("hello").copyTo(nullptr, 8));
}

TEST(CStringTokenizer, TokensByModeAsATable) {
    struct Case {
        const char* text;
        const char* delimiters;
        // When empty tokens are kept, each delimiter separates two tokens, so "//" gives three
        // empty ones and an empty text gives one.
        const char* kept;    // tokens in brackets, empty ones kept
        // Delimiters at the start or end give no token here either, and a text of delimiters alone
        // gives none at all.
        const char* skipped; // the same with runs of delimiters giving no empty tokens
    };
    const Case cases[] = {
        {"a/b//c", "/", "[a][b][][c]", "[a][b][c]"},
        {"abc", "/", "[abc]", "[abc]"},
        {"", "/", "[]", ""},
        {"//", "/", "[][][]", ""},
        {"/a/", "/", "[][a][]", "[a]"},
        {"a/,b", "/,", "[a][][b]", "[a][b]"},
        {"a\n\n\nb\n", "\n", "[a][][][b][]", "[a][b]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const CStringTokenizer::Mode mode :
             {CStringTokenizer::kKeepEmpty, CStringTokenizer::kSkipEmpty}) {
            CStringTokenizer tokenizer(c.text, mode);
            // Starts as something other than 0, so the check below shows that the tokenizer itself
            // reported the end.
            char delimiter = 'x';
            std::string pieces;
            while (const char* piece = tokenizer.next(c.delimiters, delimiter))
                pieces += std::string("[") + piece + "]";
            EXPECT_EQ(pieces, mode == CStringTokenizer::kKeepEmpty ? c.kept : c.skipped);
            EXPECT_EQ(delimiter, 0) << "the end of the text";
            EXPECT_EQ(tokenizer.next(c.delimiters, delimiter), nullptr) << "stays at the end";
        }
    }
}

TEST(CStringTokenizer, SkippingRunsAlsoInAHeapCopy) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "ab\n\n";
    // Guards the premise of the test: 1500 pieces of 4 bytes are 6000, and the text has to stay
    // above 4096.
    ASSERT_GT(text.size(), 4096u);
    CStringTokenizer tokenizer(text.c_str(), CStringTokenizer::kSkipEmpty);
    char delimiter = 0;
    int tokens = 0;
    while (const char* piece = tokenizer.next("\n", delimiter)) {
        ASSERT_STREQ(piece, "ab");
        ++tokens;
    }
    // The line breaks at the very end add no extra token.
    EXPECT_EQ(tokens, 1500);
}

TEST(CStringTokenizer, SplitsInPlaceAndRestores) {
    // Without a mode the tokenizer keeps empty tokens, as the result with its empty brackets
    // shows.
    CStringTokenizer tokenizer("a/b//c");
    char delimiter = 0;
    std::string pieces;
    while (const char* piece = tokenizer.next("/", delimiter))
        pieces += std::string("[") + piece + "]";
    EXPECT_EQ(pieces, "[a][b][][c]");
    EXPECT_EQ(delimiter, 0);

    const std::string longText(5000, 'q');
    CStringTokenizer large(longText.c_str());
    // The delimiter does not occur, so all 5000 characters must come back as a single token,
    // uncut.
    EXPECT_EQ(std::string(large.next(",", delimiter)), longText);
}

} // namespace
} // namespace tz
