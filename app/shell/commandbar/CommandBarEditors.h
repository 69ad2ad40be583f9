// The command bar's editing children: the item inspector (title and colour of one item, with the shared
// command palette shown as a list) and the command selector that chooses a button's host command in our
// selector dialog; and the shared command palette itself.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandTable.h"

#include <cstdint>
#include <string>

namespace tz {

class CommandBarItem;
class CommandBarModel;
class HostCommandList;
class IAsyncOperation;
class IColorPalette;
class ICommandSelector;
class IPaletteListModel;

/** A host text as the command list compares it: ASCII, other characters as "?". */
std::string commandAscii(const String& text);

/** The palette of the command bar's colours: made once per process, filled from the theme's
    "CommandPalette", kept until the framework shuts down. Colours here are ARGB, as the bar stores them. */
class CommandPalette {
public:
    static constexpr const char* kStyleName = "CommandPalette";

    /** The palette (no new reference), or null when no palette class is there. */
    static IColorPalette* get();
    /** The first colour (ARGB), 0 without colours. */
    static std::uint32_t firstColor();
    /** The colour after argb (the palette's neighbour), 0 when there is none. */
    static std::uint32_t nextColor(std::uint32_t argb);
    /** The index of argb in the palette, -1 when it is not there. */
    static std::int32_t indexOf(std::uint32_t argb);
    /** Drops the palette (the framework's shut-down does it; tests may). */
    static void reset();
};

/** The child "inspector": "editTitle" (101) and "editColor" (102) of the item the skin's item popup names
    by its "id" (the script property "item"); the palette list is the named object "ColorPalette". */
class CommandBarInspector : public Component {
    DECLARE_CLASS(CommandBarInspector, Component)
public:
    static constexpr std::int32_t kEditTitleTag = 101;
    static constexpr std::int32_t kEditColorTag = 102;

    explicit CommandBarInspector(CommandBarModel* model);
    CommandBarInspector(const CommandBarInspector&) = delete;
    CommandBarInspector& operator=(const CommandBarInspector&) = delete;
    ~CommandBarInspector() override;

    /** "item": the id of the item to inspect (an unknown id changes nothing); others declined. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "editTitle" and "editColor" write the inspected item. */
    bool paramChanged(IParameter* parameter) override;
    /** A colour picked in the palette list. */
    void notify(ISubject* subject, IMessage& message) override;

    CommandBarItem* getItem() const { return item.get(); }
    IPaletteListModel* getPaletteList() const { return paletteList.get(); }

private:
    ObjectRef<CommandBarModel> model;
    ObjectRef<CommandBarItem> item;
    ObjectRef<IPaletteListModel> paletteList;
    /** Set while the inspector moves the list's focus itself, which is no pick of the user's. */
    bool selecting = false;

    void selectPaletteColor(std::uint32_t argb);
};

/** The child "selector": chooses the host command of a button. A selection is idle or running; while it
    runs further begins are ignored. The dialog answers later; an answer that arrives after the selector
    was terminated (the host went away meanwhile) changes nothing. */
class CommandBarSelector : public Component {
    DECLARE_CLASS(CommandBarSelector, Component)
public:
    explicit CommandBarSelector(CommandBarModel* model);
    CommandBarSelector(const CommandBarSelector&) = delete;
    CommandBarSelector& operator=(const CommandBarSelector&) = delete;
    ~CommandBarSelector() override;

    tresult initialize(IUnknown* context) override;
    /** Drops a running selection: its answer will change nothing. */
    tresult terminate() override;

    void setHostCommands(HostCommandList* list);
    HostCommandList* getHostCommands() const { return hostCommands.get(); }

    /** Starts choosing the command of a button; nothing while a selection runs. */
    void beginSelect(CommandBarItem* item);
    /** Ends the running selection unanswered: the button keeps its command. (The dialog's answer ends it
        too, writing the chosen command and its title when the answer is 0 and the command changed.) */
    void finishSelect();
    /** The button being chosen for, or null. */
    CommandBarItem* getItem() const { return item.get(); }
    /** The open selector dialog, or null. */
    ICommandSelector* getDialog() const { return dialog.get(); }

private:
    ObjectRef<HostCommandList> hostCommands;
    ObjectRef<CommandBarModel> model;
    ObjectRef<CommandBarItem> item;
    ObjectRef<ICommandSelector> dialog;
    ObjectRef<IAsyncOperation> operation;
    CommandDescription preset;
    /** Counts selections, so that an answer finds out whether it still belongs to the running one. */
    std::uint32_t serial = 0;
    bool terminated = false;

    void finish(std::uint32_t selection, std::int32_t result);
};

} // namespace tz
