// ComponentBuilder: the walk that expands the elements of a component model (components, loops over
// numbers and over parameters, data) into a component tree, with the decisions left to a BuildHandler.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/model/ComponentModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

class Attributes;
class Component;

/** The three texts a component is made with. */
struct ComponentNames {
    String name;
    String title;
    String group;
};

/** The decisions of a build; ComponentBuilder calls them on the handler of the build in progress. */
class BuildHandler {
public:
    /** A new component (a reference for the caller), or null to skip the element and all below it. */
    virtual ObjectRef<Component> createComponent(Component& parent, const ComponentElement& element,
                                                 const ComponentNames& names, ComponentModel& model) = 0;
    /** Hands the component the data of its element (only called with a non-empty list). */
    virtual void setComponentData(Component& component, Attributes& data) = 0;
    /** Adds child to parent; false when the parent refuses it (the child is then not built further). */
    virtual bool addChild(Component& parent, Component& child) = 0;
    virtual void addParameter(Component& component, const ParamElement& element, ComponentModel& model) = 0;
    /** Called with true before and false after a component's template and children are expanded. */
    virtual void enterComponent(const ComponentElement& element, bool entering) = 0;
    /** Likewise around a "uc:foreach". */
    virtual void enterLoop(const ForeachElement& element, bool entering) = 0;

protected:
    ~BuildHandler() = default;
};

/** One loop variable: its name and the text it stands for in the current pass. */
struct LoopVariable {
    std::string name;
    std::string value;
};

class ComponentBuilder : public Object {
    DECLARE_CLASS(ComponentBuilder, Object)
public:
    /** The most components and loop passes one outermost build makes: the host model's whole tree takes
        a small part of it. Past it the build warns once and expands nothing more; what was built stays. */
    static constexpr std::int64_t kMaxBuildSteps = 200000;

    /** A builder reading model; an empty model of its own when model is null. */
    explicit ComponentBuilder(ComponentModel* model = nullptr);
    /** The flags and variables, sharing the model. */
    ComponentBuilder(const ComponentBuilder& other);
    ComponentBuilder& operator=(const ComponentBuilder&) = delete;
    ~ComponentBuilder() override;
    Object* clone() const override;

    ComponentModel& getModel() const { return *model; }

    /** Builds the parameters of the element's own parameter list into parent and expands the element's
        children into it; true. handler and the current element come back to their earlier values. */
    bool buildFromElement(Component& parent, const ModelElement& element, BuildHandler& handler);
    /** Fills data from the element's data ("classdata", else its first "uc:Data"); true when the list is
        not empty afterwards. Unreadable JSON is reported and what was read before the fault is kept. */
    bool loadData(Attributes& data, const ModelElement& element) const;

    /** Whether the build in progress, or else the last one, reached kMaxBuildSteps. */
    bool wasCutShort() const { return cutShort; }

    /** When set, loops end after their current pass and parameter loops are skipped. */
    bool getStopFlag() const { return stopFlag; }
    void setStopFlag(bool state) { stopFlag = state; }

    /** The element of the buildFromElement call in progress, or null. */
    const ModelElement* getCurrentElement() const { return currentElement; }
    /** The handler of the build in progress, or null. */
    BuildHandler* getHandler() const { return handler; }
    /** The loop variables, innermost last. */
    const std::vector<LoopVariable>& getVariables() const { return variables; }

    /** text with every loop variable's name replaced by its value, innermost variable first. */
    std::string substitute(std::string_view text) const;

    /** The first "uc:Component" below element (depth first, then the template a component names, without
        its ancestors) whose id is segment as written; null when there is none. */
    const ComponentElement* findComponentElement(std::string_view segment, const ModelElement& element) const;
    /** How often this builder has read a component element's parameters from the model: once per element
        and outermost build (once per element for a builder that keeps its shared parts), however many
        components a loop builds from it. */
    std::int64_t countParamReads() const { return paramReads; }

protected:
    /** Expands the children of element into parent, child by child. */
    void expandChildren(Component& parent, const ModelElement& element);

    /** Where the walk stands: what the contents of a component are built with later. */
    struct BuildPoint {
        std::vector<LoopVariable> variables;
        std::vector<const TemplateElement*> templates;
        const ModelElement* current = nullptr;
    };
    BuildPoint currentPoint() const { return {variables, activeTemplates, currentElement}; }
    /** Asked of each component that a "uc:foreach" pass makes, once it is made, named and added: true when
        the builder takes its contents (parameters, template and children) to build later through
        buildContentsAt. The base builds them at once. */
    virtual bool deferContents(Component& component, const ComponentElement& element);
    /** Builds element's parameters, template and children into component as the walk would have at
        point, with handler: the same components and parameters. */
    void buildContentsAt(Component& component, const ComponentElement& element, const BuildPoint& point,
                         BuildHandler& handler);
    /** Hands condition of every component element that buildContentsAt(element, point) would expand to
        collect, in walk order, without building anything. */
    template <class Collect>
    void visitConditionsAt(const ComponentElement& element, const BuildPoint& point, Collect&& collect) {
        ConditionVisitor visitor(collect);
        visitConditions(element, point, visitor);
    }

    /** Counts a build in (true) or out. Texts and objects made once per element and shared by everything
        built from it live while the outermost build runs, so a changed or replaced model is never read
        through them; a builder that keeps them across builds (setKeepsSharedParts) reads each element
        once for as long as it lives. */
    void enterBuild(bool entering);
    /** Names the outermost build in progress for its warnings, unless it has a name already. */
    void nameBuild(std::string_view id);
    /** Called as the outermost build starts (true) and ends (false). */
    virtual void onOutermostBuild(bool starting);
    bool isBuilding() const { return buildDepth > 0; }
    /** For the builder of deferred contents, which builds them one outermost build after another from a
        model it keeps: what it made for an element in one serves the next, as in a build at once. */
    void setKeepsSharedParts(bool state) { keepsSharedParts = state; }
    bool getKeepsSharedParts() const { return keepsSharedParts; }

    /** The parameters of a component element, read once per outermost build (see countParamReads). */
    const std::vector<const ParamElement*>& componentParams(const ComponentElement& element,
                                                            std::vector<const ParamElement*>& scratch);

private:
    /** The condition collector of visitConditionsAt, without its type. */
    class ConditionVisitor {
    public:
        template <class Collect>
        explicit ConditionVisitor(Collect& collect)
            : target(&collect),
              call([](void* to, const std::string& condition) { (*static_cast<Collect*>(to))(condition); }) {}
        void operator()(const std::string& condition) const { call(target, condition); }

    private:
        void* target;
        void (*call)(void*, const std::string&);
    };
    void visitConditions(const ComponentElement& element, const BuildPoint& point,
                         const ConditionVisitor& visitor);
    void visitContents(const ComponentElement& element, const ConditionVisitor& visitor);
    void visitChildren(const ModelElement& element, const ConditionVisitor& visitor);

    bool stopFlag = false;
    ObjectRef<ComponentModel> model;
    BuildHandler* handler = nullptr;
    const ModelElement* currentElement = nullptr;
    std::vector<LoopVariable> variables;
    std::int32_t buildDepth = 0;
    bool keepsSharedParts = false;
    struct SharedNames;
    std::unique_ptr<SharedNames>
        sharedNames; // while a build runs, or while this builder lives when it keeps it
    std::int64_t paramReads = 0;

    std::vector<const TemplateElement*> activeTemplates; // templates being expanded into components
    std::int32_t loopDepth = 0;  // loops around the walk since the component it expands into
    std::int64_t buildSteps = 0; // components and loop passes of the outermost build so far
    bool cutShort = false;       // the outermost build reached kMaxBuildSteps
    std::string outermostId;     // the element the outermost build started from, for the warning

    /** Counts one component or loop pass in; false, with one warning per build, past kMaxBuildSteps. */
    bool takeStep();

    const ComponentElement* findComponentElement(std::string_view segment, const ModelElement& element,
                                                 std::vector<const ModelElement*>& searched) const;
    void expandComponent(Component& parent, const ComponentElement& element);
    /** The parameters, template and children of a component made from element. */
    void expandContents(Component& made, const ComponentElement& element);
    /** The component element a parameter loop walks the parameters of, or null. */
    const ComponentElement* paramLoopSource(const ForeachParamElement& element) const;
    /** Whether a parameter loop's element takes param (its flags filter). */
    static bool takesParam(const ForeachParamElement& element, const ParamElement& param) {
        return element.flags == 0 || (param.flags & element.flags) != 0;
    }
    void expandLoop(Component& parent, const ForeachElement& element);
    void expandParamLoop(Component& parent, const ForeachParamElement& element);
    /** The names of a component element, shared when no loop variable changes them. */
    ComponentNames makeNames(const ComponentElement& element);
};

} // namespace tz
