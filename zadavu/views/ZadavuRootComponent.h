// ZadavuRootComponent: a client's mirror that roots a subtree built from a component model of its own, with
// script properties kept in a data list, and makes its views from the model's theme. It lives above the
// remote framework's components so that a server, which makes no views, links without the GUI.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/core/ZadavuComponent.h"

namespace tz {

class Attributes;
class ComponentModel;

/** Made by the client's synchronisation for a server class that the application has no class of. Not made
    by name. */
class ZadavuRootComponent : public ZadavuComponent {
    DECLARE_CLASS(ZadavuRootComponent, ZadavuComponent)
public:
    /** Keeps builtFrom (retained; may be null) as its model, and an empty data list. */
    ZadavuRootComponent(const String& name, ComponentModel* builtFrom);
    ZadavuRootComponent(const ZadavuRootComponent&) = delete;
    ZadavuRootComponent& operator=(const ZadavuRootComponent&) = delete;
    ~ZadavuRootComponent() override;

    ComponentModel* getModel() const { return model.get(); }
    Attributes& getData() const { return *data; }

    /** UniversalComponent's properties first, then the entry of that name in the data list. */
    bool getProperty(Variant& value, const char* name) const override;
    /** Stores the value in the data list under name and signals "changed", even when nothing changed;
        always true. */
    bool setProperty(const char* name, const Variant& value) override;

    /** The view made by the theme named after the model, or by the component's own theme when the model
        has no name. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

private:
    ObjectRef<ComponentModel> model;
    ObjectRef<Attributes> data;
};

} // namespace tz
