// Identifiers and hashing: random UIDs from the operating system and the stable 32-bit hash.

#include "platform/system/core/Identifiers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace tz {
namespace {

bool fillFromGetRandom(unsigned char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool fillFromDevice(unsigned char* bytes, std::size_t size) {
    std::FILE* file = std::fopen("/dev/urandom", "rb");
    if (!file) return false;
    const bool ok = std::fread(bytes, 1, size, file) == size;
    std::fclose(file);
    return ok;
}

void fillRandom(unsigned char* bytes, std::size_t size) {
    if (fillFromGetRandom(bytes, size) || fillFromDevice(bytes, size)) return;
    // Last resort on a system without either source.
    std::random_device device;
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(device());
}

constexpr std::uint32_t rotateLeft(std::uint32_t value, int count) {
    return (value << count) | (value >> (32 - count));
}

std::uint32_t readLittleEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

} // namespace

UID ZorvCreateUID() {
    unsigned char bytes[16];
    fillRandom(bytes, sizeof bytes);
    UID uid;
    std::memcpy(&uid, bytes, sizeof uid);
    // Version 4 in the top nibble of the third field, variant 10xx in the first byte of the fourth, so the
    // text form reads {xxxxxxxx-xxxx-4xxx-[89AB]xxx-xxxxxxxxxxxx}.
    uid.data3 = static_cast<std::uint16_t>((uid.data3 & 0x0FFF) | 0x4000);
    uid.data4[0] = static_cast<std::uint8_t>((uid.data4[0] & 0x3F) | 0x80);
    return uid;
}

std::uint32_t ZorvHash(const void* bytes, std::size_t length, std::uint32_t seed) {
    constexpr std::uint32_t c1 = 0xCC9E2D51;
    constexpr std::uint32_t c2 = 0x1B873593;
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (!data) length = 0;
    std::uint32_t h = seed;

    // Blocks are read as little-endian words whatever the machine, so the value never depends on it.
    const std::size_t blocks = length / 4;
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint32_t k = readLittleEndian(data + i * 4);
        k *= c1;
        k = rotateLeft(k, 15);
        k *= c2;
        h ^= k;
        h = rotateLeft(h, 13);
        h = h * 5 + 0xE6546B64;
    }

    const unsigned char* tail = data + blocks * 4;
    std::uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= std::uint32_t{tail[2]} << 16;
        [[fallthrough]];
    case 2:
        k ^= std::uint32_t{tail[1]} << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = rotateLeft(k, 15);
        k *= c2;
        h ^= k;
        break;
    default:
        break;
    }

    h ^= static_cast<std::uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85EBCA6B;
    h ^= h >> 13;
    h *= 0xC2B2AE35;
    h ^= h >> 16;
    return h;
}

} // namespace tz
