// LyricsView: the lyrics display, read-only (left or centred) while it follows the transport, or the
// editor with or without its ruler. It shows a lyrics display model through a text control of its own,
// marks the current syllable for the transport position (with a look-ahead) and keeps it in view.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "framework/application/gui/UserControl.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class EventRegion;
class IVisualStyle;
class LyricsDisplayHost;
class LyricsDisplayModelBase;
class LyricsDisplaySetup;
class TimeEvent;

/** The text control of the view: an editor or a read-only text view over the model's text, with the
    options, property 7 and visual style the view gave it, and the laid-out text. */
class LyricsTextControl : public Object {
public:
    explicit LyricsTextControl(bool editor) : editor(editor) {}
    bool isEditor() const { return editor; }

    std::uint64_t options = 0;
    std::int32_t property7 = 0;
    MutableCString styleName;
    /** Character position of the cursor in the model's plain text; -1: none. */
    std::int32_t cursor = -1;
    bool active = false;
    /** The layout must take the model's text again before it is formatted. */
    bool textDirty = true;
    /** The layout must be formatted again before it is drawn. */
    bool layoutDirty = true;
    ObjectRef<ITextLayout> layout;

private:
    bool editor;
};

/** Not made by name: its class record is not listed. Main thread. */
class LyricsView : public UserControl {
public:
    struct DisplayKind {
        const char* styleName;
        bool editor;
    };
    static constexpr std::uint64_t kTextOptions = 0x0000400100000008;
    static constexpr std::uint64_t kInputFieldOption = std::uint64_t{1} << 48;
    static constexpr std::int32_t kTextProperty7 = 15;
    /** The zoom of a precise wheel delta per unit, and of one notch. */
    static constexpr double kPreciseZoomPerUnit = 0.005;
    static constexpr double kZoomPerNotch = 0.25;

    /** The lyrics view controlling view, or null. */
    static LyricsView* fromView(IView* view);

    /** The visual style and the text control of a display setting. */
    static DisplayKind displayKindFor(bool editMode, bool showRuler, bool centered);

    /** Observes the model (retained) and applies the display setup. */
    LyricsView(const Rect& size, LyricsDisplayModelBase& model);
    ~LyricsView() override;

    /** The model's style from the display kind's visual style and the setup's colours; the text control
        kept when it is of the kind needed, else made anew. */
    void applyDisplaySetup() TZ_REQUIRES(theMainThread);
    /** The layout is to be made again: sizes and centring from the setup, the text from the position. */
    void updateLayout() TZ_REQUIRES(theMainThread);
    /** A transport position in seconds: the current syllable with the look-ahead; the model told and the
        view redrawn only when the position crosses a grid step. */
    void followTransport(double seconds) TZ_REQUIRES(theMainThread);
    /** The current syllable at t; forced: scroll to it even in edit mode or while locating. */
    void setPositionTime(const MediaTime& t, bool forced) TZ_REQUIRES(theMainThread);
    /** Scrolls the syllable of event into view (deferred: posted to run after the current message). */
    void makeEventVisible(EventRegion* region, TimeEvent* event, bool deferred) TZ_REQUIRES(theMainThread);

    LyricsTextControl* getTextControl() const TZ_REQUIRES(theMainThread) { return textControl.get(); }
    TimeEvent* getCurrentEvent() const TZ_REQUIRES(theMainThread) { return currentEvent.get(); }
    const MediaTime& getCurrentStart() const TZ_REQUIRES(theMainThread) { return current.start; }
    const MediaTime& getCurrentEnd() const TZ_REQUIRES(theMainThread) { return current.end; }
    double getLastGridTime() const TZ_REQUIRES(theMainThread) { return lastGridTime; }
    bool isLayoutPending() const TZ_REQUIRES(theMainThread) { return layoutPending; }
    bool hasPendingItem() const TZ_REQUIRES(theMainThread) { return pendingEvent != nullptr; }
    /** How far the text is scrolled up, in points. */
    std::int32_t getScrollOffset() const TZ_REQUIRES(theMainThread) { return scrollOffset; }
    /** The band of the view (its own coordinates) that holds the lines shown whole at the scroll offset;
        empty when not one line fits. */
    RectF wholeLinesBand(ITextLayout& layout) const TZ_REQUIRES(theMainThread);
    LyricsDisplayModelBase& getModel() const { return *model; }

    // UserControl
    void onAttached(IUnknown* parent) override;
    void onRemoved(IUnknown* parent) override;
    void onSize(const ViewEvent& event) override;
    void onStyleChanged(const ViewEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseDown(MouseEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;
    bool onGesture(GestureEvent& event) override;
    void notify(ISubject* subject, IMessage& message) override;

private:
    ObjectRef<LyricsDisplayModelBase> model;
    ObjectRef<LyricsDisplayHost> host;
    ObjectRef<LyricsDisplaySetup> setup;
    ObjectRef<EventRegion> currentRegion TZ_GUARDED_BY(theMainThread);
    ObjectRef<TimeEvent> currentEvent TZ_GUARDED_BY(theMainThread);
    MediaTimeRange
        current TZ_GUARDED_BY(theMainThread); // handed to the model as it stands: no range made per syllable
    MediaTime position
        TZ_GUARDED_BY(theMainThread); // the transport position followed, seconds on the host's context
    double lastGridTime TZ_GUARDED_BY(theMainThread) = -1;
    /** The setup's grid step, read again with the display setup (the grid signals its changes). */
    double gridStep TZ_GUARDED_BY(theMainThread) = 1;
    /** The setup's "quartersAhead" and "editMode", read again when the parameters announce a change:
        the transport reads them at every position, and "quartersAhead" tells the setup's observers
        nothing. Watched from construction on, attached or not. */
    ObjectRef<Object> aheadSetting;
    ObjectRef<Object> editModeSetting;
    double quartersAhead TZ_GUARDED_BY(theMainThread) = 0;
    bool editMode TZ_GUARDED_BY(theMainThread) = false;
    bool gridTaken TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<LyricsTextControl> textControl TZ_GUARDED_BY(theMainThread);
    ObjectRef<IVisualStyle> visualStyle TZ_GUARDED_BY(theMainThread);
    bool layoutPending TZ_GUARDED_BY(theMainThread) = true;
    ObjectRef<EventRegion> pendingRegion TZ_GUARDED_BY(theMainThread);
    ObjectRef<TimeEvent> pendingEvent TZ_GUARDED_BY(theMainThread);
    bool observing TZ_GUARDED_BY(theMainThread) = false;
    std::int32_t scrollOffset TZ_GUARDED_BY(theMainThread) = 0;
    float pinchStartSize TZ_GUARDED_BY(theMainThread) = 0;

    void formatText() TZ_REQUIRES(theMainThread);
    void layoutUpdated() TZ_REQUIRES(theMainThread);
    /** The height the text scrolls within; -1 while the layout is not there or not measurable. */
    std::int32_t scrollableHeight() const TZ_REQUIRES(theMainThread);
    /** Whether the current syllable is still listed and current at seconds. */
    bool isCurrent(double seconds) const TZ_REQUIRES(theMainThread);
    void clearCurrent() TZ_REQUIRES(theMainThread);
    void scrollToNearest(const MediaTime& t, bool forced) TZ_REQUIRES(theMainThread);
    float textLeft() const TZ_REQUIRES(theMainThread);
    float textWidth() const TZ_REQUIRES(theMainThread);
    void invalidateAll();
    void startObserving() TZ_REQUIRES(theMainThread);
    void stopObserving() TZ_REQUIRES(theMainThread);
    /** Observes the setup's parameter of tag (null when it has none). */
    ObjectRef<Object> watchSetting(std::int32_t tag);
    void readSettings() TZ_REQUIRES(theMainThread);
};

} // namespace tz
