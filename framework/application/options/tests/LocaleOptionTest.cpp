/*
 * Exercises the language options page through the ways it can be driven: its "language" parameter,
 * menu commands, direct messages, a named subject and cloning. A choice is the index of an entry;
 * English is entry 0 on a fresh page, so what a test adds starts at 1. Results are read back from
 * process-wide services: the locale manager holds the chosen language, the signal handler delivers
 * restart requests once pumped, and the headless UI records alerts. The fixture resets these three
 * around its tests. Small PNG and CRC helpers produce pack icons, both valid and damaged.
 */
#include "framework/application/options/LocaleOption.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamValues.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace tz {
namespace {

// Computes the CRC-32 that PNG chunks carry, bit by bit with the reflected polynomial. The
// register starts with all bits set and is inverted at the end, so empty input gives 0.
std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // Taking the bytes as unsigned matters: a signed 0x89 would be sign-extended and flip the
    // upper 24 bits of the register too.
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial
        // is applied just when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores integers with the highest byte first; 13 becomes 00 00 00 0D. The braces build the
// string from four characters, so zero bytes are kept.
std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

/** A PNG signature and a well-formed header chunk claiming width x height, and nothing else. */
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    // The explicit length 5 keeps the zero bytes, at which a plain C string would end.
    const std::string body =
        "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    // The length field counts the data alone, 4 + 4 + 5 = 13, while the checksum also covers the
    // four letters of the chunk type. That is why the checksum runs over the whole body.
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + body + bigEndian(crc32Of(body));
}

// Lets the platform's own writer encode a 4 x 3 bitmap and reads the file back as bytes. If
// creating or writing fails the result is empty, which makePack takes as "no icon", so the "valid
// image" case then fails on its icon check.
std::string smallPng() {
    test::TemporaryFolder folder;
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(4, 3, kBitmapARGB32, 1));
    const std::string path = folder.at("flag.png");
    if (!bitmap || !ZorvWritePngFile(bitmap.get(), path.c_str())) return {};
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

/** English, no packs, no UI shown yet. */
class LanguagePage : public ::testing::Test {
protected:
    // The services are global to the process, so a language or alert left by an earlier test would
    // otherwise show up in this one.
    void SetUp() override {
        ZorvResetSignalHandler();
        ZorvResetLocaleManager();
        ZorvGetHeadlessUI().reset();
    }
    void TearDown() override {
        ZorvResetLocaleManager();
        ZorvGetHeadlessUI().reset();
        ZorvResetSignalHandler();
    }
    /** A pack folder of code holding icon as "language.png" (none when empty); installed. */
    ObjectRef<ILanguagePack> makePack(const char* code, const std::string& icon) {
        // For "de" this writes de.languagepack/language.xml with the title "T-de". The pack is
        // then opened straight from its folder, without a scan by the locale manager.
        const std::string name = std::string(code) + ".languagepack";
        packs.write(name + "/language.xml",
                    std::string("<LanguagePack language=\"") + code + "\" title=\"T-" + code + "\"/>");
        if (!icon.empty()) packs.write(name + "/language.png", icon);
        return adoptRef(ZorvOpenLanguagePack(packs.at(name).c_str()));
    }
    static IParameter* language(LocaleOption& page) { return page.getParams().findParameter("language"); }

    // GoogleTest builds a new fixture object for each test, so packs written by one test are not
    // found by the next.
    test::TemporaryFolder packs;
};

TEST_F(LanguagePage, StartsWithEnglishSelected) {
    auto page = makeRef<LocaleOption>();
    EXPECT_EQ(page->getName(), String("LocaleOption"));
    EXPECT_STREQ(page->getFormName().str(), "Zorv/LocaleOption");
    ASSERT_EQ(page->countLanguageItems(), 1);
    EXPECT_STREQ(page->getLanguageItem(0)->getCode().str(), "en");
    EXPECT_EQ(page->getLanguageItem(0)->getTitle(), String("English"));
    EXPECT_EQ(language(*page)->getValue().asInt(), 0);
}

// With requestRestart set, the page posts a message to the application instead of showing an
// alert. The locale manager has the new language at once, even though the text speaks of the next
// start.
TEST_F(LanguagePage, ChoosingAnotherLanguageRequestsOneRestart) {
    auto page = makeRef<LocaleOption>();
    page->addLanguageItem(new LocaleOption::LanguageItem("de", String("Deutsch"), nullptr));
    page->requestRestart = true;
    auto observer = makeRef<test::RecordingObserver>();
    addNamedObserver("Zorv.Application", observer.get());
    language(*page)->setValue(Variant(1), true);
    // Pump before removing the observer: the request is delivered here, and without a registered
    // observer nothing would be recorded.
    ZorvGetSignalHandler().pump();
    removeNamedObserver("Zorv.Application", observer.get());
    EXPECT_EQ(observer->messages, (std::vector<std::string>{"RequestRestart"}));
    EXPECT_EQ(observer->arguments,
              (std::vector<std::string>{"Language will be changed next time you start $APPNAME."}));
    EXPECT_TRUE(ZorvGetHeadlessUI().getShown().empty());
    EXPECT_STREQ(ZorvGetLocaleManager().getLanguage(), "de");
}

// Leaves requestRestart untouched, so the same text that would go into the message appears as an
// alert. Choosing the same entry a second time must stay silent.
TEST_F(LanguagePage, WithoutRestartRequestsTheUserIsTold) {
    auto page = makeRef<LocaleOption>();
    page->addLanguageItem(new LocaleOption::LanguageItem("fr", String("Francais"), nullptr));
    language(*page)->setValue(Variant(1), true);
    const ShownUI* notice = ZorvGetHeadlessUI().lastShown("alert");
    // Stops the test here when there is no alert, since the next check reads through the pointer.
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "Language will be changed next time you start $APPNAME.");

    // The active language again: nothing is shown, but the language is still set.
    ZorvGetHeadlessUI().reset();
    language(*page)->setValue(Variant(1), true);
    EXPECT_TRUE(ZorvGetHeadlessUI().getShown().empty());
    EXPECT_STREQ(ZorvGetLocaleManager().getLanguage(), "fr");
}

TEST_F(LanguagePage, InstalledPacksBecomeEntriesAndTheActiveOneIsSelected) {
    packs.write("de.languagepack/language.xml", "<LanguagePack language=\"de\" title=\"Deutsch\"/>");
    // This XML is cut off, so the scan must drop the pack: two folders are written but one pack is
    // counted.
    packs.write("broken.languagepack/language.xml", "<LanguagePack");
    ZorvGetLocaleManager().scanLanguagePacks(packs.at("").c_str());
    ASSERT_EQ(ZorvGetLocaleManager().countLanguagePacks(), 1);
    ObjectRef<ILanguagePack> installed = adoptRef(ZorvGetLocaleManager().getLanguagePackAt(0));
    // The pack is made active before the page exists, so that adding the installed packs has an
    // active entry to select.
    ZorvGetLocaleManager().setLanguagePack(installed.get());
    auto page = makeRef<LocaleOption>();
    page->addInstalledLanguagePacks();
    ASSERT_EQ(page->countLanguageItems(), 2);
    EXPECT_EQ(page->getLanguageItem(1)->getTitle(), String("Deutsch"));
    EXPECT_EQ(page->getLanguageItem(1)->getPack(), installed.get());
    EXPECT_EQ(language(*page)->getValue().asInt(), 1);
}

// Two items with the same pack are equal even if their codes differ. Without packs the codes
// decide. A pack on one side only makes them unequal, even when both say "de".
TEST_F(LanguagePage, ItemEqualityPrefersThePack) {
    auto pack = makePack("de", "");
    ASSERT_TRUE(pack);
    using Item = LocaleOption::LanguageItem;
    EXPECT_TRUE(Item("de", String(), pack.get()).equals(Item("xx", String(), pack.get())));
    EXPECT_TRUE(Item("de", String(), nullptr).equals(Item("de", String(), nullptr)));
    EXPECT_FALSE(Item("de", String(), nullptr).equals(Item("de", String(), pack.get())));
    EXPECT_FALSE(Item("de", String(), nullptr).equals(Item("fr", String(), nullptr)));
}

// Hands the messages straight to the page, with no subject. The first names a code and a pack and
// selects the entry holding that pack; the second has a code alone and selects English.
TEST_F(LanguagePage, SelectionFollowsTheLocaleManager) {
    auto pack = makePack("de", "");
    ASSERT_TRUE(pack);
    auto page = makeRef<LocaleOption>();
    page->addLanguageItem(new LocaleOption::LanguageItem("de", String("Deutsch"), pack.get()));
    Message toPack(MutableCString("ApplicationLanguageChanged"), Variant("de"), objectValue(pack.get()));
    page->notify(nullptr, toPack);
    EXPECT_EQ(language(*page)->getValue().asInt(), 1);
    Message toEnglish(MutableCString("ApplicationLanguageChanged"), Variant("en"));
    page->notify(nullptr, toEnglish);
    EXPECT_EQ(language(*page)->getValue().asInt(), 0);
    // No entry has the code "it". The test asks just that the selection does not land on the
    // German entry.
    Message toUnknown(MutableCString("ApplicationLanguageChanged"), Variant("it"));
    page->notify(nullptr, toUnknown);
    EXPECT_NE(language(*page)->getValue().asInt(), 1);
}

TEST_F(LanguagePage, AClonedPageIsALanguagePageListeningOnItsOwn) {
    auto page = makeRef<LocaleOption>();
    page->requestRestart = true;
    ObjectRef<Object> copied = adoptRef(page->clone());
    auto* copy = unknown_cast<LocaleOption>(copied->asUnknown());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->requestRestart);
    EXPECT_STREQ(copy->getFormName().str(), "Zorv/LocaleOption");
    // Added after cloning, so the entry belongs to the copy alone, at index 1.
    copy->addLanguageItem(new LocaleOption::LanguageItem("de", String("Deutsch"), nullptr));
    page = nullptr; // the original's subscription goes with it
    Message toGerman(MutableCString("ApplicationLanguageChanged"), Variant("de"));
    // Goes through the named subject rather than a direct notify call, so the copy reacts only if
    // it has a subscription of its own.
    NamedSubject("Zorv.Locales").signal(toGerman);
    EXPECT_EQ(language(*copy)->getValue().asInt(), 1);
}

struct IndexCase {
    std::string what;
    const char* name;
    std::int64_t index;
};

// GoogleTest prints a parameter with this operator, so a failure shows the case's words instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const IndexCase& c) { return out << c.what; }

class SelectLanguageIndex : public ::testing::TestWithParam<IndexCase> {};

// The whole text must be a number: "3x" gives 0, not 3, and a leading blank gives 0 as well. A
// result of 0 therefore stands both for the first entry and for unreadable text. Negative numbers
// pass through, and values above 32 bits are kept.
TEST_P(SelectLanguageIndex, ReadsDecimalOrZero) {
    EXPECT_EQ(LocaleOption::parseIndex(GetParam().name), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Names, SelectLanguageIndex,
                         ::testing::Values(IndexCase{"digit", "2", 2},
                                           IndexCase{"large", "1234567890123", 1234567890123},
                                           IndexCase{"negative", "-1", -1}, IndexCase{"empty", "", 0},
                                           IndexCase{"word", "German", 0},
                                           IndexCase{"trailing text", "3x", 0},
                                           IndexCase{"beyond 64 bits", "99999999999999999999", 0},
                                           IndexCase{"leading blank", " 1", 0}),
                         test::CaseName());

// The command name is the entry's index as text: English is "0", German "1" and French "2".
TEST_F(LanguagePage, SelectLanguageCommandsCheckAndChoose) {
    auto page = makeRef<LocaleOption>();
    page->addLanguageItem(new LocaleOption::LanguageItem("de", String("Deutsch"), nullptr));
    page->addLanguageItem(new LocaleOption::LanguageItem("fr", String("Francais"), nullptr));
    page->requestRestart = true;
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    IMenuItem* item = menu->addCommandItem("Francais", "Select Language", "2", nullptr);
    // The third field marks a check request: it updates the menu item's tick and leaves the
    // language alone. The same request is sent before and after French is chosen, so the tick must
    // go from off to on.
    CommandRequest check{"Select Language", "2", true, item};
    EXPECT_TRUE(page->checkCommandCategory(check));
    EXPECT_TRUE(page->interpretCommand(check));
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(page->interpretCommand({"Select Language", "2", false, nullptr}));
    EXPECT_STREQ(ZorvGetLocaleManager().getLanguage(), "fr");
    EXPECT_TRUE(page->interpretCommand(check));
    EXPECT_TRUE(item->isChecked());
    // A name that is no number chooses entry 0.
    EXPECT_TRUE(page->interpretCommand({"Select Language", "two", false, nullptr}));
    EXPECT_EQ(language(*page)->getValue().asInt(), 0);
}

struct IconCase {
    std::string what;
    // A function rather than a string, so the PNG is encoded when the test runs and not while the
    // list of cases is built.
    std::string (*icon)(); // the pack's "language.png"
    bool hasIcon;
};

std::ostream& operator<<(std::ostream& out, const IconCase& c) { return out << c.what; }

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LanguageIcons : public LanguagePage, public ::testing::WithParamInterface<IconCase> {};

TEST_P(LanguageIcons, PackIconsAreDecodedWithinTheImageLimits) {
    auto pack = makePack("nl", GetParam().icon());
    ASSERT_TRUE(pack);
    auto page = makeRef<LocaleOption>();
    page->addLanguageItem(new LocaleOption::LanguageItem("nl", String("Nederlands"), pack.get()));
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    // The item names "0" and "1" match the page's entries, which is how an icon finds its menu
    // item.
    menu->addCommandItem("English", "Select Language", "0", nullptr);
    menu->addCommandItem("Nederlands", "Select Language", "1", nullptr);
    Message extend(MutableCString("extendMenu"), objectValue(menu.get()));
    // The page gets the message as if sent by its own language parameter, so that parameter is
    // passed as the subject.
    ObjectRef<ISubject> parameter = adoptRef(tz::queryInterface<ISubject>(language(*page)));
    page->notify(parameter.get(), extend);
    EXPECT_EQ(page->getLanguageItem(1)->getIcon() != nullptr, GetParam().hasIcon);
    // English takes its flag from the built-in theme.
    EXPECT_NE(page->getLanguageItem(0)->getIcon(), nullptr);
    Variant icon;
    // The icon must reach the menu item as well as the page's entry. A property that is missing
    // and one that holds no object both count as no icon.
    const bool set = menu->getItem(1)->getItemProperty(icon, IMenuItem::kItemIcon);
    EXPECT_EQ(set && icon.asUnknown() != nullptr, GetParam().hasIcon);
}

// The oversized image claims 100000 x 100000 pixels, 40,000,000,000 bytes at four bytes a pixel,
// in a header with a correct checksum. The truncated one keeps 40 bytes: the 8-byte signature, the
// 25-byte header chunk and 7 bytes of the next chunk.
INSTANTIATE_TEST_SUITE_P(
    Packs, LanguageIcons,
    ::testing::Values(IconCase{"valid image", [] { return smallPng(); }, true},
                      IconCase{"no image", [] { return std::string(); }, false},
                      IconCase{"not an image", [] { return std::string("not a png"); }, false},
                      IconCase{"image beyond the size limit", [] { return pngHeaderOnly(100000, 100000); },
                               false},
                      IconCase{"truncated image", [] { return smallPng().substr(0, 40); }, false}),
    test::CaseName());

} // namespace
} // namespace tz
