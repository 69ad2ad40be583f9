// A byte stream over a std::string for the security tests.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/Stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tz::test {

// Reads, writes and seeks share one position, and each keeps it between 0 and the size of bytes. A
// test that shortens bytes directly has to move position back too, since read subtracts it from
// the size.
class StringStream final : public Counted<IStream> {
public:
    explicit StringStream(std::string bytes = {}) : bytes(std::move(bytes)) {}

    // Hands out what is left when count asks for more, so a short result, or 0 at the end, is no
    // error.
    std::int32_t read(void* destination, std::int32_t count) override {
        const std::size_t left = bytes.size() - position;
        const std::size_t n = std::min(left, static_cast<std::size_t>(count));
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        if (failWrites) return -1;
        // Overwrites what lies under the position and appends the rest: with "abcd", position 3
        // and count 2, one old byte gives way to two and the size becomes 5.
        bytes.replace(position, std::min(bytes.size() - position, static_cast<std::size_t>(count)),
                      static_cast<const char*>(source), static_cast<std::size_t>(count));
        position += static_cast<std::size_t>(count);
        return count;
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        std::int64_t base = mode == kSeekSet       ? 0
                            : mode == kSeekCurrent ? static_cast<std::int64_t>(position)
                                                   : static_cast<std::int64_t>(bytes.size());
        position = static_cast<std::size_t>(std::clamp<std::int64_t>(base + offset, 0, bytes.size()));
        return static_cast<std::int64_t>(position);
    }

    std::string bytes;
    std::size_t position = 0;
    bool failWrites = false;
};

inline std::string fromHex(const char* hex) {
    std::string bytes;
    // Stops before an unpaired last digit: "0aff1" gives the two bytes 0A and FF.
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return bytes;
}

} // namespace tz::test
