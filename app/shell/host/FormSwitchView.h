// FormSwitchView: a drawn control that shows one form of its theme as its only child, chosen again each
// time a watched parameter changes (the host client's pages, the dialog mirror's layer).
#pragma once

#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

#include <functional>
#include <string>

namespace tz {

class FormSwitchView : public UserControl {
public:
    /** The form to show and its controller; an empty form shows nothing. */
    struct Choice {
        std::string form;
        ObjectRef<IUnknown> controller;
    };
    using Chooser = std::function<Choice()>;

    /** Watches watched (kept alive by the view) and asks chooser which form to show. With hideWhenEmpty the
        view is hidden while it shows nothing, so it neither draws nor takes presses. */
    FormSwitchView(IParameter* watched, Chooser chooser, bool hideWhenEmpty);
    ~FormSwitchView() override;

    /** The form shown now ("" for none). */
    const std::string& getShownForm() const { return shownForm; }
    /** The control behind a view made by this class, or null. */
    static FormSwitchView* fromView(IView* view);

    /** Shows the chosen form at once (the form of the view's theme, filling the view). */
    void update();

    void onAttached(IUnknown* object) override;
    void onSize(const ViewEvent& event) override;
    /** The back colour of the view's visual style under the shown form, when the view has a style. */
    void draw(const ViewEvent& event) override;
    /** A change of the watched parameter: the form is chosen again after the current event, so a press
        inside the shown form never removes the control it is in. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    ObjectRef<IParameter> watched;
    Chooser chooser;
    bool hideWhenEmpty;
    std::string shownForm;
    IUnknown* shownController = nullptr; // compared only, never used
    ObjectRef<IView> shown;

    void clear();
};

} // namespace tz
