// Readable names for the cases of parameterised test suites, the same from build to build.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tz::test {

/** A case description made a test name: each run of characters other than ASCII letters and digits becomes
    one underscore, and none is kept at either end ("wrong type: JSON" gives "wrong_type_JSON"). */
inline std::string testNameOf(std::string_view what) {
    std::string name;
    bool gap = false;
    for (const char c : what) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        gap = false;
        name += c;
    }
    return name;
}

/** Name generator for INSTANTIATE_TEST_SUITE_P: the case's `what` (or `name`) made a test name. Two cases
    whose descriptions give the same name make gtest refuse the suite, so they must differ in letters or
    digits. */
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        if constexpr (requires { info.param.what; })
            return testNameOf(info.param.what);
        else
            return testNameOf(info.param.name);
    }
};

} // namespace tz::test
