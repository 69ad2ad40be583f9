// Where the packets a thread's readers refuse are told: a warning each, or a count while a scope stands.
#pragma once

#include <cstdint>
#include <string>

namespace tz {

/** While one stands on a thread, the packets that thread's readers refuse are counted in it, with the reason
    of the last, instead of each giving a warning: a peer sending bad packets at full speed would otherwise
    fill the output with them. The one that stands longest on the thread takes them (scopes nest). */
class PacketDrops {
public:
    PacketDrops();
    ~PacketDrops();
    PacketDrops(const PacketDrops&) = delete;
    PacketDrops& operator=(const PacketDrops&) = delete;

    std::uint64_t count() const { return dropped; }
    /** The last reason, without the line end. */
    const std::string& lastReason() const { return reason; }

    /** A reader refused a packet: printf-style reason, counted in the thread's scope, else a warning. */
    [[gnu::format(printf, 1, 2)]] static void report(const char* format, ...);

private:
    PacketDrops* outer;
    std::uint64_t dropped = 0;
    std::string reason;
};

} // namespace tz
