// DAWLyricsregionList: the container of lyric regions that the lyrics views walk; a new one is made each
// time the host sends lyrics, so a reader holding the old one keeps an unchanging set.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "music/model/events/EventRegion.h"

#include <cstdint>
#include <vector>

namespace tz {

/** Told by a region container about changes of its regions. */
class IRegionContainerListener {
public:
    virtual void regionsChanged(std::int32_t a, std::int32_t b, std::int32_t c) = 0;

protected:
    ~IRegionContainerListener() = default;
};

/** The regions, walked by the lyric-event iterator through the region-container face. */
class DAWLyricsregionList : public Implements<Object, IEventRegionContainer> {
    DECLARE_CLASS(DAWLyricsregionList, Object)
public:
    DAWLyricsregionList();
    DAWLyricsregionList(const DAWLyricsregionList&) = delete;
    DAWLyricsregionList& operator=(const DAWLyricsregionList&) = delete;

    /** Takes over the caller's reference. */
    void addRegion(EventRegion* region);
    /** Listeners are not retained; their owners remove them. */
    void addListener(IRegionContainerListener* listener);
    void removeListener(IRegionContainerListener* listener);

    bool hasItems() const { return !regions.isEmpty(); }
    bool hasRegions() const override { return hasItems(); }
    /** Over the regions in the order they were added; the caller owns it. */
    IIterator* newRegionIterator() const override;
    /** The regions, in the order they were added. */
    const Container& getRegions() const { return regions; }
    /** Tells every listener, in the order they were added. */
    void broadcast(std::int32_t a, std::int32_t b, std::int32_t c);

private:
    std::vector<IRegionContainerListener*> listeners;
    ObjectList regions;
};

} // namespace tz
