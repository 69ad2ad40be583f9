// UniversalComponentBuilder: builds the templates of a component model into trees of universal components
// (classes by name through the remote class registry, else a default class), and makes each parameter of a
// "uc:Param" description: type, range, default, steps, formatter, curve and access flags.
#pragma once

#include "framework/application/parameters/IParameter.h"
#include "zadavu/builder/ComponentBuilder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tz {

class ClassDescription;

/** The values a parameter is made from: a parameter's own, over those of the range it names. */
struct ParamDescription {
    std::int32_t type = kModelToggle;
    double min = 0;
    double max = 1.0;
    double mid = 0;
    double def = 0;
    std::int32_t steps = 0;
    std::string units; // 63 bytes
    std::string curve; // 63 bytes
    const ModelElement* stringList = nullptr;
};

class UniversalComponentBuilder : public ComponentBuilder, public BuildHandler {
    DECLARE_CLASS(UniversalComponentBuilder, ComponentBuilder)
public:
    explicit UniversalComponentBuilder(ComponentModel* model = nullptr);
    /** The flags, the default class and the variables, sharing the model. */
    UniversalComponentBuilder(const UniversalComponentBuilder& other);
    UniversalComponentBuilder& operator=(const UniversalComponentBuilder&) = delete;
    ~UniversalComponentBuilder() override;
    Object* clone() const override;

    /** Builds every template of the id's chain, most basic first, into parent, making components of
        defaultClass where no class is made by name. False (and a debug note) when the id names no
        template. */
    bool buildFromTemplate(Component& parent, std::string_view templateId,
                           const ClassDescription* defaultClass);

    /** A new parameter (a reference for the caller) made from element, or null. */
    ObjectRef<IParameter> createParameter(const ParamElement& element, const ComponentModel& model);
    /** The description of element: its own values over those of the range it names (found in the
        element's own document), with the string list its units name in document. */
    static ParamDescription resolveParamDescription(const ParamElement& element,
                                                    const ModelDocument& document);

    /** Whether class names of the model are made through the remote class registry (the default). */
    bool getUseClassRegistry() const { return useClassRegistry; }
    void setUseClassRegistry(bool state) { useClassRegistry = state; }
    /** The class of components made while a build runs, or null. */
    const ClassDescription* getDefaultClass() const { return defaultClass; }
    /** Whether the components that a "uc:foreach" makes are made bare (name, class, flags, condition) and
        their parameters and children the first time anything reaches them (off by default): a host tree
        repeats hundreds of channels few ever visit. The model is kept while any waits. */
    bool getDeferLoopContents() const { return deferLoopContents; }
    void setDeferLoopContents(bool state) { deferLoopContents = state; }

    // BuildHandler
    ObjectRef<Component> createComponent(Component& parent, const ComponentElement& element,
                                         const ComponentNames& names, ComponentModel& model) override;
    void setComponentData(Component& component, Attributes& data) override;
    bool addChild(Component& parent, Component& child) override;
    void addParameter(Component& component, const ParamElement& element, ComponentModel& model) override;
    void enterComponent(const ComponentElement& element, bool entering) override;
    void enterLoop(const ForeachElement& element, bool entering) override;

    /** The parameter maker the universal components call: the building builder's createParameter while
        a build runs (sharing what it made for the same element), else that of a builder of its own. */
    static ObjectRef<IParameter> makeParameter(const ParamElement& element, const ComponentModel& model);

protected:
    void onOutermostBuild(bool starting) override;
    bool deferContents(Component& component, const ComponentElement& element) override;

private:
    class LaterContents;

    bool useClassRegistry = true;
    bool deferLoopContents = false;
    bool buildsLater = false; // this builder builds deferred contents, and is held by them
    /** The builder that the contents deferred by the outermost build in progress build with: a copy of
        this one taken as the first is deferred, shared by all of them. */
    ObjectRef<UniversalComponentBuilder> laterBuilder;
    const ClassDescription* defaultClass = nullptr;

    /** What one element yields for every object built from it while a build runs. */
    struct SharedParts;
    std::unique_ptr<SharedParts> shared;
    UniversalComponentBuilder* outerBuilder = nullptr; // the builder whose build was running before ours
};

} // namespace tz
