// The overview strips redrawn after a cursor move, as the show page and the performance screen do while the
// host plays: the position arrives as a time record, the strip hears "cursorChanged", and the whole strip is
// drawn into one surface through its draw.
// - The song overview: 1024 x 64 with the whole song in view (300 arranger sections, 20 of them wide enough
//   for their names; 500 named markers; the loop; the ruler).
// - The set-list overview: 1024 x 72 with the current song's 40 sections (10 wide enough for their names
//   and playback-mode icons, a repeat count on some) over its 200 chords.
// Each against the same fills, lines, icons and texts drawn with cairo and pango directly into a surface of
// the same size (goal: at most 1.5x). The reference gets what the strip drew ready made, with the icons
// tinted by a mask and the section names fitted by pango's own ellipsizing in the layout that draws them
// (a strip must fit them, as the strip does): it is the drawing alone, the floor of any strip.
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "app/show/TimePacket.h"
#include "app/show/TransportTimeState.h"
#include "app/show/overviews/DAWShowTimeLineOverview.h"
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "bench/DirectCanvas.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Settings.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/uibase/Image.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tz;

namespace {

constexpr int kWidth = 1024;
/** How the strips align section names, the only texts they fit to a width. */
constexpr std::int32_t kSectionAlignment = kAlignLeft | kAlignVCenter;

constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

const std::uint32_t kPalette[] = {rgba(46, 95, 154),  rgba(154, 70, 46),  rgba(60, 130, 70),
                                  rgba(230, 200, 90), rgba(120, 60, 140), rgba(240, 240, 240)};
const char* const kNames[] = {"Intro", "Verse", "Pre-Chorus", "Chorus", "Bridge", "Solo", "Outro"};
const char* const kChords[] = {"Am7", "Dm9", "G7sus4", "Cmaj7", "F#m7b5", "B7"};

/** count entries of kind over [0, end): the first wide ones share wideShare of the time, the rest the
    remainder; wide and narrow ones alternate in runs so the wide ones spread over the song. */
void fillList(TimeEntryList& list, std::uint32_t kind, int count, int wide, double end, double wideShare,
              const char* const* names, int nameCount, std::uint32_t flagsOfWide) {
    TimeEntryList made;
    made.kind = kind;
    const double wideLength = wide > 0 ? end * wideShare / wide : 0;
    const double narrowLength = (end - wideLength * wide) / (count - wide);
    const int every = wide > 0 ? count / wide : count + 1;
    double start = 0;
    int widePlaced = 0;
    for (int i = 0; i < count; ++i) {
        const bool isWide = widePlaced < wide && i % every == 0;
        TimeEntry e;
        e.kind = kind;
        e.start = start;
        e.end = start + (isWide ? wideLength : narrowLength);
        e.color = kPalette[i % 6];
        e.flags = isWide ? flagsOfWide + (static_cast<std::uint32_t>(widePlaced % 5) << 20) : 0;
        e.setName(names[i % nameCount]);
        made.add(e);
        start = e.end;
        widePlaced += isWide;
    }
    list.replaceWith(made);
}

/** A strip of the given kind in a view of its own, attached as a window would attach it. */
template <class T>
T* makeStrip(ArrangementComponent& arrangement, IVisualStyle* style, int height, ObjectRef<IView>& view) {
    auto* strip = new T(&arrangement, Rect(0, 0, kWidth, height));
    view = adoptRef(strip->getView());
    style->retain(); // the value's reference
    Variant value;
    value.adoptObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style)));
    view->setProperty(kViewVisualStyle, value);
    strip->onAttached(nullptr);
    return strip;
}

/** What a strip drew, to be drawn again directly. */
struct Drawn {
    struct Op {
        enum Kind { kFill, kLine, kText, kIcon } kind;
        RectF rect;
        Color color;
        float width = 0;
        std::string text = {};
        PangoLayout* layout = nullptr;
        std::int32_t align = 0;
        /** The width a section name is fitted to (0: drawn as it is). */
        float fit = 0;
    };
    std::vector<Op> ops;
    std::string summary;
};

/** The layouts of the reference, one per font. */
class Layouts {
public:
    explicit Layouts(cairo_t* cr) : cr(cr) {}
    ~Layouts() {
        for (auto& [key, layout] : made)
            g_object_unref(layout);
    }
    Layouts(const Layouts&) = delete;
    Layouts& operator=(const Layouts&) = delete;
    PangoLayout* of(const Font& font) {
        const std::string key =
            font.face + "/" + std::to_string(font.size) + "/" + std::to_string(font.style);
        if (auto found = made.find(key); found != made.end()) return found->second;
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* description =
            pango_font_description_from_string(font.face.empty() ? "DejaVu Sans" : font.face.c_str());
        pango_font_description_set_absolute_size(description, (font.size > 0 ? font.size : 10) * PANGO_SCALE);
        if (font.style & Font::kBold) pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        made.emplace(key, layout);
        return layout;
    }

private:
    cairo_t* cr;
    std::map<std::string, PangoLayout*> made;
};

Drawn record(TimeLineOverviewBase& strip, int height, Layouts& layouts) {
    auto port = makeRef<test::RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, kWidth, height);
    strip.draw(event);
    Drawn drawn;
    std::map<std::string, int> counts;
    for (const test::RecordedCall& call : port->calls()) {
        ++counts[call.operation];
        if (call.operation == "fillRect")
            drawn.ops.push_back({Drawn::Op::kFill, call.rect, call.color});
        else if (call.operation == "drawLine")
            drawn.ops.push_back({Drawn::Op::kLine, call.rect, call.color, call.penWidth});
        else if (call.operation == "drawImage")
            drawn.ops.push_back({Drawn::Op::kIcon, call.rect, Color()});
        else if (call.operation == "drawText")
            drawn.ops.push_back({Drawn::Op::kText, call.rect, call.color, 0, call.text, layouts.of(call.font),
                                 call.code, call.code == kSectionAlignment ? call.rect.width() : 0});
        else if (call.operation != "saveState" && call.operation != "restoreState" &&
                 call.operation != "addTransform" && call.operation != "measureText")
            std::fprintf(stderr, "not replayed: %s\n", call.operation.c_str());
    }
    for (const auto& [operation, count] : counts)
        if (operation != "saveState" && operation != "restoreState" && operation != "addTransform")
            drawn.summary += (drawn.summary.empty() ? "" : ", ") + std::to_string(count) + " " + operation;
    return drawn;
}

void setSource(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

/** The drawing with cairo and pango alone (the strip's own fills paint its background); the icons are the
 * canvas's square masked in the text colour. */
void replay(const Drawn& drawn, bench::DirectCanvas& canvas) {
    cairo_t* cr = canvas.cr;
    Color last{};
    for (const Drawn::Op& op : drawn.ops) {
        switch (op.kind) {
        case Drawn::Op::kFill:
            setSource(cr, op.color);
            cairo_rectangle(cr, op.rect.left, op.rect.top, op.rect.width(), op.rect.height());
            cairo_fill(cr);
            last = op.color;
            break;
        case Drawn::Op::kLine:
            setSource(cr, op.color);
            cairo_set_line_width(cr, op.width > 0 ? op.width : 1);
            cairo_move_to(cr, op.rect.left + 0.5, op.rect.top);
            cairo_line_to(cr, op.rect.right + 0.5, op.rect.bottom);
            cairo_stroke(cr);
            break;
        case Drawn::Op::kIcon:
            setSource(cr, last);
            cairo_mask_surface(cr, canvas.icon, op.rect.left, op.rect.top);
            break;
        case Drawn::Op::kText: {
            // A section name fitted by pango itself, in the same layout that draws it.
            pango_layout_set_width(op.layout, op.fit > 0 ? static_cast<int>(op.fit * PANGO_SCALE) : -1);
            pango_layout_set_ellipsize(op.layout, op.fit > 0 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
            pango_layout_set_text(op.layout, op.text.c_str(), -1);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(op.layout, &w, &h);
            double x = op.rect.left, y = op.rect.top;
            if ((op.align & kAlignHMask) == kAlignHCenter) x += (op.rect.width() - w) / 2;
            if ((op.align & kAlignHMask) == kAlignRight) x = op.rect.right - w;
            if ((op.align & kAlignVMask) == kAlignVCenter) y += (op.rect.height() - h) / 2;
            if ((op.align & kAlignVMask) == kAlignBottom) y = op.rect.bottom - h;
            setSource(cr, op.color);
            cairo_move_to(cr, x, y);
            pango_cairo_show_layout(cr, op.layout);
            break;
        }
        }
    }
    cairo_surface_flush(canvas.surface);
}

/** "playbackModeIcon": five 12 x 12 frames of a white square. */
ObjectRef<IImage> modeIcon() {
    ObjectRef<IBitmap> strip = adoptRef(ZorvCreateBitmap(60, 12, kBitmapARGB32, 1));
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 60; ++x)
            strip->setPixel(x, y, Color(255, 255, 255, 255));
    const char* names[] = {"continue", "stop", "loop", "loop+continue", "skip"};
    return adoptRef(ZorvGetGraphicsHelper().createFramedImage(strip.get(), 5, names, false));
}

/** A position record of the given second (minutes and seconds fields). */
TimePacket positionAt(int second) {
    TimePacket packet;
    packet.count = 1;
    packet.values[0].format = kMediaTimeSeconds;
    packet.values[0].fields = {0, static_cast<std::uint16_t>(second / 60),
                               static_cast<std::uint16_t>(second % 60), 0};
    return packet;
}

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            only = argv[++i];

    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(std::make_shared<HeadlessBackend>());
    gui.startup(nullptr);

    // The show page's look of the strips (the theme's "Show.Overview"), the ruler's colours with it.
    auto style = adoptRef(ZorvCreateVisualStyle("Show.Overview"));
    style->setColor("backcolor", Color(0x23, 0x26, 0x2D));
    style->setColor("backcolor.out", Color(0x1C, 0x1E, 0x24));
    style->setColor("loopActive", Color(0x2E, 0x5F, 0x9A));
    style->setColor("loopOff", Color(0x3A, 0x3D, 0x45));
    style->setColor("marker", Color(0xFF, 0xD2, 0x4A));
    style->setColor("textcolor", Color(0xED, 0xED, 0xED));
    style->setColor("arranger.textcolor", Color(0xF4, 0xF4, 0xF4));
    style->setColor("arranger.textcolor.dark", Color(0x16, 0x18, 0x1C));
    style->setColor("normal", Color(140, 150, 160));
    style->setColor("thick", Color(230, 230, 230));
    style->setFont("textfont", Font("", 10));
    style->setFont("arranger", Font("", 9));
    style->setFont("arranger.separate", Font("", 12, Font::kBold));
    style->setMetric("splitHeight", 48);
    style->setMetric("ruleroffset", 16);
    style->setMetric("loopHeight", 6);
    style->setMetric("marker.text", 1);
    style->setObject("playbackModeIcon", modeIcon().get());

    // The song: 2400 seconds, the whole of it in the 1024 points of the strip; the loop over a fifth of it.
    Settings settings{String("bench")};
    auto arrangement = makeRef<ArrangementComponent>(nullptr, &settings);
    DAWDataModel& model = arrangement->getDataModel();
    const double songEnd = 2400;
    model.songEnd = songEnd;
    arrangement->getTimeLine().setZoom(songEnd / kWidth);
    fillList(model.arrangerSections, TimeListKind::kArrangerSections, 300, 20, songEnd, 0.6, kNames, 7, 0);
    fillList(model.markers, TimeListKind::kMarkers, 500, 0, songEnd, 0, kNames, 7, 0);
    fillList(model.sections, TimeListKind::kSections, 40, 10, songEnd, 0.625, kNames, 7, 2u << 24);
    fillList(model.chords, TimeListKind::kChords, 200, 0, songEnd, 0, kChords, 6, 0);
    TransportTimeState& state = arrangement->getTimeState();
    const_cast<MediaTime&>(state.getLoopStart()).setValue(600);
    const_cast<MediaTime&>(state.getLoopEnd()).setValue(1080);

    ObjectRef<IView> songView, setListView;
    auto* song = makeStrip<DAWTimeLineOverview>(*arrangement, style.get(), 64, songView);
    auto* setList = makeStrip<DAWShowTimeLineOverview>(*arrangement, style.get(), 72, setListView);

    state.onTimePacket(positionAt(61));
    if (state.getCursor().getValueAs(kMediaTimeSeconds) != 61) {
        std::fprintf(stderr, "the cursor did not move\n");
        return 1;
    }

    struct Strip {
        const char* title;
        TimeLineOverviewBase* view;
        int height;
        ObjectRef<IBitmap> target;
        ObjectRef<IGraphicsPort> port;
        std::unique_ptr<bench::DirectCanvas> canvas;
        std::unique_ptr<Layouts> layouts;
        Drawn drawn;
        std::string name;
    };
    const Font font = ZorvGetGraphicsHelper().getDefaultFont();
    Strip strips[] = {{"song overview 1024x64", song, 64, {}, {}, {}, {}, {}, {}},
                      {"set-list overview 1024x72", setList, 72, {}, {}, {}, {}, {}, {}}};
    for (Strip& s : strips) {
        s.target = adoptRef(ZorvCreateBitmap(kWidth, s.height, kBitmapARGB32, 1.0f));
        s.port = adoptRef(s.target ? s.target->createPort() : nullptr);
        if (!s.port) {
            std::fprintf(stderr, "no bitmap\n");
            return 1;
        }
        s.canvas = std::make_unique<bench::DirectCanvas>(kWidth, s.height, 12, font, 10);
        s.layouts = std::make_unique<Layouts>(s.canvas->cr);
        s.drawn = record(*s.view, s.height, *s.layouts);
        s.name = std::string(s.title) + ": " + s.drawn.summary;
    }

    int second = 61;
    std::vector<bench::PairedRow> rows;
    for (Strip& s : strips) {
        Strip* strip = &s;
        rows.push_back({strip->name.c_str(),
                        [&, strip] {
                            second = second % 2000 + 1;
                            state.onTimePacket(positionAt(second));
                            ViewEvent event;
                            event.port = strip->port.get();
                            event.rect = Rect(0, 0, kWidth, strip->height);
                            strip->view->draw(event);
                            strip->target->getPixel(0, 0); // the surface flushed
                        },
                        [strip] { replay(strip->drawn, *strip->canvas); }});
    }
    if (only)
        std::erase_if(rows,
                      [only](const bench::PairedRow& row) { return std::strstr(row.name, only) == nullptr; });
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 96);

    song->onRemoved(nullptr);
    setList->onRemoved(nullptr);
    songView = nullptr;
    setListView = nullptr;
    arrangement = nullptr;
    gui.terminate();
    return 0;
}
