// The "Debug" commands for developers (memory checks and dumps, script garbage collection, saving the
// settings, stopping the process) and the reporter that turns script warnings and errors into console
// lines and alerts.
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/logging/LogEvent.h"
#include "framework/application/components/Component.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <vector>

namespace tz {

/** One registered memory pool: a name, its blocks and how many of them are used. */
struct MemoryPoolInfo {
    MutableCString name;
    std::int32_t blockCount = 0;
    std::int32_t blockSize = 0;
    std::int32_t usedBlocks = 0;

    /** (block size rounded up to 16) x count + 16 bytes. */
    double sizeInBytes() const;
};

/** The process-wide list of memory pools, empty on first use. Any thread. */
class MemoryPoolList {
public:
    static MemoryPoolList& instance();

    /** Adds a pool, or replaces the one of the same name. */
    void registerPool(const MemoryPoolInfo& pool);
    bool unregisterPool(const char* name);
    std::vector<MemoryPoolInfo> getPools() const;
    void removeAll();

private:
    mutable Mutex lock;
    std::vector<MemoryPoolInfo> pools TZ_GUARDED_BY(lock);
};

/** The component "DebugMenu" that answers the category "Debug". Every application has one as its child, in
    every build; its commands are never declared to the command table, so no menu names them. A request
    that only checks is answered true without acting. */
class DebugMenuComponent : public Component {
    DECLARE_CLASS(DebugMenuComponent, Component)
public:
    DebugMenuComponent();
    DebugMenuComponent(const DebugMenuComponent& other) = default;
    ~DebugMenuComponent() override;
    Object* clone() const override;

    /** True for "Debug", otherwise Component's answer. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** The first row of the table that matches gets the command; a row that declines, or no row, leaves it
        to the children. */
    bool interpretCommand(const CommandRequest& command) override;

    /** "Stop Debugging": saves the user settings, then ends the process at once with code 0. */
    bool onStopDebugging(const CommandRequest& command);
    bool onCrash(const CommandRequest& command);
    bool onMemoryCheck(const CommandRequest& command);
    bool onForceGarbageCollection(const CommandRequest& command);
    bool onDumpScriptContext(const CommandRequest& command);
    bool onDumpMemoryPool(const CommandRequest& command);
    bool onDumpMemoryFiles(const CommandRequest& command);
    bool onSaveSettings(const CommandRequest& command);

    /** The pool statistics, as the debug output gets them. */
    static void dumpMemoryPools();
    /** The memory file listing, as the debug output gets it. */
    static void dumpMemoryFiles();
};

/** The component "ScriptErrorReporter": every report reaches the console; on the main thread, while no
    other script alert shows, also an error alert. The script engine reaches it as a log listener (the
    reporter's face is that interface: logEvent reports, setFormatFlags does nothing). */
class ScriptErrorReporter : public Implements<Component, ILogListener> {
    DECLARE_CLASS(ScriptErrorReporter, Component)
public:
    ScriptErrorReporter();
    ScriptErrorReporter(const ScriptErrorReporter& other) = default;
    ~ScriptErrorReporter() override;
    Object* clone() const override;

    /** A warning (type 1) or error (type 2): message, file and line are used. */
    void reportError(const AlertEvent& error);

    // ILogListener
    void logEvent(const AlertEvent& event) override { reportError(event); }
    void setFormatFlags(std::int32_t) override {}

    /** The text of a report: "Scripting Warning" or "Scripting Error", "File: " and the file, "Line: " and
        the line, and the message, joined by the separators (console: ": " and " "; alert: two line breaks
        and one). */
    static String formatError(const AlertEvent& error, bool forAlert);

    /** Whether a script alert shows now; other parts look before they show alerts. Main thread only. */
    static bool isAlertShowing();
    static void setAlertShowing(bool state);
};

} // namespace tz
