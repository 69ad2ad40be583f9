/*
 * Tints a strip's view by its channel's colour parameter and keeps a cached copy of the mixer's
 * colorize option. The constructor binds selection and colour to the channel and fills the cache;
 * later, refresh compares the option with it, so an unchanged option costs no redraw.
 */
#include "app/mixer/ChannelColorView.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWMixer.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"

namespace tz {

ChannelColorView::ChannelColorView(const Rect& size, DAWChannel* owner)
    : ColorizedView(size), channel(owner) {
    if (owner) {
        setStateParam(owner->getSelectParam());
        auto color =
            adoptRef(tz::queryInterface<IColorParameter>(owner->findParameterByTag(DAWChannel::kColorTag)));
        setColorParam(color.get());
    }
    colorize = readColorize(owner);
}

ChannelColorView::~ChannelColorView() = default;

bool ChannelColorView::readColorize(const DAWChannel* owner) {
    const DAWMixer* mixer = owner ? owner->findParentMixer() : nullptr;
    const DAWMixer::OptionsComponent* options = mixer ? mixer->getOptions() : nullptr;
    return options && options->isColorizeChannels();
}

void ChannelColorView::notify(ISubject* subject, IMessage& message) {
    ColorizedView::notify(subject, message);
    // refresh returns early while the option is unchanged, so a new colour or selection needs its
    // own redraw.
    if (message.getID() == "changed") View::invalidateAll(getView());
}

void ChannelColorView::refresh() {
    const bool now = readColorize(channel.get());
    if (now == colorize) return;
    colorize = now;
    ColorizedView::refresh();
}

} // namespace tz
