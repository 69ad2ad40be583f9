// The command editor.
#include "platform/gui/commands/CommandEditor.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandFile.h"
#include "platform/gui/commands/CommandsInternal.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>

namespace tz {

namespace {

// Keeps a private copy of the command table's categories, commands and keys, lets a caller change
// the keys, and hands them back in one step. The copy is taken in the constructor; assignKey,
// removeKey and loadCommands alter only that copy and finish in markChanged, which sets the
// changed flag and signals observers through the shared signal handler. commit then passes the
// whole copy to the table's setAssignments and clears the flag. run does no editing itself: it
// calls a process-wide hook, which may work on the editor and supplies the result.
CommandEditorRunHook& runHook() {
    // Built on first use, so a hook can be set even while other globals are still being
    // initialized.
    static CommandEditorRunHook hook;
    return hook;
}

class CommandEditor final : public Counted<ICommandEditor, ISubject> {
public:
    CommandEditor() : data(ZorvGetCommandTable().getCommandData()) {}
    // addObserver and deferSignal give this pointer to the signal handler, so the handler has to
    // be told before the object is gone.
    ~CommandEditor() override { ZorvGetSignalHandler().cancelSubject(this); }

    bool selectCommand(const char* category, const char* name) override TZ_REQUIRES(theMainThread) {
        // Both texts must be empty to clear the selection. With only one given, the search runs
        // and fails, since the table declares no command with an empty category or name.
        if ((!category || !*category) && (!name || !*name)) {
            selected = nullptr;
            return true;
        }
        CommandEntry* entry = find(category, name);
        if (!entry) return false;
        selected = entry;
        return true;
    }

    bool getSelectedCommand(CommandDescription& out) const override TZ_REQUIRES(theMainThread) {
        if (!selected) return false;
        out = selected->description;
        return true;
    }

    std::int32_t run() override {
        const ObjectRef<ICommandEditor> keep(this); // the hook may drop the caller's reference
        // A copy, so the function being run stays alive even if it sets another hook meanwhile.
        const CommandEditorRunHook hook = runHook();
        return hook ? hook(*this) : kCancel;
    }

    bool commit() override TZ_REQUIRES(theMainThread) {
        if (!changed) return false;
        ZorvGetCommandTable().setAssignments(data);
        changed = false;
        return true;
    }

    bool loadCommands(const char* location) override TZ_REQUIRES(theMainThread) {
        std::string bytes;
        if (!commands::readLocation(location, bytes, ICommandTable::kMaxFileBytes)) {
            if (commands::locationExists(location))
                commands::warn("command file \"%s\" cannot be read", location);
            return false;
        }
        CommandFileContent content;
        if (!readCommandFile(bytes, content)) return false;
        // The file replaces every key; commands it does not name keep none.
        for (CommandCategory& category : data)
            for (CommandEntry& entry : category.commands)
                entry.keys.clear();
        for (const CommandFileEntry& fileEntry : content.entries) {
            // Looked up first because assign refuses an unknown command silently; this way it gets
            // one warning however many keys it has.
            if (!find(fileEntry.category.c_str(), fileEntry.name.c_str())) {
                commands::warn("command file: unknown command %s/%s is skipped", fileEntry.category.c_str(),
                               fileEntry.name.c_str());
                continue;
            }
            // Uses assign rather than assignKey so that observers hear once per load: three
            // commands with two keys each give one message, not six.
            for (const KeyStroke& key : fileEntry.keys)
                assign(fileEntry.category.c_str(), fileEntry.name.c_str(), key);
        }
        markChanged();
        return true;
    }

    bool saveCommands(const char* location) override TZ_REQUIRES(theMainThread) {
        CommandFileContent content;
        content.schemeName = ZorvGetCommandTable().getCurrentSchemeName();
        // Commands without keys are left out; loadCommands clears every key first, so they come
        // back without keys.
        for (const CommandCategory& category : data)
            for (const CommandEntry& entry : category.commands)
                if (!entry.keys.empty())
                    content.entries.push_back(
                        {entry.description.category, entry.description.name, entry.keys});
        std::string bytes;
        return writeCommandFile(content, bytes) && commands::writeLocation(location, bytes);
    }

    const std::vector<CommandCategory>& getCommandData() const override TZ_REQUIRES(theMainThread) {
        return data;
    }

    bool assignKey(const char* category, const char* name, const KeyStroke& key) override
        TZ_REQUIRES(theMainThread) {
        if (!assign(category, name, key)) return false;
        markChanged();
        return true;
    }

    bool removeKey(const char* category, const char* name, const KeyStroke& key) override
        TZ_REQUIRES(theMainThread) {
        CommandEntry* entry = find(category, name);
        if (!entry) return false;
        const auto it = std::find(entry->keys.begin(), entry->keys.end(), key);
        if (it == entry->keys.end()) return false;
        entry->keys.erase(it);
        markChanged();
        return true;
    }

    bool isChanged() const override TZ_REQUIRES(theMainThread) { return changed; }

    void addObserver(IObserver* observer) override { ZorvGetSignalHandler().addObserver(this, observer); }
    void removeObserver(IObserver* observer) override {
        ZorvGetSignalHandler().removeObserver(this, observer);
    }
    void signal(IMessage& message) override { ZorvGetSignalHandler().signal(this, message); }
    void deferSignal(IMessage* message) override { ZorvGetSignalHandler().deferSignal(this, message); }

private:
    CommandEntry* find(const char* category, const char* name) TZ_REQUIRES(theMainThread) {
        const std::string_view c(category ? category : "");
        const std::string_view n(name ? name : "");
        for (CommandCategory& cat : data)
            for (CommandEntry& entry : cat.commands)
                if (entry.description.category == c && entry.description.name == n) return &entry;
        return nullptr;
    }

    bool assign(const char* category, const char* name, const KeyStroke& key) TZ_REQUIRES(theMainThread) {
        CommandEntry* entry = find(category, name);
        if (!entry || !key.isValid()) return false;
        // Already having the key is success, and testing this before the limit keeps a full
        // command from refusing its own key.
        if (std::find(entry->keys.begin(), entry->keys.end(), key) != entry->keys.end()) return true;
        if (entry->keys.size() >= static_cast<std::size_t>(ICommandTable::kMaxKeysPerCommand)) return false;
        // A key belongs to one command at a time. It is taken from the others only after the
        // checks above, so a refused assignment costs no command its key. If Copy holds a key and
        // Paste is given it, Copy loses it and Paste gets it as its last.
        for (CommandCategory& cat : data)
            for (CommandEntry& other : cat.commands)
                other.keys.erase(std::remove(other.keys.begin(), other.keys.end(), key), other.keys.end());
        entry->keys.push_back(key);
        return true;
    }

    void markChanged() TZ_REQUIRES(theMainThread) {
        // Set before the signal, so an observer that asks isChanged while handling it sees true.
        // The change stands even if no message can be made.
        changed = true;
        const ObjectRef<IMessage> message = adoptRef(ZorvCreateMessage("changed"));
        if (message) signal(*message);
    }

    std::vector<CommandCategory> data TZ_GUARDED_BY(theMainThread);
    // Stays valid because data gains and loses no commands after construction; only the keys
    // inside the entries change.
    CommandEntry* selected TZ_GUARDED_BY(theMainThread) = nullptr; // an entry of data
    bool changed TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace

ICommandEditor* ZorvCreateCommandEditor() {
    TZ_ASSERT_MAIN_THREAD();
    return new CommandEditor;
}

void ZorvSetCommandEditorRunHook(CommandEditorRunHook hook) { runHook() = std::move(hook); }

} // namespace tz
