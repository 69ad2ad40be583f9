// ZadavuComponent: the client's mirror of one server component, which hands every parameter change, edit
// and control notification to the root controller of its tree; ZadavuRootComponent: a mirror that roots a
// subtree built from a component model of its own, with script properties kept in a data list.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IObjectResolver.h"
#include "framework/application/parameters/IParamNotify.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/core/UniversalComponent.h"

#include <cstdint>

namespace tz {

class Attributes;
class ComponentModel;

class ZadavuComponent : public Implements<UniversalComponent, IParamNotify, IParamResolver> {
    DECLARE_CLASS(ZadavuComponent, UniversalComponent)
public:
    explicit ZadavuComponent(const String& name = String());
    ZadavuComponent(const ZadavuComponent& other);
    ZadavuComponent& operator=(const ZadavuComponent&) = delete;
    ~ZadavuComponent() override;

    /** A plain ZadavuComponent copy, whatever subclass this is. */
    Object* clone() const override;

    /** The parameter observer that stands for the whole remote tree (no new reference): the parent's
        answer when the parent is a ZadavuComponent, else null. A client root answers its own. */
    virtual IParamListener* getZadavuController() const;

    // IParamListener: passed to getZadavuController unless that is null or this component's own face.
    /** Always true: a change is handled even when it goes nowhere. */
    bool paramChanged(IParameter* parameter) override;
    void paramEditing(IParameter* parameter, bool begin) override;

    // IParamNotify: passed to the component behind getZadavuController, unless that is this one.
    /** The controller's answer; kNotImplemented when there is nobody to pass it to. */
    tresult notifyParameter(IParameter* parameter, const ParamNotification& notification) override;

    // IParamResolver: no root of the remote framework resolves parameters: null.
    IUnknown* resolveParameter(IParameter* parameter) override;
    // IObjectResolver: likewise null.
    IUnknown* resolveObject(const char* name) override;

    /** The ZadavuComponent behind any interface of an object, or null. */
    static ZadavuComponent* castFrom(IUnknown* object);
};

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
