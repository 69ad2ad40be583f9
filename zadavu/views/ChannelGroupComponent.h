// ChannelGroupComponent: a mirrored group of channels. Its children are the channels, in order; it offers
// them to item views as an item model, makes a view for each item, scrolls the view named after the group
// to a channel, and owns the scroll parameter "channelScroll".
#pragma once

#include "foundation/objects/kernel/ComponentSupport.h"
#include "platform/base/Result.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>
#include <vector>

namespace tz {

class ChannelComponent;
class IParameter;

/** Main thread only. Views connect and disconnect through the item model; the group does not keep them
    alive, so a view disconnects before it goes. */
class ChannelGroupComponent : public Implements<ZadavuComponent, IItemModel> {
    DECLARE_CLASS(ChannelGroupComponent, ZadavuComponent)
public:
    static constexpr std::int32_t kScrollTag = static_cast<std::int32_t>(fourCC("Scrl"));
    static constexpr const char* kScrollParam = "channelScroll";

    /** Makes "channelScroll" (a ScrollParam, tag 'Scrl'); no views. */
    explicit ChannelGroupComponent(const String& name = String());
    /** The ZadavuComponent copy, with no views. */
    ChannelGroupComponent(const ChannelGroupComponent& other);
    ChannelGroupComponent& operator=(const ChannelGroupComponent&) = delete;
    ~ChannelGroupComponent() override;

    Object* clone() const override;
    /** "numChannels" (the number of children); then the base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** The view of an item: data holds a ChannelComponent, which makes its view "Channel", or for a name
        with a "." the text after the first "." less its last four characters ("channel.overviewItem"
        asks for "overview"). Null for anything else. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    // IItemModel
    void connectView(IUnknown* view) override;
    void disconnectView(IUnknown* view) override;
    /** The number of children: a list view shows one row per channel. */
    std::int32_t getItemCount() override;
    /** Hands each child, in child order, to the receiver as an object item; true. */
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override;

    /** Scrolls the first connected view whose name equals the group's to the row of the channel at index;
        false when there is no such view. The name is the native view's, also for a connected control. */
    bool makeChannelVisible(std::int32_t index);

    IParameter* getScrollParam() const { return scrollParam; }
    /** The connected views (not retained), in connection order. */
    const std::vector<IUnknown*>& getViews() const TZ_REQUIRES(theMainThread) { return views; }

    /** The ChannelGroupComponent behind any interface of an object, or null. */
    static ChannelGroupComponent* castFrom(IUnknown* object);
    static Object* makeDefault();

private:
    std::vector<IUnknown*> views TZ_GUARDED_BY(theMainThread);
    IParameter* scrollParam = nullptr;
};

} // namespace tz
