// FormPopup: a component that shows a theme form as a popup at the pointer when its "open" parameter is
// released after a press (the button that opens it), closing as PopupClientBase decides.
#pragma once

#include "framework/application/components/Component.h"
#include "framework/controls/core/PopupClientBase.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IParameter;
class String;

/** Subclasses name the object the form is made over. Main thread only. */
class FormPopup : public Implements<Component, PopupClientBase> {
public:
    static constexpr std::int32_t kOpenTag = 0;

    /** A component named name with the parameter "open"; formName is a literal kept by pointer. */
    FormPopup(const String& name, const char* formName);

    /** Opens the popup at the pointer (a nested run until it closes); false when it cannot show. */
    virtual bool open();

    /** The theme's form over the form's controller; null without the controller, the theme or the form. */
    IUnknown* getPopupObject() override;
    /** "open" released after a press opens the popup. */
    bool paramChanged(IParameter* parameter) override;

protected:
    /** The object the form is made over (no new reference), or null. */
    virtual IUnknown* getFormController() = 0;

private:
    const char* formName;
    bool openPressed TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz
