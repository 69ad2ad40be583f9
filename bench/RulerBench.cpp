// The time ruler drawn on every scroll frame: a 2048-pixel ruler in each of the four formats (musical over
// 100 signature and 100 tempo segments) at three zooms, through TimeRuler::draw into a bitmap, against the
// same lines and labels drawn with cairo and pango directly into a surface of the same size (goal: at most
// 1.5x). The reference gets the lines and labels ready made: it is the drawing alone, the floor of any
// ruler.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "bench/DirectCanvas.h"
#include "music/model/maps/TempoMap.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/timeline/TimeLine.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tz;

namespace {

// Both sides of every pair draw an area of this size, and kSegments sets the length of the
// signature map and of the tempo map alike.
constexpr int kWidth = 2048, kHeight = 32, kSegments = 100;

/** 100 signature segments (4/4 and 6/8 by turns, four bars each) and 100 tempo segments. */
void fillMaps(MediaTimeContext& context) {
    TimeSignatureMap& signatures = *context.getData().timeSignatureMap;
    // The new list is built in the spare list and takes effect only through swapLists; if
    // beginEdit returns false, the signature map stays as it was.
    if (signatures.beginEdit()) {
        TimeSignatureSegmentList& list = signatures.getSpareList();
        list.clear();
        double start = 0;
        for (int i = 0; i < kSegments; ++i) {
            TimeSignatureSegment segment;
            segment.start = start;
            segment.signature = i % 2 ? TimeSignature{6, 8, 0, 0} : TimeSignature{4, 4, 0, 0};
            TimeSignatureMap::insertSorted(list, segment);
            // Four bars of the segment's own signature, so each segment begins where the one
            // before it ends and the signature changes at every fourth bar.
            start += 4 * segment.signature.barLength();
        }
        // Runs once the list is complete and before the swap, so the bars are worked out from all
        // the segments.
        TimeSignatureMap::updateBars(list);
        signatures.swapLists();
    }
    TempoMap& tempi = *context.getData().tempoMap;
    tempi.beginEdit();
    TempoSegmentList& list = tempi.getEditList();
    list.clear();
    for (int i = 0; i < kSegments; ++i) {
        TempoSegment segment;
        segment.start = i * 14.0;
        // Start and end tempo are equal, so the tempo holds still within a segment and steps at
        // the next one: 0.4, 0.402 and so on up to 0.498 at i = 49, then 0.4 again at i = 50.
        segment.startTempo = segment.endTempo = 0.4 + 0.002 * (i % 50);
        segment.id = tempi.takeNextId();
        TempoMap::insertSorted(list, segment);
    }
    // Needs the full list, and has to come before endEdit closes the edit.
    TempoMap::updateSeconds(list);
    tempi.endEdit();
}

/** What a ruler drew, to be drawn again directly. */
struct Drawn {
    // End points as the ruler passed them; the half-pixel shift cairo needs is added only when
    // they are replayed.
    struct Line {
        double x0, y0, x1, y1, width;
        Color color;
    };
    struct Label {
        std::string text;
        double x, y;
        Color color;
    };
    std::vector<Line> lines;
    std::vector<Label> labels;
};

void setSource(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    const char* only = nullptr;
    // An option given last without its value is ignored, as is any unknown argument. A count that
    // is not a number reads as 0 and is raised to 1.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            only = argv[++i];

    auto context = makeRef<MediaTimeContext>();
    fillMaps(*context);
    auto style = adoptRef(ZorvCreateVisualStyle("Ruler"));
    style->setColor("normal", Color(140, 150, 160));
    style->setColor("thick", Color(230, 230, 230));
    const Font font = ZorvGetGraphicsHelper().getDefaultFont();
    auto target = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapARGB32, 1.0f));
    // A failed bitmap gives a null port too, so the one check below covers both failures.
    ObjectRef<IGraphicsPort> port = adoptRef(target ? target->createPort() : nullptr);
    if (!port) {
        std::fprintf(stderr, "no bitmap\n");
        return 1;
    }
    bench::DirectCanvas canvas(kWidth, kHeight, 1, font, 10);

    static const char* kFormats[] = {"seconds", "samples", "musical", "frames"};
    static const double kZooms[] = {0.005, 0.05, 0.5};
    std::vector<ObjectRef<TimeLine>> lines;
    std::vector<Drawn> drawn;
    std::vector<std::string> names;
    // Four formats at three zooms.
    lines.reserve(12);
    drawn.reserve(12);
    names.reserve(12);
    // The index picks the name in kFormats and is also the value given to setFormat, so the order
    // of the names must follow the ruler's format numbers.
    for (int format = 0; format < 4; ++format)
        for (const double zoom : kZooms) {
            // The zoom is in seconds per pixel: at 0.005 the 2048 pixels span 10.24 s, at 0.5 they
            // span 1024 s.
            auto line = makeRef<TimeLine>(context.get(), 36000, zoom);
            line->getRuler(0)->setFormat(format);
            line->getRuler(0)->updateTickSpacing();
            // What the ruler draws, recorded once for the reference.
            auto recorder = makeRef<test::RecordingPort>();
            // The arguments match those of the timed draw below, so the reference replays the same
            // picture.
            line->getRuler(0)->draw(*recorder, *style, true, true, Rect(0, 0, kWidth, kHeight));
            Drawn record;
            // Only lines and texts are kept; any other recorded call is left out of the reference.
            for (const test::RecordedCall& call : recorder->calls()) {
                if (call.operation == "drawLine")
                    record.lines.push_back({call.rect.left, call.rect.top, call.rect.right, call.rect.bottom,
                                            call.penWidth, call.color});
                else if (call.operation == "drawText")
                    record.labels.push_back({call.text, call.rect.left, call.rect.top, call.color});
            }
            // to_string gives six decimals, so 0.05 becomes "0.050000" and is cut to "0.050". The
            // finished text is also what --rows searches.
            names.push_back(std::string(kFormats[format]) + " at " + std::to_string(zoom).substr(0, 5) +
                            " s/px: " + std::to_string(record.lines.size()) + " lines, " +
                            std::to_string(record.labels.size()) + " labels");
            // Keeps the time line referenced while the rows below use a bare pointer to its ruler.
            lines.push_back(line);
            drawn.push_back(std::move(record));
        }

    std::vector<bench::PairedRow> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TimeRuler* ruler = lines[i]->getRuler(0);
        const Drawn* record = &drawn[i];
        // The row holds a pointer into names and the second lambda one into drawn, so neither
        // vector may change from here on. ruler and record are captured by value because they end
        // with each pass of the loop.
        rows.push_back({names[i].c_str(),
                        [&, ruler] {
                            port->fillRect(RectF(0, 0, kWidth, kHeight), Brush(Color(30, 34, 40)));
                            ruler->draw(*port, *style, true, true, Rect(0, 0, kWidth, kHeight));
                        },
                        [&, record] {
                            cairo_t* cr = canvas.cr;
                            // The same background as the ruler's side, so both pay for one full
                            // fill.
                            cairo_set_source_rgb(cr, 30 / 255.0, 34 / 255.0, 40 / 255.0);
                            cairo_paint(cr);
                            for (const Drawn::Line& l : record->lines) {
                                setSource(cr, l.color);
                                cairo_set_line_width(cr, l.width);
                                // Cairo's whole coordinates lie on pixel edges: a line one pixel
                                // wide at x = 10 would half cover columns 9 and 10, while at 10.5
                                // it fills column 10 alone.
                                cairo_move_to(cr, l.x0 + 0.5, l.y0);
                                cairo_line_to(cr, l.x1 + 0.5, l.y1);
                                cairo_stroke(cr);
                            }
                            for (const Drawn::Label& label : record->labels) {
                                setSource(cr, label.color);
                                pango_layout_set_text(canvas.layout, label.text.c_str(), -1);
                                // Pango puts the layout's top left corner at the current point.
                                cairo_move_to(cr, label.x, label.y);
                                pango_cairo_show_layout(cr, canvas.layout);
                            }
                            // Makes cairo finish any pending drawing inside the timed part.
                            cairo_surface_flush(canvas.surface);
                        }});
    }
    // Keeps the rows whose name contains the text, so "musical" leaves three; without --rows all
    // twelve run.
    if (only)
        std::erase_if(rows,
                      [only](const bench::PairedRow& row) { return std::strstr(row.name, only) == nullptr; });
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 52);
    return 0;
}
