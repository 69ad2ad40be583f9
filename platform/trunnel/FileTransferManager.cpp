// The file transfer manager of the in-process route.
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TrunnelInternal.h"

namespace tz {
namespace {

/** In-process endpoints share the file system, so no transfer is ever open: requests are taken and
    answered 0, and ending an endpoint's transfers has nothing to end. */
class InProcessFileTransferManager final : public IFileTransferManager {
public:
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        if (!packet) return 0;
        const std::int32_t code = trunnel::readInt32(packet, 0);
        if (code != trunnelCode('F', 'A') && code != trunnelCode('F', 'D') && code != trunnelCode('F', 'S'))
            UCReportMessage(0, "file transfer: packet '%s' at endpoint %d ignored",
                            trunnel::codeText(code).c_str(), context ? context->endpointId : 0);
        return 0;
    }

    void endTransfers(std::int32_t, bool) override {}
};

} // namespace

IFileTransferManager* UCGetFileTransferManager(INetworkManager*) {
    static InProcessFileTransferManager instance;
    return &instance;
}

} // namespace tz
