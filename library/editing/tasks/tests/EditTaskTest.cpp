#include "library/editing/tasks/EditTask.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/kernel/ScriptObject.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/actions/ActionExecuter.h"
#include "framework/application/actions/ActionJournal.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/gui/testing/RecordingDialogBuilder.h"
#include "framework/application/parameters/IParamListener.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/model/testing/EditTesting.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditView.h"
#include "library/editing/view/EditorComponent.h"
#include "library/presets/collections/ObjectPreset.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/views/DragSession.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/files/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A box whose colour the task changes through the journal of its editor. */
class Box : public Implements<test::ItemA, IEditTaskTarget> {
public:
    explicit Box(IActionJournalProvider& provider) : provider(provider) {}
    IActionJournalProvider* getActionContext() override { return &provider; }
    // The box puts itself into the context under "box", which is where performEdit finds the
    // target it is to work on.
    void fillContext(Attributes& context) override {
        Variant self;
        self.setObject(this);
        context.setAttribute("box", self);
    }
    void readContext(const Attributes& context) override {
        Variant seen;
        // The whole && is the condition of the ?:, so 1 is added only if the attribute is there
        // and holds this very box.
        read += context.getAttribute(seen, "box") && Object::castFrom(seen.asObject()) == this ? 1 : 0;
    }
    IActionJournalProvider& provider;
    std::int32_t colour = 0;
    std::int32_t read = 0;
};

// Execute, undo and redo are one swap. With the box at 0 and the action at 5, executing leaves 5
// in the box and 0 in the action, and the next swap restores both. This works as long as the calls
// alternate.
class Recolour : public Action {
public:
    Recolour(Box& box, std::int32_t colour) : box(&box), colour(colour) {}
    bool executeSelf() override {
        std::swap(box->colour, colour);
        return true;
    }
    bool undoSelf() override { return executeSelf(); }
    bool redoSelf() override { return executeSelf(); }
    // The journal may outlive a test's use of the box, so the action holds its own reference.
    ObjectRef<Box> box;
    std::int32_t colour;
};

/** Recolours each box with its "colour" argument; fails on the box named failOn. */
class RecolourTask : public Implements<Object, IEditTask, IEditTaskArguments> {
public:
    // The listed context methods are called first and prepareAdd is added after them, so a
    // "restore" in the list sets the colour that the addition then changes.
    tresult prepareEdit(EditTaskContext& context) override {
        if (keepContext) kept = retainRef(&context);
        for (const char* call : prepareCalls) {
            Variant result;
            // The return value is not looked at: a call that gives no answer leaves an empty
            // Variant, which tests check with isEmpty.
            context.invokeMethod(result, *makeRef<Message>(MutableCString(call)));
            dialogResults.push_back(result);
        }
        Variant dialog;
        argumentDialog = context.getAttribute(dialog, "isArgumentDialog") && dialog.asInt() == 1;
        colour += prepareAdd;
        return prepareResult;
    }
    tresult performEdit(EditTaskContext& context) override {
        Variant boxValue;
        context.getAttribute(boxValue, "box");
        auto* box = static_cast<Box*>(Object::castFrom(boxValue.asObject()));
        // Noted before the failure check, so the box that fails is counted in performed as well.
        performed.push_back(box);
        if (!box || box == failOn) return kResultFailed;
        // Goes through the journal of the box, so the change can be undone together with the rest
        // of the run.
        return box->provider.getActionJournal()->execute(makeRef<Recolour>(*box, colour)) ? kResultOk
                                                                                          : kResultFailed;
    }
    void getArguments(IAttributes& arguments) override { arguments.setAttribute("colour", Variant(colour)); }
    void setArguments(const IAttributes& arguments) override {
        // Counted even if the list has no colour, in which case the task keeps the one it has.
        ++restores;
        Variant value;
        if (arguments.getAttribute(value, "colour")) colour = value.asInt();
    }

    std::int32_t colour = 1;
    std::int32_t restores = 0;
    std::int32_t prepareAdd = 0;
    bool argumentDialog = false;
    tresult prepareResult = kResultOk;
    std::vector<const char*> prepareCalls;
    std::vector<Variant> dialogResults;
    std::vector<Box*> performed;
    Box* failOn = nullptr;
    bool keepContext = false;
    ObjectRef<EditTaskContext> kept; // what a script may keep past its run
};

/** Names the selected boxes as targets and finds a box by its index along x (40 pixels each). */
class TaskModel : public EditModel {
public:
    TaskModel() : EditModel(nullptr) {}
    // With 40 pixels to a box, x = 90 gives index 2, the third box, and x = 300 gives 7, which is
    // past the three boxes and finds nothing.
    ObjectRef<Object> findItem(EditModelView&, Point where) override {
        std::size_t index = static_cast<std::size_t>(where.x / 40);
        return index < boxes.size() ? ObjectRef<Object>(boxes[index]) : nullptr;
    }
    bool canSelect(Object*) override { return true; }
    bool canAcceptEditTask(EditModelView&, Object* description) override {
        // Noted before answering, so a test can tell that the model was asked even when it
        // refuses.
        accepted = static_cast<EditTaskDescription*>(description)->className.str();
        return accept;
    }
    bool collectEditTaskTargets(ObjectList& targets, EditModelView&, Object*) override {
        std::vector<Object*> selected;
        // Boxes are the one kind of item selected here, so type index 0 covers the whole
        // selection.
        getSelection().collectItemsAt(0, selected);
        for (Object* item : selected) {
            // The vector holds plain pointers, so the target list is given a reference for each
            // item.
            item->retain();
            targets.add(item);
        }
        return !selected.empty();
    }
    std::vector<Box*> boxes;
    bool accept = true;
    std::string accepted;
};

class TaskEditor : public EditorComponent {
public:
    TaskEditor() : EditorComponent(String("TaskEditor")) {}
    ObjectRef<EditModel> createEditModel() override { return makeRef<TaskModel>(); }
};

// Returned by a task from prepareEdit to stop the run. A dialog that is not confirmed answers with
// the same value.
constexpr tresult kAborted = static_cast<tresult>(0x80004004);
const UID kRecolourClass(0x7E3A51C0, 0x1D2E, 0x4F30, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8);

class EditTaskTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        changed = std::make_unique<test::ChangedMessageScope>();
        description.classID = kRecolourClass;
        description.name = "Recolour";
        description.category = "EditTask";
        description.subCategory = "Colour";
        // The factory keeps the newest task in the fixture for later checks and runs configure on
        // it before the caller sees it. The extra retain is the reference that goes with the
        // returned plain pointer.
        ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(description, [this]() -> IUnknown* {
            task = makeRef<RecolourTask>();
            configure(*task);
            task->retain();
            return static_cast<IEditTask*>(task.get());
        }));
        window = makeWindow(Rect(0, 0, 400, 300));
        editor = makeRef<TaskEditor>();
        view = new EditView(editor.get(), Rect(0, 0, 200, 100));
        native = adoptRef(view->getView());
        window->addChild(native.get());
        // The boxes share one provider and so one journal, which lets a run over several of them
        // become a single undo step. Their order in the model is their order along x.
        for (auto& box : boxes) {
            box = makeRef<Box>(*provider);
            model().boxes.push_back(box.get());
        }
        // These settings are shared by the process, so arguments stored by an earlier test would
        // otherwise be restored here.
        XmlSettings::instance().getAttributes(settingsPath()).removeAll();
    }
    void TearDown() override {
        window->removeChild(native.get());
        // Tests that replace the factory may have unregistered the class already; this call covers
        // the ones that did not.
        ZorvGetPlugInManager().unregisterFactory(kRecolourClass);
        task = nullptr;
        changed.reset();
        GUITest::TearDown();
    }
    TaskModel& model() { return static_cast<TaskModel&>(editor->getEditModel()); }
    // Has to be the place where a run keeps its arguments: "EditTask/" followed by the class ID as
    // text. The helpers below read and write there directly.
    String settingsPath() const {
        String text;
        kRecolourClass.toString(text);
        String path("EditTask/");
        return path.append(text);
    }
    // Answers -1 when nothing usable is stored, so a missing value cannot be mistaken for a stored
    // colour 0.
    std::int32_t storedColour() {
        Variant values, colour;
        if (!XmlSettings::instance().getAttributes(settingsPath()).getAttribute(values, "values")) return -1;
        auto* list = static_cast<Attributes*>(Object::castFrom(values.asObject()));
        return list && list->getAttribute(colour, "colour") ? colour.asInt() : -1;
    }
    void storeColour(std::int32_t colour) {
        auto values = makeRef<Attributes>();
        values->setAttribute("colour", Variant(colour));
        Variant value;
        value.setObject(values.get());
        // Stored as shared, so the settings keep the list after the local reference has gone.
        XmlSettings::instance()
            .getAttributes(settingsPath())
            .setAttribute("values", value, IAttributes::kShare);
    }
    // Drops the class itself, without arguments, so the run takes the stored ones. A fresh class
    // object is made for each call.
    bool drop(Point where) {
        auto classObject = makeRef<PlugInClassObject>(description);
        return runEditTask(*view, classObject->asUnknown(), where);
    }
    void selectAll() {
        for (auto& box : boxes)
            model().getSelection().select(box.get());
    }
    ActionJournal& journal() { return *provider->getActionJournal(); }

    std::function<void(RecolourTask&)> configure = [](RecolourTask&) {};
    PlugInClassDescription description;
    ObjectRef<RecolourTask> task;
    std::unique_ptr<test::ChangedMessageScope> changed;
    ObjectRef<IView> window;
    ObjectRef<TaskEditor> editor;
    EditView* view = nullptr;
    ObjectRef<IView> native;
    ObjectRef<OpenEndActionHandler> provider = makeRef<OpenEndActionHandler>();
    ObjectRef<Box> boxes[3];
};

// A new task starts with colour 1, so the 5 found in the boxes can only come from the stored
// arguments. Three boxes were changed but the journal counts one step, and a single undo brings
// all of them back to 0.
TEST_F(EditTaskTest, RunsOnEveryTargetAsOneUndoStepWithStoredArguments) {
    storeColour(5);
    selectAll();
    ASSERT_TRUE(drop(Point(10, 10)));
    EXPECT_EQ(task->restores, 1) << "stored arguments restored before the first performEdit";
    for (auto& box : boxes) {
        EXPECT_EQ(box->colour, 5);
        EXPECT_EQ(box->read, 1);
    }
    ASSERT_EQ(journal().countUndo(), 1);
    EXPECT_EQ(storedColour(), 5);
    ASSERT_TRUE(journal().undo());
    for (auto& box : boxes)
        EXPECT_EQ(box->colour, 0);
    ASSERT_TRUE(journal().redo());
    EXPECT_EQ(boxes[2]->colour, 5);
}

TEST_F(EditTaskTest, TheUndoStepOffersTheTaskAgainWithItsIcon) {
    // An image file named by the class's image resource.
    const std::string path = ::testing::TempDir() + "edit-task-icon.png";
    {
        // The width of 3 pixels is what identifies the image later, when the action hands out its
        // icon.
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(3, 2, kBitmapARGB32, 1.0f));
        auto stream =
            adoptRef(openFileStream(Url(String(("file://" + path).c_str())), IFileSystem::kModeCreate));
        ASSERT_TRUE(stream);
        ASSERT_TRUE(ZorvGetGraphicsHelper().saveImage(bitmap.get(), stream.get()));
    }
    // The manager has to know the class with its new image attribute, so the class is taken out
    // and registered again with the longer description. This factory bypasses configure and sets
    // colour 3 itself.
    ZorvGetPlugInManager().unregisterFactory(kRecolourClass);
    description.attributes.push_back({"Class:ImageResource", "file://" + path});
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(description, [this]() -> IUnknown* {
        task = makeRef<RecolourTask>();
        task->colour = 3;
        task->retain();
        return static_cast<IEditTask*>(task.get());
    }));
    selectAll();
    ASSERT_TRUE(drop(Point(10, 10)));
    auto* action = dynamic_cast<EditTaskAction*>(journal().peekUndo());
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->queryExtension());
    EXPECT_EQ(action->getTitle(), String("Recolour"));

    ObjectRef<IUnknown> icon = action->getExtensionObject();
    auto image = adoptRef(icon ? tz::queryInterface<IBitmap>(icon.get()) : nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelWidth(), 3);

    // With the arguments used: a preset of the task holding them, which drops as that task again.
    ObjectRef<Object> again = action->createExtensionObject();
    auto* preset = dynamic_cast<ObjectPreset*>(again.get());
    ASSERT_NE(preset, nullptr);
    // Feeding the preset back through a candidate shows that it would be accepted in a drop and
    // that it carries the colour 3 of this run.
    EditTaskCandidate candidate;
    ASSERT_TRUE(candidate.set(preset->asUnknown()));
    ASSERT_NE(candidate.getPresetArguments(), nullptr);
    Variant colour;
    EXPECT_TRUE(candidate.getPresetArguments()->getAttribute(colour, "colour"));
    EXPECT_EQ(colour.asInt(), 3);

    // Without arguments the class itself; nothing once the class is gone.
    action->setArguments(nullptr);
    EXPECT_NE(dynamic_cast<PlugInClassObject*>(action->createExtensionObject().get()), nullptr);
    // The action finds its class through the manager each time, so after this both the object to
    // drag and the icon are gone.
    ZorvGetPlugInManager().unregisterFactory(kRecolourClass);
    EXPECT_EQ(action->createExtensionObject(), nullptr);
    EXPECT_EQ(action->getExtensionObject(), nullptr);
    std::remove(path.c_str());
}

// The first box is recoloured, the second fails, and the third is not tried, hence two entries in
// performed. Cancelling the group takes the first box back to 0 and leaves no undo step, yet the
// drop counts as taken and colour 7 is stored.
TEST_F(EditTaskTest, ASecondTargetFailingCancelsTheGroupButStoresTheArguments) {
    configure = [this](RecolourTask& made) {
        made.failOn = boxes[1].get();
        made.colour = 7;
    };
    selectAll();
    ASSERT_TRUE(drop(Point(10, 10)));
    ASSERT_EQ(task->performed.size(), 2u);
    EXPECT_EQ(boxes[0]->colour, 0) << "undone with the group";
    EXPECT_EQ(journal().countUndo(), 0);
    EXPECT_EQ(storedColour(), 7);
}

// The drop point picks the target: a box outside the selection replaces it, so the box selected
// before is neither changed nor still selected.
TEST_F(EditTaskTest, ADropOnAnUnselectedBoxSelectsItAlone) {
    model().getSelection().select(boxes[0].get());
    ASSERT_TRUE(drop(Point(90, 10))); // the third box
    ASSERT_EQ(task->performed.size(), 1u);
    EXPECT_EQ(task->performed[0], boxes[2].get());
    EXPECT_FALSE(model().getSelection().isSelected(boxes[0].get()));
}

// Restoring happens once per run, however often the task asks for it and also if it does not ask.
// Running from a preset makes the run silent: a dialog then answers 0 at once, where a class drop
// without form or parameters gives an empty answer.
TEST_F(EditTaskTest, RestoreAndDialogsInPrepare) {
    struct Case {
        const char* what;
        std::vector<const char*> calls;
        bool preset;
        std::int32_t restores;
        bool firstEmpty;
        std::int32_t firstResult;
    } cases[] = {
        {"restore twice restores once", {"restore", "restore"}, false, 1, true, 0},
        {"dialog without form or parameters is empty", {"runDialog"}, false, 1, true, 0},
        {"silent dialog answers 0", {"runDialog"}, true, 1, false, 0},
        {"silent mode seen", {"isSilentMode"}, true, 1, false, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        configure = [&](RecolourTask& made) { made.prepareCalls = test.calls; };
        // Set again for each row, because a row with a preset leaves its 9 in the settings.
        storeColour(4);
        model().getSelection().unselectAll();
        model().getSelection().select(boxes[0].get());
        if (test.preset) {
            auto preset = makeRef<ObjectPreset>(&description);
            auto data = makeRef<Attributes>();
            data->setAttribute("colour", Variant(std::int32_t{9}));
            ASSERT_TRUE(preset->store(data->asUnknown()));
            ASSERT_TRUE(runEditTask(*view, preset->asUnknown(), Point(10, 10)));
        } else {
            ASSERT_TRUE(drop(Point(10, 10)));
        }
        EXPECT_EQ(task->restores, test.restores);
        ASSERT_FALSE(task->dialogResults.empty());
        EXPECT_EQ(task->dialogResults[0].isEmpty(), test.firstEmpty);
        // The number in firstResult means something only when an answer is expected; rows with an
        // empty answer carry 0 as filler.
        if (!test.firstEmpty) {
            EXPECT_EQ(task->dialogResults[0].asInt(), test.firstResult);
        }
        // The box must show 9 from the preset or 4 from the settings, never the task's initial 1.
        EXPECT_EQ(boxes[0]->colour, test.preset ? 9 : 4);
        EXPECT_EQ(storedColour(), test.preset ? 9 : 4) << "a preset's arguments become the last used";
    }
}

// A task may keep the context it was given: asked after the run has ended, the context has no run to
// ask and answers as a plain attribute list.
TEST_F(EditTaskTest, AContextKeptPastItsRunAsksNoRun) {
    configure = [](RecolourTask& made) { made.keepContext = true; };
    selectAll();
    ASSERT_TRUE(drop(Point(5, 5)));
    ASSERT_TRUE(task && task->kept);
    // The run itself answers these during prepareEdit. Once it is over, each call must report that
    // it was not handled.
    for (const char* method : {"isSilentMode", "restore", "getArguments"}) {
        Variant result;
        EXPECT_FALSE(task->kept->invokeMethod(result, *makeRef<Message>(MutableCString(method)))) << method;
    }
}

// Separates drops that are refused from a drop that is taken but stopped. Null, a plain list and a
// missing target give false, while an abort in prepareEdit gives true without any performEdit.
TEST_F(EditTaskTest, DropsThatAreNotTaken) {
    EXPECT_FALSE(runEditTask(*view, nullptr, Point(10, 10)));
    auto plain = makeRef<Attributes>();
    EXPECT_FALSE(runEditTask(*view, plain->asUnknown(), Point(10, 10)));
    // x = 300 lies beyond the last box and the selection is empty, so neither the drop point nor
    // the selection offers a target.
    EXPECT_FALSE(drop(Point(300, 10))) << "nothing selected: no targets";
    configure = [](RecolourTask& made) { made.prepareResult = kAborted; };
    selectAll();
    EXPECT_TRUE(drop(Point(10, 10))) << "stopped in prepareEdit, the drop still taken";
    EXPECT_TRUE(task->performed.empty());
}

TEST_F(EditTaskTest, ADraggedTaskTheModelAcceptsIsDroppedThroughTheEditDragHandler) {
    // The start-up hook is looked up by name and run by hand, so that the model can make the
    // handler tested below.
    const Kernel::InitHook* hook = nullptr;
    for (const Kernel::InitHook& each : Kernel::instance().getInitHooks())
        if (std::strcmp(each.name, "EditDragHandler") == 0) hook = &each;
    ASSERT_NE(hook, nullptr);
    ASSERT_TRUE(hook->function());

    auto classObject = makeRef<PlugInClassObject>(description);
    auto session = adoptRef(new DragSession);
    session->addItem(classObject->asUnknown());
    DragEvent event;
    event.session = session.get();
    event.position = Point(50, 10); // the second box, not selected
    model().getSelection().select(boxes[0].get());

    // A refusing model yields no handler and leaves the session at kDropNone. The recorded name
    // proves that the refusal came from the model's answer.
    model().accept = false;
    EXPECT_EQ(model().createDragHandler(*view, event), nullptr);
    EXPECT_EQ(model().accepted, "Recolour");
    EXPECT_EQ(session->getResult(), IDragSession::kDropNone);

    model().accept = true;
    ObjectRef<IDragHandler> handler = model().createDragHandler(*view, event);
    ASSERT_NE(handler, nullptr);
    // The result is set as soon as the handler is made, before anything has been dropped.
    EXPECT_EQ(session->getResult(), IDragSession::kDropMove);
    event.type = DragEvent::kDrop;
    EXPECT_TRUE(handler->drop(event));
    ASSERT_EQ(task->performed.size(), 1u);
    // x = 50 is index 1, so the task ran on the box under the pointer and not on the selected
    // first one.
    EXPECT_EQ(task->performed[0], boxes[1].get());

    auto other = makeRef<Attributes>();
    auto plain = adoptRef(new DragSession);
    plain->addItem(other->asUnknown());
    // The same event now carries a plain list. No new handler is made for it, and the handler that
    // exists must turn down the drop too.
    event.session = plain.get();
    EXPECT_EQ(model().createDragHandler(*view, event), nullptr) << "not an edit task";
    EXPECT_FALSE(handler->drop(event));
}

TEST_F(EditTaskTest, ArgumentDialogsOfScripts) {
    // Differs from the registered class in ID and category while its factory makes the same kind
    // of task, so the category alone is what rules it out.
    PlugInClassDescription other = description;
    other.classID = UID(0x7E3A51C1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    other.category = "Other";
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(
        other, []() -> IUnknown* { return static_cast<IEditTask*>(new RecolourTask); }));
    String recolourID, otherID;
    kRecolourClass.toString(recolourID);
    other.classID.toString(otherID);

    // The list starts with colour 6. In the first row the task restores it, adds 1 and the 7 is
    // written back with answer 0. The other rows answer 1 and must leave the 6 alone, also when
    // the task already held 7 before it stopped.
    struct Case {
        const char* what;
        String cid;
        tresult prepareResult;
        tresult expected;
        std::int32_t colour;
    } cases[] = {
        {"prepared: what the task holds comes back", recolourID, kResultOk, 0, 7},
        {"stopped in prepare", recolourID, kAborted, 1, 6},
        {"not an edit task", otherID, kResultOk, 1, 6},
        {"not registered", String("{00000000-0000-0000-0000-0000000000FF}"), kResultOk, 1, 6},
        {"no identifier", String("Recolour"), kResultOk, 1, 6},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        configure = [&](RecolourTask& made) {
            // Without the "restore" the task would add 1 to its own initial colour instead of the
            // 6 that was passed in.
            made.prepareCalls = {"restore"};
            made.prepareAdd = 1;
            made.prepareResult = test.prepareResult;
        };
        auto arguments = makeRef<Attributes>();
        arguments->setAttribute("colour", Variant(std::int32_t{6}));
        Variant list;
        list.setObject(arguments.get());
        auto ui = makeRef<EditTaskArgumentUI>();
        Variant result;
        ASSERT_TRUE(ui->invokeMethod(
            result, *makeRef<Message>(MutableCString("runDialog"), list, Variant(test.cid))));
        EXPECT_EQ(result.asInt(), test.expected);
        Variant colour;
        EXPECT_TRUE(arguments->getAttribute(colour, "colour"));
        EXPECT_EQ(colour.asInt(), test.colour);
        // A task that is prepared for its arguments alone learns this from the context attribute
        // "isArgumentDialog".
        if (test.expected == 0) {
            EXPECT_TRUE(task->argumentDialog);
        }
    }
    // The fixture takes out its own class at the end, but not this one.
    ZorvGetPlugInManager().unregisterFactory(other.classID);
}

/** Recolours each box with its storable parameter "colour", which it adds to the handler's parameters;
    keeps no arguments of its own and observes its parameters. */
class ParamRecolourTask : public Implements<Object, IEditTask, IParamListener> {
public:
    // The parameter is added before any context method is called, so a "restore" finds something
    // to put the stored value into. The dialog comes next and setColour last, so a colour set by a
    // test overrides the restored one.
    tresult prepareEdit(EditTaskContext& context) override {
        Variant value;
        if (!context.getAttribute(value, "parameters")) return kResultFailed;
        parameters = unknown_cast<ParamContainer>(value.asUnknown());
        if (!parameters) return kResultFailed;
        IParameter* colour = parameters->addInteger(0, 100, "colour", 1);
        // Marks the value as one of the arguments that are stored and restored.
        colour->setFlag(IParameter::kStorable, true);
        colour->setValue(Variant(std::int32_t{1}), false);
        for (const char* call : prepareCalls) {
            Variant result;
            context.invokeMethod(result, *makeRef<Message>(MutableCString(call)));
        }
        if (dialogForm) {
            Variant form;
            // An empty text leaves the Variant empty, which asks for a dialog without a form; a
            // null dialogForm skips the dialog altogether.
            if (*dialogForm) form = Variant(dialogForm);
            context.invokeMethod(dialogResult, *makeRef<Message>(MutableCString("runDialog"), form));
            // Any answer but 0 is returned from here and so ends the run before performEdit.
            if (!dialogResult.isEmpty() && dialogResult.asInt() != 0) return dialogResult.asInt();
        }
        if (setColour >= 0) parameters->findParameter("colour")->setValue(Variant(setColour), true);
        return kResultOk;
    }
    tresult performEdit(EditTaskContext& context) override {
        Variant boxValue;
        context.getAttribute(boxValue, "box");
        auto* box = static_cast<Box*>(Object::castFrom(boxValue.asObject()));
        if (!box) return kResultFailed;
        // Read at the time of the edit, so values restored after prepareEdit are used as well.
        const std::int32_t colour = parameters->findParameter("colour")->getValue().asInt();
        return box->provider.getActionJournal()->execute(makeRef<Recolour>(*box, colour)) ? kResultOk
                                                                                          : kResultFailed;
    }
    bool paramChanged(IParameter* parameter) override {
        // Keeps every value it is told of, which lets a test see that the task was notified and
        // what came last.
        changes.push_back(parameter->getValue().asInt());
        return true;
    }
    void paramEditing(IParameter*, bool) override {}

    ParamContainer* parameters = nullptr; // the handler's
    std::vector<const char*> prepareCalls;
    std::int32_t setColour = -1;
    const char* dialogForm = nullptr; // "": runDialog without a form
    Variant dialogResult;
    std::vector<std::int32_t> changes;
};

/** Stands for the script host's "GUI": answers runDialog with a set number and records the arguments. */
class RecordingGui : public Object {
public:
    // Expects theme, form name, controller and options in this order and keeps them for the test.
    // Other methods are reported as not handled.
    bool invokeMethod(Variant& result, IMessage& message) override {
        if (message.getID() != "runDialog") return false;
        ++runs;
        theme = adoptRef(tz::queryInterface<ITheme>(message.getArg(0).asUnknown()));
        form = message.getArg(1).asString().toUTF8();
        controller = Object::castFrom(message.getArg(2).asObject());
        options = message.getArg(3).asInt();
        result = Variant(answer);
        return true;
    }
    std::int32_t answer = 1;
    std::int32_t runs = 0;
    ObjectRef<ITheme> theme;
    std::string form;
    Object* controller = nullptr;
    std::int32_t options = 0;
};

TEST_F(EditTaskTest, TasksWithParametersOnlyGetThemRestoredAndStored) {
    ObjectRef<ParamRecolourTask> made;
    ZorvGetPlugInManager().unregisterFactory(kRecolourClass);
    std::function<void(ParamRecolourTask&)> setUp = [](ParamRecolourTask&) {};
    // The factory refers to locals of this test, so the class has to be unregistered before the
    // test ends.
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(description, [&]() -> IUnknown* {
        made = makeRef<ParamRecolourTask>();
        setUp(*made);
        made->retain();
        return static_cast<IEditTask*>(made.get());
    }));
    model().getSelection().select(boxes[0].get());

    // The first run has nothing stored: the task's own value, then stored under "params".
    ASSERT_TRUE(drop(Point(10, 10)));
    EXPECT_EQ(boxes[0]->colour, 1);
    setUp = [](ParamRecolourTask& task) {
        task.prepareCalls = {"restore"};
        task.setColour = 6; // as a dialog would, after restoring
    };
    // prepareEdit restores the 1 of the run before and then sets 6, which must both reach the box
    // and replace the stored value.
    ASSERT_TRUE(drop(Point(10, 10)));
    EXPECT_EQ(boxes[0]->colour, 6);
    ASSERT_FALSE(made->changes.empty());
    EXPECT_EQ(made->changes.back(), 6) << "the task observes its parameters";

    // Restored from the settings before performEdit, also without a call of "restore"; once only.
    struct Case {
        const char* what;
        std::vector<const char*> calls;
        bool preset;
        std::int32_t expected;
    } cases[] = {
        {"no restore call", {}, false, 6},
        {"restore twice", {"restore", "restore"}, false, 6},
        {"preset data are the arguments", {}, true, 9},
    };
    // The rows build on each other: the first two expect the 6 left by the run above, and the
    // preset in the last one replaces it with 9.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        setUp = [&](ParamRecolourTask& task) { task.prepareCalls = test.calls; };
        if (test.preset) {
            auto preset = makeRef<ObjectPreset>(&description);
            auto data = makeRef<Attributes>();
            data->setAttribute("colour", Variant(std::int32_t{9}));
            ASSERT_TRUE(preset->store(data->asUnknown()));
            ASSERT_TRUE(runEditTask(*view, preset->asUnknown(), Point(10, 10)));
        } else {
            ASSERT_TRUE(drop(Point(10, 10)));
        }
        EXPECT_EQ(boxes[0]->colour, test.expected);
        // A fresh container with the same parameter reads the settings back. Its initial value is
        // 1, so a 6 or 9 must have been stored by the run.
        ParamContainer restored;
        IParameter* colour = restored.addInteger(0, 100, "colour", 1);
        colour->setFlag(IParameter::kStorable, true);
        restored.restoreSettings(settingsPath());
        EXPECT_EQ(colour->getValue().asInt(), test.expected) << "stored as the last used";
    }

    // The undo step keeps the arguments used.
    auto* last = dynamic_cast<EditTaskAction*>(journal().peekUndo());
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->getArguments(), nullptr);
    Variant used;
    EXPECT_TRUE(last->getArguments()->getAttribute(used, "colour"));
    EXPECT_EQ(used.asInt(), 9);
    ZorvGetPlugInManager().unregisterFactory(kRecolourClass);
}

TEST_F(EditTaskTest, ArgumentDialogsThroughTheGUIOrTheParameterDialog) {
    ObjectRef<ParamRecolourTask> made;
    ZorvGetPlugInManager().unregisterFactory(kRecolourClass);
    std::function<void(ParamRecolourTask&)> setUp;
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(description, [&]() -> IUnknown* {
        made = makeRef<ParamRecolourTask>();
        setUp(*made);
        made->retain();
        return static_cast<IEditTask*>(made.get());
    }));
    ASSERT_NE(getFrameworkServices().getScriptGlobal("GUI"), nullptr) << "the GUI's own by default";
    auto gui = makeRef<RecordingGui>();
    // The destructor puts the services back even if an ASSERT leaves the test early. Being
    // declared after gui, it runs before gui is released.
    struct Reset {
        ~Reset() { resetFrameworkServices(); }
    } reset;
    getFrameworkServices().getScriptGlobal = [&](const char* name) -> IScriptable* {
        return std::string(name) == "GUI" ? gui.get() : nullptr;
    };
    test::RecordingDialogBuilderScope builders;
    model().getSelection().select(boxes[0].get());

    // The side that should not be asked is set to the opposite answer. In the first row the GUI
    // confirms while the parameter dialog would cancel, so taking the wrong way would change the
    // result and not just the counters.
    struct Case {
        const char* what;
        const char* form;
        bool preset;
        std::int32_t guiAnswer;
        std::int32_t builderAnswer;
        std::int32_t guiRuns;
        bool paramDialog;
        tresult expected;
    } cases[] = {
        {"form confirmed", "RecolourForm", false, 1, kDialogCancel, 1, false, 0},
        {"form not confirmed", "RecolourForm", false, 0, kDialogOkay, 1, false, kAborted},
        {"parameter dialog confirmed", "", false, 0, kDialogOkay, 0, true, 0},
        {"parameter dialog cancelled", "", false, 1, kDialogCancel, 0, true, kAborted},
        {"silent: nothing shown", "RecolourForm", true, 0, kDialogCancel, 0, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        setUp = [&](ParamRecolourTask& task) { task.dialogForm = test.form; };
        gui->answer = test.guiAnswer;
        gui->runs = 0;
        builders.answer = test.builderAnswer;
        // Cleared for each row, so a value found afterwards means that a parameter dialog was
        // built in this very run.
        builders.last = nullptr;
        if (test.preset) {
            auto preset = makeRef<ObjectPreset>(&description);
            // The preset's data can stay empty: running from a preset is enough to make the run
            // silent.
            auto data = makeRef<Attributes>();
            ASSERT_TRUE(preset->store(data->asUnknown()));
            ASSERT_TRUE(runEditTask(*view, preset->asUnknown(), Point(10, 10)));
        } else {
            ASSERT_TRUE(drop(Point(10, 10)));
        }
        EXPECT_EQ(made->dialogResult.asInt(), test.expected);
        EXPECT_EQ(gui->runs, test.guiRuns);
        if (test.guiRuns) {
            EXPECT_EQ(gui->form, "RecolourForm");
            EXPECT_EQ(gui->controller, made.get()) << "the task is the form's controller";
            EXPECT_EQ(gui->options, 12);
        }
        ASSERT_EQ(builders.last != nullptr, test.paramDialog);
        if (test.paramDialog) {
            // Without a form name the dialog is called by sub-category and class name, joined with
            // a dot. Its controller is the parameter container, where a named form gets the task
            // itself.
            EXPECT_EQ(builders.last->shown.form, "Colour.Recolour");
            EXPECT_EQ(builders.last->shown.controller, made->parameters->asUnknown());
            EXPECT_EQ(builders.last->shown.title, "Recolour");
            EXPECT_EQ(builders.last->shown.options, IDialogBuilder::kModelessDialog);
            EXPECT_EQ(builders.last->shown.formOptions, 0xc0000);
        }
    }
    ZorvGetPlugInManager().unregisterFactory(kRecolourClass);
}

// Compares the method tables that scripts see with the expected texts, so a changed argument list
// or result type shows up here.
TEST(EditTaskClassesTest, ScriptMethodsWithTheirSignatures) {
    struct Row {
        const ClassDescription* record;
        const char* name;
        const char* arguments;
        const char* result;
    } rows[] = {
        {&EditTaskContext::typeInfo, "restore", "force: bool = false", nullptr},
        {&EditTaskContext::typeInfo, "runDialog", "formName: string, themeID: string = null", "tresult"},
        {&EditTaskContext::typeInfo, "isSilentMode", nullptr, "bool"},
        {&EditTaskContext::typeInfo, "getArguments", nullptr, "Attributes"},
        {&EditTaskArgumentUI::typeInfo, "runDialog", "arguments: IAttributeList, cid: string", "tresult"},
        {&EditHandler::typeInfo, "setEditTooltip", nullptr, nullptr},
        {&ConfigEditHandler::typeInfo, "beginManipulation", nullptr, nullptr},
        {&ConfigEditHandler::typeInfo, "endManipulation", nullptr, nullptr},
    };
    // Null stands for no arguments or no result. Turning it into a text allows a plain comparison,
    // since std::string cannot be made from a null pointer.
    const auto text = [](const char* value) { return std::string(value ? value : "(none)"); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MethodDefinition* found = nullptr;
        // The table ends with an entry whose name is null.
        for (const MethodDefinition* method = row.record->getMethods(); method && method->name; ++method)
            if (std::strcmp(method->name, row.name) == 0) found = method;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(text(found->arguments), text(row.arguments));
        EXPECT_EQ(text(found->result), text(row.result));
    }
}

/** A script task answering each method with a set value; a method without a value fails. */
class ScriptTask : public ScriptObject {
public:
    bool invokeMethod(Variant& result, IMessage& message) override {
        // A method without an entry counts as a failed call, and seenContext then stays as it was.
        auto found = answers.find(message.getID().str());
        if (found == answers.end()) return false;
        seenContext = Object::castFrom(message.getArg(0).asObject());
        result = found->second;
        return true;
    }
    std::map<std::string, Variant> answers;
    Object* seenContext = nullptr;
};

// After the hook has run, asking a script object for IEditTask gives an object that passes the
// calls on to the script's methods and turns their answers into result codes.
TEST(EditTaskStubTest, AScriptObjectActsAsAnEditTask) {
    const Kernel::InitHook* hook = nullptr;
    for (const Kernel::InitHook& each : Kernel::instance().getInitHooks())
        if (std::strcmp(each.name, "EditTaskStub") == 0) hook = &each;
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->priority, 100);
    ASSERT_TRUE(hook->function());

    // Numbers are cut toward zero, so 2.9 becomes 2. Text counts as 0, the same as an integer
    // answer of 0, while a call that the script does not handle gives the failure code of the last
    // row.
    struct Case {
        const char* what;
        Variant answer;
        bool answers;
        tresult expected;
    } cases[] = {
        {"integer", Variant(std::int32_t{3}), true, 3},
        {"float truncated", Variant(2.9), true, 2},
        {"text", Variant("no"), true, 0},
        {"failing call", Variant(), false, static_cast<tresult>(0x8000FFFF)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto script = makeRef<ScriptTask>();
        if (test.answers) script->answers["performEdit"] = test.answer;
        auto task = adoptRef(tz::queryInterface<IEditTask>(script->asUnknown()));
        ASSERT_NE(task, nullptr);
        auto context = makeRef<EditTaskContext>();
        EXPECT_EQ(task->performEdit(*context), test.expected);
        if (test.answers) {
            // The context reaches the script as its first argument, and it must be the same object
            // and not a copy.
            EXPECT_EQ(script->seenContext, context.get());
        }
        // No row sets an answer for this method, so it fails in each of them, also where
        // performEdit has one.
        EXPECT_EQ(task->prepareEdit(*context), static_cast<tresult>(0x8000FFFF));
    }
}

} // namespace
} // namespace tz
