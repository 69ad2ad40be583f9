/*
 * Tests percent encoding at three levels: raw bytes, texts that pass through a text encoding, and
 * whole parameter lists or paths. The parameter tests use a string dictionary, filled by
 * makeDictionary and read back by entriesOf, so expectations can be written as plain lists of
 * pairs. The two modes differ in how they write a space and some marks, while decoding is expected
 * to be the same for both.
 */
#include "foundation/storage/url/UrlEncoding.h"

#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

ObjectRef<IStringDictionary> makeDictionary(const Entries& entries) {
    ObjectRef<IStringDictionary> dictionary;
    // Takes over the reference that the create function returns, so the dictionary goes away with
    // its last ObjectRef.
    dictionary.adopt(ZorvCreateStringDictionary());
    for (const auto& [key, value] : entries)
        dictionary->setEntry(String::fromUTF8(key).getText(), String::fromUTF8(value).getText());
    return dictionary;
}

Entries entriesOf(const IStringDictionary& dictionary) {
    // Follows the dictionary's index order, so comparisons check the order as well as the
    // contents.
    Entries entries;
    for (std::int32_t i = 0; i < dictionary.countEntries(); ++i) {
        entries.emplace_back(String(const_cast<IString*>(dictionary.getKeyAt(i)), false).toUTF8(),
                             String(const_cast<IString*>(dictionary.getValueAt(i)), false).toUTF8());
    }
    return entries;
}

TEST(UrlEncoding, EncodesBytesByMode) {
    struct Case {
        std::int32_t mode;
        const char* input;
        const char* expected;
    };
    // Url mode writes a space as %20 and leaves - . _ ~ alone; form mode writes a plus and encodes
    // those four marks. Bytes beyond ASCII are encoded one at a time, so the two UTF-8 bytes of
    // one accented letter become %C3%A9.
    const Case cases[] = {
        {UrlEncoding::kUrlMode, "a b", "a%20b"},
        {UrlEncoding::kUrlMode, "x~y-z_.q", "x~y-z_.q"},
        {UrlEncoding::kUrlMode, "\xC3\xA9", "%C3%A9"},
        {UrlEncoding::kUrlMode, "a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
        {UrlEncoding::kUrlMode, "+%", "%2B%25"},
        {UrlEncoding::kUrlMode, "", ""},
        {UrlEncoding::kUrlMode, nullptr, ""},
        {UrlEncoding::kFormMode, "a b", "a+b"},
        {UrlEncoding::kFormMode, "x~y", "x%7Ey"},
        {UrlEncoding::kFormMode, "-._", "%2D%2E%5F"},
        {UrlEncoding::kFormMode, "Az09\x7F\xFF", "Az09%7F%FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input ? c.input : "(null)");
        EXPECT_STREQ(UrlEncoding(c.mode).encodeBytes(c.input).str(), c.expected);
    }
}

TEST(UrlEncoding, DecodesBytes) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // A plus becomes a space, and hex digits are read in either case. Malformed escapes do not
    // fail: in %G1 the G counts as 0, so 0 * 16 + 1 gives the byte 1.
    const Case cases[] = {
        {"a+b%20c", "a b c"},
        {"%41%4a%4A", "AJJ"},
        {"abc%", "abc"},  // a "%" at the end is dropped
        {"abc%4", "abc"}, // so is one with a single character after it
        {"%G1", "\x01"},  // a character that is no digit counts as 0
        {"x%2Fy", "x/y"},
        {"a%00b", "a"}, // a decoded zero byte ends the text
        {"plain-text_~.", "plain-text_~."},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input ? c.input : "(null)");
        // Decoding does not depend on the mode, so text written in one can be read in the other.
        for (std::int32_t mode : {UrlEncoding::kUrlMode, UrlEncoding::kFormMode})
            EXPECT_STREQ(UrlEncoding(mode).decodeBytes(c.input).str(), c.expected);
    }
}

TEST(UrlEncoding, TextsGoThroughTheirEncoding) {
    const UrlEncoding encoding;
    EXPECT_EQ(encoding.encode(String::fromUTF8("Lead Synth \xC3\xA9")).toUTF8(), "Lead%20Synth%20%C3%A9");
    EXPECT_EQ(encoding.decode(String("Lead%20Synth%20%C3%A9")).toUTF8(), "Lead Synth \xC3\xA9");
    // Letters that were left unescaped pass through decoding unchanged.
    EXPECT_EQ(encoding.decode(String::fromUTF8("caf\xC3\xA9+ok")).toUTF8(), "caf\xC3\xA9 ok");

    // 0xD800 is the first half of a surrogate pair and no second half follows, so the text has no
    // valid UTF-8 form. The whole result is empty, not just the bad part.
    const char16_t unpaired[] = {u'a', 0xD800, u'b'};
    String broken;
    broken.appendCharacters(unpaired, 3);
    EXPECT_TRUE(encoding.encode(broken).isEmpty());

    // FF occurs in no UTF-8 text, the next C3 lacks its second byte, 28 is no continuation byte,
    // and ED A0 80 would be the surrogate D800.
    for (const char* bad : {"%FF", "caf%C3", "%C3%28", "%ED%A0%80"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(encoding.decode(String(bad)).isEmpty()) << "not UTF-8";
    }
}

TEST(UrlEncoding, TextsTheEncodingCannotWriteGiveTheEmptyText) {
    struct Case {
        const char* what;
        TextEncoding encoding;
        const char* utf8;
        const char* expected;
    };
    // A single letter outside the encoding empties the whole result: "caf" is not kept when the
    // last letter cannot be written in ASCII.
    const Case cases[] = {
        {"ASCII text", kEncodingASCII, "a b?", "a%20b%3F"},
        {"a letter beyond ASCII", kEncodingASCII, "\xC9\x91", ""},
        {"one such letter among others", kEncodingASCII, "caf\xC3\xA9", ""},
        {"the same letter in UTF-8", kEncodingUTF8, "\xC9\x91", "%C9%91"},
        {"nothing", kEncodingASCII, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UrlEncoding(UrlEncoding::kUrlMode, c.encoding).encode(String::fromUTF8(c.utf8)).toUTF8(),
                  c.expected);
    }
}

TEST(UrlEncoding, EncodesParameters) {
    // An entry with an empty value is written as its bare key, so b appears without an equals
    // sign.
    const auto dictionary = makeDictionary({{"a", "1"}, {"b", ""}, {"c d", "x/y"}});
    EXPECT_EQ(UrlEncoding().encodeParameters(*dictionary).toUTF8(), "a=1&b&c%20d=x%2Fy");
    EXPECT_EQ(UrlEncoding(UrlEncoding::kFormMode).encodeParameters(*dictionary).toUTF8(), "a=1&b&c+d=x%2Fy");
    EXPECT_TRUE(UrlEncoding().encodeParameters(*makeDictionary({})).isEmpty());
}

TEST(UrlEncoding, DecodesParameters) {
    struct Case {
        const char* text;
        Entries expected;
    };
    // Pieces end at & or ; and the equals sign parts key from value. An entry whose key is empty
    // or not valid UTF-8 is left out, while a bad value keeps its key with an empty value, as in
    // "x=%FF".
    const Case cases[] = {
        {"a=1&b;c=3", {{"a", "1"}, {"b", ""}, {"c", "3"}}},
        {"a=1=2", {{"1", "2"}}}, // only the piece right before the value is the key
        {"", {}},
        {"a=1&", {{"a", "1"}}},
        {"a=", {{"a", ""}}},
        {"a=&b", {{"a", ""}, {"b", ""}}},
        {"&&;", {}},
        {"=v", {}},
        {"k%20ey=v+al%26ue", {{"k ey", "v al&ue"}}},
        {"x=%FF&y=2", {{"x", ""}, {"y", "2"}}},
        {"%FF=1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The stale entry must be gone in each row, so decoding has to clear the dictionary even
        // when the text is empty.
        auto dictionary = makeDictionary({{"stale", "entry"}});
        UrlEncoding().decodeParameters(*dictionary, String(c.text));
        EXPECT_EQ(entriesOf(*dictionary), c.expected);
    }
}

TEST(UrlEncoding, ParametersSurviveTheRoundTrip) {
    // The texts contain the separators themselves. They survive because names and values are
    // encoded before they are joined, so an & inside a value is already %26.
    const Entries entries = {{"DisplayName", "Lead Synth"}, {"path", "a/b?c=d&e;f"}, {"\xC3\xA9", "100%"}};
    for (std::int32_t mode : {UrlEncoding::kUrlMode, UrlEncoding::kFormMode}) {
        const UrlEncoding encoding(mode);
        auto decoded = makeDictionary({});
        encoding.decodeParameters(*decoded, encoding.encodeParameters(*makeDictionary(entries)));
        EXPECT_EQ(entriesOf(*decoded), entries);
    }
}

TEST(UrlEncoding, DecodesPathsKeepingReservedCharacters) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Pieces between reserved characters are decoded on their own, and the separators are kept. In
    // "%/b" the percent sign therefore ends with its piece and cannot swallow the slash. %zz
    // counts as 0 * 16 + 0, a zero byte, which ends "a+b/%zz" after the slash.
    const Case cases[] = {
        {"/a%2Fb/c%20d/", "/a/b/c d/"}, // an encoded "/" joins its component
        {"user@host:8080/x", "user@host:8080/x"},
        {"a//b", "a//b"},
        {"%3A%40", ":@"},
        {"/", "/"},
        {"", ""},
        {"q?x=1#frag", "q?x=1#frag"},
        {"a+b/%zz", "a b/"},
        // reserved characters at the start, after empty pieces and after pieces that decode to nothing
        {"//a", "//a"},
        {":a", ":a"},
        {"#frag", "#frag"},
        {"%/b", "/b"},
        {"@", "@"},
        {"[::1]:80/", "[::1]:80/"},
        {"a/", "a/"},
        // a decoded zero byte ends the whole path
        {"a%00b/c", "a"},
        {"/x/%00/y", "/x/"},
        {"%00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UrlEncoding().decodePath(String(c.text)).toUTF8(), c.expected);
    }
}

TEST(UrlEncoding, EncodesPathsKeepingReservedCharactersAndEscapes) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Reserved characters and complete escapes stay, so an encoded path is not encoded twice:
    // "a%20b" is kept, but "100%" becomes "100%25". A plus is written as %2B because decoding
    // would turn it into a space.
    const Case cases[] = {
        {"b/Mix \xC3\xA9.wav", "b/Mix%20%C3%A9.wav"},
        {"/a b/", "/a%20b/"},
        {"user@host:8080/x?y#z", "user@host:8080/x?y#z"},
        {"[::1]/a+b", "[::1]/a%2Bb"},
        {"a//b", "a//b"},
        {"", ""},
        // escapes already there stay; a "%" that begins none is encoded
        {"a%20b/%C3%a9", "a%20b/%C3%a9"},
        {"100%/%4", "100%25/%254"},
        {"%zz", "%25zz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UrlEncoding().encodePath(String::fromUTF8(c.text)).toUTF8(), c.expected);
    }
    // A path that the encoding cannot write gives the empty text, just as encode does.
    EXPECT_TRUE(UrlEncoding(UrlEncoding::kUrlMode, kEncodingASCII)
                    .encodePath(String::fromUTF8("\xC3\xA9"))
                    .isEmpty());
}

} // namespace
} // namespace tz
