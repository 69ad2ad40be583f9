// The services of the framework's libraries that the application, its debug menu and the script error
// reporter call (script engine, logger and console, heap check, memory files, debug exit, document handler),
// gathered in one replaceable record.
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/String.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tz {

class IScriptable;
class Url;

/** One entry of the in-memory file system. */
struct MemoryFileEntry {
    String host;
    String path;
    std::int64_t size = 0; // bytes
};

/** Each member may be replaced (tests); resetFrameworkServices brings back the defaults. Main thread only,
    except console and isMainThread, which any thread may call. */
struct FrameworkServices {
    /** The script engine's garbage collection; no engine is built in: nothing. */
    std::function<void(std::int32_t mode)> collectGarbage;
    /** The scripting host's global object of the name (not retained), or null: "GUI" is the GUI's
        script object (GuiScriptObject). */
    std::function<IScriptable*(const char* name)> getScriptGlobal;
    /** The script engine's context dump; without an engine a debug note. */
    std::function<void()> dumpScriptContext;
    /** The system library's console. */
    std::function<void(const AlertEvent& event)> console;
    /** The system library's logger. */
    std::function<void(const AlertEvent& event)> logger;
    /** The allocator's heap check; true when the heap is intact. */
    std::function<bool()> checkHeap;
    /** The entries of the in-memory file system and the bytes it uses; none here. */
    std::function<std::vector<MemoryFileEntry>()> listMemoryFiles;
    std::function<std::int64_t()> memoryFilesUsage;
    /** Ends the process at once with the code. */
    std::function<void(std::int32_t code)> debugExit;
    /** Whether the caller runs on the main thread (the thread of static start-up). */
    std::function<bool()> isMainThread;
    /** Opens a document the checks let through; without a handler nothing is opened (false). */
    std::function<bool(const Url& location)> openDocument;
};

/** The process-wide record, with the defaults on first use. */
FrameworkServices& getFrameworkServices();
/** Puts the defaults back. */
void resetFrameworkServices();

} // namespace tz
