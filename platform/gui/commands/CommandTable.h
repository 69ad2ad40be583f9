// The command table: the declared commands, their keys, the handlers commands are routed to, and the
// command files that hold key assignments.
#pragma once

#include "platform/base/Commands.h"
#include "platform/base/Stream.h"
#include "platform/base/UID.h"
#include "platform/gui/views/Events.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

/** A key with its modifiers, as commands are bound to it. A character key keeps its character; letters
    are kept in upper case, so "Ctrl+S" is one key whatever Caps Lock says. */
struct KeyStroke {
    std::int32_t code = kKeyNone; // KeyCode
    char32_t character = 0;       // kKeyCharacter only
    std::uint32_t modifiers = 0;  // KeyFlags within kModifierMask

    bool isValid() const;
    bool operator==(const KeyStroke&) const = default;

    /** The key of a key event (buttons and the repeat flag dropped, letters upper-cased). */
    static KeyStroke fromEvent(const KeyEvent& event);
    /** A key from its parts, normalised as fromEvent does. */
    static KeyStroke make(std::int32_t code, char32_t character, std::uint32_t modifiers);
};

/** A command as the table knows it. Texts are UTF-8. */
struct CommandDescription {
    std::string category;
    std::string name;
    std::string displayCategory; // the translated category; empty shows the category
    std::string displayName;     // the translated name; empty shows the name
    std::string secondName;      // the untranslated name, for lists that show both
    std::string arguments;       // comma-separated argument names; may be empty
    UID classID;                 // null for the application's commands
    std::int32_t flags = 0;

    const std::string& getDisplayCategory() const {
        return displayCategory.empty() ? category : displayCategory;
    }
    const std::string& getDisplayName() const { return displayName.empty() ? name : displayName; }
};

/** One command with its keys, as the command data of an editor or an export lists it. */
struct CommandEntry {
    CommandDescription description;
    std::vector<KeyStroke> keys;
};

/** The commands of one category, in the order they were declared. */
struct CommandCategory {
    std::string name;
    std::string displayName;
    std::vector<CommandEntry> commands;
};

/** The process-wide command table. Main thread only.

    Routing: a command goes to the root handler first, then to the further handlers in the order they
    were added; each is asked checkCommandCategory, then interpretCommand, and the first that answers
    true ends the walk. Handlers are not retained: whoever adds one removes it before it goes away.

    Command files are XML documents of our own (docs/command-format.md); they are outside input: read
    with limits, unknown commands and keys skipped with a warning, and a file that fails to load leaves
    the assignments as they were. */
class ICommandTable {
public:
    /** Flags of interpretCommand. */
    enum InterpretFlags : std::int32_t { kCheck = 0, kExecute = 1 };
    /** Flags of loadCommands. */
    enum LoadFlags : std::int32_t {
        /** The file's assignments replace the current ones, and the file becomes the current scheme.
            Without it the file's keys are added to the current ones. */
        kReplaceAssignments = 1
    };
    /** Limits of a command file. */
    static constexpr std::int32_t kMaxFileDepth = 8;
    static constexpr std::int64_t kMaxFileBytes = 4 * 1024 * 1024;
    static constexpr std::int32_t kMaxKeysPerCommand = 16;

    // ---- declared commands ------------------------------------------------------------------------
    /** Declares a command; a second declaration of the same category and name updates the texts and
        keeps the keys. False for an empty category or name. */
    virtual bool registerCommand(const CommandDescription& description) = 0;
    virtual bool unregisterCommand(const char* category, const char* name) = 0;
    virtual std::int32_t countCommands() const = 0;
    /** The command at index in declaration order, or null. */
    virtual const CommandDescription* getCommand(std::int32_t index) const = 0;
    virtual const CommandDescription* findCommand(const char* category, const char* name) const = 0;

    // ---- routing ----------------------------------------------------------------------------------
    /** The handler every command reaches first (the application's root component). */
    virtual void setRootHandler(ICommandHandler* handler) = 0;
    /** Clears the root handler when it is this one. */
    virtual void removeRootHandler(ICommandHandler* handler) = 0;
    virtual ICommandHandler* getRootHandler() const = 0;
    /** Appends a further handler; false for null or one already there. */
    virtual bool addHandler(ICommandHandler* handler) = 0;
    virtual bool removeHandler(ICommandHandler* handler) = 0;
    /** Routes a command (flags kCheck or kExecute); the invoker carries its arguments and is not
        retained. True when a handler took it. */
    virtual bool interpretCommand(const char* category, const char* name, IUnknown* invoker,
                                  std::int32_t flags) = 0;
    /** Routes the command bound to the key of a key-down event; false when none is bound or no handler
        takes it. */
    virtual bool handleKey(const KeyEvent& event) = 0;

    // ---- keys -------------------------------------------------------------------------------------
    /** The keys of a command in assignment order (empty for an unknown command). */
    virtual std::vector<KeyStroke> getKeys(const char* category, const char* name) const = 0;
    /** Binds a key to a declared command; a key belongs to one command, so it leaves any other first.
        False for an invalid key, an unknown command or a command that has kMaxKeysPerCommand keys. */
    virtual bool assignKey(const char* category, const char* name, const KeyStroke& key) = 0;
    virtual bool removeKey(const char* category, const char* name, const KeyStroke& key) = 0;
    /** The command bound to a key, or null. */
    virtual const CommandDescription* findCommandForKey(const KeyStroke& key) const = 0;
    /** Every declared command with its keys, by category in declaration order. */
    virtual std::vector<CommandCategory> getCommandData() const = 0;
    /** Replaces every assignment by those of data (commands the table does not know are skipped). */
    virtual void setAssignments(const std::vector<CommandCategory>& data) = 0;

    // ---- files ------------------------------------------------------------------------------------
    /** Loads a command file from a path or a "resource:///" location (flags LoadFlags). */
    virtual bool loadCommands(const char* location, std::int32_t flags) = 0;
    virtual bool loadCommands(IStream* stream, std::int32_t flags, const char* schemeName) = 0;
    /** Writes every assignment into a new file (replacing one there). */
    virtual bool saveCommands(const char* location) = 0;
    virtual bool saveCommands(IStream* stream) = 0;
    /** The name of the scheme last loaded with kReplaceAssignments (empty before). */
    virtual const char* getCurrentSchemeName() const = 0;
    /** The MIME type and the file extension (without dot) of command files. */
    virtual const char* getFileType() const = 0;
    virtual const char* getFileExtension() const = 0;

    /** Forgets every command, key, handler and the scheme name (tests). */
    virtual void reset() = 0;

protected:
    ~ICommandTable() = default;
};

/** The process-wide command table (never destroyed). */
ICommandTable& ZorvGetCommandTable();

/** Start-up call: keys that the focused view and its parents leave go to the command table's handleKey
    (through the views' unhandled-key hook). */
void ZorvInstallCommandKeyHook();

} // namespace tz
