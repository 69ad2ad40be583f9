// Part documents included by a theme: their entries join it, the including document wins, and a missing,
// refused, cyclic or escaping part leaves the rest of the theme standing.
#include "platform/gui/themes/ThemeDocument.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Handed in as the fallback colour. No document here uses it, so a colour that was not found
// cannot pass for a right answer.
const Color kNone(1, 2, 3, 4);

// Wraps the given elements in a theme document. Parts are written with it too, as an included part
// must itself have a Theme root.
std::string theme(const std::string& body) { return "<Theme name=\"default\">" + body + "</Theme>"; }

class ThemeIncludeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetThemeManager();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        // The test's reference goes first, before the manager that loaded the theme is reset.
        loaded = nullptr;
        ZorvResetThemeManager();
    }

    // The pointer returned is borrowed from the loaded member: it lasts until the next call or the
    // end of the test. Null means that the theme could not be loaded.
    ITheme* load() {
        loaded = adoptRef(ZorvGetThemeManager().loadTheme(folder.at("default").c_str(), "default", nullptr));
        return loaded.get();
    }

    test::TemporaryFolder folder;
    DebugCapture capture;
    ObjectRef<ITheme> loaded;
};

TEST_F(ThemeIncludeTest, PartsJoinTheThemeAndTheIncludingDocumentWins) {
    // The includes stand before "Shared", and the document's own #FF0000 still beats the part's
    // #00FF00. Place in the document therefore does not matter between a document and its parts.
    folder.write("default/theme.xml",
                 theme(R"(<Include url="parts/mixer.xml"/><Include url="parts/start.xml"/>)"
                       R"(<Color name="Shared" color="#FF0000"/><Form name="Main" rect="0,0,10,10"/>)"));
    // "nested.xml" lies beside this part, so its address is taken from the folder of the part and
    // not from that of the theme.
    folder.write("default/parts/mixer.xml",
                 theme(R"(<Color name="Mixer.Back" color="#102030"/><Color name="Shared" color="#00FF00"/>)"
                       R"(<Form name="Mixer" rect="0,0,20,20"/><Include url="nested.xml"/>)"));
    // This part comes second, so its white "Mixer.Back" loses to the #102030 of the first.
    folder.write("default/parts/start.xml", theme(R"(<Form name="StartPage" rect="0,0,30,30"/>)"
                                                  R"(<Color name="Mixer.Back" color="#FFFFFF"/>)"));
    folder.write("default/parts/nested.xml",
                 theme(R"(<Style name="Nested"><Metric key="m" value="3"/></Style>)"));
    ITheme* loadedTheme = load();
    ASSERT_TRUE(loadedTheme) << capture.output();
    for (const char* form : {"Main", "Mixer", "StartPage"})
        EXPECT_TRUE(loadedTheme->hasForm(form)) << form;
    EXPECT_EQ(loadedTheme->getColor("Shared", kNone), Color(0xFF, 0, 0)) << "the including document wins";
    EXPECT_EQ(loadedTheme->getColor("Mixer.Back", kNone), Color(0x10, 0x20, 0x30)) << "the first part wins";
    EXPECT_TRUE(loadedTheme->getStyle("Nested")) << "a part's own include, relative to the part";
}

TEST_F(ThemeIncludeTest, BadPartsAreLeftOutAndTheThemeStands) {
    struct Case {
        const char* what;
        std::string include;
        std::string part; // written to default/parts/bad.xml
        const char* warning;
    };
    const Case cases[] = {
        {"a missing part", "parts/missing.xml", "", "not found"},
        {"a malformed part", "parts/bad.xml", "<Theme><Form", "refused"},
        {"a part that is no theme", "parts/bad.xml", "<Other/>", "refused"},
        {"a path leaving the folder", "../outside.xml", "", "skipped"},
        {"an absolute path", "/etc/passwd", "", "skipped"},
        {"a missing resource", "resource:///themes/none/part.xml", "", "not found"},
        {"a part including itself", "parts/bad.xml", theme(R"(<Include url="bad.xml"/><Form name="Part"/>)"),
         ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a warning from the case before cannot satisfy the check
        // below.
        capture.clear();
        folder.write("default/theme.xml",
                     theme("<Include url=\"" + c.include + "\"/><Form name=\"Main\" rect=\"0,0,10,10\"/>"));
        // The file of an earlier case stays on disk, which does no harm: the cases without a text
        // of their own include other paths.
        if (!c.part.empty()) folder.write("default/parts/bad.xml", c.part);
        ITheme* loadedTheme = load();
        ASSERT_TRUE(loadedTheme) << c.what;
        EXPECT_TRUE(loadedTheme->hasForm("Main")) << c.what;
        EXPECT_NE(capture.output().find(c.warning), std::string::npos) << c.what << ": " << capture.output();
    }
}

TEST(ThemeIncludeData, MergeAddsOnlyWhatIsMissing) {
    // Each form carries the name of the side that brought it, so the checks can tell "own" from
    // "part" under the same key.
    ThemeData data;
    data.forms["Main"].name = "own";
    ThemeData part;
    part.forms["Main"].name = "part";
    part.forms["Mixer"].name = "part";
    part.metrics["m"] = 2;
    part.includes.push_back("x.xml");
    // The part is moved from and must not be read after this call.
    mergeThemeData(data, std::move(part));
    EXPECT_EQ(data.forms["Main"].name, "own");
    EXPECT_EQ(data.forms["Mixer"].name, "part");
    EXPECT_EQ(data.metrics["m"], 2);
    EXPECT_TRUE(data.includes.empty()) << "a part's includes are the manager's to follow";
}

} // namespace
} // namespace tz
