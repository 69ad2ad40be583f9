// One redraw of the surround panner's top view, as a drag repeats it per move: a 300 x 300 "PanView" in
// Pan mode (7.1.4 into 9.1.6, size halos on, grid and mask bitmaps already built) drawn into a bitmap,
// against the same shapes and texts drawn with cairo and pango directly (goal: at most 1.5x). The
// reference replays what the view drew, recorded once, with the same pictures for the two cached bitmaps.
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "audio/displays/panners/testing/FakeSurroundPanner.h"
#include "audio/displays/speakers/SpeakerLayouts.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/messages/Message.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/SignalHandler.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace tz;

namespace {

// Side of the square view, of the bitmap it draws into and of the replay's surface. The replay
// uses recorded coordinates unscaled, so all three have to stay the same size.
constexpr int kSize = 300;

/** A panner of 7.1.4 into 9.1.6 with the directions of the speaker layouts, channels spread at 1. */
ObjectRef<test::FakeSurroundPanner> makePanner() {
    auto panner = makeRef<test::FakeSurroundPanner>();
    const SpeakerMask in = findSpeakerFormat(String("7.1.4")), out = findSpeakerFormat(String("9.1.6"));
    for (std::int32_t i = 0; i < countSpeakers(out); ++i) {
        float a = 0, e = 0;
        const SpeakerMask bit = speakerBitAtIndex(out, i);
        getSpeakerAngles(out, bit, a, e);
        // Each output speaker gets true as its last argument except the one whose mask bit is 0x8.
        panner->speakers.push_back(test::FakeSurroundPanner::speaker(a, e, bit != 0x8));
    }
    for (std::int32_t i = 0; i < countSpeakers(in); ++i) {
        float a = 0, e = 0;
        const SpeakerMask bit = speakerBitAtIndex(in, i);
        getSpeakerAngles(in, bit, a, e);
        const SpeakerInfo* info = findSpeaker(in, bit);
        // An input bit that findSpeaker does not know still gets a channel, with an empty label,
        // so the channel count follows the mask.
        panner->channels.push_back(
            test::FakeSurroundPanner::channel(info ? info->label : "", a, e, isPairedSpeaker(bit)));
    }
    // Fixed values: the reference replays one recorded redraw, which matches the timed ones only
    // while the panner stays as it was when recorded.
    panner->azimuth = 0.4f;
    panner->size = 0.3f;
    panner->balanceAzimuth = -0.5f;
    panner->balanceAmount = 0.4f;
    return panner;
}

/** The style of the editor's "Display": colours per label, handles, a radial size gradient. */
ObjectRef<IVisualStyle> makeStyle() {
    auto style = adoptRef(ZorvCreateVisualStyle("Display"));
    style->setMetric("gridMargin", 24);
    style->setMetric("channelHandleRadius", 8);
    style->setMetric("channelHandleSelectRadius", 11);
    style->setMetric("handleRadius", 6);
    style->setMetric("selectedRadius", 9);
    style->setColor("maskColor", Color(20, 22, 26, 255));
    for (const char* label : {"L", "R", "C", "LFE", "Lrs", "Rrs", "Ls", "Rs", "Ltf", "Rtf", "Ltr", "Rtr"}) {
        const std::string key = std::string("speaker") + label;
        // Red comes from the key's length and wraps at 256 in the cast: "speakerL" has 8
        // characters, 8 * 37 = 296, which becomes 40; "speakerLFE" has 10, 370, which becomes 114.
        // Labels of equal length therefore share a colour.
        style->setColor(key.c_str(), Color(static_cast<std::uint8_t>(key.size() * 37), 120, 200, 255));
    }
    auto made = adoptRef(ZorvGetGraphicsHelper().createGradient(IGraphicsHelper::kRadialGradient));
    auto gradient = adoptRef(tz::queryInterface<IRadialGradient>(made.get()));
    // One colour fading from alpha 64 to 0. Replay::run() repeats these stops as fractions, so a
    // change here has to be made there too.
    const GradientStop stops[] = {{0, Color(240, 176, 48, 64)}, {1, Color(240, 176, 48, 0)}};
    gradient->setup(PointF(0.5f, 0.5f), 0.5f, stops, 2, 0);
    style->setObject("channelSizeGradient", gradient.get());
    return style;
}

// Turns 8-bit channels into cairo's 0 to 1 range. Colour and alpha are passed unmultiplied, as
// cairo_set_source_rgba expects.
void setColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Builds the ellipse as a unit circle under a translated and scaled matrix: a rectangle from (10,
// 0) to (30, 10) gives centre (20, 5) and radii 10 and 5. The matrix is restored before the caller
// strokes, otherwise the pen would be stretched too; the path survives because cairo does not keep
// it in the saved state. Width and height must not be zero, since cairo rejects a scale that
// cannot be inverted.
void ellipsePath(cairo_t* cr, const RectF& r) {
    cairo_save(cr);
    cairo_translate(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    cairo_scale(cr, r.width() / 2.0, r.height() / 2.0);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

/** A cairo image of the same pixels as a bitmap (for the two cached bitmaps). */
cairo_surface_t* surfaceOf(IBitmap& bitmap) {
    // The caller owns the surface that is returned; here Replay keeps it in its images and
    // destroys it.
    const int w = bitmap.getPixelWidth(), h = bitmap.getPixelHeight();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes, so rows are found by stride and not by width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color c = bitmap.getPixel(x, y);
            // Cairo's ARGB32 wants colour already multiplied by alpha: red 200 at alpha 128 is
            // stored as 200 * 128 / 255 = 100.
            const auto pre = [&](std::uint8_t v) { return std::uint32_t(v * c.alpha / 255); };
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                (std::uint32_t(c.alpha) << 24) | (pre(c.red) << 16) | (pre(c.green) << 8) | pre(c.blue);
        }
    // The pixels were written without cairo's drawing calls, so it has to be told before the
    // surface is used as a source.
    cairo_surface_mark_dirty(surface);
    return surface;
}

/** The recorded drawing replayed with cairo and pango. */
struct Replay {
    std::vector<test::RecordedCall> calls;
    // Keyed by the object pointer found in the recorded call, so run() looks pictures up by
    // identity. The surfaces belong to this struct.
    std::map<const IUnknown*, cairo_surface_t*> images;
    // The order of these three members matters: the context is created on the surface and the
    // layout from the context, and members are initialised in the order they are declared.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);

    Replay() {
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        // An absolute size is in device units, so the text is 10 units high whatever resolution
        // the font map assumes.
        pango_font_description_set_absolute_size(font, 10 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        // The layout took its own copy of the description, so this one can go.
        pango_font_description_free(font);
    }
    ~Replay() {
        for (auto& [object, image] : images)
            cairo_surface_destroy(image);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // Picks the cairo or pango calls by the operation's recorded name, in recorded order. A name
    // without a branch draws nothing, so when the view starts using another kind of call it needs
    // a branch here, or the reference does less work than the view.
    void run() {
        for (const test::RecordedCall& call : calls) {
            const std::string& op = call.operation;
            const RectF& r = call.rect;
            // The context is reused by every run, so recorded saves and restores have to balance;
            // a transform or clip left over would carry into the next run.
            if (op == "saveState") {
                cairo_save(cr);
            } else if (op == "restoreState") {
                cairo_restore(cr);
            } else if (op == "addTransform") {
                const Transform& t = call.transform;
                cairo_matrix_t m;
                // Cairo takes the matrix by columns, giving x' = a * x + c * y + tx and y' = b * x
                // + d * y + ty.
                cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
                cairo_transform(cr, &m);
            } else if (op == "setMode") {
                // Only the lowest bit of the mode counts: 1 and 3 turn antialiasing on, 0 and 2
                // turn it off.
                cairo_set_antialias(cr, call.code & 1 ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
            } else if (op == "fillRect") {
                setColor(cr, call.color);
                cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                cairo_fill(cr);
            } else if (op == "drawRect") {
                setColor(cr, call.color);
                cairo_set_line_width(cr, call.penWidth);
                // Cairo centres a stroke on its path. Moving the path in by half a unit keeps a
                // pen of width 1 inside the rectangle: edges at 0 and 300 are stroked along 0.5
                // and 299.5.
                cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
                cairo_stroke(cr);
            } else if (op == "fillEllipse") {
                ellipsePath(cr, r);
                // Brush kind 1 is drawn with the style's radial gradient, other kinds with the
                // call's plain colour.
                if (call.brushKind == 1) {
                    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
                    cairo_pattern_t* pattern =
                        cairo_pattern_create_radial(cx, cy, 0, cx, cy, r.width() / 2.0);
                    // The stops of makeStyle() divided by 255: 240, 176, 48 and alpha 64 become
                    // 0.94, 0.69, 0.19 and 0.25.
                    cairo_pattern_add_color_stop_rgba(pattern, 0, 0.94, 0.69, 0.19, 0.25);
                    cairo_pattern_add_color_stop_rgba(pattern, 1, 0.94, 0.69, 0.19, 0);
                    cairo_set_source(cr, pattern);
                    cairo_fill(cr);
                    // The context holds its own reference while the pattern is its source, so only
                    // ours is dropped.
                    cairo_pattern_destroy(pattern);
                } else {
                    setColor(cr, call.color);
                    cairo_fill(cr);
                }
            } else if (op == "drawEllipse") {
                setColor(cr, call.color);
                cairo_set_line_width(cr, call.penWidth);
                ellipsePath(cr, r);
                cairo_stroke(cr);
            } else if (op == "drawLine") {
                setColor(cr, call.color);
                cairo_set_line_width(cr, call.penWidth);
                // For a line the rectangle carries the two end points, left and top being the
                // start, so it need not be ordered.
                cairo_move_to(cr, r.left, r.top);
                cairo_line_to(cr, r.right, r.bottom);
                cairo_stroke(cr);
            } else if (op == "drawImage") {
                auto found = images.find(call.object.get());
                // A picture that could not be turned into a surface is passed over.
                if (found == images.end()) continue;
                // Placed by its top left corner and never scaled; the rectangle's right and bottom
                // are not used.
                cairo_set_source_surface(cr, found->second, r.left, r.top);
                cairo_paint(cr);
            } else if (op == "drawText") {
                pango_layout_set_text(layout, call.text.c_str(), static_cast<int>(call.text.size()));
                // Setting the text and measuring it in every run makes pango lay it out again, so
                // that cost is part of the reference.
                int w = 0, h = 0;
                pango_layout_get_pixel_size(layout, &w, &h);
                setColor(cr, call.color);
                // Centres the text in its rectangle: from 100 to 140 with a text 24 wide, it
                // starts at (240 - 24) / 2 = 108.
                cairo_move_to(cr, (r.left + r.right - w) / 2.0, (r.top + r.bottom - h) / 2.0);
                pango_cairo_show_layout(cr, layout);
            }
        }
        cairo_surface_flush(surface);
    }
};

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));

    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(std::make_shared<HeadlessBackend>());
    gui.startup(nullptr);

    auto panner = makePanner();
    auto style = makeStyle();
    ObjectRef<IView> view =
        UserControl::make<SurroundPanDisplay>(Rect(0, 0, kSize, kSize), panner.get(), 16u, 0u);
    auto host = view ? adoptRef(tz::queryInterface<IViewControllerHost>(view.get())) : nullptr;
    auto* display = host ? unknown_cast<SurroundPanDisplay>(host->getController()) : nullptr;
    // A missing view or host also ends as a null display, so this one check covers all three
    // steps.
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    VariantData styleValue;
    styleValue.type = VariantData::kObject;
    styleValue.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
    view->setProperty(kViewVisualStyle, styleValue);
    // The view is never put into a window here, so the attach call is made by hand, after the
    // style is set.
    display->onAttached(nullptr);

    auto target = adoptRef(ZorvCreateBitmap(kSize, kSize, kBitmapARGB32, 1.0f));
    auto port = adoptRef(target->createPort());
    // The timed redraws and the recorded one go through this same event, covering the whole view,
    // so they differ only in the port.
    const auto draw = [&](IGraphicsPort& into) {
        ViewEvent event;
        event.port = &into;
        event.rect = Rect(0, 0, kSize, kSize);
        display->draw(event);
    };
    draw(*port); // builds the grid and mask bitmaps

    Replay replay;
    auto recording = makeRef<test::RecordingPort>();
    // Recorded after the first draw, so the calls are those of a repeated redraw with its bitmaps
    // already cached.
    draw(*recording);
    replay.calls = recording->calls();
    // Converts each distinct bitmap once, before timing, so reading its pixels one by one does not
    // count against the reference.
    for (const test::RecordedCall& call : replay.calls)
        if (call.operation == "drawImage" && call.object)
            if (auto bitmap = adoptRef(tz::queryInterface<IBitmap>(call.object.get())))
                if (!replay.images.count(call.object.get()))
                    replay.images[call.object.get()] = surfaceOf(*bitmap);

    std::vector<bench::PairedRow> rows;
    rows.push_back({"300 x 300 PanView, 7.1.4 into 9.1.6", [&] { draw(*port); }, [&] { replay.run(); }});
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 40);
    std::printf("drawing calls per redraw: %zu\n", replay.calls.size());
    return 0;
}
