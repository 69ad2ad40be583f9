// PanEffectMicroView: one micro view at a time, made anew when the panner's effect or type changes.
#include "app/mixer/PanEffectMicroView.h"

#include "app/mixer/DAWAudioPanner.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/View.h"
#include "zadavu/core/ZadavuComponent.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS_ABSTRACT(PanEffectMicroView, UserControl, "PanEffectMicroView");

PanEffectMicroView::PanEffectMicroView(const Rect& size, DAWAudioPanner* shownPanner)
    : UserControl(size), panner(shownPanner) {
    if (IView* view = getView()) view->setVisible(false);
}

PanEffectMicroView::~PanEffectMicroView() { follow(false); }

void PanEffectMicroView::follow(bool state) {
    if (followed) tz::removeObserver(followed->asUnknown(), this);
    followed = nullptr;
    if (!state) return;
    followed.assign(panner.get());
    if (followed) tz::addObserver(followed->asUnknown(), this);
}

void PanEffectMicroView::onAttached(IUnknown* object) {
    UserControl::onAttached(object);
    follow(true);
    rebuild();
}

void PanEffectMicroView::onRemoved(IUnknown* object) {
    follow(false);
    UserControl::onRemoved(object);
}

void PanEffectMicroView::notify(ISubject*, IMessage& message) {
    if (message.getID() == MessageID::kPropertyChanged) rebuild();
}

void PanEffectMicroView::rebuild() {
    IView* view = getView();
    if (!view) return;
    DAWAudioPanner* shown = panner.get();
    ZadavuComponent* effect = shown ? shown->findMicroEffect() : nullptr;
    if (micro && effect == shownEffect.get()) return;
    if (micro) view->removeChild(micro.get());
    micro = nullptr;
    shownEffect = effect;
    if (effect) {
        const Rect size = view->getSize();
        micro = adoptRef(effect->makeView("micro", Variant(),
                                          Rect(0, 0, std::max(0, size.width()), std::max(0, size.height()))));
        if (micro && !view->addChild(micro.get())) micro = nullptr;
    }
    view->setVisible(micro != nullptr);
}

bool PanEffectMicroView::onMouseDown(MouseEvent&) {
    DAWAudioPanner* shown = panner.get();
    if (!micro || !shown) return false;
    if (IParameter* open = shown->findParameterByTag(DAWAudioPanner::kShowEffectEditorTag))
        open->setValue(Variant(1), true);
    return true;
}

} // namespace tz
