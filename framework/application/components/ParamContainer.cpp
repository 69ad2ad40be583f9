/*
 * Keeps an ordered list of parameters, connects added ones to a controller, and makes, finds,
 * saves and restores them. Creation goes through createParameter to add, which stores the entry,
 * takes over the caller's reference and then connects. ParamContainer counts references and
 * decides who is disconnected, while EntryBlock packs addresses and a connected mark into one
 * memory block. Attached lists and records of earlier controllers sit in a Rare part, looked up by
 * the block's address and moved along when the block changes. Loops that run listeners hold the
 * current parameter and go on through nextIndex.
 */
#include "framework/application/components/ParamContainer.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/FirstIndexHint.h"
#include "foundation/objects/core/AddressTable.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/CommandParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ImageProvider.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamBlocks.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/TextModelProvider.h"
#include "platform/system/plugins/PlugInManager.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace tz {

namespace {

/** Most names differ in their first letter: those are passed over without a full comparison. */
bool isNamed(const IParameter& parameter, const char* name) {
    // name must not be null. Two empty names match: both first characters are the terminator, and
    // strcmp then answers 0.
    const char* candidate = parameter.getName().str();
    return candidate[0] == name[0] && std::strcmp(candidate, name) == 0;
}

// invokeMethod walks this table until the row of nulls, so that row must stay last. A new adder
// needs a row here and a branch in scriptAdd: without the row the call is refused, without the
// branch it answers true with no parameter.
const MethodDefinition containerMethods[] = {
    {"add", "param: Parameter", "Parameter"},
    {"addParam", "name: string", "Parameter"},
    {"addFloat", "min: float, max: float, name: string", "FloatParam"},
    {"addInteger", "min: int, max: int, name: string", "IntParam"},
    {"addString", "name: string", "StringParam"},
    {"addList", "name: string", "ListParam"},
    {"addMenu", "name: string", "MenuParam"},
    {"addCommand", "commandCategory: string, commandName: string, name: string", "CommandParam"},
    {"addColor", "name: string", "ColorParam"},
    {"addAlias", "name: string", "AliasParam"},
    {"addImage", "name: string", "ImageProvider"},
    {"remove", "name: string", "Parameter"},
    {"lookup", "name: string", "Parameter"},
    {"findParameter", "name: string", "Parameter"},
    {nullptr, nullptr, nullptr},
};

// Null lets growth go ahead. A gate is asked with the rounded capacity before memory is taken, and
// its false makes the append fail with the list as it was. The one pointer serves appendGrowing
// and appendEntry alike, for all containers.
ParamContainer::GrowthGate growthGate = nullptr;

/** The parameter's scripting face held by value, or null. */
void setParameterResult(Variant& result, IParameter* parameter) {
    // queryInterface answers a counted reference; adoptRef takes that count over and drops it at
    // the end of this function, after the result has been set.
    auto face = adoptRef(tz::queryInterface<IScriptable>(parameter));
    result.setObjectShared(face.get());
}

MutableCString asciiArgument(IMessage& message, std::int32_t index) {
    return MutableCString(message.getArg(index).asString(), kEncodingASCII);
}

} // namespace

DEFINE_CLASS(ParamContainer, Object, "ParamContainer");
CLASS_INITIALIZER(ParamContainer) = ClassDescription::Initializer(ParamContainer::typeInfo)
                                        .classNamespace("Zorv")
                                        .methods(containerMethods)
                                        .registerClass();

void ParamContainer::setGrowthGate(GrowthGate gate) { growthGate = gate; }

// Grows a full vector by half, at least to count + 1, before appending. A wanted capacity above
// the 32-bit range, or a gate that says no, answers false before the vector is touched.
template <class T>
bool ParamContainer::appendGrowing(Vector<T>& vector, const T& item) {
    if (vector.count() >= vector.capacity()) {
        // The vector's own rule, asked here first so that a refused growth can be tried in tests.
        std::int64_t wanted = static_cast<std::int64_t>(vector.capacity()) + vector.capacity() / 2;
        if (wanted < static_cast<std::int64_t>(vector.count()) + 1) wanted = vector.count() + 1;
        if (wanted > std::numeric_limits<std::int32_t>::max()) return false;
        const auto capacity = static_cast<std::int32_t>(wanted);
        const std::int32_t step = vector.growDelta();
        // Rounds up to a multiple of the step. With a step of 10, a wanted 15 gives 10 + 15 - 4 -
        // 1 = 20, and 20 itself gives 10 + 20 - 9 - 1 = 20.
        const std::int64_t rounded = static_cast<std::int64_t>(step) + capacity - (capacity - 1) % step - 1;
        if (growthGate && !growthGate(static_cast<std::int32_t>(rounded))) return false;
        if (!vector.resize(capacity)) return false;
    }
    return vector.add(item);
}

// ---- attached lists ------------------------------------------------------------------------------------

AttachedParamList::AttachedParamList(const char* listName) : params(ParamContainer::kGrowDelta) {
    name.assign(listName ? listName : "");
}

IParameter* AttachedParamList::at(std::int32_t index) const {
    return index >= 0 && index < params.count() ? params[index].get() : nullptr;
}

// The test of parameter in the loop condition makes null answer -1 without a search.
std::int32_t AttachedParamList::indexOf(IParameter* parameter) const {
    for (std::int32_t i = 0; parameter && i < params.count(); i++)
        if (params[i].get() == parameter) return i;
    return -1;
}

bool AttachedParamList::append(IParameter* parameter) {
    return parameter && ParamContainer::appendGrowing(params, ParamAttachment(parameter));
}

// Hands the list's reference to the caller. Detaching comes before removeAt, so that the count
// passes on instead of going with the attachment.
bool AttachedParamList::remove(IParameter* parameter) {
    const std::int32_t index = indexOf(parameter);
    if (index < 0) return false;
    (void)params[index].detach(); // the caller's now
    return params.removeAt(index);
}

// ---- construction --------------------------------------------------------------------------------------

/** What few containers need: attached lists, and parameters connected to an earlier controller. */
struct ParamContainer::Rare {
    // One record for an entry that was added under a controller which setController has since
    // replaced. connectedTo reads and removes it when the entry leaves the container.
    struct Earlier {
        IParameter* parameter;
        IParamListener* connectedTo;
    };
    Vector<AttachedParamList*> lists{kGrowDelta}; // one reference each
    Vector<Earlier> earlier{kGrowDelta};          // in the order of their entries
};

namespace {} // namespace

namespace {

/** The controllers too far from their containers to be kept in the subclass bits. */
AddressTable<IParamListener*>& farListeners() {
    return AddressTable<IParamListener*>::instance<ParamContainer>();
}

} // namespace

// The controller is kept as a distance from this object in 8-byte steps, shifted by kDistanceBias
// to be unsigned. One that lies 64 bytes further on is stored as kDistanceBias + 8, and 8 * 8
// bytes lead back to it. The code is right for this address only, so a copied container has to
// encode its own.
IParamListener* ParamContainer::getController() const {
    const std::uint32_t code = getSubclassBits();
    if (code == kNoController) return nullptr;
    if (code == kFarController) {
        IParamListener** found = farListeners().find(this);
        return found ? *found : nullptr;
    }
    const std::int64_t steps = static_cast<std::int64_t>(code) - kDistanceBias;
    return reinterpret_cast<IParamListener*>(reinterpret_cast<std::intptr_t>(this) +
                                             static_cast<std::intptr_t>(steps * 8));
}

// Stores the listener without touching the connection of any parameter. The old table entry goes
// first, while the bits still tell that there is one.
void ParamContainer::keepController(IParamListener* listener) {
    if (getSubclassBits() == kFarController) farListeners().take(this);
    std::uint32_t code = kNoController;
    if (listener) {
        const std::intptr_t distance =
            reinterpret_cast<std::intptr_t>(listener) - reinterpret_cast<std::intptr_t>(this);
        const std::int64_t steps = distance / 8;
        // Codes made here run from 1 to 2 * kDistanceBias - 1, so kNoController and kFarController
        // must lie outside that range. A listener whose distance is too large or not a multiple of
        // 8 goes to the table instead.
        if (distance % 8 == 0 && steps > -kDistanceBias && steps < kDistanceBias) {
            code = static_cast<std::uint32_t>(steps + kDistanceBias);
        } else {
            farListeners().make(this) = listener;
            code = kFarController;
        }
    }
    clearSubclassBits(kSubclassBits);
    setSubclassBits(code);
}

ParamContainer::ParamContainer(IParamListener* controller) { keepController(controller); }

ParamContainer::ParamContainer(const ParamContainer& other) : Implements(other) {
    keepController(other.getController());
    // The copy only holds: it connects none, so it disconnects none.
    if (params.reserve(other.params.capacity()))
        for (std::int32_t i = 0; i < other.params.count(); i++) {
            IParameter* parameter = other.params[i].parameter();
            // Retained only after the append, so a failed one leaves no count to give back; the
            // copy then ends with the entries stored so far.
            if (!params.append(Entry::of(parameter, false))) break;
            parameter->retain();
        }
    for (std::int32_t i = 0; i < other.countAttachedLists(); i++) {
        auto copy = makeRef<AttachedParamList>(*other.getAttachedList(i));
        // detach passes the new list's reference to the container. If it cannot be stored, the
        // local reference lets it go.
        if (Rare* rare = params.makeRare(); rare && appendGrowing(rare->lists, copy.get())) copy.detach();
    }
}

ParamContainer::~ParamContainer() {
    // First the own parameters: a parameter that someone else still holds must not report to the
    // controller once its owner is gone. The block is taken out whole before the first one goes, so what
    // their going sets off (an observer told "destroyed") finds an empty list and changes nothing in it.
    EntryBlock entries;
    entries.swap(params);
    params.takeRare(entries); // the attached lists stay while the own parameters go
    for (std::int32_t i = 0; i < entries.count(); i++) {
        // takeRare leaves the part with entries when it finds no memory for an empty block, so
        // both places are asked.
        Rare* rare = params.rare() ? params.rare() : entries.rare();
        const Entry entry = entries[i];
        // Asked once for each entry: the call uses up the record of an earlier controller, and a
        // record left in place would be taken for a later entry of the same parameter.
        IParamListener* given = connectedTo(entry, rare);
        IParameter* parameter = entry.parameter();
        // Released first: one that nobody else holds (most, when a whole tree goes) goes at once without
        // being told of its controller, since its going calls none. One that another holder keeps is
        // still there after the release (the tree and its holders live on this thread) and is
        // disconnected then, as letGo would have done before.
        if (parameter->release() > 0 && given && parameter->getController() == given)
            parameter->connect(nullptr, parameter->getTag());
    }
    if (Rare* rare = params.rare() ? params.rare() : entries.rare())
        for (AttachedParamList* list : rare->lists)
            list->release(); // the container owns its lists
    // Comes last, because connectedTo still reads the controller from this table while the entries
    // go. The table is keyed by address, so an entry left behind would outlast the container.
    if (getSubclassBits() == kFarController) farListeners().take(this);
}

namespace {

/** Bytes of a block of that capacity and layout: the head, then the entries. */
template <class Head>
std::size_t blockBytes(std::int64_t allocated, bool wide) {
    // Taking and giving back a block must compute the same size, which is why the head keeps both
    // capacity and layout. Ten entries need 40 bytes behind the head when narrow, and 80 when wide
    // with 8-byte pointers.
    return sizeof(Head) + static_cast<std::size_t>(allocated) * (wide ? sizeof(std::uintptr_t) : 4);
}

template <class Head>
std::int32_t* narrowEntries(Head* head) {
    return reinterpret_cast<std::int32_t*>(head + 1);
}

template <class Head>
std::uintptr_t* wideEntries(Head* head) {
    return reinterpret_cast<std::uintptr_t*>(head + 1);
}

} // namespace

// Owns the Rare parts, keyed by the address of their block's head; hasRare in the head tells
// whether there is one. Code that replaces or frees a block must move or take out its part, or a
// later block at that address could be given it.
AddressTable<std::unique_ptr<ParamContainer::Rare>>& ParamContainer::EntryBlock::rareParts() {
    return AddressTable<std::unique_ptr<Rare>>::instance<EntryBlock>();
}

ParamContainer::Rare* ParamContainer::EntryBlock::rareOf(const Head* at) {
    std::unique_ptr<Rare>* found = rareParts().find(at);
    return found ? found->get() : nullptr;
}

// Frees the block and its Rare part but releases no parameter: entries are bare words, and their
// counts are for ParamContainer to give back.
ParamContainer::EntryBlock::~EntryBlock() {
    countListChange(); // a container made later at this place must not pass for this one
    if (!head) return;
    if (head->hasRare) rareParts().take(head); // and lets it go
    ParamBlocks::giveOrFree(head, blockBytes<Head>(head->allocated, head->wide));
}

// A narrow entry has 31 bits for the signed number of steps, so a parameter may lie from 8 GiB
// below the block to just under 8 GiB above it. One that lies 4096 bytes above is 512 steps away.
// The answer holds for this block address only; rebuild asks again for the new one.
bool ParamContainer::EntryBlock::fitsNarrow(const Head* at, const Entry& entry) {
    // Distance in 8-byte steps, one bit left for the connected mark.
    const std::intptr_t distance =
        static_cast<std::intptr_t>(entry.word & ~std::uintptr_t{1}) - reinterpret_cast<std::intptr_t>(at);
    return distance % 8 == 0 && distance / 8 >= -(std::intptr_t{1} << 30) &&
           distance / 8 < (std::intptr_t{1} << 30);
}

// Nothing is checked here: the block must exist, the index must be in use, and an entry for a
// narrow block must have passed fitsNarrow.
void ParamContainer::EntryBlock::set(std::int32_t index, const Entry& entry) {
    // Only marks change in place: the parameter stays, so the distance still fits.
    if (head->wide) {
        wideEntries(head)[index] = entry.word;
        return;
    }
    const std::intptr_t distance =
        static_cast<std::intptr_t>(entry.word & ~std::uintptr_t{1}) - reinterpret_cast<std::intptr_t>(head);
    // 512 steps with the mark set become 512 * 2 + 1 = 1025. The shift is done on an unsigned
    // value so that negative distances work too: -2 steps with the mark give -3.
    narrowEntries(head)[index] =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(distance / 8) << 1 | (entry.word & 1u));
}

// Moves the entries into a new block of the given capacity and layout. The old block keeps its
// contents until the new one is known to fit, so false means that nothing has changed. A narrow
// request may end in a wide block, hence callers must not rely on the layout they asked for.
bool ParamContainer::EntryBlock::rebuild(std::int32_t allocated, bool wide) {
    const std::size_t bytes = blockBytes<Head>(allocated, wide);
    auto* fresh = static_cast<Head*>(ParamBlocks::takeOrAllocate(bytes));
    if (!fresh) return false;
    const std::int32_t kept = head ? std::min(head->used, allocated) : 0;
    // A narrow entry is relative to its block, so a parameter near enough to the old block may be
    // too far from the new one. A single such entry is enough to start again wide; that second
    // call skips this test, so it goes no deeper.
    if (!wide)
        for (std::int32_t i = 0; i < kept; i++)
            if (!fitsNarrow(fresh, (*this)[i])) {
                ParamBlocks::giveOrFree(fresh, bytes);
                return rebuild(allocated, true);
            }
    fresh->used = 0;
    fresh->allocated = static_cast<std::uint32_t>(allocated);
    fresh->wide = wide ? 1u : 0u;
    fresh->hasRare = 0;
    // The part is found by block address, so it must be entered under the new address before the
    // old block is given back.
    if (head && head->hasRare) {
        std::unique_ptr<Rare> moved = rareParts().take(head);
        rareParts().make(fresh) = std::move(moved);
        head->hasRare = 0;
        fresh->hasRare = 1;
    }
    // A temporary EntryBlock lends its set to the new head, while (*this)[i] still reads from the
    // old one. Entries are encoded afresh, since a narrow word copied as it is would point
    // elsewhere from the new address. The temporary's head is cleared at the end, or its
    // destructor would free the block just adopted.
    EntryBlock made;
    made.head = fresh;
    for (std::int32_t i = 0; i < kept; i++) {
        made.head->used++;
        made.set(i, (*this)[i]);
    }
    if (head) ParamBlocks::giveOrFree(head, blockBytes<Head>(head->allocated, head->wide));
    head = made.head;
    made.head = nullptr;
    return true;
}

// Rounds n up to a multiple of kGrowDelta and rebuilds unless that is the capacity already; an n
// below 1 changes nothing. The new capacity can be smaller, and rebuild keeps only what fits, so n
// must not be below the number of entries in use. Capacities from 2^30 on are refused, and a wide
// block stays wide.
bool ParamContainer::EntryBlock::reserve(std::int32_t n) {
    const std::int64_t rounded = static_cast<std::int64_t>(kGrowDelta) + n - (n - 1) % kGrowDelta - 1;
    if (n < 1 || rounded == capacity()) return true;
    if (rounded >= (std::int64_t{1} << 30) ||
        blockBytes<Head>(rounded, true) > std::numeric_limits<std::size_t>::max() / 2)
        return false;
    return rebuild(static_cast<std::int32_t>(rounded), head && head->wide);
}

// There must be a block with a free place: appendEntry and the copy constructor reserve first. A
// parameter too far away for a narrow block turns the whole block wide at the same capacity; if
// that fails, nothing is stored.
bool ParamContainer::EntryBlock::append(const Entry& entry) {
    if (!head->wide && !fitsNarrow(head, entry) && !rebuild(capacity(), true)) return false;
    // Not a list change for the name hints: every parameter keeps its index, and one of a name already
    // there comes after the first of that name. Building a tree appends each parameter, so this is hot.
    head->used++;
    set(head->used - 1, entry);
    return true;
}

// Closes the gap without releasing the parameter; the index must be in use. Taking index 1 out of
// 5 entries moves 5 - 1 - 1 = 3 entries down. Their indexes change, which is why a list change is
// counted.
void ParamContainer::EntryBlock::removeAt(std::int32_t index) {
    countListChange();
    const std::size_t size = head->wide ? sizeof(std::uintptr_t) : sizeof(std::int32_t);
    auto* entries = reinterpret_cast<char*>(head + 1);
    // A narrow entry is a distance from the block, which stays: entries move as they are.
    std::memmove(entries + static_cast<std::size_t>(index) * size,
                 entries + static_cast<std::size_t>(index + 1) * size,
                 static_cast<std::size_t>(head->used - index - 1) * size);
    --head->used;
}

// Rare parts need no step of their own: they are found by the address of the block, and the blocks
// change hands.
void ParamContainer::EntryBlock::swap(EntryBlock& other) noexcept {
    countListChange();
    std::swap(head, other.head);
}

// Answers the existing part or makes an empty one, and null when memory is short. A container
// without a block gets one of capacity 0 first, because the part needs an address to be found by.
// The first entry then makes that block grow, and rebuild carries the part over.
ParamContainer::Rare* ParamContainer::EntryBlock::makeRare() {
    if (!head && !rebuild(0, false)) return nullptr;
    if (head->hasRare) return rareOf(head);
    std::unique_ptr<Rare> part(new (std::nothrow) Rare);
    if (!part) return nullptr;
    Rare* made = part.get();
    rareParts().make(head) = std::move(part);
    head->hasRare = 1;
    return made;
}

// Moves the other block's part to this one, replacing a part that is already here. When the other
// has none, or no block can be made here, nothing happens and the other keeps what it has.
void ParamContainer::EntryBlock::takeRare(EntryBlock& other) {
    if (!other.rare() || (!head && !rebuild(0, false))) return;
    if (head->hasRare) rareParts().take(head); // and lets it go
    std::unique_ptr<Rare> moved = rareParts().take(other.head);
    rareParts().make(head) = std::move(moved);
    other.head->hasRare = 0;
    head->hasRare = 1;
}

// Stores the entry only: counting the reference and connecting the parameter are left to the
// caller. False means the list is as it was.
bool ParamContainer::appendEntry(const Entry& entry) {
    if (params.count() >= params.capacity()) {
        // The same growth as the attached lists' (appendGrowing): by half, in multiples of kGrowDelta.
        std::int64_t wanted = static_cast<std::int64_t>(params.capacity()) + params.capacity() / 2;
        // Half of a capacity of 0 is 0, so without this an empty container would not grow. Raised
        // to 1, it is rounded to kGrowDelta places.
        if (wanted < static_cast<std::int64_t>(params.count()) + 1) wanted = params.count() + 1;
        if (wanted > std::numeric_limits<std::int32_t>::max()) return false;
        const auto capacity = static_cast<std::int32_t>(wanted);
        const std::int64_t rounded =
            static_cast<std::int64_t>(kGrowDelta) + capacity - (capacity - 1) % kGrowDelta - 1;
        if (growthGate && !growthGate(static_cast<std::int32_t>(rounded))) return false;
        if (!params.reserve(capacity)) return false;
    }
    return params.append(entry);
}

// Changes who parameters added from now on report to; those already here are not reconnected. A
// connected mark stands for the current controller, so marks are turned into records of the old
// one before the new one is kept.
void ParamContainer::setController(IParamListener* listener) {
    IParamListener* const controller = getController();
    if (listener == controller) return;
    // Parameters connected to the old controller keep it as theirs: recorded in entry order.
    for (std::int32_t i = 0; i < params.count(); i++) {
        const Entry entry = params[i];
        if (!entry.connected()) continue;
        Rare* rare = params.makeRare();
        if (!rare || !rare->earlier.add(Rare::Earlier{entry.parameter(), controller})) continue;
        params.set(i, Entry::of(entry.parameter(), false));
    }
    keepController(listener);
}

// Tells which controller this container connected the entry to, or null, and uses up the record if
// it was an earlier one. Records stand in entry order, so when a parameter was added twice, the
// first record belongs to its first entry. A second call for the same entry would no longer find
// its record.
IParamListener* ParamContainer::connectedTo(const Entry& entry, Rare* rare) {
    if (entry.connected()) return getController();
    if (!rare) return nullptr;
    Vector<Rare::Earlier>& earlier = rare->earlier;
    for (std::int32_t i = 0; i < earlier.count(); i++)
        if (earlier[i].parameter == entry.parameter()) {
            IParamListener* listener = earlier[i].connectedTo;
            (void)earlier.removeAt(i);
            return listener;
        }
    return nullptr;
}

Object* ParamContainer::clone() const { return new ParamContainer(*this); }

// ---- adding and removing -------------------------------------------------------------------------------

ParamContainer::Taken ParamContainer::takeEntry(std::int32_t index) {
    // Copied before removeAt moves the next entry into this place. The container's count on the
    // parameter is left to the caller, who passes it on or releases it.
    const Entry entry = params[index];
    const Taken taken{entry.parameter(), connectedTo(entry, params.rare())};
    params.removeAt(index);
    return taken;
}

// The current tag is read and passed back, so disconnecting does not change it. The release stands
// last because it may destroy the parameter.
void ParamContainer::letGo(const Taken& taken) {
    IParameter* parameter = taken.parameter;
    // Connected to nothing only while it still reports to the controller this container gave it.
    if (taken.connectedTo && parameter->getController() == taken.connectedTo)
        parameter->connect(nullptr, parameter->getTag());
    parameter->release(); // the container's own count, taken when it was stored
}

// Uses up the caller's reference whether it succeeds or not, so a caller must not release after a
// failure. The connected mark is set only when there is a controller, which keeps letGo from
// undoing a connection that add did not make. The pointer answered is borrowed from the container.
IParameter* ParamContainer::add(IParameter* parameter, std::int32_t tag) {
    if (!parameter) return nullptr;
    // Stored first, then connected: when it cannot be stored nothing is connected, and the reference
    // handed over is released.
    IParamListener* const controller = getController();
    if (!appendEntry(Entry::of(parameter, controller != nullptr))) {
        parameter->release(); // the caller's reference, handed over
        return nullptr;
    }
    parameter->connect(controller, tag);
    return parameter;
}

// The caller keeps its reference and the container takes one more, after the entry is stored, so
// that a failure has nothing to undo. The parameter is not connected here, and the missing mark
// tells letGo to leave its controller alone.
IParameter* ParamContainer::addShared(IParameter* parameter) {
    if (!parameter || !appendEntry(Entry::of(parameter, false))) return nullptr;
    parameter->retain();
    return parameter;
}

// With done at index 2, a removal at 0 puts it at 1, and 2 is the next to visit. If done itself
// was taken out, the entry behind it has moved to 2, so index is answered unchanged.
std::int32_t ParamContainer::nextIndex(std::int32_t index, IParameter* done) const {
    if (index < params.count() && params[index].parameter() == done) return index + 1;
    // A listener took parameters out: go on after done where it stands now, or at its old place when it
    // went itself (the next one has moved there).
    const std::int32_t now = indexOf(done);
    return now >= 0 ? now + 1 : index;
}

std::int32_t ParamContainer::indexOf(IParameter* parameter) const {
    for (std::int32_t i = 0; i < params.count(); i++)
        if (params[i].parameter() == parameter) return i;
    return -1;
}

// On true the container's reference passes to the caller, who has to release it, and the parameter
// stays connected to its controller. Own parameters are searched before the attached lists, and
// one call takes out a single entry.
bool ParamContainer::remove(IParameter* parameter) {
    if (!parameter) return false;
    const std::int32_t index = indexOf(parameter);
    if (index >= 0) {
        (void)takeEntry(index); // taken out, neither released nor disconnected
        return true;
    }
    if (Rare* rare = params.rare())
        for (AttachedParamList* list : rare->lists)
            if (list->remove(parameter)) return true;
    return false;
}

// ---- lookups -------------------------------------------------------------------------------------------

IParameter* ParamContainer::parameterAt(std::int32_t index) const {
    return index >= 0 && index < params.count() ? params[index].parameter() : nullptr;
}

// Own parameters come before attached ones, and among equal tags the first in order is the answer.
IParameter* ParamContainer::findParameterByTag(std::int32_t tag) const {
    for (std::int32_t i = 0; i < params.count(); i++)
        if (params[i].parameter()->getTag() == tag) return params[i].parameter();
    if (const Rare* rare = params.rare())
        for (const AttachedParamList* list : rare->lists)
            for (std::int32_t i = 0; i < list->count(); i++)
                if (list->at(i)->getTag() == tag) return list->at(i);
    return nullptr;
}

// The first list of that name decides, even when the index lies outside it. Because only the low
// 32 bits count, 4294967297 reads element 1, while -1 stays -1 and is refused by at.
IParameter* ParamContainer::findInList(const char* listName, std::int64_t index) const {
    const Rare* rare = params.rare();
    if (!rare) return nullptr;
    for (const AttachedParamList* list : rare->lists)
        if (list->getName() == listName)
            return list->at(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(index))));
    return nullptr;
}

// Null is searched as the empty name, so it can find a parameter that has no name. A plain name is
// looked for among the own parameters only; attached ones are reached through the form with '@'.
IParameter* ParamContainer::findParameter(const char* name) const {
    if (!name) name = "";
    // "@list[i]": element i of the attached list, never an own parameter.
    if (name[0] == '@') {
        const char* open = std::strchr(name, '[');
        const char* close = std::strchr(name, ']');
        // A name that starts with '@' but has no '[' before a ']' falls through and is searched
        // like a plain one.
        if (open && close && open < close) {
            // A text that does not start with a number reads as 0; the low 32 bits are the index.
            const std::int64_t index = std::strtoll(open + 1, nullptr, 10);
            MutableCString listName;
            // In "@presets[2]" the bracket stands at offset 8, so 8 - 0 - 1 = 7 characters after
            // the '@' make the list name "presets"; strtoll has stopped at the closing bracket
            // with 2.
            listName.append(name + 1, static_cast<std::int32_t>(open - name - 1));
            return findInList(listName.str(), index);
        }
    }
    using Hint = FirstIndexHint<ParamContainer>;
    // Short lists are walked in order. Longer ones go through the hint, which is given the count
    // and the stamp of the list as it stands now. Both ways compare with isNamed, and a negative
    // index from the hint means no match.
    if (params.count() <= Hint::kWalkedWithoutHint) {
        for (std::int32_t i = 0; i < params.count(); i++) {
            IParameter* parameter = params[i].parameter();
            if (isNamed(*parameter, name)) return parameter;
        }
        return nullptr;
    }
    const std::int32_t found = Hint::find(this, params.count(), getLookupStamp(), [&](std::int32_t index) {
        return isNamed(*params[index].parameter(), name);
    });
    return found < 0 ? nullptr : params[found].parameter();
}

IUnknown* ParamContainer::getObject(const char*, const UID&) { return nullptr; }

// ---- creation ------------------------------------------------------------------------------------------

IParameter* ParamContainer::createParameter(const UID& classID) {
    // The classes listed here are made directly; any other ID goes to the plug-in manager. The
    // caller owns the reference of the result and normally passes it on to add; one that does not
    // add the parameter has to release it.
    if (classID == Parameter::kClassID) return (new Parameter)->asParameter();
    if (classID == IntParam::kClassID) return (new IntParam)->asParameter();
    if (classID == FloatParam::kClassID) return (new FloatParam)->asParameter();
    if (classID == ScrollParam::kClassID) return (new ScrollParam)->asParameter();
    if (classID == StringParam::kClassID) return (new StringParam)->asParameter();
    if (classID == ListParam::kClassID) return (new ListParam)->asParameter();
    if (classID == MenuParam::kClassID) return (new MenuParam)->asParameter();
    if (classID == PaletteParam::kClassID) return (new PaletteParam)->asParameter();
    if (classID == CommandParam::kClassID) return (new CommandParam)->asParameter();
    if (classID == ColorParam::kClassID) return (new ColorParam)->asParameter();
    if (classID == ImageProvider::kClassID) return (new ImageProvider)->asParameter();
    if (classID == TextModelProvider::kClassID) return (new TextModelProvider)->asParameter();
    if (classID == AliasParam::kClassID) return (new AliasParam)->asParameter();
    // A null class ID asks the manager for the class registered under IParameter's own ID.
    const UID& requested = classID.isNull() ? IParameter::iid : classID;
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(requested, IParameter::iid, &made) != kResultOk) return nullptr;
    return static_cast<IParameter*>(made);
}

IParameter* ParamContainer::addParameter(const UID& classID, const MutableCString& name, std::int32_t tag) {
    IParameter* parameter = createParameter(classID);
    if (!parameter) return nullptr;
    // Named before add connects it, so the controller is given a parameter that already has its
    // name.
    parameter->setName(name);
    return add(parameter, tag);
}

IParameter* ParamContainer::addParam(const MutableCString& name, std::int32_t tag) {
    return addParameter(Parameter::kClassID, name, tag);
}

IParameter* ParamContainer::addInteger(std::int32_t min, std::int32_t max, const MutableCString& name,
                                       std::int32_t tag) {
    IParameter* parameter = createParameter(IntParam::kClassID);
    if (!parameter) return nullptr;
    // The range is set while the parameter is still unconnected, so the container's controller is
    // not yet there to be told of it.
    parameter->setMin(Variant(min));
    parameter->setMax(Variant(max));
    parameter->setName(name);
    return add(parameter, tag);
}

IParameter* ParamContainer::addFloat(double min, double max, const MutableCString& name, std::int32_t tag) {
    IParameter* parameter = createParameter(FloatParam::kClassID);
    if (!parameter) return nullptr;
    auto* plain = unknown_cast<FloatParam>(parameter);
    // Only an exact FloatParam takes both bounds in one call. A derived class may have its own
    // setMin and setMax, so anything else goes through those.
    if (plain && plain->isExactlyFloatParam()) {
        plain->setRange(min, max); // the same rules, the shared decoration changed once
    } else {
        parameter->setMin(Variant(min));
        parameter->setMax(Variant(max));
    }
    parameter->setName(name);
    return add(parameter, tag);
}

IParameter* ParamContainer::addScroll(const MutableCString& name, std::int32_t tag) {
    return addParameter(ScrollParam::kClassID, name, tag);
}

IParameter* ParamContainer::addString(const MutableCString& name, std::int32_t tag) {
    return addParameter(StringParam::kClassID, name, tag);
}

IParameter* ParamContainer::addList(const MutableCString& name, std::int32_t tag) {
    return addParameter(ListParam::kClassID, name, tag);
}

IParameter* ParamContainer::addMenu(const MutableCString& name, std::int32_t tag) {
    return addParameter(MenuParam::kClassID, name, tag);
}

IParameter* ParamContainer::addColor(const MutableCString& name, std::int32_t tag) {
    return addParameter(ColorParam::kClassID, name, tag);
}

IParameter* ParamContainer::addCommand(const char* category, const char* command, const MutableCString& name,
                                       std::int32_t tag) {
    IParameter* parameter = createParameter(CommandParam::kClassID);
    if (!parameter) return nullptr;
    // The reference taken for the binding ends with this statement. A parameter without that
    // interface is still added, with no command bound to it.
    if (auto binding = adoptRef(tz::queryInterface<ICommandParameter>(parameter)))
        binding->setCommand(category, command);
    parameter->setName(name);
    return add(parameter, tag);
}

namespace {

/** The face of a parameter the container holds; the container's reference keeps it alive. */
template <class Face>
Face* heldFace(IParameter* parameter) {
    // The count taken by the query is dropped again on return, so the pointer is borrowed: it is
    // good while the parameter stays in the container, and the caller must not release it.
    ObjectRef<Face> face = adoptRef(tz::queryInterface<Face>(parameter));
    return face.get();
}

} // namespace

IImageProvider* ParamContainer::addImage(const MutableCString& name, std::int32_t tag) {
    return heldFace<IImageProvider>(addParameter(ImageProvider::kClassID, name, tag));
}

IAliasParameter* ParamContainer::addAlias(const MutableCString& name, std::int32_t tag) {
    return heldFace<IAliasParameter>(addParameter(AliasParam::kClassID, name, tag));
}

void ParamContainer::updateCommandParams() {
    // The loop head has no step of its own, because updateEnabled may change the list; nextIndex
    // finds the place to go on from.
    for (std::int32_t i = 0; i < params.count();) {
        // Held for its turn: a command check may reach code that removes it (or others).
        ObjectRef<IParameter> parameter(params[i].parameter());
        if (auto command = adoptRef(tz::queryInterface<ICommandParameter>(parameter.get())))
            command->updateEnabled();
        i = nextIndex(i, parameter.get());
    }
}

// ---- attached lists ------------------------------------------------------------------------------------

AttachedParamList* ParamContainer::attachList(const char* name) {
    auto list = makeRef<AttachedParamList>(name);
    Rare* rare = params.makeRare();
    if (!rare || !appendGrowing(rare->lists, list.get())) return nullptr;
    // The only reference passes to the container and the caller gets a borrowed pointer; after a
    // failed append, list lets the new object go on return. A second list of the same name is
    // accepted, but findInList answers the first.
    return list.detach();
}

std::int32_t ParamContainer::countAttachedLists() const {
    return params.rare() ? params.rare()->lists.count() : 0;
}

AttachedParamList* ParamContainer::getAttachedList(std::int32_t index) const {
    return index >= 0 && index < countAttachedLists() ? params.rare()->lists[index] : nullptr;
}

// ---- values --------------------------------------------------------------------------------------------

void ParamContainer::saveParams(Attributes& attributes) const {
    // Goes over the own parameters only; attached lists are not written.
    for (std::int32_t i = 0; i < params.count(); i++) {
        IParameter* parameter = params[i].parameter();
        if (!parameter->hasFlag(IParameter::kStorable)) continue;
        MutableCString key;
        key.assign(parameter->getName().str());
        // loadParams passes the name through the same call, so both sides arrive at the same key.
        // Changing only one of them would leave stored values unfound.
        attributes.makeValidName(key);
        Variant value = parameter->getValue();
        // With this flag the selected value is stored in place of the parameter's own value. A
        // parameter that does not answer the list face keeps the value read above.
        if (parameter->hasFlag(IParameter::kSelectByValue))
            if (auto list = adoptRef(tz::queryInterface<IListParameter>(parameter)))
                value = list->getSelectedValue();
        // value ends with this turn of the loop, so a string is handed over with kCopy.
        attributes.setAttribute(key.str(), value, value.isString() ? IAttributes::kCopy : 0);
    }
}

void ParamContainer::loadParams(const Attributes& attributes, bool notify) {
    for (std::int32_t i = 0; i < params.count(); i++) {
        // Held for its turn: a listener told of the change may remove it (or others).
        ObjectRef<IParameter> parameter(params[i].parameter());
        if (!parameter->hasFlag(IParameter::kStorable)) continue;
        MutableCString key;
        key.assign(parameter->getName().str());
        attributes.makeValidName(key);
        Variant value;
        // A parameter with no stored value keeps the one it has, and its listeners hear nothing
        // from here.
        if (!attributes.getAttribute(value, key.str())) continue;
        assignParameterValue(*parameter, value, notify);
        // The loop's own i++ follows, hence the - 1. At index 4 with nothing removed, nextIndex
        // gives 5, i becomes 4 and the loop goes on at 5. If the parameter at 4 was taken out,
        // nextIndex gives 4, i becomes 3 and the loop visits 4 again, where the next one now
        // stands.
        i = nextIndex(i, parameter.get()) - 1;
    }
}

bool ParamContainer::load(const Storage& storage) {
    // Listeners are notified of loaded values. The answer is true even when no attribute matched a
    // parameter.
    loadParams(storage.getAttributes(), true);
    return true;
}

bool ParamContainer::save(const Storage& storage) const {
    saveParams(storage.getAttributes());
    return true;
}

void ParamContainer::storeSettings(const String& path) const { storeSettings(XmlSettings::instance(), path); }

void ParamContainer::storeSettings(Settings& settings, const String& path) const {
    // An empty container leaves an earlier section as it is. Otherwise the section is cleared and
    // written as a whole, so values of parameters that no longer exist do not stay behind.
    if (params.count() == 0) return;
    Attributes& section = settings.getAttributes(path);
    section.removeAll();
    auto values = makeRef<PersistentAttributes>();
    saveParams(*values);
    // All values lie in one object under kSettingsKey. It has to be a PersistentAttributes, since
    // restoreSettings casts to that class and ignores anything else.
    Attributes::setObjectValue(section, kSettingsKey, values->asUnknown(), IAttributes::kShare);
}

void ParamContainer::restoreSettings(const String& path) { restoreSettings(XmlSettings::instance(), path); }

void ParamContainer::restoreSettings(Settings& settings, const String& path) {
    const Settings::Section* section = settings.findSection(path);
    const Attributes* attributes = section ? section->getAttributes() : nullptr;
    if (!attributes || attributes->isEmpty() || params.count() == 0) return;
    Variant value;
    if (!attributes->getAttribute(value, kSettingsKey)) return;
    if (auto* values = unknown_cast<PersistentAttributes>(value.asUnknown())) {
        // Held while loading: listeners are notified, and one that calls storeSettings for this
        // path clears the section the values came from.
        ObjectRef<PersistentAttributes> held(values);
        loadParams(*values, true);
    }
}

// ---- script face ---------------------------------------------------------------------------------------

IParameter* ParamContainer::scriptAdd(const char* method, IMessage& message) {
    // Counted before the new parameter goes in: with three own parameters it gets kFirstScriptTag
    // + 3. The method "add" passes tag 0 instead.
    const auto tag = kFirstScriptTag + params.count();
    if (std::strcmp(method, "add") == 0) {
        IParameter* parameter = tz::queryInterface<IParameter>(message.getArg(0).asUnknown());
        return parameter ? add(parameter, 0) : nullptr; // add takes over the reference just taken
    }
    if (std::strcmp(method, "addParam") == 0) return addParam(asciiArgument(message, 0), tag);
    if (std::strcmp(method, "addFloat") == 0)
        return addFloat(message.getArg(0).asFloat(), message.getArg(1).asFloat(), asciiArgument(message, 2),
                        tag);
    if (std::strcmp(method, "addInteger") == 0)
        return addInteger(message.getArg(0).asInt(), message.getArg(1).asInt(), asciiArgument(message, 2),
                          tag);
    if (std::strcmp(method, "addString") == 0) return addString(asciiArgument(message, 0), tag);
    if (std::strcmp(method, "addList") == 0) return addList(asciiArgument(message, 0), tag);
    if (std::strcmp(method, "addMenu") == 0) return addMenu(asciiArgument(message, 0), tag);
    // The temporary strings live until the whole call has returned, so the pointers from str()
    // stay valid inside addCommand.
    if (std::strcmp(method, "addCommand") == 0)
        return addCommand(asciiArgument(message, 0).str(), asciiArgument(message, 1).str(),
                          asciiArgument(message, 2), tag);
    if (std::strcmp(method, "addColor") == 0) return addColor(asciiArgument(message, 0), tag);
    // Scripts get the parameter itself, not the face the typed helpers answer.
    if (std::strcmp(method, "addAlias") == 0)
        return addParameter(AliasParam::kClassID, asciiArgument(message, 0), tag);
    if (std::strcmp(method, "addImage") == 0)
        return addParameter(ImageProvider::kClassID, asciiArgument(message, 0), tag);
    return nullptr;
}

bool ParamContainer::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* method = message.getID().str();
    // A name that begins with "add" has to stand in the table exactly; one like "addOther" answers
    // a null object and false. A known one answers true even when no parameter could be made.
    if (std::strncmp(method, "add", 3) == 0) {
        const MethodDefinition* known = containerMethods;
        while (known->name && std::strcmp(known->name, method) != 0)
            known++;
        if (!known->name || std::strncmp(known->name, "add", 3) != 0) {
            returnValue.setObject(nullptr);
            return false;
        }
        IParameter* parameter = scriptAdd(method, message);
        if (parameter) {
            // Image providers are marked as not storable, so saveParams and loadParams pass them
            // over. The other methods set the flag, also on a parameter the script handed in
            // through "add".
            parameter->setFlag(IParameter::kStorable, std::strcmp(method, "addImage") != 0);
            parameter->setFlag(IParameter::kZadavu, true);
        }
        setParameterResult(returnValue, parameter);
        return true;
    }
    // The answer is true even when nothing has that name; the return value is then left as it came
    // in.
    if (std::strcmp(method, "remove") == 0) {
        const MutableCString name = asciiArgument(message, 0);
        if (IParameter* parameter = findParameter(name.str())) {
            // A negative index means that the name had the "@list[i]" form and the parameter
            // stands in an attached list, which remove searches next.
            const std::int32_t index = indexOf(parameter);
            if (index >= 0) {
                // The script may keep it; it must not report to this controller once the container lets
                // go: taken out of the list first, then disconnected and released.
                letGo(takeEntry(index));
            } else if (remove(parameter)) {
                parameter->release(); // the attached list's reference
            }
            returnValue.setBool(true);
        }
        return true;
    }
    // Two names for one search, which takes the "@list[i]" form as well.
    if (std::strcmp(method, "lookup") == 0 || std::strcmp(method, "findParameter") == 0) {
        const MutableCString name = asciiArgument(message, 0);
        setParameterResult(returnValue, findParameter(name.str()));
        return true;
    }
    return false;
}

} // namespace tz
