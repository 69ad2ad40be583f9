/*
 * Checks newly created identifiers through their text form, and hash results against fixed values.
 * A helper turns a UID into a string for the identifier test; the hash test runs a table of bytes,
 * seeds and expected results, then tries a null pointer.
 */
#include "platform/system/core/Identifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tz {
namespace {

std::string text(const UID& uid) {
    char buffer[UID::kTextLength + 1];
    uid.format(buffer, sizeof buffer);
    return buffer;
}

TEST(CreateUID, IsRandomVersionFour) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string form = text(ZorvCreateUID());
        // Stops the test on a wrong length, since the checks below index positions 15 and 20.
        ASSERT_EQ(form.size(), std::size_t{UID::kTextLength});
        EXPECT_EQ(form[15], '4') << form;                                         // version
        EXPECT_NE(std::string("89AB").find(form[20]), std::string::npos) << form; // variant
        EXPECT_TRUE(seen.insert(form).second) << "repeated " << form;
    }
}

TEST(Hash, GivesTheSameValuesEverywhere) {
    struct Case {
        std::string bytes;
        std::uint32_t seed;
        std::uint32_t expected;
    };
    // The four zero bytes are built with an explicit count, because a std::string made from a
    // literal ends at its first zero.
    const Case cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7},
        {"", 0xFFFFFFFF, 0x81F16F39},
        {std::string(4, '\0'), 0, 0x2362F9DE},
        {"\xFF\xFF\xFF\xFF", 0, 0x76293B50},
        {"\x21\x43\x65\x87", 0, 0xF55B516B},
        {"\x21\x43\x65\x87", 0x5082EDEE, 0x2362F9DE},
        {"\x21\x43\x65", 0, 0x7E4A8634},
        {"\x21\x43", 0, 0xA0F7B07A},
        {"\x21", 0, 0x72661CF4},
        {"a", 0x9747B28C, 0x7FA09EA6},
        {"ab", 0x9747B28C, 0x74875592},
        {"abc", 0x9747B28C, 0xC84A62DD},
        {"abcd", 0x9747B28C, 0xF0478627},
        {"Hello, world!", 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bytes);
        EXPECT_EQ(ZorvHash(test.bytes.data(), test.bytes.size(), test.seed), test.expected);
    }
    // An empty std::string still hands over a non-null pointer, so the table cannot cover this
    // call.
    EXPECT_EQ(ZorvHash(nullptr, 0, 1), 0x514E28B7u);
}

} // namespace
} // namespace tz
