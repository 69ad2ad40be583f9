/*
 * Frames a caller's view as a dialog and shows it as a popup layer over a window, either in a
 * modal run or modeless. The layer takes the view in as a child; a pressed part or Return goes to
 * close, which notes a code and asks for the popup to be closed. Once the layer is removed from
 * its window, the view is handed back at its old size and then the closed handler hears the code.
 * The presenters installed at the end route the dialog builder's and the file selector's requests
 * here.
 */
#include "framework/controls/stock/DialogLayer.h"

#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/MouseTracker.h"
#include "framework/controls/stock/FolderSelector.h"
#include "framework/controls/stock/LayerParts.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <utility>

namespace tz {
namespace {

// Any part other than "OK", the close box included, ends the dialog as canceled.
void closeOnPart(DialogLayer& layer, std::int32_t part) {
    layer.close(part == DialogLayer::kOkayButton ? DialogLayer::kOkay : DialogLayer::kCanceled);
}
using PartHandler = LayerPartHandler<DialogLayer, closeOnPart>;

/** The newest window, or null. */
IView* newestWindow() {
    IGUI& gui = ZorvGetGUI();
    const std::int32_t windows = gui.countWindows();
    return windows > 0 ? gui.getWindow(windows - 1) : nullptr;
}

// Offsets are within the window, so its own position plays no part. A 416x280 layer in an 800x600
// window lands at 192, 160; a layer larger than the window gets a negative offset and sticks out
// equally on both sides.
Rect centred(IView* window, const Rect& size) {
    const Rect bounds = window->getSize();
    return Rect::fromSize((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2,
                          size.width(), size.height());
}

} // namespace

DialogLayer::DialogLayer(IView& shown, const std::string& title, bool closeBox)
    : title(title), closeBox(closeBox) {
    IView* own = getView();
    // Without an own view the content is not taken, so it keeps its size and stays without a
    // parent.
    if (!own) return;
    content.assign(&shown);
    // Noted before setSize moves the view below the title bar; releaseContent restores this
    // rectangle.
    contentSize = shown.getSize();
    shown.setSize(Rect::fromSize(kMargin, kTitleHeight + kMargin, contentSize.width(), contentSize.height()),
                  0);
    own->addChild(&shown);
}

void DialogLayer::releaseContent() {
    // The local reference holds the view through removeChild, so its size can still be restored
    // afterwards. With no content there is nothing to do.
    const ObjectRef<IView> given = std::move(content);
    if (!given) return;
    if (IView* own = getView()) own->removeChild(given.get());
    given->setSize(contentSize, 0);
}

// The content goes out first, so the handler may use the view again at once, even in another
// dialog. The exchange empties closedHandler before the call, which keeps it to one call.
// closedCode is still 0 if close never ran.
void DialogLayer::onRemoved(IUnknown* object) {
    UserControl::onRemoved(object);
    releaseContent();
    if (auto handler = std::exchange(closedHandler, nullptr)) handler(closedCode);
}

DialogLayer::~DialogLayer() = default;

// Content of 400x200 gives 416x280: 8 on either side, and 28 + 8 + 200 + 44 in height. Content 100
// wide would need 116 and gets the minimum of 240. A negative height counts as 0.
Rect DialogLayer::sizeFor(const Rect& contentSize) {
    return Rect(0, 0, std::max(kMinWidth, contentSize.width() + 2 * kMargin),
                kTitleHeight + kMargin + std::max(0, contentSize.height()) + kButtonRowHeight);
}

// The button is centred in the height of its row. For a 416x280 layer the bottom is 280 - (44 -
// 28) / 2 = 272, which gives 312, 244 to 408, 272.
Rect DialogLayer::okayButtonRect(const Rect& size) {
    const std::int32_t bottom = size.height() - (kButtonRowHeight - kButtonHeight) / 2;
    return Rect(size.width() - kMargin - kButtonWidth, bottom - kButtonHeight, size.width() - kMargin,
                bottom);
}

// Placed from the "OK" button, one margin to its left, so moving that one moves both: 208 to 304
// across in a layer 416 wide.
Rect DialogLayer::cancelButtonRect(const Rect& size) {
    const Rect okay = okayButtonRect(size);
    return Rect(okay.left - kMargin - kButtonWidth, okay.top, okay.left - kMargin, okay.bottom);
}

// A square in the right end of the title bar, 4 in from its edges: 392, 4 to 412, 24 for a width
// of 416.
Rect DialogLayer::closeBoxRect(const Rect& size) {
    return Rect(size.width() - kTitleHeight + 4, 4, size.width() - 4, kTitleHeight - 4);
}

// The view's size moved to the origin, since the part rectangles and drawing use layer
// coordinates. Empty without a view.
Rect DialogLayer::layoutSize() const {
    IView* view = getView();
    if (!view) return Rect();
    const Rect size = view->getSize();
    return Rect(0, 0, size.width(), size.height());
}

// Uses the same rectangles as draw, so what is seen is what is hit. The close box has a rectangle
// even when the dialog has none, hence the test of closeBox.
std::int32_t DialogLayer::partAt(const Point& where) const {
    const Rect size = layoutSize();
    if (okayButtonRect(size).contains(where)) return kOkayButton;
    if (cancelButtonRect(size).contains(where)) return kCancelButton;
    if (closeBox && closeBoxRect(size).contains(where)) return kCloseBox;
    return kNowhere;
}

// The first call wins; later ones, and calls without a view, do nothing. The code is stored before
// the popup is asked to close because onRemoved passes it on.
void DialogLayer::close(std::int32_t code) {
    if (closed || !getView()) return;
    closed = true;
    closedCode = code;
    ZorvClosePopup(getView(), code);
}

IMouseHandler* DialogLayer::createMouseHandler(const MouseEvent&) { return new PartHandler(this); }

// Touches go through the same part handler as the mouse, wrapped in a tracker, so both press the
// parts alike.
ITouchHandler* DialogLayer::createTouchHandler(const TouchEvent&) {
    ObjectRef<UserControl::MouseHandler> handler = makeRef<PartHandler>(this);
    return new MouseTracker(handler.get(), this);
}

bool DialogLayer::onKeyDown(KeyEvent& event) {
    if (event.keyCode == kKeyReturn || event.keyCode == kKeyEnter) {
        close(kOkay);
        return true;
    }
    return UserControl::onKeyDown(event);
}

void DialogLayer::draw(const ViewEvent& event) {
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const Rect size = layoutSize();
    const RectF all(size);
    port.fillRect(all, Brush(Color(40, 40, 46)));
    port.fillRect(RectF(0, 0, static_cast<float>(size.width()), kTitleHeight), Brush(Color(56, 56, 64)));
    const Font font = VisualStyle::getTextFont(nullptr);
    const Brush textBrush(Color(236, 236, 240));
    // The text stops a title bar's height short of the right edge, which keeps it clear of the
    // close box.
    port.drawText(title, RectF(kMargin, 0, static_cast<float>(size.width() - kTitleHeight), kTitleHeight),
                  font, textBrush, kAlignLeft | kAlignVCenter);
    if (closeBox) {
        const RectF box(closeBoxRect(size));
        const Pen cross(Color(200, 200, 210));
        port.drawLine(PointF(box.left + 5, box.top + 5), PointF(box.right - 5, box.bottom - 5), cross);
        port.drawLine(PointF(box.left + 5, box.bottom - 5), PointF(box.right - 5, box.top + 5), cross);
    }
    drawLayerButton(port, okayButtonRect(size), "OK", true, font, textBrush);
    drawLayerButton(port, cancelButtonRect(size), "Cancel", false, font, textBrush);
    // Drawn last, or the title bar's fill would cover its top. One less in width and height keeps
    // the right and bottom lines inside the layer.
    port.drawRect(RectF(0, 0, static_cast<float>(size.width() - 1), static_cast<float>(size.height() - 1)),
                  Pen(Color(120, 120, 130)));
}

std::int32_t runDialogLayer(IView* window, IView& content, const std::string& title, std::int32_t options) {
    TZ_ASSERT_MAIN_THREAD();
    if (!window || content.getParent()) return kDialogFailed;
    const ObjectRef<IView> held(&content);
    // Read before the layer is made, as its constructor moves the content.
    const Rect contentSize = content.getSize();
    ObjectRef<IView> layer =
        UserControl::make<DialogLayer>(content, title, (options & IDialogBuilder::kCloseButton) != 0);
    if (!layer) return kDialogFailed;
    const Rect size = DialogLayer::sizeFor(contentSize);
    layer->setSize(size, 0);
    const std::int32_t code = ZorvRunPopup(window, layer.get(), centred(window, size), kPopupModal);
    // A layer the popup layer refused never left a window: the caller's view leaves it here.
    if (content.getParent() == layer.get()) {
        layer->removeChild(&content);
        content.setSize(contentSize, 0);
    }
    // The layer's own cancel code and the GUI's 0 both come out as kDialogCancel.
    return code == DialogLayer::kOkay ? kDialogOkay : kDialogCancel;
}

// The layer outlives this call, so the result travels through the closed handler instead of the
// return value. True means only that the dialog is up.
bool showDialogLayer(IView* window, IView& content, const std::string& title, std::int32_t options,
                     std::function<void(std::int32_t result)> closed) {
    TZ_ASSERT_MAIN_THREAD();
    if (!window || content.getParent()) return false;
    const ObjectRef<IView> held(&content);
    const Rect contentSize = content.getSize();
    auto* control = new DialogLayer(content, title, (options & IDialogBuilder::kCloseButton) != 0);
    ObjectRef<IView> layer = adoptRef(control->getView());
    if (!layer) {
        // With no view to own the control, adopting the control itself lets it be released on
        // return.
        ObjectRef<DialogLayer> dropped = adoptRef(control);
        return false;
    }
    const Rect size = DialogLayer::sizeFor(contentSize);
    layer->setSize(size, 0);
    // closed is captured by copy because the handler runs after this function has returned.
    control->setClosedHandler([closed](std::int32_t code) {
        if (closed) closed(code == DialogLayer::kOkay ? kDialogOkay : kDialogCancel);
    });
    // Modeless: the window below goes on taking input.
    if (ZorvShowPopup(window, layer.get(), centred(window, size), 0)) return true;
    // Cleared first, so that dropping the layer cannot report a result for a dialog the caller is
    // told was not shown.
    control->setClosedHandler({});
    if (content.getParent() == layer.get()) {
        layer->removeChild(&content);
        content.setSize(contentSize, 0);
    }
    return false;
}

// Each presenter looks up the newest window when it is called, not at installation, so windows may
// come and go in between.
void installDialogLayers() {
    ZorvSetDialogPresenter([](IView& view, const std::string& title, std::int32_t options) -> std::int32_t {
        IView* window = newestWindow();
        return window ? runDialogLayer(window, view, title, options) : kDialogFailed;
    });
    ZorvSetModelessDialogPresenter([](IView& view, const std::string& title, std::int32_t options,
                                      std::function<void(std::int32_t)> closed) {
        // A null window needs no test here: showDialogLayer answers false for it.
        return showDialogLayer(newestWindow(), view, title, options, std::move(closed));
    });
    ZorvSetFileSelectorPresenter([](const FileSelectorRequest& request, std::vector<std::string>& paths) {
        TZ_ASSERT_MAIN_THREAD();
        IView* window = newestWindow();
        if (!window) return false;
        auto* control = new FolderSelectorLayer(request.title, request.folder);
        ObjectRef<IView> layer = adoptRef(control->getView());
        if (!layer) {
            ObjectRef<FolderSelectorLayer> dropped = adoptRef(control);
            return false;
        }
        // Has to come before the run: it makes the layer list files and sets the name to save
        // under. Any mode but kSave is treated as opening.
        control->setPurpose(request.mode == IFileSelector::kSave ? FolderSelectorLayer::kSaveFile
                                                                 : FolderSelectorLayer::kOpenFile,
                            request.extensions, request.fileName);
        const Rect size = FolderSelectorLayer::kFullSize;
        if (ZorvRunPopup(window, layer.get(), centred(window, size), kPopupModal) !=
                FolderSelectorLayer::kChosen ||
            control->getChosenPath().empty())
            return false;
        // paths is appended to, not replaced, and stays untouched when the run is canceled.
        paths.push_back(control->getChosenPath());
        return true;
    });
}

void uninstallDialogLayers() {
    ZorvSetFileSelectorPresenter({});
    ZorvSetModelessDialogPresenter({});
    ZorvSetDialogPresenter({});
}

} // namespace tz
