// The preset faces moved down to foundation/storage/files, where the controls that store presets reach them.
#pragma once

#include "foundation/storage/files/IPreset.h"
