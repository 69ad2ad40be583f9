// Object: the root of every framework class — reference counting, the four faces reached by UID,
// the class record, cloning, equality, ordering, persistence hooks, text form and hash.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "platform/base/Counted.h"
#include "platform/base/Subject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tz {

class String;
class Variant;
class Storage;
class OutputStorage;
class Object;

/** The object face: from any interface back to the Object behind it. */
class IObject : public IUnknown {
public:
    static constexpr UID iid{0x96314A11, 0x726A, 0x4D00, 0x82, 0xA9, 0xE7, 0x10, 0xC7, 0xDF, 0xF9, 0x28};
    /** The Object (no new reference) when typeToken is the object core's token; null otherwise. */
    virtual Object* getObject(const void* typeToken) = 0;

protected:
    ~IObject() = default;
};

/** The smallest reference-counted base: a count and the three operations every interface begins with.
    Memory comes from the text library's allocator. It is built on the object face, which answers no
    Object here, so that Object's object face shares this vtable pointer instead of adding one; only an
    Object answers IObject. */
class RefCounted : public IObject {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) : refCount(1) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    /** Clears the weak holders' record when the object goes without a last release (see release). */
    virtual ~RefCounted();

    /** Answers only IUnknown (the object itself, retained); a null out gets kNoInterface. */
    tresult queryInterface(const UID& iid, void** out) override;
    std::int32_t retain() override;
    /** At zero, makes the weak holders read null, marks the count dead (0xDEADBEEF) and destroys the
        object. */
    std::int32_t release() override;

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    static constexpr std::int32_t kDeadMark = static_cast<std::int32_t>(0xDEADBEEFu);

    /** Null: a plain counted object is no Object. */
    Object* getObject(const void* typeToken) override;

protected:
    std::atomic<std::int32_t> refCount{1};

    /** The low 30 bits of the marks word are a subclass's own (a parameter's flags): room it would
        otherwise pay for beside its faces. Read and changed atomically, since the object's own marks
        share the word; 0 at construction, never copied. */
    static constexpr std::uint32_t kSubclassBits = 0x3FFFFFFFu;
    std::uint32_t getSubclassBits() const { return objectMarks.load() & kSubclassBits; }
    void setSubclassBits(std::uint32_t mask) { objectMarks.fetch_or(mask & kSubclassBits); }
    void clearSubclassBits(std::uint32_t mask) { objectMarks.fetch_and(~(mask & kSubclassBits)); }

private:
    friend class Object;
    friend class WeakTarget;
    // A weak holder points to the object: the weak registry has a record for it.
    static constexpr std::uint32_t kWeaklyHeld = 0x80000000u;
    // Object's: the signal handler has kept something for it (an observer, a subscription, a queued item).
    static constexpr std::uint32_t kSignalsKept = 0x40000000u;
    // Object's marks and the weak mark, in the room the count leaves before the next face; never copied.
    std::atomic<std::uint32_t> objectMarks{0};
};

/** Receives property descriptions from IScriptable::getPropertyNames. */
class IPropertyCollector {
public:
    virtual void addProperty(const PropertyDefinition& property) = 0;

protected:
    ~IPropertyCollector() = default;
};

/** The scripting face: properties and methods for scripts. */
class IScriptable : public IUnknown {
public:
    static constexpr UID iid{0x2E726012, 0x522C, 0x4108, 0x98, 0x62, 0x0C, 0xD5, 0x71, 0x79, 0x52, 0x49};
    virtual ITypeInfo& getTypeInfo() const = 0;
    virtual bool getProperty(Variant& value, const char* name) const = 0;
    virtual bool setProperty(const char* name, const Variant& value) = 0;
    virtual bool getPropertyNames(IPropertyCollector& collector) const = 0;
    /** The method name is the message's identifier, its arguments the message's arguments. */
    virtual bool invokeMethod(Variant& returnValue, IMessage& message) = 0;

protected:
    ~IScriptable() = default;
};

class Object : public RefCounted, public ISubject, public IObserver, public IScriptable {
public:
    static ClassDescription typeInfo;

    Object() = default;
    /** Copies nothing of other's Object part (in particular not its observers). */
    Object(const Object&) : RefCounted() {}
    Object& operator=(const Object&) { return *this; }

    // 1-4: the common operations and the destructor.
    tresult queryInterface(const UID& iid, void** out) override;
    std::int32_t retain() override { return RefCounted::retain(); }
    std::int32_t release() override { return RefCounted::release(); }
    /** Forgets this object as subject and observer, so nothing queued reaches it after it is gone (at no
        cost when the signal handler never kept anything for it). */
    ~Object() override;

    // 5-16: the operations every framework class keeps in this order.
    ClassDescription& getTypeInfo() const override;
    virtual bool isClass(const ClassDescription& description) const;
    virtual bool canCast(const ClassDescription& description) const;
    /** A new plain Object (Object's own factory), whatever this object's class; classes with state
        override it to copy themselves. */
    virtual Object* clone() const;
    virtual void signalChanged();
    virtual bool equals(const Object& other) const;
    virtual std::int32_t compare(const Object& other) const;
    virtual bool load(const Storage& storage);
    virtual bool saveOutput(const OutputStorage& storage) const;
    virtual bool save(const Storage& storage) const;
    virtual bool toString(String& text) const;
    virtual std::int32_t getHashCode(std::int32_t size) const;

    // Faces.
    Object* getObject(const void* typeToken) override;
    void addObserver(IObserver* observer) override;
    void removeObserver(IObserver* observer) override;
    void signal(IMessage& message) override;
    void deferSignal(IMessage* message) override;
    void notify(ISubject* subject, IMessage& message) override;
    /** Marks the object as known to the signal handler (for either face), so it cancels when it goes. */
    void noteSignalsKept() final;
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;
    bool getPropertyNames(IPropertyCollector& collector) const override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** The Object behind an interface, or null; adds no reference. */
    static Object* castFrom(IUnknown* object);
    /** Drops this object from the signal handler as subject and as observer; nothing to do, and no lock
        taken, when the handler never kept anything for it. */
    void cancelSignals();
    /** Whether the signal handler may keep observers or items for this object; while false, a signal
        delivered at once reaches nobody. */
    bool hasSignalsKept() const { return (objectMarks.load(std::memory_order_acquire) & kSignalsKept) != 0; }

    /** The identity face (IUnknown answers the subject face). */
    IUnknown* asUnknown() { return static_cast<ISubject*>(this); }
    const IUnknown* asUnknown() const { return static_cast<const ISubject*>(this); }

    /** The token that getObject answers to. */
    static const void* typeToken();

    /** True when this object's class is T's or derives from it. */
    template <class T>
    bool canCast() const {
        return canCast(T::typeInfo);
    }
};

/** The Object behind an interface as class T, or null when absent or of another class. */
template <class T>
T* unknown_cast(IUnknown* object) {
    Object* o = Object::castFrom(object);
    return o && o->canCast(T::typeInfo) ? static_cast<T*>(o) : nullptr;
}

/** Whether two interface pointers lead to the same object (two nulls are the same). */
bool isSameObject(IUnknown* a, IUnknown* b);
/** Subscribe or unsubscribe observer to object's subject face; nothing happens without one. */
void addObserver(IUnknown* object, IObserver* observer);
void removeObserver(IUnknown* object, IObserver* observer);

/** A framework class's declarative face list: derives from Base (RefCounted, Object or a subclass of
    either) and from Faces. queryInterface answers each face's identifier (and its second one, if any)
    with that face, retained, the first listed face first; anything else goes to Base's queryInterface,
    so Base's faces, IUnknown included, come after the listed ones. retain and release are Base's. A face
    listed beside one that extends it (IStream beside IMemoryStream) is reached through that one.
    A class that answers only at times, or forwards, overrides queryInterface and falls back to this. */
template <class Base, class... Faces>
class Implements : public Base, public faces::Inherit<Faces, Faces...>... {
public:
    using Base::Base;

    tresult queryInterface(const UID& iid, void** out) override {
        if (out)
            if (void* face = faces::find<Faces...>(this, iid)) {
                retain();
                *out = face;
                return kResultOk;
            }
        return Base::queryInterface(iid, out);
    }
    std::int32_t retain() override { return Base::retain(); }
    std::int32_t release() override { return Base::release(); }
};

} // namespace tz
