// Edit handlers: what follows one press in an edit view until the release. EditHandler restores the
// view's tool cursor and state at the release; NullEditHandler consumes a press no tool claimed;
// DrawSelectionHandler draws a rubber band and selects inside it; DragEraserHandler deletes what the
// pointer passes over.
#pragma once

#include "foundation/objects/core/String.h"
#include "framework/application/gui/UserControl.h"
#include "library/editing/tools/EditCursor.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Sprite.h"

#include <cstdint>

namespace tz {

class Action;
class ActionExecuter;
class EditView;
class IHelpInformation;
struct MouseEvent;

/** What a script adds to an edit handler: the cursor and cross-hair wish while it runs, help, and a word at
    the release. Operations in this order. */
class IEditHandlerHook : public IUnknown {
public:
    static constexpr UID iid{0x926407DB, 0x911C, 0x4A6D, 0x91, 0x28, 0xC9, 0x7F, 0x2B, 0xAE, 0x53, 0x32};

    virtual String getActionCode(EditView& view, const MouseEvent& event) = 0;
    /** A cursor name; empty leaves the cursor alone. */
    virtual String getCursor(EditView& view, const MouseEvent& event) = 0;
    /** True when the script has a wish; show is then set from it, else left alone. */
    virtual bool getCrossCursor(bool& show) = 0;
    virtual bool getHelp(IHelpInformation& help) = 0;
    virtual void performActions(IUnknown* actions) = 0;
    virtual void onRelease(EditView& view, bool canceled) = 0;

protected:
    ~IEditHandlerHook() = default;
};

/** An edit handler written entirely by a script. Operations in this order. */
class IEditHandler : public IUnknown {
public:
    static constexpr UID iid{0x9A7BA5F4, 0xBCB4, 0x4DFE, 0x98, 0x95, 0x35, 0x6B, 0xA5, 0x36, 0x60, 0x54};

    virtual void onBegin() = 0;
    virtual bool onMove(std::int32_t moveFlags) = 0;
    virtual void onRelease(bool canceled) = 0;

protected:
    ~IEditHandler() = default;
};

class EditHandler : public UserControl::MouseHandler {
    DECLARE_CLASS(EditHandler, MouseHandler)
public:
    enum Flags : std::uint32_t { kBaseFlags = 0x30 | 0x4, kNullFlag = 0x8 };

    /** Sets the view's handlerActive state. */
    explicit EditHandler(EditView* view, std::uint32_t extraFlags = 0);
    /** Does not touch the view's state. */
    EditHandler(const EditHandler& other);

    Object* clone() const override { return new EditHandler(*this); }

    /** The release steps: the hook's onRelease, the tool's onMouseMove and cursor, handlerActive cleared,
        the edit tooltip taken down when this handler put one up. */
    void onEnd(bool canceled) override;
    /** The hook's help; false without a hook. */
    bool getHelpInfo(IHelpInformation& help) override;
    /** The hook's cursor, by name through the view's theme; the cross-hair shown by wantsCrossCursor or the
        hook's wish. */
    void updateCursor();

    IEditHandlerHook* getHook() const { return hook.get(); }
    /** Retained; null clears it. */
    void setHook(IEditHandlerHook* newHook) { hook = retainRef(newHook); }

    /** The view, or null once it is gone. */
    EditView* getView() const;

    bool wantsCrossCursor = false;
    std::int32_t ignoreModifier = 0;

    /** "ignoreModifier", "wantsCrossCursor" and "hook"; every name is accepted. */
    bool setProperty(const char* name, const Variant& value) override;
    /** Properties are write-only. */
    bool getProperty(Variant&, const char*) const override { return false; }
    /** "setEditTooltip" (text). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

protected:
    ObjectRef<IEditHandlerHook> hook;
    bool tooltipShown = false;
};

/** An edit handler run by a script object that answers IEditHandler: before each of its calls the script
    object's "first", "previous" and "current" are set to three mouse-event objects that every configured
    handler shares. A script may group its changes into one manipulation ("beginManipulation",
    "endManipulation"): a committed release makes it one undo step, a canceled one undoes it. */
class ConfigEditHandler : public EditHandler {
    DECLARE_CLASS(ConfigEditHandler, EditHandler)
public:
    ConfigEditHandler(EditView* view, IUnknown* script, std::uint32_t extraFlags = 0);
    /** Asks for a forced garbage collection; a manipulation still held is dropped, neither committed nor
        undone. */
    ~ConfigEditHandler() override;

    /** A plain edit handler with the same hook and fields. */
    Object* clone() const override { return new EditHandler(*this); }

    void onBegin() override;
    /** The window's flag is 1 while the script moves. */
    bool onMove(std::int32_t moveFlags) override;
    void onEnd(bool canceled) override;

    /** "beginManipulation" (executer, title), "endManipulation", "setEditTooltip". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** The running manipulation (executed once "endManipulation" ran), or null. */
    Action* getManipulation() const { return manipulation.get(); }

private:
    ObjectRef<IEditHandler> scriptHandler;
    ObjectRef<IScriptable> scriptObject;
    ObjectRef<Action> manipulation;
    ObjectRef<ActionExecuter> executer;

    void updateEvents();
    /** Whether the manipulation's group is still open on the executer's journal (not ended yet). */
    bool isManipulationOpen() const;
    void undoManipulation();
    void beginManipulation(IMessage& message);
    void endManipulation();
};

/** Consumes a press: the release steps only. Its destruction clears handlerActive too. */
class NullEditHandler : public EditHandler {
    DECLARE_CLASS(NullEditHandler, EditHandler)
public:
    explicit NullEditHandler(EditView* view);
    NullEditHandler(const NullEditHandler& other) : EditHandler(other), nativeView(other.nativeView) {}
    ~NullEditHandler() override;

    Object* clone() const override { return new NullEditHandler(*this); }

private:
    ObjectRef<IView> nativeView;
};

/** A rubber band from the press to the pointer; the items inside it are selected at the release. Without
    the modifier 0x8 at the press the selection is cleared first. */
class DrawSelectionHandler : public EditHandler {
public:
    using EditHandler::EditHandler;

    void onBegin() override;
    bool onMove(std::int32_t moveFlags) override;
    void onEnd(bool canceled) override;

    ISprite* getRubberBand() const { return rubberBand.get(); }

private:
    ObjectRef<ISprite> rubberBand;
};

/** Deletes the item under the pointer, or the whole selection when that item is selected. */
class DragEraserHandler : public EditHandler {
public:
    using EditHandler::EditHandler;

    void onBegin() override { onMove(0); }
    bool onMove(std::int32_t moveFlags) override;
};

} // namespace tz
