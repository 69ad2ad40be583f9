/*
 * Inserts notes so that the list stays sorted by start time and, among equal starts, by vertical
 * position.
 */
#include "music/model/events/NoteSequence.h"

#include "music/model/events/MidiEvents.h"

namespace tz {

DEFINE_CLASS(NoteSequence, TimeEventWithIDList, "NoteSequence");

Object* NoteSequence::clone() const { return new NoteSequence(*this); }

TimeEvent* NoteSequence::createEvent(const Attributes&) const { return new NoteEvent; }

bool NoteSequence::addEvent(TimeEvent* event) {
    if (!mayJoin(event)) return false;
    // Comes after the mayJoin test, so a refused event is not given an id.
    assignID(*event);
    const double x = event->getStart();
    TimeEvent* last = getLast();
    if (!last || x > last->getStart()) {
        add(event);
        return true;
    }
    TimeEvent* walk = last;
    // With notes at 1, 2 and 2 of pitch 60, 60 and 67, a new note at 2 with pitch 64 walks back to
    // the one at 1, then forward to 67, and goes in before it.
    while (walk && !(x > walk->getStart()))
        walk = walk->getPreviousEvent();
    walk = walk ? walk->getNextEvent() : getFirst();
    const std::int32_t vertical = event->getVertical();
    while (walk && !(walk->getStart() > x || (walk->getStart() == x && walk->getVertical() > vertical)))
        walk = walk->getNextEvent();
    if (walk)
        insertBefore(walk, event);
    else
        add(event);
    return true;
}

} // namespace tz
