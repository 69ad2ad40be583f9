// Parameter: the boolean base class, change announcement, edit bracket and script face.
#include "framework/application/parameters/Parameter.h"

#include "foundation/objects/core/AddressTable.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/ReusableMessage.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IObjectResolver.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/ParamBlocks.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "framework/application/parameters/ParamScriptArguments.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/SignalHandler.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tz {

namespace ParamMessage {
// Implements the boolean parameter and the shared machinery behind every parameter's name, curve,
// formatter, user value, word, range and tag. Those sit in a shared decoration that is not altered
// once made: changing one of them swaps the whole decoration through a process-wide locked table,
// with a small per-thread cache in front for plain names. Setters compare first and announce only
// real changes, unless the parameter signals always. Edit and range messages go to the controller
// and then to observers. Text and script calls are translated first and then end in the same
// setters.
const char kBeginEdit[] = "beginEdit";
const char kEndEdit[] = "endEdit";
const char kRangeChanged[] = "rangeChanged";
} // namespace ParamMessage

namespace {

// The table only describes the properties. getProperty and setProperty compare the names
// themselves, so a property added here needs its branches there too.
const PropertyDefinition parameterProperties[] = {
    {"type", kTypeInt | kTypeReadOnly, nullptr, nullptr},
    {"value", kTypeVariant, nullptr, nullptr},
    {"min", kTypeVariant, nullptr, nullptr},
    {"max", kTypeVariant, nullptr, nullptr},
    {"default", kTypeVariant, nullptr, nullptr},
    {"name", kTypeString, nullptr, nullptr},
    {"string", kTypeString, nullptr, nullptr},
    {"enabled", kTypeBool, nullptr, nullptr},
    {"signalAlways", kTypeBool, nullptr, nullptr},
    {"reverse", kTypeBool, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The signature texts are what scripts and tools see; they stay exactly as published.
const MethodDefinition parameterMethods[] = {
    {"setValue", "value: variant, update: bool = false", nullptr},
    {"fromString", "str: string, update: bool = false", nullptr},
    {"setNormalized", "value: float, upate: bool = false", nullptr},
    {"getNormalized", "", "float"},
    {"setFormatter", "formatter: Formatter", nullptr},
    {"setCurve", "curve: string", nullptr},
    {"isType", "type: string", "bool"},
    {"setSignalAlways", "state: bool = true", nullptr},
    {nullptr, nullptr, nullptr},
};

using paramscript::named;
using paramscript::textOf;
using paramscript::truthArgument;

/** A message of more arguments than Message's constructors take, copied whole. */
class PostedMessage : public Implements<Object, IMessage> {
public:
    // Arguments beyond kMaxArgs are dropped and a negative count becomes 0, so the loop stays
    // inside args. Each copied argument is then shared, because the copy may be read after the
    // sender's strings and objects are gone.
    explicit PostedMessage(IMessage& original) : id(original.getID()) {
        count = original.getArgCount();
        if (count > Message::kMaxArgs) count = Message::kMaxArgs;
        if (count < 0) count = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            args[i] = original.getArg(i);
            args[i].share();
        }
    }
    const MutableCString& getID() const override { return id; }
    std::int32_t getArgCount() const override { return count; }
    // An index outside the arguments gives the empty value, so a reader may ask for an optional
    // argument without checking the count first.
    const Variant& getArg(std::int32_t index) const override {
        return index >= 0 && index < count ? args[index] : Variant::empty();
    }

private:
    MutableCString id;
    std::int32_t count = 0;
    Variant args[Message::kMaxArgs];
};

/** A copy that holds its own references to string and object arguments. */
IMessage* copyForPosting(IMessage& message) {
    const MutableCString& id = message.getID();
    // Up to four arguments fit a constructor of Message; a message of six, say, takes the default
    // branch and is copied in a loop.
    switch (message.getArgCount()) {
    case 0:
        return new Message(id);
    case 1:
        return new Message(id, message.getArg(0));
    case 2:
        return new Message(id, message.getArg(0), message.getArg(1));
    case 3:
        return new Message(id, message.getArg(0), message.getArg(1), message.getArg(2));
    case 4:
        return new Message(id, message.getArg(0), message.getArg(1), message.getArg(2), message.getArg(3));
    default:
        return new PostedMessage(message);
    }
}

void signalAtOnce(Parameter& parameter, const char* id) {
    // The test comes before the message is made because many parameters have no observer, and this
    // also runs for each one destroyed.
    if (!parameter.hasSignalsKept()) return; // nobody observes it: no message to make
    auto message = makeRef<Message>(id);
    ZorvGetSignalHandler().signal(static_cast<ISubject*>(&parameter), *message);
}

/** A controller hears every change of its parameters, so the message it gets is made once per thread and
    kind, and made again only when a listener kept or altered the last one. */
IMessage& controllerMessage(const char* id) {
    struct Kept {
        ObjectRef<ReusableMessage> changed;
        ObjectRef<ReusableMessage> rangeChanged;
    };
    thread_local Kept messages; // one thread-local object: its first-use check is made once per call
    // kChanged has a slot of its own and any other id uses the rangeChanged slot, so a third kind
    // of message would need a slot added here.
    return ReusableMessage::take(id == MessageID::kChanged ? messages.changed : messages.rangeChanged, id);
}

} // namespace

namespace paramdecorations {
// A decoration's number finds it here: the high bits choose the block, the low kBlockBits the
// place in it. DecorationTable::place fills the entries as numbers reach them. Blocks do not move,
// so a pointer to a decoration stays good while a use of it is held.
ParamDecoration* blocks[kBlocks] = {};
} // namespace paramdecorations

void Parameter::notifyControllerFace(const char* id) {
    // The controller is known only as an IParamListener, so its observer face is asked for on each
    // call; a controller without one hears nothing by this way.
    auto observer = adoptRef(tz::queryInterface<IObserver>(listener()));
    if (!observer) return;
    observer->notify(static_cast<ISubject*>(this), controllerMessage(id));
}

// ---- decorations ---------------------------------------------------------------------------------------

void ParamDecoration::retainParts() const {
    // Each use of a decoration holds its own reference to the curve and the formatter, matched by
    // the two releases in DecorationTable::release. That is why an idle decoration keeps neither
    // alive.
    if (curve) curve->retain();
    if (formatter) formatter->retain();
}

namespace {

/** What a decoration is looked up by, without copying the name. */
struct DecorationKey {
    // Borrowed, as are the range and the two objects: a key is good only while what it was made
    // from lives, which is long enough for one lookup.
    const char* name;
    std::size_t nameHash;
    IParamCurve* curve;
    IFormatter* formatter;
    std::int32_t userValue;
    std::int32_t word;
    std::int32_t tag;
    const ParamRange* range;

    static DecorationKey of(const ParamDecoration& d) {
        return DecorationKey{d.name.str(), d.nameHash, d.curve, d.formatter,
                             d.userValue,  d.word,     d.tag,   &d.range};
    }
};

/** Ranges match bit for bit: -0 is not 0, and a NaN matches itself. */
bool sameRange(const ParamRange& a, const ParamRange& b) {
    // hashOfRange works on the same raw bits, so ranges equal here also hash equal, as the set
    // requires. Comparing numbers with == would break that, since 0 and -0 would be equal but hash
    // differently.
    return std::memcmp(&a, &b, sizeof(ParamRange)) == 0;
}

std::size_t hashOfRange(const ParamRange& range) {
    // Reads 24 bytes, so ParamRange must be at least that large. Each word has its own multiplier,
    // so that the same words in another order do not simply cancel to the same hash.
    std::uint64_t words[3];
    std::memcpy(words, &range, sizeof words);
    return static_cast<std::size_t>((words[0] * 0x9E3779B97F4A7C15ull) ^ (words[1] * 0xC2B2AE3D27D4EB4Full) ^
                                    (words[2] * 0x165667B19E3779F9ull));
}

std::size_t hashOfName(const MutableCString& name) {
    return std::hash<std::string_view>{}(std::string_view(name.str()));
}

/** The decorations of a name and tag alone that this thread found last, one use held by each slot, so that
    parameters made by the thousand under a few names do not take the table's lock. A name alone refers to
    nothing else, so a slot keeps no curve or formatter alive. */
struct NameCache {
    static constexpr std::size_t kSlots = 8;
    const ParamDecoration* slots[kSlots] = {};
    std::size_t next = 0;

    NameCache() = default;
    NameCache(const NameCache&) = delete;
    NameCache& operator=(const NameCache&) = delete;
    ~NameCache();
};

thread_local NameCache nameCache;

/** The decorations in use, by their five values. Parameters are made on any thread, so the table has a
    lock; it is taken when a parameter is made with a name or given a new one, curve, formatter or user
    value, never on a change of value. */
class DecorationTable {
public:
    using Decoration = ParamDecoration;

    /** The shared decoration of these with one use for the caller; null for none at all. */
    /** nameHash: hashOfName(name) when the caller knows it, else 0 (worked out when needed). */
    const Decoration* acquire(const MutableCString& name, std::size_t nameHash, IParamCurve* curve,
                              IFormatter* formatter, std::int32_t userValue, std::int32_t word,
                              const ParamRange& range, std::int32_t tag) {
        // Only a name and tag may come from the thread's cache. Anything more goes to the table,
        // so a slot never has to compare curves, formatters or ranges.
        const bool nameAlone =
            !curve && !formatter && userValue == 0 && word == 0 && sameRange(range, kNeutralParamRange);
        // A parameter with nothing to decorate holds no decoration, and the getters then answer
        // with null, 0 or the empty name. A tag other than -1 still needs one, even without a
        // name.
        if (nameAlone && name.isEmpty() && tag == -1) return nullptr;
        const Decoration** slot = nullptr;
        if (nameAlone) {
            // Names mostly share their text with the decoration made from them: the text's address is the
            // match. A miss takes the slots in turn.
            for (const Decoration* cached : nameCache.slots)
                if (cached && cached->name.str() == name.str() && cached->tag == tag) return share(cached);
            // The slot is only chosen here and filled once the table has answered. The first eight
            // misses fill slots 0 to 7, and the ninth replaces slot 0, as 8 % 8 = 0.
            slot = &nameCache.slots[nameCache.next++ % NameCache::kSlots];
        }
        const Decoration* result = nullptr;
        {
            // A name whose hash really is 0 is merely hashed again on each call, with the same
            // result.
            if (nameHash == 0) nameHash = hashOfName(name);
            const DecorationKey key{name.str(), nameHash, curve, formatter, userValue, word, tag, &range};
            MutexLock lock(mutex);
            // An idle match may have been made for a curve that is long gone and whose address a
            // new curve now has. That does no harm: the address is the one the caller passes, so
            // retainParts below retains the live object.
            if (auto found = decorations.find(key); found != decorations.end()) {
                // Counting the use under the lock keeps dropIdle in another thread from deleting
                // the decoration between finding and counting it. A count that was 0 means it was
                // idle until now.
                if ((*found)->uses.fetch_add(1) == 0) --idle;
                result = *found;
            } else {
                result = place(range, name, nameHash, curve, formatter, userValue, word, tag);
                decorations.insert(result);
            }
        }
        // Done after the lock is free, since retain calls into the objects. The use counted above
        // already protects the decoration, and the caller must still hold curve and formatter at
        // this point.
        result->retainParts();
        if (slot) {
            // The slot takes a use of its own beside the caller's. The decoration it held before
            // is let go last and outside the block above, because release takes the same lock.
            const Decoration* old = *slot;
            *slot = share(result);
            release(old);
        }
        return result;
    }

    /** Another use of a decoration the caller already holds one of. */
    static const Decoration* share(const Decoration* decoration) {
        if (!decoration) return nullptr;
        // No lock is needed: the caller's own use keeps the count above 0, so the decoration
        // cannot be idle or dropped meanwhile, and idle needs no correction.
        decoration->uses.fetch_add(1);
        decoration->retainParts();
        return decoration;
    }

    /** Lets go of one use. A decoration left without uses stays in
        the table, idle (a parameter given a curve and then a formatter would otherwise make and unmake
        one each time; a tree built again finds its names), until more than kIdleLimit and more than half
        of the table are idle, so that dropping them costs a constant share per release however large the
        table; an idle one's pointers are compared, never followed. The references are released outside
        the lock (a curve or formatter may do anything as it goes). */
    void release(const Decoration* decoration) {
        if (!decoration) return;
        // Both pointers are read while the use still protects the decoration. Once the count is 0,
        // a sweep in this or another thread may delete it.
        IParamCurve* curve = decoration->curve;
        IFormatter* formatter = decoration->formatter;
        {
            MutexLock lock(mutex);
            // Both limits must be passed. In a table of 600, 257 idle ones do not start a sweep
            // (514 is not above 600), but 301 do (602). A table of 300 is swept as soon as 257 are
            // idle.
            if (--decoration->uses == 0 && ++idle > kIdleLimit &&
                static_cast<std::size_t>(idle) * 2 > decorations.size())
                dropIdle();
        }
        if (curve) curve->release();
        if (formatter) formatter->release();
    }

    /** Made once and never destroyed: parameters may go during static destruction. */
    static DecorationTable& instance() {
        static auto* table = new DecorationTable;
        return *table;
    }

private:
    // Being transparent, Hash and Same let find take a DecorationKey, so a lookup builds no
    // decoration. Both overloads go through the key, which makes a stored decoration and a key of
    // the same values hash alike. A field added to the key must be compared in Same, or differing
    // decorations would be shared.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const DecorationKey& k) const noexcept {
            const std::size_t n = k.nameHash;
            const std::size_t a = std::hash<const void*>{}(k.curve);
            const std::size_t b = std::hash<const void*>{}(k.formatter);
            // User value in the low half and word in the high half: 1 and 2 give 0x200000001. The
            // casts through uint32_t stop a negative number from spreading its sign into the other
            // half.
            const std::size_t words =
                (static_cast<std::uint32_t>(k.userValue) ^
                 (static_cast<std::size_t>(static_cast<std::uint32_t>(k.word)) << 32)) +
                static_cast<std::size_t>(static_cast<std::uint32_t>(k.tag)) * 0x165667B19E3779F9ull;
            return n ^ (a * 0xC2B2AE3D27D4EB4Full) ^ (b * 0x9E3779B97F4A7C15ull) ^ words ^
                   hashOfRange(*k.range);
        }
        std::size_t operator()(const Decoration* d) const noexcept { return (*this)(DecorationKey::of(*d)); }
    };
    struct Same {
        using is_transparent = void;
        bool operator()(const DecorationKey& a, const DecorationKey& b) const noexcept {
            // The cheap comparisons come first and rule out nearly everything, so the text is
            // compared only when the rest matches, and not even then if both names share one text.
            return a.nameHash == b.nameHash && a.curve == b.curve && a.formatter == b.formatter &&
                   a.userValue == b.userValue && a.word == b.word && a.tag == b.tag &&
                   sameRange(*a.range, *b.range) && (a.name == b.name || std::strcmp(a.name, b.name) == 0);
        }
        bool operator()(const Decoration* a, const Decoration* b) const noexcept {
            return (*this)(DecorationKey::of(*a), DecorationKey::of(*b));
        }
        bool operator()(const DecorationKey& a, const Decoration* b) const noexcept {
            return (*this)(a, DecorationKey::of(*b));
        }
        bool operator()(const Decoration* a, const DecorationKey& b) const noexcept {
            return (*this)(DecorationKey::of(*a), b);
        }
    };

    static constexpr std::int32_t kIdleLimit = 256;

    /** Deletes every idle decoration. */
    void dropIdle() TZ_REQUIRES(mutex) {
        for (auto at = decorations.begin(); at != decorations.end();) {
            if ((*at)->uses.load() != 0) {
                ++at;
                continue;
            }
            // The entry leaves the set before the decoration is destroyed, because erasing may
            // still hash the element and so read its name and range.
            const Decoration* gone = *at;
            at = decorations.erase(at);
            // Read before the destructor ends the object. The memory stays with its block; only
            // the number is given back, for place to build another decoration there.
            const std::uint32_t number = gone->number;
            gone->~Decoration();
            unused.push_back(number);
        }
        idle = 0;
    }

    /** A new decoration in a free place of the blocks. */
    const Decoration* place(const ParamRange& range, const MutableCString& name, std::size_t nameHash,
                            IParamCurve* curve, IFormatter* formatter, std::int32_t userValue,
                            std::int32_t word, std::int32_t tag) TZ_REQUIRES(mutex) {
        using namespace paramdecorations;
        std::uint32_t number = 0;
        // Places given back are filled first, so the blocks grow only when every number handed out
        // so far is in the table.
        if (!unused.empty()) {
            number = unused.back();
            unused.pop_back();
        } else {
            if (next >> kBlockBits >= kBlocks) throw std::bad_alloc(); // sixteen million in use at once
            number = next++;
            if (!blocks[number >> kBlockBits])
                blocks[number >> kBlockBits] =
                    static_cast<Decoration*>(::operator new(sizeof(Decoration) << kBlockBits));
        }
        // The shift gives the block and the mask the place: if kBlockBits were 10, number 2050
        // would be place 2 of block 2. The block is raw memory, hence the placement new here and
        // the explicit destructor call in dropIdle.
        Decoration* at = &blocks[number >> kBlockBits][number & ((std::uint32_t{1} << kBlockBits) - 1)];
        return new (at) Decoration{range, name, nameHash, curve, formatter, userValue, word, tag, number};
    }

    Mutex mutex;
    std::unordered_set<const Decoration*, Hash, Same> decorations TZ_GUARDED_BY(mutex);
    std::int32_t idle TZ_GUARDED_BY(mutex) = 0;             // decorations in the table without uses
    std::uint32_t next TZ_GUARDED_BY(mutex) = 1;            // the first number never given (0: none)
    std::vector<std::uint32_t> unused TZ_GUARDED_BY(mutex); // numbers of places given back
};

NameCache::~NameCache() {
    // Gives back the use each slot holds when the thread ends. Otherwise these decorations would
    // count as used for good and dropIdle could never reclaim their places.
    for (const ParamDecoration*& slot : slots) {
        DecorationTable::instance().release(slot);
        slot = nullptr;
    }
}

/** The controllers too far from their parameters for a four-byte distance. */
AddressTable<IParamListener*>& farControllers() {
    return AddressTable<IParamListener*>::instance<Parameter>();
}

/** Never destroyed: parameters may go during static destruction. */
const MutableCString& emptyName() {
    static const auto* empty = new MutableCString;
    return *empty;
}

} // namespace

// Replaces the whole decoration, since other parameters may share the old one and it must not be
// altered in place. Callers pass the present values for everything they do not change. The new
// decoration is acquired before the old one is released, so a curve or formatter carried over
// keeps a reference throughout. It announces nothing; that is left to the caller.
void Parameter::redecorate(const MutableCString& newName, IParamCurve* newCurve, IFormatter* newFormatter,
                           std::int32_t newUserValue, std::int32_t newWord, const ParamRange& newRange,
                           std::int32_t newTag) {
    DecorationTable& table = DecorationTable::instance();
    const ParamDecoration* old = decorated();
    // The name is mostly the one kept already (a new curve, formatter or user value): its hash is known.
    const std::size_t nameHash = old && &newName == &old->name ? old->nameHash : 0;
    setDecoration(
        table.acquire(newName, nameHash, newCurve, newFormatter, newUserValue, newWord, newRange, newTag));
    table.release(old); // after: the new name may be the old decoration's
}

// The reference points into the shared decoration. It is good only until the parameter is
// redecorated, so a caller that needs the name beyond that must copy it.
const MutableCString& Parameter::getName() const {
    const ParamDecoration* decoration = decorated();
    return decoration ? decoration->name : emptyName();
}

IParamCurve* Parameter::getCurve() const {
    const ParamDecoration* decoration = decorated();
    return decoration ? decoration->curve : nullptr;
}

IFormatter* Parameter::getFormatter() const {
    const ParamDecoration* decoration = decorated();
    return decoration ? decoration->formatter : nullptr;
}

std::int32_t Parameter::getUserValue() const {
    const ParamDecoration* decoration = decorated();
    return decoration ? decoration->userValue : 0;
}

std::int32_t Parameter::getDecoratedWord() const {
    const ParamDecoration* decoration = decorated();
    return decoration ? decoration->word : 0;
}

void Parameter::setListener(IParamListener* newController) {
    // The old entry goes first. The table is keyed by this parameter's address, and a near or null
    // controller set below would otherwise leave the entry behind.
    if (controllerDistance == kFarController) farControllers().take(this);
    const std::intptr_t distance =
        reinterpret_cast<std::intptr_t>(newController) - reinterpret_cast<std::intptr_t>(this);
    if (!newController) {
        controllerDistance = 0;
    } else if (distance % 8 == 0 && distance / 8 > INT32_MIN && distance / 8 <= INT32_MAX && distance != 0) {
        // Counting in steps of 8 bytes lets 32 bits reach about 16 GiB either way. A controller
        // 4096 bytes above the parameter is stored as 512, one 64 bytes below as -8.
        controllerDistance = static_cast<std::int32_t>(distance / 8);
    } else {
        // Reached when the distance is too large, is no multiple of 8, or is 0. A controller at
        // the parameter's own address cannot be stored as a distance, because 0 already means no
        // controller.
        farControllers().make(this) = newController;
        controllerDistance = kFarController;
    }
}

IParamListener* Parameter::farListener() const {
    IParamListener** found = farControllers().find(this);
    return found ? *found : nullptr;
}

void Parameter::setDecoratedWord(std::int32_t word) {
    // Compared first, because redecorate may take the table's lock. Neither this nor
    // setDecoratedRange signals a change.
    if (word != getDecoratedWord())
        redecorate(getName(), getCurve(), getFormatter(), getUserValue(), word, getDecoratedRange(),
                   getTag());
}

void Parameter::setDecoratedRange(const ParamRange& range) {
    // The comparison is by bits, so going from 0 to -0 counts as a new range and gets another
    // decoration.
    if (!sameRange(range, getDecoratedRange()))
        redecorate(getName(), getCurve(), getFormatter(), getUserValue(), getDecoratedWord(), range,
                   getTag());
}

// The size decides between slab and heap, so operator delete must be given the same size as this
// was; the two must be changed together.
void* Parameter::operator new(std::size_t size) { return ParamBlocks::takeForObject<RefCounted>(size); }

void Parameter::operator delete(void* block, std::size_t size) {
    ParamBlocks::giveForObject<RefCounted>(block, size);
}

DEFINE_CLASS(Parameter, Object, "Parameter");
CLASS_INITIALIZER(Parameter) = ClassDescription::Initializer(Parameter::typeInfo)
                                   .classNamespace("Zorv")
                                   .classID(Parameter::kClassID)
                                   .methods(parameterMethods)
                                   .properties(parameterProperties)
                                   .registerClass();

DEFINE_CLASS_ABSTRACT(ComponentExtender, Object, "ComponentExtender");
CLASS_INITIALIZER(ComponentExtender) = ClassDescription::Initializer(ComponentExtender::typeInfo).done();

// An unnamed parameter costs no decoration. The zeros, nulls and -1 are the neutral values that
// acquire tests for, so a named one can be served from the thread's cache.
Parameter::Parameter(const MutableCString& name) {
    if (!name.isEmpty())
        setDecoration(
            DecorationTable::instance().acquire(name, 0, nullptr, nullptr, 0, 0, kNeutralParamRange, -1));
}

// The copy shares the decoration, which makes name, curve, formatter, user value, range and tag
// the same without a lookup or a lock. The flags carry the boolean value and its default too.
Parameter::Parameter(const Parameter& other) : Implements(other) {
    setDecoration(DecorationTable::share(other.decorated()));
    setSubclassBits(other.getFlags());
}

Parameter::~Parameter() {
    // Sent first, while the name, curve and controller can still be read. Derived parts are
    // already destroyed by now, so a virtual call from an observer reaches at most Parameter's own
    // version.
    signalAtOnce(*this, MessageID::kDestroyed);
    if (controllerDistance == kFarController) farControllers().take(this);
    DecorationTable::instance().release(decorated());
    changeCounts.parameterEnds.fetch_add(1);
}

Object* Parameter::clone() const { return new Parameter(*this); }

void Parameter::signalChanged() { announceChange(); }

// The message is delivered later, when the caller's own may be gone, so a copy is handed over.
void Parameter::signal(IMessage& message) { deferSignal(copyForPosting(message)); }

void Parameter::signalRangeChanged() {
    // The controller hears of the new range before the observers do. Both are told within this
    // call, unlike messages passed to signal, which are deferred.
    notifyController(ParamMessage::kRangeChanged);
    signalAtOnce(*this, ParamMessage::kRangeChanged);
}

// ---- IParameter ----------------------------------------------------------------------------------------

void Parameter::setName(const MutableCString& newName) {
    if (newName == getName()) return;
    redecorate(newName, getCurve(), getFormatter(), getUserValue(), getDecoratedWord(), getDecoratedRange(),
               getTag());
    // A new name is only counted; it does not go through signalChanged as a new curve, formatter
    // or user value does.
    countNameChange();
}

void Parameter::setEnabled(bool state) {
    if (state == isEnabled()) return;
    if (state)
        clearSubclassBits(kDisabled);
    else
        setSubclassBits(kDisabled);
    signalChanged();
}

void Parameter::setFlag(std::uint32_t mask, bool state) {
    const bool any = (getFlags() & mask) != 0;
    if (state == any) return;
    if (state)
        setSubclassBits(mask);
    else
        clearSubclassBits(mask);
    // Flags outside kAnnouncedFlags change without a signal, so code that depends on one of them
    // has to read it again.
    if (mask & kAnnouncedFlags) signalChanged();
}

void Parameter::setUserValue(std::int32_t value) {
    if (value == getUserValue()) return;
    redecorate(getName(), getCurve(), getFormatter(), value, getDecoratedWord(), getDecoratedRange(),
               getTag());
    signalChanged();
}

void Parameter::connect(IParamListener* newController, std::int32_t newTag) {
    setListener(newController);
    // The tag is part of the decoration, so a new one means a new decoration. Connecting with the
    // tag already held changes the controller alone and spares the table.
    if (newTag != getTag())
        redecorate(getName(), getCurve(), getFormatter(), getUserValue(), getDecoratedWord(),
                   getDecoratedRange(), newTag);
}

void Parameter::beginEdit() {
    // The bit is set before anyone is told, so a listener asking during the call already sees the
    // edit as open. It is a flag and not a count: after two beginEdit calls a single endEdit
    // closes the edit.
    setSubclassBits(kEditing);
    if (IParamListener* controller = listener()) controller->paramEditing(this, true);
    signalAtOnce(*this, ParamMessage::kBeginEdit);
}

void Parameter::endEdit() {
    // Cleared first for the same reason: whoever is told here already finds the parameter no
    // longer in an edit.
    clearSubclassBits(kEditing);
    if (IParamListener* controller = listener()) controller->paramEditing(this, false);
    signalAtOnce(*this, ParamMessage::kEndEdit);
}

IUnknown* Parameter::resolve() {
    IParamListener* controller = listener();
    if (!controller) return nullptr;
    // The controller itself is asked first. Only if it cannot resolve parameters is it asked for
    // its object named "Resolver", and null comes back when any link of that chain is absent.
    if (auto resolver = adoptRef(tz::queryInterface<IParamResolver>(controller)))
        return resolver->resolveParameter(this);
    auto objects = adoptRef(tz::queryInterface<IObjectResolver>(controller));
    if (!objects) return nullptr;
    auto helper = adoptRef(objects->resolveObject("Resolver"));
    auto resolver = adoptRef(tz::queryInterface<IParamResolver>(helper.get()));
    return resolver ? resolver->resolveParameter(this) : nullptr;
}

Variant Parameter::getValue() const {
    return Variant(static_cast<std::int32_t>((getFlags() & kValueBit) ? 1 : 0));
}

void Parameter::keepValue(bool update) {
    // Called when a set value equals the present one. Normally nothing happens then; with
    // kSignalAlways the change is announced all the same, and the update follows if it was asked
    // for.
    if (!(getFlags() & kSignalAlways)) return;
    signalChanged();
    if (update) performUpdate();
}

void Parameter::setValue(const Variant& value, bool update) {
    clearZadavuState();
    const bool on = boundValue(value).asInt() != 0;
    // Compared after bounding, so setting 5 on a parameter that is already 1 counts as no change.
    if (on == ((getFlags() & kValueBit) != 0)) {
        keepValue(update);
        return;
    }
    // The new bit is written inside the function given to changeValue, which does the writing
    // together with the steps around a change.
    changeValue(update, [&] {
        if (on)
            setSubclassBits(kValueBit);
        else
            clearSubclassBits(kValueBit);
    });
}

Variant Parameter::getMin() const { return Variant(static_cast<std::int32_t>(0)); }
Variant Parameter::getMax() const { return Variant(static_cast<std::int32_t>(1)); }
// The range of the boolean parameter is fixed at 0 to 1, so a new limit is ignored. A script that
// sets "min" or "max" still gets true from setProperty.
void Parameter::setMin(const Variant&) {}
void Parameter::setMax(const Variant&) {}

Variant Parameter::getDefault() const {
    return Variant(static_cast<std::int32_t>((getFlags() & kDefaultBit) ? 1 : 0));
}

void Parameter::setDefault(const Variant& value) {
    // The fraction is cut off first: 0.9 becomes 0 and clears the bit, 1.5 becomes 1 and sets it.
    if (std::trunc(value.asDouble()) != 0.0)
        setSubclassBits(kDefaultBit);
    else
        clearSubclassBits(kDefaultBit);
}

Variant Parameter::boundValue(const Variant& value) const {
    // There is no rounding: 0.99 gives 0, while 1 and everything above give 1.
    return Variant(static_cast<std::int32_t>(value.asDouble() >= 1.0 ? 1 : 0));
}

bool Parameter::canIncrement() const { return getType() != kStringType; }

void Parameter::stepInteger(std::int32_t direction) {
    // Held in 64 bits, so adding 1 to the largest 32-bit value does not overflow. At a limit
    // nothing is set at all, so not even kSignalAlways leads to a signal.
    const std::int64_t value = getValue().asInt();
    if (direction > 0) {
        if (value < getMax().asInt()) setValue(Variant(value + 1), true);
    } else {
        if (value > getMin().asInt()) setValue(Variant(value - 1), true);
    }
}

void Parameter::increment() { stepInteger(1); }
void Parameter::decrement() { stepInteger(-1); }

void Parameter::takeValue(IParameter& other, bool update) {
    if (getType() == kStringType) {
        setValue(other.getValue(), update);
        return;
    }
    // With equal ranges the value is copied as it is and loses nothing to single precision.
    // Otherwise its share of the range counts: 25 of 0 to 100 becomes 250 in 0 to 1000.
    if (getMin().equals(other.getMin()) && getMax().equals(other.getMax()))
        setValue(other.getValue(), update);
    else
        setNormalized(other.getNormalized(), update);
}

float Parameter::getNormalized() const { return normalize(getValue()); }

// Goes through setValue, so the type's own bounding applies. On the boolean parameter 0.5 becomes
// the plain value 0.5, which is bounded to 0; only 1 or more switches it on.
void Parameter::setNormalized(float value, bool update) { setValue(denormalize(value), update); }

float Parameter::normalize(const Variant& value) const {
    const double minimum = getMin().asDouble();
    const double maximum = getMax().asDouble();
    // An empty or inverted range gives 0 and avoids the division by zero; written with a negation,
    // the test also catches a NaN limit.
    if (!(maximum > minimum)) return 0.0f;
    // In a range of 20 to 220 the value 70 gives 50 / 200 = 0.25. Values outside the range end at
    // 0 or 1.
    double x = (value.asDouble() - minimum) / (maximum - minimum);
    if (x < 0.0) x = 0.0;
    if (x > 1.0) x = 1.0;
    return static_cast<float>(x);
}

Variant Parameter::denormalize(float value) const {
    const double minimum = getMin().asDouble();
    const double maximum = getMax().asDouble();
    if (!(maximum > minimum)) return Variant(0.0);
    // The value is not clamped here: 1.5 in a range of 0 to 10 gives 15, and it is left to
    // setValue to bound it.
    return Variant(minimum + static_cast<double>(value) * (maximum - minimum));
}

void Parameter::setCurve(IParamCurve* newCurve) {
    // Compares objects, not behaviour: another curve object of the same shape is a change and is
    // signalled.
    if (newCurve == getCurve()) return;
    redecorate(getName(), newCurve, getFormatter(), getUserValue(), getDecoratedWord(), getDecoratedRange(),
               getTag());
    signalChanged();
}

void Parameter::setFormatter(IFormatter* newFormatter) {
    if (newFormatter == getFormatter()) return;
    redecorate(getName(), getCurve(), newFormatter, getUserValue(), getDecoratedWord(), getDecoratedRange(),
               getTag());
    signalChanged();
}

bool Parameter::toStringWithFormatter(String& out, const Variant& value) const {
    IFormatter* formatter = getFormatter();
    if (!formatter) return false;
    // A normalized formatter prints the 0 to 1 share, not the plain value. fromStringWithFormatter
    // reverses this through setNormalized.
    if (formatter->isNormalized())
        formatter->print(out, Variant(static_cast<double>(normalize(value))));
    else
        formatter->print(out, value);
    return true;
}

void Parameter::toString(String& out, const Variant& value) const {
    if (!toStringWithFormatter(out, value)) value.toString(out);
}

void Parameter::getString(String& out) const { toString(out, getValue()); }

bool Parameter::fromStringWithFormatter(const String& text, bool update) {
    IFormatter* formatter = getFormatter();
    if (!formatter) return false;
    Variant scanned;
    // Text the formatter cannot read leaves the value as it was. It still returns true, since true
    // means that a formatter was in charge, and so fromString does not try the text a second way.
    if (!formatter->scan(scanned, text)) return true;
    if (formatter->isNormalized())
        setNormalized(scanned.asFloat(), update);
    else
        setValue(scanned, update);
    return true;
}

void Parameter::fromString(const String& text, bool update) {
    if (fromStringWithFormatter(text, update)) return;
    Variant parsed;
    parsed.fromString(text);
    // Only a number equal to 1 switches on. Text that is no number, and any other number, gives 0.
    const bool on = parsed.isNumeric() && parsed.asDouble() == 1.0;
    setValue(Variant(static_cast<std::int32_t>(on ? 1 : 0)), update);
}

// ---- assignValue ------------------------------------------------------------------------------------

void assignParameterValue(IParameter& parameter, const Variant& value, bool update) {
    // Lists marked to select by value take the nearest entry instead of reading a number as an
    // index. A parameter with the flag but without the list face goes on to the switch below.
    if (parameter.hasFlag(IParameter::kSelectByValue))
        if (auto list = adoptRef(tz::queryInterface<IListParameter>(&parameter))) {
            list->selectNearest(value, update);
            return;
        }
    switch (parameter.getType()) {
    case IParameter::kFloatType: {
        if (value.isNumeric()) {
            parameter.setValue(value, update);
            return;
        }
        const String text = textOf(value);
        double number = 0;
        // Text that reads as a number is set as a plain value without asking the formatter. Only
        // other text goes to fromString, where a formatter may scan it.
        if (text.getFloatValue(number))
            parameter.setValue(Variant(number), update);
        else
            parameter.fromString(text, update);
        return;
    }
    case IParameter::kStringType:
        // Numbers are turned into text as well, so that a formatter set on a string parameter gets
        // to scan them.
        parameter.fromString(textOf(value), update);
        return;
    case IParameter::kBaseType:
    case IParameter::kIntType:
    case IParameter::kListType: {
        if (value.isNumeric()) {
            parameter.setValue(value, update);
            return;
        }
        const String text = textOf(value);
        std::int64_t number = 0;
        // "1" is set as the integer 1, while a word such as "On" is no number and is left to
        // fromString.
        if (text.getIntValue(number))
            parameter.setValue(Variant(number), update);
        else
            parameter.fromString(text, update);
        return;
    }
    default:
        parameter.setValue(value, update);
        return;
    }
}

void Parameter::assignValue(const Variant& value, bool update) { assignParameterValue(*this, value, update); }

// ---- script face ---------------------------------------------------------------------------------------

bool Parameter::getProperty(Variant& value, const char* property) const {
    if (named(property, "type")) {
        value.setInt(getType());
    } else if (named(property, "value")) {
        value = getValue();
    } else if (named(property, "min")) {
        value = getMin();
    } else if (named(property, "max")) {
        value = getMax();
    } else if (named(property, "default")) {
        value = getDefault();
    } else if (named(property, "name")) {
        value.setCString(getName().str());
    } else if (named(property, "string")) {
        String text;
        getString(text);
        // The text is local and ends with this branch, so the value needs a hold of its own on it.
        value.setStringShared(text);
    } else if (named(property, "enabled")) {
        value.setBool(isEnabled());
    } else if (named(property, "signalAlways")) {
        value.setBool(hasFlag(kSignalAlways));
    } else if (named(property, "reverse")) {
        value.setBool(hasFlag(kReverse));
    } else {
        return Object::getProperty(value, property);
    }
    return true;
}

bool Parameter::setProperty(const char* property, const Variant& value) {
    if (named(property, "value")) {
        // Properties have no way to ask for an update, so it is false here and for "string"; a
        // script that wants one calls the method with its second argument.
        assignValue(value, false);
    } else if (named(property, "min")) {
        setMin(value);
    } else if (named(property, "max")) {
        setMax(value);
    } else if (named(property, "default")) {
        setDefault(value);
    } else if (named(property, "name")) {
        setName(MutableCString(textOf(value), kEncodingASCII));
    } else if (named(property, "string")) {
        fromString(textOf(value), false);
    } else if (named(property, "enabled")) {
        setEnabled(value.asBool());
    } else if (named(property, "signalAlways")) {
        setFlag(kSignalAlways, value.asBool());
    } else if (named(property, "reverse")) {
        setFlag(kReverse, value.asBool());
    } else {
        return Object::setProperty(property, value); // "type" is read only
    }
    return true;
}

bool Parameter::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    // Used where a missing argument has a meaning of its own, as in setCurve and setSignalAlways.
    const std::int32_t count = message.getArgCount();
    if (method == "setValue") {
        assignValue(message.getArg(0), truthArgument(message.getArg(1)));
    } else if (method == "fromString") {
        fromString(textOf(message.getArg(0)), truthArgument(message.getArg(1)));
    } else if (method == "setNormalized") {
        setNormalized(message.getArg(0).asFloat(), truthArgument(message.getArg(1)));
    } else if (method == "getNormalized") {
        returnValue.setDouble(getNormalized());
    } else if (method == "setFormatter") {
        IUnknown* object = message.getArg(0).asUnknown();
        auto newFormatter = adoptRef(tz::queryInterface<IFormatter>(object));
        // An argument without the formatter face gives null here, which removes the present
        // formatter.
        setFormatter(newFormatter.get());
    } else if (method == "setCurve") {
        if (count < 1) {
            // A call without a name changes nothing and answers false; the method itself still
            // counts as handled.
            returnValue.setBool(false);
            return true;
        }
        const MutableCString curveName(textOf(message.getArg(0)), kEncodingASCII);
        // createCurve hands over one reference, which newCurve drops at the end of the branch; the
        // decoration takes its own. An unknown name gives null and so removes the present curve.
        auto newCurve = adoptRef(ParamCurveRegistry::instance().createCurve(curveName.str()));
        setCurve(newCurve.get());
    } else if (method == "isType") {
        const MutableCString className(textOf(message.getArg(0)), kEncodingASCII);
        const ClassDescription* record = ClassList::instance().findByName(className.str());
        // A class name that is not in the list gives false, just as a known class that this object
        // is not.
        returnValue.setBool(record && canCast(*record));
    } else if (method == "setSignalAlways") {
        // Called without an argument it switches the flag on, matching the default in the
        // signature text.
        setFlag(kSignalAlways, count < 1 || truthArgument(message.getArg(0)));
    } else {
        return Object::invokeMethod(returnValue, message);
    }
    return true;
}

} // namespace tz
