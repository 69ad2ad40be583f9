// Attributes: the ordered list of named values that messages, settings, archives and persistence pass
// around; Attribute, one entry; the attribute list face and the typed accessors.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace tz {

class Attributes;
class AttributeQueue;
class Container;
class IAttributeFilter;
class Iterator;
class String;

/** Makes an object of a class named by identifier and asks it for an interface. */
class IObjectFactory : public IUnknown {
public:
    static constexpr UID iid{0xC489642F, 0xED26, 0x490F, 0xB6, 0x0A, 0x67, 0x88, 0x64, 0x58, 0xB0, 0xC1};
    virtual tresult createInstance(const UID& classID, const UID& interfaceID, void** out) = 0;

protected:
    ~IObjectFactory() = default;
};

/** One entry of an attribute list: a name and a value. */
class IAttribute : public IUnknown {
public:
    static constexpr UID iid{0xE525580F, 0x477C, 0x44A6, 0x96, 0x53, 0x30, 0x37, 0xEC, 0xDA, 0x3B, 0x70};
    virtual const MutableCString& getName() const = 0;
    virtual const Variant& getValue() const = 0;

protected:
    ~IAttribute() = default;
};

/** The attribute list face. Names are 8-bit C strings compared byte for byte; a null name is "". */
class IAttributes : public IObjectFactory {
public:
    static constexpr UID iid{0x6BB2C332, 0x0137, 0x4820, 0xB1, 0x37, 0x47, 0x01, 0xB3, 0x90, 0xE5, 0x12};

    /** How a stored object value is held; tested in this order. Strings are always held with a reference. */
    enum ValueFlags : std::int32_t {
        kAdopt = 1, ///< the list takes over the reference the caller hands over
        kCopy = 2,  ///< the list stores a clone
        kShare = 4, ///< the list retains the object
    };

    virtual bool isEmpty() const = 0;
    virtual std::int32_t countAttributes() const = 0;
    virtual bool getAttributeName(MutableCString& name, std::int32_t index) const = 0;
    virtual bool getAttributeValue(Variant& value, std::int32_t index) const = 0;
    /** The first entry of the name gets the value; a new entry is appended when there is none. */
    virtual bool setAttribute(const char* name, const Variant& value, std::int32_t flags = 0) = 0;
    virtual bool appendAttribute(const char* name, const Variant& value, std::int32_t flags = 0) = 0;
    virtual bool getAttribute(Variant& value, const char* name) const = 0;
    /** Adds value to the queue under name, replacing any other value there with a new queue. */
    virtual bool queueAttribute(const char* name, const Variant& value, std::int32_t flags = 0) = 0;
    /** Takes the oldest value of the queue under name. An object comes owned by value (takeObject hands
        its reference on), also when the queue only borrowed it. */
    virtual bool unqueueAttribute(const char* name, Variant& value) = 0;
    virtual bool contains(const char* name) const = 0;
    virtual bool removeAttribute(const char* name) = 0;
    virtual void removeAll() = 0;
    /** Replaces the whole content with a copy of source. */
    virtual void copyFrom(IAttributes& source) = 0;
    /** Adds source's entries that pass the filter (null: all), overwriting entries of the same name. */
    virtual void mergeFrom(IAttributes& source, IAttributeFilter* filter) = 0;

protected:
    ~IAttributes() = default;
};

/** Hands out the attribute list a class keeps. */
class AttributeAccessor {
public:
    virtual IAttributes& getAttributes() = 0;

protected:
    ~AttributeAccessor() = default;
};

/** Lists are made of many small entries, so an entry keeps a short name in place and a longer one in one
    block of exactly its size; name never holds a text buffer of its own. */
class Attribute : public Implements<Object, IAttribute> {
    DECLARE_CLASS(Attribute, Object)
public:
    explicit Attribute(const char* name = nullptr);
    Attribute(const char* name, const Variant& value, std::int32_t flags = 0);
    /** The same name; the value as clone stores it (a clone of an owned object, else as it is). */
    Attribute(const Attribute& other);
    Attribute& operator=(const Attribute&) = delete;
    ~Attribute() override;

    const MutableCString& getName() const override { return name; }
    const Variant& getValue() const override { return value; }
    /** Stores a value by the ownership flags of IAttributes. */
    void setValue(const Variant& newValue, std::int32_t flags = 0);
    /** Stores newValue in slot by the ownership flags of IAttributes (slot is empty or gets replaced). */
    static void storeValue(Variant& slot, const Variant& newValue, std::int32_t flags);

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

private:
    friend class Attributes; // reads names without a virtual call when searching

    /** Short names stay in the entry: at least 8 bytes (most names have up to 7 characters), plus what the
        entry's heap block (16-byte steps with an 8-byte header) would leave unused anyway. */
    static constexpr std::size_t kFixedSize =
        sizeof(Implements<Object, IAttribute>) + sizeof(MutableCString) + sizeof(Variant);
    static constexpr std::size_t kInlineName = 8 + (kFixedSize + 16) % 16;

    char inlineName[kInlineName];
    MutableCString name; // at inlineName, at a block of its own (longer names) or at nothing (empty)
    Variant value;

    /** Copies the name into inlineName or a block of exactly its size; answers where (null for ""). */
    const char* placeName(const char* text, std::size_t length);
    void setName(const char* text, std::size_t length);
    void freeName();
    const char* nameText() const { return name.str(); }
};

class Attributes : public Implements<Object, IAttributes, IObjectFactory>, public AttributeAccessor {
    DECLARE_CLASS(Attributes, Object)
public:
    static constexpr UID kClassID{0x138ED4E7, 0x1786, 0x4A9D, 0xA0, 0xEF, 0xD7, 0x6F, 0xBA, 0x49, 0xB4, 0xDA};

    Attributes();
    /** Holds clones of other's entries. */
    Attributes(const Attributes& other);
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() override;

    // IObjectFactory
    tresult createInstance(const UID& classID, const UID& interfaceID, void** out) override;

    // IAttributes
    bool isEmpty() const override { return countAttributes() == 0; }
    std::int32_t countAttributes() const override { return block ? block->count : 0; }
    bool getAttributeName(MutableCString& name, std::int32_t index) const override;
    bool getAttributeValue(Variant& value, std::int32_t index) const override;
    bool setAttribute(const char* name, const Variant& value, std::int32_t flags = 0) override;
    bool appendAttribute(const char* name, const Variant& value, std::int32_t flags = 0) override;
    bool getAttribute(Variant& value, const char* name) const override;
    bool queueAttribute(const char* name, const Variant& value, std::int32_t flags = 0) override;
    bool unqueueAttribute(const char* name, Variant& value) override;
    bool contains(const char* name) const override;
    bool removeAttribute(const char* name) override;
    void removeAll() override;
    void copyFrom(IAttributes& source) override;
    void mergeFrom(IAttributes& source, IAttributeFilter* filter) override;

    IAttributes& getAttributes() override { return *this; }

    // Object
    Object* clone() const override;
    bool equals(const Object& other) const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** Replaces every byte that is not an ASCII letter or digit with '_'; the length stays. */
    virtual void makeValidName(MutableCString& name) const;

    /** The entry at index as an Attribute object (no reference), or null. Entries are kept compact and
        become objects only when asked for like this: walking a list is cheaper through nameAt and
        valueAt. The object stays the list's entry until the entry is removed. */
    Attribute* entryAt(std::int32_t index) const;
    /** The first entry of the name as an Attribute object (no reference, see entryAt), or null. */
    Attribute* find(const char* name) const;
    /** Index of the first entry of the name, or -1. */
    std::int32_t indexOf(const char* name) const;
    /** The name of the entry at index ("" outside the list); valid until the list changes. */
    const char* nameAt(std::int32_t index) const {
        return index >= 0 && index < countAttributes() ? block->entries()[index].text() : "";
    }
    /** Bytes in a name slot (see nameSlotAt). */
    static constexpr std::size_t kNameSlot = 16;
    /** Where the entry at index keeps its name when the name is short enough to stay in the entry: kNameSlot
        bytes, zero from the end of the name on, so a writer may take the slot as one block. Null for other
        entries and outside the list. */
    const char* nameSlotAt(std::int32_t index) const {
        if (index < 0 || index >= countAttributes()) return nullptr;
        const Entry& entry = block->entries()[index];
        return entry.form() == Entry::kInline ? entry.name : nullptr;
    }
    /** The value of the entry at index (an empty value outside the list); valid until the list changes. */
    const Variant& valueAt(std::int32_t index) const {
        return index >= 0 && index < countAttributes() ? block->entries()[index].valueRef()
                                                       : Variant::empty();
    }
    /** Room for n entries in all, so that adding up to n entries takes no further growth; false when the
        storage cannot be had. */
    bool reserve(std::int32_t n);
    /** Stores a value in the entry at index by the ownership flags; false outside the list. */
    bool setValueAt(std::int32_t index, const Variant& value, std::int32_t flags = 0);

    /** destination is emptied, then receives a clone of each of source's entries, in order. */
    static void copyAttributes(Attributes& destination, const Attributes& source);
    /** saveObject's flags: store a clone of the object instead of its state as a nested list. */
    static constexpr std::int32_t kSaveClone = 1;
    /** Stores an object's state as a nested list under name (kSaveClone: store a clone instead). */
    bool saveObject(const char* name, const Object& object, std::int32_t flags = 0);
    /** Loads object from the nested value under name. */
    bool loadObject(const char* name, Object& object) const;
    /** The text of a value: strings as they are, objects by their text form, others printed. */
    bool getString(const char* name, String& text) const;
    /** The Attributes behind an interface, or null. */
    static Attributes* cast(IUnknown* object);

    // Typed accessors: getters leave their output unchanged when the attribute is missing.
    static bool setInt64Value(IAttributes& list, const char* name, std::int64_t value);
    static bool setBoolValue(IAttributes& list, const char* name, bool value);
    static bool setString(IAttributes& list, const char* name, const String& text);
    static bool setStringValue(IAttributes& list, const char* name, const char* text,
                               TextEncoding encoding = kEncodingASCII);
    static bool setFloatValue(IAttributes& list, const char* name, double value);
    static bool setObjectValue(IAttributes& list, const char* name, IUnknown* object, std::int32_t flags);
    static bool getIntValue(const IAttributes& list, std::int32_t& value, const char* name);
    static bool getBoolValue(const IAttributes& list, bool& value, const char* name);
    static bool getDoubleValue(const IAttributes& list, double& value, const char* name);
    static bool getFloatValue(const IAttributes& list, float& value, const char* name);
    static std::int64_t getNumberAsInt64(const IAttributes& list, const char* name);
    static String readString(const IAttributes& list, String& text, const char* name);
    static bool getCString(const IAttributes& list, MutableCString& text, const char* name,
                           TextEncoding encoding = kEncodingASCII);

    // Queues of values under one name.
    static bool queueObjects(IAttributes& list, const char* name, const Container& container,
                             std::int32_t flags);
    /** Takes values until one is an object of the class, which comes back held; the values taken before it
        are let go. Empty when the queue runs out or a value taken is no object. */
    static ObjectRef<Object> unqueueObject(IAttributes& list, const char* name,
                                           const ClassDescription& valueClass);
    /** The same for objects of class T, held as T. */
    template <class T>
    static ObjectRef<T> unqueueObject(IAttributes& list, const char* name) {
        return adoptRef(static_cast<T*>(unqueueObject(list, name, T::typeInfo).detach()));
    }
    /** An iterator over the queued objects of the class (the Attribute record: the entries), or null. */
    static Iterator* newQueueIterator(IAttributes& list, const char* name,
                                      const ClassDescription& valueClass);

    /** The queue stored under name, or null. */
    AttributeQueue* getQueue(const char* name) const;

protected:
    /** Appends a new entry of the name, which the list holds; null when there is no memory. */
    Attribute* add(const char* name);
    /** Forgets the name index after entries were removed or replaced. */
    void invalidateIndex() const;

private:
    struct NameIndex;
    /** An entry in the list's block: the name and the value side by side, no object of its own. Names of
        up to kInlineName bytes stay in the entry, longer ones in a block of exactly their size. An entry
        asked for as an Attribute object (entryAt, find) holds that object instead, which then keeps name
        and value. Entries move with the block (realloc, memmove): nothing in them points into themselves. */
    struct Entry {
        enum Form : char { kInline = 0, kHeapName = 1, kBoxed = 2 };
        static constexpr std::size_t kInlineName = 14;

        alignas(8) char name[kNameSlot]; // bytes 0-14 an inline name and its terminator, or a pointer; 15 the
                                         // form
        Variant value;                   // empty while boxed

        Form form() const { return static_cast<Form>(name[15]); }
        void* pointer() const {
            void* p;
            std::memcpy(&p, name, sizeof p);
            return p;
        }
        Attribute* boxed() const { return static_cast<Attribute*>(pointer()); }
        const char* text() const {
            if (form() == kInline) return name;
            return form() == kHeapName ? static_cast<const char*>(pointer()) : boxed()->nameText();
        }
        const Variant& valueRef() const { return form() == kBoxed ? boxed()->getValue() : value; }

        void setPointer(const void* p, Form newForm);
        /** A new entry of the name (length bytes) and an empty value in raw storage; false without memory. */
        static bool make(Entry* at, const char* text, std::size_t length);
        /** Lets go of what the entry holds; the storage is left raw. */
        static void destroy(Entry* at);
    };
    /** The entry count, capacity and index live in front of the entries, in one heap block: a list costs
        its object and that block (and an index once it is large). */
    struct Block {
        std::int32_t count;
        std::int32_t capacity;
        NameIndex* index; // owned; null until a large list is first searched
        Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    };
    struct BlockDeleter {
        void operator()(Block* block) const noexcept;
    };

    // Large lists (records of documents, settings) find names through an index of each name's first
    // entry, made on first need; small lists are scanned, which is cheaper for them.
    static constexpr std::int32_t kIndexThreshold = 16;

    std::unique_ptr<Block, BlockDeleter> block; // the entries are the list's own

    /** Appends an entry of the name and an empty value; its index, or -1 without memory. */
    std::int32_t appendEntry(const char* name, std::size_t length);
    /** Stores value in entry index (which exists) by the ownership flags. */
    void storeAt(std::int32_t index, const Variant& value, std::int32_t flags);
    std::int32_t findIndexed(const char* name) const;
    /** Turns entry index (which exists) into an Attribute object, once. */
    Attribute* box(std::int32_t index) const;
};

/** The scripting face held by an object value under name (no reference), or null. */
IScriptable* getObjectAttribute(const IAttributes& list, const char* name);
/** The text of a stored text: a string as it is, a number by its text, which is the text written (the XML
    reader types a text of digits, "808" or "1.5", as a number). False and text unchanged for other values. */
bool getStoredText(const Variant& value, String& text);
/** getStoredText of the value under name; false and text unchanged when the attribute is missing. */
bool getStringAttribute(const IAttributes& list, String& text, const char* name);
bool setObjectAttribute(IAttributes& list, const char* name, Object* object, std::int32_t flags);
bool queueObjectAttribute(IAttributes& list, const char* name, Object* object, std::int32_t flags);

} // namespace tz
