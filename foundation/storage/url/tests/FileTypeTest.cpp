/*
 * Tests file types as plain values, as entries of the shared registry and as boxed objects, then
 * the titled location and the filter that build on them. Types are compared through describe,
 * which flattens one into a single string. The registry is shared by the whole process, so a test
 * that registers a type unregisters it again by its extension once the lookups are done.
 */
#include "foundation/storage/url/FileType.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string utf8Name(const String& text) { return text.toUTF8(); }

// Joins the three texts with bars so that one comparison covers the whole type. A missing text
// shows as nothing: a type that has just the extension wav reads "|wav|".
std::string describe(const FileType& type) {
    return utf8Name(type.getDescription()) + "|" + utf8Name(type.getExtension()) + "|" +
           utf8Name(type.getMimeType());
}

using test::make;

TEST(FileType, ValueAndRegistry) {
    // A null text is accepted and reads back as empty, hence nothing after the second bar below.
    FileType type("Audio", "wav", nullptr);
    EXPECT_EQ(describe(type), "Audio|wav|");
    const FileType copy(type);
    type.clear();
    EXPECT_TRUE(type.isEmpty());
    EXPECT_EQ(describe(copy), "Audio|wav|") << "copies keep their texts";
    // Sameness goes by the extension without regard to case: wav matches WAV despite another
    // description and MIME type, while mp3 differs although the description is the same.
    EXPECT_TRUE(copy.isSameType(FileType("Other", "WAV", "x/y")));
    EXPECT_FALSE(copy.isSameType(FileType("Audio", "mp3", "")));

    EXPECT_EQ(describe(FileType::predefined(IFileTypeRegistry::kPlainText)), "Text File|txt|text/plain");
    EXPECT_EQ(describe(FileType::predefined(IFileTypeRegistry::kJsonStoredObject)),
              "JSON Document|json|application/json");
    // An index without a predefined type gives the empty type instead of failing.
    EXPECT_TRUE(FileType::predefined(7).isEmpty());

    const FileType custom("Tz Scheme", "tzscheme", "application/x-tz-scheme");
    ASSERT_TRUE(custom.registerType());
    // A type that is already registered is refused, so the result tells whether this call added
    // it.
    EXPECT_FALSE(custom.registerType());
    FileType found;
    // The lookup ignores case, and the answer carries the texts as they were registered, not as
    // they were asked for.
    ASSERT_TRUE(FileType::fromExtension(String("TZSCHEME"), found));
    EXPECT_EQ(describe(found), "Tz Scheme|tzscheme|application/x-tz-scheme");
    ASSERT_TRUE(FileType::fromMimeType(String("application/x-tz-scheme"), found));
    EXPECT_EQ(utf8Name(found.getExtension()), "tzscheme");
    // A location finds its type through the same registry, so the custom type must still be
    // registered here.
    EXPECT_EQ(utf8Name(Url(String("file:///a/b.tzscheme")).getFileType().getDescription()), "Tz Scheme");
    // Has to follow the last lookup of the type. A leftover entry would make registerType fail if
    // the test ran again in the same process.
    ZorvGetFileTypeRegistry().unregisterFileType("tzscheme");
    EXPECT_FALSE(FileType::fromExtension(String("nothing-registered"), found));
}

TEST(FileType, RecordsMadeOneAfterAnotherKeepTheirOwnTexts) {
    FileType first = FileType::fromRecord({"Audio", "wav", "audio/wav"});
    EXPECT_EQ(describe(first), "Audio|wav|audio/wav");
    // Changes the returned value before the same record is asked for again; if its texts were
    // shared with a stored copy, the next answer would read "Changed|wav|audio/wav".
    first.setDescription(String("Changed"));
    EXPECT_EQ(describe(FileType::fromRecord({"Audio", "wav", "audio/wav"})), "Audio|wav|audio/wav")
        << "a type handed out and changed leaves the next one alone";
    // The first rows each change one text of the record before: the description, then the MIME
    // type, then the case of the extension. A remembered answer that was matched on fewer texts,
    // or without regard to case, would show up as a mismatch.
    const struct {
        FileTypeRecord record;
        const char* expected;
    } records[] = {
        {{"Wave Audio", "wav", "audio/wav"}, "Wave Audio|wav|audio/wav"}, // only the description differs
        {{"Wave Audio", "wav", "audio/x-wav"}, "Wave Audio|wav|audio/x-wav"},
        {{"Wave Audio", "WAV", "audio/x-wav"}, "Wave Audio|WAV|audio/x-wav"},
        {{nullptr, nullptr, nullptr}, "||"},
        {{"", "", ""}, "||"},
        {{"Gr\xC3\xB6\xC3\x9F"
          "e",
          "gr", nullptr},
         "Gr\xC3\xB6\xC3\x9F"
         "e|gr|"},
    };
    for (const auto& each : records) {
        SCOPED_TRACE(each.expected);
        EXPECT_EQ(describe(FileType::fromRecord(each.record)), each.expected);
        // Repeats the record just used, so a remembered answer has to be as good as a newly built
        // one.
        EXPECT_EQ(describe(FileType::fromRecord(each.record)), each.expected) << "asked again";
    }

    // A type registered again under its extension answers with its new texts.
    ASSERT_TRUE(FileType("One", "tzagain", "x/one").registerType());
    EXPECT_EQ(describe(Url(String("file:///a/b.tzagain")).getFileType()), "One|tzagain|x/one");
    // Unregistering comes first, since a type that is already registered would be refused.
    ZorvGetFileTypeRegistry().unregisterFileType("tzagain");
    ASSERT_TRUE(FileType("Two", "tzagain", "x/one").registerType());
    // The same location text was asked for above under the first registration; an answer kept
    // beyond unregisterFileType would still say One.
    EXPECT_EQ(describe(Url(String("file:///a/b.tzagain")).getFileType()), "Two|tzagain|x/one");
    ZorvGetFileTypeRegistry().unregisterFileType("tzagain");
}

TEST(FileType, OfALocationByTheExtensionOfItsName) {
    // Forty characters, far more than a usual extension has, to show that the text is not cut.
    const std::string longExtension(40, 'x');
    // The extension is what follows the last dot of the last path component. A registered one
    // gives the registered type in its own spelling, so TXT becomes txt. An unknown one gives a
    // type with nothing but that extension, and a name without one gives the empty type.
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"file:///a/notes.TXT", "Text File|txt|text/plain"},
        {"file:///a/gr\xC3\xBC\xC3\x9F"
         "e.txt",
         "Text File|txt|text/plain"}, // a name that is not ASCII
        {"file:///a/.txt", "Text File|txt|text/plain"},
        {"file:///a.txt/notes", "||"}, // a dot in a folder only
        {"file:///a/b.tar.xml", "XML Document|xml|text/xml"},
        {"file:///a/b.", "||"},
        {"file:///a/b.\xC3\xBCml", "|\xC3\xBCml|"},
        {"file:///notes.txt", "Text File|txt|text/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(describe(Url(String::fromUTF8(c.url)).getFileType()), c.expected);
    }
    EXPECT_EQ(describe(Url(String::fromUTF8("file:///a/b." + longExtension)).getFileType()),
              "|" + longExtension + "|");
}

// Equal objects must have equal hash codes, so a hash that saw the case of the extension would
// break lookups of types that equals treats as the same.
TEST(BoxedFileType, EqualityAndHashFollowTheExtension) {
    // The first two share the extension apart from its case and differ in the rest; the third
    // shares the rest with the first and differs in the extension. Comparing the wrong text
    // therefore fails one of the checks.
    const auto upper = make(new Boxed::FileType(FileType("Wave", "WAV", "audio/wav")));
    const auto lower = make(new Boxed::FileType(FileType("Other description", "wav", "")));
    const auto mp3 = make(new Boxed::FileType(FileType("Wave", "mp3", "audio/wav")));
    EXPECT_TRUE(upper->equals(*lower));
    EXPECT_FALSE(upper->equals(*mp3));
    // Several sizes are tried because different hashes can agree by chance for a small one; 1 <<
    // 30 leaves little room for that.
    for (std::int32_t size : {1, 7, 100, 1 << 30})
        EXPECT_EQ(upper->getHashCode(size), lower->getHashCode(size)) << size;
    // Zero and negative sizes give 0, so there is no division by an empty size.
    EXPECT_EQ(upper->getHashCode(0), 0);
    EXPECT_EQ(upper->getHashCode(-5), 0);

    const auto plain = make(new Object);
    EXPECT_FALSE(upper->equals(*plain));
    EXPECT_TRUE(upper->equals(*upper));
}

TEST(BoxedFileType, ObjectFaces) {
    const auto boxed = make(new Boxed::FileType(FileType("Wave", "wav", "audio/wav")));
    String text;
    // The text form is the description alone.
    EXPECT_TRUE(boxed->toString(text));
    EXPECT_EQ(utf8Name(text), "Wave");

    const std::pair<const char*, const char*> properties[] = {
        {"description", "Wave"}, {"extension", "wav"}, {"mimetype", "audio/wav"}};
    for (const auto& [name, expected] : properties) {
        Variant value;
        ASSERT_TRUE(boxed->getProperty(value, name)) << name;
        EXPECT_EQ(utf8Name(value.asString()), expected);
    }
    Variant value;
    // Property names are matched exactly: mimetype is known, mimeType is not.
    EXPECT_FALSE(boxed->getProperty(value, "mimeType"));
    // Properties are read-only here; even a name that can be read is refused for writing.
    EXPECT_FALSE(boxed->setProperty("description", Variant("x")));

    const auto copy = make(static_cast<Boxed::FileType*>(boxed->clone()));
    EXPECT_EQ(describe(copy->getValue()), "Wave|wav|audio/wav");

    // Stored under its persistent name only.
    EXPECT_STREQ(Boxed::FileType::typeInfo.getClassName(), "FileType");
    EXPECT_EQ(ClassList::instance().findByName("Boxed::FileType"), nullptr);
    const auto made = make(ClassList::instance().createObject("FileType"));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->canCast<Boxed::FileType>());
    // An object created by name gets no arguments, so its value starts as the empty type.
    EXPECT_TRUE(static_cast<Boxed::FileType*>(made.get())->getValue().isEmpty());
}

TEST(UrlWithTitle, TextFormAndOrder) {
    const auto untitled = make(new UrlWithTitle(Url(String("file:///home/Zeta.scheme")), String()));
    String text;
    EXPECT_TRUE(untitled->toString(text));
    EXPECT_EQ(utf8Name(text), "/home/Zeta.scheme") << "the display text stands in for the title";

    std::vector<ObjectRef<UrlWithTitle>> list;
    for (const char* title : {"beta", "Alpha", "", "gamma"})
        list.push_back(make(new UrlWithTitle(Url(String("file:///x/Delta.scheme")), String(title))));
    list.push_back(untitled);
    // Untitled items sort by their display text, and a slash comes before the letters, so both
    // paths stand ahead of Alpha.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    std::vector<std::string> order;
    for (const auto& item : list) {
        item->toString(text);
        order.push_back(utf8Name(text));
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"/home/Zeta.scheme", "/x/Delta.scheme", "Alpha", "beta", "gamma"}));

    const auto plain = make(new Object);
    EXPECT_GT(list[1]->compare(*plain), 0) << "an object without text compares as the empty text";
}

TEST(UrlWithTitle, EqualityIgnoresTheTitleAndCopiesKeepIt) {
    const Url location(String("package://p/a.scheme"));
    const auto a = make(new UrlWithTitle(location, String("One")));
    const auto b = make(new UrlWithTitle(location, String("Two")));
    // UrlWithTitle does not override equals, so the location alone decides. Its compare does see
    // the title, so two items can be equal and still be ordered apart.
    EXPECT_TRUE(a->equals(*b));
    EXPECT_TRUE(a->equals(location));

    const auto copy = make(static_cast<UrlWithTitle*>(a->clone()));
    EXPECT_EQ(utf8Name(copy->getTitle()), "One");
    EXPECT_TRUE(copy->equals(location));
    IUrl* face = a->cloneUrl();
    // The cast checks that the copy kept the derived class and was not cut down to a Url. The raw
    // pointer owns a reference, hence the release by hand.
    ASSERT_NE(unknown_cast<UrlWithTitle>(face), nullptr);
    face->release();

    const auto made = make(ClassList::instance().createObject("UrlWithTitle"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->canCast<Url>());
    EXPECT_STREQ(UrlWithTitle::typeInfo.getClassNamespace(), "Zorv");
}

TEST(FileTypeFilter, MatchesFoldersByFlagAndFilesByType) {
    FileTypeFilter filter;
    filter.add(FileType("Audio", "wav", nullptr));
    struct Case {
        const char* url;
        bool matches;
    };
    // Extensions match without regard to case and under both schemes, and a folder passes although
    // it has no extension. In the last row the path ends in a plain s, and the match comes from
    // the DisplayName parameter.
    const Case cases[] = {
        {"file:///C:/a.WAV", true}, {"file:///C:/music/", true}, {"file:///C:/a.mp3", false},
        {"file:///C:/a", false},    {"package://p/b.wav", true}, {"file:///C:/s?DisplayName=S.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(filter.matches(Url(String(c.url), 0)), c.matches);
    }
    // With the flag off, the folder that passed above is rejected.
    filter.setFoldersPass(false);
    EXPECT_FALSE(filter.matches(Url(String("file:///C:/music/"), 0)));
}

TEST(FileTypeFilter, List) {
    FileTypeFilter filter;
    EXPECT_EQ(filter.count(), 0);
    EXPECT_TRUE(filter.at(0).isEmpty());
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(filter.add(FileType("Type", ("e" + std::to_string(i)).c_str(), nullptr)));
    // E0 has the extension of the first entry apart from case, yet it is added, so the count is 12
    // + 1 = 13 and the valid indexes run from 0 to 12.
    EXPECT_TRUE(filter.add(FileType("Again", "E0", nullptr))) << "duplicates are kept";
    EXPECT_EQ(filter.count(), 13);
    EXPECT_EQ(utf8Name(filter.at(11).getExtension()), "e11");
    // Indexes outside the list give the empty type on both sides, so at can be called without
    // checking count first.
    EXPECT_TRUE(filter.at(-1).isEmpty());
    EXPECT_TRUE(filter.at(13).isEmpty());
    EXPECT_TRUE(filter.contains(FileType(nullptr, "E5", nullptr)));
    // The loop ended at e11 and the extra entry is E0, so thirteen entries hold twelve different
    // extensions and e12 is not among them.
    EXPECT_FALSE(filter.contains(FileType(nullptr, "e12", nullptr)));
}

TEST(FileTypeFilter, AnswersItsTwoInterfacesAndIUnknown) {
    auto filter = make(new FileTypeFilter);
    filter->add(FileType("Audio", "wav", nullptr));

    // The cast chooses the list face as the starting point, so the query has to cross over to the
    // other interface of the same object.
    IUrlFilter* urlFilter = queryInterface<IUrlFilter>(static_cast<IFileTypeList*>(filter.get()));
    ASSERT_NE(urlFilter, nullptr);
    EXPECT_TRUE(urlFilter->matches(Url(String("file:///a.wav"))));
    IFileTypeList* list = queryInterface<IFileTypeList>(urlFilter);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 1);
    IUnknown* identity = queryInterface<IUnknown>(list);
    EXPECT_EQ(identity, queryInterface<IUnknown>(urlFilter)) << "one object behind every face";
    // Gives back two references, one from the query into identity and one from the query inside
    // the comparison. The count falls from 5 to 3: filter, urlFilter and list.
    identity->release();
    identity->release();

    // Starts as a non-null value, so the check that a failed query writes null has something to
    // detect.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->queryInterface(IUrl::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);

    list->release();
    // Releasing list left 2 references, and this call leaves the one that filter holds.
    EXPECT_EQ(urlFilter->release(), 1) << "every face was counted on the one object";
}

} // namespace
} // namespace tz
