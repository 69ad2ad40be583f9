// ClassDescription: the static record of one class (parent, factory, names, script tables, class id)
// and the class list that finds creatable classes by stored name or class identifier.
#pragma once

#include "platform/base/Counted.h"

#include <cstdint>

namespace tz {

class Object;
class IScriptable;
class ClassDescription;

/** Script type codes of properties. */
enum PropertyType : std::uint32_t {
    kTypeUnspecified = 0,
    kTypeVariant = 0x5,
    kTypeInt = 0x101,
    kTypeString = 0x301,
    kTypeBool = 0x401,
    kTypeData = 0x501,
    kTypeObject = 0x10002,
    kTypeReadOnly = 0x10000,
};

struct MethodDefinition {
    const char* name;      // null ends the table
    const char* arguments; // "category: string, name: string"
    const char* result;    // "bool"
};

struct PropertyDefinition {
    const char* name; // null ends the table
    std::uint32_t typeCode;
    const char* typeName;
    const ClassDescription* typeClass;
};

/** The type-information face of a class record. */
class ITypeInfo : public IUnknown {
public:
    static constexpr UID iid{0x7988774A, 0x59C5, 0x47B0, 0xB8, 0x39, 0x94, 0x9C, 0x78, 0x38, 0x3A, 0xE6};
    static constexpr UID iid2{0xAA0AD2D0, 0x65DA, 0x4D7E, 0xB0, 0x63, 0x6D, 0x29, 0x8F, 0xB3, 0xDA, 0x4B};

    virtual const ITypeInfo* getParentType() const = 0;
    virtual std::uint32_t getFlags() const = 0;
    virtual const char* getClassName() const = 0;
    virtual const char* getClassNamespace() const = 0;
    virtual const UID& getClassID() const = 0;
    virtual const MethodDefinition* getMethods() const = 0;
    virtual const PropertyDefinition* getProperties() const = 0;
    virtual const void* getModule() const = 0;
    /** A new instance's scripting face; the caller owns its first reference. Null for abstract classes. */
    virtual IScriptable* createInstance() const = 0;

protected:
    ~ITypeInfo() = default;
};

class ClassDescription final : public Uncounted<ITypeInfo> {
public:
    using Factory = Object* (*)();

    enum Flags : std::uint32_t { kAbstract = 1, kScriptable = 2 };

    constexpr ClassDescription(const ClassDescription* parent, Factory factory, const char* className,
                               const char* persistentName = nullptr)
        : parent(parent), factory(factory), className(className), persistentName(persistentName) {}
    // Records are constant-initialised statics: a trivial destructor keeps them usable by exit-time
    // teardown that runs after static destruction has begun (the kernel's exit handler).
    ClassDescription(const ClassDescription&) = delete;
    ClassDescription& operator=(const ClassDescription&) = delete;

    const ITypeInfo* getParentType() const override { return parent; }
    /** The stored flags, plus kAbstract without factory and kScriptable with a method or property table. */
    std::uint32_t getFlags() const override;
    /** The persistent name when set, else the class name. */
    const char* getClassName() const override { return persistentName ? persistentName : className; }
    const char* getClassNamespace() const override { return namespaceName; }
    const UID& getClassID() const override { return classID; }
    const MethodDefinition* getMethods() const override { return methods; }
    const PropertyDefinition* getProperties() const override { return properties; }
    const void* getModule() const override;
    IScriptable* createInstance() const override;

    /** True when other is this record or one of its ancestors. */
    bool derivesFrom(const ClassDescription& other) const;
    /** A new instance with count 1, or null for an abstract class. */
    Object* newObject() const { return factory ? factory() : nullptr; }

    const ClassDescription* getParent() const { return parent; }
    const char* getName() const { return className; }
    const char* getPersistentName() const { return persistentName; }
    const char* getLibraryName() const { return libraryName; }
    Factory getFactory() const { return factory; }

    /** Fills the parts of a record that its class's initializer sets during static initialisation. */
    class Initializer {
    public:
        explicit Initializer(ClassDescription& record) : record(record) {}
        Initializer& classNamespace(const char* name) { return record.namespaceName = name, *this; }
        Initializer& library(const char* name) { return record.libraryName = name, *this; }
        Initializer& methods(const MethodDefinition* table) { return record.methods = table, *this; }
        Initializer& properties(const PropertyDefinition* table) { return record.properties = table, *this; }
        Initializer& classID(const UID& uid) { return record.classID = uid, *this; }
        Initializer& flags(std::uint32_t value) { return record.flags = value, *this; }
        /** Lists the record in the class list, so it can be made by name; answers true. */
        bool registerClass();
        /** Completes the record without listing it; answers true. */
        bool done() { return true; }

    private:
        ClassDescription& record;
    };

    /** Records the program module that getModule answers (set by the program entry). */
    static void setModule(const void* module);
    static const void* getProgramModule();

private:
    const ClassDescription* parent;
    Factory factory;
    const char* className;
    const char* persistentName;
    const MethodDefinition* methods = nullptr;
    const PropertyDefinition* properties = nullptr;
    const char* namespaceName = nullptr;
    const char* libraryName = nullptr;
    UID classID;
    std::uint32_t flags = 0;
};

/** The process-wide list of classes that can be made by name: registration order plus a name index of
    100 buckets. */
class ClassList {
public:
    static constexpr std::int32_t kBuckets = 100;

    static ClassList& instance();

    void add(const ClassDescription& record);
    /** The first record registered under name (byte for byte), or null. */
    const ClassDescription* findByName(const char* name) const;
    /** The first record whose class id equals uid; the null UID finds nothing. */
    const ClassDescription* findByClassID(const UID& uid) const;
    /** Forgets every record (the records themselves are static and stay). */
    void removeAll();

    std::int32_t count() const { return entryCount; }
    const ClassDescription* at(std::int32_t index) const;

    /** The name hash of the index: for four bytes or more only the first two and the last two count. */
    static std::int32_t hashName(const char* key, std::int32_t buckets);

    /** New object of the class stored as name; null when unknown or abstract. */
    Object* createObject(const char* name) const;
    Object* createObject(const UID& classID) const;

    ClassList();
    ~ClassList();
    ClassList(const ClassList&) = delete;
    ClassList& operator=(const ClassList&) = delete;

private:
    struct Node {
        const ClassDescription* record;
        Node* next;
        Node* previous;
    };
    struct Entry {
        const char* name;
        const ClassDescription* record;
        Entry* next;
        Entry* previous;
    };
    struct Bucket {
        Entry* first = nullptr;
        Entry* last = nullptr;
    };

    Node* first = nullptr;
    Node* last = nullptr;
    Bucket buckets[kBuckets];
    std::int32_t entryCount = 0;

public:
    /** Walks the registration list from the first record. */
    class Iterator {
    public:
        explicit Iterator(const ClassList& list) : node(list.first) {}
        bool done() const { return node == nullptr; }
        const ClassDescription* next() {
            if (!node) return nullptr;
            const ClassDescription* record = node->record;
            node = node->next;
            return record;
        }

    private:
        const Node* node;
    };
};

template <class T>
Object* newInstanceOf() {
    return new T;
}

} // namespace tz

// Declares a class's record and its three type operations.
#define DECLARE_CLASS(Class, Parent)                                                                         \
public:                                                                                                      \
    static ::tz::ClassDescription typeInfo;                                                                  \
    ::tz::ClassDescription& getTypeInfo() const override { return typeInfo; }                                \
    bool isClass(const ::tz::ClassDescription& description) const override {                                 \
        return &description == &typeInfo;                                                                    \
    }                                                                                                        \
    bool canCast(const ::tz::ClassDescription& description) const override {                                 \
        return &description == &typeInfo || Parent::typeInfo.derivesFrom(description);                       \
    }                                                                                                        \
    using Parent::canCast;                                                                                   \
                                                                                                             \
private:

// Defines the record of a creatable class; its initializer lists it in the class list.
#define DEFINE_CLASS(Class, Parent, name)                                                                    \
    constinit ::tz::ClassDescription Class::typeInfo(&Parent::typeInfo, &::tz::newInstanceOf<Class>, name)
#define DEFINE_CLASS_PERSISTENT(Class, Parent, name, persistentName)                                         \
    constinit ::tz::ClassDescription Class::typeInfo(&Parent::typeInfo, &::tz::newInstanceOf<Class>, name,   \
                                                     persistentName)
#define DEFINE_CLASS_ABSTRACT(Class, Parent, name)                                                           \
    constinit ::tz::ClassDescription Class::typeInfo(&Parent::typeInfo, nullptr, name)

// Runs a record's initializer during static initialisation:
//   CLASS_INITIALIZER(Message) =
//   ClassDescription::Initializer(Message::typeInfo).classNamespace("Zorv").registerClass();
#define CLASS_INITIALIZER_NAME2(a, b) a##b
#define CLASS_INITIALIZER_NAME(a, b) CLASS_INITIALIZER_NAME2(a, b)
#define CLASS_INITIALIZER(Class)                                                                             \
    [[maybe_unused]] static const bool CLASS_INITIALIZER_NAME(initialized_, Class)
