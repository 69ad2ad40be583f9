// Back-end events for tests: presses, moves, wheels, keys and touches at window positions.
#pragma once

#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUIBackend.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

inline BackendEvent mouseInput(WindowId window, std::int32_t type, Point at, std::uint32_t keys = 0) {
    BackendEvent event;
    event.kind = BackendEvent::kMouse;
    event.window = window;
    event.mouse = MouseEvent::make(type, at, keys);
    return event;
}
inline BackendEvent pressAt(WindowId window, Point at, std::uint32_t keys = kLeftButton) {
    return mouseInput(window, MouseEvent::kDown, at, keys);
}
inline BackendEvent moveTo(WindowId window, Point at, std::uint32_t keys = kLeftButton) {
    return mouseInput(window, MouseEvent::kMove, at, keys);
}
inline BackendEvent releaseAt(WindowId window, Point at, std::uint32_t keys = 0) {
    return mouseInput(window, MouseEvent::kUp, at, keys);
}

inline BackendEvent wheelAt(WindowId window, Point at, std::int32_t direction, float delta = 1,
                            std::uint32_t keys = 0) {
    BackendEvent event;
    event.kind = BackendEvent::kWheel;
    event.window = window;
    event.wheel.position = at;
    event.wheel.direction = direction;
    event.wheel.delta = delta;
    event.wheel.keys = keys;
    return event;
}

inline BackendEvent keyInput(WindowId window, std::int32_t type, std::int32_t code, std::uint32_t keys = 0) {
    BackendEvent event;
    event.kind = BackendEvent::kKey;
    event.window = window;
    event.key.type = type;
    event.key.keyCode = code;
    event.key.keys = keys;
    return event;
}

/** Text typed (type 0) or composed (type 1) in the window. */
inline BackendEvent textInput(WindowId window, std::string text, std::int32_t type = TextInputEvent::kCommit,
                              std::int32_t caret = 0, std::int32_t selectionLength = 0) {
    BackendEvent event;
    event.kind = BackendEvent::kTextInput;
    event.window = window;
    event.textInput.type = type;
    event.textInput.caret = caret;
    event.textInput.selectionLength = selectionLength;
    event.text = std::move(text);
    return event;
}

/** Items dropped from another program at a window position (paths, URLs or plain text). */
inline BackendEvent dropInput(WindowId window, Point at, std::vector<std::string> texts) {
    BackendEvent event;
    event.kind = BackendEvent::kDrop;
    event.window = window;
    event.position = at;
    event.texts = std::move(texts);
    return event;
}

/** A touch event of type for the touch id at a window position; the collection holds that touch. */
inline BackendEvent touchInput(WindowId window, std::int32_t type, std::int32_t id, Point at,
                               std::int64_t milliseconds = 0) {
    BackendEvent event;
    event.kind = BackendEvent::kTouch;
    event.window = window;
    event.touch.type = type;
    event.touch.touchId = id;
    event.touches.push_back(TouchInfo{id, type, milliseconds, at});
    return event;
}

} // namespace tz::test
