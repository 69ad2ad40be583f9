#include "audio/displays/formats/LocalizedTexts.h"

#include "foundation/objects/text/TranslatedString.h"

#include <mutex>

namespace tz {

String localizedText(LocalizedKey key) {
    static TranslatedString mono("Media", "Mono");
    static TranslatedString stereo("Media", "Stereo");
    static TranslatedString off("Media", "Off");
    static TranslatedString pad("Media", "Pad %(1)");
    static TranslatedString lufs("Media", "LUFS");
    // A translated string fills its cache on first use; formatters may print from several threads.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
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
    return String();
}

} // namespace tz
