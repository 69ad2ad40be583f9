// Component models: the loaded form of a component-model document with its lookups, the loader that
// reads a document and its includes, and the process-wide registry of loaded models.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/model/ModelElement.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

/** The root of a model's element tree ("uc:ComponentModel") and the lookups into it. Lookups cut the id
    they are given as the reader cuts ids, compare exactly and take the first match in document order. */
class ModelDocument : public ModelElement {
public:
    ModelDocument();

    std::string nameSpace;    // "namespace", 63 bytes
    std::string localization; // 63 bytes: scope of the translated texts of "uc:String"

    void read(const model::AttributeAccessor& attributes) override;
    void write(model::AttributeAccessor& attributes) const override;

    /** The first child with that tag, made and appended when missing. */
    ModelElement& getSection(std::string_view tagName);
    /** The first child with that tag, or null. */
    const ModelElement* findSection(std::string_view tagName) const;

    /** The first child of "uc:Definitions" with that id, when it is a "uc:Range" (else null). */
    const RangeElement* findRange(std::string_view id) const;
    /** Likewise for a "uc:StringList" (its children are the "uc:String" elements). */
    const ModelElement* findStringList(std::string_view id) const;
    /** Likewise for a "uc:Data". */
    const DataElement* findData(std::string_view id) const;
    /** The first child of "uc:Parameters" with that id, whatever its tag. */
    const ModelElement* findParamList(std::string_view id) const;
    /** The first child of "uc:Templates" with that id, whatever its tag. */
    const ModelElement* findTemplate(std::string_view id) const;

    /** The lists of a parameter-list chain, from the most basic ancestor to the named list, each mixin
        (one level deep) just before the list that mixes it in. A list met again ends the chain, with a
        warning to the debug output. */
    std::vector<const ParamListElement*> collectParamLists(std::string_view id) const;
    /** The "uc:Param" children of every list of the chain, in chain order. */
    std::vector<const ParamElement*> collectParams(std::string_view id) const;
    /** The parameters of a component or template: those of its "paramlist" (or, when that gives none,
        of the "paramlist" of the template it names), then those of its own first inline list. */
    std::vector<const ParamElement*> collectComponentParams(const TemplateElement& element) const;
    /** The templates of an inheritance chain, from the most basic ancestor to the named one; a template
        met again ends the chain. */
    std::vector<const TemplateElement*> collectTemplateChain(std::string_view id) const;
};

/** One loaded component model. */
class ComponentModel : public Object {
public:
    ComponentModel();
    ~ComponentModel() override;

    /** Reads the document at location and its top-level includes into the model. False for a missing
        or unreadable document, a malformed one, a root other than "uc:ComponentModel", or an include
        that cannot be read and has no usable fallback; what was read stays in the model. */
    bool load(const Url& location);

    ModelDocument& getDocument() { return document; }
    const ModelDocument& getDocument() const { return document; }

    const std::string& getName() const { return name; }
    void setName(std::string_view newName) { name = newName; }

private:
    ModelDocument document;
    std::string name;
};

/** The models the application loaded, in the order they were added. Used on the main thread only. */
class ComponentModelRegistry {
public:
    static ComponentModelRegistry& instance();

    /** Appends a model (kept with a reference of its own). */
    void add(ComponentModel& model);
    std::int32_t countModels() const {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(models.size());
    }
    /** The model at index in order of adding; null outside. */
    ComponentModel* getModel(std::int32_t index) const;
    /** The first template of that id in the models in order of adding, or null. */
    const TemplateElement* findTemplate(std::string_view id) const;
    /** Lets every model go (for tests and shut-down). */
    void removeAll();

private:
    std::vector<ObjectRef<ComponentModel>> models TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
