// The command editor (made by class identifier): a working copy of the command table's keys that a
// dialog edits, imports into and exports from, and commits back.
#pragma once

#include "platform/gui/commands/CommandTable.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tz {

inline constexpr UID kCommandEditorClass{0x211BB2F0, 0xAD36, 0x44A8, 0x9F, 0xF1, 0x42,
                                         0xF2,       0x2E,   0x06,   0xBC, 0xCB};

/** The editor. It takes the table's command data when made; nothing reaches the table before commit.
    It is also a subject (ISubject through queryInterface): observers get "changed" after every edit and
    load. Main thread only. */
class ICommandEditor : public IUnknown {
public:
    static constexpr UID iid{0xDAE093AE, 0xBA4E, 0x435B, 0xA1, 0xB6, 0xA3, 0x8E, 0x92, 0x64, 0x42, 0xF8};

    /** Results of run. */
    enum RunResult : std::int32_t { kOkay = 0, kCancel = 1 };

    /** Selects a command of the data; false (selection kept) for one the data lacks. Empty texts clear
        the selection. */
    virtual bool selectCommand(const char* category, const char* name) = 0;
    virtual bool getSelectedCommand(CommandDescription& out) const = 0;
    /** Runs the editor's dialog. Headless the run hook answers (kCancel without one); nothing blocks. */
    virtual std::int32_t run() = 0;
    /** Hands the edited keys to the command table; false when nothing was changed. */
    virtual bool commit() = 0;

    /** Imports a command file into the working copy. Commands the data lacks are skipped with a
        warning; a file that fails to load leaves the working copy as it was. */
    virtual bool loadCommands(const char* location) = 0;
    /** Writes the working copy's keys into a command file. */
    virtual bool saveCommands(const char* location) = 0;

    /** The working copy: categories, commands and keys. */
    virtual const std::vector<CommandCategory>& getCommandData() const = 0;
    virtual bool assignKey(const char* category, const char* name, const KeyStroke& key) = 0;
    virtual bool removeKey(const char* category, const char* name, const KeyStroke& key) = 0;
    /** Whether the working copy differs from what the table had (edits or loads since made or committed). */
    virtual bool isChanged() const = 0;

protected:
    ~ICommandEditor() = default;
};

/** A new editor (count 1) over the command table. Also made through the plug-in manager:
    kCommandEditorClass, ICommandEditor::iid. */
ICommandEditor* ZorvCreateCommandEditor();

/** What a headless run does: answers the result (and may edit the editor meanwhile). Null: kCancel. */
using CommandEditorRunHook = std::function<std::int32_t(ICommandEditor& editor)>;
void ZorvSetCommandEditorRunHook(CommandEditorRunHook hook);

} // namespace tz
