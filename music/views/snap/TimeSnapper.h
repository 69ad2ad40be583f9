// TimeSnapper: where an edited or clicked time lands on a time line: on an adaptive grid, bars, the
// quantize grid or whole frames, and in magnetic mode on the nearest of the grid and the snap providers
// within a pixel distance. It owns the snap settings, their commands and their menu.
#pragma once

#include "framework/application/components/Component.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace tz {

class IParameter;
class QuantizeGrid;
class SnapTimeProvider;
class TimeLine;

/** Asked by snap providers about the items they consider. */
class SnapFilter : public IUnknown {
public:
    static constexpr UID iid{0x9F0FBA80, 0xFE64, 0x47FC, 0x9A, 0x80, 0xBC, 0x13, 0x48, 0x53, 0x9D, 0xE0};
    /** True when object must not be proposed. */
    virtual bool excludes(IUnknown* object) = 0;

protected:
    ~SnapFilter() = default;
};

/** What supplies the snapper's quantize grid; it signals "quantizeChanged" when the grid changes. */
class QuantizeProvider : public IUnknown {
public:
    static constexpr UID iid{0x3C1B7E52, 0x9A4D, 0x4E61, 0xB8, 0x2F, 0x61, 0x0D, 0x95, 0x7A, 0xC4, 0x13};
    /** The current grid (no new reference), or null. */
    virtual QuantizeGrid* getQuantizeGrid() = 0;

protected:
    ~QuantizeProvider() = default;
};

class TimeSnapper : public Implements<Component, SnapFilter> {
    DECLARE_CLASS(TimeSnapper, Component)
public:
    enum Tag : std::int32_t { kSnapEnabledTag = 100, kSnapBaseTag = 101 };
    enum SnapBase : std::int32_t { kAdaptive = 0, kBar = 1, kQuantize = 2, kFrames = 3, kNoGrid = 4 };
    enum SnapMode : std::int32_t { kNearest = 0, kLower = 1, kUpper = 2, kMagnetic = 3 };
    enum SnapFlags : std::uint32_t {
        kForceSnap = 0x80000000u,
        kNeverSnap = 0x40000000u,
        kGridOnly = 0x20000000u,
        kInvertEnabled = 0x8u,
    };
    static constexpr const char* kCategory = "Edit";
    static constexpr const char* kToggleSnap = "Toggle Snap";

    /** Named "TimeSnapper": the grid and relative snappers, "snapEnabled" off, "snapBase" Adaptive. */
    TimeSnapper();
    /** Clones of the providers (a clone that is no provider is left out), the same quantize provider,
        parameters of its own. */
    TimeSnapper(const TimeSnapper& other);
    TimeSnapper& operator=(const TimeSnapper&) = delete;
    ~TimeSnapper() override;

    Object* clone() const override { return new TimeSnapper(*this); }
    /** "snapEnabled" (kept when absent), "snapBase" (Adaptive when absent), then the providers. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    /** "snapTime" (time, mode, timeLine) and "snapToBar" (time, mode). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    /** "Quantize": the quantize provider's node; no other child. */
    IObjectNode* findChildNode(const String& name) const override;
    /** "DocumentDirty" for every change; a new snap base is taken first. */
    bool paramChanged(IParameter* parameter) override;
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;
    /** "quantizeChanged" and the snap-base menu's "extendMenu". */
    void notify(ISubject* subject, IMessage& message) override;

    // SnapFilter: true when any object of the filter list excludes object.
    bool excludes(IUnknown* object) override;

    /** Moves time onto the grid, or in magnetic mode onto the nearest candidate within reach on line;
        answers whether it snapped. A time that is not finite stays. */
    bool snapTime(MediaTime& time, const TimeLine& line, std::int32_t mode, std::uint32_t flags);
    /** Onto a bar line: 0 nearest, 1 lower, 2 upper. Always true. */
    static bool snapToBar(MediaTime& time, std::int32_t mode);
    /** The widest adaptive step narrower than the auto-snap distance on line; -1 for musical without one. */
    double getGridStep(const MediaTime& time, const TimeLine& line, std::int32_t format) const;
    /** By the snap base: frames for Frames, the time format for the first three, else musical. */
    std::int32_t getSnapFormat() const;
    bool isSnapEnabled() const;
    void setSnapEnabled(bool state);
    SnapTimeProvider* findProvider(const char* name) const;
    /** Sorted in by priority: before the first listed provider of lower priority. Takes the reference. */
    void addProvider(SnapTimeProvider* provider);
    std::int32_t countProviders() const { return static_cast<std::int32_t>(providers.size()); }
    SnapTimeProvider* getProvider(std::int32_t index) const;
    /** Observed; null removes it. */
    void setQuantizeProvider(IUnknown* provider);
    void addFilter(IUnknown* filter);

    /** The format of the snap arithmetic of the first three bases (musical unless set). */
    std::int32_t getFormat() const { return timeFormat; }
    void setFormat(std::int32_t format) { timeFormat = format; }
    std::int32_t getSnapBase() const { return snapBase; }
    std::int32_t getMagneticDistance() const { return magneticDistance; }

private:
    void makeParameters();
    QuantizeGrid* getQuantizeGrid() const;
    IParameter* snapEnabledParam() const;
    IParameter* snapBaseParam() const;

    std::int32_t magneticDistance;
    std::vector<ObjectRef<SnapTimeProvider>> providers;
    std::vector<ObjectRef<IUnknown>> filters;
    ObjectRef<IUnknown> quantizeProvider;
    std::int32_t timeFormat = kMediaTimeMusical;
    std::int32_t snapBase = kAdaptive;
};

} // namespace tz
