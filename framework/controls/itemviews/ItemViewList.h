// ItemViewList: a view for each item of an item model, made by the model's owner (its view provider) from the
// list's name, side by side or stacked: a mixer's strips, a folder's slots. Forms name its model by its name.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace tz {

class IItemModel;

/** The item view list {8F500CA1-…}. Its items are what the model hands out (getSubItems, or its rows when
    it hands out none), each shown as the view the model's view provider makes for the list's name with the
    item's object as data; an item the provider makes no view for is left out. Style bit 8 lays the views
    side by side from the left, else stacked from the top, each in its own size; the list grows to hold
    them (it never shrinks below the length it was given first). The model's "changed"
    makes them again. At most kMaxItems views. Main thread only. */
class ItemViewList : public UserControl {
    DECLARE_CLASS(ItemViewList, UserControl)
public:
    static constexpr UID kClassID{0x8F500CA1, 0x2744, 0x4411, 0xA5, 0xA2, 0xF6, 0x0B, 0x2F, 0xA3, 0x4D, 0x00};
    static constexpr const char* kFormClass = "ItemViewList";
    static constexpr std::int32_t kMaxItems = 1024;
    static constexpr std::uint32_t kHorizontal = 8;

    ItemViewList();
    ~ItemViewList() override;

    /** Shows the items of model (retained and connected; null shows none). */
    void setModel(IItemModel* model);
    IItemModel* getModel() const { return model.get(); }
    /** Makes the item views again from the model. */
    void reload();
    /** The item views shown, in order (kept by the list's view). */
    const std::vector<IView*>& getItemViews() const { return itemViews; }

    void notify(ISubject* subject, IMessage& message) override;

private:
    void clear();

    ObjectRef<IItemModel> model;
    std::vector<IView*> itemViews;
    std::int32_t baseExtent = -1; // the length the list had before its first views
};

/** The form model hook: a list or tree view, or an item view list, made by a form takes the item model
    that the form's controller publishes under the view's name (its getObject with the item-model
    identifier); a controller that answers none, or an object that is no item model, leaves the view as it
    is. */
void bindFormModel(IView& view, IUnknown* controller);

} // namespace tz
