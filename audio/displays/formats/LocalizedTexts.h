// The translated words of the media formatters (table "Media"), safe to read from any thread.
#pragma once

#include "foundation/objects/core/String.h"

namespace tz {

enum class LocalizedKey { kMono, kStereo, kOff, kPad, kLufs };

/** The word in the user's language ("Mono", "Stereo", "Off", "Pad %(1)", "LUFS"), translated on first use
    and kept; the key itself when there is no translation. */
String localizedText(LocalizedKey key);

} // namespace tz
