// ServerAliasComponent: a server component whose parameters stand for the parameters of the same names of
// another component, published under the alias component's own path.
#pragma once

#include "zadavu/server/ServerComponent.h"

namespace tz {

class IParamSource;

class ServerAliasComponent : public ServerComponent {
    DECLARE_CLASS(ServerAliasComponent, ServerComponent)
public:
    explicit ServerAliasComponent(const String& name = String());
    ServerAliasComponent(const ServerAliasComponent& other);
    ServerAliasComponent& operator=(const ServerAliasComponent&) = delete;
    ~ServerAliasComponent() override;

    Object* clone() const override;

    /** Makes an unbound AliasParam named by the element's id and adds it with the element's tag; type 3
        for a "string" element, 6 for a "color" one, else the bound parameter's own; kZadavu unless the
        element is private. Nothing else of the element is applied: the bound parameter has it. */
    IParameter* createParameter(const ParamElement& element, const ComponentModel& model) override;

    /** Binds every alias parameter to target's parameter of the same name, or unbinds it (null target or
        no such parameter). With recursive, each direct ServerAliasComponent child is bound (not recursive)
        to target's child of the same name, or unbound when there is none. */
    void setTarget(IParamSource* target, bool recursive);

    static ServerAliasComponent* castFrom(IUnknown* object);
};

} // namespace tz
