// PanEffectEditorView: one editor at a time, made anew when the mixer's target changes.
#include "app/mixer/PanEffectEditorView.h"

#include "app/mixer/DAWMixer.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/View.h"
#include "zadavu/core/ZadavuComponent.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS_ABSTRACT(PanEffectEditorView, UserControl, "PanEffectEditorView");

PanEffectEditorView::PanEffectEditorView(const Rect& size, DAWMixer* shownMixer)
    : UserControl(size), mixer(shownMixer) {}

// Covers a view destroyed while still attached: the parameter must not go on notifying an object
// that is gone.
PanEffectEditorView::~PanEffectEditorView() { follow(false); }

// Lets go of the old switch before taking a new one, so calling it twice with true still leaves a
// single observation.
void PanEffectEditorView::follow(bool state) {
    // Uses the held reference and not the mixer, which is weak and may be gone by now.
    if (followed) tz::removeObserver(followed.get(), this);
    followed = nullptr;
    if (!state) return;
    DAWMixer* shown = mixer.get();
    followed.assign(shown ? shown->getShowPanEffectEditor() : nullptr);
    if (followed) tz::addObserver(followed.get(), this);
}

void PanEffectEditorView::onAttached(IUnknown* object) {
    UserControl::onAttached(object);
    follow(true);
    // The switch may already be on at this point, and no change message would come for that.
    rebuild();
}

void PanEffectEditorView::onRemoved(IUnknown* object) {
    follow(false);
    UserControl::onRemoved(object);
}

void PanEffectEditorView::notify(ISubject*, IMessage& message) {
    if (message.getID() == MessageID::kChanged) rebuild();
}

void PanEffectEditorView::rebuild() {
    IView* view = getView();
    if (!view) return;
    // The old editor leaves the view tree before its reference is dropped, even if the same
    // target's editor is made again below.
    if (editor) view->removeChild(editor.get());
    editor = nullptr;
    DAWMixer* shown = mixer.get();
    // The switch tells of its change before the mixer lets the target go: a switch at off shows nothing.
    IParameter* on = shown ? shown->getShowPanEffectEditor() : nullptr;
    Component* target = on && on->getValue().asInt() != 0 ? shown->getPanEffectTarget() : nullptr;
    ZadavuComponent* effect =
        target ? ZadavuComponent::castFrom(target->findChildNode(String("effect"))) : nullptr;
    if (!effect) return;
    const Rect size = view->getSize();
    // The bounds are relative to this view, so they start at 0, 0: a place from x 40 to 340 gives
    // an editor 300 wide. A negative extent becomes 0.
    editor = adoptRef(effect->makeView("editor", Variant(),
                                       Rect(0, 0, std::max(0, size.width()), std::max(0, size.height()))));
    // A refused child is dropped, so getEditor answers null and the next rebuild does not remove a
    // view that was never added.
    if (editor && !view->addChild(editor.get())) editor = nullptr;
}

} // namespace tz
