/*
 * Keeps two media time parameters in step with two text parameters that carry the primary and
 * secondary time. The constructor adds the media times; initialize finds the texts by tag and
 * observes them. From then on each change of a text arrives in notify, which parses the string
 * into the matching media time. Observation ends at terminate or, failing that, in the destructor.
 */
#include "app/shell/host/DAWTransport.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/time/MediaTime.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(DAWTransport, ZadavuComponent, "DAWTransport");

namespace {

MediaTimeParam* addMediaTime(ParamContainer& params, const char* name, std::int32_t format) {
    ObjectRef<MediaTimeParam> made = makeRef<MediaTimeParam>(MutableCString(name));
    MediaTimeParam* param = made.get();
    // The container takes over the reference given up by detach, so param is only borrowed from
    // here on. A refused add yields null, which callers must expect.
    if (!params.add(made.detach(), 0)) return nullptr;
    param->setFormat(format);
    return param;
}

MediaTimeParam* mediaTimeNamed(const Component& owner, const char* name) {
    IParameter* found = owner.findParameter(name);
    return found ? unknown_cast<MediaTimeParam>(found) : nullptr;
}

} // namespace

DAWTransport::DAWTransport() : ZadavuComponent(String()) {
    TZ_ASSERT_MAIN_THREAD();
    primaryMediaTime = addMediaTime(getParams(), kPrimaryMediaTime, kMediaTimeSeconds);
    secondaryMediaTime = addMediaTime(getParams(), kSecondaryMediaTime, kMediaTimeMusical);
}

// The members must point at the copy's own parameters, not at those of other, so they are looked
// up again by name.
DAWTransport::DAWTransport(const DAWTransport& other) : ZadavuComponent(other) { findMediaTimes(); }

DAWTransport::~DAWTransport() { stopObserving(); }

Object* DAWTransport::clone() const { return new DAWTransport(*this); }

void DAWTransport::findMediaTimes() {
    primaryMediaTime = mediaTimeNamed(*this, kPrimaryMediaTime);
    secondaryMediaTime = mediaTimeNamed(*this, kSecondaryMediaTime);
}

tresult DAWTransport::initialize(IUnknown* context) {
    // Lets go of texts from an earlier initialize before their pointers are overwritten; otherwise
    // they would keep this object as observer.
    stopObserving();
    primaryText = findParameterByTag(kPrimaryTimeTag);
    secondaryText = findParameterByTag(kSecondaryTimeTag);
    if (primaryText) tz::addObserver(primaryText, this);
    if (secondaryText) tz::addObserver(secondaryText, this);
    return ZadavuComponent::initialize(context);
}

tresult DAWTransport::terminate() {
    stopObserving();
    return ZadavuComponent::terminate();
}

// Nulling the pointers makes a second call do nothing, as when the destructor follows terminate.
void DAWTransport::stopObserving() {
    if (primaryText) tz::removeObserver(primaryText, this);
    if (secondaryText) tz::removeObserver(secondaryText, this);
    primaryText = nullptr;
    secondaryText = nullptr;
}

void DAWTransport::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == MessageID::kChanged) {
        MediaTimeParam* target = nullptr;
        IParameter* text = nullptr;
        if (primaryText && isSameObject(subject, primaryText)) {
            target = primaryMediaTime;
            text = primaryText;
        } else if (secondaryText && isSameObject(subject, secondaryText)) {
            target = secondaryMediaTime;
            text = secondaryText;
        }
        // A text whose media time is null falls through to the base class, like any other message.
        if (target && text) {
            String value;
            text->getString(value);
            target->fromString(value, false);
            return;
        }
    }
    ZadavuComponent::notify(subject, message);
}

void DAWTransport::setTimeContext(IMediaTimeContext* context) {
    if (primaryMediaTime) primaryMediaTime->setTimeContext(context);
    if (secondaryMediaTime) secondaryMediaTime->setTimeContext(context);
}

DAWTransport* DAWTransport::castFrom(IUnknown* object) { return unknown_cast<DAWTransport>(object); }

} // namespace tz
