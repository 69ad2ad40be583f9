/*
 * Moves media times onto snap positions: to the lower, upper or nearest line of a grid or, in
 * magnetic mode, to the closest candidate within a pixel distance. snapTime works out a lower and
 * an upper line in the unit getSnapFormat picks, lets the enabled providers compete with them in
 * magnetic mode, and last offers the result to a post-processing provider. The grid base lives in
 * a menu parameter and in a member, and the member decides; paramChanged and load keep it current.
 * Commands switch the providers, which addProvider keeps sorted by priority.
 */
#include "music/views/snap/TimeSnapper.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamValues.h"
#include "music/model/time/BoxedMediaTime.h"
#include "music/model/time/IMediaTimeContext.h"
#include "music/views/snap/QuantizeGrid.h"
#include "music/views/snap/SnapTimeProvider.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/uibase/Menus.h"

#include <cmath>
#include <cstring>

namespace tz {

namespace {

const MethodDefinition snapperMethods[] = {
    {"snapTime", "time: MediaTime, mode: string, timeLine: TimeLine", "bool"},
    {"snapToBar", "time: MediaTime, mode: string", "bool"},
    {nullptr, nullptr, nullptr},
};

// Starting distance of the magnetic search, so large that the first real candidate beats it.
constexpr double kNoCandidate = 1.7976931348623156e200;
// Both step tables run from large to small, because getGridStep returns the first entry that is
// narrow enough on screen.
constexpr double kSecondsSteps[] = {3600, 1800, 600, 300, 120,  60,   30,    20,   10,
                                    5,    1,    0.5, 0.1, 0.05, 0.01, 0.005, 0.001};
constexpr double kSampleSteps[] = {1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 5000, 1000, 500, 100, 10};

/** The grid and relative snappers: stored toggles whose candidates the snapper works out itself. */
class PlaceholderProvider : public SnapTimeProvider {
public:
    using SnapTimeProvider::SnapTimeProvider;
    Object* clone() const override { return new PlaceholderProvider(*this); }
    // The false makes the provider loop in snapTime pass over it. For the grid snapper, snapTime
    // reads the enabled flag instead and builds the candidate from its own lower and upper lines.
    bool getSnapTime(MediaTime&, const MediaTime&, SnapFilter*) override { return false; }
};

/** Excludes nothing: what the post-processing provider is asked with. */
class NothingFilter final : public SnapFilter {
public:
    tresult queryInterface(const UID& iid, void** out) override {
        if (out)
            *out = iid == SnapFilter::iid || iid == IUnknown::iid ? static_cast<SnapFilter*>(this) : nullptr;
        return out && *out ? kResultOk : kNoInterface;
    }
    // The count is fixed because snapTime keeps this object on its stack: a release must not
    // delete it, and a provider must not hold on to it after the call.
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }
    bool excludes(IUnknown*) override { return false; }
};

const String& snapperText(const char* text) {
    // The two arrays are matched by index, so a new text must go into both at the same place. A
    // text that is not listed gives an empty string.
    static TranslatedString texts[] = {
        TranslatedString("TimeSnapper", "Snap To Grid"), TranslatedString("TimeSnapper", "Relative Grid"),
        TranslatedString("TimeSnapper", "Adaptive"),     TranslatedString("TimeSnapper", "Bar"),
        TranslatedString("TimeSnapper", "Quantize"),     TranslatedString("TimeSnapper", "Frames")};
    static constexpr const char* kSources[] = {"Snap To Grid", "Relative Grid", "Adaptive",
                                               "Bar",          "Quantize",      "Frames"};
    for (std::size_t i = 0; i < std::size(kSources); i++)
        if (std::strcmp(kSources[i], text) == 0) return texts[i].get();
    static const String none;
    return none;
}

void declareCommands() {
    // The static initialiser runs once per process, so further snappers do not add the commands
    // again.
    static const bool declared = [] {
        for (const char* name : {TimeSnapper::kToggleSnap, "Snap To Grid", "Snap Relative Grid"})
            CommandDefinitionList::instance().add({TimeSnapper::kCategory, name, "State", 0});
        return true;
    }();
    (void)declared;
}

/** The command's "State" argument, when it carries one. */
bool stateArgument(const CommandRequest& command, bool& state) {
    // On false the output is left untouched, and interpretCommand flips the current state instead.
    auto arguments = adoptRef(tz::queryInterface<IAttributes>(command.invoker));
    Variant value;
    if (!arguments || !arguments->getAttribute(value, "State")) return false;
    state = value.asBool();
    return true;
}

// Any word other than the three tested here, an empty one included, means nearest.
std::int32_t modeOfWord(const Variant& word) {
    String text;
    word.toString(text);
    const std::string utf8 = text.toUTF8();
    if (utf8 == "lower") return TimeSnapper::kLower;
    if (utf8 == "upper") return TimeSnapper::kUpper;
    if (utf8 == "magnetic") return TimeSnapper::kMagnetic;
    return TimeSnapper::kNearest;
}

TimeSignature signatureAt(IMediaTimeContext* context, double ppq) {
    TimeSignature signature;
    if (context) context->getTimeSignature(signature, ppq);
    // getGridStep divides by the denominator, so an unusable signature is replaced by the default
    // one, which also serves times without a context.
    if (!signature.isUsable()) signature = TimeSignature();
    return signature;
}

} // namespace

DEFINE_CLASS(TimeSnapper, Component, "TimeSnapper");
CLASS_INITIALIZER(TimeSnapper) = ClassDescription::Initializer(TimeSnapper::typeInfo)
                                     .classNamespace("Music")
                                     .methods(snapperMethods)
                                     .registerClass();

TimeSnapper::TimeSnapper()
    : Implements(String("TimeSnapper")), magneticDistance(SystemConfiguration::magneticDistance.getInt()) {
    declareCommands();
    // The grid snapper starts enabled and the relative one disabled. The second names the first as
    // required, which interpretCommand uses to switch them together. With -90 and -100 both sort
    // behind providers left at priority 0.
    auto grid =
        makeRef<PlaceholderProvider>(SnapProviderName::kGrid, snapperText("Snap To Grid"), "Snap To Grid");
    grid->priority = -90;
    grid->enabled = true;
    grid->enabledByDefault = true;
    addProvider(grid.detach());
    auto relative = makeRef<PlaceholderProvider>(SnapProviderName::kRelative, snapperText("Relative Grid"),
                                                 "Snap Relative Grid");
    relative->priority = -100;
    relative->requiredName.assign(SnapProviderName::kGrid);
    addProvider(relative.detach());
    makeParameters();
}

// Providers are cloned, while the filters are the same objects the source refers to. The source's
// list is already sorted, so the clones are appended in its order.
TimeSnapper::TimeSnapper(const TimeSnapper& other)
    : Implements(other), magneticDistance(other.magneticDistance), filters(other.filters),
      timeFormat(other.timeFormat), snapBase(other.snapBase) {
    // A provider whose class has no copy of its own clones into a plain object, which is no provider: it is
    // left out rather than asked as one.
    for (const ObjectRef<SnapTimeProvider>& provider : other.providers) {
        ObjectRef<Object> copy = adoptRef(provider->clone());
        if (copy && copy->canCast<SnapTimeProvider>())
            providers.push_back(ObjectRef<SnapTimeProvider>(static_cast<SnapTimeProvider*>(copy.get())));
    }
    // Goes through the setter so that the copy also registers itself as an observer of the
    // provider it shares with the source.
    setQuantizeProvider(other.quantizeProvider.get());
    // The component's copy shares the source's parameters: the copy takes parameters of its own.
    const Variant enabled = other.snapEnabledParam()->getValue();
    const Variant base = other.snapBaseParam()->getValue();
    // Left in this container, the shared parameters could still be found by tag, and a change to
    // the copy would reach the source. They must be out before makeParameters adds new ones under
    // the same tags.
    for (IParameter* shared : {snapEnabledParam(), snapBaseParam()})
        if (shared && getParams().remove(shared)) shared->release();
    makeParameters();
    snapEnabledParam()->setValue(enabled, false);
    snapBaseParam()->setValue(base, false);
}

TimeSnapper::~TimeSnapper() {
    // Unregisters this object as an observer first, so that the quantize provider does not go on
    // notifying a destroyed snapper.
    setQuantizeProvider(nullptr);
    providers.clear();
    filters.clear();
}

void TimeSnapper::makeParameters() {
    ParamContainer& params = getParams();
    params.addParam("snapEnabled", kSnapEnabledTag);
    IParameter* base = params.addMenu("snapBase", kSnapBaseTag);
    if (auto list = adoptRef(tz::queryInterface<IListParameter>(base))) {
        // The value is read before the entries are added and put back afterwards, so that filling
        // the list does not alter the choice.
        const Variant current = base->getValue();
        for (const char* title : {"Adaptive", "Bar", "Quantize", "Frames"})
            list->addString(snapperText(title), -1);
        base->setValue(current, false);
    }
}

IParameter* TimeSnapper::snapEnabledParam() const { return getParams().findParameterByTag(kSnapEnabledTag); }
IParameter* TimeSnapper::snapBaseParam() const { return getParams().findParameterByTag(kSnapBaseTag); }

bool TimeSnapper::isSnapEnabled() const {
    IParameter* p = snapEnabledParam();
    return p && p->getValue().asBool();
}

void TimeSnapper::setSnapEnabled(bool state) {
    if (IParameter* p = snapEnabledParam()) p->setValue(Variant(state ? 1 : 0), true);
}

std::int32_t TimeSnapper::getSnapFormat() const {
    // The member: a stored base outside the menu is more than the parameter can hold.
    switch (snapBase) {
    case kAdaptive:
    case kBar:
    case kQuantize:
        return timeFormat;
    case kFrames:
        return kMediaTimeFrames;
    default:
        return kMediaTimeMusical;
    }
}

SnapTimeProvider* TimeSnapper::findProvider(const char* name) const {
    for (const ObjectRef<SnapTimeProvider>& provider : providers)
        if (provider->getName() == name) return provider.get();
    return nullptr;
}

SnapTimeProvider* TimeSnapper::getProvider(std::int32_t index) const {
    return index >= 0 && index < countProviders() ? providers[static_cast<std::size_t>(index)].get()
                                                  : nullptr;
}

// Takes over the caller's reference, which is why the constructor passes detached pointers. The
// caller must not release the provider afterwards.
void TimeSnapper::addProvider(SnapTimeProvider* provider) {
    if (!provider) return;
    auto held = adoptRef(provider);
    auto at = providers.begin();
    // Walks past providers of higher or equal priority, so equals keep the order in which they
    // were added. Adding -100 to a list holding -90 compares as -10 and goes behind it; adding 0
    // compares as 90 and goes in front.
    while (at != providers.end() && (*at)->compare(*provider) <= 0)
        ++at;
    providers.insert(at, std::move(held));
}

void TimeSnapper::setQuantizeProvider(IUnknown* provider) {
    // The old provider must be told before assign, which gives up the reference that keeps it
    // reachable here.
    if (IUnknown* old = quantizeProvider.get()) tz::removeObserver(old, static_cast<IObserver*>(this));
    quantizeProvider.assign(provider);
    if (provider) tz::addObserver(provider, static_cast<IObserver*>(this));
}

void TimeSnapper::addFilter(IUnknown* filter) {
    if (filter) filters.emplace_back(filter);
}

QuantizeGrid* TimeSnapper::getQuantizeGrid() const {
    // The interface reference taken here is dropped on return, so the grid pointer is borrowed and
    // must not be released by the caller.
    auto provider = adoptRef(tz::queryInterface<QuantizeProvider>(quantizeProvider.get()));
    return provider ? provider->getQuantizeGrid() : nullptr;
}

// One objecting filter is enough, and an object without the SnapFilter interface is skipped. The
// snapper passes itself to the providers as their filter, so their questions arrive here.
bool TimeSnapper::excludes(IUnknown* object) {
    for (const ObjectRef<IUnknown>& filter : filters)
        if (auto face = adoptRef(tz::queryInterface<SnapFilter>(filter.get()));
            face && face->excludes(object))
            return true;
    return false;
}

// ---- Snapping --------------------------------------------------------------------------------------------

double TimeSnapper::getGridStep(const MediaTime& time, const TimeLine& line, std::int32_t format) const {
    // Step widths are measured from the scroll position, so the choice follows the zoom of the
    // line. The time itself matters only for its context and, in musical format, for the signature
    // that applies there.
    const MediaTime& scroll = line.getScrollTime();
    const double r = scroll.getValueAs(format);
    const std::int32_t reach = SystemConfiguration::autoSnapDistance.getInt();
    const std::int32_t origin = line.timeToPixel(scroll);
    std::vector<double> steps;
    switch (format) {
    case kMediaTimeSeconds:
        steps.assign(std::begin(kSecondsSteps), std::end(kSecondsSteps));
        break;
    case kMediaTimeSamples:
        steps.assign(std::begin(kSampleSteps), std::end(kSampleSteps));
        break;
    case kMediaTimeMusical: {
        const TimeSignature signature = signatureAt(time.getContext(), time.getValueAs(kMediaTimeMusical));
        // The bar is tried first, then the beat: a denominator of 8 makes the second step 4.0 / 8
        // = 0.5 quarter notes.
        steps = {signature.barLength(), 4.0 / signature.denominator};
        break;
    }
    case kMediaTimeFrames:
        steps = {1};
        break;
    default:
        return 1;
    }
    // The first step narrower than reach wins. With a reach of 40 and 2 pixels per second, 30
    // seconds take 60 pixels and 20 seconds take 40, so both fail, and 10 seconds with 20 pixels
    // is returned.
    for (const double step : steps) {
        const std::int64_t width =
            static_cast<std::int64_t>(line.timeToPixel(MediaTime(time.getContext(), format, r + step))) -
            origin;
        if (width < reach) return step;
    }
    // In musical format -1 reports that even a beat is too wide, and snapTime then turns to the
    // quantize grid. The other formats settle for their finest step.
    return format == kMediaTimeMusical ? -1 : steps.back();
}

bool TimeSnapper::snapToBar(MediaTime& time, std::int32_t mode) {
    IMediaTimeContext* context = time.getContext();
    // Such a time cannot be converted to quarter notes, so it stays as it is.
    if (!context && time.getFormat() != kMediaTimeMusical) return true;
    double v = time.getValueAs(kMediaTimeMusical);
    if (!std::isfinite(v)) return true;
    // Pulls a value that lies a hair off a sixteenth onto it, so that rounding does not put it
    // into the wrong bar. For example 3.99995 leaves 0.24995, becomes 4, and counts as the start
    // of the second 4/4 bar instead of the end of the first.
    const double r = std::fmod(v, 0.25);
    if (r < 0.001)
        v -= r;
    else if (r > 0.2499)
        v = v - r + 0.25;
    // Without a context, bars are four quarter notes long and counted from 0.
    const double b = context ? context->getBarStart(v) : std::floor(v / 4) * 4;
    if (v != b) {
        const double e = b + signatureAt(context, b).barLength();
        // Halfway between two bar lines the later one wins: at 2 in a bar from 0 to 4, the test 2
        // < 2 fails and the result is 4.
        if (mode == 0)
            v = v - b < e - v ? b : e;
        else if (mode == 1)
            v = v < e - 0.001 ? b : e;
        else if (mode == 2)
            v = v > b + 0.001 ? e : b;
    }
    // The context is not null in the conversion, since the check at the top has returned for other
    // formats without one.
    time.setValue(
        time.getFormat() == kMediaTimeMusical ? v : context->convert(kMediaTimeMusical, time.getFormat(), v));
    return true;
}

bool TimeSnapper::snapTime(MediaTime& time, const TimeLine& line, std::int32_t mode, std::uint32_t flags) {
    // kForceSnap outranks both other flags and the enabled state. When one of these checks answers
    // false, the time is unchanged and the post-processing provider is not asked either.
    if (!(flags & kForceSnap)) {
        if (flags & kNeverSnap) return false;
        bool enabled = isSnapEnabled();
        if (flags & kInvertEnabled) enabled = !enabled;
        if (!enabled) return false;
    }
    IMediaTimeContext* context = time.getContext();
    const std::int32_t f = getSnapFormat();
    const double t = time.getValueAs(f);
    if (!std::isfinite(t)) return false;
    const bool magnetic = mode == kMagnetic;
    double lower = 0, upper = 0;
    bool barLinesToo = false;
    bool gridCandidate = snapBase != kNoGrid;
    if (f != kMediaTimeMusical) {
        if (snapBase == kAdaptive) {
            const double s = getGridStep(time, line, f);
            double r = std::fmod(t, s);
            // A remainder within rounding error of 0 or of a whole step means the time already
            // sits on a line, so lower becomes the time itself and is not a step away.
            if (r == 0 || std::fabs(r) < 1e-12 || r == s || std::fabs(r - s) < 1e-12) r = 0;
            lower = t - r;
            upper = lower + s;
        } else {
            // The other bases use whole units of the format here: frame 12.3 lies between 12 and
            // 13.
            lower = t - std::fmod(t, 1.0);
            upper = lower + 1;
        }
    } else {
        if (!context) return false; // no bars without a context
        const double b = context->getBarStart(t);
        const TimeSignature signature = signatureAt(context, b);
        std::int32_t base = snapBase;
        if (base == kAdaptive) {
            const double s = getGridStep(time, line, kMediaTimeMusical);
            if (s > 0) {
                // Steps are counted from the bar line and not from 0, so the grid restarts with
                // each bar. With t = 9.3, b = 8 and s = 1 the remainder is 0.3, giving 9 and 10.
                lower = t - std::fmod(t - b, s);
                upper = lower + s;
            } else {
                base = kQuantize;
            }
        }
        if (base == kQuantize) {
            if (QuantizeGrid* grid = getQuantizeGrid()) {
                // The grid moves a copy, because the original time is still needed below for the
                // pixel position and for the providers.
                MediaTime copy = time;
                grid->snapTime(copy, mode == kLower ? -1 : mode == kUpper ? 1 : 0);
                // The grid has already applied the direction, so both lines get its answer and the
                // choice further down cannot pick anything else.
                lower = upper = copy.getValueAs(kMediaTimeMusical);
                barLinesToo = grid->patternMode;
            } else if (!magnetic) {
                return false;
            }
        } else if (base == kBar) {
            lower = b;
            upper = b + signature.barLength();
        } else if (base == kNoGrid && !magnetic) {
            // Without a grid only the magnetic mode can go on, as its candidates may come from the
            // providers.
            return false;
        }
    }

    double snapped = t;
    bool answer = true;
    if (!magnetic) {
        // A tie goes to the upper line. The lower and upper modes leave a time alone when it
        // already sits on a line.
        if (mode == kNearest)
            snapped = std::fabs(t - lower) < std::fabs(upper - t) ? lower : upper;
        else if (mode == kLower)
            snapped = t == upper ? upper : lower;
        else if (mode == kUpper)
            snapped = t == lower ? lower : upper;
    } else {
        const std::int64_t p = line.timeToPixel(time);
        SnapTimeProvider* best = nullptr;
        // Candidates compete by distance in the unit f, while the pixel distance of the winner
        // alone decides whether it is close enough. If there is no candidate, the huge initial
        // pixel distance makes the answer false.
        double bestValue = t, bestDistance = kNoCandidate;
        std::int64_t bestPixelDistance = 2147483647, bestPixel = 0;
        SnapTimeProvider* grid = findProvider(SnapProviderName::kGrid);
        // The grid goes first, and the comparison below is strict, so a provider must be truly
        // closer to displace it.
        if (gridCandidate && grid && grid->enabled) {
            const double c = std::fabs(t - lower) < std::fabs(upper - t) ? lower : upper;
            best = grid;
            bestValue = c;
            bestDistance = std::fabs(c - t);
            bestPixel = line.timeToPixel(MediaTime(context, f, c));
            bestPixelDistance = std::llabs(p - bestPixel);
        }
        if (!(flags & kGridOnly)) {
            for (const ObjectRef<SnapTimeProvider>& provider : providers) {
                // Post-processing providers have their turn after the choice is made, at the end
                // of this method.
                if (!provider->enabled || provider->postProcess) continue;
                // Seconds are only a starting format. A provider may answer in any, so the result
                // is read back in f before it is compared.
                MediaTime result(context, kMediaTimeSeconds, 0);
                if (!provider->getSnapTime(result, time, this)) continue;
                const double m = result.getValueAs(f);
                const double d = std::fabs(m - t);
                if (d < bestDistance) {
                    best = provider.get();
                    bestValue = m;
                    bestDistance = d;
                    bestPixel = line.timeToPixel(result);
                    bestPixelDistance = std::llabs(p - bestPixel);
                }
            }
        }
        // The limit itself is excluded: with a magnetic distance of 10, a candidate 9 pixels away
        // is taken and one 10 pixels away is not.
        answer = bestPixelDistance < magneticDistance;
        // A groove pattern need not have a point on the bar line, so a winning grid candidate
        // gives way to a bar line near it. The bar line must lie within half the magnetic distance
        // of the candidate: for 10, at most 4 pixels.
        if (answer && barLinesToo && best == grid) {
            MediaTime bar(context, f, bestValue);
            snapToBar(bar, 0);
            if (bar.getValue() != bestValue &&
                std::llabs(line.timeToPixel(bar) - bestPixel) < magneticDistance / 2)
                bestValue = bar.getValue();
        }
        snapped = answer ? bestValue : t;
    }
    // The result is written in the caller's own format. If that differs from f and there is no
    // context to convert with, the time stays as it was.
    if (time.getFormat() == f)
        time.setValue(snapped);
    else if (context)
        time.setValue(context->convert(f, time.getFormat(), snapped));

    // Only the first post-processing provider in priority order counts; if it is disabled, no
    // later one is asked. It also runs when nothing snapped above, and a value it changes turns
    // the answer into true.
    for (const ObjectRef<SnapTimeProvider>& provider : providers) {
        if (!provider->postProcess) continue;
        if (!provider->enabled) break;
        MediaTime copy = time;
        // The snapper's own filters are bypassed here, so this provider may use objects that the
        // candidates above had to leave out.
        NothingFilter nothing;
        if (provider->getSnapTime(copy, time, &nothing)) {
            const double value = copy.getValueAs(time.getFormat());
            if (value != time.getValue()) answer = true;
            time.setValue(value);
        }
        break;
    }
    return answer;
}

// ---- Component hooks -------------------------------------------------------------------------------------

bool TimeSnapper::paramChanged(IParameter* parameter) {
    // snapTime reads the member, so a menu choice has to be copied over. The dirty signal below
    // goes out for a change of either parameter.
    if (parameter && parameter->getTag() == kSnapBaseTag) snapBase = parameter->getValue().asInt();
    static NamedSubject documents(TimeLine::kDocumentChannel);
    Message dirty(TimeLine::kDocumentDirty);
    documents.signal(dirty);
    return true;
}

bool TimeSnapper::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCategory) == 0) return true;
    return Component::checkCommandCategory(command);
}

bool TimeSnapper::interpretCommand(const CommandRequest& command) {
    bool state = false;
    if (std::strcmp(command.getCategory(), kCategory) == 0 &&
        std::strcmp(command.getName(), kToggleSnap) == 0) {
        // A check only asks whether the command is handled, so it must return before any state
        // changes.
        if (command.checkOnly) return true;
        if (!stateArgument(command, state)) state = !isSnapEnabled();
        setSnapEnabled(state);
        return true;
    }
    // The category is not compared here: the command table routes by category first.
    for (const ObjectRef<SnapTimeProvider>& provider : providers) {
        if (!(provider->getCommandName() == command.getName())) continue;
        if (command.checkOnly) return true;
        if (!stateArgument(command, state)) state = !provider->enabled;
        provider->enabled = state;
        // Keeps dependent providers consistent: turning the relative grid on also turns the grid
        // on, and turning the grid off also turns the relative grid off. The link is followed one
        // level only, so a required provider's own requirement is not looked at.
        if (state && !provider->requiredName.isEmpty()) {
            if (SnapTimeProvider* required = findProvider(provider->requiredName.str()))
                required->enabled = true;
        } else if (!state) {
            for (const ObjectRef<SnapTimeProvider>& other : providers)
                if (other->requiredName == provider->getName()) other->enabled = false;
        }
        return true;
    }
    return Component::interpretCommand(command);
}

void TimeSnapper::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == SnapProviderName::kQuantizeChanged) {
        // The message's first argument asks for the new settings to be applied, which is passed on
        // to this object's observers only while the quantize grid is the chosen base.
        if (message.getArg(0).asBool() && snapBase == kQuantize) {
            Message apply("applyQuantize");
            signal(apply);
        }
        return;
    }
    if (id == MenuParam::kExtendMenu) {
        IParameter* base = snapBaseParam();
        auto menu = objectFace<IMenu>(message.getArg(0));
        // Other menus may announce themselves through the same message, so the entries are added
        // only if the sender is the snap base parameter.
        if (!base || !menu || !isSameObject(subject, base)) return;
        menu->addSeparator();
        for (const ObjectRef<SnapTimeProvider>& provider : providers) {
            IMenuItem* item = menu->addCommandItem(provider->getTitle().toUTF8().c_str(), kCategory,
                                                   provider->getCommandName().str(), this);
            if (item && provider->enabled) item->setItemProperty(IMenuItem::kItemChecked, Variant(1));
        }
        return;
    }
}

IObjectNode* TimeSnapper::findChildNode(const String& name) const {
    if (name.toUTF8() != "Quantize" || !quantizeProvider) return nullptr;
    auto node = adoptRef(tz::queryInterface<IObjectNode>(quantizeProvider.get()));
    return node.get(); // the provider keeps it
}

bool TimeSnapper::load(const Storage& storage) {
    Attributes& attributes = storage.getAttributes();
    Variant value;
    // A missing key leaves the enabled state as it is, whereas a missing base below resets to
    // adaptive.
    if (attributes.getAttribute(value, "snapEnabled")) setSnapEnabled(value.asBool());
    const std::int32_t stored = attributes.getAttribute(value, "snapBase") ? value.asInt() : kAdaptive;
    if (IParameter* base = snapBaseParam()) base->setValue(Variant(stored), false);
    snapBase = stored; // also a base outside the menu, which the parameter cannot hold
    for (const ObjectRef<SnapTimeProvider>& provider : providers)
        provider->load(storage);
    return true;
}

bool TimeSnapper::save(const Storage& storage) const {
    Attributes& attributes = storage.getAttributes();
    attributes.setAttribute("snapEnabled", Variant(static_cast<std::int64_t>(isSnapEnabled() ? 1 : 0)));
    // Writes the member and not the parameter, so that a base outside the menu survives saving and
    // loading.
    attributes.setAttribute("snapBase", Variant(static_cast<std::int64_t>(snapBase)));
    for (const ObjectRef<SnapTimeProvider>& provider : providers)
        provider->save(storage);
    return true;
}

bool TimeSnapper::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& id = message.getID();
    if (!(id == "snapTime") && !(id == "snapToBar")) return Component::invokeMethod(returnValue, message);
    auto* boxed =
        message.getArgCount() > 0 ? unknown_cast<BoxedMediaTime>(message.getArg(0).asUnknown()) : nullptr;
    // A missing or foreign argument still counts as a handled call; returnValue is simply not set.
    // The same holds for the time line below.
    if (!boxed) return true;
    const std::int32_t mode = message.getArgCount() >= 2 ? modeOfWord(message.getArg(1)) : kNearest;
    // Works on a copy, which is written back into the caller's box because the script call cannot
    // change the time by reference.
    MediaTime time = boxed->getTime();
    if (id == "snapToBar") {
        snapToBar(time, mode);
        boxed->setTime(time);
        returnValue = Variant(1);
        return true;
    }
    auto* line = message.getArgCount() > 2 ? unknown_cast<TimeLine>(message.getArg(2).asUnknown()) : nullptr;
    if (!line) return true;
    const bool snapped = snapTime(time, *line, mode, 0);
    boxed->setTime(time);
    returnValue = Variant(snapped ? 1 : 0);
    return true;
}

} // namespace tz
