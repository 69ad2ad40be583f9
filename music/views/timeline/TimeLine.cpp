/*
 * Converts seconds to pixels and keeps that mapping in step with the parameters, properties and
 * time context that influence it. Parameter changes arrive in paramChanged by the tags set in
 * makeParameters, property changes in setProperty, and context changes in notify. A zoom change
 * runs in a fixed order: boundZoom limits the request, timePerPixel is stored, updateScrollOffset
 * and updateParameters derive the rest, and the "changed" signal goes out last, so that observers
 * such as the rulers measure with finished values. The zooming flag holds signals back while
 * zoomAroundCenter is halfway through.
 */
#include "music/views/timeline/TimeLine.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/parameters/IconMenuParam.h"
#include "music/model/time/IMediaTimeContext.h"
#include "music/views/timeline/TimeRuler.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tz {

DEFINE_CLASS(ZoomCurve, ParamCurve, "ZoomCurve");
CLASS_INITIALIZER(ZoomCurve) =
    ClassDescription::Initializer(ZoomCurve::typeInfo).classNamespace("Music").registerClass();
DEFINE_CLASS(TimeScrollParam, FloatParam, "TimeScrollParam");
CLASS_INITIALIZER(TimeScrollParam) =
    ClassDescription::Initializer(TimeScrollParam::typeInfo).classNamespace("Music").registerClass();
DEFINE_CLASS(TimeLine, Object, "TimeLine");
CLASS_INITIALIZER(TimeLine) =
    ClassDescription::Initializer(TimeLine::typeInfo).classNamespace("Music").registerClass();

// ---- ZoomCurve -------------------------------------------------------------------------------------------

double ZoomCurve::valueToPosition(double x) {
    // Neighbouring pieces meet at their limits, so the curve has no jumps: 0.025 gives 24 * 0.025
    // = 0.6 here and 8 * 0.025 + 0.4 = 0.6 on the next line. Values outside 0 to 1 are not clamped
    // but continue the first or last piece.
    if (x < 0.025) return 24 * x;
    if (x < 0.05) return 8 * x + 0.4;
    if (x < 0.1) return 2 * x + 0.7;
    if (x < 0.2) return 0.5 * x + 0.85;
    if (x < 0.4) return 0.2 * x + 0.91;
    if (x < 0.6) return 0.048 * x + 0.9708;
    return 0.001 * x + 0.999;
}

double ZoomCurve::positionToValue(double x) {
    // The inverse of valueToPosition, so the two have to change together: the limits here are the
    // positions of the limits there. Position 0.7 gives 0.125 * 0.7 - 0.05 = 0.0375, and 8 *
    // 0.0375 + 0.4 leads back to 0.7.
    if (x < 0.6) return (1.0 / 24) * x;
    if (x < 0.8) return 0.125 * x - 0.05;
    if (x < 0.9) return 0.5 * x - 0.35;
    if (x < 0.95) return 2 * x - 1.7;
    if (x < 0.99) return 5 * x - 4.55;
    if (x < 0.9996) return (1.0 / 0.048) * x - 20.225;
    return 1000 * x - 999;
}

// ---- TimeScrollParam -------------------------------------------------------------------------------------

TimeScrollParam::TimeScrollParam(std::int32_t maximum, const MutableCString& name) : Implements(name) {
    setDecoratedRange(ParamRange{0.0, static_cast<double>(maximum), 0.0});
}

void TimeScrollParam::setPageSize(float size) {
    if (size == pageSize) return;
    // Above 1 canScroll is false whatever the exact size, so a move from 1.5 to 2 changes nothing
    // an observer could show.
    const bool silent = pageSize > 1.0f && size > 1.0f;
    pageSize = size;
    if (!silent) signalChanged();
}

void TimeScrollParam::setRange(std::int32_t maximum, float size) {
    const double newMaximum = maximum;
    const bool maximumChanged = newMaximum != getDoubleMax();
    if (!maximumChanged && size == pageSize) return;
    // Passing 1 is the change of page size that matters here, because canScroll depends on that
    // limit.
    const bool crossed = (pageSize > 1.0f) != (size > 1.0f);
    ParamRange range = getDecoratedRange();
    range.low = 0.0;
    range.high = newMaximum;
    // The default has to stay inside the new range, or a reset would lead past the maximum.
    if (range.preset > newMaximum) range.preset = newMaximum;
    setDecoratedRange(range);
    pageSize = size;
    // Lowering the value announces the change itself (the maximum moved, so one is due anyway).
    if (getDoubleValue() > newMaximum) {
        setDoubleValue(newMaximum, false);
        return;
    }
    // A page size that stays on one side of 1 under an unmoved maximum is stored silently, unlike
    // in setPageSize: 0.5 to 0.4 sends no signal from here.
    if (maximumChanged || crossed) signalChanged();
}

std::int32_t TimeScrollParam::getStep() const {
    // A twelfth of the page: a maximum of 1200 with page size 0.5 gives 600 / 12 = 50 pixels.
    const double step = std::trunc((getDoubleMax() - getDoubleMin()) * pageSize / 12.0);
    if (!(step >= 1.0)) return 1; // also a step that is no number
    return step < 2147483647.0 ? static_cast<std::int32_t>(step) : std::numeric_limits<std::int32_t>::max();
}

void TimeScrollParam::increment() { setDoubleValue(getDoubleValue() + getStep(), true); }
void TimeScrollParam::decrement() { setDoubleValue(getDoubleValue() - getStep(), true); }

// ---- TimeLine --------------------------------------------------------------------------------------------

namespace {

// index must be 0 to 2, it is not checked. The titles are built on the first call and share their
// order with kAutoScrollIcons, since makeParameters pairs both by index.
const String& autoScrollTitle(std::int32_t index) {
    static TranslatedString titles[3] = {TranslatedString("Edit", "Turn Over"),
                                         TranslatedString("Edit", "Continuous Centered"),
                                         TranslatedString("Edit", "Continuous Left")};
    return titles[index].get();
}

constexpr const char* kAutoScrollIcons[3] = {"AutoScrollTurnOverIcon", "AutoScrollCenterIcon",
                                             "AutoScrollLeftIcon"};

/** The pixel a rounded number stands for: half away from zero, clamped to the int32 range. */
std::int32_t toPixel(double d) {
    // The cast below cuts towards zero, so half is added in the direction of the sign first: -2.5
    // becomes -3.0 and gives -3, 2.4 becomes 2.9 and gives 2.
    const double r = d < 0 ? d - 0.5 : d + 0.5;
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

} // namespace

TimeLine::TimeLine() : TimeLine(nullptr, 60, 0.01) {}

TimeLine::TimeLine(IMediaTimeContext* context, double end, double initialTimePerPixel)
    : timePerPixel(initialTimePerPixel), minTimePerPixel(0.00001 * initialTimePerPixel),
      rangeStart(context, kMediaTimeSeconds, 0), rangeEnd(context, kMediaTimeSeconds, end),
      scrollTime(context, kMediaTimeSeconds, 0) {
    updateScrollOffset();
    makeParameters();
    observeContext(true);
    // The ruler comes last: its constructor registers with this object and measures tick distances
    // through timeToPixel, which needs the zoom and scroll offset to be set.
    attached.push_back(adoptRef<Object>(new TimeRuler(this)));
}

TimeLine::TimeLine(const TimeLine& other)
    : Implements(other), timePerPixel(other.timePerPixel), minTimePerPixel(other.minTimePerPixel),
      scrollOffset(other.scrollOffset), rangeStart(other.rangeStart), rangeEnd(other.rangeEnd),
      scrollTime(other.scrollTime), pixelWidth(other.pixelWidth) {
    makeParameters();
    zoomParam->setValue(other.zoomParam->getValue(), false);
    // The new parameter starts with maximum 0, so the range has to be widened before the scroll
    // value is copied.
    scrollParam->setRange(static_cast<std::int32_t>(other.scrollParam->getDoubleMax()),
                          other.scrollParam->getPageSize());
    scrollParam->setValue(other.scrollParam->getValue(), false);
    autoScrollParam->setValue(other.autoScrollParam->getValue(), false);
    autoScrollModeParam->setValue(other.autoScrollModeParam->getValue(), false);
    observeContext(true);
    // The copy's ruler follows the copy; other attached objects are copied as they are.
    for (const ObjectRef<Object>& object : other.attached) {
        if (auto* ruler = unknown_cast<TimeRuler>(object->asUnknown())) {
            auto copy = adoptRef(new TimeRuler(this));
            copy->setFormat(ruler->getFormat());
            copy->setDensity(ruler->getDensity());
            copy->getLoop() = ruler->getLoop();
            // The constructor measured with the default format and density, so the spacing is
            // worked out again once both are copied.
            copy->updateTickSpacing();
            attached.push_back(adoptRef<Object>(copy.detach()));
        } else if (Object* clone = object->clone()) {
            attached.push_back(adoptRef(clone));
        }
    }
}

TimeLine::~TimeLine() {
    // A view may still hold a parameter: it must not call back into a time line that is gone.
    for (Parameter* p : {static_cast<Parameter*>(zoomParam.get()), static_cast<Parameter*>(scrollParam.get()),
                         autoScrollParam.get(), static_cast<Parameter*>(autoScrollModeParam.get())})
        if (p) p->connect(nullptr, p->getTag());
    observeContext(false);
    // The rulers are released while this object is still whole, because their destructor may call
    // removeObserver on it.
    attached.clear();
}

// Both constructors call this before anything reads a parameter. The tags given to connect are
// what paramChanged tells the parameters apart by.
void TimeLine::makeParameters() {
    zoomParam = makeRef<FloatParam>("timeZoom");
    zoomParam->setRange(0, 1);
    zoomParam->setCurve(makeRef<ZoomCurve>().get());
    zoomParam->connect(this, kZoomTag);
    scrollParam = makeRef<TimeScrollParam>(0, "timeScroll");
    scrollParam->connect(this, kScrollTag);
    autoScrollParam = makeRef<Parameter>("autoScroll");
    autoScrollParam->connect(this, kAutoScrollTag);
    autoScrollModeParam = makeRef<IconMenuParam>();
    for (std::int32_t i = 0; i < 3; i++) {
        autoScrollModeParam->addString(autoScrollTitle(i), -1);
        autoScrollModeParam->appendIconName(kAutoScrollIcons[i]);
    }
    autoScrollModeParam->setName("autoScrollMode");
    autoScrollModeParam->connect(this, kAutoScrollModeTag);
}

void TimeLine::observeContext(bool state) {
    // Adding and removing have to use the same context and the same IObserver pointer, or the
    // registration would outlive this object. Without a context there is nothing to observe.
    IMediaTimeContext* context = getContext();
    if (!context) return;
    if (state)
        tz::addObserver(context, static_cast<IObserver*>(this));
    else
        tz::removeObserver(context, static_cast<IObserver*>(this));
}

TimeRuler* TimeLine::getRuler(std::int32_t index) const {
    // Counts rulers alone, so other attached objects do not shift the index. A negative index or
    // one past the last ruler ends in null.
    std::int32_t n = 0;
    for (const ObjectRef<Object>& object : attached)
        if (auto* ruler = unknown_cast<TimeRuler>(const_cast<Object*>(object.get())->asUnknown()))
            if (n++ == index) return ruler;
    return nullptr;
}

std::int32_t TimeLine::getVisibleWidth() const {
    const float width =
        std::trunc(static_cast<float>(pixelWidth) - static_cast<float>(scrollParam->getDoubleMax()));
    // The negated test also catches a width that is no number. The result of at least 1 lets
    // boundZoom and zoomAroundCenter divide by it.
    if (!(width >= 1.0f)) return 1;
    return width < 2147483647.0f ? static_cast<std::int32_t>(width)
                                 : std::numeric_limits<std::int32_t>::max();
}

double TimeLine::boundZoom(double requested) const {
    const double length = rangeLength();
    double lower = minTimePerPixel;
    // The whole range has to fit into int32 pixels, so a very long range raises the lower bound.
    if (length / 2147483647.0 > lower) lower = length / 2147483647.0;
    double value = requested < lower ? lower : requested;
    // An empty range has no upper bound that would not stop every conversion (0 seconds per pixel).
    if (length > 0) {
        // At this zoom the range just fills the visible width: 60 seconds over 600 pixels allow at
        // most 0.1 seconds per pixel. It is applied last and so wins if the two bounds conflict.
        const double upper = length / getVisibleWidth();
        if (value > upper) value = upper;
    }
    return value;
}

void TimeLine::updateScrollOffset() {
    scrollOffset = std::floor(scrollTime.getValue() / timePerPixel + 0.5);
    const double start = rangeStart.getValue();
    // Rounding may put the left edge before the range start, and this moves it back. With start
    // and scroll time 1.004 at 0.01 seconds per pixel, 100.4 rounds to 100, which is 0.004 seconds
    // early, so the offset becomes 100.4000001. The offset can therefore be fractional.
    if (start > 0 && start - scrollOffset * timePerPixel > 0)
        scrollOffset = scrollOffset + (start - scrollOffset * timePerPixel) / timePerPixel + 0.0000001;
}

void TimeLine::updateParameters() {
    IMediaTimeContext* context = scrollTime.getContext();
    minTimePerPixel = context ? context->convert(kMediaTimeSeconds, kMediaTimeSeconds, 0.000001) : 0.000001;
    const double length = rangeLength();
    // The visible share of the range, which zoomAroundCenter turns back into a zoom: 600 pixels at
    // 0.01 seconds show 6 of 60 seconds, the share is 0.1 and the parameter gets 0.9. An empty
    // range gives 1.
    const float fraction = length > 0 ? static_cast<float>(getVisibleWidth() * timePerPixel / length) : 0.0f;
    zoomParam->setNormalized(1.0f - fraction, false);
}

void TimeLine::setZoom(double requested) {
    // The comparisons in boundZoom would let such a value through, and it would then be stored as
    // the zoom.
    if (std::isnan(requested)) return;
    const double next = boundZoom(requested);
    if (next == timePerPixel) return;
    timePerPixel = next;
    updateScrollOffset();
    updateParameters();
    signalID(MessageID::kChanged);
}

void TimeLine::zoomAroundCenter() {
    const double requested =
        rangeLength() * (1.0 - static_cast<double>(zoomParam->getNormalized())) / getVisibleWidth();
    const double next = boundZoom(requested);
    if (next == timePerPixel) return;
    // Moving the scroll parameter below can lead back into scrollTo, whose signals would show
    // observers a half-finished zoom.
    zooming = true;
    const double scroll = scrollParam->getDoubleValue();
    const std::int32_t anchorPixel =
        (std::isfinite(scroll) && std::fabs(scroll) < 2147483647.0 ? static_cast<std::int32_t>(scroll) : 0) +
        getVisibleWidth() / 2;
    // The anchor time has to be taken with the old zoom and offset, before the next lines replace
    // them.
    const MediaTime anchor(scrollTime.getContext(), kMediaTimeSeconds,
                           (anchorPixel + scrollOffset) * timePerPixel);
    timePerPixel = next;
    updateScrollOffset();
    updateParameters();
    setPixelPosition(anchor, anchorPixel);
    // Cleared before the signal, because signalID sends nothing while it is set.
    zooming = false;
    signalID(MessageID::kChanged);
}

void TimeLine::setPixelPosition(const MediaTime& time, std::int32_t pixel) {
    const std::int32_t f = timeToPixel(time);
    // Shifts the scroll by as much as the time has moved. With scroll 100 and visible width 200
    // the anchor is pixel 200; if a zoom moves its time to pixel 400, the scroll becomes 100 -
    // (200 - 400) = 300 and the time is centred again. The difference is taken in 64 bits, as two
    // int32 pixels can lie further apart than int32 holds.
    const float value = static_cast<float>(scrollParam->getDoubleValue()) -
                        static_cast<float>(static_cast<std::int64_t>(pixel) - f);
    scrollParam->setDoubleValue(value, false);
}

double TimeLine::secondsOf(const MediaTime& time) {
    if (time.getFormat() == kMediaTimeSeconds) return time.getValue();
    IMediaTimeContext* context = time.getContext();
    return context ? context->convert(time.getFormat(), kMediaTimeSeconds, time.getValue()) : 0;
}

std::int32_t TimeLine::timeToPixel(const MediaTime& time) const {
    double seconds = secondsOf(time);
    if (!std::isfinite(seconds)) seconds = rangeStart.getValue();
    // Rounded to a whole pixel before the offset is taken off: 1.234 seconds at 0.01 give 123, and
    // with offset 100 pixel 23. A fractional offset leaves a fraction that toPixel rounds.
    const double d = std::floor(seconds / timePerPixel + 0.5) - scrollOffset;
    // Such a value would pass both limit checks in toPixel and reach the integer cast, which is
    // undefined for it.
    if (std::isnan(d)) return 0;
    return toPixel(d);
}

void TimeLine::scrollTo(const MediaTime&, bool notify) {
    // The target comes from the range and the zoom, not from the time passed in. It is the range
    // start, or 0 for a negative one, and is pulled back if the visible width would reach beyond
    // the range end.
    double next = rangeStart.getValue() >= 0 ? rangeStart.getValue() : 0;
    const double limit = rangeEnd.getValue() - getVisibleWidth() * timePerPixel;
    if (next > limit && limit >= 0) next = limit;
    if (next == scrollTime.getValue()) return;
    const double previous = scrollTime.getValue();
    scrollTime.setValue(next);
    updateParameters();
    updateScrollOffset();
    // zoomAroundCenter sends one signal of its own at the end.
    if (zooming) return;
    if (notify) {
        Message message(kTimeScrolled, Variant(previous));
        signal(message);
    } else {
        signalID(MessageID::kChanged);
    }
}

void TimeLine::signalID(const char* id) {
    // Covers "changed" as well as other messages, so a context signal during a zoom is dropped
    // too.
    if (zooming) return;
    if (std::strcmp(id, MessageID::kChanged) == 0) {
        signalChanged();
        return;
    }
    Message message(id);
    signal(message);
}

bool TimeLine::paramChanged(IParameter* parameter) {
    if (!parameter) return true;
    switch (parameter->getTag()) {
    case kZoomTag:
        zoomAroundCenter();
        break;
    case kScrollTag:
        // The parameter counts pixels from the scroll offset, so the offset is added before the
        // conversion to seconds.
        scrollTo(MediaTime(scrollTime.getContext(), kMediaTimeSeconds,
                           (scrollOffset + scrollParam->getDoubleValue()) * timePerPixel),
                 true);
        break;
    case kAutoScrollTag:
        if (!zooming) {
            static NamedSubject documents(kDocumentChannel);
            Message message(kDocumentDirty);
            documents.signal(message);
        }
        break;
    case kAutoScrollModeTag:
        // Choosing a mode also switches auto-scroll on.
        autoScrollParam->setValue(Variant(1), true);
        break;
    default:
        break;
    }
    return true;
}

void TimeLine::notify(ISubject* subject, IMessage& message) {
    IMediaTimeContext* context = getContext();
    // A changed context, for instance a new tempo, can move times to other pixels, so it is passed
    // on as a change of the time line itself.
    if (context && subject && isSameObject(subject, context)) {
        signalID(MessageID::kChanged);
        return;
    }
    Object::notify(subject, message);
}

bool TimeLine::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "timeZoom") == 0) {
        // The property holds seconds per pixel, not the normalized value of the parameter with the
        // same name.
        value = Variant(timePerPixel);
        return true;
    }
    if (name && std::strcmp(name, "timeScroll") == 0) {
        value = Variant(scrollTime.getValue());
        return true;
    }
    return false;
}

bool TimeLine::setProperty(const char* name, const Variant& value) {
    // A value that is no number counts as 0, which setZoom then raises to the lower bound.
    const double number = value.isFloat() || value.isInt() ? value.asDouble() : 0.0;
    if (name && std::strcmp(name, "timeZoom") == 0) {
        setZoom(number);
        return true;
    }
    if (name && std::strcmp(name, "timeScroll") == 0) {
        scrollTo(MediaTime(scrollTime.getContext(), kMediaTimeSeconds, number), false);
        return true;
    }
    return false;
}

} // namespace tz
