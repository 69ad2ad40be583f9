#include "foundation/objects/core/Object.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/Memory.h"

#include <new>

namespace tz {

// ---- RefCounted --------------------------------------------------------------------------------------

tresult RefCounted::queryInterface(const UID& iid, void** out) {
    if (!out) return kNoInterface;
    if (iid == IUnknown::iid) {
        retain();
        *out = static_cast<IUnknown*>(this);
        return kResultOk;
    }
    *out = nullptr;
    return kNoInterface;
}

std::int32_t RefCounted::retain() { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

RefCounted::~RefCounted() {
    if (objectMarks.load(std::memory_order_relaxed) & kWeaklyHeld) WeakTarget::forget(this);
}

std::int32_t RefCounted::release() {
    const std::int32_t before = refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before != 1) return before - 1;
    // The weak holders read null before any destructor runs. Whoever took the first one held a
    // reference then, so its mark is seen here.
    if (objectMarks.load(std::memory_order_relaxed) & kWeaklyHeld) WeakTarget::forget(this);
    refCount.store(kDeadMark, std::memory_order_relaxed);
    delete this;
    return 0;
}

Object* RefCounted::getObject(const void*) { return nullptr; }

void* RefCounted::operator new(std::size_t size) {
    if (void* block = core_malloc(size)) return block;
    throw std::bad_alloc();
}

void RefCounted::operator delete(void* block) { core_free(block); }

// ---- Object ------------------------------------------------------------------------------------------

constinit ClassDescription Object::typeInfo(nullptr, &newInstanceOf<Object>, "Object");
CLASS_INITIALIZER(Object) =
    ClassDescription::Initializer(Object::typeInfo).classNamespace("Zorv").registerClass();

namespace {
const char objectTypeToken = 0;
} // namespace

const void* Object::typeToken() { return &objectTypeToken; }

Object::~Object() { cancelSignals(); }

tresult Object::queryInterface(const UID& iid, void** out) {
    if (!out) return kNoInterface;
    if (iid == IObject::iid) {
        *out = static_cast<IObject*>(this); // the object face carries no reference
        return kResultOk;
    }
    *out = iid == IUnknown::iid ? asUnknown() : faces::find<ISubject, IObserver, IScriptable>(this, iid);
    if (!*out) return kNoInterface;
    retain();
    return kResultOk;
}

ClassDescription& Object::getTypeInfo() const { return typeInfo; }

bool Object::isClass(const ClassDescription& description) const { return &description == &getTypeInfo(); }

bool Object::canCast(const ClassDescription& description) const {
    return getTypeInfo().derivesFrom(description);
}

// Not the object's own record: that could make only an empty instance, or nothing for an abstract class.
Object* Object::clone() const { return typeInfo.newObject(); }

void Object::signalChanged() {
    // Observers are only ever added after the mark is set: without it there is nobody to tell.
    if (hasSignalsKept()) ZorvGetSignalHandler().changed(this);
}

bool Object::equals(const Object& other) const { return this == &other; }

std::int32_t Object::compare(const Object& other) const {
    if (this == &other) return 0;
    return this > &other ? 1 : -1;
}

bool Object::load(const Storage&) { return true; }
bool Object::saveOutput(const OutputStorage&) const { return false; }
bool Object::save(const Storage&) const { return true; }
bool Object::toString(String&) const { return false; }

std::int32_t Object::getHashCode(std::int32_t size) const {
    if (size == 0) return 0;
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    const auto bits = static_cast<std::int32_t>((address >> 6) & 0x1FFFFFF);
    return bits % size;
}

Object* Object::getObject(const void* token) { return token == typeToken() ? this : nullptr; }

void Object::addObserver(IObserver* observer) { ZorvGetSignalHandler().addObserver(this, observer); }
void Object::removeObserver(IObserver* observer) { ZorvGetSignalHandler().removeObserver(this, observer); }
void Object::signal(IMessage& message) {
    if (hasSignalsKept()) ZorvGetSignalHandler().signal(this, message);
}
void Object::deferSignal(IMessage* message) { ZorvGetSignalHandler().deferSignal(this, message); }
void Object::notify(ISubject*, IMessage&) {}

void Object::noteSignalsKept() {
    // Read first: once marked, an object posted to from many threads is not written again.
    if (!(objectMarks.load(std::memory_order_relaxed) & kSignalsKept))
        objectMarks.fetch_or(kSignalsKept, std::memory_order_release);
}

bool Object::getProperty(Variant&, const char*) const { return false; }
bool Object::setProperty(const char*, const Variant&) { return false; }
bool Object::invokeMethod(Variant&, IMessage&) { return false; }

bool Object::getPropertyNames(IPropertyCollector& collector) const {
    bool any = false;
    for (const ClassDescription* record = &getTypeInfo(); record; record = record->getParent()) {
        const PropertyDefinition* property = record->getProperties();
        if (!property) continue;
        for (; property->name; ++property) {
            collector.addProperty(*property);
            any = true;
        }
    }
    return any;
}

Object* Object::castFrom(IUnknown* object) {
    if (!object) return nullptr;
    void* face = nullptr;
    if (object->queryInterface(IObject::iid, &face) != kResultOk || !face) return nullptr;
    return static_cast<IObject*>(face)->getObject(typeToken());
}

void Object::cancelSignals() {
    // The handler marks the object before it keeps anything for it, on the keeping thread. Whoever may
    // destroy the object is ordered after that call (it held the object alive meanwhile), so an unmarked
    // object has nothing in the handler. The mark stays: the handler may still hold posted items.
    if (!hasSignalsKept()) return;
    ISignalHandler& handler = ZorvGetSignalHandler();
    handler.cancelSubject(this);
    handler.cancelObserver(this);
}

// ---- helpers -----------------------------------------------------------------------------------------

bool isSameObject(IUnknown* a, IUnknown* b) {
    IUnknown* identityA = queryInterface<IUnknown>(a);
    IUnknown* identityB = queryInterface<IUnknown>(b);
    const bool same = identityA == identityB;
    if (identityA) identityA->release(); // the queried identities
    if (identityB) identityB->release(); // likewise
    return same;
}

void addObserver(IUnknown* object, IObserver* observer) {
    if (ISubject* subject = queryInterface<ISubject>(object)) {
        subject->addObserver(observer);
        subject->release(); // the queried face
    }
}

void removeObserver(IUnknown* object, IObserver* observer) {
    if (ISubject* subject = queryInterface<ISubject>(object)) {
        subject->removeObserver(observer);
        subject->release(); // the queried face
    }
}

} // namespace tz
