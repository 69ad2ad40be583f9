// DAWObjectPanner: handle positions from the host's parameters and back, and the object panner's views.
#include "app/mixer/DAWObjectPanner.h"

#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWChannel.h"
#include "audio/displays/formats/MediaFormatters.h"
#include "audio/displays/panners/SpatialObjectPanDisplay.h"
#include "audio/displays/speakers/SpeakerLayouts.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tz {

DEFINE_CLASS(DAWObjectPanner, ZadavuComponent, "DAWObjectPanner");

namespace {

constexpr float kPiF = 3.1415927f;
constexpr float kHalfPiF = 1.5707964f;
constexpr float kQuarterPi = 0.78539819f;
constexpr float kThreeHalvesPi = 4.712389f;
constexpr float kTwoPiF = 6.2831855f;
constexpr float kHalfDegreeInRadians = 0.008726647f; // π/360: half a spread in degrees, in radians
constexpr double kDegreesPerRadian = 57.2957763671875;
// Within this distance of the centre a handle keeps its radius at any angle; only the part beyond
// it is stretched or shrunk. It must stay below 0.5, the shortest distance to the edge, or the
// division in mapRadiusBetweenSquareEdges could reach zero.
constexpr float kInnerRadius = 0.4f;
// Style words of the views: the full views, and the micro view (small, passive).
constexpr std::uint32_t kObjectViewStyle = 16;
constexpr std::uint32_t kObjectMicroCustomStyle = 10;

// NaN and infinities become 0, because std::clamp would let a NaN through.
float clamp01(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

/** The distance from the unit square's centre to its edge along angle t. */
float edgeDistance(float t) {
    if (!std::isfinite(t)) t = 0;
    t = std::fmod(t, kHalfPiF); // whole quarter turns at once: a huge angle does not loop
    while (t > kHalfPiF)
        t -= kHalfPiF;
    // fmod keeps the sign, so a negative angle is moved up a quarter turn. The square looks the
    // same after each quarter turn, so the distance is unchanged: -30 degrees becomes 60.
    while (t < 0)
        t += kHalfPiF;
    // The larger of sine and cosine decides which side is hit. The result runs from 0.5 at 0
    // degrees to about 0.707 at 45 degrees, the corner.
    return 0.5f / (t > kQuarterPi ? std::sin(t) : std::cos(t));
}

} // namespace

DAWObjectPanner::DAWObjectPanner(const String& name) : Implements(name) {}

DAWObjectPanner::DAWObjectPanner(const DAWObjectPanner& other) : Implements(other) {}

DAWObjectPanner::~DAWObjectPanner() = default;

Object* DAWObjectPanner::clone() const { return new DAWObjectPanner(*this); }

tresult DAWObjectPanner::initialize(IUnknown* context) {
    ParamContainer& params = getParams();
    for (std::int32_t i = 0; i < params.parameterCount(); ++i)
        if (IParameter* parameter = params.parameterAt(i))
            parameter->setFlag(IParameter::kNotifyController, true);
    // The spread is held in degrees; getHandlePosition and setHandlePosition convert it to and
    // from radians.
    if (IParameter* spread = findParameterByTag(kSpreadTag)) {
        auto formatter = makeRef<AngleFormatter>();
        spread->setFormatter(formatter.get());
    }
    return ZadavuComponent::initialize(context);
}

// Turns a change of one of the panner's own parameters into "spatialObjectChanged", which carries
// no detail, so a listener has to read the positions again. Moving a channel handle writes three
// parameters and can therefore signal more than once.
void DAWObjectPanner::notify(ISubject* subject, IMessage& message) {
    if (message.getID() != MessageID::kChanged) return;
    auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    // The pointer comparison matters: another component's parameter may carry the same tag and
    // must not trigger the signal.
    if (!parameter || findParameterByTag(parameter->getTag()) != parameter.get()) return;
    auto changed = makeRef<Message>("spatialObjectChanged");
    signal(*changed);
}

IView* DAWObjectPanner::makeView(const char* name, const Variant& data, const Rect& bounds) {
    // strcmp needs a real string, so a null name goes to the base class before any comparison.
    if (!name) return ZadavuComponent::makeView(name, data, bounds);
    auto* face = static_cast<ISpatialObjectPanner*>(this);
    if (std::strcmp(name, "editor") == 0 || std::strcmp(name, "micro") == 0) {
        auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
        if (!theme) return nullptr;
        const bool micro = std::strcmp(name, "micro") == 0;
        IView* view = theme->createView(micro ? "DAWClient/ObjectPan.Micro" : "DAWClient/ObjectPan.Editor",
                                        asUnknown());
        // Only the micro view takes the caller's bounds, and only when they are not empty; the
        // editor keeps the size it was created with.
        if (view && micro && !bounds.isEmpty()) view->setSize(bounds, 0);
        return view;
    }
    // The displays receive this object as an ISpatialObjectPanner. detach gives up the local
    // reference, so the caller receives it with the returned view.
    if (std::strcmp(name, "PanViewXY") == 0)
        return UserControl::make<SpatialObjectPanDisplayXY>(bounds, face, kObjectViewStyle, 0u).detach();
    if (std::strcmp(name, "PanViewXZ") == 0)
        return UserControl::make<SpatialObjectPanDisplayXZ>(bounds, face, kObjectViewStyle, 0u).detach();
    if (std::strcmp(name, "PanViewXYMicro") == 0)
        return UserControl::make<SpatialObjectPanDisplayXYMicro>(bounds, face, kObjectViewStyle,
                                                                 kObjectMicroCustomStyle)
            .detach();
    return nullptr;
}

// Looked up on each call and never cached. Null is an expected answer: countChannels then reports
// one channel and getPannerColor fails.
DAWAudioPanner* DAWObjectPanner::parentPanner() const {
    IObjectNode* parent = getParent();
    return parent ? DAWAudioPanner::castFrom(parent) : nullptr;
}

// The fallback serves a missing parameter only. A value that is not finite reads as 0, even where
// the fallback is 1.
float DAWObjectPanner::readFloat(std::int32_t tag, float fallback) const {
    const IParameter* parameter = findParameterByTag(tag);
    if (!parameter) return fallback;
    const auto value = static_cast<float>(parameter->getValue().asDouble());
    return std::isfinite(value) ? value : 0.0f;
}

void DAWObjectPanner::writeFloat(std::int32_t tag, float value) {
    if (IParameter* parameter = findParameterByTag(tag))
        parameter->setValue(Variant(static_cast<double>(value)), true);
}

// Angle in radians, counter-clockwise from the positive x axis, between -π/2 and 3π/2. The zero
// test avoids dividing by zero and gives the exact centre the direction π/2, so an object there
// still has a defined front.
float DAWObjectPanner::direction(float dx, float dy) {
    float angle;
    if (dx == 0)
        angle = dy >= 0 ? kHalfPiF : kThreeHalvesPi;
    else
        angle = std::atan(dy / dx) + (dx < 0 ? kPiF : 0.0f);
    return std::isfinite(angle) ? angle : 0.0f;
}

// Carries a radius from one direction to another so that a point on the square's edge stays on the
// edge. From 0 to 45 degrees, 0.4 stays 0.4, 0.45 becomes about 0.554 and 0.5 becomes about 0.707,
// the corner.
float DAWObjectPanner::mapRadiusBetweenSquareEdges(float radius, float from, float to) {
    if (!std::isfinite(radius)) return 0;
    if (radius <= kInnerRadius) return radius;
    const float edgeTo = edgeDistance(to), edgeFrom = edgeDistance(from);
    return std::min(edgeTo, kInnerRadius + (radius - kInnerRadius) * (edgeTo - kInnerRadius) /
                                               (edgeFrom - kInnerRadius));
}

// ISpatialObjectPanner

std::int32_t DAWObjectPanner::countChannels() {
    const DAWAudioPanner* panner = parentPanner();
    const std::uint32_t mask = panner ? panner->getInputMask() : 0;
    return mask == 0 ? 1 : tz::countSpeakers(mask);
}

bool DAWObjectPanner::getHandlePosition(SpatialHandlePosition& position, std::int32_t handle) {
    position.radius = 0;
    const float x = readFloat(kXTag, 0.5f);
    switch (handle) {
    case kObjectTop:
        position.u = x;
        position.v = 1 - readFloat(kYTag, 1);
        // With two channels the size is reported on the left and right handles instead.
        if (countChannels() == 1) position.radius = readFloat(kSizeTag, 0);
        return true;
    case kObjectFront:
        position.u = x;
        position.v = (1 - readFloat(kZTag, 0)) * 0.5f;
        return true;
    case kLeftChannel:
    case kRightChannel: {
        if (countChannels() != 2) return false;
        const float dx = x - 0.5f, dy = readFloat(kYTag, 1) - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = direction(dx, dy);
        // Each channel sits half the spread to its side of the object's direction. With x 0.5, y 1
        // and spread 90, the direction is 90 degrees, the left handle lies at 135 and lands in the
        // corner u 0, v 0; the right one lands at u 1, v 0.
        const float half = readFloat(kSpreadTag, 90) * kHalfDegreeInRadians;
        const float b = handle == kLeftChannel ? a + half : a - half;
        const float mapped = mapRadiusBetweenSquareEdges(r, a, b);
        position.u = clamp01(mapped * std::cos(b) + 0.5f);
        position.v = 1 - clamp01(mapped * std::sin(b) + 0.5f);
        position.radius = readFloat(kSizeTag, 0);
        return true;
    }
    default:
        // Beyond the handles: answered, with nothing written but the radius (the displays start at 0).
        return handle > kRightChannel;
    }
}

bool DAWObjectPanner::setHandlePosition(std::int32_t handle, float u, float v) {
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    switch (handle) {
    case kObjectTop:
        writeFloat(kXTag, u);
        writeFloat(kYTag, 1 - v);
        break;
    case kObjectFront:
        writeFloat(kXTag, u);
        // Inverse of the front view's mapping: v 0 gives z 1, v 0.5 gives 0 and v 1 gives -1.
        writeFloat(kZTag, 1 - 2 * v);
        break;
    case kLeftChannel:
    case kRightChannel: {
        if (countChannels() != 2) break;
        const float du = u - 0.5f, dv = 0.5f - v;
        const float r = std::sqrt(du * du + dv * dv);
        const float p = direction(du, dv);
        // The object's direction is read before the first write below; reading it later would mix
        // the old position with the new one.
        float a = direction(readFloat(kXTag, 0.5f) - 0.5f, readFloat(kYTag, 1) - 0.5f);
        float spread = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Both directions lie in −π/2..3π/2, so a turn or two brings them within π.
            if (a <= p)
                while (p - a > kPiF)
                    a += kTwoPiF;
            else
                while (a - p > kPiF)
                    a -= kTwoPiF;
            // The dragged handle is half a spread away from the object, hence the factor 2. Left
            // handle at 135 degrees, object at 90: the spread is 90.
            spread = handle == kLeftChannel ? 2 * (p - a) : 2 * (a - p);
            if (spread >= -kPiF && spread <= kPiF) break;
            // A handle more than a quarter turn from the object would need a spread above 180
            // degrees. The object is flipped to the opposite side and the second pass measures
            // again: 135 degrees apart becomes 45, a spread of 90 in size.
            a += kPiF;
        }
        const float mapped = mapRadiusBetweenSquareEdges(r, p, a);
        writeFloat(kXTag, clamp01(mapped * std::cos(a) + 0.5f));
        writeFloat(kYTag, clamp01(mapped * std::sin(a) + 0.5f));
        writeFloat(kSpreadTag, static_cast<float>(spread * kDegreesPerRadian));
        break;
    }
    default:
        break;
    }
    return false;
}

// Must name the same parameters setHandlePosition writes for that handle, since setHandleEditing
// opens and closes edits by this list. The caller's array needs room for three tags.
std::int32_t DAWObjectPanner::handleTags(std::int32_t handle, std::int32_t* tags) {
    switch (handle) {
    case kObjectTop:
        tags[0] = kXTag;
        tags[1] = kYTag;
        return 2;
    case kObjectFront:
        tags[0] = kXTag;
        tags[1] = kZTag;
        return 2;
    case kLeftChannel:
    case kRightChannel:
        if (countChannels() != 2) return 0;
        tags[0] = kXTag;
        tags[1] = kYTag;
        tags[2] = kSpreadTag;
        return 3;
    default:
        return 0;
    }
}

// setHandlePosition opens no edits itself, so a drag is bracketed by a call with true before and
// one with false after.
bool DAWObjectPanner::setHandleEditing(std::int32_t handle, bool editing) {
    std::int32_t tags[3];
    const std::int32_t count = handleTags(handle, tags);
    if (count == 0) return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (IParameter* parameter = findParameterByTag(tags[i]))
            editing ? parameter->beginEdit() : parameter->endEdit();
    return true;
}

bool DAWObjectPanner::resetToDefaults() {
    const std::int32_t tags[] = {kXTag, kYTag, kZTag, kSpreadTag, kSizeTag};
    // Three separate passes keep all edits open until the last value is set; a single loop would
    // end the edit of x before y had changed.
    for (const std::int32_t tag : tags)
        if (IParameter* parameter = findParameterByTag(tag)) parameter->beginEdit();
    for (const std::int32_t tag : tags)
        if (IParameter* parameter = findParameterByTag(tag))
            parameter->setValue(parameter->getDefault(), true);
    for (const std::int32_t tag : tags)
        if (IParameter* parameter = findParameterByTag(tag)) parameter->endEdit();
    return true;
}

// Follows parent panner, channel and colour parameter; if any is absent it returns false and
// leaves the colour untouched.
bool DAWObjectPanner::getPannerColor(Color& color) {
    const DAWAudioPanner* panner = parentPanner();
    DAWChannel* channel = panner ? panner->findChannel() : nullptr;
    auto param = channel ? adoptRef(tz::queryInterface<IColorParameter>(
                               channel->findParameterByTag(DAWChannel::kColorTag)))
                         : nullptr;
    if (!param) return false;
    std::uint32_t word = 0;
    param->getColor(word);
    color = Color::fromArgb(word); // the host's ARGB word
    return true;
}

} // namespace tz
