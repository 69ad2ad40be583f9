// What a user sees: one panel of level meters with their scales (mono, stereo, 5.1, 7.1 with names,
// K-system, loudness, one horizontal) at fixed levels and holds, written as PNG at 1x and 2x.
#include "audio/displays/meters/LevelMeterDisplay.h"
#include "audio/displays/meters/LevelMeterScale.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "framework/application/parameters/FloatParam.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build defines no folder; being relative, it is resolved against the working
// directory of the test run.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

using test::FakeNativeView;

// The control is a plain pointer taken from the view, so the view's reference is kept next to it
// for as long as it is used. The point is the offset in the panel.
struct Placed {
    ObjectRef<IView> view;
    UserControl* control;
    Point at;
};

// Draws real controls without a window. meter() makes a model, place() puts a display and perhaps
// a scale on fake views, and render() draws everything placed so far into a new bitmap, so it can
// be called again at another scale.
class MeterScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        registerMeterClasses();
        style = adoptRef(ZorvCreateVisualStyle("meters"));
        style->setColor("backcolor", Color(24, 24, 28, 255));
        style->setColor("scale.textcolor", Color(200, 200, 200, 255));
        style->setMetric("ticksize", 2);
        style->setMetric("peakhold.strokewidth", 2);
        style->setMetric("scalepadding.top", 4);
        style->setMetric("scalepadding.bottom", 4);
        style->setMetric("scalesize", 0); // the scales beside the meters print the labels
        // A second style is needed because the two kinds of control want different values for the
        // same key: scalesize is 0 for the meters and 24 for the scales.
        scaleLook = adoptRef(ZorvCreateVisualStyle("meterscale"));
        scaleLook->setColor("backcolor", Color(24, 24, 28, 255));
        scaleLook->setColor("scale.textcolor", Color(200, 200, 200, 255));
        scaleLook->setMetric("scalesize", 24);
    }

    // Puts the style in the view's property table, as a plain object pointer. The view must be a
    // FakeNativeView, since the cast is not checked. Without a given style the meters' own is
    // used.
    void giveStyle(IView* view, IVisualStyle* given = nullptr) {
        VariantData value;
        value.type = VariantData::kObject; // the test keeps the style alive
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(given ? given : style.get()));
        static_cast<FakeNativeView*>(view)->properties[kViewVisualStyle] = value;
    }

    /** A model with levels and holds for each of its channels. */
    ObjectRef<MeterDisplayModel> meter(std::uint32_t mask, std::int32_t flags, double level) {
        auto model = makeRef<MeterDisplayModel>();
        model->setFlags(flags);
        model->setChannelMask(mask);
        for (std::int32_t c = 0; c < model->getChannelCount(); ++c) {
            // The returned objects are not needed here; each row is asked for before a level is
            // written to it.
            for (std::int32_t row = 0; row < 3; ++row)
                model->getMeterObject(row, c);
            // Each channel sits 4 dB below the one before, so neighbouring strips differ in the
            // picture. With a level of -3, channel 5 gets -23 as its level, -20 as its hold and
            // -29 in row 2, all within the scale.
            model->setLevel(0, c, level - 4.0 * c);
            model->setLevel(1, c, level - 4.0 * c + 3);
            model->setLevel(2, c, level - 4.0 * c - 6);
        }
        // Keeps the model alive for the whole test, which is why callers may pass on the pointer
        // of a temporary reference.
        models.push_back(model);
        return model;
    }

    // The ASSERT lines leave only this function, not the test that called it, and what was placed
    // before stays in the list.
    void place(MeterDisplayModel* model, Rect size, Point at, bool withScale) {
        ObjectRef<IView> view = UserControl::make<LevelMeterDisplay>(size, model);
        ASSERT_NE(view, nullptr);
        giveStyle(view.get());
        // The unchecked casts hold because make was asked for exactly this class just above.
        auto* display =
            static_cast<LevelMeterDisplay*>(static_cast<FakeNativeView*>(view.get())->getController());
        placed.push_back({view, display, at});
        if (!withScale) return;
        // A control counts as vertical only when it is taller than wide; a square one would get
        // its scale below it.
        const bool vertical = size.height() > size.width();
        const Rect scaleSize = vertical ? Rect(0, 0, 24, size.height()) : Rect(0, 0, size.width(), 16);
        ObjectRef<IView> scaleView = UserControl::make<LevelMeterScale>(scaleSize, model);
        ASSERT_NE(scaleView, nullptr);
        giveStyle(scaleView.get(), scaleLook.get());
        auto* scale =
            static_cast<LevelMeterScale*>(static_cast<FakeNativeView*>(scaleView.get())->getController());
        // The scale follows the meter at a distance of 2. A meter 14 wide at x = 10 gets its scale
        // at x = 26.
        placed.push_back(
            {scaleView, scale,
             vertical ? Point(at.x + size.width() + 2, at.y) : Point(at.x, at.y + size.height() + 2)});
    }

    /** The panel drawn into a bitmap at the scale; written as a PNG. */
    ObjectRef<IBitmap> render(float scale) {
        auto panel = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapRGB24, scale));
        if (!panel) return nullptr;
        ObjectRef<IGraphicsPort> port = adoptRef(panel->createPort());
        port->fillRect(RectF(0, 0, kWidth, kHeight), Brush(Color(40, 40, 46, 255)));
        for (Placed& p : placed) {
            // The event carries the scale in thousandths, so 2.0 travels as 2000. It is sent
            // before anything is prepared or drawn, so that the control works at the scale of this
            // bitmap.
            ViewEvent changed(ViewEvent::kDisplayChanged);
            changed.value = static_cast<std::int64_t>(scale * 1000);
            p.control->onDisplayChanged(changed);
            // Displays and scales each have their own step to run before draw; the casts pick the
            // right one and give null for the other kind.
            if (auto* display = dynamic_cast<LevelMeterDisplay*>(p.control)) display->prepare();
            if (auto* meterScale = dynamic_cast<LevelMeterScale*>(p.control)) meterScale->render();
            // The translation adds to the port's current transform. Without the save and restore,
            // each control would also be shifted by the offsets of those before it.
            port->saveState();
            port->addTransform(
                Transform::translation(static_cast<float>(p.at.x), static_cast<float>(p.at.y)));
            ViewEvent draw;
            draw.port = port.get();
            draw.rect = p.view->getSize();
            p.control->draw(draw);
            port->restoreState();
        }
        // Lets go of the port before the bitmap is handed out to have its pixels read.
        port = nullptr;
        return panel;
    }

    // The panel has to hold everything placed in it. The rightmost scale ends at 470 + 24 + 2 + 24
    // = 520 and the horizontal meter at 226 + 20 = 246.
    static constexpr std::int32_t kWidth = 560;
    static constexpr std::int32_t kHeight = 260;
    test::FakeViewScope views;
    ObjectRef<IVisualStyle> style;
    ObjectRef<IVisualStyle> scaleLook;
    std::vector<ObjectRef<MeterDisplayModel>> models;
    // Declared last and so destroyed first: the views go while the models, the styles and the fake
    // view scope still exist.
    std::vector<Placed> placed;
};

TEST_F(MeterScreenshot, PanelOfMetersAtOneAndTwoTimes) {
    const std::int32_t levels = MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowPeakHold;
    place(meter(0x1, levels, -12).get(), Rect(0, 0, 14, 200), Point(10, 10), true);
    place(meter(0x3, levels | MeterDisplayModel::kShowRms, -6).get(), Rect(0, 0, 24, 200), Point(60, 10),
          true);
    place(meter(0x3F, levels, -3).get(), Rect(0, 0, 70, 200), Point(120, 10), true);
    place(meter(0x63F, levels, -9).get(), Rect(0, 0, 160, 220), Point(220, 10), true);
    auto kSystem = meter(0x3, levels | MeterDisplayModel::kKSystem, -18);
    place(kSystem.get(), Rect(0, 0, 24, 200), Point(410, 10), true);
    auto loud = meter(0x3, MeterDisplayModel::kShowLevel | MeterDisplayModel::kLoudness, -23);
    auto shortTerm = makeRef<FloatParam>();
    auto momentary = makeRef<FloatParam>();
    // Both get their range before their value. The locals outlive the two renders below, and the
    // model is given only their pointers.
    for (FloatParam* p : {shortTerm.get(), momentary.get()}) {
        p->setMin(Variant(-60.0));
        p->setMax(Variant(6.0));
    }
    shortTerm->setValue(Variant(-20.0), false);
    momentary->setValue(Variant(-14.0), false);
    loud->setLoudness(MeterDisplayModel::kShortTerm, shortTerm.get());
    loud->setLoudness(MeterDisplayModel::kMomentary, momentary.get());
    place(loud.get(), Rect(0, 0, 24, 200), Point(470, 10), true);
    // The horizontal meter ends at x = 210, short of the 7.1 meter at 220, which reaches down to y
    // = 230.
    place(meter(0x3, levels, -10).get(), Rect(0, 0, 200, 20), Point(10, 226), false);

    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    // A failure to make the folder is not reported here; it shows when the PNG can't be written.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (float scale : {1.0f, 2.0f}) {
        ObjectRef<IBitmap> panel = render(scale);
        ASSERT_NE(panel, nullptr);
        // Not blank: the lit strips put green and yellow pixels in the panel.
        bool green = false, warm = false;
        for (std::int32_t y = 0; y < panel->getPixelHeight(); y += 2)
            for (std::int32_t x = 0; x < panel->getPixelWidth(); x += 2) {
                const Color c = panel->getPixel(x, y);
                // Pure yellow and pure red both count as warm. The greys of the panel, the
                // backgrounds and the labels match neither test: their channels lie close together
                // and none is above 200.
                green |= c.green > 200 && c.red < 60;
                warm |= c.red > 200 && c.blue < 60;
            }
        EXPECT_TRUE(green) << scale;
        EXPECT_TRUE(warm) << scale;
        const std::string name = scale == 1.0f ? "level-meters@1x.png" : "level-meters@2x.png";
        const std::filesystem::path path = folder / name;
        EXPECT_TRUE(ZorvWritePngFile(panel.get(), path.string().c_str())) << path;
        EXPECT_GT(std::filesystem::file_size(path, ignored), 1000u) << path;
    }
    std::printf("level meter screenshots: %s\n", folder.string().c_str());
}

} // namespace
} // namespace tz
