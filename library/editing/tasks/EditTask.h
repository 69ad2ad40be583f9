// Running edit tasks: the task protocol, the handler that gives a task its arguments (from the user
// settings or a preset) and applies it to the targets of an edit view as one undo step, the context
// handed to the task, and the undo group that remembers the arguments used.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/actions/Action.h"
#include "framework/controls/drag/DragHandler.h"
#include "library/editing/tasks/EditTaskDescription.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class EditView;
class EditTaskContext;
class IActionJournalProvider;
class ParamContainer;

/** An edit task, made by the plug-in manager from its class identifier. Answers 0 to go on. */
class IEditTask : public IUnknown {
public:
    static constexpr UID iid{0x1382E475, 0xEBA4, 0x4151, 0x8A, 0xC2, 0x57, 0xD5, 0xA5, 0xEF, 0x64, 0xB2};

    /** Prepares the arguments; anything but 0 stops the run. */
    virtual tresult prepareEdit(EditTaskContext& context) = 0;
    /** Applies the task to the one target the context describes. */
    virtual tresult performEdit(EditTaskContext& context) = 0;

protected:
    ~IEditTask() = default;
};

/** A task that keeps its own arguments. */
class IEditTaskArguments : public IUnknown {
public:
    static constexpr UID iid{0x479A1FC0, 0x9F10, 0x4FA0, 0x94, 0xB0, 0x6B, 0x8D, 0x15, 0xD4, 0x87, 0x40};

    virtual void getArguments(IAttributes& arguments) = 0;
    virtual void setArguments(const IAttributes& arguments) = 0;

protected:
    ~IEditTaskArguments() = default;
};

/** What a target item of an edit task offers: the journal its changes go to, and the attributes it adds
    to the task's context before performEdit and reads back afterwards. Targets without it get neither. */
class IEditTaskTarget : public IUnknown {
public:
    static constexpr UID iid{0x5E1A7C20, 0x3B4D, 0x4E8F, 0x9A, 0x61, 0x2C, 0x7D, 0x0B, 0x93, 0x44, 0x15};

    /** The journal's provider (not retained), or null. */
    virtual IActionJournalProvider* getActionContext() = 0;
    virtual void fillContext(Attributes& context) = 0;
    virtual void readContext(const Attributes& context) = 0;

protected:
    ~IEditTaskTarget() = default;
};

/** One run of a task: its arguments, the task, its parameters (told to the task's IParamListener, when
    it has one) and its description. */
class EditTaskHandler : public Object {
    DECLARE_CLASS(EditTaskHandler, Object)
public:
    EditTaskHandler(ObjectRef<IEditTask> task, const PlugInClassDescription& description);
    EditTaskHandler(const EditTaskHandler&) = delete;
    EditTaskHandler& operator=(const EditTaskHandler&) = delete;
    /** Collects the scripts' garbage, then hands the task back to the plug-in manager. */
    ~EditTaskHandler() override;

    /** "EditTask/" and the class identifier. */
    const String& getSettingsPath() const { return settingsPath; }
    IEditTask& getTask() const { return *task; }
    const EditTaskDescription& getDescription() const { return *description; }
    ParamContainer& getParameters() const { return *parameters; }
    Attributes* getArguments() const { return arguments.get(); }
    void setArguments(ObjectRef<Attributes> value) { arguments = std::move(value); }
    bool isSilent() const { return silent; }
    void setSilent(bool state) { silent = state; }
    bool isRestored() const { return restored; }
    void setRestored(bool state) { restored = state; }

    /** Gives the task (its argument storage, else its storable parameters) the handler's arguments,
        else those stored in the user settings; once per run unless forced. */
    void restoreArguments(bool force);
    /** Takes the task's arguments (or storable parameters) as the handler's; with store, also into the
        user settings. */
    void saveArguments(bool store);
    /** The argument dialog: formName (empty: none) through the script host's "GUI", else the parameter
        dialog when the task has parameters; 0 when confirmed or silent, kAborted when not confirmed,
        empty without a dialog. themeID names the theme (empty: the root component's). */
    Variant runDialog(const String& formName, const String& themeID);
    /** A new context for the task with "parameters" and, when given, "editor". */
    ObjectRef<EditTaskContext> makeContext(EditView* editor);
    bool shouldStoreArguments() const { return storeArguments; }

private:
    bool silent = false;
    bool storeArguments = true;
    ObjectRef<Attributes> arguments;
    ObjectRef<IEditTask> task;
    ObjectRef<ParamContainer> parameters;
    ObjectRef<EditTaskDescription> description;
    String settingsPath;
    bool restored = false;
};

/** The values given to a task: "parameters", "editor", "isArgumentDialog" and what the target adds. */
class EditTaskContext : public Attributes {
    DECLARE_CLASS(EditTaskContext, Attributes)
public:
    explicit EditTaskContext(EditTaskHandler* handler = nullptr) : handler(handler) {}
    EditTaskContext(const EditTaskContext& other) : Attributes(other), handler(other.handler) {}
    Object* clone() const override { return new EditTaskContext(*this); }

    /** The run, or null once it has ended. */
    EditTaskHandler* getHandler() const { return handler.get(); }

    /** "restore", "runDialog", "isSilentMode", "getArguments"; the rest are the list's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    /** Weak: a task may keep its context after the run, and the handler, ended. */
    WeakRef<EditTaskHandler> handler;
};

/** The undo step of one run: its sub-actions, and the arguments the run used. */
class EditTaskAction : public MultiAction {
    DECLARE_CLASS(EditTaskAction, MultiAction)
public:
    EditTaskAction(const String& title, const UID& classID);
    EditTaskAction(const EditTaskAction&) = default;
    Object* clone() const override { return new EditTaskAction(*this); }

    const UID& getClassID() const { return classID; }
    Attributes* getArguments() const { return arguments.get(); }
    void setArguments(ObjectRef<Attributes> value) { arguments = std::move(value); }

    bool queryExtension() const override { return true; }
    /** The class's "Class:ImageResource" (a theme image "theme://theme/name" or an image file), else its
        class icon in the theme; null when the class is not registered or has neither. */
    ObjectRef<IUnknown> getExtensionObject() const override;
    /** A preset of the task holding the arguments used, without arguments the class description
        (PlugInClassObject); null when the class is not registered. */
    ObjectRef<Object> createExtensionObject() const override;

private:
    UID classID;
    ObjectRef<Attributes> arguments;
};

/** Runs the dropped task (a class or a preset of one) on the targets the view's model names; false when
    the drop is not taken. */
bool runEditTask(EditView& view, IUnknown* dropped, Point where);

/** Lets scripts run a task's argument dialog without running the task ("Host" class). */
class EditTaskArgumentUI : public Object {
    DECLARE_CLASS(EditTaskArgumentUI, Object)
public:
    static constexpr UID kClassID{0x645C45C1, 0x5262, 0x4B77, 0x92, 0xF2, 0xB7, 0x25, 0x09, 0xC7, 0xC0, 0xB0};

    /** Prepares the task of class cid with the arguments and writes back what it then holds; 0, or 1
        when cid names no edit task or the task stopped. Only classes of category "EditTask" are made. */
    tresult runDialog(IAttributes& arguments, const String& cid);

    /** "runDialog" (arguments, cid). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
};

/** Runs the dragged edit task when it is dropped on the view. */
class EditDragHandler : public DragHandler {
    DECLARE_CLASS(EditDragHandler, DragHandler)
public:
    explicit EditDragHandler(EditView& view);

    /** True when the task was run (runEditTask). */
    bool drop(DragEvent& event) override;

private:
    EditView& view;
};

/** Lets edit models answer a dragged edit task they accept with an EditDragHandler; main thread. The
    start-up hook "EditDragHandler" calls it. */
bool registerEditDragHandler();

} // namespace tz
