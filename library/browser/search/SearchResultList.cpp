/*
 * Keeps the rows of a running search: each hit becomes a node that is filtered, prepared by the
 * search's provider, given a category and a sort key, and placed by binary search among rows kept
 * in one order. beginResults clears the rows and takes the provider, addResults can then run
 * repeatedly, and endResults lets the provider go. Results of a collapsed category wait in that
 * category's hidden list, in row order, until it is expanded. The browser's variant overrides
 * hooks that answer false in the general list, so that hits are found and acted on in the
 * browser's nodes.
 */
#include "library/browser/search/SearchResultList.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "library/browser/core/Browser.h"
#include "library/browser/search/SearchProvider.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/Menus.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tz {
namespace {

BEGIN_TRANSLATIONS("Search");
TranslatedString foldersTitle("Folders");
TranslatedString showInContextTitle("Show in Context");
END_TRANSLATIONS;

// appendItemMenu puts this category and name on the menu entry and interpretCommand compares
// against the same pair, so the two must stay in step.
const char kSearchCategory[] = "Search";
const char kShowInContext[] = "Show Result in Context";

// The form in which collapsedCategories stores a title. A null text is replaced by an empty
// literal, since a std::u16string must not be built from a null pointer.
std::u16string key(const String& text) {
    return std::u16string(text.getText() ? reinterpret_cast<const char16_t*>(text.getText()) : u"",
                          static_cast<std::size_t>(text.length()));
}

void signalSimple(Object& subject, const char* id) {
    Message message{MutableCString(id)};
    subject.signal(message);
}

/** The sorted place of entry among count items (at(i)); duplicate tells that the item there equals it. */
template <class At>
std::int32_t sortedPlace(std::int32_t count, At at, const Object& entry, bool& duplicate) {
    // The items must already be in compareEntries order, or the place found is meaningless. Both
    // ends are tried before the search, so an entry that belongs in front or behind costs at most
    // two comparisons, and the loop starts with bounds known to enclose the entry.
    duplicate = false;
    if (count == 0) return 0;
    // The listed item is the first argument, so a negative answer means that it sorts before
    // entry.
    const std::int32_t first = SearchResultList::compareEntries(*at(0), entry);
    if (first >= 0) {
        duplicate = first == 0;
        return 0;
    }
    const std::int32_t last = SearchResultList::compareEntries(*at(count - 1), entry);
    if (last < 0) return count;
    if (last == 0) {
        duplicate = true;
        return count - 1;
    }
    // at(low) sorts before entry, at(high) after it.
    std::int32_t low = 0;
    std::int32_t high = count - 1;
    // Ends when low and high are neighbours; entry then goes in at high. With items a, c, e, g and
    // entry d, the bounds 0 and 3 give middle 1 (c, so low becomes 1), then middle 2 (e, so high
    // becomes 2), and the answer is 2.
    while (high - low > 1) {
        const std::int32_t middle = low + (high - low) / 2;
        const std::int32_t order = SearchResultList::compareEntries(*at(middle), entry);
        if (order == 0) {
            duplicate = true;
            return middle;
        }
        if (order < 0)
            low = middle;
        else
            high = middle;
    }
    return high;
}

} // namespace

// None of these records is entered in the class library.
DEFINE_CLASS(SearchResultNode, FileNode, "SearchResultNode");
CLASS_INITIALIZER(SearchResultNode) = ClassDescription::Initializer(SearchResultNode::typeInfo).done();
DEFINE_CLASS(ResultCategoryNode, ListViewItem, "ResultCategoryNode");
CLASS_INITIALIZER(ResultCategoryNode) = ClassDescription::Initializer(ResultCategoryNode::typeInfo).done();
DEFINE_CLASS_ABSTRACT(SearchResultList, ListViewModel, "SearchResultList");
CLASS_INITIALIZER(SearchResultList) = ClassDescription::Initializer(SearchResultList::typeInfo).done();

// ---- nodes ---------------------------------------------------------------------------------------------

SearchResultNode::SearchResultNode(const Url* location) : FileNode(location) {}

SearchResultNode::SearchResultNode(const SearchResultNode& other)
    : FileNode(other), resultObject(other.resultObject), category(other.category), sortKey(other.sortKey) {}

// The result object is retained for the caller, who has to release it. It is the provider's answer
// from prepareResult, and is null when no provider was set or it answered null.
IUnknown* SearchResultNode::asObject() const {
    TZ_ASSERT_MAIN_THREAD();
    if (resultObject) {
        resultObject->retain();
        return resultObject.get();
    }
    return FileNode::asObject();
}

std::int32_t SearchResultNode::compare(const Object& other) const {
    return SearchResultList::compareEntries(*this, other);
}

// The hidden list owns its entries, so code that adds a node retains it first and removeAll gives
// those references back.
ResultCategoryNode::ResultCategoryNode(const String& title) : ListViewItem(title) {
    hiddenResults.setOwnsItems(true);
}

ResultCategoryNode::ResultCategoryNode(const ResultCategoryNode& other)
    : ListViewItem(other), expanded(other.expanded), hiddenResults(other.hiddenResults), count(other.count) {}

std::int32_t ResultCategoryNode::compare(const Object& other) const {
    return SearchResultList::compareEntries(*this, other);
}

// ---- SearchResultList ----------------------------------------------------------------------------------

SearchResultList::SearchResultList()
    : fileTypeCategories(adoptRef(ZorvGetFileTypeRegistry().getCategories())) {
    // As with the hidden lists, each category added must bring a reference for the list to own.
    categories.setOwnsItems(true);
    IColumnList* columns = getColumns(true);
    // The order of these calls fixes the column numbers drawCell tests: 0 is the icon column, 1
    // the title column.
    columns->addColumn("icon", "", 20, 0);
    columns->addColumn("title", "", 300, 0);
}

SearchResultList::~SearchResultList() = default;

// Asks the registry with the type's description, extension and MIME type together. Without the
// categorizing face, or when it finds no category, the type's own description becomes the category
// title.
String SearchResultList::fileTypeCategory(const FileType& type) const {
    if (fileTypeCategories) {
        // Only the character pointers of these strings are passed on, so the strings must live
        // until getCategory has returned.
        const std::string description = type.getDescription().toUTF8();
        const std::string extension = type.getExtension().toUTF8();
        const std::string mimeType = type.getMimeType().toUTF8();
        std::string category;
        if (fileTypeCategories->getCategory(category,
                                            {description.c_str(), extension.c_str(), mimeType.c_str()}))
            return String::fromUTF8(category);
    }
    return type.getDescription();
}

// Negative when a sorts before b, zero when they count as the same entry. Insertion depends on it:
// sortedPlace reports a zero as a duplicate, so two hits that agree in category, sort key, host,
// path and protocol take a single row.
std::int32_t SearchResultList::compareEntries(const Object& a, const Object& b) {
    TZ_ASSERT_MAIN_THREAD();
    const bool aCategory = a.canCast<ResultCategoryNode>();
    const bool bCategory = b.canCast<ResultCategoryNode>();
    const bool aResult = a.canCast<SearchResultNode>();
    const bool bResult = b.canCast<SearchResultNode>();
    if (aCategory && bCategory)
        return static_cast<const ListViewItem&>(a).getTitle().compare(
            static_cast<const ListViewItem&>(b).getTitle(), IString::kSortingOrder);
    // For a category "Folders" and a result filed under "Folders" the texts compare as 0, which
    // becomes -1 and puts the heading above its results. Against a result of another category the
    // text order decides.
    if (aCategory && bResult) {
        const std::int32_t order = static_cast<const ListViewItem&>(a).getTitle().compare(
            static_cast<const SearchResultNode&>(b).category, 0);
        return order != 0 ? order : -1; // a category comes before its own results
    }
    // Swaps the arguments and negates the answer, so that both directions agree; the binary search
    // needs that.
    if (aResult && bCategory) return -compareEntries(b, a);
    // Entries of other kinds have no common key and go by address, so that such an entry equals
    // nothing but itself.
    if (!aResult || !bResult) return &a < &b ? -1 : (&a == &b ? 0 : 1);
    const auto& x = static_cast<const SearchResultNode&>(a);
    const auto& y = static_cast<const SearchResultNode&>(b);
    // The category is compared first to keep each category's results together, which setExpanded
    // relies on when it collects a run of rows. The sort key comes next, so its leading letter
    // ranks hits within the category.
    if (std::int32_t order = x.category.compare(y.category, 0)) return order;
    if (std::int32_t order = x.sortKey.compare(y.sortKey, 0)) return order;
    const Url& u = x.getPath();
    const Url& v = y.getPath();
    if (std::int32_t order = u.getHostName().compare(v.getHostName(), IString::kIgnoreCase)) return order;
    if (std::int32_t order = u.getPath().compare(v.getPath(), IString::kSortingOrder)) return order;
    return u.getProtocol().compare(v.getProtocol(), IString::kIgnoreCase);
}

// The attached view may be the item view itself or a host whose controller is the item view; both
// are tried. Only the first view is looked at, so selection and focus work on that one even when
// more are attached.
IItemView* SearchResultList::getItemView() const {
    IUnknown* view = firstView();
    if (!view) return nullptr;
    if (auto* control = unknown_cast<ItemView>(view)) return control;
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    auto* control = host ? unknown_cast<ItemView>(host->getController()) : nullptr;
    return control;
}

// A view that exists but is not in a window does not count.
bool SearchResultList::hasResultView() {
    auto* control = unknown_cast<ItemView>(getItemView());
    IView* view = control ? control->getView() : nullptr;
    return view && view->getWindow();
}

// Returns the view with a reference that passes to the caller. Null when no view could be made or
// no item view is found in it, either directly or as its controller; a view already made is then
// released by its ObjectRef.
IView* SearchResultList::createResultView(const Rect& size) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IView> view = createView(ListView::kClassID);
    ItemView* control = unknown_cast<ItemView>(view ? static_cast<IUnknown*>(view.get()) : nullptr);
    if (!control) {
        auto host = adoptRef(view ? tz::queryInterface<IViewControllerHost>(view.get()) : nullptr);
        control = host ? unknown_cast<ItemView>(host->getController()) : nullptr;
    }
    if (!view || !control) return nullptr;
    UserControl::setupView(*view, size, 0, 3, String());
    VariantData sizing;
    sizing.type = VariantData::kInt;
    sizing.intValue = kAttachAll;
    view->setProperty(kViewSizing, sizing);
    control->setModel(this);
    VariantData options;
    options.type = VariantData::kInt;
    options.intValue = static_cast<std::int64_t>(viewOptions);
    view->setProperty(kViewStyle, options);
    setViewOptions(getViewOptions());
    return view.detach();
}

// Empties rows and categories before the new provider is set, so no row of the last search mixes
// with the new hits. collapsedCategories is left alone: a category the user collapsed starts
// collapsed in the next search too.
void SearchResultList::beginResults(ISearchDescription& description, ISearchProvider* newProvider) {
    TZ_ASSERT_MAIN_THREAD();
    removeAll();
    categories.removeAll();
    signalSimple(*this, MessageID::kChanged);
    provider.assign(newProvider);
    searchTerms = description.getSearchTerms();
    // Keeps the first word only, for the prefix test in addResults: "blue bird" has its blank at 4
    // and becomes "blue". A text that starts with a blank (place 0) or has none is kept whole.
    const std::int32_t blank = searchTerms.find(String(" "));
    if (blank > 0) searchTerms = searchTerms.subString(0, blank);
}

// Unless the search was cancelled, selects the first result, but only when nothing is selected, so
// a choice made while hits were arriving stays. The provider is released in either case, and hits
// added afterwards are neither filtered nor prepared.
void SearchResultList::endResults(bool cancelled) {
    TZ_ASSERT_MAIN_THREAD();
    if (!cancelled)
        if (IItemView* view = getItemView()) {
            ObjectRef<IItemSelection> selection = adoptRef(view->getSelection());
            if (!selection || selection->countItems() == 0) focusNextResult();
        }
    provider.reset();
}

ResultCategoryNode* SearchResultList::findCategory(const String& title) const {
    TZ_ASSERT_MAIN_THREAD();
    for (Object* item : categories)
        if (static_cast<ResultCategoryNode*>(item)->getTitle().equals(title))
            return static_cast<ResultCategoryNode*>(item);
    return nullptr;
}

// Serves category rows and result rows alike, since compareEntries orders both kinds together. The
// rows must be in order when it is called.
bool SearchResultList::insertRow(ListViewItem& entry) {
    bool duplicate = false;
    const std::int32_t place = sortedPlace(
        countItems(), [this](std::int32_t i) { return itemAt(i); }, entry, duplicate);
    if (duplicate) return false;
    insertItem(place, &entry);
    return true;
}

// Puts a node into the rows or, when its category is collapsed and categories are shown, into the
// hidden list. The node's category and sort key must be final by now, because they decide the
// place and are not looked at again once it is filed.
void SearchResultList::fileResult(SearchResultNode& node) {
    ResultCategoryNode* category = findCategory(node.category);
    if (!category) {
        auto made = makeRef<ResultCategoryNode>(node.category);
        // A category the user collapsed earlier, in this search or a former one, is made
        // collapsed.
        made->expanded = collapsedCategories.count(key(node.category)) == 0;
        made->setEnabled(true);
        category = made.get();
        // This reference is for the owning list. It keeps the category pointer valid below, after
        // made has gone out of scope.
        made->retain();
        categories.add(made.get());
        if (showCategories) insertRow(*made);
    }
    ++category->count;
    // While category rows are off there is nothing to expand, so the collapsed state is ignored
    // and the result goes straight into the rows.
    if (!showCategories || category->expanded) {
        insertRow(node);
        return;
    }
    // The hidden list keeps the order of the rows. setExpanded depends on this when it puts the
    // entries back one after another without comparing them.
    ObjectList& hidden = category->hiddenResults;
    bool duplicate = false;
    const std::int32_t place = sortedPlace(
        hidden.count(),
        [&hidden](std::int32_t i) {
            TZ_ASSERT_MAIN_THREAD();
            return hidden.at(i);
        },
        node, duplicate);
    if (duplicate) return;
    node.retain();
    if (place >= hidden.count()) {
        hidden.add(&node);
    } else {
        // ObjectList inserts in sorted order by the same comparison.
        hidden.addSorted(&node);
    }
}

// Works through one batch of hits; anything that is not a Url is passed over, as is a location the
// provider's filter rejects. The selected items are held by reference rather than by row number,
// because inserting rows shifts the numbers.
void SearchResultList::addResults(const Container& results) {
    TZ_ASSERT_MAIN_THREAD();
    IItemView* view = getItemView();
    std::vector<ObjectRef<ListViewItem>> selected;
    if (view) selected = getSelectedItems();

    ObjectRef<Iterator> items = adoptRef(results.newIterator());
    while (items && !items->done()) {
        Object* hit = items->next();
        auto* url = hit ? unknown_cast<Url>(hit->asUnknown()) : nullptr;
        if (!url) continue;
        if (provider)
            if (IUrlFilter* filter = provider->getResultFilter(*url))
                if (!filter->matches(*url)) continue;
        ObjectRef<SearchResultNode> node = adoptRef(createResultNode(*url));
        if (!node) continue;
        // Preparation comes before the category and sort key are completed below. The answer
        // arrives with a reference, which the node takes over.
        if (provider) {
            SearchResultEntry entry{node.get(), node->category, node->sortKey};
            node->resultObject = adoptRef(provider->prepareResult(entry, hit->asUnknown()));
        }
        // Puts hits whose title begins with the search term ahead of the others in their category.
        // With the term "blue" and the sort key "x", the title "blue notes" gets "ax", while "deep
        // blue", where the term is found at 5, gets "bx".
        const bool prefix = !searchTerms.isEmpty() && node->getTitle().find(searchTerms, false) == 0;
        String sortKey(prefix ? "a" : "b");
        sortKey.append(node->sortKey);
        node->sortKey = sortKey;
        // Only a hit still without a category gets a default one: folders share a single heading,
        // other locations are grouped by file type.
        if (node->category.isEmpty()) {
            if (url->getType() == IUrl::kFolder)
                node->category = foldersTitle.get();
            else
                node->category = fileTypeCategory(url->getFileType());
        }
        node->setFlags(url->isNativePath() ? 0x03 : 0);
        fileResult(*node);
    }

    // The views learn of the new rows before the selection is put back on its items.
    for (IUnknown* attached : getViews())
        if (auto items = adoptRef(tz::queryInterface<IItemView>(attached))) items->reload();
    // Rows are looked up afresh for each remembered item, and an item no longer among the rows is
    // left out.
    if (view && !selected.empty()) {
        view->selectAll(false);
        for (const auto& item : selected) {
            ItemIndex row;
            if (getIndexOfItem(row, item.get())) view->selectRow(row, true);
        }
    }
    Message added(MutableCString("itemAdded"), Variant(0));
    signal(added);
}

SearchResultNode* SearchResultList::createResultNode(const Url& url) { return new SearchResultNode(&url); }

// Moves on from the focused row if something is selected, otherwise starts at the top, and passes
// over category rows. With a category in row 0 and results in rows 1 and 2, no selection leads to
// row 1, and focus on row 1 leads to row 2. When no result follows, the selection stays as it was.
void SearchResultList::focusNextResult() {
    IItemView* view = getItemView();
    if (!view) return;
    std::int64_t start = 0;
    ItemIndex focus;
    ObjectRef<IItemSelection> selection = adoptRef(view->getSelection());
    if (view->getFocusItem(focus) && focus.kind == ItemIndex::kRow && selection &&
        selection->countItems() > 0)
        start = focus.getRow() + 1;
    for (std::int64_t row = start; row < countItems(); ++row) {
        if (itemAt(row) && itemAt(row)->canCast<ResultCategoryNode>()) continue;
        view->selectAll(false);
        view->selectItem(ItemIndex::row(row), true);
        return;
    }
}

// Moves a category's results between the rows and its hidden list, and records the state by title
// for categories made later. Does nothing when the state is already the wanted one.
void SearchResultList::setExpanded(ResultCategoryNode& category, bool expanded) {
    TZ_ASSERT_MAIN_THREAD();
    if (category.expanded == expanded) return;
    category.expanded = expanded;
    ItemIndex at;
    const bool listed = getIndexOfItem(at, &category);
    if (expanded) {
        // With the category in row 4 and three hidden results, these go to rows 5, 6 and 7. None
        // of its results is in the rows while it is collapsed, and the hidden list is sorted, so
        // the rows stay in order.
        std::int64_t row = listed ? at.getRow() + 1 : countItems();
        for (Object* item : category.hiddenResults)
            insertItem(row++, static_cast<ListViewItem*>(item));
        category.hiddenResults.removeAll();
        collapsedCategories.erase(key(category.getTitle()));
    } else {
        if (listed) {
            const std::int64_t row = at.getRow() + 1;
            // The row number does not advance, since each removal moves the next result up into
            // the same row. The run ends at the first row that is not a result of this category.
            while (row < countItems()) {
                auto* result =
                    unknown_cast<SearchResultNode>(itemAt(row) ? itemAt(row)->asUnknown() : nullptr);
                if (!result || !result->category.equals(category.getTitle())) break;
                // Retained for the hidden list before the row goes, so the node survives its
                // removal from the rows.
                result->retain();
                category.hiddenResults.add(result);
                removeItem(result);
            }
        }
        collapsedCategories.insert(key(category.getTitle()));
    }
    signalSimple(*this, MessageID::kChanged);
}

// Switching the category rows off brings the hidden results back into view but leaves each
// category's expanded flag as it is. That flag tells which categories to collapse again when the
// rows are switched on.
void SearchResultList::setShowCategories(bool state) {
    TZ_ASSERT_MAIN_THREAD();
    if (showCategories == state) return;
    showCategories = state;
    if (state) {
        for (Object* item : categories) {
            auto* category = static_cast<ResultCategoryNode*>(item);
            if (!insertRow(*category)) continue;
            if (!category->expanded) {
                // Its results leave the rows again, to their hidden list.
                category->expanded = true;
                // The flag was set to true just above because setExpanded returns early when the
                // state does not change. The category row has to be in place already, as the
                // results are collected from the row after it.
                setExpanded(*category, false);
            }
        }
    } else {
        for (Object* item : categories) {
            auto* category = static_cast<ResultCategoryNode*>(item);
            removeItem(category);
            // Each hidden result is placed by comparison, since the category row that marked its
            // position has just been removed.
            for (Object* hidden : category->hiddenResults)
                insertRow(*static_cast<ListViewItem*>(hidden));
            category->hiddenResults.removeAll();
        }
    }
    invalidateViews();
    signalSimple(*this, MessageID::kChanged);
}

SearchResultNode* SearchResultList::resultAt(ListViewModel& list, const ItemIndex& item) {
    ListViewItem* entry = list.getItemAt(item);
    return entry ? unknown_cast<SearchResultNode>(entry->asUnknown()) : nullptr;
}

// A category row answers false even though fileResult enables the node itself.
bool SearchResultList::isItemEnabled(const ItemIndex& item) {
    ListViewItem* entry = getItemAt(item);
    if (!entry || entry->canCast<ResultCategoryNode>()) return false;
    return entry->isEnabled();
}

// A result goes to the onResultFocused hook. Other rows are announced to observers with the entry
// as the message's value, which stays empty when there is no entry.
bool SearchResultList::itemFocused(const ItemIndex& item) {
    if (SearchResultNode* result = resultAt(*this, item))
        return onResultFocused(result->getPath(), result->getIcon(), result->getTitle());
    Variant value;
    if (ListViewItem* entry = getItemAt(item)) value.setObject(entry);
    Message focused(MutableCString("itemFocused"), value);
    signal(focused);
    return true;
}

// Showing the hit in its context is the fallback for a result that does not open; other rows
// answer false.
bool SearchResultList::openItem(const ItemIndex& item, std::int32_t) {
    SearchResultNode* result = resultAt(*this, item);
    if (!result) return false;
    if (result->open(0)) return true;
    return showResultInContext(item, false);
}

// On a category row an edit in whichever column toggles it between expanded and collapsed.
bool SearchResultList::editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) {
    TZ_ASSERT_MAIN_THREAD();
    if (auto* category =
            unknown_cast<ResultCategoryNode>(getItemAt(item) ? getItemAt(item)->asUnknown() : nullptr)) {
        setExpanded(*category, !category->expanded);
        return true;
    }
    return ListViewModel::editCell(item, column, info);
}

bool SearchResultList::drawCell(const ItemIndex& item, std::int32_t column, const CellDrawInfo& info) {
    TZ_ASSERT_MAIN_THREAD();
    ListViewItem* entry = getItemAt(item);
    auto* category = entry ? unknown_cast<ResultCategoryNode>(entry->asUnknown()) : nullptr;
    if (!category) return ListViewModel::drawCell(item, column, info);
    // A category titled "Folders" with a count of 3 is drawn as "Folders (3)".
    if (column == 1) {
        String title = category->getTitle();
        title.append(String(" ("));
        title.appendIntValue(category->count);
        title.append(String(")"));
        return ItemModel::drawTitle(info, title, true, 0, 1);
    }
    if (column == 0 && info.port) {
        ITheme* theme = ItemModel::getViewTheme(info.view);
        const std::int32_t side = expandSize;
        const Rect& cell = info.rect;
        // Centres the mark with whole-number division: in a cell 20 wide with a side of 9, (20 -
        // 9) / 2 gives 5, so the mark runs from left + 5 to left + 14.
        const Rect square(cell.left + (cell.width() - side) / 2, cell.top + (cell.height() - side) / 2,
                          cell.left + (cell.width() - side) / 2 + side,
                          cell.top + (cell.height() - side) / 2 + side);
        if (theme)
            theme->drawElement(*info.port, square, ITheme::kElementExpandMark, category->expanded ? 1 : 0, 0);
    }
    return true;
}

const char* SearchResultList::getItemKind(const ItemIndex& item) {
    ListViewItem* entry = getItemAt(item);
    if (entry && entry->canCast<ResultCategoryNode>()) return "category";
    return ListViewModel::getItemKind(item);
}

bool SearchResultList::appendItemMenu(IContextMenu* menu, const ItemIndex& item, IUnknown*) {
    SearchResultNode* result = resultAt(*this, item);
    if (!result || !menu) return false;
    // Asks with checkOnly set, so the entry is offered only for a hit that can be found, and
    // building the menu moves nothing.
    if (findInContext(result->getPath(), true)) {
        const MutableCString title(showInContextTitle.get(), kEncodingUTF8);
        menu->addCommandItem(title.str(), kSearchCategory, kShowInContext, nullptr);
    }
    menu->setContextName("SearchResult");
    // The hook has the first say, and the result's own menu is appended only when it answers
    // false.
    if (!appendContextMenuFor(menu, result->getPath())) {
        auto list = makeRef<ObjectList>();
        result->retain();
        list->add(result);
        result->appendContextMenu(menu, list.get());
    }
    return true;
}

// The context command is tested first because a result row passes each remaining command to
// interpretCommandFor and returns its answer. The deletion further down is therefore reached only
// when the argument is not a result row.
bool SearchResultList::interpretCommand(const CommandRequest& command, const ItemIndex& argument,
                                        IUnknown* selection) {
    if (std::strcmp(command.getCategory(), kSearchCategory) == 0 &&
        std::strcmp(command.getName(), kShowInContext) == 0)
        return showResultInContext(argument, command.checkOnly);
    if (SearchResultNode* result = resultAt(*this, argument))
        return interpretCommandFor(command, result->getPath());
    if (std::strcmp(command.getCategory(), "Edit") == 0 && std::strcmp(command.getName(), "Delete") == 0 &&
        !command.checkOnly) {
        for (const auto& item : getSelectedItems())
            if (item->isEnabled()) removeItem(item.get());
        signalSimple(*this, MessageID::kChanged);
        return true;
    }
    (void)selection;
    return false;
}

bool SearchResultList::showResultInContext(const ItemIndex& row, bool checkOnly) {
    SearchResultNode* result = resultAt(*this, row);
    if (!result) return false;
    // The path is passed by reference out of the node, so the node is held until findInContext has
    // returned.
    ObjectRef<SearchResultNode> held = retainRef(result);
    const bool shown = findInContext(result->getPath(), checkOnly);
    // "closeViewer" is sent only after the hit has really been shown, not for a mere check.
    if (shown && !checkOnly) signalSimple(*this, "closeViewer");
    return shown;
}

// Takes only the press of the arrow-down key, and only from a view named "searchTerms" or
// "editString". The list gets the keyboard focus before a result is selected; without a list view
// the event is left unhandled.
bool SearchResultList::handleViewEvent(const GUIEvent& event, IView* view) {
    if (!view || event.eventClass != kKeyEvent || event.type != KeyEvent::kDown) return false;
    const auto& key = static_cast<const KeyEvent&>(event);
    if (key.keyCode != kKeyDown) return false;
    VariantData nameData;
    if (!view->getProperty(nameData, kViewName)) return false;
    const MutableCString name(Variant::borrowing(nameData).asString(), kEncodingUTF8);
    if (!(name == MutableCString("searchTerms")) && !(name == MutableCString("editString"))) return false;
    auto* control = unknown_cast<ItemView>(getItemView());
    IView* list = control ? control->getView() : nullptr;
    if (!list) return false;
    ZorvSetFocusView(list);
    focusNextResult();
    return true;
}

void SearchResultList::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // Reads the size used for the expand mark in drawCell, passing the present size along with the
    // request. A fraction is cut off: 11.5 becomes 11. The message goes on to the list model in
    // any case.
    if (message.getID() == MutableCString("viewAttached"))
        if (IVisualStyle* style = ItemModel::getViewStyle(static_cast<IUnknown*>(subject)))
            expandSize =
                static_cast<std::int32_t>(style->getMetric("expandSize", static_cast<float>(expandSize)));
    ListViewModel::notify(subject, message);
}

// With these answers the list works without a browser: no context entry appears in the menu, the
// result's own menu is used, and openItem fails when the result itself does not open.
bool SearchResultList::findInContext(const Url&, bool) { return false; }
bool SearchResultList::appendContextMenuFor(IContextMenu*, const Url&) { return false; }
bool SearchResultList::interpretCommandFor(const CommandRequest&, const Url&) { return false; }
bool SearchResultList::onResultFocused(const Url&, IImage*, const String&) { return false; }

// ---- BrowserSearchResultList ---------------------------------------------------------------------------

BrowserNode* BrowserSearchResultList::findNode(const Url& url) const {
    // After forgetBrowser there is no browser, and the null returned here makes the three hooks
    // below answer false. The lookup is given a copy of the location, which is released on return.
    if (!browser) return nullptr;
    ObjectRef<Url> copy = makeRef<Url>(url);
    return browser->findNodeForSearchResult(static_cast<IUrl*>(copy.get()));
}

bool BrowserSearchResultList::itemFocused(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    SearchResultNode* result = resultAt(*this, item);
    // Category rows, and all rows once the browser is gone, take the general list's path.
    if (!result || !browser) return SearchResultList::itemFocused(item);
    browser->onFocusNodeChanged(result, true);
    return true;
}

bool BrowserSearchResultList::openItem(const ItemIndex& item, std::int32_t value) {
    TZ_ASSERT_MAIN_THREAD();
    SearchResultNode* result = resultAt(*this, item);
    if (!result || !browser) return SearchResultList::openItem(item, value);
    if (result->open(0)) return true;
    if (!showResultInContext(item, false)) return false;
    // The focus node is read after showResultInContext, which may have changed it. In list mode
    // that node is then opened as well.
    if (browser->isListMode())
        if (BrowserNode* focus = browser->getFocusNode()) browser->getNodeTree().openNode(focus);
    return true;
}

// Results are activated in the browser under the column's ID, not its number. Category rows still
// reach the general list, which toggles them.
bool BrowserSearchResultList::editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) {
    TZ_ASSERT_MAIN_THREAD();
    SearchResultNode* result = resultAt(*this, item);
    if (!result || !browser) return SearchResultList::editCell(item, column, info);
    return browser->activateNode(result, getColumnID(column), &info);
}

bool BrowserSearchResultList::findInContext(const Url& url, bool checkOnly) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = findNode(url);
    if (!node) return false;
    // A check ends here, before the browser's expansion, selection or focus is touched.
    if (checkOnly) return true;
    browser->expandNode(node);
    if (browser->isListMode())
        browser->selectNodeInList(node);
    else
        browser->setFocusNode(node, true);
    return true;
}

bool BrowserSearchResultList::appendContextMenuFor(IContextMenu* menu, const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = findNode(url);
    if (!node) return false;
    auto list = makeRef<ObjectList>();
    node->retain();
    list->add(node);
    // An answer of 0 counts as appended; any other lets appendItemMenu fall back to the result's
    // own menu.
    return node->appendContextMenu(menu, list.get()) == 0;
}

// The command goes to the browser's node for the location, not to the result node, with its
// checkOnly flag unchanged. False when the browser has no such node.
bool BrowserSearchResultList::interpretCommandFor(const CommandRequest& command, const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = findNode(url);
    if (!node) return false;
    auto list = makeRef<ObjectList>();
    node->retain();
    list->add(node);
    return node->interpretCommand(command, list.get());
}

} // namespace tz
