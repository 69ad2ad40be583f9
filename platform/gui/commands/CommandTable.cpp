// The process-wide command table.
#include "platform/gui/commands/CommandTable.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandFile.h"
#include "platform/gui/commands/CommandsInternal.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/CommandRouter.h"

#include <algorithm>
#include <cstring>

namespace tz {

namespace {

// Holds the process's commands, the keys that trigger them and the handlers that carry them out.
// handleKey matches a key press to a command and goes on to interpretCommand, which asks the root
// handler first and then the others in the order they were added, until one accepts. Command files
// may be loaded before their commands are declared: load parks the keys of unknown commands in
// waiting, and registerCommand picks them up. Keys are handed out so that each belongs to at most
// one declared command. ZorvGetCommandTable gives access to the single table, on the main thread.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// The scheme name a file gives when its root names none: its file name without extension.
std::string schemeNameOf(const char* location) {
    std::string name = text(location);
    // The directory is cut first, so a dot in its name is not taken for the start of an extension:
    // /my.keys/Studio.v2.zcommands becomes Studio.v2.zcommands here and Studio.v2 in the next
    // step.
    if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    // A dot in first place is part of the name, so .keys stays .keys instead of becoming empty.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Keys waiting for a command not declared yet (a file is loaded before the commands are declared) are
// bounded, so that a hostile file cannot grow the table without end.
constexpr std::size_t kMaxPendingCommands = 4096;

// Commands stay in the order of their declaration, and lookups walk that list from the front. A
// pair of category and name occurs once, because registerCommand updates a known command instead
// of adding a second.
class CommandTable final : public ICommandTable {
public:
    bool registerCommand(const CommandDescription& description) override TZ_REQUIRES(theMainThread) {
        if (description.category.empty() || description.name.empty()) return false;
        // Declaring a command again replaces its description but keeps its keys and its place in
        // the list.
        if (Command* known = find(description.category.c_str(), description.name.c_str())) {
            known->description = description;
            return true;
        }
        commands.push_back({description, {}});
        Command& added = commands.back();
        // Keys a loaded file gave this command before it was declared.
        auto pending = std::find_if(waiting.begin(), waiting.end(), [&](const CommandFileEntry& entry) {
            return entry.category == description.category && entry.name == description.name;
        });
        if (pending != waiting.end()) {
            // The new command is already in the list, so the check also drops a key repeated
            // within the entry. A key that another command has gained meanwhile stays with that
            // command.
            for (const KeyStroke& key : pending->keys)
                if (!findCommandForKey(key)) added.keys.push_back(key);
            // Used up: left in waiting, the entry would be written by write next to the declared
            // command.
            waiting.erase(pending);
        }
        return true;
    }

    bool unregisterCommand(const char* category, const char* name) override TZ_REQUIRES(theMainThread) {
        const auto it = std::find_if(commands.begin(), commands.end(),
                                     [&](const Command& c) { return matches(c, category, name); });
        if (it == commands.end()) return false;
        // The command's keys go with it and are not put back into waiting. Pointers from
        // getCommand, findCommand and findCommandForKey point into this vector and may no longer
        // be valid afterwards.
        commands.erase(it);
        return true;
    }

    std::int32_t countCommands() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(commands.size());
    }

    const CommandDescription* getCommand(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        if (index < 0 || index >= countCommands()) return nullptr;
        return &commands[static_cast<std::size_t>(index)].description;
    }

    const CommandDescription* findCommand(const char* category, const char* name) const override
        TZ_REQUIRES(theMainThread) {
        const Command* command = find(category, name);
        return command ? &command->description : nullptr;
    }

    void setRootHandler(ICommandHandler* handler) override TZ_REQUIRES(theMainThread) { root = handler; }
    void removeRootHandler(ICommandHandler* handler) override TZ_REQUIRES(theMainThread) {
        // Only the current root is cleared; a late call for a handler already replaced leaves its
        // successor in place.
        if (root == handler) root = nullptr;
    }
    ICommandHandler* getRootHandler() const override TZ_REQUIRES(theMainThread) { return root; }

    bool addHandler(ICommandHandler* handler) override TZ_REQUIRES(theMainThread) {
        if (!handler || std::find(handlers.begin(), handlers.end(), handler) != handlers.end()) return false;
        handlers.push_back(handler);
        return true;
    }
    bool removeHandler(ICommandHandler* handler) override TZ_REQUIRES(theMainThread) {
        const auto it = std::find(handlers.begin(), handlers.end(), handler);
        if (it == handlers.end()) return false;
        handlers.erase(it);
        return true;
    }

    bool interpretCommand(const char* category, const char* name, IUnknown* invoker,
                          std::int32_t flags) override TZ_REQUIRES(theMainThread) {
        CommandRequest request;
        request.category = category;
        request.name = name;
        request.invoker = invoker;
        request.checkOnly = (flags & kExecute) == 0;
        // A handler may add or remove handlers while it runs: walk a copy, skipping those gone meanwhile.
        std::vector<ICommandHandler*> route;
        if (root) route.push_back(root);
        route.insert(route.end(), handlers.begin(), handlers.end());
        for (ICommandHandler* handler : route) {
            // The root need not be in handlers, so it is compared by itself. A former root that
            // was removed or replaced during the walk is skipped unless it is also in handlers.
            // Only pointers are compared here, so a handler already removed and destroyed is not
            // touched. One added during the walk is not asked until the next command.
            if (handler != root && std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
                continue;
            // A handler that takes the category but returns false does not end the walk; the next
            // one is asked.
            if (handler->checkCommandCategory(request) && handler->interpretCommand(request)) return true;
        }
        return false;
    }

    bool handleKey(const KeyEvent& event) override TZ_REQUIRES(theMainThread) {
        // Only key-down events trigger, so the release of the same key does not run the command
        // again.
        if (event.eventClass != kKeyEvent || event.type != KeyEvent::kDown) return false;
        const CommandDescription* command = findCommandForKey(KeyStroke::fromEvent(event));
        if (!command) return false;
        // Copies: the handler may change the table.
        const std::string category = command->category;
        const std::string name = command->name;
        return interpretCommand(category.c_str(), name.c_str(), nullptr, kExecute);
    }

    std::vector<KeyStroke> getKeys(const char* category, const char* name) const override
        TZ_REQUIRES(theMainThread) {
        const Command* command = find(category, name);
        return command ? command->keys : std::vector<KeyStroke>();
    }

    bool assignKey(const char* category, const char* name, const KeyStroke& key) override
        TZ_REQUIRES(theMainThread) {
        Command* command = find(category, name);
        if (!command || !key.isValid()) return false;
        if (std::find(command->keys.begin(), command->keys.end(), key) != command->keys.end()) return true;
        if (command->keys.size() >= static_cast<std::size_t>(kMaxKeysPerCommand)) return false;
        // Done after all refusals, so an unknown or full command does not take the key from its
        // present owner.
        takeKeyAway(key);
        command->keys.push_back(key);
        return true;
    }

    bool removeKey(const char* category, const char* name, const KeyStroke& key) override
        TZ_REQUIRES(theMainThread) {
        Command* command = find(category, name);
        if (!command) return false;
        const auto it = std::find(command->keys.begin(), command->keys.end(), key);
        if (it == command->keys.end()) return false;
        command->keys.erase(it);
        return true;
    }

    const CommandDescription* findCommandForKey(const KeyStroke& key) const override
        TZ_REQUIRES(theMainThread) {
        for (const Command& command : commands)
            if (std::find(command.keys.begin(), command.keys.end(), key) != command.keys.end())
                return &command.description;
        return nullptr;
    }

    std::vector<CommandCategory> getCommandData() const override TZ_REQUIRES(theMainThread) {
        std::vector<CommandCategory> data;
        // Categories come out in the order their first command was declared, and that command also
        // supplies the display category. File/Open, Edit/Copy, File/Save give File with Open and
        // Save, then Edit with Copy.
        for (const Command& command : commands) {
            auto category = std::find_if(data.begin(), data.end(), [&](const CommandCategory& c) {
                return c.name == command.description.category;
            });
            if (category == data.end()) {
                data.push_back({command.description.category, command.description.getDisplayCategory(), {}});
                // push_back may move the elements and invalidate the old iterator, so it is taken
                // anew.
                category = data.end() - 1;
            }
            category->commands.push_back({command.description, command.keys});
        }
        return data;
    }

    void setAssignments(const std::vector<CommandCategory>& data) override TZ_REQUIRES(theMainThread) {
        // All keys go first, so a command missing from data ends without keys. Entries for
        // commands the table does not have are refused by assignKey and drop out; waiting is not
        // touched.
        for (Command& command : commands)
            command.keys.clear();
        for (const CommandCategory& category : data)
            for (const CommandEntry& entry : category.commands)
                for (const KeyStroke& key : entry.keys)
                    assignKey(entry.description.category.c_str(), entry.description.name.c_str(), key);
    }

    bool loadCommands(const char* location, std::int32_t flags) override TZ_REQUIRES(theMainThread) {
        std::string bytes;
        if (!commands::readLocation(location, bytes, kMaxFileBytes)) {
            // A missing file is no fault: programs need not ship one.
            if (commands::locationExists(location))
                commands::warn("command file \"%s\" cannot be read", location);
            return false;
        }
        return load(bytes, flags, schemeNameOf(location));
    }

    bool loadCommands(IStream* stream, std::int32_t flags, const char* schemeName) override
        TZ_REQUIRES(theMainThread) {
        std::string bytes;
        if (!stream || !commands::readAll(*stream, bytes, kMaxFileBytes)) {
            commands::warn("command file cannot be read");
            return false;
        }
        // A stream has no file name to fall back on, so the caller's name is used when the root
        // gives none.
        return load(bytes, flags, text(schemeName));
    }

    bool saveCommands(const char* location) override TZ_REQUIRES(theMainThread) {
        std::string bytes;
        return write(bytes) && commands::writeLocation(location, bytes);
    }

    bool saveCommands(IStream* stream) override TZ_REQUIRES(theMainThread) {
        std::string bytes;
        if (!stream || !write(bytes)) return false;
        return stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size())) ==
               static_cast<std::int32_t>(bytes.size());
    }

    const char* getCurrentSchemeName() const override TZ_REQUIRES(theMainThread) {
        // Points into schemeName, so it holds only until a replacing load or reset changes the
        // name.
        return schemeName.c_str();
    }
    const char* getFileType() const override { return "application/x.zorv-commands+xml"; }
    const char* getFileExtension() const override { return "zcommands"; }

    void reset() override TZ_REQUIRES(theMainThread) {
        commands.clear();
        waiting.clear();
        handlers.clear();
        root = nullptr;
        schemeName.clear();
    }

private:
    struct Command {
        CommandDescription description;
        std::vector<KeyStroke> keys;
    };

    // Null counts as empty text and so matches nothing, because registerCommand refuses empty
    // categories and names.
    static bool matches(const Command& command, const char* category, const char* name) {
        return command.description.category == (category ? category : "") &&
               command.description.name == (name ? name : "");
    }
    Command* find(const char* category, const char* name) TZ_REQUIRES(theMainThread) {
        for (Command& command : commands)
            if (matches(command, category, name)) return &command;
        return nullptr;
    }
    const Command* find(const char* category, const char* name) const TZ_REQUIRES(theMainThread) {
        for (const Command& command : commands)
            if (matches(command, category, name)) return &command;
        return nullptr;
    }

    void takeKeyAway(const KeyStroke& key) TZ_REQUIRES(theMainThread) {
        for (Command& command : commands)
            command.keys.erase(std::remove(command.keys.begin(), command.keys.end(), key),
                               command.keys.end());
    }

    // Applies a file read in full; nothing changes unless the whole document was accepted.
    bool load(const std::string& bytes, std::int32_t flags, std::string fallbackName)
        TZ_REQUIRES(theMainThread) {
        CommandFileContent content;
        if (!readCommandFile(bytes, content)) return false;
        // Without the flag the file is added to what is there: commands keep their keys except
        // those the file gives to others, and the scheme name stays.
        const bool replace = (flags & kReplaceAssignments) != 0;
        if (replace) {
            for (Command& command : commands)
                command.keys.clear();
            waiting.clear();
        }
        for (const CommandFileEntry& entry : content.entries) {
            if (!find(entry.category.c_str(), entry.name.c_str())) {
                keepWaiting(entry);
                continue;
            }
            // assignKey moves keys, so if the file gives one key to two declared commands, the
            // later one ends up with it as long as it has room.
            for (const KeyStroke& key : entry.keys)
                assignKey(entry.category.c_str(), entry.name.c_str(), key);
        }
        if (replace) schemeName = content.schemeName.empty() ? std::move(fallbackName) : content.schemeName;
        return true;
    }

    void keepWaiting(const CommandFileEntry& entry) TZ_REQUIRES(theMainThread) {
        auto it = std::find_if(waiting.begin(), waiting.end(), [&](const CommandFileEntry& w) {
            return w.category == entry.category && w.name == entry.name;
        });
        // The latest entry wins for a command met twice: its keys replace the parked ones rather
        // than adding to them. This comes before the limit check, so parked entries can still be
        // updated when the list is full.
        if (it != waiting.end()) {
            it->keys = entry.keys;
            return;
        }
        if (waiting.size() >= kMaxPendingCommands) {
            commands::warn("command file: unknown command %s/%s is skipped", entry.category.c_str(),
                           entry.name.c_str());
            return;
        }
        waiting.push_back(entry);
    }

    bool write(std::string& bytes) const TZ_REQUIRES(theMainThread) {
        CommandFileContent content;
        content.schemeName = schemeName;
        for (const Command& command : commands)
            if (!command.keys.empty())
                content.entries.push_back(
                    {command.description.category, command.description.name, command.keys});
        // Keys for commands not declared in this run stay in the file.
        for (const CommandFileEntry& entry : waiting)
            if (!entry.keys.empty()) content.entries.push_back(entry);
        return writeCommandFile(content, bytes);
    }

    std::vector<Command> commands TZ_GUARDED_BY(theMainThread);
    // Keys for commands not declared yet, one entry per category and name. They take no part in
    // handleKey and may include keys a declared command holds; registerCommand settles that.
    std::vector<CommandFileEntry> waiting TZ_GUARDED_BY(theMainThread);
    // Plain pointers the table does not own: a handler has to be removed before it is destroyed,
    // or the next command could call into it.
    std::vector<ICommandHandler*> handlers TZ_GUARDED_BY(theMainThread);
    ICommandHandler* root TZ_GUARDED_BY(theMainThread) = nullptr;
    std::string schemeName TZ_GUARDED_BY(theMainThread);
};

/** Hands the commands of the layers below the table (command parameters) to it. */
class TableRouter final : public ICommandRouter {
public:
    bool routeCommand(const char* category, const char* name, IUnknown* invoker, bool checkOnly) override {
        return ZorvGetCommandTable().interpretCommand(
            category, name, invoker, checkOnly ? ICommandTable::kCheck : ICommandTable::kExecute);
    }
};

// Globals of one file are initialized in order, so this one stands above routed, which hands out
// its address.
TableRouter tableRouter;
// Installed as the program loads, so a command parameter reaches the table in every program that links it.
const bool routed = (ZorvSetCommandRouter(&tableRouter), true);

} // namespace

ICommandTable& ZorvGetCommandTable() {
    TZ_ASSERT_MAIN_THREAD();
    static CommandTable* table = new CommandTable; // never destroyed: owners may unregister at exit
    return *table;
}

void ZorvInstallCommandKeyHook() {
    // The hook looks the table up on each key instead of holding a reference, so installing it
    // does not create the table.
    ZorvSetUnhandledKeyHook([](const KeyEvent& event) { return ZorvGetCommandTable().handleKey(event); });
}

} // namespace tz
