/*
 * Looks up definitions, parameter lists and templates by id in a loaded element tree, and flattens
 * inheritance into lists with the most basic entry first. A lookup goes from the root to a section
 * and then to the section's direct children. The collecting methods start at the named entry,
 * follow its inherit ids through those lookups, and reverse what they gathered. Their results are
 * plain pointers into the tree, so the document must outlive them and keep those elements.
 */
#include "platform/system/core/DebugOutput.h"
#include "zadavu/model/ComponentModel.h"

#include <algorithm>
#include <string>

namespace tz {

namespace {

// The root is no row of the element-class table; its class only names it.
const ElementClass kRootClass{ModelTag::kRoot, [] { return std::unique_ptr<ModelElement>(); }};

/** The first child of section whose id equals the id cut as the reader cuts it. */
const ModelElement* findById(const ModelElement* section, std::string_view id) {
    // Elements without an id store an empty one, so an empty wanted id would otherwise match the
    // first of them.
    if (!section || id.empty()) return nullptr;
    // Stored ids were cut to this length when read. An overlong id in a reference has to be cut
    // the same way, or it would never equal the id it names.
    const std::string wanted = ModelText::cut(id, ModelText::kName);
    for (const auto& child : section->getChildren())
        if (child->id == wanted) return child.get();
    return nullptr;
}

void appendParams(const ModelElement& list, std::vector<const ParamElement*>& params) {
    for (const auto& child : list.getChildren())
        if (child->hasTag(ModelTag::kParam))
            if (const ParamElement* param = child->as<ParamElement>()) params.push_back(param);
}

bool contains(const std::vector<const ParamListElement*>& lists, const ParamListElement* list) {
    return std::find(lists.begin(), lists.end(), list) != lists.end();
}

} // namespace

// The root gets its class here because the element table has no row for it. ModelReader fills an
// existing document and never creates one by tag.
ModelDocument::ModelDocument() : ModelElement(kRootClass) {}

void ModelDocument::read(const model::AttributeAccessor& attributes) {
    nameSpace = ModelText::cut(attributes.get("namespace"), ModelText::kName);
    localization = ModelText::cut(attributes.get("localization"), ModelText::kName);
    ModelElement::read(attributes);
}

void ModelDocument::write(model::AttributeAccessor& attributes) const {
    attributes.set("namespace", nameSpace);
    attributes.set("localization", localization);
    ModelElement::write(attributes);
}

// With create set, findChild returns a match or the child it has just appended, so the pointer is
// not null here.
ModelElement& ModelDocument::getSection(std::string_view tagName) { return *findChild(tagName, true); }

const ModelElement* ModelDocument::findSection(std::string_view tagName) const { return findChild(tagName); }

const RangeElement* ModelDocument::findRange(std::string_view id) const {
    // The first element with the id decides. If it is a string list, the result is null even when
    // a range with the same id follows.
    const ModelElement* element = findById(findSection(ModelTag::kDefinitions), id);
    return element && element->hasTag(ModelTag::kRange) ? element->as<RangeElement>() : nullptr;
}

const ModelElement* ModelDocument::findStringList(std::string_view id) const {
    const ModelElement* element = findById(findSection(ModelTag::kDefinitions), id);
    return element && element->hasTag(ModelTag::kStringList) ? element : nullptr;
}

const DataElement* ModelDocument::findData(std::string_view id) const {
    const ModelElement* element = findById(findSection(ModelTag::kDefinitions), id);
    return element && element->hasTag(ModelTag::kData) ? element->as<DataElement>() : nullptr;
}

const ModelElement* ModelDocument::findParamList(std::string_view id) const {
    return findById(findSection(ModelTag::kParameters), id);
}

const ModelElement* ModelDocument::findTemplate(std::string_view id) const {
    return findById(findSection(ModelTag::kTemplates), id);
}

std::vector<const ParamListElement*> ModelDocument::collectParamLists(std::string_view id) const {
    // If C inherits B and mixes in M, and B inherits A, this gathers C, M, B, A, and the reversal
    // gives A, B, M, C.
    std::vector<const ParamListElement*> chain;     // in reverse order until the end
    std::vector<const ParamListElement*> inherited; // the lists reached through "inherit"
    std::string next(id);
    while (!next.empty()) {
        const ModelElement* element = findParamList(next);
        const ParamListElement* list = element ? element->as<ParamListElement>() : nullptr;
        // An id that names nothing, or something other than a parameter list, ends the chain
        // quietly; the lists found so far are still returned.
        if (!list) break;
        // A list met again through "inherit" would lead round the same lists for ever.
        if (contains(inherited, list)) {
            ZorvDebugPrintCString(
                ("Parameter list '" + list->id + "' inherits itself; its chain ends there\n").c_str());
            break;
        }
        // Mixins stay out of this vector. A list that serves both as a mixin and as an ancestor
        // therefore does not end the chain, and appears in it twice.
        inherited.push_back(list);
        chain.push_back(list);
        if (!list->mixin.empty()) {
            const ModelElement* mixin = findParamList(list->mixin);
            if (const ParamListElement* mixinList = mixin ? mixin->as<ParamListElement>() : nullptr)
                chain.push_back(mixinList);
        }
        next = list->inherit;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::vector<const ParamElement*> ModelDocument::collectParams(std::string_view id) const {
    std::vector<const ParamElement*> params;
    for (const ParamListElement* list : collectParamLists(id))
        appendParams(*list, params);
    return params;
}

std::vector<const ParamElement*> ModelDocument::collectComponentParams(const TemplateElement& element) const {
    // An empty result covers a missing paramlist, an unknown id and a list without parameters. In
    // these cases a component falls back to its template's list.
    std::vector<const ParamElement*> params = collectParams(element.paramList);
    if (params.empty())
        if (const ComponentElement* component = element.as<ComponentElement>())
            if (const ModelElement* found = findTemplate(component->templateName))
                if (const TemplateElement* named = found->as<TemplateElement>())
                    params = collectParams(named->paramList);
    // The inline list stands alone: its own inherit and mixin are not followed.
    if (const ModelElement* inlineList = element.findChild(ModelTag::kParamList))
        appendParams(*inlineList, params);
    return params;
}

std::vector<const TemplateElement*> ModelDocument::collectTemplateChain(std::string_view id) const {
    std::vector<const TemplateElement*> chain; // the named template first until the end
    const ModelElement* found = findTemplate(id);
    const TemplateElement* current = found ? found->as<TemplateElement>() : nullptr;
    while (current) {
        // Templates that inherit each other would keep this loop running. With A inheriting B and
        // B inheriting A, a call for A stops here and returns B, A.
        if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;
        chain.push_back(current);
        if (current->inherit.empty()) break;
        found = findTemplate(current->inherit);
        current = found ? found->as<TemplateElement>() : nullptr;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

} // namespace tz
