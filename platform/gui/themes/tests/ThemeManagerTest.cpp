// The theme manager: the built-in theme, application themes from the resources or from disk, refused
// and missing themes, unloading, and what a theme answers by name and number.
#include "platform/gui/themes/ThemeManager.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/themes/testing/ThemeTesting.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tz {
namespace {

// The fallback colour handed to lookups. Getting it back means that the theme did not know the
// name or number.
const Color kFallback(1, 2, 3, 4);

// Reads a whole file through the file system, which also understands resource locations. A file
// that cannot be opened gives an empty string.
std::string resourceBytes(const char* location) {
    auto stream = adoptRef(ZorvGetFileSystem().openStream(location, IFileSystem::kModeRead));
    return stream ? test::readAll(*stream) : std::string();
}

// Works on the one shared theme manager, so it is reset on both sides of a test: themes loaded or
// made current here do not reach the next one.
class ThemeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetThemeManager();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override { ZorvResetThemeManager(); }

    /** A theme folder on disk with the built-in check-box image beside its document. */
    std::string writeTheme(const std::string& name, const std::string& xml) {
        // The image is written for every theme, whether its document names it or not. The path
        // returned is the theme's folder, which the manager accepts as a location.
        folder.write(name + "/theme.xml", xml);
        folder.write(name + "/images/box.png",
                     resourceBytes("resource:///themes/zorvgui/images/checkbox.png"));
        return folder.at(name);
    }

    // The reference stays good across ZorvResetThemeManager, which SetUp calls after this member
    // is bound.
    IThemeManager& manager = ZorvGetThemeManager();
    test::TemporaryFolder folder;
    DebugCapture capture;
};

TEST_F(ThemeManagerTest, TheBuiltInThemeIsTheDefaultAndTheCurrentTheme) {
    ITheme* builtIn = manager.getDefaultTheme();
    ASSERT_TRUE(builtIn);
    EXPECT_STREQ(builtIn->getThemeName(), "zorvgui");
    EXPECT_EQ(manager.getTheme("zorvgui"), builtIn);
    EXPECT_EQ(manager.getCurrentTheme(), builtIn);
    // The built-in theme cannot be unloaded. The call answers false, and the next line shows that
    // the default is still there.
    EXPECT_FALSE(manager.unloadTheme(builtIn));
    EXPECT_EQ(manager.getDefaultTheme(), builtIn);

    EXPECT_EQ(builtIn->getThemeMetric(ITheme::kMetricCheckBoxSize), 14.0f);
    // An unknown metric number gives zero, as this call has no fallback to hand in.
    EXPECT_EQ(builtIn->getThemeMetric(999), 0.0f);
    IImage* box = builtIn->getImage("CheckBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->getFrameCount(), 4);
    for (const char* frame : {"normal", "mouseover", "pressed", "selected"})
        EXPECT_GE(box->getFrameIndex(frame), 0) << frame;
    EXPECT_TRUE(builtIn->getImage("LanguageCode:en"));
    EXPECT_TRUE(builtIn->getImage("OptionIcon:AutoSaveOption"));
    for (const char* style :
         {"Standard", "Standard.Sprite", "Standard.ColorPickerPalette", "Standard.ColorPickerMetrics"})
        EXPECT_TRUE(builtIn->getStyle(style)) << style;
    const Color* colors = nullptr;
    // The call returns the number of colours and points colors at them, so index 6 below is the
    // last of seven.
    EXPECT_EQ(builtIn->getPalette("CommandPalette", &colors), 7);
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors[6], builtIn->getColor("Frame", kFallback)); // a palette colour by reference
    EXPECT_EQ(builtIn->getColorByNumber(5, kFallback), builtIn->getColor("Frame", kFallback));
    // An unknown number gives back the caller's fallback; a known one, such as 5 above, gives the
    // same colour as its name.
    EXPECT_EQ(builtIn->getColorByNumber(77, kFallback), kFallback);
    ThemeCursor cursor;
    ASSERT_TRUE(builtIn->getCursor("Hand", cursor));
    EXPECT_EQ(cursor.systemCursor, 3);
    EXPECT_FALSE(builtIn->getCursor("Nothing", cursor));
    Font font;
    EXPECT_TRUE(builtIn->getFont("Title", font));
    EXPECT_TRUE(font.isBold());
    EXPECT_EQ(builtIn->getMetric("Margin", 0), 8.0f);
    EXPECT_GT(builtIn->countSchemeColors(), 0);
    // Checked last on purpose: images are read when first asked for, so warnings may come from the
    // lookups above as well as from loading.
    EXPECT_TRUE(capture.output().find("Theme warning") == std::string::npos) << capture.output();
}

TEST_F(ThemeManagerTest, LoadsTheApplicationThemeFromAFolder) {
    // The style inherits from one that does not exist. That must cost neither the style nor the
    // theme, as the getStyle check below shows.
    const std::string location = writeTheme("app", R"(<Theme name="written">
        <Image name="Box" path="images/box.png" frames="a b c d"/>
        <Style name="Own" inherit="Missing"><Metric key="m" value="2"/></Style>
        <Form name="Own" rect="0,0,10,10"/>
    </Theme>)");
    auto table = makeRef<test::TextStream>("a string table stand-in");
    ITheme* theme = nullptr;
    // On success the theme comes back through the first argument with a reference for the caller,
    // which is adopted below. The theme also becomes the current one.
    ASSERT_EQ(manager.loadApplicationTheme(theme, location.c_str(), "com.example.app", table.get(), nullptr),
              IThemeManager::kLoadOk);
    ObjectRef<ITheme> held = adoptRef(theme);
    // The name given in the call wins over the "written" of the document.
    EXPECT_STREQ(theme->getThemeName(), "com.example.app");
    EXPECT_EQ(manager.getCurrentTheme(), theme);
    EXPECT_EQ(manager.getTheme("com.example.app"), theme);
    ASSERT_TRUE(theme->getImage("Box"));
    // Frames count from zero in the order of the attribute, so "c" in "a b c d" is 2.
    EXPECT_EQ(theme->getImage("Box")->getFrameIndex("c"), 2);
    EXPECT_TRUE(theme->getStyle("Own"));
    // What the application theme lacks comes from the built-in theme.
    EXPECT_EQ(theme->getThemeMetric(ITheme::kMetricCheckBoxSize), 14.0f);
    // Unlike the metric above, hasForm does not look in the built-in theme: it tells only what the
    // theme itself has.
    EXPECT_FALSE(theme->hasForm("Standard"));

    // The document itself names a theme as well; a second application theme replaces the first.
    ITheme* second = nullptr;
    // The location may be the document itself as well as the folder around it.
    ASSERT_EQ(manager.loadApplicationTheme(second, (location + "/theme.xml").c_str(), "", nullptr, nullptr),
              IThemeManager::kLoadOk);
    ObjectRef<ITheme> heldSecond = adoptRef(second);
    EXPECT_STREQ(second->getThemeName(), "written");
    EXPECT_EQ(manager.getCurrentTheme(), second);
    // The first theme is gone from the manager although the test still holds a reference, so
    // lookups by name follow the manager's list and not the object's life.
    EXPECT_EQ(manager.getTheme("com.example.app"), nullptr);

    EXPECT_TRUE(manager.unloadTheme(second));
    // A theme already unloaded is no longer the manager's, so the second call answers false.
    EXPECT_FALSE(manager.unloadTheme(second));
    EXPECT_EQ(manager.getCurrentTheme(), manager.getDefaultTheme());
    EXPECT_STREQ(second->getThemeName(), "written"); // the caller's reference stays good
}

// Item views and the file icons show a folder without an image of its own with these.
TEST_F(ThemeManagerTest, TheBuiltInAndTheApplicationThemesHaveTheFolderImages) {
    ObjectRef<ITheme> application =
        adoptRef(manager.loadTheme("resource:///themes/default/theme.xml", "default", nullptr));
    ASSERT_TRUE(application);
    // Both are checked because each must have the images: views may be drawn with either theme.
    for (ITheme* theme : {manager.getDefaultTheme(), application.get()})
        for (const char* name : {"FolderIcon:normal", "FolderIcon:open"}) {
            IImage* image = theme->getImage(name);
            ASSERT_TRUE(image) << theme->getThemeName() << " " << name;
            EXPECT_EQ(image->getWidth(), 16);
        }
}

TEST_F(ThemeManagerTest, LoadsFromTheResources) {
    ITheme* theme = nullptr;
    // The built-in theme's own files, loaded under another name, make a second theme object. The
    // default one is neither reused nor replaced.
    ASSERT_EQ(manager.loadApplicationTheme(theme, "resource:///themes/zorvgui", "again", nullptr, nullptr),
              IThemeManager::kLoadOk);
    ObjectRef<ITheme> held = adoptRef(theme);
    EXPECT_NE(theme, manager.getDefaultTheme());
    EXPECT_TRUE(theme->getImage("CheckBox"));
    // loadTheme only adds a theme under its name. The last check shows that the application theme
    // loaded before it stays current.
    ObjectRef<ITheme> named =
        adoptRef(manager.loadTheme("resource:///themes/zorvgui/theme.xml", "extra", nullptr));
    ASSERT_TRUE(named);
    EXPECT_EQ(manager.getTheme("extra"), named.get());
    EXPECT_EQ(manager.getCurrentTheme(), theme);
}

// One location that must not load, with the code expected for it. The field what names the case.
struct LoadCase {
    std::string what;
    std::string location; // "@" stands for the test's folder
    std::int32_t code;
};

// Derives from the fixture above to share its folder, captured output and writeTheme.
class RefusedThemes : public ThemeManagerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RefusedThemes, LeaveEverythingAsItWas) {
    // The Theme element is never closed, so this is not well-formed XML. The next document is
    // well-formed but has the wrong root element.
    writeTheme("broken", "<Theme><Color name=\"x\" color=\"#000000\">");
    writeTheme("wrongroot", "<Skin/>");
    folder.makeFolder("empty");
    ITheme* first = nullptr;
    // A good theme is made current first; otherwise there would be nothing to show that a refused
    // load leaves the current theme in place.
    ASSERT_EQ(
        manager.loadApplicationTheme(first, writeTheme("good", "<Theme/>").c_str(), "good", nullptr, nullptr),
        IThemeManager::kLoadOk);
    ObjectRef<ITheme> held = adoptRef(first);

    std::string location = GetParam().location;
    // "@/nothing" becomes the path of the test's folder followed by "/nothing". The folder is
    // known only at run time, while the cases are fixed beforehand.
    if (!location.empty() && location[0] == '@') location = folder.path + location.substr(1);
    // Starts out as some address other than null, so that the null found afterwards can only have
    // been set by the call. It is never followed.
    ITheme* theme = reinterpret_cast<ITheme*>(&location); // must come back null
    EXPECT_EQ(manager.loadApplicationTheme(theme, location.c_str(), "other", nullptr, nullptr),
              GetParam().code);
    EXPECT_EQ(theme, nullptr);
    EXPECT_EQ(manager.getCurrentTheme(), first);
    EXPECT_EQ(manager.getTheme("other"), nullptr);
    // The same location must fail through loadTheme too, and "other" is never added.
    EXPECT_FALSE(adoptRef(manager.loadTheme(location.c_str(), "other", nullptr)));
    EXPECT_NE(capture.output().find("Theme warning"), std::string::npos);
}

// kLoadNotFound means that no document was reached, kLoadRefused that one was found but could not
// be used. The location with ".." would lead back to an existing theme, yet it counts as not
// found.
INSTANTIATE_TEST_SUITE_P(
    Themes, RefusedThemes,
    ::testing::Values(LoadCase{"missing folder", "@/nothing", IThemeManager::kLoadNotFound},
                      LoadCase{"folder without a document", "@/empty", IThemeManager::kLoadNotFound},
                      LoadCase{"empty location", "", IThemeManager::kLoadNotFound},
                      LoadCase{"resource outside the tree", "resource:///themes/../themes/zorvgui",
                               IThemeManager::kLoadNotFound},
                      LoadCase{"malformed document", "@/broken", IThemeManager::kLoadRefused},
                      LoadCase{"not a theme", "@/wrongroot/theme.xml", IThemeManager::kLoadRefused}),
    test::CaseName());

TEST_F(ThemeManagerTest, ImagesOnDiskStayInsideTheirTheme) {
    // A real PNG, so if it fails to show, the reason is where it lies and not what it holds.
    folder.write("secret.png", resourceBytes("resource:///themes/zorvgui/images/option.png"));
    const std::string location = writeTheme("linked", R"(<Theme>
        <Image name="Inside" path="images/box.png"/>
        <Image name="Linked" path="images/escape.png"/>
        <Image name="Up" path="../secret.png"/>
    </Theme>)");
    // The link itself lies in the theme's images folder and only its target is outside, so looking
    // at the path text alone would let it through. It is made after writeTheme, which creates that
    // folder.
    std::filesystem::create_symlink(folder.at("secret.png"), folder.at("linked/images/escape.png"));
    ObjectRef<ITheme> theme = adoptRef(manager.loadTheme(location.c_str(), "linked", nullptr));
    // Images that are turned down do not cost the theme: it loads, and "Inside" still answers.
    ASSERT_TRUE(theme);
    EXPECT_TRUE(theme->getImage("Inside"));
    EXPECT_FALSE(theme->getImage("Linked"));
    EXPECT_FALSE(theme->getImage("Up"));
    EXPECT_NE(capture.output().find("cannot be read inside the theme"), std::string::npos);
    EXPECT_NE(capture.output().find("is not inside the theme"), std::string::npos);
}

TEST_F(ThemeManagerTest, ImagesThatAreNoPngAreLeftOut) {
    folder.write("bad/theme.xml", "<Theme><Image name=\"Text\" path=\"note.png\"/></Theme>");
    folder.write("bad/note.png", "not a picture");
    ObjectRef<ITheme> theme = adoptRef(manager.loadTheme(folder.at("bad").c_str(), "bad", nullptr));
    // A bad image does not refuse the theme; only the lookup by its name comes back null.
    ASSERT_TRUE(theme);
    EXPECT_FALSE(theme->getImage("Text"));
}

// Makes a one-colour picture of the given size, so the size of a loaded image tells which version
// of its file was read.
std::string svgOfSize(int width, int height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\"><rect width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" fill=\"#C04020\"/></svg>";
}

// A theme's SVG images are read when first asked for, by name or through a style: a program that shows
// none of them never runs the SVG reader.
TEST_F(ThemeManagerTest, SvgImagesAreReadWhenFirstUsed) {
    const std::string location = writeTheme("vector", R"(<Theme>
        <Image name="Room" path="images/room.svg"/>
        <Image name="Head" path="images/head.svg"/>
        <Image name="Broken" path="images/broken.svg"/>
        <Style name="Display"><Image key="back" ref="Head"/></Style>
    </Theme>)");
    folder.write("vector/images/room.svg", svgOfSize(10, 10));
    folder.write("vector/images/head.svg", svgOfSize(10, 10));
    folder.write("vector/images/broken.svg", "<svg this is not");
    ObjectRef<ITheme> theme = adoptRef(manager.loadTheme(location.c_str(), "vector", nullptr));
    ASSERT_TRUE(theme);
    // "Broken" cannot be parsed, so silence at this point means that its file has not been tried.
    EXPECT_EQ(capture.output().find("Broken"), std::string::npos) << "nothing read yet";
    // What the files hold at the first use is what shows.
    folder.write("vector/images/room.svg", svgOfSize(20, 30));
    // Both files were 10 by 10 when the theme was loaded. Finding widths of 20 and 24 below proves
    // that they were read after this line.
    folder.write("vector/images/head.svg", svgOfSize(24, 12));
    IImage* room = theme->getImage("Room");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->getWidth(), 20);
    EXPECT_EQ(room->getHeight(), 30);
    // The same pointer again: the first call keeps the image, and later ones do not read the file
    // anew.
    EXPECT_EQ(theme->getImage("Room"), room) << "read once";
    IVisualStyle* display = theme->getStyle("Display");
    ASSERT_TRUE(display);
    // "Head" is asked for through the style before anyone asks by name, so the style's reference
    // is what sets off the reading. Keep this order, or the test no longer covers that path.
    IImage* back = display->getImage("back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getWidth(), 24);
    EXPECT_EQ(theme->getImage("Head"), back);
    // The failure shows only now, as a null image, and the warning checked next names the image.
    EXPECT_FALSE(theme->getImage("Broken"));
    EXPECT_NE(capture.output().find("image \"Broken\""), std::string::npos);
}

// PNG images wait for their first use as well: the start page shows none of the program's.
TEST_F(ThemeManagerTest, PngImagesAreReadWhenFirstUsed) {
    const std::string location = writeTheme("bitmaps", R"(<Theme>
        <Image name="Box" path="images/box.png"/>
        <Image name="Broken" path="images/broken.png"/>
        <Style name="Display"><Image key="back" ref="Box"/></Style>
    </Theme>)");
    // Stands in the theme as an image file but is no PNG; as with the SVG images, this must not be
    // noticed until the image is used.
    folder.write("bitmaps/images/broken.png", "not a picture");
    ObjectRef<ITheme> theme = adoptRef(manager.loadTheme(location.c_str(), "bitmaps", nullptr));
    ASSERT_TRUE(theme);
    EXPECT_EQ(capture.output().find("Broken"), std::string::npos) << "nothing read yet";
    // The check box (14 x 56) gives way to the option image (32 x 32) before the first use.
    folder.write("bitmaps/images/box.png", resourceBytes("resource:///themes/zorvgui/images/option.png"));
    IVisualStyle* display = theme->getStyle("Display");
    ASSERT_TRUE(display);
    // Here too the style comes first and the lookup by name second, and both must give one and the
    // same object.
    IImage* back = display->getImage("back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getWidth(), 32);
    EXPECT_EQ(back->getHeight(), 32);
    EXPECT_EQ(theme->getImage("Box"), back) << "read once";
    EXPECT_FALSE(theme->getImage("Broken"));
    EXPECT_NE(capture.output().find("image \"Broken\""), std::string::npos);
}

TEST_F(ThemeManagerTest, DrawsTheCheckBoxElement) {
    ITheme* theme = manager.getDefaultTheme();
    ASSERT_TRUE(theme);
    // Draws one check box on a fresh 16 by 16 bitmap and hands the bitmap back for its pixels to
    // be read.
    auto draw = [&](std::int32_t state, std::int32_t look) {
        auto bitmap = adoptRef(ZorvGetGraphicsHelper().createBitmap(16, 16, kBitmapARGB32, 1));
        auto port = adoptRef(bitmap->createPort());
        EXPECT_TRUE(theme->drawElement(*port, Rect(0, 0, 16, 16), ITheme::kElementCheckBox, state, look));
        // The port is let go before the bitmap is returned, so nothing is still set to draw on it
        // when the pixels are read.
        port.reset();
        return bitmap;
    };
    // State 2 is the empty box and 3 the checked one. The third picture repeats state 2 with the
    // disabled look, so only the look differs from the first.
    auto unchecked = draw(2, ITheme::kLookNormal);
    auto checked = draw(3, ITheme::kLookNormal);
    auto disabled = draw(2, ITheme::kLookDisabled);
    EXPECT_EQ(unchecked->getPixel(8, 8), Color(255, 255, 255));
    EXPECT_NE(checked->getPixel(7, 11), unchecked->getPixel(7, 11)); // the check mark
    // The disabled look is see-through: the middle of the box, opaque white in the normal look,
    // has an alpha below 255.
    EXPECT_LT(disabled->getPixel(8, 8).alpha, 255);

    auto bitmap = adoptRef(ZorvGetGraphicsHelper().createBitmap(4, 4, kBitmapARGB32, 1));
    auto port = adoptRef(bitmap->createPort());
    // An element number the theme does not know draws nothing it can vouch for and answers false.
    EXPECT_FALSE(theme->drawElement(*port, Rect(0, 0, 4, 4), 99, 0, 0));
}

TEST_F(ThemeManagerTest, DrawsTheExpandMarkOpenAndClosed) {
    ITheme* theme = manager.getDefaultTheme();
    ASSERT_TRUE(theme);
    auto draw = [&](std::int32_t state) {
        auto bitmap = adoptRef(ZorvGetGraphicsHelper().createBitmap(16, 16, kBitmapARGB32, 1));
        auto port = adoptRef(bitmap->createPort());
        EXPECT_TRUE(theme->drawElement(*port, Rect(0, 0, 16, 16), ITheme::kElementExpandMark, state,
                                       ITheme::kLookNormal));
        port.reset();
        return bitmap;
    };
    // State 1 is open and 0 closed.
    auto open = draw(1);
    auto closed = draw(0);
    // The two points mirror each other: (8, 11) lies below the middle and (11, 8) to the right of
    // it. A chevron pointing down and one pointing right must differ at both.
    EXPECT_NE(open->getPixel(8, 11), closed->getPixel(8, 11)) << "the open chevron points down";
    EXPECT_NE(open->getPixel(11, 8), closed->getPixel(11, 8)) << "the closed one points right";
}

TEST_F(ThemeManagerTest, ResetGivesTheBuiltInThemeItsOwnSchemeColoursBack) {
    ITheme* builtIn = manager.getDefaultTheme();
    ASSERT_TRUE(builtIn);
    ThemeSchemeColor color;
    ASSERT_TRUE(builtIn->getSchemeColor(0, color));
    // Kept before the change, as the value that the reset must bring back.
    const Color original = color.original;
    ASSERT_TRUE(builtIn->setSchemeColor(0, Color(9, 8, 7)));
    // A changed scheme colour is seen at once by lookups under its name.
    EXPECT_EQ(builtIn->getColor(color.name, kFallback), Color(9, 8, 7));
    ZorvResetThemeManager();
    // The reset keeps the same theme object and only puts its colours back, so pointers to the
    // built-in theme outlive it.
    EXPECT_EQ(manager.getDefaultTheme(), builtIn);
    EXPECT_EQ(builtIn->getColor(color.name, kFallback), original);
}

// Needs no fixture: it only asks the manager for fixed facts and loads nothing.
TEST(ThemeManagerFacts, FileTypeAndLocations) {
    IThemeManager& manager = ZorvGetThemeManager();
    EXPECT_STREQ(manager.getThemeExtension(), "zorvtheme");
    EXPECT_STRNE(manager.getThemeFileType(), "");
    EXPECT_TRUE(ZorvGetFileSystem().fileExists(manager.getThemeLocation()));
}

} // namespace
} // namespace tz
