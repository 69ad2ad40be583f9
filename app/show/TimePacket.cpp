/*
 * Turns the 88-byte time record into a TimePacket and back, and makes display text from one of its
 * values. Reading and writing use the same offsets: a 24-byte header, then four 16-byte values
 * with the format at 0, the sign at 1 and the payload at 8. The payload is one 64-bit sample count
 * for format 1 and four 16-bit fields otherwise. Bytes are shifted one by one, so the result does
 * not depend on the machine's byte order.
 */
#include "app/show/TimePacket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tz {

namespace {

// size is at most 8, since a wider shift would be undefined. The bytes 43 54 00 00 give 0x5443.
std::uint64_t readLE(const std::uint8_t* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

void writeLE(std::uint8_t* at, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The count sits at 20 and 21 to 23 stay unused; 24 + 4 × 16 ends exactly at 88.
constexpr std::size_t kValuesOffset = 24;

// A row's index in kLayouts is the format number, so the rows cannot be reordered.
struct FieldLayout {
    std::int32_t count;
    std::int32_t widths[4];
    const char* separators[3];
};

/** Per format: fields, minimum digits, the separator after each but the last. */
constexpr FieldLayout kLayouts[4] = {
    {4, {2, 2, 2, 3}, {":", ":", "."}},
    {1, {9, 0, 0, 0}, {"", "", ""}},
    {4, {5, 2, 2, 2}, {".", ".", "."}},
    {4, {2, 2, 2, 2}, {":", ":", ":"}},
};

// width is a minimum: 7 in width 2 gives "07", 120 stays "120". A 64-bit number has at most 20
// digits, so the buffer holds it.
void appendNumber(std::string& text, std::uint64_t value, std::int32_t width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llu", width, static_cast<unsigned long long>(value));
    text += buffer;
}

} // namespace

bool TimePacket::read(const void* data, std::size_t length, TimePacket& out) {
    if (!data || length < static_cast<std::size_t>(kSize)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Nothing else checks the record: a size word other than 88 is some other packet's bytes.
    if (readLE(bytes + 4, 4) != static_cast<std::uint64_t>(kSize)) return false;
    TimePacket packet;
    packet.id1 = static_cast<std::int32_t>(readLE(bytes + 8, 4));
    packet.id2 = static_cast<std::int32_t>(readLE(bytes + 12, 4));
    packet.subkind = static_cast<std::uint32_t>(readLE(bytes + 16, 4));
    // A count byte of 200 becomes 4, which keeps loops over count inside values.
    packet.count = static_cast<std::uint8_t>(std::min<std::uint32_t>(bytes[20], kMaxValues));
    // All four values are decoded whatever the count, because formatField accepts an index beyond
    // it.
    for (std::size_t i = 0; i < static_cast<std::size_t>(kMaxValues); ++i) {
        const std::uint8_t* at = bytes + kValuesOffset + i * TimeFieldValue::kSize;
        TimeFieldValue& value = packet.values[i];
        value.format = at[0];
        value.sign = static_cast<std::int8_t>(at[1]);
        // Both readings are kept: the format decides which one counts.
        value.samples = static_cast<std::int64_t>(readLE(at + 8, 8));
        for (std::size_t f = 0; f < 4; ++f)
            value.fields[f] = static_cast<std::uint16_t>(readLE(at + 8 + 2 * f, 2));
    }
    out = packet;
    return true;
}

std::vector<std::uint8_t> TimePacket::write() const {
    std::vector<std::uint8_t> out(kSize, 0);
    std::uint8_t* bytes = out.data();
    writeLE(bytes, static_cast<std::uint32_t>(kCode), 4);
    writeLE(bytes + 4, kSize, 4);
    writeLE(bytes + 8, static_cast<std::uint32_t>(id1), 4);
    writeLE(bytes + 12, static_cast<std::uint32_t>(id2), 4);
    writeLE(bytes + 16, subkind, 4);
    // count is a public field, so it is bounded again here before it limits the loop.
    bytes[20] = std::min<std::uint8_t>(count, kMaxValues);
    for (std::size_t i = 0; i < bytes[20]; ++i) {
        std::uint8_t* at = bytes + kValuesOffset + i * TimeFieldValue::kSize;
        const TimeFieldValue& value = values[i];
        at[0] = value.format;
        at[1] = static_cast<std::uint8_t>(value.sign);
        // Both payloads start at offset 8, so only the one the format selects may be written.
        if (value.format == 1)
            writeLE(at + 8, static_cast<std::uint64_t>(value.samples), 8);
        else
            for (std::size_t f = 0; f < 4; ++f)
                writeLE(at + 8 + 2 * f, value.fields[f], 2);
    }
    return out;
}

std::string TimePacket::formatField(std::int32_t index, std::int32_t maxFields) const {
    if (index < 0 || index >= kMaxValues) return {};
    const TimeFieldValue& value = values[static_cast<std::size_t>(index)];
    if (value.format > 3) return {};
    const FieldLayout& layout = kLayouts[value.format];
    // A maxFields of 0 or less shows nothing. Fields 0, 3, 7, 45 in format 0 give "00:03:07.045"
    // with four fields and "00:03:07" with three.
    const std::int32_t shown = std::min(layout.count, maxFields);
    std::string text;
    bool negative = value.sign < 0;
    for (std::int32_t f = 0; f < shown; ++f) {
        if (value.format == 1) {
            std::uint64_t magnitude = static_cast<std::uint64_t>(value.samples);
            if (value.samples < 0) {
                // Negating as unsigned also works for the lowest 64-bit value. A negative count
                // flips the sign, so -5 with sign -1 shows as positive.
                magnitude = 0 - magnitude;
                negative = !negative;
            }
            appendNumber(text, magnitude, layout.widths[0]);
        } else {
            appendNumber(text, value.fields[static_cast<std::size_t>(f)], layout.widths[f]);
        }
        if (f + 1 < shown) text += layout.separators[f];
    }
    if (negative && !text.empty()) text.insert(text.begin(), '-');
    return text;
}

} // namespace tz
