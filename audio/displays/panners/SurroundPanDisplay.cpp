// SurroundPanDisplay: drawing, hit test, hover, clicks, wheel and tooltips of the top view.
#include "audio/displays/panners/SurroundPanDisplay.h"

#include "foundation/objects/core/Variant.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tz {

// Draws the top view of a panner and turns pointer input into edits of it. The base class reads
// the style and draws the grid from images or from bitmaps it builds once and keeps; the display
// adds mask, channels, handles and speakers according to the edit mode. Drawing and input share
// state: draw leaves the main handle's place in handleX and handleY, where hitTest looks for it,
// and the hover state set by onMouseMove picks colours and markers in the next draw. Values live
// in the panner, so nothing here needs to be kept in step with it.
DEFINE_CLASS_ABSTRACT(SurroundPanDisplayBase, SurroundDisplayBase, "SurroundPanDisplayBase");
DEFINE_CLASS(SurroundPanDisplay, SurroundPanDisplayBase, "SurroundPanDisplay");

namespace {

float distance(Point a, Point b) {
    // In floating point: pointer positions may lie anywhere in the int32 range.
    const float dx = static_cast<float>(a.x) - static_cast<float>(b.x);
    const float dy = static_cast<float>(a.y) - static_cast<float>(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

/** An image of w × h centred on the origin of a frame turned by angle at the point. */
void drawTurnedImage(IGraphicsPort& port, IImage* image, Point at, float angle) {
    if (!image) return;
    port.saveState();
    port.addTransform(Transform(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle),
                                static_cast<float>(at.x), static_cast<float>(at.y)));
    // An image 21 pixels wide starts at -10, so its middle pixel begins at the origin and the
    // image turns about its own centre.
    port.drawImage(image, PointF(static_cast<float>(roundPixel(0.5 - image->getWidth() / 2.0)),
                                 static_cast<float>(roundPixel(0.5 - image->getHeight() / 2.0))));
    port.restoreState();
}

} // namespace

// ---- SurroundPanDisplayBase ----------------------------------------------------------------------------

SurroundPanDisplayBase::SurroundPanDisplayBase(const Rect& size, ISurroundPanner* shown, std::uint32_t style,
                                               std::uint32_t customStyle)
    : SurroundDisplayBase(size, shown, style, customStyle) {
    panner.assign(shown);
}

// The grid bitmaps depend on size, margins and colours, so both a new layout and a new style drop
// them, and the next drawGrid builds them again. With both grid images present drawGrid returns
// before it uses them.
void SurroundPanDisplayBase::dropCachedBitmaps() {
    if (gridImage && gridBalanceImage) return;
    maskBitmap = nullptr;
    gridBitmap = nullptr;
    balanceGridBitmap = nullptr;
}

void SurroundPanDisplayBase::updateLayout() {
    SurroundDisplayBase::updateLayout();
    dropCachedBitmaps();
}

void SurroundPanDisplayBase::readStyle() {
    SurroundDisplayBase::readStyle();
    const IVisualStyle& s = style();
    gridBalanceImage = s.getImage("gridBalanceImage");
    // With this fallback a style that has just gridImage still takes the image path in drawGrid
    // and shows the same grid in both modes.
    if (!gridBalanceImage) gridBalanceImage = gridImage;
    gridBackImage = s.getImage("gridBackImage");
    balanceMaskImage = s.getImage("balanceMaskImage");
    centerHandleColor = s.getColor("centerHandleColor", kSurroundGrey);
    balanceHandleColor = s.getColor("balanceHandleColor", kSurroundGrey);
    centerLineColor = s.getColor("centerLineColor", kSurroundGrey);
    // Falls back to centerLineColor, so it must be read after it.
    centerLineMOColor = s.getColor("centerLineMOColor", centerLineColor);
    speakerMutedColor = s.getColor("speakerMutedColor", Color(255, 0, 0, 255));
    speakerMouseoverColor = s.getColor("speakerMouseoverColor", kColorWhite);
    speakerDimmedColor = s.getColor("speakerDimmedColor", kSurroundGrey);
    centerOverlayGradient.assign(s.getObject("centerOverlayGradient"));
    // The present radius is the default and also survives a non-finite metric.
    const float radius = s.getMetric("centerGradientRadius", centerGradientRadius);
    if (std::isfinite(radius)) centerGradientRadius = radius;
    // Must follow the image lookups, since dropCachedBitmaps decides by the new gridImage and
    // gridBalanceImage.
    dropCachedBitmaps();
}

// panMode selects between the pan grid and the balance grid; the back image lies beneath either.
// Image pairs take precedence, and without a complete pair both bitmaps are built on first use,
// whichever mode is asked for.
void SurroundPanDisplayBase::drawGrid(IGraphicsPort& port, bool panMode) {
    const Point margins(hGridMargin, vGridMargin);
    const auto drawAtMargins = [&](IImage* image) {
        if (scaleImages)
            drawStyleImage(port, image, margins);
        else
            port.drawImage(image, PointF(margins));
    };
    if (gridBackImage) drawAtMargins(gridBackImage);
    if (gridImage && gridBalanceImage) {
        drawAtMargins(panMode ? gridImage : gridBalanceImage);
        return;
    }
    // The bitmap begins one pixel outside the margin and its circle one pixel inside the bitmap,
    // so with a margin of 10 the circle starts at 9 + 1 = 10. This leaves room for the outline's
    // width.
    const std::int32_t insetX = hGridMargin >= 2 ? hGridMargin - 1 : 0;
    const std::int32_t insetY = vGridMargin >= 2 ? vGridMargin - 1 : 0;
    if (!gridBitmap) gridBitmap = buildGridBitmap(insetX, insetY);
    if (!balanceGridBitmap) {
        const Rect size = bounds();
        const std::int32_t bw = size.width() - 2 * insetX, bh = size.height() - 2 * insetY;
        // Bounds too small for the insets leave the bitmap null; nothing is drawn then, and the
        // next draw tries again.
        if (bw > 0 && bh > 0) {
            balanceGridBitmap =
                adoptRef(ZorvGetGraphicsHelper().createBitmap(bw, bh, kBitmapARGB32, contentScale));
            // The port lives just for this if statement, so it is released before the bitmap is
            // drawn below.
            if (auto bitmapPort = balanceGridBitmap ? adoptRef(balanceGridBitmap->createPort()) : nullptr) {
                const RectF outer(1, 1, static_cast<float>(bw - 1), static_cast<float>(bh - 1));
                bitmapPort->drawEllipse(outer, Pen(outlineColor, 1));
                // A quarter of the width on each side makes the inner circle half as wide as the
                // outer: 100 gives an inset of 25 and a circle of 50.
                const float inset = outer.width() / 4;
                bitmapPort->drawEllipse(
                    RectF(outer.left + inset, outer.top + inset, outer.right - inset, outer.bottom - inset),
                    Pen(gridColor, 1));
            }
        }
    }
    IBitmap* grid = panMode ? gridBitmap.get() : balanceGridBitmap.get();
    if (grid) port.drawImage(grid, PointF(static_cast<float>(insetX), static_cast<float>(insetY)));
}

// ---- SurroundPanDisplay --------------------------------------------------------------------------------

SurroundPanDisplay::SurroundPanDisplay(const Rect& size, ISurroundPanner* shown, std::uint32_t style,
                                       std::uint32_t customStyle)
    : SurroundPanDisplayBase(size, shown, style, customStyle) {
    // Hover and tooltips reach the view.
    if (IView* view = getView()) view->setProperty(kViewHover, Variant(1));
}

Object* SurroundPanDisplay::clone() const { return new SurroundPanDisplay(*this); }

void SurroundPanDisplay::drawMask(IGraphicsPort& port) {
    if (maskImage && balanceMaskImage) {
        // Any mode other than pan takes the balance mask. If one of the two images is missing, the
        // base class draws its mask in every mode.
        const bool balance = panner && panner->getEditMode() != ISurroundPanner::kPanMode;
        IImage* image = balance ? balanceMaskImage : maskImage;
        if (scaleImages)
            drawStyleImage(port, image, Point());
        else
            port.drawImage(image, PointF(0, 0));
        return;
    }
    SurroundDisplayBase::drawMask(port);
}

void SurroundPanDisplay::draw(const ViewEvent& event) {
    ParamDisplay::draw(event);
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const std::int32_t mode = port.getMode();
    port.setMode(mode | IGraphicsPort::kAntialias);
    // Cleared for each draw. drawDirectionHandle may set it again, and drawSpeaker reads it, which
    // is why the speakers are drawn after the handles.
    snapSpeaker = -1;
    if (panner && panner->getEditMode() == ISurroundPanner::kBalanceMode) {
        drawGrid(port, false);
        drawMask(port);
        drawChannels(port, true);
        drawBalanceHandle(port, false);
    } else if (panner && panner->getEditMode() == ISurroundPanner::kPanMode) {
        drawGrid(port, true);
        // One halo per input channel, all of the panner's size, laid down before the mask so that
        // the mask covers what it overlaps.
        if (!small && channelSizeGradient) {
            const Rect size = bounds();
            const RectF plane(static_cast<float>(hGridMargin), static_cast<float>(vGridMargin),
                              static_cast<float>(size.width() - hGridMargin),
                              static_cast<float>(size.height() - vGridMargin));
            const std::int32_t count = panner->countInputChannels();
            for (std::int32_t i = 0; i < count; ++i)
                drawChannelSizeHalo(port, plane, panner->getChannelAzimuth(i), panner->getChannelElevation(i),
                                    panner->getSize());
        }
        drawMask(port);
        // Must come before drawDirectionHandle: both write handleX and handleY, and in pan mode
        // hitTest has to find the direction handle, not the dimmed balance handle.
        drawBalanceHandle(port, true);
        drawDirectionHandle(port);
        drawChannels(port, false);
    } else {
        // No panner, or a mode of neither kind: the plane alone.
        drawGrid(port, true);
        drawMask(port);
    }
    drawSpeakers(port);
    port.setMode(mode);
}

void SurroundPanDisplay::drawSpeaker(IGraphicsPort& port, std::int32_t i) {
    if (!panner) return;
    const float elevation = panner->getSpeakerElevation(i);
    // The further a speaker's elevation is from the altitude, the fainter it gets: a quarter turn
    // apart costs 127.5, leaving about half opacity. A non-finite difference counts as 255 and
    // makes the speaker fully transparent.
    const float fade = std::fabs(panner->getAltitude() - elevation) * 81.169014f;
    const std::uint8_t alpha =
        static_cast<std::uint8_t>(std::clamp(255.0f - (std::isfinite(fade) ? fade : 255.0f), 0.0f, 255.0f));
    const bool muted = panner->isSpeakerMuted(i);
    Color color;
    // The order sets the priority: the snap target wins over muted, muted over hovered. The fading
    // applies just to the plain colour, so the marked states stay fully visible.
    if (i == snapSpeaker)
        color = snapHighlightColor;
    else if (muted)
        color = speakerMutedColor;
    else if (i == hoveredSpeaker)
        color = speakerMouseoverColor;
    else
        color = speakerColor.withAlpha(alpha);
    // The square is centred on the origin, so the port's frame must already be placed at the
    // speaker.
    const float c = static_cast<float>(roundPixel(-speakerSize / 2.0));
    const RectF square(c, c, c + static_cast<float>(speakerSize), c + static_cast<float>(speakerSize));
    if (speakerImage && ceilingSpeakerImage) {
        IImage* image = elevation > 0 ? ceilingSpeakerImage : speakerImage;
        if (imageTint)
            imageTint->drawTinted(
                port, image,
                RectF(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight())),
                square, color);
        return;
    }
    // Without the image pair there is a plain outline, which shows muting but neither hover, snap
    // target nor fading.
    port.drawRect(square, Pen(muted ? speakerMutedColor : speakerColor, 1));
}

void SurroundPanDisplay::drawChannels(IGraphicsPort& port, bool dimmed) {
    if (small || !panner) return;
    const std::int32_t count = panner->countInputChannels();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!panner->hasChannelPartner(i)) continue;
        const float a = panner->getChannelAzimuth(i), e = panner->getChannelElevation(i);
        // The cosine of the elevation draws raised channels towards the centre: at 60 degrees a
        // channel sits at half the radius, straight overhead in the middle.
        const Point p = axisPoint(std::sin(a) * std::cos(e), std::cos(a) * std::cos(e));
        if (i == highlightedChannel) {
            // The channel's place on the rim; while it is dragged with snapping, where it would snap to.
            const bool snapping = panner->isSnapEnabled() && channelDragging;
            drawSnapMarker(port, snapping ? snapChannelAzimuth(a, panner->getAltitude()) : a, 0);
        }
        std::int32_t flags = 0;
        if (dimmed) flags |= kChannelDimmed;
        if (i == editedChannel) flags |= kChannelDragged;
        drawChannelHandle(port, i, p.x, p.y, flags);
    }
}

void SurroundPanDisplay::drawBalanceHandle(IGraphicsPort& port, bool dimmed) {
    if (!panner) return;
    const float b = panner->getBalanceAzimuth(), m = panner->getBalanceAmount();
    // Amount 0 puts the handle in the centre and amount 1 on the rim; 0.5 gives cos(45°), about
    // 0.71 of the radius.
    const float k = std::cos((1 - m) * kHalfPi);
    const Point at = axisPoint(std::sin(b) * k, std::cos(b) * k);
    // Stored before the early return below, so the position is updated even when no handle is
    // drawn.
    handleX = at.x;
    handleY = at.y;
    Color color = balanceHandleColor;
    if (dimmed) {
        // A balance at rest is not shown at all in pan mode.
        if (b == 0 && m == 0) return;
        // Halves the colour and reduces it to a grey of the same brightness: (200, 100, 50)
        // becomes (100, 50, 25) and then 62 in all three parts. Alpha is kept.
        const float r = color.red / 2, g = color.green / 2, bl = color.blue / 2;
        const auto l = static_cast<std::uint8_t>(std::clamp(0.3f * r + 0.59f * g + 0.11f * bl, 0.0f, 255.0f));
        color = Color(l, l, l, color.alpha);
    } else {
        if (panner->isSnapEnabled() && snappingAllowed) {
            // snapToSpeakers changes its arguments, so it gets copies and the handle itself stays
            // at the real balance. The half transparent handle drawn here marks the place it would
            // snap to.
            float azimuth = b, altitude = panner->getAltitude(), size = 1 - m;
            std::int32_t speaker = -1;
            if (snapToSpeakers(azimuth, altitude, size, speaker)) {
                const float d = std::cos(size * kHalfPi);
                handleStyle.fillColor = color.withAlpha(127);
                handleStyle.setRadii(tiny ? handleRadius - 1 : handleRadius, selectedRadius);
                drawPanHandle(handleStyle, axisPoint(std::sin(azimuth) * d, std::cos(azimuth) * d), port,
                              kHandleFill);
            }
        }
        // Fully opaque while hovered or dragged, about three quarters opaque otherwise.
        color.alpha = handleActive ? 255 : 191;
    }
    handleStyle.fillColor = color;
    handleStyle.setRadii(tiny ? handleRadius - 1 : handleRadius, selectedRadius);
    drawPanHandle(handleStyle, at, port, dimmed ? 0 : kHandleFill);
}

void SurroundPanDisplay::drawDirectionHandle(IGraphicsPort& port) {
    if (!panner) return;
    const float a = panner->getAzimuth(), s = panner->getSize();
    // The reverse of the balance amount: size 0 puts the handle on the rim, size 1 in the centre.
    const float k = std::cos(s * kHalfPi);
    const Point at = axisPoint(std::sin(a) * k, std::cos(a) * k);
    handleX = at.x;
    handleY = at.y;
    // Places the shadow slightly nearer to the centre than the handle. At size 0 the angle is
    // about 0.03 instead of 0, and at size 1 it is π/2, where both meet in the centre.
    const float beta = s * 1.5393804f + 0.03141593f;
    const bool snapping = panner->isSnapEnabled();
    const float h = snapping ? s : 0;
    // f is 1 when the size is large enough to snap to the centre and 0 when the target is on the
    // rim. With snapping off, h is 0 and the size plays no part.
    const float f = snapCenterSizeDistance <= h ? 1.0f : 0.0f;
    float snapped = a;
    if (snapping && snappingAllowed) {
        float altitude = panner->getAltitude(), size = f;
        std::int32_t speaker = -1;
        // Remembered for drawSpeaker, which highlights this speaker later in the same draw.
        if (snapToSpeakers(snapped, altitude, size, speaker)) snapSpeaker = speaker;
    }
    // A marker on the rim goes beneath the line and handle. The one for the centre is drawn at the
    // end, since the handle is close to it then and would cover it.
    if (handleActive && f != 1) drawSnapMarker(port, snapped, f * kHalfPi);
    const Rect size = bounds();
    const PointF centre(static_cast<float>(roundPixel((size.width() - 1) / 2.0)),
                        static_cast<float>(roundPixel((size.height() - 1) / 2.0)));
    if (sizeHandleImage && sizeHandleImageMouseover) {
        if (sizeHandleShadowImage)
            drawTurnedImage(port, sizeHandleShadowImage,
                            axisPoint(std::cos(beta) * std::sin(a), std::cos(beta) * std::cos(a)), a);
        port.drawLine(centre, PointF(at), Pen(handleActive ? centerLineMOColor : centerLineColor, 1.5f));
        // The gradient lies over the inner end of the line but under the handle image.
        if (centerGradientRadius != 0 && !small) {
            const PointF middle(size.width() / 2.0f, size.height() / 2.0f);
            const float r = centerGradientRadius;
            port.fillEllipse(RectF(middle.x - r, middle.y - r, middle.x + r, middle.y + r),
                             radialBrush(centerOverlayGradient.get(), middle, r));
        }
        drawTurnedImage(port, handleActive ? sizeHandleImageMouseover : sizeHandleImage, at, a);
    } else {
        port.drawLine(centre, PointF(at), Pen(centerLineColor, 1.5f));
        handleStyle.fillColor = centerHandleColor;
        handleStyle.setRadii(tiny ? handleRadius - 1 : handleRadius, selectedRadius);
        drawPanHandle(handleStyle, at, port, kHandleFill);
    }
    if (handleActive && f == 1) drawSnapMarker(port, snapped, kHalfPi);
}

// Handle, channels and speakers compete by distance, and each must be strictly nearer than the
// best so far. The handle's place is the one left by the last draw, so it is as current as that
// draw.
SurroundPanDisplay::Hit SurroundPanDisplay::hitTest(Point point, bool preferChannels) const {
    Hit hit;
    float best = channelHandleRadius;
    const float toHandle = distance(point, Point(handleX, handleY));
    if (toHandle < best) {
        hit.kind = kHitHandle;
        best = toHandle;
    }
    // Forgets the handle's distance, so a channel within the radius wins even if the handle is
    // closer: with a radius of 8, a channel at 6 beats a handle at 2. The handle stays the result
    // if nothing else is in reach.
    if (preferChannels) best = channelHandleRadius;
    ISurroundPanner* shown = panner.get();
    if (!shown) return hit;
    const std::int32_t channels = shown->countInputChannels();
    // A single channel is left out unless preferred, leaving the press to the main handle.
    // Counting down means that of two channels at the same distance the later one, drawn on top,
    // is found.
    if (channels != 1 || preferChannels)
        for (std::int32_t i = channels - 1; i >= 0; --i) {
            if (!shown->hasChannelPartner(i)) continue;
            Point p;
            if (!channelToPoint(i, p)) continue;
            const float d = distance(point, p);
            if (d < best) {
                best = d;
                hit = Hit{kHitChannel, i};
            }
        }
    const std::int32_t speakers = shown->countSpeakers();
    for (std::int32_t i = 0; i < speakers; ++i) {
        if (!shown->isSpeakerEnabled(i)) continue;
        Point p;
        float azimuth = 0;
        if (!speakerToPoint(i, p, azimuth)) continue;
        const float d = distance(point, p);
        // A speaker at the same distance as a channel loses, because the channel was tested first.
        if (d < best) {
            best = d;
            hit = Hit{kHitSpeaker, i};
        }
    }
    return hit;
}

bool SurroundPanDisplay::onMouseDown(MouseEvent& event) {
    // A passive display only shows: the press belongs to the views around it.
    if (panner && !passive) {
        if ((event.keys & kLeftButton) && (event.keys & kCommandKey)) {
            panner->resetToDefaults();
            return true;
        }
        const Hit hit = hitTest(event.position, false);
        if (hit.kind == kHitSpeaker) {
            // Option solos the speaker, a plain press toggles its mute. The base class still gets
            // the event afterwards, but createMouseHandler returns no handler for a speaker.
            if (event.keys & kOptionKey)
                panner->soloSpeaker(hit.index);
            else
                panner->setSpeakerMuted(hit.index, !panner->isSpeakerMuted(hit.index));
            invalidateAll();
        }
    }
    return UserControl::onMouseDown(event);
}

bool SurroundPanDisplay::onMouseMove(MouseEvent& event) {
    if (passive) return false;
    const Hit hit = hitTest(event.position, false);
    const bool active = hit.kind == kHitHandle;
    // Each hover state is compared before it is stored, so moving within the same element causes
    // no redraw.
    if (active != handleActive) {
        handleActive = active;
        invalidateAll();
    }
    const std::int32_t channel = hit.kind == kHitChannel ? hit.index : -1;
    if (channel != highlightedChannel) {
        highlightedChannel = channel;
        // Leaving a channel passes -1, so the panner hears of that as well.
        if (panner) panner->selectChannel(channel);
        invalidateAll();
    }
    const std::int32_t speaker = hit.kind == kHitSpeaker ? hit.index : -1;
    if (speaker != hoveredSpeaker) {
        hoveredSpeaker = speaker;
        invalidateAll();
    }
    return true;
}

bool SurroundPanDisplay::onMouseLeave(MouseEvent& event) {
    if (passive) return false;
    SurroundDisplayBase::onMouseLeave(event);
    handleActive = false;
    invalidateAll();
    return true;
}

bool SurroundPanDisplay::onMouseWheel(WheelEvent& event) {
    if (passive) return false;
    // Without a panner, in a small display or in balance mode the step counts as handled but
    // changes nothing.
    if (!panner || small || panner->getEditMode() == ISurroundPanner::kBalanceMode) return true;
    // One edit per step, as a drag makes: the host hears where the change begins and ends.
    const float step = event.direction == WheelEvent::kUp ? 0.1f : -0.1f;
    panner->setEditing(true);
    panner->setSpread(panner->getSpread() + step);
    panner->setEditing(false);
    return true;
}

bool SurroundPanDisplay::onTooltip(GUIEvent& event) {
    if (event.eventClass != kTooltipEvent) return UserControl::onTooltip(event);
    // The cast relies on the class check above.
    auto& request = static_cast<TooltipEvent&>(event);
    if (request.type == TooltipEvent::kHide) return true;
    ITooltip* tooltip = request.tooltip;
    if (!tooltip || !panner) return true;
    const Hit hit = hitTest(request.position, false);
    std::string text;
    if (hit.kind == kHitSpeaker)
        text = panner->getSpeakerTitle(hit.index).toUTF8();
    else if (hit.kind == kHitChannel)
        text = panner->getChannelTitle(hit.index).toUTF8();
    else {
        // Neither the main handle nor the empty plane has a text, so a tooltip still showing is
        // taken away.
        tooltip->hide();
        return true;
    }
    const char* shown = tooltip->getText();
    // The text is set just when it differs, so moving over the same speaker or channel leaves the
    // tooltip alone.
    if (!shown || text != shown) tooltip->setText(text.c_str());
    if (request.type == TooltipEvent::kShow) tooltip->show();
    return true;
}

IMouseHandler* SurroundPanDisplay::createMouseHandler(const MouseEvent& event) {
    if (passive || tiny || !panner) return nullptr;
    // With Option held a channel is preferred to the handle lying over it, so that its altitude
    // drag can be reached.
    const Hit hit = hitTest(event.position, (event.keys & kOptionKey) != 0);
    const bool panMode = panner->getEditMode() == ISurroundPanner::kPanMode;
    switch (hit.kind) {
    case kHitChannel:
        // Channels can be dragged in pan mode only. Option then changes the altitude, any other
        // press the spread.
        if (!panMode) return nullptr;
        if (event.keys & kOptionKey) return new ChannelAltitudeHandler(this, hit.index);
        // Makes drawChannels place the channel's marker where it would snap to instead of where it
        // is.
        channelDragging = true;
        return new ChannelSpreadHandler(this, hit.index);
    case kHitSpeaker:
        return nullptr; // the press was a click on the speaker
    default:
        break;
    }
    bool jump = false;
    if (hit.kind == kHitNothing) {
        const Rect size = bounds();
        const float dx = static_cast<float>(event.position.x) - static_cast<float>(size.width() / 2);
        const float dy = static_cast<float>(event.position.y) - static_cast<float>(size.height() / 2);
        const float r = planeRadius();
        // A press beside every element must still lie strictly inside the plane's circle. The
        // negated comparison also turns down a NaN radius.
        if (!(dx * dx + dy * dy < r * r)) return nullptr;
        jump = !small && (event.keys & (kShiftKey | kOptionKey)) == 0;
    }
    // Set before the drag begins, so the next draw already shows the active handle and its snap
    // target. Mode and size lock are read here, at the press, and handed to the drag.
    handleActive = true;
    snappingAllowed = true;
    return new HandleDragHandler(this, panner->getEditMode(), jump, panner->isSizeLocked());
}

} // namespace tz
