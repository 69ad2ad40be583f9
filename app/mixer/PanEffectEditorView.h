// PanEffectEditorView: the place on the mixer page where the pan-effect editor of the mixer's target panner
// shows: it follows the mixer's "showPanEffectEditor" and shows the editor the target's effect makes.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class DAWMixer;
class IParameter;

class PanEffectEditorView : public UserControl {
    DECLARE_CLASS(PanEffectEditorView, UserControl)
public:
    /** The mixer is held weakly: the page may outlive the host's tree. */
    PanEffectEditorView(const Rect& size, DAWMixer* mixer);
    ~PanEffectEditorView() override;

    /** Shows the target's editor and follows the mixer's switch from now on. */
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    /** A change of the switch (the target changed with it): the editor is made anew. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Drops the editor shown and shows the one the current target's effect makes, if any. */
    void rebuild();
    /** The editor shown, or null. */
    IView* getEditor() const { return editor.get(); }

private:
    void follow(bool state);

    WeakRef<DAWMixer> mixer;
    ObjectRef<IParameter> followed; // the switch observed while attached
    ObjectRef<IView> editor;
};

} // namespace tz
