// Fuzz target: host packets as the host client reads them. A host client, initialised as the program makes
// it, is subscribed to a server endpoint on the in-process route (one client for every input, subscribed
// anew between them); the input is a series of packets
// (PacketFuzzSupport.h) from that server, each handed to the client's own dispatch (meter records, time
// records, event lists, messages such as dialogs, progress and "UpdateTimeContext", parameter packets such as
// the mixer's counts), followed by what it sent and posted. An event list ('BO') comes as the transport hands
// it over, its block apart and the record pointing at it: its input body is the subkind word, then the block.
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/HostClasses.h"
#include "app/show/TimeEntry.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketFuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace tz;

/** A host's server endpoint that takes whatever its client sends. */
class QuietHost final : public ITrunnelPacketHandler {
public:
    QuietHost() {
        TrunnelServiceRecord record;
        record.name = "Fuzz Host";
        record.category = "DAW";
        running = UCGetNetworkManager()->startServer(&id, this, &record, 0, 0) == kTrunnelOk;
    }
    ~QuietHost() {
        if (running) UCGetNetworkManager()->stopServer(this);
    }
    QuietHost(const QuietHost&) = delete;
    QuietHost& operator=(const QuietHost&) = delete;
    std::int32_t handlePacket(const TrunnelContext*, const void*) override { return 0; }

    std::int32_t id = 0;
    bool running = false;
};

void deliverHostPacket(DAWClientComponent& client, const fuzz::InputPacket& packet, std::int32_t sender) {
    const std::int32_t target = client.getLocalId();
    if (packet.code != PacketCode::kApplicationBO) {
        fuzz::deliverInputPacket(client, packet, sender, target);
        return;
    }
    std::uint32_t subkind = 0;
    const std::size_t word = packet.body.size() < 4 ? packet.body.size() : 4;
    for (std::size_t i = 0; i < word; ++i)
        subkind |= std::uint32_t{packet.body[i]} << (8 * i);
    // The block in a block of its own, so reading past it is caught.
    const std::vector<std::uint8_t> block(packet.body.begin() + static_cast<std::ptrdiff_t>(word),
                                          packet.body.end());
    std::vector<std::uint8_t> record = EventListRecord{subkind, block.empty() ? nullptr : block.data(),
                                                       static_cast<std::uint32_t>(block.size())}
                                           .write();
    PacketHeader{packet.code, EventListRecord::kSize, sender, target}.write(record.data());
    const TrunnelContext context{target, 1};
    client.handlePacket(&context, record.data());
}

/** The one host client of every input, subscribed to its host. Making, initialising and ending a client
    took seconds an input (its tree is built from the whole template); between inputs it is brought back as
    a host finds it when it subscribes again: its dialog ended, unsubscribed and subscribed anew (sync state
    1). Never ended: it lives until the process does. */
struct HostClientRig {
    HostClientRig() {
        // The program's start-up before a host client is made.
        registerZadavuFormats();
        registerItemViews();
        registerDAWComponentClasses();
        UCSetReportFunction([](const char*) {});
        trunnelResetForTesting();
        host = new QuietHost;
        if (!host->running) return;
        client = makeRef<DAWClientComponent>().detach();
        client->initialize(nullptr);
        client->subscribe(host->id, 0);
        settle();
    }

    void reset() {
        client->endDialog();
        client->disconnect(true);
        client->subscribe(host->id, 0);
        settle();
    }

    static void settle() {
        fuzz::deliverQueued();
        ZorvGetSignalHandler().pump();
    }

    QuietHost* host = nullptr;
    DAWClientComponent* client = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    static HostClientRig& rig = *new HostClientRig;
    if (!rig.client) return 0;
    const std::vector<fuzz::InputPacket> packets = fuzz::readInputPackets(data, size);
    if (packets.empty()) return 0;
    for (const fuzz::InputPacket& packet : packets) {
        deliverHostPacket(*rig.client, packet, rig.host->id);
        HostClientRig::settle();
    }
    rig.reset();
    return 0;
}
