// DAWLyricsregionList: the container of lyric regions that the lyrics views walk; a new one is made each
// time the host sends lyrics, so a reader holding the old one keeps an unchanging set.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"

#include <cstdint>
#include <vector>

namespace tz {

class EventRegion;

/** Told by a region container about changes of its regions. */
class IRegionContainerListener {
public:
    virtual void regionsChanged(std::int32_t a, std::int32_t b, std::int32_t c) = 0;

protected:
    ~IRegionContainerListener() = default;
};

/** A container of event regions, walked by the lyric-event iterator. */
class IEventRegionContainer : public IUnknown {
public:
    static constexpr UID iid{0xC3E1F0A2, 0x5B7D, 0x4E19, 0x9A, 0x3C, 0x61, 0x2D, 0x8B, 0x47, 0xE0, 0x15};
    virtual bool hasItems() const = 0;
    /** The regions, in the order they were added (the lyric iterator's input). */
    virtual const Container& getRegions() const = 0;
    virtual void broadcast(std::int32_t a, std::int32_t b, std::int32_t c) = 0;

protected:
    ~IEventRegionContainer() = default;
};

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

    bool hasItems() const override { return !regions.isEmpty(); }
    const Container& getRegions() const override { return regions; }
    void broadcast(std::int32_t a, std::int32_t b, std::int32_t c) override;

private:
    std::vector<IRegionContainerListener*> listeners;
    ObjectList regions;
};

} // namespace tz
