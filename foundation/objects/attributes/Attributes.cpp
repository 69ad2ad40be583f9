/*
 * Keeps named values in one growable block of 32-byte entries, a name and a Variant side by side,
 * with lookup, copying, merging, storage and script calls on top. An entry starts plain and box
 * turns it into an Attribute object once a caller asks for one; both forms store through
 * Attribute::storeValue, so flags mean the same in each. Lookups go through indexOf, which scans
 * short lists and uses a hash table attached to the block for long ones. Queues are AttributeQueue
 * objects held as values under a name. Constructing a list also installs the container save and
 * load functions.
 */
#include "foundation/objects/attributes/Attributes.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "platform/text/Memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace tz {

namespace {

// A null name counts as the empty name, so looking up null finds an entry that was added without a
// name.
const char* nameOf(const char* name) { return name ? name : ""; }

/** A script argument as an ASCII name. */
MutableCString asciiName(const Variant& value) {
    // Returned by value: the callers use str() on the temporary within one full expression, which
    // keeps the characters alive until the call they are passed to has returned.
    MutableCString name;
    name.assign(value.asString(), kEncodingASCII);
    return name;
}

// An argument that is no number gives index 0, so a script passing text reads the first entry
// rather than getting an error.
std::int32_t indexArgument(const Variant& value) {
    if (value.isInt() || value.isFloat()) return value.asInt();
    return 0;
}

// The script-visible signatures. invokeMethod finds its branch by comparing these same names as
// text, so a method added or renamed here needs the matching change there; the row of nulls ends
// the table.
const MethodDefinition attributesMethods[] = {
    {"countAttributes", nullptr, "int"},
    {"getAttributeName", "index: int", "string"},
    {"getAttributeValue", "index: int", "variant"},
    {"getAttribute", "name: string", "variant"},
    {"setAttribute", "name: string, value: variant", "bool"},
    {"queueAttribute", "id: string, value: variant", "bool"},
    {"newQueueIterator", "id: string", "Iterator"},
    {"contains", "id: string", "bool"},
    {nullptr, nullptr, nullptr},
};

} // namespace

// ---- Attribute ---------------------------------------------------------------------------------------

DEFINE_CLASS(Attribute, Object, "Attribute");
// Registered without a class ID: entry objects are made by the list itself and createInstance has
// no branch for them.
CLASS_INITIALIZER(Attribute) =
    ClassDescription::Initializer(Attribute::typeInfo).classNamespace("Zorv").registerClass();

// A private copy of the name: names often come from transient text.
Attribute::Attribute(const char* name) : name(placeName(name, name ? std::strlen(name) : 0)) {}

// Delegates first, so the name is in place and the value is empty when setValue applies the flags.
Attribute::Attribute(const char* name, const Variant& value, std::int32_t flags) : Attribute(name) {
    setValue(value, flags);
}

// An object the other entry owns is cloned, so the two entries do not share its state. One it
// merely borrowed stays borrowed, and whoever keeps that object alive must now do so for both
// entries.
Attribute::Attribute(const Attribute& other)
    : Implements(other),
      name(other.nameText() == other.inlineName // a known good name: copied whole, without a scan
               ? static_cast<const char*>(std::memcpy(inlineName, other.inlineName, kInlineName))
               : placeName(other.nameText(), std::strlen(other.nameText()))) {
    setValue(other.value, other.value.isOwned() ? IAttributes::kCopy : 0);
}

Attribute::~Attribute() {
    value.clear();
    freeName();
}

// Puts a name where this entry can keep it and returns that place. Up to kInlineName - 1
// characters go into the entry, since the terminator needs the last byte; longer ones get a heap
// block that freeName gives back. An empty name is null and takes no storage.
const char* Attribute::placeName(const char* text, std::size_t length) {
    if (length == 0) return nullptr;
    char* target = inlineName;
    if (length >= kInlineName) {
        target = static_cast<char*>(core_malloc(length + 1)); // exactly the name and its terminator
        if (!target) throw std::bad_alloc();                  // as making the entry itself would
    }
    std::memmove(target, text, length); // text may be this entry's own name
    target[length] = 0;
    return target;
}

// When both the old and the new name are inline, placeName has already overwritten the old one and
// returns the same address, so there is nothing to free. When the old name was on the heap the
// addresses differ, and it is freed only after its characters were copied.
void Attribute::setName(const char* text, std::size_t length) {
    const char* placed = placeName(text, length); // before the old name goes: text may be part of it
    if (placed != nameText()) freeName();
    name = MutableCString(placed);
}

// Only a name outside inlineName was allocated, so the address alone decides whether to free.
// Resetting the name afterwards keeps a second call from freeing it again.
void Attribute::freeName() {
    const char* chars = nameText();
    if (!name.isEmpty() && chars != inlineName) core_free(const_cast<char*>(chars));
    name = MutableCString();
}

void Attribute::setValue(const Variant& newValue, std::int32_t flags) { storeValue(value, newValue, flags); }

// Settles who owns an object, for boxed and plain entries alike. kAdopt takes over the caller's
// reference, kCopy stores a clone, and kShare adds a reference. They are tested in that order, so
// kAdopt wins when several are set. With none of them a borrowed object stays borrowed, and the
// caller must keep it alive as long as the entry.
void Attribute::storeValue(Variant& slot, const Variant& newValue, std::int32_t flags) {
    if ((flags & IAttributes::kAdopt) && newValue.isObject() && newValue.asObject() && !newValue.isOwned()) {
        // adoptObject is given only the pointer, so the marks are read beforehand and put back by
        // hand.
        const std::uint16_t marks = newValue.getMarks();
        slot.adoptObject(newValue.asObject()); // the caller's reference passes to the entry
        slot.setMarks(marks);
        return;
    }
    slot = newValue; // takes a reference only when newValue holds one
    // Text is shared whatever the flags say: the characters may belong to a String that ends with
    // the caller's statement, as in save below.
    if (slot.isString()) {
        slot.share();
        return;
    }
    // Numbers, empty values and null object pointers have no reference to settle.
    if (!slot.isObject() || !slot.asObject()) return;
    if (flags & IAttributes::kAdopt) return; // newValue owned its reference: slot has one of its own now
    if (flags & IAttributes::kCopy) {
        Object* original = Object::castFrom(slot.asObject());
        if (Object* copy = original ? original->clone() : nullptr) {
            slot.adoptObject(copy); // holds the clone's first reference
        } else {
            // The object has no clone to offer, or is not an Object at all: the entry then holds
            // the original by a counted reference instead of failing.
            slot.share();
        }
    } else if (flags & IAttributes::kShare) {
        slot.share();
    }
}

Object* Attribute::clone() const { return new Attribute(*this); }

bool Attribute::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    // The String is a temporary, so the Variant has to take its own hold on the text before the
    // statement ends.
    list.setAttribute("id", Variant(String(name.str())).share());
    list.setAttribute("value", value);
    return true;
}

bool Attribute::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    Variant id;
    list.getAttribute(id, "id");
    String text;
    id.toString(text);
    // Names are short: they go through a buffer on the stack, a text object only for a long one. Every
    // stored attribute list passes here, once per entry.
    char shortName[128];
    // Up to 127 characters fit beside the terminator. A text that is longer, or that toCString
    // does not convert, takes the other branch.
    if (text.length() < static_cast<std::int32_t>(sizeof shortName) &&
        text.toCString(kEncodingASCII, shortName, static_cast<std::int32_t>(sizeof shortName))) {
        setName(shortName, std::strlen(shortName));
    } else {
        const MutableCString loadedName(text, kEncodingASCII);
        setName(loadedName.str(), static_cast<std::size_t>(loadedName.length()));
    }
    Variant loaded;
    list.getAttribute(loaded, "value");
    // The storage's list may go away after loading, so the entry takes its own reference to an
    // object value.
    setValue(loaded, IAttributes::kShare);
    return true;
}

// ---- Attributes --------------------------------------------------------------------------------------

DEFINE_CLASS(Attributes, Object, "Attributes");
CLASS_INITIALIZER(Attributes) = ClassDescription::Initializer(Attributes::typeInfo)
                                    .classNamespace("Zorv")
                                    .library("System")
                                    .classID(Attributes::kClassID)
                                    .methods(attributesMethods)
                                    .registerClass();

namespace {

// Container persistence: the collections cannot see attribute lists, so these are installed there.
bool saveContainer(const Container& container, const Storage& storage) {
    Attributes& list = storage.getAttributes();
    // The count is written for readers of the stored list; loadContainer does not use it and goes
    // on until the queue gives nothing more.
    list.setAttribute("count", Variant(container.count()));
    for (Object* item : container)
        queueObjectAttribute(list, "items", item, 0);
    return true;
}

bool loadContainer(Container& container, const Storage& storage) {
    // Set before any item is added, because each item comes with a reference that the container
    // has to release later.
    container.setOwnsItems(true);
    Attributes& list = storage.getAttributes();
    for (;;) {
        Variant value;
        // Loading uses the queue up: every item read leaves the stored list, so a second load from
        // the same list finds no items there.
        if (!list.unqueueAttribute("items", value)) break;
        Object* object = Object::castFrom(value.asUnknown());
        if (!object) break;
        // takeObject strips the reference from the value only after add succeeded. A refused item
        // keeps it, and the value releases it at the end of the round.
        if (container.add(object)) value.takeObject(); // the container keeps the value's reference
    }
    return true;
}

/** Every Storage holds an attribute list, so one was made before any container is saved or loaded. */
void installContainerStorage() {
    // The initializer of a function-local static runs once per process, so later lists pay only
    // for the check.
    static const bool installed = (Container::setStorage({&saveContainer, &loadContainer}), true);
    (void)installed;
}

} // namespace

Attributes::Attributes() { installContainerStorage(); }

Attributes::Attributes(const Attributes& other) : Implements(other), AttributeAccessor() {
    installContainerStorage();
    // The block is still empty here, so copyAttributes has nothing to discard and merely fills it.
    copyAttributes(*this, other);
}

// The block's deleter frees raw memory and knows nothing of names and values, so the entries have
// to be destroyed first.
Attributes::~Attributes() { removeAll(); }

tresult Attributes::createInstance(const UID& classID, const UID& interfaceID, void** out) {
    ObjectRef<Object> made;
    if (classID == Attributes::kClassID)
        made = makeRef<Attributes>();
    else if (classID == AttributeQueue::kClassID)
        made = makeRef<AttributeQueue>();
    else if (classID == PersistentAttributes::kClassID)
        made = makeRef<PersistentAttributes>();
    // None of the three class IDs matched. The out pointer is set to null so that the caller does
    // not read a stale one.
    if (!made) {
        *out = nullptr;
        return kNoInterface;
    }
    // A successful query adds a reference for the caller, and the one held by made ends on return.
    // If the interface is not supported, that release destroys the new object.
    return made->queryInterface(interfaceID, out); // out keeps the only reference
}

// ---- entries and the name index ----------------------------------------------------------------------

bool Attributes::Entry::make(Entry* at, const char* text, std::size_t length) {
    // Builds an entry in raw memory; nothing already there is destroyed. A name of exactly
    // kInlineName characters still fits. On false neither name nor value was made, so the caller
    // must not count the entry.
    if (length > kInlineName) {
        auto* copy = static_cast<char*>(core_malloc(length + 1));
        if (!copy) return false;
        std::memcpy(copy, text, length);
        copy[length] = 0;
        at->setPointer(copy, kHeapName);
    } else {
        // Zeroing the whole field also supplies the terminator behind the copied characters.
        std::memset(at->name, 0, sizeof at->name);
        if (length) std::memcpy(at->name, text, length);
    }
    new (&at->value) Variant;
    return true;
}

void Attributes::Entry::destroy(Entry* at) {
    switch (at->form()) {
    case kBoxed:
        // The value beside a boxed name needs no destructor call: box moved its content into the
        // object and left an empty Variant.
        at->boxed()->release(); // the list's reference to its entry object
        break;
    case kHeapName:
        core_free(at->pointer());
        [[fallthrough]];
    case kInline:
        at->value.~Variant();
        break;
    }
}

// The name field doubles as storage for a pointer: its first bytes hold the address and byte 15
// holds the form. memcpy is used because the field is a character array and not a pointer object.
void Attributes::Entry::setPointer(const void* p, Form newForm) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, &p, sizeof p);
    name[15] = newForm;
}

/** An open-addressing table of each name's first entry, by entry index; the names are the entries' own. */
struct Attributes::NameIndex {
    std::uint32_t mask; // slot count - 1; the slot count is a power of two
    // Counts distinct names, not entries: later entries of a name already present take no slot.
    std::uint32_t used;

    // The slots lie directly behind this header in the same allocation. An index is stored plus
    // one so that zeroed memory reads as free: entry 0 is slot value 1.
    std::int32_t* slots() { return reinterpret_cast<std::int32_t*>(this + 1); } // entry index + 1; 0 free
    const std::int32_t* slots() const { return reinterpret_cast<const std::int32_t*>(this + 1); }

    static std::uint32_t hash(const char* name) {
        std::uint32_t h = 2166136261u; // FNV-1a
        for (; *name; ++name)
            h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
        return h;
    }

    /** An empty table with room for about n names; null when no memory. */
    static NameIndex* make(std::uint32_t n) {
        // At least twice as many slots as names, in powers of two so that masking can replace a
        // division. For 16 names 32 slots are enough; 17 names need 34 and get 64.
        std::uint32_t slotCount = 32;
        while (slotCount < 2 * n)
            slotCount *= 2;
        const std::size_t bytes = sizeof(NameIndex) + sizeof(std::int32_t) * slotCount;
        auto* index = static_cast<NameIndex*>(core_malloc(bytes));
        if (!index) return nullptr;
        index->mask = slotCount - 1;
        index->used = 0;
        std::memset(index->slots(), 0, sizeof(std::int32_t) * slotCount);
        return index;
    }

    static void destroy(NameIndex* index) { core_free(index); }

    // Probes from the hashed slot onwards and wraps at the end. The loop ends because insert keeps
    // at least half of the slots free. The table holds no text, so names are compared in the
    // block, which must be the one the table was built for.
    std::int32_t find(Block& block, const char* name) const {
        for (std::uint32_t i = hash(name) & mask;; i = (i + 1) & mask) {
            const std::int32_t slot = slots()[i];
            if (!slot) return -1;
            if (std::strcmp(block.entries()[slot - 1].text(), name) == 0) return slot - 1;
        }
    }

    /** Adds entry `at` unless an entry of its name is there (the first entry of a name wins). The table
        grows into a new one (index changes); false, and index unchanged, when that needs memory there is
        not. */
    static bool insert(NameIndex*& index, Block& block, std::int32_t at) {
        // Grows before the table would be more than half full. With 32 slots the 17th name gives 2
        // * 17 = 34 > 32, and make(17) returns 64 slots.
        if (2 * (index->used + 1) > index->mask + 1) {
            NameIndex* grown = make(index->used + 1);
            if (!grown) return false;
            // The names in the old table are distinct already, so place looks only for a free slot
            // and compares nothing.
            for (std::uint32_t i = 0; i <= index->mask; ++i)
                if (const std::int32_t kept = index->slots()[i]) grown->place(block, kept);
            destroy(index);
            index = grown;
        }
        Entry* entries = block.entries();
        const char* name = entries[at].text();
        for (std::uint32_t i = hash(name) & index->mask;; i = (i + 1) & index->mask) {
            const std::int32_t slot = index->slots()[i];
            if (!slot) {
                index->slots()[i] = at + 1;
                ++index->used;
                return true;
            }
            // The earlier entry keeps the slot, which makes an indexed lookup agree with a scan
            // from the front.
            if (std::strcmp(entries[slot - 1].text(), name) == 0) return true;
        }
    }

private:
    /** Stores a slot whose name the table does not hold yet. */
    void place(Block& block, std::int32_t slot) {
        std::uint32_t i = hash(block.entries()[slot - 1].text()) & mask;
        while (slots()[i])
            i = (i + 1) & mask;
        slots()[i] = slot;
        ++used;
    }
};

// Frees the index and the block's bytes, but not the entries: removeAll destroys those before its
// block comes here.
void Attributes::BlockDeleter::operator()(Block* block) const noexcept {
    NameIndex::destroy(block->index);
    core_free(block);
}

// Needed whenever entry positions shift, since the table stores positions. The next lookup in a
// long list builds a new table.
void Attributes::invalidateIndex() const {
    if (block && block->index) {
        NameIndex::destroy(block->index);
        block->index = nullptr;
    }
}

// Makes room for n entries without constructing any; the count stays as it was and the new room is
// raw memory. Entry pointers taken before a successful call may be stale after it.
bool Attributes::reserve(std::int32_t n) {
    static_assert(sizeof(Entry) == 32, "an entry is a name and a value side by side");
    const std::int32_t capacity = block ? block->capacity : 0;
    if (n <= capacity) return true;
    const std::size_t bytes = sizeof(Block) + sizeof(Entry) * static_cast<std::size_t>(n);
    // Entries hold no pointers into themselves, so realloc may move them as bytes.
    auto* grown = static_cast<Block*>(core_realloc(static_cast<void*>(block.get()), bytes));
    if (!grown) return false; // the old block stays as it was
    // realloc from null returns uninitialized memory, so a first block needs its header fields
    // set. A block that grew brought them along, including the pointer to its index.
    if (!block) {
        grown->count = 0;
        grown->index = nullptr;
    }
    (void)block.release(); // realloc has moved or freed it
    block.reset(grown);
    block->capacity = n;
    return true;
}

namespace {

/** Whether value lies in the block of bytes at begin. */
bool within(const void* value, const void* begin, std::size_t bytes) {
    const auto at = reinterpret_cast<std::uintptr_t>(value);
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    return at >= start && at < start + bytes;
}

} // namespace

// Adds an entry with an empty value and returns its position, or -1 without memory. It does not
// look for the name, so a caller that wants unique names has to search first.
std::int32_t Attributes::appendEntry(const char* name, std::size_t length) {
    const std::int32_t n = countAttributes();
    // 4, 7, 11, 17, 26, ...: the block's unused room stays about a quarter on average.
    if (n == (block ? block->capacity : 0)) {
        // A name read from this list's own entries would move with them.
        if (block && within(name, block.get(), sizeof(Block) + sizeof(Entry) * static_cast<std::size_t>(n))) {
            // The copy lies outside the block, so the repeated call skips this branch and goes on
            // to grow.
            const std::string copy(name, length);
            return appendEntry(copy.c_str(), length);
        }
        // The limit keeps n + n / 2 + 1 within 32 bits. From 4 entries the next size is 4 + 2 + 1
        // = 7, then 7 + 3 + 1 = 11.
        if (n > std::numeric_limits<std::int32_t>::max() / 2 - 1 || !reserve(std::max(4, n + n / 2 + 1)))
            return -1;
    }
    // The count is raised only after the entry is complete, so a failed name allocation leaves the
    // list unchanged.
    if (!Entry::make(block->entries() + n, name, length)) return -1;
    ++block->count;
    if (block->index && !NameIndex::insert(block->index, *block, n)) invalidateIndex(); // rebuilt on need
    return n;
}

// Replaces the value of an existing entry; the index must be valid. Boxed entries pass the value
// on to their object, plain ones store it in the block.
void Attributes::storeAt(std::int32_t index, const Variant& value, std::int32_t flags) {
    Entry& entry = block->entries()[index];
    if (entry.form() == Entry::kBoxed) {
        entry.boxed()->setValue(value, flags);
        return;
    }
    if (&value == &entry.value) { // the entry's own value stored again
        // The steps below empty the entry before they read value, so storing an entry's own value
        // has to start from a separate copy.
        const Variant copy(value);
        storeAt(index, copy, flags);
        return;
    }
    // The old value is let go last, once the entry holds the new one: its object may reach this list.
    struct OldValue {
        alignas(Variant) unsigned char bytes[sizeof(Variant)];
        ~OldValue() { std::launder(reinterpret_cast<Variant*>(bytes))->~Variant(); }
    } old;
    // Moves the old value out as bytes, without touching reference counts. A fresh Variant is then
    // built in its place, so exactly one of the two owns what the old one held.
    std::memcpy(static_cast<void*>(old.bytes), static_cast<const void*>(&entry.value), sizeof(Variant));
    new (&entry.value) Variant;
    Attribute::storeValue(entry.value, value, flags);
}

// Gives an entry an object of its own and returns it, borrowed from the list. Later calls return
// the same object. It is const because name, value and position stay as they were; the name index
// holds positions and so remains valid.
Attribute* Attributes::box(std::int32_t index) const {
    Entry& entry = block->entries()[index];
    if (entry.form() == Entry::kBoxed) return entry.boxed();
    const char* text = entry.text();
    auto* object = new Attribute(text); // a copy of the name
    // The value moves into the object as it is, with its owned bit.
    std::memcpy(static_cast<void*>(&object->value), static_cast<const void*>(&entry.value), sizeof(Variant));
    new (&entry.value) Variant;
    // The old name is freed only now, because text pointed to it while the object made its copy.
    if (entry.form() == Entry::kHeapName) core_free(entry.pointer());
    entry.setPointer(object, Entry::kBoxed); // the list holds the object's first reference
    return object;
}

// Boxes the entry, so the returned object stays put when the block grows: only the pointer to it
// moves. Code that needs just a name or a value can use nameAt and valueAt and avoid the
// allocation.
Attribute* Attributes::entryAt(std::int32_t index) const {
    return index >= 0 && index < countAttributes() ? box(index) : nullptr;
}

bool Attributes::setValueAt(std::int32_t index, const Variant& value, std::int32_t flags) {
    if (index < 0 || index >= countAttributes()) return false;
    storeAt(index, value, flags);
    return true;
}

// Returns the first entry of that name, or -1. From kIndexThreshold entries on the table takes
// over; below that a plain scan does without one.
std::int32_t Attributes::indexOf(const char* name) const {
    const std::int32_t n = countAttributes();
    if (n >= kIndexThreshold) return findIndexed(name);
    const char* wanted = nameOf(name);
    const Entry* entries = block ? block->entries() : nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        const char* candidate = entries[i].text();
        // Comparing the first characters spares most strcmp calls. Two empty names pass as well,
        // since both begin with the terminator.
        if (candidate[0] == wanted[0] && std::strcmp(candidate, wanted) == 0) return i;
    }
    return -1;
}

Attribute* Attributes::find(const char* name) const {
    const std::int32_t index = indexOf(name);
    return index < 0 ? nullptr : box(index);
}

std::int32_t Attributes::findIndexed(const char* name) const {
    const std::int32_t n = block->count;
    // Builds the table on the first lookup that needs it. Inserting in entry order makes the first
    // entry of each name win. When memory runs out the partial table is dropped, as its gaps would
    // read as absent names.
    if (!block->index) {
        NameIndex* index = NameIndex::make(static_cast<std::uint32_t>(n));
        for (std::int32_t i = 0; index && i < n; ++i)
            if (!NameIndex::insert(index, *block, i)) {
                NameIndex::destroy(index);
                index = nullptr;
            }
        block->index = index;
    }
    const char* wanted = nameOf(name);
    if (block->index) return block->index->find(*block, wanted);
    const Entry* entries = block->entries();
    for (std::int32_t i = 0; i < n; ++i) // no memory for an index: scan
        if (std::strcmp(entries[i].text(), wanted) == 0) return i;
    return -1;
}

// Appends without a lookup. If the name exists already, the new entry can be reached by position
// or through the returned object, while lookups by name still find the older one.
Attribute* Attributes::add(const char* name) {
    const char* text = nameOf(name);
    const std::int32_t index = appendEntry(text, std::strlen(text));
    return index < 0 ? nullptr : box(index);
}

bool Attributes::getAttributeName(MutableCString& name, std::int32_t index) const {
    if (index >= 0 && index < countAttributes()) {
        name.assign(nameAt(index));
        return true;
    }
    // Past the end the name is emptied, whereas getAttributeValue leaves its output alone.
    name.clear();
    return false;
}

bool Attributes::getAttributeValue(Variant& value, std::int32_t index) const {
    if (index < 0 || index >= countAttributes()) return false;
    value = valueAt(index);
    return true;
}

// Overwrites the first entry of that name or appends a new one. The entry is found or made before
// the value is stored, so an existing entry keeps its position and any object made for it.
bool Attributes::setAttribute(const char* name, const Variant& value, std::int32_t flags) {
    std::int32_t index = indexOf(name);
    if (index < 0) {
        // A value read from this list's own storage would move with it when the block grows.
        if (block && within(&value, block.get(), sizeof(Block) + sizeof(Entry) * block->capacity)) {
            // The copy lives on the stack, outside the block, so the repeated call does not come
            // back here.
            const Variant copy(value);
            return setAttribute(name, copy, flags);
        }
        const char* text = nameOf(name);
        index = appendEntry(text, std::strlen(text));
        if (index < 0) return false; // no memory
    }
    storeAt(index, value, flags);
    return true;
}

// Skips the search for an existing name, which makes filling a list cheaper but allows duplicates.
// With a=1 followed by an appended a=2, getAttribute still returns 1, and 2 is reached by index.
bool Attributes::appendAttribute(const char* name, const Variant& value, std::int32_t flags) {
    if (block && within(&value, block.get(), sizeof(Block) + sizeof(Entry) * block->capacity)) {
        const Variant copy(value);
        return appendAttribute(name, copy, flags);
    }
    const char* text = nameOf(name);
    const std::int32_t index = appendEntry(text, std::strlen(text));
    if (index < 0) return false; // no memory
    storeAt(index, value, flags);
    return true;
}

bool Attributes::getAttribute(Variant& value, const char* name) const {
    const std::int32_t index = indexOf(name);
    if (index < 0) return false;
    value = valueAt(index);
    return true;
}

bool Attributes::contains(const char* name) const { return indexOf(name) >= 0; }

bool Attributes::removeAttribute(const char* name) {
    const std::int32_t index = indexOf(name);
    if (index < 0) return false;
    Entry* entries = block->entries();
    // The entry is moved out as bytes and destroyed when this object goes out of scope. By then
    // the gap is closed and the index dropped, so a destructor that reaches the list sees it
    // without the entry.
    struct Removed { // let go last, once the list is consistent again
        alignas(Entry) unsigned char bytes[sizeof(Entry)];
        ~Removed() { Entry::destroy(std::launder(reinterpret_cast<Entry*>(bytes))); }
    } removed;
    std::memcpy(static_cast<void*>(removed.bytes), static_cast<const void*>(entries + index), sizeof(Entry));
    std::memmove(static_cast<void*>(entries + index), static_cast<const void*>(entries + index + 1),
                 sizeof(Entry) * static_cast<std::size_t>(block->count - index - 1));
    --block->count;
    // Every entry behind the gap moved down by one, so the positions in the table no longer match.
    invalidateIndex();
    return true;
}

void Attributes::removeAll() {
    // The storage leaves the list before any entry is let go, so an entry that touches the list from its
    // destructor finds it consistent (and empty).
    const std::unique_ptr<Block, BlockDeleter> old(std::move(block));
    if (!old) return;
    for (std::int32_t i = 0, n = old->count; i < n; ++i)
        Entry::destroy(old->entries() + i);
}

// Returns the queue borrowed from the list, or null when the name is absent or holds something
// else.
AttributeQueue* Attributes::getQueue(const char* name) const {
    Object* value = Object::castFrom(getObjectAttribute(*this, name));
    return value && value->canCast(AttributeQueue::typeInfo) ? static_cast<AttributeQueue*>(value) : nullptr;
}

bool Attributes::queueAttribute(const char* name, const Variant& value, std::int32_t flags) {
    AttributeQueue* queue = getQueue(name);
    if (!queue) {
        queue = new AttributeQueue;
        Variant holder;
        holder.setObject(queue);
        // kAdopt hands the queue's first reference to the list, so the local pointer stays usable
        // without a count of its own.
        setAttribute(name, holder, kAdopt);
    }
    return queue->addValue(value, flags);
}

// False both when there is no queue and when it is empty. An emptied queue stays in the list under
// its name.
bool Attributes::unqueueAttribute(const char* name, Variant& value) {
    AttributeQueue* queue = getQueue(name);
    return queue && queue->takeValue(value);
}

// Replaces the whole content and keeps order and duplicates. Boxed entries arrive as plain ones,
// so the copy does not share entry objects with the source.
void Attributes::copyAttributes(Attributes& destination, const Attributes& source) {
    if (&destination == &source) return;
    // The destination may hold the source (loading a list from one nested in it): emptying the
    // destination must not end the source before it was read.
    const ObjectRef<Attributes> keep(const_cast<Attributes*>(&source));
    destination.removeAll();
    const std::int32_t n = source.countAttributes();
    // All room is made at once, so the block does not move during the loop and the entry pointers
    // stay valid.
    if (!destination.reserve(n)) return; // no memory: the destination stays empty
    const Entry* from = source.block ? source.block->entries() : nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        // Names and values as they are, no checks; an owned object is cloned, anything else kept as it is.
        Entry* to = destination.block->entries() + i;
        const Entry& entry = from[i];
        if (entry.form() == Entry::kInline) {
            std::memcpy(static_cast<void*>(to->name), entry.name, sizeof entry.name);
            // Raw memory needs a constructed Variant before storeValue may assign to it;
            // Entry::make does the same in the other branch.
            new (&to->value) Variant;
        } else {
            const char* text = entry.text();
            if (!Entry::make(to, text, std::strlen(text))) return; // no memory: what was copied stays
        }
        // Counted before the value is stored: the entry is complete by now, with an empty value,
        // and would be destroyed properly.
        ++destination.block->count;
        const Variant& value = entry.valueRef();
        Attribute::storeValue(to->value, value, value.isOwned() ? kCopy : 0);
    }
}

void Attributes::copyFrom(IAttributes& source) {
    // For a list of this class the entries are read directly; any other implementation goes
    // through the interface, one name and value at a time.
    if (Attributes* list = cast(&source)) {
        copyAttributes(*this, *list);
        return;
    }
    if (&source == static_cast<IAttributes*>(this)) return;
    const ObjectRef<IAttributes> keep(&source); // this list may hold the source, as in copyAttributes
    removeAll();
    for (std::int32_t i = 0, n = source.countAttributes(); i < n; ++i) {
        MutableCString name;
        Variant value;
        source.getAttributeName(name, i);
        source.getAttributeValue(value, i);
        // A nested list is rebuilt recursively as an Attributes, so the result does not depend on
        // the foreign implementation. Other objects are shared and not cloned.
        const ObjectRef<IAttributes> nested =
            adoptRef(value.isObject() ? tz::queryInterface<IAttributes>(value.asObject()) : nullptr);
        if (nested) {
            auto* copy = new Attributes;
            copy->copyFrom(*nested);
            Variant holder;
            holder.setObject(copy);
            setAttribute(name.str(), holder, kAdopt);
        } else {
            setAttribute(name.str(), value, kShare);
        }
    }
}

// Entries of the same name are overwritten and the others appended; nothing is removed. A null
// filter lets every name through. Objects are shared with the source, unlike in copyAttributes,
// which clones owned ones.
void Attributes::mergeFrom(IAttributes& source, IAttributeFilter* filter) {
    // A snapshot first: merging a list into itself must not walk entries it is appending.
    const std::int32_t n = source.countAttributes();
    if (const Attributes* list = cast(&source)) {
        // The names are read in place: copying each one would cost a text buffer.
        for (std::int32_t i = 0; i < n && i < list->countAttributes(); ++i) {
            // A local copy, because storing may let go of an old value or move entries while this
            // value is still needed.
            const Variant value(list->valueAt(i));
            const char* name = list->nameAt(i);
            MutableCString copied;
            if (list == this) { // merging a list into itself may move its entries, names included
                copied.assign(name);
                name = copied.str();
            }
            if (!filter || filter->accepts(name)) setAttribute(name, value, kShare);
        }
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        MutableCString name;
        Variant value;
        // An entry that cannot be read is skipped and the rest are still merged.
        if (!source.getAttributeName(name, i) || !source.getAttributeValue(value, i)) continue;
        if (!filter || filter->accepts(name.str())) setAttribute(name.str(), value, kShare);
    }
}

Object* Attributes::clone() const { return new Attributes(*this); }

// Compares position by position, so order counts: a=1, b=2 does not equal b=2, a=1.
bool Attributes::equals(const Object& other) const {
    if (!other.canCast(Attributes::typeInfo)) return false;
    const auto& list = static_cast<const Attributes&>(other);
    if (list.countAttributes() != countAttributes()) return false;
    for (std::int32_t i = 0, n = countAttributes(); i < n; ++i) {
        if (std::strcmp(nameAt(i), list.nameAt(i)) != 0 || !valueAt(i).equals(list.valueAt(i))) return false;
    }
    return true;
}

bool Attributes::save(const Storage& storage) const {
    // Replaces whatever the storage's list held, so entries written there beforehand are lost.
    copyAttributes(storage.getAttributes(), *this);
    return true;
}

bool Attributes::load(const Storage& storage) {
    copyAttributes(*this, storage.getAttributes());
    return true;
}

// Replaces each character outside the ASCII letters and digits in place, so the length does not
// change: "my-name 2" becomes "my_name_2". Different names can end up equal this way.
void Attributes::makeValidName(MutableCString& name) const {
    if (name.isEmpty()) return;
    char* chars = name.getBuffer();
    for (; *chars; ++chars) {
        const char c = *chars;
        const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!valid) *chars = '_';
    }
}

// Stores either a clone of the object or a nested list with what its save wrote. Without a clone,
// kSaveClone falls back to the nested list.
bool Attributes::saveObject(const char* name, const Object& object, std::int32_t flags) {
    if (flags & kSaveClone) {
        if (Object* copy = object.clone()) {
            Variant holder;
            holder.setObject(copy);
            return setAttribute(name, holder, kAdopt);
        }
    }
    const ObjectRef<Attributes> nested = makeRef<Attributes>();
    // A failed save returns before anything is stored, so an earlier value under the name
    // survives.
    if (!object.save(Storage(*nested))) return false;
    Variant holder;
    holder.setObject(nested);
    // The local reference to nested ends on return, so the entry needs one of its own.
    return setAttribute(name, holder, kShare);
}

// Reads back both forms that saveObject writes. A nested list serves directly as storage; a stored
// object of a fitting class first saves itself into a temporary list, from which the target then
// loads.
bool Attributes::loadObject(const char* name, Object& object) const {
    Object* stored = Object::castFrom(getObjectAttribute(*this, name));
    if (!stored) return false;
    if (stored->canCast(Attributes::typeInfo)) return object.load(Storage(*static_cast<Attributes*>(stored)));
    if (stored->canCast(object.getTypeInfo())) {
        Attributes temporary;
        if (!stored->save(Storage(temporary))) return false;
        return object.load(Storage(temporary));
    }
    return false;
}

// An object value is asked for its own text, while getStringAttribute accepts only strings and
// numbers. The text stays untouched when the name is absent.
bool Attributes::getString(const char* name, String& text) const {
    const std::int32_t index = indexOf(name);
    if (index < 0) return false;
    const Variant& value = valueAt(index);
    if (value.isString()) {
        text = value.asString();
        return true;
    }
    if (value.isObject()) {
        Object* object = Object::castFrom(value.asObject());
        return object && object->toString(text);
    }
    return value.toString(text);
}

// Gives null for a foreign object or one of another class, which callers take as the sign to use
// the interface instead. No reference is added.
Attributes* Attributes::cast(IUnknown* object) {
    Object* o = Object::castFrom(object);
    return o && o->canCast(Attributes::typeInfo) ? static_cast<Attributes*>(o) : nullptr;
}

// ---- typed accessors ---------------------------------------------------------------------------------

bool Attributes::setInt64Value(IAttributes& list, const char* name, std::int64_t value) {
    return list.setAttribute(name, Variant(value));
}

bool Attributes::setBoolValue(IAttributes& list, const char* name, bool value) {
    // Stored as the integer 1 or 0.
    return list.setAttribute(name, Variant(std::int64_t{value ? 1 : 0}));
}

bool Attributes::setString(IAttributes& list, const char* name, const String& text) {
    return list.setAttribute(name, Variant(text));
}

bool Attributes::setStringValue(IAttributes& list, const char* name, const char* text,
                                TextEncoding encoding) {
    String string;
    // Null and empty text both store an empty string; the attribute is set either way and not
    // removed.
    if (text && *text) string.appendCString(encoding, text);
    return list.setAttribute(name, Variant(string));
}

bool Attributes::setFloatValue(IAttributes& list, const char* name, double value) {
    return list.setAttribute(name, Variant(value));
}

bool Attributes::setObjectValue(IAttributes& list, const char* name, IUnknown* object, std::int32_t flags) {
    // The query's own reference ends with this function. What keeps the object alive in the list
    // is decided by flags, as in storeValue.
    const ObjectRef<IScriptable> face = adoptRef(tz::queryInterface<IScriptable>(object));
    Variant value;
    value.setObject(face);
    return list.setAttribute(name, value, flags);
}

// Leaves value alone when the name is absent, so a caller can preset a default. An integer is cut
// to its low 32 bits: a stored 4294967298 comes back as 2.
bool Attributes::getIntValue(const IAttributes& list, std::int32_t& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.isInt() ? static_cast<std::int32_t>(v.intValue) : v.asInt();
    return true;
}

bool Attributes::getBoolValue(const IAttributes& list, bool& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.asBool();
    return true;
}

bool Attributes::getDoubleValue(const IAttributes& list, double& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.asDouble();
    return true;
}

bool Attributes::getFloatValue(const IAttributes& list, float& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.asFloat();
    return true;
}

// Returns 0 for an absent name and for a value that is no number, which cannot be told apart from
// a stored 0.
std::int64_t Attributes::getNumberAsInt64(const IAttributes& list, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name) || !v.isNumeric()) return 0;
    return v.asInt64();
}

String Attributes::readString(const IAttributes& list, String& text, const char* name) {
    // Cleared first, so an absent name gives empty text and not what the caller had in it.
    text.clear();
    Variant v;
    if (list.getAttribute(v, name)) v.toString(text);
    return text;
}

bool Attributes::getCString(const IAttributes& list, MutableCString& text, const char* name,
                            TextEncoding encoding) {
    String string;
    readString(list, string, name);
    text.assign(string, encoding);
    // True also for an absent name, which yields empty text; use contains to tell the two apart.
    return true;
}

IScriptable* getObjectAttribute(const IAttributes& list, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return nullptr;
    return v.asObject(); // the list keeps its own reference
}

// Objects are refused before any conversion, as are empty values, so true means that the value was
// text or a number.
bool getStoredText(const Variant& value, String& text) {
    return (value.isString() || value.isNumeric()) && value.toString(text);
}

bool getStringAttribute(const IAttributes& list, String& text, const char* name) {
    Variant v;
    return list.getAttribute(v, name) && getStoredText(v, text);
}

bool setObjectAttribute(IAttributes& list, const char* name, Object* object, std::int32_t flags) {
    Variant value;
    value.setObject(object);
    return list.setAttribute(name, value, flags);
}

bool queueObjectAttribute(IAttributes& list, const char* name, Object* object, std::int32_t flags) {
    Variant value;
    value.setObject(object);
    return list.queueAttribute(name, value, flags);
}

// ---- queues ------------------------------------------------------------------------------------------

bool Attributes::queueObjects(IAttributes& list, const char* name, const Container& container,
                              std::int32_t flags) {
    // The queue is looked up once for the whole container instead of once per item, as repeated
    // queueAttribute calls would do.
    Attributes* attributes = cast(&list);
    AttributeQueue* queue = attributes ? attributes->getQueue(name) : nullptr;
    if (!queue) {
        Variant existing;
        Object* object = list.getAttribute(existing, name) ? Object::castFrom(existing.asObject()) : nullptr;
        if (object && object->canCast(AttributeQueue::typeInfo)) queue = static_cast<AttributeQueue*>(object);
    }
    if (!queue) {
        queue = new AttributeQueue;
        Variant holder;
        holder.setObject(queue);
        list.setAttribute(name, holder, kAdopt);
    }
    for (Object* item : container) {
        Variant value;
        value.setObject(item);
        queue->addValue(value, flags);
    }
    return true;
}

// Takes values until one is of the wanted class. Those before it are dropped for good: from X, Y,
// Y a request for Y discards X, returns the first Y and leaves the second. A value that is no
// object is taken too and ends the search.
ObjectRef<Object> Attributes::unqueueObject(IAttributes& list, const char* name,
                                            const ClassDescription& valueClass) {
    for (;;) {
        Variant value;
        if (!list.unqueueAttribute(name, value)) return {};
        Object* object = Object::castFrom(value.asUnknown());
        if (!object) return {};
        if (object->canCast(valueClass)) {
            // Without this both the value and the returned reference would release the same count.
            value.takeObject(); // its reference passes to the holder
            return adoptRef(object);
        }
    }
}

Iterator* Attributes::newQueueIterator(IAttributes& list, const char* name,
                                       const ClassDescription& valueClass) {
    Variant value;
    if (!list.getAttribute(value, name)) return nullptr;
    Object* object = Object::castFrom(value.asObject());
    if (!object || !object->canCast(AttributeQueue::typeInfo)) return nullptr;
    Iterator* entries = static_cast<AttributeQueue*>(object)->newIterator();
    // Asking for Attribute gives the queue's entries themselves; any other class gives their
    // values, with null where a value is of a different class.
    if (&valueClass == &Attribute::typeInfo) return entries;
    return new QueueValueIterator(entries, valueClass);
}

// ---- script side -------------------------------------------------------------------------------------

bool Attributes::getProperty(Variant& value, const char* name) const {
    // Attributes come first, so an entry hides a built-in property of the same name.
    if (getAttribute(value, name)) return true;
    return Object::getProperty(value, name);
}

bool Attributes::setProperty(const char* name, const Variant& value) {
    // A property becomes an attribute even if it did not exist before. Objects are shared, so the
    // list does not depend on the caller keeping them.
    return setAttribute(name, value, value.isObject() ? kShare : 0);
}

// Runs the methods listed in attributesMethods and passes other names to Object. True means that
// the method is known, not that it found anything: getAttribute on an absent name returns true
// with an empty result.
bool Attributes::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    const Variant& first = message.getArg(0);
    if (method == "countAttributes") {
        returnValue = Variant(countAttributes());
    } else if (method == "getAttributeName") {
        MutableCString name;
        getAttributeName(name, indexArgument(first));
        // An index out of range gives an empty string, since getAttributeName clears the name.
        returnValue = Variant(String(name.str())).share();
    } else if (method == "getAttributeValue") {
        returnValue.clear();
        getAttributeValue(returnValue, indexArgument(first));
        returnValue.share(); // an object result carries a counted reference
    } else if (method == "getAttribute") {
        returnValue.clear();
        getAttribute(returnValue, asciiName(first).str());
    } else if (method == "setAttribute") {
        returnValue = Variant(setAttribute(asciiName(first).str(), message.getArg(1), kShare));
    } else if (method == "queueAttribute") {
        returnValue = Variant(queueAttribute(asciiName(first).str(), message.getArg(1), kShare));
    } else if (method == "newQueueIterator") {
        returnValue.clear();
        // Object::typeInfo makes the iterator yield the queued objects and not the entries around
        // them. Without a queue under that name the result stays empty.
        if (Iterator* iterator = newQueueIterator(*this, asciiName(first).str(), Object::typeInfo)) {
            returnValue.adoptObject(new RetainingIterator(iterator, this));
        }
    } else if (method == "contains") {
        returnValue = Variant(contains(asciiName(first).str()));
    } else {
        return Object::invokeMethod(returnValue, message);
    }
    return true;
}

} // namespace tz
