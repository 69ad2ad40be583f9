// The event records the GUI hands to views and their controllers: every record starts with its class and
// type (two 32-bit integers); the numbers below are the GUI's event table.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstddef>
#include <cstdint>

namespace tz {

class IDragHandler;
class IGraphicsPort;
class ITooltip;

/** Event classes. 9, 10 and 12 carry nothing beyond the class and type. */
enum EventClass : std::int32_t {
    kKeyEvent = 1,
    kMouseEvent = 2,
    kWheelEvent = 3,
    kGestureEvent = 4,
    kTouchEvent = 5,
    kFocusEvent = 6,
    kDragEvent = 7,
    kTooltipEvent = 8,
    kContextMenuEvent = 9,
    kCommandEvent = 10,
    kViewEvent = 11,
    kWindowEvent = 12,
    kColorSchemeEvent = 13,
    kTextInputEvent = 14,
};

/** The button and key flags of input events. The modifier keys lie under kModifierMask; the zoom key
    alone under that mask (value kZoomKey) asks a wheel to zoom. */
enum KeyFlags : std::uint32_t {
    kLeftButton = 0x01,
    kMiddleButton = 0x02,
    kRightButton = 0x04,
    kShiftKey = 0x08,
    kCommandKey = 0x10, // Control on Linux and Windows; the zoom key
    kOptionKey = 0x20,  // Alt
    kControlKey = 0x40, // the second control key (Meta/Super)
    kRepeatKey = 0x80,  // a key event repeated by holding the key
    kButtonMask = 0x07,
    kModifierMask = 0x78,
    kZoomKey = kCommandKey,
};

/** Key codes of key events; printable keys come as kKeyCharacter with their character. */
enum KeyCode : std::int32_t {
    kKeyNone = 0,
    kKeyBackspace = 1,
    kKeyTab = 2,
    kKeyReturn = 3, // accepts
    kKeyEnter = 4,  // the keypad's Enter; accepts
    kKeyDelete = 5,
    kKeyInsert = 6,
    kKeyHome = 7,
    kKeyEnd = 8,
    kKeyEscape = 9, // cancels
    kKeySpace = 10,
    kKeyLeft = 11,
    kKeyUp = 12,
    kKeyRight = 13,
    kKeyDown = 14,
    kKeyPageUp = 15,
    kKeyPageDown = 16,
    kKeyF1 = 20, // F1 .. F24 are 20 .. 43
    kKeyCharacter = 100,
};

/** The start of every event record. */
struct GUIEvent {
    std::int32_t eventClass = 0;
    std::int32_t type = 0;

    constexpr GUIEvent() = default;
    constexpr GUIEvent(std::int32_t c, std::int32_t t) : eventClass(c), type(t) {}
};

/** Class 1: a key went down (type 0) or up (type 1). */
struct KeyEvent : GUIEvent {
    enum Type : std::int32_t { kDown = 0, kUp = 1 };

    double time = 0;          // seconds
    std::uint32_t keys = 0;   // KeyFlags: buttons and modifiers while the key changed
    std::int32_t keyCode = 0; // KeyCode
    char32_t character = 0;   // the character of a kKeyCharacter key (and of space), else 0
    std::int32_t reserved = 0;

    KeyEvent() : GUIEvent(kKeyEvent, kDown) {}
};

/** Class 2: the pointer. The empty record (no source) comes from the mouse, with final word -1 and no
    click. */
struct MouseEvent : GUIEvent {
    enum Type : std::int32_t { kDown = 0, kUp = 1, kEnter = 2, kMove = 3, kLeave = 4 };
    /** What the event comes from: a touch made it (a finger's press, a gesture) or the mouse. */
    enum InputSource : std::uint32_t { kTouchInput = 1, kMouseInput = 3 };

    double time = 0;                         // seconds
    std::uint32_t keys = 0;                  // KeyFlags; bit 0 is the left button
    std::uint32_t inputSource = kMouseInput; // InputSource
    std::uint8_t inputData[16] = {};         // copied along from the source event
    Point position;                          // view coordinates of the receiving view
    std::int64_t finalWord = -1;             // 0 for a real event, -1 in the empty record
    std::int32_t clickCount = 0;             // presses in a row of a press: 2 for a double click

    MouseEvent() : GUIEvent(kMouseEvent, kDown) {}
    explicit MouseEvent(std::int32_t t) : GUIEvent(kMouseEvent, t) {}
    /** A real event of the mouse of type t at a position with key flags (one click, final word 0). */
    static MouseEvent make(std::int32_t t, Point at, std::uint32_t keys, double time = 0) {
        MouseEvent event(t);
        event.position = at;
        event.keys = keys;
        event.time = time;
        event.clickCount = 1;
        event.finalWord = 0;
        return event;
    }
};

// The records derive from GUIEvent, so they are not standard-layout; the compilers lay out such single,
// non-virtual inheritance plainly, and these checks hold them to the record layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(MouseEvent) == 64);
static_assert(offsetof(MouseEvent, eventClass) == 0);
static_assert(offsetof(MouseEvent, type) == 4);
static_assert(offsetof(MouseEvent, time) == 8);
static_assert(offsetof(MouseEvent, keys) == 16);
static_assert(offsetof(MouseEvent, inputSource) == 20);
static_assert(offsetof(MouseEvent, inputData) == 24);
static_assert(offsetof(MouseEvent, position) == 40);
static_assert(offsetof(MouseEvent, position) + offsetof(Point, y) == 44);
static_assert(offsetof(MouseEvent, finalWord) == 48);
static_assert(offsetof(MouseEvent, clickCount) == 56);
#pragma GCC diagnostic pop

/** Class 3, type 0: the wheel. A notch moves delta (+1 or -1) along direction; a continuous device (flag
    kContinuous: touch pads) also gives its travel in pixels as continuousDelta. */
struct WheelEvent : GUIEvent {
    enum Direction : std::int32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
    enum Flags : std::uint32_t { kContinuous = 1 };

    double time = 0;
    std::uint32_t keys = 0;  // KeyFlags
    std::uint32_t flags = 0; // Flags
    std::int32_t direction = kUp;
    float delta = 0;
    float continuousDelta = 0;
    Point position; // view coordinates

    WheelEvent() : GUIEvent(kWheelEvent, 0) {}
};

/** Class 4, type 0: a gesture of a touch screen or pad. */
struct GestureEvent : GUIEvent {
    static constexpr std::uint32_t kKindMask = 0x1F0000;
    static constexpr std::uint32_t kPhaseMask = 0x7;
    // Kinds
    static constexpr std::uint32_t kTap = 0x10000;
    static constexpr std::uint32_t kDoubleTap = 0x20000;
    static constexpr std::uint32_t kLongPress = 0x30000;
    static constexpr std::uint32_t kSwipe = 0x40000;
    static constexpr std::uint32_t kZoom = 0x50000;
    static constexpr std::uint32_t kRotate = 0x60000;
    static constexpr std::uint32_t kPan = 0x70000;
    // Phases
    static constexpr std::uint32_t kPossible = 1;
    static constexpr std::uint32_t kBegin = 2;
    static constexpr std::uint32_t kChange = 3;
    static constexpr std::uint32_t kEnd = 4;
    static constexpr std::uint32_t kCancel = 5;

    double time = 0;
    std::uint32_t code = 0; // kind | phase
    std::uint32_t keys = 0;
    Point position;   // view coordinates
    float amount = 0; // zoom factor, rotation in degrees, or travel
    std::int32_t reserved = 0;

    GestureEvent() : GUIEvent(kGestureEvent, 0) {}
    std::uint32_t kind() const { return code & kKindMask; }
    std::uint32_t phase() const { return code & kPhaseMask; }
};

/** One touch of a touch collection. */
struct TouchInfo {
    std::int32_t id = 0;
    std::int32_t state = 0; // the TouchEvent type that last concerned it
    std::int64_t time = 0;  // milliseconds
    Point windowPosition;   // window coordinates
};

/** The touches down at the moment of a touch event. */
struct TouchCollection {
    const TouchInfo* touches = nullptr;
    std::int32_t count = 0;

    /** The touch with that identifier, or null. */
    const TouchInfo* find(std::int32_t id) const {
        for (std::int32_t i = 0; i < count; ++i)
            if (touches[i].id == id) return &touches[i];
        return nullptr;
    }
};

/** Class 5: one touch began (0), moved (1), ended (2), was cancelled (3), entered (4) or left (5) a
    view. The touch itself is found in the collection by touchId. */
struct TouchEvent : GUIEvent {
    enum Type : std::int32_t { kBegin = 0, kMove = 1, kEnd = 2, kCancel = 3, kEnter = 4, kLeave = 5 };

    double time = 0;
    std::uint32_t keys = 0;
    std::uint32_t inputSource = MouseEvent::kTouchInput; // the input device, as the mouse record's
    std::uint8_t inputData[16] = {};
    const TouchCollection* touches = nullptr;
    std::int32_t touchId = 0;
    std::int32_t reserved = 0;

    TouchEvent() : GUIEvent(kTouchEvent, kBegin) {}
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TouchEvent, inputSource) == offsetof(MouseEvent, inputSource));
static_assert(offsetof(TouchEvent, inputData) == offsetof(MouseEvent, inputData));
#pragma GCC diagnostic pop

/** A drag and drop in progress, as a drag event's target sees it. */
class IDragSession : public IUnknown {
public:
    static constexpr UID iid{0x5C1E7A20, 0x4B9D, 0x4E63, 0x9A, 0x0F, 0x61, 0x2D, 0x7E, 0x88, 0x13, 0xB4};

    enum DeviceKind : std::int32_t { kMouseDevice = 0, kTouchDevice = 1 };
    enum Result : std::int32_t { kDropNone = 0, kDropCopy = 2, kDropMove = 4 };

    virtual std::int32_t getDeviceKind() const = 0;
    /** The dragged items (not retained for the caller), or null. */
    virtual IUnknown* getItems() const = 0;
    virtual std::int32_t getResult() const = 0;
    /** What a drop will do (Result); the target sets it while the drag passes over it. */
    virtual void setResult(std::int32_t result) = 0;
    /** The object the drag comes from (not retained for the caller), or null (a drop from another
        program). */
    virtual IUnknown* getSource() const = 0;
    /** The handler the source gave the drag (not retained for the caller), or null. */
    virtual IDragHandler* getDragHandler() const = 0;
    /** The handler a drop target installed for the drag over its view (not retained for the caller), or
        null: whether the session has one already. */
    virtual IDragHandler* getTargetHandler() const = 0;
    /** Installs a drop target's handler (retained; null lets it go). The GUI gives it the drag's events
        over the view whose target installed it, in place of the target, until the drag leaves that view
        or ends. */
    virtual void setTargetHandler(IDragHandler* handler) = 0;

protected:
    ~IDragSession() = default;
};

/** Class 7: a drag entered (0), moved over (1), left (2) or was dropped on (3) a view. */
struct DragEvent : GUIEvent {
    enum Type : std::int32_t { kEnter = 0, kOver = 1, kLeave = 2, kDrop = 3 };

    IDragSession* session = nullptr; // not retained
    std::uint32_t keys = 0;
    Point position; // view coordinates
    std::int32_t reserved = 0;

    DragEvent() : GUIEvent(kDragEvent, kEnter) {}
};

/** Class 6: the view gained (type 0) or lost (type 1) the keyboard focus. */
struct FocusEvent : GUIEvent {
    enum Type : std::int32_t { kGained = 0, kLost = 1 };

    FocusEvent() : GUIEvent(kFocusEvent, kGained) {}
    explicit FocusEvent(std::int32_t t) : GUIEvent(kFocusEvent, t) {}
};

/** Class 14: text typed into the focused view. Type 0 commits text; type 1 shows what an input method
    composes so far (replacing the last composition; empty text ends it without committing). The text is
    valid UTF-8 without NUL, owned by the sender and valid during the call only. Keys that typed the
    text come as key events as well: an editor inserts text from these records, not from the keys. */
struct TextInputEvent : GUIEvent {
    enum Type : std::int32_t { kCommit = 0, kCompose = 1 };
    /** Longer texts are cut at a character boundary by the GUI before they reach a view. */
    static constexpr std::int32_t kMaxLength = 64 * 1024;

    double time = 0;
    const char* text = "";            // UTF-8, not retained
    std::int32_t length = 0;          // bytes
    std::int32_t caret = 0;           // kCompose: the caret's byte offset in text
    std::int32_t selectionLength = 0; // kCompose: bytes selected from the caret on

    TextInputEvent() : GUIEvent(kTextInputEvent, kCommit) {}
    explicit TextInputEvent(std::int32_t t) : GUIEvent(kTextInputEvent, t) {}
};

/** Class 8: the tooltip of a view whose tooltip switch (property 13) is on. Type 0: the pointer rested over
    the view (show); 1: the pointer left, pressed or typed (hide); 2: the pointer moved while the tooltip
    is shown (update). The tooltip object carries the view's text (property 2) when the GUI sends it; a
    controller that leaves a type 0 event gets that text shown by the GUI. */
struct TooltipEvent : GUIEvent {
    enum Type : std::int32_t { kShow = 0, kHide = 1, kUpdate = 2 };

    Point position;              // view coordinates
    ITooltip* tooltip = nullptr; // not retained

    TooltipEvent() : GUIEvent(kTooltipEvent, kShow) {}
    explicit TooltipEvent(std::int32_t t) : GUIEvent(kTooltipEvent, t) {}
};

/** Class 11: what happens to a view. Draw carries the port and the area to draw (view coordinates);
    attached and removed the view they concern the parent of; size the new size rectangle. */
struct ViewEvent : GUIEvent {
    enum Type : std::int32_t {
        kDraw = 0,
        kUpdate = 1,
        kActivate = 2,
        kDeactivate = 3,
        kAttached = 4,
        kRemoved = 5,
        kSized = 6,
        kRefresh = 7,
        kDisplayChanged = 8,
        kStyleChanged = 9,
    };

    std::int64_t value = 0;        // kDisplayChanged: the content scale in thousandths
    IUnknown* object = nullptr;    // the payload: kAttached/kRemoved the parent view; not retained
    IGraphicsPort* port = nullptr; // kDraw; not retained
    Rect rect;                     // kDraw: the update area; kSized: the new size

    ViewEvent() : GUIEvent(kViewEvent, kDraw) {}
    explicit ViewEvent(std::int32_t t) : GUIEvent(kViewEvent, t) {}
};

/** Class 13, type 0: the colour scheme changed. */
struct ColorSchemeEvent : GUIEvent {
    IUnknown* scheme = nullptr; // not retained

    ColorSchemeEvent() : GUIEvent(kColorSchemeEvent, 0) {}
};

/** Whether the class and type are in the GUI's event table; records of other numbers are refused. */
bool isKnownEvent(const GUIEvent& event);

} // namespace tz
