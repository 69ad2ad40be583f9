// PanEffectMicroView: one micro view at a time, made anew when the panner's effect or type changes.
#include "app/mixer/PanEffectMicroView.h"

#include "app/mixer/DAWAudioPanner.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/View.h"
#include "zadavu/core/ZadavuComponent.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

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
    if (!micro || effect != shownEffect.get()) {
        if (micro) view->removeChild(micro.get());
        micro = nullptr;
        shownEffect = effect;
        if (effect) {
            const Rect size = view->getSize();
            micro = adoptRef(effect->makeView(
                "micro", Variant(), Rect(0, 0, std::max(0, size.width()), std::max(0, size.height()))));
            if (micro && !view->addChild(micro.get())) micro = nullptr;
        }
        view->setVisible(micro != nullptr);
    }
    // Also when nothing changed: the strip's views below may have been added since (a strip made with its
    // micro view showing attaches this place before them, and again when it joins its parent).
    makeRoom(micro != nullptr);
}

void PanEffectMicroView::makeRoom(bool room) {
    IView* view = getView();
    IView* strip = view ? view->getParent() : nullptr;
    if (!strip) return; // not in a strip yet: onAttached comes back
    const auto named = [](IView* child, const auto& names) {
        const std::string name = View::getName(child).toUTF8();
        return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
    };
    std::int32_t shift = -roomMade;
    if (room && roomMade == 0) {
        // As far down as the switches must go to start below the micro view.
        std::int32_t top = INT32_MAX;
        for (std::int32_t i = 0; i < strip->countChildren(); ++i)
            if (IView* child = strip->getChild(i); named(child, kMovedViews))
                top = std::min(top, child->getSize().top);
        if (top == INT32_MAX) return;
        shift = std::max(0, view->getSize().bottom + kGap - top);
    } else if (room) {
        return; // the room is made already
    }
    if (shift == 0) return;
    for (std::int32_t i = 0; i < strip->countChildren(); ++i) {
        IView* child = strip->getChild(i);
        Rect size = child->getSize();
        if (named(child, kMovedViews))
            size.offset(0, shift);
        else if (named(child, kShortenedViews))
            size.top += shift;
        else
            continue;
        child->setSize(size, kSizeAnnounce);
    }
    roomMade += shift;
}

bool PanEffectMicroView::onMouseDown(MouseEvent&) {
    DAWAudioPanner* shown = panner.get();
    if (!micro || !shown) return false;
    if (IParameter* open = shown->findParameterByTag(DAWAudioPanner::kShowEffectEditorTag))
        open->setValue(Variant(1), true);
    return true;
}

} // namespace tz
