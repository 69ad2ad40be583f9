// The preset manager's side of its singleton (presetManagerInstance and the rest live in PresetManager.h).
#pragma once

namespace tz {

class PresetManager;

/** A manager on its way out stops being the one presetManagerObject answers (nothing when it is not). */
void forgetPresetManagerObject(PresetManager* manager);

} // namespace tz
