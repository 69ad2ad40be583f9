// Helpers that the Synchronize state and the change reports share: a parameter's palette colours, its
// item texts and its range list, each in the form the state and the messages carry.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/Json.h"
#include "zadavu/protocol/JsonStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tz {

class AttributeQueue;
class Attributes;
class IColorPalette;
class IParameter;
class Packet;
class ServerComponent;

namespace syncstate {

/** The state of component (its own condition and its ancestors' already checked) into out; whether
    anything was written. Children are checked against clientOptions (null: no filter) as they come. */
bool writeState(Attributes& out, const ServerComponent& component, const char* clientOptions);

/** The "Synchronize" message of root for clientOptions (null: for nobody in particular) encoded as
    firstEncoding into the empty packet first and, given second, as secondEncoding into it in the same walk
    of the tree: the bytes of the message buildSyncState fills, written without holding that whole state.
    False when they cannot be encoded, as MessageAttributes::writePacket. */
bool writeSyncPackets(Packet& first, std::int32_t firstEncoding, Packet* second, std::int32_t secondEncoding,
                      const ServerComponent& root, const char* clientOptions);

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
    /** Makes the changes read, in the order read (each parameter held for its turn, and checked then as
        applyState checks). With goOn, asked after each change: when it answers false the rest waits and
        the answer is false; the next call goes on from there. True once every change is made. */
    bool apply(const std::function<bool()>& goOn = {});
    virtual ~StateEvents();
    StateEvents(const StateEvents&) = delete;
    StateEvents& operator=(const StateEvents&) = delete;

    bool beginObject(const char* key) override;
    bool endObject() override;
    bool beginArray(const char* key) override;
    bool endArray() override;
    bool setValue(const char* key, const VariantData& value) override;
    /** Only texts of "values" that name a parameter are read. */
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
    /** The value of the parameter named key of the "values" being read: a list (or array), whose content
        is passed over. */
    void keepListValue(const char* key);
    void keep(IParameter& parameter, Variant value);
    ServerComponent& root;
    const char* clientOptions;
    std::vector<Level> levels;
    std::vector<Change> changes;
    std::unordered_map<IParameter*, std::size_t> changeOf; // its place in changes
    std::size_t applied = 0;                               // changes made so far
};

/** A client's "Synchronize" document kept as the events a StateEvents takes, to be handed to one later and
    a part at a time: made on any thread, for it knows nothing of the tree. Only what StateEvents passes
    over whatever the tree holds is left out (arrays, members of a component but "values" and "children",
    children that are no object, the content of lists and arrays under "values", each kept as an empty
    list, which stands for it); of the top level, the "id" and "url" values are kept too (the message's
    name and target). Keys and numbers are kept as bytes; texts as string objects, or,
    taken in pieces, as their UTF-8 bytes in pieces, made into a string object only for a handler that wants
    it, so a text that names nothing here is never converted. */
class StateTape final : public IJsonHandler, public IJsonTextPieces {
public:
    StateTape() = default;
    virtual ~StateTape() = default;
    StateTape(const StateTape&) = delete;
    StateTape& operator=(const StateTape&) = delete;

    bool beginObject(const char* key) override;
    bool endObject() override;
    bool beginArray(const char* key) override;
    bool endArray() override;
    bool setValue(const char* key, const VariantData& value) override;
    bool wantsText(const char* key) override;
    bool beginText(const char* key) override;
    bool addText(const char* bytes, std::size_t size) override;
    bool endText() override;

    /** Hands the events from where the last call stopped to handler (a text as null when handler does not
        want it), until all are handed on (true) or goOn, asked every few events, answers false. */
    bool replay(IJsonHandler& handler, const std::function<bool()>& goOn);
    /** The bytes the events take, their texts not counted. */
    std::size_t byteSize() const { return byteCount; }

private:
    enum class Part : std::uint8_t { component, values, children, list, skipped };
    std::vector<Part> levels;
    std::vector<std::string> blocks; // the events, each whole in one block
    std::size_t byteCount = 0;
    struct Text {
        Variant object;
        std::vector<std::string> pieces; // UTF-8, when taken in pieces
    };
    std::vector<Text> texts; // in the order of their events
    std::size_t block = 0;   // where replay goes on
    std::size_t at = 0;
    std::size_t nextText = 0;

    void putEvent(char kind, const char* key, const char* value = nullptr, std::size_t valueSize = 0);
    bool kept(const char* key) const;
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
