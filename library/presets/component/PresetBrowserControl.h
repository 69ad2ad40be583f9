// The control of a preset component's form that opens its preset browser as a popup under itself.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class PresetComponent;

/** A small button drawn with its title: a left press or a tap runs a popup selector on the component's
    "PresetBrowser" object (its popup client), placed below the control. Main thread only. */
class PresetBrowserControl : public UserControl {
public:
    /** owner is retained. */
    PresetBrowserControl(PresetComponent& owner, const Rect& size);

    /** Runs the browser popup; true when it closed with a choice. False without a browser, a selector
        or a window. */
    bool openBrowser();

    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onGesture(GestureEvent& event) override;

private:
    ObjectRef<PresetComponent> owner;
};

/** A preset browser control's view for the component (the caller's reference), or null. */
IView* createPresetBrowserControl(PresetComponent& component, const Rect& bounds);

} // namespace tz
