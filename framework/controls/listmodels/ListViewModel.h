// List models: ListViewModelBase answers the item source for any flat list of ListViewItem objects;
// ListViewModel is the scriptable "Host" list with its items, sorters and signals.
#pragma once

#include "framework/controls/listmodels/ItemModel.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "framework/controls/listmodels/ListViewSorter.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/ColumnList.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tz {

class ListViewModelBase : public ItemModel {
    DECLARE_CLASS(ListViewModelBase, ItemModel)
public:
    /** What a column shows, by its identifier: "icon", "title", "check", "edit", any other text a detail
        under that key, the empty text nothing. */
    enum ColumnKind : std::int32_t {
        kIconColumn = 0,
        kTitleColumn = 1,
        kCheckColumn = 2,
        kEditColumn = 3,
        kDetailColumn = 4,
        kNoColumn = 5,
    };

    /** A column's own data in the column list: its alignment, 1 (left) or 2 (right). */
    class ColumnInfo : public Object {
        DECLARE_CLASS(ColumnInfo, Object)
    public:
        static constexpr std::int32_t kLeft = 1;
        static constexpr std::int32_t kRight = 2;
        std::int32_t alignment = kLeft;
        Object* clone() const override { return new ColumnInfo(*this); }
    };

    ListViewModelBase() = default;
    /** Shares the column list. */
    ListViewModelBase(const ListViewModelBase& other);

    /** The column list; with create, an empty one is made when there is none. */
    IColumnList* getColumns(bool create);
    /** Without a column list column 0 is the title and every other a detail. */
    ColumnKind getColumnKind(std::int32_t column) const;
    /** The column's identifier ("" outside or without a column list). */
    const char* getColumnID(std::int32_t column) const;
    /** The column's data; with create, a new one (left) is made and kept in the column when missing. */
    ColumnInfo* getColumnInfo(std::int32_t column, bool create);
    /** Hands the column list to a receiver; false without one. */
    bool provideColumns(IUnknown* receiver) override;

    /** Whether title cells show the title in bold over the item's "subtitle" detail. */
    bool hasTwoLineTitles() const { return twoLineTitles; }
    void setTwoLineTitles(bool state) { twoLineTitles = state; }

    /** The option word, handed to every connected view with the list view options face. */
    std::int64_t getViewOptions() const { return viewOptions; }
    void setViewOptions(std::int64_t options);

    /** An object handed to every item view that attaches or leaves its window (retained; null: none). */
    IUnknown* getViewCompanion() const { return viewCompanion.get(); }
    void setViewCompanion(IUnknown* companion) { viewCompanion = ObjectRef<IUnknown>(companion); }

    /** Whether the selected item is remembered when a view leaves its window and selected again, at its
        row then, in the next view that attaches. */
    bool isKeepingSelection() const { return keepSelection; }
    void setKeepSelection(bool state) { keepSelection = state; }
    /** The item remembered for the next view (no new reference), or null. */
    ListViewItem* getKeptItem() const { return keptItem.get(); }

    /** What a connected view reports: "selectionChanged" is passed on to the model's observers,
        "columnRectsChanged" reaches its hook, "viewAttached" and "viewRemoved" reorder the views, reach
        their hook, hand the view its companion and keep the selection. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Draws the cell by its column's kind; false when the reference names no item. */
    bool drawCell(const ItemIndex& index, std::int32_t column, const CellDrawInfo& info) override;
    /** A press in a cell, by its column's kind: a check toggles, an edit mark starts a swipe (a key
        inverts it), any other signals "editItemCell". True when the list took the press itself. */
    bool editCell(const ItemIndex& index, std::int32_t column, const CellEditInfo& info) override;
    /** A press in a check cell; false here. */
    virtual bool toggleCheck(const ItemIndex& index, const CellEditInfo& info);
    /** Sets an item's checked flag and has every connected view redraw its row. */
    void setItemChecked(const ItemIndex& index, ListViewItem& item, bool state);
    /** Every connected item view redraws the row. */
    void invalidateItem(const ItemIndex& index);

    /** The item's row as a row reference; false when it is not in the list. */
    virtual bool getIndexOfItem(ItemIndex& index, const ListViewItem* item) const;
    /** The item a row reference names (no new reference); null for other kinds and rows out of range. */
    virtual ListViewItem* getItemAt(const ItemIndex& index) const;
    /** Calls visitor for each item, reading the count again after each call; false once it answers false. */
    bool visitItems(const std::function<bool(ListViewItem&)>& visitor);
    /** The item at the focus of the most important view (no new reference), or null. */
    ListViewItem* getFocusItem();
    /** The items the most important view has selected, in its order (each retained by the result). */
    std::vector<ObjectRef<ListViewItem>> getSelectedItems();
    /** Removes the enabled items among the selected ones; false when the list takes no removal. */
    virtual bool removeSelectedItems(const ItemIndex& argument, IUnknown* selection);
    virtual std::int32_t countItems() const { return 0; }

    /** What the item's own fillInfo answers for the column; false without item. */
    bool fillItemInfo(CellTextInfo& info, const ItemIndex& item, std::int32_t column) override;
    bool getItemTitle(String& title, const ItemIndex& item) override;
    IImage* getItemIcon(const ItemIndex& item) override;
    IImage* getItemSecondImage(const ItemIndex& item) override;
    bool isItemEnabled(const ItemIndex& item) override;
    const char* getItemKind(const ItemIndex& item) override;
    IUnknown* getItemObject(const ItemIndex& index) override;

    /** How a swipe across edit marks finds its rows: every row the rectangle from the press to the pointer
        covers, or only each row the pointer passes over. */
    enum SwipeMarkMode : std::int32_t { kSwipeRectangle = 0, kSwipeRows = 1 };

protected:
    /** A list model keeps its views' order when one takes the focus. */
    bool followsFocus() const override { return false; }
    /** Hooks for subclasses, told what a view reported: its selection changed (before the model passes
        "selectionChanged" on), it attached (true) or left (false) after the views' order followed, its
        column rectangles changed. Nothing here. */
    virtual void onSelectionChanged() {}
    virtual void onViewAttachment(bool attached) { (void)attached; }
    virtual void onColumnRectsChanged() {}
    /** The swipe-mark mode of the edit-mark column; lists use the rectangle. */
    virtual std::int32_t getSwipeMarkMode() const { return kSwipeRectangle; }

private:
    /** Remembers or restores the kept item after a view's attachment changed. */
    void keepSelectionOn(IUnknown* view, bool attached);

    bool twoLineTitles = false;
    bool keepSelection = false;
    ObjectRef<IUnknown> viewCompanion; // shared by clones
    ObjectRef<IColumnList> columns;    // made on need, shared by clones
    std::int64_t viewOptions = 0;
    ObjectRef<ListViewItem> keptItem; // shared by clones
};

class ListViewModel : public ListViewModelBase {
    DECLARE_CLASS(ListViewModel, ListViewModelBase)
public:
    static constexpr UID kClassID{0xE647E233, 0xE915, 0x4A6A, 0x88, 0xD1, 0xC1, 0x1C, 0x8A, 0x2A, 0x02, 0xE7};

    ListViewModel() = default;
    /** Clones the items and sorters; the active sorter stays the source's object. */
    ListViewModel(const ListViewModel& other);
    ~ListViewModel() override;

    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    /** Appends item (retained); null: nothing. */
    void addItem(ListViewItem* item);
    /** Inserts item at row, or appends it when row is outside 0 .. count. */
    void insertItem(std::int64_t row, ListViewItem* item);
    /** Removes item (released); false when it is not in the list. */
    bool removeItem(ListViewItem* item);
    void removeAll();
    ListViewItem* itemAt(std::int64_t row) const;

    bool isItemsRemovable() const { return itemsRemovable; }
    void setItemsRemovable(bool state) { itemsRemovable = state; }

    /** Appends a sorter (retained); it is not made active. */
    void addSorter(ListViewSorter* newSorter);
    ListViewSorter* getSorter() const { return sorter.get(); }
    /** Makes newSorter active and sorts (null: by the items' own order), then signals "changed" and
        "sortColumnChanged". */
    void setSorter(ListViewSorter* newSorter);
    /** Activates the first sorter with this exact identifier in that direction; silent when nothing
        would change or none matches. */
    void setSortColumn(const char* identifier, bool descending);

    /** Whether a press in a check cell toggles that item alone (no modifier keys, no swipe). */
    bool isPlainCheckToggle() const { return plainCheckToggle; }
    void setPlainCheckToggle(bool state) { plainCheckToggle = state; }

    /** Modifier bits of a press in a check cell: every row to the clicked row's new state, or the
        clicked row alone (all others cleared) and selected. */
    static constexpr std::uint32_t kCheckAllKeys = 0x20;
    static constexpr std::uint32_t kCheckOneKeys = 0x10;
    /** A disabled item never changes. A mouse press by its keys checks all, one exclusively, or starts a
        swipe across check boxes; a key press or plainCheckToggle inverts the item alone. */
    bool toggleCheck(const ItemIndex& index, const CellEditInfo& info) override;

    /** Signals "itemChecked" with the item, then "itemModified" with its row when it is listed. */
    void signalItemChecked(ListViewItem* item);

    bool getIndexOfItem(ItemIndex& index, const ListViewItem* item) const override;
    ListViewItem* getItemAt(const ItemIndex& index) const override;
    /** The selected items are found first and only then removed, so any selection removes its own rows. */
    bool removeSelectedItems(const ItemIndex& argument, IUnknown* selection) override;

    std::int32_t getItemCount() override { return countItems(); }
    bool itemFocused(const ItemIndex& item) override;
    bool openItem(const ItemIndex& item, std::int32_t value) override;
    bool canRemoveItem(const ItemIndex& item) override;
    bool removeItem(const ItemIndex& item) override;
    bool getSortColumn(const char*& columnID, bool& descending) override;
    /** The item's own description (fillInfo), else its title; a text detail under the column's identifier
        as the second text; kind 5. */
    bool fillCellInfo(CellTextInfo& info, const ItemIndex& item, std::int32_t column) override;
    /** The size of a cell's content in font: the title of a title column, else the item's detail under
        the column's identifier; false without item or measurable content. */
    bool measureCellContent(Point& size, const ItemIndex& item, std::int32_t column,
                            const Font& font) override;
    /** "Edit" "Delete" removes the selected items; everything else, and every check, is not taken. */
    bool interpretCommand(const CommandRequest& command, const ItemIndex& argument,
                          IUnknown* selection) override;

    Object* clone() const override { return new ListViewModel(*this); }
    /** "sortColumnChanged" from a connected view sorts; everything else as every list. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Sets the alignment of the column with that exact identifier: right when the text contains "right",
        else left. A list without columns gets an empty column list; an unknown identifier changes nothing. */
    void setColumnAlignment(const char* identifier, const char* alignment);

    /** "itemCount", "columns" (made when missing) and "itemView"; nothing is writable. */
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    void signalNamed(const char* id);
    void sortItems();
    std::vector<ListViewItem*>::const_iterator find(const ListViewItem* item) const;

    bool itemsRemovable = false;
    bool plainCheckToggle = false;
    std::vector<ListViewItem*> items; // each holds one reference
    std::vector<ObjectRef<ListViewSorter>> sorters;
    ObjectRef<ListViewSorter> sorter;
    std::int32_t word1 = 1; // kept for subclasses
    std::int32_t word2 = 0;
};

/** Registers ListViewModel with the class library (namespace "Host", its class identifier, methods and
    properties) and ItemModel::BoxedEditInfo by name. Once, main thread; later calls change nothing. The
    kernel's init hook "ListViewModel" (priority 100) runs it at start-up; answers true. */
bool registerListModelClasses();

} // namespace tz
