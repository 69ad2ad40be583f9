/*
 * Checks the path operations, the loading and the list set of the sort folders, largely with
 * tables of cases that run through one loop body. Two helpers turn plain strings into a list and
 * back, so the expected results cover the order of the entries too. Paths are added as given,
 * without normalizing, which lets a case start from a list holding "/x", a form that loading would
 * change. Where a refusal or a skipped entry matters, the warnings are captured and counted as
 * well.
 */
#include "framework/controls/sortfolders/SortFolderList.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

using Paths = std::vector<std::string>;

ObjectRef<SortFolderList> listOf(const Paths& paths) {
    auto list = makeRef<SortFolderList>();
    for (const std::string& path : paths)
        list->add(String::fromUTF8(path));
    return list;
}

Paths pathsOf(const SortFolderList& list) {
    Paths paths;
    for (std::int32_t i = 0; i < list.count(); ++i)
        paths.push_back(list.at(i).toUTF8());
    return paths;
}

TEST(SortFolderPaths, NormalizeAndParent) {
    struct Case {
        const char* path;
        const char* normalized;
        const char* parent;
    };
    // Both functions get the raw path, so the parent column shows the cut before the normalizing:
    // "//a//b/" is cut to "//a//b" and then becomes "a/b".
    const std::vector<Case> cases = {
        {"//a//b/", "a/b/", "a/b"},
        {"a/b/c", "a/b/c", "a/b"},
        {"a", "a", ""},
        {"/a", "a", ""},
        {"", "", ""},
        {"///", "", ""},
        {"a///b", "a/b", "a/"},
        {"a//b/c", "a/b/c", "a/b"},
        {"Drums/Kicks", "Drums/Kicks", "Drums"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SortFolderList::normalizePath(c.path).toUTF8(), c.normalized);
        EXPECT_EQ(SortFolderList::getParentPath(c.path).toUTF8(), c.parent);
    }
}

TEST(SortFolderPaths, RemoveTakesThePathAndEverythingBelowIt) {
    struct Case {
        const char* what;
        Paths listed;
        const char* removed;
        Paths left;
    };
    // "ab" stays when "a" goes because the compared prefix is "a/". For the empty path the prefix
    // is "/", which "/x" starts with and "y" does not.
    const std::vector<Case> cases = {
        {"a folder with children", {"a", "a/b", "a/b/c", "ab"}, "a", {"ab"}},
        {"a child", {"a", "a/b", "a/b/c", "ab"}, "a/b", {"a", "ab"}},
        {"not listed, its children are", {"a/b", "a/c", "x"}, "a", {"x"}},
        {"nothing matches", {"a", "b"}, "c", {"a", "b"}},
        {"the empty path: entries with a leading separator", {"/x", "y"}, "", {"y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = listOf(c.listed);
        list->removePath(c.removed);
        EXPECT_EQ(pathsOf(*list), c.left);
    }
}

TEST(SortFolderPaths, MoveRenamesAFolderAndEverythingBelowIt) {
    struct Case {
        const char* what;
        Paths listed;
        const char* from;
        const char* to;
        bool moved;
        Paths after;
    };
    // Moved entries go to the end of the list: renaming "a" to "y" leaves "x" in front, then
    // appends "y" and "y/b". Moving "a/b" to "a" turns "a/b/b/c" into "a/b/c" while the stored
    // "a/b/c" becomes "a/c"; renaming in place would mix the two up, so that row guards the
    // two-step move.
    const std::vector<Case> cases = {
        {"rename", {"a", "a/b", "x"}, "a", "y", true, {"x", "y", "y/b"}},
        {"onto a listed folder", {"a", "x"}, "a", "x", true, {"x"}},
        {"merging children", {"a", "a/b", "x", "x/b"}, "a", "x", true, {"x", "x/b"}},
        {"to the empty path", {"a", "a/b"}, "a", "", true, {"", "/b"}},
        {"deep children", {"a", "a/b", "a/b/c", "ab"}, "a", "z/q", true, {"ab", "z/q", "z/q/b", "z/q/b/c"}},
        {"not listed, its children move", {"a/b"}, "a", "c", true, {"c", "c/b"}},
        {"up a level, a child named as the folder",
         {"Drums", "Drums/Kicks", "Drums/Kicks/Kicks", "Drums/Kicks/Kicks/Hard"},
         "Drums/Kicks",
         "Drums",
         true,
         {"Drums", "Drums/Kicks", "Drums/Kicks/Hard"}},
        {"up a level, a renamed child meets one still to move",
         {"a/b/b/c", "a/b/c"},
         "a/b",
         "a",
         true,
         {"a", "a/b/c", "a/c"}},
        {"below itself", {"a", "a/b"}, "a", "a/b", false, {"a", "a/b"}},
        {"onto itself", {"a", "a/b"}, "a", "a", false, {"a", "a/b"}},
        {"below itself, trailing separator", {"a", "a/b"}, "a", "a/", false, {"a", "a/b"}},
        {"the empty path below itself", {"/b"}, "", "/x", false, {"/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = listOf(c.listed);
        // Made anew for each row and before the move, so that it counts the warnings of this row
        // alone.
        DebugCapture capture;
        EXPECT_EQ(list->movePath(c.from, c.to), c.moved);
        EXPECT_EQ(pathsOf(*list), c.after);
        EXPECT_EQ(capture.warnings().size(), c.moved ? 0u : 1u);
    }
}

TEST(SortFolderStorage, LoadPathsReadsTheNameAndNormalizedPaths) {
    struct Case {
        const char* what;
        const char* key;
        bool storeName;
    };
    const std::vector<Case> cases = {
        {"plug-in folders", "category", true},
        {"preset favourites", "class", true},
        {"no name stored", "class", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The paths go in unnormalized, so the expected result shows loadPaths normalizing them;
        // the trailing separator of "/Keys/" survives.
        auto written = listOf({"//Drums//Kicks", "Bass", "/Keys/"});
        Attributes attributes;
        ASSERT_TRUE(written->save(Storage(attributes)));
        // The name is stored apart, as saving the list writes the paths alone. Without it the
        // loaded name must be empty and loading still succeeds.
        if (c.storeName) Attributes::setString(attributes, c.key, "Instruments");
        auto read = makeRef<SortFolderList>();
        EXPECT_TRUE(read->loadPaths(Storage(attributes), c.key));
        EXPECT_EQ(read->getName().toUTF8(), c.storeName ? "Instruments" : "");
        EXPECT_EQ(pathsOf(*read), (Paths{"Drums/Kicks", "Bass", "Keys/"}));
    }
}

TEST(SortFolderStorage, EntriesThatAreNoTextAreSkippedWithAWarning) {
    Attributes attributes;
    // Four entries are queued: a number, a boxed string, an object that is no string, and a plain
    // text. Only the boxed string is a path to loadPaths, so three are skipped.
    attributes.queueAttribute("", Variant(std::int32_t{7}));
    auto boxed = makeRef<Boxed::String>(String("a//b"));
    Variant text;
    text.setObject(boxed.get());
    attributes.queueAttribute("", text, Attributes::kShare);
    auto notText = makeRef<Attributes>();
    Variant other;
    other.setObject(notText.get());
    attributes.queueAttribute("", other, Attributes::kShare);
    attributes.queueAttribute("", Variant("plain text"));
    Attributes::setString(attributes, "category", "FX");
    DebugCapture capture;
    auto read = makeRef<SortFolderList>();
    EXPECT_TRUE(read->loadPaths(Storage(attributes), "category"));
    EXPECT_EQ(pathsOf(*read), (Paths{"a/b"}));
    // One warning covers all three skipped entries, as they are counted first and reported
    // together.
    EXPECT_EQ(capture.warnings().size(), 1u);
}

TEST(SortFolderSet, GetListFindsOrMakesOneListPerName) {
    registerSortFolderClasses();
    SortFolderListSet set;
    // Asking without create must leave no list behind; the count of 1 further down confirms it.
    EXPECT_FALSE(set.getList("Drums", false));
    SortFolderList* drums = set.getList("Drums", true);
    ASSERT_TRUE(drums);
    EXPECT_EQ(set.getList("Drums", true), drums);
    EXPECT_EQ(set.getList("Drums", false), drums);
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(drums->getName().toUTF8(), "Drums");
    // Null would differ from drums too, so the count on the next line is what proves that a second
    // list was made.
    EXPECT_NE(set.getList("Bass", true), drums);
    EXPECT_EQ(set.count(), 2);
    // The set held the only references, so drums must not be used after this call.
    set.removeAll();
    EXPECT_EQ(set.count(), 0);
    EXPECT_FALSE(set.getList("Drums", false));

    // The class list makes SortFolderList by name.
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("SortFolderList"));
    EXPECT_TRUE(made && made->canCast<SortFolderList>());
}

TEST(SortFolderSet, ListsComeFromTheListClassWhenItMakesSortFolderLists) {
    struct Case {
        const char* what;
        const ClassDescription* listClass;
        bool made;
    };
    // StringList is the base class and no SortFolderList, so the object made in the last row fails
    // the cast check and is released without joining the set.
    const std::vector<Case> cases = {
        {"no class set", nullptr, true},
        {"sort folder lists", &SortFolderList::typeInfo, true},
        {"another kind of list", &StringList::typeInfo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SortFolderListSet set;
        set.setListClass(c.listClass);
        SortFolderList* list = set.getList("Drums", true);
        EXPECT_EQ(list != nullptr, c.made);
        EXPECT_EQ(set.count(), c.made ? 1 : 0);
    }
}

TEST(SortFolderSet, AddListsTakesOnlySortFolderLists) {
    Attributes attributes;
    auto first = listOf({"a"});
    first->setName("one");
    auto second = listOf({"b"});
    second->setName("two");
    Attributes::setObjectValue(attributes, "x", first->asUnknown(), Attributes::kShare);
    Attributes::setString(attributes, "y", "not a list");
    Attributes::setObjectValue(attributes, "z", second->asUnknown(), Attributes::kShare);
    // A plain StringList fails the cast to SortFolderList and is passed over like the text under
    // "y", so two of the four entries join the set.
    Attributes::setObjectValue(attributes, "w", makeRef<StringList>()->asUnknown(), Attributes::kShare);
    SortFolderListSet set;
    set.addLists(attributes);
    EXPECT_EQ(set.count(), 2);
    // The same objects come back, not copies: the set shares them with first and second through
    // references of its own.
    EXPECT_EQ(set.getList("one", false), first.get());
    EXPECT_EQ(set.getList("two", false), second.get());
}

} // namespace
} // namespace tz::test
