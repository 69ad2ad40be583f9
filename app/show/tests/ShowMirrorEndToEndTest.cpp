// The show mirror between a real server root whose document is a show and a client root on the in-process
// route: the host's "show" is rebuilt as DAWShowComponent and given the data model, the host's event-data
// records fill the set list and sections, the host's indexes move the flags, and presses reach the host as
// "InvokeCommand" through the command bar's table handler.
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"
#include "app/show/DAWDataModel.h"
#include "app/show/DAWSectionList.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowComponent.h"
#include "app/show/DAWShowPlayerList.h"
#include "app/show/DAWShowTransport.h"
#include "app/show/TimeEntry.h"
#include "app/show/tests/ShowMirrorFixture.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"
#include "zadavu/server/testing/TestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz::test {
namespace {

/** The host's side of commands: writes down what the server root routes to it, with "Number", "Play" and
    "Immediately" when present. */
class ShowHostCommands : public ServerComponent {
public:
    ShowHostCommands() : ServerComponent(String("host")) {}
    // Accepts every category, so an unexpected command also ends up in the list and makes the
    // comparison in the test fail.
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        std::string entry = std::string(command.getCategory()) + "/" + command.getName();
        // Without attributes as the invoker the entry is just "category/name". The keys are tried
        // in a fixed order, so equal commands give equal texts whatever order the arguments were
        // sent in.
        if (const Attributes* arguments = Attributes::cast(command.invoker))
            for (const char* key : {"Immediately", "Number", "Play"}) {
                std::int32_t value = 0;
                // A key that is not found adds nothing, which is how a test tells "Immediately"
                // being absent from it being sent as 1.
                if (Attributes::getIntValue(*arguments, value, key))
                    entry += std::string(" ") + key + "=" + std::to_string(value);
            }
        received.push_back(entry);
        return true;
    }
    std::vector<std::string> received;
};

/** The client root as the host client builds it, as far as the show needs: event-data records go to its
    data model, and each new "show" gets the data model. */
class ShowHostClient : public ClientRootComponent {
public:
    ObjectRef<DAWDataModel> model = makeRef<DAWDataModel>();
    // Counts the calls of bindDataModel() that returned true. It is 1 after the first
    // synchronization and 2 once a closed show has been replaced by a new one; the part of a
    // foreign class in between adds nothing.
    std::int32_t showsBound = 0;

    void handleEventListPacket(const void* packet, std::size_t length) override {
        model->handleEventListPacket(packet, length);
    }
    void onPartSynchronized(const String& oldPath, const UID& classId) override {
        // The base class handles the part first, and only then is the data model offered to the
        // tree, so that a show built for this part can receive it.
        ClientRootComponent::onPartSynchronized(oldPath, classId);
        if (DAWSetListComponent::bindDataModel(*this, model.get())) ++showsBound;
    }
};

class ShowMirrorEndToEnd : public CommandBarFixture {
protected:
    // Builds both ends in a fixed order: classes and host model first, then the complete host tree
    // and its server, then the client tree, and the subscription last. The closing deliver()
    // carries the synchronization through, so a test starts with the mirrored show in place.
    void SetUp() override {
        CommandBarFixture::SetUp();
        registerShowClasses();
        registerShowFactoriesForTesting();
        hostModel = makeRef<ComponentModel>();
        ASSERT_TRUE(hostModel->load(Url(String("resource:///corvane.xml"))));
        ComponentModelRegistry::instance().add(*hostModel);
        trunnelResetForTesting();

        // The host: a show document with its transport, and a receiver of commands.
        serverRoot = makeRef<ServerRootComponent>();
        hostShow = addServerChild(*serverRoot, "show");
        hostShow->setMutable(true);
        // The class identifier tells the client what to build for "show". The tests rely on it
        // becoming a DAWShowComponent there.
        hostShow->setInstanceClassUid(DAWShowComponent::kClassID);
        hostTransport = addServerChild(*hostShow, "transport");
        for (const char* name :
             {"sectionRepeats", "currentItemIndex", "currentSectionIndex", "targetSectionIndex"}) {
            // The last argument is the number of parameters present before this one is added, so
            // the four get consecutive numbers.
            auto* index = addPublished<IntParam>(*hostTransport, name, hostTransport->parameterCount());
            // The range is opened down to -1 before the value is set. -1 stands for no current
            // entry: the tests expect no item flagged while the index has this value.
            index->setMin(Variant(-1));
            index->setMax(Variant(100000));
            index->setValue(Variant(-1), false);
        }
        hostPlayers = addServerChild(*hostShow, "players");
        auto* count = addPublished<IntParam>(*hostPlayers, "count", 0);
        count->setMax(Variant(32));
        // The count says 2 although only "player1" gets a server child here; the players test
        // expects two players on the client.
        count->setValue(Variant(2), false);
        ServerComponent* player = addServerChild(*hostPlayers, "player1");
        auto* type = addPublished<IntParam>(*player, "type", 1);
        type->setMax(Variant(4));
        type->setValue(Variant(3), false);
        hostPatches = addPublished<ListParam>(*player, "patchList", 3);
        hostPatches->setFlag(IParameter::kRangeSignal, true);
        // The bytes are the UTF-8 form of a right arrow. The two names use different separators,
        // an arrow and a hyphen, and the client is expected to show only the part before them:
        // "Grand" and "Pad".
        hostPatches->addString(String::fromUTF8("Grand \xE2\x86\x92 Strings"), -1);
        hostPatches->addString(String("Pad - Warm"), -1);
        hostCommands = new ShowHostCommands;
        serverRoot->addChild(hostCommands);
        // The server starts once the host tree is complete, so a subscriber finds the whole show
        // at once.
        server = std::make_unique<RunningServer>(*serverRoot);
        ASSERT_TRUE(server->isStarted());

        // The client: the main transport's song position, the host's "show" not yet known, the commands.
        client = makeRef<ShowHostClient>();
        auto* mainTransport = new Component(String("transport"));
        context = makeRef<MediaTimeContext>();
        // The show's own transport looks for this position in the client's tree; the first test
        // checks that getPrimaryMediaTime() is not null.
        mainTransport->getParams().add(new MediaTimeParam(MutableCString("primaryMediaTime"), context.get()),
                                       0);
        client->addChild(mainTransport);
        // A placeholder of the general class under the name the host uses. After synchronization
        // show() finds a DAWShowComponent under that name instead.
        auto* unknownShow = new ZadavuComponent(String("show"));
        unknownShow->setMutable(true);
        client->addChild(unknownShow);
        client->addChild(new CommandComponent);
        // Subscribing comes after the children are added, because the answers are applied to the
        // tree as it stands then.
        client->subscribe(server->getId(), 0);
        deliver();
    }
    // Takes things down in reverse: the unsubscription is delivered while the server still runs,
    // then the client goes, then the server, and only then the root it was built on. The registry
    // is emptied before the host model it was given is released.
    void TearDown() override {
        client->unsubscribe();
        deliver();
        client.reset();
        server.reset();
        serverRoot.reset();
        trunnelResetForTesting();
        ComponentModelRegistry::instance().removeAll();
        hostModel.reset();
        CommandBarFixture::TearDown();
    }

    // Each round hands over the waiting packets and then pumps the signals, since handling one can
    // give rise to the other. The number of rounds is fixed at eight; an exchange that needed more
    // would still be under way on return.
    void deliver() {
        for (int round = 0; round < 8; ++round) {
            deliverPackets();
            ZorvGetSignalHandler().pump();
        }
    }
    /** An event-data record from the host to the client. */
    bool sendBlock(std::uint32_t listKind, const std::vector<TimeEntry>& entries) {
        const std::vector<std::uint8_t> body = EventDataBlock::write(listKind, entries);
        // The record only points at the bytes of the body, so the body has to stay alive until
        // write() has copied them.
        EventListRecord record{EventListRecord::kReplace, body.data(),
                               static_cast<std::uint32_t>(body.size())};
        std::vector<std::uint8_t> bytes = record.write();
        PacketHeader header;
        // The header is read back from the finished bytes, given its two endpoints and written
        // over the same place, which keeps its other fields as the record wrote them.
        PacketHeader::read(bytes.data(), bytes.size(), header);
        header.senderId = server->getId();
        header.targetId = client->getLocalId();
        header.write(bytes.data());
        // The result tells only whether the network manager took the packet. What the client made
        // of it has to be checked on the client after deliver().
        const bool sent = UCGetNetworkManager()->send(bytes.data(), 0) == kTrunnelOk;
        deliver();
        return sent;
    }
    /** "SynchronizePart" of the host's "show" with a class identifier (the host's document changed). */
    bool sendShowPart(const char* classId) {
        auto message = makeRef<MessageAttributes>("SynchronizePart");
        Attributes::setStringValue(*message, "part", "show");
        Attributes::setStringValue(*message, "classId", classId);
        Packet packet;
        // Returns before anything is sent or delivered when the message cannot be turned into a
        // packet.
        if (!message->writePacket(packet, PacketCode::kJsonMessage)) return false;
        packet.setEndpoints(server->getId(), client->getLocalId());
        const bool sent = UCGetNetworkManager()->send(&packet.getRecord(), 0) == kTrunnelOk;
        deliver();
        return sent;
    }
    void setHostIndex(const char* name, std::int32_t value) {
        // The name must be one of the four index parameters made in SetUp(), as the result is used
        // without a check.
        hostTransport->findParameter(name)->setValue(Variant(value), false);
        deliver();
    }

    // Looks the show up anew on each call, because a synchronized part can replace it. Null when
    // "show" is missing or of another class.
    DAWShowComponent* show() const {
        return unknown_cast<DAWShowComponent>(client->findChildNode(String("show")));
    }
    DAWSetListComponent* setList() const { return show() ? show()->getSetList() : nullptr; }
    // One digit per item, "1" for the current one: three items with the first current give "100".
    // It uses setList() unchecked, so a show must exist.
    std::string currentFlags() const {
        std::string text;
        for (std::int32_t i = 0; i < setList()->countChildren(); ++i)
            text += setList()->getItem(i)->isCurrent() ? "1" : "0";
        return text;
    }

    ObjectRef<ComponentModel> hostModel;
    ObjectRef<ServerRootComponent> serverRoot;
    // These raw pointers are good only until TearDown() releases serverRoot, which holds the
    // components through the tree.
    ServerComponent* hostShow = nullptr;      // serverRoot's
    ServerComponent* hostTransport = nullptr; // hostShow's
    ServerComponent* hostPlayers = nullptr;   // hostShow's
    ListParam* hostPatches = nullptr;         // the first player's
    ShowHostCommands* hostCommands = nullptr; // serverRoot's
    std::unique_ptr<RunningServer> server;
    ObjectRef<MediaTimeContext> context;
    ObjectRef<ShowHostClient> client;
};

TEST_F(ShowMirrorEndToEnd, SynchronizeBuildsTheShowAndHandsItTheDataModelOnce) {
    ASSERT_NE(show(), nullptr);
    EXPECT_EQ(client->showsBound, 1);
    EXPECT_EQ(setList()->getDataModel(), client->model.get());
    auto* transport = unknown_cast<DAWShowTransport>(show()->findChildNode(String("transport")));
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(setList()->getTransport(), transport);
    EXPECT_EQ(transport->currentItemIndex(), -1);
    EXPECT_NE(transport->getPrimaryMediaTime(), nullptr);
}

TEST_F(ShowMirrorEndToEnd, SynchronizePartOfANewShowGivesItsOwnSetListTheDataModel) {
    ASSERT_TRUE(sendBlock(TimeListKind::kSetList, {showEntry(0, 10, "A")}));
    // The extra reference keeps the first set list alive after its show is gone, so that the
    // checks below can look at what it let go of. It also means that the new list cannot turn up
    // at the same address.
    ObjectRef<DAWSetListComponent> first(setList());
    ASSERT_TRUE(first);
    // The host closes the show document: "show" is another class, and the first set list lets go.
    ASSERT_TRUE(sendShowPart("{0A1B2C3D-0000-4000-8000-0000000000FF}"));
    EXPECT_EQ(show(), nullptr);
    EXPECT_EQ(first->getDataModel(), nullptr);
    EXPECT_EQ(first->getTransport(), nullptr);
    EXPECT_EQ(first->countChildren(), 0);
    // A show document again: a fresh subtree, given the data model at once.
    ASSERT_TRUE(sendShowPart("{B90855F4-9F05-46EB-A647-49EC9A8161C7}"));
    ASSERT_NE(show(), nullptr);
    EXPECT_NE(setList(), first.get());
    EXPECT_EQ(client->showsBound, 2);
    EXPECT_EQ(setList()->getDataModel(), client->model.get());
    // No set list was sent for the new show. The one entry comes from the data model, which kept
    // it while there was no show.
    EXPECT_EQ(setList()->countChildren(), 1);
}

TEST_F(ShowMirrorEndToEnd, PlayersShowTheHostsPatchesAndAPickThroughTheAliasReachesTheHost) {
    ASSERT_NE(show(), nullptr);
    auto* players = unknown_cast<DAWShowPlayerList>(show()->findChildNode(String("players")));
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(players->countPlayers(), 2);
    auto* first = unknown_cast<DAWShowPlayer>(players->findChildNode(String("player1")));
    ASSERT_NE(first, nullptr);
    IParameter* alias = first->findParameter("patchList");
    ASSERT_NE(alias, nullptr);
    String text;
    alias->getString(text);
    EXPECT_EQ(text.toUTF8(), "Grand");
    // Index 1 is "Pad - Warm". The update flag is set, as for a change made by the user, and the
    // host's own list must follow after deliver().
    alias->setValue(Variant(1), true);
    deliver();
    EXPECT_EQ(hostPatches->getValue().asInt(), 1);
    alias->getString(text);
    EXPECT_EQ(text.toUTF8(), "Pad");
}

TEST_F(ShowMirrorEndToEnd, HostSetListAndIndexesMoveTheFlags) {
    ASSERT_NE(show(), nullptr);
    ASSERT_TRUE(sendBlock(TimeListKind::kSections, {showEntry(0, 5, "A1"), showEntry(5, 10, "A2"),
                                                    showEntry(10, 20, "B1"), showEntry(20, 30, "C1")}));
    ASSERT_TRUE(sendBlock(TimeListKind::kSetList,
                          {showEntry(0, 10, "A"), showEntry(10, 20, "B"), showEntry(20, 30, "C")}));
    EXPECT_EQ(setList()->countChildren(), 3);
    // The host's index is still -1, so no item is current although three have arrived.
    EXPECT_EQ(currentFlags(), "000");
    setHostIndex("currentItemIndex", 0);
    EXPECT_EQ(currentFlags(), "100");
    DAWSectionList& sections = *setList()->getSectionList();
    // The section list shows only what lies within the current item: item "A" spans 0 to 10, which
    // covers A1 (0 to 5) and A2 (5 to 10).
    EXPECT_EQ(sections.countChildren(), 2);
    setHostIndex("currentSectionIndex", 1);
    EXPECT_EQ(sections.getSection(1)->findParameter("isCurrent")->getValue().asInt(), 1);
    setHostIndex("currentItemIndex", 2);
    EXPECT_EQ(currentFlags(), "001");
    // Item "C" spans 20 to 30 and covers only C1. The same list object is filled anew, so the
    // reference taken above still holds.
    EXPECT_EQ(sections.countChildren(), 1);
}

TEST_F(ShowMirrorEndToEnd, SetListAndSectionPressesReachTheHostAsInvokeCommand) {
    ASSERT_NE(show(), nullptr);
    ASSERT_TRUE(sendBlock(TimeListKind::kSections, {showEntry(0, 5, "A1"), showEntry(5, 10, "A2")}));
    ASSERT_TRUE(sendBlock(TimeListKind::kSetList, {showEntry(0, 10, "A"), showEntry(10, 20, "B")}));
    setHostIndex("currentItemIndex", 0);
    // Indexes count from 0 in the mirror and from 1 in the command, so item 1 arrives as
    // "Number=2".
    setList()->getItem(1)->findParameter("locate")->setValue(Variant(1), true);
    setList()->getSectionList()->getSection(1)->locate(true);
    // With false the command has no "Immediately" at all, and section 0 becomes "Number=1". The
    // three presses share one deliver() and must arrive in the order they were made.
    setList()->getSectionList()->getSection(0)->locate(false);
    deliver();
    EXPECT_EQ(hostCommands->received,
              (std::vector<std::string>{"Show/Select Setlist Item Number=2",
                                        "Arranger/Goto Section Immediately=1 Number=2 Play=1",
                                        "Arranger/Goto Section Number=1 Play=1"}));
}

} // namespace
} // namespace tz::test
