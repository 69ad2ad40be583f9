// Dialogs drawn inside their window: a view (or a theme form's view) under a title bar, above "OK" and
// "Cancel", shown as a modal layer; and the presenters that show the dialog builder's and the file
// selector's runs this way.
#pragma once

#include "framework/application/gui/UserControl.h"

#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <functional>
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
    /** Called once when the layer leaves its window, with the code it closed with (0: by the GUI); the
        content has left the layer by then, with the size it came with. */
    void setClosedHandler(std::function<void(std::int32_t code)> handler) {
        closedHandler = std::move(handler);
    }

    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    void onRemoved(IUnknown* object) override;
    void draw(const ViewEvent& event) override;

private:
    Rect layoutSize() const;
    /** Takes the content out of the layer, at the size it came with. */
    void releaseContent();

    std::string title;
    bool closeBox;
    bool closed = false;
    std::int32_t closedCode = 0;
    ObjectRef<IView> content;
    Rect contentSize;
    std::function<void(std::int32_t)> closedHandler;
};

/** Shows content as a modal dialog layer centred in window and answers the DialogResult: kDialogOkay for
    "OK" (or Return), kDialogCancel for anything else; kDialogFailed when nothing could be shown (no
    window, a view with a parent). The content leaves the layer again when it closes. */
std::int32_t runDialogLayer(IView* window, IView& content, const std::string& title, std::int32_t options);

/** Shows content as a modeless dialog layer centred in window without a nested run; closed hears the
    DialogResult once when it goes. False when nothing could be shown. */
bool showDialogLayer(IView* window, IView& content, const std::string& title, std::int32_t options,
                     std::function<void(std::int32_t result)> closed);

/** Makes the dialog builder's modal runs (and, with a window back end, its modeless ones) show as dialog
    layers and the file selector show the folder
    selector's layer with files, both in the newest window (ZorvSetDialogPresenter,
    ZorvSetFileSelectorPresenter); part of registerStockControls. */
void installDialogLayers();
void uninstallDialogLayers();

} // namespace tz
