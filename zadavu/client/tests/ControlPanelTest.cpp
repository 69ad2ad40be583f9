// The control panel: its sync state through subscription, synchronisation, refusal, errors and
// disconnection; the device's name and icon; the keep-alive held back until synchronized; the workspace
// and the editor view; and its state stored and restored as JSON.
#include "zadavu/client/ControlPanel.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/testing/StorageTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "zadavu/client/testing/ClientTesting.h"
#include "zadavu/client/testing/ScriptedServer.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

/** Counts the announcements of the panel's "syncState" property. */
class SyncStateObserver : public Object {
public:
    // The property name is argument 0, so the argument count is checked before it is read.
    // Announcements of other properties are ignored, which lets the tests compare the count
    // exactly.
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == "propertyChanged" && message.getArgCount() > 0 &&
            message.getArg(0).asString() == String(ControlPanel::kSyncStateProperty))
            ++count;
    }
    std::int32_t count = 0;
};

/** A panel, a scripted server and the server's entry. */
class PanelFixture : public ::testing::Test {
protected:
    // The observer is attached once the panel exists and before a test acts on it, so the count
    // covers every change a test causes. The entry takes the scripted server's id, which is how
    // the panel's messages reach that server.
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        panel = makeRef<ControlPanel>();
        entry = makeRef<ServerDescription>();
        entry->setServerId(server.getId());
        entry->setName(String("Studio"));
        observer = makeRef<SyncStateObserver>();
        addObserver(panel->asUnknown(), observer.get());
    }
    // Detaches with the same pair of pointers as in SetUp, while the fixture's members still hold
    // both objects.
    void TearDown() override { removeObserver(panel->asUnknown(), observer.get()); }

    // Sends whatever state the panel is in. Whether the message counts is up to the panel: the row
    // "DUS" sends it after a disconnect and expects the state to stay 0.
    void synchronize() {
        server.sendMessage(*test::ScriptedServer::makeMessage("Synchronize"), panel->getLocalId());
        test::deliverPacketsAndSignals();
    }
    // The JSON fills in the attributes of a message already named "SubscriptionReply", so "{}"
    // gives a reply with no attributes. A failed assertion leaves just this helper: nothing is
    // sent, and the caller runs on with the test marked as failed.
    void reply(const char* json) {
        auto message = test::ScriptedServer::makeMessage("SubscriptionReply");
        const auto stream = test::streamOf(json);
        JsonArchive archive(*stream);
        ASSERT_TRUE(archive.loadObject("", *message));
        server.sendMessage(*message, panel->getLocalId(), PacketCode::kJsonMessage);
        test::deliverPacketsAndSignals();
    }

    test::ScriptedServer server;
    ObjectRef<ControlPanel> panel;
    ObjectRef<ServerDescription> entry;
    ObjectRef<SyncStateObserver> observer;
};

// ---- the sync state ------------------------------------------------------------------------------------

struct PanelStateCase {
    const char* what;
    const char* events; // one letter per event, below
    // As the rows below show: 0 without a server, 1 subscribing, 2 synchronized, 3 refused or
    // unreachable.
    std::int32_t state;
    // Counts changes of state, not events. "DSL" goes 0, 1, 2 and back to 1, which makes 3.
    std::int32_t announced;  // announcements of "syncState"
    // Counted over the whole run, so a row in which the panel subscribes again expects 2.
    std::int32_t subscribes; // "Subscribe" messages the server received
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside the
// struct. Without it a failure would print the raw bytes of the case.
void PrintTo(const PanelStateCase& entry, std::ostream* out) { *out << entry.what; }

// The expected values hold after the last event of a row. For example "DTX": setDevice gives 1,
// the refusal 3, and the lost subscription 1 again, so there are 3 announcements and 2 "Subscribe"
// messages. In "DUX" the server is already forgotten, so the state stays 0 and no second
// "Subscribe" goes out.
const PanelStateCase kPanelStateCases[] = {
    {"a new panel", "", 0, 0, 0},
    {"setDevice subscribes", "D", 1, 1, 1},
    {"Synchronize after setDevice", "DS", 2, 2, 1},
    {"a second Synchronize announces nothing", "DSS", 2, 2, 1},
    {"forbidden true refuses", "DT", 3, 2, 1},
    {"forbidden 1 refuses", "DN", 3, 2, 1},
    {"forbidden 0.5 refuses", "DH", 3, 2, 1},
    {"forbidden 0 is no refusal", "DZ", 1, 1, 1},
    {"forbidden false is no refusal", "DF", 1, 1, 1},
    {"forbidden as text is no refusal", "DW", 1, 1, 1},
    {"a reply without forbidden", "DR", 1, 1, 1},
    {"a refusal after Synchronize", "DST", 3, 3, 1},
    {"error 1004 while subscribing", "DE", 3, 2, 1},
    {"error 1004 when synchronized", "DSE", 3, 3, 1},
    {"error 1003 subscribes again", "DSL", 1, 3, 2},
    {"SubscriptionLost subscribes again", "DSX", 1, 3, 2},
    {"SubscriptionLost after a refusal", "DTX", 1, 3, 2},
    {"another error code changes nothing", "DSO", 2, 2, 1},
    {"disconnect with unsubscribing", "DSU", 0, 3, 1},
    {"disconnect without unsubscribing", "DSu", 0, 3, 1},
    {"Synchronize after disconnect keeps 0", "DUS", 0, 2, 1},
    {"SubscriptionLost after disconnect is dropped", "DUX", 0, 2, 1},
    {"error 1003 without a server changes nothing", "DUL", 0, 2, 1},
    {"error 1003 after a silent disconnect changes nothing", "DuL", 0, 2, 1},
    {"error 1003 on a new panel changes nothing", "L", 0, 0, 0},
    {"error 1004 without a server changes nothing", "DUE", 0, 2, 1},
    {"error 1004 on a new panel changes nothing", "E", 0, 0, 0},
    {"setDevice after disconnect", "DUD", 1, 3, 2},
};

/** The events that send a "SubscriptionReply", with what it holds. */
const std::pair<char, const char*> kReplyEvents[] = {
    {'T', R"({"forbidden":true})"},
    {'N', R"({"forbidden":1})"},
    {'H', R"({"forbidden":0.5})"},
    {'Z', R"({"forbidden":0})"},
    {'F', R"({"forbidden":false})"},
    {'W', R"({"forbidden":"yes"})"},
    {'R', "{}"},
};

/** The events that hand the panel a transport error, with its code. */
const std::pair<char, std::int32_t> kErrorEvents[] = {
    {'E', IControlPanel::kServerUnreachable}, {'L', IControlPanel::kLinkLost}, {'O', 1002}};

// The fixture already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class SyncStates : public PanelFixture, public ::testing::WithParamInterface<PanelStateCase> {
protected:
    // The delivery stands here and not in act(), because act() returns early for replies and
    // errors. What an event queued, such as the "Subscribe" after 'D', has thus been handled
    // before the next event starts.
    void run(char event) {
        act(event);
        test::deliverPacketsAndSignals();
    }
    // The two tables are searched before the switch and the first match wins, so a letter must be
    // unique across all three. Upper and lower case differ: 'U' unsubscribes and 'u' does not.
    void act(char event) {
        for (const auto& [letter, json] : kReplyEvents)
            if (letter == event) return reply(json);
        // Errors are handed straight to the panel and do not pass through the scripted server.
        for (const auto& [letter, code] : kErrorEvents)
            if (letter == event) return panel->onNetworkError(code);
        switch (event) {
        case 'D':
            ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
            break;
        case 'S':
            synchronize();
            break;
        case 'X':
            // Goes out as a JSON packet, unlike synchronize(), which leaves the packet code at its
            // default. Delivery is left to run().
            server.sendMessage(*test::ScriptedServer::makeMessage("SubscriptionLost"), panel->getLocalId(),
                               PacketCode::kJsonMessage);
            break;
        case 'U':
            ASSERT_EQ(panel->disconnect(true), kResultOk);
            break;
        case 'u':
            ASSERT_EQ(panel->disconnect(false), kResultOk);
            break;
        // A mistyped letter in a row fails the test instead of being skipped. FAIL returns from
        // act() alone, so the remaining letters still run.
        default:
            FAIL() << "unknown event " << event;
        }
    }
};

// The state is read through the getter and again through the property, so the two have to agree.
// The property is asked for by its literal text, while the observer compares with the constant.
TEST_P(SyncStates, FollowTheEvents) {
    for (const char* event = GetParam().events; *event; ++event)
        run(*event);
    EXPECT_EQ(panel->getSyncState(), GetParam().state);
    EXPECT_EQ(observer->count, GetParam().announced);
    EXPECT_EQ(server.countMessages("Subscribe"), GetParam().subscribes);
    Variant property;
    ASSERT_TRUE(panel->getProperty(property, "syncState"));
    EXPECT_EQ(property.asInt(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(ControlPanel, SyncStates, ::testing::ValuesIn(kPanelStateCases), test::CaseName());

// A new panel is already in state 0, so setting 0 is no change. Of the two calls with 3 the first
// is the change, which gives a count of 1.
TEST_F(PanelFixture, SettingTheCurrentStateAnnouncesNothing) {
    panel->setSyncState(0);
    EXPECT_EQ(observer->count, 0);
    panel->setSyncState(3);
    panel->setSyncState(3);
    EXPECT_EQ(observer->count, 1);
}

// Error 1004 moves the sync state, but the server id and the subscription stay. The row "DTX"
// shows that a refused panel still subscribes again when "SubscriptionLost" arrives.
TEST_F(PanelFixture, ARefusalLeavesTheSubscriptionAsItIs) {
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    panel->onNetworkError(IControlPanel::kServerUnreachable);
    EXPECT_EQ(panel->getServerId(), server.getId());
    EXPECT_TRUE(panel->isSubscribed());
}

TEST_F(PanelFixture, DisconnectWithoutUnsubscribingSendsNothingAndForgetsTheServer) {
    // The flag is set before setDevice, so the check for zero flags at the end is made on a panel
    // whose entry had one.
    entry->setFlags(ClientConnection::kWideAreaFlag);
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    test::deliverPacketsAndSignals();
    // The "Subscribe" has to be delivered first and then dropped from the record. Otherwise it
    // would turn up after the disconnect and the check for an empty record would fail.
    server.clear();
    ASSERT_EQ(panel->disconnect(false), kResultOk);
    test::deliverPacketsAndSignals();
    EXPECT_TRUE(server.getReceived().empty());
    EXPECT_EQ(panel->getServerId(), 0);
    EXPECT_EQ(panel->getFlags(), 0);
    EXPECT_EQ(panel->getSyncState(), 0);
    EXPECT_EQ(panel->getDevice(), nullptr);
}

TEST_F(PanelFixture, DisconnectWithUnsubscribingSendsUnsubscribe) {
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    test::deliverPacketsAndSignals();
    server.clear();
    ASSERT_EQ(panel->disconnect(true), kResultOk);
    test::deliverPacketsAndSignals();
    ASSERT_EQ(server.countMessages("Unsubscribe"), 1);
    // The packet code is part of what is expected, not just the message name.
    EXPECT_EQ(server.findMessage("Unsubscribe")->code(), PacketCode::kJsonMessage);
    EXPECT_FALSE(panel->isSubscribed());
    EXPECT_EQ(panel->getServerId(), 0);
}

// An object of another kind and a null pointer get the same answer, and neither may leave a device
// or a state behind.
TEST_F(PanelFixture, SetDeviceRefusesAnObjectThatIsNoServerEntry) {
    const auto other = makeRef<Attributes>();
    EXPECT_EQ(panel->setDevice(other->asUnknown()), kNoInterface);
    EXPECT_EQ(panel->setDevice(nullptr), kNoInterface);
    EXPECT_EQ(panel->getSyncState(), 0);
    EXPECT_EQ(panel->getDevice(), nullptr);
}

// ---- the device's name and icon ------------------------------------------------------------------------

/** A control-panel item's presentation of devices. */
class Presentation : public Implements<Object, IDevicePresentation> {
public:
    // The caller receives a reference of its own, hence the retain. Without it, the caller's
    // release would use up the reference held by the member, and the image could be destroyed
    // while the test still compares it.
    IImage* createDeviceImage(IServerDescription* device) override {
        asked = device;
        image->retain();
        return image.get();
    }
    // Answers true even when the text is empty, so the panel has to look at the text itself and
    // cannot rely on the result.
    bool getDeviceDescription(String& text, IServerDescription*) override {
        text = description;
        return true;
    }
    ObjectRef<test::FakeImage> image = makeRef<test::FakeImage>();
    String description;
    // Not retained; it serves for comparing addresses and stays null until an image is asked for.
    IServerDescription* asked = nullptr;
};

// The queried interface is adopted by a temporary and released at the end of the statement. The
// image comes back as a plain pointer, so use it for comparing, or while something else keeps the
// image alive.
IImage* iconOf(ControlPanel& panel) {
    return adoptRef(tz::queryInterface<IImageProvider>(panel.findParameter(ControlPanel::kDeviceIcon)))
        ->getImage();
}

std::string nameOf(ControlPanel& panel) {
    String text;
    panel.findParameter(ControlPanel::kDeviceName)->getString(text);
    return text.toUTF8();
}

// Each tag is four ASCII characters with the first in the highest byte: 0x49 'I', 0x63 'c', 0x6F
// 'o', 0x6E 'n'.
TEST_F(PanelFixture, TheParametersCarryTheirTags) {
    EXPECT_EQ(panel->findParameter(ControlPanel::kDeviceIcon)->getTag(), 0x49636F6E); // 'Icon'
    EXPECT_EQ(panel->findParameter(ControlPanel::kDeviceName)->getTag(), 0x4E616D65); // 'Name'
    EXPECT_EQ(panel->findParameter(ControlPanel::kDeviceIcon)->getType(), IParameter::kImageType);
    EXPECT_EQ(panel->findParameter(ControlPanel::kDeviceName)->getType(), IParameter::kStringType);
}

// No initialize() here, so there is no presentation to ask. The name then comes from the entry,
// the icon stays null, the client's own description is kept, and the panel subscribes all the
// same.
TEST_F(PanelFixture, WithoutPresentationOnlyTheNameIsShown) {
    panel->setClientDescription(String("Tablet"));
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    test::deliverPacketsAndSignals();
    EXPECT_EQ(nameOf(*panel), "Studio");
    EXPECT_EQ(iconOf(*panel), nullptr);
    EXPECT_EQ(panel->getClientDescription().toUTF8(), "Tablet");
    EXPECT_EQ(server.countMessages("Subscribe"), 1);
}

TEST_F(PanelFixture, ThePresentationGivesIconAndDescription) {
    const auto presentation = makeRef<Presentation>();
    presentation->description = String("Stage left");
    // The presentation is handed over before setDevice, since the icon and the description are
    // expected as soon as the device is set.
    ASSERT_EQ(panel->initialize(presentation->asUnknown()), kResultOk);
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    test::deliverPacketsAndSignals();
    EXPECT_EQ(iconOf(*panel), presentation->image.get());
    // The fake stores the interface pointer it was given, so the entry is converted to that
    // interface before the addresses are compared.
    EXPECT_EQ(presentation->asked, static_cast<IServerDescription*>(entry.get()));
    // Reads the description from the message the server received, which shows that the presented
    // text went out with the subscription itself.
    const test::ReceivedPacket* subscribe = server.findMessage("Subscribe");
    ASSERT_NE(subscribe, nullptr);
    String description;
    subscribe->message->getString("clientDescription", description);
    EXPECT_EQ(description.toUTF8(), "Stage left");
    panel->terminate();
}

// The presentation's text is left empty although it answers true. Empty counts as no description,
// so "Tablet" set earlier must survive setDevice.
TEST_F(PanelFixture, AnEmptyPresentedDescriptionKeepsTheClients) {
    const auto presentation = makeRef<Presentation>();
    panel->setClientDescription(String("Tablet"));
    ASSERT_EQ(panel->initialize(presentation->asUnknown()), kResultOk);
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    EXPECT_EQ(panel->getClientDescription().toUTF8(), "Tablet");
    panel->terminate();
}

TEST_F(PanelFixture, OperationsThatAreNotOffered) {
    EXPECT_EQ(panel->setMaster(panel.get()), kNotImplemented);
    EXPECT_EQ(panel->setDeviceName(String("New")), kNotImplemented);
    EXPECT_FALSE(panel->canSetDeviceName());
}

TEST_F(PanelFixture, TheObjectHolderRetainsWhatItHolds) {
    auto held = makeRef<Attributes>();
    IObjectHolder* holder = panel.get();
    holder->setHeldObject(held->asUnknown());
    Attributes* raw = held.get();
    // From here on the holder's reference keeps the object alive. The raw pointer is used once
    // more below, before the holder is told to let go.
    held.reset();
    EXPECT_EQ(holder->getHeldObject(), raw->asUnknown()) << "still alive: the holder keeps it";
    holder->setHeldObject(nullptr);
    EXPECT_EQ(holder->getHeldObject(), nullptr);
}

TEST_F(PanelFixture, ThePanelAnswersItsFaces) {
    EXPECT_TRUE(adoptRef(tz::queryInterface<IControlPanel>(panel->asUnknown())));
    EXPECT_TRUE(adoptRef(tz::queryInterface<IObjectHolder>(panel->asUnknown())));
    EXPECT_TRUE(adoptRef(tz::queryInterface<IStorable>(panel->asUnknown())));
    // The id can be reached through the panel and through its connection base, and both must give
    // the same one.
    EXPECT_EQ(panel->getLocalId(), panel->ClientConnection::getLocalId());
    // Creation through the type information hands over a new object with a reference, which
    // adoptRef takes over without adding another.
    const auto made = adoptRef(ControlPanel::typeInfo.newObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->canCast(ControlPanel::typeInfo));
}

// ---- the keep-alive ------------------------------------------------------------------------------------

class KeepAlive : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the clock also outlives the panel.
    FakeClock clock; // before the panel: it reads the ticks from its start
    test::ScriptedServer server;
    ObjectRef<ControlPanel> panel = makeRef<ControlPanel>();

    // Time moves first, then the record is cleared, then idle() runs once. The result therefore
    // counts what this one idle() call sent, without the earlier "Subscribe" or keep-alives.
    std::int32_t keepAlivesAfter(std::int64_t milliseconds) {
        clock.advance(milliseconds);
        server.clear();
        panel->idle();
        test::deliverPacketsAndSignals();
        return server.countCode(PacketCode::kKeepAlive);
    }
};

// While subscribing, 6500 milliseconds pass without a keep-alive. After "Synchronize", 1499 send
// none and 1 more completes 1500 and sends one; the second round shows that the interval starts
// afresh. Had the waiting time in state 1 counted, the first 1499 would already have sent one.
TEST_F(KeepAlive, NoneBeforeSynchronizedThenEvery1500Milliseconds) {
    const auto entry = makeRef<ServerDescription>();
    entry->setServerId(server.getId());
    ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
    EXPECT_EQ(keepAlivesAfter(1500), 0);
    EXPECT_EQ(keepAlivesAfter(5000), 0) << "state 1 sends none however long it waits";
    server.sendMessage(*test::ScriptedServer::makeMessage("Synchronize"), panel->getLocalId());
    test::deliverPacketsAndSignals();
    ASSERT_EQ(panel->getSyncState(), 2);
    EXPECT_EQ(keepAlivesAfter(1499), 0) << "the interval starts when the tree was synchronized";
    EXPECT_EQ(keepAlivesAfter(1), 1);
    EXPECT_EQ(keepAlivesAfter(1499), 0);
    EXPECT_EQ(keepAlivesAfter(1), 1);
}

// ---- workspace and editor view -------------------------------------------------------------------------

/** A theme that records the views asked of it, and which workspace was current then. */
class RecordingTheme : public Implements<Object, ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    // Returns no view, so makeView gives null even when the form was asked for, and the tests must
    // look at the recorded forms. The current workspace is noted during the call, because what was
    // current at that moment is what the test is about.
    IView* createView(const char* form, IUnknown* controller) override {
        forms.emplace_back(form);
        controllers.push_back(controller);
        currentWorkspace = ZorvGetWorkspaceManager().getCurrentWorkspace();
        return nullptr;
    }
    std::vector<std::string> forms;
    // Plain pointers for comparing; the list keeps no controller alive.
    std::vector<IUnknown*> controllers;
    IWorkspace* currentWorkspace = nullptr;
};

class Workspace : public PanelFixture {
protected:
    // The workspace manager and the root component are shared by the whole process. The reset
    // drops workspaces left by other tests, which the count of 0 in NoneWithoutAName depends on.
    void SetUp() override {
        PanelFixture::SetUp();
        ZorvGetWorkspaceManager().reset();
        RootComponent::instance().setTheme(theme->asUnknown());
    }
    // Undoes SetUp in reverse: the shared theme is taken out while the fixture still holds it, and
    // the base runs last because it needs the panel and the observer.
    void TearDown() override {
        RootComponent::instance().setTheme(nullptr);
        ZorvGetWorkspaceManager().reset();
        PanelFixture::TearDown();
    }
    ObjectRef<RecordingTheme> theme = makeRef<RecordingTheme>();
};

TEST_F(Workspace, RegisteredBetweenInitializeAndTerminate) {
    // Naming the workspace registers nothing yet; the lookup gives null until initialize().
    panel->setWorkspaceName("Studio");
    EXPECT_EQ(ZorvGetWorkspaceManager().findWorkspace("Studio"), nullptr);
    ASSERT_EQ(panel->initialize(nullptr), kResultOk);
    IWorkspace* workspace = ZorvGetWorkspaceManager().findWorkspace("Studio");
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->getOwner(), panel->asUnknown());
    EXPECT_EQ(panel->getWorkspace(), workspace);
    ASSERT_EQ(panel->terminate(), kResultOk);
    EXPECT_EQ(ZorvGetWorkspaceManager().findWorkspace("Studio"), nullptr);
    EXPECT_EQ(panel->getWorkspace(), nullptr);
}

TEST_F(Workspace, NoneWithoutAName) {
    ASSERT_EQ(panel->initialize(nullptr), kResultOk);
    EXPECT_EQ(ZorvGetWorkspaceManager().countWorkspaces(), 0);
    panel->terminate();
}

TEST_F(Workspace, TheEditorActivatesTheWorkspaceBeforeTheThemeMakesTheForm) {
    panel->setWorkspaceName("Studio");
    panel->setFormName("Test/Editor");
    ASSERT_EQ(panel->initialize(nullptr), kResultOk);
    EXPECT_EQ(panel->makeView("Editor", Variant(), Rect()), nullptr);
    ASSERT_EQ(theme->forms, (std::vector<std::string>{"Test/Editor"}));
    EXPECT_EQ(theme->controllers[0], panel->asUnknown());
    // Compares with what was current during the theme's call, not with what is current after
    // makeView has returned.
    EXPECT_EQ(theme->currentWorkspace, panel->getWorkspace());
    panel->terminate();
}

// A name other than "Editor", or none at all, must not reach the theme. The null result alone
// would prove nothing, as this theme always returns null, so the empty list of forms is the real
// check.
TEST_F(Workspace, OtherViewsAreNotMade) {
    panel->setFormName("Test/Editor");
    EXPECT_EQ(panel->makeView("Mixer", Variant(), Rect()), nullptr);
    EXPECT_EQ(panel->makeView(nullptr, Variant(), Rect()), nullptr);
    EXPECT_TRUE(theme->forms.empty());
}

// ---- stored state --------------------------------------------------------------------------------------

/** A panel whose tree has storable public parameters at the root and in a child. */
class StoredState : public PanelFixture {
protected:
    // The tree is built before the panel subscribes. Clearing the record afterwards leaves the
    // tests with the packets caused by their own loading. No "Synchronize" is sent, so the panel
    // is still in state 1.
    void SetUp() override {
        PanelFixture::SetUp();
        build(*panel);
        ASSERT_EQ(panel->setDevice(entry->asUnknown()), kResultOk);
        test::deliverPacketsAndSignals();
        server.clear();
    }
    // Takes the target as an argument so that a second panel can get the same names and nesting,
    // which a stored state needs to find its parameters again.
    static void build(ControlPanel& target) {
        IParameter* level = target.getParams().addFloat(0, 10, MutableCString("level"), 1);
        level->setFlag(IParameter::kStorable | IParameter::kZadavu, true);
        auto* strip = new ZadavuComponent(String("strip"));
        ASSERT_TRUE(target.addChild(strip));
        IParameter* gain = strip->getParams().addFloat(0, 2, MutableCString("gain"), 1);
        gain->setFlag(IParameter::kStorable | IParameter::kZadavu, true);
    }
    static double valueOf(ControlPanel& target, const char* path) {
        return target.findParameterByPath(String(path))->getValue().asDouble();
    }
    // Passes on the result of loading and delivers nothing; a test that looks at the server has to
    // deliver first.
    static bool load(ControlPanel& target, const std::string& json) {
        const auto stream = test::streamOf(json);
        return target.loadFromStream(*stream);
    }
};

TEST_F(StoredState, SavedAsJson) {
    panel->findParameter("level")->setValue(Variant(2.5), false);
    const auto stream = makeRef<MemoryStream>();
    ASSERT_TRUE(panel->saveToStream(*stream));
    // The gain was never set, yet it is written as 0.0: untouched values are part of the stored
    // state. The whole text is compared, so order and number format count too.
    EXPECT_EQ(test::bytesOf(*stream), R"({"level":2.5,"strip":{"gain":0.0}})");
    FileType format;
    ASSERT_TRUE(panel->getFormat(format));
    EXPECT_EQ(format.getMimeType().toUTF8(), "application/json");
}

TEST_F(StoredState, LoadedSilentlyThenSentAsOneSynchronize) {
    ASSERT_TRUE(load(*panel, R"({"level":7.5,"strip":{"gain":1.5}})"));
    test::deliverPacketsAndSignals();
    EXPECT_DOUBLE_EQ(valueOf(*panel, "level"), 7.5);
    EXPECT_DOUBLE_EQ(valueOf(*panel, "strip/gain"), 1.5);
    EXPECT_FALSE(panel->isSuspended());
    // Two values changed, but the record holds a single packet. A packet per parameter would add
    // further entries to this list.
    EXPECT_EQ(server.codes(), (std::vector<std::string>{"ZM"})) << "no parameter packet, one state";
    const test::ReceivedPacket* sent = server.findMessage("Synchronize");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(test::messageKeys(*sent), (std::vector<std::string>{"id", "values", "children"}));
}

TEST_F(StoredState, LoadedWhileSuspendedSendsNothing) {
    // The caller's suspension must outlast the loading, and it also holds back the "Synchronize"
    // that loading sends otherwise. The JSON names no "strip", which is accepted.
    panel->setSuspended(true);
    ASSERT_TRUE(load(*panel, R"({"level":7.5})"));
    test::deliverPacketsAndSignals();
    EXPECT_DOUBLE_EQ(valueOf(*panel, "level"), 7.5);
    EXPECT_TRUE(panel->isSuspended());
    EXPECT_TRUE(server.getReceived().empty());
}

struct BrokenCase {
    const char* what;
    const char* json;
};

void PrintTo(const BrokenCase& entry, std::ostream* out) { *out << entry.what; }

// Two rows hold a readable level of 7.5 before the fault: "cut short" breaks off inside the child,
// and "trailing bytes" has a complete object followed by another. They show that a value read
// before the fault must not stay applied.
const BrokenCase kBrokenStates[] = {
    {"cut short", R"({"level":7.5,"strip":{"gain":1.)"},
    {"not JSON", "level=7.5"},
    {"trailing bytes", R"({"level":7.5} {})"},
    {"empty", ""},
    {"an array", "[1,2]"},
};

class BrokenStoredState : public StoredState, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenStoredState, ChangesNothing) {
    // 2.5 differs both from the starting value and from the 7.5 in the broken texts, so a reset
    // and a partial load would each show.
    panel->findParameter("level")->setValue(Variant(2.5), false);
    EXPECT_FALSE(load(*panel, GetParam().json));
    test::deliverPacketsAndSignals();
    EXPECT_DOUBLE_EQ(valueOf(*panel, "level"), 2.5);
    EXPECT_DOUBLE_EQ(valueOf(*panel, "strip/gain"), 0.0);
    EXPECT_FALSE(panel->isSuspended());
    // A failed load must not announce a state to the server either.
    EXPECT_TRUE(server.getReceived().empty());
}

INSTANTIATE_TEST_SUITE_P(ControlPanel, BrokenStoredState, ::testing::ValuesIn(kBrokenStates),
                         test::CaseName());

TEST_F(StoredState, ARoundTripRestoresAnotherPanel) {
    panel->findParameter("level")->setValue(Variant(4.0), false);
    panel->findParameterByPath(String("strip/gain"))->setValue(Variant(0.5), false);
    const auto stream = makeRef<MemoryStream>();
    ASSERT_TRUE(panel->saveToStream(*stream));

    const auto other = makeRef<ControlPanel>();
    // Loading sets values in a tree that already exists, so the second panel gets the same
    // parameters first.
    build(*other);
    other->setSuspended(true); // no server: nothing to send
    ASSERT_TRUE(load(*other, test::bytesOf(*stream)));
    EXPECT_DOUBLE_EQ(valueOf(*other, "level"), 4.0);
    EXPECT_DOUBLE_EQ(valueOf(*other, "strip/gain"), 0.5);
}

// Peers find it by this identifier.
TEST(DesignIdentifiers, IObjectHolderIsTheAgreedOne) {
    // The printed form is compared, braces and capitals included, so a change to any digit of the
    // identifier fails here.
    String text;
    IObjectHolder::iid.toString(text);
    EXPECT_EQ(text.toUTF8(), "{332263D1-4590-4BD2-9949-0A620C350BD5}");
}

} // namespace
} // namespace tz
