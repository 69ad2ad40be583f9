#include "library/editing/tasks/EditTask.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/actions/ActionExecuter.h"
#include "framework/application/actions/ActionJournal.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/view/EditView.h"
#include "platform/system/plugins/PlugInManager.h"

#include <atomic>
#include <cstdio>

namespace tz {

DEFINE_CLASS_ABSTRACT(EditTaskHandler, Object, "EditTaskHandler");
DEFINE_CLASS(EditTaskContext, Attributes, "EditTaskContext");
DEFINE_CLASS_ABSTRACT(EditTaskAction, MultiAction, "EditTaskAction");
DEFINE_CLASS_ABSTRACT(EditDragHandler, DragHandler, "EditDragHandler");

namespace {
constexpr tresult kAborted = static_cast<tresult>(0x80004004);

String settingsPathOf(const UID& classID) {
    String text;
    classID.toString(text);
    String path("EditTask/");
    return path.append(text);
}
} // namespace

// ---- EditTaskHandler ------------------------------------------------------------------------------------

EditTaskHandler::EditTaskHandler(ObjectRef<IEditTask> task, const PlugInClassDescription& classDescription)
    : task(std::move(task)), description(makeRef<EditTaskDescription>(classDescription)),
      settingsPath(settingsPathOf(classDescription.classID)) {}

EditTaskHandler::~EditTaskHandler() { ZorvGetPlugInManager().releaseInstance(task.detach()); }

void EditTaskHandler::restoreArguments(bool force) {
    if (restored && !force) return;
    restored = true;
    auto storage = adoptRef(tz::queryInterface<IEditTaskArguments>(task.get()));
    if (!storage) return; // tasks with parameters only are not run here
    if (arguments) {
        storage->setArguments(*arguments);
        return;
    }
    Attributes* section = XmlSettings::instance().findSection(settingsPath)
                              ? &XmlSettings::instance().getAttributes(settingsPath)
                              : nullptr;
    Variant values;
    if (section && section->getAttribute(values, "values"))
        if (Object* object = Object::castFrom(values.asObject());
            object && object->canCast(Attributes::typeInfo))
            storage->setArguments(*static_cast<Attributes*>(object));
}

void EditTaskHandler::saveArguments(bool store) {
    auto storage = adoptRef(tz::queryInterface<IEditTaskArguments>(task.get()));
    if (!storage) return;
    arguments = makeRef<Attributes>();
    storage->getArguments(*arguments);
    if (!store) return;
    auto copy = adoptRef(static_cast<Attributes*>(arguments->clone()));
    Variant value;
    value.setObject(copy.get());
    XmlSettings::instance().getAttributes(settingsPath).setAttribute("values", value, IAttributes::kShare);
}

// ---- EditTaskContext ------------------------------------------------------------------------------------

bool EditTaskContext::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    if (!handler) return Attributes::invokeMethod(returnValue, message);
    if (method == "restore") {
        handler->restoreArguments(message.getArgCount() > 0 && message.getArg(0).asInt() != 0);
        return true;
    }
    if (method == "isSilentMode") {
        returnValue = Variant(std::int32_t(handler->isSilent() ? 1 : 0));
        return true;
    }
    if (method == "getArguments") {
        if (Attributes* arguments = handler->getArguments()) returnValue.setObject(arguments);
        return true;
    }
    if (method == "runDialog") {
        handler->restoreArguments(false);
        // Silent runs answer at once; this system has no argument dialogs of its own to show.
        if (handler->isSilent())
            returnValue = Variant(std::int32_t{0});
        else if (message.getArgCount() > 0 && !message.getArg(0).isEmpty())
            returnValue = Variant(static_cast<std::int32_t>(kAborted));
        return true;
    }
    return Attributes::invokeMethod(returnValue, message);
}

// ---- EditTaskAction -------------------------------------------------------------------------------------

EditTaskAction::EditTaskAction(const String& title, const UID& classID)
    : MultiAction(title), classID(classID) {
    setFlag(Action::kMultiple);
}

// ---- running ----------------------------------------------------------------------------------------------

bool runEditTask(EditView& view, IUnknown* dropped, Point where) {
    EditModel* model = view.getEditModel();
    EditTaskCandidate candidate;
    if (!model || !candidate.set(dropped)) return false;
    const PlugInClassDescription& classDescription = *candidate.getClassDescription();
    IEditTask* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(classDescription.classID, IEditTask::iid,
                                              reinterpret_cast<void**>(&made)) != kResultOk ||
        !made)
        return false;
    auto handler = makeRef<EditTaskHandler>(adoptRef(made), classDescription);
    if (Attributes* presetArguments = candidate.getPresetArguments()) {
        handler->setSilent(true);
        handler->setArguments(ObjectRef<Attributes>(presetArguments));
    }

    if (ObjectRef<Object> item = model->findItem(view, where);
        item && !model->getSelection().isSelected(item.get())) {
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
    Variant editor;
    editor.setObject(&view);
    {
        auto context = makeRef<EditTaskContext>(handler.get());
        context->setAttribute("editor", editor);
        if (handler->getTask().prepareEdit(*context) != kResultOk) return true;
        handler->restoreArguments(false);
    }

    ObjectRef<EditTaskAction> action;
    ActionJournal* journal = nullptr;
    if (!targets.isEmpty())
        if (auto target =
                adoptRef(tz::queryInterface<IEditTaskTarget>(targets.getHead()->element->asUnknown())))
            if (IActionJournalProvider* provider = target->getActionContext())
                journal = provider->getActionJournal();
    if (journal) {
        action = makeRef<EditTaskAction>(handler->getDescription().title, classDescription.classID);
        if (!journal->beginMultiple(action)) {
            action = nullptr;
            journal = nullptr;
        }
    }

    bool failed = false;
    for (const ObjectList::Node* node = targets.getHead(); node && !failed; node = node->next) {
        auto context = makeRef<EditTaskContext>(handler.get());
        context->setAttribute("editor", editor);
        auto target = adoptRef(tz::queryInterface<IEditTaskTarget>(node->element->asUnknown()));
        if (target) target->fillContext(*context);
        failed = handler->getTask().performEdit(*context) != kResultOk;
        if (target) target->readContext(*context);
        context->removeAll();
    }

    if (journal) {
        (void)journal->endMultiple(failed, 0);
        if (failed) action = nullptr;
    }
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
                                            .registerClass();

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
    handler->setArguments(local);
    {
        auto context = makeRef<EditTaskContext>(handler.get());
        context->setAttribute("isArgumentDialog", Variant(std::int32_t{1}));
        if (handler->getTask().prepareEdit(*context) != kResultOk) return 1;
    }
    handler->saveArguments(false);
    if (Attributes* used = handler->getArguments(); used && used != local.get()) local->copyFrom(*used);
    arguments.copyFrom(*local);
    return kResultOk;
}

bool EditTaskArgumentUI::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "runDialog") {
        auto arguments = adoptRef(message.getArg(0).asObject()
                                      ? tz::queryInterface<IAttributes>(message.getArg(0).asObject())
                                      : nullptr);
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
class EditTaskStub final : public IEditTask {
public:
    explicit EditTaskStub(IUnknown* scriptObject)
        : script(adoptRef(scriptObject ? tz::queryInterface<IScriptable>(scriptObject) : nullptr)) {}
    EditTaskStub(const EditTaskStub&) = delete;
    EditTaskStub& operator=(const EditTaskStub&) = delete;
    virtual ~EditTaskStub() = default;

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        if (iid == IEditTask::iid || iid == IUnknown::iid) {
            retain();
            *out = static_cast<IEditTask*>(this);
            return kResultOk;
        }
        if (iid == IScriptable::iid && script) {
            script->retain();
            *out = script.get();
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return count.fetch_add(1) + 1; }
    std::int32_t release() override {
        const std::int32_t left = count.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    tresult prepareEdit(EditTaskContext& context) override { return call("prepareEdit", context); }
    tresult performEdit(EditTaskContext& context) override { return call("performEdit", context); }

private:
    ObjectRef<IScriptable> script;
    std::atomic<std::int32_t> count{1};

    tresult call(const char* method, EditTaskContext& context) {
        constexpr tresult kUnexpected = static_cast<tresult>(0x8000FFFF);
        if (!script) return kUnexpected;
        Variant argument;
        argument.setObject(&context);
        Variant result;
        ObjectRef<IScriptable> keep = script; // the script may drop this stub
        if (!keep->invokeMethod(result, *makeRef<Message>(MutableCString(method), argument)))
            return kUnexpected;
        if (result.isInt()) return result.asInt();
        if (result.isFloat()) return static_cast<tresult>(result.asDouble());
        return kResultOk;
    }
};

bool registerEditTaskStub() {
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

IUnknown* firstDragged(const DragEvent& event) {
    if (!event.session) return nullptr;
    auto items = adoptRef(tz::queryInterface<IDragItems>(event.session->getItems()));
    return items && items->countItems() > 0 ? items->getItem(0) : nullptr;
}

ObjectRef<IDragHandler> createEditTaskDragHandler(EditModel& model, EditModelView& view,
                                                  const DragEvent& event) {
    auto* editView = dynamic_cast<EditView*>(&view);
    EditTaskCandidate candidate;
    if (!editView || !candidate.set(firstDragged(event))) return nullptr;
    auto description = makeRef<EditTaskDescription>(*candidate.getClassDescription());
    if (!model.canAcceptEditTask(view, description.get())) return nullptr;
    event.session->setResult(IDragSession::kDropMove);
    return adoptRef(static_cast<IDragHandler*>(new EditDragHandler(*editView)));
}

} // namespace

EditDragHandler::EditDragHandler(EditView& view) : DragHandler(view), view(view) {}

bool EditDragHandler::drop(DragEvent& event) {
    DragHandler::drop(event);
    return runEditTask(view, firstDragged(event), event.position);
}

bool registerEditDragHandler() {
    EditModel::setEditTaskDragFactory(createEditTaskDragHandler);
    return true;
}

KERNEL_INIT_HOOK(registerEditDragHandler, "EditDragHandler", 100);

} // namespace tz
