// DAWDemoComponent: the demo host's tree, values, song lists, transport and meters.
#include "app/shell/demo/DAWDemoComponent.h"

#include "app/show/MusicInputComponent.h"
#include "app/show/TimeEntry.h"
#include "app/show/TimePacket.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "music/model/events/ItemCollection.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/model/time/MediaTimeFieldCodec.h"
#include "platform/system/core/Resources.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/protocol/MeterPacket.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/ServerComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace tz {

// Builds a component tree from a host model document, fills it with fixed demo values and then
// acts as a music host for remote clients. The tree is built either in the constructor or, when
// deferred, by buildNow on the first subscription; values and meter bindings follow the build
// because both look nodes up by name. Once initialize has started the server, onIdle is the
// engine: it moves the meters, sends them and advances the position. Parameter changes and
// incoming time packets alter the playing, winding and position state that onIdle reads. While
// playing, the position is derived from the clock through playOffset, so code that moves the
// position must renew that offset too.
DEFINE_CLASS(DAWDemoComponent, ServerRootComponent, "DAWDemoComponent");

namespace {

// Indexed from zero while channel names count from one, so ch1 takes the first entry.
constexpr std::uint32_t kChannelColors[DAWDemoComponent::kChannelCount] = {
    0xFF88816C, 0xFF8A7930, 0xFFA3913B, 0xFFCAB248, 0xFF2F5213, 0xFF4B831F, 0xFFA48169, 0xFFBC9071,
    0xFF768F71, 0xFF809829, 0xFF848F04, 0xFF817A04, 0xFF02591C, 0xFF048E2D, 0xFFA29E69, 0xFFBBB672};

/** Below this a level has no decibel value above the floor. */
constexpr double kSilentLevel = 6.309573e-8;
// Meets the threshold above without a step: 20 * log10(6.309573e-8) is -144. Levels below the
// threshold, zero and negative ones included, take this value and never reach the logarithm.
constexpr double kSilentDecibels = -144.0;

/** The host model "Corvane" is in: a model the program loaded already, else one loaded here and added to
    the registry, so the tree is built from the same document as the host client's. */
ComponentModel* findHostModel() {
    ComponentModelRegistry& registry = ComponentModelRegistry::instance();
    for (std::int32_t i = 0; i < registry.countModels(); ++i)
        if (ComponentModel* model = registry.getModel(i);
            model && model->getDocument().findTemplate("Corvane"))
            return model;
    // This reference ends with the function, so the returned raw pointer relies on the registry
    // keeping the model. Adding it also lets the loop above find it next time instead of loading
    // the document again. A failed load returns null and registers nothing.
    const ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
    if (!model->load(Url(String("resource:///corvane.xml")))) return nullptr;
    registry.add(*model);
    return model.get();
}

// Numbers count from one: 1 gives "ch1", the name under which the channel is looked up in the
// tree.
String channelName(std::int32_t number) { return String("ch").appendIntValue(number); }

// A null component or an unknown tag is silently ignored, so callers can pass the result of a
// lookup straight in, even when the tree was not built or lacks that node.
void setParam(Component* component, std::int32_t tag, const Variant& value) {
    if (!component) return;
    if (IParameter* parameter = component->findParameterByTag(tag)) parameter->setValue(value, false);
}

void setParamToDefault(Component* component, std::int32_t tag) {
    if (!component) return;
    if (IParameter* parameter = component->findParameterByTag(tag))
        parameter->setValue(parameter->getDefault(), false);
}

// Null when the child is not a ServerComponent. The parent is dereferenced, so callers check it
// first.
ServerComponent* serverChild(const Component* parent, std::int32_t index) {
    return dynamic_cast<ServerComponent*>(parent->getChild(index));
}

/** Sets the flag on every child of group. */
void excludeChildren(const Component* group, bool state) {
    // Reaches direct children and leaves the group's own flag alone; grandchildren need a call on
    // their own parent.
    if (!group) return;
    for (std::int32_t i = 0; i < group->countChildren(); ++i)
        if (ServerComponent* child = serverChild(group, i)) child->setSyncExcluded(state);
}

/** The fields of a time in its own format, with the flags byte 1. */
TimeFieldValue fieldsOf(const MediaTime& time) {
    TimeFieldValue value;
    value.format = static_cast<std::uint8_t>(time.getFormat());
    std::int32_t fields[MediaTimeFieldCodec::kMaxFields] = {};
    std::int32_t sign = 1;
    MediaTimeFieldCodec::split(kFieldModeNormal, time, fields, sign);
    value.sign = 1;
    // A sample position is one 64-bit number, rounded to the nearest sample; the other formats
    // travel as four 16-bit fields, so anything split leaves in later fields is dropped.
    if (time.getFormat() == kMediaTimeSamples) {
        value.samples = static_cast<std::int64_t>(std::llround(time.getValue()));
    } else {
        for (std::size_t f = 0; f < 4; ++f)
            value.fields[f] = static_cast<std::uint16_t>(fields[f]);
    }
    return value;
}

TimeEntry makeEntry(const char* kind, std::uint32_t color, double start, double end, const char* name) {
    TimeEntry entry;
    // The cast reads the pointer as an array of five characters, so kind must be a literal of
    // exactly four characters plus its terminator. A shorter string would be read past its end.
    entry.kind = fourCC(*reinterpret_cast<const char(*)[5]>(kind));
    entry.color = color;
    entry.start = start;
    entry.end = end;
    entry.setName(name);
    return entry;
}

/** rand() without seeding: the same figures every run, as the C library's. */
DAWDemoComponent::RandomSource defaultRandom() {
    // The engine lives inside the closure, so each call to defaultRandom starts the sequence
    // afresh. Its output lies between 1 and 2147483646, which the mask leaves unchanged and which
    // fits a positive int32, so a remainder taken from it is not negative.
    return
        [engine = std::minstd_rand(1)]() mutable { return static_cast<std::int32_t>(engine() & 0x7FFFFFFF); };
}

} // namespace

// ---- construction ---------------------------------------------------------------------------------------

DAWDemoComponent::DAWDemoComponent()
    : ServerRootComponent(String()), timeContext(makeRef<MediaTimeContext>()),
      position(timeContext.get(), kMediaTimeSeconds, 0), random(defaultRandom()) {
    TZ_ASSERT_MAIN_THREAD();
    // The tree is built with class lookup off: its nodes are plain server components, whose idle step only
    // walks their children, so the idle pass skips them (some 28,000 nodes, about 4 ms of every pass).
    UniversalComponent::declareIdleFree<ServerComponent>();
    nextMeterTime = now() + kFirstMeterDelay;
    build();
}

// Leaves the tree empty and the meters unbound until buildNow runs. The idle declaration is
// repeated here because this may be the first constructor to run.
DAWDemoComponent::DAWDemoComponent(DeferredBuild)
    : ServerRootComponent(String()), timeContext(makeRef<MediaTimeContext>()),
      position(timeContext.get(), kMediaTimeSeconds, 0), random(defaultRandom()), buildDeferred(true) {
    TZ_ASSERT_MAIN_THREAD();
    UniversalComponent::declareIdleFree<ServerComponent>();
    nextMeterTime = now() + kFirstMeterDelay;
}

// Does nothing unless a build is pending. The flag is cleared before building, so a second or
// nested call returns at once. ServerComponent::initialize is called by name because this class's
// own initialize would start the server again.
void DAWDemoComponent::buildNow() {
    TZ_ASSERT_MAIN_THREAD();
    if (!buildDeferred) return;
    buildDeferred = false;
    build();
    // The root's own parameters and the new children, as initialize would have done with them there.
    if (initialized) ServerComponent::initialize(getContext());
}

// The tree has to exist before the base class deals with the subscription, since a deferred
// component has nothing to offer a client until then.
bool DAWDemoComponent::acceptSubscription(ServerClient& client) {
    buildNow();
    return ServerRootComponent::acceptSubscription(client);
}

// A copy of a component still waiting for its build stays deferred and builds on its own first
// subscription. The initialized flag and the received notes are left out: the copy has to go
// through initialize itself.
DAWDemoComponent::DAWDemoComponent(const DAWDemoComponent& other)
    : ServerRootComponent(other), timeContext(other.timeContext), position(other.position),
      nextMeterTime(other.nextMeterTime), playOffset(other.playOffset), windTime(other.windTime),
      winding(other.winding), playing(other.playing), meters(other.meters), random(other.random),
      built(other.built), buildDeferred(other.buildDeferred) {
    // The copied records point at the source's parameters: they follow this tree's.
    bindMeters();
}

DAWDemoComponent::~DAWDemoComponent() = default;

Object* DAWDemoComponent::clone() const { return new DAWDemoComponent(*this); }

// Without a model this returns early and the tree stays empty. If the template build itself fails,
// the two last steps still run; they tolerate missing nodes.
void DAWDemoComponent::build() {
    ComponentModel* model = findHostModel();
    if (!model) return;
    const ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(model);
    // Every node is a plain ServerComponent: the host client's classes have no business in a server.
    builder->setUseClassRegistry(false);
    // The hundreds of channels no client is shown are built when something first reaches them.
    builder->setDeferLoopContents(true);
    built = builder->buildFromTemplate(*this, "Corvane", &ServerComponent::typeInfo);
    builder->setUseClassRegistry(true);
    if (built) getClientTable().updateConditions();
    setDemoValues();
    bindMeters();
}

// Missing nodes are skipped throughout, because setParam and excludeChildren accept null. The
// second half first excludes whole groups from synchronising and then readmits selected channels,
// so those two steps cannot change places.
void DAWDemoComponent::setDemoValues() {
    Component* document = lookupComponent(String("document"));
    setParam(document, 0, Variant(std::int32_t{1}));
    setParam(document, 1, Variant("Demo Mode"));
    setParam(document, 2, Variant("song"));

    Component* transportComponent = transport();
    setParam(transportComponent, 12, Variant(120.0));
    setParam(transportComponent, 13, Variant(std::int32_t{4}));
    setParam(transportComponent, 14, Variant(std::int32_t{1}));
    setParam(transportComponent, kStop, Variant(std::int32_t{1}));

    Component* channels = lookupComponent(String("mixer/channel"));
    setParam(channels, 0, Variant(std::int32_t{kChannelCount}));
    for (std::int32_t n = 1; n <= kChannelCount; ++n) {
        Component* channel = channels ? channels->findChildComponent(channelName(n)) : nullptr;
        setParam(channel, 0, Variant("AudioTrack"));
        setParam(channel, 3, Variant(String("Ch ").appendIntValue(n)));
        setParam(channel, 4, Variant(n));
        // Widened to 64 bits so that the colour stays positive: 0xFF88816C is 4287136108, which an
        // int32 would turn negative.
        setParam(channel, 5, Variant(std::int64_t{kChannelColors[n - 1]}));
        setParamToDefault(channel, 10);
    }
    Component* mains = lookupComponent(String("mixer/main"));
    setParam(mains, 0, Variant(std::int32_t{1}));
    Component* mainChannel = lookupComponent(String("mixer/main/ch1"));
    setParam(mainChannel, 3, Variant("Main"));
    setParam(mainChannel, 4, Variant(std::int32_t{1}));
    setParamToDefault(mainChannel, 10);
    setParam(lookupComponent(String("mixer/focus")), 0, Variant("mixer/channel/ch1"));
    setParam(lookupComponent(String("options")), 0, Variant(std::int32_t{1}));

    // What a client synchronises: 16 channels and the main channel, without their inserts, sends and
    // the like; none of the input and sub channels.
    excludeChildren(lookupComponent(String("mixer/input")), true);
    excludeChildren(lookupComponent(String("mixer/sub")), true);
    excludeChildren(channels, true);
    // Collects the channels to readmit, at most the kChannelCount tracks and the main channel.
    // Channels missing from the tree are left out.
    std::vector<ServerComponent*> served;
    for (std::int32_t n = 1; n <= kChannelCount; ++n)
        if (auto* channel = dynamic_cast<ServerComponent*>(
                channels ? channels->findChildComponent(channelName(n)) : nullptr))
            served.push_back(channel);
    excludeChildren(mains, true);
    if (auto* main = dynamic_cast<ServerComponent*>(mainChannel)) served.push_back(main);
    // For a served channel the flag is cleared on the channel and set on its direct children, so
    // its own parameters synchronise while its sub-components do not. This must follow the group
    // exclusions, which set the flag on these same channels.
    for (ServerComponent* channel : served) {
        channel->setSyncExcluded(false);
        excludeChildren(channel, true);
    }
}

// Ties meter i to the level parameter of channel i + 1, or to null when that channel is missing.
// It has to run again whenever the tree is replaced or copied, as the records hold pointers into
// it.
void DAWDemoComponent::bindMeters() {
    Component* channels = lookupComponent(String("mixer/channel"));
    for (std::int32_t i = 0; i < kChannelCount; ++i) {
        Component* channel = channels ? channels->findChildComponent(channelName(i + 1)) : nullptr;
        meters[static_cast<std::size_t>(i)].setParameter(channel ? channel->findParameterByTag(kLevelTag)
                                                                 : nullptr);
    }
}

// Null while the tree is not built; setParam accepts that.
Component* DAWDemoComponent::transport() const {
    // Made once: every change of a parameter asks whether it is the transport's.
    static const String name("transport");
    return findChildComponent(name);
}

// An empty source brings back the default one from its first figure, so nextLevel can call random
// without checking it.
void DAWDemoComponent::setRandomSource(RandomSource source) {
    random = source ? std::move(source) : defaultRandom();
}

// ---- lifecycle ------------------------------------------------------------------------------------------

tresult DAWDemoComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    ServerRootComponent::initialize(context);
    // Tells buildNow that a tree built later has missed initialisation and must be given it there.
    initialized = true;
    TrunnelServiceRecord record;
    record.name = kServiceName;
    record.category = kServiceCategory;
    ServerConnection* connection = this;
    // A server that fails to start is not reported as an error: the component stays initialised,
    // but its idle client is not started, so meters and position do not move by themselves.
    if (getNetworkManager()->startServer(getServerIdAddress(), connection, &record, 1, 0) != kTrunnelOk)
        return kResultOk;
    getIdleClient().start(kIdlePeriod);
    return kResultOk;
}

tresult DAWDemoComponent::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    // Idle work stops before the server does, so no pass sends through a stopped server. The check
    // covers the case where initialize never started the idle client.
    if (getIdleClient().isRegistered()) getIdleClient().stop();
    ServerConnection* connection = this;
    getNetworkManager()->stopServer(connection);
    setServerId(0);
    initialized = false;
    return ServerRootComponent::terminate();
}

// ---- transport ------------------------------------------------------------------------------------------

void DAWDemoComponent::setPlaying(bool on) {
    TZ_ASSERT_MAIN_THREAD();
    Component* transportComponent = transport();
    setParam(transportComponent, kStart, Variant(std::int32_t{on ? 1 : 0}));
    setParam(transportComponent, kStop, Variant(std::int32_t{on ? 0 : 1}));
    if (on) {
        // The offset is position minus clock in milliseconds, and onIdle adds the clock back. At
        // 12.5 s with the clock at 100000 it is -87500; at clock 100250 the position becomes 12750
        // ms, or 12.75 s.
        playOffset = static_cast<std::int64_t>(positionSeconds() * 1000.0) - now();
    } else {
        setParam(transportComponent, kRecord, Variant(std::int32_t{0}));
    }
    playing = on;
}

double DAWDemoComponent::positionSeconds() const {
    return position.getFormat() == kMediaTimeSeconds ? position.getValue()
                                                     : position.getValueAs(kMediaTimeSeconds);
}

// The position keeps its own format, whatever it is, because onPacketTC takes just those incoming
// values whose format matches it.
void DAWDemoComponent::setPositionSeconds(double seconds) {
    if (position.getFormat() == kMediaTimeSeconds)
        position.setValue(seconds);
    else
        MediaTime::convertFrom(position, MediaTime(timeContext.get(), kMediaTimeSeconds, seconds));
}

// Moves the position by the time since the last call, in the direction held in winding. With no
// button down it merely stamps windTime, so idle time is not counted when a button goes down. For
// the same reason paramChanged calls it before changing winding: the time gone by belongs to the
// old direction.
void DAWDemoComponent::windTo(std::int64_t at) {
    const std::int64_t elapsed = at - windTime;
    windTime = at;
    if (winding == 0 || elapsed <= 0) return;
    const double seconds =
        std::max(0.0, positionSeconds() + winding * kWindSpeed * static_cast<double>(elapsed) * 0.001);
    // The position has been held at zero or above, so rewinding past the start stops there.
    setPositionSeconds(seconds);
    // Renews the play offset for the new position; otherwise playback would jump back to where it
    // would have been without winding.
    if (playing) playOffset = static_cast<std::int64_t>(seconds * 1000.0) - at;
    sendTimeContext();
}

// Sends the same moment twice in one packet, in seconds and in musical time, so a client can show
// either without converting. Each client gets its own copy, addressed through id2.
void DAWDemoComponent::sendTimeContext() {
    TZ_ASSERT_MAIN_THREAD();
    TimePacket packet;
    packet.count = 2;
    MediaTime seconds(timeContext.get(), kMediaTimeSeconds, position.getValueAs(kMediaTimeSeconds));
    MediaTime bars(timeContext.get(), kMediaTimeMusical, position.getValueAs(kMediaTimeMusical));
    packet.values[0] = fieldsOf(seconds);
    packet.values[1] = fieldsOf(bars);
    packet.id1 = getServerId();
    for (std::int32_t i = 0; i < getClientTable().countClients(); ++i) {
        const ServerClient* client = getClientTable().getClient(i);
        packet.id2 = client->clientId;
        const std::vector<std::uint8_t> bytes = packet.write();
        // The network library may hurry time records along on the local network, not across a wide one.
        getNetworkManager()->send(bytes.data(), client->wanConnection ? 0 : 1);
    }
}

// A client's packet can carry one moment in several formats. Values in another format than the
// position's are passed over, and if several match, the last one stands. All clients are then told
// the position, the sender included.
void DAWDemoComponent::onPacketTC(const void* packet, std::size_t length) {
    TZ_ASSERT_MAIN_THREAD();
    TimePacket record;
    if (!TimePacket::read(packet, length, record)) return;
    // A locate (a plain position) and a position while scrubbing move the transport, as on a host; the
    // scrub's begin and end and loop records carry no position to take.
    if (record.subkind != 0 && record.subkind != TimePacket::kScrubUpdate) return;
    for (std::size_t i = 0; i < record.count; ++i) {
        const TimeFieldValue& value = record.values[i];
        if (value.format != position.getFormat()) continue;
        const std::int32_t sign = value.sign < 0 ? -1 : 1;
        if (value.format == kMediaTimeSamples) {
            position.setValue(static_cast<double>(value.samples) * sign);
            continue;
        }
        // The packet has four fields and the codec expects more, so the rest are zero.
        std::int32_t fields[MediaTimeFieldCodec::kMaxFields] = {value.fields[0], value.fields[1],
                                                                value.fields[2], value.fields[3], 0};
        MediaTimeFieldCodec::compose(kFieldModeNormal, position, fields, sign);
    }
    sendTimeContext();
    // Renews the play offset; without it the next idle pass would put the position back on the old
    // course.
    if (playing) setPlaying(true);
}

// Keeps the last kKeptNotes note events as short text, oldest first, and ignores other kinds. A
// note-on for note 60 is stored as "NO 60".
void DAWDemoComponent::onPacketMI(const void* packet, std::size_t length) {
    TZ_ASSERT_MAIN_THREAD();
    MusicInputPacket record;
    if (!MusicInputPacket::read(packet, length, record)) return;
    const char* kind = record.subcode == MusicInputPacket::kNoteOn    ? "NO "
                       : record.subcode == MusicInputPacket::kNoteOff ? "NF "
                                                                      : nullptr;
    if (!kind) return;
    if (receivedNotes.size() == kKeptNotes) receivedNotes.erase(receivedNotes.begin());
    // The mask keeps the number between 0 and 127, so 188 would be stored as 60.
    receivedNotes.push_back(kind + std::to_string(record.note & 0x7F));
}

// Reacts to two things: the transport's buttons, told by tag, and a parameter named "selected" on
// another component. It returns true in all cases, also when there is nothing to do.
bool DAWDemoComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return true;
    auto* owner = dynamic_cast<Component*>(parameter->getController());
    if (!owner) return true;
    if (owner == transport()) {
        switch (parameter->getTag()) {
        case kStop:
            setPlaying(false);
            break;
        case kReturnToZero:
            // Return to zero works as a push button: its value is reset so that it can be pressed
            // again. The play offset is then renewed if playing, so that playback goes on from the
            // start.
            parameter->setValue(Variant(std::int32_t{0}), false);
            position.setValue(0);
            sendTimeContext();
            if (playing) setPlaying(true);
            break;
        case kStart:
        case kRecord:
            setPlaying(true);
            break;
        case kFastForward:
        case kRewind: {
            // Held, as on a host: the position moves while the button is down, and stays where it was let go.
            windTo(now());
            IParameter* forward = owner->findParameterByTag(kFastForward);
            IParameter* back = owner->findParameterByTag(kRewind);
            // Gives 1 for forward, -1 for back and 0 for neither. Both held together cancel out,
            // and releasing one of them lets the other take effect.
            winding = (forward && forward->getValue().asInt() != 0 ? 1 : 0) -
                      (back && back->getValue().asInt() != 0 ? 1 : 0);
            break;
        }
        default:
            break;
        }
        return true;
    }
    if (parameter->getName() == "selected") {
        // One selected component among its siblings (one channel at a time).
        auto* parent = dynamic_cast<Component*>(owner->getParentNode());
        // Without a parent there are no siblings to clear.
        if (!parent) return true;
        for (std::int32_t i = 0; i < parent->countChildren(); ++i) {
            auto* sibling = dynamic_cast<Component*>(parent->getChild(i));
            // A sibling nothing has reached is not built yet and unselected, as the model makes it: building
            // hundreds of channels to clear what is clear took the first selection a while.
            if (!sibling || sibling == owner || sibling->hasDeferredContents()) continue;
            if (IParameter* selected = sibling->findParameter("selected"))
                selected->setValue(Variant(std::int32_t{0}), false);
        }
    }
    return true;
}

// ---- meters ---------------------------------------------------------------------------------------------

float DAWDemoComponent::nextLevel(std::int32_t index, std::int64_t at) {
    const auto t = static_cast<float>(at);
    const auto i = static_cast<float>(index);
    return 0.375f + 0.001f * static_cast<float>(random() % 100) + 0.375f * std::sin(0.002f * t - i) +
           0.15f * std::sin(0.01f * t - i);
}

// Chooses how a meter goes to its new level: peak, silence, no real change, fall or rise, tested
// in that order. An inverted meter rests at 1 and peaks at 0, so each comparison is mirrored for
// it. A ramp that is off is left untouched.
void DAWDemoComponent::applyMeterTarget(ParamRamp& ramp, double level, std::int64_t at) {
    const std::int32_t state = ramp.getState();
    if (state == ParamRamp::kOff) return;
    const bool inverted = ramp.getDirection();
    const double current = getControlPosition(ramp.getParameter());
    // Speed of a full sweep in the given duration, signed towards the resting end: a duration of
    // 500 gives -0.002 per unit of time, or +0.002 when inverted.
    const double speed = (inverted ? 1.0 : -1.0) / ramp.getDuration();
    if (inverted ? level < ParamRamp::kLowerEnd : level > ParamRamp::kUpperEnd) {
        // A peak: straight to the end, then down after the delay.
        ramp.setState(ParamRamp::kStartUp);
        ramp.apply(at, inverted ? 0.0 : 1.0);
    } else if (inverted ? level > 0.95 : level < ParamRamp::kLowerEnd) {
        // An idle ramp takes the low level directly; one that is in motion falls gradually to its
        // resting end instead of dropping.
        if (state == ParamRamp::kIdle) {
            ramp.apply(at, level);
        } else {
            ramp.setState(ParamRamp::kRamping);
            ramp.setTarget(inverted ? 1.0 : 0.0);
            ramp.setRate(speed);
        }
    } else if (level == current || std::fabs(level - current) < ramp.getTolerance()) {
        // A change smaller than the tolerance is not worth a move. The time is still noted, so the
        // ramp's last time does not fall behind.
        ramp.setState(ParamRamp::kHeld);
        ramp.setLastTime(at);
    } else if (inverted ? level > current : level < current) {
        // Falling levels ramp down to the new one; rising ones jump.
        ramp.setState(ParamRamp::kRamping);
        ramp.setTarget(level);
        ramp.setRate(speed);
    } else {
        ramp.setState(ParamRamp::kStartDown);
        ramp.apply(at, level);
    }
    // The demo's records have no hold parameter (levelhold is not bound), so there is none to raise here.
}

// Computes meter levels first, then sends them, then moves the position. Levels and ramps advance
// even with no client connected; sending and position updates do not.
void DAWDemoComponent::onIdle() {
    TZ_ASSERT_MAIN_THREAD();
    // The clients' time-outs and the children's idle work.
    ServerRootComponent::onIdle();
    const std::int64_t at = now();
    for (std::int32_t i = 0; i < kChannelCount; ++i) {
        ParamRamp& ramp = meters[static_cast<std::size_t>(i)];
        // Channels come due in groups of four, 50 to 200 ms after nextMeterTime. With
        // nextMeterTime at 1000, channel index 0 is due from 1050 and index 15 from 1200. Only the
        // last index moves the time on, so the others take a new level on each pass until then.
        if (playing && at >= nextMeterTime + 50 * ((i % 4) + 1)) {
            double level = nextLevel(i, at);
            IParameter* parameter = ramp.getParameter();
            // In decibel mode the parameter is set in decibels and read back normalised, so the
            // ramp works on the parameter's own scale. A level of 0.5 becomes about -6.02 dB.
            if (ramp.getUserData() == kDecibelMode && parameter) {
                const double decibels = level < kSilentLevel ? kSilentDecibels : 20.0 * std::log10(level);
                parameter->setValue(Variant(decibels), false);
                level = parameter->getNormalized();
            }
            applyMeterTarget(ramp, level, at);
            if (i == kChannelCount - 1) nextMeterTime = at + 20;
        }
        // Runs on each pass, also when stopped, so a meter already falling finishes its fall after
        // playback ends.
        ramp.tick(at);
    }
    // Skipping the position here loses nothing during playback: it is computed from the clock, so
    // it is right again on the first pass with a client.
    if (getClientTable().countClients() == 0) return;
    sendMeters();
    // Winding goes before playing, since both would set the position; windTo renews the play
    // offset itself.
    if (winding != 0) {
        windTo(at);
    } else if (playing) {
        setPositionSeconds(static_cast<double>(at + playOffset) * 0.001);
        sendTimeContext();
    }
}

// Packs one byte per channel and sends the same packet to each client, with just the target
// changed.
void DAWDemoComponent::sendMeters() {
    MeterPacket packet;
    packet.code = PacketCode::kMeterB;
    packet.kind = MeterPacket::kLevels;
    packet.valueCount = kChannelCount;
    packet.addDescriptor({1, 0, kChannelCount});
    for (std::int32_t i = 0; i < kChannelCount; ++i) {
        const double value = getControlPosition(meters[static_cast<std::size_t>(i)].getParameter());
        // The ends are tested first because converting a value outside the byte's range would be
        // undefined. Between them the fraction is cut off: 0.5 gives 127.
        packet.area[static_cast<std::size_t>(i)] = value >= 1.0   ? 255
                                                   : value <= 0.0 ? 0
                                                                  : static_cast<std::uint8_t>(value * 255.0);
    }
    packet.senderId = getServerId();
    for (std::int32_t i = 0; i < getClientTable().countClients(); ++i) {
        packet.targetId = getClientTable().getClient(i)->clientId;
        const std::vector<std::uint8_t> bytes = packet.write();
        getSender().sendPacket(bytes.data());
    }
    afterSend();
}

// ---- song data ------------------------------------------------------------------------------------------

void DAWDemoComponent::sendSynchronize(ServerClient* client) {
    TZ_ASSERT_MAIN_THREAD();
    ServerRootComponent::sendSynchronize(client);
    if (!client) return;
    const std::int32_t clientId = client->clientId;

    TimePacket start;
    start.id1 = getServerId();
    start.id2 = clientId;
    start.count = 2;
    start.values[0].format = kMediaTimeSeconds;
    start.values[1].format = kMediaTimeMusical;
    // Musical fields count from one, so the song's start is 1, 1, 1, 0, while the seconds value
    // keeps its defaults. The current position is not sent here; a playing transport sends it on
    // the next idle pass.
    start.values[1].fields = {1, 1, 1, 0};
    const std::vector<std::uint8_t> bytes = start.write();
    getSender().sendPacket(bytes.data());
    afterSend();

    sendEventList(TimeListKind::kMarkers, makeMarkers(), clientId);
    sendEventList(TimeListKind::kArrangerSections, makeArrangerSections(), clientId);
    // If the lyrics resource is not found, text stays empty and an empty list is still sent, which
    // replaces whatever the client held.
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::string_view text;
    if (ZorvFindResource(kLyricsResource, data, size)) text = {reinterpret_cast<const char*>(data), size};
    sendEventList(TimeListKind::kLyrics, makeLyricEntries(text), clientId);
}

// The record points into body rather than owning it, so body must live until record.write has run.
void DAWDemoComponent::sendEventList(std::uint32_t listKind, const std::vector<TimeEntry>& entries,
                                     std::int32_t clientId) {
    const std::vector<std::uint8_t> body = EventDataBlock::write(listKind, entries);
    EventListRecord record;
    record.subkind = EventListRecord::kReplace;
    record.body = body.data();
    record.bodyLength = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> bytes = record.write();
    PacketHeader header;
    // The record is written without sender and target, so its header is read back from the bytes,
    // completed and written over the same place.
    PacketHeader::read(bytes.data(), bytes.size(), header);
    header.senderId = getServerId();
    header.targetId = clientId;
    header.write(bytes.data());
    getSender().sendPacket(bytes.data());
    afterSend();
}

// Markers are points, so start and end are equal.
std::vector<TimeEntry> DAWDemoComponent::makeMarkers() {
    return {makeEntry("MSta", 0, 0, 0, "Start"), makeEntry("Mark", 0, 120, 120, "#2"),
            makeEntry("Mark", 0, 240, 240, "#3"), makeEntry("MEnd", 0, 300, 300, "End")};
}

// The sections join without gaps, each starting where the one before ends, and the last stops at
// 280, before the end marker at 300.
std::vector<TimeEntry> DAWDemoComponent::makeArrangerSections() {
    return {makeEntry("Arng", 0xFF8A6B32, 0, 60, "Intro"), makeEntry("Arng", 0xFF88816C, 60, 180, "Verse"),
            makeEntry("Arng", 0xFF8A7930, 180, 220, "Chorus"),
            makeEntry("Arng", 0xFF2F5213, 220, 280, "Verse")};
}

// Splits at LF, CR or CRLF, strips leading blanks and tabs, and drops lines with nothing left.
// Trailing blanks stay. A text of two blanks, "a", CRLF, LF, tab, "b" gives "a" and "b".
std::vector<std::string> DAWDemoComponent::splitLyricLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The position may equal the size, for an empty text or one ending in a break; that round
    // finds nothing and leaves through the break below.
    while (at <= text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        std::size_t first = at;
        while (first < end && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        if (first < end) lines.emplace_back(text.substr(first, end - first));
        if (end >= text.size()) break;
        // CRLF counts as one break and is skipped whole. The length is checked before looking at
        // the next character, so a CR at the very end is not read past.
        at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// Goes through real lyrics events instead of filling entries directly, so that end times and line
// flags come from the event model.
std::vector<TimeEntry> DAWDemoComponent::makeLyricEntries(std::string_view text) {
    const ObjectRef<LyricsEventCollection> collection = makeRef<LyricsEventCollection>();
    collection->timeFormat = kMediaTimeSeconds;
    double start = 0;
    for (const std::string& line : splitLyricLines(text)) {
        // Handed to the collection as a raw pointer and not deleted here.
        auto* event = new LyricsEvent;
        event->setText(String::fromUTF8(line));
        event->setStart(start);
        collection->getEvents().addEvent(event);
        // Advances per kept line, so blank lines in the text leave no gap: the third line starts
        // at twice kLyricsSpacing.
        start += kLyricsSpacing;
    }
    std::vector<TimeEntry> entries;
    for (const Linkable* link = collection->getEvents().getFirst(); link; link = link->getNext()) {
        const auto* event = dynamic_cast<const LyricsEvent*>(link);
        if (!event) continue;
        TimeEntry entry;
        entry.kind = TimeListKind::kLyrics;
        // The entry has its own bits for line and paragraph breaks, 2 and 4, so the event's flags
        // are translated rather than copied.
        if (event->getFlags() & LyricsEvent::kNewLine) entry.flags |= 2u;
        if (event->getFlags() & LyricsEvent::kNewParagraph) entry.flags |= 4u;
        entry.start = event->getStart();
        entry.end = event->getEndTime();
        entry.setName(event->getRawText().toUTF8());
        entries.push_back(entry);
    }
    return entries;
}

} // namespace tz
