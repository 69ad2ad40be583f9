// ItemView: the drawn list and tree views over any item source. Only the rows inside the area being drawn
// are asked for and drawn; selection, focus, keys, inline editors and the views' messages to their model.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tz {

class IImage;
class ITheme;
class ITreeItem;
class IVisualStyle;

/** The image item views draw for a folder without an icon of its own: the theme's open folder image when
    open is set and the theme has one, else its closed one; null when the theme has neither. A view without
    a theme (null) draws with the current one. */
IImage* getDefaultFolderImage(const ITheme* theme, bool open);

/** The base of the list and tree views. Observers of the view (its model among them) hear "viewAttached"
    and "viewRemoved" when the view enters or leaves a window, "viewFocused" when it gains the focus,
    "selectionChanged", "sortColumnChanged" (column identifier, descending 0 or 1) and "columnRectsChanged";
    the view takes "updateColumns" (the model's columns again) and "swipeEditDone".
    An editor it opens gets the keyboard focus; when the editor's control signals "editEnded" (the user
    committed or cancelled), the view closes it. */
class ItemView : public Implements<UserControl, IItemView, IColumnReceiver, IFocusState> {
    DECLARE_CLASS(ItemView, UserControl)
public:
    /** The most rows a view shows; a model that answers more is cut there, a negative count is none. */
    static constexpr std::int32_t kMaxRows = 10'000'000;
    /** The most rows selected at once (select all and ranges stop there); the most rows a tree shows. */
    static constexpr std::size_t kMaxSelection = 1'000'000;
    static constexpr std::size_t kMaxTreeRows = 1'000'000;
    static constexpr std::int32_t kDefaultRowHeight = 18;
    /** The indentation of a tree level and the width of the expander. */
    static constexpr std::int32_t kIndent = 16;

    ItemView();
    ~ItemView() override;

    /** The face models receive as the view (no new reference). */
    IUnknown* asViewUnknown() { return static_cast<IItemView*>(this); }

    /** The column a point lies in (0 without a column list), or -1 right of the last column. */
    std::int32_t getColumnAt(std::int32_t x) const TZ_REQUIRES(theMainThread);
    /** A cell's rectangle in view coordinates. */
    Rect getCellRect(std::int32_t row, std::int32_t column) const TZ_REQUIRES(theMainThread);
    /** The height of a row as drawn (zoom applied), at least 1; a tile's height in a tile layout. */
    std::int32_t getRowPixels() const TZ_REQUIRES(theMainThread);
    /** The width of a tile as drawn (zoom applied), or 0 when the rows run across the view. */
    std::int32_t getTilePixels() const TZ_REQUIRES(theMainThread);
    /** The tiles side by side on a line (at least 1), or 0 when the rows run across the view. */
    std::int32_t tilesPerLine() const TZ_REQUIRES(theMainThread);
    /** Where a row lies in view coordinates: across the view, or its tile. */
    Rect getRowBounds(std::int32_t row) const TZ_REQUIRES(theMainThread);
    /** The press on a row (mouse or touch, as a mouse record in view coordinates). */
    void press(const MouseEvent& event) TZ_REQUIRES(theMainThread);
    /** Hands a move of the press to the handler a model runs for it (runMouseHandler); false without. */
    bool trackRunningHandler(const MouseEvent& event, std::int32_t moveFlags) TZ_REQUIRES(theMainThread);
    /** Ends the handler a model runs for the press; false without. */
    bool endRunningHandler(const MouseEvent& event, bool canceled) TZ_REQUIRES(theMainThread);

    // IItemView
    void setModel(IItemModel* model) override;
    IItemModel* getModel() const override {
        TZ_ASSERT_MAIN_THREAD();
        return model.get();
    }
    std::int32_t countRows() const override;
    IItemSelection* getSelection() override;
    bool selectRow(const ItemIndex& item, bool state) override;
    void selectAll(bool state) override;
    bool isSelected(const ItemIndex& item) const override;
    bool visitRows(const Rect& rect, IRowVisitor& visitor) override;
    bool getRowAt(ItemIndex& item, const Point& where) const override;
    bool getRowRect(Rect& rect, const ItemIndex& item) const override;
    bool getFocusItem(ItemIndex& item) const override;
    bool selectItem(const ItemIndex& item, bool select) override;
    void invalidateItem(const ItemIndex& item) override;
    bool makeItemVisible(const ItemIndex& item) override;
    bool openEditor(IView* editor, bool inlineEdit) override;
    void setCompanion(IUnknown* object) override {
        TZ_ASSERT_MAIN_THREAD();
        companion.assign(object);
    }
    bool runMouseHandler(IMouseHandler* handler, const MouseEvent& event) override;
    void closeEditor() override;
    IView* getEditor() const override {
        TZ_ASSERT_MAIN_THREAD();
        return editor.get();
    }
    void setZoomFactor(float factor) override;
    float getZoomFactor() const override {
        TZ_ASSERT_MAIN_THREAD();
        return zoom;
    }
    IColumnList* getColumns() const override {
        TZ_ASSERT_MAIN_THREAD();
        return columns.get();
    }
    void setRowHeight(std::int32_t height) override;
    std::int32_t getRowHeight() const override {
        TZ_ASSERT_MAIN_THREAD();
        return rowHeight;
    }
    std::int32_t getScrollOffset() const override {
        TZ_ASSERT_MAIN_THREAD();
        return scrollOffset;
    }
    void setScrollOffset(std::int32_t offset) override;
    void reload() override;
    bool acceptsEditorEvent(const GUIEvent& event) const override;
    IDropIndicator* createDropIndicator(std::int32_t mode, IDropTargetLocator* locator) override;

    /** The drop mark shown (IDropTargetLocator::TargetMode) and, for a row, its item. */
    std::int32_t getDropMark(ItemIndex& item) const TZ_REQUIRES(theMainThread) {
        item = dropItem;
        return dropMode;
    }
    /** Marks a row, the whole view or nothing for a drop, and redraws what changed. */
    void setDropMark(std::int32_t mode, const ItemIndex& item) TZ_REQUIRES(theMainThread);

    // IColumnReceiver
    bool wantsColumns() const override { return true; }
    void setColumns(IColumnList* list) override;

    IUnknown* getCompanion() const TZ_REQUIRES(theMainThread) { return companion.get(); }

    // IFocusState
    bool isFocused() const override;

    // IObserver
    void notify(ISubject* subject, IMessage& message) override;

    // IViewController
    /** The rows, then the drop mark. */
    void draw(const ViewEvent& event) override;
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseUp(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    bool onFocus(GUIEvent& event) override;
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    void onSize(const ViewEvent& event) override;

protected:
    /** The item shown in a row (0 .. countRows() - 1). */
    virtual ItemIndex itemAtRow(std::int32_t row) const TZ_REQUIRES(theMainThread) = 0;
    /** The row showing an item, or -1. */
    virtual std::int32_t rowOfItem(const ItemIndex& item) const TZ_REQUIRES(theMainThread) = 0;
    /** Where a row's first cell starts (a tree's indentation). */
    virtual std::int32_t indentOfRow(std::int32_t /*row*/) const TZ_REQUIRES(theMainThread) { return 0; }
    /** The view's own part of a press before selection; true when it took the press (a tree's expander). */
    virtual bool pressRow(std::int32_t /*row*/, const MouseEvent& /*event*/) TZ_REQUIRES(theMainThread) {
        return false;
    }
    /** Rebuilds the rows from the model (the tree's expanded rows). */
    virtual void rebuildRows() TZ_REQUIRES(theMainThread) {}
    /** The width of a tile before zoom when the rows are laid out as tiles, else 0. */
    virtual std::int32_t getTileWidth() const TZ_REQUIRES(theMainThread) { return 0; }
    /** Takes what the view's visual style sets, as the view enters a window. */
    virtual void readStyle(const IVisualStyle& style) TZ_REQUIRES(theMainThread);
    /** Draws a cell the model left to the view: the icon and title in the first column, the cell text in
        the others. */
    virtual void drawDefaultCell(const ItemIndex& item, std::int32_t column, const CellDrawInfo& info)
        TZ_REQUIRES(theMainThread);
    /** Draws what a row shows left of its first cell (a tree's expander), whoever draws the cell. */
    virtual void drawExpander(const ItemIndex& /*item*/, const CellDrawInfo& /*info*/)
        TZ_REQUIRES(theMainThread) {}
    /** Whether a row's icon is drawn by the view left of the first cell, whoever draws the cell. */
    virtual bool drawsIconBesideCell() const TZ_REQUIRES(theMainThread) { return false; }
    /** Whether an item shows its open form (a tree's expanded item). */
    virtual bool isItemOpen(const ItemIndex& /*item*/) const { return false; }
    /** The image a row shows: the model's icon, else for a folder the theme's folder image; null for none. */
    IImage* getRowIcon(const ItemIndex& item) const TZ_REQUIRES(theMainThread);
    /** Draws a row's icon scaled into square; false without one. */
    bool drawRowIcon(const ItemIndex& item, const Rect& square, IGraphicsPort& port) const
        TZ_REQUIRES(theMainThread);

    void signalMessage(const char* id);
    void announceSelection();
    void moveFocus(std::int32_t row, bool select) TZ_REQUIRES(theMainThread);
    std::int32_t countColumns() const TZ_REQUIRES(theMainThread);
    /** Whether a column (with firstOnly, the first) is the model's "icon" column. */
    bool hasIconColumn(bool firstOnly) const TZ_REQUIRES(theMainThread);
    bool firstColumnIsIcon() const TZ_REQUIRES(theMainThread) { return hasIconColumn(true); }
    std::int32_t viewWidth() const;
    std::int32_t viewHeight() const;
    /** The lines of rows (of tiles in a tile layout). */
    std::int64_t countLines() const TZ_REQUIRES(theMainThread);
    /** The first and last row whose line an area of the view covers; last < first for none. */
    std::pair<std::int64_t, std::int64_t> rowsIn(const Rect& area) const TZ_REQUIRES(theMainThread);
    /** The offset rounded up to a whole number of lines; 0 for an offset of 0 or less. */
    std::int64_t wholeLinesFor(std::int64_t offset) const TZ_REQUIRES(theMainThread);
    void clampScroll() TZ_REQUIRES(theMainThread);

    using Key = std::pair<std::int16_t, std::uint64_t>;
    static Key keyOf(const ItemIndex& item) { return {item.kind, item.value}; }

    ObjectRef<IItemModel> model TZ_GUARDED_BY(theMainThread);
    ObjectRef<IColumnList> columns TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> companion TZ_GUARDED_BY(theMainThread);
    ObjectRef<IView> editor TZ_GUARDED_BY(theMainThread);
    ObjectRef<ISubject> editorControl TZ_GUARDED_BY(theMainThread); // observed for "editEnded"
    std::int32_t pressedRow TZ_GUARDED_BY(theMainThread) = -1; // the row a press is being handled for, or -1
    bool leaving TZ_GUARDED_BY(theMainThread) = false;         // onRemoved is running
    ObjectRef<IMouseHandler> runningHandler TZ_GUARDED_BY(theMainThread);
    bool editorInline TZ_GUARDED_BY(theMainThread) = false;
    std::set<Key> selection TZ_GUARDED_BY(theMainThread);
    ItemIndex focus TZ_GUARDED_BY(theMainThread);
    bool hasFocus TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t anchorRow TZ_GUARDED_BY(theMainThread) = -1;
    std::int32_t rowHeight TZ_GUARDED_BY(theMainThread) = kDefaultRowHeight;
    float zoom TZ_GUARDED_BY(theMainThread) = 1.0f;
    std::int32_t scrollOffset TZ_GUARDED_BY(theMainThread) = 0;

private:
    void drawRows(const ViewEvent& event) TZ_REQUIRES(theMainThread);

    std::int32_t dropMode TZ_GUARDED_BY(theMainThread) = 0; // IDropTargetLocator::TargetMode
    ItemIndex dropItem TZ_GUARDED_BY(theMainThread);
};

/** The list view {5F53609A-…}: the rows of a flat list (references of kind 0). */
class ListView : public Implements<ItemView, IListViewOptions> {
    DECLARE_CLASS(ListView, ItemView)
public:
    static constexpr UID kClassID{0x5F53609A, 0xFBCA, 0x4CCD, 0xB0, 0xB9, 0x9A, 0x5D, 0xEE, 0xF4, 0x14, 0x60};
    static constexpr const char* kFormClass = "ListView";

    /** The tile width a tile layout uses without a "tilewidth" in the style: that of a square tile. */
    static constexpr std::int32_t kTileWidthOfRow = 0;

    std::int32_t countRows() const override;
    /** The width of the tiles before zoom (8 .. 512); 0 makes them as wide as high. */
    void setTileWidth(std::int32_t width) TZ_REQUIRES(theMainThread);

    // IListViewOptions
    /** A type of kTileView (in the low 32 bits) lays the rows out as tiles, line by line. */
    void setViewType(std::int64_t type) override;
    void setSecondSetting(std::int32_t value) override {
        TZ_ASSERT_MAIN_THREAD();
        secondSetting = value;
    }
    std::int64_t getViewType() const override {
        TZ_ASSERT_MAIN_THREAD();
        return viewType;
    }
    std::int32_t getSecondSetting() const override {
        TZ_ASSERT_MAIN_THREAD();
        return secondSetting;
    }

protected:
    ItemIndex itemAtRow(std::int32_t row) const override TZ_REQUIRES(theMainThread) {
        return ItemIndex::row(row);
    }
    std::int32_t rowOfItem(const ItemIndex& item) const override TZ_REQUIRES(theMainThread);
    std::int32_t getTileWidth() const override TZ_REQUIRES(theMainThread);
    void readStyle(const IVisualStyle& style) override TZ_REQUIRES(theMainThread);

private:
    std::int64_t viewType TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t tileWidth TZ_GUARDED_BY(theMainThread) = kTileWidthOfRow;
    std::int32_t secondSetting TZ_GUARDED_BY(theMainThread) = 0;
};

/** Takes the sub-items a tree model hands out (getSubItems). */
class IItemReceiver : public IUnknown {
public:
    static constexpr UID iid{0x7F0B6C2E, 0x5A19, 0x4D3B, 0x8E, 0x61, 0x2C, 0x94, 0x0D, 0xB7, 0x3A, 0x55};

    /** False when the receiver takes no more. */
    virtual bool addItem(const ItemIndex& item) = 0;

protected:
    ~IItemReceiver() = default;
};

/** The tree view {1FE985DF-…}: the model's root item and the sub-items of every expanded item, indented
    by depth; a press on the expander (left of the title) expands or collapses. */
class TreeView : public Implements<ItemView, ITreeView> {
    DECLARE_CLASS(TreeView, ItemView)
public:
    static constexpr UID kClassID{0x1FE985DF, 0x4858, 0x4AC6, 0xAD, 0x33, 0xDB, 0x7F, 0x3A, 0x88, 0xF0, 0x48};
    static constexpr const char* kFormClass = "TreeView";

    std::int32_t countRows() const override {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(rows.size());
    }

    // ITreeView
    bool getRootItem(ItemIndex& root) const override;
    bool expandItem(const ItemIndex& item, bool expand, std::int32_t mode) override;
    bool isItemExpanded(const ItemIndex& item) const override;
    std::int32_t getItemDepth(const ItemIndex& item) const override;
    /** A tree object that is no ITreeObject with an item source is refused: the view keeps none. */
    void setTreeObject(IUnknown* tree, IUnknown* delegate) override;

    IUnknown* getTreeObject() const TZ_REQUIRES(theMainThread) { return treeObject.get(); }
    IUnknown* getDelegate() const TZ_REQUIRES(theMainThread) { return delegate.get(); }
    /** Whether the root item has a row of its own (the default). Without one its sub-items are the top
        rows and the root item stays expanded. */
    void setRootShown(bool shown);

protected:
    ItemIndex itemAtRow(std::int32_t row) const override TZ_REQUIRES(theMainThread);
    std::int32_t rowOfItem(const ItemIndex& item) const override TZ_REQUIRES(theMainThread);
    std::int32_t indentOfRow(std::int32_t row) const override TZ_REQUIRES(theMainThread);
    bool pressRow(std::int32_t row, const MouseEvent& event) override TZ_REQUIRES(theMainThread);
    void rebuildRows() override TZ_REQUIRES(theMainThread);
    void drawExpander(const ItemIndex& item, const CellDrawInfo& info) override TZ_REQUIRES(theMainThread);
    /** Rows laid out across the view without an "icon" column show their icons before the title. */
    bool drawsIconBesideCell() const override TZ_REQUIRES(theMainThread);
    bool isItemOpen(const ItemIndex& item) const override { return isItemExpanded(item); }

private:
    struct Row {
        ItemIndex item;
        std::int32_t depth = 0;
    };
    void addRows(const ItemIndex& item, std::int32_t depth) TZ_REQUIRES(theMainThread);
    void expandBelow(const ItemIndex& top) TZ_REQUIRES(theMainThread);
    void setExpanded(const ItemIndex& item, bool expand) TZ_REQUIRES(theMainThread);
    /** What gives the rows: the tree object's item source when one is set, else the model. */
    IItemModel* structure() const TZ_REQUIRES(theMainThread) {
        return treeSource ? treeSource.get() : model.get();
    }
    /** The tree object's item behind item (no reference), or null for an item of no tree object. */
    ITreeItem* treeItemOf(const ItemIndex& item) const TZ_REQUIRES(theMainThread);

    bool rootShown TZ_GUARDED_BY(theMainThread) = true;
    ObjectRef<IUnknown> treeObject TZ_GUARDED_BY(theMainThread);
    ObjectRef<IItemModel> treeSource TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> delegate TZ_GUARDED_BY(theMainThread);

    std::vector<Row> rows TZ_GUARDED_BY(theMainThread);
    std::map<Key, std::int32_t> rowOf TZ_GUARDED_BY(theMainThread); // the row of each item shown
    std::set<Key> expanded TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
