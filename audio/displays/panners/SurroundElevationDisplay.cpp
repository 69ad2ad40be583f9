// SurroundElevationDisplay: the view from behind and its altitude drag.
#include "audio/displays/panners/SurroundElevationDisplay.h"

#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tz {

// Shows a panner's altitude as heights in a half circle and lets a vertical drag or the wheel
// change it. Angles are radians: the sine of an elevation gives the height above the centre and
// its cosine the half width there. draw and project turn angles into points this way, while
// AltitudeDragHandler goes back from pointer travel to an angle with asin. The altitude itself
// lives in the panner, and both drag and wheel write it between setEditing(true) and
// setEditing(false).
DEFINE_CLASS(SurroundElevationDisplay, SurroundPanDisplayBase, "SurroundElevationDisplay");

namespace {

// Radians per wheel step, about 0.9 degrees.
constexpr float kAltitudeWheelStep = 0.016f;
constexpr float kQuarterPi = 0.7853982f;

} // namespace

SurroundElevationDisplay::SurroundElevationDisplay(const Rect& size, ISurroundPanner* shown,
                                                   std::uint32_t style, std::uint32_t customStyle)
    : SurroundPanDisplayBase(size, shown, style, customStyle) {}

Object* SurroundElevationDisplay::clone() const { return new SurroundElevationDisplay(*this); }

void SurroundElevationDisplay::readStyle() {
    headBackOverlayImage = style().getImage("headBackOverlayImage");
    SurroundPanDisplayBase::readStyle();
}

// With r = 100, azimuth 0 and elevation 0 give the centre, a quarter turn of azimuth gives the
// point 100 to the right, and elevation π/2 gives the top. Front and back directions with the same
// sine of azimuth fall on the same point.
PointF SurroundElevationDisplay::project(float azimuth, float elevation) const {
    const float r = planeRadius();
    return PointF(hGridMargin + r + r * std::cos(elevation) * std::sin(azimuth),
                  vGridMargin + r - r * std::sin(elevation));
}

void SurroundElevationDisplay::draw(const ViewEvent& event) {
    ParamDisplay::draw(event);
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const std::int32_t mode = port.getMode();
    port.setMode(mode | IGraphicsPort::kAntialias);
    snapSpeaker = -1;
    drawGrid(port, false);
    // The overlay goes above the grid but below speakers, chords and handles, which are drawn
    // after it.
    if (headBackOverlayImage)
        port.drawImage(headBackOverlayImage,
                       PointF(static_cast<float>(hGridMargin), static_cast<float>(vGridMargin)));
    drawSpeakers(port);
    if (panner) {
        const float r = planeRadius();
        // A horizontal line across the half circle at the height of an elevation. With r = 100 and
        // an elevation of 30 degrees it lies 50 above the centre and reaches about 87 to each
        // side.
        const auto chord = [&](float elevation, const Pen& pen) {
            const float y = static_cast<float>(roundPixel(vGridMargin + r - r * std::sin(elevation)));
            port.drawLine(
                PointF(static_cast<float>(roundPixel(hGridMargin + r - r * std::cos(elevation))), y),
                PointF(static_cast<float>(roundPixel(hGridMargin + r + r * std::cos(elevation))), y), pen);
        };
        const IVisualStyle& s = style();
        const std::int32_t count = panner->countInputChannels();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string key = "speaker" + panner->getChannelLabel(i).toUTF8();
            chord(panner->getChannelElevation(i), Pen(s.getColor(key.c_str(), kColorWhite), 1));
        }
        // Drawn after the channel chords, so it stays visible where a channel has the same
        // elevation, and before the handles, which need a second loop to lie on top of every
        // chord.
        chord(panner->getAltitude(), Pen(centerLineColor, 1));
        for (std::int32_t i = 0; i < count; ++i) {
            if (!panner->hasChannelPartner(i)) continue;
            const PointF p = project(panner->getChannelAzimuth(i), panner->getChannelElevation(i));
            const std::string key = "speaker" + panner->getChannelLabel(i).toUTF8();
            handleStyle.fillColor = s.getColor(key.c_str(), kColorWhite);
            handleStyle.setRadii(handleRadius, selectedRadius);
            // Converting a NaN or a float beyond the int32 range to an integer is undefined in
            // C++, so non-finite values become 0 and the rest is clamped first.
            const auto whole = [](float v) {
                return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -1e9f, 1e9f)) : 0;
            };
            drawPanHandle(handleStyle, Point(whole(p.x), whole(p.y)), port, kHandleFill);
        }
    }
    port.setMode(mode);
}

void SurroundElevationDisplay::drawSpeakers(IGraphicsPort& port) {
    if (small || !panner) return;
    const float r = planeRadius();
    const float m = static_cast<float>(speakerMargin);
    const float c = static_cast<float>(roundPixel(-speakerSize / 2.0));
    const RectF square(c, c, c + static_cast<float>(speakerSize), c + static_cast<float>(speakerSize));
    float previous = -1;
    const std::int32_t count = panner->countSpeakers();
    for (std::int32_t i = 0; i < count; ++i) {
        const float e = panner->getSpeakerElevation(i);
        // Compares with the speaker before only: elevations 0, 0, 0.5, 0.5 give two pairs of
        // icons, while 0, 0.5, 0 would give three.
        if (e == previous) continue;
        previous = e;
        // The icon is turned by its elevation, but at ear level by a quarter turn; side flips the
        // sign, so the left icon turns the opposite way to the right one.
        const float beta = e == 0 ? kHalfPi : e;
        for (const float side : {1.0f, -1.0f}) {
            // The icon's centre lies speakerMargin outside the arc, mirrored about the vertical
            // axis by side.
            const float x = hGridMargin + r + side * (r + m) * std::cos(e);
            const float y = vGridMargin + r - (r + m) * std::sin(e);
            const float turn = side * beta;
            port.saveState();
            port.addTransform(
                Transform(std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), x, y));
            if (speakerImage && imageTint)
                imageTint->drawTinted(port, speakerImage,
                                      RectF(0, 0, static_cast<float>(speakerImage->getWidth()),
                                            static_cast<float>(speakerImage->getHeight())),
                                      square, speakerDimmedColor);
            else
                port.drawRect(square, Pen(speakerDimmedColor, 1));
            // Without this the next icon's transform would be added to this one.
            port.restoreState();
        }
    }
}

// Empty because drawSpeakers above draws the icons in pairs per elevation and has no use for
// single speakers.
void SurroundElevationDisplay::drawSpeaker(IGraphicsPort&, std::int32_t) {}

// There is no hit test: any press may start the drag. The radius is taken once here, so the drag
// keeps its scale until it ends.
IMouseHandler* SurroundElevationDisplay::createMouseHandler(const MouseEvent&) {
    if (passive || !panner) return nullptr;
    return new AltitudeDragHandler(this, planeRadius());
}

bool SurroundElevationDisplay::onMouseDown(MouseEvent& event) {
    if (panner && (event.keys & kLeftButton) && (event.keys & kCommandKey)) {
        panner->resetToDefaults();
        return true;
    }
    return UserControl::onMouseDown(event);
}

bool SurroundElevationDisplay::onMouseMove(MouseEvent&) { return !passive; }

bool SurroundElevationDisplay::onMouseWheel(WheelEvent& event) {
    if (passive) return false;
    // Outside pan mode the step counts as handled but changes nothing.
    if (!panner || panner->getEditMode() != ISurroundPanner::kPanMode) return true;
    // One edit per step, as a drag makes: the host hears where the change begins and ends.
    const float step = event.direction == WheelEvent::kUp ? kAltitudeWheelStep : -kAltitudeWheelStep;
    panner->setEditing(true);
    panner->setAltitude(panner->getAltitude() + step);
    panner->setEditing(false);
    return true;
}

// ---- AltitudeDragHandler -------------------------------------------------------------------------------

SurroundElevationDisplay::AltitudeDragHandler::AltitudeDragHandler(SurroundElevationDisplay* display,
                                                                   float radius)
    : MouseHandler(display), panner(display ? display->getPanner() : nullptr),
      radius(std::max(radius, 1.0f)) {}

SurroundElevationDisplay* SurroundElevationDisplay::AltitudeDragHandler::display() const {
    return static_cast<SurroundElevationDisplay*>(getControl());
}

void SurroundElevationDisplay::AltitudeDragHandler::onBegin() {
    if (!panner) return;
    panner->setEditing(true);
    startAltitude = panner->getAltitude();
    // Shift must be the sole modifier here, whereas onMove tests the Shift bit alone.
    fineMode = (current.keys & kModifierMask) == kShiftKey;
    first.position = current.position;
}

bool SurroundElevationDisplay::AltitudeDragHandler::onMove(std::int32_t moveFlags) {
    if (!(moveFlags & kMoveMoved) || !panner) return true;
    const bool shift = (current.keys & kShiftKey) != 0;
    if (shift != fineMode) {
        // Continues from where the altitude is, at the new speed.
        fineMode = shift;
        // Without a new start point the whole travel so far would be rescaled and the altitude
        // would jump.
        startAltitude = panner->getAltitude();
        first.position = current.position;
    }
    const float factor = fineMode ? kFineDragFactor : 1.0f;
    const float v = std::clamp(
        std::sin(startAltitude) +
            (static_cast<float>(first.position.y) - static_cast<float>(current.position.y)) * factor / radius,
        0.0f, 1.0f);
    // A NaN passes through clamp unchanged, hence the second test. The clamp to 0..1 keeps the
    // angle between 0 and π/2.
    float angle = std::asin(std::isfinite(v) ? v : 0.0f);
    // Below 10 degrees the altitude snaps to 0, between 35 and 55 to 45; 30 degrees stays as it
    // is. Fine mode turns snapping off.
    if (panner->isSnapEnabled() && !fineMode) {
        const float d = angle * kRadiansToDegrees;
        if (d > 0 && d < 10)
            angle = 0;
        else if (d > 35 && d < 55)
            angle = kQuarterPi;
    }
    panner->setAltitude(angle);
    // The display can be null here, while the panner is held by the handler itself.
    if (SurroundElevationDisplay* shown = display()) shown->redraw();
    return true;
}

// Closes the edit opened in onBegin. A canceled drag is treated like a finished one and keeps the
// altitude reached.
void SurroundElevationDisplay::AltitudeDragHandler::onEnd(bool) {
    if (panner) panner->setEditing(false);
}

} // namespace tz
