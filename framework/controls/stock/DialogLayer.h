// Dialogs drawn inside their window: a view (or a theme form's view) under a title bar, above "OK" and
// "Cancel", shown as a modal layer; and the presenters that show the dialog builder's and the file
// selector's runs this way.
#pragma once

#include "framework/application/gui/UserControl.h"

#include <cstdint>
#include <string>

namespace tz {

class DialogLayer : public UserControl {
public:
    static constexpr std::int32_t kTitleHeight = 28;
    static constexpr std::int32_t kButtonRowHeight = 44;
    static constexpr std::int32_t kButtonWidth = 96;
    static constexpr std::int32_t kButtonHeight = 28;
    static constexpr std::int32_t kMargin = 8;
    static constexpr std::int32_t kMinWidth = 240;
    /** Codes the layer closes with through its own parts; the GUI's own close (0) cancels too. */
    enum Code : std::int32_t { kOkay = 1, kCanceled = 2 };
    /** Parts of the layer under a point. */
    enum Part : std::int32_t { kNowhere = 0, kOkayButton, kCancelButton, kCloseBox };

    /** content keeps its size and lies below the title, a margin in; closeBox adds a box that cancels. */
    DialogLayer(IView& content, const std::string& title, bool closeBox);
    ~DialogLayer() override;

    /** The layer's size for content of that size. */
    static Rect sizeFor(const Rect& contentSize);
    /** Layer coordinates of the parts, for a layer of the given size. */
    static Rect okayButtonRect(const Rect& size);
    static Rect cancelButtonRect(const Rect& size);
    static Rect closeBoxRect(const Rect& size);
    std::int32_t partAt(const Point& where) const;
    void close(std::int32_t code);

    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    void draw(const ViewEvent& event) override;

private:
    Rect layoutSize() const;

    std::string title;
    bool closeBox;
    bool closed = false;
};

/** Shows content as a modal dialog layer centred in window and answers the DialogResult: kDialogOkay for
    "OK" (or Return), kDialogCancel for anything else; kDialogFailed when nothing could be shown (no
    window, a view with a parent). The content leaves the layer again when it closes. */
std::int32_t runDialogLayer(IView* window, IView& content, const std::string& title, std::int32_t options);

/** Makes the dialog builder's modal runs show as dialog layers and the file selector show the folder
    selector's layer with files, both in the newest window (ZorvSetDialogPresenter,
    ZorvSetFileSelectorPresenter); part of registerStockControls. */
void installDialogLayers();
void uninstallDialogLayers();

} // namespace tz
