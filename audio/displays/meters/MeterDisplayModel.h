// MeterDisplayModel: the meter values of one channel strip (level, peak hold, RMS and RMS hold per meter
// channel, as float parameters in dB) with range, curve, hold formatter, flags and the listeners that draw
// them. It measures nothing and keeps no time: values arrive computed and stay until overwritten.
#pragma once

#include "audio/displays/meters/MeterLevelParam.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/FloatParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tz {

class IParameter;
class MeterCurve;
class MeterValueFormatter;

/** Told of a model's changes; plain pointers: a listener removes itself before it goes. */
class IMeterListener {
public:
    enum Kind : std::int32_t {
        kValuesChanged = 0,
        kChannelMaskChanged = 1,
        kConfigurationChanged = 2,
        kValuesChangedToo = 3, ///< treated like kValuesChanged; never sent here
    };
    virtual void meterModelChanged(std::int32_t kind) = 0;

protected:
    ~IMeterListener() = default;
};

/** What a level write to a meter model reads, in a block of its own (two cache lines): the blocks of
    models made one after another lie side by side, so a record of every strip's levels reads them in
    order instead of models scattered between the other objects of a mirror. The model owns it. */
struct MeterLevelBlock {
    std::int32_t flags = 0;
    std::int32_t channelCount = 0;  // the length of every row
    std::int32_t maskChannels = 0;  // set bits of the channel mask
    std::int32_t listenerCount = 0; // places in the model's listeners
    MeterLevelMirrors mirrors;
    double seen[MeterLevelMirrors::kSlots] = {}; // the model's idle comparison: the mirrored levels seen last

    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size);
};
static_assert(sizeof(MeterLevelBlock) <= 128, "a level block fills at most two cache lines");

class MeterDisplayModel : public Object {
    DECLARE_CLASS(MeterDisplayModel, Object)
public:
    enum Flags : std::int32_t {
        kExtendedScale = 0x1,
        kShowLevel = 0x2,
        kShowPeakHold = 0x4,
        kShowRms = 0x8,
        kShowRmsHold = 0x10,
        kKSystem = 0x20,
        kMaxTick = 0x40,
        kHidden = 0x80,
        kPending = 0x100,
        kShowReduction = 0x200,
        kLoudness = 0x400,
        kLufsUnits = 0x800,
        kModelOrder = 0x2000,
    };
    enum Row : std::int32_t { kLevelRow = 0, kPeakHoldRow = 1, kRmsRow = 2, kRmsHoldRow = 3, kRowCount = 4 };
    enum Loudness : std::int32_t {
        kMomentary = 0,
        kShortTerm = 1,
        kIntegrated = 2,
        kRangeLow = 3,
        kRangeHigh = 4,
        kLoudnessCount = 5,
    };
    static constexpr float kDefaultMinimum = -60.0f;
    static constexpr float kDefaultMaximum = 6.0f;

    MeterDisplayModel();
    ~MeterDisplayModel() override;
    MeterDisplayModel(const MeterDisplayModel&) = delete;
    MeterDisplayModel& operator=(const MeterDisplayModel&) = delete;

    /** A model with the same values, parameters (retained), mask and controller, but a curve and formatter
        of its own and no listeners: the listeners registered with this one. */
    Object* clone() const override;

    // ---- channel layout
    std::int32_t getChannelCount() const { return hot->channelCount; }
    /** Negative counts as 0. A shrink keeps the parameters beyond the new count, which show again when
        the count grows back. */
    void setChannelCount(std::int32_t count);
    std::uint32_t getChannelMask() const { return channelMask; }
    /** Raises the count to the mask's speakers (never lowers it), clears kModelOrder and tells listeners
        kChannelMaskChanged; nothing for the mask it has. */
    void setChannelMask(std::uint32_t mask);
    /** The number of the mask's speakers. */
    std::int32_t getMaskChannelCount() const { return hot->maskChannels; }
    /** The strips a display draws: 2 in loudness mode, else the mask's speakers. */
    std::int32_t getStripCount() const;

    // ---- meter parameters
    /** The parameter of a row and channel, made through the plug-in manager when the entry is empty (a
        float parameter made there is kept as a MeterLevelParam with its settings); null outside the count,
        for a row outside 0..3 or when none can be made. No new reference. */
    IParameter* getMeterObject(std::int32_t row, std::int32_t channel);
    /** Installs a parameter: the model's range, the model's curve when it has none, the hold formatter on
        rows 1 and 3 when it has none, its value at its minimum. Null empties the entry. False outside
        the count or the rows. */
    bool setMeterObject(std::int32_t row, std::int32_t channel, IParameter* parameter);
    /** The stored entry without making one; null when empty or outside. */
    IParameter* peekMeterObject(std::int32_t row, std::int32_t channel) const;
    /** Writes a value in dB, held to the parameter's range (not a number reads as the minimum). False,
        and pending untouched, when there is no entry or the value does not change. */
    inline bool setLevel(std::int32_t row, std::int32_t channel, double decibels);
    /** A level as the host sends it: setLevel on row 0, and on row 1 too when it exceeds the peak hold
        there. True when either changed. */
    [[gnu::always_inline]] inline bool setLevelAndHold(std::int32_t channel, double decibels);
    /** The peak hold in dB; -1 without an entry. */
    inline double getHoldValue(std::int32_t channel) const;
    /** The strip position 0..1 of a row's value; -1 without an entry. */
    double getPosition(std::int32_t row, std::int32_t channel) const;

    const Variant& getLastValue(std::int32_t row, std::int32_t channel) const;
    void setLastValue(std::int32_t row, std::int32_t channel, const Variant& value);
    /** The owner's idle comparison: each meter value within the count against the last value seen for it,
        then the five loudness values against theirs; a last value that differs takes the new one. True
        when one changed. */
    inline bool takeChangedValues();

    IParameter* getLoudness(std::int32_t which) const;
    void setLoudness(std::int32_t which, IParameter* parameter);
    const Variant& getLoudnessLast(std::int32_t which) const;
    void setLoudnessLast(std::int32_t which, const Variant& value);

    IParameter* getReductionSource() const { return reductionSource.get(); }
    void setReductionSource(IParameter* parameter);
    /** Receives the displays' "resetLevels"; not counted. */
    IUnknown* getController() const { return controller; }
    void setController(IUnknown* object) { controller = object; }

    // ---- configuration (set by the owner)
    std::int32_t getFlags() const { return hot->flags; }
    void setFlags(std::int32_t value) { hot->flags = value; }
    bool hasFlag(std::int32_t flag) const { return (hot->flags & flag) != 0; }
    void setFlag(std::int32_t flag, bool state);
    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }
    float getRange() const { return range; }
    float getInverseRange() const { return inverseRange; }
    /** Sets the ends and the range between them; an empty range maps every value to the bottom. Values
        that are not finite are refused. */
    void setRange(float minimum, float maximum);
    float getWarnLevel() const { return warnLevel; }
    void setWarnLevel(float value) { warnLevel = value; }
    float getClipLevel() const { return clipLevel; }
    void setClipLevel(float value) { clipLevel = value; }

    MeterCurve& getCurve() const { return *curve; }
    MeterValueFormatter& getFormatter() const { return *formatter; }

    // ---- listeners
    void addListener(IMeterListener* listener);
    /** The first registration goes; safe during a notification. */
    void removeListener(IMeterListener* listener);
    inline void notifyListeners(std::int32_t kind);
    /** Whether a view listens. */
    bool hasListeners() const { return hot->listenerCount != 0; }
    /** One kValuesChanged when a value changed since the last flush. */
    inline void flushChanges();

    // ---- the level block, for a writer that walks many strips' levels in order
    MeterLevelBlock& getLevelBlock() const { return *hot; }
    /** setLevelAndHold of the model whose block this is, when its channel's level and peak hold parameters
        are kept in the block's mirrors (then true); false, and nothing written, otherwise. */
    [[gnu::always_inline]] static inline bool setMirroredLevelAndHold(MeterLevelBlock& block,
                                                                      std::int32_t channel, double decibels);
    /** flushChanges of the model whose block this is. */
    [[gnu::always_inline]] static inline void flushChanges(MeterDisplayModel& model, MeterLevelBlock& block);

private:
    struct MeterRow {
        std::vector<ObjectRef<IParameter>> entries; // the stored places; length counts the visible ones
        std::vector<FloatParam*> plain;             // the entry when it is written as a FloatParam, else null
        std::vector<bool> levels;                   // the plain entry is a MeterLevelParam
        mutable std::vector<Variant> last;          // of a FloatParam entry: behind its watched value's last
        std::int32_t length = 0;
    };
    /** A FloatParam entry within the count, as the idle comparison walks it: its last value as a double
        here (written back to its row on any change of the entries and before it is read). */
    struct WatchedLevel {
        FloatParam* plain; // the row holds it
        double last;       // not a number: none seen (a FloatParam never holds one)
        std::int32_t row;
        std::int32_t channel;
    };
    /** An entry of another class within the count: compared as a Variant against the row's last. */
    struct WatchedOther {
        IParameter* parameter; // the row holds it
        std::int32_t row;
        std::int32_t channel;
    };

    bool inside(std::int32_t row, std::int32_t channel) const {
        return row >= 0 && row < kRowCount && channel >= 0 && channel < hot->channelCount;
    }
    /** The row's entry when it is exactly a FloatParam or a MeterLevelParam, else null; the channel lies
        inside. */
    FloatParam* plainAt(std::int32_t row, std::int32_t channel) const {
        return channel < kQuickChannels ? quick[row][channel]
                                        : rows[row].plain[static_cast<std::size_t>(channel)];
    }
    /** The mirror slot of a row and channel, or -1 (rows 0 and 1 of the first two channels). */
    static std::int32_t slotOf(std::int32_t row, std::int32_t channel) {
        return row < 2 && channel < kQuickChannels ? row * kQuickChannels + channel : -1;
    }
    /** A level to a mirror slot that keeps its parameter: bounded and compared there, as changeExactDouble
        would, and stored in both. */
    [[gnu::always_inline]] static bool writeMirror(MeterLevelMirrors& mirrors, std::int32_t slot,
                                                   double decibels) {
        double next = decibels;
        if (std::isnan(next)) {
            next = mirrors.minimum;
        } else {
            if (next > mirrors.maximum) next = mirrors.maximum;
            if (next < mirrors.minimum) next = mirrors.minimum;
        }
        if (next == mirrors.value[slot]) return false;
        mirrors.value[slot] = next;
        mirrors.param[slot]->storeMirrored(next);
        return true;
    }
    bool writeMirror(std::int32_t slot, double decibels) { return writeMirror(hot->mirrors, slot, decibels); }
    /** A plain entry's write; a level parameter's mirror, kept by another model, follows. */
    static bool writePlain(FloatParam* plain, double decibels, bool level) {
        return level ? static_cast<MeterLevelParam*>(plain)->changeLevel(decibels)
                     : plain->changeExactDouble(decibels);
    }
    /** Whether the row's plain entry is a level parameter (written so that a mirror elsewhere follows). */
    bool isLevelAt(std::int32_t row, std::int32_t channel) const {
        return channel < kQuickChannels ? (quickLevels >> (row * kQuickChannels + channel)) & 1u
                                        : rows[row].levels[static_cast<std::size_t>(channel)];
    }
    /** setLevel for an entry of another class than FloatParam: through its generic value path. */
    bool setOtherLevel(std::int32_t row, std::int32_t channel, double decibels);
    /** getHoldValue for an entry of another class than FloatParam. */
    double getOtherHoldValue(std::int32_t channel) const;
    /** Writes the watched last values back to their rows and forgets the list: the entries or the count
        change. */
    void forgetWatched() const;
    /** Copies of source's values in place of the shared ones (a clone's second step). */
    void ownValues(const MeterDisplayModel& source);
    /** Drops the places of listeners removed during a notification. */
    void closeListenerGaps();
    void collectWatched();
    /** takeChangedValues beyond the mirrored entries: the other entries and the loudness values. */
    bool takeOtherChangedValues();

    // What every level write reads is in hot: levels arrive for every channel many times a second. The
    // host's level parameters are kept in its mirrors: a record of every strip's levels then reads only
    // the blocks, and the parameters take stores. What a write or an idle pass reads of the model itself
    // comes first, beside the object's own words.
    static constexpr std::int32_t kQuickChannels = 2;
    MeterLevelBlock* const hot; // made with the model, never null
    // The idle comparison of the mirrored entries: which of them it walks (their last values seen are in
    // hot, beside them).
    enum WatchState : std::uint32_t { kWatchValid = 0x10, kWatchMore = 0x20 }; // bits 0-3: the slots
    mutable std::uint32_t watchState = 0;
    std::uint8_t quickLevels = 0; // bit row * 2 + channel: that entry is a level parameter
    FloatParam* quick[kRowCount][kQuickChannels] = {}; // rows' plain entries of the first channels

    // Rarely read.
    IUnknown* controller = nullptr;
    std::int32_t loudnessHeld = 0; // loudness parameters set
    std::int32_t notifying = 0;    // depth of notifyListeners calls in progress
    bool listenersRemoved = false;
    std::vector<IMeterListener*> listeners;
    mutable std::vector<WatchedLevel> watched;
    mutable std::vector<WatchedOther> watchedOthers;
    ObjectRef<IParameter> reductionSource;
    float minimum = kDefaultMinimum;
    float maximum = kDefaultMaximum;
    float range = 66.0f;
    float inverseRange = 1.0f / 66.0f;
    float warnLevel = -6.0f;
    float clipLevel = 0.0f;
    std::uint32_t channelMask = 0;
    MeterRow rows[kRowCount];
    ObjectRef<IParameter> loudness[kLoudnessCount];
    Variant loudnessLast[kLoudnessCount];
    ObjectRef<MeterCurve> curve;
    ObjectRef<MeterValueFormatter> formatter;
};

// Levels arrive for every channel many times a second: the common case, a parameter of exactly the
// FloatParam class, is written inline without the generic value path (same bounds, same "changed").
bool MeterDisplayModel::setLevel(std::int32_t row, std::int32_t channel, double decibels) {
    TZ_ASSERT_MAIN_THREAD();
    if (!inside(row, channel)) return false;
    const std::int32_t slot = slotOf(row, channel);
    if (slot >= 0 && hot->mirrors.param[slot]) {
        if (!writeMirror(slot, decibels)) return false;
        hot->flags |= kPending;
        return true;
    }
    FloatParam* plain = plainAt(row, channel);
    if (!plain) return setOtherLevel(row, channel, decibels);
    if (!writePlain(plain, decibels, isLevelAt(row, channel))) return false;
    hot->flags |= kPending;
    return true;
}

bool MeterDisplayModel::setMirroredLevelAndHold(MeterLevelBlock& block, std::int32_t channel,
                                                double decibels) {
    TZ_ASSERT_MAIN_THREAD();
    if (channel < 0 || channel >= kQuickChannels || channel >= block.channelCount) return false;
    const std::int32_t level = slotOf(kLevelRow, channel);
    const std::int32_t hold = slotOf(kPeakHoldRow, channel);
    MeterLevelMirrors& mirrors = block.mirrors;
    if (!mirrors.param[level] || !mirrors.param[hold]) return false;
    bool changed = writeMirror(mirrors, level, decibels);
    if (decibels > mirrors.value[hold]) changed |= writeMirror(mirrors, hold, decibels);
    if (changed) block.flags |= kPending;
    return true;
}

bool MeterDisplayModel::setLevelAndHold(std::int32_t channel, double decibels) {
    TZ_ASSERT_MAIN_THREAD();
    if (!inside(kLevelRow, channel)) return false;
    if (channel < kQuickChannels) {
        // The host's level parameters, kept in the mirrors: the common case.
        const std::int32_t level = slotOf(kLevelRow, channel);
        const std::int32_t hold = slotOf(kPeakHoldRow, channel);
        if (hot->mirrors.param[level] && hot->mirrors.param[hold]) {
            bool changed = writeMirror(level, decibels);
            if (decibels > hot->mirrors.value[hold]) changed |= writeMirror(hold, decibels);
            if (changed) hot->flags |= kPending;
            return changed;
        }
    }
    FloatParam* level = plainAt(kLevelRow, channel);
    FloatParam* hold = plainAt(kPeakHoldRow, channel);
    if (level && hold && !isLevelAt(kLevelRow, channel) && !isLevelAt(kPeakHoldRow, channel)) {
        // The common case, once per channel of every record: both written inline.
        bool changed = level->changeExactDouble(decibels);
        if (decibels > hold->getDoubleValue()) changed |= hold->changeExactDouble(decibels);
        if (changed) hot->flags |= kPending;
        return changed;
    }
    bool changed = setLevel(kLevelRow, channel, decibels);
    if (hold) {
        if (decibels > hold->getDoubleValue()) changed |= setLevel(kPeakHoldRow, channel, decibels);
    } else if (rows[kPeakHoldRow].entries[static_cast<std::size_t>(channel)] &&
               decibels > getOtherHoldValue(channel)) {
        changed |= setLevel(kPeakHoldRow, channel, decibels);
    }
    return changed;
}

double MeterDisplayModel::getHoldValue(std::int32_t channel) const {
    if (!inside(kPeakHoldRow, channel)) return -1.0;
    if (channel < kQuickChannels && hot->mirrors.param[slotOf(kPeakHoldRow, channel)])
        return hot->mirrors.value[slotOf(kPeakHoldRow, channel)];
    if (const FloatParam* hold = plainAt(kPeakHoldRow, channel)) return hold->getDoubleValue();
    return getOtherHoldValue(channel);
}

// Every publish of a listened model tells its views: inline, as the level writes are.
void MeterDisplayModel::notifyListeners(std::int32_t kind) {
    TZ_ASSERT_MAIN_THREAD();
    ++notifying;
    const std::size_t count = listeners.size(); // listeners added meanwhile hear the next change
    for (std::size_t i = 0; i < count; ++i)
        if (IMeterListener* listener = listeners[i]) listener->meterModelChanged(kind);
    if (--notifying == 0 && listenersRemoved) closeListenerGaps();
}

void MeterDisplayModel::flushChanges() { flushChanges(*this, *hot); }

void MeterDisplayModel::flushChanges(MeterDisplayModel& model, MeterLevelBlock& block) {
    TZ_ASSERT_MAIN_THREAD();
    if (!(block.flags & kPending)) return;
    block.flags &= ~kPending;
    if (block.listenerCount != 0) model.notifyListeners(IMeterListener::kValuesChanged);
}

// Every idle pass of a listened model compares: the host's levels, kept in the mirrors, are compared
// there without a walk of the other lists.
bool MeterDisplayModel::takeChangedValues() {
    TZ_ASSERT_MAIN_THREAD();
    if (!(watchState & kWatchValid)) collectWatched();
    bool changed = false;
    for (std::int32_t slot = 0; slot < MeterLevelMirrors::kSlots; ++slot) {
        if (!(watchState & (1u << slot))) continue;
        // Kept when collected; a parameter that left the mirror since is read itself.
        const double now = hot->mirrors.param[slot]
                               ? hot->mirrors.value[slot]
                               : quick[slot / kQuickChannels][slot % kQuickChannels]->getDoubleValue();
        if (now == hot->seen[slot]) continue;
        hot->seen[slot] = now;
        changed = true;
    }
    if (watchState & kWatchMore) changed |= takeOtherChangedValues();
    return changed;
}

/** Registers the class records of MeterDisplayModel (made by name), LevelMeterDisplay and LevelMeterScale
    (abstract: the channel's view factory makes them) and the plug-in factory of FloatParam that
    getMeterObject uses. Start-up calls it once; later calls change nothing. */
void registerMeterClasses();

} // namespace tz
