// The start-up call of the events library: its classes in the class list and the class filter of stored
// event lists.
#pragma once

namespace tz {

class ClassFilter;

/** Registers the event, list, region and envelope classes (class namespace "Music") and installs the tempo
    envelope in the tempo map; the kernel's start-up hook "ItemCollection" (priority 1000) then registers
    the item-collection converters. Nothing registers itself as the program loads: start-up calls this once
    (later calls do nothing), after registerMediaTimeClasses. Main thread. */
void registerMusicEventClasses();

/** The classes a stored event list may create: those of a stored song map and the event classes. */
const ClassFilter& musicEventClasses();

} // namespace tz
