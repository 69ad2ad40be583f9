/*
 * Runs edit tasks, which are plug-in classes or script objects that change the contents of an edit
 * view, and remembers the arguments they used. A dropped class or preset goes through the drag
 * handler to runEditTask, which creates the task, lets it prepare (often with a dialog), then
 * performs it on each target inside one journal action. EditTaskHandler owns the task during the
 * run and moves its arguments between task, settings and preset. The task talks back through an
 * EditTaskContext, whose script methods call the handler. EditTaskArgumentUI uses the same handler
 * to ask for arguments without editing anything.
 */
#include "library/editing/tasks/EditTask.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/ScriptStub.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/actions/ActionExecuter.h"
#include "framework/application/actions/ActionJournal.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/presentation/PlugInClass.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/view/EditView.h"
#include "library/presets/collections/ObjectPreset.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/PlugInManager.h"

#include <cstdio>
#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(EditTaskHandler, Object, "EditTaskHandler");
DEFINE_CLASS(EditTaskContext, Attributes, "EditTaskContext");
namespace {
/** The dialog options the script "GUI" runs a task's own form with; the GUI hands them to its builder. */
constexpr std::int32_t kScriptFormOptions = 12;

// Describes the script methods only; the calls are told apart by name in
// EditTaskContext::invokeMethod, so a new row needs a branch there. The row of nulls ends the
// table.
const MethodDefinition contextMethods[] = {
    {"restore", "force: bool = false", nullptr},
    {"runDialog", "formName: string, themeID: string = null", "tresult"},
    {"isSilentMode", nullptr, "bool"},
    {"getArguments", nullptr, "Attributes"},
    {nullptr, nullptr, nullptr},
};
const MethodDefinition argumentUIMethods[] = {
    {"runDialog", "arguments: IAttributeList, cid: string", "tresult"},
    {nullptr, nullptr, nullptr},
};
} // namespace
CLASS_INITIALIZER(EditTaskContext) =
    ClassDescription::Initializer(EditTaskContext::typeInfo).methods(contextMethods).registerClass();
DEFINE_CLASS_ABSTRACT(EditTaskAction, MultiAction, "EditTaskAction");
DEFINE_CLASS_ABSTRACT(EditDragHandler, DragHandler, "EditDragHandler");

namespace {
// As the 32-bit number a script receives, this is negative: -2147467260.
constexpr tresult kAborted = static_cast<tresult>(0x80004004);

// One settings section per class, so successive runs of the same task find each other's arguments.
String settingsPathOf(const UID& classID) {
    String text;
    classID.toString(text);
    String path("EditTask/");
    return path.append(text);
}
} // namespace

// ---- EditTaskHandler ------------------------------------------------------------------------------------

EditTaskHandler::EditTaskHandler(ObjectRef<IEditTask> task, const PlugInClassDescription& classDescription)
    : task(std::move(task)), parameters(makeRef<ParamContainer>()),
      description(makeRef<EditTaskDescription>(classDescription)),
      settingsPath(settingsPathOf(classDescription.classID)) {
    // The task keeps living as long as the handler: its observer face needs no reference of ours.
    if (auto observer = adoptRef(tz::queryInterface<IParamListener>(this->task.get())))
        parameters->setController(observer.get());
}

// The order matters: the parameters may have the task as their controller, so they are dropped
// while it still exists. detach() gives up our pointer, so the plug-in manager does the one
// release and the member does not do a second.
EditTaskHandler::~EditTaskHandler() {
    getFrameworkServices().collectGarbage(1);
    parameters = nullptr;
    ZorvGetPlugInManager().releaseInstance(task.detach());
}

// A fresh context is made for preparing and for each target. It reaches the handler through a weak
// reference, so a context kept by a script does not prolong the run.
ObjectRef<EditTaskContext> EditTaskHandler::makeContext(EditView* editor) {
    auto context = makeRef<EditTaskContext>(this);
    Attributes::setObjectValue(*context, "parameters", parameters->asUnknown(), IAttributes::kShare);
    // Without an editor, as in the argument dialog, the attribute is left out altogether instead
    // of being set to null.
    if (editor) {
        Variant value;
        value.setObject(editor);
        context->setAttribute("editor", value);
    }
    return context;
}

// Loads the task's arguments once per run. Arguments already given to the handler, such as a
// preset's, win over those in the settings. A task with IEditTaskArguments receives them as a
// list; for any other task they go into the parameters.
void EditTaskHandler::restoreArguments(bool force) {
    if (restored && !force) return;
    // Set before loading and even if nothing is found, so a second call without force leaves
    // values alone that the user has changed since.
    restored = true;
    auto storage = adoptRef(tz::queryInterface<IEditTaskArguments>(task.get()));
    if (!storage) {
        if (parameters->parameterCount() == 0) return;
        if (arguments)
            parameters->loadParams(*arguments, true);
        else
            parameters->restoreSettings(settingsPath);
        return;
    }
    if (arguments) {
        storage->setArguments(*arguments);
        return;
    }
    // getAttributes is called only after findSection has found the section; a class without one
    // keeps the values it started with.
    Attributes* section = XmlSettings::instance().findSection(settingsPath)
                              ? &XmlSettings::instance().getAttributes(settingsPath)
                              : nullptr;
    Variant values;
    // The stored value is used only if it is an Attributes object; anything else is passed over,
    // and the cast below relies on that check.
    if (section && section->getAttribute(values, "values"))
        if (Object* object = Object::castFrom(values.asObject());
            object && object->canCast(Attributes::typeInfo))
            storage->setArguments(*static_cast<Attributes*>(object));
}

// Takes the current values out of the task or its parameters into a new list, so a list handed in
// earlier, such as a preset's, is not written to. With store they also go to the settings, where
// restoreArguments finds them in a later run.
void EditTaskHandler::saveArguments(bool store) {
    auto storage = adoptRef(tz::queryInterface<IEditTaskArguments>(task.get()));
    if (!storage) {
        // Nothing to collect, so the handler keeps the arguments it had.
        if (parameters->parameterCount() == 0) return;
        arguments = makeRef<PersistentAttributes>();
        parameters->saveParams(*arguments);
        if (store) parameters->storeSettings(settingsPath);
        return;
    }
    arguments = makeRef<Attributes>();
    storage->getArguments(*arguments);
    if (!store) return;
    // The settings get a clone, because the handler's own list is passed on to the journal action
    // or copied for a caller afterwards and should not be tied to the stored one.
    auto copy = adoptRef(static_cast<Attributes*>(arguments->clone()));
    Variant value;
    value.setObject(copy.get());
    XmlSettings::instance().getAttributes(settingsPath).setAttribute("values", value, IAttributes::kShare);
}

// Shows either a form named by the task, run by the script object "GUI", or a dialog built from
// the parameters. The answer is 0 when confirmed and the aborted code when cancelled or not shown.
// It is empty if there is neither a form name nor a parameter.
Variant EditTaskHandler::runDialog(const String& formName, const String& themeID) {
    // Comes before the silent check, so a silent run has its arguments loaded too, and a dialog
    // opens with the last values.
    restoreArguments(false);
    // A silent run answers as if the user had confirmed at once, so the task goes on with the
    // arguments it was given.
    if (silent) return Variant(std::int32_t{0});
    ObjectRef<ITheme> theme;
    if (!themeID.isEmpty()) {
        theme.assign(ZorvGetThemeManager().getTheme(themeID.toUTF8().c_str()));
    } else if (IUnknown* root = RootComponent::instance().getTheme()) {
        theme = adoptRef(tz::queryInterface<ITheme>(root));
    }
    const Variant confirmed(std::int32_t{0});
    const Variant aborted(static_cast<std::int32_t>(kAborted));
    if (!formName.isEmpty()) {
        auto themeObject = makeRef<ThemeObject>(theme.get());
        // The task itself is the form's controller if it can be scripted; otherwise the form gets
        // a null one.
        auto controller = adoptRef(tz::queryInterface<IScriptable>(task.get()));
        Variant themeValue, formValue, controllerValue;
        themeValue.setObject(themeObject.get());
        formValue.setString(formName);
        controllerValue.setObject(controller.get());
        Variant result;
        IScriptable* gui = getFrameworkServices().getScriptGlobal("GUI");
        if (!gui ||
            !gui->invokeMethod(result, *makeRef<Message>(MutableCString("runDialog"), themeValue, formValue,
                                                         controllerValue, Variant(kScriptFormOptions))))
            return aborted;
        // The two sides count differently: the GUI answers 1 for a confirmed form, while the task
        // expects 0. Any other answer, including one that is no integer, is an abort.
        return result.isInt() && result.asInt() == 1 ? confirmed : aborted;
    }
    if (parameters->parameterCount() == 0) return {};
    ObjectRef<IDialogBuilder> builder = createDialogBuilder();
    if (!builder) return aborted;
    if (theme) builder->setTheme(theme.get());
    // The classes of this program belong to no package: the builder keeps the application's strings.
    const std::string form = description->subCategory.toUTF8() + "." + description->className.str();
    // The form is looked up by subcategory and class name joined by a dot: "Notes" and "Reverse"
    // would give "Notes.Reverse". Only kDialogOkay counts as confirmed.
    return builder->runParamDialog(form.c_str(), parameters->asUnknown(), description->title.getText(),
                                   IDialogBuilder::kModelessDialog, IDialogBuilder::kFormStyle) == kDialogOkay
               ? confirmed
               : aborted;
}

// ---- EditTaskContext ------------------------------------------------------------------------------------

bool EditTaskContext::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    // The strong reference lasts for the whole call, so the handler survives a dialog during which
    // the run ends. A context whose handler is gone answers only what plain Attributes do.
    ObjectRef<EditTaskHandler> handler = this->handler.lock(); // the run may end during a dialog
    if (!handler) return Attributes::invokeMethod(returnValue, message);
    if (method == "restore") {
        // A missing argument means no force, so an earlier restore is not repeated.
        handler->restoreArguments(message.getArgCount() > 0 && message.getArg(0).asInt() != 0);
        return true;
    }
    if (method == "isSilentMode") {
        returnValue = Variant(std::int32_t(handler->isSilent() ? 1 : 0));
        return true;
    }
    if (method == "getArguments") {
        // With no arguments yet, the return value is left as it came, but the call still counts as
        // handled.
        if (Attributes* arguments = handler->getArguments()) returnValue.setObject(arguments);
        return true;
    }
    if (method == "runDialog") {
        // A missing or non-string argument leaves its name empty, which the handler takes as "no
        // form of its own" or "the application's theme".
        String formName, themeID;
        if (message.getArgCount() > 0 && message.getArg(0).isString())
            formName = message.getArg(0).asString();
        if (message.getArgCount() > 1 && message.getArg(1).isString()) themeID = message.getArg(1).asString();
        returnValue = handler->runDialog(formName, themeID);
        return true;
    }
    return Attributes::invokeMethod(returnValue, message);
}

// ---- EditTaskAction -------------------------------------------------------------------------------------

EditTaskAction::EditTaskAction(const String& title, const UID& classID)
    : MultiAction(title), classID(classID) {
    setFlag(Action::kMultiple);
}

// Gives the image that stands for the task's class, or null. The class is looked up by its
// identifier on each call, so an action whose class is no longer registered simply has no image.
ObjectRef<IUnknown> EditTaskAction::getExtensionObject() const {
    PlugInClassDescription classDescription;
    if (!ZorvGetPlugInManager().getClassDescription(classID, classDescription)) return nullptr;
    ObjectRef<IImage> image;
    if (const std::string* resource = classDescription.findAttribute("Class:ImageResource")) {
        const Url location(String(resource->c_str()));
        // In a theme address the host names the theme and the path the image: host "dark" with
        // path "/cut" asks theme "dark" for "cut". An empty host means the default theme.
        if (location.getProtocol() == String("theme")) {
            IThemeManager& themes = ZorvGetThemeManager();
            const std::string host = location.getHostName().toUTF8();
            ITheme* theme = host.empty() ? themes.getDefaultTheme() : themes.getTheme(host.c_str());
            std::string name = location.getPath().toUTF8();
            // Only the slash that separates host and path is removed; further ones belong to the
            // name.
            if (!name.empty() && name.front() == '/') name.erase(0, 1);
            if (theme) image.assign(theme->getImage(name.c_str()));
        } else if (IStream* stream = openFileStream(location, IFileSystem::kModeRead)) {
            image = adoptRef(static_cast<IImage*>(ZorvGetGraphicsHelper().loadImage(stream)));
            // The stream came as a plain pointer, so it is released by hand, and only after the
            // image has been read from it.
            stream->release();
        }
    }
    // Also reached when the class does name an image but it could not be found or loaded.
    if (!image) {
        const EditTaskDescription description(classDescription);
        const PlugInClass plugInClass(classID, String(classDescription.name.c_str()),
                                      String(EditTaskDescription::kCategory), description.subCategory);
        image.assign(plugInClass.findIcon());
    }
    if (!image) return nullptr;
    // detach() and adoptRef() move the one reference from image to the result, so the count does
    // not change.
    return adoptRef(static_cast<IUnknown*>(image.detach()));
}

// Without recorded arguments this is the bare class; with them it is a preset, which combines the
// class with the values the run used.
ObjectRef<Object> EditTaskAction::createExtensionObject() const {
    PlugInClassDescription classDescription;
    if (!ZorvGetPlugInManager().getClassDescription(classID, classDescription)) return nullptr;
    if (!arguments) return makeRef<PlugInClassObject>(classDescription);
    auto preset = makeRef<ObjectPreset>(&classDescription);
    // The preset gets a clone, so it does not share its list with the action.
    auto data = adoptRef(static_cast<Attributes*>(arguments->clone()));
    if (!preset->store(data->asUnknown())) return nullptr;
    return preset;
}

// ---- running ----------------------------------------------------------------------------------------------

bool runEditTask(EditView& view, IUnknown* dropped, Point where) {
    // The result tells whether the drop was taken, not whether the edit succeeded. It is false
    // when there is no model, no task class, no instance or no collected targets; a cancelled
    // preparation and a failed edit both give true.
    EditModel* model = view.getEditModel();
    EditTaskCandidate candidate;
    if (!model || !candidate.set(dropped)) return false;
    const PlugInClassDescription& classDescription = *candidate.getClassDescription();
    IEditTask* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(classDescription.classID, IEditTask::iid,
                                              reinterpret_cast<void**>(&made)) != kResultOk ||
        !made)
        return false;
    // From here on the handler owns the task, and its destructor gives the instance back on every
    // way out.
    auto handler = makeRef<EditTaskHandler>(adoptRef(made), classDescription);
    if (Attributes* presetArguments = candidate.getPresetArguments()) {
        // A preset brings its own arguments, so the task's dialogs are answered without being
        // shown. They are set before anything is restored, which is why they win over the
        // settings.
        handler->setSilent(true);
        handler->setArguments(ObjectRef<Attributes>(presetArguments));
    }

    if (ObjectRef<Object> item = model->findItem(view, where);
        item && !model->getSelection().isSelected(item.get())) {
        // Only an item that is not selected yet becomes the sole selection. With three items
        // selected, dropping on one of them keeps all three, while dropping on a fourth leaves
        // just that one. This happens before the targets are collected, and the selection is
        // hidden while it changes.
        Selection& selection = model->getSelection();
        selection.hide(false);
        selection.unselectAll();
        model->select(item.get());
        selection.show(true);
    }

    ObjectList targets;
    targets.setOwnsItems(true);
    if (!model->collectEditTaskTargets(targets, view,
                                       const_cast<EditTaskDescription*>(&handler->getDescription())))
        return false;

    handler->setRestored(false);
    {
        ObjectRef<EditTaskContext> context = handler->makeContext(&view);
        // When the task declines or the user cancels, the run ends before a journal action is
        // begun and before arguments are saved. The drop has still been dealt with, hence true.
        if (handler->getTask().prepareEdit(*context) != kResultOk) return true;
        // For tasks that did not restore their arguments while preparing. If one did, for example
        // by running a dialog, this does nothing and the user's entries stay.
        handler->restoreArguments(false);
    }

    ObjectRef<EditTaskAction> action;
    ActionJournal* journal = nullptr;
    // The first target's journal records the whole run. If there is none, the task is performed
    // all the same, only without an action.
    if (!targets.isEmpty())
        if (auto target =
                adoptRef(tz::queryInterface<IEditTaskTarget>(targets.getHead()->element->asUnknown())))
            if (IActionJournalProvider* provider = target->getActionContext())
                journal = provider->getActionJournal();
    if (journal) {
        action = makeRef<EditTaskAction>(handler->getDescription().title, classDescription.classID);
        if (!journal->beginMultiple(action)) {
            // Both are cleared, so the end below is not called for a beginning that was refused,
            // and the edit goes on unrecorded.
            action = nullptr;
            journal = nullptr;
        }
    }

    bool failed = false;
    // The first target that fails ends the loop, and those after it are not touched. A target
    // without IEditTaskTarget is still performed on, with just the common attributes in its
    // context.
    for (const ObjectList::Node* node = targets.getHead(); node && !failed; node = node->next) {
        ObjectRef<EditTaskContext> context = handler->makeContext(&view);
        auto target = adoptRef(tz::queryInterface<IEditTaskTarget>(node->element->asUnknown()));
        // The target puts its own data into the context before the edit and reads the context
        // again afterwards, even when the edit failed.
        if (target) target->fillContext(*context);
        failed = handler->getTask().performEdit(*context) != kResultOk;
        if (target) target->readContext(*context);
        // Should someone still hold the context, it no longer keeps the editor, the parameters or
        // the target's data.
        context->removeAll();
    }

    if (journal) {
        (void)journal->endMultiple(failed, 0);
        // A failed run leaves the action without arguments; the journal is told of the failure in
        // the call above.
        if (failed) action = nullptr;
    }
    // Comes before the action is given its arguments, because saving replaces the handler's list
    // with the values the task ended up with. It does not depend on the edit having succeeded. If
    // the task stores nothing, the action gets what the handler already had, such as a preset's
    // list.
    if (handler->shouldStoreArguments()) handler->saveArguments(true);
    if (action && handler->getArguments())
        action->setArguments(ObjectRef<Attributes>(handler->getArguments()));
    return true;
}

// ---- argument dialogs -------------------------------------------------------------------------------------

DEFINE_CLASS(EditTaskArgumentUI, Object, "EditTaskArgumentUI");
CLASS_INITIALIZER(EditTaskArgumentUI) = ClassDescription::Initializer(EditTaskArgumentUI::typeInfo)
                                            .classNamespace("Host")
                                            .classID(EditTaskArgumentUI::kClassID)
                                            .methods(argumentUIMethods)
                                            .registerClass();

// Lets a task show its dialog just to fill in arguments: prepareEdit is called, performEdit is
// not. The work is done on a copy, so the caller's list stays as it was if the class is refused or
// the dialog is cancelled.
tresult EditTaskArgumentUI::runDialog(IAttributes& arguments, const String& cid) {
    auto local = makeRef<Attributes>();
    local->copyFrom(arguments);
    UID classID;
    PlugInClassDescription classDescription;
    // Only edit tasks: the identifier comes from a script and may name any class.
    if (!classID.fromString(cid) || !ZorvGetPlugInManager().getClassDescription(classID, classDescription) ||
        classDescription.category != EditTaskDescription::kCategory)
        return 1;
    IEditTask* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(classID, IEditTask::iid, reinterpret_cast<void**>(&made)) !=
            kResultOk ||
        !made)
        return 1;
    auto handler = makeRef<EditTaskHandler>(adoptRef(made), classDescription);
    // Nothing here loads these into the task. It gets them when it calls restore or runDialog on
    // the context while preparing.
    handler->setArguments(local);
    {
        ObjectRef<EditTaskContext> context = handler->makeContext(nullptr);
        // Lets the task tell this call from a real run; there is no "editor" attribute in this
        // context either.
        context->setAttribute("isArgumentDialog", Variant(std::int32_t{1}));
        if (handler->getTask().prepareEdit(*context) != kResultOk) return 1;
    }
    // Without storing: asking for arguments does not change the settings that the next run starts
    // from.
    handler->saveArguments(false);
    // If the task has neither an argument interface nor parameters, the handler still holds local
    // itself, and copying a list onto itself is avoided.
    if (Attributes* used = handler->getArguments(); used && used != local.get()) local->copyFrom(*used);
    arguments.copyFrom(*local);
    return kResultOk;
}

bool EditTaskArgumentUI::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "runDialog") {
        auto arguments = adoptRef(message.getArg(0).asObject()
                                      ? tz::queryInterface<IAttributes>(message.getArg(0).asObject())
                                      : nullptr);
        // An argument that is no attribute list gives 1, the same answer as a refused class.
        returnValue =
            Variant(std::int32_t{arguments ? runDialog(*arguments, message.getArg(1).asString()) : 1});
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

// ---- script tasks -----------------------------------------------------------------------------------------

namespace {

/** A script object acting as an edit task: prepareEdit and performEdit are its methods of those names,
    given the context; the answer is their number, or kUnexpected when the call fails. */
class EditTaskStub final : public ScriptStub<IEditTask> {
public:
    using ScriptStub::ScriptStub;

    tresult prepareEdit(EditTaskContext& context) override { return call("prepareEdit", context); }
    tresult performEdit(EditTaskContext& context) override { return call("performEdit", context); }

private:
    // Turns the script's answer into a result code. Integers are taken as they are and fractions
    // are cut, so 1.0 becomes 1, which runEditTask treats as a failure. A method that returns
    // nothing, or something that is no number, counts as successful.
    tresult call(const char* method, EditTaskContext& context) {
        constexpr tresult kUnexpected = static_cast<tresult>(0x8000FFFF);
        Variant argument;
        argument.setObject(&context);
        Variant result;
        if (!invoke(result, *makeRef<Message>(MutableCString(method), argument))) return kUnexpected;
        if (result.isInt()) return result.asInt();
        if (result.isFloat()) return static_cast<tresult>(result.asDouble());
        return kResultOk;
    }
};

bool registerEditTaskStub() {
    // The factory wraps the script object in a stub, so the code that runs tasks sees the same
    // IEditTask whether a task is compiled or scripted.
    return ZorvGetPlugInManager().registerStubClass(IEditTask::iid, "IEditTask",
                                                    [](IUnknown* scriptObject, IUnknown*) -> IUnknown* {
                                                        return new EditTaskStub(scriptObject);
                                                    }) ||
           true; // registered already: the first stays
}

} // namespace

KERNEL_INIT_HOOK(registerEditTaskStub, "EditTaskStub", 100);

// ---- dragging ---------------------------------------------------------------------------------------------

namespace {

// Only the first dragged item counts. Both the choice of the drag handler and the drop ask here,
// so they judge the same one. Without a session or items the answer is null.
IUnknown* firstDragged(const DragEvent& event) {
    if (!event.session) return nullptr;
    auto items = adoptRef(tz::queryInterface<IDragItems>(event.session->getItems()));
    return items && items->countItems() > 0 ? items->getItem(0) : nullptr;
}

// Offers a drag handler if the dragged item is an edit task that the model accepts in this view;
// null means the drag is not for edit tasks.
ObjectRef<IDragHandler> createEditTaskDragHandler(EditModel& model, EditModelView& view,
                                                  const DragEvent& event) {
    // EditDragHandler needs an EditView to run the task in, so other kinds of model view are
    // turned down.
    auto* editView = dynamic_cast<EditView*>(&view);
    EditTaskCandidate candidate;
    if (!editView || !candidate.set(firstDragged(event))) return nullptr;
    auto description = makeRef<EditTaskDescription>(*candidate.getClassDescription());
    if (!model.canAcceptEditTask(view, description.get())) return nullptr;
    // Set only after all checks have passed, so a drag turned down here leaves the session's
    // result alone.
    event.session->setResult(IDragSession::kDropMove);
    return adoptRef(static_cast<IDragHandler*>(new EditDragHandler(*editView)));
}

} // namespace

EditDragHandler::EditDragHandler(EditView& view) : DragHandler(view), view(view) {}

bool EditDragHandler::drop(DragEvent& event) {
    // The base class finishes its part of the drag before the task runs, which may open a dialog.
    DragHandler::drop(event);
    return runEditTask(view, firstDragged(event), event.position);
}

// The model knows this code only through the factory set here; until the hook has run, it has no
// handler from here to offer for dragged tasks.
bool registerEditDragHandler() {
    EditModel::setEditTaskDragFactory(createEditTaskDragHandler);
    return true;
}

KERNEL_INIT_HOOK(registerEditDragHandler, "EditDragHandler", 100);

} // namespace tz
