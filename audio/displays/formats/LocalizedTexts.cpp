/*
 * Maps each key to a translated string that is built on the first call and kept for the life of
 * the process, with one lock shared by all five.
 */
#include "audio/displays/formats/LocalizedTexts.h"

#include "foundation/objects/text/TranslatedString.h"
#include "platform/base/ThreadAnnotations.h"

namespace tz {

String localizedText(LocalizedKey key) {
    // A translated string fills its cache on first use; formatters may print from several threads.
    static Mutex lock;
    static TranslatedString mono TZ_GUARDED_BY(lock){"Media", "Mono"};
    static TranslatedString stereo TZ_GUARDED_BY(lock){"Media", "Stereo"};
    static TranslatedString off TZ_GUARDED_BY(lock){"Media", "Off"};
    static TranslatedString pad TZ_GUARDED_BY(lock){"Media", "Pad %(1)"};
    static TranslatedString lufs TZ_GUARDED_BY(lock){"Media", "LUFS"};
    // Held until the return value has been built, so the result is taken from the string under the
    // lock.
    MutexLock guard(lock);
    switch (key) {
    case LocalizedKey::kMono:
        return mono.get();
    case LocalizedKey::kStereo:
        return stereo.get();
    case LocalizedKey::kOff:
        return off.get();
    case LocalizedKey::kPad:
        return pad.get();
    case LocalizedKey::kLufs:
        return lufs.get();
    }
    // Reached only by a value outside the enumerators.
    return String();
}

} // namespace tz
