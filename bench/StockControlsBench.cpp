// 512 sliders on "fadercurve" parameters in one window, every parameter changed, then one pass of the run
// loop (the changes reach the sliders, which invalidate; the window draws what became invalid; the back end
// presents nothing), against
// cairo drawing the same sliders directly from the same parameters' control positions: per slider a clip
// and translation, the back, the filled part and the thumb. The values change outside the timed part on
// both sides. Both sides run interleaved in this process (the GUI cannot be forked), the heap settled before
// each (bench/BenchSupport.h); prints medians of the thread's CPU time per pass and their ratio.
//
//   stock_controls_bench [--reps N]     measured passes per side (30), after one warm-up each
#include "audio/displays/curves/DisplayCurves.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace tz;

constexpr int kSliders = 512;
constexpr int kColumns = 64;
constexpr int kWidth = 20, kHeight = 120, kGap = 4;
constexpr int kWindowWidth = kColumns * (kWidth + kGap);
constexpr int kWindowHeight = (kSliders / kColumns) * (kHeight + kGap);
constexpr double kThumb = 6; // as the slider draws it

/** The headless back end without its copy of presented pixels (a pixel at a time, for tests to read back):
    the reference draws into a surface and presents nothing either. */
class DrawOnlyBackend : public HeadlessBackend {
public:
    void present(WindowId, IBitmap&, const Rect&) override {}
};

Point originOf(int index) {
    return Point((index % kColumns) * (kWidth + kGap), (index / kColumns) * (kHeight + kGap));
}

/** Every parameter to a new value; round r gives each slider its own value, different from round r - 1. */
void changeAll(const std::vector<ObjectRef<IParameter>>& parameters, int round) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const double value = std::fmod(0.013 * static_cast<double>(i) + 0.37 * round, 1.0);
        parameters[i]->setNormalized(static_cast<float>(value), false);
    }
}

void setSource(cairo_t* cr, int r, int g, int b) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, 1);
}

/** What the slider draws, made directly. */
void drawDirect(cairo_t* cr, const std::vector<ObjectRef<IParameter>>& parameters) {
    const double length = kHeight - kThumb, half = kThumb / 2;
    for (int i = 0; i < kSliders; ++i) {
        const Point origin = originOf(i);
        double position = getControlPosition(parameters[static_cast<std::size_t>(i)].get());
        position = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
        cairo_save(cr);
        cairo_translate(cr, origin.x, origin.y);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_clip(cr);
        setSource(cr, 40, 40, 46);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        const double high = position * length + half, low = half;
        if (high > low) {
            setSource(cr, 86, 140, 220);
            cairo_rectangle(cr, 0, kHeight - high, kWidth, high - low);
            cairo_fill(cr);
        }
        setSource(cr, 236, 236, 240);
        cairo_rectangle(cr, 0, kHeight - high - half, kWidth, kThumb);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_surface_flush(cairo_get_target(cr));
}

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));

    registerDisplayFormatsAndCurves(); // what start-up does
    registerStockControls();
    auto backend = std::make_shared<DrawOnlyBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);

    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, kWindowWidth, kWindowHeight), 1));
    std::vector<ObjectRef<IParameter>> parameters;
    for (int i = 0; i < kSliders; ++i) {
        auto parameter = makeRef<FloatParam>(MutableCString("volume"));
        parameter->setMin(Variant(0.0));
        parameter->setMax(Variant(1.0));
        ObjectRef<IParamCurve> curve = adoptRef(ParamCurveRegistry::instance().createCurve("fadercurve"));
        if (!curve) {
            std::fprintf(stderr, "no \"fadercurve\" curve\n");
            return 1;
        }
        parameter->setCurve(curve.get());
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(Slider::kClassID, IView::iid, &out) != kResultOk) {
            std::fprintf(stderr, "no slider\n");
            return 1;
        }
        ObjectRef<IView> slider = adoptRef(static_cast<IView*>(out));
        const Point origin = originOf(i);
        slider->setSize(Rect(origin.x, origin.y, origin.x + kWidth, origin.y + kHeight), 0);
        getParameterControl(slider.get())->setParameter(parameter.get());
        window->addChild(slider.get());
        parameters.push_back(parameter);
    }
    gui.runPass(); // the first drawing of the whole window

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWindowWidth, kWindowHeight);
    cairo_t* cr = cairo_create(surface);

    int round = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back(
        {"512 fader sliders changed, one pass", [&] { gui.runPass(); }, [&] { drawDirect(cr, parameters); }});
    // Each side's work starts from freshly changed values, changed outside the timed part.
    const auto changed = [&](std::function<void()> work) {
        return [&parameters, &round, work] {
            changeAll(parameters, ++round);
            bench::settleHeap();
            const double start = bench::cpuSeconds();
            work();
            return bench::cpuSeconds() - start;
        };
    };
    const auto ours = changed(rows[0].ours);
    const auto reference = changed(rows[0].reference);
    ours();
    reference();
    for (int r = 0; r < reps; ++r) {
        if (r % 2) {
            rows[0].referenceTimes.push_back(reference());
            rows[0].oursTimes.push_back(ours());
        } else {
            rows[0].oursTimes.push_back(ours());
            rows[0].referenceTimes.push_back(reference());
        }
    }
    bench::printPairedRows(rows, 40);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    window = nullptr;
    gui.terminate();
    return 0;
}
