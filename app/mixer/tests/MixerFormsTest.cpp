// The mixer's forms of the application theme: each builds with its controller, every control binds to the
// parameter its name gives, and the views the channel makes are there.
#include "app/mixer/ChannelColorView.h"
#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/testing/MixerTesting.h"
#include "audio/displays/meters/LevelMeterDisplay.h"
#include "audio/displays/meters/LevelMeterScale.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "framework/controls/stock/ImageCollection.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

// Builds the mixer's forms from the default theme on a headless GUI, with controllers taken from a
// host mixer tree, and checks them in three ways: by the parameter each named control holds, by
// the controller objects behind the views, and by pixels read from window shots. The fixture
// starts the GUI, loads the theme and then makes the tree, and takes them down in the opposite
// order. Tests change state as the host would through hostSets(), or as a user would by injecting
// taps and running a GUI pass. The application theme and the current icon category outlive a
// single test, so tests that set them put them back.
struct FormCase {
    const char* what;       // the form
    const char* controller; // its controller's path below the client root
    std::vector<std::string> bound;
    std::vector<std::string> made; // views the controller makes
};

void PrintTo(const FormCase& entry, std::ostream* out) { *out << entry.what; }

// The names in bound serve twice: as the view's name within the form and as the parameter's name
// looked up from the controller. A slash therefore belongs to the name, as in
// "ValueEdit/editValue". An empty made list means that no such views are checked for that form.
const FormCase kFormCases[] = {
    {"DAWClient/Mixer",
     "mixer",
     {"options/channelTypes", "options/channelViewMode", "showPanEffectEditor", "channel/channelScroll"},
     {"input", "channel", "sub", "main"}},
    {"DAWClient/DAWChannel",
     "mixer/channel/ch1",
     {"label", "pan", "mute", "solo", "monitor", "recordArmed", "volume", "ValueEdit/editValue",
      "ChannelIcon/icon", "ChannelIcon/ChannelIconPopup/open"},
     {"ChannelColorView", "PanEffectMicro", "MeterScale", "MeterDisplay"}},
    {"DAWClient/DAWInsertSlot",
     "mixer/channel/ch1/inserts/slot1",
     {"focus", "deviceName", "bypass", "show"},
     {}},
    {"DAWClient/DAWSendSlot", "mixer/channel/ch1/sends/slot1", {"focus", "port", "level", "bypass"}, {}},
    {"DAWClient/DAWCueMixSlot",
     "mixer/channel/ch1/cuemix/slot1",
     {"focus", "destination", "level", "mute"},
     {}},
    {"DAWClient/DAWZadavuFXSlot",
     "hardwaremixer/input/ch1/remotefx/slot1",
     {"focus", "deviceName", "show", "remove"},
     {}},
};

class MixerFormsFixture : public ::testing::Test {
protected:
    // The GUI has to be running before the theme loads. A failed load leaves theme null instead of
    // failing here, which is why the tests that build forms start with ASSERT_TRUE(theme).
    void SetUp() override {
        test::startMixerGui(gui, backend);
        theme = adoptRef(
            ZorvGetThemeManager().loadTheme("resource:///themes/default/mixer.xml", "default", nullptr));
        tree = std::make_unique<test::HostMixerTree>();
    }
    // Runs the set-up backwards: the tree goes first, then the theme is unloaded while the fixture
    // still holds its reference, and the GUI stops last. The null check covers a theme that never
    // loaded.
    void TearDown() override {
        tree.reset();
        if (theme) ZorvGetThemeManager().unloadTheme(theme.get());
        theme.reset();
        test::stopMixerGui();
    }

    static IView* find(IView* view, const std::string& name) { return test::findNamedView(view, name); }

    IGUI& gui = ZorvGetGUI();
    // The fixture keeps its own share of the backend so that tests can inject input into it and
    // take window shots from it after startMixerGui() has received it.
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<ITheme> theme;
    std::unique_ptr<test::HostMixerTree> tree;
};

// Adds the table's parameter to the common fixture, so the table test and the plain TEST_F tests
// have the same set-up without the latter needing a parameter.
class MixerFormsTable : public MixerFormsFixture, public ::testing::WithParamInterface<FormCase> {};

TEST_P(MixerFormsTable, BuildAndBindEveryControl) {
    const FormCase& entry = GetParam();
    ASSERT_TRUE(theme);
    UniversalComponent* controller = tree->at(entry.controller);
    ASSERT_NE(controller, nullptr);
    // The view comes back with a reference that the caller owns. adoptRef takes it over without
    // adding another, so the form is released when the test ends.
    ObjectRef<IView> form = adoptRef(theme->createView(entry.what, controller->asUnknown()));
    ASSERT_TRUE(form);
    for (const std::string& name : entry.bound) {
        IView* control = find(form.get(), name);
        ASSERT_NE(control, nullptr) << name;
        IParameterControl* face = getParameterControl(control);
        ASSERT_NE(face, nullptr) << name;
        IParameter* expected = findFormParameter(controller->asUnknown(), name.c_str());
        // Checked on its own because the comparison below would also hold if the control had no
        // parameter and the lookup found none: two nulls are equal.
        EXPECT_NE(expected, nullptr) << name;
        EXPECT_EQ(face->getParameter(), expected) << name;
    }
    for (const std::string& name : entry.made)
        EXPECT_NE(find(form.get(), name), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, MixerFormsTable, ::testing::ValuesIn(kFormCases), test::CaseName());

TEST_F(MixerFormsFixture, TheStripsIconButtonOpensTheIconPopup) {
    ASSERT_TRUE(theme);
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 600, 500), 1));
    ObjectRef<IView> strip =
        adoptRef(theme->createView("DAWClient/DAWChannel", tree->at("mixer/channel/ch1")->asUnknown()));
    ASSERT_TRUE(window && strip && window->addChild(strip.get()));
    // Injected events are addressed to a window by this id, so the test reads it from the native
    // window before building any input.
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    // The current category is shared by everything that uses the icon cache. Starting from "All"
    // fixes what the popup shows first and ensures that "Brass" at the end can only come from the
    // tap; the same value is put back afterwards.
    ChannelIconCache::currentCategory() = String(ChannelIconCache::kAll);
    RootComponent::instance().setTheme(theme.get()); // the popup's form is the application theme's
    gui.runPass();

    // A tap on the icon opens the popup at the pointer; a tap on its category list's second row (the
    // first category, below "All") chooses it. The popup's run takes the queued input, then closes.
    const Point icon(80, 16);
    // Works out to (108, 51), which is 28 to the right of the icon tap and 35 below it. It is
    // measured from the tap because the popup opens at the pointer, so moving the icon point moves
    // this one too.
    const Point category(icon.x + 8 + 20, icon.y + 8 + 18 + 9);
    for (const Point at : {icon, category}) {
        backend->inject(test::pressAt(id, at));
        backend->inject(test::releaseAt(id, at));
    }
    gui.runPass();
    EXPECT_EQ(ChannelIconCache::currentCategory().toUTF8(), "Brass");
    ChannelIconCache::currentCategory() = String(ChannelIconCache::kAll);
    // Cleared before TearDown unloads the theme, so that the root component is not left pointing
    // at it.
    RootComponent::instance().setTheme(nullptr);
}

TEST_F(MixerFormsFixture, FolderItemViewsUseTheSlotForm) {
    ASSERT_TRUE(theme);
    RootComponent::instance().setTheme(theme.get());
    auto* folder = tree->at<DAWDeviceFolder>("mixer/channel/ch1/sends");
    auto* send = tree->at<DAWDeviceSlot>("mixer/channel/ch1/sends/slot2");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(send, nullptr);
    Variant data;
    // The item's data is the slot itself, passed as its scripting interface; the cast picks that
    // base explicitly before the variant stores it.
    data.setObject(static_cast<IScriptable*>(send));
    ObjectRef<IView> item = adoptRef(folder->makeView("sendsItem", data, Rect(0, 0, 96, 24)));
    ASSERT_TRUE(item);
    IView* level = find(item.get(), "level");
    ASSERT_NE(level, nullptr);
    // Bound to the parameter of slot2, the object in the data, which shows that the item view
    // takes the slot as its controller and not the folder that made it.
    EXPECT_EQ(getParameterControl(level)->getParameter(), send->findParameter("level"));
    // The folder answers to "sendsItem" for its items; its bare name "sends" makes no view, even
    // with the same data.
    EXPECT_EQ(folder->makeView("sends", data, Rect()), nullptr);
    RootComponent::instance().setTheme(nullptr);
}

TEST_F(MixerFormsFixture, ColourViewFollowsTheColorizeOption) {
    DAWChannel* ch1 = tree->channel("mixer/channel/ch1");
    ObjectRef<IView> view = adoptRef(ch1->makeView("ChannelColorView", Variant(), Rect(0, 0, 96, 24)));
    ASSERT_TRUE(view);
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
    ASSERT_TRUE(host);
    // Two steps: unknown_cast reaches the ColorizedView base from the controller interface, then
    // dynamic_cast narrows it to the concrete view. If either step fails the result is null, which
    // the next line catches.
    auto* control = dynamic_cast<ChannelColorView*>(unknown_cast<ColorizedView>(host->getController()));
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->isColorizing());
    tree->hostSets("options", 0, Variant(1));
    // This view was never added to a window, so the test asks for the refresh itself. The test of
    // attached views below covers refreshes that come from the option change.
    control->refresh();
    EXPECT_TRUE(control->isColorizing());
    tree->hostSets("options", 0, Variant(0));
    control->refresh();
    EXPECT_FALSE(control->isColorizing());
}

/** A colourised view that counts its refreshes. */
class CountingColorView : public ColorizedView {
public:
    explicit CountingColorView(const Rect& size) : ColorizedView(size) {}
    // Replaces the refresh instead of extending it, so the counter equals the number of calls
    // received and nothing is recoloured.
    void refresh() override { ++refreshes; }
    std::int32_t refreshes = 0;
};

TEST_F(MixerFormsFixture, ColorizeChangeRefreshesEveryAttachedView) {
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 100, 100), 1));
    ASSERT_TRUE(window);
    // A plain pointer used only to read the counter. The reference that the test holds is the one
    // to the view, and the counter is not read after that view is removed from the window.
    auto* counting = new CountingColorView(Rect(0, 0, 10, 10));
    ObjectRef<IView> view = adoptRef(counting->getView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(window->addChild(view.get()));
    // Attaching must not refresh by itself, or the counts below would be off by one. From here
    // they run 0, then 1 when the option turns on, still 1 for the repeated value and for the
    // other option, and 2 when it turns off.
    ASSERT_EQ(counting->refreshes, 0);
    tree->hostSets("options", 0, Variant(1));
    EXPECT_EQ(counting->refreshes, 1);
    tree->hostSets("options", 0, Variant(1)); // no change
    EXPECT_EQ(counting->refreshes, 1);
    tree->hostSets("options", 1, Variant(2)); // another option
    EXPECT_EQ(counting->refreshes, 1);
    tree->hostSets("options", 0, Variant(0));
    EXPECT_EQ(counting->refreshes, 2);
    window->removeChild(view.get());
}

// The host's colour words are ARGB: the strip's colour band shows red, green and blue in the word's order,
// recoloured by the skin but with its hue. Each colour's three bytes differ, so a swap of any two shows.
TEST_F(MixerFormsFixture, StripColourBandShowsTheHostColour) {
    ASSERT_TRUE(theme);
    tree->hostSets("options", 0, Variant(1)); // colourised channels
    DAWChannel* ch2 = tree->channel("mixer/channel/ch2");
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 96, 480), 1));
    ASSERT_TRUE(window);
    ObjectRef<IView> strip = adoptRef(theme->createView("DAWClient/DAWChannel", ch2->asUnknown()));
    ASSERT_TRUE(strip);
    ASSERT_TRUE(window->addChild(strip.get()));
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    struct Case {
        const char* name;
        std::uint32_t argb;
    };
    const Case cases[] = {{"mixer-strip-olive.png", 0xFF8A7930u},
                          {"mixer-strip-teal.png", 0xFF2F7787u},
                          {"mixer-strip-green.png", 0xFF4B831Fu}};
    // The three words have different channel orders. Olive has red 138, green 121, blue 48, so red
    // > green > blue; teal has 47, 119, 135, the reverse; green has 75, 131, 31, with green
    // highest and blue lowest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Widened to 64 bits before it goes into the variant, so the word stays positive although
        // its top bit is set by the 0xFF alpha.
        tree->hostSets("mixer/channel/ch2", DAWChannel::kColorTag, Variant(std::int64_t{c.argb}));
        test::HostMixerTree::deliver();
        ObjectRef<IBitmap> shown = test::shootWindow(gui, *backend, id, c.name);
        BitmapPixels pixels;
        ASSERT_TRUE(shown && ZorvGetBitmapPixels(shown.get(), pixels));
        // The stride counts bytes, so the row offset is added to the byte pointer before the cast
        // to 32-bit pixels. This is the fourth row from the top.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + 3 * pixels.stride);
        const std::uint32_t pixel = row[48]; // the middle of the colour band, native 0xAARRGGBB
        // Compares only which channel is larger, since the skin changes the values. For the green
        // case the result is {false, true, true}; with red and blue swapped it would be {false,
        // true, false}.
        const auto order = [](std::uint32_t word) {
            const int red = (word >> 16) & 0xFF, green = (word >> 8) & 0xFF, blue = word & 0xFF;
            return std::vector<bool>{red > green, green > blue, red > blue};
        };
        EXPECT_EQ(order(pixel), order(c.argb)) << std::hex << "shown " << pixel << " for " << c.argb;
    }
}

// The scale beside the meter has its labels on the strip's colour, readable (contrast at least 4.5:1), and
// the meter draws no second scale of labels: a silent meter shows only its ground and its tick lines.
TEST_F(MixerFormsFixture, OneReadableScalePerMeter) {
    ASSERT_TRUE(theme);
    DAWChannel* ch1 = tree->channel("mixer/channel/ch1");
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 96, 480), 1));
    ASSERT_TRUE(window);
    ObjectRef<IView> strip = adoptRef(theme->createView("DAWClient/DAWChannel", ch1->asUnknown()));
    ASSERT_TRUE(strip);
    ASSERT_TRUE(window->addChild(strip.get()));
    IView* scaleView = find(strip.get(), "MeterScale");
    IView* meterView = find(strip.get(), "MeterDisplay");
    ASSERT_TRUE(scaleView && meterView);
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    ObjectRef<IBitmap> shown = test::shootWindow(gui, *backend, id, "mixer-strip-scale.png");
    BitmapPixels pixels;
    ASSERT_TRUE(shown && ZorvGetBitmapPixels(shown.get(), pixels));
    // The alpha byte is masked off so that pixels compare by colour alone.
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride)[x] & 0xFFFFFF;
    };
    // Relative luminance as WCAG defines it: each sRGB channel is made linear and then weighted.
    // The loop starts at the lowest byte, which is blue, so the weights must stay in the order
    // blue, green, red.
    const auto luminance = [](std::uint32_t rgb) {
        double sum = 0;
        const double weights[] = {0.0722, 0.7152, 0.2126}; // blue, green, red
        for (int i = 0; i < 3; ++i) {
            const double c = ((rgb >> (8 * i)) & 0xFF) / 255.0;
            sum += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    // The WCAG contrast ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05).
    // The lighter colour goes on top, so the order of the arguments does not matter.
    const auto contrast = [&](std::uint32_t a, std::uint32_t b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };

    const Rect scale = scaleView->getSize();
    // One pixel near the lower left corner stands for the ground colour, so it has to lie clear of
    // the labels and lines.
    const std::uint32_t ground = at(scale.left + 1, scale.bottom - 2);
    // Starts at 1, the lowest possible ratio. The maximum is used because the smoothed edges of
    // glyphs blend into the ground and have less contrast than the strokes themselves.
    double best = 1;
    for (std::int32_t y = scale.top; y < scale.bottom; ++y)
        for (std::int32_t x = scale.left; x < scale.right; ++x)
            best = std::max(best, contrast(at(x, y), ground));
    EXPECT_GE(best, 4.5) << "the labels' strongest pixels against the ground";

    const Rect meter = meterView->getSize();
    // Collects the distinct colours over the whole meter. Label text would bring in further
    // shades, so a count of at most two rules it out.
    std::set<std::uint32_t> colours;
    for (std::int32_t y = meter.top; y < meter.bottom; ++y)
        for (std::int32_t x = meter.left; x < meter.right; ++x)
            colours.insert(at(x, y));
    EXPECT_LE(colours.size(), 2u) << "ground and ticks only, no label text";
}

TEST_F(MixerFormsFixture, StripsOfOneLookShareTheirMeterImages) {
    ASSERT_TRUE(theme);
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 192, 480), 1));
    ASSERT_TRUE(window);
    std::vector<ObjectRef<IView>> strips;
    for (const char* path : {"mixer/channel/ch1", "mixer/channel/ch2"}) {
        // Both strips get the same type before their views are built, because the type affects the
        // meter's range and sharing is only expected between meters of one look.
        tree->hostSets(path, DAWChannel::kTypeTag, Variant(String("AudioTrack")));
        strips.push_back(
            adoptRef(theme->createView("DAWClient/DAWChannel", tree->channel(path)->asUnknown())));
        ASSERT_TRUE(strips.back());
        ASSERT_TRUE(window->addChild(strips.back().get()));
    }
    // Gives null for a name that the strip lacks, so a missing view is reported by the assertion
    // on the four casts and not by a crash here.
    const auto control = [&](std::size_t strip, const char* name) -> IViewController* {
        IView* view = find(strips[strip].get(), name);
        return view ? NativeView::from(view)->getController() : nullptr;
    };
    auto* firstMeter = unknown_cast<LevelMeterDisplay>(control(0, "MeterDisplay"));
    auto* secondMeter = unknown_cast<LevelMeterDisplay>(control(1, "MeterDisplay"));
    auto* firstScale = unknown_cast<LevelMeterScale>(control(0, "MeterScale"));
    auto* secondScale = unknown_cast<LevelMeterScale>(control(1, "MeterScale"));
    ASSERT_TRUE(firstMeter && secondMeter && firstScale && secondScale);
    // Needed before the comparison: two meters with no image at all would also compare equal. The
    // scale images are checked the same way.
    ASSERT_NE(firstMeter->getStripImage(), nullptr);
    EXPECT_EQ(firstMeter->getStripImage(), secondMeter->getStripImage());
    EXPECT_EQ(firstMeter->getBackgroundImage(), secondMeter->getBackgroundImage());
    ASSERT_NE(firstScale->getImage(), nullptr);
    EXPECT_EQ(firstScale->getImage(), secondScale->getImage());
}

TEST_F(MixerFormsFixture, StripDrawsLitMeters) {
    ASSERT_TRUE(theme);
    DAWChannel* ch1 = tree->channel("mixer/channel/ch1");
    tree->hostSets("mixer/channel/ch1", DAWChannel::kTypeTag, Variant(String("AudioOutput")));
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 96, 480), 1));
    ASSERT_TRUE(window);
    ObjectRef<IView> strip = adoptRef(theme->createView("DAWClient/DAWChannel", ch1->asUnknown()));
    ASSERT_TRUE(strip);
    ASSERT_TRUE(window->addChild(strip.get()));
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    const auto shoot = [&](const char* name) { return test::shootWindow(gui, *backend, id, name); };
    // Coordinates outside the bitmap, or a missing bitmap, read as 0. A point outside both shots
    // therefore counts as unchanged and cannot make the test pass.
    const auto pixel = [](IBitmap* bitmap, std::int32_t x, std::int32_t y) -> std::uint32_t {
        BitmapPixels pixels;
        if (!bitmap || !ZorvGetBitmapPixels(bitmap, pixels) || x >= pixels.width || y >= pixels.height)
            return 0;
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
        return row[x] & 0xFFFFFF;
    };
    ObjectRef<IBitmap> silent = shoot("mixer-strip-silent.png");
    MeterDisplayModel& meters = ch1->getMeterModel();
    for (std::int32_t channel = 0; channel < 2; ++channel) {
        meters.setLevel(0, channel, -3.0);
        meters.setLevel(1, channel, -1.0);
    }
    // Order matters: all levels are set first, then the model's changes are flushed, then the
    // channel has its idle call, and only then is the second shot taken.
    meters.flushChanges();
    ch1->onIdle();
    ObjectRef<IBitmap> lit = shoot("mixer-strip-lit.png");
    // Near the bottom of the meter (x 60..88, y 158..432) the lit strips differ from the silent ones.
    std::int32_t changed = 0;
    // Samples 10 rows by 12 columns, 120 points in all, between the meter's edges. One differing
    // point is enough, so the test does not depend on the exact colours of the skin.
    for (std::int32_t y = 380; y < 430; y += 5)
        for (std::int32_t x = 62; x < 86; x += 2)
            changed += pixel(silent.get(), x, y) != pixel(lit.get(), x, y);
    EXPECT_GT(changed, 0);
}

TEST_F(MixerFormsFixture, TheIconPopupShowsTheIconsAsAGridOfTiles) {
    ASSERT_TRUE(theme);
    auto* icons = unknown_cast<ChannelIconSelector>(
        tree->at("mixer/channel/ch1")->findChildComponent(String("ChannelIcon"))->asUnknown());
    ASSERT_NE(icons, nullptr);
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 420, 320), 1));
    ObjectRef<IView> popup = adoptRef(theme->createView("ChannelIconPopup", icons->asUnknown()));
    ASSERT_TRUE(window && popup && window->addChild(popup.get()));
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    ListView* list = nullptr;
    // Looks through the popup's direct children only and stops once the list is found. A child
    // with the right name but another kind of controller leaves list null, and the assertion below
    // reports it.
    for (std::int32_t n = 0; n < popup->countChildren() && !list; ++n)
        if (View::getName(popup->getChild(n)) == String("iconList"))
            if (auto host = adoptRef(tz::queryInterface<IViewControllerHost>(popup->getChild(n))))
                list = unknown_cast<ListView>(host->getController());
    ASSERT_NE(list, nullptr);
    // The skin's tiles of 80 x 80: three side by side in the list 256 wide.
    EXPECT_EQ(list->tilesPerLine(), 3);
    Rect second;
    ASSERT_TRUE(list->getRowRect(second, ItemIndex::row(1)));
    // The second item lies to the right of the first, not below it, which is what tells the tile
    // grid from a plain list of rows.
    EXPECT_EQ(second, Rect(80, 0, 160, 80));
    // The first tile's picture (the list starts at (156, 8)), shown with its icon and without it.
    const auto picture = [&](const char* name) {
        ObjectRef<IBitmap> shown = test::shootWindow(gui, *backend, id, name);
        std::vector<std::uint32_t> cell;
        BitmapPixels pixels;
        if (!shown || !ZorvGetBitmapPixels(shown.get(), pixels)) return cell;
        // Covers 76 x 60 pixels inside the first tile, which spans x 156 to 236 and y 8 to 88. The
        // margin leaves out the tile's edges and the bottom strip.
        for (std::int32_t y = 10; y < 70; ++y)
            for (std::int32_t x = 158; x < 234; ++x)
                cell.push_back(reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride)[x]);
        return cell;
    };
    const std::vector<std::uint32_t> withIcon = picture("mixer-icon-popup.png");
    ListViewItem* first = icons->getIconList()->itemAt(0);
    ASSERT_NE(first, nullptr);
    // Holds the image while the item has none, so that the same image can be put back afterwards.
    // The category lookups below identify each item by its icon, so the first item must have it
    // again by then.
    const ObjectRef<IImage> firstIcon(first->getIcon());
    first->setIcon(nullptr);
    // Marks the whole popup for redrawing, so that the second shot does not show the tile as it
    // was drawn with its icon.
    popup->invalidate(Rect(0, 0, 420, 320));
    const std::vector<std::uint32_t> without = picture("mixer-icon-popup-no-first-icon.png");
    first->setIcon(firstIcon.get());
    ASSERT_FALSE(withIcon.empty());
    EXPECT_NE(withIcon, without) << "the tile shows the icon above its name";

    // The user taps a tile of the grid ("All") whose icon another category lists at another place; the
    // icon chosen stays selected in the grid when that category is shown, where it is now, not where the
    // tap was.
    ChannelIconList* iconList = icons->getIconList();
    const IImageCollection* collection = ChannelIconCache::get();
    ASSERT_NE(collection, nullptr);
    // Goes from the row's icon to its index in the collection and from there to the category. It
    // reads the list as it stands, so it gives rows of "All" only until another category is
    // chosen.
    const auto categoryOf = [&](std::int64_t row) {
        return collection->getCategory(collection->indexOfImage(iconList->itemAt(row)->getIcon()));
    };
    // A category lists its icons in the order of "All": the place of an icon there is the count of its
    // category's icons before it.
    const auto placeInCategory = [&](std::int64_t row) {
        std::int64_t place = 0;
        for (std::int64_t before = 0; before < row; ++before)
            place += categoryOf(before) == categoryOf(row) ? 1 : 0;
        return place;
    };
    std::int64_t tapped = -1;
    // Row 0 is left out because its place is 0 in any category. Rows 1 to 5 are the rest of the
    // first two lines of three tiles, and the first that would move is taken; -1 remains if none
    // would.
    for (std::int64_t row = 1; row < 6 && row < iconList->countItems() && tapped < 0; ++row)
        if (placeInCategory(row) != row) tapped = row;
    ASSERT_GE(tapped, 0) << "a tile of the first two lines at another place in its category";
    // Title and category are saved now because choosing a category refills the list, after which
    // the same row number means another icon.
    const String chosen = iconList->itemAt(tapped)->getTitle();
    const String category = categoryOf(tapped);
    Rect tile;
    ASSERT_TRUE(list->getRowRect(tile, ItemIndex::row(tapped)));
    // Row rectangles are relative to the list, so its origin (156, 8) is added to the tile's
    // centre. For row 1, with the tile (80, 0, 160, 80), the tap goes to (276, 48).
    const Point at(156 + (tile.left + tile.right) / 2, 8 + (tile.top + tile.bottom) / 2);
    backend->inject(test::pressAt(id, at));
    backend->inject(test::releaseAt(id, at));
    gui.runPass();
    // Proves that the tap landed on the intended tile before the category changes, so a later
    // failure points at the move of the selection.
    ASSERT_TRUE(list->isSelected(ItemIndex::row(tapped)));
    ChannelCategoryList* categories = icons->getCategoryList();
    for (std::int32_t n = 0; n < categories->countItems(); ++n) {
        if (categories->itemAt(n)->getTitle() == category) {
            ASSERT_TRUE(categories->chooseRow(n));
        }
    }
    // Finds the icon's new row by its title, since its old row number no longer applies. It stays
    // -1 if the category does not list the icon.
    std::int64_t shown = -1;
    for (std::int32_t n = 0; n < iconList->countItems(); ++n)
        if (iconList->itemAt(n)->getTitle() == chosen) shown = n;
    ASSERT_GE(shown, 0);
    // Guards the two checks that follow: if the icon had kept its row, they would demand that one
    // row be both selected and not selected.
    ASSERT_NE(shown, tapped) << "the category lists it elsewhere";
    EXPECT_TRUE(list->isSelected(ItemIndex::row(shown)));
    EXPECT_FALSE(list->isSelected(ItemIndex::row(tapped))) << "the tap's place is another icon now";
}

} // namespace
} // namespace tz
