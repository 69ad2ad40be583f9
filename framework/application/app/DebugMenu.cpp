/*
 * Answers the developer commands of the category "Debug" and turns script warnings and errors into
 * console lines and alerts. A command is looked up in a table of member function pointers, and its
 * handler passes the work on to the framework services, the settings or one of the dump functions.
 * The pool dump prints what other code has entered in the locked pool list. The script reporter
 * writes to the console first and then, on the main thread only, raises an alert guarded by a flag
 * that other code can read and set.
 */
#include "framework/application/app/DebugMenu.h"

#include "foundation/objects/core/Debug.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/gui/GuiServices.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/services/Alerts.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>

namespace tz {

// ---- memory pools ---------------------------------------------------------------------------------------

double MemoryPoolInfo::sizeInBytes() const {
    // Widened to 64 bits before 15 is added, so a block size near the 32-bit limit does not
    // overflow. For 100 blocks of 20 bytes: 20 rounds up to 32, and 32 x 100 + 16 gives 3216.
    const double rounded = static_cast<double>((static_cast<std::int64_t>(blockSize) + 15) / 16 * 16);
    return rounded * blockCount + 16.0;
}

MemoryPoolList& MemoryPoolList::instance() {
    static MemoryPoolList list;
    return list;
}

void MemoryPoolList::registerPool(const MemoryPoolInfo& pool) {
    MutexLock guard(lock);
    for (MemoryPoolInfo& existing : pools)
        if (existing.name == pool.name) {
            // The name is the key. Replacing in place keeps the pool's position in the dump, and
            // registering again is how its used count gets updated.
            existing = pool;
            return;
        }
    pools.push_back(pool);
}

bool MemoryPoolList::unregisterPool(const char* name) {
    MutexLock guard(lock);
    // A null name is compared as an empty one, so the comparison never sees a null pointer.
    const auto at = std::find_if(pools.begin(), pools.end(),
                                 [&](const MemoryPoolInfo& pool) { return pool.name == (name ? name : ""); });
    if (at == pools.end()) return false;
    pools.erase(at);
    return true;
}

std::vector<MemoryPoolInfo> MemoryPoolList::getPools() const {
    MutexLock guard(lock);
    return pools;
}

void MemoryPoolList::removeAll() {
    MutexLock guard(lock);
    pools.clear();
}

// ---- DebugMenuComponent ---------------------------------------------------------------------------------

namespace {

struct DebugCommandRow {
    const char* category;
    const char* name;
    bool (DebugMenuComponent::*handler)(const CommandRequest&);
    std::int32_t flags;
};

// The row with the null category ends the loop in interpretCommand and must stay last. A new
// command needs a row here and a handler that tests checkOnly before it acts.
const DebugCommandRow debugCommands[] = {
    {"Debug", "Stop Debugging", &DebugMenuComponent::onStopDebugging, 1},
    {"Debug", "Crash", &DebugMenuComponent::onCrash, 1},
    {"Debug", "Memory Check", &DebugMenuComponent::onMemoryCheck, 0},
    {"Debug", "Force GC", &DebugMenuComponent::onForceGarbageCollection, 0},
    {"Debug", "Dump Script Context", &DebugMenuComponent::onDumpScriptContext, 0},
    {"Debug", "Dump Memory Pool", &DebugMenuComponent::onDumpMemoryPool, 0},
    {"Debug", "Dump Memory Files", &DebugMenuComponent::onDumpMemoryFiles, 0},
    {"Debug", "Save Settings", &DebugMenuComponent::onSaveSettings, 0},
    {nullptr, nullptr, nullptr, 0},
};

constexpr const char* kDebugCategory = "Debug";

} // namespace

DEFINE_CLASS(DebugMenuComponent, Component, "DebugMenuComponent");
CLASS_INITIALIZER(DebugMenuComponent) =
    ClassDescription::Initializer(DebugMenuComponent::typeInfo).classNamespace("Zorv").registerClass();

DebugMenuComponent::DebugMenuComponent() : Component(String("DebugMenu")) {}

DebugMenuComponent::~DebugMenuComponent() = default;

Object* DebugMenuComponent::clone() const { return new DebugMenuComponent(*this); }

bool DebugMenuComponent::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kDebugCategory) == 0) return true;
    return Component::checkCommandCategory(command);
}

bool DebugMenuComponent::interpretCommand(const CommandRequest& command) {
    for (const DebugCommandRow* row = debugCommands; row->category; row++) {
        if (std::strcmp(row->category, command.getCategory()) != 0) continue;
        // A row with an empty name would take every command of its category, so it would have to
        // follow the named ones.
        if (row->name[0] && std::strcmp(row->name, command.getName()) != 0) continue;
        if ((this->*row->handler)(command)) return true;
        // A handler that declines ends the search; later rows are not tried and the command goes
        // on to Component.
        break;
    }
    return Component::interpretCommand(command);
}

bool DebugMenuComponent::onStopDebugging(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // The debug exit skips shutdown: save what the user set first.
    Settings::signalAutoSave();
    getFrameworkServices().debugExit(0);
    return true;
}

bool DebugMenuComponent::onCrash(const CommandRequest&) { return true; }

bool DebugMenuComponent::onMemoryCheck(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // Only a failed check reports anything; a passed one stays silent.
    if (!getFrameworkServices().checkHeap()) reportHeapCheckFailure();
    return true;
}

bool DebugMenuComponent::onForceGarbageCollection(const CommandRequest& command) {
    if (command.checkOnly) return true;
    getFrameworkServices().collectGarbage(1);
    return true;
}

bool DebugMenuComponent::onDumpScriptContext(const CommandRequest& command) {
    if (command.checkOnly) return true;
    getFrameworkServices().dumpScriptContext();
    return true;
}

bool DebugMenuComponent::onDumpMemoryPool(const CommandRequest& command) {
    if (command.checkOnly) return true;
    dumpMemoryPools();
    return true;
}

bool DebugMenuComponent::onDumpMemoryFiles(const CommandRequest& command) {
    if (command.checkOnly) return true;
    dumpMemoryFiles();
    return true;
}

bool DebugMenuComponent::onSaveSettings(const CommandRequest& command) {
    if (command.checkOnly) return true;
    Settings::signalAutoSave();
    return true;
}

void DebugMenuComponent::dumpMemoryPools() {
    debugPrintCString("### Memory Pool Statistics ###\n");
    double total = 0;
    // getPools returns a copy, so the list's lock is not held while the lines are printed.
    for (const MemoryPoolInfo& pool : MemoryPoolList::instance().getPools()) {
        const double bytes = pool.sizeInBytes();
        // A pool without blocks shows 0 percent instead of dividing by zero. The cast keeps the
        // fraction: 25 used of 200 gives 12.5, where integer division would give 0.
        const double percent =
            pool.blockCount == 0 ? 0.0 : static_cast<double>(pool.usedBlocks) / pool.blockCount * 100.0;
        debugPrintCString("# %s : %d x %d = %.2f KBytes [%03.2f %%]\n", pool.name.str(), pool.blockCount,
                          pool.blockSize, bytes / 1024.0, percent);
        total += bytes;
    }
    debugPrintCString("Total %.2f MB allocated\n", total / 1048576.0);
}

void DebugMenuComponent::dumpMemoryFiles() {
    debugPrintCString("=== Memory File System ===\n");
    const FrameworkServices& services = getFrameworkServices();
    const std::vector<MemoryFileEntry> entries = services.listMemoryFiles();
    std::int32_t number = 0;
    // The number is both the index printed, from 000, and the count afterwards: three entries
    // print 000 to 002, then "3 entries".
    for (const MemoryFileEntry& entry : entries) {
        debugPrintCString("%03d: %s %s %.2lf KB\n", number, entry.host.toUTF8().c_str(),
                          entry.path.toUTF8().c_str(), static_cast<double>(entry.size) / 1024.0);
        number++;
    }
    // The usage is asked from the services, not summed from the sizes above, so the two need not
    // agree.
    debugPrintCString("%d entries, %.2lf KB utilized\n", number,
                      static_cast<double>(services.memoryFilesUsage()) / 1024.0);
}

// ---- ScriptErrorReporter --------------------------------------------------------------------------------

namespace {

// Has no mutex because only the main thread may touch it; the accessors below assert that.
bool scriptAlertShowing TZ_GUARDED_BY(theMainThread) = false;

} // namespace

DEFINE_CLASS(ScriptErrorReporter, Component, "ScriptErrorReporter");
CLASS_INITIALIZER(ScriptErrorReporter) =
    ClassDescription::Initializer(ScriptErrorReporter::typeInfo).classNamespace("Zorv").registerClass();

ScriptErrorReporter::ScriptErrorReporter() : Implements(String("ScriptErrorReporter")) {}

ScriptErrorReporter::~ScriptErrorReporter() = default;

Object* ScriptErrorReporter::clone() const { return new ScriptErrorReporter(*this); }

bool ScriptErrorReporter::isAlertShowing() {
    TZ_ASSERT_MAIN_THREAD();
    return scriptAlertShowing;
}

// While the flag is true, reportError raises no alert but still writes its console line. Whoever
// sets it has to set it back.
void ScriptErrorReporter::setAlertShowing(bool state) {
    TZ_ASSERT_MAIN_THREAD();
    scriptAlertShowing = state;
}

String ScriptErrorReporter::formatError(const AlertEvent& error, bool forAlert) {
    const String first(forAlert ? "\n\n" : ": ");
    const String second(forAlert ? "\n" : " ");
    String text("Scripting ");
    if (error.type == AlertEvent::kWarning)
        text.append(String("Warning"));
    else if (error.type == AlertEvent::kError)
        text.append(String("Error"));
    text.append(first).append(String("File: ")).append(error.file).append(second).append(String("Line: "));
    text.appendIntValue(error.line);
    text.append(first).append(error.message);
    return text;
}

void ScriptErrorReporter::reportError(const AlertEvent& error) {
    const FrameworkServices& services = getFrameworkServices();
    // Comes before the thread and flag tests, so reports that raise no alert are still recorded.
    services.console(AlertEvent(formatError(error, false), error.type));

    // Alerts belong to the main thread, and one script alert at a time is enough.
    if (!services.isMainThread()) return;
    TZ_ASSERT_MAIN_THREAD();
    if (scriptAlertShowing) return;
    const bool previous = scriptAlertShowing;
    // Set before runModal, since a script can fail again while the alert is open; that nested
    // report then stops at the test above instead of stacking a second alert.
    scriptAlertShowing = true;
    if (ObjectRef<IAlertBox> alert = AlertBox::create()) {
        const String text = formatError(error, true);
        // Warnings use the error style too; only the text tells them apart.
        alert->initialize(text.getText(), IAlertBox::kError);
        alert->runModal();
    }
    // Also reached when no alert could be created, so the flag does not stay set and block later
    // alerts.
    scriptAlertShowing = previous;
}

} // namespace tz
