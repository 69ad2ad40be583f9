/*
 * Converts between the 1304-byte image of a meter record and the fields of a MeterPacket. Numbers
 * are assembled from single bytes, low byte first, so neither the machine's byte order nor the
 * buffer's alignment matters. Reading does all its checks before it stores the first field, then
 * cuts the descriptors to the values in use. The value area stays raw bytes that the accessors
 * interpret by the record's code, so code must be set before levels or entries are stored.
 */
#include "zadavu/protocol/MeterPacket.h"

#include "zadavu/protocol/PacketDrops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tz {
namespace {

std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

std::uint32_t read32(const std::uint8_t* at) {
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more is never
    // shifted into the sign bit of an int.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void write16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void write32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

bool MeterPacket::isMeterCode(std::int32_t code) {
    return code == PacketCode::kMeterB || code == PacketCode::kMeterS || code == PacketCode::kMeterR;
}

// A value takes one, two or four bytes depending on the code. The 0 for other codes makes the
// setters refuse every index and usableValues come out as 0.
std::size_t MeterPacket::capacity(std::int32_t code) {
    if (code == PacketCode::kMeterB) return kValueAreaSize;
    if (code == PacketCode::kMeterS) return kValueAreaSize / 2;
    if (code == PacketCode::kMeterR) return kValueAreaSize / 4;
    return 0;
}

bool MeterPacket::read(const void* data, std::size_t length, MeterPacket& out) {
    if (!readHeader(data, length, out)) return false;
    // readHeader has established that 1304 bytes are there, exactly 280 + 1024, so the copy ends
    // with the record.
    std::memcpy(out.area.data(), static_cast<const std::uint8_t*>(data) + kValueAreaOffset, kValueAreaSize);
    return true;
}

bool MeterPacket::readHeader(const void* data, std::size_t length, MeterPacket& out) {
    PacketHeader header;
    // The length is tested before any field past the header is touched. A longer buffer passes,
    // and only its first 1304 bytes are used.
    if (!PacketHeader::read(data, length, header) || length < static_cast<std::size_t>(kSize)) {
        PacketDrops::report("Meter record dropped: %zu bytes, expected %d\n", data ? length : 0, kSize);
        return false;
    }
    if (header.size != kSize) {
        PacketDrops::report("Meter record dropped: size word %d, expected %d\n", header.size, kSize);
        return false;
    }
    if (!isMeterCode(header.code)) {
        PacketDrops::report("Meter record dropped: code 0x%04X is no meter record\n",
                            static_cast<unsigned>(header.code));
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint8_t descriptorCount = bytes[kDescriptorCountOffset];
    // The count byte could say 255. With at most 42 the last descriptor ends at 26 + 42 * 6 = 278,
    // before the value area at 280.
    if (descriptorCount > kMaxDescriptors) {
        PacketDrops::report("Meter record dropped: %u group descriptors, at most %zu fit\n",
                            unsigned{descriptorCount}, kMaxDescriptors);
        return false;
    }
    const std::uint16_t valueCount = read16(bytes + kValueCountOffset);
    const std::size_t areaValues = capacity(header.code);
    // 'MR' is exempt because its value count bounds nothing here: usableValues gives its whole
    // area.
    if (header.code != PacketCode::kMeterR && valueCount > areaValues) {
        PacketDrops::report("Meter record dropped: %u values, the area holds %zu\n", unsigned{valueCount},
                            areaValues);
        return false;
    }

    // Nothing can fail from here on, which keeps out unchanged for a rejected record. The code and
    // value count must be stored before usableValues is called, since it works from them.
    out.code = header.code;
    out.senderId = header.senderId;
    out.targetId = header.targetId;
    out.kind = read32(bytes + kKindOffset);
    out.valueCount = valueCount;
    out.descriptorCount = descriptorCount;
    const std::size_t usable = out.usableValues();
    for (std::size_t i = 0; i < kMaxDescriptors; ++i) {
        MeterDescriptor& d = out.descriptors[i];
        // Unused slots are cleared so that a reused packet keeps no descriptors from its previous
        // record.
        if (i >= descriptorCount) {
            d = {};
            continue;
        }
        const std::uint8_t* at = bytes + kDescriptorOffset + i * kDescriptorSize;
        d.group = read16(at);
        d.first = read16(at + 2);
        d.count = read16(at + 4);
        // A hostile or mistaken descriptor must not address values past the ones in use.
        const std::size_t rest = d.first < usable ? usable - d.first : 0;
        // With 100 values in use, first 90 and count 20 leave a rest of 10, so the count becomes
        // 10; first 100 leaves 0.
        if (d.count > rest) d.count = static_cast<std::uint16_t>(rest);
    }
    return true;
}

void MeterPacket::write(void* data) const {
    auto* bytes = static_cast<std::uint8_t*>(data);
    // Clearing first sends the bytes no field covers, such as 20, 21 and 25, as zero instead of
    // what the buffer held. The caller must provide room for kSize bytes.
    std::memset(bytes, 0, kSize);
    PacketHeader header;
    header.code = code;
    header.size = kSize;
    header.senderId = senderId;
    header.targetId = targetId;
    header.write(bytes);
    write32(bytes + kKindOffset, kind);
    const std::size_t areaValues = capacity(code);
    // Capped as readHeader demands: an 'MS' record with a count of 600 goes out with 512.
    write16(bytes + kValueCountOffset,
            static_cast<std::uint16_t>(std::min<std::size_t>(valueCount, areaValues)));
    // The count byte and the loop both use this capped span, so they always agree.
    const std::span<const MeterDescriptor> used = usedDescriptors();
    bytes[kDescriptorCountOffset] = static_cast<std::uint8_t>(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        std::uint8_t* at = bytes + kDescriptorOffset + i * kDescriptorSize;
        write16(at, used[i].group);
        write16(at + 2, used[i].first);
        write16(at + 4, used[i].count);
    }
    std::memcpy(bytes + kValueAreaOffset, area.data(), kValueAreaSize);
}

std::vector<std::uint8_t> MeterPacket::write() const {
    std::vector<std::uint8_t> bytes(kSize);
    write(bytes.data());
    return bytes;
}

std::size_t MeterPacket::usableValues() const {
    const std::size_t areaValues = capacity(code);
    if (code == PacketCode::kMeterR) return areaValues;
    return std::min<std::size_t>(valueCount, areaValues);
}

// Bounded by the area, not by the value count: an index past the count yields whatever bytes are
// stored there.
float MeterPacket::level(std::size_t index) const {
    if (code == PacketCode::kMeterB && index < kValueAreaSize) return static_cast<float>(area[index]) / 255.f;
    if (code == PacketCode::kMeterS && index < kValueAreaSize / 2)
        return static_cast<float>(read16(area.data() + 2 * index)) / 65535.f;
    return 0.f;
}

bool MeterPacket::setLevel(std::size_t index, float normalised) {
    if (index >= capacity(code) || code == PacketCode::kMeterR) return false;
    // NaN is replaced first because std::clamp would let it through to lround, whose result is
    // then unspecified. Halves round up: 0.5 becomes 127.5 and is stored as 128 in 'MB'.
    const float clamped = std::isnan(normalised) ? 0.f : std::clamp(normalised, 0.f, 1.f);
    if (code == PacketCode::kMeterB)
        area[index] = static_cast<std::uint8_t>(std::lround(clamped * 255.f));
    else
        write16(area.data() + 2 * index, static_cast<std::uint16_t>(std::lround(clamped * 65535.f)));
    // The count only grows. Storing index 9 in an empty record makes it 10, and the skipped values
    // count as in use with the bytes they already had.
    if (index >= valueCount) valueCount = static_cast<std::uint16_t>(index + 1);
    return true;
}

std::size_t MeterPacket::convertLevels(std::span<float, kMaxValues> out) const {
    if (code == PacketCode::kMeterR) return 0;
    // At most 1024, the fixed extent of out, so the loops need no further check. Elements of out
    // from n on are left alone.
    const std::size_t n = usableValues();
    if (code == PacketCode::kMeterB) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(area[i]) / 255.f;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(read16(area.data() + 2 * i)) / 65535.f;
    }
    return n;
}

MeterEntry MeterPacket::entry(std::size_t index) const {
    if (code != PacketCode::kMeterR || index >= capacity(code)) return {};
    const std::uint8_t* at = area.data() + 4 * index;
    return {read16(at), at[2]};
}

bool MeterPacket::setEntry(std::size_t index, MeterEntry value) {
    if (code != PacketCode::kMeterR || index >= capacity(code)) return false;
    std::uint8_t* at = area.data() + 4 * index;
    write16(at, value.value);
    at[2] = value.flags;
    // entry ignores this fourth byte; zeroing it keeps old area contents out of the record.
    at[3] = 0;
    return true;
}

bool MeterPacket::addDescriptor(MeterDescriptor descriptor) {
    if (descriptorCount >= kMaxDescriptors) return false;
    descriptors[descriptorCount++] = descriptor;
    return true;
}

} // namespace tz
