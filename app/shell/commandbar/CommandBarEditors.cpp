#include "app/shell/commandbar/CommandBarEditors.h"

#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/HostCommandList.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(CommandBarInspector, Component, "CommandBarInspector");
DEFINE_CLASS_ABSTRACT(CommandBarSelector, Component, "CommandBarSelector");

CommandBarInspector::CommandBarInspector(CommandBarModel* model) : Component(String("inspector")) {
    this->model.assign(model);
    getParams().addString("editTitle", kEditTitleTag);
    getParams().addColor("editColor", kEditColorTag);
}

CommandBarInspector::~CommandBarInspector() = default;

CommandBarSelector::CommandBarSelector(CommandBarModel* model) : Component(String("selector")) {
    this->model.assign(model);
}

CommandBarSelector::~CommandBarSelector() = default;

void CommandBarSelector::setHostCommands(HostCommandList* list) { hostCommands.assign(list); }

void CommandBarSelector::beginSelect(CommandBarItem* button) {
    if (item || !button) return;
    item.assign(button);
}

void CommandBarSelector::finishSelect() { item.reset(); }

} // namespace tz
