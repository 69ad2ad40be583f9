// DAWChannelGroup: the client's mirror of one channel group of the host's mixer ("input", "channel", "sub",
// "main", "listen"): only the channels the host's count says are in use are idled and listed.
#pragma once

#include "app/mixer/CountedChildList.h"
#include "zadavu/views/ChannelGroupComponent.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz {

class DAWChannel;
class MeterDisplayModel;
struct MeterLevelBlock;

class DAWChannelGroup final : public ChannelGroupComponent {
    DECLARE_CLASS(DAWChannelGroup, ChannelGroupComponent)
public:
    explicit DAWChannelGroup(const String& name = String());
    DAWChannelGroup(const DAWChannelGroup& other);
    DAWChannelGroup& operator=(const DAWChannelGroup&) = delete;
    ~DAWChannelGroup() override;

    Object* clone() const override;
    /** Its channels and parameters are found as Component finds them, and the class is final: a peer path
        through a group keeps its answer. */
    bool hasPlainLookups() const override { return true; }

    /** Binds "count", then Component's initialize. */
    tresult initialize(IUnknown* context) override;
    /** "changed" of "count" is signalled again by the group. */
    void notify(ISubject* subject, IMessage& message) override;
    /** Idles the first visibleCount children only. */
    void onIdle() override;
    /** The first visibleCount channels; true. */
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override;

    std::int32_t visibleCount() const { return children.visibleCount(); }
    const CountedChildList& getChildList() const { return children; }

    /** The child at index when it is a channel, else null. Known until the children change: levels arrive
        for every channel many times a second, and the class check is not repeated for each. */
    DAWChannel* channelAt(std::int32_t index) const {
        const ChannelPlace* place = placeAt(index);
        return place ? place->channel : nullptr;
    }
    /** The meter model of the channel at index, or null when the child there is no channel. */
    MeterDisplayModel* meterModelAt(std::int32_t index) const {
        const ChannelPlace* place = placeAt(index);
        return place ? place->meters : nullptr;
    }
    /** The meter model of the channel at index with its level block, or a null model when the child there is
        no channel: a walk of every strip's levels reads the blocks, which lie side by side, and the models
        only when they are listened to or their levels are not mirrored. */
    struct MeterPlace {
        MeterDisplayModel* model;
        MeterLevelBlock* levels;
    };
    MeterPlace meterPlaceAt(std::int32_t index) const {
        const ChannelPlace* place = placeAt(index);
        return place ? MeterPlace{place->meters, place->levels} : MeterPlace{nullptr, nullptr};
    }
    /** visit(meterPlaceAt(i)) for the first visibleCount children in order (fewer when there are fewer
        children), until visit returns false: a walk that reads no more of the group per strip. A change of
        the children during the walk is seen before the next strip. */
    template <class Visit>
    void forEachMeterPlace(Visit&& visit) const {
        constexpr std::size_t kLevelsAhead = 4;
        std::size_t i = 0;
        for (;;) {
            if (!channelsKnown) findChannels();
            const std::size_t count =
                std::min(channels.size(), static_cast<std::size_t>(std::max(visibleCount(), 0)));
            const ChannelPlace* places = channels.data();
            for (; i < count && channelsKnown; ++i) {
                // The blocks lie in order but a strip takes less time than fetching one: ask ahead.
                if (i + kLevelsAhead < count)
                    if (const auto* ahead = reinterpret_cast<const char*>(places[i + kLevelsAhead].levels)) {
                        __builtin_prefetch(ahead, 1);
                        __builtin_prefetch(ahead + 64, 1);
                    }
                reach(places[i]);
                if (!visit(MeterPlace{places[i].meters, places[i].levels})) return;
            }
            if (i >= count) return;
        }
    }

    // Every change of the children forgets the channels found.
    bool addChild(ObjectNode* child) override;
    bool insertChild(std::int32_t index, ObjectNode* child) override;
    bool addChildSorted(ObjectNode* child) override;
    bool removeChild(ObjectNode* child) override;
    void removeAll() override;

    static DAWChannelGroup* castFrom(IUnknown* object);

private:
    CountedChildList children;
    struct ChannelPlace {
        DAWChannel* channel;       // the child as a channel, or null
        MeterDisplayModel* meters; // its meter model (the channel's for its whole life), or null
        MeterLevelBlock* levels;   // the model's level block, or null
        const Component* node;     // the channel as a component, or null
    };
    mutable std::vector<ChannelPlace> channels; // per child
    mutable bool channelsKnown = false;

    const ChannelPlace* placeAt(std::int32_t index) const {
        if (!channelsKnown) findChannels();
        if (index < 0 || static_cast<std::size_t>(index) >= channels.size()) return nullptr;
        const ChannelPlace& place = channels[static_cast<std::size_t>(index)];
        reach(place);
        return &place;
    }
    /** A channel's meters mirror its parameters: a channel reached by place is built first. */
    static void reach(const ChannelPlace& place) {
        if (place.node && place.node->hasDeferredContents()) place.node->buildContents();
    }
    void findChannels() const;
};

} // namespace tz
