#include "platform/base/SharedLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>

namespace tz {
namespace {

// A library that cannot be used answers no function and says which file or function failed, so that the
// warning of the feature that needed it names the cause.
TEST(SharedLibrary, FindsFunctionsOrSaysWhyNot) {
    struct Case {
        const char* what;
        const char* file;
        const char* function;
        bool found;
        const char* errorNames;
    };
    const Case cases[] = {
        {"a function of the library", "libc.so.6", "strlen", true, ""},
        {"a library not installed", "libtz-no-such-library.so.1", "strlen", false,
         "libtz-no-such-library.so.1"},
        {"a function the library lacks", "libc.so.6", "tz_no_such_function", false, "tz_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedLibrary library(c.file);
        std::size_t (*length)(const char*) = nullptr;
        EXPECT_EQ(library.find(length, c.function), c.found);
        EXPECT_EQ(library.isLoaded(), c.found);
        if (c.found) {
            ASSERT_NE(length, nullptr);
            EXPECT_EQ(length("four"), 4u);
            EXPECT_EQ(library.getError(), "");
        } else {
            EXPECT_EQ(length, nullptr);
            EXPECT_THAT(library.getError(), ::testing::HasSubstr(c.errorNames));
        }
    }
}

} // namespace
} // namespace tz
