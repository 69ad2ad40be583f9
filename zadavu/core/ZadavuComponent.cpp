#include "zadavu/core/ZadavuComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "zadavu/model/ComponentModel.h"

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
    if (!root || isSameObject(root.get(), asUnknown())) return kNotImplemented;
    return root->notifyParameter(parameter, notification);
}

IUnknown* ZadavuComponent::resolveParameter(IParameter*) { return nullptr; }

IUnknown* ZadavuComponent::resolveObject(const char*) { return nullptr; }

ZadavuComponent* ZadavuComponent::castFrom(IUnknown* object) { return unknown_cast<ZadavuComponent>(object); }

// ---- ZadavuRootComponent -------------------------------------------------------------------------------

// Made by the client's synchronisation only: the record stays out of the class library.
DEFINE_CLASS_ABSTRACT(ZadavuRootComponent, ZadavuComponent, "ZadavuRootComponent");

ZadavuRootComponent::ZadavuRootComponent(const String& name, ComponentModel* builtFrom)
    : ZadavuComponent(name), model(builtFrom), data(makeRef<Attributes>()) {}

ZadavuRootComponent::~ZadavuRootComponent() = default;

bool ZadavuRootComponent::getProperty(Variant& value, const char* name) const {
    if (ZadavuComponent::getProperty(value, name)) return true;
    return name && data->getAttribute(value, name);
}

bool ZadavuRootComponent::setProperty(const char* name, const Variant& value) {
    if (name) data->setAttribute(name, value, IAttributes::kShare);
    signalChanged();
    return true;
}

IView* ZadavuRootComponent::makeView(const char* name, const Variant&, const Rect&) {
    ObjectRef<ITheme> theme;
    if (model && !model->getName().empty())
        theme.assign(ZorvGetThemeManager().getTheme(model->getName().c_str()));
    else
        theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    return theme && name ? theme->createView(name, asUnknown()) : nullptr;
}

} // namespace tz
