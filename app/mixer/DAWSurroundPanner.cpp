// DAWSurroundPanner: channel positions, format text, the ISurroundPanner face and the editor's views.
#include "app/mixer/DAWSurroundPanner.h"

#include "app/mixer/DAWAudioPanner.h"
#include "audio/displays/formats/MediaFormatters.h"
#include "audio/displays/panners/SurroundElevationDisplay.h"
#include "audio/displays/panners/SurroundPanChannelDetailsIcon.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "audio/displays/speakers/SpeakerLayouts.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tz {

DEFINE_CLASS(DAWSurroundPanner, ZadavuComponent, "DAWSurroundPanner");
DEFINE_CLASS(DAWSurroundPannerChannel, ZadavuComponent, "DAWSurroundPannerChannel");

namespace {

// Names both the attached list and the parameters in it; computeChannelPositions() finds the list
// again by this name.
constexpr const char* kChannelAzimuthList = "channelAzimuth";
constexpr std::uint32_t kCenterBit = 0x4;
constexpr std::uint32_t kLfeBit = 0x8;
// Style words of the views the editor forms name: the full views, and the micro view (small, passive).
constexpr std::uint32_t kDisplayStyle = 16;
constexpr std::uint32_t kMicroCustomStyle = 10;

/** A number read from a host value: non-finite reads 0. */
float finiteOr0(double value) {
    // The test follows the narrowing: a finite double too large for a float, such as 1e300,
    // becomes infinite here and reads 0 too.
    const auto single = static_cast<float>(value);
    return std::isfinite(single) ? single : 0.0f;
}

float signOf(float value) { return value > 0 ? 1.0f : (value < 0 ? -1.0f : 0.0f); }

// An unknown speaker or one without a title gives an empty string, which selectChannel() relies on
// to blank the name when nothing is selected.
String titleOf(const SpeakerInfo* info) {
    if (!info || !info->title) return String();
    return info->title->get();
}

// Gives the reference to the caller; returning view.get() would let the view be released as this
// function ends.
IView* detachedView(ObjectRef<IView> view) { return view.detach(); }

} // namespace

// ---- DAWSurroundPanner ---------------------------------------------------------------------------------

DAWSurroundPanner::DAWSurroundPanner(const String& name) : Implements(name) {
    ParamContainer& params = getParams();
    params.addString("focusSpeakerName", kFocusSpeakerNameTag);
    params.addString("formatInfo", kFormatInfoTag);
    // The list is filled to its full size up front, whatever the input format, because the format
    // can change later. One formatter serves all its entries, and a refused append ends the
    // filling.
    if (AttachedParamList* list = params.attachList(kChannelAzimuthList)) {
        auto formatter = makeRef<AngleFormatter>();
        for (std::int32_t i = 0; i < kMaxPositions; ++i) {
            auto parameter = makeRef<FloatParam>(MutableCString(kChannelAzimuthList));
            parameter->setMin(Variant(-180.0));
            parameter->setMax(Variant(180.0));
            parameter->setDefault(Variant(-180.0));
            parameter->setValue(Variant(-180.0), false);
            parameter->setFormatter(formatter.get());
            parameter->connect(this, 0);
            if (!list->append(parameter.get())) break;
        }
    }
}

// Only the selection is taken over. The computed positions are not, so the copy needs its own
// initialize() or format change to fill them.
DAWSurroundPanner::DAWSurroundPanner(const DAWSurroundPanner& other)
    : Implements(other), selectedChannel(other.selectedChannel) {}

DAWSurroundPanner::~DAWSurroundPanner() = default;

Object* DAWSurroundPanner::clone() const { return new DAWSurroundPanner(*this); }

tresult DAWSurroundPanner::queryInterface(const UID& iid, void** out) {
    // A second id for the same interface. The reference is taken before the pointer goes out, as
    // the caller will release it.
    if (out && iid == ISurroundPanner::kOtherIID) {
        retain();
        *out = static_cast<ISurroundPanner*>(this);
        return kResultOk;
    }
    return Implements::queryInterface(iid, out);
}

tresult DAWSurroundPanner::initialize(IUnknown* context) {
    ParamContainer& params = getParams();
    for (std::int32_t i = 0; i < params.parameterCount(); ++i)
        if (IParameter* parameter = params.parameterAt(i))
            parameter->setFlag(IParameter::kNotifyController, true);
    auto formatter = makeRef<AngleFormatter>();
    for (std::int32_t tag : {kAzimuthTag, kAltitudeTag, kBalanceAzimuthTag})
        if (IParameter* parameter = findParameterByTag(tag)) parameter->setFormatter(formatter.get());
    // Needs the parent panner for the speaker masks; without one both masks are 0 and there are no
    // channels to place.
    computeChannelPositions();
    updateFormatInfo();
    return ZadavuComponent::initialize(context);
}

DAWAudioPanner* DAWSurroundPanner::parentPanner() const {
    IObjectNode* parent = getParent();
    return parent ? DAWAudioPanner::castFrom(parent) : nullptr;
}

std::uint32_t DAWSurroundPanner::getInputMask() const {
    const DAWAudioPanner* panner = parentPanner();
    return panner ? panner->getInputMask() : 0;
}

std::uint32_t DAWSurroundPanner::getOutputMask() const {
    const DAWAudioPanner* panner = parentPanner();
    return panner ? panner->getOutputMask() : 0;
}

// The fallback stands in for a missing parameter only. A NaN spread therefore reads 0, while a
// missing one reads 1.
float DAWSurroundPanner::readFloat(std::int32_t tag, float fallback) const {
    const IParameter* parameter = findParameterByTag(tag);
    return parameter ? finiteOr0(parameter->getValue().asDouble()) : fallback;
}

void DAWSurroundPanner::writeFloat(std::int32_t tag, float value) {
    if (IParameter* parameter = findParameterByTag(tag))
        parameter->setValue(Variant(static_cast<double>(value)), true);
}

// Places each input channel as a listener would see it, in radians, from azimuth, altitude and
// spread. It first finds the range of angles the output speakers cover, then offsets each channel
// from the pan direction by its own angle scaled by the spread, and limits the result to that
// range. The results go to positions, which the display getters read, and in degrees to the
// attached parameter list.
void DAWSurroundPanner::computeChannelPositions() {
    const std::uint32_t inputMask = getInputMask(), outputMask = getOutputMask();
    const float az = getAzimuth(), alt = getAltitude(), spread = getSpread();
    // 1. The extent of the output.
    float minAz = 0, maxAz = 0, minEl = kPi, maxEl = 0;
    // minEl starts at π so that the first speaker with angles lowers it. The azimuth limits start
    // at 0, so the range includes the front even if no speaker stands there.
    const std::int32_t outputs = tz::countSpeakers(outputMask);
    for (std::int32_t i = 0; i < outputs; ++i) {
        float a = 0, e = 0;
        if (!getSpeakerAngles(outputMask, speakerBitAtIndex(outputMask, i), a, e)) continue;
        minAz = std::min(minAz, a);
        maxAz = std::max(maxAz, a);
        minEl = std::min(minEl, e);
        maxEl = std::max(maxEl, e);
    }
    float azLow = minAz, azHigh = maxAz;
    if (outputs >= 1) {
        // A speaker at or beyond 90° to one side opens that side to the rear. With speakers at
        // -110° and 110° the range becomes -180° to 180°; with three at -30°, 0° and 30° it stays
        // -30° to 30°. A speaker exactly at π also opens the low side, as both signs mean straight
        // behind.
        azLow = (minAz <= -kHalfPi || maxAz == kPi) ? -kPi : minAz;
        azHigh = maxAz >= kHalfPi ? kPi : maxAz;
        if (maxEl > 0) maxEl = kHalfPi;
    }
    // Replaces the range found above for mono, stereo and an empty output: a pair at -30° and 30°
    // can still be panned from -90° to 90°.
    if (outputs <= 2) {
        azLow = -kHalfPi;
        azHigh = kHalfPi;
    }
    const float elCeil = maxEl > 0 ? kHalfPi : 0;
    // 2. The reference width: the input's left speaker, placed as the output places it.
    float refL = 0, unused = 0;
    // refL stays 0 when the input has no left speaker or that speaker sits at the front. It
    // matters only for a spread beyond 1, where it sets how much angle is left up to 90°.
    if ((inputMask & 0x1) && getSpeakerAngles(inputMask, 0x1, refL, unused) && refL != 0) {
        float outL = 0;
        if ((outputMask & 0x1) && getSpeakerAngles(outputMask, 0x1, outL, unused)) refL = outL;
    } else {
        refL = 0;
    }
    // 3. Each input channel.
    const std::int32_t n = std::min(tz::countSpeakers(inputMask), kMaxPositions);
    // Size and sign are used apart: the size widens the channels, and a negative sign swaps their
    // sides.
    const float spreadSize = std::fabs(spread);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t bit = speakerBitAtIndex(inputMask, i);
        float inAz = 0, inEl = 0;
        if (!getSpeakerAngles(inputMask, bit, inAz, inEl)) inAz = inEl = 0;
        // A single-channel input has nothing to spread, so it sits at the pan position itself,
        // without its own angles.
        const float el = alt + (n > 1 ? spreadSize * inEl : 0);
        float a;
        // A channel straight behind has no side to spread to. It goes opposite the pan direction
        // if the output reaches behind the listener, and otherwise falls in with the pan
        // direction.
        if (inAz == kPi) {
            a = azLow < -kHalfPi ? az + kPi : az;
        } else {
            a = az;
            if (n > 1) {
                float chAz = inAz, outEl = 0;
                // A channel the output also has takes the output's angle, so at spread 1 and
                // azimuth 0 it lands on its own speaker. One the output lacks keeps its input
                // angle.
                if (inAz != 0 && (outputMask & bit)) getSpeakerAngles(outputMask, bit, chAz, outEl);
                const float s = signOf(spread);
                // Up to 1 the spread scales the channel's angle; beyond 1 it adds a share of what
                // is left between the reference and 90°. For a channel and a reference both at
                // 30°, with azimuth 0: spread 0.5 gives 15°, 1 gives 30°, 1.5 gives 30 + 60 × 0.5
                // = 60°, and 2 gives 90°.
                a += s * chAz * std::min(spreadSize, 1.0f);
                if (spreadSize > 1) a += (kHalfPi - std::fabs(refL)) * signOf(inAz) * (spreadSize - 1) * s;
            }
        }
        // No channel may move more than half a turn from the pan direction, or it would come round
        // on the other side. At azimuth 0, a channel at 150° with a 30° reference and spread 2
        // reaches 210° and is held at 180°.
        a = wrapAngle(std::clamp(a, az - kPi, az + kPi));
        ChannelPosition& entry = positions[static_cast<std::size_t>(i)];
        entry.bit = bit;
        // Upper bound last: an output without speakers has minEl above elCeil.
        entry.azimuth = std::min(std::max(a, azLow), azHigh);
        entry.elevation = std::min(std::max(el, minEl), elCeil);
    }
    // 4. and 5.
    positionCount = n;
    // The list is searched by name on each run, and the angles are converted by 180/π, so π/2 is
    // stored as 90. Without the list the positions still serve the display getters.
    const AttachedParamList* list = nullptr;
    for (std::int32_t i = 0; i < getParams().countAttachedLists(); ++i)
        if (AttachedParamList* candidate = getParams().getAttachedList(i))
            if (candidate->getName() == kChannelAzimuthList) list = candidate;
    for (std::int32_t i = 0; list && i < positionCount; ++i)
        if (IParameter* parameter = list->at(i))
            parameter->setValue(Variant(static_cast<double>(positions[static_cast<std::size_t>(i)].azimuth) *
                                        57.2957763671875),
                                false);
}

// Depends on the masks alone, so it runs at initialization and on a format change, not on
// parameter edits.
void DAWSurroundPanner::updateFormatInfo() {
    String text = getSpeakerFormatTitle(getInputMask());
    text.append(String::fromUTF8(" \xE2\x9E\x94 ")); // U+2794
    text.append(getSpeakerFormatTitle(getOutputMask()));
    if (IParameter* info = findParameterByTag(kFormatInfoTag)) info->fromString(text, false);
}

void DAWSurroundPanner::notify(ISubject* subject, IMessage& message) {
    // A new format changes the masks, so everything derived from them is rebuilt before anyone is
    // told. The properties listed below are computed on request in getProperty(), so their readers
    // learn of a change only through these signals.
    if (message.getID() == "speakerFormatChanged") {
        computeChannelPositions();
        updateFormatInfo();
        deferSignal(makeRef<Message>("displayParamsChanged").detach());
        for (const char* property :
             {"useAltitude", "hasCenterSpeaker", "canSendLfe", "hasOutputLfe", "isMultiChannel"})
            signalPropertyChanged(property);
        return;
    }
    if (message.getID() != MessageID::kChanged) return;
    auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    // Compares identity, not just the tag: a parameter connected to this object but not found
    // under its own tag, or one that merely shares a tag, is ignored.
    if (!parameter || findParameterByTag(parameter->getTag()) != parameter.get()) return;
    const std::int32_t tag = parameter->getTag();
    // These are the parameters computeChannelPositions() reads. The rest, such as size or balance,
    // only need the displays to redraw. The positions come first because displays answering the
    // signal read them through the getters.
    if (tag == kAzimuthTag || tag == kAltitudeTag || tag == kSpreadTag) computeChannelPositions();
    auto changed = makeRef<Message>("displayParamsChanged");
    signal(*changed);
}

bool DAWSurroundPanner::getProperty(Variant& value, const char* name) const {
    if (!name) return ZadavuComponent::getProperty(value, name);
    const std::uint32_t outputMask = getOutputMask(), inputMask = getInputMask();
    if (std::strcmp(name, "selectedChannel") == 0) {
        value = Variant(selectedChannel);
        return true;
    }
    if (std::strcmp(name, "useAltitude") == 0) {
        // One output speaker above ear level is enough; speakers without known angles do not
        // count.
        bool raised = false;
        for (std::int32_t i = 0; i < tz::countSpeakers(outputMask); ++i) {
            float a = 0, e = 0;
            if (getSpeakerAngles(outputMask, speakerBitAtIndex(outputMask, i), a, e) && e > 0) raised = true;
        }
        value = Variant(raised);
        return true;
    }
    if (std::strcmp(name, "hasCenterSpeaker") == 0) {
        value = Variant((outputMask & kCenterBit) != 0);
        return true;
    }
    if (std::strcmp(name, "hasOutputLfe") == 0) {
        value = Variant((outputMask & kLfeBit) != 0);
        return true;
    }
    if (std::strcmp(name, "canSendLfe") == 0) {
        // A send makes sense only when the output has an LFE speaker and the input does not bring
        // its own LFE channel.
        value = Variant((outputMask & kLfeBit) != 0 && (inputMask & kLfeBit) == 0);
        return true;
    }
    if (std::strcmp(name, "isMultiChannel") == 0) {
        value = Variant(tz::countSpeakers(inputMask) > 1);
        return true;
    }
    return ZadavuComponent::getProperty(value, name);
}

// The forms "editor" and "micro" come from the theme, with this object as their controller; the
// other names build single displays that work through the ISurroundPanner face. Unlike a null
// name, an unknown one is not passed to the base but answers null.
IView* DAWSurroundPanner::makeView(const char* name, const Variant& data, const Rect& bounds) {
    if (!name) return ZadavuComponent::makeView(name, data, bounds);
    auto* face = static_cast<ISurroundPanner*>(this);
    if (std::strcmp(name, "editor") == 0 || std::strcmp(name, "micro") == 0) {
        auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
        if (!theme) return nullptr;
        const bool micro = std::strcmp(name, "micro") == 0;
        IView* view = theme->createView(
            micro ? "DAWClient/SurroundPan.Micro" : "DAWClient/SurroundPan.Editor", asUnknown());
        // Only the micro form is resized, and only for non-empty bounds; the editor keeps the size
        // its form gives it.
        if (view && micro && !bounds.isEmpty()) view->setSize(bounds, 0);
        return view;
    }
    if (std::strcmp(name, "PanView") == 0)
        return detachedView(UserControl::make<SurroundPanDisplay>(bounds, face, kDisplayStyle, 0u));
    if (std::strcmp(name, "PanViewMicro") == 0)
        return detachedView(
            UserControl::make<SurroundPanDisplay>(bounds, face, kDisplayStyle, kMicroCustomStyle));
    if (std::strcmp(name, "ElevationView") == 0)
        return detachedView(UserControl::make<SurroundElevationDisplay>(bounds, face, kDisplayStyle, 0u));
    // Receives the channel selected at this moment and takes no bounds.
    if (std::strcmp(name, "ChannelDetailsIcon") == 0)
        return detachedView(UserControl::make<SurroundPanChannelDetailsIcon>(face, selectedChannel));
    return nullptr;
}

// ISurroundPanner

std::int32_t DAWSurroundPanner::countInputChannels() { return tz::countSpeakers(getInputMask()); }
std::int32_t DAWSurroundPanner::countSpeakers() { return tz::countSpeakers(getOutputMask()); }

// In radians. An unknown speaker also answers 0, the same as one straight ahead, so callers should
// stay below countSpeakers().
float DAWSurroundPanner::getSpeakerAzimuth(std::int32_t speaker) {
    const std::uint32_t mask = getOutputMask();
    float a = 0, e = 0;
    if (mask == 0 || !getSpeakerAngles(mask, speakerBitAtIndex(mask, speaker), a, e)) return 0;
    return a;
}

float DAWSurroundPanner::getSpeakerElevation(std::int32_t speaker) {
    const std::uint32_t mask = getOutputMask();
    float a = 0, e = 0;
    if (mask == 0 || !getSpeakerAngles(mask, speakerBitAtIndex(mask, speaker), a, e)) return 0;
    return e;
}

// The LFE speaker has no direction to pan to and is reported as disabled. The center follows its
// parameter and counts as enabled when that is missing; other speakers are enabled.
bool DAWSurroundPanner::isSpeakerEnabled(std::int32_t speaker) {
    const std::uint32_t mask = getOutputMask();
    if (speaker == findSpeakerIndex(mask, kLfeBit)) return false;
    if (speaker == findSpeakerIndex(mask, kCenterBit)) {
        const IParameter* disable = findParameterByTag(kDisableCenterTag);
        return !(disable && disable->getValue().asDouble() != 0);
    }
    return true;
}

String DAWSurroundPanner::getSpeakerTitle(std::int32_t speaker) {
    const std::uint32_t mask = getOutputMask();
    return titleOf(findSpeaker(mask, speakerBitAtIndex(mask, speaker)));
}

String DAWSurroundPanner::getChannelLabel(std::int32_t channel) {
    const std::uint32_t mask = getInputMask();
    const SpeakerInfo* info = findSpeaker(mask, speakerBitAtIndex(mask, channel));
    return String(info && info->label ? info->label : "");
}

String DAWSurroundPanner::getChannelTitle(std::int32_t channel) {
    const std::uint32_t mask = getInputMask();
    return titleOf(findSpeaker(mask, speakerBitAtIndex(mask, channel)));
}

// Reads the position from the last computeChannelPositions() run, not the parameters. Indexes
// outside 0 to positionCount - 1 answer 0.
float DAWSurroundPanner::getChannelAzimuth(std::int32_t channel) {
    return channel >= 0 && channel < positionCount ? positions[static_cast<std::size_t>(channel)].azimuth : 0;
}

float DAWSurroundPanner::getChannelElevation(std::int32_t channel) {
    return channel >= 0 && channel < positionCount ? positions[static_cast<std::size_t>(channel)].elevation
                                                   : 0;
}

// A negative channel means no selection: the bit is then 0, no speaker is looked up by index, and
// the name parameter becomes empty. The property is signalled even when the same channel is
// selected again.
void DAWSurroundPanner::selectChannel(std::int32_t channel) {
    selectedChannel = channel;
    signalPropertyChanged("selectedChannel");
    const std::uint32_t mask = getInputMask();
    const std::uint32_t bit = channel < 0 ? 0 : speakerBitAtIndex(mask, channel);
    if (IParameter* name = findParameterByTag(kFocusSpeakerNameTag))
        name->fromString(titleOf(findSpeaker(mask, bit)), true);
}

bool DAWSurroundPanner::isSnapEnabled() { return readFloat(kSnapTag, 0) != 0; }
void DAWSurroundPanner::setSnapEnabled(bool state) { writeFloat(kSnapTag, state ? 1.0f : 0.0f); }

std::int32_t DAWSurroundPanner::getEditMode() {
    const IParameter* mode = findParameterByTag(kEditModeTag);
    return mode ? mode->getValue().asInt() : 0;
}

void DAWSurroundPanner::setEditMode(std::int32_t mode) {
    if (IParameter* parameter = findParameterByTag(kEditModeTag)) parameter->setValue(Variant(mode), true);
}

bool DAWSurroundPanner::isSizeLocked() { return readFloat(kSizeLockTag, 0) != 0; }
void DAWSurroundPanner::setSizeLocked(bool state) { writeFloat(kSizeLockTag, state ? 1.0f : 0.0f); }

// Fills in the parameters the current edit mode works on and returns how many. The caller's array
// needs room for four; in other modes it is left untouched, so only the returned count may be
// read.
std::int32_t DAWSurroundPanner::editModeTags(std::int32_t* tags) const {
    const IParameter* mode = findParameterByTag(kEditModeTag);
    switch (mode ? mode->getValue().asInt() : 0) {
    case kPanMode:
        tags[0] = kAzimuthTag;
        tags[1] = kAltitudeTag;
        tags[2] = kSizeTag;
        tags[3] = kSpreadTag;
        return 4;
    case kBalanceMode:
        tags[0] = kBalanceAzimuthTag;
        tags[1] = kBalanceAmountTag;
        return 2;
    default:
        return 0;
    }
}

// The tags are worked out afresh on each call, so the edit mode must be the same at the begin and
// the end of an edit for the calls to pair up.
void DAWSurroundPanner::setEditing(bool begin) {
    std::int32_t tags[4];
    const std::int32_t count = editModeTags(tags);
    for (std::int32_t i = 0; i < count; ++i)
        if (IParameter* parameter = findParameterByTag(tags[i]))
            begin ? parameter->beginEdit() : parameter->endEdit();
}

void DAWSurroundPanner::resetToDefaults() {
    std::int32_t tags[4];
    const std::int32_t count = editModeTags(tags);
    // The new values are set between beginEdit and endEdit, so the reset is framed like one
    // gesture. Only the current mode's parameters are reset: a reset in balance mode leaves the
    // pan values alone.
    setEditing(true);
    for (std::int32_t i = 0; i < count; ++i)
        if (IParameter* parameter = findParameterByTag(tags[i]))
            parameter->setValue(parameter->getDefault(), true);
    setEditing(false);
}

// The angle parameters hold degrees while the interface speaks radians: a stored 90 is returned as
// about 1.571, and the setter converts back. Azimuths are wrapped before storing.
float DAWSurroundPanner::getAzimuth() { return readFloat(kAzimuthTag, 0) * kDegreesToRadians; }
void DAWSurroundPanner::setAzimuth(float azimuth) {
    writeFloat(kAzimuthTag, wrapAngle(azimuth) * kRadiansToDegrees);
}
float DAWSurroundPanner::getAltitude() { return readFloat(kAltitudeTag, 0) * kDegreesToRadians; }
void DAWSurroundPanner::setAltitude(float altitude) {
    // A non-finite value is dropped and the parameter keeps what it had; the setters for spread,
    // size and balance amount do the same.
    if (std::isfinite(altitude)) writeFloat(kAltitudeTag, altitude * kRadiansToDegrees);
}
// Without the parameter the spread reads 1, which leaves the channels at their own angles.
float DAWSurroundPanner::getSpread() { return readFloat(kSpreadTag, 1); }
void DAWSurroundPanner::setSpread(float spread) {
    if (std::isfinite(spread)) writeFloat(kSpreadTag, spread);
}
float DAWSurroundPanner::getSize() { return readFloat(kSizeTag, 1); }
void DAWSurroundPanner::setSize(float size) {
    if (std::isfinite(size)) writeFloat(kSizeTag, size);
}
float DAWSurroundPanner::getBalanceAzimuth() { return readFloat(kBalanceAzimuthTag, 0) * kDegreesToRadians; }
void DAWSurroundPanner::setBalanceAzimuth(float azimuth) {
    writeFloat(kBalanceAzimuthTag, wrapAngle(azimuth) * kRadiansToDegrees);
}
float DAWSurroundPanner::getBalanceAmount() { return readFloat(kBalanceAmountTag, 0); }
void DAWSurroundPanner::setBalanceAmount(float amount) {
    if (std::isfinite(amount)) writeFloat(kBalanceAmountTag, amount);
}

DAWSurroundPannerChannel* DAWSurroundPanner::speakerChannel(std::int32_t speaker) const {
    if (speaker < 0) return nullptr;
    std::int32_t seen = 0;
    // The index counts only children of the channel type, so other children in between do not
    // shift it. The order of these children must therefore match the speaker order of the output
    // mask.
    for (std::int32_t i = 0; i < countChildren(); ++i)
        if (auto* channel = unknown_cast<DAWSurroundPannerChannel>(getChild(i)))
            if (seen++ == speaker) return channel;
    return nullptr;
}

void DAWSurroundPanner::setSpeakerMuted(std::int32_t speaker, bool muted) {
    if (DAWSurroundPannerChannel* channel = speakerChannel(speaker)) channel->setMuted(muted);
}

// A speaker without a channel child counts as open, and muting it has no effect.
bool DAWSurroundPanner::isSpeakerMuted(std::int32_t speaker) {
    const DAWSurroundPannerChannel* channel = speakerChannel(speaker);
    return channel && channel->isMuted();
}

// Works as a toggle. With four open speakers, soloing 1 mutes 0, 2 and 3 and returns true; a
// second call finds no other speaker open, opens them all and returns false.
bool DAWSurroundPanner::soloSpeaker(std::int32_t speaker) {
    const std::int32_t count = countSpeakers();
    bool otherOpen = false;
    for (std::int32_t j = 0; j < count; ++j)
        if (j != speaker && !isSpeakerMuted(j)) otherOpen = true;
    for (std::int32_t j = 0; j < count; ++j)
        setSpeakerMuted(j, otherOpen);
    // Must come after the loop, which has just muted this speaker along with the others.
    setSpeakerMuted(speaker, false);
    return otherOpen;
}

bool DAWSurroundPanner::hasChannelPartner(std::int32_t channel) {
    return isPairedSpeaker(speakerBitAtIndex(getInputMask(), channel));
}

// ---- DAWSurroundPannerChannel --------------------------------------------------------------------------

Object* DAWSurroundPannerChannel::clone() const { return new DAWSurroundPannerChannel(*this); }

tresult DAWSurroundPannerChannel::initialize(IUnknown* context) {
    ParamContainer& params = getParams();
    for (std::int32_t i = 0; i < params.parameterCount(); ++i)
        if (IParameter* parameter = params.parameterAt(i))
            parameter->setFlag(IParameter::kNotifyController, true);
    return ZadavuComponent::initialize(context);
}

void DAWSurroundPannerChannel::notify(ISubject* subject, IMessage& message) {
    if (message.getID() != MessageID::kChanged) return;
    auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    if (!parameter || findParameterByTag(parameter->getTag()) != parameter.get()) return;
    // The displays listen to the panner, not to its channels, so a mute change is signalled in the
    // panner's name. Under another kind of parent nothing is sent.
    if (auto* panner = unknown_cast<DAWSurroundPanner>(getParent())) {
        auto changed = makeRef<Message>("displayParamsChanged");
        panner->signal(*changed);
    }
}

bool DAWSurroundPannerChannel::isMuted() const {
    const IParameter* mute = findParameterByTag(kSpeakerMuteTag);
    // A missing mute parameter reads as not muted, in line with isSpeakerMuted().
    return mute && mute->getValue().asDouble() != 0;
}

void DAWSurroundPannerChannel::setMuted(bool muted) {
    if (IParameter* mute = findParameterByTag(kSpeakerMuteTag)) mute->setValue(Variant(muted ? 1 : 0), true);
}

} // namespace tz
