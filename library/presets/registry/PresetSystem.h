// The process-wide preset file registry and the start-up calls that put the program's preset handlers in it.
#pragma once

#include "platform/base/ObjectRef.h"

#include <vector>

namespace tz {

class PresetFileRegistry;
class SimplePresetHandler;

/** The process-wide registry (no new reference), made and initialized on first call and published in the
    system's object table under its face's identifier as "PresetFileRegistry" (this program is one module,
    so no other module's registry is fetched from there). The kernel's clean-up list ends it at shut-down.
    Main thread. */
PresetFileRegistry& presetFileRegistryInstance();

/** Terminates the process-wide registry (its handlers given back), takes it out of the object table and
    forgets the simple preset handlers; the next presetFileRegistryInstance makes a new one. Nothing when
    there is none. Main thread. */
void terminatePresetSystem();

/** Adds the shared package handler to the process-wide registry as its default handler; later calls do
    nothing while that registry lives. Start-up calls it once. Main thread. */
void registerPresetPackageHandler();

/** Adds handler to the process-wide registry (not as default) and to the list of simple preset handlers;
    both hold references of their own until the registry ends. Null: nothing. Main thread. */
void registerSimplePresetHandler(SimplePresetHandler* handler);

/** The registered simple preset handlers in registration order (no new references). Main thread. */
const std::vector<ObjectRef<SimplePresetHandler>>& simplePresetHandlers();

} // namespace tz
