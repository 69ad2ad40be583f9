// Edit handlers: what follows one press in an edit view until the release. EditHandler restores the
// view's tool cursor and state at the release; NullEditHandler consumes a press no tool claimed;
// DrawSelectionHandler draws a rubber band and selects inside it; DragEraserHandler deletes what the
// pointer passes over.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "library/editing/tools/EditCursor.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Sprite.h"

#include <cstdint>

namespace tz {

class EditView;

class EditHandler : public UserControl::MouseHandler {
    DECLARE_CLASS(EditHandler, MouseHandler)
public:
    enum Flags : std::uint32_t { kBaseFlags = 0x30 | 0x4, kNullFlag = 0x8 };

    /** Sets the view's handlerActive state. */
    explicit EditHandler(EditView* view, std::uint32_t extraFlags = 0);
    /** Does not touch the view's state. */
    EditHandler(const EditHandler& other);

    Object* clone() const override { return new EditHandler(*this); }

    /** The release steps: the tool's onMouseMove and cursor, handlerActive cleared, the edit tooltip
        taken down when this handler put one up. */
    void onEnd(bool canceled) override;

    /** The view, or null once it is gone. */
    EditView* getView() const;

    bool wantsCrossCursor = false;
    std::int32_t ignoreModifier = 0;

    /** "ignoreModifier" and "wantsCrossCursor"; every name is accepted. */
    bool setProperty(const char* name, const Variant& value) override;
    /** Properties are write-only. */
    bool getProperty(Variant&, const char*) const override { return false; }
    /** "setEditTooltip" (text). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

protected:
    bool tooltipShown = false;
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
