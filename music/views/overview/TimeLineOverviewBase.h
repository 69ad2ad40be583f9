// TimeLineOverviewBase: the base of the song overview strips. A drawn control that shows a whole song as a
// strip inside a scroll view, laid out on a TimeLine with half the scroll view's width of margin on each
// side, so that the position lies under the middle. Scrolling moves the position (snapped when the gesture
// ends), a modified wheel zooms, a double click restores the default zoom.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/ScrollPosition.h"

#include <cstdint>

namespace tz {

class IGraphicsPort;
class IImage;
class IScrollView;
class TimeLine;
class TimeSnapper;

/** Not made by name: its class record is not listed. */
class TimeLineOverviewBase : public Implements<UserControl, IScrollPositionListener> {
    DECLARE_CLASS(TimeLineOverviewBase, UserControl)
public:
    static constexpr double kDefaultZoom = 0.02;

    explicit TimeLineOverviewBase(const Rect& size = Rect());
    ~TimeLineOverviewBase() override;

    /** TimeLine::setZoom on the time line. */
    virtual void setZoom(double timePerPixel);
    virtual void beginScroll();
    /** The position pixel applied again, snapped. */
    virtual void endScroll();
    virtual TimeLine* getTimeLine() const = 0;
    virtual TimeSnapper* getSnapper() const = 0;
    /** The song's end in seconds. */
    virtual double getEndTime() const = 0;
    virtual void getPosition(MediaTime& position) const = 0;
    virtual void setPosition(const MediaTime& position) = 0;
    virtual void drawLoop(IGraphicsPort& port, const Rect& loop, const Rect& strip);
    virtual void drawContent(IGraphicsPort& port, const Rect& content, const Rect& strip);
    virtual void getDrawRects(Rect& loop, Rect& content);

    /** The strip's width from the end time; the margins when inside a scroll view. */
    void updateLayout();
    /** Scrolls the position under the middle of the scroll view. */
    void updateScrollPosition();
    /** The position from a content offset x (0 or less); snapped through the snapper when snap. */
    void setPositionPixel(const Point& offset, bool snap);
    void readStyle();

    // View hooks
    void onAttached(IUnknown* parent) override;
    void onRemoved(IUnknown* parent) override;
    void onStyleChanged(const ViewEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;

    /** "changed", "sizeChanged", "updateAll" and the scroll view's gesture messages. */
    void notify(ISubject* subject, IMessage& message) override;
    /** Keeps the content's offset as the position pixel after moves the user made. */
    void scrollPositionChanged(IView* content, bool byProgram) override;

    const Rect& getContentRect() const { return contentRect; }
    std::int32_t getPositionPixel() const { return positionPixel; }
    bool isScrolling() const { return scrolling; }
    bool isSettling() const { return settling; }
    double getWidthFactor() const { return widthFactor; }
    IScrollView* getScrollView() const { return scrollView.get(); }
    Color getBackgroundColor() const { return backgroundColor; }
    Color getOutsideColor() const { return outsideColor; }
    Color getLoopActiveColor() const { return loopActiveColor; }
    Color getLoopOffColor() const { return loopOffColor; }
    Color getMarkerColor() const { return markerColor; }

protected:
    double defaultZoom = kDefaultZoom;
    ObjectRef<IScrollView> scrollView;
    Rect contentRect;
    std::int32_t positionPixel = 0;
    bool scrolling = false;
    bool settling = false;
    ObjectRef<IImage> startMarker;
    ObjectRef<IImage> endMarker;
    Color backgroundColor{0, 0, 0, 255};
    Color outsideColor{0, 0, 0, 255};
    Color loopActiveColor{0, 0, 0, 255};
    Color loopOffColor{0, 0, 0, 255};
    Color markerColor{0, 0, 0, 255};
    double widthFactor = 1.0;
    ObjectRef<IImage> background;

private:
    void leaveScrollView();
    /** Set while the overview scrolls the view itself: its gesture messages are not the user's. */
    bool following = false;
    /** Whether the scroll view's last move was the program's (its listener is told before the update). */
    bool lastMoveByProgram = false;
};

} // namespace tz
