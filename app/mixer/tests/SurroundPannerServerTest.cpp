// The surround panner against a real server root on the in-process route: the host's tree built from the
// host model, with channel 1's panner a surround panner plug-in (stereo into 5.1), a client tree that
// synchronises from it, and what a drag in the client's pan view and a speaker click do at the host; the
// same with the object panner plug-in.
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWObjectPanner.h"
#include "app/mixer/DAWSurroundPanner.h"
#include "app/mixer/testing/MixerTesting.h"
#include "audio/displays/panners/SpatialObjectPanDisplay.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

// Builds a host tree and a client tree in one process and checks that gestures on the client's
// displays arrive as parameter edits on the host's components. SetUp makes both trees from the
// same model, swaps the effect under the host's panner for a plug-in component, starts the server
// and subscribes the client. Changes cross between the trees when pump() delivers packets and runs
// pending signals. The tests find the same object on either side by its path, feed made-up mouse
// events to the client's display, pump, and read the host. The object panner fixture reuses this
// by overriding the plug-in class, the panner type and the host preparation.
constexpr const char* kSurroundPlugInClass = "{EC794EDD-7518-4D2A-A7DD-B12295B84C4C}";
constexpr const char* kObjectPlugInClass = "{725CFBBB-1E41-48C9-85F3-869AFB98EF8B}";
constexpr const char* kHostPannerPath = "mixer/channel/ch1/panner";

class SurroundPannerOnAServer : public ::testing::Test {
protected:
    /** The plug-in the host runs on channel 1's panner, and the panner's type for it. */
    virtual const char* plugInClass() const { return kSurroundPlugInClass; }
    // Goes as text into the panner's type parameter before the plug-in is put in, so a fixture for
    // another plug-in overrides it together with plugInClass().
    virtual const char* pannerType() const { return "MultiChannel"; }
    /** What the host sets up before it starts. */
    virtual void prepareHost() {}

    // The host's tree is complete before the server starts, and the server runs before the client
    // subscribes, because subscribe() takes the server's id. A failed assertion leaves SetUp early
    // with client or server still null, and TearDown copes with that.
    void SetUp() override {
        test::startMixerGui(gui, backend);
        trunnelResetForTesting();
        registerMixerClasses();
        ComponentModel& model = test::HostMixerTree::model(true);
        // The registry is shared by the whole process, so what is added here is taken out again in
        // TearDown.
        ComponentModelRegistry::instance().add(model);

        // The host: channel 1's panner runs the surround panner plug-in.
        auto hostBuilder = makeRef<UniversalComponentBuilder>(&model);
        // The host's nodes are plain ServerComponents, which hostAt() relies on. The client's
        // builder further down keeps the default setting, and its effect ends up as a
        // DAWSurroundPanner or DAWObjectPanner.
        hostBuilder->setUseClassRegistry(false);
        host = makeRef<ServerRootComponent>();
        ASSERT_TRUE(hostBuilder->buildFromTemplate(*host, "Corvane", &ServerComponent::typeInfo));
        auto* panner = hostAt(kHostPannerPath);
        ASSERT_NE(panner, nullptr);
        // Only the first entry spells out the pair type; the list's type is deduced from it and
        // the other two follow. Stereo and 5.1 are the source of the 2 input channels and 6
        // speakers that the first test expects.
        for (const auto& [tag, text] :
             {std::pair<std::int32_t, const char*>{DAWAudioPanner::kPannerTypeTag, pannerType()},
              {DAWAudioPanner::kInputSpeakerFormatTag, "Stereo"},
              {DAWAudioPanner::kOutputSpeakerFormatTag, "5.1"}})
            if (IParameter* parameter = panner->findParameterByTag(tag))
                parameter->fromString(String(text), false);
        auto* oldEffect = hostAt("mixer/channel/ch1/panner/effect");
        ASSERT_NE(oldEffect, nullptr);
        ObjectRef<ServerComponent> effect = makeRef<ServerComponent>();
        ASSERT_TRUE(hostBuilder->buildFromTemplate(*effect, plugInClass(), &ServerComponent::typeInfo));
        UID classId;
        ASSERT_TRUE(classId.fromString(String(plugInClass())));
        effect->setInstanceClassUid(classId);
        // The new component takes the name of the child it replaces, so looking up
        // mixer/channel/ch1/panner/effect finds it from now on.
        effect->setName(String("effect"));
        effect->setMutable(true);
        ASSERT_TRUE(panner->removeChild(oldEffect));
        ObjectRef<ServerComponent> gone = adoptRef(oldEffect); // the reference the panner handed back
        // The panner takes over the reference that effect holds, so detach() has to follow, or
        // that reference would be released twice. If the assertion fails, SetUp returns before
        // detach() and effect still frees the component.
        ASSERT_TRUE(panner->addChild(effect.get()));
        effect.detach(); // the panner's now
        // Runs with the plug-in in place and no server yet, so what an override sets is already in
        // the tree when the client subscribes.
        prepareHost();
        server = std::make_unique<test::RunningServer>(*host);
        ASSERT_TRUE(server->isStarted());

        // The client: the same model's tree, synchronised from the host.
        client = makeRef<ClientRootComponent>();
        auto clientBuilder = makeRef<UniversalComponentBuilder>(&model);
        ASSERT_TRUE(clientBuilder->buildFromTemplate(*client, "Corvane", &ZadavuComponent::typeInfo));
        client->initialize(nullptr);
        // Lets the beginning and end of an edit travel to the host as well as the values; the drag
        // tests count these brackets there.
        client->setSendEditPackets(true);
        client->addClientOption("surround"); // the host publishes the channels' panners to such clients
        client->subscribe(server->getId(), 0);
        pump();
    }
    // The trail stops first, while the host's parameters it follows still exist. The server goes
    // before the host because it was constructed on the host's tree.
    void TearDown() override {
        trail->stop();
        if (client) client->terminate();
        client.reset();
        server.reset();
        host.reset();
        trunnelResetForTesting();
        ZorvGetSignalHandler().pump();
        ComponentModelRegistry::instance().removeAll();
        test::stopMixerGui();
    }

    // A delivered packet can queue signals and a handled signal can send packets, so the two steps
    // alternate. Sixteen rounds is a fixed bound, not a wait for idle: an exchange needing more
    // round trips would be unfinished on return.
    static void pump() {
        for (int round = 0; round < 16; ++round) {
            test::deliverPackets();
            ZorvGetSignalHandler().pump();
        }
    }
    // The pointer is borrowed from the host's tree and must not be released by the caller. The one
    // exception is the old effect in SetUp, whose reference comes back from removeChild().
    ServerComponent* hostAt(const char* path) const {
        return unknown_cast<ServerComponent>(host->lookupChild(String(path)));
    }
    // The client's effect is looked up on each call and cast, so a non-null result also shows that
    // the plug-in's class came across from the host.
    DAWSurroundPanner* clientPanner() const {
        return unknown_cast<DAWSurroundPanner>(
            client->lookupPeerPath(String("mixer/channel/ch1/panner/effect")));
    }
    /** The pan view the client's panner makes, and its display. */
    SurroundPanDisplay* panView(ObjectRef<IView>& view) {
        DAWSurroundPanner* panner = clientPanner();
        if (!panner) return nullptr;
        // The caller supplies the ObjectRef because the returned display is a bare pointer that
        // lives only as long as the view. The size fixes the coordinates the drag test uses: the
        // centre of the display is (100, 100).
        view = adoptRef(panner->makeView("PanView", Variant(), Rect(0, 0, 200, 200)));
        auto controller = view ? adoptRef(tz::queryInterface<IViewControllerHost>(view.get())) : nullptr;
        return controller ? unknown_cast<SurroundPanDisplay>(controller->getController()) : nullptr;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<ServerRootComponent> host;
    std::unique_ptr<test::RunningServer> server;
    ObjectRef<ClientRootComponent> client;
    ObjectRef<test::ParamTrail> trail = makeRef<test::ParamTrail>();
};

TEST_F(SurroundPannerOnAServer, TheClientMirrorsTheHostsPlugIn) {
    DAWSurroundPanner* panner = clientPanner();
    ASSERT_NE(panner, nullptr);
    EXPECT_EQ(panner->countInputChannels(), 2);
    EXPECT_EQ(panner->countSpeakers(), 6);
}

TEST_F(SurroundPannerOnAServer, ADragReachesTheHostAsOneEditPerParameterOfTheMode) {
    ServerComponent* effect = hostAt("mixer/channel/ch1/panner/effect");
    ASSERT_NE(effect, nullptr);
    // The Balance mode parameters and editMode are followed as well, so that their empty trails at
    // the end prove that no edit reached them.
    for (const char* name :
         {"editMode", "azimuth", "altitude", "size", "spread", "balanceAzimuth", "balanceAmount"})
        trail->follow(effect->findParameter(name));
    ObjectRef<IView> view;
    SurroundPanDisplay* display = panView(view);
    ASSERT_NE(display, nullptr);

    // A fine drag of the direction handle in Pan mode, from the right of the centre downwards.
    const MouseEvent down = MouseEvent::make(MouseEvent::kDown, Point(150, 100), kLeftButton | kShiftKey);
    // No window dispatches the mouse here, so the test does that part itself: begin() with the
    // press, track() for each move and end() with the release. Pumping after each step spreads the
    // edit over several deliveries.
    ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
    ASSERT_TRUE(handler);
    handler->begin(down);
    pump();
    for (const Point at : {Point(170, 140), Point(190, 160)}) {
        handler->track(MouseEvent::make(MouseEvent::kMove, at, kLeftButton | kShiftKey), kMoveMoved);
        pump();
    }
    // The release is at the point of the last move, so it brings no new position.
    handler->end(MouseEvent::make(MouseEvent::kUp, Point(190, 160), 0), false);
    pump();

    // Each parameter of Pan mode is edited once, with its values inside the bracket; Balance mode's are
    // left alone.
    for (const char* name : {"azimuth", "altitude", "size", "spread"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> events = trail->of(name);
        // Two is the least an edit can have, a begin and an end with no value between. Altitude
        // and spread are bracketed by the drag too, but only azimuth and size are required to send
        // values.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front(), "begin");
        EXPECT_EQ(events.back(), "end");
        EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
    }
    for (const char* name : {"azimuth", "size"}) {
        const std::vector<std::string> events = trail->of(name);
        EXPECT_GT(std::count(events.begin(), events.end(), "value"), 0) << name;
    }
    for (const char* name : {"editMode", "balanceAzimuth", "balanceAmount"})
        EXPECT_TRUE(trail->of(name).empty()) << name;
    // The host holds what the client shows.
    DAWSurroundPanner* panner = clientPanner();
    // Host and client are compared with each other rather than with a fixed angle, so the test
    // does not depend on how the display turns points into angles.
    EXPECT_NEAR(effect->findParameter("azimuth")->getValue().asDouble(),
                panner->findParameter("azimuth")->getValue().asDouble(), 1e-4);
    EXPECT_NEAR(effect->findParameter("size")->getValue().asDouble(),
                panner->findParameter("size")->getValue().asDouble(), 1e-4);
}

TEST_F(SurroundPannerOnAServer, ASpeakerClickMutesItsChannelAtTheHost) {
    // Speakers and their channel children are both counted from 0, so speaker 1 of the display is
    // channel1 here.
    ServerComponent* speaker = hostAt("mixer/channel/ch1/panner/effect/channel1");
    ASSERT_NE(speaker, nullptr);
    IParameter* mute = speaker->findParameter("speakerMute");
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->getValue().asInt(), 0);
    ObjectRef<IView> view;
    SurroundPanDisplay* display = panView(view);
    ASSERT_NE(display, nullptr);
    Point at;
    float azimuth = 0;
    // The display is asked where it puts the speaker, so the click lands on it without a pixel
    // position written into the test. The azimuth is filled in as well but not needed.
    ASSERT_TRUE(display->speakerToPoint(1, at, azimuth));
    MouseEvent press = MouseEvent::make(MouseEvent::kDown, at, kLeftButton);
    // The press alone switches the speaker; no mouse handler, move or release takes part.
    display->onMouseDown(press);
    pump();
    EXPECT_EQ(mute->getValue().asInt(), 1);
    // The other speakers stay on.
    for (const char* other : {"channel0", "channel2", "channel4"}) {
        // The joined string is a temporary that lives until the end of this statement, so its
        // c_str() is valid for the whole lookup.
        ServerComponent* kept = hostAt((std::string("mixer/channel/ch1/panner/effect/") + other).c_str());
        ASSERT_NE(kept, nullptr) << other;
        EXPECT_EQ(kept->findParameter("speakerMute")->getValue().asInt(), 0) << other;
    }
}

/** The same host with the object panner plug-in on channel 1, whose colour is a red. */
class ObjectPannerOnAServer : public SurroundPannerOnAServer {
protected:
    const char* plugInClass() const override { return kObjectPlugInClass; }
    const char* pannerType() const override { return "SpatialObject"; }
    void prepareHost() override {
        // The colour goes on the mixer channel, not on the panner or the plug-in, since the
        // client's panner reports the colour of its channel. If the channel or its colour
        // interface is not found, nothing is set and the colour test fails at its comparison.
        if (ServerComponent* channel = hostAt("mixer/channel/ch1"))
            if (auto color = adoptRef(tz::queryInterface<IColorParameter>(channel->findParameter("color"))))
                color->setColor(kHostColour.toArgb(), false); // ARGB, as a host sends it
    }
    DAWObjectPanner* clientObjectPanner() const {
        return unknown_cast<DAWObjectPanner>(
            client->lookupPeerPath(String("mixer/channel/ch1/panner/effect")));
    }
    /** The top view the client's panner makes, and its display. */
    SpatialObjectPanDisplayXY* topView(ObjectRef<IView>& view) {
        DAWObjectPanner* panner = clientObjectPanner();
        if (!panner) return nullptr;
        // As in panView(), the view stays with the caller and the display returned below is valid
        // only while it does.
        view = adoptRef(panner->makeView("PanViewXY", Variant(), Rect(0, 0, 200, 200)));
        auto controller = view ? adoptRef(tz::queryInterface<IViewControllerHost>(view.get())) : nullptr;
        return controller ? unknown_cast<SpatialObjectPanDisplayXY>(controller->getController()) : nullptr;
    }

    // The four components all differ, so a mix-up of their order on the way to the client would
    // not compare equal.
    static constexpr Color kHostColour{200, 40, 30, 255};
};

TEST_F(ObjectPannerOnAServer, ADragOfTheLeftHandleReachesTheHostAsOneEditOfEach) {
    ServerComponent* effect = hostAt("mixer/channel/ch1/panner/effect");
    ASSERT_NE(effect, nullptr);
    for (const char* name : {"x", "y", "z", "size", "spread"})
        trail->follow(effect->findParameter(name));
    DAWObjectPanner* panner = clientObjectPanner();
    ASSERT_NE(panner, nullptr);
    // The stereo input gives the object two channels, and with them the left handle that is
    // dragged below.
    EXPECT_EQ(panner->countChannels(), 2);
    ObjectRef<IView> view;
    SpatialObjectPanDisplayXY* display = topView(view);
    ASSERT_NE(display, nullptr);
    SpatialHandlePosition left;
    ASSERT_TRUE(panner->getHandlePosition(left, ISpatialObjectPanner::kLeftChannel));
    // The handle's position comes in the display's unit coordinates and is turned into pixels, so
    // the press hits the handle wherever the parameters have put it.
    const Point at = display->unitToPixel(left.u, left.v);
    const MouseEvent down = MouseEvent::make(MouseEvent::kDown, at, kLeftButton);
    ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
    ASSERT_TRUE(handler);
    handler->begin(down);
    pump();
    // Both offsets are measured from the press, not from each other, so the second point is also
    // where the button is released.
    for (const Point to : {Point(at.x + 30, at.y + 20), Point(at.x + 50, at.y + 40)}) {
        handler->track(MouseEvent::make(MouseEvent::kMove, to, kLeftButton), kMoveMoved);
        pump();
    }
    handler->end(MouseEvent::make(MouseEvent::kUp, Point(at.x + 50, at.y + 40), 0), false);
    pump();
    for (const char* name : {"x", "y", "spread"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> events = trail->of(name);
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), "begin");
        EXPECT_EQ(events.back(), "end");
        EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
        // Together with the single begin in front and the single end at the back, this shows that
        // the rest are values: a trail of 4 events must hold exactly 2.
        EXPECT_EQ(std::count(events.begin(), events.end(), "value"),
                  static_cast<std::ptrdiff_t>(events.size()) - 2);
    }
    // This drag does not even open an edit on z or size, unlike Pan mode of the surround panner,
    // which brackets parameters it leaves unchanged.
    EXPECT_TRUE(trail->of("z").empty());
    EXPECT_TRUE(trail->of("size").empty());
    EXPECT_NEAR(effect->findParameter("spread")->getValue().asDouble(),
                panner->findParameter("spread")->getValue().asDouble(), 1e-3);
}

TEST_F(ObjectPannerOnAServer, TheHostsChannelColourFillsTheObject) {
    DAWObjectPanner* panner = clientObjectPanner();
    ASSERT_NE(panner, nullptr);
    Color colour;
    ASSERT_TRUE(panner->getPannerColor(colour));
    EXPECT_EQ(colour, kHostColour);
    ObjectRef<IView> view;
    SpatialObjectPanDisplayXY* display = topView(view);
    ASSERT_NE(display, nullptr);
    auto style = adoptRef(ZorvCreateVisualStyle("object"));
    // Makes the display fill the object with the panner's colour. The style is set on the view
    // first, and readStyle() then makes the display take it up before drawing.
    style->setMetric("usePannerColor", 1);
    VariantData value;
    value.type = VariantData::kObject;
    // The variant's object field is typed for IScriptable, so the style's IUnknown pointer is
    // stored through a cast. The local style reference keeps the object alive until the test ends.
    value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
    view->setProperty(kViewVisualStyle, value);
    display->readStyle();
    auto port = makeRef<test::RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 200, 200);
    display->draw(event);
    const auto fills = port->callsOf({"fillEllipse"});
    // Stops the test here if nothing was filled, because back() on an empty list is undefined.
    ASSERT_FALSE(fills.empty());
    // The object is drawn last, on top, backed by the channel's colour three quarters opaque.
    EXPECT_EQ(fills.back().color, kHostColour.withAlpha(191));
}

} // namespace
} // namespace tz
