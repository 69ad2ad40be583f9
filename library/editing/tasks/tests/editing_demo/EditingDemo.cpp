// editing_demo: an editor with one edit view over a model of coloured boxes on a time axis, with three
// tools (arrow with rubber band, eraser, cross-hair) and a fourth, "Marker pen", that a script object
// defines. It switches tools, selects one box, selects by a rubber band, selects all, erases one box and
// undoes; then draws a row of boxes with the marker pen, selects a box by a tap through the touch path,
// runs the edit task "Recolour" on it, drops the task onto another box, undoes and redoes. A picture goes
// after each step into the folder given (default "editing-demo"), the undo journal's lines at the end.
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/kernel/ScriptObject.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ActionExecuter.h"
#include "framework/application/actions/ActionJournal.h"
#include "framework/application/gui/testing/MadeByName.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/scripts/ConfigTool.h"
#include "library/editing/tasks/EditTask.h"
#include "library/editing/tasks/EditTaskDescription.h"
#include "library/editing/tools/EditTool.h"
#include "library/editing/tools/ToolBar.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditView.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/DragSession.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

// Drives the editing classes on a headless GUI backend with made-up mouse, touch, command and drop
// input, and draws each state itself rather than capturing the window. The shared state is the
// document's list of boxes and the model's Selection: tools and the edit task change them, paint()
// and the printed counts read them. Once the document is built, its boxes change through Action
// objects run on one provider's journal, which undo and redo then walk. run() depends on its
// order: GUI and kernel first, then provider, editor and document, then tools and view, and last
// the steps, which build on the state left by earlier ones.
constexpr std::int32_t kWidth = 480;
constexpr std::int32_t kHeight = 200;
// The y of the axis line. It lies below all the lanes: the first boxes end at y 120 at the lowest
// and the marker pen's at 176.
constexpr std::int32_t kAxis = 190;

/** The editing classes skins, scripts and stored tasks make by name. */
const char* const kMadeByName[] = {
    "EditView",
    "EditModel",
    "SelectionList",
    "SimpleSelection",
    "MixedSelection",
    "EditExtension",
    "EditExtensionRegistry",
    "ToolBar",
    "ToolCollection",
    "EditCursor",
    "CrossHairCursor",
    "EditTaskDescription",
    "EditTaskDescription::Category",
    "EditTaskDescription::MenuGroup",
    "EditTaskContext",
    "EditTaskArgumentUI",
};

/** A box of the document: a span on the time axis in a lane, with a colour. An edit task reaches it
    through the context ("box") and changes it through the journal of its provider. */
class Box : public Implements<Object, IEditTaskTarget> {
public:
    // The provider is kept by reference, so it must outlive the box.
    Box(const std::string& name, Rect place, Color color, IActionJournalProvider& provider)
        : name(name), place(place), color(color), provider(provider) {}
    IActionJournalProvider* getActionContext() override { return &provider; }
    // Stores the box under the key "box", the same key RecolourTask::performEdit reads; the two
    // strings must stay equal or the task finds no target.
    void fillContext(Attributes& context) override {
        Variant self;
        self.setObject(this);
        context.setAttribute("box", self);
    }
    // Nothing to read back: a task changes the box itself through an action, not through values
    // left in the context.
    void readContext(const Attributes&) override {}

    std::string name;
    // In the same coordinates as mouse positions; hit tests and painting use it without
    // conversion.
    Rect place;
    Color color;
    IActionJournalProvider& provider;
};

// Declared ahead because the actions refer to the document while the document creates a
// DeleteBoxAction; the action bodies that touch its list therefore follow the class.
class BoxDocument;

/** Takes a box out of the document; undo puts it back at its place. */
class DeleteBoxAction : public Action {
public:
    DeleteBoxAction(BoxDocument& document, Box& box);
    bool executeSelf() override;
    bool undoSelf() override;
    // Redo searches the list afresh, so position is also renewed for the next undo.
    bool redoSelf() override { return executeSelf(); }

private:
    // A plain reference: the document must still exist whenever the action is run or undone.
    BoxDocument& document;
    // Keeps the box alive while it is out of the list, so that undo returns the same object and
    // other actions that point to it stay valid.
    ObjectRef<Box> box;
    // Index the box had when last taken out; it means something only after executeSelf has
    // succeeded.
    std::size_t position = 0;
};

/** Puts a new box into the document; undo takes it out. */
class AddBoxAction : public Action {
public:
    // The base class is initialised before the members, so the name is read from the parameter
    // before the move empties it.
    AddBoxAction(BoxDocument& document, ObjectRef<Box> box)
        : Action(String(("Add " + box->name).c_str())), document(document), box(std::move(box)) {}
    bool executeSelf() override;
    bool undoSelf() override;
    bool redoSelf() override { return executeSelf(); }

private:
    BoxDocument& document;
    ObjectRef<Box> box;
};

/** Gives a box another colour; undo and redo swap the colours back. */
class RecolourBoxAction : public Action {
public:
    RecolourBoxAction(Box& box, Color color)
        : Action(String(("Recolour " + box.name).c_str())), box(&box), color(color) {}
    // After the swap the action holds the colour the box had before, so the same swap serves
    // execute, undo and redo. For a box of (70, 140, 220) and an action of (20, 160, 150), one
    // call exchanges the two and the next restores both. This holds as long as execute, undo and
    // redo alternate.
    bool executeSelf() override {
        std::swap(box->color, color);
        return true;
    }
    bool undoSelf() override { return executeSelf(); }
    bool redoSelf() override { return executeSelf(); }

private:
    ObjectRef<Box> box;
    // The colour the box does not have at the moment: the new one before execution, the old one
    // after it.
    Color color;
};

/** The document as the edit model's extension. */
class BoxDocument : public EditModelExtension {
public:
    // The journal pointer is dereferenced at once, so the provider must already have a journal
    // when the document is made.
    explicit BoxDocument(IActionJournalProvider& provider)
        : provider(provider), journal(*provider.getActionJournal()) {
        // The three arrays run in parallel: entry i of each describes box i, and the loop below
        // expects five entries in each.
        const Color colors[] = {Color(230, 90, 60), Color(70, 140, 220), Color(90, 180, 90),
                                Color(220, 170, 40), Color(150, 100, 200)};
        const Rect places[] = {Rect(20, 30, 110, 60), Rect(130, 30, 200, 60), Rect(90, 90, 190, 120),
                               Rect(230, 90, 330, 120), Rect(350, 30, 450, 60)};
        const char* names[] = {"Intro", "Verse", "Pad", "Bridge", "Outro"};
        for (int i = 0; i < 5; ++i)
            boxes.push_back(makeRef<Box>(names[i], places[i], colors[i], provider));
    }

    bool attachView(EditModelView&) override { return true; }
    // Keeps a plain pointer to the selection. The selecting methods below use it without a test,
    // so this has to be called before them.
    void attachSelection(Selection& s) override { selection = &s; }
    bool canSelectAll() override { return !boxes.empty(); }
    // Boxes that are already selected are passed over, so none is selected a second time.
    bool selectAll() override {
        for (auto& box : boxes)
            if (!selection->isSelected(box.get())) selection->select(box.get());
        return true;
    }
    // Returns the first box in list order that contains the point, so an earlier box wins where
    // two overlap. Null means the point lies beside the boxes, which the arrow takes as the start
    // of a rubber band and the marker pen as the start of a stroke.
    ObjectRef<Object> findItem(EditModelView&, Point at) override {
        for (auto& box : boxes)
            if (box->place.contains(at)) return box;
        return nullptr;
    }
    // The cast is unchecked: the item must be a Box, as the ones findItem returns are.
    bool getItemSize(Rect& size, EditModelView&, Object* item) override {
        size = static_cast<Box*>(item)->place;
        return true;
    }
    // Adds the boxes the band touches to the selection and leaves those already selected alone.
    // The result tells whether a box was newly selected, so it is false when the band meets only
    // selected ones. The intersection is done on a copy, which leaves the box's own place as it
    // is; select() stands before "|| any" so that an earlier success cannot skip the call.
    bool selectItemsInRect(EditModelView&, const Rect& band) override {
        bool any = false;
        for (auto& box : boxes)
            if (Rect(box->place).intersect(band) && !selection->isSelected(box.get()))
                any = selection->select(box.get()) || any;
        return any;
    }
    // The item must be a Box of this document; if it is no longer in the list, the action's
    // executeSelf returns false.
    bool deleteItem(Object* item) override {
        return journal.execute(makeRef<DeleteBoxAction>(*this, *static_cast<Box*>(item)), 1);
    }
    // The chosen boxes are gathered first because each deletion erases from the list and changes
    // the selection, which would upset a loop running over them. The result says whether anything
    // was selected.
    bool deleteSelected() override {
        std::vector<Box*> chosen;
        for (auto& box : boxes)
            if (selection->isSelected(box.get())) chosen.push_back(box.get());
        for (Box* box : chosen)
            deleteItem(box);
        return !chosen.empty();
    }

    IActionJournalProvider& provider;
    ActionJournal& journal;
    // Null until attachSelection is called; the actions test it before unselecting.
    Selection* selection = nullptr;
    // The order counts: it is the painting order and the search order of findItem, and
    // DeleteBoxAction puts a box back by its index.
    std::vector<ObjectRef<Box>> boxes;
};

// Appends, so the new box is painted over the earlier ones and found after them.
bool AddBoxAction::executeSelf() {
    document.boxes.push_back(box);
    return true;
}

// Looks the box up instead of dropping the last entry, and fails if it is not there. The box is
// unselected before it is erased, so the selection does not keep a box the document no longer has.
bool AddBoxAction::undoSelf() {
    auto found = std::find(document.boxes.begin(), document.boxes.end(), box);
    if (found == document.boxes.end()) return false;
    if (document.selection) document.selection->unselect(box.get());
    document.boxes.erase(found);
    return true;
}

/** The model of the editor: edit tasks apply to the selected boxes. */
class BoxModel : public EditModel {
public:
    BoxModel() : EditModel(nullptr) {}
    // Accepts a task at every place, over a box or not; which boxes it runs on is settled by
    // collectEditTaskTargets.
    bool canAcceptEditTask(EditModelView&, Object*) override { return true; }
    // Hands over the selected boxes as targets and returns false when there are none. The vector
    // holds plain pointers that keep nothing alive, so a reference is taken for each entry put
    // into targets.
    bool collectEditTaskTargets(ObjectList& targets, EditModelView&, Object*) override {
        std::vector<Object*> selected;
        getSelection().collectItemsAt(0, selected);
        for (Object* item : selected) {
            item->retain();
            targets.add(item);
        }
        return !selected.empty();
    }
};

// Supplies BoxModel as its model, so edit tasks find their targets through the selection; the
// document itself joins that model later as an extension.
class BoxEditor : public EditorComponent {
public:
    BoxEditor() : EditorComponent(String("Boxes")) {}
    ObjectRef<EditModel> createEditModel() override { return makeRef<BoxModel>(); }
};

/** A script object made of properties and native methods, as a script engine would hand one over. */
class NativeScript : public ScriptObject {
public:
    // An unknown name gives false and leaves the value as it was.
    bool getProperty(Variant& value, const char* name) const override {
        auto found = properties.find(name);
        if (found == properties.end()) return false;
        value = found->second;
        return true;
    }
    // The stored entry outlives the caller's value, so it is a copy that is shared before it goes
    // into the map. An existing property of that name is replaced.
    bool setProperty(const char* name, const Variant& value) override {
        Variant kept = value;
        properties[name] = kept.share();
        return true;
    }
    // The message's ID is the key of the method. An ID without a method gives false, so a script
    // need define only the calls it cares about.
    bool invokeMethod(Variant& returnValue, IMessage& message) override {
        auto found = methods.find(message.getID().str());
        if (found == methods.end()) return false;
        returnValue = found->second(message);
        return true;
    }
    // Gives null when the property is missing, so callers have to test the result.
    Object* objectProperty(const char* name) const {
        Variant value;
        return getProperty(value, name) ? Object::castFrom(value.asObject()) : nullptr;
    }
    // For objects that something else keeps alive: its two uses pass the pen's action, held by a
    // capture, and the executer, held by the stroke.
    static Variant objectValue(Object* object) {
        Variant value;
        value.setObject(object);
        return value;
    }

    std::map<std::string, Variant> properties;
    std::map<std::string, std::function<Variant(IMessage&)>> methods;
};

/** "Recolour": gives the boxes it runs on its colour, which it keeps as its argument. */
class RecolourTask : public Implements<Object, IEditTask, IEditTaskArguments> {
public:
    // Ties together the factory registration, the entry in the list of recent tasks and the
    // unregistering at the end.
    static constexpr UID kClassID{0x2C7D41A0, 0x6B1E, 0x4D52, 0x93, 0x0F, 0x5A, 0x61, 0xE2, 0x08, 0x7C, 0x3B};
    // Copied when a task object is constructed, so it must be set before the task is created; a
    // later change does not reach an existing one.
    static inline Color chosen; // what the "user" picks when nothing is remembered

    // Sends "restore" to the context first, so that arguments set in answer to it replace the
    // chosen colour before it is printed. Which word is printed depends on whether setArguments
    // has found a colour by then.
    tresult prepareEdit(EditTaskContext& context) override {
        Variant none;
        context.invokeMethod(none, *makeRef<Message>(MutableCString("restore")));
        std::printf("Recolour: colour %02X%02X%02X%s\n", color.red, color.green, color.blue,
                    restored ? " (remembered)" : " (chosen)");
        return kResultOk;
    }
    // Recolours the one box the context names. A context without a "box", or with an object of
    // another type there, makes the task fail without a change.
    tresult performEdit(EditTaskContext& context) override {
        Variant value;
        context.getAttribute(value, "box");
        auto* box = dynamic_cast<Box*>(Object::castFrom(value.asObject()));
        if (!box) return kResultFailed;
        return box->provider.getActionJournal()->execute(makeRef<RecolourBoxAction>(*box, color), 1)
                   ? kResultOk
                   : kResultFailed;
    }
    // Stores the colour as one word under "colour"; setArguments reads it back with the inverse
    // conversion, so key and format must change in both together.
    void getArguments(IAttributes& arguments) override {
        arguments.setAttribute("colour", Variant(static_cast<std::int64_t>(color.toWord())));
    }
    // Without a stored colour the task keeps the chosen one and does not count as restored.
    void setArguments(const IAttributes& arguments) override {
        Variant value;
        if (!arguments.getAttribute(value, "colour")) return;
        color = Color::fromWord(static_cast<std::uint32_t>(value.asInt64()));
        restored = true;
    }

private:
    Color color = chosen;
    bool restored = false;
};

DeleteBoxAction::DeleteBoxAction(BoxDocument& document, Box& box)
    : Action(String(("Delete " + box.name).c_str())), document(document), box(&box) {}

// Fails when the box is not in the list. Otherwise it notes the index before erasing, as undo
// needs it: deleting "Pad" from the first five boxes stores 2. Unselecting comes first, so the
// selection does not hold on to a box that has gone.
bool DeleteBoxAction::executeSelf() {
    auto found = std::find(document.boxes.begin(), document.boxes.end(), box);
    if (found == document.boxes.end()) return false;
    position = static_cast<std::size_t>(found - document.boxes.begin());
    if (document.selection) document.selection->unselect(box.get());
    document.boxes.erase(found);
    return true;
}

// Puts the box back at its old index, limited to the list's length in case the list has become
// shorter. With "Pad" gone four boxes are left, min(2, 4) is 2, and it lands between "Verse" and
// "Bridge" again. It comes back unselected, since the selection is not restored.
bool DeleteBoxAction::undoSelf() {
    document.boxes.insert(
        document.boxes.begin() + static_cast<std::ptrdiff_t>(std::min(position, document.boxes.size())), box);
    return true;
}

/** The arrow: a press on a box selects it alone, a press beside the boxes draws a rubber band. */
class ArrowTool : public EditTool {
public:
    ArrowTool() : EditTool("arrow", String("Arrow")) {}
    // A null result means the press is finished and no drag follows; drag() then sends no moves or
    // release. The cast requires the tool to be used on an EditView.
    ObjectRef<IMouseHandler> createEditHandler(EditToolView& view, const MouseEvent& event) override {
        auto& editView = static_cast<EditView&>(view);
        EditModel& model = *editView.getEditModel();
        if (ObjectRef<Object> box = model.findItem(editView, event.position)) {
            Selection& selection = model.getSelection();
            selection.hide(false);
            selection.unselectAll();
            selection.select(box.get());
            selection.show(true);
            return nullptr;
        }
        ObjectRef<Object> band = model.drawSelection(editView, event, String());
        // The cast expects the model to return an EditHandler, and a null stays null. The returned
        // reference keeps the handler alive after the local one is dropped.
        return ObjectRef<IMouseHandler>(static_cast<EditHandler*>(band.get()));
    }
};

// Passes the press to the model's dragEraser wherever it lands, so it needs no hit test of its
// own.
class EraserTool : public EditTool {
public:
    EraserTool() : EditTool("eraser", String("Eraser")) {}
    ObjectRef<IMouseHandler> createEditHandler(EditToolView& view, const MouseEvent& event) override {
        auto& editView = static_cast<EditView&>(view);
        ObjectRef<Object> eraser = editView.getEditModel()->dragEraser(editView, event);
        return ObjectRef<IMouseHandler>(static_cast<EditHandler*>(eraser.get()));
    }
};

// Only asks for the cross cursor by its flag and brings no edit handler of its own.
class CrossTool : public EditTool {
public:
    CrossTool() : EditTool("cross", String("Cross-hair")) { setFlags(kCrossCursor); }
};

/** Paints the document as the view shows it: the time axis, the boxes (selected ones framed), a rubber
    band and the cross-hair when there are. */
bool paint(const BoxDocument& document, const Selection& selection, const Rect* band, const Point* cross,
           const std::string& path) {
    ObjectRef<IBitmap> picture = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapARGB32, 1.0f));
    if (!picture) return false;
    {
        // The inner block ends the port's life before the bitmap is written to the file.
        ObjectRef<IGraphicsPort> port = adoptRef(picture->createPort());
        port->fillRect(RectF(0, 0, kWidth, kHeight), Brush(Color(250, 250, 246)));
        port->drawLine(PointF(0, kAxis), PointF(kWidth, kAxis), Pen(Color(60, 60, 60)));
        // Ticks stand at x 0, 40 and so on up to 440, twelve in all, each reaching 4 to either
        // side of the axis.
        for (int x = 0; x < kWidth; x += 40)
            port->drawLine(PointF(x, kAxis - 4), PointF(x, kAxis + 4), Pen(Color(60, 60, 60)));
        for (const auto& box : document.boxes) {
            const Rect& r = box->place;
            port->fillRect(RectF(r.left, r.top, r.right, r.bottom), Brush(box->color));
            // The frame runs 2 outside the box, so it does not hide the colour: "Verse" at (130,
            // 30, 200, 60) is framed at (128, 28, 202, 62).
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

/** "Marker pen", a tool a script object defines: a press on a box selects it alone; a press beside the
    boxes begins a manipulation that puts a box along the drag every 80 points, one undo step. */
ObjectRef<NativeScript> makeMarkerPen(BoxDocument& document) {
    // The methods below capture the document by reference, so it must outlive the script and any
    // pen made from it.
    auto configuration = makeRef<NativeScript>();
    configuration->properties["name"] = Variant("marker");
    configuration->properties["title"] = Variant("Marker pen");
    auto action = makeRef<NativeScript>();
    // Whatever action is asked for, the same object is returned; the capture keeps it alive as
    // long as the configuration.
    configuration->methods["findAction"] = [action](IMessage&) {
        return NativeScript::objectValue(action.get());
    };
    // Expects the view as argument 0 and the boxed mouse event as argument 1. An empty result
    // means there is nothing to drag: either an argument did not fit or the press has already
    // selected a box. Otherwise the result is a new script object that handles the drag.
    action->methods["onMouseDown"] = [&document](IMessage& message) -> Variant {
        auto* view = dynamic_cast<EditView*>(Object::castFrom(message.getArg(0).asObject()));
        auto* boxed = unknown_cast<Boxed::MouseEvent>(message.getArg(1).asObject());
        if (!view || !boxed) return {};
        EditModel& model = *view->getEditModel();
        if (ObjectRef<Object> box = model.findItem(*view, boxed->getEvent().position)) {
            Selection& selection = model.getSelection();
            selection.hide(false);
            selection.unselectAll();
            model.select(box.get());
            selection.show(true);
            return {};
        }
        // State of one drag, shared by the pen's methods. Each press beside the boxes makes a new
        // one, so the names start again at "Mark 1".
        struct Stroke {
            ObjectRef<ActionExecuter> executer;
            // The smallest x at which the next box may be placed.
            std::int32_t nextX = 0;
            int count = 0;
        };
        auto stroke = std::make_shared<Stroke>();
        auto pen = makeRef<NativeScript>();
        // A plain pointer, because a counted reference held by the pen's own methods would form a
        // cycle and the pen would never be freed.
        NativeScript* self = pen.get(); // the methods live as long as the script
        // Looks the property up on each call, and gives null as long as no "editHandler" has been
        // set on the pen.
        const auto handler = [self] {
            return dynamic_cast<EditHandler*>(self->objectProperty("editHandler"));
        };
        // Places a box 50 wide at the pointer's x, in a fixed lane whatever the pointer's y.
        // Points left of nextX, or too near the right edge for a whole box, are skipped without
        // using up a number. For the stroke in run(), the press at 20 sets nextX to 100, then the
        // moves at 100, 180, 260 and 340 each place a box; the next would need x 420, but the
        // moves end at 400, so there are five.
        const auto mark = [&document, stroke](Point at) {
            if (at.x < stroke->nextX || at.x + 50 > kWidth) return;
            const std::string name = "Mark " + std::to_string(++stroke->count);
            stroke->executer->execute(
                makeRef<AddBoxAction>(document, makeRef<Box>(name, Rect(at.x, 148, at.x + 50, 176),
                                                             Color(250, 200, 60), document.provider)));
            stroke->nextX = at.x + 80;
        };
        // Has to run before onMove, since mark() works through the executer made here. The
        // manipulation is begun with that executer before the first box is placed, so this box
        // belongs to it too.
        pen->methods["onBegin"] = [handler, stroke, mark, &document](IMessage&) -> Variant {
            EditHandler* edit = handler();
            if (!edit) return {};
            stroke->executer = makeRef<ActionExecuter>(&document.provider);
            Variant ignored;
            edit->invokeMethod(ignored, *makeRef<Message>(MutableCString("beginManipulation"),
                                                          NativeScript::objectValue(stroke->executer.get()),
                                                          Variant("Marker pen")));
            // Sets the limit to the press itself, so the first box is not held back by it.
            stroke->nextX = edit->getFirst().position.x;
            mark(edit->getFirst().position);
            return {};
        };
        pen->methods["onMove"] = [handler, mark](IMessage&) -> Variant {
            if (EditHandler* edit = handler()) mark(edit->getCurrent().position);
            return Variant(std::int32_t{1});
        };
        // Closes the manipulation that onBegin opened.
        pen->methods["onRelease"] = [handler](IMessage&) -> Variant {
            Variant ignored;
            if (EditHandler* edit = handler())
                edit->invokeMethod(ignored, *makeRef<Message>(MutableCString("endManipulation")));
            return {};
        };
        Variant made;
        // The local reference to the pen ends on return, so the value must hold one of its own.
        made.setObjectShared(pen.get());
        return made;
    };
    return configuration;
}

MouseEvent mouse(std::int32_t type, Point at) { return MouseEvent::make(type, at, kLeftButton); }

/** A press at from, moves through the points, a release at the last; the band drawn midway, if any. */
Rect drag(EditView& view, Point from, const std::vector<Point>& moves) {
    Rect band;
    // Null when the tool has dealt with the press alone, as the arrow does on a box; the band
    // returned is then an empty default.
    ObjectRef<IMouseHandler> handler = adoptRef(view.createMouseHandler(mouse(MouseEvent::kDown, from)));
    if (!handler) return band;
    handler->begin(mouse(MouseEvent::kDown, from));
    for (Point p : moves)
        handler->track(mouse(MouseEvent::kMove, p), 1);
    // The band is read after the last move and before the release, while the handler is still
    // drawing it.
    if (auto* drawing = dynamic_cast<DrawSelectionHandler*>(handler.get()))
        if (drawing->getRubberBand()) band = drawing->getRubberBand()->getRect();
    handler->end(mouse(MouseEvent::kUp, moves.empty() ? from : moves.back()), false);
    return band;
}

// Returns 1 if the setup fails or any picture could not be written, otherwise 0.
int run(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "editing-demo";
    std::error_code error;
    // This form reports an error instead of throwing; a folder that could not be made shows later
    // as pictures that cannot be written.
    std::filesystem::create_directories(folder, error);

    IGUI& gui = ZorvGetGUI();
    const auto backend = std::make_shared<HeadlessBackend>();
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetChangedMessage(makeRef<Message>(MutableCString(MessageID::kChanged)).get());
    // As every program: the kernel's start-up hooks register the classes of the libraries linked, and
    // then what skins, scripts and stored tasks name can be made by name.
    if (!Kernel::instance().startup()) {
        std::printf("the start-up hooks failed\n");
        return 1;
    }
    // All names are tried, so one run lists every missing class; the result is printed and does
    // not affect the exit code.
    std::string notMade;
    for (const char* name : kMadeByName)
        if (!test::makesByName(name)) notMade += std::string(" ") + name;
    std::printf("by name:%s\n", notMade.empty() ? " every editing class" : notMade.c_str());

    // Declared before the editor and the document so that it is destroyed after them: the document
    // and its boxes refer to it.
    auto provider = makeRef<OpenEndActionHandler>();
    ActionJournal* journal = provider->getActionJournal();
    auto editor = makeRef<BoxEditor>();
    auto document = makeRef<BoxDocument>(*provider);
    editor->getEditModel().addExtension(document);
    Selection& selection = editor->getEditModel().getSelection();

    ObjectRef<NativeScript> markerScript = makeMarkerPen(*document);
    auto markerFace = adoptRef(tz::queryInterface<IToolConfiguration>(markerScript->asUnknown()));
    if (!markerFace) {
        std::printf("the marker pen's script is no tool configuration\n");
        return 1;
    }
    // Used twice: for registering the factory here and for the class object that is run and
    // dropped later.
    PlugInClassDescription recolour;
    recolour.classID = RecolourTask::kClassID;
    recolour.name = "Recolour";
    recolour.category = EditTaskDescription::kCategory;
    recolour.subCategory = "Colour";
    // The task has two interfaces, so the cast settles through which of them it is handed out as
    // IUnknown.
    ZorvGetPlugInManager().registerFactory(
        recolour, []() -> IUnknown* { return static_cast<IEditTask*>(new RecolourTask); });

    auto bar = makeRef<ToolBar>();
    // The order here gives the tools their numbers in the "Tool 1" to "Tool 4" commands below:
    // arrow, eraser, cross-hair, marker pen.
    for (ObjectRef<EditTool> tool :
         {ObjectRef<EditTool>(makeRef<ArrowTool>()), ObjectRef<EditTool>(makeRef<EraserTool>()),
          ObjectRef<EditTool>(makeRef<CrossTool>()), ObjectRef<EditTool>(makeRef<ConfigTool>(markerFace))}) {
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
    // Numbers the files in the order of the steps, as in "1-arrow.png". paint() stands before "&&
    // written" so that it still runs after a failure, and one failure stays recorded to the end.
    const auto shot = [&](const char* step, const Rect* band = nullptr, const Point* cross = nullptr) {
        const std::string path = folder + "/" + std::to_string(++pictures) + "-" + step + ".png";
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
    // The point lies in "Verse", which spans x 130 to 200 and y 30 to 60.
    drag(*view, Point(150, 45), {});
    shot("one-selected");
    // The rectangle from the press to the last point, (80, 20) to (250, 110), meets "Intro",
    // "Verse", "Pad" and "Bridge"; "Outro" starts only at x 350.
    const Rect band = drag(*view, Point(80, 20), {Point(150, 70), Point(250, 110)});
    shot("rubber-band", &band);
    command("Edit", "Select All", *editor);
    shot("all-selected");
    command("Edit", "Deselect All", *editor);
    command("Toolbar", "Tool 3", *bar);
    MouseEvent enter = mouse(MouseEvent::kEnter, Point(300, 75));
    view->onMouseEnter(enter);
    MouseEvent move = mouse(MouseEvent::kMove, Point(260, 100));
    view->onMouseMove(move);
    // Copied before the mouse leaves the view, with a default point if there is no cross cursor.
    const Point cross = view->getCrossCursor() ? view->getCrossCursor()->getPosition() : Point();
    shot("cross-hair", nullptr, &cross);
    MouseEvent leave = mouse(MouseEvent::kLeave, Point(260, 100));
    view->onMouseLeave(leave);
    command("Toolbar", "Tool 2", *bar);
    // Both points lie in "Pad" and in no other box, so the undo that follows has one deletion to
    // take back.
    drag(*view, Point(160, 100), {Point(170, 100)});
    shot("erased");
    journal->undo();
    shot("undone");

    // The marker pen draws a row of boxes in the free lane as one manipulation.
    command("Toolbar", "Tool 4", *bar);
    std::vector<Point> stroke;
    for (std::int32_t x = 40; x <= 400; x += 20)
        stroke.push_back(Point(x, 152));
    // The press at y 152 is below the first boxes, so it hits none of them and starts a stroke.
    drag(*view, Point(20, 152), stroke);
    shot("marker-pen");

    // A tap on "Verse" selects it: the touches go through the GUI, the tap through the tool's touch path.
    const WindowId windowId = NativeView::from(window.get())->windowState()->id;
    // Begin and end share one touch ID and one position, with no move between them, which makes a
    // tap. The GUI gets a pass after each, so the begin is handled before the end arrives.
    for (std::int32_t type : {TouchEvent::kBegin, TouchEvent::kEnd}) {
        BackendEvent touch;
        touch.kind = BackendEvent::kTouch;
        touch.window = windowId;
        touch.touch.type = type;
        touch.touch.touchId = 1;
        touch.touches.push_back(TouchInfo{1, type, 0, Point(160, 45)});
        backend->inject(std::move(touch));
        gui.runPass();
    }
    shot("tapped");

    // "Recolour" as its context-menu entry runs it: on the selection, the box under the menu first.
    RecolourTask::chosen = Color(20, 160, 150);
    auto recolourClass = makeRef<PlugInClassObject>(recolour);
    runEditTask(*view, recolourClass->asUnknown(), Point(160, 45));
    ObjectArray& recent = EditTaskRegistry::instance().getRecentTasks();
    Boxed::UID used(RecolourTask::kClassID);
    // Added only if no equal entry is there, so the task is not listed twice; the list gets an
    // object of its own because "used" is a local.
    if (!recent.findEqual(used)) recent.add(new Boxed::UID(used));
    EditTaskRegistry::instance().storeSettings(XmlSettings::instance());
    for (std::int32_t index = 0; index < recent.count(); ++index) {
        String text;
        static_cast<Boxed::UID*>(recent.at(index))->getValue().toString(text);
        std::printf("RecentEditTasks: %s\n", text.toUTF8().c_str());
    }
    shot("recoloured");

    // Dropped onto "Bridge", which is not selected: it is selected alone, and the colour is remembered.
    RecolourTask::chosen = Color(0, 0, 0);
    auto session = adoptRef(new DragSession);
    session->addItem(recolourClass->asUnknown());
    DragEvent dragged;
    dragged.session = session.get();
    // Inside "Bridge", which spans x 230 to 330 and y 90 to 120.
    dragged.position = Point(280, 105);
    if (ObjectRef<IDragHandler> dropper = editor->getEditModel().createDragHandler(*view, dragged)) {
        dragged.type = DragEvent::kDrop;
        dropper->drop(dragged);
    }
    shot("dropped");
    // Undo and redo of the drop run the same colour swap in RecolourBoxAction.
    journal->undo();
    shot("drop-undone");
    journal->redo();
    shot("drop-redone");

    std::printf("Actions:\n");
    for (const MutableCString& line : journal->getLog().getLines())
        std::printf("  %s\n", line.str());
    std::printf("screenshots: %s\n", folder.c_str());

    // The view leaves the window and the factory is unregistered before the GUI is reset.
    window->removeChild(native.get());
    ZorvGetPlugInManager().unregisterFactory(RecolourTask::kClassID);
    ZorvResetGUI();
    return written ? 0 : 1;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    // By the time run() returns, its locals, among them the editor, document and scripts, have
    // been released, so the kernel shuts down after them.
    const int code = tz::run(argc, argv);
    // What the start-up hooks made goes, as at every program's end.
    tz::Kernel::instance().shutdown();
    return code;
}
