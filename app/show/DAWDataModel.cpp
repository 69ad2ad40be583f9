/*
 * Turns the host's event-list packets into the model's timed lists and tells observers what
 * changed. A packet is decoded into a TimeEntryList whose kind picks the destination; applyEntries
 * stores it through setEntries, which signals the general change, and then does the extra work
 * that kind needs. For lyrics this means joining the stored entries into events and handing them
 * to the time source in a new region list, so the source has to be set before regions can appear.
 * A separate start-up function registers the show's classes.
 */
#include "app/show/DAWDataModel.h"

#include "app/show/DAWGlobalMacroControls.h"
#include "app/show/DAWLyricsregionList.h"
#include "app/show/DAWSectionList.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowComponent.h"
#include "app/show/DAWShowPlayerList.h"
#include "app/show/DAWShowTransport.h"
#include "app/show/ShowUIComponentBase.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/protocol/PacketDrops.h"

#include <mutex>
#include <string>

namespace tz {

DEFINE_CLASS(DAWDataModel, Object, "DAWDataModel");

namespace {
/** The end of the lyric region: far enough to be unbounded, finite in every format. */
constexpr double kUnboundedEnd = 1.7976931348623156e200;
} // namespace

// The lists are copied in the body through replaceWith, while the source reference is shared. A
// copy that rebuilds its lyrics therefore sets the regions of the same source as the original.
DAWDataModel::DAWDataModel(const DAWDataModel& other)
    : Object(other), songStart(other.songStart), songEnd(other.songEnd), source(other.source) {
    markers.replaceWith(other.markers);
    arrangerSections.replaceWith(other.arrangerSections);
    chords.replaceWith(other.chords);
    lyrics.replaceWith(other.lyrics);
    setList.replaceWith(other.setList);
    sections.replaceWith(other.sections);
}

DAWDataModel::DAWDataModel() = default;

DAWDataModel::~DAWDataModel() = default;

Object* DAWDataModel::clone() const { return new DAWDataModel(*this); }

// Setting a source does not rebuild anything. Lyrics that arrived earlier reach it at the next
// rebuildLyrics.
void DAWDataModel::setSource(SongTimeSource* newSource) { source.assign(newSource); }

// The pointer refers to a member, so it is valid as long as the model is. The null result is what
// both applyEntries overloads test before they change anything.
TimeEntryList* DAWDataModel::listOfKind(std::uint32_t kind) {
    switch (kind) {
    case TimeListKind::kMarkers:
        return &markers;
    case TimeListKind::kArrangerSections:
        return &arrangerSections;
    case TimeListKind::kChords:
        return &chords;
    case TimeListKind::kLyrics:
        return &lyrics;
    case TimeListKind::kSetList:
        return &setList;
    case TimeListKind::kSections:
        return &sections;
    default:
        return nullptr;
    }
}

// The message carries an id and no arguments, so observers read the new state from the model.
void DAWDataModel::signalMessage(const char* id) {
    Message message{MutableCString(id)};
    signal(message);
}

// Copying first also allows entries to be the destination list itself: an append then walks the
// copy and not a list that grows under the loop.
void DAWDataModel::setEntries(TimeEntryList& list, const TimeEntryList& entries, bool append) {
    TimeEntryList copy;
    copy.replaceWith(entries);
    setEntries(list, std::move(copy), append);
}

void DAWDataModel::setEntries(TimeEntryList& list, TimeEntryList&& entries, bool append) {
    TZ_ASSERT_MAIN_THREAD();
    if (append) {
        // The flag collects refusals so that there is one report after the loop. A list with room
        // for two more that is given five keeps the first two and reports once.
        bool dropped = false;
        for (const TimeEntry& entry : entries.all())
            if (!list.add(entry)) dropped = true;
        if (dropped)
            PacketDrops::report("Song data: a list holds at most %d entries; more dropped\n",
                                TimeEntryList::kMaxEntries);
    } else {
        // The kind moves along with the entries, so the caller must pass a list of the kind the
        // destination stands for. applyEntries meets this by choosing the destination from that
        // kind.
        list = std::move(entries);
    }
    // This goes out before applyEntries does its work for the kind. An observer of this message
    // sees the new markers while songStart and songEnd still hold their previous values;
    // "markerTrackChanged" follows once they are set.
    signalMessage(MessageID::kChanged);
}

bool DAWDataModel::applyEntries(const TimeEntryList& entries, bool append) {
    // Testing the kind here saves copying a list that the other overload would refuse.
    if (!listOfKind(entries.kind)) return false;
    TimeEntryList copy;
    copy.replaceWith(entries);
    return applyEntries(std::move(copy), append);
}

bool DAWDataModel::applyEntries(TimeEntryList&& entries, bool append) {
    TZ_ASSERT_MAIN_THREAD();
    // The kind is kept in a local because entries is moved from below, and the switch still needs
    // it afterwards.
    const std::uint32_t kind = entries.kind;
    TimeEntryList* list = listOfKind(kind);
    if (!list) return false;
    setEntries(*list, std::move(entries), append);
    switch (kind) {
    case TimeListKind::kMarkers:
        // Both times are worked out again from the whole stored list, so after an append the
        // earlier markers still count. Resetting first makes a missing marker read 0: a start at 2
        // and an end at 90 give 2 and 90, and a replacement without an end marker gives 2 and 0.
        // With duplicates the last one wins.
        songStart = 0;
        songEnd = 0;
        for (const TimeEntry& marker : markers.all()) {
            if (marker.kind == TimeListKind::kSongStart) songStart = marker.start;
            if (marker.kind == TimeListKind::kSongEnd) songEnd = marker.start;
        }
        signalMessage("markerTrackChanged");
        break;
    case TimeListKind::kSetList:
        signalMessage("setListChanged");
        break;
    case TimeListKind::kSections:
        signalMessage("sectionsChanged");
        break;
    case TimeListKind::kLyrics:
        rebuildLyrics();
        break;
    // Chords and arranger sections need nothing beyond the "changed" that setEntries has sent.
    default:
        break;
    }
    return true;
}

bool DAWDataModel::handleEventListPacket(const void* packet, std::size_t length) {
    EventListRecord record;
    if (!EventListRecord::read(packet, length, record)) return false;
    if (record.subkind != EventListRecord::kReplace && record.subkind != EventListRecord::kAppend)
        return false;
    // Decoding goes into a local list, so a block that turns out malformed halfway leaves the
    // model as it was.
    TimeEntryList entries;
    if (EventDataBlock::read(record.body, record.bodyLength, entries) != EventDataBlock::Result::ok)
        return false;
    // Other subkinds have been refused above, so anything that is not an append is a replacement.
    return applyEntries(std::move(entries), record.subkind == EventListRecord::kAppend);
}

// The whole stored list is walked, even after an append, because a text begun in one packet may be
// completed by the next.
void DAWDataModel::rebuildLyrics() {
    if (!source) return;
    auto events = makeRef<LyricsEventList>();
    std::string pending;
    for (const TimeEntry& entry : lyrics.all()) {
        pending += entry.getName();
        // An entry that continues adds its text and nothing else; the entry that closes the run
        // supplies the start and the flags. "Hal" at 1.0 with the flag, then "lo" at 1.5 without
        // it, become one event "Hallo" at 1.5.
        if (entry.flags & TimeEntry::kContinues) continue;
        auto* event = new LyricsEvent;
        // Converting after the pieces are joined keeps a multi-byte character whole when its bytes
        // are split between two entries.
        event->setText(String::fromUTF8(pending));
        event->setStart(entry.start);
        // The three bits are independent: flags of 5 mark a continuing word and a new paragraph,
        // but no new line.
        event->setFlag(LyricsEvent::kWordContinues, (entry.flags & 1u) != 0);
        event->setFlag(LyricsEvent::kNewLine, (entry.flags & 2u) != 0);
        event->setFlag(LyricsEvent::kNewParagraph, (entry.flags & 4u) != 0);
        events->addEvent(event);
        pending.clear();
    }
    // Text of entries that all said "continues" has no syllable to end in: it is dropped.

    IMediaTimeContext* context = &source->getTimeContext();
    auto region = makeRef<TimeEventRegion>(context, events.get());
    const std::int32_t format = region->getTimeFormat();
    region->startTime = MediaTime(context, format, 0);
    region->endTime = MediaTime(context, format, kUnboundedEnd);
    // The bounds are meant in seconds. A region that counts in another format needs them
    // converted, since 0 seconds need not be 0 there.
    if (format != kMediaTimeSeconds) {
        region->startTime.setValue(context->convert(kMediaTimeSeconds, format, 0));
        region->endTime.setValue(context->convert(kMediaTimeSeconds, format, kUnboundedEnd));
    }
    auto list = makeRef<DAWLyricsregionList>();
    // addRegion takes over a reference, so the local one is detached; otherwise the region would
    // be released twice.
    list->addRegion(region.detach());
    source->setLyricsRegions(list.get());
}

void registerShowClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(DAWDataModel::typeInfo).classNamespace("Host").registerClass();
        // This class is defined as abstract, and its record is the one here that ends with done()
        // instead of registerClass().
        ClassDescription::Initializer(DAWLyricsregionList::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWShowComponent::typeInfo)
            .classNamespace("Host")
            .classID(DAWShowComponent::kClassID)
            .registerClass();
        for (ClassDescription* record :
             {&CompundZadavuComponent::typeInfo, &DAWShowPlayerList::typeInfo, &DAWShowPlayer::typeInfo,
              &DAWShowTransport::typeInfo, &DAWGlobalMacroControls::typeInfo, &DAWMacroControl::typeInfo,
              &DAWSetListComponent::typeInfo, &DAWSetListItemComponent::typeInfo, &DAWSectionList::typeInfo})
            ClassDescription::Initializer(*record).classNamespace("Host").registerClass();
        // The null row ends the table, as no count is passed with it. Static storage keeps the
        // table in place after the lambda returns.
        static constexpr MethodDefinition kSectionMethods[] = {{DAWSection::kLocateMethod, "", nullptr},
                                                               {nullptr, nullptr, nullptr}};
        ClassDescription::Initializer(DAWSection::typeInfo)
            .classNamespace("Host")
            .methods(kSectionMethods)
            .registerClass();
        ClassDescription::Initializer(ShowUIComponentBase::typeInfo).classNamespace("Host").registerClass();
    });
}

} // namespace tz
