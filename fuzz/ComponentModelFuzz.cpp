// Fuzz target: component-model documents. The input is the document (read from a file, so that its
// includes are looked up beside it); a model that loads has every lookup run on the ids it holds and
// its templates built into components.
#include "foundation/storage/url/Url.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/core/UniversalComponent.h"
#include "zadavu/model/ComponentModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace tz;

/** The ids of the children of the document's section. */
std::vector<std::string> idsIn(const ModelDocument& document, const char* section) {
    std::vector<std::string> ids;
    if (const ModelElement* found = document.findSection(section))
        for (const auto& child : found->getChildren())
            ids.push_back(child->id);
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    static const bool started = (registerZadavuFormats(), true); // the program's start-up
    (void)started;
    static const fuzz::ScratchFolder scratch;
    if (scratch.path.empty()) return 0;
    if (!scratch.write("model.xml", data, size)) return 0;
    Url location;
    location.fromPosixPath((scratch.path + "/model.xml").c_str(), IUrl::kFile);
    const ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
    if (!model->load(location)) return 0;
    const ModelDocument& document = model->getDocument();

    for (const std::string& id : idsIn(document, "uc:Definitions")) {
        (void)document.findRange(id);
        (void)document.findStringList(id);
        (void)document.findData(id);
    }
    for (const std::string& id : idsIn(document, "uc:Parameters"))
        for (const ParamElement* param : document.collectParams(id))
            (void)UniversalComponentBuilder::resolveParamDescription(*param, document);
    const std::vector<std::string> templates = idsIn(document, "uc:Templates");
    for (const std::string& id : templates)
        for (const TemplateElement* element : document.collectTemplateChain(id))
            (void)document.collectComponentParams(*element);
    const ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(model);
    for (const std::string& id : templates) {
        const ObjectRef<UniversalComponent> root = makeRef<UniversalComponent>();
        (void)builder->buildFromTemplate(*root, id, &UniversalComponent::typeInfo);
    }
    return 0;
}
