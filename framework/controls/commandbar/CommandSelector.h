// CommandSelector: the dialog in which the user picks one of the host's commands for a command bar button —
// the theme's form "CommandSelectorDialog" with a search field and the host's categories and commands,
// filtered by the search text.
#pragma once

#include "framework/application/components/Component.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class HostCommandList;

/** Choosing a command: given the command list and a preset, run without blocking; the operation's result
    is 0 when a command was chosen, and the chosen command is then read. */
class ICommandSelector : public IUnknown {
public:
    static constexpr UID iid{0x4C8E2A17, 0x6D93, 0x4B05, 0xA2, 0x7E, 0x19, 0xC4, 0x5B, 0x80, 0xF3, 0x6D};

    /** The commands offered (retained; null offers none). */
    virtual void setCommands(HostCommandList* list) = 0;
    /** Shows the selector on the preset's command: a new operation (count 1) finishing with 0 (chosen) or
        1 (cancelled), or null when nothing could be shown. */
    virtual IAsyncOperation* runAsync(const CommandDescription& preset) = 0;
    /** 0 with the chosen command's category, name and display title; kResultFailed without a choice. */
    virtual tresult getSelectedCommand(CommandDescription& out) const = 0;

protected:
    ~ICommandSelector() = default;
};

/** The rows of "commandTree": each category of the host list that has a matching command, followed by its
    matching commands. A focused command row is the selector's choice. */
class CommandTreeModel : public ListViewModel {
public:
    struct Row {
        std::int32_t category = -1;
        std::int32_t command = -1; // -1: the category's own row
    };

    /** Rows of list whose command title, name or category title contains filter (ASCII case ignored;
        empty: all). */
    void fill(const HostCommandList* list, const std::string& filter) TZ_REQUIRES(theMainThread);
    const Row* rowAt(std::int64_t row) const TZ_REQUIRES(theMainThread);
    /** The row of that command, or -1. */
    std::int64_t findRow(const HostCommandList* list, const std::string& category,
                         const std::string& name) const TZ_REQUIRES(theMainThread);
    std::int64_t getFocusRow() const TZ_REQUIRES(theMainThread) { return focusRow; }
    void setFocusRow(std::int64_t row) TZ_REQUIRES(theMainThread) { focusRow = row; }

    bool itemFocused(const ItemIndex& item) override;

private:
    std::vector<Row> rows TZ_GUARDED_BY(theMainThread);
    std::int64_t focusRow TZ_GUARDED_BY(theMainThread) = -1;
};

/** Our selector, made by the plug-in manager under kClassID; the controller of its form: "searchString"
    (a text) and the list "commandTree". Main thread only. */
class CommandSelector : public Implements<Component, ICommandSelector> {
    DECLARE_CLASS(CommandSelector, Component)
public:
    static constexpr UID kClassID{0x9E4B1D63, 0x27A8, 0x4F5C, 0x8B, 0x3D, 0x61, 0xE0, 0x94, 0x7A, 0x2C, 0xB8};
    static constexpr const char* kFormName = "CommandSelectorDialog";
    static constexpr const char* kTitle = "Select Command";
    static constexpr std::int32_t kSearchTag = 1;

    CommandSelector();
    CommandSelector(const CommandSelector&) = delete;
    CommandSelector& operator=(const CommandSelector&) = delete;
    ~CommandSelector() override;

    // ICommandSelector
    void setCommands(HostCommandList* list) override;
    IAsyncOperation* runAsync(const CommandDescription& preset) override;
    tresult getSelectedCommand(CommandDescription& out) const override;

    /** "searchString" refills the tree. */
    bool paramChanged(IParameter* parameter) override;

    /** Focuses the command's row, as the user's click does; false when the tree does not show it. */
    bool selectCommand(const std::string& category, const std::string& name) TZ_REQUIRES(theMainThread);
    CommandTreeModel& getTree() { return *tree; }

    static CommandSelector* castFrom(IUnknown* object) { return unknown_cast<CommandSelector>(object); }

private:
    ObjectRef<HostCommandList> commands TZ_GUARDED_BY(theMainThread);
    ObjectRef<CommandTreeModel> tree;

    std::string searchText() const;
    void refill() TZ_REQUIRES(theMainThread);
};

/** Registers our selector with the plug-in manager (once). */
void registerCommandSelector();

} // namespace tz
