// The built-in option pages shown through their theme forms: each control of a form is bound to its page's
// parameter (names relative to the page), and each page is pictured for looking at, alone and inside
// the options dialog's form.
#include "framework/application/gui/GuiServices.h"
#include "framework/application/options/StandardOptions.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/paths/PathSelector.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build defines no folder of its own; being relative, it depends on the working
// directory of the test run.
#define TZ_SCREENSHOT_DIR "screenshots/options"
#endif

namespace tz::test {
namespace {

// Searches depth first, testing a view before its children, so the first match in that order wins
// when names repeat. Gives null when nothing matches; the view passed in must not be null.
IView* findNamed(IView* view, const std::string& name) {
    if (View::getName(view).toUTF8() == name) return view;
    for (std::int32_t i = 0; i < view->countChildren(); ++i)
        if (IView* found = findNamed(view->getChild(i), name)) return found;
    return nullptr;
}

class OptionPageForms : public ServicesTest {
protected:
    // The base class goes first, as it sets up the services. The stock controls and option classes
    // must be registered before a test creates forms from the theme or pages by class name.
    void SetUp() override {
        ServicesTest::SetUp();
        registerStockControls();
        registerStandardOptionClasses();
    }
    void TearDown() override {
        unregisterStockControls();
        ServicesTest::TearDown();
    }

    /** Makes the folder the pictures go to and finds the default theme the forms come from. */
    void preparePictures() {
        // With the error code variant a failure becomes a test message instead of an exception; a
        // folder that already exists is no error.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        ASSERT_FALSE(error) << error.message();
        theme = ZorvGetThemeManager().getDefaultTheme();
        ASSERT_TRUE(theme);
    }

    const std::filesystem::path folder{TZ_SCREENSHOT_DIR};
    ITheme* theme = nullptr;
};

// Creates each page by class name, opens it, builds its form with the page as the source of
// parameters and looks up each listed control by name. The bound parameter is then compared with
// the one found through the page itself.
TEST_F(OptionPageForms, ControlsAreBoundToThePagesParametersAndPictured) {
    struct Case {
        const char* className;
        std::vector<std::string> bound; // control names, each a parameter path relative to the page
    };
    const std::vector<Case> cases = {
        {"ContentLocationOption", {"ContentPath/pathString", "ContentPath/selectPath"}},
        {"AutoSaveOption", {"Application.AutoSaver.enabled", "Application.AutoSaver.period"}},
        {"UserInterfaceOption", {"GUI.Controls.Slider.mode"}},
        {"DpiAwarenessOption", {"dpiAwarenessEnabled", "scaling"}},
        {"GraphicsEngineOption", {"hwAccelerationEnabled"}},
    };
    // A failed ASSERT leaves just the helper it stands in. This wrapper ends the test as well,
    // which matters because the loop uses the theme pointer.
    ASSERT_NO_FATAL_FAILURE(preparePictures());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(c.className));
        auto* page = made ? unknown_cast<UserOption>(made->asUnknown()) : nullptr;
        ASSERT_TRUE(page);
        // Opened before the form is built, and closed again only after the form has left the
        // window.
        page->opened();
        ObjectRef<IView> form = adoptRef(theme->createView(page->getFormName().str(), page->asUnknown()));
        ASSERT_TRUE(form);
        for (const std::string& name : c.bound) {
            IView* control = findNamed(form.get(), name);
            ASSERT_TRUE(control) << name;
            IParameterControl* bound = getParameterControl(control);
            ASSERT_TRUE(bound) << name;
            // Splits at the last slash: "ContentPath/pathString" asks the component "ContentPath"
            // for "pathString". A name without a slash belongs to the page, and as npos + 1 wraps
            // to 0, the substr below then yields the whole name. Dots do not split, so
            // "Application.AutoSaver.enabled" is one parameter name.
            const std::size_t slash = name.rfind('/');
            const Component* owner = slash == std::string::npos
                                         ? page
                                         : page->lookupComponent(String::fromUTF8(name.substr(0, slash)));
            ASSERT_TRUE(owner) << name;
            // Compares pointers: the control has to hold the very parameter object of the page,
            // not another one of the same name.
            EXPECT_EQ(bound->getParameter(), owner->findParameter(name.substr(slash + 1).c_str())) << name;
        }

        const Rect size = form->getSize();
        ObjectRef<IView> window = makeWindow(Rect(0, 0, size.width(), size.height()));
        ASSERT_TRUE(window->addChild(form.get()));
        // Lets pending GUI work run after the form was added, before the window is rendered.
        gui.runPass();
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(idOf(window.get())));
        ASSERT_TRUE(shown);
        const std::string file = (folder / (std::string(c.className) + ".png")).string();
        EXPECT_TRUE(ZorvWritePngFile(shown.get(), file.c_str()));
        window->removeChild(form.get());
        page->closed();
    }
}

/** The pixels of a rectangle that differ between two pictures of one size. */
std::int32_t countDifferent(IBitmap& one, IBitmap& other, const Rect& area) {
    // Right and bottom edges are excluded, so an area from 0 to 10 covers the pixels 0 to 9, and
    // an empty area gives 0. The area must lie within both pictures.
    std::int32_t different = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        for (std::int32_t x = area.left; x < area.right; ++x)
            if (one.getPixel(x, y) != other.getPixel(x, y)) ++different;
    return different;
}

// Renders the dialog twice, first without and then with the page, and compares the two pictures
// inside the page area. That shows the page is drawn there, which its position alone would not
// prove.
TEST_F(OptionPageForms, EachPageIsPicturedInsideTheOptionsDialog) {
    ASSERT_NO_FATAL_FAILURE(preparePictures());

    for (const char* className : {"ContentLocationOption", "AutoSaveOption", "UserInterfaceOption",
                                  "DpiAwarenessOption", "GraphicsEngineOption"}) {
        SCOPED_TRACE(className);
        ObjectRef<IView> dialog = adoptRef(theme->createView("UserOptionDialog", nullptr));
        ASSERT_TRUE(dialog);
        IView* place = findNamed(dialog.get(), "OptionView");
        ASSERT_TRUE(place);
        const Rect size = dialog->getSize();
        ObjectRef<IView> window = makeWindow(Rect(0, 0, size.width(), size.height()));
        ASSERT_TRUE(window->addChild(dialog.get()));
        gui.runPass();
        // Has to be taken before the page's form is added, as it is the picture the later one is
        // compared with.
        ObjectRef<IBitmap> empty = adoptRef(backend->renderWindow(idOf(window.get())));
        ASSERT_TRUE(empty);

        ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(className));
        auto* page = made ? unknown_cast<UserOption>(made->asUnknown()) : nullptr;
        ASSERT_TRUE(page);
        page->opened();
        ObjectRef<IView> form = adoptRef(theme->createView(page->getFormName().str(), page->asUnknown()));
        ASSERT_TRUE(form);
        ASSERT_TRUE(place->addChild(form.get()));
        gui.runPass();
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(idOf(window.get())));
        ASSERT_TRUE(shown);

        // The page lies in the dialog's page area and is drawn there.
        const Point corner = form->viewToWindow(Point(0, 0));
        const Point placeCorner = place->viewToWindow(Point(0, 0));
        // Both corners are converted to window coordinates because the pictures show the whole
        // window. The check that follows concerns the form's top left corner; a form larger than
        // the area would still pass it.
        const Rect area =
            Rect::fromSize(placeCorner.x, placeCorner.y, place->getSize().width(), place->getSize().height());
        EXPECT_TRUE(corner.x >= area.left && corner.y >= area.top && corner.x < area.right &&
                    corner.y < area.bottom);
        EXPECT_GT(countDifferent(*empty, *shown, area), 0);
        const std::string file = (folder / (std::string(className) + "InDialog.png")).string();
        EXPECT_TRUE(ZorvWritePngFile(shown.get(), file.c_str()));
        // Taken apart from the inside out: the form leaves the dialog, the dialog leaves the
        // window, and the page is closed last.
        place->removeChild(form.get());
        window->removeChild(dialog.get());
        page->closed();
    }
}

} // namespace
} // namespace tz::test
