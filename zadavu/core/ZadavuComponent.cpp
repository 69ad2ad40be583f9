/*
 * Passes parameter changes, edits and notifications of a mirrored component up to the controller
 * its tree answers for. The lookup climbs from parent to parent until an override of
 * getZadavuController answers, or ends in null at a parent of another kind. The answer is not kept
 * here, so each call asks the tree as it stands.
 */
#include "zadavu/core/ZadavuComponent.h"

#include "foundation/objects/core/Variant.h"

namespace tz {

DEFINE_CLASS(ZadavuComponent, UniversalComponent, "ZadavuComponent");
CLASS_INITIALIZER(ZadavuComponent) =
    ClassDescription::Initializer(ZadavuComponent::typeInfo).classNamespace("Zorv").registerClass();

ZadavuComponent::ZadavuComponent(const String& name) : Implements(name) {}

ZadavuComponent::ZadavuComponent(const ZadavuComponent& other) : Implements(other) {}

ZadavuComponent::~ZadavuComponent() = default;

Object* ZadavuComponent::clone() const { return new ZadavuComponent(*this); }

IParamListener* ZadavuComponent::getZadavuController() const {
    const ZadavuComponent* parent = castFrom(getParent());
    return parent ? parent->getZadavuController() : nullptr;
}

bool ZadavuComponent::paramChanged(IParameter* parameter) {
    IParamListener* controller = getZadavuController();
    // An override may answer this component's own face; without the comparison the call would come
    // straight back here and recurse without end.
    if (controller && controller != static_cast<IParamListener*>(this)) controller->paramChanged(parameter);
    return true;
}

void ZadavuComponent::paramEditing(IParameter* parameter, bool begin) {
    IParamListener* controller = getZadavuController();
    if (controller && controller != static_cast<IParamListener*>(this))
        controller->paramEditing(parameter, begin);
}

tresult ZadavuComponent::notifyParameter(IParameter* parameter, const ParamNotification& notification) {
    IParamListener* controller = getZadavuController();
    if (!controller) return kNotImplemented;
    const auto root = adoptRef(tz::queryInterface<IParamNotify>(controller));
    // The same object can show different interface pointers, so identity is compared through the
    // object; a root handed its own notification would loop.
    if (!root || isSameObject(root.get(), asUnknown())) return kNotImplemented;
    return root->notifyParameter(parameter, notification);
}

IUnknown* ZadavuComponent::resolveParameter(IParameter*) { return nullptr; }

IUnknown* ZadavuComponent::resolveObject(const char*) { return nullptr; }

ZadavuComponent* ZadavuComponent::castFrom(IUnknown* object) { return unknown_cast<ZadavuComponent>(object); }

} // namespace tz
