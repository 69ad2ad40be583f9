// Editing on the paths a user takes, each timed in the same run against a plain floor:
// - 10,000 items selected in one suspension scope, then the selection's bounding rectangle through one
//   view extension (getSelectionSize), against appending the items to a std::vector and one virtual size
//   call per item. Goal: at most 2 times the floor.
// - 10,000 pointer moves routed by an EditView to a tool that wants the cross-hair cursor (the tool's move,
//   the cross-hair moved and shown), against the same calls made directly. Goal: at most 2 times the floor.
// Rounds are interleaved, the side that goes first alternating, the heap settled before each side; the table
// shows medians.
//
//   editing_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/collections/ObjectList.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/tools/EditCursor.h"
#include "library/editing/tools/EditTool.h"
#include "library/editing/view/EditView.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tz::floor {

// The floor's size query stays a virtual call: its types are visible outside this file, so the compiler
// cannot see every class that may derive from it.
struct RawSizer {
    virtual ~RawSizer();
    virtual bool size(Rect& out, const Object* item);
};
RawSizer::~RawSizer() = default;
bool RawSizer::size(Rect& out, const Object* item) {
    const auto offset = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(item) & 0xFF);
    out = Rect(offset, 0, offset + 10, 10);
    return true;
}

} // namespace tz::floor

namespace tz {
namespace {

constexpr int kItems = 10000;

/** Sizes every item as the floor does, through the model's extension interface. */
class Sizer : public EditModelExtension {
public:
    bool getItemSize(Rect& out, EditModelView&, Object* item) override { return raw.size(out, item); }
    floor::RawSizer raw;
};

/** A view that is only an extension list. */
class ListView : public EditModelView {
public:
    ListView() { extensions.setOwnsItems(true); }
    IUnknown* getViewObject() override { return nullptr; }
    ObjectRef<Object> newStandardHandler(StandardEditHandler, const MouseEvent&) override { return nullptr; }
    ObjectList& extensions = viewExtensions;
};

/** A tool that wants the cross-hair and counts its moves. */
class CrossTool : public EditTool {
public:
    CrossTool() : EditTool("cross", String("Cross")) { setFlags(kCrossCursor); }
    void onMouseMove(EditToolView&, const MouseEvent& event) override { moved += event.position.x; }
    std::int64_t moved = 0;
};

Rect sink;

int run(int argc, char** argv) {
    int reps = 31;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);

    std::vector<ObjectRef<Object>> items;
    for (int i = 0; i < kItems; ++i)
        items.push_back(makeRef<Object>());

    auto model = makeRef<EditModel>();
    ListView listView;
    auto sizer = makeRef<Sizer>();
    listView.extensions.add(ObjectRef<Sizer>(sizer).detach());
    floor::RawSizer* rawSizer = &sizer->raw;

    // No editor: only the routing. The control's first reference is its native view's when it has one.
    auto* editView = new EditView();
    ObjectRef<IUnknown> owner = editView->getView() ? adoptRef(static_cast<IUnknown*>(editView->getView()))
                                                    : adoptRef(static_cast<IUnknown*>(editView->asUnknown()));
    auto tool = makeRef<CrossTool>();
    editView->setTool(tool.get());
    editView->applyCrossCursorOption(true);
    CrossHairCursor* cross = editView->getCrossCursor();
    MouseEvent move = MouseEvent::make(MouseEvent::kMove, Point(0, 0), 0);

    std::vector<bench::PairedRow> rows;
    rows.push_back({"select 10,000 in a scope, size them",
                    [&] {
                        Selection& selection = model->getSelection();
                        {
                            Selection::SuspendScope scope(selection);
                            for (const auto& item : items)
                                selection.select(item.get());
                        }
                        model->getSelectionSize(sink, listView);
                        Selection::SuspendScope clearing(selection);
                        selection.unselectAll();
                    },
                    [&] {
                        std::vector<Object*> selected;
                        for (const auto& item : items)
                            selected.push_back(item.get());
                        Rect bounds(EditModel::kNoSize, EditModel::kNoSize, -EditModel::kNoSize,
                                    -EditModel::kNoSize);
                        for (Object* item : selected) {
                            Rect one;
                            if (!rawSizer->size(one, item)) continue;
                            bounds.left = std::min(bounds.left, one.left);
                            bounds.top = std::min(bounds.top, one.top);
                            bounds.right = std::max(bounds.right, one.right);
                            bounds.bottom = std::max(bounds.bottom, one.bottom);
                        }
                        sink = bounds;
                    }});
    rows.push_back({"10,000 moves to a cross-hair tool",
                    [&] {
                        for (int i = 0; i < kItems; ++i) {
                            move.position = Point(i & 0x3FF, i & 0xFF);
                            editView->onMouseMove(move);
                        }
                    },
                    [&] {
                        for (int i = 0; i < kItems; ++i) {
                            move.position = Point(i & 0x3FF, i & 0xFF);
                            tool->onMouseMove(*editView, move);
                            cross->setPosition(move.position);
                            cross->setVisible(tool->wantsCrossCursor());
                        }
                    }});
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 40);
    std::printf("goal: each ratio at most 2.00x\n");
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
