// The on-screen keyboard drawn as a user plays it: a full draw of a 1,280 x 150 horizontal keyboard (labels,
// markers; colour mode and image mode) and the redraw of one pressed key's rectangle, which every press and
// glissando step asks for, through KeyboardScalePainter into a bitmap, against the same fills, image frames,
// lines and texts made with cairo and pango directly into a surface of the same size (goal: at most 1.5x
// each). The reference gets the calls ready made: it is the drawing alone, the floor of any keyboard.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "bench/DirectCanvas.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScalePainter.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tz;

namespace {

constexpr int kWidth = 1280, kHeight = 150;
// First index is the key kind (0 white, 1 black), second the frame in the order normal, mouseover,
// pressed, selected. The painter's strips and the reference's surfaces both take their colours
// from here, so a change reaches both sides of the comparison.
const Color kFrameColors[2][4] = {
    {Color(250, 250, 250), Color(220, 232, 250), Color(190, 190, 190), Color(170, 200, 236)},
    {Color(40, 40, 44), Color(70, 76, 92), Color(20, 20, 22), Color(44, 72, 116)},
};

/** A strip of four solid frames (normal, mouseover, pressed, selected) of a key's size. */
ObjectRef<IImage> framedKey(int width, int height, const Color (&colors)[4]) {
    // The frames are stacked downwards: with a height of 150 the strip is 600 high and frame 2
    // (pressed) fills rows 300 to 450.
    auto strip = adoptRef(ZorvCreateBitmap(width, 4 * height, kBitmapARGB32, 1.0f));
    ObjectRef<IGraphicsPort> port = adoptRef(strip->createPort());
    for (int i = 0; i < 4; ++i)
        port->fillRect(RectF(0, static_cast<float>(i * height), static_cast<float>(width),
                             static_cast<float>((i + 1) * height)),
                       Brush(colors[i]));
    // The port is let go once the four fills are done, before the strip becomes the source of the
    // framed image.
    port.reset();
    // These names must stay in the order of the colours above, since a frame is tied to its name
    // by position alone.
    const char* names[] = {"normal", "mouseover", "pressed", "selected"};
    return adoptRef(ZorvCreateFramedImage(strip.get(), 4, names, true));
}

void setSource(cairo_t* cr, Color c) {
    // Cairo wants channels from 0 to 1, so 220 becomes about 0.863; the divisor is a double
    // because an integer division would drop the fraction.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

/** The recorded calls replayed with cairo and pango; image frames from the reference's own surfaces. */
struct DirectKeyboard {
    // Borrowed, not owned: the canvas must outlive this object.
    bench::DirectCanvas& canvas;
    // Owned here, one surface per kind and frame, and released in the destructor. Copying is
    // deleted because a copy would destroy the same surfaces a second time.
    std::array<std::array<cairo_surface_t*, 4>, 2> frames{};

    explicit DirectKeyboard(bench::DirectCanvas& canvas) : canvas(canvas) {
        for (int kind = 0; kind < 2; ++kind)
            for (int frame = 0; frame < 4; ++frame) {
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 150);
                cairo_t* paint = cairo_create(surface);
                setSource(paint, kFrameColors[kind][frame]);
                cairo_paint(paint);
                // This drops only the context and its own hold on the surface; the surface lives
                // on in the table.
                cairo_destroy(paint);
                frames[kind][frame] = surface;
            }
    }
    ~DirectKeyboard() {
        for (auto& kind : frames)
            for (cairo_surface_t* surface : kind)
                cairo_surface_destroy(surface);
    }
    DirectKeyboard(const DirectKeyboard&) = delete;
    DirectKeyboard& operator=(const DirectKeyboard&) = delete;

    // Each call is matched by its operation name, and a name without a branch is skipped silently.
    // The cairo context is kept from one replay to the next, so saves and restores in the list
    // must balance, or clips and transforms would pile up over the repetitions.
    void replay(const std::vector<test::RecordedCall>& calls) {
        cairo_t* cr = canvas.cr;
        for (const test::RecordedCall& call : calls) {
            const RectF& r = call.rect;
            if (call.operation == "saveState") {
                cairo_save(cr);
            } else if (call.operation == "restoreState") {
                cairo_restore(cr);
            } else if (call.operation == "clipRect") {
                cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                // Cairo intersects the new clip with the current one, so only a restore can widen
                // it again.
                cairo_clip(cr);
            } else if (call.operation == "addTransform") {
                const Transform& t = call.transform;
                cairo_matrix_t matrix;
                // Cairo takes the members as xx, yx, xy, yy, x0, y0, which makes x' = a*x + c*y +
                // tx and y' = b*x + d*y + ty.
                cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
                cairo_transform(cr, &matrix);
            } else if (call.operation == "fillRect") {
                setSource(cr, call.color);
                cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                cairo_fill(cr);
            } else if (call.operation == "drawRect") {
                setSource(cr, call.color);
                cairo_set_line_width(cr, 1);
                // A stroke is centred on its path, so the outline is pulled in by half a unit: a
                // rectangle from 10 to 40 is stroked along 10.5 and 39.5 and covers exactly 10 to
                // 40.
                cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
                cairo_stroke(cr);
            } else if (call.operation == "drawLine") {
                setSource(cr, call.color);
                cairo_set_line_width(cr, 1);
                // The rectangle carries the two end points. The half-unit shift lets a horizontal
                // or vertical line fill one row of pixels instead of half covering two.
                cairo_move_to(cr, r.left + 0.5, r.top + 0.5);
                cairo_line_to(cr, r.right + 0.5, r.bottom + 0.5);
                cairo_stroke(cr);
            } else if (call.operation == "drawImageFrame") {
                // A white key's frame is 51 or more wide, a black key's 30: which strip it came from.
                const int kind = r.height() < kHeight - 10 ? 1 : 0;
                // The mask keeps the index within the four frames.
                cairo_surface_t* frame = frames[kind][static_cast<std::size_t>(call.code & 3)];
                cairo_save(cr);
                cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                cairo_clip(cr);
                cairo_translate(cr, r.left, r.top);
                // The scale stretches the 30 x 150 surface over the key, so a key 60 wide gets a
                // factor of 2 across. It follows the translation so that the key's position is not
                // scaled too.
                cairo_scale(cr, r.width() / 30.0, r.height() / 150.0);
                cairo_set_source_surface(cr, frame, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            } else if (call.operation == "drawText") {
                setSource(cr, call.color);
                pango_layout_set_text(canvas.layout, call.text.c_str(), -1);
                cairo_move_to(cr, r.left, r.top);
                pango_cairo_show_layout(cr, canvas.layout);
            }
        }
        // Completes any pending drawing, so that its cost falls inside the timed call.
        cairo_surface_flush(canvas.surface);
    }
};

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    // A last --reps without a value is ignored, and a value that is no number reads as 0 and is
    // raised to 1.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));

    // The show page's keyboard: 30 pixels per key, C 3 in the middle, a key switch and an assigned key
    // marked, one key pressed.
    auto scale = makeRef<PitchScale>(1);
    scale->setViewSize(kWidth);
    scale->setZoom(1.0 / 30.0);
    scale->centerOn(60);
    // The same pitch is passed to getKeyRect below; change both together, or the small redraw no
    // longer covers the pressed key.
    scale->setKeyState(64, true);
    auto list = makeRef<PitchInfoList>();
    PitchInfo keySwitch;
    keySwitch.pitch = 48;
    keySwitch.flags = PitchInfo::kKeySwitch;
    list->addPitchInfo(keySwitch);
    PitchInfo assigned;
    assigned.pitch = 62;
    assigned.flags = PitchInfo::kAssigned;
    list->addPitchInfo(assigned);
    scale->setPitchInfo(list->asUnknown());

    const Font font = ZorvGetGraphicsHelper().getDefaultFont();
    auto colourStyle = adoptRef(ZorvCreateVisualStyle("Keyboard"));
    colourStyle->setFont("textfont", Font(font.face, 11));
    auto imageStyle = adoptRef(ZorvCreateVisualStyle("Keyboard"));
    imageStyle->setFont("textfont", Font(font.face, 11));
    auto white = framedKey(30, 150, kFrameColors[0]);
    auto black = framedKey(30, 150, kFrameColors[1]);
    // These two images are all that sets this style apart from the colour one, and they have to be
    // in place before loadStyle reads it.
    imageStyle->setObject("whitekey", white.get());
    imageStyle->setObject("blackkey", black.get());
    KeyboardScalePainter colour;
    colour.loadStyle(*colourStyle);
    KeyboardScalePainter image;
    image.loadStyle(*imageStyle);

    auto target = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapARGB32, 1.0f));
    // A failed bitmap leaves the port null as well, so the one check below covers both failures.
    ObjectRef<IGraphicsPort> port = adoptRef(target ? target->createPort() : nullptr);
    if (!port) {
        std::fprintf(stderr, "no bitmap\n");
        return 1;
    }
    // Same face and size 11 as in both styles, so the replayed texts match the painter's.
    bench::DirectCanvas canvas(kWidth, kHeight, 1, Font(font.face, 11), 11);
    DirectKeyboard direct(canvas);

    const Rect view(0, 0, kWidth, kHeight);
    // Measured with the colour painter but used for the image case too, so both pressed-key cases
    // redraw the same area.
    const Rect pressedKey = colour.getKeyRect(64, *scale, view);
    struct Case {
        const char* name;
        const KeyboardScalePainter* painter;
        Rect update;
        std::vector<test::RecordedCall> calls;
    };
    std::vector<Case> cases = {
        {"full keyboard, colour mode", &colour, view, {}},
        {"full keyboard, image mode", &image, view, {}},
        {"pressed key, colour mode", &colour, pressedKey, {}},
        {"pressed key, image mode", &image, pressedKey, {}},
    };
    std::vector<std::string> names;
    names.reserve(cases.size());
    for (Case& c : cases) {
        // Each case is drawn once into a recorder before any timing. The save, clip, draw and
        // restore match the timed lambda below, so the reference replays the same clip as well as
        // the same drawing.
        auto recorder = makeRef<test::RecordingPort>();
        recorder->saveState();
        recorder->clipRect(RectF(c.update));
        c.painter->drawScale(*scale, view, *recorder, c.update);
        recorder->restoreState();
        c.calls = recorder->calls();
        names.push_back(std::string(c.name) + ": " + std::to_string(c.calls.size()) + " calls");
    }

    std::vector<bench::PairedRow> rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Captured by value below, because a reference to this local would dangle after the
        // iteration. It points into cases, which must not grow from here on.
        const Case* c = &cases[i];
        rows.push_back({names[i].c_str(),
                        [&, c] {
                            port->saveState();
                            port->clipRect(RectF(c->update));
                            c->painter->drawScale(*scale, view, *port, c->update);
                            // All four rows share this port: without the restore, the clip of a
                            // pressed key would also cut down the next full draw.
                            port->restoreState();
                        },
                        [&, c] { direct.replay(c->calls); }});
    }
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 52);
    return 0;
}
