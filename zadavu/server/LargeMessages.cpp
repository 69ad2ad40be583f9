#include "zadavu/server/LargeMessages.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/ThreadPool.h"
#include "zadavu/protocol/MessageCodecState.h"
#include "zadavu/protocol/PacketDrops.h"
#include "zadavu/server/ClientStateEvents.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/SyncState.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <utility>

namespace tz {

namespace {

/** What a read posts when done. */
constexpr const char* kReadMessage = "LargeMessageRead";

/** Charges address the time from its making to its end. */
class AddressCharge {
public:
    AddressCharge(LargeMessages::Owner& owner, const std::string& address)
        : owner(owner), address(address), began(owner.now()) {}
    ~AddressCharge() { owner.chargeAddress(address, owner.now() - began); }
    AddressCharge(const AddressCharge&) = delete;
    AddressCharge& operator=(const AddressCharge&) = delete;

private:
    LargeMessages::Owner& owner;
    const std::string& address;
    const std::int64_t began;
};

} // namespace

/** A client's message read on the pool's thread: its text within its kind's bounds, and a client's state
    kept as the events it is made of. */
class LargeMessageRead final : public WorkItem {
public:
    /** kept, when given, holds the record's body past its delivery (trunnelKeepBody); else it is copied. */
    LargeMessageRead(const void* owner, IObserver* observer, const AttributeMessageRecord& record,
                     MessageAttributes::KindLimits kinds, std::shared_ptr<const void> kept)
        : WorkItem(owner), record(record), observer(observer), kinds(std::move(kinds)),
          kept(std::move(kept)) {
        if (this->kept) return;
        const auto* bytes = static_cast<const std::uint8_t*>(record.body);
        body.assign(bytes, bytes + record.bodyLength);
        this->record.body = body.data();
    }

    bool isDone() const { return done.load(); }

    // Written on the pool's thread before done; read on the main thread after.
    AttributeMessageRecord record; ///< its body the copy below
    MessageAttributes::BodyText text;
    bool readable = false; ///< the text read within its kind's bounds
    bool isState = false;  ///< named "Synchronize" first
    bool parsed = false;   ///< (a state) its events all in the tape
    std::string error;
    std::string refusal; ///< why its text was not read, if it was not
    syncstate::StateTape tape;
    std::int64_t workedMs = 0;

protected:
    void run() override {
        const std::int64_t began = ZorvGetSystemTicks();
        // Told on the main thread, with the link's other refusals.
        const PacketDrops drops;
        if (!isCancelled()) {
            // A state is inflated as it is parsed, its texts kept as bytes: neither is ever held twice.
            readable = text.open(record, kinds);
            isState = readable && text.leadingName() == "Synchronize";
            if (isState)
                parsed = text.parse(tape, error, &tape);
            else if (readable)
                readable = text.read(record, kinds);
        }
        refusal = drops.lastReason();
        workedMs = ZorvGetSystemTicks() - began;
        done.store(true);
        (void)post(observer, makeRef<Message>(MutableCString(kReadMessage)).detach());
    }

private:
    IObserver* const observer;
    const MessageAttributes::KindLimits kinds;
    // The body as the transport delivered it, kept without a copy: while it is, a large one counts against
    // the room all links' frames share, so links wait in their sockets instead of the reads piling up.
    const std::shared_ptr<const void> kept;
    std::vector<std::uint8_t> body;
    std::atomic<bool> done{false};
};

class LargeMessages::Turns : public Object {
public:
    explicit Turns(LargeMessages& messages) : messages(messages) {}
    void notify(ISubject*, IMessage& message) override {
        TZ_ASSERT_MAIN_THREAD();
        // A read done while a turn waits already is served by that turn.
        if (message.getID() == kReadMessage && messages.turnPosted) return;
        messages.serveTurn();
    }

private:
    LargeMessages& messages;
};

// ---- made and gone -------------------------------------------------------------------------------------

LargeMessages::LargeMessages(Owner& owner) : owner(owner) {
    ThreadPoolDescription description;
    description.name = "Server messages";
    pool = adoptRef(ZorvCreateThreadPool(description));
    turns = makeRef<Turns>(*this);
}

std::unique_ptr<LargeMessages> LargeMessages::create(Owner& owner) {
    std::unique_ptr<LargeMessages> made(new LargeMessages(owner));
    if (!made->pool) return nullptr;
    return made;
}

LargeMessages::~LargeMessages() {
    // Nothing is posted after this, and the pool's thread is done with its reads once the pool goes.
    if (pool) pool->cancelWork(this, IThreadPool::kCancelOwner);
    ZorvGetSignalHandler().cancelObserver(turns.get());
}

void LargeMessages::postTurn() {
    if (turnPosted) return;
    turnPosted = true;
    ZorvGetSignalHandler().postMessage(turns.get(),
                                       makeRef<Message>(MutableCString("LargeMessages")).detach(), 0);
}

// ---- taken and kept ------------------------------------------------------------------------------------

bool LargeMessages::takes(const AttributeMessageRecord& record, const ServerClient& sender) {
    return sender.origin.link != 0 && isLargeText(record);
}

bool LargeMessages::isLargeText(const AttributeMessageRecord& record) {
    const std::int32_t code = record.header.code;
    if (code != PacketCode::kZippedJsonMessage && code != PacketCode::kZippedUBJsonMessage)
        return record.bodyLength > kInlineBytes;
    if (record.bodyLength > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    MemoryStream scratch;
    // One that does not inflate is read off the main thread too, which tells why it is dropped.
    return !MessageCodecState::forThisThread().inflate(
        record.body, static_cast<std::int32_t>(record.bodyLength), scratch, kInlineBytes);
}

bool LargeMessages::readLater(const AttributeMessageRecord& record, const ServerClient& sender) {
    Link& waiting = links[sender.origin.link];
    waiting.address = sender.origin.address;
    if (waiting.read) return false; // served in order already: not expected
    auto read = makeRef<LargeMessageRead>(this, turns.get(), record, owner.clientKindLimits(),
                                          trunnelKeepBody(&record));
    if (!pool->scheduleWork(read.get())) return false;
    waiting.read = std::move(read);
    return true;
}

bool LargeMessages::waitBehind(const TrunnelContext* context, const void* packet,
                               const PacketHeader& header) {
    if (links.empty()) return false;
    const ServerClient* sender = owner.findClient(header.senderId);
    if (!sender || sender->origin.link == 0) return false;
    const auto found = links.find(sender->origin.link);
    if (found == links.end() || found->second.replaying) return false;
    Link& link = found->second;
    // Kept or dropped, it is charged to its address: a flood behind a large message costs the main thread
    // as much as one served.
    const AddressCharge charge(owner, link.address);
    const auto size = static_cast<std::size_t>(header.size);
    const std::uint8_t* body = nullptr;
    std::uint32_t bodyLength = 0;
    if (trunnelCodeHasBody(header.code) && header.size >= kTrunnelBodyRecordSize) {
        std::memcpy(&body, static_cast<const std::uint8_t*>(packet) + kTrunnelBodyAddressOffset, sizeof body);
        std::memcpy(&bodyLength, static_cast<const std::uint8_t*>(packet) + kTrunnelBodyLengthOffset,
                    sizeof bodyLength);
        if (!body) bodyLength = 0;
    }
    // One more while fewer bytes wait than the bound: a message as large as a client may send fits.
    if (link.waitingBytes >= kWaitingBytes) {
        ++dropped;
        if ((dropped & (dropped - 1)) == 0)
            UCReportMessage(0,
                            "Packet from client %d dropped: its link's packets wait for a large message, and "
                            "no more fit (%llu dropped so far)",
                            sender->clientId, static_cast<unsigned long long>(dropped));
        return true;
    }
    WaitingPacket copy;
    copy.hasContext = context != nullptr;
    if (context) copy.context = *context;
    copy.record.resize((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::memcpy(copy.record.data(), packet, size);
    if (body) {
        copy.body.assign(body, body + bodyLength);
        const void* address = copy.body.data();
        std::memcpy(reinterpret_cast<std::uint8_t*>(copy.record.data()) + kTrunnelBodyAddressOffset, &address,
                    sizeof address);
    }
    copy.counted = size + bodyLength;
    link.waitingBytes += copy.counted;
    link.waiting.push_back(std::move(copy));
    return true;
}

// ---- served --------------------------------------------------------------------------------------------

void LargeMessages::serveTurn() {
    // A client's state being applied holds the root: its last reference may go with it.
    const ObjectRef<ServerComponent> self(&owner.stateRoot());
    turnPosted = false;
    const std::int64_t began = owner.now();
    const auto goOn = [this, began] { return owner.now() - began < kSliceMs; };
    // The links in turn, from the one after the link served last; each serves until done or the turn ends.
    std::vector<std::uint64_t> order;
    for (auto at = links.lower_bound(nextLink); at != links.end(); ++at)
        order.push_back(at->first);
    for (auto at = links.begin(); at != links.end() && at->first < nextLink; ++at)
        order.push_back(at->first);
    for (const std::uint64_t id : order) {
        if (!goOn()) break;
        const auto found = links.find(id);
        if (found == links.end()) continue;
        Link& link = found->second;
        if (link.read && !link.read->isDone()) continue;
        nextLink = id + 1;
        const bool done = serveLargeMessage(id, goOn);
        if (done && !link.read && link.waiting.empty()) links.erase(id);
    }
    for (const auto& [id, link] : links)
        if (!link.read || link.read->isDone()) {
            postTurn();
            break;
        }
}

bool LargeMessages::serveLargeMessage(std::uint64_t id, const std::function<bool()>& goOn) {
    Link& link = links[id];
    const PacketDrops drops;
    std::int32_t sender = 0;
    struct DropsTold {
        Owner& owner;
        const PacketDrops& drops;
        std::uint64_t link;
        const std::int32_t& sender;
        ~DropsTold() {
            if (drops.count() > 0) owner.noteDropped(link, sender, drops.count(), drops.lastReason());
        }
    } told{owner, drops, id, sender};
    ServerRootComponent& root = owner.stateRoot();
    if (link.read) {
        // This slice is charged to the address; the packets served after it charge what they take themselves.
        const AddressCharge charge(owner, link.address);
        LargeMessageRead& read = *link.read;
        const std::int32_t senderId = read.record.header.senderId;
        sender = senderId;
        if (!link.events) {
            const ServerClient* client = owner.findClient(senderId);
            if (!read.refusal.empty()) PacketDrops::report("%s", read.refusal.c_str());
            bool served = !client || !read.readable;
            if (!served && !read.isState) {
                if (const auto message = read.text.decode(read.record)) owner.serveMessage(*message);
                served = true;
            } else if (!served && !read.parsed) {
                PacketDrops::report("Attribute message dropped: the body does not parse: %s\n",
                                    read.error.c_str());
                served = true;
            }
            if (!served) {
                // Copied: the record may go meanwhile.
                link.options = MutableCString(client->clientOptions);
                link.events = std::make_unique<ClientStateEvents>(root, link.options.str());
            }
        }
        if (link.events && !link.applying) {
            if (!read.tape.replay(*link.events, goOn)) return false;
            const ClientStateEvents::Target target = link.events->targetIn(root);
            if (target == ClientStateEvents::Target::list) {
                // Another message after all, or a state for something that is no component: made into a list
                // here only within the bounds of messages other than a state, so it cannot hold the main
                // thread longer.
                const MessageAttributes::KindLimits others{{}, owner.clientKindLimits().others};
                MessageAttributes::BodyText bounded;
                if (bounded.read(read.record, others))
                    if (const auto message = bounded.decode(read.record)) owner.serveMessage(*message);
            } else if (target == ClientStateEvents::Target::root) {
                // Only what the server publishes to this client: its stored state may hold parts it is not
                // shown.
                link.applying = ServerComponent::isVisibleForClient(root, link.options.str(), true);
                if (!link.applying) owner.refreshClient(senderId);
            }
        }
        if (link.applying) {
            if (!link.events->state.apply(goOn)) return false;
            owner.refreshClient(senderId);
        }
        owner.chargeAddress(link.address, read.workedMs);
        link.applying = false;
        link.events.reset();
        link.read = nullptr;
    }
    // Then what waited behind it, in order, until another large message of the link is to be read.
    link.replaying = true;
    while (!link.waiting.empty() && !link.read) {
        if (!goOn()) break;
        const WaitingPacket packet = std::move(link.waiting.front());
        link.waiting.pop_front();
        link.waitingBytes -= packet.counted;
        owner.servePacket(packet.hasContext ? &packet.context : nullptr, packet.record.data());
    }
    link.replaying = false;
    return link.waiting.empty() || link.read;
}

} // namespace tz
