#include "framework/application/drawing/DrawingHelpers.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"

namespace tz {

void colorToString(Color color, String& text) {
    // Zeroed, so a refusal by the helper leaves an empty text rather than stack bytes.
    char buffer[256] = {};
    ZorvGetGraphicsHelper().colorToString(color, buffer, static_cast<std::int32_t>(sizeof(buffer)),
                                          IGraphicsHelper::kColorTextShort);
    buffer[sizeof(buffer) - 1] = 0;
    text = String(buffer);
}

Brush& makeGradientBrush(Brush& brush, PointF start, PointF end, Color startColor, Color endColor) {
    brush.kind = Brush::kObject;
    brush.color = kColorBlack;
    brush.object = adoptRef(ZorvGetGraphicsHelper().createGradient(IGraphicsHelper::kLinearGradient));
    if (!brush.object) return brush;
    // Without the linear face the brush keeps its object, unset, and paints nothing.
    ObjectRef<IGradient> gradient = adoptRef(queryInterface<IGradient>(brush.object.get()));
    if (!gradient) return brush;
    const GradientStop stops[2] = {{0.0f, startColor}, {1.0f, endColor}};
    (void)gradient->setup(start, end, stops, 2, 0);
    return brush;
}

} // namespace tz
