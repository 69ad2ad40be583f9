// ArrangementComponent "Arrangement": owns the song's time data (time state, data model, song time source),
// the time line the overviews draw on and the snap settings; keeps the time format and zoom between runs
// and carries out the host's "Locate Arranger Section <n>" commands.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <string_view>

namespace tz {

class DAWDataModel;
class IView;
class Settings;
class TimeLine;
class TimeSnapper;
class TransportTimeState;

class ArrangementComponent : public Component {
    DECLARE_CLASS(ArrangementComponent, Component)
public:
    static constexpr std::int32_t kTimeFormatTag = 100;
    static constexpr double kRangeEnd = 300;
    static constexpr double kInitialTimePerPixel = 300.0 / 1024.0;
    static constexpr double kDefaultZoom = 0.02;
    static constexpr const char* kSettingsPath = "Arrangement";
    static constexpr const char* kZoomAttribute = "timeLineZoomFactor";
    static constexpr std::string_view kLocatePrefix = "Locate Arranger Section ";

    /** transport: the host's transport component (may be null). settings: where the time format and zoom
        are kept (null: the user settings). Main thread. */
    explicit ArrangementComponent(Component* transport, Settings* settings = nullptr);
    ArrangementComponent(const ArrangementComponent&) = delete;
    ArrangementComponent& operator=(const ArrangementComponent&) = delete;
    ~ArrangementComponent() override;

    TransportTimeState& getTimeState() const { return *timeState; }
    DAWDataModel& getDataModel() const { return *dataModel; }
    TimeLine& getTimeLine() const { return *timeLine; }
    TimeSnapper& getSnapper() const { return *snapper; }

    /** Restores "timeFormat" and the zoom ("timeLineZoomFactor": a double as it is, an integer converted,
        another kind 0, missing or damaged (not finite, not above 0) 0.02). */
    tresult initialize(IUnknown* context) override;
    /** Stores "timeFormat" and the time line's seconds per pixel. */
    tresult terminate() override;
    /** "timeFormat": 0 gives seconds, anything else musical, for the ruler and the snapper. */
    bool paramChanged(IParameter* parameter) override;
    /** The overview strips ("TimeLineOverview", "ShowTimeLineOverview") through the factory the overviews
        register; null for other names and without one. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** Makes the view of that name over an arrangement (a new reference), or null. The overview strips live
        in a library above this one and hand it in at start-up. */
    using OverviewFactory = IView* (*)(ArrangementComponent& arrangement, std::string_view name,
                                       const Rect& size);
    static void setOverviewFactory(OverviewFactory factory);
    /** "Arranger" is taken. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Locate Arranger Section <n>" is always handled; 1 <= n <= sections sends that section's start. */
    bool interpretCommand(const CommandRequest& command) override;

    /** The section number after the prefix: decimal digits read as far as they go (trailing text ignored);
        no digits or a value beyond 64 bits reads 0. */
    static std::int64_t parseSectionNumber(std::string_view suffix);

private:
    ObjectRef<TransportTimeState> timeState;
    ObjectRef<DAWDataModel> dataModel;
    ObjectRef<TimeLine> timeLine;
    ObjectRef<TimeSnapper> snapper;
    Settings* settings;

    Settings& settingsInUse() const;
};

} // namespace tz
