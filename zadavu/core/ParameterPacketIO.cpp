/*
 * Turns parameters into packets and packets back into parameter changes. The builders read a
 * parameter's current state and hand it to the packet functions; applyParamPacket goes the other
 * way, choosing by packet code what to write. Numeric values travel as a linear fraction, not as
 * the plain value, so both ends must agree on the range before a fraction means the same thing.
 * For that reason list and range packets carry a value too, and it is applied after the items or
 * the range. Numbers that are not finite are refused before the parameter is touched.
 */
#include "zadavu/core/ParameterPacketIO.h"

#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/protocol/PacketDrops.h"

#include <cmath>
#include <string>

namespace tz {

namespace {

/** The centre of the curve's range part, or 0 when it has none. */
float curveMid(const IParamCurve* curve) {
    // The const is dropped only for the cast; the curve is just read here.
    const auto* interpolated = unknown_cast<InterpolatorCurve>(const_cast<IParamCurve*>(curve));
    if (!interpolated || !interpolated->getInterpolator()) return 0.f;
    return interpolated->getInterpolator()->getMid();
}

/** The formatter named units, its range set when it takes one; null for an empty or unknown name. */
ObjectRef<IFormatter> makeRangedFormatter(std::string_view units, float min, float max) {
    if (units.empty()) return nullptr;
    // A string_view need not end in a zero byte, so the name is copied before c_str() is passed
    // on.
    const std::string name(units);
    ObjectRef<IFormatter> formatter = adoptRef(FormatterRegistry::instance().createFormatter(name.c_str()));
    if (formatter)
        if (ObjectRef<IFormatRange> range = adoptRef(queryInterface<IFormatRange>(formatter.get())))
            range->setRange(Variant(static_cast<double>(min)), Variant(static_cast<double>(max)));
    return formatter;
}

/** The curve named name, its range parts initialised as the builders do; null for an empty or unknown
    name. */
ObjectRef<IParamCurve> makeRangedCurve(std::string_view curveName, float min, float max, float mid) {
    if (curveName.empty()) return nullptr;
    const std::string name(curveName);
    ObjectRef<IParamCurve> curve = adoptRef(ParamCurveRegistry::instance().createCurve(name.c_str()));
    // A curve of another kind is returned as created, and min, max and mid have no effect on it.
    if (auto* interpolated = unknown_cast<InterpolatorCurve>(curve.get()))
        interpolated->initInterpolator(min, max, mid);
    return curve;
}

/** texts: the packet's item texts, a C string. */
void applyList(IParameter& parameter, const char* texts) {
    ObjectRef<IListParameter> list = adoptRef(queryInterface<IListParameter>(&parameter));
    // Without a list face the items are ignored; applyParamPacket still goes on to set the value.
    if (!list) return;
    // The items are replaced, not merged, so the same packet applied twice leaves one copy of
    // each. The text "A\n\nB\n" gives the two items A and B.
    list->removeAll();
    CStringTokenizer items(texts, CStringTokenizer::kSkipEmpty); // runs of line feeds make no empty item
    char delimiter = 0;
    while (const char* item = items.next("\n", delimiter))
        list->addString(String::fromUTF8(item), -1);
}

void applyRange(IParameter& parameter, const ParamPacketView& packet) {
    parameter.setMin(Variant(static_cast<double>(packet.min)));
    parameter.setMax(Variant(static_cast<double>(packet.max)));
    parameter.setDefault(Variant(static_cast<double>(packet.def)));
    ObjectRef<IFormatter> formatter = makeRangedFormatter(packet.units, packet.min, packet.max);
    // Null is passed on for empty or unknown units instead of skipping the call; the curve below
    // is treated alike.
    parameter.setFormatter(formatter.get());
    ObjectRef<IParamCurve> curve = makeRangedCurve(packet.curve, packet.min, packet.max, packet.mid);
    parameter.setCurve(curve.get());
    // Signalled last, so that whoever reacts finds bounds, default, formatter and curve already
    // replaced.
    if (Parameter* base = Parameter::castFrom(&parameter)) base->signalRangeChanged();
}

// False for a NaN as well as for either infinity.
bool allFinite(std::initializer_list<float> values) {
    for (const float value : values)
        if (!std::isfinite(value)) return false;
    return true;
}

} // namespace

float linearValueOf(const IParameter& parameter) {
    if (const FloatParam* exact = FloatParam::exactlyFrom(parameter)) return exactLinearValueOf(*exact);
    return heldFraction(parameter.getNormalized());
}

// Converts a given plain value by the parameter's own mapping, without setting it on the
// parameter.
float linearValueOf(const IParameter& parameter, const Variant& plainValue) {
    return heldFraction(parameter.normalize(plainValue));
}

namespace {

// Kept out of line so that the rare report adds no code where setLinearValue is expanded.
[[gnu::noinline]] void warnNotANumber(const IParameter& parameter) {
    PacketDrops::report("Parameter value dropped: %s is not a number\n", parameter.getName().str());
}

/** applyLinearValue, inline where a packet is applied (every change a client sends). */
[[gnu::always_inline]] inline bool setLinearValue(IParameter& parameter, float linearValue, bool update) {
    // Tested before either setter runs, so a refused value leaves the parameter as it was and the
    // caller gets false.
    if (!std::isfinite(linearValue)) [[unlikely]] {
        warnNotANumber(parameter);
        return false;
    }
    // A float parameter of the plain class (most that a control moves) is set without its virtual calls.
    if (FloatParam* exact = FloatParam::exactlyFrom(parameter))
        exact->setExactNormalized(heldFraction(linearValue), update);
    else
        parameter.setNormalized(heldFraction(linearValue), update);
    return true;
}

} // namespace

bool applyLinearValue(IParameter& parameter, float linearValue, bool update) {
    return setLinearValue(parameter, linearValue, update);
}

// The two bits are independent: a disabled parameter with kZadavuState gets both, an enabled one
// without it gets 0.
std::uint16_t serverPacketFlags(const IParameter& parameter) {
    std::uint16_t flags = 0;
    if (!parameter.isEnabled()) flags |= ParamPacketFlags::kDisabled;
    if (parameter.hasFlag(IParameter::kZadavuState)) flags |= ParamPacketFlags::kApplyDuringHoldOff;
    return flags;
}

std::uint32_t packetColorOf(IParameter& parameter) {
    // This colour is what a parameter without a colour face reports.
    std::uint32_t color = 0xFF000000u;
    if (ObjectRef<IColorParameter> face = adoptRef(queryInterface<IColorParameter>(&parameter)))
        face->getColor(color);
    return color;
}

std::string packetTextOf(const IParameter& parameter) {
    String text;
    parameter.getString(text);
    return text.toUTF8();
}

// Renders each index from minimum to maximum, both included, without changing the selection: 0 to
// 2 gives three texts, a maximum below the minimum gives none.
std::vector<std::string> listItemTextsOf(IParameter& parameter) {
    std::vector<std::string> texts;
    if (parameter.getType() != IParameter::kListType) return texts;
    const std::int64_t first = parameter.getMin().asInt64();
    const std::int64_t last = parameter.getMax().asInt64();
    // Past the packet's text field nothing more is sent; every item costs at least its line feed.
    std::size_t bytes = 0;
    // The size is tested before an item is added, so the last one may overshoot the field. With a
    // field of 10 bytes, texts of 4 bytes cost 5 each: two are rendered and the third is not. As
    // each item counts at least 1, even a huge range ends after kListTextSize rounds.
    for (std::int64_t index = first; index <= last && bytes < ParamPacketLayout::kListTextSize; ++index) {
        String text;
        parameter.toString(text, Variant(index));
        texts.push_back(text.toUTF8());
        bytes += texts.back().size() + 1;
    }
    return texts;
}

// The default comes from the caller and is not read from the parameter; without a curve or
// formatter the record keeps its initial fields.
ParamRangeRecord makeRangeRecord(const IParameter& parameter, float reportedDefault) {
    ParamRangeRecord record;
    record.value = linearValueOf(parameter);
    record.min = parameter.getMin().asFloat();
    record.max = parameter.getMax().asFloat();
    record.def = reportedDefault;
    if (const IParamCurve* curve = parameter.getCurve()) {
        record.mid = curveMid(curve);
        // A null name must not be assigned to the text field, hence the test here and for the
        // units.
        if (const char* name = curve->getName()) record.curve = name;
    }
    if (const IFormatter* formatter = parameter.getFormatter())
        if (const char* name = formatter->getName()) record.units = name;
    return record;
}

// The flags go out as given; none of these builders adds serverPacketFlags by itself.
ParamPacketBuffer makeValuePacketFor(const IParameter& parameter, std::string_view path,
                                     std::uint16_t flags) {
    return makeValuePacket(path, flags, linearValueOf(parameter));
}

ParamPacketBuffer makeColorPacketFor(IParameter& parameter, std::string_view path, std::uint16_t flags) {
    return makeColorPacket(path, flags, packetColorOf(parameter));
}

ParamPacketBuffer makeStringPacketFor(const IParameter& parameter, std::string_view path,
                                      std::uint16_t flags) {
    return makeStringPacket(path, flags, packetTextOf(parameter));
}

ParamPacketBuffer makeListPacketFor(IParameter& parameter, std::string_view path, std::uint16_t flags) {
    const std::vector<std::string> texts = listItemTextsOf(parameter);
    return makeListPacket(path, flags, linearValueOf(parameter), texts);
}

ParamPacketBuffer makeRangePacketFor(const IParameter& parameter, std::string_view path, std::uint16_t flags,
                                     float reportedDefault) {
    return makeRangePacket(path, flags, makeRangeRecord(parameter, reportedDefault));
}

// A list parameter takes the default branch and sends only its value; its items go out through
// makeListPacketFor.
ParamPacketBuffer makeParamPacketFor(IParameter& parameter, std::string_view path, std::uint16_t flags) {
    switch (parameter.getType()) {
    case IParameter::kStringType:
        return makeStringPacketFor(parameter, path, flags);
    case IParameter::kColorType:
        return makeColorPacketFor(parameter, path, flags);
    default:
        return makeValuePacketFor(parameter, path, flags);
    }
}

// False means a refused number or a code not handled here. A colour packet answers true even when
// the parameter has no colour face.
bool applyParamPacket(IParameter& parameter, const ParamPacketView& packet, bool update) {
    switch (packet.code()) {
    case PacketCode::kParamValue:
        return setLinearValue(parameter, packet.value, update);
    case PacketCode::kParamColor:
        if (ObjectRef<IColorParameter> face = adoptRef(queryInterface<IColorParameter>(&parameter)))
            face->setColor(packet.color, update);
        return true;
    case PacketCode::kParamString:
        parameter.fromString(String::fromUTF8(packet.text), update);
        return true;
    case PacketCode::kParamList:
        // Tested ahead of applyList, so that a bad value does not cost the parameter its old
        // items; the call only reports and answers false.
        if (!std::isfinite(packet.value)) return applyLinearValue(parameter, packet.value, update); // refused
        applyList(parameter, packet.text.data());
        return applyLinearValue(parameter, packet.value, update);
    case PacketCode::kParamRange:
        // One bad number drops the whole packet, so a range is never half applied.
        if (!allFinite({packet.value, packet.min, packet.max, packet.mid, packet.def})) {
            PacketDrops::report("Parameter range dropped: %s has a value that is not a number\n",
                                parameter.getName().str());
            return false;
        }
        applyRange(parameter, packet);
        // The value must follow the range: without a curve, 0.5 means 5 in a new range of 0 to 10,
        // but would have meant 0.5 in an old one of 0 to 1.
        return applyLinearValue(parameter, packet.value, update);
    default:
        return false;
    }
}

} // namespace tz
