// What saves must load: every format's nesting limit holds alike for writing and reading.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using archivetest::bytesOf;
using archivetest::describe;
using archivetest::fill;
using archivetest::put;
using archivetest::queue;

enum class Format { json, ubjson, binary };

std::unique_ptr<Archive> makeArchive(Format format, IStream& stream) {
    switch (format) {
    case Format::json:
        return std::make_unique<JsonArchive>(stream);
    case Format::ubjson:
        return std::make_unique<UBJsonArchive>(stream);
    default:
        return std::make_unique<BinaryArchive>(stream);
    }
}

/** A chain of `levels` lists under root, each under "n"; with inQueue the innermost one sits in a queue
    "q" instead. The innermost list holds one integer. */
void nest(Attributes& root, int levels, bool inQueue) {
    Attributes* current = &root;
    for (int level = 1; level <= levels; ++level) {
        auto* next = new Attributes;
        if (inQueue && level == levels)
            queue(*current, "q", next);
        else
            put(*current, "n", next);
        current = next;
    }
    current->setAttribute("v", Variant(std::int32_t{1}));
}

/** The document wrapped in one more list at the top ("n"), so everything in it sits one level deeper.
    Binary documents are saved under the record name "a". */
std::string wrap(Format format, const std::string& document) {
    switch (format) {
    case Format::json:
        return R"({"n":)" + document + "}";
    case Format::ubjson:
        return "{i\x01n" + document + "}";
    default: {
        const std::string header("\x2E\x7A\x72\x76\x01\x00\x00\x00\x01"
                                 "a",
                                 10);
        const std::string entry("attr\x01\x00\x00\x00\x01n\x04\x00\x0A"
                                "Attributes",
                                23);
        return header + entry + document.substr(header.size());
    }
    }
}

struct DepthCase {
    const char* what;
    Format format;
    bool inQueue;
    int deepest; // lists under the root in the deepest tree that saves
};

std::ostream& operator<<(std::ostream& out, const DepthCase& c) { return out << c.what; }

// JSON counts every open object and array, the top-level object included; binary counts the objects
// below the top-level record, and its queues are no level of their own.
const DepthCase kDepthCases[] = {
    {"JSON lists", Format::json, false, JsonArchive::kMaxDepth - 1},
    {"JSON list in a queue", Format::json, true, JsonArchive::kMaxDepth - 2},
    {"UBJSON lists", Format::ubjson, false, JsonArchive::kMaxDepth - 1},
    {"UBJSON list in a queue", Format::ubjson, true, JsonArchive::kMaxDepth - 2},
    {"binary lists", Format::binary, false, BinaryArchive::kMaxDepth},
    {"binary list in a queue", Format::binary, true, BinaryArchive::kMaxDepth},
};

class ArchiveDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(ArchiveDepth, DeepestTreeThatSavesLoadsAndOneLevelMoreFailsBothWays) {
    const DepthCase& test = GetParam();
    Attributes deepest;
    nest(deepest, test.deepest, test.inQueue);
    MemoryStream saved;
    ASSERT_TRUE(makeArchive(test.format, *saved.asStream())->saveObject("a", deepest));
    saved.seek(0, IStream::kSeekSet);
    Attributes loaded;
    ASSERT_TRUE(makeArchive(test.format, *saved.asStream())->loadObject("a", loaded));
    EXPECT_EQ(describe(loaded), describe(deepest));

    DebugCapture capture;
    Attributes tooDeep;
    nest(tooDeep, test.deepest + 1, test.inQueue);
    MemoryStream refused;
    EXPECT_FALSE(makeArchive(test.format, *refused.asStream())->saveObject("a", tooDeep));

    MemoryStream handMade;
    fill(handMade, wrap(test.format, bytesOf(saved)));
    Attributes partial;
    capture.clear();
    EXPECT_FALSE(makeArchive(test.format, *handMade.asStream())->loadObject("a", partial));
    const std::vector<std::string> warnings = capture.warnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("not loaded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveDepth, testing::ValuesIn(kDepthCases), test::CaseName());

} // namespace
} // namespace tz
