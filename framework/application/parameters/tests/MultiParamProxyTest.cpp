// The multi-parameter proxy: what the proxy shows of its group in each mode, the posted sync, writing the
// proxy back to the group, edits, and the links the handler makes and removes.
#include "framework/application/parameters/MultiParamProxyHandler.h"

#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using Events = std::vector<std::string>;

// Three members with the values 0.2, 0.7 and 0.5 share one recording controller, so its events
// show the order across the group but not which member sent them. The proxy and the handler are
// made but not linked; a test does that through connectAll or by hand.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        for (double value : {0.2, 0.7, 0.5}) {
            auto member = make(new FloatParam("member"));
            member->setMax(Variant(1.0));
            member->setValue(Variant(value), false);
            // The tag is the group's size before the member is added, so the members get their own
            // indices 0, 1 and 2.
            member->connect(memberController.get(), static_cast<std::int32_t>(group.size()));
            group.push_back(member);
        }
        proxy = make(new FloatParam("proxy"));
        proxy->setMax(Variant(1.0));
        // Gives the proxy a tag without a controller, so that a test can see that the handler's
        // connecting leaves the tag as it was.
        proxy->connect(nullptr, 42);
        handler = make(new MultiParamProxyHandler);
    }
    void TearDown() override {
        // The handler goes first, so that it can undo its links while the proxy and the members
        // still exist and before the signal handler is reset.
        handler.reset();
        ZorvResetSignalHandler();
    }

    void connectAll(std::int32_t mode) {
        handler->setMode(mode);
        handler->setProxy(proxy.get());
        for (auto& member : group)
            handler->addParameter(member.get());
        // Linking posts a sync, and this pump carries it out. The events are cleared afterwards,
        // so a test starts with a settled proxy and an empty record.
        ZorvGetSignalHandler().pump();
        memberController->events.clear();
    }

    double proxyValue() const { return proxy->getValue().asDouble(); }
    double memberValue(std::size_t index) const { return group[index]->getValue().asDouble(); }

    ObjectRef<RecordingController> memberController = make(new RecordingController);
    std::vector<ObjectRef<FloatParam>> group;
    ObjectRef<FloatParam> proxy;
    ObjectRef<MultiParamProxyHandler> handler;
};

struct ModeCase {
    const char* what;
    std::int32_t mode;
    double shown;
};

class ProxyModes : public ProxyTest, public ::testing::WithParamInterface<ModeCase> {};

// Of 0.2, 0.7 and 0.5 the lowest is 0.2 and the highest 0.7. In the third mode it is enough that
// one member lies above its minimum 0, and the proxy then shows 1.0, the top of its range, and not
// a member's value.
TEST_P(ProxyModes, ShowTheGroupAfterAPump) {
    connectAll(GetParam().mode);
    EXPECT_DOUBLE_EQ(proxyValue(), GetParam().shown);
    EXPECT_TRUE(proxy->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, ProxyModes,
                         ::testing::Values(ModeCase{"lowest", MultiParamProxyHandler::kLowest, 0.2},
                                           ModeCase{"highest", MultiParamProxyHandler::kHighest, 0.7},
                                           ModeCase{"any above its minimum",
                                                    MultiParamProxyHandler::kAnyAboveMinimum, 1.0}),
                         test::CaseName());

TEST_F(ProxyTest, AChangeInTheGroupReachesTheProxyOnlyAfterThePump) {
    connectAll(MultiParamProxyHandler::kLowest);
    group[1]->setValue(Variant(0.1), false);
    group[2]->setValue(Variant(0.05), false);
    // Two members have changed, yet the proxy still shows the old lowest value. One pump then
    // brings it straight to 0.05, the lowest of 0.2, 0.1 and 0.05.
    EXPECT_DOUBLE_EQ(proxyValue(), 0.2) << "nothing inside the call that changed the member";
    ZorvGetSignalHandler().pump();
    EXPECT_DOUBLE_EQ(proxyValue(), 0.05);
}

TEST_F(ProxyTest, SettingTheProxyWritesEveryEnabledMemberAndTheProxyFollowsAfterThePump) {
    connectAll(MultiParamProxyHandler::kLowest);
    group[2]->setEnabled(false);
    // Carries out the sync for the disabled member first, so that the later pump deals only with
    // what setting the proxy causes.
    ZorvGetSignalHandler().pump();

    proxy->setValue(Variant(0.4), true);
    EXPECT_DOUBLE_EQ(memberValue(0), 0.4);
    EXPECT_DOUBLE_EQ(memberValue(1), 0.4);
    EXPECT_DOUBLE_EQ(memberValue(2), 0.5) << "a disabled member is left alone";
    EXPECT_EQ(memberController->events, (Events{"update 0.4", "update 0.4"}))
        << "members are set with update";

    // The group now holds 0.4, 0.4 and 0.5, so the lowest is the value just written.
    ZorvGetSignalHandler().pump();
    EXPECT_DOUBLE_EQ(proxyValue(), 0.4) << "the lowest value, disabled members counted";
    EXPECT_TRUE(proxy->isEnabled());
}

TEST_F(ProxyTest, AMemberThatAlreadyHoldsTheValueIsUpdatedOnlyWithSignalAlways) {
    connectAll(MultiParamProxyHandler::kLowest);
    // No pump follows, so the proxy still shows 0.2 and setting it to 0.4 below is a real change.
    // After a pump it would hold 0.4 already.
    group[0]->setValue(Variant(0.4), false);
    group[1]->setValue(Variant(0.4), false);
    group[1]->setFlag(IParameter::kSignalAlways, true);
    memberController->events.clear();
    proxy->setValue(Variant(0.4), true);
    EXPECT_EQ(memberController->events, (Events{"update 0.4", "update 0.4"}))
        << "member 1 through performUpdate, member 2 through its new value; member 0 not at all";
}

TEST_F(ProxyTest, InTheAnyModeSettingTheProxyResetsTheMembersAndTheProxyFollowsTheGroup) {
    connectAll(MultiParamProxyHandler::kAnyAboveMinimum);
    EXPECT_DOUBLE_EQ(proxyValue(), 1.0);
    proxy->setValue(Variant(0.0), true);
    for (std::size_t i = 0; i < group.size(); ++i)
        EXPECT_DOUBLE_EQ(memberValue(i), 0.0) << i;
    // The members were written inside the call, but what the proxy shows is worked out anew here.
    // It is disabled although the members themselves are enabled, because this mode ties it to the
    // group's values.
    ZorvGetSignalHandler().pump();
    EXPECT_DOUBLE_EQ(proxyValue(), 0.0);
    EXPECT_FALSE(proxy->isEnabled()) << "no member above its minimum";

    // 0.3 is above the minimum, so the proxy goes to 1.0 and not to 0.3.
    group[1]->setValue(Variant(0.3), false);
    ZorvGetSignalHandler().pump();
    EXPECT_DOUBLE_EQ(proxyValue(), 1.0);
    EXPECT_TRUE(proxy->isEnabled());
}

TEST_F(ProxyTest, AnEmptyGroupSetsTheProxyToItsMinimumAndDisablesIt) {
    // A minimum other than 0 shows that the proxy takes its own minimum and not a fixed zero.
    proxy->setMin(Variant(0.25));
    // Setting the proxy is enough to post a sync; no member is ever added in this test.
    handler->setProxy(proxy.get());
    ZorvGetSignalHandler().pump();
    EXPECT_DOUBLE_EQ(proxyValue(), 0.25);
    EXPECT_FALSE(proxy->isEnabled());
}

TEST_F(ProxyTest, TheProxyIsEnabledWhileAnyMemberIs) {
    connectAll(MultiParamProxyHandler::kHighest);
    for (auto& member : group)
        member->setEnabled(false);
    ZorvGetSignalHandler().pump();
    EXPECT_FALSE(proxy->isEnabled());
    // A single enabled member is enough to enable the proxy again, though the other two stay
    // disabled.
    group[0]->setEnabled(true);
    ZorvGetSignalHandler().pump();
    EXPECT_TRUE(proxy->isEnabled());
}

TEST_F(ProxyTest, TheFurtherControllerHearsTheProxyFirstAndEditsReachTheGroup) {
    auto further = make(new RecordingController);
    handler->setFurtherController(further.get());
    connectAll(MultiParamProxyHandler::kLowest);
    group[1]->setEnabled(false);

    proxy->beginEdit();
    proxy->setValue(Variant(0.3), true);
    proxy->endEdit();

    EXPECT_EQ(further->events, (Events{"begin", "update 0.3", "end"}));
    // Each step goes through the whole group before the next one starts: both begins, both
    // updates, then both ends.
    EXPECT_EQ(memberController->events, (Events{"begin", "begin", "update 0.3", "update 0.3", "end", "end"}))
        << "the disabled member neither edits nor takes the value";
    EXPECT_FALSE(group[0]->hasFlag(IParameter::kEditing));
    EXPECT_FALSE(handler->paramChanged(group[0].get())) << "only the proxy is the handler's to answer";
}

TEST_F(ProxyTest, TheHandlerMakesAndRemovesItsLinks) {
    connectAll(MultiParamProxyHandler::kLowest);
    EXPECT_EQ(proxy->getController(), static_cast<IParamListener*>(handler.get()));
    EXPECT_EQ(proxy->getTag(), 42) << "the proxy keeps its tag";
    // One reference is the test's and the other the handler's, so a member stays alive while it
    // belongs to the group.
    EXPECT_EQ(test::countOf(group[0].get()), 2);
    EXPECT_FALSE(handler->addParameter(nullptr));
    // Adding a member again answers true, but the count stays at 3. A single removal is therefore
    // enough, and the second one answers false.
    EXPECT_TRUE(handler->addParameter(group[0].get()));
    EXPECT_EQ(handler->countParameters(), 3) << "a member is not added twice";

    EXPECT_TRUE(handler->removeParameter(group[0].get()));
    EXPECT_FALSE(handler->removeParameter(group[0].get()));
    EXPECT_EQ(test::countOf(group[0].get()), 1);
    // 0.0 would be the lowest value if this member still counted. Only 0.7 and 0.5 are left, so
    // the proxy shows 0.5.
    group[0]->setValue(Variant(0.0), false);
    ZorvGetSignalHandler().pump();
    EXPECT_DOUBLE_EQ(proxyValue(), 0.5) << "a removed member no longer counts";

    // An IntParam serves as the new proxy, so the proxy need not be of the same type as the
    // members.
    auto other = make(new IntParam("other"));
    handler->setProxy(other.get());
    EXPECT_EQ(proxy->getController(), nullptr) << "the previous proxy is let go";

    handler.reset();
    EXPECT_EQ(other->getController(), nullptr) << "nothing points at the destroyed handler";
    EXPECT_EQ(test::countOf(group[1].get()), 1);
    EXPECT_EQ(test::countOf(other.get()), 1);
    group[1]->setValue(Variant(0.9), false);
    // The pump has nothing to do: neither this change nor the earlier exchange of the proxy leaves
    // work behind for the destroyed handler.
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 0) << "the group is no longer observed";
}

TEST(ProxyRecord, IsMadeOnlyInCode) {
    // The class cannot be found by name and has no namespace, yet its record can still make an
    // object. A new handler starts in the lowest mode with no proxy, no members and no further
    // controller.
    EXPECT_EQ(ClassList::instance().findByName("MultiParamProxyHandler"), nullptr);
    EXPECT_EQ(MultiParamProxyHandler::typeInfo.getClassNamespace(), nullptr);
    auto made = make(MultiParamProxyHandler::typeInfo.newObject());
    ASSERT_TRUE(made);
    auto* handler = static_cast<MultiParamProxyHandler*>(made.get());
    EXPECT_EQ(handler->getMode(), MultiParamProxyHandler::kLowest);
    EXPECT_EQ(handler->getProxy(), nullptr);
    EXPECT_EQ(handler->countParameters(), 0);
    EXPECT_EQ(handler->getFurtherController(), nullptr);
}

} // namespace
} // namespace tz
