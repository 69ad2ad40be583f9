// Alerts drawn inside their window: the text above a row of buttons, shown as a modal layer of the
// window's popup layer. Headless, the scripted replies still answer and every alert is still recorded.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class ITextLayout;
class IView;

/** What an alert layer shows: its family and number as the headless record names them ("alert" with the
    alert kind, "question" with the question kind), its text and its button titles (1 to kMaxButtons). */
struct AlertLayerContent {
    std::string what = "alert";
    std::int32_t number = 0;
    std::string text;
    std::vector<std::string> buttons;
};

/** The drawn alert. A click that presses and releases on one button closes the layer with that button;
    Return and Enter choose the first button. */
class AlertLayer : public UserControl {
public:
    static constexpr std::int32_t kMaxButtons = 3;
    /** Longest text drawn, in bytes; a longer one is cut (at a character boundary). */
    static constexpr std::size_t kMaxTextBytes = 4096;
    static constexpr std::int32_t kWidth = 360;
    /** The least height; a text of more lines than it holds makes the layer taller, up to kMaxHeight. */
    static constexpr std::int32_t kHeight = 140;
    static constexpr std::int32_t kMaxHeight = 480;
    static constexpr std::int32_t kButtonWidth = 96;
    static constexpr std::int32_t kButtonHeight = 28;
    static constexpr std::int32_t kMargin = 12;

    /** The text is broken into lines at words to fit the width. */
    explicit AlertLayer(AlertLayerContent content);
    ~AlertLayer() override;

    const std::string& getText() const { return content.text; }
    std::int32_t countButtons() const { return static_cast<std::int32_t>(content.buttons.size()); }
    /** kHeight, or more for a text of more lines (at most kMaxHeight). */
    std::int32_t getHeight() const { return height; }
    /** The height of a layer showing text. */
    static std::int32_t heightFor(const std::string& text);
    /** Layer coordinates; an empty rectangle past the last button. */
    Rect buttonRect(std::int32_t button) const { return buttonRectAmong(countButtons(), button, height); }
    /** Where button is on a layer of count buttons and of that height (layer coordinates). */
    static Rect buttonRectAmong(std::int32_t count, std::int32_t button, std::int32_t height = kHeight);
    /** The button under where (layer coordinates), or -1. */
    std::int32_t buttonAt(const Point& where) const;
    /** Closes the layer with button (the run's answer). */
    void choose(std::int32_t button);

    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    void draw(const ViewEvent& event) override;

private:
    AlertLayerContent content;
    ObjectRef<ITextLayout> lines; // the text broken to the layer's width
    std::int32_t height = kHeight;
};

/** Shows content as a modal alert layer centred in window and answers the button chosen (from 0), or -1
    when the layer closed otherwise or nothing could be shown. Neither scripts nor records. */
std::int32_t showAlertLayer(IView* window, const AlertLayerContent& content);

/** Makes the platform's modal alert boxes show as alert layers of the newest window (their buttons
    titled by their kind), through ZorvSetAlertPresenter; part of registerStockControls. With no window
    open, the alert shows in a window of its own, closed again once it is answered. */
void installAlertLayers();
void uninstallAlertLayers();

/** Shows content as a modal alert layer centred in window and answers the button chosen (from 0). A
    layer closed otherwise (Escape, a quit, the window gone, nothing queued in a headless run) answers the
    harmless reply (ZorvHarmlessAlertReply), as does content without buttons or without a window. Headless,
    a scripted reply for the family, text and number answers before anything is shown, and each run is
    recorded in ZorvGetHeadlessUI(). Main thread. */
std::int32_t runAlertLayer(IView* window, const AlertLayerContent& content);

} // namespace tz
