/*
 * Holds the state of a channel's panner: its type, its input and output speaker layouts and its
 * effect child. Parameter changes arrive in notify, which refreshes the layout masks and signals
 * the affected properties, while the editor trigger goes through paramChanged to the mixer. The
 * channel and the mixer are looked up at each use and not stored; the type parameter is stored, so
 * initialize has to run before its value can be read.
 */
#include "app/mixer/DAWAudioPanner.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWMixer.h"
#include "audio/displays/speakers/SpeakerLayouts.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"

#include <cstring>

namespace tz {

namespace {

String textOf(const IParameter* parameter) {
    String text;
    if (parameter) parameter->getString(text);
    return text;
}

} // namespace

DEFINE_CLASS(DAWAudioPanner, ZadavuComponent, "DAWAudioPanner");

DAWAudioPanner::DAWAudioPanner(const String& name) : ZadavuComponent(name) {
    getParams().addParam("showEffectEditor", kShowEffectEditorTag);
}

// Copies the masks but not pannerTypeParam, which initialize must find among the copy's own
// parameters.
DAWAudioPanner::DAWAudioPanner(const DAWAudioPanner& other)
    : ZadavuComponent(other), inputMask(other.inputMask), outputMask(other.outputMask) {}

DAWAudioPanner::~DAWAudioPanner() = default;

Object* DAWAudioPanner::clone() const { return new DAWAudioPanner(*this); }

tresult DAWAudioPanner::initialize(IUnknown* context) {
    ZadavuComponent::initialize(context);
    pannerTypeParam = findParameterByTag(kPannerTypeTag);
    for (std::int32_t tag : {kPannerTypeTag, kInputSpeakerFormatTag, kOutputSpeakerFormatTag})
        if (IParameter* parameter = findParameterByTag(tag))
            parameter->setFlag(IParameter::kNotifyController, true);
    updateSpeakerFormats();
    return kResultOk;
}

// The masks are set before the message goes out, so a child that asks for them on receipt gets the
// new layouts.
void DAWAudioPanner::updateSpeakerFormats() {
    inputMask = findSpeakerFormat(textOf(findParameterByTag(kInputSpeakerFormatTag)));
    outputMask = findSpeakerFormat(textOf(findParameterByTag(kOutputSpeakerFormatTag)));
    auto message = makeRef<Message>("speakerFormatChanged");
    notifyChildren(static_cast<ISubject*>(this), *message, true);
}

String DAWAudioPanner::getPannerType() const {
    String type = textOf(pannerTypeParam);
    return type.isEmpty() ? String(kChannelType) : type;
}

// An effect child alone is not enough: one whose instance has the null class id counts as unknown.
bool DAWAudioPanner::hasKnownEffect() const {
    const ZadavuComponent* effect =
        ZadavuComponent::castFrom(ZadavuComponent::findChildNode(String("effect")));
    return effect && effect->getInstanceClassUid() != UID();
}

// The effect is given just for these two types; with another type the result is null even if an
// effect child exists.
ZadavuComponent* DAWAudioPanner::findMicroEffect() const {
    const String type = getPannerType();
    if (!type.equals(String("MultiChannel")) && !type.equals(String("SpatialObject"))) return nullptr;
    return ZadavuComponent::castFrom(ZadavuComponent::findChildNode(String("effect")));
}

void DAWAudioPanner::signalMicroEffectChanged() const {
    if (DAWChannel* channel = findChannel()) channel->signalPropertyChanged(DAWChannel::kShowsPanEffectMicro);
}

// Walks up from the parent to the nearest channel; null while the panner is not inside one.
DAWChannel* DAWAudioPanner::findChannel() const {
    for (IObjectNode* node = getParent(); node; node = node->getParent())
        if (DAWChannel* channel = DAWChannel::castFrom(node)) return channel;
    return nullptr;
}

bool DAWAudioPanner::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kShowEffectEditorTag)
        return ZadavuComponent::paramChanged(parameter);
    // A value of 1 with a known effect makes this panner the mixer's effect target. Without such
    // an effect or without a mixer the press does nothing, but it is still set back to 0 below.
    if (parameter->getValue().asDouble() != 0.0 && hasKnownEffect())
        if (DAWMixer* mixer = findMixer(this)) mixer->setPanEffectTarget(this);
    // A momentary trigger.
    parameter->setValue(Variant(0), false);
    return true;
}

void DAWAudioPanner::notify(ISubject* subject, IMessage& message) {
    // Other messages end here and are not passed to the base class.
    if (message.getID() != MessageID::kChanged) return;
    auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    if (!parameter) return;
    switch (parameter->getTag()) {
    case kPannerTypeTag:
        signalPropertyChanged("type");
        signalMicroEffectChanged();
        break;
    case kInputSpeakerFormatTag:
    case kOutputSpeakerFormatTag:
        updateSpeakerFormats();
        signalPropertyChanged("type");
        break;
    default:
        break;
    }
}

bool DAWAudioPanner::getProperty(Variant& value, const char* name) const {
    if (!name) return ZadavuComponent::getProperty(value, name);
    if (std::strcmp(name, "type") == 0) {
        value.setStringShared(getPannerType());
        return true;
    }
    if (std::strcmp(name, "isStereoPan") == 0) {
        const DAWChannel* channel = findChannel();
        IParameter* stereo = channel ? channel->findParameterByTag(DAWChannel::kStereoTag) : nullptr;
        const String type = getPannerType();
        const bool stereoType =
            type.equals(String("Simple")) || type.equals(String("Dual")) || type.equals(String("Binaural"));
        // Needs all three: a stereo parameter, a value of it other than 0 and one of the types
        // above. Dual with the stereo parameter at 0 gives false.
        value = Variant(stereo && stereo->getValue().asDouble() != 0.0 && stereoType);
        return true;
    }
    if (std::strcmp(name, "hasKnownEffect") == 0) {
        value = Variant(hasKnownEffect());
        return true;
    }
    return ZadavuComponent::getProperty(value, name);
}

IObjectNode* DAWAudioPanner::findChildNode(const String& name) const {
    if (name.equals(String("channel"))) return findChannel();
    if (name.equals(String("mixer"))) {
        // A panner that is its own root has no mixer (and must not ask itself again).
        if (getRoot() == static_cast<const IObjectNode*>(this)) return nullptr;
        return findMixer(const_cast<DAWAudioPanner*>(this));
    }
    return ZadavuComponent::findChildNode(name);
}

// The check runs after the base call, since hasKnownEffect has to see the new child. If this
// panner is the mixer's target and still has no known effect, the target is cleared, so the mixer
// does not keep pointing at a panner without one.
bool DAWAudioPanner::addChild(ObjectNode* child) {
    const bool added = ZadavuComponent::addChild(child);
    DAWMixer* mixer = findMixer(this);
    if (mixer && mixer->getPanEffectTarget() == this && !hasKnownEffect()) mixer->setPanEffectTarget(nullptr);
    signalMicroEffectChanged();
    return added;
}

DAWAudioPanner* DAWAudioPanner::castFrom(IUnknown* object) { return unknown_cast<DAWAudioPanner>(object); }

} // namespace tz
