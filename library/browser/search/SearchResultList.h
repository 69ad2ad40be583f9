// The search results of a browser: a result node per hit (a file node), category rows that group them, and
// the list that files every hit into its sorted place while a search runs, keeps categories collapsible
// and lets the user open a hit or show it in the browser's tree.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/FileType.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "library/browser/files/SearchFaces.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/search/SearchResultViewer.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/views/ViewEventHandler.h"

#include <cstdint>
#include <set>
#include <string>

namespace tz {

class Browser;
class IItemView;

/** One hit: a file node for a copy of the hit's location, with what the provider made of it. */
class SearchResultNode : public FileNode {
    DECLARE_CLASS(SearchResultNode, FileNode)
public:
    explicit SearchResultNode(const Url* location = nullptr);
    SearchResultNode(const SearchResultNode& other);

    Object* clone() const override { return new SearchResultNode(*this); }
    /** The result object when there is one, else the file node's. */
    IUnknown* asObject() const override;
    /** The result order (see SearchResultList::compareEntries). */
    std::int32_t compare(const Object& other) const override;

    ObjectRef<IUnknown> resultObject TZ_GUARDED_BY(theMainThread);
    String category TZ_GUARDED_BY(theMainThread);
    String sortKey TZ_GUARDED_BY(theMainThread);
};

/** A category row: its title, whether it is expanded, the results it hides while collapsed and the number
    of its hits. */
class ResultCategoryNode : public ListViewItem {
    DECLARE_CLASS(ResultCategoryNode, ListViewItem)
public:
    explicit ResultCategoryNode(const String& title = String());
    ResultCategoryNode(const ResultCategoryNode& other);

    Object* clone() const override { return new ResultCategoryNode(*this); }
    std::int32_t compare(const Object& other) const override;

    bool expanded TZ_GUARDED_BY(theMainThread) = true;
    ObjectList hiddenResults TZ_GUARDED_BY(theMainThread); // owns its entries
    std::int32_t count TZ_GUARDED_BY(theMainThread) = 0;
};

/** The item model of a search's hits. Main thread. */
class SearchResultList : public Implements<ListViewModel, ISearchResultViewer, IViewEventHandler> {
    DECLARE_CLASS(SearchResultList, ListViewModel)
public:
    static constexpr std::uint64_t kViewOptions = 0x0200300200000000ull;

    SearchResultList();
    ~SearchResultList() override;

    /** The result order: categories by title (sorting order); a category before its own results; results
        by category, sort key, host (ignoring case), path (sorting order) and protocol (ignoring case). */
    static std::int32_t compareEntries(const Object& a, const Object& b);

    // ISearchResultViewer
    bool hasResultView() override;
    IView* createResultView(const Rect& size) override;
    void beginResults(ISearchDescription& description, ISearchProvider* provider) override;
    void endResults(bool cancelled) override;
    void addResults(const Container& results) override;

    // IViewEventHandler: the field's arrow down moves the focus to the first result.
    bool handleViewEvent(const GUIEvent& event, IView* view) override;

    // The item model.
    bool isItemEnabled(const ItemIndex& item) override;
    bool itemFocused(const ItemIndex& item) override;
    bool openItem(const ItemIndex& item, std::int32_t value) override;
    bool editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) override;
    bool drawCell(const ItemIndex& item, std::int32_t column, const CellDrawInfo& info) override;
    const char* getItemKind(const ItemIndex& item) override;
    bool interpretCommand(const CommandRequest& command, const ItemIndex& argument,
                          IUnknown* selection) override;
    /** The context menu of a hit (named "SearchResult"); false for other rows. */
    virtual bool appendItemMenu(IContextMenu* menu, const ItemIndex& item, IUnknown* selection);
    /** "viewAttached" reads the view style's "expandSize"; then the list model's handling. */
    void notify(ISubject* subject, IMessage& message) override;

    // What a browser's list adds.
    virtual bool findInContext(const Url& url, bool checkOnly);
    virtual bool appendContextMenuFor(IContextMenu* menu, const Url& url);
    virtual bool interpretCommandFor(const CommandRequest& command, const Url& url);
    virtual bool onResultFocused(const Url& url, IImage* icon, const String& title);
    virtual SearchResultNode* createResultNode(const Url& url);

    /** The browser a list acts in is going; nothing here. */
    virtual void forgetBrowser() {}

    void setExpanded(ResultCategoryNode& category, bool expanded);
    /** Adds or removes the category rows and redraws. */
    void setShowCategories(bool state);
    bool isShowingCategories() const TZ_REQUIRES(theMainThread) { return showCategories; }
    /** Focuses and selects the next result row of the first view. */
    void focusNextResult();
    bool showResultInContext(const ItemIndex& row, bool checkOnly);

    const String& getSearchTerms() const TZ_REQUIRES(theMainThread) { return searchTerms; }
    const ObjectList& getCategories() const { return categories; }
    ResultCategoryNode* findCategory(const String& title) const;
    std::int32_t getExpandSize() const TZ_REQUIRES(theMainThread) { return expandSize; }
    /** The first attached view's item face (no new reference), or null. */
    IItemView* getItemView() const;

    std::uint64_t viewOptions TZ_GUARDED_BY(theMainThread) = kViewOptions;

protected:
    ObjectRef<ISearchProvider> provider TZ_GUARDED_BY(theMainThread);
    String searchTerms TZ_GUARDED_BY(theMainThread);
    ObjectList categories TZ_GUARDED_BY(theMainThread); // owns its entries
    std::set<std::u16string> collapsedCategories TZ_GUARDED_BY(theMainThread);
    /** The file-type registry's categorizing face, asked for once; null when it has none. */
    ObjectRef<IFileTypeCategories> fileTypeCategories TZ_GUARDED_BY(theMainThread);
    std::int32_t expandSize TZ_GUARDED_BY(theMainThread) = 9;
    bool showCategories TZ_GUARDED_BY(theMainThread) = true;

private:
    /** Inserts entry at its sorted place in the rows; false (nothing inserted) for a duplicate. */
    bool insertRow(ListViewItem& entry);
    void fileResult(SearchResultNode& node) TZ_REQUIRES(theMainThread);
    /** The registry's category of type, else its description. */
    String fileTypeCategory(const FileType& type) const TZ_REQUIRES(theMainThread);

protected:
    static SearchResultNode* resultAt(ListViewModel& list, const ItemIndex& item);
};

/** The result list a browser makes: hits are found, shown and acted on in that browser. */
class BrowserSearchResultList : public SearchResultList {
public:
    /** browser is not counted: it owns the search that holds this list. */
    explicit BrowserSearchResultList(Browser* browser) : browser(browser) {}

    void forgetBrowser() override {
        TZ_ASSERT_MAIN_THREAD();
        browser = nullptr;
    }

    bool itemFocused(const ItemIndex& item) override;
    bool openItem(const ItemIndex& item, std::int32_t value) override;
    bool editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) override;
    bool findInContext(const Url& url, bool checkOnly) override;
    bool appendContextMenuFor(IContextMenu* menu, const Url& url) override;
    bool interpretCommandFor(const CommandRequest& command, const Url& url) override;

private:
    BrowserNode* findNode(const Url& url) const TZ_REQUIRES(theMainThread);
    Browser* browser TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
