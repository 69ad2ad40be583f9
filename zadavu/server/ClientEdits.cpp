#include "zadavu/server/ClientEdits.h"

#include "framework/application/parameters/IParameter.h"

#include <algorithm>
#include <utility>

namespace tz {

ClientEdits::~ClientEdits() = default;

std::int32_t ClientEdits::findEditor(const IParameter& parameter) const {
    for (const OpenEdit& edit : openEdits)
        if (edit.parameter.get() == &parameter) return edit.clientId;
    return 0;
}

void ClientEdits::beginClientEdit(IParameter& parameter, std::int32_t clientId) {
    if (parameter.hasFlag(IParameter::kZadavuEdit)) return;
    // An entry left from an edit whose flag someone else cleared is replaced.
    std::erase_if(openEdits,
                  [&parameter](const OpenEdit& edit) { return edit.parameter.get() == &parameter; });
    openEdits.push_back(OpenEdit{ObjectRef<IParameter>(&parameter), clientId});
    parameter.setFlag(IParameter::kZadavuEdit, true);
    parameter.beginEdit();
}

void ClientEdits::endClientEdit(IParameter& parameter, std::int32_t clientId) {
    const auto open = std::find_if(openEdits.begin(), openEdits.end(), [&parameter](const OpenEdit& edit) {
        return edit.parameter.get() == &parameter;
    });
    if (open != openEdits.end()) {
        if (open->clientId != clientId) return;
        openEdits.erase(open);
    }
    // Without an entry the flag was set by no client: whoever ends it may.
    if (!parameter.hasFlag(IParameter::kZadavuEdit)) return;
    parameter.endEdit();
    parameter.setFlag(IParameter::kZadavuEdit, false);
}

void ClientEdits::endClientEdits(std::int32_t clientId, bool everyClient) {
    // Taken out first: ending an edit reaches components that may send, and an afterSend may free clients.
    std::vector<OpenEdit> ended;
    std::vector<OpenEdit> kept;
    for (OpenEdit& edit : openEdits)
        (everyClient || edit.clientId == clientId ? ended : kept).push_back(std::move(edit));
    openEdits = std::move(kept);
    for (const OpenEdit& edit : ended) {
        if (!edit.parameter->hasFlag(IParameter::kZadavuEdit)) continue;
        edit.parameter->endEdit();
        edit.parameter->setFlag(IParameter::kZadavuEdit, false);
    }
}

} // namespace tz
