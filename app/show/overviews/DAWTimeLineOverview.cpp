/*
 * Draws a song along its arrangement's time line and turns drags and pinches into positions and
 * zoom. getDrawRects divides the view into a section band and a content area; drawLoop and
 * drawContent fill them, both placing times through timeToX. For the band, drawEntries runs a
 * short-lived painter over a list: style first, then fill, name and frame of each visible entry.
 * The arrangement is held weakly, so it is looked up again at each use and may be gone. onAttached
 * starts observing and stopObserving ends it, with the attached flag keeping the two paired; in
 * between, notify follows the cursor and posts updates for loop changes.
 */
#include "app/show/overviews/DAWTimeLineOverview.h"

#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/snap/TimeSnapper.h"
#include "music/views/timeline/TimeLine.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/gui/graphics/ColorContrast.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Gestures.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/uibase/Image.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(DAWTimeLineOverview, TimeLineOverviewBase, "DAWTimeLineOverview");

namespace {

constexpr std::int32_t kMarkerTextAlignment = kAlignHCenter | kAlignVCenter; // 17
constexpr std::int32_t kSectionTextAlignment = kAlignLeft | kAlignVCenter;

// font starts as the fallback, so a null style simply returns it.
Font styleFont(const IVisualStyle* style, const char* key, const Font& fallback) {
    Font font = fallback;
    if (style) style->getFont(key, font);
    return font;
}

} // namespace

// Takes one byte per channel from the low end: 0xFF204080 gives red 0x80, green 0x40, blue 0x20
// and alpha 0xFF.
Color entryColor(std::uint32_t color) {
    return Color(static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                 static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 24));
}

// ---- ArrangerSectionPainter ------------------------------------------------------------------------------

ArrangerSectionPainter::~ArrangerSectionPainter() = default;

// Has to run before drawing, as drawEntries does. Without a style only the two fonts are set here,
// and the other fields keep their initial values from the class.
void ArrangerSectionPainter::readStyle(const IVisualStyle* style) {
    const Font standard = ZorvGetGraphicsHelper().getDefaultFont();
    font = styleFont(style, "arranger", standard);
    separateFont = styleFont(style, "arranger.separate", standard);
    if (!style) return;
    textBrush = Brush(style->getColor("arranger.textcolor", Color(255, 255, 255, 255)));
    darkTextBrush = Brush(style->getColor("arranger.textcolor.dark", Color(0, 0, 0, 255)));
    splitHeight = static_cast<std::int32_t>(style->getMetric("splitHeight", 0));
    textThreshold = style->getMetric("arranger.textthreshold", 0.3f);
    const float frameWidth = style->getMetric("framewidth", 0);
    framePen = Pen(style->getColor("framecolor", Color(255, 255, 255, 255)), frameWidth);
    // A width of 0, also the default for a style without the metric, turns the frame off;
    // drawEntries checks this flag before using framePen.
    hasFrame = frameWidth > 0;
}

float ArrangerSectionPainter::luminance(std::uint32_t color) {
    const Color c = entryColor(color);
    return (0.3f * c.red + 0.59f * c.green + 0.11f * c.blue) / 255.0f;
}

Brush ArrangerSectionPainter::brushFor(std::uint32_t color) const {
    const bool light = luminance(color) < textThreshold;
    // A translucent entry is judged as it looks over black, while the luminance test above uses
    // its plain colour; the two can therefore disagree, and the contrast check has the last word.
    const Color back = compositeOver(entryColor(color), kColorBlack);
    const Color preferred = (light ? textBrush : darkTextBrush).color;
    const Color other = (light ? darkTextBrush : textBrush).color;
    // The text is blended over the background first, so a translucent text colour is measured as
    // it will appear.
    const auto reads = [&back](Color text) {
        return contrastRatio(compositeOver(text, back), back) >= kMinimumTextContrast;
    };
    if (reads(preferred)) return Brush(preferred);
    if (reads(other)) return Brush(other);
    // Reached when neither style colour has enough contrast, so the result is then no longer one
    // of the style's colours.
    return Brush(readableTextColor(preferred, back));
}

void ArrangerSectionPainter::drawBackground(const TimeEntry& entry, IGraphicsPort& port, const Rect& rect) {
    port.fillRect(RectF(rect), Brush(entryColor(entry.color)));
}

void ArrangerSectionPainter::drawText(const TimeEntry& entry, IGraphicsPort& port, const Rect& rect,
                                      const Rect& view) {
    Rect textRect = rect;
    textRect.left += 2;
    // Measured after the inset of 2: a block 22 wide still gets its name, one 21 wide leaves 19
    // and gets none.
    if (textRect.width() < 20 || textRect.height() <= 0) return;
    const std::string_view name = entry.getName();
    if (name.empty()) return;
    // The height compared is that of the whole view, not of the block. It is the same split as in
    // getDrawRects, so separateFont goes with the band that has its own space.
    const Font& chosen = view.height() < splitHeight ? font : separateFont;
    const Brush& brush = brushFor(entry.color);
    // A chord painter gets the full name and does its own fitting, if any; the shortening below is
    // for plain text only.
    if (chordPainter) {
        chordPainter->drawChord(port, name, RectF(textRect), chosen, brush);
        return;
    }
    // Nothing is drawn when shortening fails or leaves no characters.
    std::string fitted;
    if (!ZorvGetGraphicsHelper().shortenText(fitted, name, chosen, static_cast<float>(textRect.width()),
                                             IGraphicsHelper::kShortenEnd) ||
        fitted.empty())
        return;
    port.drawText(fitted, RectF(textRect), chosen, brush, kSectionTextAlignment);
}

// ---- OverviewZoomHandler ---------------------------------------------------------------------------------

bool OverviewZoomHandler::onGesture(const GestureEvent& event) {
    TimeLine* line = view.getTimeLine();
    if (!line) return true;
    if (event.kind() == GestureEvent::kDoubleTap) {
        view.setZoom(TimeLineOverviewBase::kDefaultZoom);
        return true;
    }
    if (event.kind() != GestureEvent::kZoom) return true;
    const std::uint32_t phase = event.phase();
    // The start value is kept because the scale counts from the start of the pinch. Dividing the
    // current zoom at every change would multiply the steps together.
    if (phase == GestureEvent::kBegin) remembered = line->getTimePerPixel();
    if (phase != GestureEvent::kBegin && phase != GestureEvent::kChange && phase != GestureEvent::kEnd)
        return true;
    const double scale = event.amount;
    // A scale that is not a finite number above 0 would make the zoom meaningless.
    if (!std::isfinite(scale) || scale <= 0 || remembered <= 0) return true;
    // A larger scale means less time per pixel: from 0.02, a scale of 2 gives 0.01 and a scale of
    // 0.5 gives 0.04. A change that arrives without a begin finds remembered at 0 and has already
    // returned.
    view.setZoom(remembered / scale);
    return true;
}

// ---- DAWTimeLineOverview ---------------------------------------------------------------------------------

DAWTimeLineOverview::DAWTimeLineOverview(ArrangementComponent* owner, const Rect& size)
    : TimeLineOverviewBase(size), arrangement(owner) {}

// Covers a view destroyed without onRemoved, which would otherwise stay registered as an observer.
// After onRemoved the cleared flag makes this call do nothing.
DAWTimeLineOverview::~DAWTimeLineOverview() { stopObserving(); }

void DAWTimeLineOverview::setZoom(double timePerPixel) { TimeLineOverviewBase::setZoom(timePerPixel); }

// beginScrub comes before the base and endScroll closes in the reverse order, so that positions
// the base sends during the drag fall between beginScrub and endScrub.
void DAWTimeLineOverview::beginScroll() {
    if (ArrangementComponent* owner = arrangement.get()) owner->getTimeState().beginScrub();
    TimeLineOverviewBase::beginScroll();
}

void DAWTimeLineOverview::endScroll() {
    TimeLineOverviewBase::endScroll();
    if (ArrangementComponent* owner = arrangement.get()) owner->getTimeState().endScrub();
}

// The pointer belongs to the arrangement; callers have to expect null once that is gone.
TimeLine* DAWTimeLineOverview::getTimeLine() const {
    ArrangementComponent* owner = arrangement.get();
    return owner ? &owner->getTimeLine() : nullptr;
}

TimeSnapper* DAWTimeLineOverview::getSnapper() const {
    ArrangementComponent* owner = arrangement.get();
    return owner ? &owner->getSnapper() : nullptr;
}

double DAWTimeLineOverview::getEndTime() const {
    ArrangementComponent* owner = arrangement.get();
    return owner ? owner->getDataModel().songEnd : 0;
}

// position keeps its own format and only its value is set. It becomes 0 when the arrangement is
// gone.
void DAWTimeLineOverview::getPosition(MediaTime& position) const {
    ArrangementComponent* owner = arrangement.get();
    if (!owner) {
        position.setValue(0);
        return;
    }
    const MediaTime& cursor = owner->getTimeState().getCursor();
    // Equal formats copy the value directly, which needs no context; a conversion does, so a
    // cursor without one reads as 0.
    if (cursor.getFormat() == position.getFormat())
        position.setValue(cursor.getValue());
    else
        position.setValue(cursor.getContext() ? cursor.getValueAs(position.getFormat()) : 0);
}

// Only passes the time on. Nothing is stored in the view, and getPosition goes on reading the
// cursor of the time state.
void DAWTimeLineOverview::setPosition(const MediaTime& time) {
    if (ArrangementComponent* owner = arrangement.get()) owner->getTimeState().sendTime(time);
}

// Empty while there is no view. The drawing methods check for that and return early.
Rect DAWTimeLineOverview::viewSize() const {
    IView* view = getView();
    return view ? view->getSize() : Rect();
}

void DAWTimeLineOverview::getDrawRects(Rect& arranger, Rect& content) {
    const Rect size = viewSize();
    const std::int32_t width = std::max(0, size.width()), height = std::max(0, size.height());
    ArrangementComponent* owner = arrangement.get();
    // With no sections there is no band, and the content takes the full height.
    if (!owner || owner->getDataModel().arrangerSections.isEmpty()) {
        arranger = Rect();
        content = Rect(0, 0, width, height);
        return;
    }
    const IVisualStyle* style = getVisualStyle();
    const float split = style ? style->getMetric("splitHeight", 0) : 0;
    // A view at least as high as splitHeight puts the band above the content, a lower one lays it
    // over the content's top. With a split of 40 and the default heights, a view 60 high has a
    // band of 16 and content from 16 to 60; one 30 high has a band of 8 and content from 0 to 30.
    // Without a style the split is 0, so the band is separate.
    const bool separate = split <= static_cast<float>(height);
    const auto band = static_cast<std::int32_t>(
        style ? style->getMetric(separate ? "arranger.height.separate" : "arranger.height", separate ? 16 : 8)
              : (separate ? 16 : 8));
    arranger = Rect(0, 0, width, band);
    content = Rect(0, separate ? band : 0, width, height);
}

// The time line counts pixels for the full view, so they are scaled to the width of rect. Pixel
// 100 in a view 400 wide, drawn into a rect at 10 that is 200 wide, becomes 10 + 100 × 0.5 = 60.
// Without a time line or a view width each time falls on rect.left, which also avoids dividing by
// 0.
std::int32_t DAWTimeLineOverview::timeToX(double seconds, const Rect& rect) const {
    TimeLine* line = getTimeLine();
    const std::int32_t viewWidth = viewSize().width();
    if (!line || viewWidth <= 0) return rect.left;
    const double pixel = line->timeToPixel(MediaTime(line->getContext(), kMediaTimeSeconds, seconds));
    const double x = rect.left + pixel * (static_cast<double>(rect.width()) / viewWidth);
    // Converting a double outside the range of int32 is undefined, and far times at a close zoom
    // can get there. The limit of 1e9 also leaves room for the small offsets callers add.
    return static_cast<std::int32_t>(std::clamp(x, -1e9, 1e9));
}

void DAWTimeLineOverview::drawContent(IGraphicsPort& port, const Rect& rect, const Rect& update) {
    ArrangementComponent* owner = arrangement.get();
    if (!owner || rect.isEmpty() || update.isEmpty() || viewSize().isEmpty()) return;
    const IVisualStyle* style = getVisualStyle();
    const auto metric = [style](const char* key, float fallback) {
        return style ? style->getMetric(key, fallback) : fallback;
    };
    const auto rulerOffset = static_cast<std::int32_t>(metric("ruleroffset", 0));
    const auto loopHeight = static_cast<std::int32_t>(metric("loopHeight", static_cast<float>(rect.bottom)));
    const bool markerText = metric("marker.text", 0) != 0;

    // The loop band.
    TransportTimeState& state = owner->getTimeState();
    const std::int32_t x1 = timeToX(state.getLoopStart().getValueAs(kMediaTimeSeconds), rect);
    const std::int32_t x2 = timeToX(state.getLoopEnd().getValueAs(kMediaTimeSeconds), rect);
    // Cut to the area being redrawn: a loop from 50 to 300 with an update from 100 to 200 fills
    // only 100 to 200.
    Rect loop(std::max(x1, update.left), std::max(rect.top, update.top), std::min(x2, update.right),
              std::min(rect.top + loopHeight, update.bottom));
    if (!loop.isEmpty())
        port.fillRect(RectF(loop), Brush(state.isLoopEnabled() ? getLoopActiveColor() : getLoopOffColor()));

    // The ruler.
    Rect ruler(std::max(rect.left, update.left), std::max(rect.top + rulerOffset, update.top),
               std::min(rect.right, update.right), std::min(rect.bottom, update.bottom));
    // The cut rectangle only decides whether the ruler is needed. The ruler itself gets its full
    // rectangle, so its layout does not depend on which part is being redrawn.
    if (!ruler.isEmpty() && style)
        if (TimeRuler* timeRuler = owner->getTimeLine().getRuler(0))
            timeRuler->draw(port, *style, true, true,
                            Rect(rect.left, rect.top + rulerOffset, rect.right, rect.bottom));

    // The markers.
    Font markerFont = styleFont(style, "textfont", ZorvGetGraphicsHelper().getDefaultFont());
    // The general "textfont" is read first, then the marker's own font is requested over it.
    if (style) style->getFont("textfont.marker", markerFont);
    const Brush textBrush(style ? style->getColor("textcolor", Color(0, 0, 0, 255)) : Color(0, 0, 0, 255));
    const TimeEntryList& markers = owner->getDataModel().markers;
    for (const TimeEntry& marker : markers.all()) {
        const std::int32_t x = timeToX(marker.start, rect);
        if (x < update.left || x > update.right) continue;
        if (marker.kind == TimeListKind::kMarkers) {
            // Two points wide around the time: x = 100 gives 99 to 101, then cut to update.
            const Rect line(std::max(x - 1, update.left), std::max(rect.top, update.top),
                            std::min(x + 1, update.right), std::min(rect.bottom, update.bottom));
            if (!line.isEmpty()) port.fillRect(RectF(line), Brush(getMarkerColor()));
            const std::string_view name = marker.getName();
            if (markerText && !name.empty()) {
                const float width = port.measureText(name, markerFont).width();
                // The box starts 2 points right of the marker, is 5 wider than the text and takes
                // the upper half: x = 100 with a text 30 wide gives 102 to 137.
                const RectF box(static_cast<float>(x + 2), static_cast<float>(rect.top),
                                static_cast<float>(x + 2) + width + 5,
                                static_cast<float>(rect.top + rect.height() / 2));
                port.drawText(name, box, markerFont, textBrush, kMarkerTextAlignment);
            }
        } else if (marker.kind == TimeListKind::kSongStart && startMarker) {
            // The start image extends to the right of its time and the end image to the left, so
            // both lie on the song's side. Their width is kept and their height stretched to rect.
            const std::int32_t w = startMarker->getWidth(), h = startMarker->getHeight();
            port.drawImage(startMarker.get(), RectF(0, 0, static_cast<float>(w), static_cast<float>(h)),
                           RectF(Rect(x, rect.top, x + w, rect.bottom)), 0);
        } else if (marker.kind == TimeListKind::kSongEnd && endMarker) {
            const std::int32_t w = endMarker->getWidth(), h = endMarker->getHeight();
            port.drawImage(endMarker.get(), RectF(0, 0, static_cast<float>(w), static_cast<float>(h)),
                           RectF(Rect(x - w, rect.top, x, rect.bottom)), 0);
        }
    }
}

void DAWTimeLineOverview::drawEntries(ArrangerSectionPainter& painter, const TimeEntryList& list,
                                      IGraphicsPort& port, const Rect& rect, const Rect& update) const {
    if (rect.isEmpty() || update.isEmpty() || viewSize().isEmpty()) return;
    // Virtual, so a derived painter loads its extra images here too. It has to come before the
    // loop, which uses the fonts, colours and hasFrame.
    painter.readStyle(getVisualStyle());
    // Chord lists ask for a chord painter at each drawing. If none can be created the reference
    // stays null and the names are drawn as plain text.
    if (list.kind == TimeListKind::kChords) {
        void* made = nullptr;
        if (ZorvGetPlugInManager().createInstance(IChordPainter::kClassID, IChordPainter::iid, &made) ==
                kResultOk &&
            made)
            painter.chordPainter = adoptRef(static_cast<IChordPainter*>(made));
    }
    const Rect view = viewSize();
    for (const TimeEntry& entry : list.all()) {
        const std::int32_t x1 = timeToX(entry.start, rect), x2 = timeToX(entry.end, rect);
        // Entries that just touch the update area are kept: with an update from 100 to 200, one
        // from 40 to 99 is skipped and one from 40 to 100 is drawn.
        if (x2 < update.left || update.right < x1) continue;
        // The box keeps the entry's full extent even beyond update, so a name stays at the same
        // place whichever part is redrawn.
        const Rect box(x1, rect.top, x2, rect.bottom);
        painter.drawBackground(entry, port, box);
        painter.drawText(entry, port, box, view);
        // Drawn last, so that neither the fill nor the name covers the frame.
        if (painter.hasFrame) port.drawRect(RectF(box), painter.framePen);
    }
}

void DAWTimeLineOverview::drawLoop(IGraphicsPort& port, const Rect& rect, const Rect& update) {
    ArrangementComponent* owner = arrangement.get();
    if (!owner) return;
    // A new painter for each drawing reads the style again, so no fonts or colours from an earlier
    // style remain.
    ArrangerSectionPainter painter;
    drawEntries(painter, owner->getDataModel().arrangerSections, port, rect, update);
}

void DAWTimeLineOverview::onAttached(IUnknown* parent) {
    TimeLineOverviewBase::onAttached(parent);
    // Drops an earlier registration first, so that attaching twice does not register this view
    // twice.
    stopObserving();
    if (ArrangementComponent* owner = arrangement.get()) {
        owner->getTimeState().addObserver(this);
        owner->getDataModel().addObserver(this);
        if (TimeRuler* ruler = owner->getTimeLine().getRuler(0)) ruler->addObserver(this);
    }
    // Set even when the arrangement is already gone; stopObserving then just clears it.
    attached = true;
    if (IView* view = getView()) {
        ZorvAddGesture(view, GestureEvent::kZoom, 1);
        ZorvAddGesture(view, GestureEvent::kDoubleTap, 1);
    }
}

void DAWTimeLineOverview::stopObserving() {
    if (!attached) return;
    // Cleared before anything else, so a second call returns at once. If the arrangement no longer
    // exists there is nothing left to unregister from.
    attached = false;
    if (ArrangementComponent* owner = arrangement.get()) {
        if (TimeRuler* ruler = owner->getTimeLine().getRuler(0)) ruler->removeObserver(this);
        owner->getTimeState().removeObserver(this);
        owner->getDataModel().removeObserver(this);
    }
}

void DAWTimeLineOverview::onRemoved(IUnknown* parent) {
    stopObserving();
    // The handler keeps a plain reference to this view, and a pinch cut off by the removal must
    // not continue from its old start value.
    zoomHandler.reset();
    TimeLineOverviewBase::onRemoved(parent);
}

bool DAWTimeLineOverview::onGesture(GestureEvent& event) {
    const std::uint32_t kind = event.kind();
    // While a drag runs, pinches and double taps go to the base like any other gesture, so the
    // zoom handler does not change the scale under the finger.
    if ((kind != GestureEvent::kZoom && kind != GestureEvent::kDoubleTap) || isScrolling())
        return TimeLineOverviewBase::onGesture(event);
    // One handler serves a whole pinch, because it remembers the zoom at the start. It goes at the
    // end or on a cancel; a double tap is complete with its single event.
    if (!zoomHandler) zoomHandler = std::make_unique<OverviewZoomHandler>(*this);
    const bool handled = zoomHandler->onGesture(event);
    const std::uint32_t phase = event.phase();
    if (kind == GestureEvent::kDoubleTap || phase == GestureEvent::kEnd || phase == GestureEvent::kCancel)
        zoomHandler.reset();
    return handled;
}

void DAWTimeLineOverview::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == "cursorChanged") {
        // During a drag the finger decides the position; following the cursor as well would pull
        // the strip away from it.
        if (!isScrolling()) updateScrollPosition();
        return;
    }
    // The update is posted instead of being run inside the notification. Once detached, the
    // message goes to the base like the others.
    if (id == "loopChanged" && attached) {
        (new Message("updateAll"))->post(this, -1);
        return;
    }
    TimeLineOverviewBase::notify(subject, message);
}

} // namespace tz
