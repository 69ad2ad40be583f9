// Raw sockets on 127.0.0.1 for the benchmarks' floors: whole writes and reads, TCP_NODELAY, connecting.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>

namespace tz::bench {

// Loops because send may accept only part of the data. MSG_NOSIGNAL makes a closed peer an error
// return here instead of a SIGPIPE that would end the process.
inline bool writeAll(int socket, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t done = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Gathers exactly size bytes: a request for 10 may arrive as 4 and then 6. A peer that closes
// early gives false, with the part received already in data.
inline bool readAll(int socket, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t done = ::recv(socket, bytes, size, 0);
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Turns off Nagle's algorithm, so small writes aren't held back waiting for acknowledgements.
inline void noDelay(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

inline sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The caller owns the returned socket and must close it. On failure nothing stays open and the
// result is -1.
inline int connectTo(std::uint16_t port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) return -1;
    const sockaddr_in address = loopback(port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    noDelay(socket);
    return socket;
}

} // namespace tz::bench
