// Helpers that the Synchronize state and the change reports share: a parameter's palette colours, its
// item texts and its range list, each in the form the state and the messages carry.
#pragma once

#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class AttributeQueue;
class Attributes;
class IColorPalette;
class IParameter;
class ServerComponent;

namespace syncstate {

/** The state of component (its own condition and its ancestors' already checked) into out; whether
    anything was written. Children are checked against clientOptions (null: no filter) as they come. */
bool writeState(Attributes& out, const ServerComponent& component, const char* clientOptions);

/** A client's "Synchronize" state applied to component (whose own condition and ancestors' the caller
    checked) and to its children that clientOptions shows (null: no filter), as
    ServerComponent::applySyncState describes. */
void applyState(ServerComponent& component, const Attributes& state, const char* clientOptions);

/** The colour-list face of the parameter's palette, held; null without one. */
ObjectRef<IColorPalette> findColorPalette(IParameter& parameter);
/** The palette's colours as signed 32-bit ARGB integers (the host's form), in palette order. */
ObjectRef<AttributeQueue> makePaletteColors(const IColorPalette& palette);
/** The item texts of a list parameter for the indexes 0 to its maximum (none when it is negative). */
std::vector<std::string> collectItemTexts(const IParameter& parameter);
/** "min", "max", "def", then "units", "curve" and "mid" when the parameter has them. */
ObjectRef<Attributes> makeRangeList(const IParameter& parameter);
/** The centre of the curve's range part when the curve is an InterpolatorCurve (0 without a range
    part); answers false for any other curve or none. */
bool getCurveMid(const IParameter& parameter, double& mid);

} // namespace syncstate
} // namespace tz
