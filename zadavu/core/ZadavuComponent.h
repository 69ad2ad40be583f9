// ZadavuComponent: the client's mirror of one server component, which hands every parameter change, edit
// and control notification to the root controller of its tree. The mirror that roots a model's subtree and
// makes its views is in zadavu/views, above the GUI.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IObjectResolver.h"
#include "framework/application/parameters/IParamNotify.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/core/UniversalComponent.h"

#include <cstdint>

namespace tz {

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

} // namespace tz
