// The palette file: its bytes, what a load takes from a document (and what it leaves alone), the user's
// file, and the shared custom palette filled from the theme.
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/colorpicker/CustomColorPresets.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "foundation/testing/TranslatorTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/themes/ThemeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

// Reads the palette in index order, so comparing the result checks order and count as well as the
// values.
std::vector<std::uint32_t> colorsOf(const IColorPalette& palette) {
    std::vector<std::uint32_t> colors;
    for (std::int32_t i = 0; i < palette.countColors(); ++i) {
        std::uint32_t color = 0;
        palette.getColorAt(color, i);
        colors.push_back(color);
    }
    return colors;
}

// Takes the length from the stream's size, not from a terminator or the current position, so the
// whole content is compared wherever the last write ended.
std::string textOf(MemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

// Writes the text and rewinds, because the write leaves the position at the end and a load would
// find nothing to read there.
ObjectRef<MemoryStream> streamOf(const std::string& text) {
    auto stream = makeRef<MemoryStream>();
    EXPECT_EQ(stream->write(text.data(), static_cast<std::int32_t>(text.size())),
              static_cast<std::int32_t>(text.size()));
    stream->seek(0, 0);
    return stream;
}

// Gives every test a new palette of its own, with the item view and palette classes registered
// first. The shared CustomColorPresets is not reset here, so tests that use it set its colours
// themselves.
class PaletteFileTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
        registerItemViews();
        registerColorPaletteClasses();
        palette = adoptRef(createColorPalette());
        // A fatal failure in SetUp keeps the test body from running, so the tests may use palette
        // without checking it.
        ASSERT_TRUE(palette);
    }
    void TearDown() override {
        // The palette is released before the item views are unregistered, and the theme is removed
        // so that the next test does not inherit it.
        palette = nullptr;
        RootComponent::instance().setTheme(nullptr);
        unregisterItemViews();
        ServicesTest::TearDown();
    }
    // Replaces the whole content: the palette is emptied first, so the insert position -1 cannot
    // mix old and new colours. An empty list stops after the removal, as there is no data to pass.
    void fill(const std::vector<std::uint32_t>& colors) {
        palette->removeColors(0, -1);
        if (!colors.empty())
            palette->insertColors(colors.data(), static_cast<std::int32_t>(colors.size()), -1);
    }

    ObjectRef<IColorPalette> palette;
};

// Checks the exact text, so digit case, spacing and the padding to eight digits are fixed too: 0
// is written as 00000000.
TEST_F(PaletteFileTest, TheDocumentHoldsOneColourWordPerColourInPaletteOrder) {
    fill({0xFF0000FFu, 0xFFFF0000u, 0x00000000u, 0x80123456u});
    auto file = makeRef<ColorPaletteFile>(palette.get());
    auto stream = makeRef<MemoryStream>();
    ASSERT_TRUE(file->saveToStream(*stream));
    EXPECT_EQ(textOf(*stream), R"({"colors":["FF0000FF","FFFF0000","00000000","80123456"]})");

    // The palette is emptied and the stream rewound, so the colours compared below can come from
    // the document alone.
    fill({});
    stream->seek(0, 0);
    ASSERT_TRUE(file->loadFromStream(*stream));
    EXPECT_EQ(colorsOf(*palette), (std::vector<std::uint32_t>{0xFF0000FFu, 0xFFFF0000u, 0u, 0x80123456u}));

    FileType type;
    ASSERT_TRUE(file->getFormat(type));
    EXPECT_EQ(type.getExtension().toUTF8(), "colorpalette");
    EXPECT_EQ(type.getMimeType().toUTF8(), "application/x.zorv-colorpalette+json");
    EXPECT_EQ(type.getDescription().toUTF8(), "Color Palette");
}

// The key is written even with no colours. This matters for reading back, since a document without
// "colors" fails to load while one with an empty array loads.
TEST_F(PaletteFileTest, AnEmptyPaletteSavesAnEmptyQueue) {
    fill({});
    auto file = makeRef<ColorPaletteFile>(palette.get());
    auto stream = makeRef<MemoryStream>();
    ASSERT_TRUE(file->saveToStream(*stream));
    EXPECT_EQ(textOf(*stream), R"({"colors":[]})");
}

// One document and its expected outcome. Where loads is false, colors repeats the starting colour,
// which shows that the palette was left alone.
struct LoadCase {
    const char* what;
    std::string document;
    bool loads;
    std::vector<std::uint32_t> colors; // the palette afterwards; it held {0xFF010203} before
};

class PaletteFileLoad : public PaletteFileTest, public ::testing::WithParamInterface<LoadCase> {};

// The return value and the palette are both checked, so a load that reports failure after having
// already emptied the palette would not pass.
TEST_P(PaletteFileLoad, ReplacesThePaletteOnlyWithAColourQueue) {
    const LoadCase& c = GetParam();
    fill({0xFF010203u});
    auto file = makeRef<ColorPaletteFile>(palette.get());
    auto stream = streamOf(c.document);
    EXPECT_EQ(file->loadFromStream(*stream), c.loads);
    EXPECT_EQ(colorsOf(*palette), c.colors);
}

// An unreadable entry keeps its place as 0 and is not dropped: 42 before FF00FF00 still yields two
// colours. FF00FF0G has a digit that is not hexadecimal and 123456789 is one digit too long, while
// the short FF reads as 0xFF. Lower case is accepted. The broken document holds a complete colour
// before the missing bracket, yet none of it is taken.
INSTANTIATE_TEST_SUITE_P(
    PaletteFile, PaletteFileLoad,
    ::testing::Values(
        LoadCase{"two colours replace the palette",
                 R"({"colors":["FF0000FF","ffff0000"]})",
                 true,
                 {0xFF0000FFu, 0xFFFF0000u}},
        LoadCase{"an empty queue empties it", R"({"colors":[]})", true, {}},
        LoadCase{"a number is transparent black", R"({"colors":[42,"FF00FF00"]})", true, {0u, 0xFF00FF00u}},
        LoadCase{"an unreadable text is transparent black",
                 R"({"colors":["FF00FF0G","123456789","",
                 "FF"]})",
                 true,
                 {0u, 0u, 0u, 0xFFu}},
        LoadCase{"a document without colours keeps the palette", R"({"other":1})", false, {0xFF010203u}},
        LoadCase{
            "colours that are no queue keep the palette", R"({"colors":"FF0000FF"})", false, {0xFF010203u}},
        LoadCase{"broken JSON keeps the palette", R"({"colors":["FF0000FF")", false, {0xFF010203u}},
        LoadCase{"a top-level array keeps the palette", R"(["FF0000FF"])", false, {0xFF010203u}}),
    test::CaseName());

// Two limits with different outcomes: too many colours are cut to the first kMaxFileColors, while
// too many document elements make the whole load fail and leave the palette as it was.
TEST_F(PaletteFileTest, ADocumentBeyondTheLimitsIsCutOrRefused) {
    auto file = makeRef<ColorPaletteFile>(palette.get());
    std::string many = R"({"colors":[)";
    // Ten colours more than the limit, each carrying its own index in the low bits, so the last
    // one kept tells where the cut was made. The comma goes before every entry but the first.
    for (std::int32_t i = 0; i < ColorPaletteFile::kMaxFileColors + 10; ++i)
        many += (i ? ",\"" : "\"") +
                ColorPaletteFile::colorText(0xFF000000u | static_cast<std::uint32_t>(i)) + "\"";
    many += "]}";
    auto stream = streamOf(many);
    ASSERT_TRUE(file->loadFromStream(*stream));
    ASSERT_EQ(palette->countColors(), ColorPaletteFile::kMaxFileColors);
    std::uint32_t last = 0;
    palette->getColorAt(last, ColorPaletteFile::kMaxFileColors - 1);
    // Index kMaxFileColors - 1 must still hold its own number, which shows that the front of the
    // list was kept and the surplus dropped from the end.
    EXPECT_EQ(last, 0xFF000000u | static_cast<std::uint32_t>(ColorPaletteFile::kMaxFileColors - 1));

    fill({0xFF010203u});
    std::string huge = R"({"colors":[)";
    // The loop includes its bound, so the array alone has one element more than
    // kMaxDocumentElements. Plain zeros keep the text short; below the limit they would load as
    // transparent black.
    for (std::int64_t i = 0; i <= ColorPaletteFile::kMaxDocumentElements; ++i)
        huge += i ? ",0" : "0";
    huge += "]}";
    stream = streamOf(huge);
    EXPECT_FALSE(file->loadFromStream(*stream));
    EXPECT_EQ(colorsOf(*palette), (std::vector<std::uint32_t>{0xFF010203u}));
}

TEST_F(PaletteFileTest, TheFileGoesToDiskAndBack) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "colorpicker-palette-file";
    // Clears what an interrupted earlier run may have left, so that the file loaded below is the
    // one saved here.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Url location;
    location.fromPosixPath((folder / "mine.colorpalette").c_str(), IUrl::kFile);
    fill({0xFF0000FFu, 0xFFFF0000u});
    auto file = makeRef<ColorPaletteFile>(palette.get());
    ASSERT_TRUE(file->saveToFile(location));
    // Emptied between saving and loading, otherwise the old colours would satisfy the comparison
    // even if the load did nothing.
    fill({});
    ASSERT_TRUE(file->loadFromFile(location));
    EXPECT_EQ(colorsOf(*palette), (std::vector<std::uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
    std::filesystem::remove_all(folder);
}

TEST_F(PaletteFileTest, TheUserFileIsUserWithThePaletteExtensionInTheApplicationsFolder) {
    Url url;
    ASSERT_TRUE(CustomColorPresets::getUserPaletteUrl(url));
    String text;
    url.getUrl(text);
    const std::string path = text.toUTF8();
    EXPECT_NE(path.rfind("/user.colorpalette"), std::string::npos) << path;
    // What remains from the match to the end must be as long as the name itself, so the name has
    // to close the path and not just occur within it.
    EXPECT_EQ(path.size() - path.rfind("/user.colorpalette"), std::string("/user.colorpalette").size());
}

// ---- the shared custom palette
// -------------------------------------------------------------------------------

TEST_F(PaletteFileTest, TheCustomPaletteIsOnePerProcessAndDescribesItsPresets) {
    // The same object is returned by both calls to instance(), and peekInstance() gives it too
    // once it has been made.
    CustomColorPresets& presets = CustomColorPresets::instance();
    EXPECT_EQ(&presets, &CustomColorPresets::instance());
    EXPECT_EQ(CustomColorPresets::peekInstance(), &presets);
    ASSERT_TRUE(presets.getPalette());
    ASSERT_TRUE(presets.getPaletteFile());
    // The file object works on the shared palette itself, so loading through it changes the
    // colours that users of the shared palette see.
    EXPECT_EQ(presets.getPaletteFile()->getPalette(), presets.getPalette());
    Attributes info;
    ASSERT_TRUE(presets.getPresetMetaInfo(info));
    Variant value;
    ASSERT_TRUE(info.getAttribute(value, "Class:Category"));
    EXPECT_EQ(value.asString().toUTF8(), "ColorPalette");
    ASSERT_TRUE(info.getAttribute(value, "Class:Name"));
    EXPECT_EQ(value.asString().toUTF8(), "Color Palette");
    // The preset target has to offer IStorable; adoptRef takes over the reference that
    // queryInterface returns.
    ObjectRef<IStorable> target = adoptRef(tz::queryInterface<IStorable>(presets.getPresetTarget()));
    EXPECT_TRUE(target);
}

// Runs in the child process of the test below and returns a bool, because a failed expectation
// there would not reach the parent's test result; only the exit code does.
bool paletteNamesInGerman() {
    test::TableTranslator table({{"FileType", "Color Palette", "Farbpalette"}});
    // Set before the first request for the names, as the first answer is kept for the process.
    setTranslator(&table);
    test::TextChecks checks;
    checks.expect(ColorPaletteFile::getPaletteFileType().getDescription().toUTF8(), "Farbpalette");
    // A separate object is made here instead of using the shared instance.
    auto presets = makeRef<CustomColorPresets>();
    checks.expect(presets->getName().toUTF8(), "Farbpalette");
    Attributes info;
    Variant value;
    presets->getPresetMetaInfo(info);
    info.getAttribute(value, "Class:Name");
    checks.expect(value.asString().toUTF8(), "Farbpalette");
    // The table lives on this function's stack, so the translator is removed before it goes out of
    // scope.
    setTranslator(nullptr);
    return checks.allSame();
}

TEST_F(PaletteFileTest, TheFileTypeAndThePresetKindAreNamedByTheTranslatedText) {
    // A translated text keeps its first answer for the process: the check runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for this statement, so no other test has
    // asked for the names before. _Exit ends the child at once, without running static destructors
    // or exit handlers, and turns the result into 0 or 1.
    EXPECT_EXIT(std::_Exit(paletteNamesInGerman() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Follows the shared palette through four calls of loadDefaults: a reset without a theme, a plain
// load over existing colours, a reset with a theme, and a plain load into an empty palette.
TEST_F(PaletteFileTest, DefaultsComeFromTheThemeOnlyWhenThereIsOne) {
    CustomColorPresets& presets = CustomColorPresets::instance();
    IColorPalette& shared = *presets.getPalette();
    // The palette is shared by the whole process, so colours left by an earlier test are removed
    // first.
    shared.removeColors(0, -1);
    const std::uint32_t mine[] = {0xFF112233u, 0xFF445566u};
    shared.insertColors(mine, 2, -1);

    RootComponent::instance().setTheme(nullptr);
    presets.loadDefaults(true); // no theme: nothing changes
    EXPECT_EQ(colorsOf(shared), (std::vector<std::uint32_t>{0xFF112233u, 0xFF445566u}));

    RootComponent::instance().setTheme(ZorvGetThemeManager().getDefaultTheme());
    presets.loadDefaults(false); // colours there: metrics only
    EXPECT_EQ(colorsOf(shared), (std::vector<std::uint32_t>{0xFF112233u, 0xFF445566u}));
    EXPECT_TRUE(presets.isLoaded());

    presets.loadDefaults(true); // the theme's colours, and no others
    const std::vector<std::uint32_t> colors = colorsOf(shared);
    ASSERT_FALSE(colors.empty());
    // No entry may be 0, so transparent black has not been taken in as a default colour.
    EXPECT_EQ(std::count(colors.begin(), colors.end(), 0u), 0);
    // Differs from the two colours inserted above, which shows that the reset really replaced
    // them.
    EXPECT_NE(colors, (std::vector<std::uint32_t>{0xFF112233u, 0xFF445566u}));

    shared.removeColors(0, -1);
    presets.loadDefaults(false); // empty: filled as by a reset
    EXPECT_EQ(colorsOf(shared), colors);
}

// The theme's palette style lists at most 32 default colours; that is no bound on the palette: a longer
// file loads whole, stays whole when a picker applies the metrics again, and stores whole.
TEST_F(PaletteFileTest, AThemedPaletteKeepsALongerFileWholeThroughARoundTrip) {
    CustomColorPresets& presets = CustomColorPresets::instance();
    RootComponent::instance().setTheme(ZorvGetThemeManager().getDefaultTheme());
    // Starts from the theme's own colours, so that the longer file is loaded into a palette the
    // theme has already set up.
    presets.loadDefaults(true);
    std::vector<std::uint32_t> colors40;
    std::string document = R"({"colors":[)";
    // Forty is eight more than the style's 32, so a cut at that number would lose the colours
    // 0xFF000020 to 0xFF000027. The text is built exactly as saveToStream writes it, which allows
    // the plain string comparison at the end.
    for (std::uint32_t i = 0; i < 40; ++i) {
        colors40.push_back(0xFF000000u | i);
        document += (i ? ",\"" : "\"") + ColorPaletteFile::colorText(colors40.back()) + "\"";
    }
    document += "]}";
    ColorPaletteFile& file = *presets.getPaletteFile();
    auto stream = streamOf(document);
    ASSERT_TRUE(file.loadFromStream(*stream));
    EXPECT_EQ(colorsOf(*presets.getPalette()), colors40) << "loaded";
    // The palette is not empty, so this call must leave the colours alone; a count taken from the
    // style would show here as a shortened list.
    presets.loadDefaults(false);
    EXPECT_EQ(colorsOf(*presets.getPalette()), colors40) << "the metrics applied again";
    auto stored = makeRef<MemoryStream>();
    ASSERT_TRUE(file.saveToStream(*stored));
    // Compares the stored text with the document that was loaded, so a colour lost or changed at
    // any step of the round trip shows up.
    EXPECT_EQ(textOf(*stored), document) << "stored";
}

} // namespace
} // namespace tz
