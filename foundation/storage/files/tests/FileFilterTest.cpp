/*
 * Loads filter rules from short XML documents, in memory or in a folder, and checks which files
 * and folders pass. Most entries are urls made up by entry(), with nothing on disk, since the
 * verdict depends on the name, the type and the variables. Those variables are shared by all
 * filters, so the fixture sets the application's identity before each test and removes it
 * afterwards. The remaining tests cover which lists a filter keeps, failed loads, clones and
 * creation by class name.
 */
#include "foundation/storage/files/FileFilter.h"

#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using filetest::TemporaryFolder;

// Answers what the filter answers: false for a document that does not parse or has another root
// element. The stream lives only for this call, so the filter must be complete when it returns.
bool loadFilter(FileFilter& filter, const std::string& document) {
    ObjectRef<MemoryStream> stream;
    stream = makeRef<MemoryStream>();
    stream->write(document.data(), static_cast<std::int32_t>(document.size()));
    // Writing leaves the position at the end; without going back, loading would find no document.
    stream->seek(0, IStream::kSeekSet);
    return filter.loadFromStream(*stream);
}

// The folders in front show that a rule is compared with the last part of the path only:
// entry("Cello.svg") is skin/icons/Cello.svg and is still hit by a rule for "Cello.svg".
Url entry(const char* name, std::int32_t type) {
    return Url(String("file"), String(), String::fromUTF8(std::string("skin/icons/") + name), type);
}

/** The running application is "corvane" for every test here. */
class FileFilterTest : public ::testing::Test {
protected:
    // Must run before a document is loaded or an entry is matched, since rules with a key depend
    // on this value.
    void SetUp() override { FileFilter::getVariables().set(identityKey, String("corvane")); }
    // The variables outlive the test, so the entry is removed to keep other tests of the program
    // from seeing it.
    void TearDown() override { FileFilter::getVariables().removeEntry(identityKey.getText()); }

    // The documents spell this key out as "Application.identity"; the rules only take effect when
    // both are the same.
    const String identityKey{FileFilter::kApplicationIdentity};
};

TEST_F(FileFilterTest, RulesDecideWhichEntriesPass) {
    constexpr auto kFile = IUrl::kFile;
    constexpr auto kFolder = IUrl::kFolder;
    // The type is part of the question: a file and a folder of the same name can get different
    // answers. The first member only labels failures.
    struct Case {
        const char* what;
        const char* document;
        const char* name;
        std::int32_t type;
        bool passes;
    };
    // In exclude mode an entry passes unless a rule hides it; in include mode it passes only when
    // a rule's include value fits. The mode is compared exactly, so "Include" counts as exclude
    // mode and the empty filter lets Cello.svg pass. A rule with nothing but a name hides in both
    // modes. An include value for another application hides even in exclude mode: with
    // include="marlo" and the identity "corvane", Cello.svg is hidden.
    const Case cases[] = {
        {"empty exclude filter", "<FileFilter/>", "Cello.svg", kFile, true},
        {"empty exclude filter, folder", "<FileFilter/>", "Strings", kFolder, true},
        {"empty include filter", "<FileFilter filtermode=\"include\"/>", "Cello.svg", kFile, false},
        {"mode in another case", "<FileFilter filtermode=\"Include\"/>", "Cello.svg", kFile, true},
        {"name-only rule hides", "<FileFilter><FileFilter.File name=\"Cello.svg\"/></FileFilter>",
         "Cello.svg", kFile, false},
        {"names ignore case", "<FileFilter><FileFilter.File name=\"Cello.svg\"/></FileFilter>", "cello.SVG",
         kFile, false},
        {"other files pass", "<FileFilter><FileFilter.File name=\"Cello.svg\"/></FileFilter>", "Viola.svg",
         kFile, true},
        {"the whole name counts", "<FileFilter><FileFilter.File name=\"Cello\"/></FileFilter>", "Cello.svg",
         kFile, true},
        {"file rule leaves a folder", "<FileFilter><FileFilter.File name=\"Cello.svg\"/></FileFilter>",
         "Cello.svg", kFolder, true},
        {"folder rule hides a folder", "<FileFilter><FileFilter.Folder name=\"Drums\"/></FileFilter>",
         "Drums", kFolder, false},
        {"folder rule leaves a file", "<FileFilter><FileFilter.Folder name=\"Drums\"/></FileFilter>", "Drums",
         kFile, true},
        {"name-only rule in include mode",
         "<FileFilter filtermode=\"include\"><FileFilter.File name=\"Cello.svg\"/></FileFilter>", "Cello.svg",
         kFile, false},
        {"excluded in this application",
         "<FileFilter><FileFilter.File name=\"Cello.svg\" key=\"Application.identity\" exclude=\"corvane\"/>"
         "</FileFilter>",
         "Cello.svg", kFile, false},
        {"excluded in another application",
         "<FileFilter><FileFilter.File name=\"Cello.svg\" key=\"Application.identity\" exclude=\"marlo\"/>"
         "</FileFilter>",
         "Cello.svg", kFile, true},
        {"included for this application",
         "<FileFilter filtermode=\"include\"><FileFilter.File name=\"Cello.svg\" "
         "key=\"Application.identity\" "
         "include=\"corvane\"/></FileFilter>",
         "Cello.svg", kFile, true},
        {"included for another application",
         "<FileFilter filtermode=\"include\"><FileFilter.File name=\"Cello.svg\" "
         "key=\"Application.identity\" "
         "include=\"marlo\"/></FileFilter>",
         "Cello.svg", kFile, false},
        {"include for another application hides in exclude mode",
         "<FileFilter><FileFilter.File name=\"Cello.svg\" key=\"Application.identity\" include=\"marlo\"/>"
         "</FileFilter>",
         "Cello.svg", kFile, false},
        {"a set key alone never hides",
         "<FileFilter><FileFilter.File name=\"Cello.svg\" key=\"Application.identity\"/></FileFilter>",
         "Cello.svg", kFile, true},
        {"an unknown key alone hides",
         "<FileFilter><FileFilter.File name=\"Cello.svg\" key=\"No.such.variable\"/></FileFilter>",
         "Cello.svg", kFile, false},
        {"pattern ignores case", "<FileFilter><FileFilter.File name=\"Kick*\"/></FileFilter>", "kick 01.svg",
         kFile, false},
        {"pattern leaves others", "<FileFilter><FileFilter.File name=\"Kick*\"/></FileFilter>", "Snare.svg",
         kFile, true},
        {"pattern in include mode",
         "<FileFilter filtermode=\"include\"><FileFilter.File name=\"*.svg\" key=\"Application.identity\" "
         "include=\"corvane\"/></FileFilter>",
         "Tuba.SVG", kFile, true},
        {"pattern characters are literal", "<FileFilter><FileFilter.File name=\"a.(b)*\"/></FileFilter>",
         "aX(b)c", kFile, true},
        {"later rules count too",
         "<FileFilter><FileFilter.File name=\"Viola.svg\"/><FileFilter.File "
         "name=\"Cello.svg\"/></FileFilter>",
         "Cello.svg", kFile, false},
        {"other classes are dropped",
         "<FileFilter><Attributes name=\"Cello.svg\"/><Url url=\"file:///x\"/><FileFilter.File "
         "name=\"Tuba.svg\"/>"
         "</FileFilter>",
         "Cello.svg", kFile, true},
    };
    for (const Case& c : cases) {
        // A new filter for each case, so no rule of an earlier document can decide a later one.
        ObjectRef<FileFilter> filter;
        filter = makeRef<FileFilter>();
        // Loading must succeed in every case, also in the last one, where elements of other
        // classes stand among the rules and are passed over.
        ASSERT_TRUE(loadFilter(*filter, c.document)) << c.what;
        // For a rule with only a key, what counts is whether the variable exists:
        // "Application.identity" is set, so Cello.svg passes, while "No.such.variable" is not and
        // hides it.
        EXPECT_EQ(filter->matches(entry(c.name, c.type)), c.passes) << c.what;
    }
}

TEST_F(FileFilterTest, KeepsOnlyTheListsOfItsMode) {
    ObjectRef<FileFilter> filter;
    filter = makeRef<FileFilter>();
    EXPECT_TRUE(filter->matches(entry("Cello.svg", IUrl::kFile))); // nothing loaded: everything passes
    // Three rules but only two names to keep: C is excluded for "x", and the identity is
    // "corvane", so that rule has no effect.
    ASSERT_TRUE(loadFilter(*filter, "<FileFilter><FileFilter.File name=\"A\"/><FileFilter.Folder name=\"B\"/>"
                                    "<FileFilter.File name=\"C\" key=\"Application.identity\" exclude=\"x\"/>"
                                    "</FileFilter>"));
    EXPECT_EQ(filter->getFilterMode(), FileFilter::kExcludeMode);
    ASSERT_NE(filter->getExcludedFiles(), nullptr);
    // "A" alone. A count of 2 would mean that C had been listed without looking at its key.
    EXPECT_EQ(filter->getExcludedFiles()->count(), 1);
    EXPECT_EQ(filter->getExcludedFiles()->at(0), String("A"));
    EXPECT_EQ(filter->getExcludedFolders()->at(0), String("B"));
    // Null and not an empty list: the lists of the other mode are not made at all, so callers have
    // to check before using them.
    EXPECT_EQ(filter->getIncludedFiles(), nullptr);

    // A document that does not parse leaves the loaded filter as it was.
    EXPECT_FALSE(loadFilter(*filter, "<FileFilter><FileFilter.File name=\"A\""));
    // This one is well-formed, but its root is not a filter, which fails the load in the same way.
    EXPECT_FALSE(loadFilter(*filter, "<Other/>"));
    // "A" is hidden only by the rule loaded first, so this shows that the old lists are still in
    // use after both failures.
    EXPECT_FALSE(filter->matches(entry("A", IUrl::kFile)));

    // A clone shares the lists and the mode.
    ObjectRef<Object> copy;
    // clone() returns a new object with its reference, which is adopted and not retained a second
    // time.
    copy.adopt(filter->clone());
    auto* clone = static_cast<FileFilter*>(copy.get());
    // Compares pointers: both filters use one list, not two equal ones.
    EXPECT_EQ(clone->getExcludedFiles(), filter->getExcludedFiles());
    EXPECT_EQ(clone->getFilterMode(), filter->getFilterMode());
    EXPECT_FALSE(clone->matches(entry("A", IUrl::kFile)));
}

TEST_F(FileFilterTest, ReadsTheDocumentOfItsFolder) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // The name is fixed: the filter is given only the folder below and looks for "filefilter.xml"
    // in it.
    folder.write("icons/filefilter.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FileFilter>\n"
                 "  <FileFilter.File name=\"Cello.svg\" key=\"Application.identity\" exclude=\"corvane\"/>\n"
                 "  <FileFilter.File name=\"Harp.svg\" key=\"Application.identity\" exclude=\"marlo\"/>\n"
                 "</FileFilter>\n");
    ObjectRef<FileFilter> filter;
    // The document is read without a call of loadFromStream, so the filter can be asked right
    // after it is made.
    filter = makeRef<FileFilter>(folder.url("icons", IUrl::kFolder));
    // Excluded for "corvane", the identity set by the fixture. Harp.svg is excluded for "marlo"
    // only and passes. Neither file exists; only the names are looked at.
    EXPECT_FALSE(filter->matches(folder.url("icons/Cello.svg")));
    EXPECT_TRUE(filter->matches(folder.url("icons/Harp.svg")));

    ObjectRef<FileFilter> none;
    // A folder without a document is no error: the filter stays without lists and lets everything
    // pass.
    none = makeRef<FileFilter>(folder.url("missing", IUrl::kFolder));
    EXPECT_TRUE(none->matches(folder.url("icons/Cello.svg")));
    EXPECT_EQ(none->getExcludedFiles(), nullptr);
}

TEST_F(FileFilterTest, AnswersItsFacesAndIsMadeByName) {
    ObjectRef<Object> made;
    // Creation by name needs the class to be registered with a factory; a null result would mean
    // that one of them is missing.
    made.adopt(ClassList::instance().createObject("FileFilter"));
    ASSERT_NE(made.get(), nullptr);
    ObjectRef<IFileFilter> face;
    // The interface comes with a reference of its own, so it is adopted; made and face then each
    // release theirs.
    face.adopt(tz::queryInterface<IFileFilter>(made->asUnknown()));
    ASSERT_NE(face.get(), nullptr);
    // Asked through the interface and without any document, the filter starts in exclude mode with
    // no rules, so the file passes.
    EXPECT_TRUE(face->matches(entry("Cello.svg", IUrl::kFile)));
    ObjectRef<IStorable> storable;
    storable.adopt(tz::queryInterface<IStorable>(made->asUnknown()));
    EXPECT_NE(storable.get(), nullptr);
    // The rule elements in the documents carry these two names, so both classes have to be in the
    // list.
    EXPECT_NE(ClassList::instance().findByName("FileFilter.File"), nullptr);
    EXPECT_NE(ClassList::instance().findByName("FileFilter.Folder"), nullptr);
}

} // namespace
} // namespace tz
