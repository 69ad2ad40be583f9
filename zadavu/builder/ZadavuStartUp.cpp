#include "zadavu/builder/ZadavuStartUp.h"

#include "audio/displays/curves/DisplayCurves.h"
#include "foundation/storage/values/ValueRegistries.h"
#include "zadavu/model/NamedFormats.h"

namespace tz {

void registerZadavuFormats() {
    // The six names come after the audio displays' own.
    registerDisplayFormatsAndCurves();
    registerNamedFormats();
    startValueRegistries();
}

} // namespace tz
