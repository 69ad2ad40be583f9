// Fuzz target: the payload of one TCP frame (the bytes after its length word), as a peer sends it. A peer
// connected over 127.0.0.1 (one connection for every input while its link stays open) sends the hello, the
// length word and the payload to a link that reads them with
// its own reader, which must hand the payload over as it was sent (or close the link, for a frame over its
// limit). A frame the check accepts is rebuilt into a record and its body; that record, framed again, must
// pass the same check at the same length, with the same code and size word.
#include "fuzz/FuzzSupport.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TcpLink.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <asio/io_context.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

/** Keeps the frames its link reads. */
class FrameKeeper final : public tz::trunnel::ILinkOwner {
public:
    bool linkFrame(tz::trunnel::TcpLink&, const std::uint8_t* payload, std::uint32_t length) override {
        frames.emplace_back(payload, payload + length);
        return true;
    }
    void linkClosed(tz::trunnel::TcpLink&, const std::string&, bool) override { closed = true; }
    void linkReading(tz::trunnel::TcpLink&) override {}

    std::vector<std::vector<std::uint8_t>> frames;
    bool closed = false;
};

/** A connection of a peer on 127.0.0.1 to a link that this thread's io_context runs, kept across inputs:
    each input is one frame more on it. A link that closed (a frame over its limit) is replaced by a new
    connection, whose hello goes first. */
struct LinkRig {
    LinkRig() {
        listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 4) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        to = address;
        options.bindAddress = "127.0.0.1";
        // Time between inputs (the fuzzer's own work, a slow input) is no silence of the peer's.
        options.linkTimeoutMs = options.helloTimeoutMs = options.keepAliveMs = 24 * 3600 * 1000;
    }
    ~LinkRig() {
        drop();
        ::close(listening);
    }

    /** Sends bytes from the peer, after the hello on a new connection, and runs the link until it read them
        all or closed; answers what it read. */
    FrameKeeper feed(const std::vector<std::uint8_t>& bytes) {
        keeper.frames.clear();
        keeper.closed = false;
        std::vector<std::uint8_t> stream;
        if (!link || link->isClosed()) {
            drop();
            connect();
            const auto hello = tz::trunnel::helloBytes();
            stream.insert(stream.end(), hello.begin(), hello.end());
        }
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        std::size_t sent = 0;
        const std::uint64_t until = link->bytesReceived() + stream.size();
        while (!keeper.closed && link->bytesReceived() < until) {
            if (sent < stream.size()) {
                const ssize_t wrote =
                    ::send(peer, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (wrote > 0) sent += static_cast<std::size_t>(wrote);
            }
            if (io.run_one_for(std::chrono::seconds(10)) == 0) std::abort(); // the link stopped reading
        }
        io.restart();
        return keeper;
    }

    /** A new peer and the link that accepted it. libFuzzer's alarm (-timeout) interrupts system calls. */
    void connect() {
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (peer < 0) std::abort();
        if (::connect(peer, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            // An interrupted connect goes on by itself: wait until it is done, and ask how it went.
            if (errno != EINTR) std::abort();
            pollfd done{peer, POLLOUT, 0};
            while (::poll(&done, 1, -1) < 0)
                if (errno != EINTR) std::abort();
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(peer, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) std::abort();
        }
        int accepted = -1;
        while ((accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC)) < 0)
            if (errno != EINTR) std::abort();
        link = std::make_shared<tz::trunnel::TcpLink>(io, options, keeper);
        link->startAccepted(accepted, "127.0.0.1", 0);
    }

    /** Closes the link and the peer, and runs what their close left queued. */
    void drop() {
        if (link && !link->isClosed()) link->closeHere("done");
        link.reset();
        if (peer >= 0) ::close(peer);
        peer = -1;
        io.restart();
        io.poll();
        io.restart();
    }

    asio::io_context io;
    // Outlives every link, whose handlers may still be queued after the input that made it.
    FrameKeeper keeper;
    tz::TransportOptions options;
    std::shared_ptr<tz::trunnel::TcpLink> link;
    int listening = -1;
    int peer = -1;
    sockaddr_in to{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    if (size == 0 || size > (1u << 20)) return 0; // a length word of 0 is a keep-alive, not a frame
    // The payload in a block of its own, so reading past it is caught.
    const std::vector<std::uint8_t> payload(data, data + size);
    const auto length = static_cast<std::uint32_t>(size);
    static LinkRig rig;
    std::vector<std::uint8_t> framed{
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    framed.insert(framed.end(), payload.begin(), payload.end());
    const FrameKeeper read = rig.feed(framed);
    if (!read.closed && (read.frames.size() != 1 || read.frames[0] != payload)) std::abort();
    if (trunnel::checkFrame(payload.data(), length) != trunnel::FrameVerdict::ok) return 0;
    const trunnel::RebuiltRecord rebuilt = trunnel::rebuildRecord(payload.data(), length);
    if (!rebuilt.record || rebuilt.size < kTrunnelHeaderSize) std::abort();
    // A body code on a record shorter than its body fields travels without a body.
    const bool hasBody = trunnelCodeHasBody(rebuilt.code) && rebuilt.size >= kTrunnelBodyRecordSize;
    const std::uint32_t bodyLength =
        hasBody
            ? static_cast<std::uint32_t>(trunnel::readInt32(rebuilt.record.get(), kTrunnelBodyLengthOffset))
            : 0;
    // The record says where its body is: a small one lies in the record's block.
    const std::byte* body = nullptr;
    if (hasBody) std::memcpy(&body, rebuilt.record.get() + kTrunnelBodyAddressOffset, sizeof body);
    const std::vector<std::uint8_t> frame = trunnel::encodeFrame(
        reinterpret_cast<const std::uint8_t*>(rebuilt.record.get()), rebuilt.size, body, bodyLength);
    if (frame.size() != 4 + size) std::abort();
    if (trunnel::checkFrame(frame.data() + 4, length) != trunnel::FrameVerdict::ok) std::abort();
    const trunnel::RebuiltRecord again = trunnel::rebuildRecord(frame.data() + 4, length);
    if (again.code != rebuilt.code || again.size != rebuilt.size) std::abort();
    return 0;
}
