/*
 * Checks how Url, UrlWithTitle and Boxed::FileType write themselves into an Attributes list and
 * read themselves back through Storage. The saving tests compare the list's entries as one text,
 * so the order of the keys is pinned along with their values. Loading goes either into an object
 * made by class name, as in loadByName, or into one already filled with old values, which shows
 * what a missing key does. The lists are local to each test or case, so no saved state passes
 * between them.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "platform/base/ObjectRef.h"

#include "foundation/objects/attributes/tests/AttributesText.h"
#include "foundation/testing/ObjectTesting.h"
#include "foundation/testing/StorageTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::make;
using test::printed;

std::string keysOf(const Attributes& list) { return test::entriesText(list); }

/** Loads a new object of the class stored under name from list, as an archive would. */
ObjectRef<Object> loadByName(const char* name, Attributes& list) {
    // The name must be known to ClassList. Otherwise the result is an empty reference, which is
    // why callers assert on it before using the object.
    ObjectRef<Object> made = make(ClassList::instance().createObject(name));
    if (!made) {
        // The fatal ASSERT macros only work in functions returning void, so the failure is
        // recorded here and the empty reference handed back.
        ADD_FAILURE() << name << " cannot be made by name";
        return made;
    }
    EXPECT_TRUE(made->load(Storage(list)));
    return made;
}

// ---- Url ---------------------------------------------------------------------------------------------

TEST(UrlPersistence, SavesTypeThenTextWithParameters) {
    Url url(String("package://pack1/presets/a.preset?DisplayName=Lead%20Synth"), IUrl::kFile);
    Attributes list;
    ASSERT_TRUE(url.save(Storage(list)));
    EXPECT_EQ(keysOf(list), "type=1;url=package://pack1/presets/a.preset?DisplayName=Lead%20Synth;");
    Variant type;
    // The kind matters, not just the printed 1: loading treats a type stored as text as 0, so a
    // saved type must be an integer.
    list.getAttribute(type, "type");
    EXPECT_TRUE(type.isInt());

    // kDetect takes the trailing "/" as the mark of a folder, hence type 2, and the "/" is written
    // out again in the saved text.
    Url folder(String("file:///C:/music/"), IUrl::kDetect);
    Attributes folderList;
    ASSERT_TRUE(folder.save(Storage(folderList)));
    EXPECT_EQ(keysOf(folderList), "type=2;url=file:///C:/music/;");
}

TEST(UrlPersistence, RoundTrip) {
    const char* texts[] = {
        "file:///C:/a/b.txt",
        "package://pack1/folder/",
        "memory://host/item?x=1&y=",
        ":///",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Url source(String(text), IUrl::kDetect);
        Attributes list;
        ASSERT_TRUE(source.save(Storage(list)));
        ObjectRef<Object> loaded = loadByName("Url", list);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->equals(source));
        // Equality ignores some differences, such as one leading "/" of a path, so the printed
        // texts are compared as well.
        EXPECT_EQ(printed(static_cast<Url&>(*loaded)), printed(source));
    }
}

TEST(UrlPersistence, LoadReadsWhatItFinds) {
    struct Case {
        const char* label;
        Variant type; // empty: no "type"
        Variant url;  // empty: no "url"
        std::int32_t expectedType;
        const char* expectedText;
    };
    const Case cases[] = {
        {"folder", Variant(2), Variant("package://p/a/b"), 2, "package://p/a/b/"},
        {"file", Variant(1), Variant("file:///C:/x/"), 1, "file:///C:/x"},
        {"double truncated", Variant(2.9), Variant("package://p/a"), 2, "package://p/a/"},
        {"type as text counts as 0", Variant("2"), Variant("package://p/a"), 1, "package://p/a"},
        {"missing type decides", Variant(), Variant("package://p/a/"), 2, "package://p/a/"},
        {"missing url", Variant(1), Variant(), 1, ":///"},
        {"nothing at all", Variant(), Variant(), 2, ":///"},
        {"url as number", Variant(1), Variant(5), 1, "://5/"},
        {"unknown type keeps the default", Variant(7), Variant("file:///C:/a/"), 1, "file:///C:/a/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Attributes list;
        if (!c.type.isEmpty()) list.setAttribute("type", c.type);
        if (!c.url.isEmpty()) list.setAttribute("url", c.url);
        Url url;
        // Loading succeeds even with neither key present; the result is then the empty location.
        EXPECT_TRUE(url.load(Storage(list)));
        EXPECT_EQ(url.getType(), c.expectedType);
        EXPECT_EQ(printed(url), c.expectedText);
    }
}

TEST(UrlPersistence, LoadDropsAccessData) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Only the exact spelling of the key is dropped, with or without a value, and the other
    // parameters stay. When it was the sole parameter, the "?" disappears from the printed text
    // too.
    const Case cases[] = {
        {"file:///C:/a.txt?SecurityAccessData=c2VjcmV0&x=1", "file:///C:/a.txt?x=1"},
        {"file:///C:/a.txt?x=1&SecurityAccessData=", "file:///C:/a.txt?x=1"},
        {"file:///C:/a.txt?SecurityAccessData=abc", "file:///C:/a.txt"},
        {"file:///C:/a.txt?securityaccessdata=abc", "file:///C:/a.txt?securityaccessdata=abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Attributes list;
        Attributes::setInt64Value(list, "type", 1);
        Attributes::setString(list, "url", String(c.text));
        Url url;
        EXPECT_TRUE(url.load(Storage(list)));
        EXPECT_EQ(printed(url), c.expected);
        // The list may be null when there are no parameters, so the lookup is made only if one
        // exists.
        if (const IStringDictionary* parameters = url.getParameterList()) {
            const IString* value = parameters->lookupValue(String("SecurityAccessData").getText());
            EXPECT_TRUE(value->isEmpty());
        }
    }
}

// ---- UrlWithTitle ------------------------------------------------------------------------------------

TEST(UrlPersistence, TitledUrlWritesTheTitleFirst) {
    Url location(String("file:///C:/schemes/keys.xml"), IUrl::kFile);
    UrlWithTitle source(location, String("My Keys"));
    Attributes list;
    ASSERT_TRUE(source.save(Storage(list)));
    // The title stands ahead of the entries a plain Url writes, whose own order stays type, then
    // url.
    EXPECT_EQ(keysOf(list), "title=My Keys;type=1;url=file:///C:/schemes/keys.xml;");

    ObjectRef<Object> loaded = loadByName("UrlWithTitle", list);
    ASSERT_TRUE(loaded);
    const auto& titled = static_cast<const UrlWithTitle&>(*loaded);
    EXPECT_EQ(titled.getTitle(), "My Keys");
    EXPECT_TRUE(titled.equals(source));
    EXPECT_EQ(printed(titled), printed(source));
}

TEST(UrlPersistence, TitledUrlWithoutTitle) {
    Attributes list;
    Attributes::setInt64Value(list, "type", 2);
    Attributes::setString(list, "url", String("package://p/a?SecurityAccessData=x"));
    // Starts with a title so that the missing "title" key has something to clear. The plain Url
    // rules still hold here: type 2 makes "p/a" a folder and the access data is dropped.
    UrlWithTitle loaded(Url(), String("old title"));
    EXPECT_TRUE(loaded.load(Storage(list)));
    EXPECT_TRUE(loaded.getTitle().isEmpty());
    EXPECT_EQ(printed(loaded), "package://p/a/");
}

// ---- Boxed::FileType ---------------------------------------------------------------------------------

TEST(UrlPersistence, FileTypeWritesOnlyWhatIsThere) {
    struct Case {
        const char* description;
        const char* extension;
        const char* mimeType;
        const char* keys;
    };
    // An empty field writes no key at all, so a FileType with three empty fields leaves the list
    // empty.
    const Case cases[] = {
        {"Audio", "wav", "audio/wav", "description=Audio;extension=wav;mimeType=audio/wav;"},
        {"", "wav", "", "extension=wav;"},
        {"Notes", "", "text/plain", "description=Notes;mimeType=text/plain;"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Boxed::FileType source(FileType(c.description, c.extension, c.mimeType));
        Attributes list;
        ASSERT_TRUE(source.save(Storage(list)));
        EXPECT_EQ(keysOf(list), c.keys);

        // The keys left out above must come back as empty fields, and loading from the empty list
        // must still succeed.
        ObjectRef<Object> loaded = loadByName("FileType", list);
        ASSERT_TRUE(loaded);
        const FileType& value = static_cast<const Boxed::FileType&>(*loaded).getValue();
        EXPECT_EQ(value.getDescription(), c.description);
        EXPECT_EQ(value.getExtension(), c.extension);
        EXPECT_EQ(value.getMimeType(), c.mimeType);
    }
}

TEST(UrlPersistence, FileTypeLoadReplacesEveryField) {
    Attributes list;
    Attributes::setString(list, "extension", String("mid"));
    // Keys are matched with their case, so this entry must not fill the MIME type.
    list.setAttribute("mimetype", Variant("ignored: the key is mimeType"));
    // Every field starts non-empty, so any value surviving the load would show. Only the extension
    // has a matching key; the other two must end up empty.
    Boxed::FileType box(FileType("Old", "old", "old/old"));
    EXPECT_TRUE(box.load(Storage(list)));
    EXPECT_TRUE(box.getValue().getDescription().isEmpty());
    EXPECT_EQ(box.getValue().getExtension(), "mid");
    EXPECT_TRUE(box.getValue().getMimeType().isEmpty());
}

} // namespace
} // namespace tz
