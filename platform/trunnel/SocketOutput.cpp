#include "platform/trunnel/SocketOutput.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace tz::trunnel {

bool socketOutputWaitsForPeer(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    if (length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) return false;
    // A window with room, however little, takes data at the next probe; what is in flight may be
    // acknowledged, or taken once the peer's system has compacted what it holds.
    return info.tcpi_unacked == 0 && info.tcpi_snd_wnd == 0;
}

} // namespace tz::trunnel
