// ShowComponent "Show": the client-local switch between the ordinary screens and the performance screen of
// a show, through its parameter "performanceMode". In its least form it holds the parameter only; following
// the host's document and the workspace's perspectives comes with the show screens.
#pragma once

#include "framework/application/components/Component.h"

#include <cstdint>

namespace tz {

class ShowComponent : public Component {
    DECLARE_CLASS(ShowComponent, Component)
public:
    static constexpr std::int32_t kPerformanceModeTag = 100;
    static constexpr const char* kPerformanceMode = "performanceMode";

    /** Named "Show" with an empty title; "performanceMode" (a plain 0-or-1 parameter, tag 100) off. Main
     * thread. */
    ShowComponent();
    ShowComponent(const ShowComponent&) = delete;
    ShowComponent& operator=(const ShowComponent&) = delete;
    ~ShowComponent() override;

    /** The "performanceMode" parameter (no new reference). */
    IParameter* getPerformanceMode() const;

    /** "performanceMode" is handled (true); other parameters are not (false). */
    bool paramChanged(IParameter* parameter) override;
};

} // namespace tz
