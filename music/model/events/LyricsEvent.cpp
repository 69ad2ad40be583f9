/*
 * Stores sung syllables, turns them into display text, and walks them across several regions in
 * time order. An event loads and saves its text, counts and line-break flags through keyed
 * attributes, and a list creates such events when its contents are read. The iterator collects and
 * sorts its regions once, in its constructor; each next() call then follows the current list and
 * moves to the next region when that list runs out. The cursor, current event and current region
 * are shared by next() and lyricsOf(), so one iterator serves a single forward walk.
 */
#include "music/model/events/LyricsEvent.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "music/model/events/EventRegion.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tz {

// ---- LyricsEvent -----------------------------------------------------------------------------------------

DEFINE_CLASS(LyricsEvent, NoteGroupEvent, "LyricsEvent");

// The list leaves out iid, so its default of -1 applies to the copy. clone() relies on this
// constructor, so a member added to the class but not here would be missing from clones.
LyricsEvent::LyricsEvent(const LyricsEvent& other)
    : NoteGroupEvent(other), text(other.text), melismaCount(other.melismaCount), verse(other.verse) {}

tresult LyricsEvent::queryInterface(const UID& iid, void** out) {
    if (out && iid == ILyricText::iid) {
        // The reference is added before the pointer is handed out, so the caller owns one and has
        // to release it.
        retain();
        *out = static_cast<ILyricText*>(this);
        return kResultOk;
    }
    return NoteGroupEvent::queryInterface(iid, out);
}

Object* LyricsEvent::clone() const { return new LyricsEvent(*this); }

void LyricsEvent::getDisplayText(String& out) const {
    out = text;
    // The hyphen takes precedence: "glo" with a melisma count of 3 shows as "glo-" while the word
    // continues, and as "glo___" once the flag is off.
    if (isFlagSet(kWordContinues)) {
        out.append(String("-"));
        return;
    }
    // One append: a host may send a count in the millions, and a mark at a time made a string each.
    if (melismaCount > 0) {
        const std::u16string marks(static_cast<std::size_t>(melismaCount), u'_');
        out.appendCharacters(marks.data(), melismaCount);
    }
}

bool LyricsEvent::load(const Storage& storage) {
    if (!NoteGroupEvent::load(storage)) return false;
    iid = eventkeys::integerOr(storage, "iid", -1);
    Variant stored;
    // Emptied first, so a missing key gives an empty text instead of keeping the one from before
    // the load.
    text = String();
    if (storage.getAttributes().getAttribute(stored, "text")) stored.toString(text);
    // A stored count is bounded: a huge one would make the display text gigabytes long.
    melismaCount = std::min(eventkeys::integerOr(storage, "melismaCount", 0), kMaxMelismaCount);
    verse = eventkeys::integerOr(storage, "verse", 0);
    setFlag(kWordContinues, eventkeys::flagKey(storage, "wordContinues"));
    setFlag(kNewLine, eventkeys::flagKey(storage, "newLine"));
    setFlag(kNewParagraph, eventkeys::flagKey(storage, "newParagraph"));
    return true;
}

bool LyricsEvent::saveOutput(const OutputStorage& storage) const {
    if (!NoteGroupEvent::saveOutput(storage)) return false;
    IAttributeHandler& out = storage.getReceiver();
    // Values equal to what load() assumes for a missing key are left out: -1 for the id, 0 for the
    // counts. The text is written even when empty.
    if (iid != -1) out.setValueByName("iid", Variant(iid));
    out.setValueByName("text", Variant(text));
    if (melismaCount > 0) out.setValueByName("melismaCount", Variant(melismaCount));
    if (verse > 0) out.setValueByName("verse", Variant(verse));
    if (isFlagSet(kWordContinues)) out.setValueByName("wordContinues", Variant(1));
    if (isFlagSet(kNewLine)) out.setValueByName("newLine", Variant(1));
    if (isFlagSet(kNewParagraph)) out.setValueByName("newParagraph", Variant(1));
    return true;
}

bool LyricsEvent::getProperty(Variant& value, const char* name) const {
    if (std::strcmp(name, "text") == 0) {
        value = Variant(text);
        value.share();
    } else if (std::strcmp(name, "melismaCount") == 0) {
        value = Variant(melismaCount);
    } else if (std::strcmp(name, "wordContinues") == 0) {
        value = Variant(isFlagSet(kWordContinues));
    } else if (std::strcmp(name, "newLine") == 0) {
        value = Variant(isFlagSet(kNewLine));
    } else if (std::strcmp(name, "newParagraph") == 0) {
        value = Variant(isFlagSet(kNewParagraph));
    } else {
        return NoteGroupEvent::getProperty(value, name);
    }
    return true;
}

// ---- LyricsEventList -------------------------------------------------------------------------------------

DEFINE_CLASS(LyricsEventList, TimeEventWithIDList, "LyricsEventList");

Object* LyricsEventList::clone() const { return new LyricsEventList(*this); }

// The entry's attributes are not consulted: whatever they say, a new entry of this list is a
// LyricsEvent.
TimeEvent* LyricsEventList::createEvent(const Attributes&) const { return new LyricsEvent; }

void LyricsEventList::signal(IMessage& message) {
    if (std::strcmp(message.getID().str(), "changed") == 0) ++changeCount;
    TimeEventWithIDList::signal(message);
}

// ---- LyricsEventIterator ---------------------------------------------------------------------------------

namespace {

// Gives an owning pointer or null. queryInterface adds the reference and adoptRef takes it over
// without adding a second one.
ObjectRef<IEventRegion> regionFace(Object& object) {
    void* face = nullptr;
    if (object.queryInterface(IEventRegion::iid, &face) != kResultOk || !face) return nullptr;
    return adoptRef(static_cast<IEventRegion*>(face));
}

} // namespace

LyricsEventIterator::LyricsEventIterator(const Container& container, const MediaTimeRange& range)
    : range(range) {
    if (const ObjectRef<Iterator> items = adoptRef(container.newIterator())) takeRegions(*items);
}

LyricsEventIterator::LyricsEventIterator(IUnknown* source, const MediaTimeRange& range) : range(range) {
    // A plain container is tried first, and the region list interface only when the source is not
    // one. A null or unsuitable source leaves the iterator empty, so next() reports the end at
    // once.
    if (auto* container = unknown_cast<Container>(source)) {
        if (const ObjectRef<Iterator> items = adoptRef(container->newIterator())) takeRegions(*items);
        return;
    }
    void* face = nullptr;
    if (!source || source->queryInterface(IEventRegionContainer::iid, &face) != kResultOk || !face) return;
    const ObjectRef<IEventRegionContainer> list = adoptRef(static_cast<IEventRegionContainer*>(face));
    IIterator* walker = list->newRegionIterator();
    Iterator* items = unknown_cast<Iterator>(walker);
    if (items) takeRegions(*items);
    // The walker is released even when it is not an Iterator and was never walked.
    if (walker) walker->release();
}

// An insertion sort over two parallel vectors: starts[i] is the start of regions[i], so both
// inserts must use the same index. With starts 0, 4, 4, a region at 2 goes to index 1 and another
// at 4 goes to index 3.
void LyricsEventIterator::takeRegions(Iterator& source) {
    IMediaTimeContext* sorting = nullptr;
    std::vector<double> starts;
    bool first = true;
    while (!source.done()) {
        Object* element = source.next();
        if (!element) continue;
        // Only the first non-null element can supply the time context, and it is used for every
        // start so that the seconds compare on one scale. It stays null if that element is not an
        // EventRegion.
        if (first && element->canCast(EventRegion::typeInfo))
            sorting = static_cast<EventRegion*>(element)->getTimeContext();
        first = false;
        const ObjectRef<IEventRegion> region = regionFace(*element);
        if (!region) continue;
        MediaTime start(sorting, kMediaTimeSeconds, 0);
        region->getStartTime(start);
        const double seconds = start.getValue();
        // Before the first strictly later start: equal starts keep the container's order.
        std::size_t at = 0;
        while (at < starts.size() && !(starts[at] > seconds))
            ++at;
        starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(at), seconds);
        regions.insert(regions.begin() + static_cast<std::ptrdiff_t>(at), ObjectRef<Object>(element));
    }
}

LyricsEventList* LyricsEventIterator::lyricsOf(Object& object) {
    // Sets currentRegion as a side effect, which is what getCurrentRegion() reports. It may hold a
    // region without lyrics for a moment; next() overwrites it with the following region or clears
    // it at the end.
    currentRegion = regionFace(object);
    if (currentRegion)
        if (auto* list = unknown_cast<LyricsEventList>(currentRegion->getEventList())) return list;
    void* face = nullptr;
    if (object.queryInterface(IRegionStandIn::iid, &face) != kResultOk || !face) return nullptr;
    const ObjectRef<IRegionStandIn> standIn = adoptRef(static_cast<IRegionStandIn*>(face));
    // No reference comes with this pointer, so standIn is kept until the function ends and
    // regionFace() takes a reference of its own.
    Object* stoodFor = Object::castFrom(standIn->getStoodForRegion());
    if (!stoodFor) return nullptr;
    currentRegion = regionFace(*stoodFor);
    return currentRegion ? unknown_cast<LyricsEventList>(currentRegion->getEventList()) : nullptr;
}

// With regions A (two syllables), B (none) and C (one), the calls return A1, A2, C1, null;
// newRegion is set on all but A2.
LyricsEvent* LyricsEventIterator::next(bool& newRegion) {
    // A lyric list may hold other events: they are passed over.
    auto lyricFrom = [](TimeEvent* event) {
        while (event && !event->canCast(LyricsEvent::typeInfo))
            event = event->getNextEvent();
        return static_cast<LyricsEvent*>(event);
    };
    if (LyricsEvent* following = lyricFrom(current ? current->getNextEvent() : nullptr)) {
        current.assign(following);
        return following;
    }
    current = nullptr;
    newRegion = true;
    while (cursor < regions.size()) {
        // The cursor advances before the region is examined, so a region without lyrics is not
        // visited again, and calls after the end keep returning null.
        LyricsEventList* list = lyricsOf(*regions[cursor++]);
        LyricsEvent* first = list ? lyricFrom(list->getFirst()) : nullptr;
        if (!first) continue;
        current.assign(first);
        return first;
    }
    currentRegion = nullptr;
    return nullptr;
}

} // namespace tz
