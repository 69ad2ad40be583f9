// Every TCP link of the network route, the acceptor of exported servers and the main thread's watch.
#pragma once

#include "platform/system/MainWait.h"
#include "platform/trunnel/TransportOptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tz::trunnel {

class ILinkOwner;
class TcpLink;
class TransportThread;

/** Owns every open link, accepted or connecting out, from its making until it is closed: the transport
    thread ticks them, the main thread reads them while it waits (this is its wait source), and a shut-down
    closes them all. Also owns the acceptor of exported servers and the admission of accepted connections
    (at most connectionCap open). What a link carries belongs to the endpoint table.
    Any thread; the lock comes after the endpoint table's, and no link is called while it is held. */
class LinkSet final : public IWaitSource {
public:
    /** admitted is called on the transport thread for each accepted connection let in, before it reads. */
    LinkSet(TransportThread& thread, ILinkOwner& owner,
            std::function<void(const std::shared_ptr<TcpLink>&)> admitted);
    ~LinkSet();
    LinkSet(const LinkSet&) = delete;
    LinkSet& operator=(const LinkSet&) = delete;

    void setOptions(const TransportOptions& options);

    /** A new link to connect out (not started), kept until it closes. */
    std::shared_ptr<TcpLink> makeLink();
    /** Forgets a link that was never started. */
    void forget(const TcpLink& link);
    /** The link closed: forgotten. Answers whether the set was closing quietly (shut-down). */
    bool closed(const TcpLink& link);

    /** Opens the acceptor once, bound to the options' address; reports why it cannot. */
    void openAcceptor();
    /** The acceptor's port, 0 while none listens. */
    std::uint16_t exportPort();

    /** Time-outs and keep-alives of every link (transport thread). */
    void tick();
    /** A link reads (again): the main thread is to watch it. */
    void linkReading();
    /** Closes every link and the acceptor quietly (transport thread). */
    void closeAll();
    /** Forgets every link (reset; they are closed already). */
    void clear();

    // IWaitSource (main thread)
    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override;
    void serveWaitDescriptors(const pollfd* descriptors, std::size_t count) override;
    void waitEnded() override;

private:
    struct Acceptor;

    void acceptNext(const std::shared_ptr<Acceptor>& acceptor);
    /** Lets an accepted connection in as a link, or closes fd while connectionCap links are open. */
    void admit(int fd, const std::shared_ptr<Acceptor>& acceptor);
    std::vector<std::shared_ptr<TcpLink>> snapshot();

    TransportThread& thread;
    ILinkOwner& owner;
    const std::function<void(const std::shared_ptr<TcpLink>&)> admitted;

    std::mutex mutex;
    TransportOptions options;
    struct Entry {
        std::shared_ptr<TcpLink> link;
        bool accepted = false;
    };
    std::map<const TcpLink*, Entry> links;
    std::uint32_t acceptedCount = 0;
    std::shared_ptr<Acceptor> acceptor;
    std::uint16_t acceptorPort = 0;
    bool quietClose = false;
    bool refusing = false;
    std::uint64_t unreportedRefusals = 0;

    std::atomic<bool> waitSourceAdded{false};
    std::vector<std::shared_ptr<TcpLink>> watched; // the main thread's wait, in its order; main thread only
};

} // namespace tz::trunnel
