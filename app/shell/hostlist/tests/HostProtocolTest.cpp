// A host's protocol level from its announced name and version, and the name of its icon.
#include "app/shell/hostlist/HostProtocol.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tz {
namespace {

// The test bodies read only name, version and level; name and version may be null and are handed
// on as they stand.
struct LevelCase {
    const char* what;
    const char* name;
    const char* version;
    std::int32_t level;
};

// The Calvanto rows sit on both sides of each step: 6.1.0 gives 3 but 6.0.1 gives 2, 4.1.0 gives 2
// but 4.0.5 gives 1, 3.2.1 gives 1 but 2.5.0 gives 0. A missing minor counts as 0, so "6 Win"
// stays at 2. Tessaro gets 4 whatever the text says, yet "7." and the empty version give 0 for it
// too.
const LevelCase kLevelCases[] = {
    {"Tessaro 1.0.0", "Tessaro", "1.0.0", 4},
    {"Tessaro demo", "Tessaro", "8.0.0.0 (Demo Mode)", 4},
    {"Tessaro with any version text", "Tessaro", "abc", 4},
    {"Calvanto 7.0", "Calvanto", "7.0", 3},
    {"Calvanto 6.1.0", "Calvanto", "6.1.0", 3},
    {"Calvanto 6.0.1", "Calvanto", "6.0.1", 2},
    {"Calvanto 5.5", "Calvanto", "5.5", 2},
    {"Calvanto 4.1.0", "Calvanto", "4.1.0", 2},
    {"Calvanto 4.0.5", "Calvanto", "4.0.5", 1},
    {"Calvanto 3.2.1", "Calvanto", "3.2.1", 1},
    {"Calvanto 2.5.0", "Calvanto", "2.5.0", 0},
    // Two-digit versions count by their number, not by their first character.
    {"Calvanto 10.0", "Calvanto", "10.0", 3},
    {"Calvanto 12.0.3 Win", "Calvanto", "12.0.3 Win", 3},
    {"Calvanto 6.10 minor above 9", "Calvanto", "6.10", 3},
    {"Calvanto 4.10 minor above 9", "Calvanto", "4.10", 2},
    {"Calvanto 6 without minor", "Calvanto", "6 Win", 2},
    {"Calvanto huge major", "Calvanto", "99999999999999999999.0", 3},
    {"Calvanto version without number", "Calvanto", "x.y.z", 0},
    {"Calvanto version with leading blank", "Calvanto", " 7.0", 0},
    {"two characters Tessaro", "Tessaro", "7.", 0},
    {"two characters Calvanto", "Calvanto", "7.", 0},
    {"empty version", "Tessaro", "", 0},
    {"null version", "Tessaro", nullptr, 0},
    {"names compare exactly", "tessaro", "1.0.0", 0},
    {"name with a suffix", "Calvanto Pro", "7.0", 0},
    {"other application", "Studio", "9.0", 0},
    {"null name", nullptr, "9.0", 0},
};

class HostLevel : public ::testing::TestWithParam<LevelCase> {};

// Runs once per row of kLevelCases, so a new rule is covered by adding a row, not a test.
TEST_P(HostLevel, FromNameAndVersion) {
    const LevelCase& c = GetParam();
    EXPECT_EQ(getHostProtocolLevel(c.name, c.version), c.level);
}

// ValuesIn copies the rows; the copied pointers stay valid because they point to string literals.
INSTANTIATE_TEST_SUITE_P(HostProtocol, HostLevel, ::testing::ValuesIn(kLevelCases), test::CaseName());

// icon is the whole expected name, prefix included.
struct IconCase {
    const char* what;
    const char* name;
    const char* version;
    const char* icon;
};

// When a version names several systems the order of the words doesn't matter: "5.0 Win macOS"
// gives OSX, and "7.0 Linux Win" gives Win. "Win64" still counts as Win, while "win osx linux" in
// lower case adds no suffix.
const IconCase kIconCases[] = {
    {"OSX", "Tessaro", "5.0.0 OSX", "DAWIcon:Tessaro-OSX"},
    {"macOS", "Calvanto", "7.0 macOS", "DAWIcon:Calvanto-OSX"},
    {"macOS before Win", "Tessaro", "5.0 Win macOS", "DAWIcon:Tessaro-OSX"},
    {"Win", "Tessaro", "5.0 Win64", "DAWIcon:Tessaro-Win"},
    {"Win before Linux", "Calvanto", "7.0 Linux Win", "DAWIcon:Calvanto-Win"},
    {"Linux", "Tessaro", "5.0 Linux", "DAWIcon:Tessaro-Linux"},
    {"no system named", "Tessaro", "5.0", "DAWIcon:Tessaro"},
    {"names compare by case", "Tessaro", "5.0 win osx linux", "DAWIcon:Tessaro"},
    {"null name and version", nullptr, nullptr, "DAWIcon:"},
};

class HostIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(HostIcon, SuffixFromTheVersion) {
    const IconCase& c = GetParam();
    // Wrapping the expected text in std::string makes this a comparison of characters, not of
    // pointers.
    EXPECT_EQ(getHostIconName(c.name, c.version), std::string(c.icon));
}

INSTANTIATE_TEST_SUITE_P(HostProtocol, HostIcon, ::testing::ValuesIn(kIconCases), test::CaseName());

} // namespace
} // namespace tz
