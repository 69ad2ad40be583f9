// DAWDataModel: the client's copy of the host song's timed lists (markers, arranger sections, chords,
// lyrics, set list, sections) and the song's start and end; it applies the host's event-data records.
#pragma once

#include "app/show/TimeEntry.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>

namespace tz {

class SongTimeSource;

class DAWDataModel : public Object {
    DECLARE_CLASS(DAWDataModel, Object)
public:
    DAWDataModel();
    /** Both times, the same source and the six lists entry by entry. */
    DAWDataModel(const DAWDataModel& other);
    ~DAWDataModel() override;

    double songStart = 0;
    double songEnd = 0;
    TimeEntryList markers;
    TimeEntryList arrangerSections;
    TimeEntryList chords;
    TimeEntryList lyrics;
    TimeEntryList setList;
    TimeEntryList sections;

    SongTimeSource* getSource() const { return source.get(); }
    /** Retained; set once by the owner. */
    void setSource(SongTimeSource* newSource);

    /** The list of a kind, or null for another kind. */
    TimeEntryList* listOfKind(std::uint32_t kind);

    /** Replaces list with entries (kind, capacity and entries) or appends them (kind kept; entries past
        TimeEntryList::kMaxEntries dropped with one warning); then "changed". Main thread. */
    void setEntries(TimeEntryList& list, const TimeEntryList& entries, bool append);
    /** The same, taking the entries over when replacing. */
    void setEntries(TimeEntryList& list, TimeEntryList&& entries, bool append);

    /** A decoded block applied to the list of its kind, with what follows each kind: markers set the song
        start and end and signal "markerTrackChanged", the set list "setListChanged", sections
        "sectionsChanged", lyrics rebuild the source's regions. An unknown kind changes nothing (false). */
    bool applyEntries(const TimeEntryList& entries, bool append);
    bool applyEntries(TimeEntryList&& entries, bool append);
    /** A 'BO' record: 'EvDL' replaces, 'EvD+' appends, other subkinds and malformed blocks change nothing.
        True when a list changed. */
    bool handleEventListPacket(const void* packet, std::size_t length);

    /** The lyric entries as events in one region of a new list for the source (nothing without one). */
    void rebuildLyrics();

    Object* clone() const override;

private:
    ObjectRef<SongTimeSource> source;

    void signalMessage(const char* id);
};

/** Registers the show's classes by name ("DAWDataModel", namespace "Host"). Start-up calls it once; later
    calls do nothing. Main thread. */
void registerShowClasses();

} // namespace tz
