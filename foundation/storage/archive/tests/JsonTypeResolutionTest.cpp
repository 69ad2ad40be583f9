// Where typed objects are made again after a JSON or UBJSON load: the walk over the loaded tree runs only
// when there can be something to make, so every way a list with a type id can reach the tree is tried.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

using archivetest::describe;
using archivetest::fill;
using archivetest::put;

const char* const kTime = "2024/01/02 03:04:05.006";

/** A nested list that a load with kTypedObjects turns into a DateTime. */
Attributes* typedList() {
    auto* list = new Attributes;
    list->setAttribute("time", Variant(String::fromUTF8(kTime)));
    list->setAttribute(JsonAttributeBuilder::kTypeIDKey, Variant("DateTime"));
    return list;
}

struct LoadCase {
    const char* what;
    std::string json;
    /** Put a typed list into the target before the load. */
    bool typedBefore;
    const char* loaded;
};

void PrintTo(const LoadCase& test, std::ostream* out) { *out << test.what; }

class TypeResolutionOnLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TypeResolutionOnLoad, MakesEveryTypedListAndNothingElse) {
    const LoadCase& test = GetParam();
    for (const bool ubjson : {false, true}) {
        SCOPED_TRACE(ubjson ? "UBJSON" : "JSON");
        std::string bytes = test.json;
        if (ubjson) {
            const auto encoded = nlohmann::ordered_json::to_ubjson(nlohmann::ordered_json::parse(test.json));
            bytes.assign(encoded.begin(), encoded.end());
        }
        MemoryStream stream;
        fill(stream, bytes);
        std::unique_ptr<JsonArchive> archive;
        if (ubjson)
            archive = std::make_unique<UBJsonArchive>(*stream.asStream(), JsonArchive::kTypedObjects);
        else
            archive = std::make_unique<JsonArchive>(*stream.asStream(), JsonArchive::kTypedObjects);
        Attributes target;
        if (test.typedBefore) put(target, "before", typedList());
        DebugCapture capture;
        ASSERT_TRUE(archive->loadObject(nullptr, target));
        EXPECT_EQ(describe(target), test.loaded);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, TypeResolutionOnLoad,
    ::testing::Values(
        LoadCase{"no type id anywhere", R"({"a":{"x":1},"q":[{"y":"z"},[2]],"s":"__typeid"})", false,
                 "{a={x=i1} q=[{y='z'} [i2]] s='__typeid'}"},
        LoadCase{"type id in a nested list",
                 R"({"a":{"b":{"time":"2024/01/02 03:04:05.006","__typeid":"DateTime"}}})", false,
                 "{a={b=DateTime{time='2024/01/02 03:04:05.006'}}}"},
        LoadCase{"type id in a queue item",
                 R"({"q":[1,{"time":"2024/01/02 03:04:05.006","__typeid":"DateTime"}]})", false,
                 "{q=[i1 DateTime{time='2024/01/02 03:04:05.006'}]}"},
        LoadCase{"type id after other lists", R"({"a":{},"q":[[]],"b":{"__typeid":"NoSuchClass"}})", false,
                 "{a={} q=[[]] b=null}"},
        // A class name that is no text names no class either: the list leaves an empty reference.
        LoadCase{"type id key holding a list", R"({"a":{"__typeid":{"x":1}}})", false, "{a=null}"},
        LoadCase{"type id key holding a queue", R"({"a":{"__typeid":["DateTime"]}})", false, "{a=null}"},
        LoadCase{"type id of the top level only",
                 R"({"time":"2024/01/02 03:04:05.006","__typeid":"DateTime"})", false,
                 "{time='2024/01/02 03:04:05.006' __typeid='DateTime'}"},
        LoadCase{"typed list in the target before a load without one", R"({"a":{"x":1}})", true,
                 "{before=DateTime{time='2024/01/02 03:04:05.006'} a={x=i1}}"}),
    test::CaseName());

TEST(TypeResolution, ObjectValuesHandedToTheBuilderAreResolved) {
    // A value holding a list from elsewhere may carry a type id no key event announced.
    MemoryStream stream;
    JsonArchive archive(*stream.asStream(), JsonArchive::kTypedObjects);
    Attributes target;
    auto held = adoptRef(typedList());
    {
        JsonAttributeBuilder builder(target, archive);
        ASSERT_TRUE(builder.beginObjectByName(""));
        Variant value;
        value.setObject(held.get());
        ASSERT_TRUE(builder.setValueByName("v", value));
        ASSERT_TRUE(builder.endObject());
        builder.resolveTypes(target);
    }
    EXPECT_EQ(describe(target), std::string("{v=DateTime{time='") + kTime + "'}}");
}

TEST(TypeResolution, ListsDeeperThanADocumentStillWarn) {
    // Events (not a parse) may open more containers than a document can hold; the walk says so.
    MemoryStream stream;
    JsonArchive archive(*stream.asStream(), JsonArchive::kTypedObjects);
    Attributes target;
    JsonAttributeBuilder builder(target, archive);
    for (int i = 0; i < JsonArchive::kMaxDepth + 2; ++i)
        ASSERT_TRUE(builder.beginObjectByName("n"));
    for (int i = 0; i < JsonArchive::kMaxDepth + 2; ++i)
        ASSERT_TRUE(builder.endObject());
    DebugCapture capture;
    builder.resolveTypes(target);
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings()[0].find("too deeply"), std::string::npos) << capture.warnings()[0];
}

TEST(TypeResolution, AListOtherThanTheTargetIsAlwaysWalked) {
    MemoryStream stream;
    JsonArchive archive(*stream.asStream(), JsonArchive::kTypedObjects);
    Attributes target;
    JsonAttributeBuilder builder(target, archive);
    ASSERT_TRUE(builder.beginObjectByName(""));
    ASSERT_TRUE(builder.setValueByName("x", Variant(std::int32_t{1})));
    ASSERT_TRUE(builder.endObject());
    Attributes other;
    put(other, "t", typedList());
    builder.resolveTypes(other);
    EXPECT_EQ(describe(other), std::string("{t=DateTime{time='") + kTime + "'}}");
}

} // namespace
} // namespace tz
