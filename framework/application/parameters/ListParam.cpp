// ListParam, MenuParam, PaletteParam: entries, the maximum that follows them, separators, text and the
// script face.
#include "framework/application/parameters/ListParam.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/AddressTable.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/ParamBlocks.h"
#include "framework/application/parameters/ParamScriptArguments.h"
#include "framework/application/parameters/ParamValues.h"
#include "platform/base/ThreadAnnotations.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace tz {

namespace {

// The signature texts are what scripts and tools see; they stay exactly as published.
const MethodDefinition listMethods[] = {
    {"appendString", "str: string", nullptr},
    {"appendValue", "value: variant", nullptr},
    {"removeAll", nullptr, nullptr},
    {"getValueAt", "index: int", "variant"},
    {"getSelectedValue", "", "variant"},
    {"selectValue", "value: variant, update: bool = false", nullptr},
    {nullptr, nullptr, nullptr},
};

using paramscript::textOf;
using paramscript::truthArgument;

/** The value an entry stands for: a boxed value's value, a boxed string's text, else the entry itself. */
Variant valueOfEntry(Object* entry) {
    Variant value;
    // A missing entry gives an empty value, which getValueAt passes on for an index without an
    // entry.
    if (!entry) return value;
    if (auto* boxed = unknown_cast<Boxed::Variant>(entry->asUnknown())) {
        value = boxed->getValue();
        value.share();
    } else if (auto* text = unknown_cast<Boxed::String>(entry->asUnknown())) {
        value.setStringShared(text->getText());
    } else {
        value.setObjectShared(entry);
    }
    return value;
}

/** What a formatter is handed for an entry: a boxed value's value, any other entry (a text entry too) as
    the entry object. */
Variant printableOfEntry(Object* entry) {
    // The entry must not be null; toString checks it before calling.
    Variant value;
    if (auto* boxed = unknown_cast<Boxed::Variant>(entry->asUnknown())) {
        value = boxed->getValue();
        value.share();
    } else {
        value.setObjectShared(entry);
    }
    return value;
}

/** The number an entry holds; entries that hold no number count as 0. */
double numberOfEntry(Object* entry) {
    const Variant value = valueOfEntry(entry);
    return value.isNumeric() ? value.asDouble() : 0.0;
}

// An argument that is not a number counts as index 0.
std::int32_t indexArgument(const Variant& value) { return value.isNumeric() ? value.asInt() : 0; }

} // namespace

DEFINE_CLASS(ListParam, IntParam, "ListParam");
CLASS_INITIALIZER(ListParam) = ClassDescription::Initializer(ListParam::typeInfo)
                                   .classNamespace("Zorv")
                                   .classID(ListParam::kClassID)
                                   .methods(listMethods)
                                   .registerClass();

DEFINE_CLASS(MenuParam, ListParam, "MenuParam");
CLASS_INITIALIZER(MenuParam) = ClassDescription::Initializer(MenuParam::typeInfo)
                                   .classNamespace("Zorv")
                                   .classID(MenuParam::kClassID)
                                   .registerClass();

DEFINE_CLASS(PaletteParam, ListParam, "PaletteParam");
CLASS_INITIALIZER(PaletteParam) = ClassDescription::Initializer(PaletteParam::typeInfo)
                                      .classNamespace("Zorv")
                                      .classID(PaletteParam::kClassID)
                                      .registerClass();

// ---- entries --------------------------------------------------------------------------------------------

std::int32_t ListParam::Entries::index(const Object* entry) const {
    // Compares addresses, not contents, and gives the first place of the object.
    for (std::int32_t i = 0; i < used; ++i)
        if (items[i] == entry) return i;
    return -1;
}

// On success the list takes over the caller's reference without adding one. On false the reference
// is still the caller's to release, and the list is unchanged.
bool ListParam::Entries::insertAt(std::int32_t index, Object* entry) {
    if (index < 0 || index > used) return false;
    if (used == room) {
        constexpr std::int32_t kGrowDelta = 4;
        // Room grows in steps of four pointers: 0, 4, 8, 12 and so on.
        const std::int32_t grown = room + kGrowDelta;
        const std::size_t bytes = static_cast<std::size_t>(grown) * sizeof(Object*);
        const std::size_t oldBytes = static_cast<std::size_t>(room) * sizeof(Object*);
        void* block;
        // The size of the old block decides, since it tells where that block came from: realloc
        // may only be given a heap block, never one of the slabs.
        if (!ParamBlocks::kInUse || oldBytes > ParamBlocks::kLargest) {
            block = std::realloc(static_cast<void*>(items), bytes); // beyond the slabs: the heap's growth
        } else {
            // Most lists are short: their blocks sit in the slabs beside the parameters.
            block = ParamBlocks::takeOrAllocate(bytes);
            // The new block is filled before the old one is given back, and if none was to be had
            // the old one is kept.
            if (block && used > 0)
                std::memcpy(block, items, static_cast<std::size_t>(used) * sizeof(Object*));
            if (block && items) ParamBlocks::giveOrFree(items, oldBytes);
        }
        // Nothing has been assigned yet, so items, used and room still describe the old, intact
        // block.
        if (!block) return false;
        items = static_cast<Object**>(block);
        room = grown;
    }
    // The ranges overlap, hence memmove. With three entries and index 1, the pointers at 1 and 2
    // move to 2 and 3; no reference counts change, as each pointer only changes its place.
    std::memmove(static_cast<void*>(items + index + 1), items + index,
                 static_cast<std::size_t>(used - index) * sizeof(Object*));
    items[index] = entry;
    ++used;
    return true;
}

// Takes over the reference to the new entry. The index must be that of an existing entry, as it is
// not checked here; setValueAt makes sure of it by fetching the entry first.
void ListParam::Entries::replaceAt(std::int32_t index, Object* entry) {
    Object* old = items[index];
    // Stored before the old entry is released, so anything the release sets off finds the new
    // entry in place.
    items[index] = entry;
    old->release();
}

// The list's reference passes to the caller, who must release it. The block keeps its size; only
// removeAll gives it back.
Object* ListParam::Entries::takeAt(std::int32_t index) {
    if (index < 0 || index >= used) return nullptr;
    Object* entry = items[index];
    // Closes the gap: taking index 1 of four entries moves the two pointers behind it one place
    // down.
    std::memmove(static_cast<void*>(items + index), items + index + 1,
                 static_cast<std::size_t>(used - index - 1) * sizeof(Object*));
    --used;
    return entry;
}

void ListParam::Entries::removeAll() {
    // What a release sets off finds the list empty.
    Object** taken = items;
    const std::int32_t count = used;
    items = nullptr;
    used = 0;
    // Worked out before room is cleared, as giveOrFree needs the size the block was taken with,
    // not the number of entries in use.
    const std::size_t bytes = static_cast<std::size_t>(room) * sizeof(Object*);
    room = 0;
    for (std::int32_t i = 0; i < count; ++i)
        taken[i]->release();
    if (taken) ParamBlocks::giveOrFree(taken, bytes);
}

namespace {

/** The text entries that addString makes, by their text, so that lists given the same texts (a model's list
    parameters, repeated in every strip) share one entry each. The table holds a reference to each; it is
    emptied when it holds kLimit, so texts never asked for again do not stay. Lists are made on any thread:
    the table has a lock. */
class SharedTexts {
public:
    /** A text entry of text, with one reference for the caller. */
    Object* entryOf(const String& text) {
        // Built before the lock is taken, so other threads do not wait for the copy of the text.
        std::u16string key(text.getCharacters(), static_cast<std::size_t>(text.length()));
        MutexLock lock(mutex);
        auto found = entries.find(key);
        // An entry someone changed after all is no longer handed out.
        if (found != entries.end() && !found->second->getText().equals(text)) {
            // Only the table's own reference goes; lists that hold the changed entry keep it.
            found->second->release();
            entries.erase(found);
            found = entries.end();
        }
        if (found == entries.end()) {
            if (entries.size() >= kLimit) clear();
            // The reference from new belongs to the table; the caller's is added by the retain
            // below.
            auto* made = new Boxed::String(text);
            found = entries.emplace(std::move(key), made).first;
        }
        // Done while the lock is held; otherwise another thread could empty the table in between
        // and release the last reference.
        found->second->retain();
        return found->second;
    }

    /** Made once and never destroyed: lists may go during static destruction. */
    static SharedTexts& instance() {
        // The initialization of a function's static is thread-safe, so the first lists may be made
        // on several threads at once.
        static auto* table = new SharedTexts;
        return *table;
    }

private:
    static constexpr std::size_t kLimit = 4096;

    // Entries still used by lists live on through the lists' references. A text asked for later
    // simply gets a new entry, so after a clear two lists may hold different objects for one text.
    void clear() TZ_REQUIRES(mutex) {
        for (auto& [key, entry] : entries)
            entry->release();
        entries.clear();
    }

    Mutex mutex;
    std::unordered_map<std::u16string, Boxed::String*> entries TZ_GUARDED_BY(mutex);
};

/** Whether any list was ever given a menu type: until then none is looked up. */
std::atomic<bool> anyMenuType{false};

/** The menu types of the lists that have one, each a private copy. */
AddressTable<MutableCString>& menuTypes() { return AddressTable<MutableCString>::instance<ListParam>(); }

} // namespace

// ---- ListParam ------------------------------------------------------------------------------------------

ListParam::ListParam(const MutableCString& name) : Implements(name) { storeMaximum(-1); }

ListParam::ListParam(const ListParam& other) : Implements(other) {
    // The menu type is kept in a table by the list's address, not in a member, so copying the base
    // does not bring it along.
    setMenuType(other.getMenuType());
    for (std::int32_t i = 0; i < other.entries.count(); ++i) {
        // Each entry is cloned, and the reference to the clone goes to this list. The value and
        // range come with the base copy, so nothing is announced here.
        Object* copy = other.entries.at(i)->clone();
        if (copy && !entries.insertAt(entries.count(), copy)) copy->release(); // no room: left out
    }
}

ListParam::~ListParam() {
    // The table is keyed by address: a record left behind would be found by a later list made at
    // the same place.
    if (anyMenuType.load()) menuTypes().take(this);
}

Object* ListParam::clone() const { return new ListParam(*this); }

const char* ListParam::getMenuType() const {
    // Spares the table lookup for as long as no list has been given a type.
    if (!anyMenuType.load()) return "";
    const MutableCString* found = menuTypes().find(this);
    // Points into the table's copy, so it must not be kept past the next setMenuType or the end of
    // the list.
    return found ? found->str() : "";
}

void ListParam::setMenuType(const char* type) {
    if (type && *type) {
        // The record is made before the flag is raised, so whoever sees the flag set can already
        // find it.
        menuTypes().make(this).assign(type);
        anyMenuType.store(true);
    } else if (anyMenuType.load()) {
        // A null or empty type removes the record, after which getMenuType answers with an empty
        // text.
        menuTypes().take(this);
    }
}

void ListParam::setMax(const Variant& number) {
    const std::int32_t next = number.isNumeric() ? number.asInt() : 0;
    const std::int32_t previous = getIntMax();
    if (next == previous) return;
    storeMaximum(next);
    // The maximum is stored already, so setValue bounds against it. With a minimum of 0, a maximum
    // of -1 turns the value into 0, because in bound the minimum wins.
    if (next < getIntValue()) {
        setValue(Variant(next), false);
        // The value has been set to the new last entry, so no second announcement follows. When
        // the list becomes empty or stops being so, the one below is still made, since the value
        // may already have been 0 and would show no change.
        if (previous >= 0 && next >= 0) return;
    }
    signalChanged();
}

bool ListParam::isSeparator(std::int32_t index) const {
    String text;
    // A separator is known by its printed text, so the formatter, if there is one, has a say. An
    // index without an entry leaves the text empty.
    toString(text, Variant(index));
    return text.equals(String(kSeparator));
}

void ListParam::increment() {
    // Separators are stepped over and there is no wrapping: with A, a separator and B, the step
    // from 0 goes to 2. If nothing but separators follows, the value stays.
    for (std::int32_t i = getIntValue() + 1; i <= getIntMax(); ++i)
        if (!isSeparator(i)) {
            setValue(Variant(i), true);
            return;
        }
}

void ListParam::decrement() {
    // The mirror of increment, ending at the minimum.
    for (std::int32_t i = getIntValue() - 1; i >= getIntMin(); --i)
        if (!isSeparator(i)) {
            setValue(Variant(i), true);
            return;
        }
}

void ListParam::toString(String& out, const Variant& value) const {
    // Without entries the value is no index into anything, so the formatter prints the number
    // itself.
    if (entries.isEmpty() && getFormatter()) {
        out.clear();
        toStringWithFormatter(out, value);
        return;
    }
    Object* entry = entries.at(value.isNumeric() ? value.asInt() : 0);
    // An index without an entry leaves out untouched rather than clearing it.
    if (!entry) return;
    if (IFormatter* formatter = getFormatter()) {
        String printed;
        // Printed into a text of its own, so that a formatter that gives up leaves nothing in out
        // and the entry's own text is used.
        if (formatter->print(printed, printableOfEntry(entry))) {
            out = printed;
            return;
        }
    }
    String text;
    entry->toString(text);
    out = text;
}

void ListParam::fromString(const String& text, bool update) {
    if (IFormatter* formatter = getFormatter()) {
        // In these cases the text stands for the parameter's own number, not for the value of an
        // entry, so the base handles it.
        if (entries.isEmpty() || formatter->isNormalized()) {
            fromStringWithFormatter(text, update);
            return;
        }
        Variant scanned;
        // The text is read as a value and the nearest entry chosen: with entries 10, 20 and 50, a
        // scanned 24 selects index 1. If the scan fails the value stays.
        if (formatter->scan(scanned, text)) setValue(Variant(indexOfNearest(scanned)), update);
        return;
    }
    // Without a formatter the text must match an entry's exactly. The first of equal texts wins,
    // and without a match the value stays.
    for (std::int32_t i = 0; i < entries.count(); ++i) {
        Object* entry = entries.at(i);
        String entryText;
        if (auto* boxed = unknown_cast<Boxed::String>(entry->asUnknown()))
            entryText = boxed->getText();
        else
            entry->toString(entryText);
        if (entryText.equals(text)) {
            setValue(Variant(i), update);
            return;
        }
    }
}

// Takes over the caller's reference in every case: the list keeps it, or it is released when there
// is no room.
void ListParam::insertEntry(Object* entry, std::int32_t index) {
    if (!entry) return;
    // An index outside the list, such as the -1 used by invokeMethod, is not an error: the entry
    // is appended by the second attempt.
    const bool inserted = index >= 0 && index <= entries.count() && entries.insertAt(index, entry);
    if (!inserted && !entries.insertAt(entries.count(), entry)) {
        const auto dropped = adoptRef(entry); // the list could not take it: the handed-over reference goes
        return;
    }
    // Keeps the maximum at the last index. The first entry raises it from -1 to 0, which setMax
    // announces.
    setMax(Variant(entries.count() - 1));
}

void ListParam::addString(const String& text, std::int32_t index) {
    // A text this list holds already gets an entry of its own, so that each entry stands at one index
    // (selectEntry finds the very object); long lists, which rarely repeat elsewhere, are not searched.
    constexpr std::int32_t kSharedUpTo = 64;
    if (entries.count() < kSharedUpTo) {
        // Comes with a reference for this list, which either goes to insertEntry or is released
        // below. Adding "Off" twice puts the shared entry in first; the second call finds it and
        // makes a separate one.
        Object* shared = SharedTexts::instance().entryOf(text);
        if (entries.index(shared) < 0) {
            insertEntry(shared, index);
            return;
        }
        shared->release();
    }
    insertEntry(new Boxed::String(text), index);
}

void ListParam::addTitledValue(const Variant& value, const String& title, std::int32_t index) {
    insertEntry(new Boxed::TextVariant(value, title), index);
}

void ListParam::addValue(const Variant& value, std::int32_t index) {
    // Always a new object, never a shared one, because setValueAt changes boxed values in place
    // and would otherwise change them in other lists too.
    insertEntry(new Boxed::Variant(value), index);
}

std::int32_t ListParam::indexOfValue(const Variant& value) const {
    // Boxed so that the entry's own equals can compare it. The first equal entry wins, and -1
    // means none.
    auto probe = makeRef<Boxed::Variant>(value);
    for (std::int32_t i = 0; i < entries.count(); ++i)
        if (entries.at(i)->equals(*probe)) return i;
    return -1;
}

Variant ListParam::getValueAt(std::int32_t index) const { return valueOfEntry(entries.at(index)); }

bool ListParam::setValueAt(std::int32_t index, const Variant& value) {
    Object* entry = entries.at(index);
    if (!entry) return false;
    // A boxed value is changed in place, while a text entry is replaced by a new object, so a
    // pointer to the old text entry no longer finds it in selectEntry. Entries of other kinds are
    // refused.
    if (auto* boxed = unknown_cast<Boxed::Variant>(entry->asUnknown()))
        boxed->setVariant(value);
    else if (unknown_cast<Boxed::String>(entry->asUnknown()))
        entries.replaceAt(index, new Boxed::String(textOf(value))); // other lists may share the old one
    else
        return false;
    // Neither the value nor the maximum changes here, so nothing else would tell views that the
    // entry's text did.
    signalChanged();
    return true;
}

Variant ListParam::getSelectedValue() const {
    if (entries.isEmpty()) return Variant();
    return getValueAt(getIntValue());
}

bool ListParam::selectValue(const Variant& value, bool update) {
    const std::int32_t index = indexOfValue(value);
    // Without an equal entry the selection stays and nothing is announced.
    if (index < 0) return false;
    setValue(Variant(index), update);
    return true;
}

void ListParam::removeAt(std::int32_t index) {
    Object* entry = entries.takeAt(index);
    if (!entry) return;
    const auto removed = adoptRef(entry); // released after the announcement's bookkeeping
    // The value is an index and does not move with its entry: with A, B, C and value 1, removing
    // index 0 leaves value 1, which now stands for C.
    setMax(Variant(entries.count() - 1));
    signalChanged();
}

void ListParam::removeAll() {
    // Emptied first, so whoever hears the announcement from setMax finds no entries. A list whose
    // maximum is -1 already announces nothing.
    entries.removeAll();
    setMax(Variant(-1));
}

std::int32_t ListParam::indexOfNearest(const Variant& value) const {
    if (entries.isEmpty()) return -1;
    const double target = value.isNumeric() ? value.asDouble() : 0.0;
    std::int32_t best = 0;
    double bestDistance = 0;
    for (std::int32_t i = 0; i < entries.count(); ++i) {
        // An entry without a number counts as 0, so a text entry can be the nearest to a small
        // target.
        const double number = numberOfEntry(entries.at(i));
        const double distance = number > target ? number - target : target - number;
        if (distance == 0.0) return i;
        // The first entry sets the mark. The comparison is strict, so on a tie the earlier entry
        // wins: with 10 and 20, a target of 15 gives index 0.
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

bool ListParam::selectNearest(const Variant& value, bool update) {
    const std::int32_t index = indexOfNearest(value);
    // Only an empty list gives no index; otherwise some entry is selected, however far its number
    // is from the value.
    if (index < 0) return false;
    setValue(Variant(index), update);
    return true;
}

Object* ListParam::getSelectedEntry() const {
    return entries.isEmpty() ? nullptr : entries.at(getIntValue());
}

bool ListParam::selectEntry(const Object* entry, bool update) {
    // Looks for the very object, not an equal one, so the caller must pass a pointer obtained from
    // this list.
    const std::int32_t index = entry ? entries.index(entry) : -1;
    if (index < 0) return false;
    setValue(Variant(index), update);
    return true;
}

bool ListParam::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    if (method == "appendString") {
        // The -1 is outside the list, so insertEntry appends.
        addString(textOf(message.getArg(0)), -1);
    } else if (method == "appendValue") {
        addValue(message.getArg(0), -1);
    } else if (method == "removeAll") {
        removeAll();
    } else if (method == "getValueAt") {
        returnValue = getValueAt(indexArgument(message.getArg(0)));
    } else if (method == "getSelectedValue") {
        returnValue = getSelectedValue();
    } else if (method == "selectValue") {
        // Whether an entry matched is not reported: returnValue is left as it was, and true only
        // says that the method is known.
        selectValue(message.getArg(0), truthArgument(message.getArg(1)));
    } else {
        return IntParam::invokeMethod(returnValue, message);
    }
    return true;
}

// ---- MenuParam ------------------------------------------------------------------------------------------

MenuParam::MenuParam(const MutableCString& name) : Implements(name) {}

Object* MenuParam::clone() const { return new MenuParam(*this); }

tresult MenuParam::extendMenu(IMenu* menu, const char*) {
    IParamListener* controller = getController();
    if (!controller) return kResultOk;
    // A controller that does not observe leaves the menu as it is, and the result is still
    // kResultOk.
    auto observer = adoptRef(tz::queryInterface<IObserver>(controller));
    if (!observer) return kResultOk;
    auto message = makeRef<Message>(kExtendMenu, objectValue(menu));
    // The observer adds its entries to the menu carried by the message. The local holders keep
    // observer and message alive during the call.
    observer->notify(static_cast<ISubject*>(this), *message);
    return kResultOk;
}

// ---- PaletteParam ---------------------------------------------------------------------------------------

PaletteParam::PaletteParam(const MutableCString& name) : Implements(name) {}

PaletteParam::PaletteParam(const MutableCString& name, IPalette* initial)
    : Implements(name), palette(initial) {
    // The range follows the palette, not the list of entries: 16 colours give a maximum of 15, and
    // no palette gives -1, as for an empty list.
    setMax(Variant(initial ? initial->countEntries() - 1 : -1));
}

Object* PaletteParam::clone() const { return new PaletteParam(*this); }

void PaletteParam::setPalette(IPalette* newPalette) {
    setMax(Variant(newPalette ? newPalette->countEntries() - 1 : -1));
    palette.assign(newPalette);
    // Needed because a palette of the same size leaves the maximum unchanged, and setMax then
    // returns without announcing anything.
    if (hasFlag(kRangeSignal)) signalRangeChanged();
}

// ---- ParamObjectList ------------------------------------------------------------------------------------

IUnknown* ParamObjectList::getObjectAt(std::int32_t index) const {
    // Checked before the cast below, which would turn a negative index into a huge one.
    if (index < 0 || index >= countObjects()) return nullptr;
    return objects[static_cast<std::size_t>(index)].get();
}

void ParamObjectList::append(IUnknown* object) {
    // Null is skipped and takes no index, so the objects behind it move up by one compared with
    // the caller's own count.
    if (object) objects.emplace_back(object);
}

} // namespace tz
