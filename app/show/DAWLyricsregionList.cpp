/*
 * Keeps lyric regions for iteration and passes region changes on to registered listeners.
 */
#include "app/show/DAWLyricsregionList.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS_ABSTRACT(DAWLyricsregionList, Object, "DAWLyricsregionList");

// Owning its items makes the list release the regions when it goes.
DAWLyricsregionList::DAWLyricsregionList() { regions.setOwnsItems(true); }

void DAWLyricsregionList::addRegion(EventRegion* region) {
    // A region the list refuses is released here, since the caller has already given its reference
    // up.
    if (region && !regions.add(region)) region->release();
}

IIterator* DAWLyricsregionList::newRegionIterator() const { return regions.newIterator(); }

void DAWLyricsregionList::addListener(IRegionContainerListener* listener) {
    // Duplicates are kept: a listener added twice is told twice and needs two removals.
    if (listener) listeners.push_back(listener);
}

void DAWLyricsregionList::removeListener(IRegionContainerListener* listener) {
    const auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
}

void DAWLyricsregionList::broadcast(std::int32_t a, std::int32_t b, std::int32_t c) {
    // A listener may remove itself while told: walk a copy.
    const std::vector<IRegionContainerListener*> current = listeners;
    for (IRegionContainerListener* listener : current)
        listener->regionsChanged(a, b, c);
}

} // namespace tz
