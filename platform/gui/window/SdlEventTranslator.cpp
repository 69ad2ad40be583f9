// SDL's input events as the back end's: points from window units, the event table's keys and flags, text
// input counted in bytes, touches with small ids, drops gathered until complete.
#include "platform/gui/window/SdlEventTranslator.h"

#include "platform/text/Utf.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tz {
namespace {

// Turns SDL's input events into back-end events held in a queue. translate() picks a handler by
// type; but for a quit, the handler finds the window, drops the event when there is none, converts
// it and hands the result to push(), and take() removes results from the front. Between events the
// translator remembers the last mouse position and the unfinished drop of each window, and the
// fingers that are down, so a finger's press must come before its moves and its release. Only a
// move or a resize may replace the last entry queued; other events are kept one by one.
constexpr std::size_t kMaxDropItems = 1024;

// Ctrl becomes kCommandKey and the GUI key kControlKey, so Ctrl with Shift gives kCommandKey and
// kShiftKey. SDL's masks cover the left and the right key alike; states such as Caps Lock leave no
// flag.
std::uint32_t modifierFlags(std::uint16_t mod) {
    std::uint32_t keys = 0;
    if (mod & KMOD_SHIFT) keys |= kShiftKey;
    if (mod & KMOD_CTRL) keys |= kCommandKey;
    if (mod & KMOD_ALT) keys |= kOptionKey;
    if (mod & KMOD_GUI) keys |= kControlKey;
    return keys;
}

std::uint32_t buttonFlags(std::uint32_t state) {
    std::uint32_t keys = 0;
    if (state & SDL_BUTTON_LMASK) keys |= kLeftButton;
    if (state & SDL_BUTTON_MMASK) keys |= kMiddleButton;
    if (state & SDL_BUTTON_RMASK) keys |= kRightButton;
    return keys;
}

// Takes the number of one button, where buttonFlags() takes a mask of those held. Another button
// gives 0: mouse() still queues its press, but with no flag of its own.
std::uint32_t buttonFlag(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return kLeftButton;
    case SDL_BUTTON_MIDDLE:
        return kMiddleButton;
    case SDL_BUTTON_RIGHT:
        return kRightButton;
    default:
        return 0;
    }
}

/** The event table's code of an SDL key (character keys give kKeyCharacter and their character),
    kKeyNone for a modifier alone, -1 for a key the table does not know. */
std::int32_t keyCodeOf(SDL_Keycode key, char32_t& character) {
    // Cleared first, so that a key without a character never hands the caller an old one.
    character = 0;
    switch (key) {
    case SDLK_BACKSPACE:
        return kKeyBackspace;
    case SDLK_TAB:
        return kKeyTab;
    case SDLK_RETURN:
        return kKeyReturn;
    case SDLK_KP_ENTER:
        return kKeyEnter;
    case SDLK_DELETE:
        return kKeyDelete;
    case SDLK_INSERT:
        return kKeyInsert;
    case SDLK_HOME:
        return kKeyHome;
    case SDLK_END:
        return kKeyEnd;
    case SDLK_ESCAPE:
        return kKeyEscape;
    case SDLK_SPACE:
        character = U' ';
        return kKeySpace;
    case SDLK_LEFT:
        return kKeyLeft;
    case SDLK_UP:
        return kKeyUp;
    case SDLK_RIGHT:
        return kKeyRight;
    case SDLK_DOWN:
        return kKeyDown;
    case SDLK_PAGEUP:
        return kKeyPageUp;
    case SDLK_PAGEDOWN:
        return kKeyPageDown;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
        return kKeyNone; // the modifiers change: a tracked drag hears it
    default:
        break;
    }
    // SDL numbers F1 to F12 and F13 to F24 in two separate runs, hence two ranges onto one run of
    // codes: F5 gives kKeyF1 + 4 and F13 gives kKeyF1 + 12.
    if (key >= SDLK_F1 && key <= SDLK_F12) return kKeyF1 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return kKeyF1 + 12 + (key - SDLK_F13);
    // Printable keys have their character as key code; scan-code keys and controls are unknown.
    if ((key & SDLK_SCANCODE_MASK) == 0 && key >= 0x20 && key != 0x7F && key < 0x110000) {
        // SDL's key code ignores the modifiers: Shift with the A key gives a small a here, and the
        // Shift is found in the event's flags.
        character = static_cast<char32_t>(key);
        return kKeyCharacter;
    }
    return -1;
}

/** The byte offset of the character at index in UTF-8 text (the end when past it). */
std::int32_t byteOffset(const std::string& text, std::int32_t index) {
    // Each round steps over one lead byte and the continuation bytes (10xxxxxx) after it. In
    // "héllo" index 2 gives 3, as the é takes two bytes; index 9 stops at the end, 6. A negative
    // index gives 0.
    std::size_t at = 0;
    for (std::int32_t i = 0; i < index && at < text.size(); ++i) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return static_cast<std::int32_t>(at);
}

// Rounds down rather than towards zero, so a place just outside the left or top edge stays
// outside: at unit 2, x -1 gives -1, not 0, and x 301 gives 150. The unit must not be zero.
Point toPoints(float unit, float x, float y) {
    return Point(static_cast<std::int32_t>(std::floor(x / unit)),
                 static_cast<std::int32_t>(std::floor(y / unit)));
}

} // namespace

// The buttons and modifiers as SDL knows them now, which may be later than the event being
// translated.
std::uint32_t SdlEventTranslator::keyState() {
    return buttonFlags(SDL_GetMouseState(nullptr, nullptr)) | modifierFlags(SDL_GetModState());
}

// One call may queue nothing, one event, or two for a wheel turned on both axes; a drop is queued
// only when it is complete.
void SdlEventTranslator::translate(SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: {
        BackendEvent out;
        out.kind = BackendEvent::kQuit;
        push(std::move(out));
        return;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse(e);
        return;
    case SDL_MOUSEWHEEL:
        wheel(e);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key(e);
        return;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        text(e);
        return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        touch(e.tfinger, e.type);
        return;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        dropped(e.drop, e.type);
        return;
    default:
        return; // SDL's own gestures among them: the GUI recognises gestures from the touches
    }
}

void SdlEventTranslator::mouse(SDL_Event& e) {
    BackendEvent out;
    const std::uint32_t modifiers = modifierFlags(SDL_GetModState());
    const bool motion = e.type == SDL_MOUSEMOTION;
    // SDL can make mouse events out of touches; let through, a finger would be heard twice, here
    // and from touch().
    if ((motion ? e.motion.which : e.button.which) == SDL_TOUCH_MOUSEID) return; // a finger's
    SdlEventWindows::Found w;
    if (!windows.findWindow(motion ? e.motion.windowID : e.button.windowID, w)) return;
    out.window = w.id;
    const double time = (motion ? e.motion.timestamp : e.button.timestamp) / 1000.0;
    out.kind = BackendEvent::kMouse;
    if (motion) {
        const Point at = toPoints(w.unit, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        out.mouse = MouseEvent::make(MouseEvent::kMove, at, buttonFlags(e.motion.state) | modifiers, time);
    } else {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // The state now, which after a release no longer holds the button let go, so that button's
        // flag is added below. With left and right down, releasing left gives held = right and an
        // event with both flags. The capture stays, as held is not 0, until right is released too.
        const std::uint32_t held = buttonFlags(SDL_GetMouseState(nullptr, nullptr));
        const Point at = toPoints(w.unit, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        out.mouse = MouseEvent::make(down ? MouseEvent::kDown : MouseEvent::kUp, at,
                                     held | buttonFlag(e.button.button) | modifiers, time);
        if (down) {
            // A press counts as at least one click, even if SDL reports 0.
            out.mouse.clickCount = std::max<std::int32_t>(1, e.button.clicks);
            windows.windowPressed(w.id);
        }
        // A press keeps the pointer until its release, so a drag goes on outside the window.
        if (down || held == 0) SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
    }
    // Kept for dropped(), which uses it when SDL's pointer is not over the window; read before
    // push() takes the event away.
    pointers[w.id].position = out.mouse.position;
    push(std::move(out));
}

void SdlEventTranslator::wheel(SDL_Event& e) {
    if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
    SdlEventWindows::Found w;
    if (!windows.findWindow(e.wheel.windowID, w)) return;
    // SDL marks a reversed ("natural") direction instead of undoing it. Turned back here, a
    // flipped preciseY of 2 becomes -2: kDown with a delta of 2.
    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    const float ys = e.wheel.preciseY * flip;
    const float xs = e.wheel.preciseX * flip;
    const Point at = toPoints(w.unit, static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY));
    const auto turn = [&](float amount, std::int32_t positive, std::int32_t negative) {
        TZ_ASSERT_MAIN_THREAD(); // the analysis checks a lambda apart from its function
        // An axis that did not turn queues nothing, nor does a value that is not finite.
        if (amount == 0 || !std::isfinite(amount)) return;
        BackendEvent event;
        event.kind = BackendEvent::kWheel;
        event.window = w.id;
        event.wheel.time = e.wheel.timestamp / 1000.0;
        event.wheel.keys = keyState();
        event.wheel.direction = amount > 0 ? positive : negative;
        event.wheel.delta = std::fabs(amount);
        if (std::fabs(amount) != std::round(std::fabs(amount))) {
            // A touch pad's fraction of a notch: its travel, at 40 points a notch.
            event.wheel.flags = WheelEvent::kContinuous;
            // A quarter notch gives a delta of 0.25 and a travel of 10 points; a whole amount such
            // as 2 has no kContinuous flag and sets no travel.
            event.wheel.continuousDelta = std::fabs(amount) * 40.0f;
        }
        event.wheel.position = at;
        push(std::move(event));
    };
    // Vertical first, then horizontal: a diagonal turn becomes two events at the same position.
    turn(ys, WheelEvent::kUp, WheelEvent::kDown);
    turn(xs, WheelEvent::kRight, WheelEvent::kLeft);
}

void SdlEventTranslator::key(SDL_Event& e) {
    BackendEvent out;
    SdlEventWindows::Found w;
    if (!windows.findWindow(e.key.windowID, w)) return;
    out.window = w.id;
    char32_t character = 0;
    const std::int32_t code = keyCodeOf(e.key.keysym.sym, character);
    if (code < 0) return; // a key the event table does not know
    out.kind = BackendEvent::kKey;
    out.key.type = e.type == SDL_KEYDOWN ? KeyEvent::kDown : KeyEvent::kUp;
    out.key.time = e.key.timestamp / 1000.0;
    // The modifiers come from the key event itself, as they were when the key went; the mouse
    // buttons are those held now.
    out.key.keys = buttonFlags(SDL_GetMouseState(nullptr, nullptr)) | modifierFlags(e.key.keysym.mod) |
                   (e.key.repeat ? std::uint32_t{kRepeatKey} : 0u);
    out.key.keyCode = code;
    out.key.character = character;
    push(std::move(out));
}

void SdlEventTranslator::text(SDL_Event& e) {
    BackendEvent out;
    SdlEventWindows::Found w;
    if (!windows.findWindow(e.type == SDL_TEXTINPUT ? e.text.windowID : e.edit.windowID, w)) return;
    out.window = w.id;
    out.kind = BackendEvent::kTextInput;
    if (e.type == SDL_TEXTINPUT) {
        out.textInput.type = TextInputEvent::kCommit;
        out.textInput.time = e.text.timestamp / 1000.0;
        // The length is bounded by SDL's fixed array, so text without a closing null byte is not
        // read past its end.
        out.text.assign(e.text.text, strnlen(e.text.text, sizeof e.text.text));
    } else {
        out.textInput.type = TextInputEvent::kCompose;
        out.textInput.time = e.edit.timestamp / 1000.0;
        out.text.assign(e.edit.text, strnlen(e.edit.text, sizeof e.edit.text));
        // SDL counts characters; the record counts bytes.
        const std::string valid = textcodec::toValidUtf8(out.text);
        out.text = valid;
        // Measured in the repaired text, since that is the text sent. For "héllo" with start 1 and
        // length 2 the caret is 1 and the selection ends at byte 4, so its length is 3. Negative
        // values from SDL count as 0.
        out.textInput.caret = byteOffset(valid, std::max(0, e.edit.start));
        out.textInput.selectionLength =
            byteOffset(valid, std::max(0, e.edit.start) + std::max(0, e.edit.length)) - out.textInput.caret;
    }
    push(std::move(out));
}

void SdlEventTranslator::touch(const SDL_TouchFingerEvent& finger, std::uint32_t type) {
    BackendEvent out;
    SdlEventWindows::Found w;
    const bool known = windows.findWindow(finger.windowID, w);
    // Fingers are tracked per device and finger; a small id stands for the pair.
    const auto key = std::make_pair(std::int64_t{finger.touchId}, std::int64_t{finger.fingerId});
    auto found = fingers.find(key);
    if (!known) {
        // A finger lifted when its window is no longer found is still forgotten, or its id would
        // stay taken.
        if (found != fingers.end() && type == SDL_FINGERUP) fingers.erase(found);
        return;
    }
    out.window = w.id;
    if (type == SDL_FINGERDOWN) {
        // A second press of a finger already down is ignored; it keeps its id and state.
        if (found != fingers.end()) return;
        // The smallest id no finger holds: with 1 and 3 in use the new finger gets 2. The break
        // comes before the loop's increment, so id is still the free one afterwards.
        std::int32_t id = 1;
        for (bool used = true; used; ++id) {
            used = false;
            for (const auto& [other, info] : fingers)
                used = used || info.id == id;
            if (!used) break;
        }
        found = fingers.emplace(key, TouchInfo{}).first;
        found->second.id = id;
        windows.windowPressed(w.id);
    } else if (found == fingers.end()) {
        return; // lifted or moved without a press
    }
    TouchInfo& info = found->second;
    info.state = type == SDL_FINGERDOWN ? TouchEvent::kBegin
                 : type == SDL_FINGERUP ? TouchEvent::kEnd
                                        : TouchEvent::kMove;
    info.time = finger.timestamp;
    // The check for finite values comes before the clamp, which would let a NaN through to the
    // integer conversion, where the result is undefined. SDL gives fractions of the window: 0.5 in
    // a width of 800 is 400.
    const float x = std::clamp(std::isfinite(finger.x) ? finger.x : 0.0f, 0.0f, 1.0f);
    const float y = std::clamp(std::isfinite(finger.y) ? finger.y : 0.0f, 0.0f, 1.0f);
    info.windowPosition = Point(static_cast<std::int32_t>(x * static_cast<float>(w.screenRect.width())),
                                static_cast<std::int32_t>(y * static_cast<float>(w.screenRect.height())));
    out.kind = BackendEvent::kTouch;
    out.touch.type = info.state;
    out.touch.time = finger.timestamp / 1000.0;
    out.touch.touchId = info.id;
    out.touch.inputSource = MouseEvent::kTouchInput;
    for (const auto& [other, each] : fingers)
        out.touches.push_back(each);
    // Erased only now, so the list of touches above still holds the lifted finger with its kEnd
    // state; info refers into the map and must not be used after this.
    if (type == SDL_FINGERUP) fingers.erase(found);
    push(std::move(out));
}

void SdlEventTranslator::dropped(SDL_DropEvent& drop, std::uint32_t type) {
    BackendEvent out;
    SdlEventWindows::Found w;
    if (!windows.findWindow(drop.windowID, w)) {
        // The text of a drop event belongs to whoever receives it, so every way out of here frees
        // it.
        if (drop.file) SDL_free(drop.file);
        return;
    }
    out.window = w.id;
    Pointer& p = pointers[w.id];
    if (type == SDL_DROPBEGIN) {
        p.items.clear();
        p.dropping = true;
    } else if (type == SDL_DROPFILE || type == SDL_DROPTEXT) {
        // Items past kMaxDropItems are left out while the drop itself goes on, and a single text
        // is cut at 65536 bytes.
        if (drop.file && p.items.size() < kMaxDropItems)
            p.items.emplace_back(drop.file, strnlen(drop.file, 65536));
        // Without a begin before it, an item is treated as a whole drop and queued at once.
        if (!p.dropping) type = SDL_DROPCOMPLETE; // a driver without begin and complete
    }
    if (drop.file) SDL_free(drop.file);
    if (type != SDL_DROPCOMPLETE) return;
    p.dropping = false;
    if (p.items.empty()) return;
    // The GUI's drop event checks the texts: only existing local paths go on.
    out.kind = BackendEvent::kDrop;
    out.texts = std::move(p.items);
    // A moved-from vector has no promised content; clearing it makes the next drop start empty.
    p.items.clear();
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    // SDL's mouse position is relative to the window under the pointer, so it counts only when
    // that is this window; otherwise the last position mouse() saw here is used.
    out.position = SDL_GetMouseFocus() == w.sdl
                       ? toPoints(w.unit, static_cast<float>(x), static_cast<float>(y))
                       : p.position;
    push(std::move(out));
}

void SdlEventTranslator::push(BackendEvent event) {
    // Motion is coalesced: a move follows the last one of the same window and buttons.
    if (event.kind == BackendEvent::kMouse && event.mouse.type == MouseEvent::kMove && !queue.empty()) {
        // Only the last entry is looked at, so a move never passes a press, key or other event
        // queued between. Moves to 10, 12 and 15 with equal flags leave one event at 15; a changed
        // button or modifier starts a new one.
        BackendEvent& last = queue.back();
        if (last.kind == BackendEvent::kMouse && last.mouse.type == MouseEvent::kMove &&
            last.window == event.window && last.mouse.keys == event.mouse.keys) {
            last = std::move(event);
            return;
        }
    }
    queue.push_back(std::move(event));
}

void SdlEventTranslator::pushResized(WindowId window, const Rect& rect) {
    // Resizes not yet taken collapse into the last one: 800 by 600 followed by 820 by 610 leaves
    // only the second. An event queued between them keeps both.
    if (!queue.empty() && queue.back().kind == BackendEvent::kWindowResized &&
        queue.back().window == window) {
        queue.back().rect = rect;
        return;
    }
    BackendEvent out;
    out.kind = BackendEvent::kWindowResized;
    out.window = window;
    out.rect = rect;
    push(std::move(out));
}

void SdlEventTranslator::pointerLeft(WindowId window) {
    // With a button down the press has captured the mouse and the drag goes on outside, so no
    // leaving is told.
    if (buttonFlags(SDL_GetMouseState(nullptr, nullptr)) != 0) return;
    BackendEvent out;
    out.kind = BackendEvent::kMouse;
    out.window = window;
    // Leaving is told as a move to a point outside the window. It passes through push() and may
    // replace a waiting move with the same flags; the position kept for drops is not changed.
    out.mouse = MouseEvent::make(MouseEvent::kMove, Point(-1, -1), modifierFlags(SDL_GetModState()));
    push(std::move(out));
}

// False leaves out as it was. Events come out in the order they were queued.
bool SdlEventTranslator::take(BackendEvent& out) {
    if (queue.empty()) return false;
    out = std::move(queue.front());
    queue.pop_front();
    return true;
}

// Drops the window's last position and any half-gathered drop; events already queued for it stay
// in the queue.
void SdlEventTranslator::forget(WindowId window) { pointers.erase(window); }

} // namespace tz
