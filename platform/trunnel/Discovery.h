// Service discovery over UDP datagrams: announces this process's services and tracks other processes'.
#pragma once

#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace asio {
class io_context;
}

namespace tz {

// ---- The datagram ----
//
// Little-endian, at most 1024 bytes, nothing after the last text:
//   0  4  magic "TZDG" (0x54 0x5A 0x44 0x47)
//   4  1  version, 1
//   5  1  kind: 1 announce, 2 withdraw, 3 query
//   6  2  TCP port of the announcing process
//   8  8  instance id: in an announce or withdraw, high 32 bits the announcing Discovery's random tag
//         (never 0) and low 32 bits the service's server id in that process (1 to 0x7FFFFFFF); in a query
//         any value (ours carry our tag and 0)
//  16  4  flags (the service record's)
//  20     five texts, each a uint8 length and that many bytes of UTF-8 without NUL: announced name,
//         category, class id text, persistent id, host name
// An announce or withdraw has a non-empty name, a non-zero port and a positive service id; a query has
// port 0, flags 0 and five empty texts.

inline constexpr std::uint8_t kDiscoveryMagic[4] = {0x54, 0x5A, 0x44, 0x47};
inline constexpr std::uint8_t kDiscoveryVersion = 1;
inline constexpr std::size_t kDiscoveryMaxDatagram = 1024;
inline constexpr std::size_t kDiscoveryFixedSize = 20;
/** The smallest datagram: the fixed part and five empty texts. */
inline constexpr std::size_t kDiscoveryMinDatagram = kDiscoveryFixedSize + 5;

enum class DiscoveryKind : std::uint8_t { announce = 1, withdraw = 2, query = 3 };

/** The fields of one datagram. */
struct DiscoveryDatagram {
    DiscoveryKind kind = DiscoveryKind::announce;
    std::uint16_t tcpPort = 0;
    std::uint64_t instanceId = 0;
    std::uint32_t flags = 0;
    std::string name;
    std::string category;
    std::string classId;
    std::string persistentId;
    std::string hostName;
};

/** Why a datagram was refused. */
enum class DiscoveryDatagramError {
    none,
    tooShort, ///< below the smallest datagram
    tooLong,  ///< above 1024 bytes
    badMagic,
    badVersion,
    badKind,
    textOverrun,   ///< a text length runs past the end
    trailingBytes, ///< bytes after the last text
    badText,       ///< a text is not UTF-8 or holds a NUL
    badField,      ///< fields that do not fit the kind (see above)
};

/** Parses one datagram strictly; out is filled only when the answer is none. */
DiscoveryDatagramError parseDiscoveryDatagram(const std::uint8_t* data, std::size_t size,
                                              DiscoveryDatagram& out);
/** The datagram's bytes; false (out empty) when a text is over 255 bytes, not UTF-8 or holds a NUL, the
    whole is over 1024 bytes, or the fields do not fit the kind. */
bool encodeDiscoveryDatagram(const DiscoveryDatagram& datagram, std::vector<std::uint8_t>& out);

// ---- Services ----

/** A service of this process to announce. */
struct DiscoveryLocalService {
    std::int32_t serverId = 0; ///< positive; the key of announce and withdraw
    std::string name;          ///< the name, or name "/" version
    std::string category;
    std::string classId;
    std::string persistentId;
    std::string hostName;
    std::uint32_t flags = 0;
    std::uint16_t tcpPort = 0; ///< where the process accepts links
};

/** A service heard from another process. Reported by reference: valid during the listener call. */
struct DiscoveredService {
    std::int32_t serverId = 0;      ///< the local id it got from the id source
    std::int32_t serverContext = 0; ///< 0 another machine, 1 this machine (the source is a local address)
    std::string address;            ///< source address of its datagrams: the address to connect to
    std::uint16_t port = 0;         ///< announced TCP port
    std::uint64_t instanceId = 0;
    std::int32_t remoteServerId = 0; ///< its server id in the announcing process
    std::string name;
    std::string category;
    std::string classId;
    std::string persistentId;
    std::string hostName;
    std::uint32_t flags = 0;

    /** The 48-byte record; its texts point into this object (class and persistent id null when empty). */
    TrunnelServiceRecord record() const;
    /** The server-information record: context, address, host name (cut to the field without splitting a
        character), port and flags. */
    void fill(TrunnelServerInfo& info) const;
};

/** Where to reach a discovered service. */
struct DiscoveryPeer {
    std::string address;
    std::uint16_t port = 0;
    std::int32_t serverContext = 0;
    std::uint64_t instanceId = 0;
    std::int32_t remoteServerId = 0;
};

/** Receives discovery reports, on the io_context's thread. */
class IDiscoveryListener {
public:
    virtual void serviceAvailable(const DiscoveredService& service) = 0;
    /** The service is already out of the list (find and serverInfo no longer know it). */
    virtual void serviceUnavailable(const DiscoveredService& service) = 0;
    /** Its host name or flags changed. */
    virtual void serviceChanged(const DiscoveredService& service) = 0;
    /** Whether this process holds a live link to the service, which shows that it lives whatever became of
        its announcements (datagrams that nobody acknowledges, several lost in a row): unheard past its
        time, it stays while this answers true. Asked on the io_context's thread. */
    virtual bool holdsService(const DiscoveredService&) { return false; }

protected:
    virtual ~IDiscoveryListener() = default;
};

/** Counters, for diagnostics and tests. */
struct DiscoveryStats {
    std::uint64_t received = 0; ///< datagrams read from the socket, counted once handled
    std::uint64_t invalid = 0;  ///< refused by the parser
    std::uint64_t own = 0;      ///< this object's own, ignored
    std::uint64_t overCap = 0;  ///< announcements of new services ignored: the list was full or ids ran out
    std::uint64_t queriesAnswered = 0; ///< queries answered
    std::uint64_t queriesRefused = 0;  ///< queries from a source already answered in this interval
    std::uint64_t sent = 0;            ///< datagrams sent
    std::uint64_t timerPasses = 0;     ///< passes of the timer that judges announcing and expiry
};

/** Whether datagrams about this process's services may go to destination (or a query from it be
    answered): a receiver connects to their source address, so while the exports listen on a loopback
    address only loopback destinations qualify; any destination does otherwise. */
bool discoveryReachesExports(std::string_view exportBindAddress, std::string_view destination);

/** serverContext of a service whose datagrams come from address: 1 for a loopback address or one of this
    machine's own, else 0 (another machine). 0 for a text that is no address. */
std::int32_t discoveryServerContext(std::string_view address);

/** Discovery on a UDP socket, run by an io_context that another thread runs (the transport thread).
    Announcements go out every interval to the configured destinations (multicast group, broadcast,
    unicast list) and at once when a service is announced. A remote service unheard for three intervals
    that the listener does not hold (IDiscoveryListener::holdsService), or withdrawn, is unavailable; a
    changed host name or flags is a change; a changed name, category, class id, persistent id or port
    replaces the entry (unavailable, then available). Entries are keyed by source address, source port and
    instance id, so only the socket that announced a service can withdraw it. Datagrams only change the
    list; nothing connects. Queries are answered to their source with one announcement of each service, at
    most once per interval per source. Times are judged on the system ticks, re-checked on a short timer.
    Operations may be called from any thread; listener calls come only from the io_context's thread, which
    must be a single thread. */
class Discovery {
public:
    /** newServerId gives the local id of each new entry (called on the io_context's thread; ids must be
        positive; 0 means none is left, and the service is ignored). Without one, ids count from 1. */
    Discovery(asio::io_context& io, IDiscoveryListener& listener,
              std::function<std::int32_t()> newServerId = {});
    /** Stops (see stop). */
    ~Discovery();

    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    /** Opens the socket on bindAddress and options' discovery port (0: ephemeral), joins the multicast
        group when one is set (a failure there is reported and skipped, as are unusable destinations), and
        starts announcing. The interval is at most a day; 0 or less means 1000 ms. False, with a report
        line, when the socket cannot be opened or it runs already. */
    bool start(const TransportOptions& options, std::string_view bindAddress = "0.0.0.0");
    /** Sends a withdraw for each local service, closes the socket and forgets every entry without reports.
        Returns once no listener call is running (unless called from one), so the listener may go. The
        io_context must be running, or stopped for good, and the caller must not hold a lock that a listener
        call takes. */
    void stop();
    /** Stops (see stop) and forgets the local services and why the last start failed, as a new object
        would: for an owner that keeps one Discovery for good. */
    void clear();
    bool isRunning() const;
    /** Why the last start failed, in words for a user ("UDP port 49300 is in use"); empty
        when it succeeded or none was tried. */
    std::string failure() const;
    /** The bound UDP port (0 when not running). */
    std::uint16_t localPort() const;

    /** Adds or replaces (by serverId) a local service and announces it at once; false when its datagram
        cannot be made (see encodeDiscoveryDatagram) or serverId is not positive. Kept across stop/start. */
    bool announce(const DiscoveryLocalService& service);
    /** Removes a local service and sends its withdraw. */
    void withdraw(std::int32_t serverId);
    /** Sends a query to the destinations. */
    void rescan();
    /** A hold of the listener may have ended: a service unheard past its time that it no longer holds is
        unavailable now, not at the next pass. Any thread. */
    void holdsChanged();

    /** Where a discovered service is reached; false for an unknown id. Any thread. */
    bool find(std::int32_t serverId, DiscoveryPeer& peer) const;
    /** Fills info for a discovered service; false (info untouched) for an unknown id. Any thread. */
    bool serverInfo(std::int32_t serverId, TrunnelServerInfo& info) const;
    /** Discovered services now in the list. */
    std::size_t entryCount() const;
    DiscoveryStats stats() const;
    /** Blocks until done(stats) holds after a datagram or a timer pass, or bound passes; answers done's last
        answer. A safety net for waiting on the transport thread, not a clock. */
    bool waitFor(const std::function<bool(const DiscoveryStats&)>& done,
                 std::chrono::milliseconds bound) const;

private:
    // Members, not types of the source file's own, since State holds them.
    struct Entry;
    struct Run;
    struct State;
    std::shared_ptr<State> state;
};

} // namespace tz
