// Fuzz target: the argument hand-over as a peer of the same user sends it. The running instance's listener is
// served by the main thread's wait, as in use; a peer connects and sends the input after its first byte in
// pieces of 1 + (first byte >> 1) bytes, the listener served after each, so the stream is cut anywhere. With
// the first byte's low bit set the peer then shuts its side; otherwise it only stops sending. Whatever it
// sent, the listener ends the exchange by itself, with an answer or a close, or keeps waiting for the rest.
#include "fuzz/FuzzSupport.h"
#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/system/IPCSemaphore.h"
#include "platform/system/threads/MainWait.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tz;

/** Listens in a runtime folder of this process's own, for the rest of the process. */
bool startListening() {
    static fuzz::ScratchFolder runtime;
    if (runtime.path.empty()) return false;
    ::chmod(runtime.path.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    return ZorvListenForArguments("fuzz", [](const std::vector<std::string>& arguments) {
        std::size_t total = 0;
        for (const std::string& argument : arguments)
            total += argument.size();
        return total % 2 == 0;
    });
}

void serveHandOver() { ZorvWaitOnMainThread(0); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceDebugOutput();
    static const bool listening = startListening();
    static std::string path;
    if (!listening || (path.empty() && !ZorvGetInstanceSocketPath("fuzz", path))) std::abort();
    if (size == 0) return 0;
    const std::size_t piece = 1 + (data[0] >> 1);
    const bool shut = (data[0] & 1) != 0;

    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    if (peer < 0 || ::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    bool closed = false;
    std::size_t at = 1;
    // Bounded: every round either sends or finds the listener gone.
    for (int round = 0; at < size && !closed && round < 100000; ++round) {
        const std::size_t length = std::min(piece, size - at);
        const ssize_t sent = ::send(peer, data + at, length, MSG_NOSIGNAL);
        if (sent > 0) at += static_cast<std::size_t>(sent);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) closed = true;
        serveHandOver();
    }
    if (shut) ::shutdown(peer, SHUT_WR);
    for (int round = 0; round < 4; ++round)
        serveHandOver();
    ::close(peer);
    // The listener drops the connection the peer left.
    for (int round = 0; round < 4; ++round)
        serveHandOver();
    return 0;
}
