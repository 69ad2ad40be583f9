/*
 * Serves script properties from a data list and makes views from a theme chosen through the
 * component model, with this component as their controller.
 */
#include "zadavu/views/ZadavuRootComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "zadavu/model/ComponentModel.h"

namespace tz {

// Made by the client's synchronisation only: the record stays out of the class library.
DEFINE_CLASS_ABSTRACT(ZadavuRootComponent, ZadavuComponent, "ZadavuRootComponent");

ZadavuRootComponent::ZadavuRootComponent(const String& name, ComponentModel* builtFrom)
    : ZadavuComponent(name), model(builtFrom), data(makeRef<Attributes>()) {}

ZadavuRootComponent::~ZadavuRootComponent() = default;

bool ZadavuRootComponent::getProperty(Variant& value, const char* name) const {
    // The base answers first, so a data entry under a name the base knows is stored by setProperty
    // but stays hidden here.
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
    // A named model decides alone: when the manager has no theme of that name the result is null,
    // and the component's own theme is not tried.
    if (model && !model->getName().empty())
        theme.assign(ZorvGetThemeManager().getTheme(model->getName().c_str()));
    else
        theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    return theme && name ? theme->createView(name, asUnknown()) : nullptr;
}

} // namespace tz
