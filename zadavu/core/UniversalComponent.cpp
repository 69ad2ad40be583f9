#include "zadavu/core/UniversalComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "zadavu/model/ModelElement.h"

#include <cstring>
#include <string>
#include <typeinfo>
#include <unordered_map>

namespace tz {

namespace {

constinit UniversalParameterMaker parameterMaker = nullptr;

/** The key a parameter's value is kept under: its name made a valid attribute name, as the parameter
    container keeps it, so both read each other's states. */
MutableCString valueKey(const Attributes& attributes, const IParameter& parameter) {
    MutableCString key;
    key.assign(parameter.getName().str());
    attributes.makeValidName(key);
    return key;
}

/** The title of a parameter element as one String that every component built from the element shares (a
    built host tree repeats each element hundreds of times). Entries are checked against the element's text,
    so an element address that a later model reuses gets its own title. Main thread only, like the builds. */
const String& sharedTitle(const ParamElement& element) {
    struct Entry {
        std::string text;
        String title;
    };
    static std::unordered_map<const ParamElement*, Entry> titles;
    static constexpr std::size_t kMaxTitles = 4096;
    auto found = titles.find(&element);
    if (found != titles.end() && found->second.text == element.title) return found->second.title;
    if (titles.size() >= kMaxTitles) titles.clear();
    Entry& entry = titles[&element];
    entry.text = element.title;
    entry.title = String::fromUTF8(element.title);
    return entry.title;
}

bool isSegmentSafe(const String& path, std::int32_t start, std::int32_t end) {
    const std::int32_t length = end - start;
    if (length == 0) return false;
    if (path.at(start) != u'.') return true;
    return !(length == 1 || (length == 2 && path.at(start + 1) == u'.'));
}

} // namespace

DEFINE_CLASS(UniversalComponent, Component, "UniversalComponent");
CLASS_INITIALIZER(UniversalComponent) =
    ClassDescription::Initializer(UniversalComponent::typeInfo).classNamespace("Zorv").registerClass();

UniversalComponent::UniversalComponent(const String& name) : Component(name) {}

UniversalComponent::UniversalComponent(const UniversalComponent& other)
    : Component(other), group(other.group), condition(other.condition),
      instanceClassUid(other.instanceClassUid), storageTag(other.storageTag) {
    if (other.paramTitles) paramTitles = makeRef<Attributes>(*other.paramTitles);
}

UniversalComponent::~UniversalComponent() {
    // A child that something else keeps alive must not point at the half-destroyed parent.
    removeAll();
}

Object* UniversalComponent::clone() const { return new UniversalComponent(*this); }

void UniversalComponent::setMutable(bool state) {
    const std::uint32_t flags = getComponentFlags();
    setComponentFlags(state ? flags | kMutableFlag : flags & ~kMutableFlag);
}

const UID& UniversalComponent::getClassUID() const {
    return instanceClassUid.isNull() ? getTypeInfo().getClassID() : instanceClassUid;
}

const UID& UniversalComponent::getClassID() const { return getClassUID(); }

bool UniversalComponent::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, kClassUIDProperty) == 0) {
        char text[UID::kTextLength + 1];
        getClassUID().format(text, sizeof text);
        value.setCString(text);
        return true;
    }
    return Component::getProperty(value, name);
}

void UniversalComponent::setData(const Attributes&) {}

// ---- idle ----------------------------------------------------------------------------------------------

namespace {

/** The types declared idle-free; few, and read only when a list is worked out. */
std::vector<const std::type_info*>& idleFreeTypes() {
    static std::vector<const std::type_info*> types{&typeid(UniversalComponent)};
    return types;
}

} // namespace

void UniversalComponent::declareIdleFree(const std::type_info& type) {
    if (!isIdleFree(type)) idleFreeTypes().push_back(&type);
}

bool UniversalComponent::isIdleFree(const std::type_info& type) {
    for (const std::type_info* known : idleFreeTypes())
        if (*known == type) return true;
    return false;
}

void UniversalComponent::onIdle() {
    updateIdleChildren();
    for (std::size_t i = 0; i < idleChildren.size(); i++) {
        idleChildren[i]->onIdle();
        // The children changed under the walk (one went, or came): the next pass walks them as they are.
        if (idleChildrenStale) break;
    }
}

void UniversalComponent::updateIdleChildren() {
    if (!idleChildrenStale) return;
    idleChildren.clear();
    const std::int32_t count = countChildren();
    for (std::int32_t i = 0; i < count; i++)
        if (UniversalComponent* child = castFrom(getChild(i)))
            if (!child->isIdleFreeSubtree()) idleChildren.push_back(child);
    idleChildrenStale = false;
}

bool UniversalComponent::isIdleFreeSubtree() {
    if (!isIdleFree(typeid(*this))) return false;
    updateIdleChildren();
    return idleChildren.empty();
}

void UniversalComponent::markIdleChildrenStale() {
    // A stale component's ancestors are stale already: each change marks the whole way up.
    for (ObjectNode* node = this; node;) {
        auto* component = dynamic_cast<UniversalComponent*>(node);
        if (!component) break;
        if (component->idleChildrenStale && component != this) break;
        component->idleChildrenStale = true;
        node = component->getParentNode();
    }
}

bool UniversalComponent::addChild(ObjectNode* child) {
    const bool added = Component::addChild(child);
    if (added) markIdleChildrenStale();
    return added;
}

bool UniversalComponent::insertChild(std::int32_t index, ObjectNode* child) {
    const bool added = Component::insertChild(index, child);
    if (added) markIdleChildrenStale();
    return added;
}

bool UniversalComponent::addChildSorted(ObjectNode* child) {
    const bool added = Component::addChildSorted(child);
    if (added) markIdleChildrenStale();
    return added;
}

bool UniversalComponent::removeChild(ObjectNode* child) {
    const bool removed = Component::removeChild(child);
    if (removed) markIdleChildrenStale();
    return removed;
}

void UniversalComponent::removeAll() {
    // Stale first: the children go (and may be freed) inside the call.
    markIdleChildrenStale();
    idleChildren.clear();
    Component::removeAll();
}

IParameter* UniversalComponent::createParameter(const ParamElement& element, const ComponentModel& model) {
    if (!parameterMaker) return nullptr;
    ObjectRef<IParameter> made = parameterMaker(element, model);
    if (!made) return nullptr;
    IParameter* parameter = getParams().add(made.detach(), element.getTag()); // takes over the reference
    if (parameter && !element.title.empty()) setParamTitle(parameter->getName().str(), sharedTitle(element));
    return parameter;
}

String UniversalComponent::getParamTitle(const char* paramName) const {
    String title;
    if (paramTitles && paramName) Attributes::readString(*paramTitles, title, paramName);
    return title;
}

void UniversalComponent::setParamTitle(const char* paramName, const String& title) {
    if (!paramName) return;
    if (!paramTitles) paramTitles = makeRef<Attributes>();
    Attributes::setString(*paramTitles, paramName, title);
}

// ---- paths ---------------------------------------------------------------------------------------------

String UniversalComponent::makePath(const IObjectNode* component) {
    String path;
    static const String separator("/");
    for (const IObjectNode* node = component; node; node = node->getParent()) {
        const String& name = node->getName();
        if (name.isEmpty()) break;
        if (!path.isEmpty()) path.insert(0, separator);
        path.insert(0, name);
    }
    return path;
}

String UniversalComponent::makeParamPath(const IObjectNode* component, const IParameter& parameter) {
    String path = makePath(component);
    if (!path.isEmpty()) path.append(String("/"));
    path.append(String(parameter.getName().str()));
    return path;
}

bool UniversalComponent::isPeerPathSafe(const String& path) {
    const std::int32_t length = path.length();
    if (length == 0) return false;
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; i++) {
        if (i < length && path.at(i) != u'/') continue;
        if (!isSegmentSafe(path, start, i)) return false;
        start = i + 1;
    }
    return true;
}

IObjectNode* UniversalComponent::lookupPeerPath(const String& path) const {
    return isPeerPathSafe(path) ? lookupChild(path) : nullptr;
}

namespace {

template <class Lookup>
IParameter* findByPath(const UniversalComponent& self, const String& path, Lookup lookup) {
    const std::int32_t slash = path.find(String("/"), true, true);
    if (slash < 0) return self.findParameter(MutableCString(path).str());
    const UniversalComponent* owner = UniversalComponent::castFrom(lookup(path.subString(0, slash)));
    return owner ? owner->findParameter(MutableCString(path.subString(slash + 1)).str()) : nullptr;
}

} // namespace

IParameter* UniversalComponent::findParameterByPath(const String& path) const {
    return findByPath(*this, path, [this](const String& part) { return lookupChild(part); });
}

IParameter* UniversalComponent::findParameterByPeerPath(const String& path) const {
    return findByPath(*this, path, [this](const String& part) { return lookupPeerPath(part); });
}

void UniversalComponent::collectConditions(std::vector<MutableCString>& conditions) const {
    if (!condition.isEmpty()) {
        bool known = false;
        for (const MutableCString& text : conditions)
            if (std::strcmp(text.str(), condition.str()) == 0) {
                known = true;
                break;
            }
        if (!known) conditions.push_back(condition);
    }
    const std::int32_t count = countChildren();
    for (std::int32_t i = 0; i < count; i++)
        if (const UniversalComponent* child = castFrom(getChild(i))) child->collectConditions(conditions);
}

UniversalComponent* UniversalComponent::castFrom(IUnknown* object) {
    return unknown_cast<UniversalComponent>(object);
}

void UniversalComponent::setParameterMaker(UniversalParameterMaker maker) { parameterMaker = maker; }

UniversalParameterMaker UniversalComponent::getParameterMaker() { return parameterMaker; }

// ---- state ---------------------------------------------------------------------------------------------

ObjectRef<ComponentFilter> UniversalComponent::findFilter(const Storage& storage) {
    const Archive* archive = storage.getArchive();
    const Attributes* context = archive ? Attributes::cast(archive->getContext()) : nullptr;
    if (!context) return {};
    Variant value;
    if (!context->getAttribute(value, ComponentFilter::kContextKey)) return {};
    return adoptRef(tz::queryInterface<ComponentFilter>(value.asUnknown()));
}

bool UniversalComponent::load(const Storage& storage) {
    const ObjectRef<ComponentFilter> filter = findFilter(storage);
    auto* self = static_cast<IScriptable*>(this);
    if (filter && !filter->acceptLoad(ComponentFilter::kComponent, MutableCString(getName()).str(), self))
        return true;
    const Attributes& attributes = storage.getAttributes();
    for (std::int32_t i = 0; i < parameterCount(); i++) {
        // Held for its turn: a listener told of the change may remove it.
        ObjectRef<IParameter> parameter(parameterAt(i));
        if (!parameter || !parameter->hasFlag(IParameter::kStorable)) continue;
        if (filter && !filter->acceptLoad(ComponentFilter::kParameter, parameter->getName().str(), parameter))
            continue;
        Variant value;
        if (attributes.getAttribute(value, valueKey(attributes, *parameter).str()))
            assignParameterValue(*parameter, value, true);
        else
            parameter->setValue(parameter->getDefault(), true);
    }
    return loadChildStates(storage, false);
}

bool UniversalComponent::save(const Storage& storage) const {
    const ObjectRef<ComponentFilter> filter = findFilter(storage);
    auto* self = static_cast<IScriptable*>(const_cast<UniversalComponent*>(this));
    if (filter && !filter->acceptSave(ComponentFilter::kComponent, MutableCString(getName()).str(), self))
        return true;
    Attributes& attributes = storage.getAttributes();
    if (isMutable() && !getClassUID().isNull()) {
        char text[UID::kTextLength + 1];
        getClassUID().format(text, sizeof text);
        Attributes::setStringValue(attributes, kClassIdKey, text);
    }
    for (std::int32_t i = 0; i < parameterCount(); i++) {
        IParameter* parameter = parameterAt(i);
        if (!parameter || !parameter->hasFlag(IParameter::kStorable)) continue;
        if (filter && !filter->acceptSave(ComponentFilter::kParameter, parameter->getName().str(), parameter))
            continue;
        Variant value = parameter->getValue();
        if (parameter->hasFlag(IParameter::kSelectByValue))
            if (auto list = adoptRef(tz::queryInterface<IListParameter>(parameter)))
                value = list->getSelectedValue();
        attributes.setAttribute(valueKey(attributes, *parameter).str(), value,
                                value.isString() ? IAttributes::kCopy : 0);
    }
    return saveChildStates(storage);
}

} // namespace tz
