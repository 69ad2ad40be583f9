// The drag gestures of the surround pan display. Each holds the panner, so that its edit gesture ends
// even when the display goes first; display steps are skipped then.
#include "audio/displays/panners/SurroundPanDisplay.h"

#include <cmath>

namespace tz {

namespace {

// Smallest magnitude a channel's angle offset and start spread may have while dragging; see
// awayFromZero.
constexpr float kMoveFloor = 0.01f;
constexpr float kReleaseFloor = 0.001f;
// Two over pi, which turns an elevation of 0 to a quarter turn into a size of 0 to 1: pi/4 gives
// 0.5.
constexpr float kTwoOverPi = 0.63662f;

/** At least floor in magnitude, keeping the sign (0 becomes floor). */
float awayFromZero(float value, float floor) {
    // NaN fails this comparison and the sign test below, so it comes out as plus floor.
    if (std::fabs(value) > floor) return value;
    return value < 0 ? -floor : floor;
}

} // namespace

// ---- ChannelSpreadHandler ------------------------------------------------------------------------------

SurroundPanDisplay::ChannelSpreadHandler::ChannelSpreadHandler(SurroundPanDisplay* display,
                                                               std::int32_t channel)
    : MouseHandler(display), panner(display ? display->getPanner() : nullptr), channel(channel) {}

// The constructor accepts only a SurroundPanDisplay, which is what makes the downcast valid. The
// result can be null, so each caller tests it.
SurroundPanDisplay* SurroundPanDisplay::ChannelSpreadHandler::display() const {
    return static_cast<SurroundPanDisplay*>(getControl());
}

// Records the channel's angle relative to the panner's azimuth, plus the spread, as the fixed
// reference onMove scales from. The angle is taken from the drawn point rather than from the
// panner, so it is measured the same way as the pointer's.
void SurroundPanDisplay::ChannelSpreadHandler::onBegin() {
    SurroundPanDisplay* shown = display();
    if (!panner || !shown) return;
    shown->setEditedChannel(channel);
    Point p;
    if (!shown->channelToPoint(channel, p)) p = Point();
    offset = shown->pointToAzimuth(static_cast<float>(p.x), static_cast<float>(p.y));
    startAzimuth = panner->getAzimuth();
    // Wrapping keeps the short way round: a channel at 3.0 with the azimuth at -3.0 gives 6.0,
    // which becomes about -0.28.
    offset = wrapAngle(offset - startAzimuth);
    panner->setEditing(true);
    startSpread = panner->getSpread();
}

// Scales the start spread by the ratio of the pointer's angle to the channel's start angle, both
// relative to the start azimuth. With an offset of 0.5 and a start spread of 1.0, a pointer at
// 0.75 sets 1.5. Working from start values rather than the current spread keeps errors from adding
// up over many moves.
bool SurroundPanDisplay::ChannelSpreadHandler::onMove(std::int32_t moveFlags) {
    SurroundPanDisplay* shown = display();
    if (!(moveFlags & kMoveMoved) || !panner || !shown) return true;
    const float c = wrapAngle(shown->pointToAzimuth(static_cast<float>(current.position.x),
                                                    static_cast<float>(current.position.y)) -
                              startAzimuth);
    // Guards the division below. Repeating it on each move is harmless, as a floored value maps to
    // itself.
    offset = awayFromZero(offset, kMoveFloor);
    // A start spread of 0 would hold the product at 0 wherever the pointer went, so the channels
    // could never be pulled apart.
    startSpread = awayFromZero(startSpread, kMoveFloor);
    panner->setSpread(startSpread * c / offset);
    shown->redraw();
    return true;
}

// Snaps, clears the display's drag state, then closes the edit gesture. The snap has to come
// before setEditing(false) so that its spread change belongs to the gesture. A cancelled drag
// takes the same path, and the start spread is not restored.
void SurroundPanDisplay::ChannelSpreadHandler::onEnd(bool) {
    if (!panner) return;
    if (SurroundPanDisplay* shown = display()) {
        if (shown->isChannelDragging()) {
            if (panner->isSnapEnabled()) {
                float azimuth = panner->getChannelAzimuth(channel);
                float elevation = panner->getChannelElevation(channel);
                float size = shown->snapCenterSizeDistance < 0 ? 1.0f : 0.0f;
                std::int32_t speaker = -1;
                // Kept because snapToSpeakers takes the azimuth by reference and the scaling below
                // needs the angle from before the snap.
                const float before = azimuth;
                if (shown->snapToSpeakers(azimuth, elevation, size, speaker)) {
                    const float d = std::fabs(before - panner->getAzimuth()) <= kReleaseFloor
                                        ? kReleaseFloor
                                        : before - panner->getAzimuth();
                    float spread = panner->getSpread();
                    if (std::fabs(spread) <= kReleaseFloor) spread = kReleaseFloor;
                    // Same proportion as in onMove: a channel 0.5 from the azimuth at spread 1.0,
                    // snapped to 0.6, needs spread 1.2. The floors above keep the divisor and the
                    // spread from being zero. Elevation and size from the snap are not used.
                    panner->setSpread(wrapAngle(azimuth - panner->getAzimuth()) * spread / d);
                }
            }
            shown->setChannelDragging(false);
            shown->redraw();
        }
        shown->setEditedChannel(-1);
        if (shown->getModel()) {
            shown->setHighlightedChannel(-1);
            shown->getModel()->selectChannel(-1);
        }
        shown->redraw();
    }
    panner->setEditing(false);
}

// ---- ChannelAltitudeHandler ----------------------------------------------------------------------------

SurroundPanDisplay::ChannelAltitudeHandler::ChannelAltitudeHandler(SurroundPanDisplay* display,
                                                                   std::int32_t channel)
    : MouseHandler(display), panner(display ? display->getPanner() : nullptr), channel(channel) {}

SurroundPanDisplay* SurroundPanDisplay::ChannelAltitudeHandler::display() const {
    return static_cast<SurroundPanDisplay*>(getControl());
}

void SurroundPanDisplay::ChannelAltitudeHandler::onBegin() {
    SurroundPanDisplay* shown = display();
    if (!panner || !shown) return;
    shown->setEditedChannel(channel);
    Point p;
    shown->channelToPoint(channel, p);
    startElevation = shown->pointToElevation(static_cast<float>(p.x), static_cast<float>(p.y));
    startAltitude = panner->getAltitude();
    panner->setEditing(true);
}

bool SurroundPanDisplay::ChannelAltitudeHandler::onMove(std::int32_t moveFlags) {
    SurroundPanDisplay* shown = display();
    if (!(moveFlags & kMoveMoved) || !panner || !shown) return true;
    // Adds the change in elevation to the start altitude, so grabbing the handle off its centre
    // causes no jump. From elevation 0.2 and altitude 0.1, a pointer at 0.5 sets 0.4.
    panner->setAltitude(shown->pointToElevation(static_cast<float>(current.position.x),
                                                static_cast<float>(current.position.y)) -
                        startElevation + startAltitude);
    shown->redraw();
    return true;
}

void SurroundPanDisplay::ChannelAltitudeHandler::onEnd(bool) {
    if (!panner) return;
    if (SurroundPanDisplay* shown = display()) {
        shown->setEditedChannel(-1);
        shown->setHighlightedChannel(-1);
        panner->selectChannel(-1);
        shown->redraw();
    }
    panner->setEditing(false);
}

// ---- HandleDragHandler ---------------------------------------------------------------------------------

SurroundPanDisplay::HandleDragHandler::HandleDragHandler(SurroundPanDisplay* display, std::int32_t mode,
                                                         bool jump, bool sizeLocked)
    : MouseHandler(display), panner(display ? display->getPanner() : nullptr), mode(mode), jump(jump),
      sizeLocked(sizeLocked) {}

SurroundPanDisplay* SurroundPanDisplay::HandleDragHandler::display() const {
    return static_cast<SurroundPanDisplay*>(getControl());
}

// Pairs the handle's present position with the pointer's, so that later moves count from here.
// Without it, switching the drag factor would rescale the distance already travelled and make the
// handle jump.
void SurroundPanDisplay::HandleDragHandler::reanchor() {
    SurroundPanDisplay* shown = display();
    if (!panner || !shown) return;
    const bool shift = (current.keys & kShiftKey) != 0;
    fineMode = shift;
    shown->setSnappingAllowed(!shift);
    float r;
    if (mode == ISurroundPanner::kBalanceMode) {
        startAngle = panner->getBalanceAzimuth();
        // Amount runs opposite to size: amount 1 matches size 0, and moveTo inverts it again.
        r = 1 - panner->getBalanceAmount();
    } else {
        startAngle = panner->getAzimuth();
        r = panner->getSize();
    }
    // Radius of the handle for r: 1 at r = 0, about 0.71 at r = 0.5, and 0 at r = 1, where the
    // angle no longer matters.
    const float k = std::cos(r * kHalfPi);
    const Point start = shown->axisPoint(std::sin(startAngle) * k, std::cos(startAngle) * k);
    startX = static_cast<float>(start.x);
    startY = static_cast<float>(start.y);
    anchorX = current.position.x;
    anchorY = current.position.y;
    startSize = panner->getSize();
    shown->redraw();
}

void SurroundPanDisplay::HandleDragHandler::moveTo() {
    SurroundPanDisplay* shown = display();
    if (!panner || !shown) return;
    const std::uint32_t keys = current.keys;
    // Option overrides the fine factor, so Shift with Option moves at full speed.
    const float factor = fineMode && !(keys & kOptionKey) ? kFineDragFactor : 1.0f;
    const float x =
        static_cast<float>(roundPixel(startX + (static_cast<double>(current.position.x) - anchorX) * factor));
    const float y =
        static_cast<float>(roundPixel(startY + (static_cast<double>(current.position.y) - anchorY) * factor));
    float a = shown->pointToAzimuth(x, y);
    float n = shown->pointToElevation(x, y) * kTwoOverPi;
    if (mode == ISurroundPanner::kBalanceMode) {
        panner->setBalanceAzimuth(a);
        panner->setBalanceAmount(1 - n);
    } else {
        const bool option = (keys & kOptionKey) != 0, shift = (keys & kShiftKey) != 0;
        if (option && shift) {
            n = heldSize; // only the direction moves
        } else if (option) {
            // Only the distance moves, along the line through the centre.
            a = std::fabs(a - startAngle) <= kHalfPi ? startAngle : wrapAngle(startAngle + kPi);
        }
        panner->setAzimuth(a);
        // Shift lifts the size lock for as long as it is held; the azimuth is written either way.
        if (!(sizeLocked && !shift)) panner->setSize(n);
    }
    shown->redraw();
}

void SurroundPanDisplay::HandleDragHandler::onBegin() {
    if (!panner || !display()) return;
    // Start and anchor are still 0 and fineMode is false here, so moveTo computes exactly the
    // pointer's position.
    if (jump) moveTo(); // lands the handle under the press, before the edit begins
    reanchor();
    // Taken once per drag, unlike startSize, which every reanchor renews. Option with Shift
    // therefore returns to the size at the start.
    heldSize = startSize;
    panner->setEditing(true);
}

void SurroundPanDisplay::HandleDragHandler::keyStateChanged(std::uint32_t keys) {
    // Pressing Shift or Option alone re-anchors; releasing a modifier does not.
    const std::uint32_t state = keys & ~static_cast<std::uint32_t>(kButtonMask);
    // The match is exact, so holding both keys leaves anchor and fineMode as they were. With no
    // key held fineMode also stays, until the next reanchor.
    if (state == kShiftKey || state == kOptionKey) reanchor();
}

bool SurroundPanDisplay::HandleDragHandler::onMove(std::int32_t moveFlags) {
    // Keys go first, so a move in the same event is measured from the new anchor.
    if (moveFlags & kMoveKeys) keyStateChanged(current.keys);
    if (moveFlags & kMoveMoved) moveTo();
    return true;
}

bool SurroundPanDisplay::HandleDragHandler::onKeys() {
    keyStateChanged(current.keys);
    return true;
}

void SurroundPanDisplay::HandleDragHandler::onEnd(bool) {
    if (!panner) return;
    SurroundPanDisplay* shown = display();
    // Fine mode skips the snap so that a finely placed handle stays put; reanchor has already
    // disallowed snapping on the display in that case.
    if (shown && !fineMode) {
        if (panner->isSnapEnabled()) {
            std::int32_t speaker = -1;
            if (panner->getEditMode() == ISurroundPanner::kBalanceMode) {
                float b = panner->getBalanceAzimuth(), altitude = panner->getAltitude();
                float s = 1 - panner->getBalanceAmount();
                if (shown->snapToSpeakers(b, altitude, s, speaker)) {
                    panner->setBalanceAzimuth(b);
                    panner->setBalanceAmount(1 - s);
                }
            } else {
                float a = panner->getAzimuth(), altitude = panner->getAltitude();
                const float size = panner->getSize();
                const float centre = shown->snapCenterSizeDistance;
                float f = centre <= size ? 1.0f : 0.0f;
                if (shown->snapToSpeakers(a, altitude, f, speaker)) {
                    panner->setAzimuth(a);
                    panner->setAltitude(altitude);
                    // Sizes from 1 - centre to centre are kept and only the direction snaps. With
                    // centre at 0.8, a size of 0.5 stays, while 0.1 or 0.9 takes f as
                    // snapToSpeakers left it.
                    if (!panner->isSizeLocked() && (size < 1 - centre || size > centre)) panner->setSize(f);
                }
            }
        }
        shown->setSnappingAllowed(false);
        shown->redraw();
    }
    // Runs without a display too, so the gesture opened in onBegin is closed.
    panner->setEditing(false);
    if (shown) shown->redraw();
}

} // namespace tz
