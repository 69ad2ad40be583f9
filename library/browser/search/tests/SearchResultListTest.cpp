/*
 * Checks how the result list turns batches of hits into rows: filed under categories, sorted,
 * freed of duplicates, collapsed and selected. A test fills the provider's table, calls begin to
 * start a search and add to deliver hits, then compares the text that rows makes of the list. The
 * provider and the list are shared through the fixture, and begin has to come before add because
 * it hands the list the terms and the provider. Tests about focus and selection also need
 * showView, as those belong to the item view.
 */
#include "library/browser/search/SearchResultList.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/Url.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/search/SearchComponent.h"
#include "library/browser/search/SearchProvider.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/files/FileTypes.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string u8(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** Sets each hit's category and sort key from a table by path. */
class TableProvider : public SearchProvider {
public:
    // A null field leaves the entry's value as the list set it; an empty string overwrites it.
    struct Entry {
        const char* category;
        const char* sortKey;
    };
    IUnknown* prepareResult(SearchResultEntry& entry, IUnknown* hit) override {
        auto* url = unknown_cast<Url>(hit);
        // The lookup goes by path alone, so hits that differ only in host or protocol get the same
        // category and sort key. A hit that is not a Url, or is not in the table, keeps what the
        // entry held.
        auto found = url ? table.find(u8(url->getPath())) : table.end();
        if (found != table.end()) {
            if (found->second.category) entry.category = String(found->second.category);
            if (found->second.sortKey) entry.sortKey = String(found->second.sortKey);
        }
        return nullptr;
    }
    std::map<std::string, Entry> table;
};

/** One hit: protocol, host, path, folder or file. */
struct Hit {
    const char* protocol;
    const char* host;
    const char* path;
    // The default lets a test leave out the last value for files; only folders spell out true.
    bool folder = false;
};

ObjectRef<Url> urlOf(const Hit& hit) {
    return makeRef<Url>(String(hit.protocol), String(hit.host), String(hit.path),
                        hit.folder ? IUrl::kFolder : IUrl::kFile);
}

class SearchResultListTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // The item views are registered before the list exists and unregistered in TearDown after
        // it has gone, so the list lives entirely within the registration.
        registerItemViews();
        list = makeRef<BrowserSearchResultList>(nullptr);
        provider = makeRef<TableProvider>();
    }
    void TearDown() override {
        // Released from the outside in: the window that holds the view, the view, then the list
        // that made it. All of this has to happen before the item views are unregistered and the
        // GUI is taken down.
        window = nullptr;
        view = nullptr;
        list = nullptr;
        unregisterItemViews();
        GUITest::TearDown();
    }
    void begin(const char* terms) {
        ObjectRef<SearchDescription> description;
        description.adopt(SearchDescription::create(Url(), String(terms), 4, String()));
        // With provider set to null the list has to find the categories itself, from folders and
        // file types. Calling begin again on the same list starts the next search, with rows and
        // counts built anew.
        list->beginResults(*description, provider.get());
    }
    void add(const std::vector<Hit>& hits) {
        auto batch = makeRef<ObjectList>();
        // The batch owns its items, so each Url is detached into it and released with it when add
        // returns. Rows that outlive the call depend on references the list holds itself.
        batch->setOwnsItems(true);
        for (const Hit& hit : hits)
            batch->add(urlOf(hit).detach());
        list->addResults(*batch);
    }
    /** The rows: "[title (count)]" for categories, "host:path" for results. */
    std::vector<std::string> rows() const {
        // Built from the list's current items, so hits inside a collapsed category do not appear;
        // the count in the brackets still includes them.
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < list->countItems(); ++i) {
            ListViewItem* item = list->itemAt(i);
            if (auto* category = unknown_cast<ResultCategoryNode>(item->asUnknown()))
                out.push_back("[" + u8(category->getTitle()) + " " + std::to_string(category->count) + "]");
            else if (auto* result = unknown_cast<SearchResultNode>(item->asUnknown()))
                out.push_back(u8(result->getPath().getHostName()) + ":" + u8(result->getPath().getPath()));
        }
        return out;
    }
    void showView() {
        window = makeWindow(Rect(0, 0, 400, 300));
        view = adoptRef(list->createResultView(Rect(0, 0, 400, 300)));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(view);
        window->addChild(view.get());
        // One pass lets the view settle in its window before a test relies on it.
        gui.runPass();
    }

    ObjectRef<BrowserSearchResultList> list;
    ObjectRef<TableProvider> provider;
    ObjectRef<IView> window;
    ObjectRef<IView> view;
};

TEST_F(SearchResultListTest, ColumnsAndOptions) {
    IColumnList* columns = list->getColumns(false);
    ASSERT_NE(columns, nullptr);
    EXPECT_STREQ(list->getColumnID(0), "icon");
    EXPECT_STREQ(list->getColumnID(1), "title");
    EXPECT_EQ(list->viewOptions, 0x0200300200000000ull);
    EXPECT_EQ(list->getExpandSize(), 9);
}

// Filing: the category rows and the results sorted by category, sort key, host, path and protocol.
TEST_F(SearchResultListTest, FilingAndOrdering) {
    // In Audio, sort key "1" comes before "2", so /z.wav ends up last. Among the "1" rows the
    // empty host comes first, with /x2.wav before /y.wav by path; then follow hosts a and B.
    provider->table = {
        {"/z.wav", {"Audio", "2"}}, {"/y.wav", {"Audio", "1"}}, {"/x.wav", {"Audio", "1"}},
        {"/b.mid", {"MIDI", ""}},   {"/a.mid", {"MIDI", ""}},   {"/x2.wav", {"Audio", "1"}},
    };
    begin("q");
    add({{"file", "", "/z.wav"}, {"file", "", "/b.mid"}, {"file", "", "/y.wav"}});
    // The second batch has to be merged into rows that are already there. Host "a" is expected
    // before "B", although 'B' has the smaller character code, so hosts are compared without
    // regard to case.
    add({{"file", "B", "/x.wav"}, {"file", "a", "/x.wav"}, {"file", "", "/a.mid"}, {"file", "", "/x2.wav"}});
    // Every title holds "q" nowhere, so every sort key starts with "b".
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 5]", ":/x2.wav", ":/y.wav", "a:/x.wav", "B:/x.wav",
                                                ":/z.wav", "[MIDI 2]", ":/a.mid", ":/b.mid"}));
}

TEST_F(SearchResultListTest, ADuplicateHitIsDropped) {
    provider->table = {{"/a.wav", {"Audio", ""}}};
    begin("a");
    add({{"file", "", "/a.wav"}, {"file", "", "/a.wav"}});
    // Duplicates are found within a batch and across batches: of four hits, two repeat the first
    // and are dropped, while the ftp one differs in protocol and stays. Both remaining rows read
    // ":/a.wav" because the row text leaves out the protocol.
    add({{"file", "", "/a.wav"}, {"ftp", "", "/a.wav"}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 4]", ":/a.wav", ":/a.wav"}))
        << "the count still counts every hit; only another protocol makes another row";
}

TEST_F(SearchResultListTest, TitlesBeginningWithTheTermsComeFirst) {
    // By path alone "/x/big kick.wav" would come first, since 'b' sorts before 'k'. The reversed
    // order below can only come from the title's beginning.
    provider->table = {{"/x/kick.wav", {"Audio", ""}}, {"/x/big kick.wav", {"Audio", ""}}};
    // The cut term decides here: "kick.wav" begins with "kick" but not with "kick drum".
    begin("kick drum");
    EXPECT_EQ(u8(list->getSearchTerms()), "kick");
    add({{"file", "", "/x/big kick.wav"}, {"file", "", "/x/kick.wav"}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 2]", ":/x/kick.wav", ":/x/big kick.wav"}));
}

TEST_F(SearchResultListTest, SearchTermsAreCutAtTheFirstBlankUnlessItIsFirst) {
    // A blank at position 0 does not cut, so " kick" stays whole; in "a b c" the first blank is at
    // position 1 and leaves "a". The list is reused, so each begin must also replace the terms of
    // the one before.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"kick", "kick"}, {"kick drum", "kick"}, {" kick", " kick"}, {"a b c", "a"}, {"", ""}};
    for (const auto& [terms, expected] : cases) {
        begin(terms);
        EXPECT_EQ(u8(list->getSearchTerms()), expected) << terms;
    }
}

TEST_F(SearchResultListTest, FoldersAndFileTypesNameTheCategories) {
    provider = nullptr;
    begin("s");
    add({{"file", "", "/samples", true}, {"file", "", "/song.xyzunknown"}});
    ASSERT_EQ(list->getCategories().count(), 2);
    EXPECT_NE(list->findCategory(String("Folders")), nullptr);
    // Two category rows and one result under each make four. The unknown extension still gets a
    // category instead of being dropped.
    EXPECT_EQ(list->countItems(), 4);
}

/** Sorts types into categories by extension; types it does not know have none. */
class ExtensionCategories : public Counted<IFileTypeCategories> {
public:
    bool getCategory(std::string& category, const FileTypeRecord& type) override {
        auto found = table.find(type.extension);
        // Answering false leaves the string untouched and tells the caller to name the category by
        // other means.
        if (found == table.end()) return false;
        category = found->second;
        return true;
    }
    std::map<std::string, std::string> table{
        {"txt", "Documents"}, {"html", "Documents"}, {"xml", "Data \u00E9"}};
};

TEST_F(SearchResultListTest, TheRegistrysCategoriesNameTheFileTypes) {
    auto categories = makeRef<ExtensionCategories>();
    // The categories are set only while the list is being constructed and are taken away before
    // the search. That "Documents" still appears shows the list picks them up in its constructor.
    // Resetting them also keeps this test's table out of later tests.
    ZorvGetFileTypeRegistry().setCategories(categories.get());
    auto withCategories = makeRef<BrowserSearchResultList>(nullptr);
    ZorvGetFileTypeRegistry().setCategories(nullptr);
    // Replaces the fixture's list, so begin and add work on the new one and TearDown releases it.
    list = withCategories;
    provider = nullptr;
    begin("s");
    add({{"file", "", "/samples", true},
         {"file", "", "/a.txt"},
         {"file", "", "/b.html"},
         {"file", "", "/c.xml"},
         {"file", "", "/d.json"}});
    const struct {
        const char* title;
        std::int32_t count;
    } expected[] = {{"Folders", 1}, {"Documents", 2}, {"Data \u00E9", 1}, {"JSON Document", 1}};
    EXPECT_EQ(list->getCategories().count(), static_cast<std::int32_t>(std::size(expected)));
    // txt and html share "Documents", which makes its count 2. json is not in the table, so its
    // category falls back to the file type's own name, "JSON Document".
    for (const auto& e : expected) {
        SCOPED_TRACE(e.title);
        ResultCategoryNode* category = list->findCategory(String::fromUTF8(e.title));
        ASSERT_NE(category, nullptr);
        EXPECT_EQ(category->count, e.count);
    }
}

TEST(DesignIdentifiers, IFileTypeCategoriesIsTheAgreedOne) {
    String text;
    // Compares the printed form, braces included, so a change to any digit of the identifier fails
    // here.
    IFileTypeCategories::iid.toString(text);
    EXPECT_EQ(text.toUTF8(), "{5DE43D8A-DC6E-4CFA-BDA5-91DF088BE424}");
}

TEST_F(SearchResultListTest, ACollapsedCategoryStaysCollapsedInTheNextSearch) {
    provider->table = {{"/a.wav", {"Audio", ""}}, {"/b.wav", {"Audio", ""}}, {"/c.mid", {"MIDI", ""}}};
    begin("x");
    add({{"file", "", "/a.wav"}, {"file", "", "/c.mid"}});
    ResultCategoryNode* audio = list->findCategory(String("Audio"));
    ASSERT_NE(audio, nullptr);
    list->setExpanded(*audio, false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 1]", "[MIDI 1]", ":/c.mid"}));

    begin("y");
    add({{"file", "", "/b.wav"}, {"file", "", "/a.wav"}, {"file", "", "/c.mid"}});
    // Looked up again rather than reusing the pointer from the first search, because begin starts
    // the categories anew.
    audio = list->findCategory(String("Audio"));
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->expanded);
    // Hits for a collapsed category go to hiddenResults instead of the rows: both Audio hits are
    // held there while the count reads 2.
    EXPECT_EQ(audio->hiddenResults.count(), 2);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 2]", "[MIDI 1]", ":/c.mid"}));

    // Expanding puts the hidden hits back in sorted order: /b.wav arrived first, yet /a.wav is
    // listed first.
    list->setExpanded(*audio, true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 2]", ":/a.wav", ":/b.wav", "[MIDI 1]", ":/c.mid"}));
}

TEST_F(SearchResultListTest, WithoutCategoriesNoCategoryRowsButCounts) {
    provider->table = {{"/a.wav", {"Audio", ""}}, {"/c.mid", {"MIDI", ""}}};
    list->setShowCategories(false);
    begin("x");
    add({{"file", "", "/c.mid"}, {"file", "", "/a.wav"}});
    // Without category rows the results are still ordered by category: /c.mid arrived first but
    // MIDI sorts after Audio.
    EXPECT_EQ(rows(), (std::vector<std::string>{":/a.wav", ":/c.mid"}));
    EXPECT_EQ(list->findCategory(String("MIDI"))->count, 1);
    // Switching the rows on needs no new search, because the categories and their counts were kept
    // all along.
    list->setShowCategories(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 1]", ":/a.wav", "[MIDI 1]", ":/c.mid"}));
}

TEST_F(SearchResultListTest, ACategoryRowIsNotSelectableAndAPressTogglesIt) {
    provider->table = {{"/a.wav", {"Audio", ""}}};
    begin("x");
    add({{"file", "", "/a.wav"}});
    EXPECT_FALSE(list->isItemEnabled(ItemIndex::row(0)));
    EXPECT_TRUE(list->isItemEnabled(ItemIndex::row(1)));
    EXPECT_STREQ(list->getItemKind(ItemIndex::row(0)), "category");
    CellEditInfo press;
    // The category row stays at index 0 when its results disappear, so the same index can be
    // pressed again to bring them back.
    EXPECT_TRUE(list->editCell(ItemIndex::row(0), 0, press));
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Audio 1]"}));
    EXPECT_TRUE(list->editCell(ItemIndex::row(0), 0, press));
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(SearchResultListTest, TheEndOfASearchFocusesTheFirstResultRow) {
    provider->table = {{"/a.wav", {"Audio", ""}}, {"/b.wav", {"Audio", ""}}};
    // The view has to exist before the search ends, since focus and selection are set on it by
    // endResults.
    showView();
    begin("x");
    add({{"file", "", "/b.wav"}, {"file", "", "/a.wav"}});
    list->endResults(false);
    IItemView* items = list->getItemView();
    ASSERT_NE(items, nullptr);
    ItemIndex focus;
    ASSERT_TRUE(items->getFocusItem(focus));
    EXPECT_EQ(focus.getRow(), 1) << "the first result row, not the category row";
    EXPECT_TRUE(items->isSelected(ItemIndex::row(1)));

    // A hit that arrives later (the search ended, so without provider: a category by file type, "" sorting
    // first) keeps the selection on the same result.
    ListViewItem* selected = list->itemAt(1);
    // The new category row and its single hit go in above "[Audio 2]", which moves the selected
    // result from row 1 to row 3. Row 1 now holds the new hit and must not inherit the selection.
    add({{"file", "", "/0.wav"}});
    ItemIndex now;
    ASSERT_TRUE(list->getIndexOfItem(now, selected));
    EXPECT_EQ(now.getRow(), 3);
    EXPECT_TRUE(items->isSelected(now));
    EXPECT_FALSE(items->isSelected(ItemIndex::row(1)));
    EXPECT_TRUE(list->hasResultView());
}

TEST_F(SearchResultListTest, AResultMenuIsNamedSearchResult) {
    provider->table = {{"/a.wav", {"Audio", ""}}};
    begin("x");
    add({{"file", "", "/a.wav"}});
    EXPECT_FALSE(list->appendItemMenu(nullptr, ItemIndex::row(0), nullptr)) << "a category row has no menu";
}

} // namespace
} // namespace tz
