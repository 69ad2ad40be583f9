#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tz
