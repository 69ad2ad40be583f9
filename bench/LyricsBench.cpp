// The lyrics display on a long song: 5,000 syllables in four regions.
// - Text and layout: the model's text built and one layout formatted (colours, the enlarged current line)
//   and measured, against the same string and attributes made by hand and laid out with pango directly
//   (goal: at most 1.5x).
// - Singing: the current syllable moved on ten times, each time the layout formatted again as a draw does
//   (the text unchanged), against the reference formatting its text for each (goal: at most 1.2x).
// - Following the transport: 10,000 transport positions, 50 ms apart, through the view, against
//   std::upper_bound over the syllable starts plus one range test per position (goal: at most 4x). Its
//   rounds run after and apart from the layout rounds, so neither side starts on caches the layout filled.
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "music/views/lyrics/LyricsDisplayModel.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/LyricsView.h"
#include "music/views/lyrics/testing/LyricsFixtureHost.h"
#include "platform/gui/graphics/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tz;

namespace {

constexpr int kSyllables = 5000, kRegions = 4, kPositions = 10000;
constexpr double kSpacing = 0.25, kPositionStep = 0.05, kWidth = 900, kFontSize = 30;
const char* const kWords[] = {"morn", "ing", "light", "a", "cross", "the", "mix", "ing", "desk", "six"};

} // namespace

int main(int argc, char** argv) {
    int reps = 30;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            only = argv[++i];

    // The song: four regions one after the other, a syllable every quarter second, a line every eight.
    auto host = makeRef<test::LyricsFixtureHost>();
    const int perRegion = kSyllables / kRegions;
    std::vector<double> starts;
    for (int r = 0; r < kRegions; ++r) {
        const double begin = r * perRegion * kSpacing;
        LyricsEventList& list = host->addRegion(begin, begin + perRegion * kSpacing);
        for (int i = 0; i < perRegion; ++i) {
            test::LyricsFixtureHost::syllable(list, i * kSpacing, kWords[i % 10],
                                              i % 8 == 0 ? std::uint32_t{LyricsEvent::kNewLine} : 0u);
            starts.push_back(begin + i * kSpacing);
        }
    }
    auto setup = makeRef<LyricsDisplaySetup>();
    setup->findParameter("enlargeCurrentText")->setValue(Variant(1), false);

    // Text and layout: the current syllable in the middle of the song.
    auto model = makeRef<LyricsDisplayModelBase>(*host, *setup);
    model->getStyle().textFont.size = kFontSize;
    model->getStyle().currentFontScale = 1.3f;
    model->setTransportTime(host->seconds(0));
    const double middle = starts[kSyllables / 2];
    model->setCurrentRange(MediaTimeRange(host->seconds(middle), host->seconds(middle + kSpacing)));
    ObjectRef<ITextLayout> layout = adoptRef(ZorvCreateTextLayout());
    layout->setWidth(kWidth);
    std::string text = model->getText().toUTF8();
    const std::size_t items = model->getItems().size();
    float sink = 0;

    // The reference: the same text and the runs ours ends with (past, current, future; the current line
    // enlarged), laid out by pango.
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* direct = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(description, kFontSize * PANGO_SCALE);
    pango_layout_set_font_description(direct, description);
    pango_layout_set_width(direct, static_cast<int>(kWidth * PANGO_SCALE));
    pango_layout_set_wrap(direct, PANGO_WRAP_WORD_CHAR);
    auto addColor = [](PangoAttrList* list, guint start, guint end, guint16 value) {
        PangoAttribute* colour = pango_attr_foreground_new(value, value, value);
        colour->start_index = start;
        colour->end_index = end;
        pango_attr_list_insert(list, colour);
        PangoAttribute* alpha = pango_attr_foreground_alpha_new(65535);
        alpha->start_index = start;
        alpha->end_index = end;
        pango_attr_list_insert(list, alpha);
    };

    // The song's text as the reference builds it, with where syllable mark starts and ends.
    const auto songText = [](int mark, std::size_t& markStart, std::size_t& markEnd) {
        std::string built;
        for (int i = 0; i < kSyllables; ++i) {
            if (i % (kSyllables / kRegions) % 8 == 0 && i > 0)
                built += '\n';
            else if (i > 0)
                built += ' ';
            if (i == mark) markStart = built.size();
            built += kWords[i % (kSyllables / kRegions) % 10];
            if (i == mark) markEnd = built.size();
        }
        return built;
    };
    // The reference's formatting of the text direct holds: the runs, then the current line enlarged.
    const auto formatDirect = [&](std::size_t currentStart, std::size_t currentEnd, std::size_t length) {
        PangoAttrList* list = pango_attr_list_new();
        PangoAttribute* size = pango_attr_size_new_absolute(static_cast<int>(kFontSize * PANGO_SCALE));
        pango_attr_list_insert(list, size);
        addColor(list, 0, static_cast<guint>(currentStart), 30000);
        addColor(list, static_cast<guint>(currentStart), static_cast<guint>(currentEnd), 65535);
        addColor(list, static_cast<guint>(currentEnd), static_cast<guint>(length), 50000);
        pango_layout_set_attributes(direct, list);
        // The current line enlarged: found by laying out once, as ours does.
        int line = 0, x = 0;
        pango_layout_index_to_line_x(direct, static_cast<int>(currentStart), FALSE, &line, &x);
        PangoLayoutLine* current = pango_layout_get_line_readonly(direct, line);
        PangoAttribute* bigger =
            pango_attr_size_new_absolute(static_cast<int>(kFontSize * 1.3 * PANGO_SCALE));
        bigger->start_index = static_cast<guint>(current->start_index);
        bigger->end_index = static_cast<guint>(current->start_index + current->length);
        // A list of its own: pango takes a list equal to the one it has as no change.
        PangoAttrList* enlarged = pango_attr_list_copy(list);
        pango_attr_list_insert(enlarged, bigger);
        pango_layout_set_attributes(direct, enlarged);
        pango_attr_list_unref(enlarged);
        pango_attr_list_unref(list);
        PangoRectangle extents;
        pango_layout_get_extents(direct, nullptr, &extents);
        sink += static_cast<float>(extents.height);
    };

    std::vector<bench::PairedRow> layoutRows, transportRows;
    layoutRows.push_back({"text and layout of 5,000 syllables",
                          [&] {
                              model->invalidateText();
                              layout->setText(model->getText().toUTF8());
                              model->updateTextLayout(*layout);
                              sink += layout->getBottom();
                          },
                          [&] {
                              std::size_t currentStart = 0, currentEnd = 0;
                              const std::string built = songText(kSyllables / 2, currentStart, currentEnd);
                              pango_layout_set_text(direct, built.data(), static_cast<int>(built.size()));
                              formatDirect(currentStart, currentEnd, built.size());
                          }});

    // The next syllable sung: what a draw formats after the current range moved on (the text stays), ten
    // syllables from the middle on, against the reference formatting its unchanged text for each.
    constexpr int kSung = 10;
    auto singing = makeRef<LyricsDisplayModelBase>(*host, *setup);
    singing->getStyle().textFont.size = kFontSize;
    singing->getStyle().currentFontScale = 1.3f;
    singing->setTransportTime(host->seconds(0));
    ObjectRef<ITextLayout> sungLayout = adoptRef(ZorvCreateTextLayout());
    sungLayout->setWidth(kWidth);
    sungLayout->setText(singing->getText().toUTF8());
    std::vector<std::pair<std::size_t, std::size_t>> sungSpans(kSung);
    std::string sungText;
    for (int k = 0; k < kSung; ++k)
        sungText = songText(kSyllables / 2 + k, sungSpans[static_cast<std::size_t>(k)].first,
                            sungSpans[static_cast<std::size_t>(k)].second);
    layoutRows.push_back({"10 syllables sung, each formatted",
                          [&] {
                              for (int k = 0; k < kSung; ++k) {
                                  const double start = starts[static_cast<std::size_t>(kSyllables / 2 + k)];
                                  singing->setCurrentRange(
                                      MediaTimeRange(host->seconds(start), host->seconds(start + kSpacing)));
                                  sungLayout->setWidth(kWidth);
                                  singing->updateTextLayout(*sungLayout);
                                  sink += sungLayout->getBottom();
                              }
                          },
                          [&] {
                              pango_layout_set_text(direct, sungText.data(),
                                                    static_cast<int>(sungText.size()));
                              for (const auto& [currentStart, currentEnd] : sungSpans)
                                  formatDirect(currentStart, currentEnd, sungText.size());
                          }});

    // Following the transport: a view of its own over a fresh model, positions from the start.
    auto followed = makeRef<LyricsDisplayModelBase>(*host, *setup);
    auto* view = new LyricsView(Rect(0, 0, 900, 300), *followed);
    // A native view owns its control; without one the control is ours.
    ObjectRef<IView> held = adoptRef(view->getView());
    ObjectRef<LyricsView> owned = held ? ObjectRef<LyricsView>() : adoptRef(view);
    auto* subject = static_cast<ISubject*>(host.get());
    std::size_t found = 0;
    // The host's messages, made beforehand: the host makes them whoever listens.
    std::vector<ObjectRef<Message>> positions;
    for (int i = 0; i < kPositions; ++i)
        positions.push_back(
            makeRef<Message>(MutableCString("transportTimeChanged"), Variant(i * kPositionStep)));
    transportRows.push_back({"10,000 transport positions",
                             [&] {
                                 for (const ObjectRef<Message>& moved : positions)
                                     view->notify(subject, *moved);
                                 found += view->getCurrentEvent() != nullptr;
                             },
                             [&] {
                                 for (int i = 0; i < kPositions; ++i) {
                                     const double t = i * kPositionStep;
                                     const auto at = std::upper_bound(starts.begin(), starts.end(), t);
                                     if (at != starts.begin() && t < *(at - 1) + kSpacing) ++found;
                                 }
                             }});

    // The transport rows run apart from the layout rows: interleaved with them, whichever side came right
    // after a layout would start on caches the layout had filled with its own data, which costs the side
    // that touches more memory (ours) far more than a binary search over 40 KB.
    std::vector<bench::PairedRow> rows;
    for (std::vector<bench::PairedRow>* group : {&layoutRows, &transportRows}) {
        if (only)
            std::erase_if(*group, [only](const bench::PairedRow& row) {
                return std::strstr(row.name, only) == nullptr;
            });
        bench::runInterleaved(*group, reps);
        rows.insert(rows.end(), group->begin(), group->end());
    }
    std::printf("%zu syllables as %zu items, %zu bytes of text\n", static_cast<std::size_t>(kSyllables),
                items, text.size());
    bench::printPairedRows(rows, 40);
    pango_font_description_free(description);
    g_object_unref(direct);
    g_object_unref(context);
    return sink < 0 || found == 0 ? 2 : 0;
}
