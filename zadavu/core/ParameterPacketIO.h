// Parameter packets from and into parameters: the linear value on the wire, colours, texts, list items and
// range records; applying a received "PV", "PC", "PS", "PL" or "PR" to the parameter its path names.
#pragma once

#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

class Variant;

// ---- values ---------------------------------------------------------------------------------------------

/** A linear fraction held to 0..1. */
inline float heldFraction(float value) { return value < 0.f ? 0.f : (value > 1.f ? 1.f : value); }

/** The value on the wire: the linear fraction (value − min) / (max − min) of the parameter's value, free of
    its curve and its bipolar and reverse flags (the control position never goes out: a "fadercurve" volume
    at gain 1.0 of 0 to 3.1623 sends 0.31623, not its fader position 0.76). */
float linearValueOf(const IParameter& parameter);
/** linearValueOf for a float parameter whose class is exactly FloatParam (the caller checks), inline: its
    normalized value is held to 0..1 already, in double before it is made a float. */
inline float exactLinearValueOf(const FloatParam& exact) { return exact.getExactNormalized(); }
/** The same for a plain value of the parameter (a value reported before the parameter holds it). */
float linearValueOf(const IParameter& parameter, const Variant& plainValue);
/** Sets the parameter's value from a received linear fraction (held to 0..1). False, and nothing changes,
    for a value that is not finite. */
bool applyLinearValue(IParameter& parameter, float linearValue, bool update);

/** applyLinearValue for a float parameter whose class is exactly FloatParam (the caller checks), inline: a
    client's every change is set this way. */
inline bool applyExactLinearValue(FloatParam& exact, float linearValue, bool update) {
    if (!std::isfinite(linearValue)) [[unlikely]]
        return applyLinearValue(exact, linearValue, update); // refused there, with its warning
    exact.setExactNormalized(heldFraction(linearValue), update);
    return true;
}

/** The flags a server sends for the parameter: kDisabled when it is not enabled, kApplyDuringHoldOff when
    it carries IParameter::kZadavuState (0x8000). Clients send 0. */
std::uint16_t serverPacketFlags(const IParameter& parameter);
/** serverPacketFlags from a parameter's flags word (Parameter::getFlags), for a caller that holds the
    class: no virtual call. */
inline std::uint16_t serverPacketFlagsOf(std::uint32_t parameterFlags) {
    std::uint16_t flags = 0;
    if (parameterFlags & IParameter::kDisabled) flags |= ParamPacketFlags::kDisabled;
    if (parameterFlags & IParameter::kZadavuState) flags |= ParamPacketFlags::kApplyDuringHoldOff;
    return flags;
}

/** The colour a "PC" carries: opaque black 0xFF000000, unless the parameter answers the colour face. */
std::uint32_t packetColorOf(IParameter& parameter);
/** The parameter's text in UTF-8 (uncut). */
std::string packetTextOf(const IParameter& parameter);
/** The item texts of a list parameter in UTF-8, in order (uncut; empty for a parameter with no list). */
std::vector<std::string> listItemTextsOf(IParameter& parameter);
/** The range record of a "PR" for the parameter: linear value, min, max, mid (the centre of its curve's
    range part; 0 without one), the default reportedDefault (the server computes it), and the names of its
    curve and formatter (empty for none). */
ParamRangeRecord makeRangeRecord(const IParameter& parameter, float reportedDefault);

// ---- building -------------------------------------------------------------------------------------------
// path is the parameter's path as the peer resolves it; the caller sets the header ids.

/** "PV" with the parameter's linear value. */
ParamPacketBuffer makeValuePacketFor(const IParameter& parameter, std::string_view path, std::uint16_t flags);
/** "PC" with packetColorOf. */
ParamPacketBuffer makeColorPacketFor(IParameter& parameter, std::string_view path, std::uint16_t flags);
/** "PS" with the parameter's text. */
ParamPacketBuffer makeStringPacketFor(const IParameter& parameter, std::string_view path,
                                      std::uint16_t flags);
/** "PL" with the linear value and the item texts. */
ParamPacketBuffer makeListPacketFor(IParameter& parameter, std::string_view path, std::uint16_t flags);
/** "PR" with makeRangeRecord. */
ParamPacketBuffer makeRangePacketFor(const IParameter& parameter, std::string_view path, std::uint16_t flags,
                                     float reportedDefault);
/** The value packet for the parameter's type: "PS" for a string parameter, "PC" for a colour parameter,
    "PV" for every other. */
ParamPacketBuffer makeParamPacketFor(IParameter& parameter, std::string_view path, std::uint16_t flags);

// ---- applying -------------------------------------------------------------------------------------------

/** Applies a received packet to the parameter its path names (resolving the path, and the checks of
    flags and hold-off, are the caller's). update is passed to the value setters (servers apply with
    update, clients without).
    - "PV": the linear value.
    - "PC": the colour, when the parameter answers the colour face (else nothing changes).
    - "PS": the text, from UTF-8.
    - "PL": with a list face: every item removed, then one item per line-feed separated token (empty
      tokens skipped) appended; then, with or without the face, the linear value.
    - "PR": min, max and default; the formatter named by units (with the range, when it takes one; empty
      units clear it); the curve named by curve, initialised with min, max and mid (empty clears it);
      "rangeChanged"; then the linear value.
    False for any other code, or a value that is not finite (nothing changes then). */
bool applyParamPacket(IParameter& parameter, const ParamPacketView& packet, bool update);

} // namespace tz
