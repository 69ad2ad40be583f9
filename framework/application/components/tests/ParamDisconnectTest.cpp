#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::CountingListener;

// A parameter kept by another holder (a view, a script, a clone) must not report to a controller whose
// container is gone: the container disconnects what it connected itself before releasing it.

TEST(ParamDisconnect, AParameterKeptAfterItsComponentIsGoneReportsToNobody) {
    auto component = test::make(new Component(String("strip")));
    ObjectRef<IParameter> kept(component->getParams().addFloat(0, 1, "volume", 10));
    ASSERT_EQ(kept->getController(), static_cast<IParamListener*>(component.get()));
    component.reset();
    EXPECT_EQ(kept->getController(), nullptr);
    EXPECT_EQ(kept->getTag(), 10);
    // With the controller still set, these would call into the freed component.
    kept->beginEdit();
    kept->setNormalized(0.5f, true);
    kept->endEdit();
    EXPECT_FALSE(kept->performUpdate());
}

TEST(ParamDisconnect, OnlyParametersStillConnectedToTheGivenControllerAreDisconnected) {
    auto first = test::make(new CountingListener);
    auto second = test::make(new CountingListener);
    auto elsewhere = test::make(new CountingListener);
    auto owner = std::make_unique<ParamContainer>(first.get());
    ObjectRef<IParameter> moved(owner->addParam("moved", 1));
    ObjectRef<IParameter> stays(owner->addParam("stays", 2));
    ObjectRef<IParameter> shared = makeRef<Parameter>(MutableCString("shared"));
    shared->connect(elsewhere.get(), 3);
    ASSERT_NE(owner->addShared(shared.get()), nullptr);

    // Another container connects "moved" to its own controller.
    ParamContainer other(second.get());
    moved->retain();
    ASSERT_NE(other.add(moved.get(), 5), nullptr);

    owner.reset();
    EXPECT_EQ(stays->getController(), nullptr);
    EXPECT_EQ(moved->getController(), second.get());
    EXPECT_EQ(moved->getTag(), 5);
    EXPECT_EQ(shared->getController(), elsewhere.get());
    moved->setValue(Variant(1), true);
    EXPECT_EQ(second->changes, 1);
    EXPECT_EQ(first->changes, 0);
}

// A container whose controller changes keeps, for each parameter, the controller it gave that one: the
// going container disconnects it only while it still reports there.
TEST(ParamDisconnect, ParametersConnectedBeforeTheControllerChangedKeepTheControllerTheyWereGiven) {
    auto first = test::make(new CountingListener);
    auto second = test::make(new CountingListener);
    auto owner = std::make_unique<ParamContainer>(first.get());
    ObjectRef<IParameter> early(owner->addParam("early", 1));
    ObjectRef<IParameter> leftEarly(owner->addParam("leftEarly", 2));
    ObjectRef<IParameter> removed(owner->addParam("removed", 3));
    owner->setController(second.get());
    ObjectRef<IParameter> late(owner->addParam("late", 4));
    ASSERT_EQ(early->getController(), first.get());
    ASSERT_EQ(late->getController(), second.get());

    // "leftEarly" now reports to the new controller, which the container never gave it.
    leftEarly->connect(second.get(), 2);
    // Taken out without a disconnect, then held again as a shared one: the container gave it nothing.
    ASSERT_TRUE(owner->remove(removed.get()));
    removed->release(); // the reference the container no longer holds
    ASSERT_NE(owner->addShared(removed.get()), nullptr);

    owner.reset();
    EXPECT_EQ(early->getController(), nullptr);
    EXPECT_EQ(late->getController(), nullptr);
    EXPECT_EQ(leftEarly->getController(), second.get());
    EXPECT_EQ(removed->getController(), first.get());
}

TEST(ParamDisconnect, AParameterLeftOnlyInTheContainerGoesWithIt) {
    auto listener = test::make(new CountingListener);
    {
        ParamContainer container(listener.get());
        container.addFloat(0, 1, "a", 1);
        container.addInteger(0, 1, "b", 2);
    }
    EXPECT_EQ(listener->changes, 0); // nothing was told on the way out, and nothing leaked
}

TEST(ParamDisconnect, AClonesParametersReportToTheOriginalUntilItIsGone) {
    auto original = test::make(new Component(String("strip")));
    IParameter* volume = original->getParams().addFloat(0, 1, "volume", 1);
    auto clone = test::make(static_cast<Component*>(original->clone()));
    ASSERT_EQ(clone->findParameter("volume"), volume);
    EXPECT_EQ(clone->getParams().getController(), static_cast<IParamListener*>(clone.get()));

    // The clone connected none, so it disconnects none when it goes first.
    auto secondClone = test::make(static_cast<Component*>(original->clone()));
    secondClone.reset();
    EXPECT_EQ(volume->getController(), static_cast<IParamListener*>(original.get()));

    // Gone first, the original disconnects the parameter that the clone still holds.
    original.reset();
    EXPECT_EQ(volume->getController(), nullptr);
    volume->setValue(Variant(0.5), true);
    EXPECT_DOUBLE_EQ(clone->findParameter("volume")->getValue().asDouble(), 0.5);
}

// ---- removal while the container notifies ---------------------------------------------------------------
// A listener may take a parameter out of the container while the container is telling it of another one,
// and let it go there and then: the container must neither touch it again (ASan sees a use after the
// release) nor lose its place in the list (every other parameter is still told, once).

/** Told of a change of the trigger, takes the victim out of the container and releases the reference that
    remove handed over: without another holder the victim is destroyed at once. */
class RemovingListener : public Implements<Object, IParamListener> {
public:
    bool paramChanged(IParameter* parameter) override {
        told.emplace_back(parameter->getName().str());
        if (parameter == trigger && container->remove(victim)) victim->release();
        return true;
    }
    void paramEditing(IParameter*, bool) override {}

    ParamContainer* container = nullptr;
    IParameter* trigger = nullptr;
    IParameter* victim = nullptr;
    std::vector<std::string> told;
};

struct RemovalCase {
    const char* name;
    int trigger; // index among a, b, c, d
    int victim;
    std::vector<std::string> told;
};

class RemovalDuringLoad : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalDuringLoad, TheRemovedParameterIsNotTouchedAndNoOtherIsSkipped) {
    const RemovalCase& c = GetParam();
    auto listener = test::make(new RemovingListener);
    ParamContainer container(listener.get());
    const char* names[] = {"a", "b", "c", "d"};
    IParameter* made[4] = {};
    for (int i = 0; i < 4; i++) {
        made[i] = container.addInteger(0, 10, names[i], i + 1);
        made[i]->setFlag(IParameter::kStorable, true);
    }
    listener->container = &container;
    listener->trigger = made[c.trigger];
    listener->victim = made[c.victim];

    auto values = test::make(new Attributes);
    for (int i = 0; i < 4; i++)
        values->setAttribute(names[i], Variant(i + 5));
    container.loadParams(*values, true);

    EXPECT_EQ(listener->told, c.told);
    ASSERT_EQ(container.parameterCount(), 3);
    EXPECT_EQ(container.findParameter(names[c.victim]), nullptr);
    for (int i = 0; i < 4; i++)
        if (i != c.victim) {
            EXPECT_EQ(container.findParameter(names[i])->getValue().asInt(), i + 5) << names[i];
        }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemovalDuringLoad,
    ::testing::Values(RemovalCase{"the told parameter itself", 1, 1, {"a", "b", "c", "d"}},
                      RemovalCase{"the next one", 1, 2, {"a", "b", "d"}},
                      RemovalCase{"one already told", 1, 0, {"a", "b", "c", "d"}},
                      RemovalCase{"the last one", 0, 3, {"a", "b", "c"}}),
    test::CaseName());

/** Told that its subject went, takes another parameter out of the container (and releases what remove
    hands over). */
class RemovingObserver : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() != MutableCString(MessageID::kDestroyed)) return;
        removed = container->remove(victim);
        if (removed) victim->release();
    }

    ParamContainer* container = nullptr;
    IParameter* victim = nullptr;
    bool removed = false;
};

TEST(RemovalDuringTeardown, AParameterRemovedWhileTheContainerGoesIsLetGoOnce) {
    auto listener = test::make(new CountingListener);
    auto observer = test::make(new RemovingObserver);
    ObjectRef<IParameter> kept;
    {
        ParamContainer container(listener.get());
        IParameter* first = container.addFloat(0, 1, "first", 1);
        kept = ObjectRef<IParameter>(container.addFloat(0, 1, "kept", 2));
        addObserver(first, observer.get());
        observer->container = &container;
        observer->victim = kept.get();
    } // "first" goes with the container and tells the observer, which asks for "kept"
    // The list was already empty: nothing was handed over, and the container let "kept" go exactly once.
    EXPECT_FALSE(observer->removed);
    EXPECT_EQ(kept->getController(), nullptr);
    kept->setValue(Variant(0.5), true);
    EXPECT_DOUBLE_EQ(kept->getValue().asDouble(), 0.5);
    EXPECT_EQ(listener->changes, 0);
}

// ---- who else holds a parameter when its container goes -------------------------------------------------
// The container releases each parameter first: one nobody else holds goes without being disconnected, and
// one that another holder keeps is disconnected after the release. Neither may be touched once gone (ASan),
// and a survivor must report to nobody.

/** Holds a parameter and lets it go when its subject goes. */
class HoldingObserver : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == MutableCString(MessageID::kDestroyed)) held = nullptr;
    }
    ObjectRef<IParameter> held;
};

/** The three parameters of a container, the second of which others may hold too. */
struct Teardown {
    ParamContainer* container;
    IParameter* params[3];
    std::vector<ObjectRef<Object>> keepers;
    ObjectRef<IParameter> outside;

    /** Holds the second until the parameter at index goes. */
    void heldUntilGone(int index) {
        auto holder = makeRef<HoldingObserver>();
        holder->held = ObjectRef<IParameter>(params[1]);
        addObserver(params[index], holder.get());
        keepers.push_back(holder);
    }
};

struct TeardownCase {
    const char* name;
    std::function<void(Teardown&)> hold;
    bool livesOn; // the second, after the container went
};

class ParamTeardown : public ::testing::TestWithParam<TeardownCase> {};

TEST_P(ParamTeardown, AParameterHeldElsewhereIsDisconnectedAndOneHeldByNobodyGoes) {
    const TeardownCase& c = GetParam();
    auto listener = test::make(new CountingListener);
    auto watch = makeRef<test::RecordingObserver>();
    Teardown scene{};
    {
        ParamContainer container(listener.get());
        scene.container = &container;
        scene.params[0] = container.addFloat(0, 1, "first", 1);
        scene.params[1] = container.addFloat(0, 1, "second", 2);
        scene.params[2] = container.addInteger(0, 5, "third", 3);
        addObserver(scene.params[1], watch.get());
        c.hold(scene);
    }
    const bool gone = std::find(watch->messages.begin(), watch->messages.end(),
                                std::string(MessageID::kDestroyed)) != watch->messages.end();
    EXPECT_EQ(!gone, c.livesOn);
    if (scene.outside) {
        EXPECT_EQ(scene.outside->getController(), nullptr);
        EXPECT_EQ(scene.outside->getTag(), 2);
        scene.outside->setValue(Variant(0.5), true);
        removeObserver(scene.outside.get(), watch.get());
    }
    EXPECT_EQ(listener->changes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParamTeardown,
    ::testing::Values(
        TeardownCase{"nobody else", [](Teardown&) {}, false},
        TeardownCase{"a holder outside", [](Teardown& s) { s.outside = ObjectRef<IParameter>(s.params[1]); },
                     true},
        TeardownCase{"the container twice",
                     [](Teardown& s) { ASSERT_NE(s.container->addShared(s.params[1]), nullptr); }, false},
        TeardownCase{"the container twice and a holder outside",
                     [](Teardown& s) {
                         ASSERT_NE(s.container->addShared(s.params[1]), nullptr);
                         s.outside = ObjectRef<IParameter>(s.params[1]);
                     },
                     true},
        TeardownCase{"a holder that lets go as an earlier one goes", [](Teardown& s) { s.heldUntilGone(0); },
                     false},
        TeardownCase{"a holder that lets go as a later one goes", [](Teardown& s) { s.heldUntilGone(2); },
                     false}),
    test::CaseName());

} // namespace
} // namespace tz
