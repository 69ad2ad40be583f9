/*
 * Completes the class descriptions of the event library and builds the filter of classes that a
 * stored event list may create. Both jobs walk the same two tables, so a class entered in either
 * one is described and admitted together. Registration runs once, on the main thread: script
 * methods first, then the records, the tempo envelope, the collections and finally a kernel hook
 * for the converters. The filter starts from the song map's classes and adds the names from both
 * tables.
 */
#include "music/model/events/MusicEvents.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/archive/Archive.h"
#include "music/model/events/Envelope.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/ItemCollection.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/events/NoteSequence.h"
#include "music/model/events/SymbolicControlEvent.h"
#include "music/model/events/TimeEvent.h"
#include "music/model/events/TimeEventList.h"
#include "music/model/maps/SongMaps.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

namespace {

// Classes that can be made by name. An entry here also lets stored event lists create the class,
// so add only classes that may come from a document.
ClassDescription* const kEventClasses[] = {
    &TimeEvent::typeInfo,
    &TimeEventList::typeInfo,
    &TimeEventWithIDList::typeInfo,
    &NoteEvent::typeInfo,
    &NoteControlEvent::typeInfo,
    &ControlEvent::typeInfo,
    &DataEvent::typeInfo,
    &SoundVariationEvent::typeInfo,
    &NoteGroupEvent::typeInfo,
    &NoteSequence::typeInfo,
    &LyricsEvent::typeInfo,
    &LyricsEventList::typeInfo,
    &SymbolicControlEvent::typeInfo,
    &SymbolicControlEventList::typeInfo,
    &EventRegionList::typeInfo,
    &EnvelopePoint::typeInfo,
    &EnvelopeRamp::typeInfo,
    &EnvelopeBendPoint::typeInfo,
    &Envelope::typeInfo,
    &TempoEnvelope::typeInfo,
};

// Each row gives name, arguments and result type, with a null result for methods that return
// nothing. The table is passed without a length, so the closing row of nulls must stay last. Both
// TimeEventRegion and EventRegion use it.
const MethodDefinition regionMethods[] = {
    {"getStartTime", "time: MediaTime", nullptr},
    {"getEndTime", "time: MediaTime", nullptr},
    {"globalToRegionData", "time: MediaTime", "float"},
    {"regionDataToGlobal", "time: MediaTime, value: float", nullptr},
    {nullptr, nullptr, nullptr},
};

// Every method answers an EventItem, so a script can copy an event or step to its neighbours. The
// row of nulls ends this table too.
const MethodDefinition itemMethods[] = {
    {"clone", "", "EventItem"},
    {"nextEvent", "", "EventItem"},
    {"previousEvent", "", "EventItem"},
    {nullptr, nullptr, nullptr},
};

/** Made by their factories and stored in event documents, but not made by name: the bases of the note
    events, and regions with their items, which the host connection builds. */
ClassDescription* const kUnlistedEventClasses[] = {
    &Event::typeInfo,
    &PitchEvent::typeInfo,
    &TimeEventRegion::typeInfo,
    &EventItem::typeInfo,
};

} // namespace

namespace eventrecords {
// With constinit these records are set up before any run-time initialiser, so other code can refer
// to them in any load order. The null second argument leaves them without a way to create objects.
constinit ClassDescription timeEventFactory(&Object::typeInfo, nullptr, "TimeEventFactory");
constinit ClassDescription lyricsRegion(&EventRegion::typeInfo, nullptr, "LyricsRegion");
constinit ClassDescription tempoEnvelopeRegion(&TimeEventRegion::typeInfo, nullptr, "TempoEnvelopeRegion");
} // namespace eventrecords

void registerMusicEventClasses() {
    // Placed outside the once-block, so later calls are checked as well.
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // Should the block throw, call_once does not count it as done and the next call runs it again
    // from the top.
    std::call_once(once, [] {
        // The script method tables go in before the records are listed.
        ClassDescription::Initializer(TimeEventRegion::typeInfo).methods(regionMethods);
        ClassDescription::Initializer(EventItem::typeInfo).methods(itemMethods);
        for (ClassDescription* record : kEventClasses)
            ClassDescription::Initializer(*record).classNamespace("Music").registerClass();
        // done() completes a record without listing it, unlike registerClass() above.
        for (ClassDescription* record : kUnlistedEventClasses)
            ClassDescription::Initializer(*record).classNamespace("Music").done();
        for (ClassDescription* record : {&eventrecords::timeEventFactory, &eventrecords::lyricsRegion,
                                         &eventrecords::tempoEnvelopeRegion})
            ClassDescription::Initializer(*record).classNamespace("Music").done();
        // The abstract region base completes its record without a listing.
        ClassDescription::Initializer(EventRegion::typeInfo)
            .classNamespace("Music")
            .methods(regionMethods)
            .done();
        TempoEnvelope::install();
        // Collections are found in bundles by their class identifiers; only the lyric collection is made
        // by name.
        ClassDescription::Initializer(ItemCollection::typeInfo).classNamespace("Music").done();
        ClassDescription::Initializer(EventCollection::typeInfo)
            .classNamespace("Music")
            .classID(EventCollection::classUID)
            .done();
        ClassDescription::Initializer(LyricsEventCollection::typeInfo)
            .classNamespace("Music")
            .classID(LyricsEventCollection::classUID)
            .registerClass();
        ClassDescription::Initializer(MultiItemCollection::typeInfo)
            .classNamespace("Music")
            .classID(MultiItemCollection::classUID)
            .done();
        // Static because the kernel uses the hook after this block has returned; a local one would
        // be gone by then.
        static Kernel::InitHook converterHook;
        Kernel::instance().addInitHook(converterHook, &registerItemCollectionConverters, "ItemCollection",
                                       1000);
    });
}

const ClassFilter& musicEventClasses() {
    // Built on first use, and C++ makes other threads wait until it is ready. It is never deleted,
    // so the returned reference stays valid until the program ends.
    static const ClassFilter* const filter = [] {
        // Works on a new filter, so the song map's own one is not widened.
        auto* made = new ClassFilter(songMapClasses());
        for (const ClassDescription* record : kEventClasses)
            made->allow(record->getClassName());
        // These cannot be made by name elsewhere, yet stored documents contain them, so the filter
        // has to admit them.
        for (const ClassDescription* record : kUnlistedEventClasses)
            made->allow(record->getClassName());
        return made;
    }();
    return *filter;
}

} // namespace tz
