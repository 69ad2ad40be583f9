// Fuzz target: packets a server receives from its clients. A server root with a small published tree runs
// on the in-process route with one subscribed client; the first byte picks the sender (even: that
// client, odd: an endpoint that never subscribed), the rest is a series of packets (PacketFuzzSupport.h)
// delivered to the server one by one, each followed by what it sent.
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/StringParam.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketFuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace tz;

template <class Param>
Param* publish(ServerComponent& component, const char* name) {
    auto* parameter = new Param(MutableCString(name));
    component.getParams().add(parameter, component.getParams().parameterCount());
    parameter->setFlag(IParameter::kZadavu, true);
    return parameter;
}

ServerComponent* child(ServerComponent& parent, const char* name) {
    auto* component = new ServerComponent(String(name));
    parent.addChild(component);
    return component;
}

/** level; mixer/channel/{gain 0..10, name, mode Low|Mid|High, tint, locked (read-only)}; mixer/sibling. */
void buildServerTree(ServerRootComponent& root) {
    publish<FloatParam>(root, "level");
    ServerComponent* mixer = child(root, "mixer");
    ServerComponent* channel = child(*mixer, "channel");
    child(*mixer, "sibling");
    auto* gain = publish<IntParam>(*channel, "gain");
    gain->setMin(Variant(std::int32_t{0}));
    gain->setMax(Variant(std::int32_t{10}));
    publish<StringParam>(*channel, "name");
    auto* mode = publish<ListParam>(*channel, "mode");
    for (const char* entry : {"Low", "Mid", "High"})
        mode->addString(String(entry), -1);
    publish<ColorParam>(*channel, "tint");
    publish<FloatParam>(*channel, "locked")->setFlag(IParameter::kReadOnly, true);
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
    const ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    buildServerTree(*root);
    if (root->initialize(nullptr) != kResultOk) return 0;
    TrunnelServiceRecord record;
    record.name = "Fuzz Server/1.0";
    record.category = "DAW";
    if (UCGetNetworkManager()->startServer(root->getServerIdAddress(), root.get(), &record, 0, 0) ==
        kTrunnelOk) {
        {
            test::TestClient member;
            test::TestClient stranger;
            member.subscribe(root->getServerId());
            fuzz::deliverQueued();
            const std::int32_t sender = data[0] % 2 == 0 ? member.getId() : stranger.getId();
            for (const fuzz::InputPacket& packet : packets) {
                fuzz::deliverInputPacket(*root, packet, sender, root->getServerId());
                fuzz::deliverQueued();
                member.clear();
                stranger.clear();
            }
        }
        UCGetNetworkManager()->stopServer(root.get());
    }
    root->setServerId(0);
    root->terminate();
    trunnelResetForTesting();
    return 0;
}
