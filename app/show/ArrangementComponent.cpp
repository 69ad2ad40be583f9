/*
 * Ties the song's time data to what is drawn and to what the host is told. The transport feeds the
 * time state, whose context the time line measures with, while the data model holds the arranger
 * sections. Settings flow in at initialize and back out at terminate; in between, the "timeFormat"
 * parameter drives ruler and snapper, and locate commands turn a section number into a time sent
 * through the time state. Construction, start, end and view making belong to the main thread.
 */
#include "app/show/ArrangementComponent.h"

#include "app/show/DAWDataModel.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/snap/TimeSnapper.h"
#include "music/views/timeline/TimeLine.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/system/threads/MainThread.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tz {

DEFINE_CLASS_ABSTRACT(ArrangementComponent, Component, "ArrangementComponent");

// The time state comes first because the song time source and the time line are both built on it.
ArrangementComponent::ArrangementComponent(Component* transport, Settings* settingsToUse)
    : Component(String("Arrangement")), timeState(makeRef<TransportTimeState>(transport)),
      dataModel(makeRef<DAWDataModel>()), settings(settingsToUse) {
    TZ_ASSERT_MAIN_THREAD();
    dataModel->setSource(makeRef<SongTimeSource>(*timeState, *dataModel).get());
    timeLine = makeRef<TimeLine>(&timeState->getContext(), kRangeEnd, kInitialTimePerPixel);
    snapper = makeRef<TimeSnapper>();
    // Storable, so that storeSettings and restoreSettings carry it between runs.
    IParameter* format = getParams().addInteger(0, 1, "timeFormat", kTimeFormatTag);
    if (format) format->setFlag(IParameter::kStorable, true);
}

// Released in reverse order of use: the time line works with the time state's context, so the time
// state goes last.
ArrangementComponent::~ArrangementComponent() {
    snapper = nullptr;
    timeLine = nullptr;
    dataModel = nullptr;
    timeState = nullptr;
}

Settings& ArrangementComponent::settingsInUse() const {
    return settings ? *settings : XmlSettings::instance();
}

// A stored value of another kind becomes 0 on purpose, so that the check below replaces it with
// the default just as it does a negative or infinite one.
tresult ArrangementComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    Settings& store = settingsInUse();
    getParams().restoreSettings(store, String(kSettingsPath));
    Attributes& section = store.getAttributes(String(kSettingsPath));
    Variant stored;
    double zoom = kDefaultZoom;
    if (section.getAttribute(stored, kZoomAttribute)) {
        if (stored.isFloat())
            zoom = stored.asDouble();
        else if (stored.isInt())
            zoom = static_cast<double>(stored.asInt64());
        else
            zoom = 0;
    }
    // A damaged value would leave the time line unusable; the default stands in for it.
    if (!std::isfinite(zoom) || zoom <= 0) zoom = kDefaultZoom;
    timeLine->setZoom(zoom);
    return Component::initialize(context);
}

// Saves the zoom as a double, the kind initialize takes over unchanged.
tresult ArrangementComponent::terminate() {
    Settings& store = settingsInUse();
    getParams().storeSettings(store, String(kSettingsPath));
    store.getAttributes(String(kSettingsPath))
        .setAttribute(kZoomAttribute, Variant(timeLine->getTimePerPixel()));
    return Component::terminate();
}

bool ArrangementComponent::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kTimeFormatTag) {
        const std::int32_t format =
            parameter->getValue().asInt() != 0 ? kMediaTimeMusical : kMediaTimeSeconds;
        TimeRuler* ruler = timeLine->getRuler(0);
        // An unchanged format causes no redraw signal. The tick spacing is worked out before the
        // signal, so listeners find the ruler complete; the snapper is set either way.
        if (ruler && ruler->getFormat() != format) {
            ruler->setFormat(format);
            ruler->updateTickSpacing();
            ruler->signalChanged();
        }
        snapper->setFormat(format);
    }
    return true;
}

namespace {

// Shared by all arrangements; null until a factory is set.
ArrangementComponent::OverviewFactory overviewFactory = nullptr;

} // namespace

void ArrangementComponent::setOverviewFactory(OverviewFactory factory) {
    TZ_ASSERT_MAIN_THREAD();
    overviewFactory = factory;
}

// The name is checked because the factory takes a string_view, which can't be made from a null
// pointer.
IView* ArrangementComponent::makeView(const char* name, const Variant&, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    return overviewFactory && name ? overviewFactory(*this, name, bounds) : nullptr;
}

bool ArrangementComponent::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), "Arranger") == 0) return true;
    return Component::checkCommandCategory(command);
}

// from_chars skips no blanks: "12 x" reads 12, but " 12" reads 0. "-3" reads -3, which the
// caller's range check turns away.
std::int64_t ArrangementComponent::parseSectionNumber(std::string_view suffix) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), number);
    (void)end;
    return error == std::errc() ? number : 0;
}

bool ArrangementComponent::interpretCommand(const CommandRequest& command) {
    const std::string_view name = command.getName();
    // substr cuts off at the end of a shorter name, so such a name simply doesn't match.
    if (name.substr(0, kLocatePrefix.size()) != kLocatePrefix) return Component::interpretCommand(command);
    // A mere query is answered before anything is sent, and without looking whether the section
    // exists.
    if (command.checkOnly) return true;
    const std::int64_t number = parseSectionNumber(name.substr(kLocatePrefix.size()));
    const TimeEntryList& sections = dataModel->arrangerSections;
    // Sections are numbered from 1 and stored from 0: "Locate Arranger Section 3" reads index 2.
    // The check is made on 64 bits, so the narrowing cast after it can't lose digits.
    if (number >= 1 && number <= sections.count()) {
        const TimeEntry& section = sections.at(static_cast<std::int32_t>(number - 1));
        timeState->sendTime(MediaTime(timeLine->getContext(), kMediaTimeSeconds, section.start));
    }
    return true;
}

} // namespace tz
