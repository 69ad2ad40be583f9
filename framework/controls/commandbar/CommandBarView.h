// CommandBarView: shows a command bar model as a strip of pages (its groups) with their buttons side by side,
// the editor's "+" and "Add Page" placeholders in edit mode, and runs a pressed button's command through
// the command handler it is given.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Font.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tz {

class CommandBarItem;
class CommandBarModel;
class IMenu;

/** Adds entries to the context menu of a bar item; the bar asks its command handler for this face. The
    answer is kNotImplemented when the other contributors should still be asked, whether or not entries
    were added. */
class ICommandBarMenuSource : public IUnknown {
public:
    static constexpr UID iid{0x2D7A4E90, 0x1B6C, 0x4F3E, 0x8A, 0x52, 0x7C, 0x09, 0xE1, 0x36, 0xB4, 0x5F};

    virtual tresult extendItemMenu(IMenu* menu, CommandBarItem* item) = 0;

protected:
    ~ICommandBarMenuSource() = default;
};

/** Its children are the pages in order (so a pages component finds them as its strip's children); each
    page's children are its item views. Rebuilt when the model publishes "changed". Main thread only. */
class CommandBarView : public UserControl {
    DECLARE_CLASS(CommandBarView, UserControl)
public:
    /** Our class identifier, under which the plug-in manager makes the view. */
    static constexpr UID kClassID{0x5A0C93E4, 0x2B7F, 0x4E18, 0x8D, 0x61, 0xF4, 0x0B, 0x27, 0x9C, 0x3E, 0xA2};
    /** The class name forms make it by. */
    static constexpr const char* kFormClass = "CommandBarView";
    static constexpr std::int32_t kColumns = 6;
    static constexpr std::int32_t kRows = 4;
    static constexpr std::int32_t kButtonWidth = 112;
    /** The button height at scale 1; "scaleY" scales it. */
    static constexpr std::int32_t kButtonHeight = 96;
    static constexpr std::int32_t kGap = 6;
    /** The theme style of the buttons, and its metric that says how a title too long for its button is
        shortened (IGraphicsHelper::ShortenMode; "…" at the end when the theme says nothing). */
    static constexpr const char* kItemStyle = "CommandBar.Item";
    static constexpr const char* kShortenModeKey = "textshorten";

    CommandBarView();
    ~CommandBarView() override;

    /** Shows model (retained; null shows nothing) and follows its changes. */
    void setModel(CommandBarModel* model);
    CommandBarModel* getModel() const {
        TZ_ASSERT_MAIN_THREAD();
        return model.get();
    }
    /** The handler pressed buttons go to (retained: the view may outlive the handler's owner, whose
        handler then declines). */
    void setCommandHandler(ICommandHandler* handler) {
        TZ_ASSERT_MAIN_THREAD();
        commandHandler.assign(handler);
    }
    ICommandHandler* getCommandHandler() const TZ_REQUIRES(theMainThread) { return commandHandler.get(); }
    void setEditMode(bool state);
    bool isEditMode() const TZ_REQUIRES(theMainThread) { return editMode; }
    /** The vertical scale of the buttons. */
    void setScaleY(float value);
    float getScaleY() const TZ_REQUIRES(theMainThread) { return scaleY; }

    /** The width of one page. */
    static std::int32_t pageWidth();
    /** The height of a page with rows rows at the view's scale, or at scale. */
    std::int32_t pageHeight(std::int32_t rows) const {
        TZ_ASSERT_MAIN_THREAD();
        return pageHeight(rows, scaleY);
    }
    static std::int32_t pageHeight(std::int32_t rows, float scale);
    /** The shortening mode of the view's theme (see kShortenModeKey). */
    std::int32_t getShortenMode() const;
    /** title made to fit width in font as the theme's shortening mode says. */
    std::string shortenTitle(const std::string& title, const Font& font, float width) const;
    /** Makes the page and item views again from the model. */
    void rebuild();
    /** Runs the item's command ("commandCategory", "commandName") through the handler with the item as
        invoker; false without a handler or for an item that is no button. */
    bool pressItem(CommandBarItem* item) TZ_REQUIRES(theMainThread);

    // ---- editing (edit mode only) ----

    /** Drops a dragged item on target: a button lands before a button, or last (before the "+") in a
        page; a page lands before a page or before "Add Page". The move goes into the model; false when
        nothing moved (not in edit mode, a placeholder dragged, or no place for it). */
    bool dropItem(CommandBarItem* dragged, CommandBarItem* target);
    /** The item whose view lies under a point of the bar (a button before its page), or null. */
    CommandBarItem* itemAt(const Point& where) const TZ_REQUIRES(theMainThread);
    /** Starts editing the title of a button or page in place; false elsewhere or outside edit mode. */
    bool beginTitleEdit(CommandBarItem* item) TZ_REQUIRES(theMainThread);
    /** A key while a title is edited: characters and Backspace change the text, Return writes it to the
        model, Escape drops it. False when no title is edited. */
    bool editKey(const KeyEvent& key) TZ_REQUIRES(theMainThread);
    CommandBarItem* getTitleEditItem() const TZ_REQUIRES(theMainThread) { return titleItem.get(); }
    const std::string& getTitleEditText() const TZ_REQUIRES(theMainThread) { return titleText; }
    /** The context menu of an item: entries from the command handler's menu source, shown when there are
        any. False when nothing was chosen. */
    bool showItemMenu(CommandBarItem* item, const Point& where) TZ_REQUIRES(theMainThread);

    /** Moves the pages sideways in the scroll view around the bar so that the bar's left edge lies at
        left, held to the ends; false when nothing moved (no scroll view, or already there). */
    bool scrollPagesTo(std::int32_t left);
    /** A point of view (the bar or a view inside it) in the coordinates of the bar's parent, which stay
        put while the pages scroll. */
    Point toScroller(const IView* view, Point where) const;
    /** Outside edit mode a press anywhere on the bar follows the pointer: a drag scrolls the pages, a
        press that stays put runs its button on the release. */
    UserControl::MouseHandler* makePressHandler(UserControl& control, CommandBarItem* item);

    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    /** Every wheel, vertical, with Shift or sideways, scrolls the pages sideways: a bar of pages has
        nothing to scroll up and down. */
    bool onMouseWheel(WheelEvent& event) override;

    /** The bar view behind a native view (its controller), or null. */
    static CommandBarView* fromView(IView* view);

    /** "changed" of the model. */
    void notify(ISubject* subject, IMessage& message) override;
    void draw(const ViewEvent& event) override;
    void onAttached(IUnknown* object) override;

private:
    ObjectRef<CommandBarModel> model TZ_GUARDED_BY(theMainThread);
    ObjectRef<ICommandHandler> commandHandler TZ_GUARDED_BY(theMainThread);
    /** The item views of the last rebuild with the item each shows (the bar's own views). */
    std::vector<std::pair<IView*, CommandBarItem*>> itemViews TZ_GUARDED_BY(theMainThread);
    ObjectRef<CommandBarItem> titleItem TZ_GUARDED_BY(theMainThread);
    std::string titleText TZ_GUARDED_BY(theMainThread);
    bool editMode TZ_GUARDED_BY(theMainThread) = false;
    float scaleY TZ_GUARDED_BY(theMainThread) = 1.0f;

    void removePages();
    /** Takes the size of its pages, or of the area its parent gives it when that is larger. */
    void fillParent();
};

} // namespace tz
