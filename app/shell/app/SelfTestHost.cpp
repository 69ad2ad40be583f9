/*
 * Checks that edits made on a client arrive at the demo host and come back, by moving parameters
 * and tapping a key and then looking at the other side. Client and host hold separate parameter
 * objects under the same paths, so a value seen on the far side must have travelled there. The
 * clock is advanced between an edit and its check to let that exchange happen. The steps leave
 * their values behind: the second client starts from the fader position the first test set, and
 * playing goes on after play returns.
 */
#include "app/shell/app/SelfTestSteps.h"

#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/host/DAWClientComponent.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScalePainter.h"
#include "music/views/pitch/PitchScaleView.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tz {

// Tests both directions of one edit: first the host's copy, then the client's own fader after the
// host's answer had time to arrive.
void SelfTest::faderRoundTrip(Component* client, DAWDemoComponent* demo) {
    IParameter* fader = parameterAt(client, "mixer/channel/ch1", "volume");
    IParameter* hosted = parameterAt(demo, "mixer/channel/ch1", "volume");
    if (!check("fader", fader && hosted, "channel 1's fader on both sides")) return;
    // beginEdit and endEdit enclose the change as a user's grip on the fader would.
    fader->beginEdit();
    fader->setNormalized(0.3f, true);
    fader->endEdit();
    clock.advance(200);
    // The tolerance allows for rounding on the way: 0.295 would pass, 0.32 would not.
    check("fader reaches the host", std::abs(hosted->getNormalized() - 0.3f) < 0.01f,
          "the host's channel 1 volume: " + std::to_string(hosted->getNormalized()));
    // Together with the 200 before, 1400 have passed since the edit, so the value read next is the
    // one that stands after the hold-off.
    clock.advance(1200);
    check("echo", std::abs(fader->getNormalized() - 0.3f) < 0.01f,
          "after the hold-off the fader shows " + std::to_string(fader->getNormalized()));
}

// Presses key 60 inside the picture's callback and releases it after formPicture has returned, so
// the key is down in between. keys, down and held are declared outside the callback to carry the
// press over to the release.
void SelfTest::keyboard(Component* client, DAWDemoComponent* demo) {
    PitchScaleView* keys = nullptr;
    ObjectRef<IMouseHandler> held;
    const auto press = [this, &keys](IMouseHandler*& made) {
        TZ_ASSERT_MAIN_THREAD();
        const PitchScale* scale = keys ? keys->getPitchScale() : nullptr;
        made = nullptr;
        if (!scale) return MouseEvent();
        const MouseEvent down =
            MouseEvent::make(MouseEvent::kDown, Point(scale->pitchToPixel(60) + 8, 60), kLeftButton);
        made = keys->createMouseHandler(down);
        if (!made) return down;
        made->begin(down);
        // A touch that stays put plays once the strip's touch delay has passed.
        if (keys->getScrollDelay() > 0) {
            clock.advance(keys->getScrollDelay());
            made->track(down, PitchScaleView::kMovePeriodic);
        }
        return down;
    };
    MouseEvent down;
    bool labelStrip = false;
    bool painted = false; // the keys' style was found
    bool onKeys = false;  // the keys name their Cs
    formPicture("keyboard", "Show/SongTransport", client ? client->asUnknown() : nullptr, "keyboard.png",
                {"musicInput/KeyboardView"}, [&](IView* window) {
                    TZ_ASSERT_MAIN_THREAD();
                    IView* strip = namedView(window, "musicInput/KeyboardView");
                    labelStrip = namedView(window, "musicInput/KeyboardDisplay") != nullptr;
                    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(strip));
                    keys = host ? unknown_cast<PitchScaleView>(host->getController()) : nullptr;
                    // What the strip's style tells a keyboard painter (it reads the style when it draws).
                    if (IVisualStyle* style = keys ? keys->getVisualStyle() : nullptr) {
                        const auto painter = makeRef<KeyboardScalePainter>();
                        painter->loadStyle(*style);
                        painted = true;
                        onKeys = painter->showText;
                    }
                    IMouseHandler* made = nullptr;
                    down = press(made);
                    // Takes over the reference that createMouseHandler returned, null included, in
                    // which case the step fails and there is nothing to release.
                    held = adoptRef(made);
                    return held && keys->getPitchScale()->getKeyState(60);
                });
    if (held) {
        // Released at the very point of the press, so the gesture is a tap. The handler is dropped
        // only after its end.
        held->end(down, false);
        held = nullptr;
    }
    // Each C is named once: on its key, or in the strip of names below the keys.
    check("keyboard labels", painted && onKeys != labelStrip,
          std::string("the keys ") + (onKeys ? "name" : "do not name") + " their Cs; " +
              (labelStrip ? "a strip below names them" : "no strip below names them"));
    clock.advance(200);
    const std::vector<std::string> expected{"NO 60", "NF 60"};
    // The reference needs something to bind to when there is no demo host; the test of demo below
    // still makes that case fail.
    const std::vector<std::string>& got = demo ? demo->getReceivedNotes() : expected;
    // Compares the last two notes, so notes received earlier do not matter: "NO 48", "NF 48", "NO
    // 60", "NF 60" holds. The size must be tested before end() - 2 is formed.
    const bool reached =
        demo && got.size() >= 2 && std::equal(expected.begin(), expected.end(), got.end() - 2);
    std::string seen;
    for (const std::string& note : got)
        seen += " " + note;
    check("keyboard tap", reached, "the demo host's last notes:" + seen);
}

void SelfTest::secondClient(Component* first, DAWDemoComponent* demo) {
    IParameter* fader = parameterAt(first, "mixer/channel/ch1", "volume");
    if (!check("second client", fader && demo && demo->getServerId() != 0,
               "channel 1's fader and the demo host's server"))
        return;
    auto second = makeRef<DAWClientComponent>();
    second->initialize(nullptr);
    second->subscribe(demo->getServerId(), 0);
    // Waits in idle steps, at most 40, so a client that never synchronises gives a failed check
    // and not an endless loop.
    for (int i = 0; i < 40 && second->getSyncState() != IControlPanel::kSynchronized; ++i)
        clock.advance(IGUI::kIdleInterval);
    IParameter* seen = parameterAt(second.get(), "mixer/channel/ch1", "volume");
    // Reads the parameter when called, so the two details below show the value of their own
    // moment.
    const auto shown = [&seen] { return seen ? std::to_string(seen->getNormalized()) : std::string("none"); };
    const bool synchronised = second->getSyncState() == IControlPanel::kSynchronized && seen;
    check("second client synchronises",
          synchronised && std::abs(seen->getNormalized() - fader->getNormalized()) < 0.01f,
          "the second client's channel 1 volume after its Synchronize: " + shown());
    if (synchronised) {
        fader->beginEdit();
        // Differs clearly from the 0.3 left by faderRoundTrip: a second client that missed the
        // change would be off by 0.25 and fail.
        fader->setNormalized(0.55f, true);
        fader->endEdit();
        clock.advance(200);
        check("second client follows", std::abs(seen->getNormalized() - 0.55f) < 0.01f,
              "the first client moved channel 1 to 0.55, the second shows " + shown());
    }
    // Taken down in the reverse order of its making, with one idle step after unsubscribe before
    // the client is terminated.
    second->unsubscribe();
    clock.advance(IGUI::kIdleInterval);
    second->terminate();
}

// Leaves the host playing, which the meters in mixerPage depend on. The check asks the demo host
// itself and not the client's parameter, which would show the new value in any case.
void SelfTest::play(Component* client, DAWDemoComponent* demo) {
    IParameter* start = parameterAt(client, "transport", "start");
    if (!check("play", start && demo, "the transport's start on the client and the demo host")) return;
    start->beginEdit();
    start->setValue(Variant(std::int64_t(1)), true);
    start->endEdit();
    clock.advance(200);
    check("host plays", demo->isPlaying(),
          demo->isPlaying() ? "the demo host plays" : "the demo host did not start");
}

} // namespace tz
