// DAWTimeLineOverview: the song overview strip of the remote. The whole song on the arrangement's time
// line with the host's loop range, the ruler, the markers with the song's start and end, and a band of
// arranger sections drawn as coloured blocks with their names; a drag locates (scrubs) the host, a pinch
// zooms, a double tap restores the default zoom.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "music/views/overview/TimeLineOverviewBase.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace tz {

class ArrangementComponent;
class IVisualStyle;
class TimeEntryList;
struct TimeEntry;

/** A chord-symbol text painter (a plug-in of that class; none is registered in this program). */
class IChordPainter : public IUnknown {
public:
    static constexpr UID iid{0x9DE6FF33, 0xAB31, 0x47B1, 0x87, 0x93, 0x4B, 0xA0, 0x40, 0x32, 0x25, 0xF8};
    static constexpr UID kClassID{0x9253C60E, 0xFD30, 0x4706, 0x91, 0x03, 0x1D, 0xCE, 0x48, 0xFD, 0xD7, 0x49};

    virtual void drawChord(IGraphicsPort& port, std::string_view utf8, const RectF& rect, const Font& font,
                           const Brush& brush) = 0;

protected:
    ~IChordPainter() = default;
};

/** Draws entries of a time list as coloured blocks with their names; made for each drawing. */
class ArrangerSectionPainter {
public:
    ArrangerSectionPainter() = default;
    ArrangerSectionPainter(const ArrangerSectionPainter&) = delete;
    ArrangerSectionPainter& operator=(const ArrangerSectionPainter&) = delete;
    virtual ~ArrangerSectionPainter();

    /** The fonts, brushes, metrics and pen of the style (defaults without one). */
    virtual void readStyle(const IVisualStyle* style);
    /** The entry's colour over rect. */
    virtual void drawBackground(const TimeEntry& entry, IGraphicsPort& port, const Rect& rect);
    /** The name, 2 points in from the left, fitted to the rest (nothing when that is below 20 points), light
        or dark by the entry's luminance; the font by the view's height against splitHeight. */
    virtual void drawText(const TimeEntry& entry, IGraphicsPort& port, const Rect& rect, const Rect& view);

    /** (0.3 R + 0.59 G + 0.11 B) / 255 of the entry's colour. */
    static float luminance(std::uint32_t color);
    /** The text brush for an entry colour (the host's): light on dark entries, dark on light ones; where that
        one does not read on it (kMinimumTextContrast), the other, else black or white. */
    Brush brushFor(std::uint32_t color) const;

    Font font;
    Font separateFont;
    Brush textBrush{Color(255, 255, 255, 255)};
    Brush darkTextBrush{Color(0, 0, 0, 255)};
    std::int32_t splitHeight = 0;
    float textThreshold = 0.3f;
    Pen framePen{Color(255, 255, 255, 255), 0};
    bool hasFrame = false;
    ObjectRef<IChordPainter> chordPainter;
};

/** The entry colour (RGBA from the low byte up) as a Color. */
Color entryColor(std::uint32_t color);

/** Follows a pinch (the zoom becomes the time per pixel at its start divided by its scale) and a double
    tap (the default zoom) on an overview. */
class OverviewZoomHandler {
public:
    explicit OverviewZoomHandler(TimeLineOverviewBase& view) : view(view) {}
    /** Every gesture is taken (true); only the two kinds change the zoom, and only by a finite scale above
        0. */
    bool onGesture(const GestureEvent& event);
    double getRemembered() const { return remembered; }

private:
    TimeLineOverviewBase& view;
    double remembered = 0;
};

class DAWTimeLineOverview : public TimeLineOverviewBase {
    DECLARE_CLASS(DAWTimeLineOverview, TimeLineOverviewBase)
public:
    /** arrangement: what it shows (held weakly: a window may keep the view longer). */
    DAWTimeLineOverview(ArrangementComponent* arrangement, const Rect& size);
    ~DAWTimeLineOverview() override;

    // The overridable operations in their slot order.
    void setZoom(double timePerPixel) override;
    /** The time state's scrub begins, then the drag. */
    void beginScroll() override;
    /** The drag ends (its last position still goes out as a scrub), then the scrub. */
    void endScroll() override;
    TimeLine* getTimeLine() const override;
    TimeSnapper* getSnapper() const override;
    double getEndTime() const override;
    /** The time state's cursor in position's format (0 without a context). */
    void getPosition(MediaTime& position) const override;
    /** TransportTimeState::sendTime. */
    void setPosition(const MediaTime& time) override;
    /** The arranger band (drawArranger). */
    void drawLoop(IGraphicsPort& port, const Rect& rect, const Rect& update) override;
    /** Loop, ruler and markers. */
    void drawContent(IGraphicsPort& port, const Rect& rect, const Rect& update) override;
    /** The arranger band and the content (layout). */
    void getDrawRects(Rect& arranger, Rect& content) override;

    /** Observes the time state, the data model and the ruler; registers the zoom gestures. */
    void onAttached(IUnknown* parent) override;
    /** Stops observing them, then the base. */
    void onRemoved(IUnknown* parent) override;
    /** Pinch and double tap, except during a drag. */
    bool onGesture(GestureEvent& event) override;
    /** "cursorChanged": follows the position unless dragging; "loopChanged": "updateAll" posted while
        attached; everything else the base's. */
    void notify(ISubject* subject, IMessage& message) override;

    ArrangementComponent* getArrangement() const { return arrangement.get(); }
    bool isAttached() const { return attached; }

    /** x of a time in seconds in rect: rect.left + pixel(t) × (rect width / view width). */
    std::int32_t timeToX(double seconds, const Rect& rect) const;
    /** Entries of list through painter into rect (entries outside update skipped). */
    void drawEntries(ArrangerSectionPainter& painter, const TimeEntryList& list, IGraphicsPort& port,
                     const Rect& rect, const Rect& update) const;

protected:
    WeakRef<ArrangementComponent> arrangement;
    bool attached = false;
    std::unique_ptr<OverviewZoomHandler> zoomHandler;

    Rect viewSize() const;
    void stopObserving();
};

} // namespace tz
