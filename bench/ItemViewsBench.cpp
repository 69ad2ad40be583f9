// A list-view frame after a one-page scroll, over 1,000 and over 100,000 rows: the list view (400 x 540
// points, 30 rows of 18) scrolls by one page and one pass of the run loop draws it (the back end presents
// nothing), against cairo and pango drawing the same visible rows directly: per row a clip, the icon scaled
// into its square and the title through one reused pango layout. The model answers titles from prepared
// texts and one icon; the reference draws the same texts and the same icon. Both sides run interleaved in
// this process (the GUI cannot be forked), the heap settled before each (bench/BenchSupport.h); prints
// medians of the thread's CPU time per frame and their ratio.
//
//   item_views_bench [--reps N]     measured frames per side and size (60), after one warm-up each
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "bench/DirectCanvas.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/drawing/DefaultFont.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/plugins/PlugInManager.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tz::bench::DirectCanvas;

using namespace tz;

constexpr int kWidth = 400, kHeight = 540, kRow = 18;
constexpr int kPage = kHeight / kRow;
constexpr int kIcon = 16;

/** Titles the list views asked for, to check that each frame drew a page of rows. */
long titlesAsked = 0;

class DrawOnlyBackend : public HeadlessBackend {
public:
    void present(WindowId, IBitmap&, const Rect&) override {}
};

/** Titles and one icon, answered from what was prepared. */
class Source : public Implements<Object, IItemModel> {
public:
    Source(const std::vector<String>& titles, IImage* icon) : titles(titles), icon(icon) {}
    void connectView(IUnknown*) override {}
    void disconnectView(IUnknown*) override {}
    std::int32_t getItemCount() override { return static_cast<std::int32_t>(titles.size()); }
    bool getItemTitle(String& title, const ItemIndex& item) override {
        const std::int64_t row = item.getRow();
        if (row < 0 || row >= static_cast<std::int64_t>(titles.size())) return false;
        title = titles[static_cast<std::size_t>(row)];
        ++titlesAsked;
        return true;
    }
    IImage* getItemIcon(const ItemIndex&) override { return icon; }

private:
    const std::vector<String>& titles;
    IImage* icon;
};

/** The same rows drawn with cairo and pango. */
struct Direct : DirectCanvas {
    explicit Direct(const Font& font) : DirectCanvas(kWidth, kHeight, kIcon, font, 12) {}

    void draw(const std::vector<std::string>& titles, int offset) {
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        const int count = static_cast<int>(titles.size());
        const int first = offset / kRow;
        const int last = std::min(count - 1, (offset + kHeight - 1) / kRow);
        for (int row = first; row <= last; ++row) {
            const double top = row * kRow - offset;
            cairo_save(cr);
            cairo_rectangle(cr, 0, top, kWidth, kRow);
            cairo_clip(cr);
            cairo_save(cr);
            cairo_translate(cr, 1, top + 1);
            cairo_scale(cr, (kRow - 2) / double(kIcon), (kRow - 2) / double(kIcon));
            cairo_set_source_surface(cr, icon, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            const std::string& text = titles[static_cast<std::size_t>(row)];
            pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_move_to(cr, kRow + 4, top + (kRow - logical.height / double(PANGO_SCALE)) / 2);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
    }
};

} // namespace

int main(int argc, char** argv) {
    int reps = 60;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));

    registerItemViews();
    auto backend = std::make_shared<DrawOnlyBackend>();
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, kWidth, kHeight), 1));
    ObjectRef<IBitmap> icon = adoptRef(ZorvCreateBitmap(kIcon, kIcon, 0, 1));
    Direct direct(getDefaultFont());

    std::vector<bench::PairedRow> rows;
    std::vector<std::vector<String>> titleSets;
    std::vector<std::vector<std::string>> textSets;
    std::vector<ObjectRef<IView>> views;
    std::vector<ObjectRef<Source>> sources;
    for (int count : {1000, 100000}) {
        std::vector<String>& titles = titleSets.emplace_back();
        std::vector<std::string>& texts = textSets.emplace_back();
        for (int i = 0; i < count; ++i) {
            texts.push_back("Item number " + std::to_string(i) + " of the list");
            titles.push_back(String::fromUTF8(texts.back().c_str()));
        }
    }
    int sizeIndex = 0;
    for (int count : {1000, 100000}) {
        auto source = makeRef<Source>(titleSets[static_cast<std::size_t>(sizeIndex)], icon.get());
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(ListView::kClassID, IView::iid, &out) != kResultOk) {
            std::fprintf(stderr, "no list view\n");
            return 1;
        }
        ObjectRef<IView> view = adoptRef(static_cast<IView*>(out));
        view->setSize(Rect(0, 0, kWidth, kHeight), 0);
        view->setVisible(false);
        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
        auto* list = unknown_cast<ItemView>(host->getController());
        list->setModel(source.get());
        window->addChild(view.get());
        views.push_back(view);
        sources.push_back(source);
        const std::vector<std::string>* texts = &textSets[static_cast<std::size_t>(sizeIndex)];
        const int pages = count / kPage - 1;
        auto oursOffset = std::make_shared<int>(0);
        auto directOffset = std::make_shared<int>(0);
        IView* shown = view.get();
        rows.push_back(
            {count == 1000 ? "list view, 1,000 rows, a page down" : "list view, 100,000 rows, a page down",
             [list, shown, oursOffset, pages, &window, &gui, &views] {
                 for (auto& other : views)
                     other->setVisible(other.get() == shown);
                 *oursOffset = (*oursOffset / kHeight + 1) % pages * kHeight;
                 list->setScrollOffset(*oursOffset);
                 gui.runPass();
                 (void)window;
             },
             [texts, directOffset, pages, &direct] {
                 *directOffset = (*directOffset / kHeight + 1) % pages * kHeight;
                 direct.draw(*texts, *directOffset);
             }});
        ++sizeIndex;
    }
    const auto timed = [](const std::function<void()>& work) {
        bench::settleHeap();
        const double start = bench::cpuSeconds();
        work();
        return bench::cpuSeconds() - start;
    };
    for (auto& row : rows) {
        timed(row.ours);
        timed(row.reference);
        for (int r = 0; r < reps; ++r) {
            if (r % 2) {
                row.referenceTimes.push_back(timed(row.reference));
                row.oursTimes.push_back(timed(row.ours));
            } else {
                row.oursTimes.push_back(timed(row.ours));
                row.referenceTimes.push_back(timed(row.reference));
            }
        }
    }
    bench::printPairedRows(rows, 40);
    const long frames = static_cast<long>(rows.size()) * (reps + 1);
    std::printf("rows drawn per list-view frame: %.1f (a page is %d)\n",
                static_cast<double>(titlesAsked) / static_cast<double>(frames), kPage);

    sources.clear();
    views.clear();
    window = nullptr;
    gui.terminate();
    return 0;
}
