// Service discovery over UDP datagrams.
#include "platform/trunnel/Discovery.h"
#include "platform/trunnel/TrunnelInternal.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/text/Utf.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <tuple>
#include <utility>

namespace tz {

namespace {

using asio::ip::udp;

constexpr std::size_t kMaxText = 255;
constexpr std::int64_t kExpiryIntervals = 3;
constexpr std::int64_t kDefaultIntervalMs = 1000;
/** Longest interval used: keeps tick sums far from overflow. */
constexpr std::int64_t kMaxIntervalMs = 24ll * 3600 * 1000;
/** Longest sleep towards the next deadline while a test's clock replaces the real one (it moves without
    time passing); with the real clock the thread sleeps until what is due. */
constexpr std::int64_t kReplacedClockLookMs = 10;
/** Source addresses remembered for the query rate limit; queries from further ones wait for the next
    interval. Keyed by address, not port: one machine sending from many ports must not fill the table and
    leave every other machine unanswered. */
constexpr std::size_t kAnsweredSourcesCap = 1024;

std::uint16_t readU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t readU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(readU32(p)) | (static_cast<std::uint64_t>(readU32(p + 4)) << 32);
}

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool isValidText(std::string_view text) {
    return text.size() <= kMaxText && text.find('\0') == std::string_view::npos &&
           textcodec::isValidUtf8(text);
}

bool fieldsFitKind(const DiscoveryDatagram& d) {
    const std::uint32_t tag = static_cast<std::uint32_t>(d.instanceId >> 32);
    const std::uint32_t service = static_cast<std::uint32_t>(d.instanceId);
    switch (d.kind) {
    case DiscoveryKind::announce:
    case DiscoveryKind::withdraw:
        // The instance id names the service: the announcing process's tag and the service's server id.
        return tag != 0 && !d.name.empty() && d.tcpPort != 0 && service != 0 && service <= 0x7FFFFFFFu;
    case DiscoveryKind::query:
        // A query names no service: its instance id is any value (ours carry our tag, to know our own).
        return d.tcpPort == 0 && d.flags == 0 && d.name.empty() && d.category.empty() && d.classId.empty() &&
               d.persistentId.empty() && d.hostName.empty();
    }
    return false;
}

std::string addressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

/** "address:port" or "[v6 address]:port", literal addresses only (nothing is resolved). */
bool parseDestination(std::string_view text, udp::endpoint& out) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 2 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    }
    unsigned port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
        return false;
    asio::error_code ec;
    const auto address = asio::ip::make_address(std::string(host), ec);
    if (ec) return false;
    out = udp::endpoint(address, static_cast<std::uint16_t>(port));
    return true;
}

std::uint32_t randomTag() {
    std::random_device device;
    std::uint32_t tag = 0;
    while (tag == 0)
        tag = device();
    return tag;
}

/** Source address, source port and instance id: only the socket that announced a service can withdraw it. */
using EntryKey = std::tuple<std::string, std::uint16_t, std::uint64_t>;

} // namespace

struct Discovery::Entry {
    DiscoveredService service;
    EntryKey key;
    std::int64_t lastHeard = 0;
};

/** One start-to-stop run: the socket and its timer. Handlers keep it alive. */
struct Discovery::Run {
    explicit Run(asio::io_context& io) : socket(io), timer(io) {}

    /** Where datagrams go: the multicast group leaves by the network or, to reach only this machine's
        processes at a loopback source, by the loopback interface. */
    struct Destination {
        udp::endpoint to;
        bool viaLoopback = false;
    };

    udp::socket socket;
    asio::steady_timer timer;
    std::uint16_t localPort = 0;
    std::vector<Destination> destinations;
    /** Where this process's services are announced and withdrawn: the destinations from which a receiver
        reaches the exports at the datagram's source. */
    std::vector<Destination> serviceDestinations;
    /** The interface multicast leaves by towards the network (unspecified: the system's choice), and the
        one the socket is set to now. */
    asio::ip::address_v4 networkInterface;
    std::optional<asio::ip::address_v4> outboundInterface;
    /** The address exports listen on, which decides whose queries are answered. */
    std::string exportBindAddress;
    std::int64_t interval = kDefaultIntervalMs;
    std::uint32_t entryCap = 0;
    std::int64_t nextAnnounce = 0;
    std::atomic<bool> closed{false};
    std::array<std::uint8_t, kDiscoveryMaxDatagram + 1> buffer{};
    udp::endpoint sender;
    std::map<asio::ip::address, std::int64_t> answered; // source address -> when it was answered
    /** Entries forgotten by stop; kept until the run goes, in case stop came from inside a listener call
        that still holds one. */
    std::vector<std::unique_ptr<Entry>> forgotten;
};

DiscoveryDatagramError parseDiscoveryDatagram(const std::uint8_t* data, std::size_t size,
                                              DiscoveryDatagram& out) {
    if (data == nullptr || size < kDiscoveryMinDatagram) return DiscoveryDatagramError::tooShort;
    if (size > kDiscoveryMaxDatagram) return DiscoveryDatagramError::tooLong;
    if (std::memcmp(data, kDiscoveryMagic, sizeof kDiscoveryMagic) != 0)
        return DiscoveryDatagramError::badMagic;
    if (data[4] != kDiscoveryVersion) return DiscoveryDatagramError::badVersion;
    if (data[5] < 1 || data[5] > 3) return DiscoveryDatagramError::badKind;
    DiscoveryDatagram d;
    d.kind = static_cast<DiscoveryKind>(data[5]);
    d.tcpPort = readU16(data + 6);
    d.instanceId = readU64(data + 8);
    d.flags = readU32(data + 16);
    std::size_t position = kDiscoveryFixedSize;
    for (std::string* text : {&d.name, &d.category, &d.classId, &d.persistentId, &d.hostName}) {
        if (position >= size) return DiscoveryDatagramError::textOverrun;
        const std::size_t length = data[position++];
        if (length > size - position) return DiscoveryDatagramError::textOverrun;
        text->assign(reinterpret_cast<const char*>(data + position), length);
        if (!isValidText(*text)) return DiscoveryDatagramError::badText;
        position += length;
    }
    if (position != size) return DiscoveryDatagramError::trailingBytes;
    if (!fieldsFitKind(d)) return DiscoveryDatagramError::badField;
    out = std::move(d);
    return DiscoveryDatagramError::none;
}

bool encodeDiscoveryDatagram(const DiscoveryDatagram& d, std::vector<std::uint8_t>& out) {
    out.clear();
    const std::string* texts[] = {&d.name, &d.category, &d.classId, &d.persistentId, &d.hostName};
    std::size_t size = kDiscoveryFixedSize;
    for (const std::string* text : texts) {
        if (!isValidText(*text)) return false;
        size += 1 + text->size();
    }
    if (size > kDiscoveryMaxDatagram || !fieldsFitKind(d)) return false;
    out.reserve(size);
    out.insert(out.end(), std::begin(kDiscoveryMagic), std::end(kDiscoveryMagic));
    out.push_back(kDiscoveryVersion);
    out.push_back(static_cast<std::uint8_t>(d.kind));
    putLittleEndian(out, d.tcpPort, 2);
    putLittleEndian(out, d.instanceId, 8);
    putLittleEndian(out, d.flags, 4);
    for (const std::string* text : texts) {
        out.push_back(static_cast<std::uint8_t>(text->size()));
        out.insert(out.end(), text->begin(), text->end());
    }
    return true;
}

bool discoveryReachesExports(std::string_view exportBindAddress, std::string_view destination) {
    asio::error_code ec;
    const auto bound = asio::ip::make_address(std::string(exportBindAddress), ec);
    // An address that is none binds nothing: nothing is exported, nothing can mislead.
    if (ec || !bound.is_loopback()) return true;
    const auto to = asio::ip::make_address(std::string(destination), ec);
    if (ec) return false;
    if (to.is_v6() && to.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, to.to_v6()).is_loopback();
    return to.is_loopback();
}

std::int32_t discoveryServerContext(std::string_view address) {
    asio::error_code ec;
    const auto parsed = asio::ip::make_address(std::string(address), ec);
    if (ec) return 0;
    return trunnel::isThisMachine(parsed) ? 1 : 0;
}

TrunnelServiceRecord DiscoveredService::record() const {
    TrunnelServiceRecord r;
    r.name = name.c_str();
    r.category = category.c_str();
    r.classId = classId.empty() ? nullptr : classId.c_str();
    r.persistentId = persistentId.empty() ? nullptr : persistentId.c_str();
    r.flags = flags;
    return r;
}

void DiscoveredService::fill(TrunnelServerInfo& info) const {
    info.serverContext = serverContext;
    trunnel::copyTextField(info.hostAddress, sizeof info.hostAddress, address);
    trunnel::copyTextField(info.hostName, sizeof info.hostName, hostName);
    info.port = port;
    info.flags = flags;
}

struct Discovery::State final : std::enable_shared_from_this<State>, ITickSourceListener {
    State(asio::io_context& io, IDiscoveryListener& listener, std::function<std::int32_t()> newServerId)
        : io(io), listener(listener), newServerId(std::move(newServerId)), tag(randomTag()) {}

    asio::io_context& io;
    IDiscoveryListener& listener;
    std::function<std::int32_t()> newServerId;
    std::int32_t nextId = 1;
    const std::uint32_t tag;

    mutable Mutex mutex;
    mutable ConditionVariable changed;
    std::shared_ptr<Run> run TZ_GUARDED_BY(mutex);
    std::string failure TZ_GUARDED_BY(mutex); // of the last start
    std::map<std::int32_t, DiscoveryLocalService> locals TZ_GUARDED_BY(mutex);
    // Changed under mutex, and only on the io thread, which may read it without the lock: the analysis
    // cannot say that, so this one is checked by reading only.
    std::map<std::int32_t, std::unique_ptr<Entry>> entries;
    DiscoveryStats stats TZ_GUARDED_BY(mutex);
    // io thread only.
    std::map<EntryKey, std::int32_t> keys;

    std::uint64_t instanceOf(std::int32_t serverId) const {
        return (static_cast<std::uint64_t>(tag) << 32) | static_cast<std::uint32_t>(serverId);
    }

    bool datagramOf(const DiscoveryLocalService& service, DiscoveryKind kind,
                    std::vector<std::uint8_t>& out) const {
        DiscoveryDatagram d;
        d.kind = kind;
        d.tcpPort = service.tcpPort;
        d.instanceId = instanceOf(service.serverId);
        d.flags = service.flags;
        d.name = service.name;
        d.category = service.category;
        d.classId = service.classId;
        d.persistentId = service.persistentId;
        d.hostName = service.hostName;
        return encodeDiscoveryDatagram(d, out);
    }

    template <class Change>
    void count(Change change) {
        {
            MutexLock guard(mutex);
            change(stats);
        }
        changed.notifyAll();
    }

    void sendTo(Run& r, const Run::Destination& to, const std::vector<std::uint8_t>& bytes) {
        asio::error_code ec;
        if (to.to.address().is_multicast() && to.to.address().is_v4()) {
            const auto via = to.viaLoopback ? asio::ip::address_v4::loopback() : r.networkInterface;
            if (r.outboundInterface != via) {
                r.socket.set_option(asio::ip::multicast::outbound_interface(via), ec);
                r.outboundInterface = via;
            }
        }
        r.socket.send_to(asio::buffer(bytes), to.to, 0, ec);
        if (!ec) count([](DiscoveryStats& s) { ++s.sent; });
    }

    /** Queries go to every destination; datagrams about this process's services only where they lead to
        an address the exports listen on. */
    void sendToAll(Run& r, const std::vector<std::uint8_t>& bytes, bool aboutServices = true) {
        for (const Run::Destination& to : aboutServices ? r.serviceDestinations : r.destinations)
            sendTo(r, to, bytes);
    }

    std::vector<std::vector<std::uint8_t>> localDatagrams(DiscoveryKind kind) const {
        MutexLock guard(mutex);
        std::vector<std::vector<std::uint8_t>> all;
        for (const auto& [id, service] : locals) {
            std::vector<std::uint8_t> bytes;
            if (datagramOf(service, kind, bytes)) all.push_back(std::move(bytes));
        }
        return all;
    }

    void announceAll(Run& r) {
        for (const auto& bytes : localDatagrams(DiscoveryKind::announce))
            sendToAll(r, bytes);
    }

    /** Closes the run once; stop's withdraws go out first. */
    void close(Run& r) {
        if (r.closed.exchange(true)) return;
        for (const auto& bytes : localDatagrams(DiscoveryKind::withdraw))
            sendToAll(r, bytes);
        asio::error_code ec;
        r.timer.cancel();
        r.socket.close(ec);
        {
            MutexLock guard(mutex);
            for (auto& [id, entry] : entries)
                r.forgotten.push_back(std::move(entry));
            entries.clear();
        }
        keys.clear();
        r.answered.clear();
        changed.notifyAll();
    }

    void begin(const std::shared_ptr<State>& self, const std::shared_ptr<Run>& r) {
        if (r->closed) return;
        announceAll(*r);
        r->nextAnnounce = ZorvGetSystemTicks() + r->interval;
        receiveNext(self, r);
        scheduleCheck(self, r, r->nextAnnounce);
    }

    static void receiveNext(const std::shared_ptr<State>& self, const std::shared_ptr<Run>& r) {
        r->socket.async_receive_from(asio::buffer(r->buffer), r->sender,
                                     [self, r](const asio::error_code& ec, std::size_t length) {
                                         if (r->closed || ec == asio::error::operation_aborted) return;
                                         if (!ec) self->handleDatagram(*r, length);
                                         // An error on one datagram (a stale ICMP report) is no reason to
                                         // stop listening.
                                         if (!r->closed) receiveNext(self, r);
                                     });
    }

    /** Sleeps until due (system ticks): the next announcement is always among the deadlines, and an
        entry heard meanwhile falls due after it, so nothing that arrives needs an earlier look (answered
        queries are judged by their time when the next one comes). */
    static void scheduleCheck(const std::shared_ptr<State>& self, const std::shared_ptr<Run>& r,
                              std::int64_t due) {
        std::int64_t wait = std::max<std::int64_t>(0, due - ZorvGetSystemTicks());
        if (ZorvTickSourceReplaced()) wait = std::min(wait, kReplacedClockLookMs);
        r->timer.expires_after(std::chrono::milliseconds(wait));
        r->timer.async_wait([self, r](const asio::error_code& ec) {
            if (r->closed || ec == asio::error::operation_aborted) return;
            const std::int64_t next = self->check(*r);
            if (!r->closed) scheduleCheck(self, r, next);
        });
    }

    /** The timer slept towards a deadline of the clock before: it looks again on this one. */
    void tickSourceReplaced() override {
        std::shared_ptr<Run> r;
        {
            MutexLock guard(mutex);
            r = run;
        }
        if (!r) return;
        asio::post(io, [self = shared_from_this(), r] {
            if (!r->closed) scheduleCheck(self, r, ZorvGetSystemTicks());
        });
    }

    /** Announces, forgets and lets go of what is due; answers the next deadline. */
    std::int64_t check(Run& r) {
        const std::int64_t now = ZorvGetSystemTicks();
        if (now >= r.nextAnnounce) {
            announceAll(r);
            r.nextAnnounce = now + r.interval;
        }
        const std::int64_t next = expire(r, now, r.nextAnnounce);
        std::erase_if(r.answered, [&](const auto& item) { return now - item.second >= r.interval; });
        count([](DiscoveryStats& s) { ++s.timerPasses; });
        return next;
    }

    /** Forgets the entries unheard past their time that the listener does not hold; answers the earliest
        time one still heard falls due, or limit. A held one is asked again at the next pass: the next
        announcement is at most an interval away. */
    std::int64_t expire(Run& r, std::int64_t now, std::int64_t limit) {
        std::int64_t next = limit;
        std::vector<std::int32_t> expired;
        for (const auto& [id, entry] : entries) {
            const std::int64_t due = entry->lastHeard + kExpiryIntervals * r.interval;
            if (now < due)
                next = std::min(next, due);
            else if (!listener.holdsService(entry->service))
                expired.push_back(id);
        }
        for (const std::int32_t id : expired) {
            if (r.closed) return next;
            removeEntry(id);
        }
        return next;
    }

    void handleDatagram(Run& r, std::size_t length) {
        DiscoveryDatagram d;
        const DiscoveryDatagramError error = parseDiscoveryDatagram(r.buffer.data(), length, d);
        const bool own =
            error == DiscoveryDatagramError::none && static_cast<std::uint32_t>(d.instanceId >> 32) == tag;
        if (error == DiscoveryDatagramError::none && !own) {
            const std::int64_t now = ZorvGetSystemTicks();
            switch (d.kind) {
            case DiscoveryKind::announce:
                onAnnounce(r, d, now);
                break;
            case DiscoveryKind::withdraw:
                onWithdraw(r, d);
                break;
            case DiscoveryKind::query:
                onQuery(r, now);
                break;
            }
        }
        // Counted once handled, so whoever sees the count sees what the datagram did.
        count([&](DiscoveryStats& s) {
            ++s.received;
            if (error != DiscoveryDatagramError::none) ++s.invalid;
            if (own) ++s.own;
        });
    }

    void onAnnounce(Run& r, DiscoveryDatagram& d, std::int64_t now) {
        const std::string address = addressText(r.sender.address());
        EntryKey key{address, r.sender.port(), d.instanceId};
        if (const auto found = keys.find(key); found != keys.end()) {
            Entry& entry = *entries.at(found->second);
            DiscoveredService& s = entry.service;
            if (s.name == d.name && s.category == d.category && s.classId == d.classId &&
                s.persistentId == d.persistentId && s.port == d.tcpPort) {
                entry.lastHeard = now;
                if (s.hostName == d.hostName && s.flags == d.flags) return;
                {
                    MutexLock guard(mutex);
                    s.hostName = std::move(d.hostName);
                    s.flags = d.flags;
                }
                listener.serviceChanged(s);
                return;
            }
            // Its identity changed: the old record's texts must not change under a holder, so it goes.
            removeEntry(found->second);
            if (r.closed) return;
        }
        {
            MutexLock guard(mutex);
            if (entries.size() >= r.entryCap) {
                ++stats.overCap;
                return;
            }
        }
        const std::int32_t id = newServerId ? newServerId() : nextId++;
        if (id == 0) {
            // The id source ran out (and said so once): no room, as with a full list.
            count([](DiscoveryStats& s) { ++s.overCap; });
            return;
        }
        auto entry = std::make_unique<Entry>();
        entry->lastHeard = now;
        DiscoveredService& s = entry->service;
        s.serverId = id;
        s.serverContext = trunnel::isThisMachine(r.sender.address()) ? 1 : 0;
        s.address = address;
        s.port = d.tcpPort;
        s.instanceId = d.instanceId;
        s.remoteServerId = static_cast<std::int32_t>(static_cast<std::uint32_t>(d.instanceId));
        s.name = std::move(d.name);
        s.category = std::move(d.category);
        s.classId = std::move(d.classId);
        s.persistentId = std::move(d.persistentId);
        s.hostName = std::move(d.hostName);
        s.flags = d.flags;
        entry->key = key;
        bool usable = false;
        {
            MutexLock guard(mutex);
            usable = id > 0 && entries.count(id) == 0;
            if (usable) entries.emplace(id, std::move(entry));
        }
        if (!usable) {
            UCReportMessage(0, "Discovery: the id source gave an unusable id %d", id);
            return;
        }
        keys.emplace(std::move(key), id);
        listener.serviceAvailable(entries.at(id)->service);
    }

    void onWithdraw(const Run& r, const DiscoveryDatagram& d) {
        // Only the source that announced a service can withdraw it.
        const auto found =
            keys.find(EntryKey{addressText(r.sender.address()), r.sender.port(), d.instanceId});
        if (found != keys.end()) removeEntry(found->second);
    }

    void onQuery(Run& r, std::int64_t now) {
        {
            MutexLock guard(mutex);
            if (locals.empty()) return;
        }
        if (!discoveryReachesExports(r.exportBindAddress, addressText(r.sender.address()))) return;
        auto found = r.answered.find(r.sender.address());
        if (found == r.answered.end() && r.answered.size() >= kAnsweredSourcesCap) {
            // The timer lets go of answered sources only at its next deadline.
            std::erase_if(r.answered, [&](const auto& item) { return now - item.second >= r.interval; });
            found = r.answered.end();
        }
        if ((found != r.answered.end() && now - found->second < r.interval) ||
            (found == r.answered.end() && r.answered.size() >= kAnsweredSourcesCap)) {
            count([](DiscoveryStats& s) { ++s.queriesRefused; });
            return;
        }
        r.answered[r.sender.address()] = now;
        count([](DiscoveryStats& s) { ++s.queriesAnswered; });
        const Run::Destination to{r.sender};
        for (const auto& bytes : localDatagrams(DiscoveryKind::announce))
            sendTo(r, to, bytes);
    }

    /** Takes the entry out of the list, then reports it gone. */
    void removeEntry(std::int32_t id) {
        std::unique_ptr<Entry> entry;
        {
            MutexLock guard(mutex);
            auto node = entries.extract(id);
            if (node.empty()) return;
            entry = std::move(node.mapped());
        }
        keys.erase(entry->key);
        listener.serviceUnavailable(entry->service);
    }
};

Discovery::Discovery(asio::io_context& io, IDiscoveryListener& listener,
                     std::function<std::int32_t()> newServerId)
    : state(std::make_shared<State>(io, listener, std::move(newServerId))) {
    ZorvAddTickSourceListener(state.get());
}

Discovery::~Discovery() {
    ZorvRemoveTickSourceListener(state.get());
    stop();
}

bool Discovery::start(const TransportOptions& options, std::string_view bindAddress) {
    // Lines wait until the lock is given back: a report function may call in here again.
    struct Lines {
        std::vector<std::string> texts;
        ~Lines() {
            for (const std::string& text : texts)
                UCReportMessage(0, "Discovery: %s", text.c_str());
        }
    } lines;
    MutexLock guard(state->mutex);
    if (state->run) {
        lines.texts.push_back("already running");
        return false;
    }
    asio::error_code ec;
    const std::string bindText(bindAddress);
    const auto address = asio::ip::make_address(bindText, ec);
    if (ec) {
        lines.texts.push_back("bad bind address \"" + bindText + "\"");
        state->failure = "the discovery address \"" + bindText + "\" is not an IP address";
        return false;
    }
    auto run = std::make_shared<Run>(state->io);
    const udp::endpoint local(address, options.discoveryPort);
    run->socket.open(local.protocol(), ec);
    if (!ec) {
        // Several processes on one machine share the discovery port for multicast and broadcast.
        run->socket.set_option(udp::socket::reuse_address(true), ec);
        run->socket.bind(local, ec);
    }
    if (!ec) run->socket.non_blocking(true, ec);
    if (!ec) run->localPort = run->socket.local_endpoint(ec).port();
    if (ec) {
        const std::string port = std::to_string(options.discoveryPort);
        lines.texts.push_back("cannot open " + bindText + " port " + port + ": " + ec.message());
        state->failure = ec == asio::error::address_in_use
                             ? "UDP port " + port + " is in use"
                             : "UDP port " + port + " cannot be opened (" + ec.message() + ")";
        return false;
    }
    state->failure.clear();
    run->interval = options.announceIntervalMs > 0 ? std::min(options.announceIntervalMs, kMaxIntervalMs)
                                                   : kDefaultIntervalMs;
    run->entryCap = options.discoveryEntryCap;

    const bool v4 = address.is_v4();
    if (!options.multicastGroup.empty()) {
        const auto group = asio::ip::make_address(options.multicastGroup, ec);
        if (ec || !group.is_multicast() || group.is_v4() != v4 || options.discoveryPort == 0) {
            lines.texts.push_back("multicast group \"" + options.multicastGroup + "\" not used");
        } else {
            // Joined on the network and on the loopback interface: several processes on this machine share
            // the port, and a unicast datagram to it reaches only one of them, while every member gets what
            // goes to the group.
            asio::error_code network;
            run->socket.set_option(asio::ip::multicast::join_group(group), network);
            asio::error_code loopback;
            if (v4)
                run->socket.set_option(
                    asio::ip::multicast::join_group(group.to_v4(), asio::ip::address_v4::loopback()),
                    loopback);
            if (network && (loopback || !v4))
                lines.texts.push_back("cannot join " + options.multicastGroup + ": " + network.message());
            run->socket.set_option(asio::ip::multicast::enable_loopback(true), ec);
            // One hop: announcements stay on the local network.
            run->socket.set_option(asio::ip::multicast::hops(1), ec);
            // Announcements leave from the address the exports listen on, when that is one interface's.
            const auto exportAddress = asio::ip::make_address(options.bindAddress, ec);
            if (!ec && exportAddress.is_v4() && v4 && !exportAddress.is_unspecified() &&
                !exportAddress.is_loopback())
                run->networkInterface = exportAddress.to_v4();
            run->destinations.push_back({udp::endpoint(group, options.discoveryPort)});
            // Exports on a loopback address are reached from this machine only: there the group's
            // datagrams come from a loopback source by the loopback interface.
            if (v4 && !loopback && !discoveryReachesExports(options.bindAddress, group.to_string()))
                run->serviceDestinations.push_back({udp::endpoint(group, options.discoveryPort), true});
        }
    }
    if (options.broadcast) {
        if (!v4 || options.discoveryPort == 0) {
            lines.texts.push_back("broadcast not used");
        } else {
            run->socket.set_option(asio::socket_base::broadcast(true), ec);
            run->destinations.push_back(
                {udp::endpoint(asio::ip::address_v4::broadcast(), options.discoveryPort)});
        }
    }
    for (const std::string& text : options.unicastDestinations) {
        udp::endpoint to;
        if (!parseDestination(text, to) || to.address().is_v4() != v4) {
            lines.texts.push_back("destination \"" + text + "\" not used");
            continue;
        }
        run->destinations.push_back({to});
    }

    run->exportBindAddress = options.bindAddress;
    bool unreached = false;
    for (const Run::Destination& to : run->destinations) {
        if (discoveryReachesExports(options.bindAddress, addressText(to.to.address())))
            run->serviceDestinations.push_back(to);
        else if (!to.to.address().is_multicast())
            unreached = true;
    }
    if (options.exportServers && unreached)
        lines.texts.push_back("exports listen on " + options.bindAddress +
                              ": services are announced to this machine only");
    else if (options.exportServers && !run->destinations.empty() && run->serviceDestinations.empty())
        lines.texts.push_back("no destination reaches exports on " + options.bindAddress +
                              ": services are not announced (a loopback destination \"127.0.0.1:PORT\" "
                              "would be)");

    state->run = run;
    asio::post(state->io, [self = state, run] { self->begin(self, run); });
    return true;
}

void Discovery::stop() {
    std::shared_ptr<Run> run;
    {
        MutexLock guard(state->mutex);
        run = std::move(state->run);
    }
    if (!run) return;
    if (state->io.get_executor().running_in_this_thread() || state->io.stopped()) {
        state->close(*run);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto closed = done->get_future();
    asio::post(state->io, [self = state, run, done] {
        self->close(*run);
        done->set_value();
    });
    // A safety net for an io_context stopped while we wait: then nothing else runs on it.
    while (closed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (state->io.stopped()) {
            state->close(*run);
            break;
        }
    }
}

void Discovery::clear() {
    stop();
    MutexLock guard(state->mutex);
    state->locals.clear();
    state->failure.clear();
}

bool Discovery::isRunning() const {
    MutexLock guard(state->mutex);
    return state->run != nullptr;
}

std::string Discovery::failure() const {
    MutexLock guard(state->mutex);
    return state->failure;
}

std::uint16_t Discovery::localPort() const {
    MutexLock guard(state->mutex);
    return state->run ? state->run->localPort : 0;
}

bool Discovery::announce(const DiscoveryLocalService& service) {
    std::vector<std::uint8_t> bytes;
    if (service.serverId <= 0 || !state->datagramOf(service, DiscoveryKind::announce, bytes)) return false;
    std::shared_ptr<Run> run;
    {
        MutexLock guard(state->mutex);
        state->locals[service.serverId] = service;
        run = state->run;
    }
    if (run)
        asio::post(state->io, [self = state, run, bytes = std::move(bytes)] {
            if (!run->closed) self->sendToAll(*run, bytes);
        });
    return true;
}

void Discovery::withdraw(std::int32_t serverId) {
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<Run> run;
    {
        MutexLock guard(state->mutex);
        const auto found = state->locals.find(serverId);
        if (found == state->locals.end()) return;
        state->datagramOf(found->second, DiscoveryKind::withdraw, bytes);
        state->locals.erase(found);
        run = state->run;
    }
    if (run && !bytes.empty())
        asio::post(state->io, [self = state, run, bytes = std::move(bytes)] {
            if (!run->closed) self->sendToAll(*run, bytes);
        });
}

void Discovery::rescan() {
    std::shared_ptr<Run> run;
    {
        MutexLock guard(state->mutex);
        run = state->run;
    }
    if (!run) return;
    DiscoveryDatagram query;
    query.kind = DiscoveryKind::query;
    query.instanceId = state->instanceOf(0);
    std::vector<std::uint8_t> bytes;
    encodeDiscoveryDatagram(query, bytes);
    asio::post(state->io, [self = state, run, bytes = std::move(bytes)] {
        if (!run->closed) self->sendToAll(*run, bytes, false);
    });
}

void Discovery::holdsChanged() {
    std::shared_ptr<Run> run;
    {
        MutexLock guard(state->mutex);
        run = state->run;
    }
    if (!run) return;
    asio::post(state->io, [self = state, run] {
        if (!run->closed) self->expire(*run, ZorvGetSystemTicks(), 0);
    });
}

bool Discovery::find(std::int32_t serverId, DiscoveryPeer& peer) const {
    MutexLock guard(state->mutex);
    const auto found = state->entries.find(serverId);
    if (found == state->entries.end()) return false;
    const DiscoveredService& s = found->second->service;
    peer = DiscoveryPeer{s.address, s.port, s.serverContext, s.instanceId, s.remoteServerId};
    return true;
}

bool Discovery::serverInfo(std::int32_t serverId, TrunnelServerInfo& info) const {
    MutexLock guard(state->mutex);
    const auto found = state->entries.find(serverId);
    if (found == state->entries.end()) return false;
    found->second->service.fill(info);
    return true;
}

std::size_t Discovery::entryCount() const {
    MutexLock guard(state->mutex);
    return state->entries.size();
}

DiscoveryStats Discovery::stats() const {
    MutexLock guard(state->mutex);
    return state->stats;
}

bool Discovery::waitFor(const std::function<bool(const DiscoveryStats&)>& done,
                        std::chrono::milliseconds bound) const {
    MutexLock guard(state->mutex);
    return state->changed.waitFor(guard, bound,
                                  [&]() TZ_REQUIRES(state->mutex) { return done(state->stats); });
}

} // namespace tz
