/*
 * Exercises the process-wide locale manager through its public interface. The first half calls the
 * formatter that formatter() fetches and compares its output as ASCII text, using tables of cases
 * whose expected strings pin down rounding, limits and refusals. The second half runs on a fixture
 * that resets the manager around each test, builds language packs and string tables in a temporary
 * folder, and follows a choice of language from the code or pack given, through the change hook
 * and the loaded tables, to the preference file. Because the manager is shared, tests that alter
 * it need that reset. Most helpers return references that the caller has to release or adopt.
 */
#include "platform/system/locale/LocaleManager.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/ZipTesting.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace tz {
namespace {

const ILocaleFormatter& formatter() { return ZorvGetLocaleManager().getFormatter(); }

// Runs a format operation on a fresh text that already holds something, so "replaces" is checked too.
std::string textOf(const std::function<void(IString*)>& format) {
    // The text starts out as "old", so an operation that appended instead of replacing would give
    // "old0:05" where "0:05" is expected.
    IString* text = ZorvCreateString();
    text->appendCString(kEncodingASCII, "old", -1);
    format(text);
    std::string result;
    // Each character is narrowed to a char, so the result is faithful only for ASCII output, which
    // is what the expected strings of the formatter tests hold.
    for (std::int32_t i = 0; i < text->length(); ++i)
        result += static_cast<char>(text->characterAt(i));
    text->release();
    return result;
}

// The caller owns the returned reference and must release it; the tests do so right after parsing,
// before their checks.
IString* makeText(const char* ascii) {
    IString* text = ZorvCreateString();
    text->appendCString(kEncodingASCII, ascii, -1);
    return text;
}

TEST(LocaleManager, LanguageIsEnglish) { EXPECT_STREQ(ZorvGetLocaleManager().getLanguage(), "en"); }

TEST(LocaleManager, DatesAndTimes) {
    struct Case {
        std::function<void(IString*)> format;
        const char* expected;
    };
    const ILocaleFormatter& f = formatter();
    // The long form falls back to the numeric one when the month has no name: months 13 and 0 come
    // out as "2024-13-01" and "2024-00-01" even though the last argument is true. In formatTime
    // the milliseconds argument, 10 here, shows only with the flag, and then padded to three
    // digits.
    const Case cases[] = {
        {[&](IString* out) { f.formatDate(out, 2024, 3, 5, false); }, "2024-03-05"},
        {[&](IString* out) { f.formatDate(out, 2024, 3, 5, true); }, "March 5, 2024"},
        {[&](IString* out) { f.formatDate(out, 1999, 12, 31, true); }, "December 31, 1999"},
        {[&](IString* out) { f.formatDate(out, 2024, 13, 1, true); }, "2024-13-01"},
        {[&](IString* out) { f.formatDate(out, 2024, 0, 1, true); }, "2024-00-01"},
        {[&](IString* out) { f.formatTime(out, 7, 8, 9, 10, 0); }, "07:08:09"},
        {[&](IString* out) { f.formatTime(out, 23, 59, 0, 10, ILocaleFormatter::kTimeWithMilliseconds); },
         "23:59:00.010"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.format), c.expected);
}

TEST(LocaleManager, Durations) {
    struct Case {
        bool withMilliseconds;
        double seconds;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding comes before the split into fields, so a carry runs all the way up: 3599.4 stays
    // 59:59 while 3599.5 becomes 3600 and prints as 1:00:00. Hours have no upper wrap, as 90000 /
    // 3600 gives 25. The capped 10^12 seconds are 277777777 hours with 2800 seconds left, hence
    // 46:40. The sign survives as long as something other than zero is printed: -0.01 keeps it
    // with milliseconds, -0.4 loses it without.
    const Case cases[] = {
        {false, 0, "0:00"},
        {false, 5, "0:05"},
        {false, 65, "1:05"},
        {false, 3599.4, "59:59"},
        {false, 3599.5, "1:00:00"},
        {false, 3725, "1:02:05"},
        {false, 90000, "25:00:00"},
        {false, -65, "-1:05"},
        {false, -0.4, "0:00"}, // no sign on a duration that rounds to zero
        {true, 1.25, "0:01.250"},
        {true, 3725.0005, "1:02:05.001"},
        {true, -0.01, "-0:00.010"},
        {false, nan, "0:00"},
        {false, 1e300, "277777777:46:40"}, // limited to 10^12 seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(
            textOf([&](IString* out) { formatter().formatDuration(out, c.withMilliseconds, c.seconds); }),
            c.expected);
    }
}

TEST(LocaleManager, ParsesDurations) {
    struct Case {
        const char* text;
        std::int32_t maxFields;
        std::int32_t flags;
        bool ok;
        double seconds;
    };
    const std::int32_t fraction = ILocaleFormatter::kAllowFraction;
    // Fields count from the right, so "90" and "1:30" are both 90 seconds and "1:02:05" is 3600 +
    // 120 + 5 = 3725. A field with another one before it must stay below 60, which refuses "1:60",
    // while the first may be larger: "100:59:59" is 360000 + 3540 + 59 = 363599. Blanks are
    // accepted around the text but not inside it, and one sign may lead.
    const Case cases[] = {
        {"90", 3, 0, true, 90},
        {"1:30", 3, 0, true, 90},
        {"1:02:05", 3, 0, true, 3725},
        {"  -1:05 ", 3, 0, true, -65},
        {"+0:05", 3, 0, true, 5},
        {"0:01.25", 3, fraction, true, 1.25},
        {"1:02:05.001", 3, fraction, true, 3725.001},
        {"0:01.25", 3, 0, false, 0},       // no fraction without the flag
        {"1.5:30", 3, fraction, false, 0}, // only the last field has a fraction
        {"1:", 3, 0, false, 0},
        {":30", 3, 0, false, 0},
        {"1:60", 3, 0, false, 0},
        {"100:59:59", 3, 0, true, 363599},
        {"1:02:03:04", 3, 0, false, 0},
        {"1:02:03", 2, 0, false, 0},
        {"1:02", 1, 0, false, 0},
        {"1:02:03", 0, 0, true, 3723}, // an unusable field count means three
        {"", 3, 0, false, 0},
        {"-", 3, 0, false, 0},
        {"1 : 30", 3, 0, false, 0},
        {"abc", 3, 0, false, 0},
        {"0:01.", 3, fraction, false, 0},
        {"1234567890123456", 3, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IString* text = makeText(c.text);
        // A value that no case expects, so a parser that wrote 0 on failure would be noticed.
        double seconds = -7;
        const tresult result = formatter().parseDuration(seconds, text, c.maxFields, c.flags);
        text->release();
        // The parser's answer is compared with ok before the value is looked at, since which value
        // is right depends on it.
        ASSERT_EQ(result == kResultOk, c.ok);
        EXPECT_DOUBLE_EQ(seconds, c.ok ? c.seconds : -7) << "a refused text leaves the value alone";
    }
    double seconds = 3;
    // A null text fails like a malformed one, without touching the value.
    EXPECT_EQ(formatter().parseDuration(seconds, nullptr, 3, 0), kResultFailed);
}

TEST(LocaleManager, DurationsReadBackWhatTheyPrint) {
    // The values cover zero, a carry that must not happen (3599.999 prints as 59:59.999), more
    // than a day, and a negative one: -4000.5 prints as -1:06:40.500.
    for (double seconds : {0.0, 59.0, 61.5, 3599.999, 86400.25, -4000.5}) {
        SCOPED_TRACE(seconds);
        const std::string printed =
            textOf([&](IString* out) { formatter().formatDuration(out, true, seconds); });
        IString* text = makeText(printed.c_str());
        double parsed = 0;
        EXPECT_EQ(formatter().parseDuration(parsed, text, 3, ILocaleFormatter::kAllowFraction), kResultOk);
        text->release();
        // Printing keeps three decimals, so rounding may move a value by half a millisecond at
        // most; the tolerance is exactly that.
        EXPECT_NEAR(parsed, seconds, 0.0005);
    }
}

TEST(LocaleManager, ByteSizesAndRates) {
    struct Case {
        bool perSecond;
        std::int32_t flags;
        double bytes;
        const char* expected;
    };
    const std::int32_t si = ILocaleFormatter::kSIUnits;
    // Without flags a unit is 1024 of the one below, so 1572864 / 1024 / 1024 gives 1.5 MB; with
    // kSIUnits it is 1000, and the first unit is spelled "kB" instead of "KB". Plain bytes are
    // rounded to whole numbers and have their own singular, larger units show one decimal.
    // 2199023255552 is 2048 times 1073741824 and stays in GB. A value that is not finite prints as
    // zero bytes.
    const Case cases[] = {
        {false, 0, 0, "0 Bytes"},
        {false, 0, 1, "1 Byte"},
        {false, 0, 512.4, "512 Bytes"},
        {false, 0, 1023.4, "1023 Bytes"},
        {false, 0, 1024, "1.0 KB"},
        {false, 0, 1536, "1.5 KB"},
        {false, 0, 1572864, "1.5 MB"},
        {false, 0, 1073741824, "1.0 GB"},
        {false, 0, 2199023255552.0, "2048.0 GB"}, // gigabytes are the largest unit
        {false, 0, -2048, "-2.0 KB"},
        {false, si, 999, "999 Bytes"},
        {false, si, 1500, "1.5 kB"},
        {false, si, 2500000, "2.5 MB"},
        {false, 0, std::numeric_limits<double>::infinity(), "0 Bytes"},
        {true, 0, 512, "512 Bytes/s"},
        {true, 0, 1536, "1.5 KB/s"},
        {true, si, 1500, "1.5 kB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(textOf([&](IString* out) {
                      if (c.perSecond)
                          formatter().formatBytesPerSecond(out, c.flags, c.bytes);
                      else
                          formatter().formatByteSize(out, c.flags, c.bytes);
                  }),
                  c.expected);
    }
}

TEST(LocaleManager, TextsDoNotFollowTheCLocale) {
    // A locale with a decimal comma, when the machine has one; the texts must not change.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the string that setlocale answers may be overwritten by the next
    // call to it.
    const std::string saved = previous ? previous : "C";
    // The French locale is tried only when the German one is not installed. Either is enough, as
    // both write a decimal comma.
    const bool switched =
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // Everything that could pick up the comma runs between the two setlocale calls, and the
    // results are checked afterwards.
    const std::string size = textOf([](IString* out) { formatter().formatByteSize(out, 0, 1536); });
    const std::string duration = textOf([](IString* out) { formatter().formatDuration(out, true, 1.25); });
    IString* text = makeText("0:01.25");
    double seconds = 0;
    const tresult parsed = formatter().parseDuration(seconds, text, 3, ILocaleFormatter::kAllowFraction);
    text->release();
    // The C locale belongs to the whole process, so it is put back before any check; tests that
    // run later would otherwise inherit the comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(size, "1.5 KB");
    EXPECT_EQ(duration, "0:01.250");
    EXPECT_EQ(parsed, kResultOk);
    EXPECT_DOUBLE_EQ(seconds, 1.25);
    if (!switched) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked with the C locale only";
}

// ---- Languages, packs, string tables and the remembered choice ----

ILocaleManager& locales() { return ZorvGetLocaleManager(); }

/** Every test starts and ends with English, no packs, no hook and no preference file. */
class LocaleChoice : public ::testing::Test {
protected:
    // Resetting before as well as after keeps a test independent of whatever ran earlier in the
    // process, including tests that do not use this fixture.
    void SetUp() override { ZorvResetLocaleManager(); }
    void TearDown() override { ZorvResetLocaleManager(); }

    /** A pack as a zip archive in the folder; strings, when given, is its table for "corvane". */
    std::string writePack(const std::string& name, const std::string& code, const std::string& title,
                          const std::string& strings = std::string()) {
        // Code and title go into the XML unescaped, so callers must not pass quotes, ampersands or
        // angle brackets. A pack without strings still has its language.xml and therefore can be
        // installed.
        std::vector<std::pair<std::string, std::string>> items{
            {"language.xml", "<LanguagePack language=\"" + code + "\" title=\"" + title + "\"/>"}};
        if (!strings.empty()) items.emplace_back("strings/corvane.xml", strings);
        test::writeZip(folder.at(name), items);
        return folder.at(name);
    }

    std::string translate(IStringTable* table, const char* scope, const char* text) {
        std::string out;
        // A null table gives an empty text, which makes the comparison in the test fail instead of
        // crashing the run.
        if (table) table->translate(scope, text, out);
        return out;
    }

    // As a member it outlives TearDown, so the manager is reset while the packs it was given are
    // still on disk.
    test::TemporaryFolder folder;
};

// The code is a plain pointer because null is one of the cases; taken tells whether setLanguage
// must accept it.
struct CodeCase {
    const char* what;
    const char* code;
    bool taken;
};

class LanguageCodeChoice : public LocaleChoice, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(LanguageCodeChoice, OnlyWellFormedCodesAreTaken) {
    const CodeCase& c = GetParam();
    // German is chosen first because English is the default: a refused code must leave the current
    // choice alone, and falling back to "en" would go unnoticed if the test started there.
    ASSERT_EQ(locales().setLanguage("de"), kResultOk);
    EXPECT_EQ(locales().setLanguage(c.code) == kResultOk, c.taken);
    EXPECT_STREQ(locales().getLanguage(), c.taken ? c.code : "de");
}

INSTANTIATE_TEST_SUITE_P(LocaleManager, LanguageCodeChoice,
                         ::testing::Values(CodeCase{"plain code", "fr", true},
                                           CodeCase{"code with region", "pt-BR", true},
                                           CodeCase{"upper case", "FR", false},
                                           CodeCase{"path", "../fr", false}, CodeCase{"empty", "", false},
                                           CodeCase{"null", nullptr, false}),
                         test::CaseName());

TEST_F(LocaleChoice, AnsweredCodeStaysValidAfterAnotherChoice) {
    ASSERT_EQ(locales().setLanguage("de"), kResultOk);
    // Callers may hold this pointer across later choices, so the manager cannot keep the code in a
    // buffer that the next setLanguage overwrites or frees.
    const char* german = locales().getLanguage();
    ASSERT_EQ(locales().setLanguage("fr"), kResultOk);
    EXPECT_STREQ(german, "de");
    EXPECT_STREQ(locales().getLanguage(), "fr");
}

TEST_F(LocaleChoice, EveryChoiceRunsTheHookWithCodeAndPack) {
    // Records each run of the hook with its arguments, so both the number of runs and their order
    // can be checked.
    std::vector<std::pair<std::string, ILanguagePack*>> calls;
    ZorvSetLanguageChangeHook(
        [&calls](const char* code, ILanguagePack* pack) { calls.emplace_back(code, pack); });
    ASSERT_EQ(locales().addLanguagePack(writePack("de.languagepack", "de", "Deutsch").c_str()), kResultOk);
    auto pack = adoptRef(locales().getLanguagePackAt(0));
    ASSERT_TRUE(pack);

    // Four choices are made and two runs are expected: the null pack and the malformed code "x"
    // are refused and must not reach the hook.
    EXPECT_EQ(locales().setLanguage("en"), kResultOk); // the same language still counts
    EXPECT_EQ(locales().setLanguagePack(pack.get()), kResultOk);
    EXPECT_EQ(locales().setLanguagePack(nullptr), kResultFailed);
    EXPECT_EQ(locales().setLanguage("x"), kResultFailed);
    ASSERT_EQ(calls.size(), 2u);
    // The cast gives the pair the same type as the recorded ones; a bare nullptr would make a pair
    // of another type.
    EXPECT_EQ(calls[0], std::make_pair(std::string("en"), static_cast<ILanguagePack*>(nullptr)));
    EXPECT_EQ(calls[1], std::make_pair(std::string("de"), pack.get()));

    auto chosen = adoptRef(locales().getLanguagePack());
    EXPECT_EQ(chosen.get(), pack.get());
    // Choosing a pack also chooses the language it declares.
    EXPECT_STREQ(locales().getLanguage(), "de");
    ASSERT_EQ(locales().setLanguage("de"), kResultOk); // a plain language drops the pack
    EXPECT_EQ(locales().getLanguagePack(), nullptr);
}

TEST_F(LocaleChoice, ScanInstallsGoodPacksOnlyInNameOrder) {
    // The literal is split after \xA7 because a hex escape takes in every hex digit that follows,
    // and the "a" of "ais" is one. The fr pack is written before the de one, so the order of
    // creation cannot pass for the order of names.
    writePack("b-fr.languagepack", "fr",
              "Fran\xC3\xA7"
              "ais");
    writePack("a-de.languagepack", "de", "Deutsch");
    // An unpacked folder counts as a pack too, when its name has the extension.
    folder.write("c-folder.languagepack/language.xml", "<LanguagePack language=\"it\" title=\"Italiano\"/>");
    folder.write("d-damaged.languagepack", "not a zip");
    // A valid pack under another extension, so only its name can be the reason it is passed over.
    writePack("e-other.zip", "es", "Espa\xC3\xB1ol");
    DebugCapture capture;
    EXPECT_EQ(locales().scanLanguagePacks(folder.path.c_str()), 3);
    // The damaged pack is named in the debug output but does not stop the scan: the Italian one
    // and the two before it are still counted.
    EXPECT_NE(capture.output().find("d-damaged.languagepack"), std::string::npos);
    ASSERT_EQ(locales().countLanguagePacks(), 3);
    std::vector<std::string> codes;
    for (std::int32_t i = 0; i < 3; ++i)
        codes.push_back(adoptRef(locales().getLanguagePackAt(i))->getLanguage());
    EXPECT_EQ(codes, (std::vector<std::string>{"de", "fr", "it"}));
    // The count itself and a negative index are both out of range and answer null.
    EXPECT_EQ(locales().getLanguagePackAt(3), nullptr);
    EXPECT_EQ(locales().getLanguagePackAt(-1), nullptr);

    // A second scan and a second add of the same location keep one entry each.
    EXPECT_EQ(locales().scanLanguagePacks(folder.path.c_str()), 0);
    // Adding a location that is already installed succeeds, although it adds nothing. The scan
    // above answered 0 because it counts only packs that are new.
    EXPECT_EQ(locales().addLanguagePack(folder.at("a-de.languagepack").c_str()), kResultOk);
    EXPECT_EQ(locales().countLanguagePacks(), 3);
    EXPECT_EQ(locales().scanLanguagePacks(folder.at("missing").c_str()), 0);
}

// The title is compared only when found is true; the cases that expect nothing leave it empty.
struct EntryCase {
    const char* what;
    const char* code;
    bool found;
    std::string title;
};

class LanguageEntries : public LocaleChoice, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LanguageEntries, BuiltInNamesThenPackTitles) {
    ASSERT_EQ(locales().addLanguagePack(writePack("tlh.languagepack", "tlh", "tlhIngan Hol").c_str()),
              kResultOk);
    // German is also a built-in name, so this title has to lose: the expected entry is "Deutsch",
    // not "Deutsch (Pack)".
    ASSERT_EQ(locales().addLanguagePack(writePack("de.languagepack", "de", "Deutsch (Pack)").c_str()),
              kResultOk);
    const EntryCase& c = GetParam();
    LanguageEntry entry;
    EXPECT_EQ(locales().getLanguageEntry(c.code, entry), c.found);
    if (c.found) {
        // The entry keeps the code that was asked for even when the title comes from a fallback:
        // "pt-BR" stays "pt-BR" under the name of plain Portuguese.
        EXPECT_EQ(entry.code, c.code);
        EXPECT_EQ(entry.title, c.title);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LocaleManager, LanguageEntries,
    ::testing::Values(EntryCase{"English", "en", true, "English"},
                      EntryCase{"built in name before a pack title", "de", true, "Deutsch"},
                      EntryCase{"region falls back to its language", "pt-BR", true, "Portugu\xC3\xAAs"},
                      EntryCase{"pack title for an unlisted code", "tlh", true, "tlhIngan Hol"},
                      EntryCase{"unknown code", "xx", false, ""}, EntryCase{"null code", nullptr, false, ""}),
    test::CaseName());

// Substituted for $APPNAME in translated and untranslated texts alike.
const StringVariables kAppVariables{{"APPNAME", "Corvane"}};

TEST_F(LocaleChoice, StringsComeFromTheModuleFolderForAPlainLanguage) {
    // The key contains $APPNAME as it stands, and the caller passes the same unexpanded text; the
    // name appears only in the result. The path follows the pattern
    // strings/<language>/<identifier>.xml below the module.
    folder.write("module/strings/de/corvane.xml",
                 "<Strings><Scope name=\"Application\"><Text key=\"Do you want to restart $APPNAME now?\" "
                 "value=\"$APPNAME jetzt neu starten?\"/></Scope></Strings>");
    const std::string module = folder.at("module");

    auto english = adoptRef(locales().loadStrings(module.c_str(), "corvane", kAppVariables));
    ASSERT_TRUE(english);
    EXPECT_STREQ(english->getLanguage(), "en");
    // The module has no English file. The table is then empty but not null, and a text without an
    // entry comes back as it is, with its variables replaced.
    EXPECT_EQ(english->countEntries(), 0);
    EXPECT_EQ(translate(english.get(), "Application", "Do you want to restart $APPNAME now?"),
              "Do you want to restart Corvane now?");

    ASSERT_EQ(locales().setLanguage("de"), kResultOk);
    auto german = adoptRef(locales().loadStrings(module.c_str(), "corvane", kAppVariables));
    EXPECT_STREQ(german->getLanguage(), "de");
    EXPECT_EQ(translate(german.get(), "Application", "Do you want to restart $APPNAME now?"),
              "Corvane jetzt neu starten?");
    // A table loaded before the choice keeps its language: the choice applies where tables are loaded.
    EXPECT_EQ(translate(english.get(), "Application", "Do you want to restart $APPNAME now?"),
              "Do you want to restart Corvane now?");
}

TEST_F(LocaleChoice, StringsOfTheProgramModuleAreCompiledInFiles) {
    static const char kTable[] = "<Strings><Text key=\"Cancel\" value=\"Annuler\"/></Strings>";
    // The size leaves out the terminating zero of the literal, so the registered resource is just
    // the XML.
    static const ResourceEntry entries[] = {
        {"strings/fr/corvane.xml", reinterpret_cast<const unsigned char*>(kTable), sizeof(kTable) - 1}};
    ASSERT_EQ(ZorvRegisterResources(entries, 1), 1u);
    ASSERT_EQ(locales().setLanguage("fr"), kResultOk);
    // A null module path stands for the program itself, whose tables are looked up among the
    // registered resources.
    auto table = adoptRef(locales().loadStrings(nullptr, "corvane", kAppVariables));
    // Taken out before the check, which therefore also shows that a loaded table no longer depends
    // on its resource, and leaves nothing registered for later tests.
    ZorvUnregisterResource("strings/fr/corvane.xml");
    // The entry lies outside any Scope element and is still found when asked for within the scope
    // "Command".
    EXPECT_EQ(translate(table.get(), "Command", "Cancel"), "Annuler");
}

TEST_F(LocaleChoice, StringsOfAChosenPackComeFromThePack) {
    const std::string path = writePack(
        "de.languagepack", "de", "Deutsch",
        "<Strings><Scope name=\"UserOption\"><Text key=\"General\" value=\"Allgemein\"/></Scope></Strings>");
    ASSERT_EQ(locales().addLanguagePack(path.c_str()), kResultOk);
    ASSERT_EQ(locales().setLanguagePack(adoptRef(locales().getLanguagePackAt(0)).get()), kResultOk);
    // The module folder given here was never created, so the translation can only come from the
    // pack.
    auto table = adoptRef(locales().loadStrings(folder.at("module").c_str(), "corvane", kAppVariables));
    EXPECT_STREQ(table->getLanguage(), "de");
    EXPECT_EQ(translate(table.get(), "UserOption", "General"), "Allgemein");
}

// An identifier may be null, hence the plain pointer; warns tells whether the debug output must
// contain something.
struct BadTableCase {
    const char* what;
    const char* identifier;
    std::string table; // the pack's table; empty: none
    bool warns;
};

class BadStringTables : public LocaleChoice, public ::testing::WithParamInterface<BadTableCase> {};

TEST_P(BadStringTables, GiveAnEmptyTableThatStillSubstitutes) {
    const BadTableCase& c = GetParam();
    // Bait for the identifier "../../outside": below the module folder,
    // strings/de/../../outside.xml is this very file. Reading it would give one entry and fail the
    // check for an empty table.
    folder.write("outside.xml", "<Strings><Text key=\"General\" value=\"read from outside\"/></Strings>");
    ASSERT_EQ(locales().addLanguagePack(writePack("de.languagepack", "de", "Deutsch", c.table).c_str()),
              kResultOk);
    ASSERT_EQ(locales().setLanguagePack(adoptRef(locales().getLanguagePackAt(0)).get()), kResultOk);
    DebugCapture capture;
    auto table = adoptRef(locales().loadStrings(folder.path.c_str(), c.identifier, kAppVariables));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->countEntries(), 0);
    EXPECT_EQ(translate(table.get(), nullptr, "General $APPNAME"), "General Corvane");
    // A pack that merely lacks the table stays silent; a damaged table or an unusable identifier
    // has to be reported. The identifier cases carry a well-formed table, so the warning cannot
    // come from that.
    EXPECT_EQ(!capture.output().empty(), c.warns) << capture.output();
}

INSTANTIATE_TEST_SUITE_P(
    LocaleManager, BadStringTables,
    ::testing::Values(BadTableCase{"pack without a table", "corvane", "", false},
                      BadTableCase{"damaged table", "corvane", "<Strings><Text key=", true},
                      BadTableCase{"wrong root", "corvane", "<Other/>", true},
                      BadTableCase{"identifier climbing out", "../../outside", "<Strings/>", true},
                      BadTableCase{"identifier with a slash", "a/b", "<Strings/>", true},
                      BadTableCase{"empty identifier", "", "<Strings/>", true},
                      BadTableCase{"null identifier", nullptr, "<Strings/>", true}),
    test::CaseName());

TEST_F(LocaleChoice, ChoiceIsRememberedForTheNextStart) {
    const std::string pack = writePack("de.languagepack", "de", "Deutsch");
    const std::string preferences = folder.at("settings/language.txt");
    // Creates the settings folder, so that saving the choice finds somewhere to put its file.
    folder.write("settings/.keep", "");

    // First run: choose the pack.
    locales().setPreferenceFile(preferences.c_str()); // no file yet: nothing changes
    EXPECT_STREQ(locales().getLanguage(), "en");
    ASSERT_EQ(locales().addLanguagePack(pack.c_str()), kResultOk);
    // Saved here, because the preference file was set beforehand.
    ASSERT_EQ(locales().setLanguagePack(adoptRef(locales().getLanguagePackAt(0)).get()), kResultOk);

    // Next run, packs installed first.
    ZorvResetLocaleManager();
    // With the pack already installed, reading the preferences selects it at once.
    ASSERT_EQ(locales().addLanguagePack(pack.c_str()), kResultOk);
    locales().setPreferenceFile(preferences.c_str());
    EXPECT_STREQ(locales().getLanguage(), "de");
    auto chosen = adoptRef(locales().getLanguagePack());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->getLocation(), pack);

    // Next run, packs installed after the preferences were read.
    ZorvResetLocaleManager();
    locales().setPreferenceFile(preferences.c_str());
    // The language applies immediately, but its pack is not installed yet, so only the code is in
    // force until the pack's location is added below.
    EXPECT_STREQ(locales().getLanguage(), "de");
    EXPECT_EQ(locales().getLanguagePack(), nullptr);
    ASSERT_EQ(locales().addLanguagePack(pack.c_str()), kResultOk);
    // Adding the remembered location completes the choice without another call to setLanguagePack.
    chosen = adoptRef(locales().getLanguagePack());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->getLocation(), pack);

    // A plain language is remembered without a pack.
    ASSERT_EQ(locales().setLanguage("fr"), kResultOk);
    ZorvResetLocaleManager();
    ASSERT_EQ(locales().addLanguagePack(pack.c_str()), kResultOk);
    locales().setPreferenceFile(preferences.c_str());
    EXPECT_STREQ(locales().getLanguage(), "fr");
    EXPECT_EQ(locales().getLanguagePack(), nullptr);
}

TEST_F(LocaleChoice, PreferencesWithWindowsLineEndsAreRead) {
    // The carriage return has to be stripped from the value, since "nl" followed by one is no
    // well-formed code. An empty pack line means a plain language.
    folder.write("language.txt", "language=nl\r\npack=\r\n");
    locales().setPreferenceFile(folder.at("language.txt").c_str());
    EXPECT_STREQ(locales().getLanguage(), "nl");
}

struct PreferenceCase {
    const char* what;
    std::string content;
};

class DamagedPreferences : public LocaleChoice, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(DamagedPreferences, LeaveTheChoiceAsItIs) {
    folder.write("language.txt", GetParam().content);
    // Italian differs from the default and from the codes in the damaged files, so falling back to
    // English or taking half of a file would both show.
    ASSERT_EQ(locales().setLanguage("it"), kResultOk);
    DebugCapture capture;
    locales().setPreferenceFile(folder.at("language.txt").c_str());
    EXPECT_STREQ(locales().getLanguage(), "it");
    EXPECT_EQ(locales().getLanguagePack(), nullptr);
}

// The oversized case begins with a valid language line and totals 12 + 8192 = 8204 bytes, so it
// must be refused for its size before that line takes effect. A pack line without a language line
// is not enough for a choice either.
INSTANTIATE_TEST_SUITE_P(LocaleManager, DamagedPreferences,
                         ::testing::Values(PreferenceCase{"empty file", ""},
                                           PreferenceCase{"bad code", "language=../../etc\npack=\n"},
                                           PreferenceCase{"no language line", "pack=/tmp/x.languagepack\n"},
                                           PreferenceCase{"too large",
                                                          "language=de\n" + std::string(8192, '#')}),
                         test::CaseName());

} // namespace
} // namespace tz
