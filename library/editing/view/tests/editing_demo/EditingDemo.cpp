// editing_demo: an editor with one edit view over a model of coloured boxes on a time axis, with three
// tools (arrow with rubber band, eraser, cross-hair). It switches tools, selects one box, selects by a
// rubber band, selects all, erases one box and undoes, writing a picture after each step into the folder
// given (default "editing-demo") and the undo journal's lines at the end.
#include "foundation/objects/messages/Message.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ActionJournal.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/tools/EditTool.h"
#include "library/editing/tools/ToolBar.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditView.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

// Both sizes are used by the picture, the window and the edit view alike, so a point given to the
// view is the same point in the picture.
constexpr std::int32_t kWidth = 480;
constexpr std::int32_t kHeight = 160;

/** A box of the document: a span on the time axis in a lane, with a colour. */
class Box : public Object {
public:
    Box(const char* name, Rect place, Color color) : name(name), place(place), color(color) {}
    std::string name;
    Rect place;
    Color color;
};

// Declared ahead because the two classes need each other: the action holds a reference to the
// document, and the document makes the actions.
class BoxDocument;

/** Takes a box out of the document; undo puts it back at its place. */
class DeleteBoxAction : public Action {
public:
    DeleteBoxAction(BoxDocument& document, Box& box);
    bool executeSelf() override;
    bool undoSelf() override;
    // Redo searches the list again, so the index is taken afresh for the next undo.
    bool redoSelf() override { return executeSelf(); }

private:
    BoxDocument& document;
    // The action's own reference keeps the box alive after the document's list has dropped it,
    // which lets undo put the very same object back.
    ObjectRef<Box> box;
    // Index the box had when it was last taken out; executeSelf writes it and undoSelf reads it.
    std::size_t position = 0;
};

/** The document as the edit model's extension. */
class BoxDocument : public EditModelExtension {
public:
    // Builds the five boxes from three parallel arrays: entry i of each array belongs to the same
    // box, so all three must keep the same length as the loop's count.
    explicit BoxDocument(ActionJournal& journal) : journal(journal) {
        const Color colors[] = {Color(230, 90, 60), Color(70, 140, 220), Color(90, 180, 90),
                                Color(220, 170, 40), Color(150, 100, 200)};
        const Rect places[] = {Rect(20, 30, 110, 60), Rect(130, 30, 200, 60), Rect(90, 90, 190, 120),
                               Rect(230, 90, 330, 120), Rect(350, 30, 450, 60)};
        const char* names[] = {"Intro", "Verse", "Pad", "Bridge", "Outro"};
        for (int i = 0; i < 5; ++i)
            boxes.push_back(makeRef<Box>(names[i], places[i], colors[i]));
    }

    bool attachView(EditModelView&) override { return true; }
    // Keeps a borrowed pointer. The select methods below use it directly, so the document has to
    // be attached to a model before they are called.
    void attachSelection(Selection& s) override { selection = &s; }
    bool canSelectAll() override { return !boxes.empty(); }
    // Boxes that are already selected are passed over, so none is selected twice.
    bool selectAll() override {
        for (auto& box : boxes)
            if (!selection->isSelected(box.get())) selection->select(box.get());
        return true;
    }
    // Gives the first box in list order that contains the point. Point (150, 45) lies inside (130,
    // 30, 200, 60) and gives "Verse"; a null result is what makes the arrow start a rubber band.
    ObjectRef<Object> findItem(EditModelView&, Point at) override {
        for (auto& box : boxes)
            if (box->place.contains(at)) return box;
        return nullptr;
    }
    bool getItemSize(Rect& size, EditModelView&, Object* item) override {
        size = static_cast<Box*>(item)->place;
        return true;
    }
    // Adds to the selection and never takes from it. The intersection works on a copy, so the
    // box's own place stays as it is, and select stands left of the || so that it still runs once
    // any is true. A band from (80, 20) to (250, 110) meets the first four boxes but not "Outro",
    // which starts at x = 350.
    bool selectItemsInRect(EditModelView&, const Rect& band) override {
        bool any = false;
        for (auto& box : boxes)
            if (Rect(box->place).intersect(band) && !selection->isSelected(box.get()))
                any = selection->select(box.get()) || any;
        return any;
    }
    // Deletes through the journal and not directly on the list, so that every deletion can be
    // undone.
    bool deleteItem(Object* item) override {
        return journal.execute(makeRef<DeleteBoxAction>(*this, *static_cast<Box*>(item)), 1);
    }
    // Collects the boxes first, because each deletion erases from the list and changes the
    // selection, which would break a loop still walking over them. Every box gets an action of its
    // own, and the result tells whether anything was selected.
    bool deleteSelected() override {
        std::vector<Box*> chosen;
        for (auto& box : boxes)
            if (selection->isSelected(box.get())) chosen.push_back(box.get());
        for (Box* box : chosen)
            deleteItem(box);
        return !chosen.empty();
    }

    ActionJournal& journal;
    Selection* selection = nullptr;
    std::vector<ObjectRef<Box>> boxes;
};

// The title carries the box's name, for example "Delete Pad", so that actions on different boxes
// can be told apart.
DeleteBoxAction::DeleteBoxAction(BoxDocument& document, Box& box)
    : Action(String(("Delete " + box.name).c_str())), document(document), box(&box) {}

// A box that is no longer in the list makes the action fail before anything has been changed.
bool DeleteBoxAction::executeSelf() {
    auto found = std::find(document.boxes.begin(), document.boxes.end(), box);
    if (found == document.boxes.end()) return false;
    position = static_cast<std::size_t>(found - document.boxes.begin());
    // Unselected before it is erased, so that the selection does not go on holding a box the
    // document no longer has.
    if (document.selection) document.selection->unselect(box.get());
    document.boxes.erase(found);
    return true;
}

// Inserts at the old index, cut down to the list's length so that the iterator cannot pass the
// end. "Pad" is taken from index 2 of five boxes; with four left, min(2, 4) puts it back at 2.
// With position 4 and only three boxes left it would go to the end. The box comes back unselected.
bool DeleteBoxAction::undoSelf() {
    document.boxes.insert(
        document.boxes.begin() + static_cast<std::ptrdiff_t>(std::min(position, document.boxes.size())), box);
    return true;
}

/** The arrow: a press on a box selects it alone, a press beside the boxes draws a rubber band. */
class ArrowTool : public EditTool {
public:
    ArrowTool() : EditTool("arrow", String("Arrow")) {}
    // Returning no handler means the press is finished: the box is selected at once and there is
    // nothing to track. The cast requires that the tool is used with an EditView.
    ObjectRef<IMouseHandler> createEditHandler(EditToolView& view, const MouseEvent& event) override {
        auto& editView = static_cast<EditView&>(view);
        EditModel& model = *editView.getEditModel();
        if (ObjectRef<Object> box = model.findItem(editView, event.position)) {
            Selection& selection = model.getSelection();
            selection.hide(false);
            // The old selection is emptied before the box is added, which is what leaves it
            // selected alone.
            selection.unselectAll();
            selection.select(box.get());
            selection.show(true);
            return nullptr;
        }
        ObjectRef<Object> band = model.drawSelection(editView, event, String());
        // The model returns a plain Object, so the cast relies on it being an EditHandler; null
        // stays null, and the caller then has no drag to follow.
        return ObjectRef<IMouseHandler>(static_cast<EditHandler*>(band.get()));
    }
};

class EraserTool : public EditTool {
public:
    EraserTool() : EditTool("eraser", String("Eraser")) {}
    // Leaves the whole gesture to the model's eraser handler; the tool itself decides nothing
    // about which boxes go.
    ObjectRef<IMouseHandler> createEditHandler(EditToolView& view, const MouseEvent& event) override {
        auto& editView = static_cast<EditView&>(view);
        ObjectRef<Object> eraser = editView.getEditModel()->dragEraser(editView, event);
        return ObjectRef<IMouseHandler>(static_cast<EditHandler*>(eraser.get()));
    }
};

class CrossTool : public EditTool {
public:
    // Needs no handler of its own: the flag is all it adds, and run() also switches on the view's
    // kWantsCrossHair state.
    CrossTool() : EditTool("cross", String("Cross-hair")) { setFlags(kCrossCursor); }
};

/** Paints the document as the view shows it: the time axis, the boxes (selected ones framed), a rubber
    band and the cross-hair when there are. */
bool paint(const BoxDocument& document, const Selection& selection, const Rect* band, const Point* cross,
           const std::string& path) {
    ObjectRef<IBitmap> picture = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapARGB32, 1.0f));
    if (!picture) return false;
    {
        // The inner block ends the port's life before the picture is written to disk, so that
        // drawing is finished by then.
        ObjectRef<IGraphicsPort> port = adoptRef(picture->createPort());
        port->fillRect(RectF(0, 0, kWidth, kHeight), Brush(Color(250, 250, 246)));
        port->drawLine(PointF(0, 140), PointF(kWidth, 140), Pen(Color(60, 60, 60)));
        // Ticks stand every 40 pixels from 0 to 440, reaching 4 pixels above and below the axis at
        // y = 140.
        for (int x = 0; x < kWidth; x += 40)
            port->drawLine(PointF(x, 136), PointF(x, 144), Pen(Color(60, 60, 60)));
        for (const auto& box : document.boxes) {
            const Rect& r = box->place;
            port->fillRect(RectF(r.left, r.top, r.right, r.bottom), Brush(box->color));
            // The frame lies 2 pixels outside the box: "Verse" at (130, 30, 200, 60) is framed at
            // (128, 28, 202, 62).
            if (selection.isSelected(box.get()))
                port->drawRect(RectF(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2),
                               Pen(Color(20, 20, 20), 3));
        }
        if (band)
            port->drawRect(RectF(band->left, band->top, band->right, band->bottom),
                           Pen(Color(40, 40, 160), 1));
        if (cross) {
            port->drawLine(PointF(0, cross->y), PointF(kWidth, cross->y), Pen(Color(200, 0, 0)));
            port->drawLine(PointF(cross->x, 0), PointF(cross->x, kHeight), Pen(Color(200, 0, 0)));
        }
    }
    return ZorvWritePngFile(picture.get(), path.c_str());
}

MouseEvent mouse(std::int32_t type, Point at) { return MouseEvent::make(type, at, kLeftButton); }

/** A press at from, moves through the points, a release at the last; the band drawn midway, if any. */
Rect drag(EditView& view, Point from, const std::vector<Point>& moves) {
    Rect band;
    ObjectRef<IMouseHandler> handler = adoptRef(view.createMouseHandler(mouse(MouseEvent::kDown, from)));
    // A press that is settled at once, such as the arrow on a box, yields no handler; the drag
    // then ends here with an empty band.
    if (!handler) return band;
    handler->begin(mouse(MouseEvent::kDown, from));
    for (Point p : moves)
        handler->track(mouse(MouseEvent::kMove, p), 1);
    // Reads the rectangle after the last move but before the release, while the handler is still
    // tracking. Handlers of another type, such as the eraser's, leave the band empty.
    if (auto* drawing = dynamic_cast<DrawSelectionHandler*>(handler.get()))
        if (drawing->getRubberBand()) band = drawing->getRubberBand()->getRect();
    // Without moves the release happens where the press was, which makes the drag a plain click.
    handler->end(mouse(MouseEvent::kUp, moves.empty() ? from : moves.back()), false);
    return band;
}

int run(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "editing-demo";
    std::error_code error;
    // The overload with an error code does not throw, so trouble with the folder does not end the
    // run at this point.
    std::filesystem::create_directories(folder, error);

    IGUI& gui = ZorvGetGUI();
    // The headless backend has to be in place before startup, so that the demo runs without a
    // display.
    gui.setBackend(std::make_shared<HeadlessBackend>());
    gui.startup(nullptr);
    ZorvSetChangedMessage(makeRef<Message>(MutableCString(MessageID::kChanged)).get());

    // Made before the document, which keeps a plain reference to it; locals are destroyed in
    // reverse order, so the journal also outlasts the document variable.
    auto journal = makeRef<ActionJournal>();
    auto editor = makeRef<EditorComponent>(String("Boxes"));
    auto document = makeRef<BoxDocument>(*journal);
    editor->getEditModel().addExtension(document);
    Selection& selection = editor->getEditModel().getSelection();

    auto bar = makeRef<ToolBar>();
    // The order of this list matters: the commands further down use "Tool 1" for the arrow, "Tool
    // 2" for the eraser and "Tool 3" for the cross-hair.
    for (ObjectRef<EditTool> tool :
         {ObjectRef<EditTool>(makeRef<ArrowTool>()), ObjectRef<EditTool>(makeRef<EraserTool>()),
          ObjectRef<EditTool>(makeRef<CrossTool>())}) {
        bar->addTool(*tool);
        editor->getToolCollection().addTool(tool);
    }
    bar->attachCollection(editor->getToolCollection());

    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, kWidth, kHeight), 1));
    auto* view = new EditView(editor.get(), Rect(0, 0, kWidth, kHeight));
    view->setActivatesEditor(true);
    view->setState(EditView::kWantsCrossHair, true);
    ObjectRef<IView> native = adoptRef(view->getView());
    if (!window || !native) {
        std::printf("no window for the edit view\n");
        return 1;
    }
    window->addChild(native.get());

    int pictures = 0;
    bool written = true;
    // Writes one numbered picture, such as "1-arrow.png", and prints the state that belongs to it,
    // so the files sort in the order of the steps.
    const auto shot = [&](const char* step, const Rect* band = nullptr, const Point* cross = nullptr) {
        const std::string path = folder + "/" + std::to_string(++pictures) + "-" + step + ".png";
        // paint stands left of the && so that it still runs after an earlier picture has failed;
        // one failure is enough to keep written false.
        written = paint(*document, selection, band, cross, path) && written;
        std::printf(
            "%s: tool %s, %d selected, %zu boxes\n", step, view->getTool() ? view->getTool()->getName() : "-",
            static_cast<int>(std::count_if(document->boxes.begin(), document->boxes.end(),
                                           [&](const auto& b) { return selection.isSelected(b.get()); })),
            document->boxes.size());
    };
    const auto command = [&](const char* category, const char* name, ICommandHandler& handler) {
        CommandRequest request{category, name, false, nullptr};
        return handler.interpretCommand(request);
    };

    command("Toolbar", "Tool 1", *bar);
    shot("arrow");
    // The point lies inside "Verse" and there are no moves, so this is a click that selects that
    // box alone.
    drag(*view, Point(150, 45), {});
    shot("one-selected");
    // The press at (80, 20) is above every box, since the topmost ones start at y = 30, so the
    // arrow starts a band instead of selecting.
    const Rect band = drag(*view, Point(80, 20), {Point(150, 70), Point(250, 110)});
    shot("rubber-band", &band);
    command("Edit", "Select All", *editor);
    shot("all-selected");
    // Clears the selection so that the next pictures do not show the frames of the step before.
    command("Edit", "Deselect All", *editor);
    command("Toolbar", "Tool 3", *bar);
    MouseEvent enter = mouse(MouseEvent::kEnter, Point(300, 75));
    view->onMouseEnter(enter);
    MouseEvent move = mouse(MouseEvent::kMove, Point(260, 100));
    view->onMouseMove(move);
    // Copies the position while the pointer is still in the view; without a cross cursor a default
    // point stands in.
    const Point cross = view->getCrossCursor() ? view->getCrossCursor()->getPosition() : Point();
    shot("cross-hair", nullptr, &cross);
    MouseEvent leave = mouse(MouseEvent::kLeave, Point(260, 100));
    view->onMouseLeave(leave);
    command("Toolbar", "Tool 2", *bar);
    // Both points lie inside "Pad" at (90, 90, 190, 120), so the stroke touches that box and no
    // other.
    drag(*view, Point(160, 100), {Point(170, 100)});
    shot("erased");
    journal->undo();
    shot("undone");

    std::printf("journal:\n");
    for (const MutableCString& line : journal->getLog().getLines())
        std::printf("  %s\n", line.str());
    std::printf("screenshots: %s\n", folder.c_str());

    // The child is taken out while the window and the GUI still exist; the reset comes last.
    window->removeChild(native.get());
    ZorvResetGUI();
    // The exit code is 1 if even one picture could not be written.
    return written ? 0 : 1;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }
