// Fuzz target: packets a client receives from its server. A client root with a child "ch" holding a
// parameter of each kind is subscribed to a server endpoint on the in-process route; the first byte picks
// the sender (even: that server, odd: another endpoint), the rest is a series of packets
// (PacketFuzzSupport.h) delivered to the client one by one, each followed by what it sent and posted.
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketFuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/server/testing/TestClient.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace tz;

/** A server endpoint that takes whatever the client sends. */
class SilentServer final : public ITrunnelPacketHandler {
public:
    SilentServer() {
        TrunnelServiceRecord record;
        record.name = "Fuzz Server";
        record.category = "Test";
        running = UCGetNetworkManager()->startServer(&id, this, &record, 0, 0) == kTrunnelOk;
    }
    ~SilentServer() {
        if (running) UCGetNetworkManager()->stopServer(this);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::int32_t handlePacket(const TrunnelContext*, const void*) override { return 0; }

    std::int32_t id = 0;
    bool running = false;
};

void fillList(IParameter* parameter) {
    const auto list = adoptRef(tz::queryInterface<IListParameter>(parameter));
    if (!list) return;
    list->addString(String("x"), -1);
    list->addString(String("y"), -1);
}

/** ch/{private, fader, ranged, list, fixedList, color, plainColor, text}, as the sync tests have them. */
void buildClientTree(ClientRootComponent& root) {
    auto* child = new ZadavuComponent(String("ch"));
    root.addChild(child);
    ParamContainer& params = child->getParams();
    const std::uint32_t published = IParameter::kZadavu;
    const std::uint32_t ranged = IParameter::kZadavu | IParameter::kRangeSignal;
    params.addFloat(0, 10, MutableCString("private"), 1);
    params.addFloat(0, 10, MutableCString("fader"), 2)->setFlag(published, true);
    params.addFloat(0, 10, MutableCString("ranged"), 3)->setFlag(ranged, true);
    IParameter* list = params.addList(MutableCString("list"), 4);
    list->setFlag(ranged, true);
    fillList(list);
    IParameter* fixedList = params.addList(MutableCString("fixedList"), 5);
    fixedList->setFlag(published, true);
    fillList(fixedList);
    params.addColor(MutableCString("color"), 6)->setFlag(ranged, true);
    params.addColor(MutableCString("plainColor"), 7)->setFlag(published, true);
    params.addString(MutableCString("text"), 8)->setFlag(published, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    static const bool started = (registerZadavuFormats(), true); // the program's start-up
    (void)started;
    static const bool quiet = [] {
        UCSetReportFunction([](const char*) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const std::vector<fuzz::InputPacket> packets = fuzz::readInputPackets(data + 1, size - 1);
    if (packets.empty()) return 0;

    trunnelResetForTesting();
    {
        SilentServer server;
        test::TestClient other;
        if (server.running) {
            const ObjectRef<ClientRootComponent> root = makeRef<ClientRootComponent>();
            buildClientTree(*root);
            root->subscribe(server.id, 0);
            fuzz::deliverQueued();
            const std::int32_t sender = data[0] % 2 == 0 ? server.id : other.getId();
            for (const fuzz::InputPacket& packet : packets) {
                fuzz::deliverInputPacket(*root, packet, sender, root->getLocalId());
                fuzz::deliverQueued();
                ZorvGetSignalHandler().pump();
                other.clear();
            }
            root->unsubscribe();
            fuzz::deliverQueued();
            ZorvGetSignalHandler().pump();
        }
    }
    trunnelResetForTesting();
    ZorvResetSignalHandler();
    return 0;
}
