// List sorting, each row timed in the same run against a plain floor: 100,000 list items sorted by title
// (ListViewSorter) against std::stable_sort of the same titles with ICU's root collator without case, and by
// an integer detail (DetailListViewSorter) against std::stable_sort of the same 64-bit integers. Both sides
// start from the same shuffled order each round and include copying it. Goals: at most 1.5 times the floor
// by title, at most 3 times by integer detail.
// Drawing: a visible page (30 rows of 18 points, 400 points wide) of a four-column list (icon, title, check,
// size detail) drawn cell by cell by the list model into a bitmap port, against cairo and pango making the
// same calls directly: per cell a clip; the icon scaled into its square; the title ellipsized to its cell
// through one reused layout; the default theme's check box (fill, frame, two strokes for a mark); the size
// right-aligned. Goal: at most 1.3 times.
//
//   list_models_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "bench/DirectCanvas.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/drawing/DefaultFont.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "framework/controls/listmodels/ListViewSorter.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tz {
namespace {

using bench::DirectCanvas;

constexpr std::int32_t kItems = 100000;

constexpr int kWidth = 400, kHeight = 540, kRow = 18, kIcon = 16;
// 540 / 18 leaves no remainder, so the page is exactly 30 whole rows. Both sides index their row
// data up to this count.
constexpr int kPageRows = kHeight / kRow;
/** Column edges: icon, title, check, size. */
constexpr int kEdges[] = {0, 22, 250, 290, 400};

/** The same page drawn with cairo and pango. */
struct DirectPage : DirectCanvas {
    explicit DirectPage(const Font& font) : DirectCanvas(kWidth, kHeight, kIcon, font, 10) {}

    // Draws one line of text centred in its row, through the layout shared by every cell, so text,
    // width and ellipsis are set again on each call. The layout's width only limits where the
    // ellipsis falls. Right alignment is worked out here from the measured width: in the size
    // column (290 to 400) a text 50 points wide starts at 350.
    void text(const std::string& utf8, int left, int right, double top, bool alignRight) {
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        pango_layout_set_width(layout, (right - left) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        PangoRectangle logical;
        // Measured after the width and ellipsis are set, so the extents are those of the shortened
        // text. Pango reports them in units of 1/PANGO_SCALE point.
        pango_layout_get_extents(layout, nullptr, &logical);
        const double width = logical.width / double(PANGO_SCALE);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        // Half of the height left over goes above the text: one 14 points high in an 18 point row
        // starts 2 points below the row's top.
        cairo_move_to(cr, alignRight ? right - width : left,
                      top + (kRow - logical.height / double(PANGO_SCALE)) / 2);
        pango_cairo_show_layout(cr, layout);
    }

    // Paints the whole page from white, row by row. Both vectors are indexed without a check and
    // must hold at least kPageRows entries.
    void draw(const std::vector<std::string>& titles, const std::vector<std::string>& sizes) {
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        for (int row = 0; row < kPageRows; ++row) {
            const double top = row * kRow;
            for (int column = 0; column < 4; ++column) {
                const int left = kEdges[column], right = kEdges[column + 1];
                // Saved for each cell because cairo can only narrow a clip by intersecting it.
                // Without the matching restore the second cell would be clipped to nothing, and
                // the icon's translation and scale would carry over into the cells after it.
                cairo_save(cr);
                cairo_rectangle(cr, left, top, right - left, kRow);
                cairo_clip(cr);
                if (column == 0) {
                    // Centres a square as wide as the row is high: in the column from 0 to 22 it
                    // starts at (22 - 18) / 2 = 2 and ends at 20. The move comes before the scale
                    // so that it is measured in page points, not in enlarged ones.
                    cairo_translate(cr, left + (right - left - kRow) / 2.0, top);
                    // 18 / 16 enlarges the icon 1.125 times. The source is set after this, since
                    // cairo fixes a source to the transformation in force when it is set.
                    cairo_scale(cr, kRow / double(kIcon), kRow / double(kIcon));
                    cairo_set_source_surface(cr, icon, 0, 0);
                    cairo_paint(cr);
                } else if (column == 1) {
                    text(titles[static_cast<std::size_t>(row)], left, right, top, false);
                } else if (column == 2) {
                    // For the column from 250 to 290, x is 250 + 20 - 6 = 264, so the box covers
                    // 264 to 277 across and top + 3 to top + 16 down.
                    const double side = 13, x = left + (right - left) / 2 - 6, y = top + kRow / 2 - 6;
                    cairo_rectangle(cr, x, y, side, side);
                    cairo_set_source_rgba(cr, 1, 1, 1, 1);
                    cairo_fill(cr);
                    // The path runs half a point inside the filled box, so the one point line
                    // covers whole pixels and its outer edge meets the edge of the fill.
                    cairo_rectangle(cr, x + 0.5, y + 0.5, side - 1, side - 1);
                    cairo_set_source_rgba(cr, 0.38, 0.38, 0.38, 1);
                    cairo_set_line_width(cr, 1);
                    cairo_stroke(cr);
                    // Even rows carry the mark, matching the setChecked call for the model's items
                    // in run.
                    if (row % 2 == 0) {
                        cairo_set_source_rgba(cr, 0.13, 0.13, 0.13, 1);
                        cairo_set_line_width(cr, 2);
                        cairo_move_to(cr, x + side * 0.2, y + side * 0.5);
                        cairo_line_to(cr, x + side * 0.42, y + side * 0.75);
                        cairo_stroke(cr);
                        // Stroking clears the path, so the second stroke has to move back to the
                        // corner where the first one ended.
                        cairo_move_to(cr, x + side * 0.42, y + side * 0.75);
                        cairo_line_to(cr, x + side * 0.8, y + side * 0.25);
                        cairo_stroke(cr);
                    }
                } else {
                    text(sizes[static_cast<std::size_t>(row)], left, right, top, true);
                }
                cairo_restore(cr);
            }
        }
        // Completes any drawing cairo still has pending, so that its cost falls within this side's
        // time.
        cairo_surface_flush(surface);
    }
};

// Builds the data for all three rows first, then times them together. Returns 1 if the collator or
// the view can't be made, otherwise 0.
int run(int argc, char** argv) {
    int reps = 9;
    // The loop stops one short of the end, so a last argument without a value is ignored. Text
    // that isn't a number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));

    // A fixed seed, so repeated runs of the same build sort the same data.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> letter(0, 51);
    std::uniform_int_distribution<std::int64_t> number(-1000000000, 1000000000);
    // Holds the references that keep the items alive, while shuffled has only bare pointers to
    // them. Entry i of shuffled, titles and numbers describes the same item, so both sides sort
    // equal keys from equal positions.
    std::vector<ObjectRef<ListViewItem>> owned;
    std::vector<ListViewItem*> shuffled;
    std::vector<icu::UnicodeString> titles;
    std::vector<std::int64_t> numbers;
    for (std::int32_t i = 0; i < kItems; ++i) {
        std::string title;
        for (int n = 0; n < 12; ++n) {
            const int l = letter(random);
            // 0 to 25 give lower case and 26 to 51 upper case: 27 becomes 'A' + 1, which is 'B'.
            title += static_cast<char>(l < 26 ? 'a' + l : 'A' + l - 26);
        }
        const std::int64_t value = number(random);
        owned.push_back(makeRef<ListViewItem>(String::fromUTF8(title)));
        owned.back()->setDetail("size", Variant(value));
        shuffled.push_back(owned.back().get());
        titles.push_back(icu::UnicodeString::fromUTF8(title));
        numbers.push_back(value);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return 1;
    // Secondary strength still tells accents apart but ignores case, so "abc" and "ABC" compare
    // equal and the stable sort leaves them in their starting order.
    collator->setStrength(icu::Collator::SECONDARY);

    auto titleSorter = adoptRef(ListViewSorter::createTitleSorter(String()));
    auto detailSorter = makeRef<DetailListViewSorter>("size", "size", String());
    // Each row pairs our side with its floor. The lambdas capture by reference, so everything they
    // use must live until the rows have run.
    std::vector<bench::PairedRow> rows;
    rows.push_back({"100,000 items by title / ICU stable_sort",
                    [&] {
                        std::vector<ListViewItem*> items = shuffled;
                        titleSorter->sort(items);
                        benchmark::DoNotOptimize(items.data());
                    },
                    [&] {
                        std::vector<icu::UnicodeString> copy = titles;
                        std::stable_sort(copy.begin(), copy.end(), [&](const auto& a, const auto& b) {
                            // ICU calls do nothing when handed a status that already failed, so
                            // each comparison starts with a fresh one.
                            UErrorCode error = U_ZERO_ERROR;
                            return collator->compare(a, b, error) == UCOL_LESS;
                        });
                        benchmark::DoNotOptimize(copy.data());
                    }});
    rows.push_back({"100,000 items by integer detail / stable_sort",
                    [&] {
                        std::vector<ListViewItem*> items = shuffled;
                        detailSorter->sort(items);
                        benchmark::DoNotOptimize(items.data());
                    },
                    [&] {
                        std::vector<std::int64_t> copy = numbers;
                        std::stable_sort(copy.begin(), copy.end());
                        benchmark::DoNotOptimize(copy.data());
                    }});

    // A page of a four-column list, drawn by the model cell by cell as the list view asks for it.
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    void* made = nullptr;
    ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &made);
    ObjectRef<IView> view = adoptRef(static_cast<IView*>(made));
    if (!view) return 1;
    VariantData theme;
    theme.type = VariantData::kObject; // the view keeps its own reference
    theme.object = reinterpret_cast<IScriptable*>(ZorvGetThemeManager().getDefaultTheme());
    view->setProperty(kViewTheme, theme);
    auto list = makeRef<ListViewModel>();
    // The columns are addressed by index when drawn, so this order must match kEdges and the
    // branches of DirectPage::draw.
    IColumnList* columns = list->getColumns(true);
    for (const char* id : {"icon", "title", "check", "size"})
        columns->addColumn(id, nullptr, 50, 10);
    list->setColumnAlignment("size", "right");
    auto icon = adoptRef(ZorvCreateBitmap(kIcon, kIcon, kBitmapARGB32, 1));
    {
        // The port lives only in this block and is released before the icon is handed to the
        // items.
        auto paint = adoptRef(icon->createPort());
        paint->fillRect(RectF(0, 0, kIcon, kIcon), Brush(Color(77, 128, 204)));
    }
    std::vector<std::string> pageTitles, pageSizes;
    for (int row = 0; row < kPageRows; ++row) {
        std::string title = "Sample " + std::to_string(row) + " of a longer recording session take.wav";
        auto item = makeRef<ListViewItem>(String::fromUTF8(title));
        item->setIcon(icon.get());
        item->setChecked(row % 2 == 0);
        // The division drops the fraction towards zero: -1234567 becomes -1234. The reference gets
        // the same quotient as ready text in pageSizes.
        item->setDetail("size",
                        Variant(static_cast<std::int64_t>(numbers[static_cast<std::size_t>(row)] / 1000)));
        pageTitles.push_back(title);
        pageSizes.push_back(std::to_string(numbers[static_cast<std::size_t>(row)] / 1000));
        list->addItem(item.get());
    }
    auto page = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapARGB32, 1));
    auto port = adoptRef(page->createPort());
    const Font font = getDefaultFont();
    DirectPage direct(font);
    rows.push_back({"a page of 4 columns x 30 rows / cairo+pango",
                    [&] {
                        // Clears what the previous round drew, as the reference does with its
                        // white paint.
                        port->fillRect(RectF(0, 0, kWidth, kHeight), Brush(Color(255, 255, 255)));
                        CellDrawInfo info;
                        info.view = view.get();
                        info.port = port.get();
                        info.style.font = font;
                        for (int row = 0; row < kPageRows; ++row)
                            for (int column = 0; column < 4; ++column) {
                                // Left, top, right, bottom: row 2 of the title column is 22, 36,
                                // 250, 54. The view, port and font in info stay the same for the
                                // whole page.
                                info.rect =
                                    Rect(kEdges[column], row * kRow, kEdges[column + 1], (row + 1) * kRow);
                                port->saveState();
                                port->clipRect(RectF(info.rect));
                                list->drawCell(ItemIndex::row(row), column, info);
                                port->restoreState();
                            }
                    },
                    [&] { direct.draw(pageTitles, pageSizes); }});

    bench::runInterleaved(rows, reps);
    std::printf(
        "goals: by title at most 1.5 times, by integer detail at most 3 times the floor, a page at most "
        "1.3 times\n");
    bench::printPairedRows(rows, 46);
    // The page row's lambdas refer to these two variables, so no row may run after this point.
    view = nullptr;
    list = nullptr;
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
