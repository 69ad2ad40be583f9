/*
 * Turns a press and release of the "open" parameter into a popup run. paramChanged tracks the
 * button state and calls open, which hands this object to a selector as its client. The content
 * comes from getPopupObject, which builds the theme's form over the subclass's controller.
 */
#include "framework/controls/core/FormPopup.h"

#include "foundation/objects/core/String.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/core/PopupSelector.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

FormPopup::FormPopup(const String& name, const char* formName) : Implements(name), formName(formName) {
    TZ_ASSERT_MAIN_THREAD();
    getParams().addParam("open", kOpenTag);
}

bool FormPopup::open() {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    const PopupPlacement placement = placementAtPointer();
    if (!selector || !placement.view) return false;
    selector->setTheme(getTheme());
    selector->run(static_cast<IPopupSelectorClient*>(this), placement, kPlaceAtPointer);
    return true;
}

IUnknown* FormPopup::getPopupObject() {
    IUnknown* controller = getFormController();
    auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    if (!controller || !theme || !theme->hasForm(formName)) return nullptr;
    return theme->createView(formName, controller);
}

bool FormPopup::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter || parameter->getTag() != kOpenTag) return true;
    const bool pressed = !parameter->getValue().equals(parameter->getMin());
    const bool released = openPressed && !pressed;
    // Stored before open() is called, because the popup runs nested in there and a further
    // parameter change must be compared with the new state.
    openPressed = pressed;
    if (released) open();
    return true;
}

} // namespace tz
