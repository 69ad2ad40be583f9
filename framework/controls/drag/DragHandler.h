// Drag handlers: what a view does with a drag over it (which dragged items it accepts, help for the drop,
// a sprite listing the items that follows the pointer), the handler that refuses every drop, and a
// registered variant without behaviour of its own.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "framework/controls/drag/StandardSpriteDrawable.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/Sprite.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IHelpInformation;
class IView;
class UserControl;

/** Main thread only. The view is not retained: it outlives its handler. */
class DragHandler : public Implements<Object, IDragHandler> {
    DECLARE_CLASS(DragHandler, Object)
public:
    /** Texts added by addSpriteText before the rest is summed up in one "..." row. */
    static constexpr std::int32_t kMaxTextRows = 100;
    /** Where the sprite sits relative to the pointer: below it once built, above a finger on touch. */
    static constexpr Point kSpriteOffset{0, 30};
    static constexpr Point kTouchSpriteOffset{0, -60};

    explicit DragHandler(IView* view = nullptr);
    /** For the control's view. */
    explicit DragHandler(UserControl& control);
    DragHandler& operator=(const DragHandler&) = delete;
    /** Hides a sprite still shown. */
    ~DragHandler() override;

    /** A handler for the same view, target and sprite settings; the sprite, drawable and items stay with
        the original. */
    Object* clone() const override;

    /** Converts every dragged item (convertItem) and keeps the objects answered. */
    virtual void collectItems(IUnknown* data, IUnknown* context);
    /** collectItems (the session's source as context), afterPrepare, buildSprite; true when some item was
        accepted. */
    virtual bool prepare(IUnknown* data, IDragSession* session);
    virtual DragHandler* getHandler() { return this; }
    /** Fills help for the drop; false (no help) here. */
    virtual bool getHelp(IHelpInformation& information);
    /** The object the handler keeps for a dragged element, or null to refuse it; here the element. */
    virtual ObjectRef<IUnknown> convertItem(IUnknown* element, IUnknown* context);
    virtual void afterPrepare() {}

    // IDragHandler (the events answer true)
    bool dragEnter(DragEvent& event) override;
    bool dragOver(DragEvent& event) override;
    bool dragLeave(DragEvent& event) override;
    bool drop(DragEvent& event) override;
    void dragEnd() override;
    bool hasSprite() const override {
        TZ_ASSERT_MAIN_THREAD();
        return sprite;
    }
    bool isNullHandler() const override { return false; }
    bool isActive() const override { return true; }
    void destroy() override { release(); }
    void moveSprite(DragEvent& event) override;

    /** Passes the events on to target (retained), over events moved by offset. A target whose chain leads
        back to this handler would pass each event round without end: it is refused with a warning. Null
        clears the target. */
    bool setTarget(DragHandler* target, Point offset = Point()) TZ_REQUIRES(theMainThread);
    DragHandler* getTarget() const TZ_REQUIRES(theMainThread) { return target.get(); }

    /** A bold text row without icon; the first kMaxTextRows calls add their text, the next one "...", the
        rest nothing. */
    void addSpriteText(const String& text, std::int32_t order);
    /** The drawable being filled, made and styled ("Standard.Sprite" of the view's theme) on first call;
        null without a view. */
    StandardSpriteDrawable* getSpriteDrawable();
    /** Lays out the rows and shows them as a sprite in the view; nothing without a view or while the
        rows are being rebuilt (spriteUpdating). */
    void buildSprite();

    IView* getView() const { return view; }
    ISprite* getSprite() const {
        TZ_ASSERT_MAIN_THREAD();
        return sprite.get();
    }
    Point getSpriteOffset() const TZ_REQUIRES(theMainThread) { return spriteOffset; }
    Point getTargetOffset() const TZ_REQUIRES(theMainThread) { return targetOffset; }
    const std::vector<ObjectRef<IUnknown>>& getItems() const {
        TZ_ASSERT_MAIN_THREAD();
        return items;
    }
    std::int32_t getTextRowCount() const TZ_REQUIRES(theMainThread) { return textRowCount; }
    const Font& getSpriteFont() const {
        TZ_ASSERT_MAIN_THREAD();
        return spriteFont;
    }
    void setSpriteUpdating(bool state) {
        TZ_ASSERT_MAIN_THREAD();
        spriteUpdating = state;
    }

protected:
    /** The view, target and sprite settings; the sprite, drawable and items stay with the original. */
    DragHandler(const DragHandler& other);
    void hideSprite() TZ_REQUIRES(theMainThread);

private:
    ObjectRef<ISprite> sprite TZ_GUARDED_BY(theMainThread);
    Point spriteOffset TZ_GUARDED_BY(theMainThread);
    ObjectRef<DragHandler> target TZ_GUARDED_BY(theMainThread);
    Point targetOffset TZ_GUARDED_BY(theMainThread);
    IView* view;
    // The sprite builder.
    Font spriteFont TZ_GUARDED_BY(theMainThread);
    Brush spriteTextBrush TZ_GUARDED_BY(theMainThread);
    bool spriteUpdating TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<StandardSpriteDrawable> drawable TZ_GUARDED_BY(theMainThread);
    IView* spriteView;
    std::int32_t textRowCount TZ_GUARDED_BY(theMainThread) = 0;

    std::vector<ObjectRef<IUnknown>> items TZ_GUARDED_BY(theMainThread);
};

/** Refuses every drop and shows no sprite. */
class NullDragHandler : public DragHandler {
    DECLARE_CLASS(NullDragHandler, DragHandler)
public:
    using DragHandler::DragHandler;

    bool dragEnter(DragEvent& event) override { return dragOver(event); }
    bool dragOver(DragEvent& event) override;
    bool dragLeave(DragEvent&) override { return true; }
    bool drop(DragEvent&) override { return true; }
    bool isNullHandler() const override { return true; }
    Object* clone() const override { return new NullDragHandler(*this); }
};

/** A drag handler under its own class name. */
class DragHandlerVariant : public DragHandler {
    DECLARE_CLASS(DragHandlerVariant, DragHandler)
public:
    using DragHandler::DragHandler;
    Object* clone() const override { return new DragHandlerVariant(*this); }
};

/** Lists the three handler classes in the class list, once. */
void registerDragHandlerClasses();

} // namespace tz
