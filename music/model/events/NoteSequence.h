// NoteSequence: a list of notes with ids, where notes that start together stand in ascending pitch.
#pragma once

#include "music/model/events/TimeEventList.h"

namespace tz {

class NoteSequence : public TimeEventWithIDList {
    DECLARE_CLASS(NoteSequence, TimeEventWithIDList)
public:
    NoteSequence() = default;
    NoteSequence(const NoteSequence& other) : TimeEventWithIDList(other) {}

    /** Hands out an id when needed, then inserts after every event that starts earlier, or at the same time
        with a vertical position (pitch) not above the new one's. */
    bool addEvent(TimeEvent* event) override;
    Object* clone() const override;

protected:
    /** Every stored entry makes a NoteEvent. */
    TimeEvent* createEvent(const Attributes& entry) const override;
};

} // namespace tz
