/*
 * Builds trees of components and parameters, serves them to test clients in the same process, and
 * compares the packets that arrive with what a change should yield. The ServedTree fixture holds
 * the root, the server and the clients; a test builds its tree first, calls serve(), makes a
 * change, and then calls deliverPackets() before it reads what a client got. Many suites are
 * tables of cases whose lambdas build or alter the tree for one shared test body. Several of them
 * ask or send once, alter the tree, and ask or send again, so that an answer kept from the first
 * time but no longer true would show. The remaining tests call ServerComponent and
 * ServerAliasComponent directly, without a server.
 */
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/testing/TestServer.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/model/ModelElement.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerAliasComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::addParam;
using test::NamedFormatter;

constexpr std::uint32_t kPublished = IParameter::kZadavu;
// Used by the cases that announce a range change; those that just change a value get by with
// kPublished alone.
constexpr std::uint32_t kRanged = IParameter::kZadavu | IParameter::kRangeSignal;

// The parent takes over the reference a new child starts with, so callers can pass a bare new and
// keep a plain pointer, which holds as long as the child stays in the tree. Returning the child
// with its own type lets nested trees be built line by line. A refused child is reported as a
// failure, but the test goes on.
template <class Child>
Child* addChild(Component& parent, Child* child) {
    EXPECT_TRUE(parent.addChild(child));
    return child;
}

/** A root that counts its after-send calls and the changes that reach it. */
class CountingRoot : public ServerRootComponent {
public:
    void afterSend() override { afterSends++; }
    // Called for a change at any depth below the root, published or not. A null parameter is
    // recorded as "-", so the number of entries still matches the number of calls.
    bool paramChanged(IParameter* parameter) override {
        changes.push_back(parameter ? parameter->getName().str() : "-");
        return true;
    }
    // Goes up once for a change that was sent, however many clients or groups received it, and
    // stays put when nothing was sent.
    std::int32_t afterSends = 0;
    std::vector<std::string> changes;
};

/** A served root with clients on the in-process route. */
class ServedTree : public ::testing::Test {
protected:
    // The network layer's state is shared by the whole process, so it is cleared before and after
    // each test. The root is only created here: tests still have to fill it before they call
    // serve().
    void SetUp() override {
        trunnelResetForTesting();
        root = makeRef<CountingRoot>();
    }
    // The order matters: the server was built on a reference to the root, so it has to go before
    // the root does, and the clients go before the server they subscribed to. The network is reset
    // once none of them is left.
    void TearDown() override {
        clients.clear();
        server.reset();
        root.reset();
        trunnelResetForTesting();
    }

    /** Initializes the tree, starts the server and subscribes one client per options text. */
    void serve(const std::vector<test::Subscription>& subscriptions) {
        // The conditions are gathered from the tree as it stands here, and clients are grouped by
        // them, so a test sets its conditions before it calls serve(). A test that brings in a new
        // condition later has to call this again and regroup the clients.
        root->getClientTable().updateConditions();
        server = std::make_unique<test::RunningServer>(*root);
        ASSERT_TRUE(server->isStarted());
        for (const test::Subscription& subscription : subscriptions) {
            // Clients are added in the order of the subscriptions, so clients[i] belongs to
            // subscriptions[i]. Each one is subscribed and its packets delivered before the next
            // one starts.
            clients.push_back(std::make_unique<test::TestClient>());
            ASSERT_TRUE(clients.back()->subscribe(root->getServerId(), subscription));
            test::deliverPackets();
        }
        test::deliverPackets();
        // Subscribing itself brings packets. They are dropped here, and the counter below is set
        // back, so that codes() and afterSends tell only of what the test does from now on.
        for (auto& client : clients)
            client->clear();
        root->afterSends = 0;
    }

    // An empty text makes a client that meets no condition; it still receives what unconditional
    // components report.
    static test::Subscription options(const char* text,
                                      std::int32_t encoding = PacketCode::kZippedJsonMessage) {
        test::Subscription subscription;
        subscription.options = text;
        subscription.encoding = encoding;
        return subscription;
    }

    /** What a parameter's controller hears for a change of it. */
    static void announce(IParameter& parameter, const char* id) {
        auto message = makeRef<Message>(id);
        auto subject = adoptRef(tz::queryInterface<ISubject>(&parameter));
        auto* owner = ServerComponent::castFrom(parameter.getController());
        ASSERT_NE(owner, nullptr);
        owner->notify(subject.get(), *message);
    }

    ObjectRef<CountingRoot> root;
    std::unique_ptr<test::RunningServer> server;
    // Index i is the client of the i-th subscription given to serve(). Clients that subscribe
    // later are appended, and one that unsubscribes keeps its place.
    std::vector<std::unique_ptr<test::TestClient>> clients;
};

// ---- lifecycle and forwarding -------------------------------------------------------------------------

TEST_F(ServedTree, InitializeLetsParametersNotifyTheirController) {
    FloatParam* own = addParam(*root, new FloatParam("own"), kPublished);
    ServerComponent* child = addChild(*root, new ServerComponent(String("child")));
    FloatParam* deep = addParam(*child, new FloatParam("deep"), kPublished);
    // The flag is missing until initialize() has walked the tree, and that walk has to reach
    // parameters of child components as well as those of the root.
    EXPECT_FALSE(own->hasFlag(IParameter::kNotifyController));
    ASSERT_EQ(root->initialize(nullptr), kResultOk);
    EXPECT_TRUE(own->hasFlag(IParameter::kNotifyController));
    EXPECT_TRUE(deep->hasFlag(IParameter::kNotifyController));
    // The flag is given once, to the parameters present during initialize(). One added afterwards
    // has to be given kNotifyController by hand, as the echo cases further down do when they
    // replace a parameter.
    FloatParam* late = addParam(*child, new FloatParam("late"), kPublished);
    EXPECT_FALSE(late->hasFlag(IParameter::kNotifyController));
}

TEST_F(ServedTree, ChangesAnywhereReachTheRootsObserver) {
    ServerComponent* child = addChild(*root, new ServerComponent(String("child")));
    ServerComponent* grandchild = addChild(*child, new ServerComponent(String("grandchild")));
    // Flags of 0 leave the parameter unpublished, and the tree is neither initialized nor served:
    // the way up to the root's paramChanged() depends on neither.
    FloatParam* deep = addParam(*grandchild, new FloatParam("deep"), 0);
    // With true as second argument the change is announced; code that merely prepares a value
    // passes false.
    deep->setValue(Variant(50.0), true);
    EXPECT_EQ(root->changes, std::vector<std::string>{"deep"});
    EXPECT_EQ(grandchild->getServerRoot(), root.get());

    auto orphan = makeRef<ServerComponent>();
    EXPECT_EQ(orphan->getServerRoot(), nullptr);
    EXPECT_TRUE(orphan->paramChanged(deep)); // no root: nothing to hand on
}

// ---- the server root, kept between changes of the tree --------------------------------------------------

/** Two roots; "mixer" under the first, "channel" under the mixer. */
struct RootTree {
    // The second root starts empty and serves as the place to move a branch to.
    ObjectRef<ServerRootComponent> first = makeRef<ServerRootComponent>();
    ObjectRef<ServerRootComponent> second = makeRef<ServerRootComponent>();
    // Plain pointers, since the first root owns the mixer and the mixer owns the channel. A test
    // that takes them out of the tree or ends the root has to hold references of its own.
    ServerComponent* mixer = new ServerComponent(String("mixer"));
    ServerComponent* channel = new ServerComponent(String("channel"));
    RootTree() {
        EXPECT_TRUE(first->addChild(mixer));
        EXPECT_TRUE(mixer->addChild(channel));
    }
};

// The value none stands for an expected answer of nullptr.
enum class RootAfter { first, second, none };

struct RootCase {
    const char* what;
    // Runs after the components have answered once. It has to leave the reference counts right:
    // what removeChild() hands back is either passed to a new parent or released.
    std::function<void(RootTree&)> change;
    RootAfter expected;
};

// googletest finds this function by the type of its argument and prints a failing case by its text
// instead of by its raw bytes.
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.what; }

class ServerRootAfterChange : public ::testing::TestWithParam<RootCase> {};

TEST_P(ServerRootAfterChange, IsTheRootOfTheTreeAsItIsNow) {
    const RootCase& c = GetParam();
    RootTree tree;
    // Some cases end the root or take the branch out of it. Without these two references the
    // components would be freed along with their last parent, and the question at the end would be
    // put to freed memory.
    const ObjectRef<ServerComponent> keptMixer(tree.mixer);
    const ObjectRef<ServerComponent> keptChannel(tree.channel);
    // Asked before the change, so that any answer kept from then would show.
    ASSERT_EQ(tree.channel->getServerRoot(), tree.first.get());
    // The component in between is asked too, since a stale answer on either level could mislead
    // the channel after the change.
    ASSERT_EQ(tree.mixer->getServerRoot(), tree.first.get());
    c.change(tree);
    // Read after the change on purpose: when the root was replaced, tree.first is by now a
    // different object, and when it was destroyed, tree.first is null, which is why that case
    // expects none.
    ServerRootComponent* expected = c.expected == RootAfter::first    ? tree.first.get()
                                    : c.expected == RootAfter::second ? tree.second.get()
                                                                      : nullptr;
    EXPECT_EQ(keptChannel->getServerRoot(), expected);
}

const RootCase kRootCases[] = {
    {"unchanged", [](RootTree&) {}, RootAfter::first},
    {"mixer removed",
     [](RootTree& t) {
         EXPECT_TRUE(t.first->removeChild(t.mixer));
         t.mixer->release(); // the tree's reference, handed back
     },
     RootAfter::none},
    {"mixer moved to the other root",
     [](RootTree& t) {
         // The reference handed back by removeChild() goes straight on to the second root, so
         // there is no release() here, unlike in the case above.
         EXPECT_TRUE(t.first->removeChild(t.mixer));
         EXPECT_TRUE(t.second->addChild(t.mixer));
     },
     RootAfter::second},
    {"channel moved under a component that serves nothing",
     [](RootTree& t) {
         // A plain Component has no server root to pass on, so the search from the channel ends
         // there with nullptr.
         auto plain = makeRef<Component>(String("plain"));
         EXPECT_TRUE(t.mixer->removeChild(t.channel));
         EXPECT_TRUE(plain->addChild(t.channel));
         EXPECT_EQ(t.channel->getServerRoot(), nullptr);
         // The channel has to leave before the lambda ends, because plain is destroyed there. It
         // then goes directly under the first root, without the mixer, and must find that root
         // again although it has just answered nullptr.
         EXPECT_TRUE(plain->removeChild(t.channel));
         EXPECT_TRUE(t.first->addChild(t.channel));
     },
     RootAfter::first},
    {"every child of the root removed", [](RootTree& t) { t.first->removeAll(); }, RootAfter::none},
    {"root destroyed", [](RootTree& t) { t.first.reset(); }, RootAfter::none},
    {"root replaced by a new one",
     [](RootTree& t) {
         // Ending the root gives up its reference to the mixer, which lives on through the one the
         // test keeps. That one still belongs to the test, so the new root needs another.
         t.first.reset();
         t.first = makeRef<ServerRootComponent>();
         t.mixer->retain(); // the new root's reference
         EXPECT_TRUE(t.first->addChild(t.mixer));
     },
     RootAfter::first},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServerRootAfterChange, ::testing::ValuesIn(kRootCases), test::CaseName{});

TEST(ServerComponentVisibility, FollowsTheAncestorsAsTheyAreNow) {
    RootTree tree;
    // The channel itself has no condition. It is hidden from a client with the options "touch"
    // because its parent asks for "surround".
    tree.mixer->setCondition("surround");
    EXPECT_FALSE(ServerComponent::isVisibleForClient(*tree.channel, "touch", true));
    // Moved from under the conditional mixer to the root: nothing above it asks for a condition now.
    EXPECT_TRUE(tree.mixer->removeChild(tree.channel));
    EXPECT_TRUE(tree.first->addChild(tree.channel));
    EXPECT_TRUE(ServerComponent::isVisibleForClient(*tree.channel, "touch", true));
    // And back under a conditional parent.
    EXPECT_TRUE(tree.first->removeChild(tree.channel));
    // The answer has to change back as well: hidden, visible and hidden again, with nothing
    // altered but the link to the parent.
    EXPECT_TRUE(tree.mixer->addChild(tree.channel));
    EXPECT_FALSE(ServerComponent::isVisibleForClient(*tree.channel, "touch", true));
}

TEST_F(ServedTree, CloneKeepsTheSyncFlag) {
    auto component = makeRef<ServerComponent>(String("c"));
    component->setSyncExcluded(true);
    // clone() returns a reference the caller owns, so it is adopted rather than counted a second
    // time.
    auto copy = adoptRef(static_cast<ServerComponent*>(component->clone()));
    EXPECT_TRUE(copy->isSyncExcluded());
    // The interface is a second way to the same flag: it is cleared through the interface and read
    // back on the component.
    const auto face = adoptRef(tz::queryInterface<ISyncExcludable>(component->asUnknown()));
    ASSERT_TRUE(face);
    face->setSyncExcluded(false);
    EXPECT_FALSE(component->isSyncExcluded());
}

/** Records the commands that reach it. */
class CommandTaker : public ServerComponent {
public:
    using ServerComponent::ServerComponent;
    // Accepts any category, so no command is turned away before it reaches the log.
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    // An entry reads name, category and command, as in "upper:Edit/Undo", with "+args" added when
    // the invoker is an Attributes object. The answer of the base class is returned unchanged, so
    // logging does not alter how the command travels.
    bool interpretCommand(const CommandRequest& command) override {
        log.push_back(std::string(getName().toUTF8()) + ":" + command.getCategory() + "/" +
                      command.getName() + (Attributes::cast(command.invoker) ? "+args" : ""));
        return ServerComponent::interpretCommand(command);
    }
    std::vector<std::string> log;
};

TEST_F(ServedTree, InvokeCommandIsInterpretedFromTheTargetDown) {
    auto* upper = addChild(*root, new CommandTaker(String("upper")));
    auto* lower = addChild(*upper, new CommandTaker(String("lower")));
    auto* sibling = addChild(*root, new CommandTaker(String("sibling")));
    auto message = makeRef<MessageAttributes>("InvokeCommand");
    Attributes::setStringValue(*message, "commandCategory", "Edit");
    Attributes::setStringValue(*message, "commandName", "Undo");
    auto args = makeRef<Attributes>();
    // The arguments travel as an object inside the message and come out as the invoker of the
    // command, which is what "+args" in the log shows.
    Variant argsValue;
    argsValue.setObjectShared(args.get());
    message->setAttribute("commandArgs", argsValue);
    // Sent to upper, the command is logged there and by its child, once each. The sibling is
    // neither the target nor below it and must stay out.
    upper->notify(nullptr, *message);
    EXPECT_EQ(upper->log, std::vector<std::string>{"upper:Edit/Undo+args"});
    EXPECT_EQ(lower->log, std::vector<std::string>{"lower:Edit/Undo+args"});
    EXPECT_TRUE(sibling->log.empty());

    upper->log.clear();
    // A message of any other name must not be taken for a command, even though CommandTaker
    // accepts every category.
    upper->notify(nullptr, *makeRef<Message>("somethingElse"));
    EXPECT_TRUE(upper->log.empty());
}

// ---- reporting: what is sent for each kind of change --------------------------------------------------

struct ReportCase {
    const char* what;
    // Makes the parameter under test inside the given owner. It runs before serve(), so the
    // parameter is part of the tree when the server starts.
    std::function<IParameter*(ServerComponent& owner)> make;
    const char* message;            // "changed" or "rangeChanged"
    std::vector<std::string> codes; // what the ZM client receives
    // Compared with the flags of parameter packets only: bit 0 for a disabled parameter, bit 2 for
    // the state flag. A case that expects a message packet leaves it at 0.
    std::uint16_t flags = 0;
    // Looks further into the first packet; it may be left out, and it is not called when no packet
    // is expected.
    std::function<void(const test::ReceivedPacket& packet)> check = nullptr;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.what; }

// Built with WithParamInterface instead of TestWithParam, because ServedTree already brings the
// ::testing::Test base and a second one would clash.
class Reporting : public ServedTree, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Reporting, SendsThePacketOfTheTable) {
    const ReportCase& c = GetParam();
    ServerComponent* mixer = addChild(*root, new ServerComponent(String("mixer")));
    IParameter* parameter = c.make(*mixer);
    serve({options("")});
    announce(*parameter, c.message);
    test::deliverPackets();

    const test::TestClient& client = *clients.front();
    EXPECT_EQ(client.codes(), c.codes);
    // afterSend() follows a send; a change that sends nothing must not trigger it.
    EXPECT_EQ(root->afterSends, c.codes.empty() ? 0 : 1);
    if (c.codes.empty()) return;
    const test::ReceivedPacket& packet = client.getReceived().front();
    EXPECT_EQ(packet.header.senderId, root->getServerId());
    EXPECT_EQ(packet.header.targetId, client.getId());
    // A "ZM" packet holds a message and no parameter fields, so path and flags are checked for the
    // other codes only. The palette case looks up its path in the message itself.
    if (!packet.isMessage()) {
        ParamPacketView view;
        ASSERT_TRUE(packet.readParam(view));
        EXPECT_EQ(view.path, "mixer/" + std::string(parameter->getName().str()));
        EXPECT_EQ(view.flags, c.flags);
    }
    if (c.check) c.check(packet);
}

// Leaves the volume at 25 in a range of 0 to 100, which goes out as 25 / 100 = 0.25. The value is
// set without an announcement, so that the message of the case is what triggers the packet.
FloatParam* makeVolume(ServerComponent& owner, std::uint32_t flags) {
    auto* volume = addParam(owner, new FloatParam("volume"), flags);
    volume->setValue(Variant(25.0), false);
    return volume;
}

const ReportCase kReportCases[] = {
    {"value change sends PV",
     [](ServerComponent& owner) { return makeVolume(owner, kPublished); },
     "changed",
     {"PV"},
     0,
     [](const test::ReceivedPacket& packet) {
         ParamPacketView view;
         ASSERT_TRUE(packet.readParam(view));
         EXPECT_FLOAT_EQ(view.value, 0.25f);
     }},
    {"disabled parameter sets flag bit 0",
     [](ServerComponent& owner) {
         FloatParam* volume = makeVolume(owner, kPublished);
         volume->setEnabled(false);
         return volume;
     },
     "changed",
     {"PV"},
     1},
    {"state flag sets flag bit 2",
     [](ServerComponent& owner) {
         FloatParam* volume = makeVolume(owner, kPublished);
         // Bit 0 from this line and bit 2 from the next give the expected flags: 1 + 4 = 5.
         volume->setEnabled(false);
         volume->setFlag(IParameter::kZadavuState, true); // every setValue clears it
         return volume;
     },
     "changed",
     {"PV"},
     5},
    {"private parameter sends nothing",
     [](ServerComponent& owner) { return makeVolume(owner, 0); },
     "changed",
     {}},
    {"other message sends nothing",
     [](ServerComponent& owner) { return makeVolume(owner, kPublished); },
     "propertyChanged",
     {}},
    {"string change sends PS without bit 2",
     [](ServerComponent& owner) {
         auto* label = addParam(owner, new StringParam("label"), kPublished | IParameter::kZadavuState);
         label->fromString(String("Kick"), false);
         // Raised after the text is set, so that it stands when the change is announced. The
         // expected flags are still 0, as string packets do not report the state.
         label->setFlag(IParameter::kZadavuState, true);
         return label;
     },
     "changed",
     {"PS"},
     0,
     [](const test::ReceivedPacket& packet) {
         ParamPacketView view;
         ASSERT_TRUE(packet.readParam(view));
         EXPECT_EQ(view.text, "Kick");
     }},
    {"string range change sends PS too",
     [](ServerComponent& owner) { return addParam(owner, new StringParam("label"), kRanged); },
     "rangeChanged",
     {"PS"}},
    {"colour change sends PC without bit 2",
     [](ServerComponent& owner) {
         auto* color = addParam(owner, new ColorParam("color"), kPublished | IParameter::kZadavuState);
         // The four bytes differ, so a change of their order on the way would show in the
         // comparison.
         color->setColor(0x80102030u, false);
         color->setFlag(IParameter::kZadavuState, true);
         return color;
     },
     "changed",
     {"PC"},
     0,
     [](const test::ReceivedPacket& packet) {
         ParamPacketView view;
         ASSERT_TRUE(packet.readParam(view));
         EXPECT_EQ(view.color, 0x80102030u);
     }},
    {"list range change sends PL with the items",
     [](ServerComponent& owner) {
         auto* mode = addParam(owner, new ListParam("mode"), kRanged | IParameter::kZadavuState);
         for (const char* item : {"Off", "Slow", "Fast"})
             mode->addString(String(item), -1);
         // Three items give the range 0 to 2, so index 2, "Fast", is sent as 2 / 2 = 1.0.
         mode->setValue(Variant(2), false);
         // A list packet does report the state, hence the expected flags of 4 where strings and
         // colours have 0.
         mode->setFlag(IParameter::kZadavuState, true);
         return mode;
     },
     "rangeChanged",
     {"PL"},
     4,
     [](const test::ReceivedPacket& packet) {
         ParamPacketView view;
         ASSERT_TRUE(packet.readParam(view));
         EXPECT_FLOAT_EQ(view.value, 1.0f);
         // The items share one text field, separated by line feeds and in the order they were
         // added.
         EXPECT_EQ(view.text, "Off\nSlow\nFast");
     }},
    {"range change sends PR with curve and units",
     [](ServerComponent& owner) {
         FloatParam* gain = makeVolume(owner, kRanged);
         gain->setFormatter(makeRef<NamedFormatter>().get());
         auto curve = makeRef<InterpolatorCurve>(std::make_unique<LinearInterpolator>(), "linear");
         // The third number, 40, is what the packet reports as mid. The value beside it remains 25
         // / 100 = 0.25 with the curve in place.
         curve->initInterpolator(0, 100, 40);
         gain->setCurve(curve.get());
         gain->setDefault(Variant(10.0));
         return gain;
     },
     "rangeChanged",
     {"PR"},
     0,
     [](const test::ReceivedPacket& packet) {
         ParamPacketView view;
         ASSERT_TRUE(packet.readParam(view));
         EXPECT_FLOAT_EQ(view.value, 0.25f);
         EXPECT_FLOAT_EQ(view.min, 0.f);
         EXPECT_FLOAT_EQ(view.max, 100.f);
         EXPECT_FLOAT_EQ(view.mid, 40.f);
         EXPECT_FLOAT_EQ(view.def, 10.f);
         EXPECT_EQ(view.curve, "linear");
         EXPECT_EQ(view.units, "gain");
     }},
    {"palette change sends UpdatePalette",
     [](ServerComponent& owner) {
         auto* color = addParam(owner, new ColorParam("color"), kRanged);
         color->setPalette(
             makeRef<test::FakeColorPalette>(std::vector<std::uint32_t>{0xFF000000u, 0x00FFFFFFu}).get());
         return color;
     },
     "rangeChanged",
     {"ZM"},
     0,
     [](const test::ReceivedPacket& packet) {
         ASSERT_TRUE(packet.message);
         EXPECT_EQ(packet.name, "UpdatePalette");
         String path;
         Attributes::readString(*packet.message, path, "param");
         EXPECT_EQ(path.toUTF8(), "mixer/color");
         // A missing "colors" attribute becomes a null pointer here, so the assertion below fails
         // cleanly and the test does not crash.
         auto* colors = unknown_cast<AttributeQueue>(
             packet.message->find("colors") ? packet.message->find("colors")->getValue().asUnknown()
                                            : nullptr);
         ASSERT_NE(colors, nullptr);
         ASSERT_EQ(colors->count(), 2);
         // Colours are carried as signed 32-bit numbers: 0xFF000000 is 4278190080, and less
         // 4294967296 that makes -16777216.
         EXPECT_EQ(unknown_cast<Attribute>(colors->at(0)->asUnknown())->getValue().asInt64(), -16777216);
     }},
    {"palette change without a palette sends nothing",
     [](ServerComponent& owner) { return addParam(owner, new ColorParam("color"), kRanged); },
     "rangeChanged",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Reporting, ::testing::ValuesIn(kReportCases), test::CaseName{});

// ---- reporting: who receives ----------------------------------------------------------------------------

TEST_F(ServedTree, OnlyTheGroupsThatSeeTheOwnerReceive) {
    addParam(*root, new FloatParam("master"), kPublished);
    ServerComponent* panner = addChild(*root, new ServerComponent(String("panner")));
    // The condition sits on the parent of the owner; level and lfe ask for nothing themselves but
    // are bound by it.
    panner->setCondition("surround");
    ServerComponent* lfe = addChild(*panner, new ServerComponent(String("lfe")));
    FloatParam* level = addParam(*lfe, new FloatParam("level"), kPublished);
    serve({options("surround touch"), options("touch"), options("surround"), options("")});
    // Four different options make two groups, because clients are split by the conditions the tree
    // asks for. Nothing here asks for "touch", so clients 0 and 2, which hold "surround", form one
    // group, and clients 1 and 3 the other.
    ASSERT_EQ(root->getClientTable().getGroups().size(), 2u);

    level->setValue(Variant(50.0), true);
    test::deliverPackets();
    EXPECT_EQ(clients[0]->codes(), std::vector<std::string>{"PV"});
    EXPECT_TRUE(clients[1]->codes().empty());
    EXPECT_EQ(clients[2]->codes(), std::vector<std::string>{"PV"});
    EXPECT_TRUE(clients[3]->codes().empty());
    // Two clients received the packet, yet the series of sends counts once.
    EXPECT_EQ(root->afterSends, 1);

    for (auto& client : clients)
        client->clear();
    // The root asks for no condition, so this change goes to both groups, and even then afterSends
    // rises by one, from 1 to 2.
    root->findParameter("master")->setValue(Variant(10.0), true);
    test::deliverPackets();
    for (auto& client : clients)
        EXPECT_EQ(client->codes(), std::vector<std::string>{"PV"});
    EXPECT_EQ(root->afterSends, 2);
}

// The list of conditions also sets the depth of the tree: each entry, empty or not, adds one
// component, and the last of them owns the parameter. The list receives needs one entry for each
// options text, as it is read by the client's index.
struct ReceiverCase {
    const char* what;
    std::vector<const char*> conditions; // of the components from below the root down to the owner
    std::vector<const char*> options;    // one client each
    std::vector<bool> receives;          // per client
    const char* sibling = "";            // the condition of a component beside the owner's branch
    const char* atRoot = "";             // the root's condition
};

void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.what; }

class ChangeReceivers : public ServedTree, public ::testing::WithParamInterface<ReceiverCase> {};

// A change goes to the clients whose options hold the conditions of its owner and of all the owner's
// ancestors, whatever groups they fall in.
TEST_P(ChangeReceivers, AreTheClientsThatSeeTheOwner) {
    const ReceiverCase& c = GetParam();
    ServerComponent* owner = root.get();
    int depth = 0;
    for (const char* condition : c.conditions) {
        // The new component becomes the owner for the next round, so the conditions end up on a
        // single chain, one below the other.
        owner = addChild(*owner, new ServerComponent(String(("level " + std::to_string(++depth)).c_str())));
        if (*condition) owner->setCondition(condition);
    }
    // A component next to the branch has no say in who sees the owner, but its condition splits
    // the clients into more groups. The change then has to be sent to several groups instead of
    // one.
    if (*c.sibling) addChild(*root, new ServerComponent(String("beside")))->setCondition(c.sibling);
    if (*c.atRoot) root->setCondition(c.atRoot);
    FloatParam* gain = addParam(*owner, new FloatParam("gain"), kPublished);
    std::vector<test::Subscription> subscriptions;
    for (const char* text : c.options)
        subscriptions.push_back(options(text));
    serve(subscriptions);
    if (*c.sibling) {
        // Makes sure the groups were really split; with a single group the case would pass without
        // testing what its name says.
        EXPECT_GT(root->getClientTable().getGroups().size(), 1u);
    }

    gain->setValue(Variant(50.0), true);
    test::deliverPackets();
    bool anyReceives = false;
    for (std::size_t i = 0; i < clients.size(); i++) {
        EXPECT_EQ(clients[i]->codes(),
                  c.receives[i] ? std::vector<std::string>{"PV"} : std::vector<std::string>{})
            << "client " << i << " \"" << c.options[i] << "\"";
        anyReceives = anyReceives || c.receives[i];
    }
    // One call for the whole change, no matter how many groups it went to, and none if no client
    // may see the owner.
    EXPECT_EQ(root->afterSends, anyReceives ? 1 : 0);
}

// A condition is looked for as text within the options, not as a whole word: "round" is met by
// "surround" but not by "flat". In the case with nine levels the second client lacks "k9" and the
// third lacks "k1", so one miss at either end of the chain costs the client the change.
const ReceiverCase kReceiverCases[] = {
    {"no conditions", {"", ""}, {"touch", ""}, {true, true}},
    {"condition on the owner", {"", "surround"}, {"surround", "", "touch"}, {true, false, false}},
    {"condition on an ancestor", {"surround", ""}, {"touch", "surround touch"}, {false, true}},
    {"conditions on the owner and an ancestor",
     {"touch", "", "surround"},
     {"surround touch", "touch", "surround", ""},
     {true, false, false, false}},
    {"groups split by a condition beside the owner",
     {"", ""},
     {"touch", "", "touch"},
     {true, true, true},
     "touch"},
    {"groups split by conditions beside and above the owner",
     {"surround", ""},
     {"surround touch", "surround", "touch", ""},
     {true, true, false, false},
     "touch"},
    {"condition on the root", {"", ""}, {"touch", "", "surround touch"}, {true, false, true}, "", "touch"},
    {"a condition no client meets", {"wide", "surround"}, {"surround", "touch", ""}, {false, false, false}},
    {"a condition found inside a longer option", {"round"}, {"surround", "flat"}, {true, false}},
    {"the same condition on two levels", {"touch", "touch"}, {"touch", ""}, {true, false}},
    {"conditions on each of nine levels",
     {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"},
     {"k1 k2 k3 k4 k5 k6 k7 k8 k9", "k1 k2 k3 k4 k5 k6 k7 k8", "k2 k3 k4 k5 k6 k7 k8 k9"},
     {true, false, false}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChangeReceivers, ::testing::ValuesIn(kReceiverCases), test::CaseName{});

/** The tree of receivers kept from one change to the next: mixer/channel/gain, and "beside" with the
    condition "surround", which splits the clients "surround touch", "touch" and "surround" into the
    groups {0, 2} and {1}. */
struct ReceiverTree {
    // Typed as the base, since the fixture of these cases is declared further down. The lambdas
    // cast it to ReceiversAfterChange, which holds because that test puts its own this pointer
    // here.
    ServedTree* fixture;
    ServerRootComponent* root;
    ServerComponent* mixer;
    ServerComponent* channel;
    ServerComponent* beside;
};

struct ReceiverChangeCase {
    const char* what;
    const char* ownerCondition; // the channel's condition from the start
    std::vector<bool> before;   // who receives a change before: clients 0 to 2
    std::function<void(ReceiverTree&)> between;
    std::vector<bool> after; // and after (a client added between is the fourth)
};

void PrintTo(const ReceiverChangeCase& c, std::ostream* os) { *os << c.what; }

// The helpers are public because the lambdas in the case table call them from outside the class.
// They deliver the packets before they return, so the server knows of the new state when the next
// change is made.
class ReceiversAfterChange : public ServedTree, public ::testing::WithParamInterface<ReceiverChangeCase> {
public:
    void subscribeAnother(const char* text) {
        clients.push_back(std::make_unique<test::TestClient>());
        ASSERT_TRUE(clients.back()->subscribe(root->getServerId(), options(text)));
        test::deliverPackets();
    }
    // The client is still subscribed when it does this; the new options take the place of the
    // earlier ones and can move it to another group.
    void subscribeAgain(std::size_t client, const char* text) {
        ASSERT_TRUE(clients[client]->subscribe(root->getServerId(), options(text)));
        test::deliverPackets();
    }
    // The client object stays in the vector, so the later indexes do not shift and the list of
    // expected receivers keeps an entry for it, which must then be false.
    void unsubscribe(std::size_t client) {
        ASSERT_TRUE(clients[client]->unsubscribe(root->getServerId()));
        test::deliverPackets();
    }
};

// Who receives a change is kept from one change to the next: it is who the groups and conditions show the
// owner to now, whatever changed in between.
TEST_P(ReceiversAfterChange, AreTheClientsThatSeeTheOwnerNow) {
    const ReceiverChangeCase& c = GetParam();
    ReceiverTree tree{this, root.get(), nullptr, nullptr, nullptr};
    tree.mixer = addChild(*root, new ServerComponent(String("mixer")));
    tree.channel = addChild(*tree.mixer, new ServerComponent(String("channel")));
    tree.beside = addChild(*root, new ServerComponent(String("beside")));
    tree.beside->setCondition("surround");
    if (*c.ownerCondition) tree.channel->setCondition(c.ownerCondition);
    FloatParam* gain = addParam(*tree.channel, new FloatParam("gain"), kPublished);
    serve({options("surround touch"), options("touch"), options("surround")});
    // The condition of beside splits the clients even when the owner has none, so a change without
    // conditions must reach both groups, {0, 2} and {1}.
    ASSERT_EQ(root->getClientTable().getGroups().size(), 2u);

    double value = 10.0;
    const auto expectReceivers = [&](const std::vector<bool>& receives) {
        test::deliverPackets(); // what the case sent
        // Drops whatever the change in between brought, such as the packets a new subscriber gets,
        // so that one "PV" or nothing is left to compare.
        for (auto& client : clients)
            client->clear();
        // The four calls set 20, 30, 40 and 50, so no call repeats the value already there.
        value += 10.0;
        gain->setValue(Variant(value), true);
        test::deliverPackets();
        ASSERT_EQ(clients.size(), receives.size());
        for (std::size_t i = 0; i < clients.size(); ++i)
            EXPECT_EQ(clients[i]->codes(),
                      receives[i] ? std::vector<std::string>{"PV"} : std::vector<std::string>{})
                << "client " << i << " at " << value;
    };
    // Run twice on either side of the change: the first run works out the receivers, the second
    // may use what was kept. After the change, the first run has to notice it and the second has
    // to keep the new answer.
    expectReceivers(c.before);
    expectReceivers(c.before);
    c.between(tree);
    expectReceivers(c.after);
    expectReceivers(c.after);
}

const ReceiverChangeCase kReceiverChangeCases[] = {
    {"nothing", "", {true, true, true}, [](ReceiverTree&) {}, {true, true, true}},
    {"condition set on the owner",
     "",
     {true, true, true},
     [](ReceiverTree& tree) { tree.channel->setCondition("surround"); },
     {true, false, true}},
    {"condition set on an ancestor",
     "",
     {true, true, true},
     [](ReceiverTree& tree) { tree.mixer->setCondition("surround"); },
     {true, false, true}},
    {"condition of the owner cleared",
     "surround",
     {true, false, true},
     [](ReceiverTree& tree) { tree.channel->setCondition(MutableCString()); },
     {true, true, true}},
    {"condition of the owner changed and the clients regrouped",
     "surround",
     {true, false, true},
     [](ReceiverTree& tree) {
         // The clients were not grouped by "touch" so far: 0 and 2 share a group although only 0
         // holds it. The conditions have to be gathered first and the clients regrouped by them
         // after, so that 0 and 1 receive the change and 2 does not.
         tree.channel->setCondition("touch");
         tree.root->getClientTable().updateConditions();
         tree.root->regroupClients();
     },
     {true, true, false}},
    {"owner moved below a condition",
     "",
     {true, true, true},
     [](ReceiverTree& tree) {
         // The channel goes with its reference from the mixer to beside, whose condition
         // "surround" now binds it, and client 1 drops out.
         EXPECT_TRUE(tree.mixer->removeChild(tree.channel));
         EXPECT_TRUE(tree.beside->addChild(tree.channel));
     },
     {true, false, true}},
    {"owner moved from below a condition",
     "",
     {true, true, true},
     [](ReceiverTree& tree) {
         // Ends where it began, with no change sent while the channel was below the condition. The
         // expected receivers are the same before and after, although every link on the way was
         // altered.
         EXPECT_TRUE(tree.mixer->removeChild(tree.channel));
         EXPECT_TRUE(tree.beside->addChild(tree.channel));
         EXPECT_TRUE(tree.beside->removeChild(tree.channel));
         EXPECT_TRUE(tree.mixer->addChild(tree.channel));
     },
     {true, true, true}},
    {"a client joins",
     "",
     {true, true, true},
     [](ReceiverTree& tree) { static_cast<ReceiversAfterChange*>(tree.fixture)->subscribeAnother("touch"); },
     {true, true, true, true}},
    {"a client joins that does not see the owner",
     "surround",
     {true, false, true},
     [](ReceiverTree& tree) { static_cast<ReceiversAfterChange*>(tree.fixture)->subscribeAnother("touch"); },
     {true, false, true, false}},
    {"a client leaves",
     "",
     {true, true, true},
     [](ReceiverTree& tree) { static_cast<ReceiversAfterChange*>(tree.fixture)->unsubscribe(2); },
     {true, true, false}},
    {"the first client of a group leaves",
     "surround",
     {true, false, true},
     [](ReceiverTree& tree) { static_cast<ReceiversAfterChange*>(tree.fixture)->unsubscribe(0); },
     {false, false, true}},
    {"a client subscribes again with options that see the owner",
     "surround",
     {true, false, true},
     [](ReceiverTree& tree) {
         // Moves client 1 out of its own group to the clients that hold "surround", so that all
         // three receive.
         static_cast<ReceiversAfterChange*>(tree.fixture)->subscribeAgain(1, "surround");
     },
     {true, true, true}},
    {"a client subscribes again with options that do not",
     "surround",
     {true, false, true},
     [](ReceiverTree& tree) { static_cast<ReceiversAfterChange*>(tree.fixture)->subscribeAgain(0, "touch"); },
     {false, false, true}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReceiversAfterChange, ::testing::ValuesIn(kReceiverChangeCases),
                         test::CaseName{});

TEST_F(ServedTree, SyncExcludedChildStillReports) {
    ServerComponent* hidden = addChild(*root, new ServerComponent(String("hidden")));
    FloatParam* level = addParam(*hidden, new FloatParam("level"), kPublished);
    hidden->setSyncExcluded(true);
    addParam(*root, new FloatParam("master"), kPublished);
    serve({options("")});

    MessageAttributes state("Synchronize");
    // The only child of the root is excluded, so the state is expected to hold no "children" at
    // all.
    ServerComponent::buildSyncState(root.get(), state, *root, "");
    EXPECT_FALSE(
        Attributes::cast(state.find("children") ? state.find("children")->getValue().asUnknown() : nullptr));

    // The exclusion concerns the synchronized state alone; a change below the excluded component
    // still goes out, with its full path.
    level->setValue(Variant(50.0), true);
    test::deliverPackets();
    ASSERT_EQ(clients[0]->codes(), std::vector<std::string>{"PV"});
    ParamPacketView view;
    ASSERT_TRUE(clients[0]->getReceived().front().readParam(view));
    EXPECT_EQ(view.path, "hidden/level");
}

TEST_F(ServedTree, UpdatePaletteUsesTheServersEncodingForEveryClient) {
    auto* color = addParam(*root, new ColorParam("color"), kRanged);
    auto palette = makeRef<test::FakeColorPalette>(std::vector<std::uint32_t>{0xFF000000u});
    color->setPalette(palette.get());
    // One client asks for UBJSON and the other for plain JSON, yet both are expected to get the
    // palette as "ZM".
    serve({options("", PacketCode::kUBJsonMessage), options("", PacketCode::kJsonMessage)});

    palette->setColors({0xFF000000u, 0xFFFFFFFFu}); // the parameter announces "rangeChanged"
    test::deliverPackets();
    for (auto& client : clients) {
        EXPECT_EQ(client->codes(), std::vector<std::string>{"ZM"});
        EXPECT_EQ(client->countMessages("UpdatePalette"), 1);
    }
    EXPECT_EQ(root->afterSends, 1);
}

/** A parameter whose reading changes another, as a getter with side effects may. */
class MeddlingParam : public FloatParam {
public:
    using FloatParam::FloatParam;
    // Raises the other parameter by one and announces it before it answers, so a second change
    // starts in the middle of the first. The other one is a plain FloatParam, so the chain ends
    // there.
    float getNormalized() const override {
        if (other) other->setValue(Variant(other->getValue().asDouble() + 1.0), true);
        return FloatParam::getNormalized();
    }
    // Not owned: it points to a parameter held by the tree. While it is null the class behaves
    // like FloatParam.
    IParameter* other = nullptr;
};

TEST_F(ServedTree, AChangeReportedWhileAnotherBuildsItsPacketKeepsBothPaths) {
    ServerComponent* mixer = addChild(*root, new ServerComponent(String("mixer")));
    ServerComponent* channel = addChild(*mixer, new ServerComponent(String("channel")));
    auto* gain = addParam(*channel, new MeddlingParam("gain"), kPublished);
    // The two paths differ in depth and length, "mixer/channel/gain" and "pan", so a path
    // overwritten by the inner change would be noticed.
    gain->other = addParam(*root, new FloatParam("pan"), kPublished);
    serve({options("")});

    gain->setValue(Variant(50.0), true);
    test::deliverPackets();
    std::vector<std::string> paths;
    for (const auto& packet : clients[0]->getReceived()) {
        ParamPacketView view;
        if (packet.readParam(view)) paths.emplace_back(view.path);
    }
    // How often the value is read while a packet is built is left open, and so are the number and
    // order of the packets. Sorting and dropping repeats reduces the check to which paths arrived.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"mixer/channel/gain", "pan"}));
}

TEST_F(ServedTree, NothingIsSentWithoutClients) {
    FloatParam* volume = addParam(*root, new FloatParam("volume"), kPublished);
    serve({});
    volume->setValue(Variant(50.0), true);
    // Asked without calling deliverPackets() after the change, so a packet still waiting would be
    // counted.
    EXPECT_EQ(trunnelQueuedPacketCountForTesting(), 0);
    EXPECT_EQ(root->afterSends, 0);
}

// ---- the path an echo carries ---------------------------------------------------------------------------

struct PathCase {
    const char* what;
    // Kept as std::string so that a name can contain a NUL: the case with "a\0b" passes the length
    // 3, where a bare literal would end after the "a".
    std::vector<std::string> components; // below the root, UTF-8
    const char* parameter;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.what; }

class ParamPathInUtf8 : public ServedTree, public ::testing::WithParamInterface<PathCase> {};

// Compares two ways to the same path, the one that yields UTF-8 directly and the one that makes a
// String and converts it. No server is needed, as both work from the tree alone.
TEST_P(ParamPathInUtf8, IsTheParamPathAsUtf8) {
    const PathCase& c = GetParam();
    ServerComponent* owner = root.get();
    for (const std::string& name : c.components)
        owner = addChild(*owner, new ServerComponent(String::fromUTF8(name)));
    auto* parameter = addParam(*owner, new FloatParam(c.parameter), kPublished);
    EXPECT_EQ(ServerComponent::makeParamPathUtf8(owner, *parameter),
              ServerComponent::makeParamPath(owner, *parameter).toUTF8());
}

// The path of an echo is that path in its field: cut to 127 bytes, never inside a UTF-8 sequence.
TEST_P(ParamPathInUtf8, IsWhatAnEchoCarries) {
    const PathCase& c = GetParam();
    ServerComponent* owner = root.get();
    for (const std::string& name : c.components)
        owner = addChild(*owner, new ServerComponent(String::fromUTF8(name)));
    auto* parameter = addParam(*owner, new FloatParam(c.parameter), kPublished);
    serve({options("")});
    parameter->setValue(Variant(50.0), true);
    test::deliverPackets();

    // Taken uncut from the tree, so the test applies the limit of the field itself and compares
    // the result with what arrived.
    const std::string path = ServerComponent::makeParamPath(owner, *parameter).toUTF8();
    ASSERT_EQ(clients.front()->getReceived().size(), 1u);
    ParamPacketView view;
    ASSERT_TRUE(clients.front()->getReceived().front().readParam(view));
    EXPECT_EQ(view.path, cutUtf8(path, ParamPacketLayout::kPathSize - 1));
}

// The lengths are picked against the path field of 127 bytes. Twelve levels of "channel strip"
// take 12 * 14 bytes with their slashes, and "gain" adds 4, which makes 172, so that path is cut
// in an echo. The case with 40 levels is longer still, at 40 * 6 + 4 = 244 bytes.
const PathCase kPathCases[] = {
    {"parameter of the root", {}, "gain"},
    {"nested components", {"mixer", "channel 1", "eq"}, "gain"},
    {"component names beyond ascii", {"Mischpult \xc3\xbc", "\xe2\x82\xac\xf0\x9f\x8e\x9a"}, "gain"},
    {"component name holding a nul", {"mixer", std::string("a\0b", 3), "eq"}, "gain"},
    {"parameter name beyond ascii", {"mixer"}, "g\xc3\xa4in"},
    {"parameter name beyond ascii at the root", {}, "g\xc3\xa4in"},
    {"deeper than the names kept inline", std::vector<std::string>(40, "level"), "gain"},
    {"longer than a packet's path", std::vector<std::string>(12, "channel strip"), "gain"},
    {"parameter name beyond a packet's path",
     {"mixer"},
     "gain of a parameter whose name goes on and on and on, "
     "much further than any packet's path field can hold"},
    {"longer than a packet's path beyond ascii", {"mixer", std::string(140, 'x') + "\xc3\xa9"}, "gain"},
    {"cut inside a sequence beyond ascii", {"mixer", std::string(119, 'x') + "\xc3\xa9\xc3\xa9"}, "gain"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParamPathInUtf8, ::testing::ValuesIn(kPathCases), test::CaseName{});

struct PathChangeCase {
    const char* what;
    // Gets all three components, though most cases need one or two of them.
    std::function<void(ServerComponent& mixer, ServerComponent& channel, ServerComponent& other)> change;
};

void PrintTo(const PathChangeCase& c, std::ostream* os) { *os << c.what; }

class ParamPathAfterChange : public ServedTree, public ::testing::WithParamInterface<PathChangeCase> {};

// The component part of a path is kept from one echo to the next: a change of a name or a link is seen.
TEST_P(ParamPathAfterChange, IsThePathAsItIsNow) {
    ServerComponent* mixer = addChild(*root, new ServerComponent(String("mixer")));
    ServerComponent* channel = addChild(*mixer, new ServerComponent(String("channel")));
    ServerComponent* other = addChild(*root, new ServerComponent(String("other")));
    // Keeps the channel alive for the case that takes it out of the tree and releases the tree's
    // reference.
    const ObjectRef<ServerComponent> keptChannel(channel);
    auto* gain = addParam(*channel, new FloatParam("gain"), kPublished);
    // Also makes sure the path has been asked for once, so that a kept component part exists
    // before the change.
    ASSERT_EQ(ServerComponent::makeParamPathUtf8(channel, *gain), "mixer/channel/gain");
    GetParam().change(*mixer, *channel, *other);
    // Compared with the other function and not with a fixed text, so a case has to supply nothing
    // but its change.
    EXPECT_EQ(ServerComponent::makeParamPathUtf8(channel, *gain),
              ServerComponent::makeParamPath(channel, *gain).toUTF8());
}

const PathChangeCase kPathChangeCases[] = {
    {"owner renamed",
     [](ServerComponent&, ServerComponent& channel, ServerComponent&) { channel.setName(String("strip")); }},
    {"ancestor renamed",
     [](ServerComponent& mixer, ServerComponent&, ServerComponent&) { mixer.setName(String("desk")); }},
    {"ancestor renamed beyond ascii",
     [](ServerComponent& mixer, ServerComponent&, ServerComponent&) {
         mixer.setName(String::fromUTF8("Mischpult \xc3\xbc"));
     }},
    {"owner moved",
     [](ServerComponent& mixer, ServerComponent& channel, ServerComponent& other) {
         // The channel takes its reference along to its new parent, and the path becomes
         // "other/channel/gain".
         EXPECT_TRUE(mixer.removeChild(&channel));
         EXPECT_TRUE(other.addChild(&channel));
     }},
    {"owner taken out of the tree",
     [](ServerComponent& mixer, ServerComponent& channel, ServerComponent&) {
         EXPECT_TRUE(mixer.removeChild(&channel));
         channel.release(); // the tree's reference, handed back
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParamPathAfterChange, ::testing::ValuesIn(kPathChangeCases),
                         test::CaseName{});

/** The tree of an echo kept from one change to the next: mixer/channel/gain, and other/gain of the same
    name elsewhere. */
struct EchoTree {
    ServerComponent* mixer;
    ServerComponent* channel;
    ServerComponent* other;
    // Cases that end the parameter put its successor here, so the test reads this pointer anew for
    // each echo.
    FloatParam* gain;
    FloatParam* otherGain;
};

struct EchoChangeCase {
    const char* what;
    std::function<void(EchoTree& tree)> between; // what happens between two changes of gain
};

void PrintTo(const EchoChangeCase& c, std::ostream* os) { *os << c.what; }

class EchoAfterChange : public ServedTree, public ::testing::WithParamInterface<EchoChangeCase> {};

// The echo of a value is kept with its path from one change to the next: it is byte for byte the echo
// built afresh, whatever changed in between.
TEST_P(EchoAfterChange, IsTheEchoBuiltAfresh) {
    EchoTree tree{};
    tree.mixer = addChild(*root, new ServerComponent(String("mixer")));
    tree.channel = addChild(*tree.mixer, new ServerComponent(String("channel")));
    tree.other = addChild(*root, new ServerComponent(String("other")));
    const ObjectRef<ServerComponent> keptChannel(tree.channel);
    tree.gain = addParam(*tree.channel, new FloatParam("gain"), kPublished);
    // Has the same name and flags as the first gain, so just the component part of the path tells
    // the two echoes apart.
    tree.otherGain = addParam(*tree.other, new FloatParam("gain"), kPublished);
    serve({options("")});

    const auto expectEcho = [&](double value) {
        test::deliverPackets(); // what the case sent
        clients[0]->clear();
        tree.gain->setValue(Variant(value), true);
        test::deliverPackets();
        // Exactly one echo may arrive, which also rules out a second packet under an outdated
        // path.
        ASSERT_EQ(clients[0]->getReceived().size(), 1u);
        const test::ReceivedPacket& echo = clients[0]->getReceived().front();
        EXPECT_EQ(echo.header.senderId, root->getServerId());
        EXPECT_EQ(echo.header.targetId, clients[0]->getId());
        // Asked anew for each echo, because a case may have moved the parameter to another
        // component.
        const auto* owner = ServerComponent::castFrom(tree.gain->getController());
        ASSERT_NE(owner, nullptr);
        ParamPacketBuffer expected =
            makeValuePacket(ServerComponent::makeParamPath(owner, *tree.gain).toUTF8(),
                            serverPacketFlags(*tree.gain), linearValueOf(*tree.gain));
        // The endpoints are copied from the echo, after they were checked above, so that the
        // comparison below covers the remaining bytes.
        expected.setEndpoints(echo.header.senderId, echo.header.targetId);
        // All bytes count, including those behind the end of the path: after the rename from
        // "gain" to the shorter "ga", leftovers of the old name in the field would fail here.
        EXPECT_EQ(echo.bytes, std::vector<std::uint8_t>(expected.view().begin(), expected.view().end()));
    };
    // The first echo fills whatever is kept, the second has to take the change into account, and
    // the third may again come from what the second left.
    expectEcho(10.0);
    GetParam().between(tree);
    expectEcho(20.0);
    expectEcho(30.0);
}

const EchoChangeCase kEchoChangeCases[] = {
    {"nothing", [](EchoTree&) {}},
    {"parameter renamed", [](EchoTree& tree) { tree.gain->setName("level"); }},
    {"parameter renamed longer", [](EchoTree& tree) { tree.gain->setName("gainer"); }},
    {"parameter renamed shorter", [](EchoTree& tree) { tree.gain->setName("ga"); }},
    {"parameter renamed beyond ascii", [](EchoTree& tree) { tree.gain->setName("g\xc3\xa4in"); }},
    {"owner renamed", [](EchoTree& tree) { tree.channel->setName(String("strip")); }},
    {"ancestor renamed", [](EchoTree& tree) { tree.mixer->setName(String("desk")); }},
    {"owner renamed beyond ascii",
     [](EchoTree& tree) { tree.channel->setName(String::fromUTF8("Kan\xc3\xa4l")); }},
    {"owner moved",
     [](EchoTree& tree) {
         EXPECT_TRUE(tree.mixer->removeChild(tree.channel));
         EXPECT_TRUE(tree.other->addChild(tree.channel));
     }},
    {"parameter moved to another owner",
     [](EchoTree& tree) {
         // Removing the parameter hands its reference back, and add() passes it to the mixer under
         // tag 7. The owner is now one level higher, so the path shrinks to "mixer/gain".
         EXPECT_TRUE(tree.channel->getParams().remove(tree.gain));
         tree.mixer->getParams().add(tree.gain, 7);
     }},
    {"parameter of the same name elsewhere changed",
     [](EchoTree& tree) { tree.otherGain->setValue(Variant(70.0), true); }},
    {"parameter of the same name elsewhere changed beyond ascii",
     [](EchoTree& tree) {
         // The new name is two bytes in UTF-8 but one character, and the echo sent under it comes
         // between two echoes of the first gain.
         tree.other->setName(String::fromUTF8("\xc3\xa4"));
         tree.otherGain->setValue(Variant(70.0), true);
     }},
    {"parameter of the same name elsewhere changed, then the owner renamed",
     [](EchoTree& tree) {
         // The echo of the other gain goes out before the rename, so the last echo sent is not the
         // one for this path when the name of its owner changes.
         tree.otherGain->setValue(Variant(70.0), true);
         tree.channel->setName(String("strip"));
     }},
    {"parameter ended and another of another name made",
     [](EchoTree& tree) {
         // The release() gives up the reference handed back by remove(), which ends the parameter.
         // Its successor is made after the server started, so it is given kNotifyController here,
         // which initialize() set for the earlier one.
         EXPECT_TRUE(tree.channel->getParams().remove(tree.gain));
         tree.gain->release();
         // Freed memory is often handed out again at once: the new parameter may take the old address.
         tree.gain =
             addParam(*tree.channel, new FloatParam("trim"), kPublished | IParameter::kNotifyController);
     }},
    {"parameter ended and another of the same name made",
     [](EchoTree& tree) {
         // With the same name and possibly the same address, neither tells the new parameter from
         // the old one.
         EXPECT_TRUE(tree.channel->getParams().remove(tree.gain));
         tree.gain->release();
         tree.gain =
             addParam(*tree.channel, new FloatParam("gain"), kPublished | IParameter::kNotifyController);
     }},
    {"parameter disabled", [](EchoTree& tree) { tree.gain->setEnabled(false); }},
    {"parameter marked as state", [](EchoTree& tree) { tree.gain->setFlag(IParameter::kZadavuState, true); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, EchoAfterChange, ::testing::ValuesIn(kEchoChangeCases), test::CaseName{});

/** A root that changes another parameter after each series of sends, as a subclass reacting to a change
    may. */
class ChangingRoot : public CountingRoot {
public:
    // The change made here is sent as well and leads back into this function. The changing flag
    // stops that inner call from making another change, which would otherwise go on without end;
    // the inner call is still counted.
    void afterSend() override {
        CountingRoot::afterSend();
        if (other && !changing) {
            changing = true;
            other->setValue(Variant(other->getValue().asDouble() + 1.0), true);
            changing = false;
        }
    }
    // Not owned. While it is null, this root does no more than CountingRoot.
    FloatParam* other = nullptr;
    bool changing = false;
};

TEST_F(ServedTree, EchoesOfChangesMadeAfterASendKeepTheirPaths) {
    auto* changing = new ChangingRoot;
    // Replaces the root made by SetUp(), so it has to happen before the tree is built and served.
    // The plain pointer above stays usable for setting other, as the fixture now holds the object.
    root = adoptRef(static_cast<CountingRoot*>(changing));
    ServerComponent* mixer = addChild(*root, new ServerComponent(String("mixer")));
    auto* gain = addParam(*mixer, new FloatParam("gain"), kPublished);
    changing->other = addParam(*root, new FloatParam("pan"), kPublished);
    serve({options("")});
    // The second round sends both changes again, with an echo for each path already sent in the
    // first.
    for (double value : {10.0, 20.0}) {
        clients[0]->clear();
        gain->setValue(Variant(value), true);
        test::deliverPackets();
        std::vector<std::string> paths;
        for (const auto& packet : clients[0]->getReceived()) {
            ParamPacketView view;
            if (packet.readParam(view)) paths.emplace_back(view.path);
        }
        // The order is part of the check here: gain is sent first, and pan follows from the
        // afterSend() it causes.
        EXPECT_EQ(paths, (std::vector<std::string>{"mixer/gain", "pan"})) << value;
    }
}

// ---- the reported default -------------------------------------------------------------------------------

struct DefaultCase {
    const char* what;
    double min, max, def;
    bool reverse;
    // With reverse set this is min + max - def, the default mirrored within the range; otherwise
    // it is def itself.
    double reported;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.what; }

class ReportedDefault : public ServedTree, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(ReportedDefault, IsThePlainDefaultMirroredWithinTheRange) {
    const DefaultCase& c = GetParam();
    auto* gain = addParam(*root, new FloatParam("gain"), kRanged);
    gain->setMin(Variant(c.min));
    gain->setMax(Variant(c.max));
    gain->setDefault(Variant(c.def));
    gain->setFlag(IParameter::kReverse, c.reverse);
    // The same number is checked in three places: as returned by the function, in the synchronized
    // state, and in the range packet.
    EXPECT_DOUBLE_EQ(ServerComponent::getReportedDefault(*gain), c.reported);

    MessageAttributes state("Synchronize");
    ServerComponent::buildSyncState(root.get(), state, *root, nullptr);
    // The state nests the ranges by parameter name, so the default is found under "ranges", then
    // "gain", then "def".
    const Attributes* ranges = Attributes::cast(state.find("ranges")->getValue().asUnknown());
    ASSERT_NE(ranges, nullptr);
    const Attributes* range = Attributes::cast(ranges->find("gain")->getValue().asUnknown());
    ASSERT_NE(range, nullptr);
    // No case reports -1, so a default that was not written would be noticed.
    double def = -1;
    ASSERT_TRUE(Attributes::getDoubleValue(*range, def, "def"));
    EXPECT_DOUBLE_EQ(def, c.reported);

    serve({options("")});
    announce(*gain, ParamMessage::kRangeChanged);
    test::deliverPackets();
    ASSERT_EQ(clients[0]->codes(), std::vector<std::string>{"PR"});
    ParamPacketView view;
    ASSERT_TRUE(clients[0]->getReceived().front().readParam(view));
    // The packet holds a float, so the expected number is narrowed in the same way before the
    // comparison.
    EXPECT_FLOAT_EQ(view.def, static_cast<float>(c.reported));
}

// Examples of the mirroring: 10 + 20 - 12 = 18, and -50 + 50 - 20 = -20. Simply taking 1 - def
// would fit the range 0 to 1 alone, where 0.25 becomes 0.75.
const DefaultCase kDefaultCases[] = {
    {"plain parameter reports its default", 10, 20, 12, false, 12},
    {"reverse unit range", 0, 1, 0.25, true, 0.75},
    {"reverse range above one", 10, 20, 12, true, 18},
    {"reverse range around zero", -50, 50, 20, true, -20},
    {"reverse default at the top", 0, 100, 100, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReportedDefault, ::testing::ValuesIn(kDefaultCases), test::CaseName{});

// ---- ServerAliasComponent ---------------------------------------------------------------------------------

std::unique_ptr<ParamElement> paramElement(const char* id, std::int32_t type, std::uint32_t flags,
                                           std::int32_t tag) {
    auto element = std::make_unique<ParamElement>(ElementClassTable::find(ModelTag::kParam));
    element->id = id;
    element->type = type;
    // Marks the tag as given along with the flags of the case; the creation test expects to read
    // back the 7 it passes.
    element->flags = flags | kParamTagGiven;
    element->tag = tag;
    return element;
}

struct AliasCase {
    const char* what;
    std::int32_t modelType;
    std::uint32_t modelFlags;
    std::int32_t unboundType; // the type reported before binding
    // An alias is published unless the model marks the parameter as private.
    bool published;
};

void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.what; }

class AliasCreation : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasCreation, MakesAnUnboundAlias) {
    const AliasCase& c = GetParam();
    auto alias = makeRef<ServerAliasComponent>(String("alias"));
    auto model = makeRef<ComponentModel>();
    IParameter* parameter =
        alias->createParameter(*paramElement("gain", c.modelType, c.modelFlags, 7), *model);
    ASSERT_NE(parameter, nullptr);
    // The alias component holds the new parameter and finds it by the id from the model, so the
    // returned pointer is not released by the caller.
    EXPECT_EQ(alias->findParameter("gain"), parameter);
    EXPECT_EQ(parameter->getTag(), 7);
    EXPECT_EQ(parameter->hasFlag(IParameter::kZadavu), c.published);
    EXPECT_EQ(parameter->getType(), c.unboundType);
    const auto face = adoptRef(tz::queryInterface<IAliasParameter>(parameter));
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->hasOriginal());
}

// Strings and colours know their type before they are bound. Float and int parameters report the
// base type until then, and afterwards the type of the original, as the binding test below shows.
const AliasCase kAliasCases[] = {
    {"float takes the bound type", kModelFloat, 0, IParameter::kBaseType, true},
    {"string reports type 3", kModelString, 0, IParameter::kStringType, true},
    {"color reports type 6", kModelColor, kParamStorable, IParameter::kColorType, true},
    {"private is not published", kModelInt, kParamPrivate, IParameter::kBaseType, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, AliasCreation, ::testing::ValuesIn(kAliasCases), test::CaseName{});

TEST(ServerAliasComponent, SetTargetBindsByNameAndOnlyDirectAliasChildren) {
    auto model = makeRef<ComponentModel>();
    auto target = makeRef<ServerComponent>(String("strip"));
    FloatParam* gain = addParam(*target, new FloatParam("gain"), 0);
    // The two originals get different values, 40 and 60, so that a value read through an alias
    // shows which one it is bound to.
    gain->setValue(Variant(40.0), false);
    ServerComponent* eq = addChild(*target, new ServerComponent(String("eq")));
    FloatParam* freq = addParam(*eq, new FloatParam("freq"), 0);
    freq->setValue(Variant(60.0), false);
    ServerComponent* band = addChild(*eq, new ServerComponent(String("band")));
    addParam(*band, new FloatParam("q"), 0);

    // The alias tree repeats the names of the target: gain, eq with freq, and band with q. It adds
    // two names the target lacks, "missing" and "other", to show that those stay unbound.
    auto alias = makeRef<ServerAliasComponent>(String("focus"));
    IParameter* aliasGain = alias->createParameter(*paramElement("gain", kModelFloat, 0, 1), *model);
    IParameter* aliasMissing = alias->createParameter(*paramElement("missing", kModelFloat, 0, 2), *model);
    auto* aliasEq = addChild(*alias, new ServerAliasComponent(String("eq")));
    IParameter* aliasFreq = aliasEq->createParameter(*paramElement("freq", kModelFloat, 0, 1), *model);
    auto* aliasBand = addChild(*aliasEq, new ServerAliasComponent(String("band")));
    IParameter* aliasQ = aliasBand->createParameter(*paramElement("q", kModelFloat, 0, 1), *model);
    auto* aliasOther = addChild(*alias, new ServerAliasComponent(String("other")));
    IParameter* aliasOtherGain =
        aliasOther->createParameter(*paramElement("gain", kModelFloat, 0, 1), *model);

    const auto bound = [](IParameter* parameter) {
        return adoptRef(tz::queryInterface<IAliasParameter>(parameter))->hasOriginal();
    };
    // With true, the target's children are handed on to the direct alias children of the same
    // name, so freq is bound through eq. The step is not repeated further down, which leaves q
    // alone.
    alias->setTarget(target.get(), true);
    EXPECT_TRUE(bound(aliasGain));
    EXPECT_DOUBLE_EQ(aliasGain->getValue().asDouble(), 40.0);
    // Once bound, the alias reports the type of its original in place of the base type.
    EXPECT_EQ(aliasGain->getType(), IParameter::kFloatType);
    EXPECT_FALSE(bound(aliasMissing));
    EXPECT_TRUE(bound(aliasFreq));
    EXPECT_DOUBLE_EQ(aliasFreq->getValue().asDouble(), 60.0);
    EXPECT_FALSE(bound(aliasQ));         // a grandchild keeps its binding
    EXPECT_FALSE(bound(aliasOtherGain)); // the target has no "other": unbound

    // Setting the same target again with false leaves the child's earlier binding in place.
    alias->setTarget(target.get(), false);
    EXPECT_TRUE(bound(aliasFreq));
    // A null target unbinds the alias's own parameters and, because of the true, those of its
    // direct children as well.
    alias->setTarget(nullptr, true);
    EXPECT_FALSE(bound(aliasGain));
    EXPECT_FALSE(bound(aliasFreq));
}

TEST_F(ServedTree, AliasParametersAreReportedUnderTheAliasPath) {
    auto model = makeRef<ComponentModel>();
    ServerComponent* strip = addChild(*root, new ServerComponent(String("strip")));
    FloatParam* gain = addParam(*strip, new FloatParam("gain"), 0); // private where it lives
    auto* focus = addChild(*root, new ServerAliasComponent(String("focus")));
    // The model flags of 0 make the alias parameter published, although the gain it will stand for
    // is not.
    focus->createParameter(*paramElement("gain", kModelFloat, 0, 1), *model);
    focus->setTarget(strip, false);
    serve({options("")});

    gain->setValue(Variant(50.0), true);
    test::deliverPackets();
    // A single packet arrives: the original is private and sends nothing itself, and the alias
    // reports the change under its own path.
    ASSERT_EQ(clients[0]->codes(), std::vector<std::string>{"PV"});
    ParamPacketView view;
    ASSERT_TRUE(clients[0]->getReceived().front().readParam(view));
    EXPECT_EQ(view.path, "focus/gain");
    EXPECT_FLOAT_EQ(view.value, 0.5f);
}

} // namespace
} // namespace tz
