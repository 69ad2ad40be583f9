// The records item views hand to their item source (cell drawing, cell editing, cell texts) and the faces
// of the item views, tree views, list views and the column receiver, operation by operation in order.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "platform/base/Unknown.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"

#include <cstdint>

namespace tz {

class IColumnList;
class IGraphicsPort;
class IMouseHandler;
class IView;

/** How a cell is drawn: font, colours and the image options of the view's style. */
struct CellStyle {
    Font font;
    Color textColor = kColorBlack;
    Color backColor = kColorWhite;
    Color iconColor = kColorBlack; // what one-colour icons are drawn in ("iconcolor")
    std::uint32_t imageOptions = 0;
};

/** Handed by a view for each cell it draws (valid during the call). */
struct CellDrawInfo {
    enum State : std::uint32_t { kSelected = 1 };

    IUnknown* view = nullptr;      // the item view (not retained)
    IGraphicsPort* port = nullptr; // where to draw (not retained)
    Rect rect;                     // the cell, in the view's coordinates
    CellStyle style;               //
    std::uint32_t state = 0;       // State
};

/** Handed by a view when a cell is pressed or touched (valid during the call). */
struct CellEditInfo {
    IUnknown* view = nullptr;        // the item view (not retained)
    const Rect* rect = nullptr;      // the cell
    std::uint64_t reserved = 0;      // carried along, never read by the models
    const GUIEvent* event = nullptr; // what started the edit; class 2 for a mouse or touch press
};

/** What fillItemInfo and fillCellInfo answer: a text, its kind and a second text. */
struct CellTextInfo {
    String text;
    std::int32_t kind = 0;
    String secondText;
};

/** The items a view has selected. */
class IItemSelection : public IUnknown {
public:
    static constexpr UID iid{0x6A1D3F52, 0x8E07, 0x4B1C, 0x9D, 0x33, 0x51, 0x0C, 0x2E, 0x7A, 0x44, 0x19};

    virtual std::int32_t countItems() const = 0;
    /** The selected item at index in row order; false outside. */
    virtual bool getItem(ItemIndex& item, std::int32_t index) const = 0;

protected:
    ~IItemSelection() = default;
};

/** Called for each row a rectangle covers; answering false stops the walk. */
class IRowVisitor {
public:
    virtual bool visitRow(const ItemIndex& item, const Rect& rowRect) = 0;

protected:
    ~IRowVisitor() = default;
};

/** Says where a drop over an item view goes; the view's drop indicator asks it as the pointer moves. */
class IDropTargetLocator : public IUnknown {
public:
    static constexpr UID iid{0x42A3FE26, 0x5681, 0x4219, 0x9F, 0xC7, 0x07, 0x3E, 0x2A, 0x06, 0xEF, 0xFA};

    /** What the indicator marks. */
    enum TargetMode : std::int32_t { kTargetNone = 0, kTargetItem = 1, kTargetWholeView = 4 };

    /** under: the row under the pointer, or null over no row. Answers the mode; with kTargetItem the
        row to mark is in target. */
    virtual std::int32_t locateTarget(ItemIndex& target, const ItemIndex* under) = 0;

protected:
    ~IDropTargetLocator() = default;
};

/** The mark an item view draws on the row a drop goes to, or around the whole view. */
class IDropIndicator : public IUnknown {
public:
    static constexpr UID iid{0x58D276F0, 0xED06, 0x4323, 0x8B, 0xF9, 0x23, 0x24, 0xA5, 0xC0, 0x0C, 0xB0};

    /** Marks what the locator answers for the point (view coordinates). */
    virtual void moveTo(const Point& where) = 0;
    /** Takes the mark away. */
    virtual void hide() = 0;

protected:
    ~IDropIndicator() = default;
};

/** Takes the column list an item source provides (provideColumns); its second operation. */
class IColumnReceiver : public IUnknown {
public:
    static constexpr UID iid{0x3E5C9A11, 0x7D42, 0x4F08, 0xB6, 0x2A, 0x90, 0x1F, 0x5E, 0xC3, 0x28, 0x6D};

    /** 1. Whether the receiver shows columns at all. */
    virtual bool wantsColumns() const = 0;
    /** 2. The column list to lay cells out by (retained by the receiver; null: one column). */
    virtual void setColumns(IColumnList* columns) = 0;

protected:
    ~IColumnReceiver() = default;
};

/** The face of list and tree views. Rows are named by ItemIndex: list views by row number (kind 0),
    tree views by the item objects of their model (kind 1). Main thread only. */
class IItemView : public IUnknown {
public:
    static constexpr UID iid{0x2E0176F9, 0x47D7, 0x4046, 0x9D, 0xDB, 0xD5, 0x25, 0x6C, 0x57, 0x2F, 0xCF};

    /** 1. Shows model (retained; null shows nothing). The view connects itself and disconnects from the
        former model. */
    virtual void setModel(IItemModel* model) = 0;
    /** 2. No new reference. */
    virtual IItemModel* getModel() const = 0;
    /** 3. The rows shown (a tree's expanded rows). */
    virtual std::int32_t countRows() const = 0;
    /** 4. The selection (a new reference). */
    virtual IItemSelection* getSelection() = 0;
    /** 5. Selects or deselects one row (adding to the selection). */
    virtual bool selectRow(const ItemIndex& item, bool state) = 0;
    /** 6. Selects every row, or none. */
    virtual void selectAll(bool state) = 0;
    /** 7. */
    virtual bool isSelected(const ItemIndex& item) const = 0;
    /** 8. Visits the rows rect covers (view coordinates), top first; false when the visitor stopped. */
    virtual bool visitRows(const Rect& rect, IRowVisitor& visitor) = 0;
    /** 9. The row under a point (view coordinates); false below the last row. */
    virtual bool getRowAt(ItemIndex& item, const Point& where) const = 0;
    /** 10. The rectangle of a row (view coordinates); false for a row not shown. */
    virtual bool getRowRect(Rect& rect, const ItemIndex& item) const = 0;
    /** 11. The focus row; false without one. */
    virtual bool getFocusItem(ItemIndex& item) const = 0;
    /** 12. Moves the focus to an item, selecting it alone when select is set. */
    virtual bool selectItem(const ItemIndex& item, bool select) = 0;
    /** 13. Redraws a row. */
    virtual void invalidateItem(const ItemIndex& item) = 0;
    /** 14. Scrolls so that the row is shown. */
    virtual bool makeItemVisible(const ItemIndex& item) = 0;
    /** 15. Shows an editor over the focus row (inline) or as a popup below it; the view keeps it until
        closeEditor or the editor leaves. */
    virtual bool openEditor(IView* editor, bool inlineEdit) = 0;
    /** 16. An object the model hands to the view (retained; null drops it). */
    virtual void setCompanion(IUnknown* companion) = 0;
    /** 17. Runs a mouse handler from a press as the view's own gesture. */
    virtual bool runMouseHandler(IMouseHandler* handler, const MouseEvent& event) = 0;
    /** 18. Closes the editor opened by openEditor. */
    virtual void closeEditor() = 0;
    /** 19. The open editor (no new reference), or null. */
    virtual IView* getEditor() const = 0;
    /** 20., 21. The zoom factor rows are drawn at (0.25 .. 4). */
    virtual void setZoomFactor(float factor) = 0;
    virtual float getZoomFactor() const = 0;
    /** 22. The column list cells are laid out by (no new reference), or null for one column. */
    virtual IColumnList* getColumns() const = 0;
    /** 23., 24. Row height in points before zoom (8 .. 512). */
    virtual void setRowHeight(std::int32_t height) = 0;
    virtual std::int32_t getRowHeight() const = 0;
    /** 25., 26. The scroll offset of the rows, in points (clamped to the rows). */
    virtual std::int32_t getScrollOffset() const = 0;
    virtual void setScrollOffset(std::int32_t offset) = 0;
    /** 27. Rebuilds the rows from the model (count, columns, expansion). */
    virtual void reload() = 0;
    /** 28. Whether the event may start an inline editor: a mouse or touch press on a row. */
    virtual bool acceptsEditorEvent(const GUIEvent& event) const = 0;
    /** Kinds of drop indicator. */
    enum DropIndicatorMode : std::int32_t {
        /** The locator names the row or the whole view. */
        kDropIndicatorLocated = 2,
    };
    /** 29. A new drop indicator of the mode (a new reference), or null for a mode the view has not. The
        locator is not retained: whoever holds the indicator is it or keeps it alive. */
    virtual IDropIndicator* createDropIndicator(std::int32_t mode, IDropTargetLocator* locator) = 0;

protected:
    ~IItemView() = default;
};

/** The face of tree views; it also serves as the item-view filter of the browser's views (one face). */
class ITreeView : public IUnknown {
public:
    static constexpr UID iid{0x2A2FBC77, 0xCC72, 0x4DD8, 0xBE, 0x8A, 0x27, 0x6C, 0x1F, 0x54, 0x86, 0x35};

    /** 1. The model's root item; false without one. */
    virtual bool getRootItem(ItemIndex& root) const = 0;
    /** 2. Expands or collapses an item; mode 6 does so for every item below it as well. */
    virtual bool expandItem(const ItemIndex& item, bool expand, std::int32_t mode) = 0;
    /** 3. */
    virtual bool isItemExpanded(const ItemIndex& item) const = 0;
    /** 4. The depth of a shown row (0 for the root's level), or -1. */
    virtual std::int32_t getItemDepth(const ItemIndex& item) const = 0;
    /** 5. The tree object (ITreeObject, retained; null: none) whose items give the rows, their sub-items
        and their expansion, while the model still answers titles, drawing and edits; and a delegate
        (retained, may be null) kept for the view's owner. */
    virtual void setTreeObject(IUnknown* tree, IUnknown* delegate) = 0;

protected:
    ~ITreeView() = default;
};

/** The list view's options: the view type and a second setting, passed through by the models. */
class IListViewOptions : public IUnknown {
public:
    static constexpr UID iid{0x15929FBB, 0xA083, 0x4E13, 0x8E, 0x44, 0xCC, 0x3E, 0x8F, 0x6D, 0x9B, 0xCA};

    /** View types (the low 32 bits of the option word). */
    enum ViewType : std::int32_t { kRowView = 0, kTileView = 1 };

    /** 1. The option word (kRowView: rows of cells; kTileView: tiles, line by line, the first column's
        cell the picture above the second's; other values are kept for the views that read them). */
    virtual void setViewType(std::int64_t type) = 0;
    /** 2. */
    virtual void setSecondSetting(std::int32_t value) = 0;
    virtual std::int64_t getViewType() const = 0;
    virtual std::int32_t getSecondSetting() const = 0;

protected:
    ~IListViewOptions() = default;
};

/** A view's focus state; whoever asks a view looks for the nearest enclosing object that answers it. */
class IFocusState : public IUnknown {
public:
    static constexpr UID iid{0x572E83BA, 0xED5B, 0x46B2, 0xAC, 0x65, 0xF2, 0xAC, 0x43, 0xFC, 0xA0, 0x00};

    /** 1. Whether the keyboard focus lies in the view (an editor it opened in it included). */
    virtual bool isFocused() const = 0;

protected:
    ~IFocusState() = default;
};

/** The view host face: its one operation puts the object's view into the host's view. */
class IViewHost : public IUnknown {
public:
    static constexpr UID iid{0x824D471A, 0x0E6E, 0x44AE, 0x8B, 0x93, 0x23, 0x5D, 0x65, 0xB0, 0x7F, 0x1E};

    virtual std::int32_t fillHostView(IUnknown* host) = 0;

protected:
    ~IViewHost() = default;
};

} // namespace tz
