/*
 * Expands model elements into components by a depth-first walk, asking a BuildHandler to create,
 * attach and fill them. buildFromElement and buildContentsAt open a build through enterBuild,
 * install the handler and current element for its duration, and enter the walk, where
 * expandChildren sends each child on by its tag. Loops push their variables on one stack, which
 * substitute applies to ids, titles and parameter loop paths. takeStep bounds the size of a build,
 * and the stack of active templates keeps a template from expanding inside itself. The visit
 * methods follow the same route to gather conditions without making anything.
 */
#include "zadavu/builder/ComponentBuilder.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/application/components/Component.h"
#include "platform/system/core/DebugOutput.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

namespace tz {

DEFINE_CLASS(ComponentBuilder, Object, "ComponentBuilder");
CLASS_INITIALIZER(ComponentBuilder) =
    ClassDescription::Initializer(ComponentBuilder::typeInfo).registerClass();

/** Names of elements whose texts no loop variable changes: one String per element, shared by every
    component built from it (a tree of one template repeated hundreds of times shares its names). */
struct ComponentBuilder::SharedNames {
    // Keyed by element address, so the entries hold only as long as the model's elements stay in
    // place.
    std::unordered_map<const ModelElement*, ComponentNames> names;
    // Each element's parameters: walking its list chain again for every component was about a twelfth of
    // the build of a large model.
    std::unordered_map<const ModelElement*, std::vector<const ParamElement*>> params;
    // Texts a loop variable changes, by their words: "ch1" of every channel group, the slot names of every
    // channel, each one String however often it recurs.
    std::unordered_map<std::string, String> texts;

    // The reference stays valid while more texts are added, because the map does not move its
    // nodes.
    const String& text(std::string&& words) {
        auto [found, added] = texts.try_emplace(std::move(words));
        // Reads the stored key, as words may have been moved from by now.
        if (added) found->second = String::fromUTF8(found->first);
        return found->second;
    }
};

namespace {

/** Restores a value when the scope ends. */
template <class T>
class Restore {
public:
    // Installs the new value and keeps the old one. The destructor puts it back on every way out
    // of the scope, early returns included.
    Restore(T& target, T value) : target(target), saved(std::exchange(target, std::move(value))) {}
    ~Restore() { target = std::move(saved); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& target;
    T saved;
};

/** Replaces every occurrence of name in text by value; true when something was replaced. */
bool replaceAll(std::string& text, const std::string& name, const std::string& value) {
    // An empty name would match at every position without advancing, and the loop below would
    // never end.
    if (name.empty()) return false;
    std::size_t at = text.find(name);
    if (at == std::string::npos) return false;
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    while (at != std::string::npos) {
        result.append(text, from, at - from);
        result.append(value);
        // Continues behind the match in the original text, so a value that contains the name is
        // not replaced again.
        from = at + name.size();
        at = text.find(name, from);
    }
    result.append(text, from, std::string::npos);
    text = std::move(result);
    return true;
}

/** The same text with every "/" turned into ".". */
std::string dottedName(std::string text) {
    for (char& c : text)
        if (c == '/') c = '.';
    return text;
}

const TemplateElement* asTemplate(const ModelElement& element) { return element.as<TemplateElement>(); }

} // namespace

ComponentBuilder::ComponentBuilder(ComponentModel* model)
    : model(model ? ObjectRef<ComponentModel>(model) : makeRef<ComponentModel>()) {}

// Handler, current element, build depth, step count and shared names start afresh, so a copy taken
// during a build is not itself building.
ComponentBuilder::ComponentBuilder(const ComponentBuilder& other)
    : Object(other), stopFlag(other.stopFlag), model(other.model), variables(other.variables) {}

// Defined here because the unique_ptr needs the complete SharedNames type to delete it.
ComponentBuilder::~ComponentBuilder() = default;

Object* ComponentBuilder::clone() const { return new ComponentBuilder(*this); }

// Only the outermost entry resets the counters and only the outermost exit cleans up. A build
// started by a handler inside another one therefore shares its step count, cut-short state and
// shared names.
void ComponentBuilder::enterBuild(bool entering) {
    if (entering) {
        if (buildDepth++ == 0) {
            buildSteps = 0;
            cutShort = false;
            outermostId.clear();
            if (!sharedNames || !keepsSharedParts) sharedNames = std::make_unique<SharedNames>();
            onOutermostBuild(true);
        }
    } else if (buildDepth > 0 && --buildDepth == 0) {
        // The hook runs before the shared names go, but with the depth already at 0, so
        // isBuilding() is false inside it.
        onOutermostBuild(false);
        if (!keepsSharedParts) sharedNames.reset();
    }
}

void ComponentBuilder::onOutermostBuild(bool) {}

// Returns the cached list during a build, and otherwise reads the model into scratch and returns
// that. The caller's scratch must therefore live as long as the result is used.
const std::vector<const ParamElement*>&
ComponentBuilder::componentParams(const ComponentElement& element,
                                  std::vector<const ParamElement*>& scratch) {
    if (!sharedNames) {
        ++paramReads;
        scratch = model->getDocument().collectComponentParams(element);
        return scratch;
    }
    // Node-based map: the list stays where it is while nested builds add elements.
    auto [found, added] = sharedNames->params.try_emplace(&element);
    if (added) {
        ++paramReads;
        found->second = model->getDocument().collectComponentParams(element);
    }
    return found->second;
}

void ComponentBuilder::nameBuild(std::string_view id) {
    // Nested builds have a greater depth and leave the name alone, so the warning names the
    // element where the outermost build began.
    if (buildDepth == 1 && outermostId.empty()) outermostId = id;
}

// Counts first and compares afterwards: step 200000 still passes, and step 200001 sets cutShort
// and warns. Later calls leave at the first line, which keeps it to one warning per build.
bool ComponentBuilder::takeStep() {
    if (cutShort) return false;
    if (++buildSteps <= kMaxBuildSteps) return true;
    cutShort = true;
    debugWarning("UC Component Template \"%s\" builds more than %lld components and loop passes; the rest "
                 "is skipped\n",
                 outermostId.c_str(), static_cast<long long>(kMaxBuildSteps));
    return false;
}

bool ComponentBuilder::buildFromElement(Component& parent, const ModelElement& element,
                                        BuildHandler& buildHandler) {
    enterBuild(true);
    nameBuild(element.id);
    {
        // This block closes before enterBuild(false), so the ending hook already sees the earlier
        // handler and element.
        Restore<BuildHandler*> keepHandler(handler, &buildHandler);
        Restore<const ModelElement*> keepElement(currentElement, &element);
        const auto* builtTemplate = element.hasTag(ModelTag::kTemplate) ? asTemplate(element) : nullptr;
        // The starting template counts as active, so a component below it that names the same
        // template gets nothing from it.
        if (builtTemplate) activeTemplates.push_back(builtTemplate);
        if (const TemplateElement* templateElement = asTemplate(element);
            templateElement && !templateElement->paramList.empty())
            for (const ParamElement* param : model->getDocument().collectParams(templateElement->paramList))
                buildHandler.addParameter(parent, *param, *model);
        expandChildren(parent, element);
        if (builtTemplate) activeTemplates.pop_back();
    }
    enterBuild(false);
    return true;
}

// Replaces plain text anywhere, not whole words: with a variable "n" of value 3, "chn" becomes
// "ch3", but "name" becomes "3ame" as well.
std::string ComponentBuilder::substitute(std::string_view text) const {
    std::string result(text);
    // Going from the innermost variable outwards lets an inner one hide an outer one of the same
    // name. Outer variables also apply to text that an inner value has just brought in.
    for (auto variable = variables.rbegin(); variable != variables.rend(); ++variable)
        replaceAll(result, variable->name, variable->value);
    return result;
}

// Once the build is cut short, each level of the walk returns before its next child, so the whole
// recursion unwinds quickly and what was built stays.
void ComponentBuilder::expandChildren(Component& parent, const ModelElement& element) {
    for (const auto& child : element.getChildren()) {
        if (cutShort) return;
        if (child->hasTag(ModelTag::kComponent)) {
            if (const auto* component = child->as<ComponentElement>()) expandComponent(parent, *component);
        } else if (child->hasTag(ModelTag::kForeach)) {
            if (const auto* loop = child->as<ForeachElement>()) expandLoop(parent, *loop);
        } else if (child->hasTag(ModelTag::kForeachParam)) {
            if (const auto* loop = child->as<ForeachParamElement>()) expandParamLoop(parent, *loop);
        } else {
            expandChildren(parent, *child); // transparent
        }
    }
}

// Names that no variable changes are cached by element. With an id of "ch/n" and n = 1 the name
// varies and becomes "ch.1"; caching that by element would give the same name to every later pass,
// so such texts are shared by their words instead. The group is never substituted.
ComponentNames ComponentBuilder::makeNames(const ComponentElement& element) {
    std::string name = substitute(element.id);
    std::string title = substitute(element.title);
    const bool varies = name != element.id || title != element.title;
    if (!varies && sharedNames) {
        auto found = sharedNames->names.find(&element);
        if (found != sharedNames->names.end()) return found->second;
    }
    if (varies && sharedNames)
        return {sharedNames->text(dottedName(std::move(name))), sharedNames->text(std::move(title)),
                sharedNames->text(std::string(element.group))};
    ComponentNames names{String::fromUTF8(dottedName(std::move(name))), String::fromUTF8(title),
                         String::fromUTF8(element.group)};
    if (sharedNames) sharedNames->names.emplace(&element, names);
    return names;
}

// Takes one step even if the handler then declines. The component is attached to its parent before
// it receives its data, parameters and children, so the handler can rely on that order.
void ComponentBuilder::expandComponent(Component& parent, const ComponentElement& element) {
    if (!takeStep()) return;
    BuildHandler& buildHandler = *handler;
    const ComponentNames names = makeNames(element);
    ObjectRef<Component> component = buildHandler.createComponent(parent, element, names, *model);
    if (!component) return;
    Component& made = *component;
    if (!buildHandler.addChild(parent, made)) return;

    if (!element.classData.empty() || element.findChild(ModelTag::kData)) { // most components have no data
        ObjectRef<Attributes> data = makeRef<Attributes>();
        if (loadData(*data, element)) buildHandler.setComponentData(made, *data);
    }
    // Asked only for components made under a number loop, and only after the data is set, so a
    // builder that defers has just the contents left to build.
    if (loopDepth > 0 && deferContents(made, element)) return;
    expandContents(made, element);
}

bool ComponentBuilder::deferContents(Component&, const ComponentElement&) { return false; }

// Adds parameters first, then the children of each template in the chain, then the element's own
// children, all into the same component. A component with neither template nor children returns
// early, without the enterComponent calls.
void ComponentBuilder::expandContents(Component& made, const ComponentElement& element) {
    BuildHandler& buildHandler = *handler;
    // Components further down no longer count as made by the loop, so deferral is offered for the
    // topmost component of a pass and not again for what lies inside it, unless another loop
    // begins there.
    Restore<std::int32_t> noLoop(loopDepth, 0);
    const ModelDocument& document = model->getDocument();
    std::vector<const ParamElement*> scratch;
    for (const ParamElement* param : componentParams(element, scratch))
        buildHandler.addParameter(made, *param, *model);

    const bool hasTemplate = !element.templateName.empty();
    if (!hasTemplate && element.countChildren() == 0) return;
    buildHandler.enterComponent(element, true);
    if (hasTemplate) {
        const auto chain = document.collectTemplateChain(element.templateName);
        // A missing template is only reported; the element's own children are still expanded.
        if (chain.empty())
            ZorvDebugPrintCString(
                ("UC Component Template not found: " + element.templateName + "\n").c_str());
        for (const TemplateElement* templateElement : chain) {
            // A template that contains itself would never end: its inner use builds nothing.
            if (std::find(activeTemplates.begin(), activeTemplates.end(), templateElement) !=
                activeTemplates.end()) {
                ZorvDebugPrintCString(
                    ("UC Component Template used inside itself: " + templateElement->id + "\n").c_str());
                continue;
            }
            activeTemplates.push_back(templateElement);
            expandChildren(made, *templateElement);
            activeTemplates.pop_back();
        }
    }
    expandChildren(made, element);
    buildHandler.enterComponent(element, false);
}

// Each pass costs a step of its own besides those of its components: a loop from 1 to 3 around one
// plain component takes 3 + 3 = 6. With min above max there is no pass and no step, yet enterLoop
// is still called on both sides.
void ComponentBuilder::expandLoop(Component& parent, const ForeachElement& element) {
    BuildHandler& buildHandler = *handler;
    buildHandler.enterLoop(element, true);
    Restore<std::int32_t> inLoop(loopDepth, loopDepth + 1);
    variables.push_back(LoopVariable{element.id, std::string()});
    // An index rather than a reference, because nested loops push onto the same vector and may
    // reallocate it.
    const std::size_t slot = variables.size() - 1;
    for (std::int64_t i = element.min; i <= element.max && takeStep(); ++i) {
        variables[slot].value = std::to_string(i);
        expandChildren(parent, element);
        // Checked after the children, so a pass that has begun is always finished.
        if (stopFlag) break;
    }
    variables.pop_back();
    buildHandler.enterLoop(element, false);
}

const ComponentElement* ComponentBuilder::findComponentElement(std::string_view segment,
                                                               const ModelElement& element) const {
    std::vector<const ModelElement*> searched;
    return findComponentElement(segment, element, searched);
}

// For each child it tests the id, then searches everything below that child, including the
// template it names, before moving to the next sibling. The element's own template comes last.
// With duplicate ids, the first one in this order wins.
const ComponentElement*
ComponentBuilder::findComponentElement(std::string_view segment, const ModelElement& element,
                                       std::vector<const ModelElement*>& searched) const {
    for (const auto& child : element.getChildren()) {
        if (child->hasTag(ModelTag::kComponent) && child->id == segment)
            if (const auto* found = child->as<ComponentElement>()) return found;
        if (const ComponentElement* found = findComponentElement(segment, *child, searched)) return found;
    }
    if (element.hasTag(ModelTag::kComponent))
        if (const auto* component = element.as<ComponentElement>();
            component && !component->templateName.empty())
            if (const ModelElement* templateElement =
                    model->getDocument().findTemplate(component->templateName)) {
                // Each template is searched once, so templates that name each other cannot loop.
                if (std::find(searched.begin(), searched.end(), templateElement) != searched.end())
                    return nullptr;
                searched.push_back(templateElement);
                return findComponentElement(segment, *templateElement, searched);
            }
    return nullptr;
}

// Resolves a path one segment at a time, starting from the current element: "a/b" finds a
// somewhere below it, then b somewhere below a. Variables are substituted first, so the source may
// differ from pass to pass of an outer loop. A segment without a match gives null.
const ComponentElement* ComponentBuilder::paramLoopSource(const ForeachParamElement& element) const {
    if (!currentElement) return nullptr;
    const std::string path = substitute(element.component);
    const ModelElement* found = currentElement;
    std::size_t from = 0;
    while (found) {
        const std::size_t slash = path.find('/', from);
        const std::string_view segment = std::string_view(path).substr(
            from, slash == std::string::npos ? std::string::npos : slash - from);
        found = findComponentElement(segment, *found);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return found ? found->as<ComponentElement>() : nullptr;
}

// Runs once for each accepted parameter, with one variable standing for its id and a second for
// its title. It does not raise loopDepth, so its components are not offered for deferral on its
// account.
void ComponentBuilder::expandParamLoop(Component& parent, const ForeachParamElement& element) {
    if (stopFlag) return;
    const ComponentElement* component = paramLoopSource(element);
    if (!component) return;

    variables.push_back(LoopVariable{element.id, std::string()});
    variables.push_back(LoopVariable{element.nameVariable, std::string()});
    const std::size_t idSlot = variables.size() - 2;
    for (const ParamElement* param : model->getDocument().collectComponentParams(*component)) {
        // Filtered before takeStep, so parameters that the flags exclude cost no steps.
        if (!takesParam(element, *param)) continue;
        if (!takeStep()) break;
        variables[idSlot].value = param->id;
        variables[idSlot + 1].value = param->title;
        expandChildren(parent, element);
    }
    variables.pop_back();
    variables.pop_back();
}

// Swaps in the variables, templates and current element saved in point, so names and paths resolve
// as they would have at that place in the walk. Called outside a running build, this is an
// outermost build of its own, with its step count starting at zero. The elements that point refers
// to must still exist.
void ComponentBuilder::buildContentsAt(Component& component, const ComponentElement& element,
                                       const BuildPoint& point, BuildHandler& buildHandler) {
    enterBuild(true);
    nameBuild(element.id);
    {
        Restore<BuildHandler*> keepHandler(handler, &buildHandler);
        Restore<const ModelElement*> keepElement(currentElement, point.current);
        Restore<std::vector<LoopVariable>> keepVariables(variables, point.variables);
        Restore<std::vector<const TemplateElement*>> keepTemplates(activeTemplates, point.templates);
        expandContents(component, element);
    }
    enterBuild(false);
}

// Needs no handler and opens no build, since nothing is created; only the walk's position is set
// and later restored.
void ComponentBuilder::visitConditions(const ComponentElement& element, const BuildPoint& point,
                                       const ConditionVisitor& visitor) {
    Restore<const ModelElement*> keepElement(currentElement, point.current);
    Restore<std::vector<LoopVariable>> keepVariables(variables, point.variables);
    Restore<std::vector<const TemplateElement*>> keepTemplates(activeTemplates, point.templates);
    visitContents(element, visitor);
}

// The walk of expandContents, making nothing: a condition is the element's own text, never substituted,
// so one pass of a loop tells what all its passes would.
void ComponentBuilder::visitContents(const ComponentElement& element, const ConditionVisitor& visitor) {
    if (!element.templateName.empty())
        for (const TemplateElement* templateElement :
             model->getDocument().collectTemplateChain(element.templateName)) {
            // Skips a template already in progress just as the build does, but without a message.
            if (std::find(activeTemplates.begin(), activeTemplates.end(), templateElement) !=
                activeTemplates.end())
                continue;
            activeTemplates.push_back(templateElement);
            visitChildren(*templateElement, visitor);
            activeTemplates.pop_back();
        }
    visitChildren(element, visitor);
}

void ComponentBuilder::visitChildren(const ModelElement& element, const ConditionVisitor& visitor) {
    for (const auto& child : element.getChildren()) {
        if (child->hasTag(ModelTag::kComponent)) {
            if (const auto* component = child->as<ComponentElement>()) {
                // The component's own condition is handed over before those of its contents, which
                // gives the walk order.
                if (!component->condition.empty()) visitor(component->condition);
                visitContents(*component, visitor);
            }
        } else if (child->hasTag(ModelTag::kForeach)) {
            // A loop without passes builds no components, so its conditions are left out.
            // Otherwise the variable gets the value of the first pass, because the path of a
            // parameter loop inside may contain it.
            if (const auto* loop = child->as<ForeachElement>(); loop && loop->min <= loop->max) {
                variables.push_back(LoopVariable{loop->id, std::to_string(loop->min)});
                visitChildren(*loop, visitor);
                variables.pop_back();
            }
        } else if (child->hasTag(ModelTag::kForeachParam)) {
            const auto* loop = child->as<ForeachParamElement>();
            const ComponentElement* source = loop ? paramLoopSource(*loop) : nullptr;
            if (!source) continue;
            // The first parameter that passes the filter stands for all of them, hence the break.
            // If none passes, the loop contributes nothing.
            for (const ParamElement* param : model->getDocument().collectComponentParams(*source)) {
                if (!takesParam(*loop, *param)) continue;
                variables.push_back(LoopVariable{loop->id, param->id});
                variables.push_back(LoopVariable{loop->nameVariable, param->title});
                visitChildren(*loop, visitor);
                variables.pop_back();
                variables.pop_back();
                break;
            }
        } else {
            visitChildren(*child, visitor);
        }
    }
}

// A data name on a template element takes precedence over a data child; when that name finds
// nothing, the child is not tried.
bool ComponentBuilder::loadData(Attributes& data, const ModelElement& element) const {
    const DataElement* dataElement = nullptr;
    const auto* templateElement = asTemplate(element);
    if (templateElement && !templateElement->classData.empty())
        dataElement = model->getDocument().findData(templateElement->classData);
    else if (const ModelElement* child = element.findChild(ModelTag::kData))
        dataElement = child->as<DataElement>();
    if (!dataElement) return false;
    // Data of another type is not read, so the result only tells whether the list already held
    // something.
    if (!dataElement->type.empty() && dataElement->type != JsonArchive::kMimeType) return !data.isEmpty();

    const std::string& content = dataElement->content;
    // The stream takes a 32-bit size, so longer content is not parsed and is reported like
    // unreadable JSON.
    bool read = content.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (read) {
        ObjectRef<MemoryStream> stream = adoptRef(
            new MemoryStream(const_cast<char*>(content.data()), static_cast<std::int32_t>(content.size())));
        JsonArchive archive(static_cast<IStream&>(*stream));
        read = archive.loadObject(nullptr, data);
    }
    if (!read)
        ZorvDebugPrintCString(
            ("Failed to parse JSON data \"" + dataElement->id + "\" from UC XML!\n").c_str());
    // Depends on the list and not on the parse: a failed read that left some entries still returns
    // true.
    return !data.isEmpty();
}

} // namespace tz
