// SpatialObjectPanDisplay: style, geometry, hit test, drawing and the drag of the object panner's views.
#include "audio/displays/panners/SpatialObjectPanDisplay.h"

#include "foundation/objects/messages/Message.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tz {

DEFINE_CLASS_ABSTRACT(SpatialObjectPanDisplay, ParamDisplay, "SpatialObjectPanDisplay");
DEFINE_CLASS_ABSTRACT(SpatialObjectPanDisplayXY, SpatialObjectPanDisplay, "SpatialObjectPanDisplayXY");
DEFINE_CLASS_ABSTRACT(SpatialObjectPanDisplayXZ, SpatialObjectPanDisplay, "SpatialObjectPanDisplayXZ");
DEFINE_CLASS_ABSTRACT(SpatialObjectPanDisplayXYMicro, SpatialObjectPanDisplay,
                      "SpatialObjectPanDisplayXYMicro");

namespace {

constexpr Color kOpaqueRed{255, 0, 0, 255};
constexpr Color kBottomPlateDefault{101, 101, 197, 32};

// Maps the whole image onto the target without keeping its proportions; a missing image draws
// nothing.
void drawStretched(IGraphicsPort& port, IImage* image, const RectF& target) {
    if (!image) return;
    port.drawImage(image,
                   RectF(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())),
                   target, 0);
}

std::uint8_t clampByte(float value) {
    // Written as a negation so that NaN also ends up as 0, since no comparison with NaN is true.
    if (!(value > 0)) return 0;
    return static_cast<std::uint8_t>(std::min(255.0f, value));
}

/** The object handle's colour from the channel's: dark colours lightened, brighter when hovered. */
Color objectColour(Color channel, bool hovered) {
    float r = channel.red, g = channel.green, b = channel.blue;
    // Weighs the channels by how bright they look. Pure blue (0, 0, 255) gives 0.11, below 0.25,
    // and becomes (63.75, 63.75, 255). Hovering then multiplies by 1.25, and clampByte cuts the
    // result to (79, 79, 255).
    if (0.3f * r / 255 + 0.59f * g / 255 + 0.11f * b / 255 < 0.25f) {
        r = std::min(255.0f, r + 63.75f);
        g = std::min(255.0f, g + 63.75f);
        b = std::min(255.0f, b + 63.75f);
    }
    if (hovered) {
        r *= 1.25f;
        g *= 1.25f;
        b *= 1.25f;
    }
    return Color(clampByte(r), clampByte(g), clampByte(b), hovered ? 255 : 191);
}

} // namespace

// ---- construction and lifecycle -----------------------------------------------------------------------

SpatialObjectPanDisplay::SpatialObjectPanDisplay(const Rect& size, ISpatialObjectPanner* shown,
                                                 std::uint32_t style, std::uint32_t customStyle)
    : ParamDisplay(size, shown, style, customStyle), panner(shown),
      textFont(ZorvGetGraphicsHelper().getDefaultFont()), fallbackStyle(adoptRef(ZorvCreateVisualStyle(""))) {
    // Only starting values: readStyle passes the current ones as defaults, so a style that has
    // these keys still overrides them.
    if (small) {
        margin = 3;
        handleRadius = 2.5f;
    }
}

SpatialObjectPanDisplay::~SpatialObjectPanDisplay() {
    // A display destroyed while attached must not stay in its panner's observer list.
    if (attached && panner) tz::removeObserver(panner.get(), this);
}

// Falls back to the display's own empty style, so callers get a usable reference even before a
// view or style exists.
IVisualStyle& SpatialObjectPanDisplay::style() const {
    IVisualStyle* own = getVisualStyle();
    return own ? *own : *fallbackStyle;
}

// Handles get a thinner pen from a scale of 2 upwards, where one unit already covers at least two
// pixels.
void SpatialObjectPanDisplay::takeContentScale(float scale) {
    handleStyle.penWidth = scale < 2 ? 1.5f : 1.0f;
}

void SpatialObjectPanDisplay::onAttached(IUnknown* object) {
    // Must come before the base call, which sets the attached flag; after it this test would fail
    // and the panner would never be observed. This subscription is separate from the one the base
    // makes with its subject.
    if (!attached && panner) tz::addObserver(panner.get(), this);
    ParamDisplay::onAttached(object);
    IView* view = getView();
    // Without a window there is no screen to ask, so the scale counts as 1.
    takeContentScale(view && view->getWindow() ? view->getContentScale() : 1.0f);
    readStyle();
}

void SpatialObjectPanDisplay::onRemoved(IUnknown* object) {
    // Again before the base call, which clears the flag tested here.
    if (attached && panner) tz::removeObserver(panner.get(), this);
    ParamDisplay::onRemoved(object);
}

void SpatialObjectPanDisplay::onSize(const ViewEvent& event) {
    ParamDisplay::onSize(event);
    invalidateAll();
}

void SpatialObjectPanDisplay::onDisplayChanged(const ViewEvent& event) {
    // The value is the scale in thousandths, so 2000 means 2.0 and makes the pen 1 wide. Zero or
    // less carries no scale and leaves everything as it was.
    if (event.value <= 0) return;
    takeContentScale(static_cast<float>(event.value) / 1000.0f);
    invalidateAll();
}

void SpatialObjectPanDisplay::onStyleChanged(const ViewEvent&) {
    readStyle();
    invalidateAll();
}

void SpatialObjectPanDisplay::notify(ISubject*, IMessage& message) {
    // Other messages from the panner cause no repaint. Nothing is stored here, because draw asks
    // the panner for the positions again each time.
    if (message.getID() == "spatialObjectChanged") invalidateAll();
}

// Metrics and images keep their current value when the style lacks the key, while most colours go
// back to a fixed default or to the colour they derive from. Subclasses override this and call it
// first.
void SpatialObjectPanDisplay::readStyle() {
    const IVisualStyle& s = style();
    const auto metric = [&](const char* key, float current) {
        const float value = s.getMetric(key, current);
        // Infinite or NaN metrics are ignored, since they would spread through all the geometry.
        return std::isfinite(value) ? value : current;
    };
    handleRadius = metric("handleRadius", handleRadius);
    drawGrid = metric("drawGrid", drawGrid ? 1.0f : 0.0f) != 0;
    usePannerColor = metric("usePannerColor", usePannerColor ? 1.0f : 0.0f) != 0;
    // Clamped before the cast, because converting a float that doesn't fit an integer is
    // undefined. A fraction is cut off.
    margin = static_cast<std::int32_t>(std::clamp(metric("margin", static_cast<float>(margin)), -1e6f, 1e6f));
    channelOpacity = metric("channelOpacity", channelOpacity);
    if (IImage* image = s.getImage("gridImage")) gridImage = image;
    gridColor = s.getColor("gridColor", kSurroundGrey);
    gridColorPrimary = s.getColor("gridColor.Primary", kOpaqueRed);
    // Relies on gridColor having been read just above. The channel and mouseover colours depend on
    // handleColor in the same way, so the order matters.
    gridColorSecondary = s.getColor("gridColor.Secondary", gridColor);
    if (IUnknown* gradient = s.getObject("haloGradient")) haloGradient.assign(gradient);
    handleColor = s.getColor("handleColor", kSurroundGrey);
    handleColorChannel = s.getColor("handleColor.channel", handleColor);
    handleColorMouseover = s.getColor("handleColor.mouseover", handleColor);
    s.getFont("textfont", textFont);
    // The handle style holds its own copy of the radius, which has to follow the new value.
    handleStyle.setRadii(handleRadius, handleStyle.haloRadius);
}

// ---- geometry ------------------------------------------------------------------------------------------

std::int32_t SpatialObjectPanDisplay::longerSide() const {
    const Rect size = bounds();
    return std::max(size.width(), size.height());
}

// The distance between the pixels for 0 and 1. With a longer side of 100 and a margin of 3 it is
// 93, so 1 lands on pixel 96, the last one inside the margin. The sum is done in 64 bits so that a
// huge margin can't overflow it; the result may be zero or negative.
std::int32_t SpatialObjectPanDisplay::positionSide() const {
    const std::int64_t side = std::int64_t{longerSide()} - 2 * std::int64_t{margin} - 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(side, INT32_MIN, INT32_MAX));
}

// Both axes use the longer side, so a control that isn't square keeps its proportions and part of
// the range falls outside it.
Point SpatialObjectPanDisplay::unitToPixel(float u, float v) const {
    const double side = positionSide();
    return Point(roundPixel(side * u + margin), roundPixel(side * v + margin));
}

// Divides by one more than positionSide, the full count of pixels between the margins: 94 in the
// example of 100 and 3. Pixel 3 gives 0, and anything from 97 on is held at 1. When there is no
// room, u and v are left untouched.
bool SpatialObjectPanDisplay::pixelToUnit(Point pixel, float& u, float& v) const {
    const double side = static_cast<double>(positionSide()) + 1;
    if (side <= 0) return false;
    u = static_cast<float>(std::clamp((static_cast<double>(pixel.x) - margin) / side, 0.0, 1.0));
    v = static_cast<float>(std::clamp((static_cast<double>(pixel.y) - margin) / side, 0.0, 1.0));
    return true;
}

// Tests the handles in list order and returns the first hit, so where two overlap the earlier one
// wins. That is also the one draw paints on top.
std::int32_t SpatialObjectPanDisplay::hitTest(Point point) {
    std::vector<std::int32_t> handles;
    if (!panner || positionSide() + 1 <= 0 || !getHandles(handles)) return ISpatialObjectPanner::kNoHandle;
    const std::int64_t length = roundPixel(2.0 * handleRadius);
    for (const std::int32_t handle : handles) {
        SpatialHandlePosition position;
        if (!panner->getHandlePosition(position, handle)) continue;
        const Point centre = unitToPixel(position.u, position.v);
        // The box includes its left and top edge but not its right and bottom. A radius of 2.5
        // gives a length of 5, from centre - 2 to centre + 2.
        const std::int64_t left = centre.x - length / 2, top = centre.y - length / 2;
        if (point.x >= left && point.x < left + length && point.y >= top && point.y < top + length)
            return handle;
    }
    return ISpatialObjectPanner::kNoHandle;
}

// The plain display has no handles, so it draws none and starts no drag. A subclass lists its own
// with the front one first and returns true if there are some.
bool SpatialObjectPanDisplay::getHandles(std::vector<std::int32_t>& handles) {
    handles.clear();
    return false;
}

// ---- mouse ---------------------------------------------------------------------------------------------

bool SpatialObjectPanDisplay::onMouseDown(MouseEvent& event) {
    // A left click with the command key resets the panner and ends here, without reaching the base
    // handling of a press.
    if (panner && (event.keys & kLeftButton) && (event.keys & kCommandKey)) {
        panner->resetToDefaults();
        return true;
    }
    return ParamDisplay::onMouseDown(event);
}

bool SpatialObjectPanDisplay::onMouseMove(MouseEvent& event) {
    const std::int32_t handle = hitTest(event.position);
    // Repaints only when the pointer enters or leaves a handle, not on each move.
    if (handle != hoverHandle) {
        hoverHandle = handle;
        invalidateAll();
    }
    return true;
}

bool SpatialObjectPanDisplay::onMouseLeave(MouseEvent&) {
    if (hoverHandle != ISpatialObjectPanner::kNoHandle) {
        hoverHandle = ISpatialObjectPanner::kNoHandle;
        invalidateAll();
    }
    return true;
}

// A press on a handle drags that handle. A press on free ground inside the margins takes the front
// handle instead, and a press on the margin starts nothing. The caller owns the returned handler.
IMouseHandler* SpatialObjectPanDisplay::createMouseHandler(const MouseEvent& event) {
    if (!panner) return nullptr;
    std::int32_t handle = hitTest(event.position);
    bool jump = false;
    if (handle == ISpatialObjectPanner::kNoHandle) {
        const Rect size = bounds();
        const Point p = event.position;
        // Uses the real width and height, unlike the unit geometry, so the margin is kept at all
        // four edges even if the control isn't square.
        const bool inside = p.x >= margin && std::int64_t{p.x} < std::int64_t{size.width()} - margin &&
                            p.y >= margin && std::int64_t{p.y} < std::int64_t{size.height()} - margin;
        if (!inside) return nullptr;
        // Decides whether the handle leaps to the pointer or is moved from where it stands. Small
        // displays never leap, and Shift prevents it, so a fine drag can start away from the
        // handle.
        jump = !small && !(event.keys & kShiftKey);
        std::vector<std::int32_t> handles;
        if (!getHandles(handles) || handles.empty()) return nullptr;
        handle = handles.front();
        if (handle == ISpatialObjectPanner::kNoHandle) return nullptr;
    }
    return new DragHandler(this, handle, jump);
}

// ---- drawing -------------------------------------------------------------------------------------------

void SpatialObjectPanDisplay::draw(const ViewEvent& event) {
    ParamDisplay::draw(event);
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const std::int32_t mode = port.getMode();
    // Turned on only if it was off, and put back at the end, so the caller's port mode survives.
    if (!(mode & IGraphicsPort::kAntialias)) port.setMode(mode | IGraphicsPort::kAntialias);
    drawBackground(port);
    std::vector<std::int32_t> handles;
    if (panner && getHandles(handles)) {
        // Transparent black stands if the panner doesn't set a colour.
        Color channel(0, 0, 0, 0);
        panner->getPannerColor(channel);
        const double side = positionSide();
        const std::int32_t longer = longerSide();
        // Goes backwards so that the first handle is painted last and lies on top, matching the
        // order in which hitTest looks.
        for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
            const std::int32_t handle = *it;
            SpatialHandlePosition position;
            if (!panner->getHandlePosition(position, handle)) continue;
            const Point centre = unitToPixel(position.u, position.v);
            const RectF box(static_cast<float>(roundPixel(centre.x - handleRadius)),
                            static_cast<float>(roundPixel(centre.y - handleRadius)),
                            static_cast<float>(roundPixel(centre.x + handleRadius)),
                            static_cast<float>(roundPixel(centre.y + handleRadius)));
            // The halo reaches beyond the handle by half the radius as a share of the side: with a
            // side of 93 and a radius of 0.5 that is 23 pixels. A value that rounds to 0 draws
            // none.
            const std::int32_t halo = roundPixel(side * position.radius * 0.5);
            if (halo > 0) {
                port.saveState();
                // A wide halo would spill over the margin, so it is clipped to the square of the
                // longer side. The handle itself is drawn after the restore and may overlap the
                // margin.
                port.clipRect(RectF(static_cast<float>(margin), static_cast<float>(margin),
                                    static_cast<float>(longer - margin),
                                    static_cast<float>(longer - margin)));
                const RectF grown(box.left - halo, box.top - halo, box.right + halo, box.bottom + halo);
                port.fillEllipse(grown, radialBrush(haloGradient.get(), PointF(centre), grown.width() / 2));
                port.restoreState();
            }
            const bool hovered = handle == hoverHandle;
            const bool isChannel =
                handle == ISpatialObjectPanner::kLeftChannel || handle == ISpatialObjectPanner::kRightChannel;
            std::int32_t drawMode;
            // The handle style is shared by all the handles, so both colours are set anew for each
            // one before it is drawn.
            if (isChannel) {
                handleStyle.fillColor = hovered ? handleColorMouseover : handleColorChannel;
                handleStyle.backColor = displayBack;
                drawMode = hovered ? kHandleFill : kHandleBack;
            } else {
                handleStyle.fillColor = hovered ? handleColorMouseover : handleColor;
                // With this option the object's body shows the panner's colour, hovered or not;
                // otherwise the handle colour fills it.
                if (usePannerColor) {
                    handleStyle.backColor = objectColour(channel, hovered);
                    drawMode = kHandleBack;
                } else {
                    handleStyle.backColor = displayBack;
                    drawMode = kHandleFill;
                }
                handleStyle.setRadii(handleRadius, handleStyle.haloRadius);
            }
            drawPanHandle(handleStyle, centre, port, drawMode);
            // The letter turns black when hovered, because the body is then filled with the
            // mouseover colour.
            if (isChannel)
                port.drawText(handle == ISpatialObjectPanner::kLeftChannel ? "L" : "R", box, textFont,
                              Brush(hovered ? kColorBlack : kColorWhite), kAlignCenter);
        }
    }
    if (!(mode & IGraphicsPort::kAntialias)) port.setMode(mode);
}

void SpatialObjectPanDisplay::drawBackground(IGraphicsPort& port) { drawGridLines(port); }

void SpatialObjectPanDisplay::drawGridLines(IGraphicsPort& port) {
    // An image replaces the lines completely, even when drawGrid is off, and is drawn in its own
    // size from the corner.
    if (gridImage) {
        port.drawImage(gridImage, PointF(0, 0));
        return;
    }
    if (!drawGrid) return;
    const std::int32_t side = positionSide();
    if (side <= 0) return;
    const Rect size = bounds();
    const float w = static_cast<float>(size.width()), h = static_cast<float>(size.height());
    const float m = static_cast<float>(margin);
    // Quarter steps are cut to whole pixels to keep the lines sharp. A side of 93 gives a step of
    // 23.25 and inner lines at 23, 46 and 69 from the margin.
    const float step = static_cast<float>(side) / 4;
    const float thick = size.height() > 100 ? 2.0f : 1.0f;
    const Pen thin(gridColor, 1), outer(gridColorPrimary, thick);
    for (const float x : {std::trunc(step), std::trunc(static_cast<float>(side) / 2), std::trunc(3 * step)})
        port.drawLine(PointF(m + x, m), PointF(m + x, h - m), thin);
    for (std::int32_t i = 0; i <= 4; ++i) {
        const float y = m + std::trunc(static_cast<float>(i) * step);
        // The steps follow the longer side, so a wide, low control runs out of height early. With
        // a width of 100, a height of 60 and a margin of 3, lines fall at 3, 26 and 49; the next
        // would be 72, so a closing line is drawn at 50 and the loop stops.
        if (y >= h) {
            const float last = m + std::trunc(static_cast<float>(i - 1) * step) + 1;
            port.drawLine(PointF(m, last), PointF(w - m, last), thin);
            break;
        }
        port.drawLine(PointF(m, y), PointF(w - m, y), i == 0 || i == 4 ? outer : thin);
    }
    for (const float x : {m, m + std::trunc(4 * step)})
        port.drawLine(PointF(x, m), PointF(x, h - m), outer);
}

// ---- the three views -----------------------------------------------------------------------------------

SpatialObjectPanDisplayXY::SpatialObjectPanDisplayXY(const Rect& size, ISpatialObjectPanner* shown,
                                                     std::uint32_t style, std::uint32_t customStyle)
    : SpatialObjectPanDisplay(size, shown, style, customStyle) {}

void SpatialObjectPanDisplayXY::readStyle() {
    // The base goes first because the background here also uses the grid colours and margin it
    // reads.
    SpatialObjectPanDisplay::readStyle();
    const IVisualStyle& s = style();
    bottomPlateColor = s.getColor("bottomPlateColor", kBottomPlateDefault);
    if (IImage* image = s.getImage("headTop")) headTop = image;
    if (IImage* image = s.getImage("headTopNoShoulders")) headTopNoShoulders = image;
}

// The object comes first and so lies above the channel handles, and it is the one a press on free
// ground picks up. With no panner, or a count other than 1 or 2, the list stays empty and no
// handle is drawn.
bool SpatialObjectPanDisplayXY::getHandles(std::vector<std::int32_t>& handles) {
    handles.clear();
    const std::int32_t channels = panner ? panner->countChannels() : 0;
    if (channels == 1)
        handles = {ISpatialObjectPanner::kObjectTop};
    else if (channels == 2)
        handles = {ISpatialObjectPanner::kObjectTop, ISpatialObjectPanner::kLeftChannel,
                   ISpatialObjectPanner::kRightChannel};
    return !handles.empty();
}

void SpatialObjectPanDisplayXY::drawBackground(IGraphicsPort& port) {
    SpatialHandlePosition front;
    // The height comes from the front view's handle; without it there is no plate to size, and
    // only the grid is drawn.
    if (!panner || !panner->getHandlePosition(front, ISpatialObjectPanner::kObjectFront)) {
        drawGridLines(port);
        return;
    }
    const Rect size = bounds();
    const float w = static_cast<float>(size.width()), h = static_cast<float>(size.height());
    const float m = static_cast<float>(margin);
    const float k = static_cast<float>(std::int64_t{longerSide()} - 2 * std::int64_t{margin});
    const Pen secondary(gridColorSecondary, 1);
    port.drawLine(PointF(m, m), PointF(w - m, h - m), secondary);
    port.drawLine(PointF(m, h - m), PointF(w - m, m), secondary);
    // The floor plate shrinks as the object rises.
    const float z = 1 - 2 * front.v;
    // v runs downwards, so z is 1 at the top and -1 at the bottom. With k = 94 the inset is 21 for
    // z = 1 and 9 for z = 0. At z = -1 it is -3, which lets the plate reach past the margin.
    const float inset = static_cast<float>(roundPixel((z + 0.75) * k / 8));
    const RectF plate(m + inset, m + inset, m + k - inset - 1, m + k - inset - 1);
    port.fillRect(plate, Brush(bottomPlateColor));
    port.drawRect(plate, secondary);
    drawStretched(port, headTop, plate);
    // Drawn after the plate and the head so that the lines stay visible over them.
    drawGridLines(port);
    // Holds only when v is exactly 0.5. The inset 0.09375 equals 0.75 / 8, so this image starts at
    // the same corner as the plate, and being drawn last it covers the grid lines there.
    if (z == 0) {
        const float shoulders = static_cast<float>(roundPixel(0.09375 * k));
        drawStretched(port, headTopNoShoulders,
                      RectF(m + shoulders, m + shoulders, m + k - shoulders, m + k - shoulders));
    }
}

SpatialObjectPanDisplayXZ::SpatialObjectPanDisplayXZ(const Rect& size, ISpatialObjectPanner* shown,
                                                     std::uint32_t style, std::uint32_t customStyle)
    : SpatialObjectPanDisplay(size, shown, style, customStyle) {}

void SpatialObjectPanDisplayXZ::readStyle() {
    SpatialObjectPanDisplay::readStyle();
    const IVisualStyle& s = style();
    // Reads a metric as a whole number, keeping the current one if the value isn't finite and
    // clamping it so that the cast stays defined.
    const auto whole = [&](const char* key, std::int32_t current) {
        const float value = s.getMetric(key, static_cast<float>(current));
        return std::isfinite(value) ? static_cast<std::int32_t>(std::clamp(value, -1e6f, 1e6f)) : current;
    };
    headBackSize = whole("headBackSize", headBackSize);
    headBackOffset = whole("headBackOffset", headBackOffset);
    if (IImage* image = s.getImage("headBack")) headBack = image;
}

// The handle is listed even without a panner; hitTest, draw and createMouseHandler check for one
// themselves.
bool SpatialObjectPanDisplayXZ::getHandles(std::vector<std::int32_t>& handles) {
    handles = {ISpatialObjectPanner::kObjectFront};
    return true;
}

void SpatialObjectPanDisplayXZ::drawBackground(IGraphicsPort& port) {
    drawGridLines(port);
    if (!headBack) return;
    const Rect size = bounds();
    // headBackSize is half the side of the square. A size of 20 in a control 100 wide gives a 40
    // pixel head from x = 30 to 70. A positive offset moves it down, and at 0 it stands on the
    // bottom edge.
    const float side = 2.0f * static_cast<float>(headBackSize);
    const float left = (static_cast<float>(size.width()) - side) / 2;
    const float bottom = static_cast<float>(size.height()) + static_cast<float>(headBackOffset);
    drawStretched(port, headBack, RectF(left, bottom - side, left + side, bottom));
}

SpatialObjectPanDisplayXYMicro::SpatialObjectPanDisplayXYMicro(const Rect& size, ISpatialObjectPanner* shown,
                                                               std::uint32_t style, std::uint32_t customStyle)
    : SpatialObjectPanDisplay(size, shown, style, customStyle) {}

// Shows the object alone whatever the number of channels, unlike the full view from above.
bool SpatialObjectPanDisplayXYMicro::getHandles(std::vector<std::int32_t>& handles) {
    handles = {ISpatialObjectPanner::kObjectTop};
    return true;
}

// ---- the drag ------------------------------------------------------------------------------------------

SpatialObjectPanDisplay::DragHandler::DragHandler(SpatialObjectPanDisplay* shown, std::int32_t dragged,
                                                  bool jumps)
    : UserControl::MouseHandler(shown), panner(shown ? shown->getPanner() : nullptr), handle(dragged),
      jump(jumps) {}

SpatialObjectPanDisplay* SpatialObjectPanDisplay::DragHandler::display() const {
    // The cast is sound because the constructor takes nothing but a SpatialObjectPanDisplay as its
    // control.
    return static_cast<SpatialObjectPanDisplay*>(getControl());
}

// Takes the centre wanted for the handle, which outside the margins is held at the edge by
// pixelToUnit. False means nothing was set or the panner declined, and callers then skip the
// redraw.
bool SpatialObjectPanDisplay::DragHandler::moveTo(Point pixel) {
    SpatialObjectPanDisplay* shown = display();
    float u = 0, v = 0;
    if (!panner || !shown || !shown->pixelToUnit(pixel, u, v)) return false;
    return panner->setHandlePosition(handle, u, v);
}

// Makes the present pointer and handle positions the new origin of the drag. Pressing or releasing
// Shift in mid-drag thus changes the speed from here on, without rescaling the distance already
// covered. If the panner gives no position, the old centre stays.
void SpatialObjectPanDisplay::DragHandler::reanchor() {
    fineMode = (current.keys & kShiftKey) != 0;
    anchorMouse = current.position;
    SpatialObjectPanDisplay* shown = display();
    SpatialHandlePosition position;
    if (panner && shown && panner->getHandlePosition(position, handle))
        anchorCentre = shown->unitToPixel(position.u, position.v);
}

void SpatialObjectPanDisplay::DragHandler::onBegin() {
    if (!panner) return;
    // The leap has to come before reanchor, which reads the handle's centre back from the panner;
    // the other way round, the first move would start from the old place.
    if (jump && moveTo(current.position))
        if (SpatialObjectPanDisplay* shown = display()) shown->redraw();
    reanchor();
    // If the panner refuses editing, live stays off, and the moves that follow are accepted but
    // change nothing.
    live = panner->setHandleEditing(handle, true);
}

bool SpatialObjectPanDisplay::DragHandler::onMove(std::int32_t moveFlags) {
    // Done before the move is worked out, so that a key change arriving together with a movement
    // already uses the new speed and origin.
    if (moveFlags & kMoveKeys) reanchor();
    if (!live || !(moveFlags & kMoveMoved)) return true;
    const double factor = fineMode ? kFineDragFactor : 1.0;
    // Measured from the anchor and not from the last move, so rounding errors don't add up and the
    // grip keeps its offset. With the centre at 50, the press at 52 and the pointer now at 60, the
    // target is 58 at normal speed.
    const Point target(
        roundPixel(anchorCentre.x + (static_cast<double>(current.position.x) - anchorMouse.x) * factor),
        roundPixel(anchorCentre.y + (static_cast<double>(current.position.y) - anchorMouse.y) * factor));
    if (moveTo(target))
        if (SpatialObjectPanDisplay* shown = display()) shown->redraw();
    return true;
}

bool SpatialObjectPanDisplay::DragHandler::onKeys() {
    reanchor();
    return true;
}

// Ends editing only if onBegin got it started, and clears live so that a second call does nothing.
// A cancelled drag is treated like a finished one, and the handle stays where it is.
void SpatialObjectPanDisplay::DragHandler::onEnd(bool) {
    if (live && panner) panner->setHandleEditing(handle, false);
    live = false;
}

} // namespace tz
