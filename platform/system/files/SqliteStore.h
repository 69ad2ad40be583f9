// The SQLite data-store engine: records of registered classes kept in an SQLite database, offered to the
// plug-in manager as the class IRecordStore::cid.
#pragma once

#include "platform/system/files/RecordStore.h"

namespace tz {

/** Registers the engine's factory with the plug-in manager; the platform does so at start-up (code that
    replaced the factory calls it to put the engine back). Answers false when a factory is registered
    already. */
bool ZorvRegisterSqliteStore();

} // namespace tz
