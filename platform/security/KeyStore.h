// The key store: named items of numbered secret entries, kept by the desktop's secret store when one
// answers, else in a private file per item.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Stream.h"

#include <cstdint>
#include <string>

namespace tz {

/** Secrets by item name and entry number. Item names are 1 to 64 letters, digits, ".", "-" and "_"; an
    entry holds up to 4096 bytes. Nothing here logs an entry's bytes. */
class IKeyStore {
public:
    static constexpr std::int32_t kMaxEntrySize = 4096;

    /** Writes the entry's bytes into out at its position: kResultOk, else kResultFailed (no such item or
        entry, an unusable store, a bad name). */
    virtual tresult readEntry(const char* item, std::int32_t entry, IStream& out) = 0;
    /** Adds or replaces one entry of the item, keeping its others. An item that is there but cannot be read
        (readable by others, damaged) is left as it is: kResultFailed. */
    virtual tresult writeEntry(const char* item, std::int32_t entry, const void* data, std::int32_t size) = 0;
    virtual tresult removeItem(const char* item) = 0;
    /** "secret-service" or "file": where the items are kept. */
    virtual const char* getBackendName() = 0;

protected:
    ~IKeyStore() = default;
};

/** The process's key store. The desktop secret store serves when a Secret Service answers on the session
    bus; otherwise each item is a file under the settings folder's "keys/" with mode 0600, and a file that
    others can read is refused with a warning. */
IKeyStore& ZorvGetKeyStore();

/** Makes the store keep its items as files in folder (tests point it at a temporary folder); an empty
    text goes back to the choice above. Main thread, while nothing else uses the store. */
void ZorvSetKeyStoreFolder(const std::string& folder);

} // namespace tz
