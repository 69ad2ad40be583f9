// The command bar's editing children in their least form: the item inspector with its title and colour
// parameters, and the command selector that takes the host's command list and a button to choose for.
// The editing itself (palette, selector dialog, context menu) comes with the bar's editor.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class CommandBarItem;
class CommandBarModel;
class HostCommandList;

/** The child "inspector": "editTitle" (101) and "editColor" (102); not made by name. */
class CommandBarInspector : public Component {
    DECLARE_CLASS(CommandBarInspector, Component)
public:
    static constexpr std::int32_t kEditTitleTag = 101;
    static constexpr std::int32_t kEditColorTag = 102;

    explicit CommandBarInspector(CommandBarModel* model);
    CommandBarInspector(const CommandBarInspector&) = delete;
    CommandBarInspector& operator=(const CommandBarInspector&) = delete;
    ~CommandBarInspector() override;

private:
    ObjectRef<CommandBarModel> model;
};

/** The child "selector": holds the host's command list and the button a selection runs for. A selection
    is idle or running; while running, further begins are ignored. */
class CommandBarSelector : public Component {
    DECLARE_CLASS(CommandBarSelector, Component)
public:
    explicit CommandBarSelector(CommandBarModel* model);
    CommandBarSelector(const CommandBarSelector&) = delete;
    CommandBarSelector& operator=(const CommandBarSelector&) = delete;
    ~CommandBarSelector() override;

    void setHostCommands(HostCommandList* list);
    HostCommandList* getHostCommands() const { return hostCommands.get(); }

    /** Starts choosing the command of a button; nothing while a selection runs. */
    void beginSelect(CommandBarItem* item);
    /** Ends the running selection, leaving the button as it was. */
    void finishSelect();
    /** The button being chosen for, or null. */
    CommandBarItem* getItem() const { return item.get(); }

private:
    ObjectRef<HostCommandList> hostCommands;
    ObjectRef<CommandBarModel> model;
    ObjectRef<CommandBarItem> item;
};

} // namespace tz
