// MeterPacket: the 1304-byte meter records 'MB', 'MS' and 'MR' that carry channel levels, gain reduction
// and host activity from a host to its clients — the one reader and the one writer of their bytes.
#pragma once

#include "platform/base/Result.h"
#include "zadavu/protocol/PacketHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tz {

/** One group descriptor: the group (0 input, 1 channel, 2 sub, 3 main, 4 listen; larger numbers are the
    receiver's to skip), the index of the group's first value and the number of its values. */
struct MeterDescriptor {
    std::uint16_t group = 0;
    std::uint16_t first = 0;
    std::uint16_t count = 0;

    bool operator==(const MeterDescriptor&) const = default;
};

/** One 'MR' entry: a 16-bit value and a flag byte (bits 0-1 == 01 select a channel, otherwise bits 2-7
    name the meter channel the value is for). */
struct MeterEntry {
    /** The flag bits that tell a channel selection (kSelectsChannel) from a meter channel's value. */
    static constexpr std::uint8_t kKindBits = 0x3;
    static constexpr std::uint8_t kSelectsChannel = 0x1;

    std::uint16_t value = 0;
    std::uint8_t flags = 0;

    bool operator==(const MeterEntry&) const = default;
};

/** A meter record. The value area is kept as its bytes; level() and entry() read it as the code says. */
struct MeterPacket {
    static constexpr std::int32_t kSize = 1304;
    static constexpr std::size_t kKindOffset = 16;
    static constexpr std::size_t kValueCountOffset = 22;
    static constexpr std::size_t kDescriptorCountOffset = 24;
    static constexpr std::size_t kDescriptorOffset = 26;
    static constexpr std::size_t kDescriptorSize = 6;
    /** The descriptor area ends where the value area begins: 42 descriptors fit. */
    static constexpr std::size_t kMaxDescriptors = 42;
    static constexpr std::size_t kValueAreaOffset = 280;
    static constexpr std::size_t kValueAreaSize = 1024;
    /** The most values any record holds ('MB'). */
    static constexpr std::size_t kMaxValues = 1024;

    /** Kinds, four-character codes as numbers ('Redu' is 0x52656475). 'MR' knows only kLevels. */
    static constexpr std::uint32_t kLevels = 0;
    static constexpr std::uint32_t kReduction = fourCC("Redu");
    static constexpr std::uint32_t kActivity = fourCC("Actv");

    std::int32_t code = PacketCode::kMeterB;
    std::int32_t senderId = 0;
    std::int32_t targetId = 0;
    std::uint32_t kind = kLevels;
    /** Values used in the value area ('MB', 'MS'); an 'MR' record is read as its whole area of entries. */
    std::uint16_t valueCount = 0;
    std::uint8_t descriptorCount = 0;
    std::array<MeterDescriptor, kMaxDescriptors> descriptors{};
    std::array<std::uint8_t, kValueAreaSize> area{};

    /** Whether code is 'MB', 'MS' or 'MR'. */
    static bool isMeterCode(std::int32_t code);
    /** How many values the area of a record with this code holds: 1024 'MB', 512 'MS', 256 'MR', else 0. */
    static std::size_t capacity(std::int32_t code);

    /** Reads the record at data. False, with a warning and out unchanged, when fewer than 1304 bytes are
        given, the size word is not 1304, the code is no meter code, there are more than 42 descriptors or
        the value count exceeds the area. A descriptor reaching past the values in use (the value count;
        the whole area for 'MR') is cut to them, to none when its first index lies past them. */
    static bool read(const void* data, std::size_t length, MeterPacket& out);
    /** read without the value area, which out keeps as it was: for a receiver that reads the values once,
        in place at data + kValueAreaOffset. */
    static bool readHeader(const void* data, std::size_t length, MeterPacket& out);

    /** Writes the 1304 bytes at data (bytes not named by the layout zero); descriptors past 42 and value
        counts past the area are not written. */
    void write(void* data) const;
    std::vector<std::uint8_t> write() const;

    /** The values the descriptors may address: the value count ('MB', 'MS', within the area) or the whole
        area ('MR'). */
    std::size_t usableValues() const;

    /** Level at index between 0 and 1 (v / 255 'MB', v / 65535 'MS'); 0 past the area or for 'MR'. */
    float level(std::size_t index) const;
    /** Stores a level between 0 and 1 (clamped, rounded) at index of an 'MB' or 'MS' area and raises the
        value count to cover it; false past the area or for 'MR'. */
    bool setLevel(std::size_t index, float normalised);
    /** Converts the first usableValues() levels into out; returns how many were converted ('MB', 'MS'). */
    std::size_t convertLevels(std::span<float, kMaxValues> out) const;

    /** 'MR' entry at index; a zero entry past the area or for another code. */
    MeterEntry entry(std::size_t index) const;
    /** Stores an 'MR' entry; false past the area or for another code. */
    bool setEntry(std::size_t index, MeterEntry value);

    /** Appends a descriptor; false when 42 are there already. */
    bool addDescriptor(MeterDescriptor descriptor);
    std::span<const MeterDescriptor> usedDescriptors() const {
        return {descriptors.data(), descriptorCount <= kMaxDescriptors ? descriptorCount : kMaxDescriptors};
    }
};

} // namespace tz
