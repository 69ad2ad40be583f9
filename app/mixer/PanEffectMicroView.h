// PanEffectMicroView: the place in a channel strip where the micro view of the channel's panner plug-in
// shows ("MultiChannel" and "SpatialObject" panners); hidden otherwise, so that the strip's own pan
// control below it takes the press. While it shows, it makes room in the strip: the switches move below it
// and the fader and its meter start lower, keeping their bottom; they move back when it hides.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class DAWAudioPanner;
class ZadavuComponent;

class PanEffectMicroView : public UserControl {
    DECLARE_CLASS(PanEffectMicroView, UserControl)
public:
    /** The panner is held weakly: the strip may outlive the host's tree. */
    PanEffectMicroView(const Rect& size, DAWAudioPanner* panner);
    ~PanEffectMicroView() override;

    /** Shows the effect's micro view and follows the panner from now on. */
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    /** A property of the panner changed (its type, its effect rebuilt): the view follows. */
    void notify(ISubject* subject, IMessage& message) override;
    /** A press on the micro view opens the effect's editor, as the panner's 'efed' does. */
    bool onMouseDown(MouseEvent& event) override;

    /** Shows the micro view of the panner's effect when its type has one, else nothing (hidden); the
        view is made anew only when the effect or the type changed. */
    void rebuild();
    /** The micro view shown, or null. */
    IView* getMicroView() const { return micro.get(); }

    /** The strip's views that move below a shown micro view whole, and those that only start lower. */
    static constexpr const char* kMovedViews[] = {"mute", "solo", "monitor", "recordArmed"};
    static constexpr const char* kShortenedViews[] = {"volume", "MeterScale", "MeterDisplay"};
    /** Points between the micro view and the switches below it. */
    static constexpr std::int32_t kGap = 4;

private:
    void follow(bool state);
    /** Moves the views above down by the room a shown micro view needs (room true), or back. */
    void makeRoom(bool room);

    WeakRef<DAWAudioPanner> panner;
    ObjectRef<DAWAudioPanner> followed; // observed while attached
    WeakRef<ZadavuComponent> shownEffect;
    ObjectRef<IView> micro;
    std::int32_t roomMade = 0; // points the views below were moved down by
};

} // namespace tz
