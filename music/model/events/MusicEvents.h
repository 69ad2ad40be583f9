// The start-up call of the events library: its classes in the class list and the class filter of stored
// event lists.
#pragma once

namespace tz {

class ClassDescription;
class ClassFilter;

/** Registers the event, list, region and envelope classes (class namespace "Music") and installs the tempo
    envelope in the tempo map; the kernel's start-up hook "ItemCollection" (priority 1000) then registers
    the item-collection converters. Nothing registers itself as the program loads: start-up calls this once
    (later calls do nothing), after registerMediaTimeClasses. Main thread. */
void registerMusicEventClasses();

/** Records of event classes that have no operations of their own here: completed by the start-up above,
    never listed, so nothing makes them by name. */
namespace eventrecords {
extern ClassDescription timeEventFactory;    ///< parent Object, abstract
extern ClassDescription lyricsRegion;        ///< parent EventRegion, abstract
extern ClassDescription tempoEnvelopeRegion; ///< parent TimeEventRegion, abstract
} // namespace eventrecords

/** The classes a stored event list may create: those of a stored song map and the event classes. */
const ClassFilter& musicEventClasses();

} // namespace tz
