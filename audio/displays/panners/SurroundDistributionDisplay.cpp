// SurroundDistributionDisplay: hit test, drawing, clicks, wheel and the channel drag.
#include "audio/displays/panners/SurroundDistributionDisplay.h"

#include "foundation/objects/core/Variant.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/View.h"

#include <cmath>

namespace tz {

// Shows each input channel of a surround model as a handle on a round plane, and lets the mouse
// select, solo, switch, resize and drag them. The model is reached through two weak references,
// one for the plane and one for the channels, and the code checks for null before using them. Hit
// testing feeds the hover, the press and the start of a drag; hover sets the highlighted channel,
// which the wheel then resizes. A drag writes raw angles to the model while it moves, and drawing
// only previews the snapped direction. The snap itself is written when the drag ends.
DEFINE_CLASS(SurroundDistributionDisplay, SurroundDisplayBase, "SurroundDistributionDisplay");

// Accepts a model only when it answers both interfaces, so a display never holds the plane without
// the channels. Both queried references are released on return, and the result is a plain pointer
// that the caller does not own.
ISurroundPanner* SurroundDistributionDisplay::planeOf(IUnknown* model) {
    if (!model) return nullptr;
    auto plane = adoptRef(tz::queryInterface<ISurroundPanner>(model));
    auto channels = adoptRef(tz::queryInterface<ISurroundDistribution>(model));
    // The model keeps itself; the display holds it weakly.
    return plane && channels ? plane.get() : nullptr;
}

SurroundDistributionDisplay::SurroundDistributionDisplay(const Rect& size, IUnknown* shown,
                                                         std::uint32_t style, std::uint32_t customStyle)
    : SurroundDisplayBase(size, planeOf(shown), style, customStyle) {
    // A non-null model here means planeOf found both interfaces, so this second query fills the
    // matching channel reference.
    if (getModel()) {
        auto channels = adoptRef(tz::queryInterface<ISurroundDistribution>(shown));
        distribution = channels.get();
    }
    // Hover reaches the view.
    if (IView* view = getView()) view->setProperty(kViewHover, Variant(1));
}

Object* SurroundDistributionDisplay::clone() const { return new SurroundDistributionDisplay(*this); }

// Finds the nearest handle or speaker within the handle radius; with no model the default Hit
// comes back.
SurroundDistributionDisplay::Hit SurroundDistributionDisplay::hitTest(Point point) const {
    Hit hit;
    ISurroundDistribution* channels = distribution.get();
    ISurroundPanner* plane = getModel();
    if (!channels || !plane) return hit;
    // The comparison is strict, so with a radius of 3 a point at distance 2.9 hits and one at
    // exactly 3 misses. Each hit lowers the limit for the later candidates.
    double best = channelHandleRadius;
    const auto distance = [point](Point p) {
        const double dx = static_cast<double>(point.x) - p.x, dy = static_cast<double>(point.y) - p.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    // Runs from last to first so that, of two channels at the same distance, the higher index
    // wins, which is also the one draw paints later and so on top.
    for (std::int32_t i = channels->countInputChannels() - 1; i >= 0; --i) {
        Point p;
        if (!channelToPoint(i, p)) continue;
        const double d = distance(p);
        if (d < best) {
            best = d;
            hit = Hit{kHitChannel, i};
        }
    }
    // Speakers come second and must be strictly nearer: at 2 pixels each the channel wins, but a
    // speaker at 1 pixel beats a channel at 2.
    for (std::int32_t i = 0; i < channels->countSpeakers(); ++i) {
        if (!channels->isSpeakerEnabled(i)) continue;
        Point p;
        float azimuth = 0;
        if (!speakerToPoint(i, p, azimuth)) continue;
        const double d = distance(p);
        if (d < best) {
            best = d;
            hit = Hit{kHitSpeaker, i};
        }
    }
    return hit;
}

// ---- drawing -------------------------------------------------------------------------------------------

void SurroundDistributionDisplay::draw(const ViewEvent& event) {
    ParamDisplay::draw(event);
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const std::int32_t mode = port.getMode();
    if (!(mode & IGraphicsPort::kAntialias)) port.setMode(mode | IGraphicsPort::kAntialias);
    // Cleared for each pass; snapChannelAzimuth may set it in the channel loop below, and
    // drawSpeaker reads it afterwards for the highlight colour. Speakers must therefore be drawn
    // after the channels.
    snapSpeaker = -1;
    const Point margins(hGridMargin, vGridMargin);
    if (gridImage) {
        if (scaleImages)
            drawStyleImage(port, gridImage, margins);
        else
            port.drawImage(gridImage, PointF(margins));
    } else {
        // The bitmap starts one pixel outside the margin, so a margin of 64 gives an inset of 63;
        // margins below 2 give 0. It is built once and reused while gridBitmap is set.
        const std::int32_t insetX = hGridMargin >= 2 ? hGridMargin - 1 : 0;
        const std::int32_t insetY = vGridMargin >= 2 ? vGridMargin - 1 : 0;
        if (!gridBitmap) gridBitmap = buildGridBitmap(insetX, insetY);
        if (gridBitmap)
            port.drawImage(gridBitmap.get(), PointF(static_cast<float>(insetX), static_cast<float>(insetY)));
    }
    ISurroundDistribution* channels = distribution.get();
    const Rect size = bounds();
    const RectF plane(static_cast<float>(hGridMargin), static_cast<float>(vGridMargin),
                      static_cast<float>(size.width() - hGridMargin),
                      static_cast<float>(size.height() - vGridMargin));
    // Halos go under the mask, which covers whatever spills outside the circle. The handles are
    // drawn after it and stay whole.
    if (channels && !small && channelSizeGradient)
        for (std::int32_t i = 0; i < channels->countInputChannels(); ++i)
            drawChannelSizeHalo(port, plane, channels->getChannelAzimuth(i), channels->getChannelElevation(i),
                                channels->getChannelSize(i));
    drawMask(port);
    if (channels && !small) {
        for (std::int32_t i = 0; i < channels->countInputChannels(); ++i) {
            const float a = channels->getChannelAzimuth(i), e = channels->getChannelElevation(i);
            // Azimuth 0 points up and a quarter turn points right. The cosine of the elevation
            // shortens the distance: elevation 0 lies on the rim, and a quarter turn lies at the
            // centre.
            const Point p = axisPoint(std::sin(a) * std::cos(e), std::cos(a) * std::cos(e));
            std::int32_t flags = kChannelFilled;
            if (i == highlightedChannel) {
                flags |= kChannelDragged;
                float shown = a;
                // Only the marker moves to the snapped azimuth; the handle stays at the model's
                // own angle until the drag ends.
                if (channels->isSnapEnabled() && channelDragging) shown = snapChannelAzimuth(a, e);
                drawSnapMarker(port, shown, 0);
            }
            if (!channels->isChannelEnabled(i)) flags |= kChannelInactive;
            drawChannelHandle(port, i, p.x, p.y, flags);
        }
    }
    drawSpeakers(port);
    // Restores the port's mode only if antialiasing was added above.
    if (!(mode & IGraphicsPort::kAntialias)) port.setMode(mode);
}

void SurroundDistributionDisplay::drawSpeaker(IGraphicsPort& port, std::int32_t i) {
    ISurroundDistribution* channels = distribution.get();
    if (!channels) return;
    const Color color = i == snapSpeaker ? snapHighlightColor : speakerColor;
    // Centres the square on the origin: size 16 spans -8 to 8. An odd size such as 15 rounds -7.5
    // away from zero and spans -8 to 7.
    const float c = static_cast<float>(roundPixel(-speakerSize / 2.0));
    const RectF square(c, c, c + static_cast<float>(speakerSize), c + static_cast<float>(speakerSize));
    if (speakerImage && ceilingSpeakerImage) {
        // Speakers above the horizontal plane get the ceiling image; elevation 0 counts as
        // ordinary.
        IImage* image = channels->getSpeakerElevation(i) > 0 ? ceilingSpeakerImage : speakerImage;
        if (imageTint)
            imageTint->drawTinted(
                port, image,
                RectF(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())),
                square, color);
        return;
    }
    port.drawRect(square, Pen(speakerColor, 1));
}

// ---- mouse ---------------------------------------------------------------------------------------------

IMouseHandler* SurroundDistributionDisplay::createMouseHandler(const MouseEvent& event) {
    if (passive || !distribution.get()) return nullptr;
    const Hit hit = hitTest(event.position);
    if (hit.kind != kHitChannel) return nullptr;
    Point p;
    if (!channelToPoint(hit.index, p)) return nullptr;
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    return new ChannelDragHandler(this, hit.index, pointToAzimuth(x, y), pointToElevation(x, y));
}

bool SurroundDistributionDisplay::onMouseDown(MouseEvent& event) {
    ISurroundDistribution* channels = distribution.get();
    if (channels && (event.keys & kLeftButton)) {
        const Hit hit = hitTest(event.position);
        if (hit.kind == kHitChannel) {
            channels->selectChannel(hit.index);
            // Soloing consumes the press, so neither the enable toggle nor the base class's
            // handling follows.
            if (event.keys & kCommandKey) {
                channels->soloChannel(hit.index);
                return true;
            }
            IView* view = getView();
            if (view && view->isPressInsideContent(event))
                channels->setChannelEnabled(hit.index, !channels->isChannelEnabled(hit.index));
        }
    }
    return SurroundDisplayBase::onMouseDown(event);
}

bool SurroundDistributionDisplay::onMouseMove(MouseEvent& event) {
    if (passive) return false;
    const Hit hit = hitTest(event.position);
    const std::int32_t channel = hit.kind == kHitChannel ? hit.index : -1;
    // Redraws only when the hovered channel changes. A speaker or empty space gives -1, which also
    // leaves the wheel without a target.
    if (channel != highlightedChannel) {
        highlightedChannel = channel;
        invalidateAll();
    }
    return true;
}

bool SurroundDistributionDisplay::onMouseWheel(WheelEvent& event) {
    if (passive) return false;
    ISurroundDistribution* channels = distribution.get();
    if (!channels || highlightedChannel < 0) return false;
    // Direction 0 enlarges: a size of 0.25 becomes 0.35, and the other direction makes it 0.15.
    const float step = event.direction == 0 ? 0.1f : -0.1f;
    channels->setChannelSize(highlightedChannel, channels->getChannelSize(highlightedChannel) + step);
    invalidateAll();
    return true;
}

// ---- the channel drag ----------------------------------------------------------------------------------

SurroundDistributionDisplay::ChannelDragHandler::ChannelDragHandler(SurroundDistributionDisplay* shown,
                                                                    std::int32_t dragged, float azimuth,
                                                                    float elevation)
    : UserControl::MouseHandler(shown), model(shown ? shown->getDistribution() : nullptr), channel(dragged),
      startAzimuth(azimuth), startElevation(elevation) {}

// The cast holds because the constructor takes only this display type.
SurroundDistributionDisplay* SurroundDistributionDisplay::ChannelDragHandler::display() const {
    return static_cast<SurroundDistributionDisplay*>(getControl());
}

void SurroundDistributionDisplay::ChannelDragHandler::onBegin() {
    SurroundDistributionDisplay* shown = display();
    if (!model || !shown) return;
    shown->setEditedChannel(channel);
    model->setChannelEditing(channel, true);
    // Shift at the press turns snapping off for the whole drag, both the preview in draw and the
    // final snap in onEnd.
    shown->setChannelDragging(!(current.keys & kShiftKey));
}

bool SurroundDistributionDisplay::ChannelDragHandler::onMove(std::int32_t moveFlags) {
    SurroundDistributionDisplay* shown = display();
    if (!model || !shown || !(moveFlags & kMoveMoved)) return true;
    const float x = static_cast<float>(current.position.x), y = static_cast<float>(current.position.y);
    float a = shown->pointToAzimuth(x, y), e = shown->pointToElevation(x, y);
    // Keys are read on every move, so the constraint can change or be dropped in mid-drag.
    if (current.keys & kOptionKey) {
        if (current.keys & kShiftKey)
            e = startElevation; // only the direction moves
        else
            a = std::fabs(a - startAzimuth) <= kHalfPi ? startAzimuth
                                                       : startAzimuth + kPi; // only the distance
    }
    // Adding kPi above can carry the azimuth past a full turn's usual range, so it is wrapped
    // before the model gets it.
    model->setChannelAzimuth(channel, wrapAngle(a));
    model->setChannelElevation(channel, wrapAngle(e));
    shown->redraw();
    return true;
}

void SurroundDistributionDisplay::ChannelDragHandler::onEnd(bool) {
    if (!model) return;
    SurroundDistributionDisplay* shown = display();
    if (shown && shown->isChannelDragging()) {
        if (model->isSnapEnabled()) {
            // Snapping works on local copies; only the two angles go back to the model, while the
            // adjusted size and the speaker found are dropped.
            float a = model->getChannelAzimuth(channel), e = model->getChannelElevation(channel);
            float size = shown->snapCenterSizeDistance < 0 ? 1.0f : 0.0f;
            std::int32_t speaker = -1;
            if (shown->snapToSpeakers(a, e, size, speaker)) {
                model->setChannelAzimuth(channel, a);
                model->setChannelElevation(channel, e);
            }
        }
        shown->setChannelDragging(false);
        shown->redraw();
    }
    if (shown) {
        shown->setEditedChannel(-1);
        shown->setHighlightedChannel(-1);
        shown->redraw();
    }
    // Closes the gesture opened in onBegin. It comes last so that the snapped angles still belong
    // to the same edit, and it runs even when the display is gone.
    model->setChannelEditing(channel, false);
}

} // namespace tz
