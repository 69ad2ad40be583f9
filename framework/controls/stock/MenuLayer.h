// MenuLayer: a menu drawn in a window's popup layer, plain (a sub-menu opens in the menu's place, with a
// row back) or as a tree menu (sub-menus unfold beneath their rows); the presenter that shows the
// platform's popup menus this way.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tz {

class MenuLayer : public UserControl {
public:
    static constexpr std::int32_t kRowHeight = 18;
    /** The rows of a menu of the "large" style (icon menus): room for icons of 32 points. */
    static constexpr std::int32_t kLargeRowHeight = 34;
    /** A separator's row: a line with a little room, not a whole row (it read as an empty entry). */
    static constexpr std::int32_t kSeparatorHeight = 8;
    static constexpr std::int32_t kWidth = 200;
    /** Indentation of each level of a tree menu, in points. */
    static constexpr std::int32_t kIndent = 14;
    /** A menu with more rows shows its first ones only. */
    static constexpr std::int32_t kMaxRows = 1000;
    /** The menu type that shows a tree. */
    static constexpr const char* kTreeMenu = "TreeMenu";

    enum Style : std::int32_t { kPlain = 0, kTree = 1 };
    /** One shown row: an item of the menu (at a depth, in a tree), or the row back to the parent menu. */
    struct Row {
        IMenuItem* item = nullptr; // not retained: the menu holds it
        std::int32_t depth = 0;
        bool back = false;
    };

    MenuLayer(IMenu* menu, Style style);
    ~MenuLayer() override;

    /** The style of a menu type: kTree for "TreeMenu", kPlain otherwise. */
    static Style styleOf(const char* type);

    Style getStyle() const { return style; }
    /** kLargeRowHeight for a menu of the "large" style, else kRowHeight. */
    std::int32_t getRowHeight() const { return rowHeight; }
    const std::vector<Row>& getRows() const { return rows; }
    /** The row under where (layer coordinates), or -1. */
    std::int32_t rowAt(const Point& where) const;
    /** Where a row lies (layer coordinates; empty for no row): separators are kSeparatorHeight high. */
    Rect rowRect(std::int32_t row) const;
    /** The height the rows take. */
    std::int32_t contentHeight() const;
    /** The width the widest row's title, indent, icon and marks take. */
    std::int32_t contentWidth() const;
    /** The menu shown now (a sub-menu opened in a plain menu), not retained. */
    IMenu* getShownMenu() const;
    /** Whether a tree menu shows the items of a sub-menu. */
    bool isUnfolded(const IMenu* subMenu) const { return unfolded.count(subMenu) > 0; }

    /** A press and release on a row: a command item is chosen (the chosen handler hears it, then the
        layer closes with 1), a sub-menu opens in place (plain) or unfolds or folds (tree), the back row
        returns to the parent; separators and disabled items do nothing. False when nothing happened. */
    bool activate(std::int32_t row);
    /** The item chosen (held until the layer goes), or null. */
    IMenuItem* getChosen() const { return chosen.get(); }
    /** Called once with the item chosen, before the layer closes. */
    void setChosenHandler(std::function<void(IMenuItem*)> handler) { chosenHandler = std::move(handler); }
    /** Called once when the layer leaves its window, however it closed. */
    void setClosedHandler(std::function<void()> handler) { closedHandler = std::move(handler); }

    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    void onRemoved(IUnknown* object) override;
    void draw(const ViewEvent& event) override;

private:
    void rebuild();
    std::int32_t heightOf(const Row& row) const;
    void addRows(IMenu& shown, std::int32_t depth);
    /** After the rows changed: the layer takes their height (kept inside its window) and redraws. */
    void relayout();

    ObjectRef<IMenu> menu;
    std::vector<ObjectRef<IMenu>> opened; // plain: the sub-menus opened, innermost last
    std::set<const IMenu*> unfolded;      // tree: the sub-menus shown unfolded
    Style style;
    std::int32_t rowHeight;
    std::vector<Row> rows;
    std::int32_t focused = -1;
    ObjectRef<IMenuItem> chosen;
    std::function<void(IMenuItem*)> chosenHandler;
    std::function<void()> closedHandler;
};

/** Shows menu as a modal menu layer of view's window with its top-left corner at where (view
    coordinates) and answers the item chosen (retained for the caller through out), or false when nothing
    was chosen or nothing could be shown. The item is not run. */
bool runMenuLayer(IMenu& menu, IView& view, const Point& where, const char* type, ObjectRef<IMenuItem>& out);

/** Makes the platform's popup menus show as menu layers (ZorvSetMenuPresenter); part of
    registerStockControls. */
void installMenuLayers();
void uninstallMenuLayers();

} // namespace tz
