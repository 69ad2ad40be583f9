/*
 * Builds parameters that start out unbound and are later pointed, by name, at those of another
 * source. createParameter fills the component's own container, and setTarget walks that container,
 * so it reaches just the parameters that exist when it is called.
 */
#include "zadavu/server/ServerAliasComponent.h"

#include "framework/application/parameters/AliasParam.h"
#include "zadavu/model/ModelElement.h"

namespace tz {

DEFINE_CLASS(ServerAliasComponent, ServerComponent, "ServerAliasComponent");
CLASS_INITIALIZER(ServerAliasComponent) =
    ClassDescription::Initializer(ServerAliasComponent::typeInfo).classNamespace("Zorv").registerClass();

ServerAliasComponent::ServerAliasComponent(const String& name) : ServerComponent(name) {}

ServerAliasComponent::ServerAliasComponent(const ServerAliasComponent& other) : ServerComponent(other) {}

ServerAliasComponent::~ServerAliasComponent() = default;

Object* ServerAliasComponent::clone() const { return new ServerAliasComponent(*this); }

IParameter* ServerAliasComponent::createParameter(const ParamElement& element, const ComponentModel&) {
    auto* alias = new AliasParam(MutableCString(element.id.c_str()));
    if (element.type == kModelString)
        alias->setType(IParameter::kStringType);
    else if (element.type == kModelColor)
        alias->setType(IParameter::kColorType);
    // The container takes over the reference.
    IParameter* parameter = getParams().add(alias->asParameter(), element.getTag());
    // The container's answer may be null, so the flag is set only on a parameter it really took,
    // and null goes back to the caller.
    if (parameter && (element.flags & kParamPrivate) == 0) parameter->setFlag(IParameter::kZadavu, true);
    return parameter;
}

void ServerAliasComponent::setTarget(IParamSource* target, bool recursive) {
    ParamContainer& params = getParams();
    for (std::int32_t i = 0, n = params.parameterCount(); i < n; i++) {
        IParameter* parameter = params.parameterAt(i);
        if (!parameter) continue;
        // The query hands out a reference that adoptRef releases at the end of each round;
        // parameters without the alias interface are left as they are.
        const auto alias = adoptRef(tz::queryInterface<IAliasParameter>(parameter));
        if (!alias) continue;
        alias->setOriginal(target ? target->findParameter(parameter->getName().str()) : nullptr);
    }
    if (!recursive) return;

    // A null target, or one that is no Component, leaves this null, and each alias child below is
    // then unbound.
    const Component* targetComponent = target ? Component::cast(target) : nullptr;
    for (std::int32_t i = 0, n = countChildren(); i < n; i++) {
        ServerAliasComponent* child = castFrom(getChild(i));
        if (!child) continue;
        Component* targetChild =
            targetComponent ? targetComponent->findChildComponent(child->getName()) : nullptr;
        // Passing false stops the walk here: grandchildren keep their bindings.
        child->setTarget(targetChild, false);
    }
}

ServerAliasComponent* ServerAliasComponent::castFrom(IUnknown* object) {
    return unknown_cast<ServerAliasComponent>(object);
}

} // namespace tz
