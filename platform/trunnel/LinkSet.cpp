#include "platform/trunnel/LinkSet.h"

#include "platform/system/core/SystemTicks.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/ReportDispatcher.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TransportThread.h"

#include <asio.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <tuple>

namespace tz::trunnel {

namespace {
/** How soon the transport thread looks again whether the main thread still waits, while it turns its loop
    or is between two waits: a link it no longer waits for is read by the transport thread after this. */
constexpr std::int64_t kMainWaitLookMs = 10;
/** A client subscribes as soon as it has connected: an accepted link open this long without a subscription
    gives way to a newcomer at the cap, whatever its address holds. */
constexpr std::int64_t kSubscribeGraceMs = 1000;
/** How long an address whose link gave way so pushes out no link at the cap: the links given way to
    would otherwise connect again and push out the next, until every link is too young to give way. */
constexpr std::int64_t kPassedOverMs = 10000;
/** How often a full set looks for links whose peers closed before they subscribed. */
constexpr std::int64_t kClosedLookMs = 5;
/** Addresses remembered so at most; past it the lapsed ones go, then all. */
constexpr std::size_t kPassedOverCap = 1024;
} // namespace

struct LinkSet::Acceptor {
    explicit Acceptor(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::acceptor socket;
};

LinkSet::LinkSet(TransportThread& thread, ReportDispatcher& reports, ILinkOwner& owner,
                 std::function<void(const std::shared_ptr<TcpLink>&)> admitted)
    : thread(thread), reports(reports), owner(owner), admitted(std::move(admitted)) {}

LinkSet::~LinkSet() = default;

void LinkSet::setOptions(const TransportOptions& newOptions) {
    MutexLock lock(mutex);
    options = newOptions;
}

TransportOptions LinkSet::currentOptions() {
    MutexLock lock(mutex);
    return options;
}

std::shared_ptr<TcpLink> LinkSet::makeLink() {
    std::shared_ptr<TcpLink> link;
    {
        MutexLock lock(mutex);
        link = std::make_shared<TcpLink>(thread.context(), options, owner, allQueued);
        links[link.get()] = {link, false, 0, {}, 0};
        linksChanged();
    }
    // Its deadlines join the transport thread's.
    thread.passSoon();
    return link;
}

void LinkSet::forget(const TcpLink& link) {
    MutexLock lock(mutex);
    if (links.erase(&link)) linksChanged();
}

bool LinkSet::closed(const TcpLink& link) {
    MutexLock lock(mutex);
    if (const auto entry = links.find(&link); entry != links.end()) {
        if (entry->second.accepted) uncountAcceptedLocked(entry->second.address);
        links.erase(entry);
        linksChanged();
    }
    return quietClose;
}

void LinkSet::openAcceptor() {
    TransportOptions wanted;
    {
        MutexLock lock(mutex);
        if (acceptor) return;
        wanted = options;
    }
    if (!thread.ensureRunning()) return;
    asio::error_code error;
    const auto address = asio::ip::make_address(wanted.bindAddress, error);
    if (error) {
        UCReportMessage(0, "no export: bind address '%s' is not an address", wanted.bindAddress.c_str());
        return;
    }
    auto made = std::make_shared<Acceptor>(thread.context());
    const asio::ip::tcp::endpoint endpoint(address, wanted.tcpPort);
    made->socket.open(endpoint.protocol(), error);
    if (!error) made->socket.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) made->socket.bind(endpoint, error);
    if (!error) made->socket.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        UCReportMessage(0, "no export: cannot listen on %s:%u: %s", wanted.bindAddress.c_str(),
                        wanted.tcpPort, error.message().c_str());
        return;
    }
    const std::uint16_t port = made->socket.local_endpoint(error).port();
    {
        MutexLock lock(mutex);
        if (acceptor) return;
        acceptor = made;
        acceptorPort = port;
    }
    thread.post([this, made] { acceptNext(made); });
}

std::uint16_t LinkSet::exportPort() {
    MutexLock lock(mutex);
    return acceptorPort;
}

void LinkSet::acceptNext(const std::shared_ptr<Acceptor>& from) {
    {
        MutexLock lock(mutex);
        if (acceptor != from) return;
    }
    // The peer's address as accept saw it: one that resets the connection at once has none later.
    auto peerAt = std::make_shared<asio::ip::tcp::endpoint>();
    from->socket.async_accept(*peerAt, [this, from, peerAt](const asio::error_code& error,
                                                            asio::ip::tcp::socket peer) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            asio::error_code released;
            const int fd = peer.release(released);
            if (!released && fd >= 0) admit(fd, peerAt->address().to_string(), peerAt->port(), from);
            acceptNext(from);
            return;
        }
        // Out of descriptors and the like: try again a little later rather than spin.
        UCReportMessage(0, "accept failed: %s", error.message().c_str());
        auto retry = std::make_shared<asio::steady_timer>(thread.context(), std::chrono::milliseconds(100));
        retry->async_wait([this, from, retry](const asio::error_code&) { acceptNext(from); });
    });
}

void LinkSet::admit(int fd, const std::string& address, std::uint16_t port,
                    const std::shared_ptr<Acceptor>& from) {
    std::shared_ptr<TcpLink> link;
    std::string refusal;
    bool refusedBefore = false;
    bool firstRefusal = false;
    bool orphaned = false;
    // At most two rounds: a full set lets the oldest link that has not subscribed give way, then admits.
    for (int round = 0; round < 2 && !link; ++round) {
        std::shared_ptr<TcpLink> givesWay;
        const char* why = nullptr;
        const std::int64_t now = ZorvGetSystemTicks();
        {
            MutexLock lock(mutex);
            if (acceptor != from) { // accepted as a reset closed the acceptor: it belongs to nothing
                orphaned = true;
                break;
            }
            // An address whose link held a place idle until it gave way pushes none out for a while: else
            // the link it pushes out does the same in turn, or the two take a place back and forth for good,
            // the newcomers of either pushed out before they subscribe.
            const bool mayPush = round == 0 && !passedOverLately(address, now);
            const auto fromAddress = acceptedFrom.find(address);
            if (fromAddress != acceptedFrom.end() && fromAddress->second >= options.linksPerAddress) {
                refusal =
                    std::to_string(options.linksPerAddress) + " links open from " + address + " already";
            } else if (acceptedCount < options.connectionCap) {
                link = std::make_shared<TcpLink>(thread.context(), options, owner, allQueued);
                links[link.get()] = {link, true, ++admittedCount, address, now};
                linksChanged();
                ++acceptedCount;
                ++acceptedFrom[address];
                refusedBefore = refusing;
                refusing = false;
                break;
            } else if (round == 0 && (givesWay = closedUnsubscribedLocked(now))) {
                // It stopped reading until it subscribes, so its peer's end went unseen: its place is free.
                why = "closed by the peer before it subscribed";
            } else if (mayPush && (givesWay = oldestUnsubscribedLocked(address, now))) {
                // Closed below, without the lock: its close comes back here (closed).
                why = "gave way to a new connection before it subscribed";
                // Its address is passed over when the link had its time to subscribe, not when it gave way
                // for its address holding two more: a machine whose clients come and go beside a program of
                // it holding a link idle holds that many for a moment, and its clients were then refused.
                const std::string& idler = givesWay->peerAddress();
                if (idler != address && heldFromLocked(idler) < heldFromLocked(address) + 2)
                    passOverLocked(idler, now);
            } else if (mayPush && (givesWay = linkOfBusiestAddressLocked(address))) {
                // Subscribed links never time out: without this, addresses that fill the table with them
                // would lock every other machine out. Places go back to the addresses holding fewest.
                why = "gave way to a connection from an address holding fewer links";
            } else {
                refusal = std::to_string(options.connectionCap) + " links open already";
            }
            if (!givesWay) {
                firstRefusal = !refusing;
                refusing = true;
                break;
            }
        }
        givesWay->closeHere(why);
    }
    if (!link) {
        ::close(fd);
        // Not a refusal: nothing is left to admit it to.
        if (orphaned) return;
        // A line for the first; the rest counted by refusal, told with a refusal a second or more after the
        // last line, with the next admitted connection, or else by a line of their own two seconds after
        // the last line.
        reports.reportRefusal(refusal, firstRefusal);
        return;
    }
    if (refusedBefore) reports.tellHeldBack(ReportDispatcher::DropKind::connectionRefused);
    admitted(link);
    link->startAccepted(fd, address, port);
}

std::shared_ptr<TcpLink> LinkSet::closedUnsubscribedLocked(std::int64_t now) {
    // A look costs a system call a link: a storm of refused connections looks once in a while.
    if (now >= lastClosedLook && now - lastClosedLook < kClosedLookMs) return nullptr;
    lastClosedLook = now;
    for (const auto& [raw, entry] : links)
        if (entry.accepted && !entry.link->isSubscribed() && !entry.link->isClosed() &&
            entry.link->peerHasClosed())
            return entry.link;
    return nullptr;
}

std::shared_ptr<TcpLink> LinkSet::oldestUnsubscribedLocked(const std::string& newcomer, std::int64_t now) {
    // Of an address holding at least two more links than the newcomer's, as for subscribed links. By one
    // more, two addresses whose peers connect again as soon as they are closed trade a place back and forth
    // for good: each fresh link gives way before its subscription is served, every trade costs an
    // admission and a subscription, and a newcomer waits behind that churn. A link that had time to
    // subscribe and did not gives way to any newcomer: else idle links from as many addresses as there are
    // places would lock every newcomer out.
    const std::uint32_t newcomerHolds = heldFromLocked(newcomer);
    std::map<std::string_view, std::uint32_t> idleFrom; // links that have not subscribed, per address
    for (const auto& [raw, entry] : links)
        if (entry.accepted && !entry.link->isSubscribed() && !entry.link->isClosed())
            ++idleFrom[entry.address];
    // Links of other addresses than the newcomer's first: another program of its machine may be one of them.
    // Then those of the addresses holding the most such links: a machine's one idle link beside its client
    // is not taken, and its address's newcomers passed over for it, while others hold many. Then those of
    // addresses passed over lately: they are known to hold places idle.
    const auto rank = [&](const Entry& entry) TZ_REQUIRES(mutex) {
        const auto idle = static_cast<std::int64_t>(idleFrom[entry.address]);
        return std::tuple(entry.address == newcomer, -idle, !passedOverLately(entry.address, now),
                          entry.admittedAs);
    };
    const Entry* first = nullptr;
    for (const auto& [raw, entry] : links)
        if (entry.accepted && !entry.link->isSubscribed() && !entry.link->isClosed() &&
            (heldFromLocked(entry.address) >= newcomerHolds + 2 ||
             now - entry.admittedAt >= kSubscribeGraceMs) &&
            (!first || rank(entry) < rank(*first)))
            first = &entry;
    return first ? first->link : nullptr;
}

bool LinkSet::passedOverLately(const std::string& address, std::int64_t now) {
    const auto over = passedOver.find(address);
    // A clock set back (a test's fake clock) ends the time too.
    return over != passedOver.end() && now < over->second && now >= over->second - kPassedOverMs;
}

void LinkSet::passOverLocked(const std::string& address, std::int64_t now) {
    if (passedOver.size() >= kPassedOverCap) {
        std::erase_if(passedOver, [now](const auto& entry) { return now >= entry.second; });
        if (passedOver.size() >= kPassedOverCap) passedOver.clear();
    }
    passedOver[address] = now + kPassedOverMs;
}

std::shared_ptr<TcpLink> LinkSet::linkOfBusiestAddressLocked(const std::string& newcomer) {
    const std::uint32_t newcomerHolds = heldFromLocked(newcomer);
    const auto busiest = std::max_element(acceptedFrom.begin(), acceptedFrom.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (busiest == acceptedFrom.end() || busiest->second < newcomerHolds + 2) return nullptr;
    const Entry* newest = nullptr;
    for (const auto& [raw, entry] : links)
        if (entry.accepted && entry.address == busiest->first && !entry.link->isClosed() &&
            (!newest || entry.admittedAs > newest->admittedAs))
            newest = &entry;
    return newest ? newest->link : nullptr;
}

std::uint32_t LinkSet::heldFromLocked(const std::string& address) {
    const auto held = acceptedFrom.find(address);
    return held == acceptedFrom.end() ? 0 : held->second;
}

void LinkSet::uncountAcceptedLocked(const std::string& address) {
    --acceptedCount;
    if (const auto fromAddress = acceptedFrom.find(address);
        fromAddress != acceptedFrom.end() && --fromAddress->second == 0)
        acceptedFrom.erase(fromAddress);
}

std::vector<std::shared_ptr<TcpLink>> LinkSet::snapshot() {
    std::vector<std::shared_ptr<TcpLink>> all;
    MutexLock lock(mutex);
    all.reserve(links.size());
    for (const auto& [raw, entry] : links)
        all.push_back(entry.link);
    return all;
}

std::int64_t LinkSet::tick() {
    const std::vector<std::shared_ptr<TcpLink>> all = snapshot();
    if (all.empty()) {
        looking = true; // nothing to read: a wait's end has nothing to ask
        return TransportThread::kNoDeadline;
    }
    // Cleared before the links look at the main thread's watch: a wait that ends after they looked asks
    // for a pass (waitEnded).
    looking = false;
    const std::uint64_t waits = mainWaits.load();
    const bool cycling = waits != waitsAtPass;
    waitsAtPass = waits;
    std::int64_t next = TransportThread::kNoDeadline;
    for (const auto& link : all)
        next = std::min(next, link->tick());
    // A wait began since the last pass: the main thread turns its loop, and may leave it at any time. Look
    // again shortly: once it has not waited for that long, the links' passes read them from then on. With
    // no new wait, it sleeps in the one it was in (its end asks for a pass), or the links read already.
    if (cycling) {
        looking = true;
        next = std::min(next, ZorvGetSystemTicks() + kMainWaitLookMs);
    }
    return next;
}

void LinkSet::linkReading() {
    if (!waitSourceAdded.exchange(true)) ZorvAddWaitSource(this);
    // A wait under way watches the links it found when it began.
    ZorvWakeMainThread();
    // Its deadlines (the hello, a keep-alive) start now.
    thread.passSoon();
}

void LinkSet::holdReading(const std::string& address, std::int64_t ms) {
    allQueued->holds.hold(address, ms);
    thread.passSoon();
}

bool LinkSet::mayHoldForWait() {
    // While the main thread turns its loop a pass is due this soon already (the last one looks again
    // within kMainWaitLookMs, or a wait's end asked for one): nothing to ask, and no clock to read.
    if (!looking.load()) thread.passSoon();
    return true;
}

void LinkSet::shutDown() {
    if (!thread.isRunning()) return;
    thread.post([this] { closeAll(); });
    thread.waitForPosted();
}

bool LinkSet::connect(const std::shared_ptr<TcpLink>& link, const std::string& address, std::uint16_t port) {
    asio::error_code error;
    asio::ip::make_address(address, error);
    if (error || !thread.ensureRunning()) return false;
    thread.post([link, address, port] { link->startConnect(address, port); });
    return true;
}

void LinkSet::closeAll() {
    std::vector<std::shared_ptr<TcpLink>> all;
    std::shared_ptr<Acceptor> closing;
    {
        MutexLock lock(mutex);
        quietClose = true;
        for (const auto& [raw, entry] : links)
            all.push_back(entry.link);
        closing = std::move(acceptor);
        acceptorPort = 0;
    }
    for (const auto& link : all)
        link->closeHere("shut down");
    if (closing) {
        asio::error_code ignored;
        closing->socket.close(ignored);
    }
    MutexLock lock(mutex);
    quietClose = false;
}

void LinkSet::clear() {
    MutexLock lock(mutex);
    links.clear();
    linksChanged();
    acceptedCount = 0;
    acceptedFrom.clear();
    passedOver.clear();
    lastClosedLook = std::numeric_limits<std::int64_t>::min() / 2;
    refusing = false;
    allQueued->holds.clear();
}

std::size_t LinkSet::size() {
    MutexLock lock(mutex);
    return links.size();
}

LinkOutputRecord LinkSet::outputRecord(std::uint16_t peerPort) {
    for (const auto& link : snapshot())
        if (link->peerPort() == peerPort && !link->isClosed()) return link->outputRecord();
    return {};
}

void LinkSet::admitAfterAcceptorClosed(int fd) {
    if (!thread.ensureRunning()) {
        ::close(fd);
        return;
    }
    // An acceptor that never listened stands for one closed meanwhile: it is not the set's.
    thread.post([this, fd] { admit(fd, "127.0.0.1", 0, std::make_shared<Acceptor>(thread.context())); });
    thread.waitForPosted();
}

void LinkSet::leaveMainWait() {
    TZ_ASSERT_MAIN_THREAD();
    if (waitSourceAdded.exchange(false)) ZorvRemoveWaitSource(this);
    watched.clear();
    retired.clear();
    known.clear();
    knownVersion = kNoVersion;
}

// The main thread reads the links itself while it waits, so a frame reaches it without waking the transport
// thread first; the transport thread reads them too, whenever the main thread does not wait. Where the
// wait can read as it waits, it reads into the links' buffers itself (lent for the wait).

void LinkSet::linksChanged() { ++linksVersion; }

void LinkSet::collectWaitDescriptors(std::vector<pollfd>& descriptors) {
    TZ_ASSERT_MAIN_THREAD();
    // Against tick, which clears looking and then reads the count: either the tick sees this wait or this
    // wait's end sees looking cleared and asks for a pass.
    ++mainWaits;
    watched.clear();
    // The set rarely changes between two waits: the links held since its last change serve, without the
    // lock. One added meanwhile wakes the wait (linkReading), and the next one sees it.
    if (const std::uint64_t version = linksVersion.load(); version != knownVersion) {
        // Let go at the wait's end, once its sends are over: a link's last holder may be this one, and
        // the link forgets its send as it goes.
        retired.swap(known);
        known.clear();
        MutexLock lock(mutex);
        for (const auto& [raw, entry] : links)
            known.push_back(entry.link);
        knownVersion = linksVersion.load();
    }
    for (const auto& link : known) {
        const int fd = link->readDescriptor();
        if (fd < 0) continue;
        descriptors.push_back({fd, POLLIN, 0});
        link->setMainWatching(true);
        watched.push_back(link.get());
    }
}

void LinkSet::serveWaitDescriptors(const pollfd* descriptors, std::size_t count) {
    TZ_ASSERT_MAIN_THREAD();
    for (std::size_t i = 0; i < count && i < watched.size(); ++i)
        if (descriptors[i].revents != 0) watched[i]->readAvailable(true);
}

std::uint8_t* LinkSet::readAheadBuffer(std::size_t index, std::size_t& size) {
    TZ_ASSERT_MAIN_THREAD();
    return index < watched.size() ? watched[index]->lendReadBuffer(size) : nullptr;
}

void LinkSet::serveReadAhead(std::size_t index, std::ptrdiff_t result) {
    TZ_ASSERT_MAIN_THREAD();
    if (index < watched.size()) watched[index]->readLent(result);
}

bool LinkSet::lendAgain(WaitRead* reads, std::size_t count) {
    TZ_ASSERT_MAIN_THREAD();
    ++mainWaits;
    // The links of the wait before, each of which it read (none that did not read then may have begun
    // since): the same links (watched, in order) while the version stands. A link's descriptor is set
    // once; one that stopped reading meanwhile (another thread paused or closed it) lends nothing.
    if (linksVersion.load() != knownVersion || known.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        TcpLink& link = *watched[i];
        link.setMainWatching(true);
        reads[i].buffer = link.lendReadBuffer(reads[i].size);
        if (!reads[i].buffer) {
            takeBackLent(i);
            return false;
        }
    }
    return true;
}

void LinkSet::takeBackLent(std::size_t count) {
    // Its watch ends with the lends before it, which nothing came into: the links read on as they would
    // have.
    watched[count]->setMainWatching(false);
    for (std::size_t i = 0; i < count; ++i) {
        watched[i]->readLent(-ECANCELED);
        watched[i]->setMainWatching(false);
    }
}

void LinkSet::serveLentAgain(const WaitRead* reads, std::size_t count) {
    TZ_ASSERT_MAIN_THREAD();
    for (std::size_t i = 0; i < count; ++i)
        watched[i]->readLent(reads[i].result);
}

void LinkSet::waitEnded() {
    TZ_ASSERT_MAIN_THREAD();
    // The watched links stay listed for the next wait's lendAgain.
    for (TcpLink* link : watched)
        link->setMainWatching(false);
    retired.clear();
    // A link that left the set meanwhile is let go now rather than at the next wait.
    if (linksVersion.load() != knownVersion) {
        known.clear();
        knownVersion = kNoVersion;
    }
    // The transport thread stopped looking while this wait went on: it looks again now, in case this
    // thread does not come back to wait.
    if (!looking.exchange(true)) thread.passSoon();
}

} // namespace tz::trunnel
