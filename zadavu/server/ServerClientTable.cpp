/*
 * Keeps the records of subscribed clients and decides when each is made, grouped and freed. A
 * subscription passes the bounds check, gets a record through attachClient, is accepted or refused
 * by the root, and ends in a regrouping. Unsubscribing, time-outs and vanished endpoints all lead
 * to freeClient, which takes the record out of the groups, counts, index and owning vector
 * together. The groups and the index hold plain pointers into that vector, so they must never
 * outlive a record.
 */
#include "zadavu/server/ServerClientTable.h"

#include "foundation/objects/attributes/Attributes.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerRootComponent.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tz {

// ---- ServerClient --------------------------------------------------------------------------------------

void ServerClient::setText(char (&field)[kTextSize], const char* text) {
    // One byte is held back for the terminator: of a 70-byte ASCII text, 63 bytes are kept and one
    // zero follows.
    const std::string_view kept = cutUtf8(text ? std::string_view(text) : std::string_view(), kTextSize - 1);
    std::memcpy(field, kept.data(), kept.size());
    // Zeroing the whole rest both terminates the text and wipes the tail of a longer one stored
    // earlier.
    std::memset(field + kept.size(), 0, kTextSize - kept.size());
}

// ---- ServerClientTable ---------------------------------------------------------------------------------

ServerClientTable::ServerClientTable(ServerRootComponent& root) : root(root) { countGroupChange(); }

ServerClientTable::ServerClientTable(ServerRootComponent& root, const ServerClientTable& other)
    : root(root), clientTimeout(other.clientTimeout), limits(other.limits) {
    countGroupChange();
}

ServerClientTable::~ServerClientTable() = default;

void ServerClientTable::clear() {
    // A parameter published from outside the tree outlives the root: it must not stay in a client's edit.
    edits.endClientEdits(0, true);
    // The groups and the index point at records that clients owns, so they are emptied before the
    // records go.
    groups.clear();
    conditions.clear();
    clientIndex.clear();
    linkSubscriptions.clear();
    addressSubscriptions.clear();
    clients.clear();
    countGroupChange();
}

// The groups are not touched here; new conditions take effect at the next regroupClients.
void ServerClientTable::updateConditions() {
    conditions.clear();
    root.collectConditions(conditions);
}

// ---- records -------------------------------------------------------------------------------------------

ServerClient* ServerClientTable::findClient(std::int32_t clientId) const {
    if (clientId == 0) return nullptr;
    const auto found = clientIndex.find(clientId);
    return found != clientIndex.end() ? found->second : nullptr;
}

// Clients of this process (link 0) are not bounded. The comparison is made before the newcomer is
// counted: with a bound of 4, a link holding 3 gets its fourth and a link holding 4 is refused.
// The link is looked at first, so it is the one named when both bounds are reached.
const char* ServerClientTable::subscriptionBoundReached(const TrunnelClientOrigin& origin) const {
    if (origin.link == 0) return nullptr;
    const auto heldBy = [](const auto& counts, const auto& key) {
        const auto found = counts.find(key);
        return found != counts.end() ? found->second : 0;
    };
    if (heldBy(linkSubscriptions, origin.link) >= limits.subscriptionsPerLink) return "its link";
    if (heldBy(addressSubscriptions, origin.address) >= limits.subscriptionsPerAddress) return "its address";
    return nullptr;
}

ServerClient* ServerClientTable::getClient(std::int32_t index) const {
    return index >= 0 && index < countClients() ? clients[static_cast<std::size_t>(index)].get() : nullptr;
}

ServerClientGroup ServerClientTable::allClients() const {
    ServerClientGroup all;
    for (const auto& client : clients)
        all.push_back(client.get());
    return all;
}

// Calling this for a known id returns the existing record unchanged, without renewing lastSeen or
// counting it again. A new record is in no group until the next regroupClients.
ServerClient* ServerClientTable::attachClient(std::int32_t clientId) {
    if (clientId == 0) return nullptr;
    if (ServerClient* existing = findClient(clientId)) return existing;
    UCReportMessage(0, "Client %d attached to server %d", clientId, root.getServerId());
    auto record = std::make_unique<ServerClient>();
    record->clientId = clientId;
    record->lastSeen = root.now();
    // The origin is kept in the record so that freeClient later takes the count from the same link
    // and address that were charged here.
    record->origin = root.clientOrigin(clientId);
    if (record->origin.link != 0) {
        ++linkSubscriptions[record->origin.link];
        ++addressSubscriptions[record->origin.address];
    }
    clientIndex[clientId] = record.get();
    // The table grows by half its capacity (at least to the count needed), starting with 5.
    if (clients.size() == clients.capacity())
        clients.reserve(std::max<std::size_t>(clients.capacity() + clients.capacity() / 2,
                                              std::max<std::size_t>(clients.size() + 1, 5)));
    // Only the owning pointer moves, here and when the vector grows; the record stays in place, so
    // the pointers in the index and the groups remain valid.
    clients.push_back(std::move(record));
    return clients.back().get();
}

// Safe to call for an id without a record: the erasures then find nothing, though it still counts
// as a change of groups. A group may be left empty until the groups are rebuilt.
void ServerClientTable::freeClient(std::int32_t clientId) {
    for (ServerClientGroup& group : groups)
        std::erase_if(group, [clientId](const ServerClient* client) { return client->clientId == clientId; });
    // The counts are taken back while the record still exists, since its origin supplies the keys.
    // An entry that falls to zero is erased, so the maps hold only links and addresses with
    // records.
    if (const ServerClient* record = findClient(clientId); record && record->origin.link != 0) {
        const auto uncount = [](auto& counts, const auto& key) {
            if (const auto found = counts.find(key); found != counts.end() && --found->second <= 0)
                counts.erase(found);
        };
        uncount(linkSubscriptions, record->origin.link);
        uncount(addressSubscriptions, record->origin.address);
    }
    clientIndex.erase(clientId);
    std::erase_if(clients, [clientId](const std::unique_ptr<ServerClient>& client) {
        return client->clientId == clientId;
    });
    countGroupChange();
    // Nobody else may end these edits: left open, they would hold their parameters for good.
    edits.endClientEdits(clientId);
}

bool ServerClientTable::refreshClient(std::int32_t senderId) {
    ServerClient* client = findClient(senderId);
    if (!client) return false;
    client->lastSeen = root.now();
    return true;
}

// ---- subscriptions -------------------------------------------------------------------------------------

void ServerClientTable::refuseForBound(std::int32_t clientId, const char* reached) {
    // Reported at the first refusal and then at each power of two, so a flood costs few lines.
    ++refusedSubscriptions;
    // A number and its predecessor share no bit only at powers of two: refusals 1, 2, 4 and 8 are
    // reported, while 3 (3 & 2 = 2) is silent.
    if ((refusedSubscriptions & (refusedSubscriptions - 1)) == 0)
        UCReportMessage(0,
                        "Subscription of client %d refused: %s holds its bound of subscriptions "
                        "(%llu refused so far)",
                        clientId, reached, static_cast<unsigned long long>(refusedSubscriptions));
    MessageAttributes reply("SubscriptionReply");
    Attributes::setBoolValue(reply, "forbidden", true);
    root.getSender().sendMessage(reply, PacketCode::kJsonMessage, clientId);
    root.afterSend();
}

// Handles first and repeated subscriptions alike; a repeated one overwrites the texts and settings
// of its record. The order matters: the record is filled before the root judges it, and a refused
// client is answered before its record is freed.
void ServerClientTable::subscribe(const MessageAttributes& message) {
    const std::int32_t clientId = message.getArg(0).asInt();
    if (clientId == 0) return;
    // Only a client without a record is held to the bounds. One subscribing again adds nothing to
    // the counts, so it passes even when its link is full.
    if (!findClient(clientId))
        if (const char* reached = subscriptionBoundReached(root.clientOrigin(clientId))) {
            refuseForBound(clientId, reached);
            return;
        }
    ServerClient* client = attachClient(clientId);
    if (!client) return;

    // The field is a pointer to the whole array, not to its first character, because setText takes
    // a reference to an array of exactly kTextSize.
    struct TextKey {
        const char* key;
        char (*field)[ServerClient::kTextSize];
    };
    const TextKey texts[] = {{"clientName", &client->clientName},
                             {"clientInternalName", &client->clientInternalName},
                             {"clientType", &client->clientType},
                             {"clientIdentifier", &client->clientIdentifier},
                             {"clientDescription", &client->clientDescription},
                             {"clientOptions", &client->clientOptions}};
    for (const TextKey& text : texts) {
        // A fresh string for each key keeps the text of one field from carrying over into the
        // next.
        String value;
        Attributes::readString(message, value, text.key);
        ServerClient::setText(*text.field, value.toUTF8().c_str());
    }
    // A client subscribing again may sit in a group with other options now.
    countGroupChange();
    client->localFlag = root.getNetworkManager()->queryClient(clientId) != 0;
    client->wanConnection = Attributes::getNumberAsInt64(message, "clientWANConnection") != 0;
    const std::int64_t encoding = Attributes::getNumberAsInt64(message, "clientEncoding");
    if (encoding == 0 || PacketCode::isAttributeMessage(static_cast<std::int32_t>(encoding)))
        client->encoding = static_cast<std::int32_t>(encoding);
    else {
        UCReportMessage(0, "Client %d asked for unknown encoding %lld; the server's default is used",
                        clientId, static_cast<long long>(encoding));
        // An unknown encoding does not cost the client its subscription; it is served as if it had
        // named none.
        client->encoding = 0;
    }

    const bool accepted = root.acceptSubscription(*client);
    // A link that carries no subscription gives way to newcomers: this one stays.
    if (accepted) trunnelClientSubscribed(clientId);
    if (accepted) root.sendSynchronize(client);

    // From here on the client is addressed by its id alone, because the record pointer may no
    // longer be valid after sendSynchronize.
    MessageAttributes reply("SubscriptionReply");
    if (!accepted) Attributes::setBoolValue(reply, "forbidden", true);
    root.getSender().sendMessage(reply, PacketCode::kJsonMessage, clientId);
    root.afterSend();

    if (!accepted) {
        // This also takes the earlier record from a client that was subscribed and is refused when
        // it subscribes again.
        freeClient(clientId);
        return;
    }
    // sendSynchronize of a subclass may have dropped the client.
    refreshClient(clientId);
    root.regroupClients();
}

void ServerClientTable::unsubscribe(const MessageAttributes& message) {
    const std::int32_t clientId = message.getArg(0).asInt();
    if (!findClient(clientId)) return;
    UCReportMessage(0, "Client %d removed from server %d", clientId, root.getServerId());
    root.getSender().getFileTransferManager()->endTransfers(clientId, false);
    freeClient(clientId);
    // With no clients the passes return early and the stored time grows old. Zero makes the next
    // pass with a client start a new measurement instead of taking the empty spell for a stall.
    if (clients.empty()) lastTimeoutCheck = 0;
    root.regroupClients();
}

void ServerClientTable::regroupClients() {
    countGroupChange();
    groups.clear();
    // Without conditions, or with fewer than two clients, there is nothing to tell apart. An empty
    // table still yields one empty group.
    if (conditions.empty() || clients.size() < 2) {
        groups.push_back(allClients());
        return;
    }
    // Entry i of keys describes entry i of groups, so both must grow together. The keys point into
    // conditions, which must not change during this loop.
    std::vector<std::vector<const MutableCString*>> keys;
    for (const auto& client : clients) {
        std::vector<const MutableCString*> key;
        // A condition counts as met when it occurs anywhere in the options. Keys follow the order
        // of conditions, so equal sets compare equal: with conditions A and B, options "A", "A B"
        // and "A" give two groups, the first and third client together.
        for (const MutableCString& condition : conditions)
            if (std::strstr(client->clientOptions, condition.str())) key.push_back(&condition);
        const auto match = std::find_if(keys.begin(), keys.end(), [&key](const auto& other) {
            return std::equal(key.begin(), key.end(), other.begin(), other.end(),
                              [](const MutableCString* a, const MutableCString* b) { return *a == *b; });
        });
        if (match != keys.end())
            groups[static_cast<std::size_t>(match - keys.begin())].push_back(client.get());
        else {
            keys.push_back(std::move(key));
            groups.push_back({client.get()});
        }
    }
}

// ---- gone clients --------------------------------------------------------------------------------------

void ServerClientTable::noteGone(std::int32_t clientId) {
    // A client may be found gone by several sends before the clean-up; one entry is enough.
    if (std::find(goneClients.begin(), goneClients.end(), clientId) == goneClients.end())
        goneClients.push_back(clientId);
}

void ServerClientTable::removeGoneClients() {
    if (goneClients.empty()) return;
    std::vector<std::int32_t> gone;
    // Taking the list over first means that an id noted while this loop runs goes to the next call
    // and does not disturb the iteration.
    gone.swap(goneClients);
    std::size_t removed = 0;
    for (const std::int32_t clientId : gone) {
        // The client may have unsubscribed or timed out since it was noted.
        if (!findClient(clientId)) continue;
        // No "SubscriptionLost": there is nobody left to read it.
        root.getSender().getFileTransferManager()->endTransfers(clientId, false);
        freeClient(clientId);
        ++removed;
    }
    if (removed == 0) return;
    UCReportMessage(0, "%zu client(s) removed from server %d: their connection is gone", removed,
                    root.getServerId());
    if (clients.empty()) lastTimeoutCheck = 0;
    root.regroupClients();
}

// ---- time-outs -----------------------------------------------------------------------------------------

void ServerClientTable::checkClientTimeouts() {
    if (clients.empty()) return;
    const std::int64_t time = root.now();
    // Zero stands for no earlier pass.
    if (lastTimeoutCheck == 0) {
        // The first pass after the table was empty has nothing to compare with.
        lastTimeoutCheck = time;
        return;
    }
    const std::int64_t elapsed = time - lastTimeoutCheck;
    // Returning without storing the time lets short gaps add up: calls every 500 ms lead to a pass
    // on the third.
    if (elapsed < kTimeoutPassInterval) return;
    if (elapsed > kStallGap) {
        // The server itself stalled: nobody could have been heard meanwhile.
        UCReportMessage(0, "Extending client time out");
        // Renewed here, every client has a silence of 0 in the test below, so a stall drops nobody
        // under a positive time-out.
        for (const auto& client : clients)
            client->lastSeen = time;
    }
    lastTimeoutCheck = time;
    // Collected first and removed afterwards, because removal erases from the vector being walked.
    std::vector<ServerClient*> silent;
    for (const auto& client : clients)
        if (time - client->lastSeen >= clientTimeout) silent.push_back(client.get());
    if (!silent.empty()) removeClients(silent);
}

void ServerClientTable::removeClients(const std::vector<ServerClient*>& records) {
    // The ids are copied out before anything is freed, and each is looked up again, since the
    // overridable calls on the root may have freed a later record by then.
    std::vector<std::int32_t> ids;
    for (const ServerClient* record : records)
        ids.push_back(record->clientId);
    for (const std::int32_t clientId : ids) {
        const ServerClient* record = findClient(clientId);
        if (!record) continue;
        UCReportMessage(0, "Client %d removed from server %d - TIMED OUT!", clientId, root.getServerId());
        // The notice needs the record, so it is sent before freeClient destroys it.
        root.sendSubscriptionLost(*record);
        root.getSender().getFileTransferManager()->endTransfers(clientId, true);
        freeClient(clientId);
    }
    if (clients.empty()) lastTimeoutCheck = 0;
    root.regroupClients();
}

} // namespace tz
