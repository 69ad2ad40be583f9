// The host's messages at the host client (dialogs, progress, command list, time context), the dialog
// mirror's answers, the transport mirror, clones, and a host model that does not load.
#include "app/mixer/DAWMixer.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/host/DAWTransport.h"
#include "app/shell/host/ZadavuDialogComponent.h"
#include "app/shell/host/tests/HostClientTesting.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowComponent.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/protocol/MeterPacket.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tz {
namespace {

// A missing component or parameter gives an empty string instead of a failure, so an expectation
// of "" cannot tell a parameter that is absent from one that holds no text.
std::string textOf(const Component* component, std::int32_t tag) {
    String text;
    if (IParameter* p = component ? component->findParameterByTag(tag) : nullptr) p->getString(text);
    return text.toUTF8();
}

// Keeps the names of the messages it is notified of, in order of arrival. The tests search the
// list for one name instead of comparing it whole, so additional notifications do not make them
// fail.
class ChangeCounter : public Object {
public:
    void notify(ISubject*, IMessage& message) override { names.emplace_back(message.getID().str()); }
    std::vector<std::string> names;
};

// The client tree is built once per suite and shared by its tests, so what a test changes in it,
// such as the command list or the show, is still there for the next one. SetUp puts back just the
// dialog and the server's list of received packets. The suite BeginDialog inherits the static
// functions and builds a tree of its own in the same pointer, which works because gtest runs
// suites one after the other.
class HostMessages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tree = new test::HostClientTree; }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    // Ending the dialog first closes one that an earlier test left up. The list is cleared after
    // that, so whatever the client sent until then cannot count as an answer in the new test.
    void SetUp() override {
        hostSends(makeMessage("EndDialog"));
        tree->server->clear();
    }
    static DAWClientComponent& client() { return *tree->client; }
    static ZadavuDialogComponent& dialog() { return *client().getDialog(); }
    static ObjectRef<MessageAttributes> makeMessage(const char* name) {
        return test::ScriptedServer::makeMessage(name);
    }
    // Returns after packets and signals have been delivered, so a test can check the client on the
    // very next line. A failing ASSERT_TRUE leaves just this helper: the failure is recorded, but
    // the calling test goes on.
    static void hostSends(const ObjectRef<MessageAttributes>& message) {
        ASSERT_TRUE(tree->server->sendMessage(*message, client().getLocalId()));
        test::deliverPacketsAndSignals();
    }
    // Builds the description of a dialog. Type, title and text are written even when empty, while
    // a button that is not in the list has no key at all.
    static ObjectRef<MessageAttributes> dialogMessage(std::int32_t type, const char* title, const char* text,
                                                      std::vector<const char*> buttons) {
        auto message = makeMessage("BeginDialog");
        Attributes::setInt64Value(*message, "type", type);
        Attributes::setString(*message, "title", String(title));
        Attributes::setString(*message, "text", String(text));
        // The keys count from zero: {"Yes", "No"} becomes button0=Yes and button1=No, and there is
        // no button2.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            Attributes::setString(*message, ("button" + std::to_string(i)).c_str(), String(buttons[i]));
        return message;
    }
    /** The "ConfirmDialog" messages the host received, as their keys and values. */
    static std::vector<std::string> confirmations() {
        // The client's answer may still be under way, so it is delivered before the received list
        // is read.
        test::deliverPacketsAndSignals();
        std::vector<std::string> list;
        for (const test::ReceivedPacket& packet : tree->server->getReceived()) {
            // Packets that carry no message have a null pointer here and must be passed over
            // before their attributes are read.
            if (!packet.message || packet.name != "ConfirmDialog") continue;
            // The prefix puts the packet code into the compared text, so an answer sent in another
            // encoding fails the test even if its attributes are right.
            std::string line = packet.code() == PacketCode::kJsonMessage ? "JM" : "other";
            // Attributes are joined in the order the message holds them, so the expected strings
            // fix that order too: "JM id=ConfirmDialog dialogResult=2" has the id first.
            for (std::int32_t i = 0; i < packet.message->countAttributes(); ++i) {
                MutableCString key;
                Variant value;
                packet.message->getAttributeName(key, i);
                packet.message->getAttributeValue(value, i);
                String text;
                value.toString(text);
                line += std::string(" ") + key.str() + "=" + text.toUTF8();
            }
            list.push_back(line);
        }
        // Reading uses the list up: a second call returns just what arrived after the first. Other
        // packets received until now are dropped as well.
        tree->server->clear();
        return list;
    }

    static test::HostClientTree* tree;
};
test::HostClientTree* HostMessages::tree = nullptr;

// One dialog as the host describes it, and what the mirror must show for it. The shown title and
// text are separate fields because the mirror may move the title into the text.
struct DialogCase {
    const char* what;
    std::int32_t type;
    const char* title;
    const char* text;
    std::vector<const char*> buttons;
    const char* shownTitle;
    const char* shownText;
    bool second;
    bool third;
};

class BeginDialog : public HostMessages, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(BeginDialog, FillsTheMirror) {
    const DialogCase& c = GetParam();
    auto observer = makeRef<ChangeCounter>();
    // The observer is attached just around the send, so its list holds what this one message
    // caused. It is removed before the first ASSERT, because an early return there would leave it
    // registered at the dialog, which outlives this test.
    tz::addObserver(dialog().asUnknown(), observer.get());
    hostSends(dialogMessage(c.type, c.title, c.text, c.buttons));
    tz::removeObserver(dialog().asUnknown(), observer.get());

    EXPECT_EQ(textOf(&dialog(), ZadavuDialogComponent::kDialogTitleTag), c.shownTitle);
    EXPECT_EQ(textOf(&dialog(), ZadavuDialogComponent::kDialogTextTag), c.shownText);
    // All three buttons are checked, including those the case does not name. With {"OK"}, buttons
    // 1 and 2 must have an empty title and a disabled push parameter; a title left over from an
    // earlier dialog on the shared client would show up here.
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::string title =
            i < static_cast<std::int32_t>(c.buttons.size()) ? c.buttons[static_cast<std::size_t>(i)] : "";
        EXPECT_EQ(textOf(&dialog(), ZadavuDialogComponent::kFirstButtonTitleTag + i), title);
        EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kFirstButtonPushTag + i)->isEnabled(),
                  !title.empty());
    }
    Variant second;
    Variant third;
    // These are ASSERTs because the two variants have no meaningful value to compare when the
    // property is not answered.
    ASSERT_TRUE(dialog().getProperty(second, "hasSecondButton"));
    ASSERT_TRUE(dialog().getProperty(third, "hasThirdButton"));
    EXPECT_EQ(second.asBool(), c.second);
    EXPECT_EQ(third.asBool(), c.third);
    EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kDialogActiveTag)->getValue().asInt(), 1);
    EXPECT_NE(std::find(observer->names.begin(), observer->names.end(), "propertyChanged"),
              observer->names.end());
}

// With an empty text, the title of a type 1 dialog moves into the text and the title is shown
// empty, while type 0 keeps it as the title. Where both are given, both are shown in their own
// places. The last two columns follow the number of buttons: two set the second flag, three set
// both.
INSTANTIATE_TEST_SUITE_P(
    Host, BeginDialog,
    ::testing::Values(DialogCase{"question with a title only",
                                 1,
                                 "Save changes?",
                                 "",
                                 {"Yes", "No"},
                                 "",
                                 "Save changes?",
                                 true,
                                 false},
                      DialogCase{
                          "information keeps its title", 0, "Note", "", {"OK"}, "Note", "", false, false},
                      DialogCase{"three buttons",
                                 1,
                                 "Close",
                                 "Save first?",
                                 {"Save", "Discard", "Cancel"},
                                 "Close",
                                 "Save first?",
                                 true,
                                 true},
                      DialogCase{"a view of a form we lack shows the mirror",
                                 2,
                                 "Export",
                                 "Choose",
                                 {"OK", "Cancel"},
                                 "Export",
                                 "Choose",
                                 true,
                                 false}),
    test::CaseName{});

// The view name leads to no form, so the dialog must fall back to the mirror's parameters: it
// counts as active, but no view dialog is open. Without the fallback the host would wait for an
// answer the user has no way to give.
TEST_F(HostMessages, ADialogNamingAFormWeLackShowsTheMirror) {
    auto message = dialogMessage(2, "Export", "Choose", {"OK"});
    Attributes::setString(*message, "view", String("Nowhere/NoSuchForm"));
    hostSends(message);
    EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kDialogActiveTag)->getValue().asInt(), 1);
    EXPECT_FALSE(dialog().isViewDialogOpen());
}

TEST_F(HostMessages, ADialogShownAsAFormIsTitledAsTheHostTitlesIt) {
    // The process id in the name keeps test processes that run at the same time from writing over
    // each other's theme file.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("hostdialog-" + std::to_string(::getpid()) + ".xml");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before loadTheme reads it.
    std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<Theme name="default"><Form name="Host/Export" rect="0,0,200,100"/></Theme>
)";
    ObjectRef<ITheme> theme = adoptRef(ZorvGetThemeManager().loadTheme(file.c_str(), "default", nullptr));
    ASSERT_TRUE(theme);
    // The source captures the local variable by reference, so it must be replaced before this test
    // returns.
    setApplicationThemeSource([&theme]() -> ITheme* { return theme.get(); });
    // Forgets what was shown before, so that lastShown can find just the dialog opened by the
    // message below.
    ZorvGetHeadlessUI().reset();
    auto message = dialogMessage(2, "Export", "Choose a format", {"OK", "Cancel"});
    Attributes::setString(*message, "view", String("Host/Export"));
    hostSends(message);
    // The source is taken away before the theme is unloaded, so no lookup can get a theme that is
    // gone. Both steps come before the expectations, as a failing ASSERT would return and skip
    // them.
    setApplicationThemeSource({});
    ZorvGetThemeManager().unloadTheme(theme.get());
    EXPECT_TRUE(dialog().isViewDialogOpen());
    // The pointer is null if no dialog was shown. The recorded text must be the title the host
    // sent, "Export", and not the form's name "Host/Export".
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("dialog");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Export");
}

// One attribute of the wrong kind drops the whole description: the dialog stays inactive, as SetUp
// left it, and the readable title is not taken over either. The title is tested for not being
// "Broken", since the shared dialog may still hold one from an earlier test.
TEST_F(HostMessages, ADescriptionThatDoesNotReadIsIgnored) {
    auto message = makeMessage("BeginDialog");
    Attributes::setString(*message, "type", String("question")); // no integer
    Attributes::setString(*message, "title", String("Broken"));
    DebugCapture capture;
    hostSends(message);
    EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kDialogActiveTag)->getValue().asInt(), 0);
    EXPECT_NE(textOf(&dialog(), ZadavuDialogComponent::kDialogTitleTag), "Broken");
}

// Dialog and progress have separate active parameters. Both are seen to go to 1 first, because a 0
// after the end message would otherwise prove nothing.
TEST_F(HostMessages, EndDialogAndProgress) {
    hostSends(dialogMessage(1, "Q", "Sure?", {"Yes", "No"}));
    EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kDialogActiveTag)->getValue().asInt(), 1);
    hostSends(makeMessage("EndDialog"));
    EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kDialogActiveTag)->getValue().asInt(), 0);

    hostSends(makeMessage("BeginProgress"));
    EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kProgressActiveTag)->getValue().asInt(), 1);
    hostSends(makeMessage("EndProgress"));
    EXPECT_EQ(dialog().findParameterByTag(ZadavuDialogComponent::kProgressActiveTag)->getValue().asInt(), 0);
}

// The answer carries the button's index counted from zero, so the third button gives
// dialogResult=2 and the first gives 0.
TEST_F(HostMessages, PushingAButtonAnswersTheHost) {
    hostSends(dialogMessage(1, "Close", "Save first?", {"Save", "Discard", "Cancel"}));
    tree->server->clear();
    const struct {
        std::int32_t tag;
        const char* expected;
    } pushes[] = {{ZadavuDialogComponent::kThirdButtonPushTag, "JM id=ConfirmDialog dialogResult=2"},
                  {ZadavuDialogComponent::kFirstButtonPushTag, "JM id=ConfirmDialog dialogResult=0"}};
    for (const auto& push : pushes) {
        // The exact comparison below also shows that one push sends one answer and not several.
        dialog().findParameterByTag(push.tag)->setValue(Variant(1), true);
        EXPECT_EQ(confirmations(), std::vector<std::string>{push.expected});
        // Releases the button so that a later push is a change of value again. If the release sent
        // an answer of its own, the next round would find two messages and fail.
        dialog().findParameterByTag(push.tag)->setValue(Variant(0), false);
    }
}

TEST_F(HostMessages, TheMirrorTakesCommandsOnlyWhileADialogIsUp) {
    // The third field makes the difference: true merely asks whether the command would be taken,
    // false carries it out.
    const CommandRequest check{"Edit", "Undo", true, nullptr};
    const CommandRequest run{"Edit", "Undo", false, nullptr};
    // No dialog: the mirror has no children, so it takes nothing and the commands go on to its siblings.
    EXPECT_FALSE(dialog().checkCommandCategory(check));
    EXPECT_FALSE(dialog().interpretCommand(check));
    EXPECT_FALSE(dialog().interpretCommand(run));
    EXPECT_TRUE(confirmations().empty());

    hostSends(dialogMessage(1, "Q", "Sure?", {"Yes", "No"}));
    // Drops whatever arrived while the dialog was opened, so the empty list below speaks for the
    // two checks alone.
    tree->server->clear();
    EXPECT_TRUE(dialog().checkCommandCategory(check));
    EXPECT_TRUE(dialog().interpretCommand(check));
    EXPECT_TRUE(confirmations().empty()); // a check sends nothing
    EXPECT_TRUE(dialog().interpretCommand(run));
    // A command taken by the mirror is not run here. It goes to the host inside a ConfirmDialog
    // message, with category and name in place of a dialogResult.
    EXPECT_EQ(confirmations(),
              std::vector<std::string>{"JM id=ConfirmDialog commandCategory=Edit commandName=Undo"});

    // The same request that was taken a moment ago is refused, so the mirror goes by its present
    // state and gives commands back to its siblings once the dialog ends.
    hostSends(makeMessage("EndDialog"));
    EXPECT_FALSE(dialog().interpretCommand(run));
}

// The lone dialog has no parent and so no client to send through. Making it active by hand is
// enough for it to take the command, so true means that the command was taken and not that the
// host was told. Pushing a button must also pass without a client to answer for it.
TEST_F(HostMessages, WithoutAClientRootNothingIsSent) {
    auto lone = makeRef<ZadavuDialogComponent>();
    lone->setValue(ZadavuDialogComponent::kDialogActiveTag, Variant(1));
    EXPECT_TRUE(lone->interpretCommand(CommandRequest{"Edit", "Undo", false, nullptr}));
    lone->findParameterByTag(ZadavuDialogComponent::kSecondButtonPushTag)->setValue(Variant(1), true);
    EXPECT_TRUE(confirmations().empty());
}

TEST_F(HostMessages, AdviseCommandsReachTheCommandBar) {
    auto host = makeRef<HostCommandList>();
    // Commands belong to the category added before them: Start and Stop are found under
    // "Transport". The second argument is the text to display, so Start reads "Play".
    host->addCategory("Transport", "Transport");
    host->addCommand("Start", "Play");
    host->addCommand("Stop", "Stop");
    auto message = makeMessage("AdviseCommands");
    // The list writes itself into the message, so the test covers writing and reading together and
    // does not depend on the attribute names used in between.
    host->writeTo(*message);
    hostSends(message);
    HostCommandList* list = client().getCommands()->getHostCommands();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->countCommands(), 2);
    const CommandDescription* start = list->findCommand("Transport", "Start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->getDisplayName(), "Play");
}

TEST_F(HostMessages, UpdateTimeContextReachesTheArrangement) {
    // The reference is taken before the message is sent and the observer sits on that object. The
    // client therefore has to update the existing context; replacing it with a new one would leave
    // its observers without word, and this test would fail.
    MediaTimeContext& context = client().getArrangement()->getTimeState().getContext();
    auto observer = makeRef<ChangeCounter>();
    tz::addObserver(context.asUnknown(), observer.get());
    auto message = makeMessage("UpdateTimeContext");
    Attributes::setInt64Value(*message, "sampleRate", 48000);
    hostSends(message);
    tz::removeObserver(context.asUnknown(), observer.get());
    EXPECT_NE(std::find(observer->names.begin(), observer->names.end(), "changed"), observer->names.end());
}

TEST_F(HostMessages, ARebuiltShowGetsTheSongsSetList) {
    // The host's document became a show: it sends the part "show" with the show's class.
    auto message = makeMessage("SynchronizePart");
    Attributes::setString(*message, "part", String("show"));
    MutableCString classId;
    // The class travels as text, and the client must create the part from it: the cast below
    // accepts nothing but a DAWShowComponent.
    DAWShowComponent::kClassID.toCString(classId);
    Attributes::setString(*message, "classId", String(classId.str()));
    hostSends(message);
    Component* show = client().findChildComponent(String("show"));
    ASSERT_NE(show, nullptr);
    ASSERT_NE(unknown_cast<DAWShowComponent>(show->asUnknown()), nullptr);
    auto* setList =
        unknown_cast<DAWSetListComponent>(client().lookupComponent(String("show/setlist"))->asUnknown());
    ASSERT_NE(setList, nullptr);
    // The addresses are compared, not the contents. The new set list has to use the arrangement's
    // own model, because that is where the host's event lists are stored; an equal copy would miss
    // later changes.
    EXPECT_EQ(setList->getDataModel(), &client().getArrangement()->getDataModel());
}

// ---- the transport mirror --------------------------------------------------------------------------------

TEST(DAWTransport, MediaTimesFollowTheirTextsWhileInitialised) {
    auto transport = makeRef<DAWTransport>();
    // The texts are added before initialize, which is when the transport connects to them by their
    // tags.
    IParameter* primaryText = transport->getParams().addString("primaryTime", DAWTransport::kPrimaryTimeTag);
    IParameter* secondaryText =
        transport->getParams().addString("secondaryTime", DAWTransport::kSecondaryTimeTag);
    // The secondary text below is a musical position, which needs a context to become a time.
    auto context = makeRef<MediaTimeContext>();
    transport->setTimeContext(context.get());
    ASSERT_EQ(transport->initialize(nullptr), kResultOk);

    MediaTimeParam* primary = transport->getPrimaryMediaTime();
    MediaTimeParam* secondary = transport->getSecondaryMediaTime();
    primaryText->fromString(String("00:00:03.000"), false);
    EXPECT_NEAR(primary->getValue().asDouble(), 3.0, 0.001);
    EXPECT_NEAR(secondary->getValue().asDouble(), 0.0, 0.001); // only the primary followed
    secondaryText->fromString(String("2.1.1.0"), false);
    EXPECT_NEAR(primary->getValue().asDouble(), 3.0, 0.001);
    // Bar 2 begins after the start, so the time must be positive. Its exact value depends on the
    // context's tempo and metre, which this test does not set.
    EXPECT_GT(secondary->getValue().asDouble(), 0.0);

    // After terminate the texts are no longer followed: the nine seconds written next leave the
    // media time at three.
    transport->terminate();
    primaryText->fromString(String("00:00:09.000"), false);
    EXPECT_NEAR(primary->getValue().asDouble(), 3.0, 0.001);
}

TEST(DAWTransport, ACloneKeepsItsOwnMediaTimesAndNoTextsOfTheSource) {
    auto transport = makeRef<DAWTransport>();
    // Just the primary text is added, so initialize also has to succeed without a secondary one.
    transport->getParams().addString("primaryTime", DAWTransport::kPrimaryTimeTag);
    ASSERT_EQ(transport->initialize(nullptr), kResultOk);
    ObjectRef<DAWTransport> copy = adoptRef(static_cast<DAWTransport*>(transport->clone()));
    ASSERT_TRUE(copy);
    // The clone is not initialised yet, so it has no text connected. A pointer copied from the
    // source would show here as not null.
    EXPECT_EQ(copy->getPrimaryTimeText(), nullptr);
    // The pointer the clone hands out must be the parameter in its own list, found by name.
    EXPECT_EQ(copy->getPrimaryMediaTime(),
              unknown_cast<MediaTimeParam>(copy->findParameter("primaryMediaTime")));
    EXPECT_NE(copy->getPrimaryMediaTime(), nullptr);
    transport->terminate();
    transport.reset(); // the copy must not reach into the source
    EXPECT_NE(copy->getSecondaryMediaTime(), nullptr);
    // Now the clone connects to the text parameter that came along in its own list, although the
    // source is gone.
    EXPECT_EQ(copy->initialize(nullptr), kResultOk);
    EXPECT_NE(copy->getPrimaryTimeText(), nullptr);
    copy->terminate();
}

// ---- whole host clients ----------------------------------------------------------------------------------

TEST(HostClientBuild, AModelThatDoesNotLoadBuildsTheLocalPartsOnly) {
    // No HostClientTree is built in this test, so the host classes are started here, before the
    // client is constructed.
    test::startHostClasses();
    HostModelBuilder missing("resource:///no-such-model.xml");
    // The capture has to exist before the client does, as the warnings are expected from its
    // construction.
    DebugCapture capture;
    auto client = makeRef<DAWClientComponent>(missing.get());
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < client->countChildren(); ++i)
        names.push_back(client->getChild(i)->getName().toUTF8());
    // The vector comparison fixes the order of the children as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"Arrangement", "musicInput", "commands", "dialog", "Show",
                                               "ShowUI"}));
    // Without a model these three return null, so code that uses them has to check first.
    EXPECT_EQ(client->getMixer(), nullptr);
    EXPECT_EQ(client->getGroup(0), nullptr);
    EXPECT_EQ(client->getActivity(), nullptr);
    EXPECT_FALSE(capture.warnings().empty());

    // Packets and messages find nothing to change.
    MeterPacket meters;
    meters.kind = MeterPacket::kActivity;
    meters.setLevel(0, 1.f);
    meters.addDescriptor({1, 0, 1});
    const std::vector<std::uint8_t> bytes = meters.write();
    // There is no expectation after this call: the test passes if the packet is handled without
    // touching the absent parts.
    client->handleMeterPacket(bytes.data(), bytes.size());
}

// A clone must not keep the source's pointers. Comparing parents shows it: each part the clone
// hands out has to hang in the clone's own tree, where a copied pointer would lead back to the
// source.
TEST(HostClientBuild, ACloneLooksItsReferencesUpInItsOwnTree) {
    test::HostClientTree tree;
    ObjectRef<DAWClientComponent> copy = adoptRef(static_cast<DAWClientComponent*>(tree.client->clone()));
    ASSERT_TRUE(copy);
    for (std::int32_t i = 0; i < DAWClientComponent::kGroupCount; ++i) {
        ASSERT_NE(copy->getGroup(i), nullptr);
        EXPECT_NE(copy->getGroup(i), tree.client->getGroup(i));
        EXPECT_EQ(copy->getGroup(i)->getParent(), copy->getMixer());
    }
    EXPECT_EQ(copy->getArrangement()->getParent(), copy.get());
    EXPECT_EQ(copy->getDialog()->getParent(), copy.get());
    EXPECT_EQ(copy->getActivity()->getParent(), copy.get());
    // Plain settings, in contrast to the references, are taken over with the same value.
    EXPECT_EQ(copy->getFormName(), tree.client->getFormName());
    EXPECT_EQ(copy->getClientOptions(), tree.client->getClientOptions());
}

} // namespace
} // namespace tz
