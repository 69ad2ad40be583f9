/*
 * Follows a playback position through lyrics text: it finds the syllable sounding at a time, hands
 * its range to the model and scrolls the text to it. Host, setup and model announce changes
 * through notify, which marks work as pending or dirty; the text is formatted at a model change or
 * at the next draw. A scroll asked for while layoutPending is set is parked and replayed by
 * layoutUpdated once the text can be measured. Event pointers can outlive their place in a list,
 * so the current one is checked before each reuse. Everything but the wheel zoom and pinch reads
 * the state that these steps share, on the main thread.
 */
#include "music/views/lyrics/LyricsView.h"

#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/TimeEvent.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplayHost.h"
#include "music/views/lyrics/LyricsDisplayModel.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/LyricsPosition.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tz {

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int32_t roundHalfAway(float value) { return static_cast<std::int32_t>(std::lround(value)); }

// A held reference keeps an event alive after it has left its list, so being non-null is not
// enough: an event without a list no longer counts as current.
bool stillListed(const TimeEvent* event) { return event && event->getList() != nullptr; }

} // namespace

// Gives null both when the view has no controller host and when its controller is of another
// class.
LyricsView* LyricsView::fromView(IView* view) {
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    return host ? dynamic_cast<LyricsView*>(unknown_cast<UserControl>(host->getController())) : nullptr;
}

// Edit mode decides first: the ruler flag counts only in the editor and centring only in the
// read-only display, so a centred setup in edit mode still gets an editor style.
LyricsView::DisplayKind LyricsView::displayKindFor(bool editMode, bool showRuler, bool centered) {
    if (editMode) return {showRuler ? "LyricsEditorWithRuler" : "LyricsEditor", true};
    return {centered ? "LyricsDisplayCenter" : "LyricsDisplayLeft", false};
}

// The current range and the followed position are built on the host's time context here and later
// only have their values set, so both must stay in seconds on that context.
LyricsView::LyricsView(const Rect& size, LyricsDisplayModelBase& model)
    : UserControl(size), model(&model), host(&model.getHost()), setup(&model.getSetup()),
      current(&model.getHost().getTimeContext()),
      position(&model.getHost().getTimeContext(), kMediaTimeSeconds, 0) {
    TZ_ASSERT_MAIN_THREAD();
    // The model and the two settings are observed for the whole life of the view; host and setup
    // only between attaching and removal.
    model.addObserver(this);
    aheadSetting = watchSetting(LyricsDisplaySetup::kQuartersAheadTag);
    editModeSetting = watchSetting(LyricsDisplaySetup::kEditModeTag);
    readSettings();
    applyDisplaySetup();
}

// Takes back what the constructor registered. stopObserving does nothing when onRemoved has
// already run.
LyricsView::~LyricsView() {
    stopObserving();
    model->removeObserver(this);
    for (const ObjectRef<Object>& setting : {aheadSetting, editModeSetting})
        if (setting) setting->removeObserver(this);
    cancelSignals();
}

// The reference is kept so that the destructor can unregister from the very object observed here,
// whatever the setup would answer for the tag by then.
ObjectRef<Object> LyricsView::watchSetting(std::int32_t tag) {
    ObjectRef<Object> setting = retainRef(Object::castFrom(setup->findParameterByTag(tag)));
    if (setting) setting->addObserver(this);
    return setting;
}

// These copies spare followTransport a look into the setup at each position. They are refreshed
// when either watched parameter reports a change.
void LyricsView::readSettings() {
    quartersAhead = setup->getQuartersAhead();
    editMode = setup->isEditMode();
}

// The flag pairs each registration with one removal, so a repeated attach does not register the
// view twice.
void LyricsView::startObserving() {
    if (observing) return;
    host->addObserver(this);
    setup->addObserver(this);
    observing = true;
}

void LyricsView::stopObserving() {
    if (!observing) return;
    host->removeObserver(this);
    setup->removeObserver(this);
    observing = false;
}

// Reads the setup afresh, so it can run at any time after construction. The text control may be
// replaced here: callers must set flags on it afterwards, not before.
void LyricsView::applyDisplaySetup() {
    gridStep = setup->getGridStep();
    const DisplayKind kind =
        displayKindFor(setup->isEditMode(), setup->isRulerVisible(), setup->isCentered());
    ITheme* theme = getApplicationTheme();
    visualStyle.assign(theme ? theme->getStyle(kind.styleName) : nullptr);
    LyricsDisplayStyle& style = model->getStyle();
    // The visual style is read first and the setup's three colours are laid over it; in the other
    // order the style could overwrite them.
    style.read(visualStyle.get());
    style.past = setup->getPastColor();
    style.current = setup->getCurrentColor();
    style.future = setup->getFutureColor();

    // Going from LyricsEditor to LyricsEditorWithRuler changes only the style name, so the control
    // keeps its layout, cursor and options. Only a change between editor and read-only text makes
    // a new one.
    if (textControl && textControl->isEditor() == kind.editor) {
        if (textControl->styleName != kind.styleName) textControl->styleName = MutableCString(kind.styleName);
        return;
    }
    // A new control starts with both dirty flags set and an empty layout the model has not seen
    // yet, so the next draw formats it.
    auto control = makeRef<LyricsTextControl>(kind.editor);
    control->options = kTextOptions | (setup->isInputFieldVisible() ? kInputFieldOption : 0);
    control->property7 = kTextProperty7;
    control->styleName = MutableCString(kind.styleName);
    control->layout = adoptRef(ZorvCreateTextLayout());
    textControl = control;
}

// Must agree with textWidth: centred text starts at 0 because the alignment spreads it over the
// full view width.
float LyricsView::textLeft() const {
    const LyricsDisplayStyle& style = model->getStyle();
    return setup->isEditMode() || !model->isCentered() ? static_cast<float>(style.paddingLeft) : 0.0f;
}

// With a view 300 wide and paddings of 10, left-aligned text gets 280 and centred text the full
// 300. Without a view the width counts as 0 before padding, so the result can be negative.
float LyricsView::textWidth() const {
    const LyricsDisplayStyle& style = model->getStyle();
    const IView* view = getView();
    const float width = view ? static_cast<float>(view->getSize().width()) : 0.0f;
    if (!setup->isEditMode() && model->isCentered()) return width;
    return width - static_cast<float>(style.paddingLeft + style.paddingRight);
}

// Brings the layout up to date in a fixed order: text, line breaks for the present width,
// alignment, and last the model's own pass over the finished layout. Does nothing until the
// control has a layout.
void LyricsView::formatText() {
    if (!textControl || !textControl->layout) return;
    ITextLayout& layout = *textControl->layout;
    // The text again, also when it did not change: its ranges go with it, so a long song does not fill
    // the layout's count of ranges with one colouring after another.
    if (!layout.setText(model->getText().toUTF8())) layout.setText("");
    // Cleared even when the layout refused the text and was emptied instead, so this flag alone
    // does not make every draw try again.
    textControl->textDirty = false;
    model->breakLines(layout, textWidth());
    layout.setAlignment(!setup->isEditMode() && model->isCentered() ? kAlignHCenter : 0);
    textControl->layoutDirty = false;
    model->updateTextLayout(layout);
}

// Formats nothing itself: it gives the model its new inputs and leaves the view waiting. Until
// layoutUpdated clears the flag, scroll requests are stored instead of carried out.
void LyricsView::updateLayout() {
    // Set before the model is touched, because notify passes a LayoutUpdated on only while this
    // flag is set.
    layoutPending = true;
    model->setCentered(setup->isCentered());
    model->getStyle().textFont.size = setup->getDisplayFontSize();
    // The model gets the start of the current syllable, not the raw transport position.
    model->setTransportTime(current.start);
    // The host may answer another range for the same time (its lyrics or zones changed).
    model->updateDisplayRange();
}

// The room past the text lets its end scroll up into the view. In the display, a text bottom of
// 900 in a view 400 high gives 1100, so the offset reaches 700 and the text ends half way down.
std::int32_t LyricsView::scrollableHeight() const {
    ITextLayout* layout = model->getTextLayout();
    if (!layout || !model->isTextBuilt()) return -1;
    const IView* view = getView();
    const std::int32_t visible = view ? view->getSize().height() : 0;
    const auto bottom =
        static_cast<std::int32_t>(std::ceil(layout->getBottom())) + model->getStyle().paddingTop;
    if (!setup->isEditMode()) return bottom + visible / 2;
    // The editor scrolls its last line up to the top.
    const auto length = static_cast<std::int32_t>(layout->getText().size());
    // For an empty text the index is held at 0 rather than going to -1.
    const RectF last = layout->getCharacterBounds(std::max(0, length - 1));
    const float height = last.bottom - last.top;
    // Written as a negation so that a NaN height is also reported as not measurable.
    if (!(height > 0)) return -1;
    // With a bottom of 900, a view of 400 and a last line of 20 this is 1280: the offset reaches
    // 880, which is that line's top.
    return bottom + visible - static_cast<std::int32_t>(height);
}

// While the height cannot be measured the view stays pending and waits for the next LayoutUpdated.
// The flag must be cleared before the replay, or makeEventVisible would park the request again.
void LyricsView::layoutUpdated() {
    if (scrollableHeight() < 0) return;
    layoutPending = false;
    if (pendingEvent) {
        // The local references keep both objects alive once the members are cleared, since
        // makeEventVisible takes plain pointers.
        const ObjectRef<EventRegion> region = pendingRegion;
        const ObjectRef<TimeEvent> event = pendingEvent;
        pendingRegion = nullptr;
        pendingEvent = nullptr;
        // Posted rather than run here, so that the scroll does not happen inside the model's
        // notification.
        makeEventVisible(region.get(), event.get(), true);
    }
}

// The end is exclusive: for a syllable from 2.0 to 2.5 seconds, 2.0 is inside and 2.5 belongs to
// what follows. In a gap there is no event, so this is false and each position searches again.
bool LyricsView::isCurrent(double seconds) const {
    return stillListed(currentEvent.get()) && current.start.getValue() <= seconds &&
           seconds < current.end.getValue();
}

// The time range is left as it was. Dropping the event is enough to make isCurrent false, so the
// next setPositionTime searches instead of returning early.
void LyricsView::clearCurrent() {
    currentRegion = nullptr;
    currentEvent = nullptr;
}

void LyricsView::invalidateAll() {
    if (IView* view = getView())
        view->invalidate(Rect(0, 0, view->getSize().width(), view->getSize().height()));
}

// Runs at each transport position, so the costly parts are gated: the syllable search by
// isCurrent, the new layout by the display range, and the redraw by the grid step.
void LyricsView::followTransport(double seconds) {
    if (!std::isfinite(seconds)) return;
    // In plain numbers: positions come many times a second.
    MediaTimeContext& context = host->getTimeContext();
    double quarters = context.convert(kMediaTimeSeconds, kMediaTimeMusical, seconds);
    // The look-ahead is added in quarters and converted back through the context, so its length in
    // seconds follows the tempo: 2 ahead at quarter 8 looks for the syllable at quarter 10. The
    // editor marks the true position.
    if (quartersAhead != 0 && !editMode) {
        quarters += quartersAhead;
        seconds = context.convert(kMediaTimeMusical, kMediaTimeSeconds, quarters);
    }
    // Most positions fall inside the current syllable: no time is made for those.
    if (!isCurrent(seconds)) {
        // A time of the view's own, set in place: each time made counts the context up and down.
        position.setValue(seconds);
        setPositionTime(position, false);
    }
    // The current syllable has left the part of the song on display, so the model has to choose
    // another range.
    if (!model->getDisplayRange().contains(current.start)) updateLayout();
    const double step = gridStep;
    // With a step of 0.5, quarter 3.7 is step 7 and 3.9 still is, so nothing is redrawn; 4.0 is
    // step 8. A step of zero gives an infinity or NaN, which the finite check below turns away.
    const double count = std::trunc(quarters / step);
    // Until a first step is taken every position counts as a new one.
    if (std::isfinite(count) && (!gridTaken || count != std::trunc(lastGridTime / step))) {
        gridTaken = true;
        lastGridTime = count * step;
        model->setTransportTime(current.start);
        invalidateAll();
    }
}

// Finds the syllable at t and publishes its range, or an empty range in a gap. While the known
// syllable still covers t it returns at once, even when forced; callers that need a fresh search
// call clearCurrent first.
void LyricsView::setPositionTime(const MediaTime& t, bool forced) {
    if (!t.getContext()) return;
    const double seconds = t.getValueAs(kMediaTimeSeconds);
    if (isCurrent(seconds)) return;
    // In the editor and while the model is locating, the mark moves but the text does not scroll
    // under the user, unless the call is forced.
    const bool quiet = editMode || model->isLocating();
    CurrentSyllable found;
    if (findCurrentSyllable(*host, t, found,
                            stillListed(currentEvent.get()) ? currentEvent.get() : nullptr)) {
        // Replaced only after the search, which may have been given the old event.
        currentRegion = std::move(found.region);
        currentEvent = std::move(found.event);
        // Both are in seconds on the host's context from construction on.
        current.start.setValue(found.start);
        current.end.setValue(found.end);
        if (!forced && quiet)
            invalidateAll();
        else
            makeEventVisible(currentRegion.get(), currentEvent.get(), false);
        model->setCurrentRange(current);
        return;
    }
    // No syllable sounds at t: the range becomes empty at that time, so the model is told that
    // nothing is current there.
    clearCurrent();
    current.start.setValue(seconds);
    current.end.setValue(seconds);
    model->setCurrentRange(current);
    invalidateAll();
    if (forced || !quiet) scrollToNearest(t, forced);
}

// Scrolls only; the syllable found does not become current. A forced call scrolls at once, another
// one through a posted message.
void LyricsView::scrollToNearest(const MediaTime& t, bool forced) {
    CurrentSyllable nearby;
    if (findNearbySyllable(*host, t, nearby))
        makeEventVisible(nearby.region.get(), nearby.event.get(), !forced);
}

// A request takes one of three ways: parked while the layout is pending, posted when deferred, or
// carried out now. The parking test comes first, so a posted request that arrives during a new
// layout is parked as well.
void LyricsView::makeEventVisible(EventRegion* region, TimeEvent* event, bool deferred) {
    if (!event) return;
    if (layoutPending) {
        // There is room for one request: a later one replaces the earlier.
        pendingRegion = retainRef(region);
        pendingEvent = retainRef(event);
        return;
    }
    if (deferred) {
        // The item carries region and event as one object through the message; notify unpacks it
        // and calls back with deferred false.
        auto item = makeRef<EventItem>(region, event);
        Variant argument;
        argument.setObjectShared(item.get());
        (new Message(MutableCString("makeEventVisible"), argument))->post(this, 0);
        return;
    }
    // A request carried out now replaces any older one that was waiting.
    pendingRegion = nullptr;
    pendingEvent = nullptr;
    ITextLayout* layout = model->getTextLayout();
    IView* view = getView();
    if (!layout || !view) return;
    const auto& items = model->getItems();
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.event == event; });
    // An event the model has no item for leaves the scroll offset as it is.
    if (found == items.end()) return;
    const float top = static_cast<float>(model->getStyle().paddingTop);
    const RectF first = layout->getCharacterBounds(model->toLayoutOffset(found->textPosition));
    // Measures the character just after the syllable, so when that one has wrapped, its line is
    // brought into view too.
    const RectF after =
        layout->getCharacterBounds(model->toLayoutOffset(found->textPosition + found->getLength()));
    float y0 = first.top + top;
    float y1 = after.bottom + top;
    const auto visible = static_cast<float>(view->getSize().height());
    // The spare height is put one third above and two thirds below. In a view of 300, a syllable
    // from 100 to 130 leaves 270 and grows to 10 to 310: the offset becomes 10 and the syllable
    // sits 90 below the top. One taller than the view gets no margin.
    const float free = visible - (y1 - y0);
    if (free > 0) {
        y0 -= free * 0.33333334f;
        y1 += free * 0.6666667f;
    }
    if (textControl) textControl->cursor = found->textPosition;
    // Make [y0, y1] visible within the scrollable height.
    const std::int32_t top0 = roundHalfAway(y0);
    const std::int32_t bottom0 = roundHalfAway(y1);
    const std::int32_t height = view->getSize().height();
    std::int32_t offset = scrollOffset;
    if (top0 < offset)
        offset = top0;
    else if (bottom0 > offset + height)
        offset = bottom0 - height;
    // The inner maximum keeps the upper bound from falling below 0, as clamp requires, also when
    // scrollableHeight answers -1.
    scrollOffset = std::clamp(offset, 0, std::max(0, scrollableHeight() - height));
    if (!setup->isEditMode()) {
        // The display stops at a line's top, so that no line shows cut at the top edge.
        std::int32_t start = 0, length = 0;
        RectF line;
        std::int32_t snapped = 0;
        // Takes the last line starting at or above the offset: with tops at 0, 20 and 40, an
        // offset of 50 goes back to 40. The early break relies on lines coming from top to bottom.
        for (std::int32_t i = 0, count = layout->countLines();
             i < count && layout->getLine(i, start, length, line); ++i) {
            const auto lineTop = static_cast<std::int32_t>(std::floor(line.top));
            if (lineTop > scrollOffset) break;
            snapped = lineTop;
        }
        scrollOffset = std::max(0, snapped);
    }
    invalidateAll();
}

// Walks the lines in view coordinates and joins those that fit. In a view of 100 with no padding
// or scroll, lines of 30 give a band from 0 to 90, and the fourth, from 90 to 120, is left out.
RectF LyricsView::wholeLinesBand(ITextLayout& layout) const {
    const IView* view = getView();
    if (!view) return RectF();
    const float height = static_cast<float>(view->getSize().height());
    const float width = static_cast<float>(view->getSize().width());
    const float origin = static_cast<float>(model->getStyle().paddingTop - scrollOffset);
    constexpr float kSlack = 0.5f; // a line whose box ends on a fraction of a point still counts as whole
    float top = 0, bottom = 0;
    bool found = false;
    std::int32_t start = 0, length = 0;
    RectF line;
    for (std::int32_t i = 0, count = layout.countLines(); i < count && layout.getLine(i, start, length, line);
         ++i) {
        const float y0 = origin + line.top;
        const float y1 = origin + line.bottom;
        if (y0 >= height) break;
        // A line cut by the top edge is skipped and the search goes on; one cut by the bottom edge
        // ends it, as later lines lie lower still.
        if (y0 < -kSlack) continue;
        if (y1 > height + kSlack) break;
        if (!found) top = y0;
        bottom = y1;
        found = true;
    }
    // The slack can let a line stick out by half a point, so the band is cut back to the view.
    return found ? RectF(0, std::max(0.0f, top), width, std::min(height, bottom)) : RectF();
}

// The host was not observed while detached, so the current syllable is searched anew. This comes
// before updateLayout, which passes its start to the model.
void LyricsView::onAttached(IUnknown* parent) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onAttached(parent);
    if (textControl) textControl->active = true;
    clearCurrent();
    setPositionTime(host->getPosition(), false);
    updateLayout();
    startObserving();
    model->invalidateText();
    // Usually parked, since updateLayout has just set the view pending. With no current syllable
    // it does nothing.
    makeEventVisible(currentRegion.get(), currentEvent.get(), true);
}

// The model and the two settings stay observed, so the cached settings remain right for a later
// attach.
void LyricsView::onRemoved(IUnknown* parent) {
    TZ_ASSERT_MAIN_THREAD();
    stopObserving();
    UserControl::onRemoved(parent);
}

void LyricsView::onSize(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onSize(event);
    const IView* view = getView();
    ITextLayout* layout = model->getTextLayout();
    // Line breaks depend on the width alone, so a change of height keeps the layout. Differences
    // under half a point count as none.
    if (view && layout && model->isTextBuilt() && std::fabs(layout->getWidth() - textWidth()) < 0.5f) return;
    updateLayout();
}

void LyricsView::onStyleChanged(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onStyleChanged(event);
    model->getStyle().read(visualStyle.get());
    // A setup with chosen colours is not reset, so they stay in it through a change of style.
    if (setup->hasDefaultColors()) setup->resetColors();
}

// Formats late, so several layout requests between two frames cost one formatting.
void LyricsView::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const Color back =
        visualStyle ? visualStyle->getColor("backcolor", Color(0, 0, 0, 0)) : Color(0, 0, 0, 0);
    if (back.alpha > 0) port.fillRect(RectF(event.rect), Brush(back));
    if (!textControl || !textControl->layout) return;
    // The last test catches a control made since the last formatting, whose layout the model does
    // not hold yet.
    if (textControl->textDirty || textControl->layoutDirty ||
        model->getTextLayout() != textControl->layout.get())
        formatText();
    ITextLayout& layout = *textControl->layout;
    port.saveState();
    if (!setup->isEditMode()) {
        // Lines show whole or not at all: one the view's edge would cut is left out.
        const RectF band = wholeLinesBand(layout);
        if (band.isEmpty()) {
            port.restoreState();
            return;
        }
        // Clipped before the translation is added, because the band is already in view
        // coordinates.
        port.clipRect(band);
    }
    port.addTransform(Transform::translation(0, static_cast<float>(-scrollOffset)));
    // The update area moves against the translation: at an offset of 40, the area from 0 to 100
    // covers 40 to 140 of the text.
    Rect update = event.rect;
    update.top += scrollOffset;
    update.bottom += scrollOffset;
    // The rulers go first so that the text lies over them.
    model->drawRulers(layout, port, update);
    port.drawTextLayout(&layout, PointF(textLeft(), static_cast<float>(model->getStyle().paddingTop)),
                        Brush(Color::fromArgb(model->getStyle().future)));
    port.restoreState();
}

bool LyricsView::onMouseDown(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (textControl && textControl->layout && model->getTextLayout()) {
        // Works on a copy, so the base class still gets the event in view coordinates when the
        // model declines it.
        MouseEvent local = event;
        // From view to layout: a click at 30 with an offset of 40 and a top padding of 10 lies at
        // 60 in the text.
        local.position.y = event.position.y + scrollOffset - model->getStyle().paddingTop;
        // The model takes the left padding off itself where the text starts there.
        if (!setup->isEditMode() && model->isCentered()) local.position.x = event.position.x;
        if (model->onMouseDown(*textControl->layout, local)) {
            invalidateAll();
            return true;
        }
    }
    return UserControl::onMouseDown(event);
}

// Zooms the read-only display only, and only with the zoom key held; other wheel turns go to the
// base class.
bool LyricsView::onMouseWheel(WheelEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (setup->isEditMode() || !(event.keys & kZoomKey)) return UserControl::onMouseWheel(event);
    const bool up = event.direction == WheelEvent::kUp || event.direction == WheelEvent::kRight;
    const double d = (up ? 1.0 : -1.0) * std::fabs(static_cast<double>(event.delta));
    if (!std::isfinite(d)) return true;
    // A continuous delta of 20 upwards gives 1.1. A notch counts by its direction only: 1.25 up,
    // 0.75 down, and 1 for a delta of zero.
    const double factor = (event.flags & WheelEvent::kContinuous) ? 1 + d * kPreciseZoomPerUnit
                                                                  : 1 + (d > 0   ? 1
                                                                         : d < 0 ? -1
                                                                                 : 0) *
                                                                            kZoomPerNotch;
    setup->setDisplayFontSize(static_cast<float>(setup->getDisplayFontSize() * factor));
    return true;
}

// Each step scales the size held at the start of the pinch, not the last one set: from 20, amounts
// of 1.2 and then 1.5 give 24 and 30, not 36.
bool LyricsView::onGesture(GestureEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if ((event.type & GestureEvent::kKindMask) != GestureEvent::kZoom || setup->isEditMode())
        return UserControl::onGesture(event);
    const std::uint32_t phase = event.type & GestureEvent::kPhaseMask;
    if (phase == GestureEvent::kBegin) pinchStartSize = setup->getDisplayFontSize();
    const double scale = event.amount;
    // The start size is 0 until a first pinch begins, so a change without a beginning does nothing
    // then.
    if ((phase == GestureEvent::kBegin || phase == GestureEvent::kChange) && std::isfinite(scale) &&
        scale > 0 && pinchStartSize > 0)
        setup->setDisplayFontSize(static_cast<float>(pinchStartSize * scale));
    return true;
}

// Senders are compared as IUnknown pointers, so that an object reached through different
// interfaces is still recognised. Most branches need both the right sender and the right message
// name; the rest goes to the base class.
void LyricsView::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& id = message.getID();
    IUnknown* sender = subject;
    const bool fromSetup = sender == static_cast<IUnknown*>(setup->asUnknown());
    const bool fromHost = sender == static_cast<IUnknown*>(host->asUnknown());
    const bool fromModel = sender == static_cast<IUnknown*>(model->asUnknown());
    const auto fromSetting = [sender](const ObjectRef<Object>& setting) {
        return setting && sender == static_cast<IUnknown*>(setting->asUnknown());
    };
    if (fromSetup &&
        (id == "displayStyleChanged" || id == "displayLaneChanged" || id == "rhythmicGridChanged")) {
        // Only a new display style scrolls to the syllable in the editor or while locating; a new
        // lane or grid leaves the scroll alone there.
        const bool forced = id == "displayStyleChanged";
        model->invalidateText();
        applyDisplaySetup();
        // Set after applyDisplaySetup, which may have put another control in place.
        if (textControl) textControl->textDirty = true;
        updateLayout();
        clearCurrent();
        setPositionTime(host->getPosition(), forced);
        if (forced && setup->isEditMode() && textControl) textControl->active = true;
        invalidateAll();
    } else if (fromSetup && id == "inputMethodVisibilityChanged") {
        if (textControl) {
            const bool shown = setup->isInputFieldVisible();
            // Only the input field's bit changes; the other options stay.
            textControl->options = shown ? (textControl->options | kInputFieldOption)
                                         : (textControl->options & ~kInputFieldOption);
            if (!shown) textControl->active = true;
        }
    } else if (fromSetup && id == "textInput") {
        // The model takes no typed text: the host's lyrics are not edited from here.
        updateLayout();
    } else if (fromHost && id == "transportTimeChanged") {
        if (message.getArgCount() > 0) followTransport(message.getArg(0).asDouble());
    } else if ((fromSetting(aheadSetting) || fromSetting(editModeSetting)) && id == MessageID::kChanged) {
        readSettings();
    } else if (fromHost && id == "transportStateChanged") {
        invalidateAll();
    } else if (fromHost && id == "LyricsChanged") {
        IUnknown* regions = message.getArgCount() > 0 ? message.getArg(0).asUnknown() : nullptr;
        const Object* changed = unknown_cast<Object>(regions);
        // Compared by identity, so news about a region list other than the host's present one is
        // ignored, as is a message without one.
        if (changed && changed == unknown_cast<Object>(host->getLyricRegions())) {
            // Called before the search so that a scroll it asks for waits for the new layout.
            updateLayout();
            clearCurrent();
            setPositionTime(host->getPosition(), false);
            invalidateAll();
        }
    } else if (fromModel && id == "changed") {
        // Formatted at once, unlike a layout request. The flag stays set when there is no layout
        // to format yet.
        if (textControl) textControl->textDirty = true;
        formatText();
    } else if (fromModel && id == "requestLayoutUpdate") {
        // Formatted when next drawn: positions arrive far more often than frames.
        if (textControl) textControl->layoutDirty = true;
        invalidateAll();
    } else if (fromModel && id == "LayoutUpdated") {
        if (layoutPending) layoutUpdated();
    } else if (id == "rangeChanged") {
        // The same event may now cover other times, so it must be dropped first, or
        // setPositionTime could return on the old range.
        clearCurrent();
        setPositionTime(host->getPosition(), false);
    } else if (id == "makeEventVisible") {
        // Only an event item is taken, from whoever sends it.
        IUnknown* argument = message.getArgCount() > 0 ? message.getArg(0).asUnknown() : nullptr;
        auto* item = unknown_cast<EventItem>(argument);
        if (item && item->getEvent()) makeEventVisible(item->getRegionObject(), item->getEvent(), false);
    } else {
        UserControl::notify(subject, message);
    }
}

} // namespace tz
