// The show page of the application theme: loadable alone, its form binds under the host client to the show
// transport's parameters, the current and next set-list items' titles and the client's performance mode;
// what it looks like is drawn into build/<tree>/screenshots/show-transport.png.
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowTransport.h"
#include "app/show/MusicInputComponent.h"
#include "app/show/SectionPadsView.h"
#include "app/show/tests/ShowMirrorFixture.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/stock/ScrollBar.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScalePainter.h"
#include "music/views/pitch/PitchScaleView.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/ColorContrast.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build does not name a folder. It is relative, so the pictures then land below the
// directory the test is run from.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz::test {
namespace {

// Adds a GUI without a real screen and the show page of the theme to the mirrored show. The order
// in SetUp matters: the mirror comes first because root takes a child at the end, and the stock
// controls are registered before the theme is loaded. TearDown goes back the other way, the theme
// before the controls, then the mirror, and the GUI last.
class ShowTheme : public ShowMirrorFixture {
protected:
    void SetUp() override {
        ShowMirrorFixture::SetUp();
        ZorvResetGUI();
        // The backend is in place before startup, so the GUI starts on it and not on a real
        // display.
        gui.setBackend(backend);
        gui.startup(nullptr);
        registerStockControls();
        theme = adoptRef(
            ZorvGetThemeManager().loadTheme("resource:///themes/default/show.xml", "default", nullptr));
        // A failure here skips the test body, but TearDown still runs, which is why it checks
        // theme before unloading.
        ASSERT_TRUE(theme);
        // The client's "Show" as far as the form binds to it.
        performance = new Component(String("Show"));
        performance->getParams().addParam("performanceMode", 100);
        // From here root owns the component, and the member is only a shortcut to it.
        root->addChild(performance);
    }
    void TearDown() override {
        if (theme) ZorvGetThemeManager().unloadTheme(theme.get());
        theme.reset();
        unregisterStockControls();
        ShowMirrorFixture::TearDown();
        ZorvResetGUI();
    }

    // Searches depth first and returns the first view of that name, testing each child before
    // going into it. The view passed in is not tested itself, and a null view gives null. Where a
    // name occurs in several areas of a form, the caller has to start from the right area.
    static IView* findView(IView* view, const char* name) {
        for (std::int32_t n = 0; view && n < view->countChildren(); ++n) {
            IView* child = view->getChild(n);
            if (View::getName(child) == name) return child;
            if (IView* found = findView(child, name)) return found;
        }
        return nullptr;
    }
    // Gives the parameter that the named control shows. A missing view is reported as a failure
    // with its name and then gives null, as does a view that has no parameter control, so the
    // caller can go on to its next name.
    static IParameter* boundTo(IView* form, const char* name) {
        IView* control = findView(form, name);
        EXPECT_TRUE(control) << name;
        IParameterControl* face = control ? getParameterControl(control) : nullptr;
        return face ? face->getParameter() : nullptr;
    }

    IGUI& gui = ZorvGetGUI();
    // Shared with the GUI, so that a test can ask it directly for the picture of a window.
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<ITheme> theme;
    Component* performance = nullptr; // root's
};

TEST_F(ShowTheme, ThePartHasTheFormAndItsStyles) {
    EXPECT_TRUE(theme->hasForm("Show/Transport"));
    for (const char* style : {"Show", "Show.Title", "Show.Next", "Show.Button", "Show.Time"})
        EXPECT_NE(theme->getStyle(style), nullptr) << style;
}

TEST_F(ShowTheme, TheLyricsReadOnTheirBackInEveryLook) {
    for (const char* name :
         {"LyricsDisplayLeft", "LyricsDisplayCenter", "LyricsEditor", "LyricsEditorWithRuler"}) {
        const IVisualStyle* style = theme->getStyle(name);
        ASSERT_NE(style, nullptr) << name;
        // Style colours may be translucent, and contrast is only defined between opaque ones. The
        // back is therefore laid over black first, and each text colour over that result.
        const Color back = compositeOver(style->getColor("backcolor", kColorBlack), kColorBlack);
        for (const char* key : {"textcolor.past", "textcolor.current", "textcolor.future"}) {
            // The back itself is the default, so a style that lacks the key gives text on its own
            // colour, the lowest contrast there is, and fails.
            const Color text = compositeOver(style->getColor(key, back), back);
            EXPECT_GE(contrastRatio(text, back), kMinimumTextContrast) << name << " " << key;
        }
    }
}

TEST_F(ShowTheme, TransportFormBindsUnderTheHostClient) {
    addSetList({showEntry(0, 10, "Opener"), showEntry(10, 20, "Ballad")});
    // With index 0 the current item is "Opener", and the next one, index 1, is "Ballad".
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    // The root passed here is where the form's control names start: "show/transport/start" leads
    // from root through its children to the parameter.
    ObjectRef<IView> form = adoptRef(theme->createView("Show/Transport", root->asUnknown()));
    ASSERT_TRUE(form);
    DAWShowTransport& t = *transport();
    for (const char* name :
         {"totalTime", "itemTime", "remainingTime", "sectionTime", "sectionRepeats", "start", "stop"})
        EXPECT_EQ(boundTo(form.get(), ("show/transport/" + std::string(name)).c_str()), t.findParameter(name))
            << name;
    EXPECT_EQ(boundTo(form.get(), "show/transport/CurrentSetListItem/title"),
              setList()->getItem(0)->findParameter("title"));
    EXPECT_EQ(boundTo(form.get(), "show/transport/NextSetListItem/title"),
              setList()->getItem(1)->findParameter("title"));
    // "Show" with a capital is the client component added in SetUp, not the mirrored "show" that
    // the names above go through.
    EXPECT_EQ(boundTo(form.get(), "Show/performanceMode"), performance->findParameter("performanceMode"));
}

TEST_F(ShowTheme, TheKeyStripScrollsByTouch) {
    // Only some 30 of the 128 keys show: a scroll bar over the keys moves them, and so does a drag along
    // their top strip, which a touch reaches before it plays.
    auto* musicInput = new MusicInputComponent;
    // The component has to be in the tree before a form is created, since the form finds
    // "musicInput" through root.
    ASSERT_TRUE(root->addChild(musicInput));
    for (const char* name : {"Show/Transport", "Show/SongTransport"}) {
        ObjectRef<IView> form = adoptRef(theme->createView(name, root->asUnknown()));
        ASSERT_TRUE(form) << name;
        IView* bar = findView(form.get(), "musicInput/scaleScroll");
        IView* keys = findView(form.get(), "musicInput/KeyboardView");
        ASSERT_TRUE(bar && keys) << name;
        EXPECT_EQ(boundTo(form.get(), "musicInput/scaleScroll"), musicInput->getKeyboard().getScrollParam())
            << name;
        auto* control = dynamic_cast<ScrollBar*>(NativeView::from(bar)->getController());
        ASSERT_NE(control, nullptr) << name;
        // The point has different coordinates so that the answer tells the direction: 7 is the x
        // of a bar lying flat, while an upright one would give 3.
        EXPECT_EQ(control->along(Point(7, 3)), 7) << name << ": laid along the keys";
        const Rect barSize = bar->getSize();
        const Rect keySize = keys->getSize();
        // y grows downwards, so the bar ends at or before the line where the keys begin.
        EXPECT_LE(barSize.bottom, keySize.top) << name << ": the bar lies above the keys";
        EXPECT_EQ(barSize.left, keySize.left) << name;
        EXPECT_EQ(barSize.right, keySize.right) << name;
    }
    const IVisualStyle* keyboard = theme->getStyle("Keyboard");
    ASSERT_NE(keyboard, nullptr);
    // Both metrics default to 0 here, so a style that leaves one out fails.
    EXPECT_GT(keyboard->getMetric("scroll.section", 0), 0.0f);
    EXPECT_GT(keyboard->getMetric("embedded.scroll.delay", 0), 0.0f);
}

TEST_F(ShowTheme, ShowFormsPlayIntoTheMusicInput) {
    auto* input = new MusicInputComponent;
    // Added before any form is created, so that the names below "musicInput" can bind.
    root->addChild(input);
    // The key strip of both show pages: the wheels, the keys' scroll bar and the keys.
    for (const char* formName : {"Show/Transport", "Show/SongTransport"}) {
        ObjectRef<IView> form = adoptRef(theme->createView(formName, root->asUnknown()));
        ASSERT_TRUE(form) << formName;
        for (const char* name : {"pitchbend", "modulation", "scaleScroll"})
            EXPECT_EQ(boundTo(form.get(), ("musicInput/" + std::string(name)).c_str()),
                      input->findParameter(name))
                << formName << " " << name;
        EXPECT_NE(findView(form.get(), "musicInput/KeyboardView"), nullptr) << formName;
    }

    // The pad page: 4 by 4, pad 1 at the bottom left, pad 16 at the top right, and the pads' velocity.
    ObjectRef<IView> pads = adoptRef(theme->createView("Show/Pads", root->asUnknown()));
    ASSERT_TRUE(pads);
    EXPECT_EQ(boundTo(pads.get(), "musicInput/velocity"), input->findParameter("velocity"));
    // first keeps the place of pad 1 and previous that of the pad before, so each pad is checked
    // against the corner and against its neighbour.
    Rect first, previous;
    for (std::int32_t pad = 1; pad <= 16; ++pad) {
        const std::string name = "musicInput/padon" + std::to_string(pad);
        // The view's name is the path, while the component knows its parameter by the last part
        // only. Skipping the 11 characters of "musicInput/" turns "musicInput/padon6" into
        // "padon6".
        EXPECT_EQ(boundTo(pads.get(), name.c_str()), input->findParameter(name.c_str() + 11)) << name;
        IView* view = findView(pads.get(), name.c_str());
        // boundTo has already reported the missing view, so the loop just goes on with the next
        // pad.
        if (!view) continue;
        const Rect at = view->getSize();
        if (pad == 1) first = at;
        // Counts from 0: pad 6 gives column 5 % 4 = 1 and row 5 / 4 = 1, the second from the left
        // in the second row from the bottom.
        const std::int32_t column = (pad - 1) % 4, row = (pad - 1) / 4;
        EXPECT_EQ(at.left > first.left, column > 0) << name;
        // Rows go up the page while y goes down it, so a higher row has a smaller top. Pads 1 to 4
        // must not lie above pad 1.
        EXPECT_EQ(at.top<first.top, row> 0) << name;
        if (column > 0) EXPECT_EQ(at.top, previous.top) << name << " in the row of the one before";
        if (column > 0) EXPECT_GT(at.left, previous.left) << name << " right of the one before";
        previous = at;
    }
}

TEST_F(ShowTheme, MacroControlsShowAsTheHostPresentsThem) {
    Component* controls = show->findChildComponent(String("macrocontrols"));
    ASSERT_NE(controls, nullptr);
    // A host with fifteen buttons: the page offers no button for the sixteenth.
    Component* lastButton = controls->findChildComponent(String("bool-16"));
    ASSERT_NE(lastButton, nullptr);
    // Taken out before the form is created, so the form meets a host without this control from the
    // start. The reference handed back is released next.
    controls->removeChild(lastButton);
    lastButton->release();
    ObjectRef<IView> form = adoptRef(theme->createView("Show/MacroControls", root->asUnknown()));
    ASSERT_TRUE(form);
    // The expected parameter comes from the component itself, so the binding is checked against
    // the model and not against another view.
    const auto pilot = [controls](const std::string& control) {
        Component* child = controls->findChildComponent(String(control.c_str()));
        return child ? child->findParameter("pilot") : nullptr;
    };
    const auto slider = [](IView* view) { return unknown_cast<Slider>(getParameterControl(view)); };
    // For one value of the presentation parameter, the controls its area must offer, by name and
    // by kind.
    struct Case {
        std::int32_t presentation;
        std::vector<std::string> knobs, faders, buttons;
    };
    // Both ends are included: "float-" from 9 to 16 gives the eight names "float-9" to "float-16".
    const auto named = [](const char* prefix, std::int32_t from, std::int32_t to) {
        std::vector<std::string> names;
        for (std::int32_t i = from; i <= to; ++i)
            names.push_back(prefix + std::to_string(i));
        return names;
    };
    // The first presentation mixes eight of each kind, the next two show all sixteen floats as one
    // kind, and the last has the buttons only, up to 15 because the sixteenth was removed.
    const Case cases[] = {
        {0, named("float-", 1, 8), named("float-", 9, 16), named("bool-", 1, 8)},
        {1, named("float-", 1, 16), {}, {}},
        {2, {}, named("float-", 1, 16), {}},
        {3, {}, {}, named("bool-", 1, 15)},
    };
    for (const Case& c : cases) {
        // Switches the form that already exists, so the areas have to follow the parameter without
        // being created again.
        controls->findParameter("presentation")->setValue(Variant(c.presentation), false);
        for (std::int32_t p = 0; p < 4; ++p) {
            IView* area = findView(form.get(), ("presentation" + std::to_string(p)).c_str());
            ASSERT_NE(area, nullptr);
            // Checks all four areas each time, so one left visible from the case before is caught.
            EXPECT_EQ(area->isVisible(), p == c.presentation) << c.presentation;
        }
        // The search below starts in this area and not at the form, since a control such as
        // "float-1" has a view in more than one area.
        IView* area = findView(form.get(), ("presentation" + std::to_string(c.presentation)).c_str());
        std::int32_t shown = 0;
        for (const auto& [names, horizontal] : {std::pair{&c.knobs, true}, std::pair{&c.faders, false}})
            for (const std::string& name : *names) {
                IView* view = findView(area, ("show/macrocontrols/" + name + "/pilot").c_str());
                ASSERT_NE(view, nullptr) << c.presentation << " " << name;
                EXPECT_EQ(boundTo(area, ("show/macrocontrols/" + name + "/pilot").c_str()), pilot(name));
                ASSERT_NE(slider(view), nullptr) << name;
                const Rect size = view->getSize();
                // Knobs and faders are both sliders and differ in shape only: a knob is wider than
                // it is tall, a fader taller than it is wide.
                EXPECT_EQ(size.width() > size.height(), horizontal) << c.presentation << " " << name;
                ++shown;
            }
        for (const std::string& name : c.buttons) {
            IView* view = findView(area, ("show/macrocontrols/" + name + "/pilot").c_str());
            ASSERT_NE(view, nullptr) << c.presentation << " " << name;
            // Looks at the parent as well, since a visible button inside a hidden one would not be
            // seen.
            EXPECT_TRUE(view->isVisible() && (!view->getParent() || view->getParent()->isVisible())) << name;
            EXPECT_EQ(boundTo(area, ("show/macrocontrols/" + name + "/pilot").c_str()), pilot(name));
            ++shown;
        }
        // Presentation 0 adds up to 8 + 8 + 8 = 24, presentation 3 has the 15 buttons left, and
        // the other two have 16 sliders each.
        EXPECT_EQ(shown, c.presentation == 0 ? 24 : c.presentation == 3 ? 15 : 16);
    }
    IView* missing = findView(form.get(), "bool-16");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isVisible()) << "no button for a control the host does not have";
}

/** The colour at a point as 0xRRGGBB. */
std::uint32_t pixelAt(IBitmap* bitmap, std::int32_t x, std::int32_t y) {
    BitmapPixels pixels;
    // A bitmap without readable pixels, or a point past the right or bottom edge, gives 0, which
    // reads the same as black. Negative coordinates are not checked, so callers must pass 0 or
    // more.
    if (!ZorvGetBitmapPixels(bitmap, pixels) || x >= pixels.width || y >= pixels.height) return 0;
    // The stride is in bytes, so the row is found on the byte pointer before it is read as 32-bit
    // pixels.
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
    // Drops the top byte, so expected colours are written without alpha.
    return row[x] & 0xFFFFFF;
}

TEST_F(ShowTheme, DrawsTheTransportPage) {
    addSetList({showEntry(0, 10, "Opener"), showEntry(10, 20, "Ballad")});
    // Makes "Opener" the current item, which gives the title area something to draw.
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    auto* musicInput = new MusicInputComponent;
    ASSERT_TRUE(root->addChild(musicInput));
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 1024, 552), 1));
    ASSERT_TRUE(window);
    ObjectRef<IView> form = adoptRef(theme->createView("Show/Transport", root->asUnknown()));
    ASSERT_TRUE(form);
    // The key strip and its labels where the form places them, as the host client makes them (this root
    // hands no view paths on).
    for (const auto& [name, styleName] :
         {std::pair{"KeyboardView", "Keyboard"}, std::pair{"KeyboardDisplay", "Keyboard.Labels"}}) {
        IView* place = findView(form.get(), ("musicInput/" + std::string(name)).c_str());
        ASSERT_TRUE(place) << name;
        // The view is made at the size of the form's place for it, so it covers just the strip
        // that the layout set aside.
        ObjectRef<IView> made = adoptRef(musicInput->makeView(name, Variant(), place->getSize()));
        ASSERT_TRUE(made) << name;
        VariantData style;
        style.type = VariantData::kObject;
        style.object = reinterpret_cast<IScriptable*>(theme->getStyle(styleName));
        made->setProperty(kViewVisualStyle, style);
        form->addChild(made);
    }
    window->addChild(form);
    // Lets the GUI do its pending work before the window is turned into a picture.
    gui.runPass();
    ObjectRef<IBitmap> shown =
        adoptRef(backend->renderWindow(NativeView::from(window.get())->windowState()->id));
    ASSERT_TRUE(shown);
    // One point of the bare page serves as the background colour. In the title's area any pixel
    // that differs from it counts as drawn, so the check does not depend on the font.
    const std::uint32_t empty = pixelAt(shown.get(), 700, 90);
    std::int32_t inTitle = 0;
    for (std::int32_t y = 16; y < 52; ++y)
        for (std::int32_t x = 16; x < 616; ++x)
            if (pixelAt(shown.get(), x, y) != empty) ++inTitle;
    EXPECT_GT(inTitle, 0) << "the current item's title is drawn";
    EXPECT_EQ(pixelAt(shown.get(), 20, 180), 0x2A2D35u) << "the stop button in the page's panel colour";

    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    std::error_code ignored;
    // A folder that already exists is no error, and a real failure shows when the picture cannot
    // be written below.
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / "show-transport.png").string();
    EXPECT_TRUE(ZorvWritePngFile(shown.get(), path.c_str())) << path;
}

TEST_F(ShowTheme, SectionPadsLocateTheirSection) {
    addSetList({showEntry(0, 30, "Item")});
    // The host's colour word: ARGB, red in the second byte from the top.
    addSections(
        {showEntry(0, 10, "Intro", 0, 0xFF3060C0u), showEntry(10, 20, "Verse"), showEntry(20, 30, "Chorus")});
    setIndex(DAWShowTransport::kCurrentItemTag, 0);
    // The sections belong to the current item, so the item is chosen first and then its first
    // section.
    setIndex(DAWShowTransport::kCurrentSectionTag, 0);
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 1024, 552), 1));
    ASSERT_TRUE(window);
    ObjectRef<IView> form = adoptRef(theme->createView("Show/Transport", root->asUnknown()));
    ASSERT_TRUE(form);
    // The pads where the form places them, as the host client makes them: the view of the component
    // at the path.
    IView* place = findView(form.get(), "show/transport/SectionList/SectionPads");
    ASSERT_TRUE(place);
    auto* sections =
        dynamic_cast<DAWSectionList*>(root->lookupComponent(String("show/transport/SectionList")));
    // The path that the form uses and the set list's own getter must lead to the same object,
    // since the pads are made from the one and filled through the other.
    ASSERT_EQ(sections, setList()->getSectionList());
    ObjectRef<IView> pads = adoptRef(sections->makeView("SectionPads", Variant(), place->getSize()));
    ASSERT_TRUE(pads);
    VariantData style;
    style.type = VariantData::kObject;
    style.object = reinterpret_cast<IScriptable*>(theme->getStyle("Show.SectionPads"));
    pads->setProperty(kViewVisualStyle, style);
    form->addChild(pads);
    window->addChild(form);
    gui.runPass();

    auto* control = dynamic_cast<SectionPadsView*>(NativeView::from(pads.get())->getController());
    ASSERT_TRUE(control);
    // Three sections in the form's 320 x 180 block: one above the other, 60 pixels each.
    EXPECT_EQ(control->padAt(Point(10, 10)), 0);
    // The last point inside the block: 179 / 60 gives index 2, the third pad.
    EXPECT_EQ(control->padAt(Point(319, 179)), 2);
    // The right edge is not part of the pads, so x = 320 already gives -1.
    EXPECT_EQ(control->padAt(Point(320, 10)), -1);
    // A low view keeps them in one row.
    EXPECT_EQ(SectionPadsView::padBox(2, 3, Rect(0, 0, 300, 44)), Rect(200, 0, 300, 44));

    // y = 150 lies in the third pad (150 / 60 = 2). Pads count from 0 and the command from 1, so
    // it asks for section number 3.
    MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(100, 150), 1);
    EXPECT_TRUE(control->onMouseDown(press));
    // The second click of a double click sends its own command, the same section with
    // Immediately=1, after the one the first click has already sent.
    press.clickCount = 2;
    EXPECT_TRUE(control->onMouseDown(press));
    GestureEvent tap;
    // Touch takes the same path as the mouse. y = 90 is in the second pad, so a finished tap asks
    // for number 2, and a finished double tap asks for it immediately.
    tap.code = GestureEvent::kTap | GestureEvent::kEnd;
    tap.position = Point(100, 90);
    EXPECT_TRUE(control->onGesture(tap));
    tap.code = GestureEvent::kDoubleTap | GestureEvent::kEnd;
    EXPECT_TRUE(control->onGesture(tap));
    // The whole list is compared in order, so a command sent twice or by the wrong pad fails.
    EXPECT_EQ(commands.received, (std::vector<std::string>{
                                     "Arranger/Goto Section Number=3 Play=1",
                                     "Arranger/Goto Section Immediately=1 Number=3 Play=1",
                                     "Arranger/Goto Section Number=2 Play=1",
                                     "Arranger/Goto Section Immediately=1 Number=2 Play=1",
                                 }));

    // Each pad in its section's colour; the pictures of the page show them.
    ObjectRef<IBitmap> shown =
        adoptRef(backend->renderWindow(NativeView::from(window.get())->windowState()->id));
    ASSERT_TRUE(shown);
    const Rect at = pads->getSize();
    // 30 pixels down is the middle of the first pad, which is 60 high. The section's 0xFF3060C0 is
    // expected as 0x3060C0 because pixelAt drops the alpha byte.
    EXPECT_EQ(pixelAt(shown.get(), at.left + 100, at.top + 30), 0x3060C0u) << "the first section's colour";
    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / "show-section-pads.png").string();
    EXPECT_TRUE(ZorvWritePngFile(shown.get(), path.c_str())) << path;

    // In the smallest window the pads keep a row and the lyrics their band beside them.
    form->setSize(Rect(0, 0, 800, 432), kSizeAnnounce);
    // Reads the form's own place again after the resize, because that is the view the layout
    // moves.
    const Rect small = place->getSize();
    IView* lyrics = findView(form.get(), "ShowUI/Lyrics/LyricsDisplay");
    ASSERT_TRUE(lyrics);
    EXPECT_GE(small.height(), SectionPadsView::kPadHeight);
    // Strictly less, so a gap has to remain between the pads and the lyrics.
    EXPECT_LT(small.right, lyrics->getSize().left);
    EXPECT_EQ(lyrics->getSize().height(), small.height());
}

TEST_F(ShowTheme, DrawsTheKeyboardStyle) {
    // The "Keyboard" style's keys with a hovered, a pressed and a selected key; a C major scale shown in
    // rows; the drum rows; all written to screenshots/keyboard/ to be looked at.
    IVisualStyle* style = theme->getStyle("Keyboard");
    ASSERT_NE(style, nullptr);
    EXPECT_NE(style->getImage("whitekey"), nullptr);
    EXPECT_NE(style->getImage("blackkey"), nullptr);
    const std::filesystem::path folder = std::filesystem::path(TZ_SCREENSHOT_DIR) / "keyboard";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    auto scale = makeRef<PitchScale>(1);
    scale->setViewSize(720);
    // One semitone takes 30 pixels, so the 720 pixels of the view hold 24 of them, and the offset
    // of 1440 pixels starts them at pitch 1440 / 30 = 48.
    scale->setZoom(1.0 / 30.0);
    scale->setOffset(-1440); // pitches 48 to 72
    scale->setSelectionMode(1);
    // Three different keys inside the visible range, one for each state, so all three looks appear
    // side by side in the same picture.
    scale->setHilitePitch(62);
    scale->setKeyState(64, true);
    scale->setSelectedKey(67, false);
    auto list = makeRef<PitchInfoList>();
    const char* names[] = {"Kick", "Snare", "Hat"};
    for (std::int32_t i = 0; i < 3; ++i) {
        PitchInfo info;
        // An octave apart: 48, 60 and 72.
        info.pitch = 48 + 12 * i;
        info.name = String(names[i]);
        list->addPitchInfo(info);
    }
    auto cMajor = makeRef<MusicalScale>();
    // One bit for each semitone above the root: 0xAB5 has bits 0, 2, 4, 5, 7, 9 and 11 set, which
    // are the steps of a major scale.
    cMajor->setSemitones(0xAB5);
    cMajor->setShowScale(true);

    struct Picture {
        const char* file;
        std::int32_t height;
        std::function<void(IGraphicsPort&, const Rect&)> draw;
    };
    KeyboardScalePainter keys;
    keys.loadStyle(*style);
    // Copied after loadStyle, so it has the same style and differs in its row mode only.
    KeyboardScalePainter rows(keys);
    rows.rowMode = 1;
    DrumScalePainter drums;
    drums.loadStyle(*style);
    // All pictures draw from the one scale object. What a picture adds to it, the musical scale or
    // the pitch names, is taken off again in the same callback, or it would show in the pictures
    // after it.
    const Picture pictures[] = {
        {"keys.png", 150,
         [&](IGraphicsPort& port, const Rect& view) { keys.drawScale(*scale, view, port, view); }},
        {"scale-rows.png", 150,
         [&](IGraphicsPort& port, const Rect& view) {
             scale->setMusicalScale(cMajor.get());
             rows.drawScale(*scale, view, port, view);
             scale->setMusicalScale(nullptr);
         }},
        {"drums.png", 150,
         [&](IGraphicsPort& port, const Rect& view) {
             scale->setPitchInfo(list->asUnknown());
             drums.drawScale(*scale, view, port, view);
             scale->setPitchInfo(nullptr);
         }},
    };
    for (const Picture& picture : pictures) {
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(720, picture.height, kBitmapRGB24, 1.0f));
        ASSERT_TRUE(bitmap);
        ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort());
        picture.draw(*port, Rect(0, 0, 720, picture.height));
        // The port is let go before the pixels are read, so the drawing is finished by then.
        port.reset();
        std::set<std::uint32_t> colours;
        // Every third pixel in both directions is enough to tell a drawn picture from a blank one.
        // More than two colours are asked for, so plain keys in just two tones would not pass.
        for (std::int32_t y = 0; y < picture.height; y += 3)
            for (std::int32_t x = 0; x < 720; x += 3)
                colours.insert(pixelAt(bitmap.get(), x, y));
        EXPECT_GT(colours.size(), 2u) << picture.file << " is not blank";
        const std::string path = (folder / picture.file).string();
        EXPECT_TRUE(ZorvWritePngFile(bitmap.get(), path.c_str())) << path;
    }
    // The note labels under the same keys, in their window as the page shows them.
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 720, 24), 1));
    ASSERT_TRUE(window);
    // Uses the same scale as the keys, so the labels follow the same zoom and offset.
    ObjectRef<IView> labels = UserControl::make<NoteLabelView>(scale.get(), Rect(0, 0, 720, 24));
    ASSERT_TRUE(labels);
    VariantData labelStyle;
    labelStyle.type = VariantData::kObject;
    labelStyle.object = reinterpret_cast<IScriptable*>(theme->getStyle("Keyboard.Labels"));
    labels->setProperty(kViewVisualStyle, labelStyle);
    window->addChild(labels);
    gui.runPass();
    ObjectRef<IBitmap> strip =
        adoptRef(backend->renderWindow(NativeView::from(window.get())->windowState()->id));
    ASSERT_TRUE(strip);
    std::set<std::uint32_t> colours;
    // Reads every pixel here, since the lettering is thin and could slip between samples. A blank
    // strip has one colour, so a second one is enough.
    for (std::int32_t y = 0; y < 24; ++y)
        for (std::int32_t x = 0; x < 720; ++x)
            colours.insert(pixelAt(strip.get(), x, y));
    EXPECT_GT(colours.size(), 1u) << "labels.png is not blank";
    const std::string labelPath = (folder / "labels.png").string();
    EXPECT_TRUE(ZorvWritePngFile(strip.get(), labelPath.c_str())) << labelPath;
    // Prints where the pictures went, for whoever wants to look at them.
    std::printf("%s\n", folder.string().c_str());
}

} // namespace
} // namespace tz::test
