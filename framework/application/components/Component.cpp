/*
 * Implements a tree node that carries parameters, a context, commands and script properties.
 * Contents can be deferred: deferContents parks a builder in a side table, and the child accessors
 * call buildContents first, so the first look at the children makes them. Seldom used data such as
 * the title and named objects sits in a second side table, with a mark bit on the object telling
 * whether to look there. initialize walks the children forwards and terminate backwards; a child
 * still deferred is not entered, but has its context parked until buildDeferred runs.
 */
#include "framework/application/components/Component.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/AddressTable.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamBlocks.h"
#include "platform/system/threads/MainThread.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace tz {

namespace {

// Each row gives a method's name, arguments and result as scripts see them, and the null row ends
// the table. invokeMethod compares against the same names, so a row added here needs a branch
// there.
const MethodDefinition componentMethods[] = {
    {"findParameter", "name: string", "Parameter"},
    {"interpretCommand", "category: string, name: string, checkOnly: bool = false, invoker: Object = null",
     "bool"},
    {nullptr, nullptr, nullptr},
};

const PropertyDefinition componentProperties[] = {
    {"name", kTypeString | kTypeReadOnly, nullptr, nullptr},
    {"title", kTypeString | kTypeReadOnly, nullptr, nullptr},
    {"parent", kTypeObject, "Component", &Component::typeInfo},
    {nullptr, 0, nullptr, nullptr},
};

/** Reads a decimal integer at the start of text (leading blanks and a sign allowed, the rest ignored). */
bool leadingInteger(const char* text, std::int64_t& out) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start when it reads no digits: "abc" fails, while "12abc" gives
    // 12. A number too large is clamped to the limit of the type, which selectChild's range check
    // then turns down.
    if (end == text) return false;
    out = value;
    return true;
}

/** The selector of a "prefix...]" property name, or false when the name is not of that form. */
bool selectorOf(const char* name, const char* prefix, MutableCString& selector) {
    return MutableCString(name).extractBracketed(prefix, selector);
}

/** The lifecycle faces of node's children, held, in child order. */
std::vector<ObjectRef<IComponentLifecycle>> lifecyclesOf(const ObjectNode& node) {
    std::vector<ObjectRef<IComponentLifecycle>> faces;
    const std::int32_t count = node.countChildren();
    faces.reserve(static_cast<std::size_t>(count));
    // A child without the lifecycle face leaves a null entry, so positions match child indexes and
    // callers must test each one.
    for (std::int32_t i = 0; i < count; i++)
        faces.push_back(adoptRef(tz::queryInterface<IComponentLifecycle>(node.getChild(i))));
    return faces;
}

} // namespace

DEFINE_CLASS(Component, ObjectNode, "Component");
CLASS_INITIALIZER(Component) = ClassDescription::Initializer(Component::typeInfo)
                                   .classNamespace("Zorv")
                                   .methods(componentMethods)
                                   .properties(componentProperties)
                                   .registerClass();

// Subclasses inherit this operator, so size is that of the class being created and may exceed
// sizeof(Component). The matching delete has to return the block to the same pool with the same
// size.
void* Component::operator new(std::size_t size) { return ParamBlocks::takeForObject<ObjectNode>(size); }

void Component::operator delete(void* block, std::size_t size) {
    ParamBlocks::giveForObject<ObjectNode>(block, size);
}

// Answers two faces directly and leaves the rest, and a null out, to queryListedFaces. The
// reference rules differ: the IObserver answer is retained and must be released by the caller, the
// IObject answer is not.
tresult Component::queryInterface(const UID& iid, void** out) {
    if (out) {
        if (iid == IObject::iid) {
            *out = static_cast<IObject*>(this); // no reference, as Object answers it
            return kResultOk;
        }
        if (iid == IObserver::iid) {
            retain();
            *out = static_cast<IObserver*>(this);
            return kResultOk;
        }
    }
    return queryListedFaces(iid, out);
}

// Out of line, so that the two answers above save no registers.
[[gnu::noinline]] tresult Component::queryListedFaces(const UID& iid, void** out) {
    return Implements::queryInterface(iid, out);
}

// Records are keyed by the component's address, so the destructor must take its record out: the
// address may later belong to another object.
AddressTable<std::unique_ptr<Component::Rare>>& Component::rareParts() {
    return AddressTable<std::unique_ptr<Rare>>::instance<Component>();
}

Component::Rare* Component::rare() const {
    // The mark spares components without a record the table lookup.
    if (!(getSubclassBits() & kRareMark)) return nullptr;
    std::unique_ptr<Rare>* found = rareParts().find(this);
    return found ? found->get() : nullptr;
}

const String& Component::getTitle() const {
    // Returned by reference when there is no record, so it has to outlive the call.
    static const String empty;
    const Rare* part = rare();
    return part ? part->title.get() : empty;
}

// Setting an empty title on a component without a record creates none; where a record exists, the
// empty text replaces the old title.
void Component::setTitle(const String& text) {
    if (Rare* part = rare())
        part->title.set(text);
    else if (!text.isEmpty())
        makeRare().title.set(text);
}

Component::Rare& Component::makeRare() {
    if (Rare* part = rare()) return *part;
    auto part = std::make_unique<Rare>();
    // The reference is taken before the move because part is null afterwards. The record itself
    // stays where it is on the heap, so the reference remains good.
    Rare& made = *part;
    rareParts().make(this) = std::move(part);
    setSubclassBits(kRareMark);
    return made;
}

Component::Component(const String& name, const String& title)
    : Implements(name), paramList(static_cast<IParamListener*>(this)) {
    setTitle(title);
}

// Called from the copy constructor's base initializer, the last point before the base copies the
// children. Without it, a source still deferred would be copied with its contents left out.
const Component& Component::built(const Component& other) {
    other.buildContents();
    return other;
}

Component::Component(const Component& other)
    : Implements(built(other)), context(other.context), paramList(other.paramList),
      componentFlags(other.componentFlags) {
    // The copied list has to report to this component, not to the one it was copied from.
    paramList.setController(static_cast<IParamListener*>(this));
    setTitle(other.getTitle());
    // Of the rare data only the title and the named objects are carried over; signal sinks and the
    // extension are not. The copied entries hold the same unreferenced pointers, so the named
    // objects must outlive both components.
    if (const Rare* part = other.rare(); part && part->namedObjects)
        makeRare().namedObjects = std::make_unique<Vector<NamedObject>>(*part->namedObjects);
}

Component::~Component() {
    // Dropped first, so that nothing touching the children during destruction can start building
    // them.
    discardDeferredContents();
    context.reset();
    if (getSubclassBits() & kRareMark) {
        // The record leaves the table before its parts are released, so a call back into rare()
        // from there finds nothing rather than a half-destroyed record. Named objects go before
        // signal sinks, and the title and extension follow with the record.
        std::unique_ptr<Rare> part = rareParts().take(this);
        if (part) {
            part->namedObjects.reset();
            part->signalSlots.reset();
        }
    }
    // The container disconnects and releases the parameters as a member; the children go after it.
}

Object* Component::clone() const { return new Component(*this); }

// ---- persistence ---------------------------------------------------------------------------------------

bool Component::load(const Storage& storage) {
    if (getParams().parameterCount() > 0) paramList.load(storage);
    return true;
}

// A component without parameters writes nothing and still succeeds. saveChildStates relies on that
// to recognize an empty state and leave the child out.
bool Component::save(const Storage& storage) const {
    if (getParams().parameterCount() > 0) paramList.save(storage);
    return true;
}

// Gives every child its own attributes and files them under the child's name in ASCII. The name is
// the only key, so siblings need different names for their states to stay apart.
bool Component::saveChildStates(const Storage& storage) const {
    const std::int32_t count = countChildren();
    for (std::int32_t i = 0; i < count; i++) {
        auto* child = static_cast<ObjectNode*>(getChild(i));
        auto state = makeRef<Attributes>();
        Storage childStorage(*state, storage.getArchive());
        if (!child->save(childStorage) || state->isEmpty()) continue;
        const MutableCString key(child->getName(), kEncodingASCII);
        Attributes::setObjectValue(storage.getAttributes(), key.str(), state->asUnknown(),
                                   IAttributes::kShare);
    }
    return true;
}

// A child whose entry holds attributes loads from them. With loadMissing, a child without an entry
// loads from empty attributes, which lets it react to the absence; an entry of another kind is
// passed over.
bool Component::loadChildStates(const Storage& storage, bool loadMissing) {
    const std::int32_t count = countChildren();
    if (count == 0) return true;
    auto empty = makeRef<Attributes>();
    // A child's load may change the tree, so each child is held for its turn and the count read again.
    for (std::int32_t i = 0; i < countChildren(); i++) {
        ObjectRef<ObjectNode> child(static_cast<ObjectNode*>(getChild(i)));
        const MutableCString key(child->getName(), kEncodingASCII);
        Variant value;
        const bool found = storage.getAttributes().getAttribute(value, key.str());
        if (Attributes* state = found ? Attributes::cast(value.asUnknown()) : nullptr) {
            // Keeps the state alive while the child loads, even if that load changes the storage
            // it came from.
            ObjectRef<Attributes> held(state);
            Storage childStorage(*state, storage.getArchive());
            child->load(childStorage);
        } else if (!found && loadMissing) {
            // The same empty object serves all missing children, so whatever an earlier load put
            // there is removed first.
            empty->removeAll();
            Storage childStorage(*empty, storage.getArchive());
            child->load(childStorage);
        }
    }
    return true;
}

bool Component::toString(String& text) const {
    text = getTitle().isEmpty() ? getName() : getTitle();
    return true;
}

IUnknown* Component::getTheme() const { return RootComponent::instance().getTheme(); }

// ---- lifecycle -----------------------------------------------------------------------------------------

tresult Component::initialize(IUnknown* newContext) {
    context.assign(newContext);
    // Counting builds this component's own deferred contents, so one initialized directly gets its
    // children here and the loop below initializes them. One reached through its parent is stopped
    // earlier by markWaiting.
    if (countChildren() == 0) return kResultOk;
    const auto children = lifecyclesOf(*this);
    for (std::size_t i = 0; i < children.size(); i++) {
        if (!children[i]) continue;
        if (markWaiting(children[i].get(), newContext, true)) continue;
        const tresult result = children[i]->initialize(newContext);
        // Anything but kResultOk counts as failure. If child 2 of four fails, child 1 and then
        // child 0 are terminated, and child 3 is never reached. A waiting child has its parked
        // context cleared instead.
        if (result == kResultOk) continue;
        // Roll back: the children before the failing one, nearest first; the failing child cleaned up itself.
        for (std::size_t j = i; j-- > 0;)
            if (children[j] && !markWaiting(children[j].get(), nullptr, false)) children[j]->terminate();
        context.reset();
        return result;
    }
    return kResultOk;
}

tresult Component::terminate() {
    if (hasDeferredContents()) { // nothing below was made: nothing to terminate, nor to initialize later
        markWaiting(this, nullptr, false);
        context.reset();
        return kResultOk;
    }
    const auto children = lifecyclesOf(*this);
    // Runs in the reverse order of initialize, and the context is given up only after the last
    // child. The children's results are ignored.
    for (std::size_t i = children.size(); i-- > 0;)
        if (children[i] && !markWaiting(children[i].get(), nullptr, false)) children[i]->terminate();
    context.reset();
    return kResultOk;
}

// The first child that refuses decides. A deferred child is skipped also because asking it would
// count its children and so build them.
bool Component::canTerminate() {
    for (const auto& child : lifecyclesOf(*this)) {
        if (!child) continue;
        const Component* component = Component::cast(child.get());
        if (component && component->hasDeferredContents()) continue; // never initialized
        if (!child->canTerminate()) return false;
    }
    return true;
}

// Returns true when the child is still deferred and has been dealt with here; on false the caller
// must make the real initialize or terminate call. Passing initialized as false clears the parked
// context, so a later build starts nothing.
bool Component::markWaiting(IComponentLifecycle* child, IUnknown* newContext, bool initialized) {
    Component* component = Component::cast(child);
    if (!component || !component->hasDeferredContents()) return false;
    // Its initialize waits for its contents: it runs as they are built, unless terminated first.
    if (std::unique_ptr<DeferredContents>* contents = deferredParts().find(component);
        contents && *contents) {
        (*contents)->context.assign(initialized ? newContext : nullptr);
        (*contents)->initialized = initialized;
    }
    return true;
}

// ---- default faces -------------------------------------------------------------------------------------

IUnknown* Component::resolveObject(const char*) { return nullptr; }
bool Component::paramChanged(IParameter*) { return false; }
void Component::paramEditing(IParameter*, bool) {}
IView* Component::makeView(const char*, const Variant&, const Rect&) { return nullptr; }
tresult Component::extendContextMenu(IContextMenu*) { return kNotImplemented; }

// ---- commands ------------------------------------------------------------------------------------------

bool Component::checkCommandCategory(const CommandRequest&) { return countChildren() > 0; }

// Offers the command to the children in order until one accepts the category and handles it. The
// default checkCommandCategory accepts whenever there are children, so a command travels down
// through plain containers, building deferred contents on its way.
bool Component::interpretCommand(const CommandRequest& command) {
    // A handler may change the tree: the count is read again and each child held for its turn.
    for (std::int32_t i = 0; i < countChildren(); i++) {
        auto receiver = adoptRef(tz::queryInterface<ICommandReceiver>(getChild(i)));
        if (receiver && receiver->checkCommandCategory(command) && receiver->interpretCommand(command))
            return true;
    }
    return false;
}

// ---- deferred contents --------------------------------------------------------------------------------

AddressTable<std::unique_ptr<Component::DeferredContents>>& Component::deferredParts() {
    return AddressTable<std::unique_ptr<DeferredContents>>::instance<DeferredContents>();
}

// Takes ownership of the builder, and a null one is ignored. A component has at most one builder
// waiting: a second call builds the first one's contents at once and then parks its own.
void Component::deferContents(std::unique_ptr<DeferredContents> contents) {
    if (!contents) return;
    // What the component has already (its class's own) stays first: the contents are appended to it, as
    // anything added later is appended to them.
    buildContents();
    deferredParts().make(this) = std::move(contents);
    // Set after the entry is stored, so the mark does not stand before there is something to find.
    setSubclassBits(kDeferredMark);
}

void Component::discardDeferredContents() {
    if (!hasDeferredContents()) return;
    deferredParts().take(this);
    clearSubclassBits(kDeferredMark);
}

// Looks at the waiting builder without triggering it, unlike the child accessors.
const Component::DeferredContents* Component::getDeferredContents() const {
    if (!hasDeferredContents()) return nullptr;
    std::unique_ptr<DeferredContents>* found = deferredParts().find(this);
    return found ? found->get() : nullptr;
}

// Reached from const accessors such as countChildren, hence the const_cast. It must run on the
// main thread, since it changes the tree.
void Component::buildDeferred() const {
    TZ_ASSERT_MAIN_THREAD();
    auto* self = const_cast<Component*>(this);
    // The entry is taken and the mark cleared before building, because build adds children through
    // methods that call buildContents themselves; with the mark still set they would come back
    // here. The local pointer keeps the builder and its parked context alive to the end.
    std::unique_ptr<DeferredContents> contents = deferredParts().take(this);
    self->clearSubclassBits(kDeferredMark);
    if (!contents) return;
    contents->build(*self);
    // The initialize that the parent passed this component by, now that there is something below.
    if (contents->initialized) self->initialize(contents->context.get());
}

// From here on, each override builds the deferred contents before the base class looks at the
// children. Another base method that reads or changes them needs the same override, or it would
// see an empty component.
Iterator* Component::newIterator() const {
    buildContents();
    return ObjectNode::newIterator();
}

bool Component::addChild(ObjectNode* child) {
    buildContents();
    return ObjectNode::addChild(child);
}

bool Component::insertChild(std::int32_t index, ObjectNode* child) {
    // The index counts the built children, so they must exist before it is applied.
    buildContents();
    return ObjectNode::insertChild(index, child);
}

bool Component::addChildSorted(ObjectNode* child) {
    buildContents();
    return ObjectNode::addChildSorted(child);
}

bool Component::removeChild(ObjectNode* child) {
    buildContents();
    return ObjectNode::removeChild(child);
}

void Component::removeAll() {
    // Builds first so that waiting contents are removed too, instead of turning up at a later
    // look.
    buildContents();
    ObjectNode::removeAll();
}

ObjectNode* Component::findChildOfClass(const ClassDescription& description) const {
    buildContents();
    return ObjectNode::findChildOfClass(description);
}

ObjectNode* Component::findChild(const String& childName) const {
    buildContents();
    return ObjectNode::findChild(childName);
}

void Component::notifyChildren(ISubject* subject, IMessage& message, bool recursive) {
    buildContents();
    ObjectNode::notifyChildren(subject, message, recursive);
}

std::int32_t Component::countChildren() const {
    buildContents();
    return ObjectNode::countChildren();
}

IObjectNode* Component::getChild(std::int32_t index) const {
    buildContents();
    return ObjectNode::getChild(index);
}

IObjectNode* Component::findChildNode(const String& childName) const {
    buildContents();
    return ObjectNode::findChildNode(childName);
}

IObjectNode* Component::lookupChild(const String& path) const {
    buildContents();
    return ObjectNode::lookupChild(path);
}

// ---- named objects and sinks ---------------------------------------------------------------------------

bool Component::addObject(const char* name, IUnknown* object) {
    std::unique_ptr<Vector<NamedObject>>& namedObjects = makeRare().namedObjects;
    if (!namedObjects) namedObjects = std::make_unique<Vector<NamedObject>>(2);
    NamedObject entry{MutableCString(), nullptr};
    entry.name.assign(name ? name : "");
    // The entry keeps the scripting face without a reference: the object must outlive its entry.
    auto face = adoptRef(tz::queryInterface<IScriptable>(object));
    // The face's own reference ends with this method. An object without a scripting face leaves a
    // null entry, which getObject answers with null, as it does an unknown name.
    entry.object = face.get();
    return namedObjects->add(entry);
}

// Returns the first entry with the name, so an earlier one hides later duplicates. The pointer
// carries no reference, and the interface ID is not used.
IUnknown* Component::getObject(const char* name, const UID&) {
    buildContents(); // what the contents' binding publishes is named here too
    const Rare* part = rare();
    if (!part || !part->namedObjects) return nullptr;
    for (const NamedObject& entry : *part->namedObjects)
        if (entry.name == (name ? name : "")) return entry.object;
    return nullptr;
}

// Takes ownership and destroys any earlier extension. Passing null still creates the record.
void Component::setRareExtension(std::unique_ptr<RareExtension> extension) {
    makeRare().extension = std::move(extension);
}

// Creates the list on first use, so merely asking for it gives the component a rare record.
SignalSinkList& Component::getSignalSinks() {
    Rare& part = makeRare();
    if (!part.signalSlots) part.signalSlots = std::make_unique<SignalSinkList>();
    return *part.signalSlots;
}

void Component::signalPropertyChanged(const char* propertyName, std::uint32_t flags) {
    // In the deferred case detach hands this reference over to deferSignal; otherwise the message
    // is released here once signal returns.
    auto message = makeRef<Message>(MessageID::kPropertyChanged, Variant(propertyName));
    if (flags & kDeferSignal)
        deferSignal(message.detach());
    else
        signal(*message);
}

// Builds the name that getRuleProperty answers: a child called "Foo" is announced as
// "hasChild[Foo]".
void Component::signalHasChildChanged(const ObjectNode& child) {
    MutableCString property("hasChild[");
    property.appendString(child.getName(), kEncodingASCII);
    property.append("]");
    signalPropertyChanged(property.str());
}

// ---- lookups -------------------------------------------------------------------------------------------

Component* Component::findChildComponent(const String& name) const { return cast(findChildNode(name)); }

Component* Component::lookupComponent(const String& path) const { return cast(lookupChild(path)); }

Component* Component::cast(IUnknown* object) { return unknown_cast<Component>(object); }

// ---- script face ---------------------------------------------------------------------------------------

IObjectNode* Component::selectChild(const char* selector) const {
    // A name or path wins over an index: "2" first means a child named "2", and only failing that
    // the third child.
    if (IObjectNode* found = lookupChild(String::fromUTF8(selector))) return found;
    std::int64_t index = 0;
    if (!leadingInteger(selector, index)) return nullptr;
    // Checked in 64 bits, so the cast below cannot cut a large number down to a valid index.
    if (index < 0 || index >= countChildren()) return nullptr;
    return getChild(static_cast<std::int32_t>(index));
}

// Returns true for every name it recognizes, even when the thing asked about is missing: the value
// is then null, false or 0. False means the property itself is unknown. The name must not be null,
// which getProperty ensures.
bool Component::getRuleProperty(Variant& value, const char* name) const {
    auto* self = const_cast<Component*>(this);
    MutableCString selector;
    if (std::strcmp(name, "name") == 0) {
        value.setStringShared(getName());
        return true;
    }
    if (std::strcmp(name, "title") == 0) {
        value.setStringShared(getTitle().isEmpty() ? getName() : getTitle());
        return true;
    }
    if (std::strcmp(name, "parent") == 0) {
        Object* parent = Object::castFrom(getParent());
        value.setObject(parent ? static_cast<IScriptable*>(parent) : nullptr);
        return true;
    }
    if (std::strcmp(name, "self") == 0) {
        value.setObject(static_cast<IScriptable*>(self));
        return true;
    }
    if (selectorOf(name, "children[", selector)) {
        Object* child = Object::castFrom(selectChild(selector.str()));
        value.setObject(child ? static_cast<IScriptable*>(child) : nullptr);
        return true;
    }
    if (selectorOf(name, "hasChild[", selector)) {
        value.setBool(selectChild(selector.str()) != nullptr);
        return true;
    }
    // Compares only the first 11 characters, the length of "numChildren", so longer names starting
    // with it are answered too.
    if (std::strncmp(name, "numChildren", 11) == 0) {
        value.setInt(countChildren());
        return true;
    }
    if (selectorOf(name, "hasParam[", selector)) {
        value.setBool(findParameter(selector.str()) != nullptr);
        return true;
    }
    if (selectorOf(name, "hasProperty[", selector)) {
        // Runs the full lookup and drops the value, so the question can build deferred contents
        // just as reading the property would.
        Variant ignored;
        value.setBool(getProperty(ignored, selector.str()));
        return true;
    }
    if (selectorOf(name, "paramValue[", selector)) {
        IParameter* parameter = findParameter(selector.str());
        if (parameter)
            value = parameter->getValue();
        else
            value.setInt(0);
        value.share();
        return true;
    }
    if (selectorOf(name, "paramEnabled[", selector)) {
        IParameter* parameter = findParameter(selector.str());
        value.setBool(parameter && parameter->isEnabled());
        return true;
    }
    // The second test runs only when the first fails, so selector holds the text of whichever
    // prefix matched.
    const bool min = selectorOf(name, "paramMin[", selector);
    if (min || selectorOf(name, "paramMax[", selector)) {
        IParameter* parameter = findParameter(selector.str());
        if (parameter)
            value = min ? parameter->getMin() : parameter->getMax();
        else
            value.setInt(0);
        value.share();
        return true;
    }
    if (selectorOf(name, "paramEditable[", selector)) {
        IParameter* parameter = findParameter(selector.str());
        value.setBool(parameter && parameter->isEnabled() && !parameter->hasFlag(IParameter::kReadOnly));
        return true;
    }
    if (selectorOf(name, "hasObject[", selector)) {
        // Goes through self because getObject is not const: it may build the contents to find what
        // they publish.
        value.setBool(self->getObject(selector.str(), kNullUID) != nullptr);
        return true;
    }
    return false;
}

bool Component::getProperty(Variant& value, const char* name) const {
    return getRuleProperty(value, name ? name : "");
}

bool Component::setProperty(const char*, const Variant&) { return false; }

bool Component::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* method = message.getID().str();
    if (std::strcmp(method, "findParameter") == 0) {
        const MutableCString name(message.getArg(0).asString(), kEncodingASCII);
        IParameter* parameter = findParameter(name.str());
        // A peer learns nothing of parameters the component does not publish, not even that they exist.
        if (parameter && PeerCallScope::isActive() && !parameter->hasFlag(IParameter::kZadavu))
            parameter = nullptr;
        // An unknown name and a withheld parameter both end as null here, and the call still
        // counts as handled.
        Object* found = Object::castFrom(parameter);
        returnValue.setObjectShared(found ? static_cast<IScriptable*>(found) : nullptr);
        return true;
    }
    if (std::strcmp(method, "interpretCommand") == 0) {
        const std::int32_t count = message.getArgCount();
        const MutableCString category(message.getArg(0).asString(), kEncodingASCII);
        const MutableCString name(message.getArg(1).asString(), kEncodingASCII);
        CommandRequest command;
        command.category = category.str();
        command.name = name.str();
        // The third and fourth arguments are optional: a script passing only category and name
        // gets checkOnly false and no invoker.
        command.checkOnly = count >= 3 && message.getArg(2).asBool();
        command.invoker = count >= 4 ? message.getArg(3).asUnknown() : nullptr;
        const bool handled = interpretCommand(command);
        returnValue.setBool(handled);
        // True says that the method exists; whether a child handled the command is in returnValue.
        return true;
    }
    return ObjectNode::invokeMethod(returnValue, message);
}

} // namespace tz
