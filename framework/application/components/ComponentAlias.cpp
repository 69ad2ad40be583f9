/*
 * Lets an object that is no Component of its own take a place in the component tree, by passing
 * calls on to whichever interfaces the object offers. setPlugInObject fixes the object, the
 * alias's name and the node identifier; later calls query the object afresh through objectFace and
 * use the answer within that one call. During initialize and terminate a ContextSwap overrides
 * what getContext answers, so the object can ask its host for the context while Component's own
 * stored context is not yet set or already gone. The object comes up before the alias's children
 * and goes down after them.
 */
#include "framework/application/components/ComponentAlias.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

namespace {

/** The class that the class registry describes for object: the registered class whose identifier is the
    one of the object's class record. False for objects of no registered class. */
bool describeClass(IUnknown* object, ClassInfo& out) {
    // The class record's identifier is looked up by a linear walk over the registry. A null
    // identifier ends the search early, so it cannot match a registered class that has a null one
    // too. The scratch info keeps out untouched unless a match is found.
    const Object* instance = Object::castFrom(object);
    const ClassRegistry* registry = ClassRegistry::getInstance();
    if (!instance || !registry) return false;
    const UID& classID = instance->getTypeInfo().getClassID();
    if (classID == kNullUID) return false;
    ClassInfo info;
    for (std::int32_t i = 0; i < registry->countClasses(); i++)
        if (registry->getClassInfo(i, info) && info.classID == classID) {
            out = info;
            return true;
        }
    return false;
}

} // namespace

// Made by the component-model builder only, never by name: the record stays out of the class library.
DEFINE_CLASS(ComponentAlias, Component, "ComponentAlias");

// Saves the previous override and puts it back on destruction, so swaps may nest and every way out
// of the scope restores the state. The context is a plain pointer: the caller must keep it alive
// for as long as the swap lives.
class ComponentAlias::ContextSwap {
public:
    ContextSwap(ComponentAlias& alias, IUnknown* context)
        : alias(alias), oldContext(alias.swappedContext), oldSwapped(alias.contextSwapped) {
        alias.swappedContext = context;
        // A flag of its own is needed because null is a valid context to hand down: with it set,
        // getContext answers that null and does not fall through to Component's stored context.
        alias.contextSwapped = true;
    }
    ~ContextSwap() {
        alias.swappedContext = oldContext;
        alias.contextSwapped = oldSwapped;
    }
    ContextSwap(const ContextSwap&) = delete;
    ContextSwap& operator=(const ContextSwap&) = delete;

private:
    ComponentAlias& alias;
    IUnknown* oldContext;
    bool oldSwapped;
};

ComponentAlias::ComponentAlias(const String& name, const String& title) : Implements(name, title) {
    TZ_ASSERT_MAIN_THREAD();
}

// The override and the node identifier are left at their defaults, so a copy starts unswapped and
// getUID answers Component's identifier even when the source had taken one from the object.
ComponentAlias::ComponentAlias(const ComponentAlias& other)
    : Implements(other), plugInObject(other.plugInObject) {}

// The call is virtual, but inside a destructor it runs this class's version; a subclass's override
// is not reached from here.
ComponentAlias::~ComponentAlias() { releasePlugInObject(); }

Object* ComponentAlias::clone() const { return new ComponentAlias(*this); }

// The returned reference is owned by the caller's local variable, which keeps the face usable
// until that call ends, even if the alias lets go of the object in the middle of it.
template <class Face>
ObjectRef<Face> ComponentAlias::objectFace() const TZ_REQUIRES(theMainThread) {
    if (!plugInObject) return {};
    return adoptRef(tz::queryInterface<Face>(plugInObject.get()));
}

// ---- the object ----------------------------------------------------------------------------------------

bool ComponentAlias::leadsBackHere(IUnknown* object) const {
    ObjectRef<IUnknown> current(object);
    // If object is an alias B that wraps this one, depth 0 compares B, steps to what B wraps, and
    // depth 1 matches. A plain object has no alias face, so current becomes null and the answer is
    // false. Depths 0 to 64 compare 65 objects; one still left after that counts as a loop.
    for (std::int32_t depth = 0; current && depth <= kMaxChainDepth; depth++) {
        if (isSameObject(current.get(), const_cast<ComponentAlias*>(this)->asUnknown())) return true;
        auto alias = adoptRef(tz::queryInterface<IPlugInAlias>(current.get()));
        current.assign(alias ? alias->getPlugInObject() : nullptr);
    }
    // A chain longer than any we make is taken as a loop as well.
    return current.get() != nullptr;
}

bool ComponentAlias::setPlugInObject(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    // Tested before anything is changed, so a refusal leaves object, name and identifier as they
    // were. A loop would let forwarded calls run round without end.
    if (object && leadsBackHere(object)) {
        debugWarning("ComponentAlias '%s': refused an object that wraps this alias",
                     MutableCString(getName(), kEncodingUTF8).str());
        return false;
    }
    plugInObject = object ? adoptRef(tz::queryInterface<IUnknown>(object)) : ObjectRef<IUnknown>();
    // Cleared first, because the new object may have no node face and the identifier of the one
    // before must not live on.
    hasObjectNodeUID = false;
    if (auto node = objectFace<IObjectNode>()) {
        // Name and identifier are taken once, here; a later change in the object's node is not
        // followed.
        setName(node->getName());
        objectNodeUID = node->getUID();
        hasObjectNodeUID = true;
        return true;
    }
    ClassInfo info;
    // When the registry does not know the class either, the alias keeps the name it has.
    if (describeClass(plugInObject.get(), info)) setName(info.name);
    return true;
}

void ComponentAlias::releasePlugInObject() {
    TZ_ASSERT_MAIN_THREAD();
    plugInObject.reset();
}

IUnknown* ComponentAlias::getContext() {
    TZ_ASSERT_MAIN_THREAD();
    // Component's getContext is not virtual, so a call made through a Component pointer gets the
    // stored context even during a swap; the object has to ask through IPlugInAlias.
    return contextSwapped ? swappedContext : Component::getContext();
}

// ---- lifecycle -----------------------------------------------------------------------------------------

tresult ComponentAlias::initialize(IUnknown* newContext) {
    TZ_ASSERT_MAIN_THREAD();
    // Stays at success when there is no object or it has no lifecycle face, so the alias then
    // initializes like a plain component.
    tresult result = kResultOk;
    if (auto lifecycle = objectFace<IComponentLifecycle>()) {
        // The object is hosted by its alias; it finds the context handed down through getContext.
        ContextSwap swap(*this, newContext);
        // The cast picks one of the several IUnknown bases, which would otherwise be ambiguous.
        result = lifecycle->initialize(static_cast<IScriptable*>(this));
    }
    if (result == kResultOk) return Component::initialize(newContext);
    // Only a context kept from an earlier initialize is dropped; children never initialized stay untouched.
    if (Component::getContext()) Component::terminate();
    return result;
}

tresult ComponentAlias::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    // Component::terminate drops the stored context, so this reference keeps it alive until the
    // object's own terminate has returned.
    ObjectRef<IUnknown> kept(Component::getContext());
    // The children go first, mirroring initialize, so they can still use the object while they
    // shut down.
    const tresult result = Component::terminate();
    auto lifecycle = objectFace<IComponentLifecycle>();
    if (!lifecycle) return result;
    ContextSwap swap(*this, kept.get());
    return lifecycle->terminate();
}

bool ComponentAlias::canTerminate() {
    TZ_ASSERT_MAIN_THREAD();
    auto lifecycle = objectFace<IComponentLifecycle>();
    return !lifecycle || lifecycle->canTerminate();
}

// ---- forwarded faces -----------------------------------------------------------------------------------

IUnknown* ComponentAlias::resolveObject(const char* name) {
    TZ_ASSERT_MAIN_THREAD();
    auto resolver = objectFace<IObjectResolver>();
    return resolver ? resolver->resolveObject(name) : nullptr;
}

IView* ComponentAlias::makeView(const char* name, const Variant& data, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    auto provider = objectFace<IViewProvider>();
    return provider ? provider->makeView(name, data, bounds) : nullptr;
}

tresult ComponentAlias::extendContextMenu(IContextMenu* menu) {
    TZ_ASSERT_MAIN_THREAD();
    auto source = objectFace<IContextMenuSource>();
    return source ? source->extendContextMenu(menu) : kNotImplemented;
}

// The four parameter queries do not fall back to Component: without the face the count is 0 and
// the lookups answer null, which keeps them consistent with each other.
std::int32_t ComponentAlias::parameterCount() const {
    TZ_ASSERT_MAIN_THREAD();
    auto source = objectFace<IParamSource>();
    return source ? source->parameterCount() : 0;
}

IParameter* ComponentAlias::parameterAt(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    auto source = objectFace<IParamSource>();
    return source ? source->parameterAt(index) : nullptr;
}

IParameter* ComponentAlias::findParameter(const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    auto source = objectFace<IParamSource>();
    return source ? source->findParameter(name) : nullptr;
}

IParameter* ComponentAlias::findParameterByTag(std::int32_t tag) const {
    TZ_ASSERT_MAIN_THREAD();
    auto source = objectFace<IParamSource>();
    return source ? source->findParameterByTag(tag) : nullptr;
}

IUnknown* ComponentAlias::getObject(const char* name, const UID& iid) {
    TZ_ASSERT_MAIN_THREAD();
    auto source = objectFace<IParamSource>();
    // Only a missing face leads to Component's named objects; a null answered by the object is
    // final.
    return source ? source->getObject(name, iid) : Component::getObject(name, iid);
}

bool ComponentAlias::checkCommandCategory(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    auto receiver = objectFace<ICommandReceiver>();
    return receiver ? receiver->checkCommandCategory(command) : Component::checkCommandCategory(command);
}

bool ComponentAlias::interpretCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    auto receiver = objectFace<ICommandReceiver>();
    // A false from the object is final as well: the alias's children are offered the command only
    // when the object has no receiver face.
    return receiver ? receiver->interpretCommand(command) : Component::interpretCommand(command);
}

bool ComponentAlias::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (auto scriptable = objectFace<IScriptable>())
        if (scriptable->getProperty(value, name)) return true;
    return Component::getProperty(value, name);
}

bool ComponentAlias::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    auto persistence = objectFace<IAttributePersistence>();
    // An object without the persistence face counts as success, since it has no state to restore.
    return !persistence || persistence->restoreAttributes(storage.getAttributes()) == kResultOk;
}

bool ComponentAlias::save(const Storage& storage) const {
    TZ_ASSERT_MAIN_THREAD();
    auto persistence = objectFace<IAttributePersistence>();
    return !persistence || persistence->storeAttributes(storage.getAttributes()) == kResultOk;
}

// ---- node ----------------------------------------------------------------------------------------------

const UID& ComponentAlias::getUID() const {
    TZ_ASSERT_MAIN_THREAD();
    return hasObjectNodeUID ? objectNodeUID : Component::getUID();
}

const UID& ComponentAlias::getClassID() const {
    TZ_ASSERT_MAIN_THREAD();
    ClassInfo info;
    if (!describeClass(plugInObject.get(), info)) return Component::getClassID();
    // The answer is a reference, so it must point to a member and not to the local info. The next
    // call writes the same member, so a caller that keeps the identifier across a change of object
    // should copy it.
    describedClassID = info.classID;
    return describedClassID;
}

IObjectNode* ComponentAlias::findChildNode(const String& name) const {
    TZ_ASSERT_MAIN_THREAD();
    // The reserved name is tested first and therefore hides a real child of the same name.
    if (!name.equals(String(kObjectChildName))) return Component::findChildNode(name);
    // The object stays alive through the alias's own reference: the answer carries none.
    auto node = objectFace<IObjectNode>();
    return node.get();
}

} // namespace tz
