// Costs of the level meters, each timed in the same run against a plain floor: 512 strips given two
// levels each with setLevel and one flushChanges per strip, against plain float writes with one callback
// per strip (goal: at most 3x); 64 stereo displays redrawn after a value change into one surface through
// drawMeters, against the same copies made with cairo directly (goal: at most 1.5x).
#include "audio/displays/curves/DisplayCurves.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterDrawing.h"
#include "audio/displays/meters/MeterImages.h"
#include "audio/displays/meters/MeterLayout.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tz;

namespace {

// The first row alone uses this count. The drawing row has its own 64 displays and models.
constexpr int kStrips = 512;
// Tied to the channel mask 0x3 given to the models below: one set bit per channel. Change both
// together, or the loops would address channels the mask leaves out.
constexpr int kChannels = 2;

// One instance is added to all 512 strip models, so the count is a total over strips and runs. The
// models of the drawing row have no listener and add nothing.
struct CountingListener final : IMeterListener {
    std::int64_t calls = 0;
    void meterModelChanged(std::int32_t) override { ++calls; }
    virtual ~CountingListener() = default;
};

/** The floor: what the meter values would cost as plain floats with one callback per strip. */
struct PlainStrip {
    // Starts at 0, which levelOf never returns (its range is -50 to -1), so a strip's first run
    // counts as a change.
    float values[kChannels] = {};
    // Called without a null check, so main has to set it on each strip before the rows run.
    void (*changed)(std::int64_t&) = nullptr;
};

// Reached through a function pointer, so the floor also pays for an indirect call, as the listener
// does for its virtual one.
void countCall(std::int64_t& calls) { ++calls; }

/** A level for strip s, channel c in round r: every round changes every value. */
double levelOf(int s, int c, int r) { return -50.0 + static_cast<double>((s * 7 + c * 3 + r) % 50); }

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    const char* only = nullptr;
    // An option that comes last, without its value, is ignored, as is an unknown one. A --reps
    // value that is not a number, zero or negative ends up as 1.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            only = argv[++i];

    registerDisplayFormatsAndCurves(); // what start-up does
    registerMeterClasses();

    CountingListener listener;
    std::vector<ObjectRef<MeterDisplayModel>> models;
    for (int s = 0; s < kStrips; ++s) {
        auto model = makeRef<MeterDisplayModel>();
        model->setChannelMask(0x3);
        // Checked before anything is timed: without a level parameter for each channel the program
        // stops instead of printing a meaningless ratio.
        for (int c = 0; c < kChannels; ++c)
            if (!model->getMeterObject(0, c)) {
                std::fprintf(stderr, "no meter parameter\n");
                return 1;
            }
        model->addListener(&listener);
        models.push_back(model);
    }
    std::vector<PlainStrip> plain(kStrips);
    for (PlainStrip& strip : plain)
        strip.changed = &countCall;
    std::int64_t plainCalls = 0;

    // Shared by both sides of the first row, and advanced by each run of either. Levels repeat
    // every 50 rounds, so a side sees new values unless a multiple of 50 rounds passed since its
    // last run. Strip 1, channel 1 gets -39 in round 1 and -38 in round 2.
    int round = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"512 stereo strips: setLevel x2 + flush",
                    [&] {
                        ++round;
                        for (int s = 0; s < kStrips; ++s) {
                            MeterDisplayModel& model = *models[static_cast<std::size_t>(s)];
                            for (int c = 0; c < kChannels; ++c)
                                model.setLevel(0, c, levelOf(s, c, round));
                            // Outside the channel loop, so two new levels cost one flush, matching
                            // the floor's single callback per strip.
                            model.flushChanges();
                        }
                    },
                    [&] {
                        ++round;
                        for (int s = 0; s < kStrips; ++s) {
                            PlainStrip& strip = plain[static_cast<std::size_t>(s)];
                            bool any = false;
                            for (int c = 0; c < kChannels; ++c) {
                                const auto v = static_cast<float>(levelOf(s, c, round));
                                // Compared before the store below overwrites the old value. The
                                // flag gathers both channels, so a strip calls back once at most.
                                any |= strip.values[c] != v;
                                strip.values[c] = v;
                            }
                            if (any) strip.changed(plainCalls);
                        }
                    }});

    // 64 stereo displays of 12 x 100 side by side in one surface.
    constexpr int kDisplays = 64, kWidth = 12, kHeight = 100;
    auto style = adoptRef(ZorvCreateVisualStyle("meter"));
    MeterLayout layout;
    layout.vertical = true;
    // Two strips and the gap fill a display exactly: 5 + 2 + 5 = 12, which is kWidth.
    layout.stripSize = 5;
    layout.gap = 2;
    layout.peakHoldWidth = 2;
    std::vector<ObjectRef<MeterDisplayModel>> shown;
    for (int i = 0; i < kDisplays; ++i) {
        auto model = makeRef<MeterDisplayModel>();
        model->setChannelMask(0x3);
        model->setFlags(MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowPeakHold);
        for (int c = 0; c < kChannels; ++c) {
            // Row 0 holds the level and row 1 the peak hold, the same rows that change() sets and
            // the cairo side reads.
            model->getMeterObject(0, c);
            model->getMeterObject(1, c);
        }
        shown.push_back(model);
    }
    // Built once from the first model and shared by all displays, which have the same mask, flags
    // and layout.
    ObjectRef<IImage> strips = buildMeterStripImage(*style, *shown[0], layout, kWidth, kHeight, 2, 1.0f);
    auto target = adoptRef(ZorvCreateBitmap(kDisplays * kWidth, kHeight, kBitmapARGB32, 1.0f));
    // A null target gives a null port, so the check below covers both.
    ObjectRef<IGraphicsPort> port = adoptRef(target ? target->createPort() : nullptr);
    if (!strips || !port) {
        std::fprintf(stderr, "no images\n");
        return 1;
    }
    // The reference: the same strip image as a cairo surface, the same rectangles copied with cairo.
    cairo_surface_t* stripSurface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3 * layout.stripSize, kHeight);
    {
        // The cast is unchecked: it relies on the strip image being a bitmap whose pixels can be
        // read.
        auto* stripBitmap = static_cast<IBitmap*>(strips.get());
        unsigned char* data = cairo_image_surface_get_data(stripSurface);
        const int stride = cairo_image_surface_get_stride(stripSurface);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < 3 * layout.stripSize; ++x) {
                const Color c = stripBitmap->getPixel(x, y);
                // The stride counts bytes and may exceed the row's pixels, so the row is found in
                // bytes before x is added in whole pixels.
                auto* pixel = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
                *pixel = 0xFF000000u | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue;
            }
        // Cairo has to be told that the pixels were written behind its back, or it may use stale
        // contents.
        cairo_surface_mark_dirty(stripSurface);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDisplays * kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    // Both sides of the drawing row call this, so setting the values weighs equally on each. The
    // hold is 3 above its level.
    const auto change = [&](int r) {
        for (int i = 0; i < kDisplays; ++i)
            for (int c = 0; c < kChannels; ++c) {
                shown[static_cast<std::size_t>(i)]->setLevel(0, c, levelOf(i, c, r));
                shown[static_cast<std::size_t>(i)]->setLevel(1, c, levelOf(i, c, r) + 3);
            }
    };
    int drawRound = 0;
    rows.push_back({"64 stereo displays redrawn through drawMeters",
                    [&] {
                        change(++drawRound);
                        MeterDrawing drawing;
                        drawing.layout = &layout;
                        drawing.style = style.get();
                        drawing.stripImage = strips.get();
                        drawing.width = kWidth;
                        drawing.height = kHeight;
                        for (int i = 0; i < kDisplays; ++i) {
                            drawing.model = shown[static_cast<std::size_t>(i)].get();
                            // Translations add up, so each display needs its own saved state.
                            // Without the restore, display 2 would land at 12 + 24 = 36 instead of
                            // 24.
                            port->saveState();
                            port->addTransform(Transform::translation(static_cast<float>(i * kWidth), 0));
                            drawMeters(*port, drawing);
                            port->restoreState();
                        }
                    },
                    [&] {
                        change(++drawRound);
                        const int s = layout.stripSize, len = kHeight;
                        for (int i = 0; i < kDisplays; ++i) {
                            const MeterDisplayModel& model = *shown[static_cast<std::size_t>(i)];
                            for (int c = 0; c < kChannels; ++c) {
                                // Display 1, channel 1 starts at 12 + 7 = 19.
                                const int left = i * kWidth + c * (s + layout.gap);
                                const double level = model.getPosition(0, c);
                                const double hold = model.getPosition(1, c);
                                if (level > 0) {
                                    // Meters grow from the bottom: a level of 0.25 gives top 75
                                    // and a height of 25.
                                    const int top = static_cast<int>(std::lround((1 - level) * len));
                                    // The offset places the image's origin, which selects the
                                    // column copied. For channel 1 at left 19 the origin is 14, so
                                    // the rectangle shows columns 5 to 9.
                                    cairo_set_source_surface(cr, stripSurface, left - (c % 2) * s, 0);
                                    cairo_rectangle(cr, left, top, s, len - top);
                                    cairo_fill(cr);
                                }
                                if (hold > 0) {
                                    const int top = static_cast<int>(std::lround((1 - hold) * len));
                                    // Both channels take the hold mark from the third column, 10
                                    // to 14.
                                    cairo_set_source_surface(cr, stripSurface, left - 2 * s, 0);
                                    // The 2 repeats layout.peakHoldWidth and must follow it. Near
                                    // the bottom the mark is cut: a hold of 0.01 gives top 99 and
                                    // one pixel.
                                    cairo_rectangle(cr, left, top, s, std::min(2, len - top));
                                    cairo_fill(cr);
                                }
                            }
                        }
                        cairo_surface_flush(surface);
                    }});

    // The match is by substring and case: "displays" keeps the second row, "stereo" both. The
    // setup above runs either way.
    if (only) // the rows whose name holds the text, for a profiler
        std::erase_if(rows,
                      [only](const bench::PairedRow& row) { return std::strstr(row.name, only) == nullptr; });
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 40);
    // Both totals stay 0 when --rows leaves out the first row.
    std::printf("notifications: %lld meters, %lld plain\n", static_cast<long long>(listener.calls),
                static_cast<long long>(plainCalls));
    for (auto& model : models)
        model->removeListener(&listener);
    return 0;
}
