// MeterDisplayModel: rows of counted parameters with reserved storage, pending changes flushed as one
// notification, listeners that may leave while they are told.
#include "audio/displays/meters/MeterDisplayModel.h"

#include "audio/displays/meters/LevelMeterDisplay.h"
#include "audio/displays/meters/LevelMeterScale.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterLevelParam.h"
#include "audio/displays/meters/MeterValueFormatter.h"
#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tz {

DEFINE_CLASS(MeterDisplayModel, Object, "MeterDisplayModel");

namespace {

constexpr std::int32_t kStorageStep = 5;

const Variant& emptyVariant() {
    static const Variant empty;
    return empty;
}

} // namespace

void registerMeterClasses() {
    static const bool registered = [] {
        ClassDescription::Initializer(MeterDisplayModel::typeInfo).classNamespace("Zorv").registerClass();
        // The controls are made by the channel's view factory, never by name: their records only describe.
        ClassDescription::Initializer(LevelMeterDisplay::typeInfo).classNamespace("Zorv").registerClass();
        ClassDescription::Initializer(LevelMeterScale::typeInfo).classNamespace("Zorv").registerClass();
        ZorvGetPlugInManager().registerFactory(
            FloatParam::kClassID, []() -> IUnknown* { return static_cast<IParameter*>(new FloatParam); });
        return true;
    }();
    (void)registered;
}

void* MeterLevelBlock::operator new(std::size_t size) {
    return takeMeterPlace(size, sizeof(MeterLevelBlock));
}

void MeterLevelBlock::operator delete(void* place, std::size_t size) {
    giveMeterPlace(place, size, sizeof(MeterLevelBlock));
}

MeterDisplayModel::MeterDisplayModel()
    : hot(new MeterLevelBlock), curve(makeRef<MeterCurve>(this)), formatter(makeRef<MeterValueFormatter>()) {
    hot->flags = kShowLevel;
    if (!(hot->flags & kLoudness)) formatter->setFloor(minimum);
}

MeterDisplayModel::~MeterDisplayModel() {
    // The parameters outlive the model when others hold them: they keep their values, not the mirrors.
    for (MeterLevelParam* mirrored : hot->mirrors.param)
        if (mirrored) mirrored->detachMirror();
    // Parameters may hold the curve longer than the model lives.
    curve->detach();
    delete hot;
}

Object* MeterDisplayModel::clone() const {
    auto* copy = new MeterDisplayModel;
    copy->controller = controller;
    copy->reductionSource = reductionSource;
    copy->hot->flags = hot->flags;
    copy->minimum = minimum;
    copy->maximum = maximum;
    copy->range = range;
    copy->inverseRange = inverseRange;
    copy->warnLevel = warnLevel;
    copy->clipLevel = clipLevel;
    copy->channelMask = channelMask;
    copy->hot->maskChannels = hot->maskChannels;
    forgetWatched(); // the last values in the rows
    for (std::int32_t r = 0; r < kRowCount; ++r) {
        copy->rows[r] = rows[r];
        for (std::int32_t c = 0; c < kQuickChannels; ++c)
            copy->quick[r][c] = quick[r][c];
    }
    copy->quickLevels = quickLevels;
    copy->hot->channelCount = hot->channelCount;
    for (std::int32_t i = 0; i < kLoudnessCount; ++i) {
        copy->loudness[i] = loudness[i];
        copy->loudnessLast[i] = loudnessLast[i];
    }
    copy->loudnessHeld = loudnessHeld;
    // A curve and formatter of its own, bound to the copy; the listeners stay with this model.
    copy->curve = curve->copyFor(copy);
    copy->formatter->setFloor(formatter->getFloor());
    copy->formatter->setDecimals(formatter->getDecimals());
    copy->ownValues(*this);
    return copy;
}

void MeterDisplayModel::ownValues(const MeterDisplayModel& source) {
    // Shared values would draw by the source's curve and formatter, and reinstalling them after this model
    // is reconfigured (setMeterObject sets their range) would change the source's. Copies with their value
    // take the place of the source's, with this model's curve and formatter where they had the source's.
    for (std::int32_t r = 0; r < kRowCount; ++r) {
        MeterRow& row = rows[r];
        for (std::size_t at = 0; at < row.entries.size(); ++at) {
            auto* shared = unknown_cast<Parameter>(row.entries[at].get());
            if (!shared) continue; // not a parameter of the framework's: it cannot be copied
            auto* made = static_cast<Parameter*>(shared->clone());
            if (!made) continue;
            ObjectRef<IParameter> own = adoptRef(made->asParameter());
            if (own->getCurve() == source.curve.get()) own->setCurve(curve.get());
            if (own->getFormatter() == source.formatter.get()) own->setFormatter(formatter.get());
            FloatParam* plain = row.plain[at] ? unknown_cast<FloatParam>(own.get()) : nullptr;
            row.entries[at] = own;
            row.plain[at] = plain;
            const auto channel = static_cast<std::int32_t>(at);
            if (channel < kQuickChannels) {
                quick[r][channel] = plain;
                const std::int32_t slot = slotOf(r, channel);
                if (plain && row.levels[at] && slot >= 0)
                    static_cast<MeterLevelParam*>(plain)->attachMirror(hot->mirrors, slot);
            }
        }
    }
}

// ---- channel layout --------------------------------------------------------------------------------------

void MeterDisplayModel::setChannelCount(std::int32_t count) {
    TZ_ASSERT_MAIN_THREAD();
    if (count < 0) count = 0;
    if (count == rows[0].length) return;
    forgetWatched();
    for (MeterRow& row : rows) {
        if (static_cast<std::size_t>(count) > row.entries.size()) {
            const std::size_t storage =
                static_cast<std::size_t>((count + kStorageStep - 1) / kStorageStep * kStorageStep);
            row.entries.resize(storage);
            row.plain.resize(storage);
            row.levels.resize(storage);
            row.last.resize(storage);
        }
        row.length = count;
    }
    hot->channelCount = count;
}

void MeterDisplayModel::setChannelMask(std::uint32_t mask) {
    TZ_ASSERT_MAIN_THREAD();
    if (mask == channelMask) return;
    const std::int32_t count = std::popcount(mask);
    if (getChannelCount() < count) setChannelCount(count);
    channelMask = mask;
    hot->maskChannels = count;
    hot->flags &= ~kModelOrder;
    notifyListeners(IMeterListener::kChannelMaskChanged);
}

std::int32_t MeterDisplayModel::getStripCount() const {
    if (hot->flags & kLoudness) return 2;
    return std::popcount(channelMask);
}

// ---- meter parameters ------------------------------------------------------------------------------------

IParameter* MeterDisplayModel::peekMeterObject(std::int32_t row, std::int32_t channel) const {
    if (!inside(row, channel)) return nullptr;
    return rows[row].entries[static_cast<std::size_t>(channel)].get();
}

IParameter* MeterDisplayModel::getMeterObject(std::int32_t row, std::int32_t channel) {
    TZ_ASSERT_MAIN_THREAD();
    if (!inside(row, channel)) return nullptr;
    if (IParameter* held = peekMeterObject(row, channel)) return held;
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(FloatParam::kClassID, IParameter::iid, &made) != kResultOk ||
        !made)
        return nullptr;
    ObjectRef<IParameter> parameter = adoptRef(static_cast<IParameter*>(made));
    // A plain float parameter is kept as a level parameter with its settings: nothing holds it yet, and
    // the model then keeps its level beside the others.
    if (FloatParam* plain = unknown_cast<FloatParam>(parameter.get());
        plain && plain->isClass(FloatParam::typeInfo))
        parameter = adoptRef((new MeterLevelParam(*plain))->asParameter());
    setMeterObject(row, channel, parameter.get());
    return parameter.get(); // the row holds it now
}

bool MeterDisplayModel::setMeterObject(std::int32_t row, std::int32_t channel, IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!inside(row, channel)) return false;
    // Levels arrive for every channel many times a second: a parameter of exactly this class (or the level
    // class, which changes only where it is kept) is written without the generic value path, same rules.
    FloatParam* plain = unknown_cast<FloatParam>(parameter);
    const bool level = plain && plain->isClass(MeterLevelParam::typeInfo);
    const bool exact = plain && (level || plain->isClass(FloatParam::typeInfo));
    if (parameter) {
        // The range before the curve: the decorations a parameter passes through on the way are then the
        // ones every model's parameters share, and each model's ends in one decoration per kind of entry,
        // with none left idle between the models.
        if (exact) {
            plain->setRange(minimum, maximum);
        } else {
            parameter->setMin(Variant(static_cast<double>(minimum)));
            parameter->setMax(Variant(static_cast<double>(maximum)));
        }
        if (!parameter->getCurve()) parameter->setCurve(curve.get());
        if (!parameter->getFormatter() && (row == kPeakHoldRow || row == kRmsHoldRow))
            parameter->setFormatter(formatter.get());
        parameter->setValue(parameter->getMin(), false);
    }
    forgetWatched();
    const std::size_t at = static_cast<std::size_t>(channel);
    const std::int32_t slot = slotOf(row, channel);
    if (slot >= 0)
        if (MeterLevelParam* mirrored = hot->mirrors.param[slot]) mirrored->detachMirror();
    rows[row].entries[at] = ObjectRef<IParameter>(parameter);
    rows[row].plain[at] = exact ? plain : nullptr;
    rows[row].levels[at] = level;
    if (channel < kQuickChannels) {
        quick[row][channel] = rows[row].plain[at];
        const auto bit = static_cast<std::uint8_t>(1u << (row * kQuickChannels + channel));
        quickLevels = static_cast<std::uint8_t>(level ? quickLevels | bit : quickLevels & ~bit);
        // Kept here while nobody hears its changes; it leaves the mirror when that changes.
        if (level && slot >= 0) static_cast<MeterLevelParam*>(plain)->attachMirror(hot->mirrors, slot);
    }
    return true;
}

bool MeterDisplayModel::setOtherLevel(std::int32_t row, std::int32_t channel, double decibels) {
    IParameter* parameter = peekMeterObject(row, channel);
    if (!parameter) return false;
    const Variant bounded = parameter->boundValue(Variant(decibels));
    if (bounded.asDouble() == parameter->getValue().asDouble()) return false;
    parameter->setValue(bounded, false);
    hot->flags |= kPending;
    return true;
}

double MeterDisplayModel::getOtherHoldValue(std::int32_t channel) const {
    const IParameter* parameter = peekMeterObject(kPeakHoldRow, channel);
    if (!parameter) return -1.0;
    return parameter->getValue().asDouble();
}

double MeterDisplayModel::getPosition(std::int32_t row, std::int32_t channel) const {
    const IParameter* parameter = peekMeterObject(row, channel);
    if (!parameter) return -1.0;
    return getControlPosition(parameter);
}

const Variant& MeterDisplayModel::getLastValue(std::int32_t row, std::int32_t channel) const {
    if (!inside(row, channel)) return emptyVariant();
    forgetWatched();
    return rows[row].last[static_cast<std::size_t>(channel)];
}

void MeterDisplayModel::setLastValue(std::int32_t row, std::int32_t channel, const Variant& value) {
    if (!inside(row, channel)) return;
    forgetWatched();
    rows[row].last[static_cast<std::size_t>(channel)] = value;
}

void MeterDisplayModel::forgetWatched() const {
    if (!(watchState & kWatchValid)) return;
    for (std::int32_t slot = 0; slot < MeterLevelMirrors::kSlots; ++slot)
        if ((watchState & (1u << slot)) && !std::isnan(hot->seen[slot]))
            rows[slot / kQuickChannels].last[static_cast<std::size_t>(slot % kQuickChannels)] =
                Variant(hot->seen[slot]);
    for (const WatchedLevel& level : watched)
        if (!std::isnan(level.last))
            rows[level.row].last[static_cast<std::size_t>(level.channel)] = Variant(level.last);
    watched.clear();
    watchedOthers.clear();
    watchState = 0;
}

void MeterDisplayModel::collectWatched() {
    watchState = 0;
    watched.clear();
    watchedOthers.clear();
    for (std::int32_t row = 0; row < kRowCount; ++row)
        for (std::int32_t channel = 0; channel < rows[row].length; ++channel) {
            const std::size_t at = static_cast<std::size_t>(channel);
            IParameter* parameter = rows[row].entries[at].get();
            if (!parameter) continue;
            if (FloatParam* plain = rows[row].plain[at]) {
                const Variant& last = rows[row].last[at];
                const double lastSeen = last.isFloat() ? last.asDouble() : std::nan("");
                const std::int32_t slot = slotOf(row, channel);
                if (slot >= 0 && hot->mirrors.param[slot] == plain) {
                    watchState |= 1u << slot;
                    hot->seen[slot] = lastSeen;
                    continue;
                }
                watched.push_back({plain, lastSeen, row, channel});
            } else {
                watchedOthers.push_back({parameter, row, channel});
            }
        }
    watchState |= kWatchValid;
    if (!watched.empty() || !watchedOthers.empty() || loudnessHeld > 0) watchState |= kWatchMore;
}

bool MeterDisplayModel::takeOtherChangedValues() {
    bool changed = false;
    for (WatchedLevel& level : watched) {
        // A level is a double: compared as one, without a Variant.
        const double now = level.plain->getDoubleValue();
        if (now == level.last) continue;
        level.last = now;
        changed = true;
    }
    for (const WatchedOther& other : watchedOthers) {
        Variant& last = rows[other.row].last[static_cast<std::size_t>(other.channel)];
        const Variant now = other.parameter->getValue();
        if (now.equals(last)) continue;
        last = now;
        changed = true;
    }
    for (std::int32_t which = 0; loudnessHeld > 0 && which < kLoudnessCount; ++which) {
        IParameter* parameter = loudness[which].get();
        if (!parameter) continue;
        const Variant now = parameter->getValue();
        if (now.equals(loudnessLast[which])) continue;
        loudnessLast[which] = now;
        changed = true;
    }
    return changed;
}

IParameter* MeterDisplayModel::getLoudness(std::int32_t which) const {
    return which >= 0 && which < kLoudnessCount ? loudness[which].get() : nullptr;
}

void MeterDisplayModel::setLoudness(std::int32_t which, IParameter* parameter) {
    if (which < 0 || which >= kLoudnessCount) return;
    forgetWatched(); // whether the comparison walks the loudness values
    loudnessHeld += (parameter ? 1 : 0) - (loudness[which] ? 1 : 0);
    loudness[which] = ObjectRef<IParameter>(parameter);
}

const Variant& MeterDisplayModel::getLoudnessLast(std::int32_t which) const {
    return which >= 0 && which < kLoudnessCount ? loudnessLast[which] : emptyVariant();
}

void MeterDisplayModel::setLoudnessLast(std::int32_t which, const Variant& value) {
    if (which >= 0 && which < kLoudnessCount) loudnessLast[which] = value;
}

void MeterDisplayModel::setReductionSource(IParameter* parameter) {
    reductionSource = ObjectRef<IParameter>(parameter);
}

// ---- configuration ---------------------------------------------------------------------------------------

void MeterDisplayModel::setFlag(std::int32_t flag, bool state) {
    if (state)
        hot->flags |= flag;
    else
        hot->flags &= ~flag;
}

void MeterDisplayModel::setRange(float newMinimum, float newMaximum) {
    if (!std::isfinite(newMinimum) || !std::isfinite(newMaximum)) return;
    minimum = newMinimum;
    maximum = newMaximum;
    range = std::fabs(maximum - minimum);
    inverseRange = range > 0.0f ? 1.0f / range : 0.0f;
}

// ---- listeners -------------------------------------------------------------------------------------------

void MeterDisplayModel::addListener(IMeterListener* listener) {
    TZ_ASSERT_MAIN_THREAD();
    if (!listener) return;
    listeners.push_back(listener);
    hot->listenerCount = static_cast<std::int32_t>(listeners.size());
}

void MeterDisplayModel::removeListener(IMeterListener* listener) {
    TZ_ASSERT_MAIN_THREAD();
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end() || !listener) return;
    if (notifying > 0) {
        // The loop in progress walks by index: leave a gap and close it when the loop is done.
        *found = nullptr;
        listenersRemoved = true;
    } else {
        listeners.erase(found);
        hot->listenerCount = static_cast<std::int32_t>(listeners.size());
    }
}

void MeterDisplayModel::closeListenerGaps() {
    std::erase(listeners, nullptr);
    hot->listenerCount = static_cast<std::int32_t>(listeners.size());
    listenersRemoved = false;
}

} // namespace tz
