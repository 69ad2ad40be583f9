// Helpers that the Synchronize state and the change reports share: a parameter's palette colours, its
// item texts and its range list, each in the form the state and the messages carry.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/Json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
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

/** A client's "Synchronize" read from the events of its document, the top-level object being the state of
    root, then applied: what applyState does with the list, without making a list of the document. Parts
    naming no component or parameter, and every key but "values" and "children", are passed over as they
    come, so a document costs little more than its text however much of it means nothing here; what it
    keeps is a value for each parameter it names (a parameter named again keeps its place and takes the
    later value, as in a list), so nothing is changed by a document that turns out not to parse. The
    changes are made in the order the document gives them (the state this system writes has "values"
    before "children", the order applyState keeps). */
class StateEvents final : public IJsonHandler {
public:
    StateEvents(ServerComponent& root, const char* clientOptions);
    /** Makes the changes read (each parameter held for its turn, and checked then as applyState checks). */
    void apply();
    virtual ~StateEvents();
    StateEvents(const StateEvents&) = delete;
    StateEvents& operator=(const StateEvents&) = delete;

    bool beginObject(const char* key) override;
    bool endObject() override;
    bool beginArray(const char* key) override;
    bool endArray() override;
    bool setValue(const char* key, const VariantData& value) override;
    /** Only texts of "values" are read. */
    bool wantsText(const char* key) override;

private:
    enum class Part : std::uint8_t { skipped, component, values, children };
    struct Level {
        Part part;
        ObjectRef<ServerComponent> component; // held for its turn, as applyState holds it
    };
    struct Change {
        ObjectRef<IParameter> parameter;
        Variant value;
    };
    ServerComponent& root;
    const char* clientOptions;
    std::vector<Level> levels;
    std::vector<Change> changes;
    std::unordered_map<IParameter*, std::size_t> changeOf; // its place in changes
};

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
