// ItemViewList: a view for each item of an item model, made by the model's owner (its view provider) from the
// list's name, side by side or stacked: a mixer's strips, a folder's slots. Forms name its model by its name.
#pragma once

#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IItemModel;
class IParameter;

/** The item view list {8F500CA1-…}. Its items are what the model hands out (getSubItems, or its rows when
    it hands out none), each shown as the view the model's view provider makes for the list's name with the
    item's object as data; an item the provider makes no view for is left out. Style bit 8 lays the views
    side by side from the left, else stacked from the top, each in its own size; the list grows to hold
    them (it never shrinks below the length it was given first). The model's "changed"
    makes them again. At most kMaxItems views.

    A model that publishes a scroll parameter (IScrollParameter) under the tag kScrollTag, as a channel
    group does, scrolls the list: the length the list was given first is what shows, the parameter's range
    runs from 0 to the views' length less that, its page is the share that shows, and its value moves the
    list back along its parent from where it was placed. The parent clips the list, so a list that scrolls
    starts at its parent's edge. The wheel over the list moves the parameter. Main thread only. */
class ItemViewList : public UserControl {
    DECLARE_CLASS(ItemViewList, UserControl)
public:
    static constexpr UID kClassID{0x8F500CA1, 0x2744, 0x4411, 0xA5, 0xA2, 0xF6, 0x0B, 0x2F, 0xA3, 0x4D, 0x00};
    static constexpr const char* kFormClass = "ItemViewList";
    static constexpr std::int32_t kMaxItems = 1024;
    static constexpr std::uint32_t kHorizontal = 8;
    /** The tag of the model's scroll parameter. */
    static constexpr std::int32_t kScrollTag = static_cast<std::int32_t>(fourCC("Scrl"));
    /** How far one wheel notch scrolls, in points. */
    static constexpr float kWheelStep = 40.0f;

    ItemViewList();
    ~ItemViewList() override;

    /** Shows the items of model (retained and connected; null shows none). */
    void setModel(IItemModel* model);
    IItemModel* getModel() const TZ_REQUIRES(theMainThread) { return model.get(); }
    /** Makes the item views again from the model. */
    void reload();
    /** The item views shown, in order (kept by the list's view). */
    const std::vector<IView*>& getItemViews() const TZ_REQUIRES(theMainThread) { return itemViews; }
    /** The model's scroll parameter the list follows (not retained), or null. */
    IParameter* getScrollParam() const TZ_REQUIRES(theMainThread) { return scroll.get(); }
    /** How far the list is scrolled, in points along it. */
    std::int32_t getScrollOffset() const TZ_REQUIRES(theMainThread);
    /** Scrolls the list by its scroll parameter (a change with update) as little as brings the item's
        view whole into the length that shows, or its start when it is longer. The item is a row, its
        place among the model's items, or an item object the model handed out. False when the list shows
        no view for the item; true when it shows, scrolled or not (a list without a scroll parameter does
        not move). */
    bool makeItemVisible(const ItemIndex& item);

    void notify(ISubject* subject, IMessage& message) override;
    /** Moves the scroll parameter by the wheel's travel, in one edit; a wheel that cannot move it goes on
        to the view's own handling. */
    bool onMouseWheel(WheelEvent& event) override;
    /** Fits the list to the length that shows when a scroll view around it changes size. */
    void onSize(const ViewEvent& event) override;

private:
    void clear() TZ_REQUIRES(theMainThread);
    void followScroll() TZ_REQUIRES(theMainThread);
    /** The scroll parameter's range from the views' length and the length that shows. */
    void updateScrollRange() TZ_REQUIRES(theMainThread);
    /** Puts the list where the scroll parameter says. */
    void placeScrolled() TZ_REQUIRES(theMainThread);
    /** The length that shows: a list in a scroll view shows as much as the scroll view, any other list
        the length its form made it. */
    std::int32_t shownExtent() const TZ_REQUIRES(theMainThread);
    /** Makes the list as long as its views, at least as long as what shows, and scrolls it within. */
    void fitLength() TZ_REQUIRES(theMainThread);
    bool isHorizontal() const;

    ObjectRef<IItemModel> model TZ_GUARDED_BY(theMainThread);
    std::vector<IView*> itemViews TZ_GUARDED_BY(theMainThread);
    // the model's item and its row behind each of itemViews
    std::vector<ItemIndex> shownItems TZ_GUARDED_BY(theMainThread);
    std::vector<std::int32_t> shownRows TZ_GUARDED_BY(theMainThread);
    // the length the list had before its first views
    std::int32_t baseExtent TZ_GUARDED_BY(theMainThread) = -1;
    std::int32_t appliedOffset TZ_GUARDED_BY(theMainThread) = 0; // the scroll the list's place holds
    std::int32_t contentExtent TZ_GUARDED_BY(theMainThread) = 0;
    bool fitting TZ_GUARDED_BY(theMainThread) = false; // fitLength's own resize does not fit again
    ParamAttachment scroll TZ_GUARDED_BY(theMainThread);
};

/** The form model hook: a list or tree view, or an item view list, made by a form takes the item model
    that the form's controller publishes under the view's name (its getObject with the item-model
    identifier); a controller that answers none, or an object that is no item model, leaves the view as it
    is. */
void bindFormModel(IView& view, IUnknown* controller);

} // namespace tz
