// UID: the 16-byte identifier of interfaces, classes, nodes and documents.
#pragma once

#include <cstdint>
#include <cstring>

namespace tz {

class String;
class MutableCString;

class UID {
public:
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    constexpr UID() = default;
    constexpr UID(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t a, std::uint8_t b,
                  std::uint8_t c, std::uint8_t d, std::uint8_t e, std::uint8_t f, std::uint8_t g,
                  std::uint8_t h)
        : data1(d1), data2(d2), data3(d3), data4{a, b, c, d, e, f, g, h} {}

    /** All 16 bytes equal, compared as two 64-bit halves. */
    bool equals(const UID& other) const {
        std::uint64_t a[2], b[2];
        std::memcpy(a, this, 16);
        std::memcpy(b, &other, 16);
        return a[0] == b[0] && a[1] == b[1];
    }
    bool operator==(const UID& other) const { return equals(other); }
    bool isNull() const { return equals(UID()); }

    /** Length of the text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". */
    static constexpr int kTextLength = 38;

    /** Writes the text form and its terminator into buffer (at least kTextLength + 1 bytes). */
    void format(char* buffer, std::size_t size) const;
    /** Reads the text form; false (UID unchanged) unless all eleven fields are there. */
    bool fromCString(const char* text);

    // Text forms through String and MutableCString live with those classes in the object library.
    void toString(String& out) const;
    void toCString(MutableCString& out) const;
    bool fromString(const String& text);

    /** Bucket for hash tables keyed by UID: the system hash over the 16 bytes. */
    std::int32_t getHashCode(std::int32_t buckets) const;
};

static_assert(sizeof(UID) == 16);

/** An order of UIDs by their bytes, for ordered containers keyed by UID. */
struct UIDLess {
    bool operator()(const UID& a, const UID& b) const { return std::memcmp(&a, &b, sizeof(UID)) < 0; }
};

/** The null UID (all bytes zero). */
inline constexpr UID kNullUID{};

} // namespace tz
