// Language packs and string tables: "$NAME" substitution, lookup by scope, and the limits that damaged or
// hostile packs and tables meet.
#include "platform/system/locale/LanguagePack.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/ZipTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** Reads a text as a stream. */
class TextSource final : public Uncounted<IStream> {
public:
    // Takes the text by value and keeps its own copy, so a source stays usable after the caller's
    // string is gone.
    explicit TextSource(std::string text) : text(std::move(text)) {}
    // Hands out the next bytes from position on and answers how many were copied. With 5 bytes
    // left, a request for 8 copies 5 and answers 5; the next one answers 0, the end of the stream.
    // Since position grows only by n, it never passes text.size(), and the unsigned subtraction
    // for left cannot wrap.
    std::int32_t read(void* destination, std::int32_t count) override {
        const std::size_t left = text.size() - position;
        const std::size_t n = std::min(left, static_cast<std::size_t>(count));
        text.copy(static_cast<char*>(destination), n, position);
        position += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    // Not seekable, with seek answering -1, so the table reader has to manage with one forward
    // pass over the stream.
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return -1; }

private:
    std::string text;
    std::size_t position = 0;
};

// SELF holds the spelling of another variable on purpose: output of "Corvane" for "$SELF" would
// show that inserted values are scanned a second time.
const StringVariables kVariables{
    {"APPNAME", "Corvane"}, {"APPVERSION", "2.0"}, {"EMPTY", ""}, {"SELF", "$APPNAME"}};

struct SubstitutionCase {
    const char* what;
    std::string text;
    std::string expected;
};

class StringSubstitution : public ::testing::TestWithParam<SubstitutionCase> {};

// Works on a table without entries, so translate falls through to the source text and the result
// shows the substitution alone. The answer is false in every case, yet out must still receive the
// text.
TEST_P(StringSubstitution, ReplacesKnownNamesOnly) {
    auto table = adoptRef(ZorvCreateEmptyStringTable("en", kVariables));
    // Filled beforehand so that a translate which leaves out untouched, or appends to it, fails
    // the comparison.
    std::string out = "old";
    EXPECT_FALSE(table->translate("Application", GetParam().text, out)); // an empty table has no entry
    EXPECT_EQ(out, GetParam().expected);
}

// A name is the longest run of name characters after "$", and it is replaced only when the whole
// run is a variable. In "$APPNAMEx" the run is "APPNAMEx", which is unknown, so nothing changes;
// in "$APPNAME's" the apostrophe ends the run and the name is found. In "$$APPNAME" the first
// dollar has no name after it and stays, while the second starts the name, giving "$Corvane".
INSTANTIATE_TEST_SUITE_P(
    LanguagePack, StringSubstitution,
    ::testing::Values(SubstitutionCase{"known name", "Do you want to restart $APPNAME now?",
                                       "Do you want to restart Corvane now?"},
                      SubstitutionCase{"two names", "$APPNAME $APPVERSION", "Corvane 2.0"},
                      SubstitutionCase{"adjacent names", "$APPNAME$APPVERSION", "Corvane2.0"},
                      SubstitutionCase{"name followed by punctuation", "$APPNAME's", "Corvane's"},
                      SubstitutionCase{"unknown name stays", "$UNKNOWN here", "$UNKNOWN here"},
                      SubstitutionCase{"longest run decides", "$APPNAMEx", "$APPNAMEx"},
                      SubstitutionCase{"lone dollar stays", "costs $ 5", "costs $ 5"},
                      SubstitutionCase{"dollar at the end", "end $", "end $"},
                      SubstitutionCase{"double dollar", "$$APPNAME", "$Corvane"},
                      SubstitutionCase{"empty value", "[$EMPTY]", "[]"},
                      SubstitutionCase{"values are not substituted again", "$SELF", "$APPNAME"},
                      SubstitutionCase{"names are case sensitive", "$appname", "$appname"}),
    test::CaseName());

// A source text of only 400 bytes would expand to 100 times 65,536, that is 6,553,600 bytes. The
// result has to stop at exactly kMaxTextBytes, so an overlong text is cut at the limit instead of
// being dropped or returned whole.
TEST(LanguagePack, SubstitutionCannotGrowWithoutBound) {
    const StringVariables big{{"BIG", std::string(64 * 1024, 'x')}};
    auto table = adoptRef(ZorvCreateEmptyStringTable("en", big));
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "$BIG";
    std::string out;
    table->translate(nullptr, text, out);
    EXPECT_EQ(out.size(), IStringTable::kMaxTextBytes);
}

// Holds "Options" both outside and inside a scope so that the lookups can tell which entry
// answered. The repeated key, the entry without a key and the text below the unknown element must
// all leave no trace.
const char* const kTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<Strings language="de">
  <Text key="Cancel" value="Abbrechen"/>
  <Text key="Options" value="Einstellungen"/>
  <Scope name="Application">
    <Text key="Do you want to restart $APPNAME now?" value="$APPNAME jetzt neu starten?"/>
    <Text key="Options" value="Optionen"/>
    <Text key="Options" value="second entry of a key is ignored"/>
    <Text value="entry without key is ignored"/>
  </Scope>
  <Scope name="UserOption">
    <Text key="General" value="Allgemein"/>
  </Scope>
  <Future><Text key="Cancel" value="unknown elements are skipped"/></Future>
</Strings>
)";

struct LookupCase {
    const char* what;
    const char* scope;
    std::string text;
    bool found;
    std::string expected;
};

class StringLookup : public ::testing::TestWithParam<LookupCase> {};

// Reads the table anew for each case, so the language and the entry count are checked along with
// every lookup.
TEST_P(StringLookup, ScopeFirstThenOutsideEveryScope) {
    TextSource source(kTable);
    auto table = adoptRef(ZorvReadStringTable(&source, "de", kVariables));
    ASSERT_TRUE(table);
    EXPECT_STREQ(table->getLanguage(), "de");
    // Counted are "Cancel" and "Options" outside the scopes, the restart question and the first
    // "Options" in "Application", and "General" in "UserOption". A change to kTable that adds or
    // removes a valid entry has to change this number too.
    EXPECT_EQ(table->countEntries(), 5);
    const LookupCase& c = GetParam();
    std::string out;
    EXPECT_EQ(table->translate(c.scope, c.text, out), c.found);
    EXPECT_EQ(out, c.expected);
}

// Keys are matched as written in the source, with "$APPNAME" still in them; variables are replaced
// afterwards in whichever text was chosen, translation or source. "Command" does not occur in the
// table at all, which still leads to the unscoped "Einstellungen". The fallback goes only outward:
// "General" exists in "UserOption", but asking in "Application" does not find it.
INSTANTIATE_TEST_SUITE_P(
    LanguagePack, StringLookup,
    ::testing::Values(
        LookupCase{"scoped entry with variable", "Application", "Do you want to restart $APPNAME now?", true,
                   "Corvane jetzt neu starten?"},
        LookupCase{"scoped entry wins over unscoped", "Application", "Options", true, "Optionen"},
        LookupCase{"other scope falls back to unscoped", "Command", "Options", true, "Einstellungen"},
        LookupCase{"no scope asks unscoped entries", nullptr, "Cancel", true, "Abbrechen"},
        LookupCase{"empty scope asks unscoped entries", "", "Cancel", true, "Abbrechen"},
        LookupCase{"scoped entry is not seen from another scope", "Application", "General", false, "General"},
        LookupCase{"missing text keeps the source with variables", "UserOption",
                   "Language will be changed next time you start $APPNAME.", false,
                   "Language will be changed next time you start Corvane."}),
    test::CaseName());

// Every key is different (k0, k1, ...), because a repeated key is ignored and would not bring the
// table nearer to its entry limit.
std::string manyEntries(int count) {
    std::string text = "<Strings>";
    for (int i = 0; i < count; ++i)
        text += "<Text key=\"k" + std::to_string(i) + "\" value=\"v\"/>";
    return text + "</Strings>";
}

// Opens all elements before closing them, so nested(2) gives "<Scope><Scope></Scope></Scope>". The
// result is balanced, which leaves the depth as the reason for a refusal.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<Scope>";
    for (int i = 0; i < depth; ++i)
        text += "</Scope>";
    return text;
}

// Has no field for an expected result, since every document listed must give null.
struct DamagedTableCase {
    const char* what;
    std::string document;
};

class DamagedStringTable : public ::testing::TestWithParam<DamagedTableCase> {};

// A refused document gives no table at all, not one with the entries read up to the fault.
TEST_P(DamagedStringTable, IsRefused) {
    TextSource source(GetParam().document);
    EXPECT_EQ(ZorvReadStringTable(&source, "de", kVariables), nullptr);
}

// The limit cases are built from the constants and so follow them when they change. The entry
// count goes one above its limit; the value alone is kMaxStringTableBytes long, so the markup
// around it takes the document over. The nested case has 20 scopes below the root, 21 levels in
// all.
INSTANTIATE_TEST_SUITE_P(
    LanguagePack, DamagedStringTable,
    ::testing::Values(DamagedTableCase{"empty document", ""},
                      DamagedTableCase{"wrong root", "<LanguagePack language=\"de\"/>"},
                      DamagedTableCase{"malformed", "<Strings><Text key=\"a\" value=\"b\"></Strings>"},
                      DamagedTableCase{"entity declaration",
                                       "<!DOCTYPE Strings [<!ENTITY a \"aaaa\">]><Strings><Text key=\"x\" "
                                       "value=\"&a;\"/></Strings>"},
                      DamagedTableCase{"nested too deep", "<Strings>" + nested(20) + "</Strings>"},
                      DamagedTableCase{"too many entries", manyEntries(kMaxStringTableEntries + 1)},
                      DamagedTableCase{"too large", "<Strings><Text key=\"k\" value=\"" +
                                                        std::string(kMaxStringTableBytes, 'v') +
                                                        "\"/></Strings>"}),
    test::CaseName());

// The refused codes each break one part of the form: "engl" has four letters before any hyphen,
// "de-B" a tag of one character, "de-toolongtag" one of ten, and "sr-Latn-RS" a second tag.
// Slashes and dots matter most, because a code becomes a folder name in the path of a string
// table.
TEST(LanguagePack, LanguageCodes) {
    for (const char* good : {"en", "de", "haw", "pt-BR", "zh-Hant"})
        EXPECT_TRUE(ZorvIsLanguageCode(good)) << good;
    for (const char* bad : {"", "e", "EN", "engl", "de-", "de-B", "de-toolongtag", "sr-Latn-RS", "de/..",
                            "../x", "de_DE", "d1"})
        EXPECT_FALSE(ZorvIsLanguageCode(bad)) << bad;
}

// Each pair in items is an item's name in the pack and its content. The code and title are
// compared only when opens is true.
struct PackCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> items;
    bool opens;
    std::string code;
    std::string title;
};

class LanguagePackOpening : public ::testing::TestWithParam<PackCase> {};

// Writes the same items once as an archive and once as a folder and expects the same outcome from
// both, so a rule applied to only one kind of pack shows up here.
TEST_P(LanguagePackOpening, AsZipArchiveAndAsFolder) {
    const PackCase& c = GetParam();
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    test::writeZip(folder.at("pack.languagepack"), c.items);
    for (const auto& [name, content] : c.items)
        folder.write("folder.languagepack/" + name, content);
    for (const char* name : {"pack.languagepack", "folder.languagepack"}) {
        // Created anew for each pack, so a warning about the archive cannot satisfy the check for
        // the folder.
        DebugCapture capture;
        auto pack = adoptRef(ZorvOpenLanguagePack(folder.at(name).c_str()));
        ASSERT_EQ(pack != nullptr, c.opens) << name;
        // A pack that does not open must also say so on the debug output; with no object to ask,
        // the remaining checks are skipped.
        if (!pack) {
            EXPECT_NE(capture.output().find("Language pack"), std::string::npos);
            continue;
        }
        EXPECT_EQ(pack->getLanguage(), c.code);
        EXPECT_EQ(pack->getTitle(), c.title);
        EXPECT_EQ(pack->getLocation(), folder.at(name));
    }
}

// Only "language.xml" is needed to open a pack: the "fr" case has no string tables, and its
// missing title is replaced by the code. In the oversized case the title alone is
// kMaxPackHeaderBytes long, so the whole header lies above the limit.
INSTANTIATE_TEST_SUITE_P(
    LanguagePack, LanguagePackOpening,
    ::testing::Values(
        PackCase{"complete pack",
                 {{"language.xml", "<LanguagePack language=\"de\" title=\"Deutsch\"/>"},
                  {"strings/corvane.xml", "<Strings/>"}},
                 true,
                 "de",
                 "Deutsch"},
        PackCase{"title missing gives the code",
                 {{"language.xml", "<LanguagePack language=\"fr\"/>"}},
                 true,
                 "fr",
                 "fr"},
        PackCase{"header missing", {{"strings/corvane.xml", "<Strings/>"}}, false, "", ""},
        PackCase{"wrong root", {{"language.xml", "<Strings language=\"de\"/>"}}, false, "", ""},
        PackCase{"code missing", {{"language.xml", "<LanguagePack title=\"x\"/>"}}, false, "", ""},
        PackCase{"code that could be a path",
                 {{"language.xml", "<LanguagePack language=\"../de\"/>"}},
                 false,
                 "",
                 ""},
        PackCase{"malformed header", {{"language.xml", "<LanguagePack language=\"de\""}}, false, "", ""},
        PackCase{
            "header too large",
            {{"language.xml", "<LanguagePack language=\"de\" title=\"" +
                                  std::string(static_cast<std::size_t>(kMaxPackHeaderBytes), 't') + "\"/>"}},
            false,
            "",
            ""}),
    test::CaseName());

TEST(LanguagePack, DamagedFilesDoNotOpen) {
    test::TemporaryFolder folder;
    // Starts with the signature of a zip entry but has no archive structure behind it, so
    // recognising the first bytes is not enough to open it. The space after \x04 also ends the hex
    // escape, which would otherwise take in following hex digits.
    folder.write("truncated.languagepack", "PK\x03\x04 not really a zip");
    DebugCapture capture;
    EXPECT_EQ(ZorvOpenLanguagePack(folder.at("truncated.languagepack").c_str()), nullptr);
    EXPECT_EQ(ZorvOpenLanguagePack(folder.at("missing.languagepack").c_str()), nullptr);
    EXPECT_EQ(ZorvOpenLanguagePack(nullptr), nullptr);
    EXPECT_EQ(ZorvOpenLanguagePack(""), nullptr);
}

struct IconCase {
    const char* what;
    std::size_t size; // 0: no icon item
    bool read;
};

class LanguagePackIcon : public ::testing::TestWithParam<IconCase> {};

// The icon is a run of the letter "p", not a real image: readIcon hands over the item's bytes
// without decoding them, and only their number matters.
TEST_P(LanguagePackIcon, IsReadWithinItsLimit) {
    const IconCase& c = GetParam();
    test::TemporaryFolder folder;
    std::vector<std::pair<std::string, std::string>> items{
        {"language.xml", "<LanguagePack language=\"de\"/>"}};
    // Size 0 leaves the item out altogether instead of adding an empty one.
    if (c.size) items.emplace_back("language.png", std::string(c.size, 'p'));
    test::writeZip(folder.at("de.languagepack"), items);
    auto pack = adoptRef(ZorvOpenLanguagePack(folder.at("de.languagepack").c_str()));
    ASSERT_TRUE(pack);
    // Starts with three bytes to show that the vector is replaced: a successful read of 300 bytes
    // must leave 300, not 303, and a failed read must leave none.
    std::vector<unsigned char> bytes{1, 2, 3};
    EXPECT_EQ(pack->readIcon(bytes), c.read);
    EXPECT_EQ(bytes.size(), c.read ? c.size : 0u);
}

// The limit is inclusive: an icon of exactly kMaxIconBytes is read, one byte more is refused. The
// pack itself still opens in both cases.
INSTANTIATE_TEST_SUITE_P(
    LanguagePack, LanguagePackIcon,
    ::testing::Values(
        IconCase{"small icon", 300, true}, IconCase{"no icon", 0, false},
        IconCase{"icon at the limit", static_cast<std::size_t>(ILanguagePack::kMaxIconBytes), true},
        IconCase{"icon above the limit", static_cast<std::size_t>(ILanguagePack::kMaxIconBytes) + 1, false}),
    test::CaseName());

} // namespace
} // namespace tz
