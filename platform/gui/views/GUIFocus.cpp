// The keyboard focus: keys and text input to the focused view up its tree, menus and modal popups first.
#include "platform/gui/views/GUIFocus.h"

#include "platform/gui/views/GUIPointer.h"
#include "platform/gui/views/GUIPopups.h"
#include "platform/gui/views/GUITooltips.h"
#include "platform/gui/views/GUIWindows.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <string>

namespace tz {

void GUIFocus::handleKey(NativeView& root, const KeyEvent& input) {
    if (input.type == KeyEvent::kDown) tooltips.away(true);
    pointer.keysChanged(input.keys);
    KeyEvent event = input;
    const bool escape = event.type == KeyEvent::kDown && event.keyCode == kKeyEscape;
    // A menu has the keys first, over the window or a modal popup (its arrows and Return are its own),
    // and Escape closes the innermost layer: a menu over a modal popup goes, the popup stays.
    if (NativeView* menu = GUIPopups::topTransient(root)) {
        ObjectRef<NativeView> layer(menu);
        if (offerToFocus(*layer, event)) return;
        if (escape) {
            popups.close(layer.get(), kPopupClosedByGUI);
            return;
        }
    }
    if (NativeView* modal = GUIPopups::topModal(root)) {
        ObjectRef<NativeView> layer(modal);
        if (offerToFocus(*layer, event)) return;
        if (escape) {
            popups.close(layer.get(), kPopupClosedByGUI);
            return;
        }
    } else if (offerToFocus(root, event)) {
        return;
    }
    // What no view takes is the program's command keys, with a popup open too (Ctrl+Q quits).
    if (keyHook) keyHook(event);
}

void GUIFocus::handleTextInput(NativeView& root, const BackendEvent& input) {
    // Text from the window system is outside input: valid UTF-8, no NUL, bounded.
    std::string text = textcodec::toValidUtf8(input.text);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    if (text.size() > static_cast<std::size_t>(TextInputEvent::kMaxLength)) {
        std::size_t cut = TextInputEvent::kMaxLength;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    TextInputEvent event(input.textInput.type);
    if (!isKnownEvent(event)) return;
    NativeView* modal = GUIPopups::topModal(root);
    const auto length = static_cast<std::int32_t>(text.size());
    event.time = input.textInput.time;
    event.text = text.c_str();
    event.length = length;
    event.caret = std::clamp(input.textInput.caret, 0, length);
    event.selectionLength = std::clamp(input.textInput.selectionLength, 0, length - event.caret);
    offerToFocus(modal ? *modal : root, event);
}

template <class Event>
bool GUIFocus::offerToFocus(NativeView& root, Event& event) {
    ObjectRef<NativeView> view(focus && root.contains(focus) ? focus.get() : &root);
    while (view) {
        if (view->dispatch(event)) return true;
        view.assign(view->parentView());
    }
    return false;
}

bool GUIFocus::set(NativeView* view) {
    if (view && !windows.isInOpen(view)) return false;
    moveFocus(view);
    focusTaken = view != nullptr;
    return true;
}

void GUIFocus::pressFocus(NativeView* view) {
    if (focus.get() == view) return;
    if (focusTaken) {
        focusTaken = false;
        ObjectRef<NativeView> lost = std::move(focus);
        focus.assign(view);
        FocusEvent event(FocusEvent::kLost);
        lost->dispatch(event);
        return;
    }
    focus.assign(view);
}

void GUIFocus::moveFocus(NativeView* view) {
    if (focus.get() == view) return;
    ObjectRef<NativeView> lost = std::move(focus);
    focus.assign(view);
    if (lost) {
        FocusEvent event(FocusEvent::kLost);
        lost->dispatch(event);
    }
    if (focus && focus.get() == view) {
        FocusEvent event(FocusEvent::kGained);
        focus->dispatch(event);
    }
}

void GUIFocus::viewDetached(NativeView* view) {
    if (focus && view->contains(focus)) {
        focus.reset();
        focusTaken = false;
    }
}

void GUIFocus::reset() {
    focus.reset();
    focusTaken = false;
}

} // namespace tz
