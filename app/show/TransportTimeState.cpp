/*
 * Keeps the client's cursor and loop times in step with the host's time packets and sends locate
 * and scrub requests back. An incoming packet is decoded, updates the displays and the cursor or a
 * loop end, and then a signal goes out; SongTimeSource observes those signals and relays the
 * cursor and play state to the lyrics views. An outgoing time becomes a packet, then bytes, and
 * leaves through the client root found above the transport. The cursor and both loop ends share
 * one time context, which the host's attributes can reload.
 */
#include "app/show/TransportTimeState.h"

#include "app/show/DAWDataModel.h"
#include "app/show/DAWLyricsregionList.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/model/time/MediaTimeFieldCodec.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ClientRootComponent.h"

#include <cmath>

namespace tz {

namespace {

/** The packet value composed into a time of its own format on context. */
MediaTime composeValue(IMediaTimeContext* context, const TimeFieldValue& value) {
    MediaTime time(context, value.format, 0);
    const std::int32_t sign = value.sign < 0 ? -1 : 1;
    if (value.format == kMediaTimeSamples) {
        // All 64 bits: a 32-bit reading wraps past 2^31 samples.
        time.setValue(static_cast<double>(value.samples) * sign);
        return time;
    }
    // The packet carries four fields, so the fifth one handed to the codec is 0.
    std::int32_t fields[MediaTimeFieldCodec::kMaxFields] = {value.fields[0], value.fields[1], value.fields[2],
                                                            value.fields[3], 0};
    MediaTimeFieldCodec::compose(kFieldModeNormal, time, fields, sign);
    return time;
}

// Checked before composeValue, so that a format number outside the known range never reaches a
// MediaTime.
bool isKnownFormat(std::uint8_t format) { return format <= kMediaTimeFrames; }

} // namespace

// ---- TransportTimeState ----------------------------------------------------------------------------------

TransportTimeState::TransportTimeState(Component* transportComponent)
    : context(makeRef<MediaTimeContext>()), cursor(context.get(), kMediaTimeSeconds, 0),
      loopStart(context.get(), kMediaTimeSeconds, 0), loopEnd(context.get(), kMediaTimeSeconds, 0),
      transport(transportComponent) {
    // The class declares context ahead of the three times: members are built in declaration order,
    // and the times take its pointer.
    TZ_ASSERT_MAIN_THREAD();
    // Without a transport there are no parameters: the displays are skipped, the loop reads as off
    // and every send returns false.
    if (transport) {
        primaryTime = transport->findParameterByTag(kPrimaryTimeTag);
        secondaryTime = transport->findParameterByTag(kSecondaryTimeTag);
        loopParam.assign(transport->findParameterByTag(kLoopTag));
        startParam.assign(transport->findParameterByTag(kStartTag));
    }
    if (loopParam) tz::addObserver(loopParam.get(), this);
    if (startParam) tz::addObserver(startParam.get(), this);
}

// The parameters can outlive this object, so it must stop observing them before its references go.
TransportTimeState::~TransportTimeState() {
    if (loopParam) tz::removeObserver(loopParam.get(), this);
    if (startParam) tz::removeObserver(startParam.get(), this);
}

void TransportTimeState::signalMessage(const char* id) {
    Message message{MutableCString(id)};
    signal(message);
}

// True means the record was decoded, even when its subkind is one the overload ignores.
bool TransportTimeState::onTimePacket(const void* data, std::size_t length) {
    TimePacket packet;
    if (!TimePacket::read(data, length, packet)) return false;
    onTimePacket(packet);
    return true;
}

void TransportTimeState::onTimePacket(const TimePacket& packet) {
    TZ_ASSERT_MAIN_THREAD();
    switch (packet.subkind) {
    case 0:
        // The displays take values 0 and 1 by position, whereas the cursor takes the first used
        // value whose format fits.
        if (primaryTime)
            primaryTime->setValue(Variant(String::fromUTF8(packet.formatField(0, displayFieldCount))).share(),
                                  false);
        if (secondaryTime)
            secondaryTime->setValue(
                Variant(String::fromUTF8(packet.formatField(1, displayFieldCount))).share(), false);
        // Without a value in the cursor's own format another one is read through the context: only when
        // none reads does the cursor go to 0.
        if (!applyTimeField(cursor, packet) && !applyAnyTimeField(cursor, packet)) cursor.setValue(0);
        // Signalled after the cursor is set, because observers such as SongTimeSource read it back
        // while handling the message.
        signalMessage("cursorChanged");
        break;
    case TimePacket::kLoopStart:
        // A loop end has no fallback to other formats. Without a value in its own format it keeps
        // its old time, and the signal still goes out.
        applyTimeField(loopStart, packet);
        signalMessage("loopChanged");
        break;
    case TimePacket::kLoopEnd:
        applyTimeField(loopEnd, packet);
        signalMessage("loopChanged");
        break;
    default:
        break;
    }
}

bool TransportTimeState::applyTimeField(MediaTime& target, const TimePacket& packet) const {
    for (std::int32_t i = 0; i < packet.count && i < TimePacket::kMaxValues; ++i) {
        const TimeFieldValue& value = packet.values[static_cast<std::size_t>(i)];
        if (!isKnownFormat(value.format) || value.format != target.getFormat()) continue;
        // Composed as a separate time on the target's context; only the number is copied, so the
        // target keeps its own format and context.
        const MediaTime read = composeValue(target.getContext(), value);
        target.setValue(read.getValue());
        return true;
    }
    return false;
}

// Runs after applyTimeField found no match, so the first known value here has a different format.
// It is composed in that format and converted through the context: with a cursor in seconds, 96000
// samples at 48000 per second become 2.
bool TransportTimeState::applyAnyTimeField(MediaTime& target, const TimePacket& packet) const {
    IMediaTimeContext* timeContext = target.getContext();
    if (!timeContext) return false;
    for (std::int32_t i = 0; i < packet.count && i < TimePacket::kMaxValues; ++i) {
        const TimeFieldValue& value = packet.values[static_cast<std::size_t>(i)];
        if (!isKnownFormat(value.format)) continue;
        const MediaTime read = composeValue(timeContext, value);
        target.setValue(read.getValueAs(target.getFormat()));
        return true;
    }
    return false;
}

// The cursor is not touched here; it moves when a position packet arrives.
bool TransportTimeState::sendTime(const MediaTime& time) {
    TZ_ASSERT_MAIN_THREAD();
    TimePacket packet = makeTimePacket(time);
    return sendPacket(packet);
}

TimePacket TransportTimeState::makeTimePacket(const MediaTime& time) const {
    TimePacket packet;
    packet.subkind = scrubbing ? TimePacket::kScrubUpdate : 0;
    TimeFieldValue& value = packet.values[0];
    value.format = static_cast<std::uint8_t>(time.getFormat());
    std::int32_t fields[MediaTimeFieldCodec::kMaxFields] = {};
    std::int32_t sign = 1;
    // A copy, because time is const and may have no context; splitting then uses this object's
    // context.
    MediaTime splitTime(time);
    if (!splitTime.getContext()) splitTime.setContext(context.get());
    MediaTimeFieldCodec::split(kFieldModeNormal, splitTime, fields, sign);
    value.sign = static_cast<std::int8_t>(sign < 0 ? -1 : 1);
    if (time.getFormat() == kMediaTimeSamples) {
        // The magnitude goes here and the sign in value.sign, so -48000 is sent as sign -1 and
        // 48000 samples. Storing the negative number as well would cancel the sign on reading.
        value.samples = static_cast<std::int64_t>(std::llround(std::fabs(time.getValue())));
    } else {
        for (std::size_t f = 0; f < 4; ++f)
            value.fields[f] = static_cast<std::uint16_t>(fields[f]);
    }
    packet.count = 1;
    return packet;
}

// Until endScrub, each sendTime goes out as a scrub update. The flag is set whether or not the
// packet could be sent, and the packet itself carries no values.
bool TransportTimeState::beginScrub() {
    scrubbing = true;
    TimePacket packet;
    packet.subkind = TimePacket::kScrubBegin;
    return sendPacket(packet);
}

// The flag is cleared first, so the next sendTime is a plain position again.
bool TransportTimeState::endScrub() {
    scrubbing = false;
    TimePacket packet;
    packet.subkind = TimePacket::kScrubEnd;
    return sendPacket(packet);
}

// Looked up for each send and not stored, so the answer follows the component tree as it is at
// that moment.
ClientRootComponent* TransportTimeState::findClientRoot() const {
    if (!transport) return nullptr;
    return unknown_cast<ClientRootComponent>(transport->getRoot());
}

bool TransportTimeState::sendPacket(TimePacket& packet) {
    ClientRootComponent* root = findClientRoot();
    if (!root) return false;
    // The bytes live only for this call and are passed without a length; the record states its own
    // size in the word at offset 4.
    std::vector<std::uint8_t> bytes = packet.write();
    // The connection writes its own ids into the header.
    return root->sendPacket(bytes.data());
}

// Null attributes leave the context as it is but still signal the change. The stored cursor and
// loop numbers are not recomputed; the new context counts from the next conversion on.
void TransportTimeState::applyTimeContext(IAttributes* attributes) {
    TZ_ASSERT_MAIN_THREAD();
    if (attributes) context->importTimeContext(attributes);
    Message changed{MutableCString(MessageID::kChanged)};
    context->signal(changed);
}

// A missing parameter counts as loop off.
bool TransportTimeState::isLoopEnabled() const { return loopParam && loopParam->getValue().asDouble() != 0; }

// The parameters' own values are not copied here: observers get a signal and ask again, as with
// isLoopEnabled. Loop switching and new loop times share the "loopChanged" message.
void TransportTimeState::notify(ISubject* subject, IMessage& message) {
    if (!(message.getID() == MessageID::kChanged)) return;
    if (loopParam && isSameObject(subject, loopParam.get()))
        signalMessage("loopChanged");
    else if (startParam && isSameObject(subject, startParam.get()))
        signalMessage("stateChanged");
}

// ---- SongTimeSource --------------------------------------------------------------------------------------

SongTimeSource::SongTimeSource(TransportTimeState& state, DAWDataModel& model)
    : timeState(&state), dataModel(&model) {
    // The retained time state is sure to exist still when the destructor unregisters.
    tz::addObserver(timeState->asUnknown(), this);
}

SongTimeSource::~SongTimeSource() { tz::removeObserver(timeState->asUnknown(), this); }

IEventRegionContainer* SongTimeSource::getLyricRegions() const { return lyricsRegions.get(); }

MediaTimeContext& SongTimeSource::getTimeContext() const { return timeState->getContext(); }

const MediaTime& SongTimeSource::getPosition() const { return timeState->getCursor(); }

// False when no client root takes the packet. getPosition keeps its old answer until the host
// reports a new position.
bool SongTimeSource::locate(const MediaTime& time) { return timeState->sendTime(time); }

bool SongTimeSource::isLoopActive() const { return timeState->isLoopEnabled(); }

const MediaTime& SongTimeSource::getLoopStart() const { return timeState->getLoopStart(); }

const MediaTime& SongTimeSource::getLoopEnd() const { return timeState->getLoopEnd(); }

namespace {

/** side's value set from seconds, converted through side's own context (unchanged without one in another
    format). */
void setFromSeconds(MediaTime& side, double seconds) {
    // Seconds need no conversion, so this case works without a context.
    if (side.getFormat() == kMediaTimeSeconds)
        side.setValue(seconds);
    else if (side.getContext())
        side.setValue(side.getContext()->convert(kMediaTimeSeconds, side.getFormat(), seconds));
}

} // namespace

void SongTimeSource::getDisplayRange(MediaTimeRange& range, const MediaTime& time) const {
    const DAWDataModel* model = dataModel.get();
    if (model && !model->setList.isEmpty()) {
        const TimeEntryList& setList = model->setList;
        const double seconds = time.getValueAs(kMediaTimeSeconds);
        // The fallback for a time at or past every end.
        const TimeEntry* found = &setList.at(setList.count() - 1);
        // The first match in list order wins, and the end is exclusive. With entries ending at 180
        // and 400, time 180 picks the second, 500 the last. A time in a gap picks the entry after
        // it, provided the list is in time order.
        for (const TimeEntry& entry : setList.all())
            if (entry.end > seconds) {
                found = &entry;
                break;
            }
        setFromSeconds(range.start, found->start);
        setFromSeconds(range.end, found->end);
        return;
    }
    // With neither a set list nor a context there is nothing to measure by, and range stays as the
    // caller passed it.
    if (!time.getContext()) return;
    MediaTimeRange zone;
    MediaTimeRange::constructAtSegment(zone, time);
    // Passed on in seconds, so each side of range keeps the format and context its caller gave it.
    setFromSeconds(range.start, zone.start.getValueAs(kMediaTimeSeconds));
    setFromSeconds(range.end, zone.end.getValueAs(kMediaTimeSeconds));
}

void SongTimeSource::setLyricsRegions(DAWLyricsregionList* list) {
    // Stored before the message is posted, so an observer that calls getLyricsRegions on receiving
    // it does not meet the old list.
    lyricsRegions.assign(list);
    Variant argument;
    argument.setObjectShared(list);
    // Allocated, unlike the messages signalled directly, because a deferred one must outlast this
    // call.
    deferSignal(new Message(MutableCString("LyricsChanged"), argument));
}

// "loopChanged" is not relayed; views read the loop through isLoopActive, getLoopStart and
// getLoopEnd.
void SongTimeSource::notify(ISubject* subject, IMessage& message) {
    if (!isSameObject(subject, timeState->asUnknown())) return;
    if (message.getID() == "cursorChanged") {
        // Converted to seconds here, so receivers need not know the cursor's format.
        Message relay{MutableCString("transportTimeChanged"),
                      Variant(timeState->getCursor().getValueAs(kMediaTimeSeconds))};
        signal(relay);
    } else if (message.getID() == "stateChanged") {
        Message relay{MutableCString("transportStateChanged")};
        signal(relay);
    }
}

} // namespace tz
