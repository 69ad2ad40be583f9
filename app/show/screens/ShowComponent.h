// ShowComponent "Show": the client-local switch between the ordinary screens and the performance screen of
// a show. Performance mode is the perspective "DAWShowPerformance" of the client's workspace "DAWClient";
// it follows the kind of document the host has open and is left with "Navigation"/"Back".
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"

#include <cstdint>

namespace tz {

class ShowComponent : public Component {
    DECLARE_CLASS(ShowComponent, Component)
public:
    static constexpr std::int32_t kPerformanceModeTag = 100;
    static constexpr const char* kPerformanceMode = "performanceMode";
    static constexpr const char* kWorkspace = "DAWClient";
    static constexpr const char* kOrdinaryPerspective = "DAWClient";
    static constexpr const char* kPerformancePerspective = "DAWShowPerformance";
    static constexpr const char* kLyricsWindow = "SongLyrics";
    static constexpr const char* kMixerWindow = "Mixer";
    /** The host's document kind of a show. */
    static constexpr const char* kShowDocument = "show";

    /** Named "Show" with an empty title; "performanceMode" (a plain 0-or-1 parameter, tag 100) off. Main
     * thread. */
    ShowComponent();
    ShowComponent(const ShowComponent&) = delete;
    ShowComponent& operator=(const ShowComponent&) = delete;
    ~ShowComponent() override;

    /** The "performanceMode" parameter (no new reference). */
    IParameter* getPerformanceMode() const;
    /** The host document's "type" while it is observed, else null. */
    IParameter* getDocumentType() const { return documentType.get(); }

    /** Finds "../document" and its "type" and observes it, then the Component initialize. */
    tresult initialize(IUnknown* context) override;
    /** Stops observing "type", then the Component terminate. */
    tresult terminate() override;

    /** Selects the performance perspective (on) or the ordinary one of the workspace "DAWClient" and shows
        it in "performanceMode" without coming back here. Nothing without the workspace, or when its
        current perspective already matches. */
    void setPerformanceMode(bool on);

    /** "performanceMode": setPerformanceMode, handled (true); other parameters are not (false). */
    bool paramChanged(IParameter* parameter) override;
    /** The host's document kind changed: a show selects performance mode again when it is on (and opens
        "Mixer" when "SongLyrics" is open); anything else ends it. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "Navigation" is taken. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Navigation"/"Back": not handled outside performance mode, else leaves it. */
    bool interpretCommand(const CommandRequest& command) override;

    /** "Back": false outside performance mode; a check answers true; else leaves it (true). */
    bool onBack(const CommandRequest& command);

    /** Puts "Navigation"/"Back" in the statically declared commands (once). */
    static void declareCommands();

private:
    // The host's document: a resynchronisation can replace it while it is observed.
    WeakRef<IParameter> documentType;

    void releaseDocumentType();
};

} // namespace tz
