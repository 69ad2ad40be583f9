// Presets by drag and drop: the drag control (a grab handle that drags an object, or in its preset form the
// preset component and its mediator), and the drag handler that lists the dragged presets fitting the
// component's kind and restores the first on a drop.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/presentation/PlugInClass.h"
#include "framework/controls/drag/DragHandler.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tz {

class IDragOperation;
class IImage;
class ITooltip;
class PresetComponent;

/** A grab handle that starts a drag. Record "DragControl" (not made by name), shared by the preset
    variant. Main thread only. */
class DragControl : public UserControl {
    DECLARE_CLASS(DragControl, UserControl)
public:
    /** The key bits a drag may require, and the touch bits that start a drag at once. */
    static constexpr std::uint32_t kKeyMask = 0x78;
    static constexpr std::uint32_t kTouchMask = 0x1F0000;
    static constexpr std::uint32_t kTouchStart = 0x10000;
    enum MouseState : std::int32_t { kNormal = 0, kPressed = 1, kHovered = 2 };

    explicit DragControl(const Rect& size = Rect(), const String& title = String());
    ~DragControl() override;

    /** Whether every bit of the mask is in the event's keys (within kKeyMask). */
    virtual bool canDrag(const MouseEvent& event);
    virtual void dragStarting() {}
    /** The source and data of the drag: sourceObject and dataObject here. */
    virtual void fillDragData(IDragOperation& operation);

    void setSourceObject(IUnknown* object) {
        TZ_ASSERT_MAIN_THREAD();
        sourceObject.assign(object);
    }
    void setDataObject(IUnknown* object) {
        TZ_ASSERT_MAIN_THREAD();
        dataObject.assign(object);
    }
    void setDragMask(std::int32_t mask) {
        TZ_ASSERT_MAIN_THREAD();
        dragMask = mask;
    }
    void setTooltip(const String& text) {
        TZ_ASSERT_MAIN_THREAD();
        tooltip = text;
    }
    const String& getTooltip() const {
        TZ_ASSERT_MAIN_THREAD();
        return tooltip;
    }
    const MutableCString& getCursorName() const {
        TZ_ASSERT_MAIN_THREAD();
        return cursorName;
    }
    std::int32_t getDragMask() const {
        TZ_ASSERT_MAIN_THREAD();
        return dragMask;
    }
    bool isDragReady() const {
        TZ_ASSERT_MAIN_THREAD();
        return dragReady;
    }
    std::int32_t getMouseState() const {
        TZ_ASSERT_MAIN_THREAD();
        return mouseState;
    }
    /** The tooltip text the view shows now. */
    const String& getViewTooltip() const {
        TZ_ASSERT_MAIN_THREAD();
        return viewTooltip;
    }
    /** The tooltip while it is shown (not retained), or null. */
    ITooltip* getTooltipView() const {
        TZ_ASSERT_MAIN_THREAD();
        return tooltipView.get();
    }
    /** Where the background image goes: (0, 0) centres it. */
    Point getImageOffset() const {
        TZ_ASSERT_MAIN_THREAD();
        return Point(imageOffsetX, imageOffsetY);
    }
    /** The frame the image is drawn with now: "normal", "pressed" or "mouseover". */
    const char* getFrameName() const;

    /** Takes the title, the background image and its padding from the view's style. */
    void applyStyle();

    void onStyleChanged(const ViewEvent& event) override;
    void onAttached(IUnknown* object) override;
    /** Lets the tooltip go (it holds the view). */
    void onRemoved(IUnknown* object) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseEnter(MouseEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    bool handleEvent(GUIEvent& event) override;
    /** A long press or a swipe the GUI recognised begins: it comes to handleEvent as a touch with the start
        bits, which starts a touch drag. */
    bool onGesture(GestureEvent& event) override;
    /** A TouchHandler bound to the control while its view is shown, else none. */
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;

    /** The gesture kinds a drag control takes from a touch (ZorvGestureKindOf numbers), with their
        priorities, in the order registered: the long press before any other touch. */
    static constexpr std::uint32_t kTouchGestures[2][2] = {{3, 2}, {0, 1}};

    /** Follows one touch on the control: each event goes to the control's own touch handling
        (handleEvent), which starts a touch drag for the touch that begins one. Keeps the gesture kinds the
        control registered on it and, as a touch begins, registers them with the control's view, so that
        the GUI sends the control those gestures (onGesture). */
    class TouchHandler final : public Counted<ITouchHandler> {
    public:
        explicit TouchHandler(DragControl& control);
        void addRequiredGesture(std::uint32_t kind, std::uint32_t flags);
        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& getRequiredGestures() const {
            TZ_ASSERT_MAIN_THREAD();
            return gestures;
        }

        void begin(const TouchEvent& event) override;
        bool handleTouch(const TouchEvent& event) override;
        void end(bool canceled) override;

    private:
        WeakRef<DragControl> control TZ_GUARDED_BY(theMainThread); // the control may go while the touch lasts
        std::vector<std::pair<std::uint32_t, std::uint32_t>> gestures TZ_GUARDED_BY(theMainThread);
    };

protected:
    /** Whether the press begins a drag gesture: a left-button press followed by a move away from it
        (ZorvDetectDrag) before the release. */
    virtual bool detectDragGesture(const MouseEvent& event);
    /** Makes and runs the drag operation; false when none can be made. */
    virtual bool startDrag(bool touch);
    void updateDragReady(const MouseEvent& event) TZ_REQUIRES(theMainThread);
    void refreshTooltip(bool show) TZ_REQUIRES(theMainThread);

    String tooltip TZ_GUARDED_BY(theMainThread);
    MutableCString cursorName TZ_GUARDED_BY(theMainThread){"GrabCursor"};
    std::int32_t dragMask TZ_GUARDED_BY(theMainThread) = 0;
    ObjectRef<IUnknown> sourceObject TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> dataObject TZ_GUARDED_BY(theMainThread);
    bool dragReady TZ_GUARDED_BY(theMainThread) = false;
    String title TZ_GUARDED_BY(theMainThread);
    ObjectRef<ITooltip> tooltipView TZ_GUARDED_BY(theMainThread);
    bool showTooltip TZ_GUARDED_BY(theMainThread) = true;
    std::int32_t imageOffsetX TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t imageOffsetY TZ_GUARDED_BY(theMainThread) = 0;
    ObjectRef<IImage> background TZ_GUARDED_BY(theMainThread);
    std::int32_t mouseState TZ_GUARDED_BY(theMainThread) = kNormal;
    String viewTooltip TZ_GUARDED_BY(theMainThread);
};

/** The preset variant: drags the owner component with its mediator; key bit 16 needed, tooltip
    "Click+Drag Preset". */
class PresetDragControl : public DragControl {
public:
    /** owner is retained. */
    PresetDragControl(PresetComponent& owner, const Rect& size);
    void fillDragData(IDragOperation& operation) override;
    PresetComponent& getOwner() const { return *owner; }

private:
    ObjectRef<PresetComponent> owner;
};

/** The drop handler of a preset component: a sprite row per dragged preset of the component's kind (other
    handlers opening a refused file by its extension), the first kMaxTextRows rows then "...", and a drop
    that restores the first. Record "PresetDragHandler" (not made by name). Main thread only. */
class PresetDragHandler : public DragHandler {
    DECLARE_CLASS(PresetDragHandler, DragHandler)
public:
    /** view may be null (no sprite is shown); owner is not retained: the drag may outlive it, and then
        a drop restores nothing. */
    PresetDragHandler(IView* view, PresetComponent& owner);
    ~PresetDragHandler() override;

    /** The heading row (when not empty), then each dragged object through convertItem; true when some
        object was accepted. */
    bool prepare(IUnknown* data, IObjectFilter* filter, const String& heading);
    /** The dragged object as a preset of the kind (its row added), or null. */
    ObjectRef<IUnknown> convertItem(IUnknown* element, IUnknown* context) override;
    /** Restores through the owner with the browser flag set; true. */
    bool drop(DragEvent& event) override;

    /** The sprite's rows as texts ("" for an icon-only row), in order, for tests and the demo. */
    const std::vector<String>& getRowTexts() const {
        TZ_ASSERT_MAIN_THREAD();
        return rows;
    }
    /** The rows' icons (the class category's), null where a row has none, in the same order. */
    const std::vector<ObjectRef<IImage>>& getRowIcons() const {
        TZ_ASSERT_MAIN_THREAD();
        return rowIcons;
    }

private:
    IObjectFilter* filter TZ_GUARDED_BY(theMainThread) = nullptr; // set while the sprite is built
    WeakRef<PresetComponent> owner TZ_GUARDED_BY(theMainThread);
    std::int32_t presetRows TZ_GUARDED_BY(theMainThread) = 0;
    std::vector<String> rows TZ_GUARDED_BY(theMainThread);
    std::vector<ObjectRef<IImage>> rowIcons TZ_GUARDED_BY(theMainThread);

    void addRow(const String& text, IImage* icon) TZ_REQUIRES(theMainThread);
};

/** Only a record: no part of the system makes one. */
class StorePresetDragHandler : public DragHandler {
    DECLARE_CLASS(StorePresetDragHandler, DragHandler)
public:
    using DragHandler::DragHandler;
};

/** The heading of a drag over the component, and of its own drag. */
const String& loadPresetHeading();
const String& ownDragHeading();

/** A preset drag control's view for the component (the caller's reference), or null. */
IView* createPresetDragControl(PresetComponent& component, const Rect& bounds);

/** Lists "DragControl", "PresetDragHandler" and "StorePresetDragHandler" in the class list, once. */
void registerPresetDragClasses();

} // namespace tz
