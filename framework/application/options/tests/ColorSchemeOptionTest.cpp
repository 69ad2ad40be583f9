/*
 * Checks that the parameters of the colour scheme page and the levels of the "Main" scheme move
 * together, whichever side is changed. The fixture resets the signal handler and the schemes
 * around each test and makes the page in between, so no level or subscription carries over. Tests
 * write through a parameter, the scheme, the registry or a menu command, then read the result on
 * the other side. Two parameterized suites cover the folding of luminance and inversion into one
 * value, and the appearance commands.
 */
#include "framework/application/options/ColorSchemeOption.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/components/ConfigurationComponent.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/ColorSchemes.h"
#include "platform/gui/services/Services.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A fresh "Main" scheme and a page over it. */
class ColorSchemePage : public ::testing::Test {
protected:
    // The page is made last because it takes its scheme from the set that was just reset. The
    // assertion stops a test early, as level() uses the scheme without a check.
    void SetUp() override {
        ZorvResetSignalHandler();
        ZorvResetColorSchemes();
        page = makeRef<MainColorSchemeOption>();
        ASSERT_NE(page->getScheme(), nullptr);
    }
    // The page goes first, while the scheme it works on and the signal handler are still in place.
    void TearDown() override {
        page = nullptr;
        ZorvResetColorSchemes();
        ZorvResetSignalHandler();
    }
    // Gives null for an unknown name. The first test asserts that the seven names exist; the
    // others use the result directly.
    IParameter* param(const char* name) const { return page->getParams().findParameter(name); }
    float level(const char* name) const { return page->getScheme()->getLevel(name); }

    ObjectRef<MainColorSchemeOption> page;
};

TEST_F(ColorSchemePage, IsNamedAfterTheSchemeWithSevenParameters) {
    EXPECT_EQ(page->getName(), String("ColorSchemeOptionMain"));
    EXPECT_STREQ(page->getFormName().str(), "Zorv/ColorSchemeOption");
    struct Expected {
        const char* name;
        std::int32_t tag;
    };
    for (const Expected& expected :
         {Expected{"hueLevel", 0}, Expected{"colorInversion", 1002}, Expected{"mainSchemeDependent", 0},
          Expected{"saturationLevel", 0}, Expected{"luminanceLevel", 1001}, Expected{"contrastLevel", 0},
          Expected{"combinedLuminance", 1000}}) {
        IParameter* parameter = param(expected.name);
        ASSERT_NE(parameter, nullptr) << expected.name;
        EXPECT_EQ(parameter->getTag(), expected.tag) << expected.name;
    }
    // The hue is held as a plain value up to 360, while setNormalized() takes a fraction of that
    // range.
    EXPECT_EQ(param("hueLevel")->getMax().asInt(), 360);
    EXPECT_DOUBLE_EQ(param("combinedLuminance")->getDefault().asDouble(), 0.25);
    Variant name;
    ASSERT_TRUE(page->getProperty(name, "schemeName"));
    EXPECT_EQ(name.asString(), String("Main"));
}

struct CombinedCase {
    std::string what;
    float combined;
    float luminance;
    float inversion;
};

std::ostream& operator<<(std::ostream& out, const CombinedCase& c) { return out << c.what; }

class CombinedLuminance : public ColorSchemePage, public ::testing::WithParamInterface<CombinedCase> {};

TEST_P(CombinedLuminance, SplitsIntoLuminanceAndInversion) {
    // Passing true sets the value with an update, which is what makes the page write the scheme.
    // Both the levels and the two sibling parameters must follow.
    param("combinedLuminance")->setNormalized(GetParam().combined, true);
    EXPECT_FLOAT_EQ(level("luminanceLevel"), GetParam().luminance);
    EXPECT_FLOAT_EQ(level("colorInversion"), GetParam().inversion);
    EXPECT_FLOAT_EQ(param("luminanceLevel")->getNormalized(), GetParam().luminance);
    EXPECT_FLOAT_EQ(param("colorInversion")->getNormalized(), GetParam().inversion);
}

INSTANTIATE_TEST_SUITE_P(Values, CombinedLuminance,
                         ::testing::Values(CombinedCase{"quarter is dark middle", 0.25f, 0.5f, 0.0f},
                                           CombinedCase{"three quarters is light middle", 0.75f, 0.5f, 1.0f},
                                           CombinedCase{"half is dark full", 0.5f, 1.0f, 0.0f},
                                           CombinedCase{"one is light full", 1.0f, 1.0f, 1.0f}),
                         test::CaseName());

// The reverse direction: the combined value is half the inversion plus half the luminance.
// Inversion 1 and luminance 0.4 give 0.5 + 0.2 = 0.7; with inversion 0 only 0.2 remains. The last
// check makes sure that moving the combined value does not disturb the luminance it came from.
TEST_F(ColorSchemePage, LuminanceAndInversionMoveTheCombinedLuminance) {
    param("colorInversion")->setNormalized(1.0f, true);
    param("luminanceLevel")->setNormalized(0.4f, true);
    EXPECT_FLOAT_EQ(param("combinedLuminance")->getNormalized(), 0.7f);
    param("colorInversion")->setNormalized(0.0f, true);
    EXPECT_FLOAT_EQ(param("combinedLuminance")->getNormalized(), 0.2f);
    EXPECT_FLOAT_EQ(level("luminanceLevel"), 0.4f);
}

// Edits reach the scheme at once, before any apply(). Closing without apply() must therefore put
// the levels back to those found at opened(), while apply() makes the edited levels the ones that
// closing keeps.
TEST_F(ColorSchemePage, ClosingWithoutApplyRestoresTheBaseline) {
    page->opened();
    const float hue = level("hueLevel");
    param("hueLevel")->setNormalized(0.5f, true);
    EXPECT_FLOAT_EQ(level("hueLevel"), 0.5f);
    EXPECT_TRUE(page->needsApply());
    page->closed();
    EXPECT_FLOAT_EQ(level("hueLevel"), hue);

    page->opened();
    param("hueLevel")->setNormalized(0.25f, true);
    EXPECT_TRUE(page->apply());
    EXPECT_FALSE(page->needsApply());
    page->closed();
    EXPECT_FLOAT_EQ(level("hueLevel"), 0.25f);
    // A fraction of 0.25 over the range up to 360 is a hue of 90.
    EXPECT_FLOAT_EQ(param("hueLevel")->getValue().asFloat(), 90.0f);
}

TEST_F(ColorSchemePage, ChangesMadeElsewhereAreFollowedButNotOwnEchoes) {
    test::ScopedObserver observer(page->asUnknown());
    // Writes to the scheme directly, past the page, as another part of the program would. The page
    // must update its parameter and announce the level by name.
    page->getScheme()->setLevel("saturationLevel", 0.75f, 0);
    EXPECT_FLOAT_EQ(param("saturationLevel")->getNormalized(), 0.75f);
    ASSERT_FALSE(observer.messages().empty());
    EXPECT_EQ(observer.messages().front(), "levelChanged");
    EXPECT_EQ(observer.arguments().front(), "saturationLevel");

    // Forgets the messages of the first change, so that the count below covers the page's own
    // write alone.
    observer.messages().clear();
    observer.arguments().clear();
    param("contrastLevel")->setNormalized(0.8f, true);
    // One "levelChanged" for the page's own write, no second one from the scheme's echo.
    std::int32_t levelChanges = 0;
    for (const std::string& message : observer.messages())
        levelChanges += message == "levelChanged";
    EXPECT_EQ(levelChanges, 1);
    EXPECT_FLOAT_EQ(level("contrastLevel"), 0.8f);
}

TEST_F(ColorSchemePage, HostAliasesFollowTheConfiguration) {
    // A fresh configuration component, subscribed to the registry after this test's signal reset.
    page = nullptr;
    // There may be no component yet, and then there is nothing to replace.
    if (ConfigurationComponent* configuration = ConfigurationComponent::peekInstance()) {
        ASSERT_TRUE(RootComponent::instance().removeChild(configuration));
        configuration->release();
    }
    // The page that goes takes its aliases with it, so the keys reach the page that replaced it.
    page = makeRef<MainColorSchemeOption>();
    // The new page is built while the old one still lives, and the assignment then destroys the
    // old one. Its cleanup thus runs after the new page has set up its aliases and must leave
    // those alone.
    page = makeRef<MainColorSchemeOption>();
    // The key carries the hue as a plain value, so 90 arrives as 90 and not as a fraction of the
    // range.
    Registry::instance().setValue("GUI.ColorSchemes.Main", "hostAppHue", Variant(90));
    EXPECT_EQ(param("hueLevel")->getValue().asInt(), 90);
    Registry::instance().setValue("GUI.ColorSchemes.Main", "hostAppLuminance", Variant(0.75));
    EXPECT_DOUBLE_EQ(param("combinedLuminance")->getValue().asDouble(), 0.75);
}

struct AppearanceCase {
    std::string what;
    const char* command;
    float inversionBefore;
    bool checked;
    float inversionAfter;
};

std::ostream& operator<<(std::ostream& out, const AppearanceCase& c) { return out << c.what; }

class AppearanceCommands : public ColorSchemePage, public ::testing::WithParamInterface<AppearanceCase> {};

// The same command is sent twice. The check request may only set the item's check mark, so the
// inversion must still be the one set before; the execute request, which carries no item, changes
// the level.
TEST_P(AppearanceCommands, CheckAndExecute) {
    const AppearanceCase& c = GetParam();
    param("colorInversion")->setNormalized(c.inversionBefore, true);
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    IMenuItem* item = menu->addCommandItem(c.command, "Appearance", c.command, nullptr);
    ASSERT_NE(item, nullptr);
    CommandRequest check{"Appearance", c.command, true, item};
    EXPECT_TRUE(page->checkCommandCategory(check));
    EXPECT_TRUE(page->interpretCommand(check));
    EXPECT_EQ(item->isChecked(), c.checked);
    EXPECT_FLOAT_EQ(param("colorInversion")->getNormalized(), c.inversionBefore);
    CommandRequest execute{"Appearance", c.command, false, nullptr};
    EXPECT_TRUE(page->interpretCommand(execute));
    EXPECT_FLOAT_EQ(level("colorInversion"), c.inversionAfter);
}

// An item is checked when its mode is already in force. "Night" shows that a name other than
// "Light Mode" selects dark: it is unchecked at inversion 1 and brings the inversion to 0.
INSTANTIATE_TEST_SUITE_P(Commands, AppearanceCommands,
                         ::testing::Values(AppearanceCase{"light when light", "Light Mode", 1, true, 1},
                                           AppearanceCase{"light when dark", "Light Mode", 0, false, 1},
                                           AppearanceCase{"dark when dark", "Dark Mode", 0, true, 0},
                                           AppearanceCase{"other name means dark", "Night", 1, false, 0}),
                         test::CaseName());

} // namespace
} // namespace tz
