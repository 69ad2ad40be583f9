#include "framework/application/drawing/DefaultFont.h"

#include "platform/gui/graphics/GraphicsHelper.h"

namespace tz {

const Font& getDefaultFont() {
    // Copied once (the static's initialisation is thread-safe) and destroyed at exit; controls keep
    // comparing against it, so it is never refreshed from the helper.
    static const Font defaultFont = ZorvGetGraphicsHelper().getDefaultFont();
    return defaultFont;
}

} // namespace tz
