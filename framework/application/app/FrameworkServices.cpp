/*
 * Supplies the process-wide record of replaceable services and its built-in defaults. makeDefaults
 * fills a fresh record with small lambdas, getFrameworkServices builds the shared one from it on
 * first use, and resetFrameworkServices overwrites that one. Console and logger events pass
 * through toRecord, which turns their texts into UTF-8.
 */
#include "framework/application/app/FrameworkServices.h"

#include "foundation/objects/core/Debug.h"
#include "framework/application/gui/GuiServices.h"
#include "platform/system/core/Logger.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Memory.h"

#include <cstdlib>
#include <cstring>

namespace tz {

namespace {

/** The platform's form of an event, field by field. */
AlertRecord toRecord(const AlertEvent& event) {
    AlertRecord record;
    record.type = event.type;
    record.level = event.level;
    record.message = event.message.toUTF8();
    record.code = event.value;
    record.time = event.time;
    record.module = event.module.toUTF8();
    record.file = event.file.toUTF8();
    record.line = event.line;
    return record;
}

FrameworkServices makeDefaults() {
    FrameworkServices services;
    services.collectGarbage = [](std::int32_t) {};
    services.getScriptGlobal = [](const char* name) -> IScriptable* {
        // A null name is compared as "", because strcmp must not be given a null pointer; the
        // answer is then null.
        return std::strcmp(name ? name : "", "GUI") == 0
                   ? static_cast<IScriptable*>(&GuiScriptObject::instance())
                   : nullptr;
    };
    services.dumpScriptContext = [] { debugPrintCString("No script context to dump\n"); };
    services.console = [](const AlertEvent& event) { ZorvGetConsole().reportEvent(toRecord(event)); };
    services.logger = [](const AlertEvent& event) { ZorvGetLogger().reportEvent(toRecord(event)); };
    services.checkHeap = [] { return core_check_heap() != 0; };
    services.listMemoryFiles = [] { return std::vector<MemoryFileEntry>(); };
    services.memoryFilesUsage = [] { return std::int64_t(0); };
    // _Exit runs no static destructors and no atexit handlers.
    services.debugExit = [](std::int32_t code) { std::_Exit(code); };
    services.isMainThread = [] { return ZorvIsMainThread(); };
    services.openDocument = [](const Url&) { return false; };
    return services;
}

} // namespace

FrameworkServices& getFrameworkServices() {
    static FrameworkServices services = makeDefaults();
    return services;
}

void resetFrameworkServices() {
    TZ_ASSERT_MAIN_THREAD();
    // Assigns into the existing record, so references handed out earlier stay valid and see the
    // defaults again.
    getFrameworkServices() = makeDefaults();
}

} // namespace tz
