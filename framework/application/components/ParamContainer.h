// ParamContainer: the parameters of one owner in insertion order, connected to the owner's listener under
// a tag, with named attached lists, lookups by tag, name and "@list[i]", typed creation helpers, a script
// face, and the values of storable parameters saved into attribute lists and the user's settings.
#pragma once

#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/ChangeCounts.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "framework/application/parameters/Parameter.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tz {

template <class Value>
class AddressTable;
class Attributes;
class IAliasParameter;
class IImageProvider;
class IParameter;
class IParamListener;
class Settings;
class String;

/** A named list of parameters that an owner attaches to its container: found by "@name[index]" and by
    tag, never by plain name. It holds each parameter through an attachment that connects nothing; the
    container holds the list by one counted reference. */
class AttachedParamList : public RefCounted {
public:
    /** The name is copied. */
    explicit AttachedParamList(const char* name);
    /** The same name and parameters, each with a reference of the copy's own. */
    AttachedParamList(const AttachedParamList& other) = default;
    AttachedParamList& operator=(const AttachedParamList&) = delete;
    /** Releases every parameter. */
    ~AttachedParamList() override = default;

    const MutableCString& getName() const { return name; }
    std::int32_t count() const { return params.count(); }
    /** Null outside 0 .. count - 1. */
    IParameter* at(std::int32_t index) const;
    /** Appends and retains parameter; false (nothing retained) for null or when the list cannot grow. */
    [[nodiscard]] bool append(IParameter* parameter);
    /** Takes parameter out without releasing it; false when it is not in the list. */
    bool remove(IParameter* parameter);
    bool contains(IParameter* parameter) const { return indexOf(parameter) >= 0; }

private:
    MutableCString name;
    Vector<ParamAttachment> params;

    std::int32_t indexOf(IParameter* parameter) const;
};

class ParamContainer : public Implements<Object, IParamSource> {
    DECLARE_CLASS(ParamContainer, Object)
public:
    /** Arrays grow by half their capacity, rounded up to a multiple of this: 5, 10, 15, 25, 40, 60... */
    static constexpr std::int32_t kGrowDelta = 5;

    /** Test hook asked before an array of a container grows to capacity: false refuses the growth as if
        memory were short. Null (the default) lets every growth through. */
    using GrowthGate = bool (*)(std::int32_t capacity);
    static void setGrowthGate(GrowthGate gate);

    explicit ParamContainer(IParamListener* controller = nullptr);
    /** The same parameters in the same order (each retained again, none connected by the copy), the same
        controller and copies of the attached lists. */
    ParamContainer(const ParamContainer& other);
    ParamContainer& operator=(const ParamContainer&) = delete;
    /** Releases each parameter in list order; one that another holder keeps is then disconnected when
        this container connected it and its controller is still the one it gave (one that goes with the
        release is not told). Then the attached lists go. */
    ~ParamContainer() override;

    IParamListener* getController() const;
    /** The listener that add connects parameters to from now on; parameters added before keep theirs. */
    void setController(IParamListener* listener);

    /** The room of the own array (a multiple of kGrowDelta). */
    std::int32_t parameterCapacity() const { return params.capacity(); }

    // IParamSource (results carry no new reference)
    std::int32_t parameterCount() const override { return params.count(); }
    IParameter* parameterAt(std::int32_t index) const override;
    IParameter* findParameter(const char* name) const override;
    /** A count that grows whenever what findParameter finds by a name could have changed in any container,
        on any thread: a parameter left a list, a list was swapped or went, or a parameter was renamed.
        Appending is no such change (the first of a name stays the first). An answer found while it held
        stays right while it has not grown. */
    static std::uint64_t getLookupStamp() {
        // Both counts only grow, so their sum grows with either: a list changed or a parameter renamed.
        return changeCounts.parameterLists.load(std::memory_order_acquire) + Parameter::getNameChangeCount();
    }
    IParameter* findParameterByTag(std::int32_t tag) const override;
    /** Always null: a container publishes no objects. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Object::getObject;

    /** Connects parameter to the controller under tag and appends it, taking over the caller's reference.
        Null for null; also null when the array cannot grow: then the parameter is left connected as it
        was and the reference handed over is released. */
    IParameter* add(IParameter* parameter, std::int32_t tag);
    /** Appends parameter and retains it, leaving its controller and tag alone. Null for null and, without
        retaining, when the array cannot grow. */
    IParameter* addShared(IParameter* parameter);
    /** Takes parameter out of the own list, else out of the first attached list that holds it; no
        release. False when it is nowhere. */
    bool remove(IParameter* parameter);

    /** A new parameter of the class (one reference for the caller) with an empty name, or null: the
        built-in classes directly, others through the plug-in manager (the null UID asks for IParameter's
        identifier as class). Owners override it to make their own classes. */
    virtual IParameter* createParameter(const UID& classID);

    // Typed helpers: create through createParameter, set the range (integer and float), the name, then add
    // with the tag. Null when creation or adding fails; the container keeps the parameter.
    IParameter* addParameter(const UID& classID, const MutableCString& name, std::int32_t tag);
    IParameter* addParam(const MutableCString& name, std::int32_t tag);
    IParameter* addInteger(std::int32_t min, std::int32_t max, const MutableCString& name, std::int32_t tag);
    IParameter* addFloat(double min, double max, const MutableCString& name, std::int32_t tag);
    IParameter* addScroll(const MutableCString& name, std::int32_t tag);
    IParameter* addString(const MutableCString& name, std::int32_t tag);
    IParameter* addList(const MutableCString& name, std::int32_t tag);
    IParameter* addMenu(const MutableCString& name, std::int32_t tag);
    IParameter* addColor(const MutableCString& name, std::int32_t tag);
    IParameter* addCommand(const char* category, const char* command, const MutableCString& name,
                           std::int32_t tag);
    /** The added parameter's image-provider face (no reference of the caller's own), or null; the container
        keeps the parameter even when it has no such face. */
    IImageProvider* addImage(const MutableCString& name, std::int32_t tag);
    /** The added parameter's alias face (no reference of the caller's own), or null, as addImage. */
    IAliasParameter* addAlias(const MutableCString& name, std::int32_t tag);

    /** Every own command parameter refreshes its enabled state (its command check), in list order; other
        parameters and attached lists are left alone. */
    void updateCommandParams();

    // Attached lists, made on first use and owned by the container.
    /** A new empty list of that name, appended after the others; null when the list of lists cannot grow. */
    AttachedParamList* attachList(const char* name);
    std::int32_t countAttachedLists() const;
    AttachedParamList* getAttachedList(std::int32_t index) const;

    /** Stores the value of every storable own parameter under its name, made a valid key by the list
        (strings with attribute flag 2). */
    void saveParams(Attributes& attributes) const;
    /** Gives every storable own parameter the value stored under its key; notify is the update flag. */
    void loadParams(const Attributes& attributes, bool notify);
    /** The values go into a new PersistentAttributes under "params" in the emptied section path of the
        settings; nothing without own parameters. */
    void storeSettings(const String& path) const;
    void storeSettings(Settings& settings, const String& path) const;
    /** Loads the values from "params" of the section path, when that is a PersistentAttributes; a missing
        or empty section, or anything else under "params", changes nothing and creates nothing. */
    void restoreSettings(const String& path);
    void restoreSettings(Settings& settings, const String& path);

    // Object
    Object* clone() const override;
    /** loadParams with notify; true. */
    bool load(const Storage& storage) override;
    /** saveParams; true. */
    bool save(const Storage& storage) const override;
    /** "add", "addParam", "addFloat", ..., "remove", "lookup", "findParameter". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** The key under which "params" holds a component's values in its settings section. */
    static constexpr const char* kSettingsKey = "params";
    /** The first tag of parameters that scripts add. */
    static constexpr std::int32_t kFirstScriptTag = 101;

private:
    /** Grows the count of lists (ChangeCounts::parameterLists) whenever a parameter leaves the own list of
        any container, a list is swapped or a container goes, on any thread. */
    static void countListChange() { changeCounts.parameterLists.fetch_add(1, std::memory_order_acq_rel); }
    /** An own parameter with one reference of the container's: the low bit says that the container
        connected it to its controller (shared and cloned ones it only holds), so that letting go
        disconnects only what the container connected. */
    struct Entry {
        std::uintptr_t word;

        static Entry of(IParameter* parameter, bool connected) {
            return Entry{reinterpret_cast<std::uintptr_t>(parameter) | (connected ? 1u : 0u)};
        }
        IParameter* parameter() const { return reinterpret_cast<IParameter*>(word & ~std::uintptr_t{1}); }
        bool connected() const { return (word & 1u) != 0; }
    };
    /** An own parameter taken out of the block, and the controller the container connected it to (null
        for one it only holds). */
    struct Taken {
        IParameter* parameter;
        IParamListener* connectedTo;
    };
    struct Rare;

    /** The own parameters in one block behind one pointer, with the counts and the rare part at its head
        (every component has a container: each word it saves counts). An entry is kept in four bytes, as
        its distance from the block, while every parameter lies near enough; else in a word. The capacity
        is a multiple of kGrowDelta. */
    class EntryBlock {
    public:
        EntryBlock() = default;
        EntryBlock(const EntryBlock&) = delete;
        EntryBlock& operator=(const EntryBlock&) = delete;
        /** Frees the block and the rare part (their references are the owner's to release first). */
        ~EntryBlock();

        std::int32_t count() const { return head ? head->used : 0; }
        std::int32_t capacity() const { return head ? static_cast<std::int32_t>(head->allocated) : 0; }
        /** Read wherever a parameter is looked up, a lookup by name reading every entry: inline. */
        Entry operator[](std::int32_t index) const {
            if (head->wide) return Entry{reinterpret_cast<const std::uintptr_t*>(head + 1)[index]};
            const std::int32_t code = reinterpret_cast<const std::int32_t*>(head + 1)[index];
            const std::intptr_t distance = static_cast<std::intptr_t>(code >> 1) * 8;
            return Entry{static_cast<std::uintptr_t>(reinterpret_cast<std::intptr_t>(head) + distance) |
                         static_cast<std::uintptr_t>(code & 1)};
        }
        void set(std::int32_t index, const Entry& entry);
        /** Room for n, rounded up to a multiple of kGrowDelta; false (nothing changed) without memory. */
        bool reserve(std::int32_t n);
        /** Appends within the capacity; false without memory (an entry too far away needs words). */
        bool append(const Entry& entry);
        void removeAt(std::int32_t index);
        void swap(EntryBlock& other) noexcept;

        /** No lock is taken for a block without a rare part. */
        Rare* rare() const { return head && head->hasRare ? rareOf(head) : nullptr; }
        /** The rare part, made on first need (and the block with it); null without memory. */
        Rare* makeRare();
        /** Takes other's rare part over (it stays with other when this has no block and cannot get one). */
        void takeRare(EntryBlock& other);

    private:
        struct Head {
            std::int32_t used;
            std::uint32_t allocated : 30;
            std::uint32_t wide : 1;    // entries in words
            std::uint32_t hasRare : 1; // the rare part stands in a locked table by block (few have one)
        };
        Head* head = nullptr;

        static Rare* rareOf(const Head* at);
        /** The rare parts of the blocks that have one, by block. */
        static AddressTable<std::unique_ptr<Rare>>& rareParts();

        /** A block of this capacity and layout holding the entries of the present one. */
        bool rebuild(std::int32_t allocated, bool wide);
        /** Whether entry fits four bytes in a block at head. */
        static bool fitsNarrow(const Head* at, const Entry& entry);
    };
    EntryBlock params;
    // The controller is kept in the object's subclass bits, as its distance from the container in steps of
    // eight bytes: mostly the owning component's face a few words away (every component embeds a
    // container). kNoController: none; kFarController: in a locked table by container.
    static constexpr std::uint32_t kNoController = 0;
    static constexpr std::uint32_t kFarController = 0x3FFFFFFFu;
    static constexpr std::int64_t kDistanceBias = std::int64_t{1} << 28;
    void keepController(IParamListener* listener);

    /** The controller the container connected the entry's parameter to; a record of an earlier controller
        (in rare) is used up. */
    IParamListener* connectedTo(const Entry& entry, Rare* rare);
    /** Appends, growing the block by half (the growth gate asked first); false when it cannot grow. */
    bool appendEntry(const Entry& entry);
    /** Takes entry index out of the block (no release, no disconnect). */
    Taken takeEntry(std::int32_t index);
    /** What an entry taken out owes: the disconnect of what this container connected, and the release. */
    static void letGo(const Taken& taken);
    std::int32_t indexOf(IParameter* parameter) const;
    /** Where a walk over the own parameters goes on after telling done, at index, of something: listeners
        told may have taken parameters out of the list. */
    std::int32_t nextIndex(std::int32_t index, IParameter* done) const;
    IParameter* findInList(const char* listName, std::int64_t index) const;
    IParameter* scriptAdd(const char* method, IMessage& message);

    friend class AttachedParamList;
    template <class T>
    static bool appendGrowing(Vector<T>& vector, const T& item);
};

} // namespace tz
