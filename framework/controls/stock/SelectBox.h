// SelectBox: a list parameter shown as its selected entry; a click opens a drawn menu of the entries in the
// window's popup layer (a tree menu when the parameter names that type), and choosing one selects it.
#pragma once

#include "framework/controls/stock/StockControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IImage;
class IParameter;
class MenuLayer;

/** The menu closes when an entry is chosen (the choice is one edit), on a press outside it, or when the
    box goes. Wheel and arrow keys on the box step through the entries.

    The menu is a menu object of the entries (the selected one checked, icons as item icons) that a
    parameter with the menu-extension face extends before it shows; a chosen item it added runs its
    command and edits nothing. Such a parameter needs no entries of its own: its menu may be built as it
    opens (the box then shows the view's title). The parameter's menu type "TreeMenu" shows it as a tree menu.
 */
class SelectBox : public StockControl {
    DECLARE_CLASS(SelectBox, StockControl)
public:
    static constexpr UID kClassID{0xDD44835F, 0xA2B9, 0x4DA4, 0x94, 0x53, 0x92, 0x5D, 0x43, 0x79, 0x97, 0xFA};
    static constexpr const char* kFormClass = "SelectBox";
    /** A longer list shows its first entries only. */
    static constexpr std::int32_t kMaxEntries = 256;
    /** The height of a menu row, in points. */
    static constexpr std::int32_t kRowHeight = 18;

    using StockControl::StockControl;
    ~SelectBox() override;

    bool accepts(IParameter& parameter) const override;
    std::int32_t countEntries() const TZ_REQUIRES(theMainThread);
    /** Opens the menu below the box (above it when only there it fits in the window); false when it cannot
       (unbound, not editable, not in a window) or the menu has no item (no entries, and the parameter's
       extension added none). */
    bool openMenu() TZ_REQUIRES(theMainThread);
    /** The open menu's view, or null. */
    IView* getMenu() const TZ_REQUIRES(theMainThread) { return menu.get(); }
    /** The open menu's layer and its menu object, or null. */
    MenuLayer* getMenuLayer() const TZ_REQUIRES(theMainThread);
    IMenu* getMenuObject() const TZ_REQUIRES(theMainThread) { return menuObject.get(); }
    /** Selects entry in one edit and closes the menu. */
    void choose(std::int32_t entry) TZ_REQUIRES(theMainThread);
    void closeMenu() TZ_REQUIRES(theMainThread);
    /** The icon of an entry: the image of its value when that is an object with one (IImageProvider),
        drawn left of the entry's text in the box and the menu; null otherwise. Not retained. */
    static IImage* entryIcon(IParameter& parameter, std::int32_t entry);

    /** The menu goes when the box leaves its window. */
    void onRemoved(IUnknown* object) override;

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);

private:
    ObjectRef<IView> menu TZ_GUARDED_BY(theMainThread);
    ObjectRef<IMenu> menuObject TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
