/*
 * Checks the file type registry through its public interface: lookups by number, extension, MIME
 * type and path, then registration, removal and the categories object it holds.
 * ZorvGetFileTypeRegistry returns a reference to a registry that outlives each call, so what one
 * test registers could be seen by the next. Tests that add entries therefore use extensions
 * starting with "tz" and remove them before they end. Lookups report success by their return value
 * and fill a caller's record, which is read only after a successful lookup.
 */
#include "platform/system/files/FileTypes.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Joins the three fields so that one comparison covers them. The fields must not be null; the
// empty type passes because its fields are empty strings, which gives "||".
std::string describe(const FileTypeRecord& record) {
    return std::string(record.description) + "|" + record.extension + "|" + record.mimeType;
}

TEST(FileTypeRegistry, PredefinedTypesByNumber) {
    struct Case {
        std::int32_t number;
        const char* expected; // null: no such type
    };
    // An empty type differs from no type: kEmptyType is found and yields "||", while 4 and -1 make
    // the lookup return false.
    const Case cases[] = {
        {IFileTypeRegistry::kEmptyType, "||"},
        {IFileTypeRegistry::kPlainText, "Text File|txt|text/plain"},
        {IFileTypeRegistry::kStoredObject, "XML Document|xml|text/xml"},
        {IFileTypeRegistry::kHtmlDocument, "HTML Document|html|text/html"},
        {IFileTypeRegistry::kJsonStoredObject, "JSON Document|json|application/json"},
        {4, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        FileTypeRecord record{};
        const bool found = ZorvGetFileTypeRegistry().getFileTypeByNumber(c.number, record);
        ASSERT_EQ(found, c.expected != nullptr);
        if (found) {
            EXPECT_EQ(describe(record), c.expected);
        }
    }
}

TEST(FileTypeRegistry, LookupsIgnoreAsciiCase) {
    IFileTypeRegistry& registry = ZorvGetFileTypeRegistry();
    FileTypeRecord record{};
    EXPECT_TRUE(registry.getFileTypeByExtension("TXT", record));
    EXPECT_STREQ(record.mimeType, "text/plain");
    EXPECT_TRUE(registry.getFileTypeByMimeType("Application/JSON", record));
    EXPECT_STREQ(record.extension, "json");
    // The empty type has an empty extension and MIME type, yet searching for an empty string must
    // not find it.
    EXPECT_FALSE(registry.getFileTypeByExtension("", record));
    EXPECT_FALSE(registry.getFileTypeByExtension(nullptr, record));
    EXPECT_FALSE(registry.getFileTypeByMimeType("", record));
}

TEST(FileTypeRegistry, TypeOfPathTakesTheLastComponentsExtension) {
    struct Case {
        const char* path;
        const char* extension; // null: no answer
    };
    // Only a dot in the last component counts, so "a.json/readme" has no extension. A trailing dot
    // leaves an empty one, and "zzq" is a proper extension that no registered type has.
    const Case cases[] = {
        {"a/b/notes.TXT", "txt"},     {"page.html", "html"},       {"a.json/readme", nullptr},
        {"a/b/noextension", nullptr}, {"ends.with.dot.", nullptr}, {"", nullptr},
        {"a/b/unknown.zzq", nullptr}, {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        FileTypeRecord record{};
        const bool found = ZorvGetFileTypeRegistry().getFileTypeOfPath(c.path, record);
        ASSERT_EQ(found, c.extension != nullptr);
        if (found) {
            EXPECT_STREQ(record.extension, c.extension);
        }
    }
}

TEST(FileTypeRegistry, RegisteredTypesAreFoundUntilUnregistered) {
    IFileTypeRegistry& registry = ZorvGetFileTypeRegistry();
    ASSERT_TRUE(registry.registerFileType({"Test Preset", "tzpreset", "application/x-tz-preset"}));
    // Differs from the first registration only in case, so it counts as a duplicate and is
    // refused; the record read below still shows "Test Preset".
    EXPECT_FALSE(registry.registerFileType({"Other", "TZPRESET", "x/y"})) << "the first registration stays";

    FileTypeRecord record{};
    ASSERT_TRUE(registry.getFileTypeOfPath("presets/Lead.tzPreset", record));
    EXPECT_EQ(describe(record), "Test Preset|tzpreset|application/x-tz-preset");

    EXPECT_TRUE(registry.unregisterFileType("tzpreset"));
    EXPECT_FALSE(registry.getFileTypeByExtension("tzpreset", record));
    // A second removal finds nothing left to remove and returns false.
    EXPECT_FALSE(registry.unregisterFileType("tzpreset"));
    EXPECT_FALSE(registry.unregisterFileType("txt")) << "predefined types stay";
    EXPECT_TRUE(registry.getFileTypeByNumber(IFileTypeRegistry::kPlainText, record));
}

TEST(FileTypeRegistry, RefusesBadRegistrations) {
    IFileTypeRegistry& registry = ZorvGetFileTypeRegistry();
    EXPECT_FALSE(registry.registerFileType({"No extension", "", "x/y"}));
    EXPECT_FALSE(registry.registerFileType({"No extension", nullptr, "x/y"}));
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is "(" and not a continuation byte, so the
    // description is malformed.
    EXPECT_FALSE(registry.registerFileType({"Bad \xC3\x28 text", "tzbad", "x/y"}));
    FileTypeRecord record{};
    // A refused registration must leave no entry behind.
    EXPECT_FALSE(registry.getFileTypeByExtension("tzbad", record));
}

TEST(FileTypeRegistry, RecordsOutliveLaterRegistrations) {
    IFileTypeRegistry& registry = ZorvGetFileTypeRegistry();
    FileTypeRecord first{};
    ASSERT_TRUE(registry.registerFileType({"Kept", "tzkept", "x/kept"}));
    ASSERT_TRUE(registry.getFileTypeByExtension("tzkept", first));
    // Adding 200 entries makes it likely that growing storage moves, which would expose a record
    // pointing into it.
    for (int i = 0; i < 200; ++i) {
        const std::string extension = "tzgrow" + std::to_string(i);
        registry.registerFileType({"Grow", extension.c_str(), "x/grow"});
    }
    // Removing the type before reading the record checks that its strings survive removal as well
    // as growth.
    registry.unregisterFileType("tzkept");
    EXPECT_STREQ(first.description, "Kept");
    for (int i = 0; i < 200; ++i)
        registry.unregisterFileType(("tzgrow" + std::to_string(i)).c_str());
}

TEST(FileTypeRegistry, TheCategorizingFaceIsHeldUntilReplaced) {
    class Categories : public Counted<IFileTypeCategories> {
    public:
        bool getCategory(std::string& category, const FileTypeRecord&) override {
            category = "Any";
            return true;
        }
    };
    IFileTypeRegistry& registry = ZorvGetFileTypeRegistry();
    EXPECT_EQ(registry.getCategories(), nullptr) << "this platform sorts no types of its own";

    auto categories = makeRef<Categories>();
    registry.setCategories(categories.get());
    // getCategories hands the caller a reference of its own, so adoptRef takes it over without
    // adding another.
    auto asked = adoptRef(registry.getCategories());
    EXPECT_EQ(asked.get(), categories.get());
    // Gives that reference back; otherwise the count checked below would be one too high.
    asked = nullptr;

    // Also restores the null state that the first expectation of this test relies on if the test
    // is repeated in the same process.
    registry.setCategories(nullptr);
    EXPECT_EQ(registry.getCategories(), nullptr);
    // Only this test's references are left: the registry let go of its own.
    EXPECT_EQ(categories->retain(), 2);
    // Balances the retain made inside the expectation, so that the smart pointer drops the last
    // reference.
    categories->release();
}

} // namespace
} // namespace tz
