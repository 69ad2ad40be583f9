// Peer addresses whose links read nothing for a while.
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace tz::trunnel {

/** Addresses whose links leave what they receive in their sockets until a time (system ticks): a peer that
    took more than its share of the main thread waits there, where TCP's own flow control pushes back on it,
    rather than being read and dropped there packet by packet. Any thread. */
class ReadHolds {
public:
    /** The links of address read nothing for the next ms; a hold that ends later stands. */
    void hold(const std::string& address, std::int64_t ms) TZ_EXCLUDES(mutex);
    /** When the hold of address ends (system ticks), or 0 when its links read now. Without a hold anywhere
        it takes no lock and reads no clock. */
    std::int64_t heldUntil(const std::string& address) TZ_EXCLUDES(mutex);
    void clear() TZ_EXCLUDES(mutex);

private:
    /** Holds past which those that ended are forgotten as another comes (a link forgets its own once it
        finds it ended). */
    static constexpr std::size_t kEndedKept = 64;

    Mutex mutex;
    std::map<std::string, std::int64_t> holds TZ_GUARDED_BY(mutex);
    std::atomic<std::size_t> count{0}; // holds.size(), read without the lock
};

} // namespace tz::trunnel
