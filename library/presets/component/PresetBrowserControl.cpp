/*
 * Draws a framed box with the view's title and turns a left press or the end of a tap into a popup
 * below it. Both input paths meet in openBrowser, which fetches the browser object from the
 * component and runs a popup selector on it. The event counts as handled even when no popup could
 * be shown.
 */
#include "library/presets/component/PresetBrowserControl.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/controls/core/PopupSelector.h"
#include "library/presets/component/PresetComponent.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <string>

namespace tz {

namespace {
constexpr std::int32_t kTextCentred = 0x11;
}

PresetBrowserControl::PresetBrowserControl(PresetComponent& owner, const Rect& size)
    : UserControl(size), owner(&owner) {}

bool PresetBrowserControl::openBrowser() {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = getView();
    if (!view || !view->getWindow()) return false;
    // The browser is made on first request; the popup shows its form.
    IUnknown* browser = owner->getObject("PresetBrowser", IUnknown::iid);
    if (!browser) return false;
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    if (!selector) return false;
    // The control may go while its popup runs (the picker's form closing with it): hold it.
    ObjectRef<IView> held(view);
    // The component is held as well: it keeps the browser as its child, and the control's own
    // reference goes with the control.
    ObjectRef<PresetComponent> component(owner);
    PopupPlacement placement;
    placement.view = view;
    placement.rect = Rect(0, 0, view->getSize().width(), view->getSize().height());
    // In a popup (the colour picker's), the browser does not land partly over it.
    placement.overOwnPopup = true;
    return selector->run(browser, placement, kPlaceBelow);
}

void PresetBrowserControl::draw(const ViewEvent& event) {
    IView* view = getView();
    if (!event.port || !view) return;
    const Rect size = view->getSize();
    // The half-pixel inset centres the frame line on pixels: a view of 100 by 20 gives a box from
    // 0.5 to 99.5 and from 0.5 to 19.5.
    const RectF box(0.5f, 0.5f, static_cast<float>(size.width()) - 0.5f,
                    static_cast<float>(size.height()) - 0.5f);
    event.port->fillRect(box, Brush(Color(48, 48, 52)));
    event.port->drawRect(box, Pen(Color(110, 110, 118)));
    Variant title;
    if (!view->getProperty(title, kViewTitle)) return;
    const std::string text = title.asString().toUTF8();
    if (!text.empty())
        event.port->drawText(text, box, VisualStyle::getTextFont(getVisualStyle()),
                             Brush(Color(236, 236, 240)), kTextCentred);
}

bool PresetBrowserControl::onMouseDown(MouseEvent& event) {
    if (!(event.keys & kLeftButton)) return UserControl::onMouseDown(event);
    (void)openBrowser();
    return true;
}

bool PresetBrowserControl::onGesture(GestureEvent& event) {
    // The code has to be exactly tap plus end, so the start of a tap goes to the base class and
    // one tap opens one popup.
    if (event.code != (GestureEvent::kTap | GestureEvent::kEnd)) return UserControl::onGesture(event);
    (void)openBrowser();
    return true;
}

IView* createPresetBrowserControl(PresetComponent& component, const Rect& bounds) {
    return UserControl::make<PresetBrowserControl>(component, bounds).detach();
}

} // namespace tz
