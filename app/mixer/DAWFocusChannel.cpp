#include "app/mixer/DAWFocusChannel.h"

#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWMixer.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(DAWFocusChannel, ZadavuComponent, "DAWFocusChannel");

DAWFocusChannel::DAWFocusChannel(const String& name) : ZadavuComponent(name) {}

// The source's inspector lies in the source's tree, which may go first: the copy's is set as the source's
// was.
DAWFocusChannel::DAWFocusChannel(const DAWFocusChannel& other) : ZadavuComponent(other) {}

DAWFocusChannel::~DAWFocusChannel() = default;

Object* DAWFocusChannel::clone() const { return new DAWFocusChannel(*this); }

tresult DAWFocusChannel::initialize(IUnknown* context) {
    if (IParameter* path = findParameterByTag(kPathTag)) path->setFlag(IParameter::kNotifyController, true);
    return ZadavuComponent::initialize(context);
}

void DAWFocusChannel::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    IParameter* path = findParameterByTag(kPathTag);
    if (!path || message.getID() != MessageID::kChanged || !isSameObject(subject, path)) return;
    String text;
    path->getString(text);
    DAWChannel* channel = DAWChannel::castFrom(lookupHostPath(this, text));
    DAWMixer* mixer = findMixer(this);
    if (inspector) DAWMixer::setInspectorFocus(inspector, channel);
    if (!mixer || !mixer->getPanEffectTarget()) return;
    // The pan-effect editor follows the focus, and closes on a channel without a panner effect.
    DAWChannel* focused = mixer->getFocusChannel();
    if (!focused) return;
    DAWAudioPanner* panner = focused->findPanner();
    mixer->setPanEffectTarget(panner && panner->hasKnownEffect() ? panner : nullptr);
}

DAWFocusChannel* DAWFocusChannel::castFrom(IUnknown* object) { return unknown_cast<DAWFocusChannel>(object); }

} // namespace tz
