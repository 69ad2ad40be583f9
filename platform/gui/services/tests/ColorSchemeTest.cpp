/*
 * Checks that colour schemes are shared by name, how their levels are stored, who hears of a
 * change, and how a colour is recalculated. Setting a level to a new value reaches the views, the
 * scheme's observers and the scheme colours of the loaded theme within the call, without a pump.
 * The formula is tested apart from this, by giving colours and levels straight to
 * ZorvApplyColorScheme.
 */
#include "platform/gui/services/ColorSchemes.h"

#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"

#include <gtest/gtest.h>

#include "platform/gui/themes/ThemeManager.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

namespace tz {
namespace {

using test::ServicesTest;

class ColorSchemeTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Has to follow the base SetUp, whose reset removes all schemes; true asks for the scheme
        // to be made if it does not exist. The pointer is not owned by the test and is not
        // released.
        main = schemes.getScheme("Main", true);
    }
    // Bound before SetUp resets the services, so the reset must empty this same object and not
    // replace it.
    IColorSchemes& schemes = ZorvGetColorSchemes();
    IColorScheme* main = nullptr;
};

TEST_F(ColorSchemeTest, SchemesByName) {
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->getName(), "Main");
    EXPECT_EQ(schemes.getScheme("Main", false), main);
    EXPECT_EQ(schemes.getScheme("Other", false), nullptr);
    EXPECT_EQ(schemes.getScheme("", true), nullptr);
    EXPECT_EQ(schemes.getScheme(nullptr, true), nullptr);
    ObjectRef<IColorSchemes> made = make<IColorSchemes>(kColorSchemesClass);
    EXPECT_EQ(made->getScheme("Main", false), main) << "every instance speaks of the same schemes";
}

TEST_F(ColorSchemeTest, LevelAnswersWhatWasStored) {
    // These are the values a new scheme starts with: 0 for hue and inversion, 0.5 for luminance.
    EXPECT_EQ(main->getLevel("hueLevel"), 0.0f);
    EXPECT_EQ(main->getLevel("luminanceLevel"), 0.5f);
    EXPECT_EQ(main->getLevel("colorInversion"), 0.0f);
    for (const char* name : {"hueLevel", "saturationLevel", "luminanceLevel", "contrastLevel",
                             "colorInversion", "mainSchemeDependent"}) {
        // 0.25 has an exact float form, so comparing with == is sound.
        main->setLevel(name, 0.25f, -1);
        EXPECT_EQ(main->getLevel(name), 0.25f) << name;
    }
    main->setLevel("luminanceLevel", 1.5f, 0);
    EXPECT_EQ(main->getLevel("luminanceLevel"), 1.0f) << "held to 0..1";
    // NaN compares false with both ends of the range, so it needs its own handling; the 1.0 stored
    // before has to survive.
    main->setLevel("luminanceLevel", std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ(main->getLevel("luminanceLevel"), 1.0f) << "NaN ignored";
    main->setLevel("brightness", 0.7f, 1);
    EXPECT_EQ(main->getLevel("brightness"), 0.0f) << "unknown levels are not kept";
    EXPECT_EQ(main->getLevel(nullptr), 0.0f);
}

TEST_F(ColorSchemeTest, ChangeIsAnnouncedAtOnceAndSentToTheViews) {
    auto observer = makeRef<test::MessageRecorder>("observer", log);
    ObjectRef<ISubject> subject = adoptRef(tz::queryInterface<ISubject>(main));
    ASSERT_TRUE(subject);
    subject->addObserver(observer.get());
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 100, 100));
    ObjectRef<IView> child = makeView(Rect(0, 0, 10, 10));
    window->addChild(child.get());
    auto controller = control(child.get(), "child");
    EXPECT_TRUE(schemes.addWindow(window.get()));
    EXPECT_FALSE(schemes.addWindow(window.get()));
    // Drops whatever building and registering the views has logged, so that only the change is
    // compared.
    log.clear();

    main->setLevel("colorInversion", 1, -1);
    // The views hear of the change before the observers. The window is both open and registered,
    // yet its child gets the message once.
    EXPECT_EQ(log, (test::Log{"child:13/0", "observer:changed"})) << "no pump needed";

    log.clear();
    main->setLevel("colorInversion", 1, -1);
    EXPECT_TRUE(log.empty()) << "the same value changes nothing";

    EXPECT_TRUE(schemes.removeWindow(window.get()));
    // The values alternate 1, 0, 1 through this test because setting the value already stored
    // sends nothing.
    main->setLevel("colorInversion", 0, 1);
    EXPECT_EQ(log, (test::Log{"child:13/0", "observer:changed"})) << "an open window needs no registering";

    log.clear();
    gui.closeWindow(window.get());
    main->setLevel("colorInversion", 1, 1);
    EXPECT_EQ(log, (test::Log{"observer:changed"})) << "nor does a closed one get it";
    // Taken off before the observer is released at the end of the test.
    subject->removeObserver(observer.get());
}

TEST_F(ColorSchemeTest, RegisteredViewsOutsideTheWindowsGetTheChangeToo) {
    ObjectRef<IView> offscreen = makeView(Rect(0, 0, 10, 10));
    auto controller = control(offscreen.get(), "offscreen");
    // This view is in no window, so registering it is the only way the change can reach it.
    EXPECT_TRUE(schemes.addWindow(offscreen.get()));
    log.clear();
    main->setLevel("hueLevel", 0.5f, 1);
    EXPECT_EQ(log, (test::Log{"offscreen:13/0"}));
    EXPECT_TRUE(schemes.removeWindow(offscreen.get()));
}

TEST_F(ColorSchemeTest, ChangeRecoloursTheSchemeColoursOfTheApplicationTheme) {
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/tz-scheme-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/theme.xml";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // theme manager reads it.
    std::ofstream(path) << "<Theme>"
                           "<Color name=\"back\" color=\"#404040\" scheme=\"Main\"/>"
                           "<Color name=\"other\" color=\"#404040\" scheme=\"Second\"/>"
                           "<Color name=\"fixed\" color=\"#404040\"/>"
                           "</Theme>";
    ITheme* loaded = nullptr;
    ASSERT_EQ(ZorvGetThemeManager().loadApplicationTheme(loaded, path.c_str(), "test", nullptr, nullptr),
              IThemeManager::kLoadOk);
    ObjectRef<ITheme> theme = adoptRef(loaded);

    main->setLevel("colorInversion", 1, -1);
    // Inverting 0x40 gives 255 - 64 = 191, which is 0xBF.
    EXPECT_EQ(theme->getColor("back", Color()), Color(0xBF, 0xBF, 0xBF)) << "lightness mirrored";
    EXPECT_EQ(theme->getColor("other", Color()), Color(0x40, 0x40, 0x40)) << "another scheme's colour";
    EXPECT_EQ(theme->getColor("fixed", Color()), Color(0x40, 0x40, 0x40)) << "not a scheme colour";
    main->setLevel("colorInversion", 0, 1);
    // With inversion back at 0, a calculation that began with the last colour would stay at 0xBF;
    // 0x40 shows that it begins with the loaded one.
    EXPECT_EQ(theme->getColor("back", Color()), Color(0x40, 0x40, 0x40)) << "from the original, not the last";

    ZorvGetThemeManager().unloadTheme(theme.get());
    // rmdir only removes an empty folder, so the file has to go first.
    std::remove(path.c_str());
    ::rmdir(folder);
}

// ---- The re-colouring formula -----------------------------------------------------------------------------

struct FormulaCase {
    const char* what;
    Color color;
    ColorSchemeLevels levels;
    Color expected;
};

class SchemeFormulaTest : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(SchemeFormulaTest, Recolours) {
    const FormulaCase& c = GetParam();
    const Color got = ZorvApplyColorScheme(c.color, c.levels);
    EXPECT_EQ(got.toWord(), c.expected.toWord())
        << int(got.red) << "," << int(got.green) << "," << int(got.blue) << "," << int(got.alpha);
}

// The neutral setting is 0, 0.5, 0.5, 0.5, 0; the cases below move one of these levels away from
// it at a time.
ColorSchemeLevels levels(float hue, float saturation, float luminance, float contrast, float inversion) {
    ColorSchemeLevels l;
    l.hue = hue;
    l.saturation = saturation;
    l.luminance = luminance;
    l.contrast = contrast;
    l.inversion = inversion;
    return l;
}

// The expected values can be checked by hand. Pure red has the lightness (255 + 0) / 2 = 127.5,
// which rounds to the grey 128. Contrast 0.75 fits a factor of 1.5 around mid grey: 100 lies 28
// below 128, 28 * 1.5 = 42, and 128 - 42 = 86. The inversion case also shows that alpha, here 200,
// is left alone.
INSTANTIATE_TEST_SUITE_P(
    Formula, SchemeFormulaTest,
    ::testing::Values(FormulaCase{"neutral keeps the colour", Color(12, 34, 56, 78), ColorSchemeLevels(),
                                  Color(12, 34, 56, 78)},
                      FormulaCase{"inversion turns black white", Color(0, 0, 0, 200),
                                  levels(0, 0.5f, 0.5f, 0.5f, 1), Color(255, 255, 255, 200)},
                      FormulaCase{"full luminance is white", Color(200, 0, 0), levels(0, 0.5f, 1, 0.5f, 0),
                                  Color(255, 255, 255)},
                      FormulaCase{"no luminance is black", Color(200, 100, 0), levels(0, 0.5f, 0, 0.5f, 0),
                                  Color(0, 0, 0)},
                      FormulaCase{"no saturation is grey", Color(255, 0, 0), levels(0, 0, 0.5f, 0.5f, 0),
                                  Color(128, 128, 128)},
                      FormulaCase{"half a turn makes red cyan", Color(255, 0, 0),
                                  levels(0.5f, 0.5f, 0.5f, 0.5f, 0), Color(0, 255, 255)},
                      FormulaCase{"a third of a turn makes red green", Color(255, 0, 0),
                                  levels(1.0f / 3, 0.5f, 0.5f, 0.5f, 0), Color(0, 255, 0)},
                      FormulaCase{"more contrast moves away from mid grey", Color(100, 100, 100),
                                  levels(0, 0.5f, 0.5f, 0.75f, 0), Color(86, 86, 86)},
                      FormulaCase{"no contrast is mid grey", Color(10, 10, 10), levels(0, 0.5f, 0.5f, 0, 0),
                                  Color(128, 128, 128)}),
    test::CaseName());

} // namespace
} // namespace tz
