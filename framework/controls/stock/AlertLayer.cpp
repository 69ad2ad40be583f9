/*
 * Draws message alerts as modal popup layers and reports the chosen button as an index from 0, or
 * -1 when none was chosen. The constructor trims the content, lays out the text and fixes the
 * height, on which drawing, hit testing and placement all rely. A click, touch or Return ends in
 * choose, which closes the popup with index + 1; showAlertLayer, waiting in ZorvRunPopup, turns
 * that code back into an index. runAlertLayer adds scripted replies, a harmless default and
 * recording around it, while the installed presenter calls showAlertLayer directly and makes a
 * temporary window if none is open.
 */
#include "framework/controls/stock/AlertLayer.h"

#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/MouseTracker.h"
#include "framework/controls/stock/LayerParts.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tz {

namespace {

/** Cuts text to at most limit bytes without splitting a UTF-8 character. */
std::string cutText(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // A byte of the form 10xxxxxx continues a character, so a cut in front of it would split that
    // character. The loop steps back to the lead byte, which resize then drops too. With limit 4
    // and "abc" followed by a two-byte character, text[4] is a continuation byte, end becomes 3
    // and "abc" remains. The early return guarantees that text[end] exists.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

class ButtonHandler : public UserControl::MouseHandler {
public:
    using MouseHandler::MouseHandler;

    void onEnd(bool canceled) override {
        auto* layer = static_cast<AlertLayer*>(getControl());
        if (!layer || canceled) return;
        const std::int32_t button = layer->buttonAt(current.position);
        // Press and release must hit the same button, so sliding off a button before letting go
        // chooses nothing and leaves the layer open.
        if (button >= 0 && button == layer->buttonAt(first.position)) layer->choose(button);
    }
};

/** The text broken into lines of the layer's width; null when it cannot be laid out. */
ObjectRef<ITextLayout> breakIntoLines(const std::string& text) {
    ObjectRef<ITextLayout> lines = adoptRef(ZorvCreateTextLayout());
    if (!lines || !lines->setText(text)) return nullptr;
    lines->setFont(VisualStyle::getTextFont(nullptr));
    lines->setWidth(static_cast<float>(AlertLayer::kWidth - 2 * AlertLayer::kMargin));
    return lines;
}

// Adds the text's height to 64 units of fixed space: a margin above the text, one between text and
// buttons, one below the buttons, and the button row (3 * 12 + 28). A text bottom of 50.2 gives 51
// + 64 = 115, raised to 140; a bottom of 100 gives 164; anything above 416 stops at 480. Without a
// layout the least height is used.
std::int32_t heightOf(ITextLayout* lines) {
    if (!lines) return AlertLayer::kHeight;
    const auto needed = static_cast<std::int32_t>(std::ceil(lines->getBottom())) + 3 * AlertLayer::kMargin +
                        AlertLayer::kButtonHeight;
    return std::clamp(needed, AlertLayer::kHeight, AlertLayer::kMaxHeight);
}

} // namespace

// Cuts the text to the same limit as the constructor, so a window sized from this result matches
// the layer later shown in it.
std::int32_t AlertLayer::heightFor(const std::string& text) {
    return heightOf(breakIntoLines(cutText(text, kMaxTextBytes)).get());
}

// The order matters: the text is cut before it is laid out, and the height is taken from that
// layout. Titles past the third are dropped, so countButtons stays within kMaxButtons.
AlertLayer::AlertLayer(AlertLayerContent given) : content(std::move(given)) {
    if (content.buttons.size() > static_cast<std::size_t>(kMaxButtons)) content.buttons.resize(kMaxButtons);
    content.text = cutText(std::move(content.text), kMaxTextBytes);
    lines = breakIntoLines(content.text);
    height = heightOf(lines.get());
}

AlertLayer::~AlertLayer() = default;

// With height 140, button 0 spans x 252 to 348 and y 100 to 128; button 1 spans x 144 to 240 and
// button 2 x 36 to 132. A fourth would start at -72, outside the layer, so kMaxButtons, kWidth and
// kButtonWidth have to be changed together.
Rect AlertLayer::buttonRectAmong(std::int32_t count, std::int32_t button, std::int32_t height) {
    if (button < 0 || button >= count) return Rect();
    // Right-aligned, the first button rightmost.
    const std::int32_t right = kWidth - kMargin - button * (kButtonWidth + kMargin);
    const std::int32_t bottom = height - kMargin;
    return Rect(right - kButtonWidth, bottom - kButtonHeight, right, bottom);
}

std::int32_t AlertLayer::buttonAt(const Point& where) const {
    for (std::int32_t i = 0; i < countButtons(); ++i)
        if (buttonRect(i).contains(where)) return i;
    return -1;
}

void AlertLayer::choose(std::int32_t button) {
    // Code 0 is the GUI's own close; buttons answer 1 and up.
    if (button >= 0 && button < countButtons() && getView()) ZorvClosePopup(getView(), button + 1);
}

IMouseHandler* AlertLayer::createMouseHandler(const MouseEvent&) { return new ButtonHandler(this); }

// Touch runs through the same ButtonHandler, wrapped in a MouseTracker, so both kinds of input
// follow one press-and-release rule.
ITouchHandler* AlertLayer::createTouchHandler(const TouchEvent&) {
    ObjectRef<UserControl::MouseHandler> handler = makeRef<ButtonHandler>(this);
    return new MouseTracker(handler.get(), this);
}

bool AlertLayer::onKeyDown(KeyEvent& event) {
    if (event.keyCode == kKeyReturn || event.keyCode == kKeyEnter) {
        // Button 0 is the rightmost one. The key counts as handled even if choose finds no such
        // button or no view.
        choose(0);
        return true;
    }
    return UserControl::onKeyDown(event);
}

void AlertLayer::draw(const ViewEvent& event) {
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const RectF all(0, 0, static_cast<float>(kWidth), static_cast<float>(height));
    port.fillRect(all, Brush(Color(40, 40, 46)));
    port.drawRect(all, Pen(Color(120, 120, 130)));
    const Font font = VisualStyle::getTextFont(nullptr);
    const Brush textBrush(Color(236, 236, 240));
    if (lines) {
        port.saveState();
        // The clip ends one margin above the buttons (y 88 in a layer of height 140), so text too
        // long for kMaxHeight is cut off there and does not run into the button row.
        port.clipRect(RectF(kMargin, kMargin, static_cast<float>(kWidth - kMargin),
                            static_cast<float>(height - 2 * kMargin - kButtonHeight)));
        port.drawTextLayout(lines.get(), PointF(kMargin, kMargin), textBrush);
        port.restoreState();
    }
    for (std::int32_t i = 0; i < countButtons(); ++i) {
        drawLayerButton(port, buttonRect(i), content.buttons[i], i == 0, font, textBrush);
    }
}

std::int32_t showAlertLayer(IView* window, const AlertLayerContent& content) {
    TZ_ASSERT_MAIN_THREAD();
    if (!window || content.buttons.empty()) return -1;
    auto* control = new AlertLayer(content);
    // The view holds the control; our reference to the view ends both.
    ObjectRef<IView> layer = adoptRef(control->getView());
    if (!layer) {
        // With no view to hold the control, its initial reference is adopted here so that it is
        // released on return.
        const ObjectRef<AlertLayer> dropped = adoptRef(control);
        return -1;
    }
    const std::int32_t height = control->getHeight();
    const Rect size = window->getSize();
    // Centres the layer in window coordinates: in a window of 800 by 600, a layer of height 140 is
    // placed at (220, 230).
    const Rect place = Rect::fromSize((size.width() - AlertLayer::kWidth) / 2, (size.height() - height) / 2,
                                      AlertLayer::kWidth, height);
    const std::int32_t code = ZorvRunPopup(window, layer.get(), place, kPopupModal);
    // The caller's content still has its full button list, since only the layer's copy was
    // trimmed, so the limit is applied again before the code is checked. Code 2 answers button 1;
    // code 0 or one past the last button answers -1.
    const std::int32_t buttons =
        std::min(static_cast<std::int32_t>(content.buttons.size()), AlertLayer::kMaxButtons);
    return code >= 1 && code <= buttons ? code - 1 : -1;
}

namespace {

/** A window of the alert's size for a program that has none open (a start that ends before its windows,
    a quit after them): centred on the first screen, titled as the program's alerts; null when none can
    be made. */
ObjectRef<IView> makeAlertWindow(IGUI& gui, const std::string& text) {
    const std::int32_t height = AlertLayer::heightFor(text);
    Rect place = Rect::fromSize(0, 0, AlertLayer::kWidth, height);
    ScreenInfo screen;
    if (gui.getBackend().countScreens() > 0 && gui.getBackend().getScreen(0, screen)) {
        const Rect area = screen.usableArea();
        // The max keeps the window's top left corner inside the usable area when that area is
        // smaller than the alert. An area of 1920 by 1040 starting at (0, 40) puts an alert of
        // height 140 at (780, 490). With no screen to ask, the place stays at the origin.
        place = place.offsetBy(area.left + std::max(0, (area.width() - AlertLayer::kWidth) / 2),
                               area.top + std::max(0, (area.height() - height) / 2));
    }
    ObjectRef<IView> window = adoptRef(gui.createWindow(place, 1.0f));
    if (window) View::setTitle(window.get(), String::fromUTF8(ZorvGetAlertService().getTitle()));
    return window;
}

} // namespace

void installAlertLayers() {
    ZorvSetAlertPresenter([](const char* what, const std::string& text, std::int32_t kind,
                             std::int32_t buttons) -> std::int32_t {
        IGUI& gui = ZorvGetGUI();
        AlertLayerContent content{what ? what : "alert", kind, text, {}};
        if (content.what == "question") {
            switch (kind) {
            case IAlertBox::kYesNoCancel:
                content.buttons = {"Yes", "No", "Cancel"};
                break;
            case IAlertBox::kOkayCancel:
                content.buttons = {"OK", "Cancel"};
                break;
            case IAlertBox::kRetryCancel:
                content.buttons = {"Retry", "Cancel"};
                break;
            default:
                content.buttons = {"Yes", "No"};
                break;
            }
        } else {
            content.buttons = {"OK"};
        }
        // The answer is an index into these titles, so it would mean something else to a caller
        // expecting another number of buttons; a mismatch shows nothing and answers -1.
        if (static_cast<std::int32_t>(content.buttons.size()) != buttons) return -1;
        const std::int32_t windows = gui.countWindows();
        if (windows > 0) return showAlertLayer(gui.getWindow(windows - 1), content);
        const ObjectRef<IView> window = makeAlertWindow(gui, text);
        if (!window) return -1;
        const std::int32_t chosen = showAlertLayer(window.get(), content);
        // The window is closed only after showAlertLayer has returned, because the popup runs
        // inside it until then.
        gui.closeWindow(window.get());
        return chosen;
    });
}

void uninstallAlertLayers() { ZorvSetAlertPresenter({}); }

std::int32_t runAlertLayer(IView* window, const AlertLayerContent& content) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t buttons =
        std::clamp(static_cast<std::int32_t>(content.buttons.size()), 1, AlertLayer::kMaxButtons);
    ShownUI shown;
    shown.what = content.what;
    shown.text = content.text;
    shown.number = content.number;
    // The harmless reply is set first, so it stands whenever the layer answers -1.
    shown.reply = ZorvHarmlessAlertReply(buttons);
    ScriptedReply scripted;
    if (ZorvIsHeadlessGUI() &&
        ZorvGetHeadlessUI().takeReply(content.what.c_str(), content.text, content.number, scripted)) {
        // A scripted reply outside the buttons is pulled to the nearest one: 5 with two buttons
        // becomes 1.
        shown.reply = std::clamp(scripted.reply, 0, buttons - 1);
        shown.scripted = true;
    } else {
        const std::int32_t chosen = showAlertLayer(window, content);
        if (chosen >= 0) shown.reply = chosen;
    }
    if (ZorvIsHeadlessGUI()) ZorvGetHeadlessUI().record(shown);
    return shown.reply;
}

} // namespace tz
