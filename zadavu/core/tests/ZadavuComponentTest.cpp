/*
 * Checks how a ZadavuComponent passes parameter traffic up to the controller of its tree, and what
 * it answers about resolvers, its class and its clone. The traffic tests build small trees, drive
 * one integer parameter and compare the whole log of a recording controller, so a missing, doubled
 * or reordered call fails the comparison. The counter-cases have no reachable controller, or a
 * root that would be calling itself. The last tests need no tree: they query a lone component for
 * its interfaces, make one by class name and clone one.
 */
#include "zadavu/core/ZadavuComponent.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IObjectResolver.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

/** The controller of a remote tree: writes each call it hears into a log. */
class RecordingController : public Implements<Object, IParamListener, IParamNotify> {
public:
    bool paramChanged(IParameter* parameter) override {
        log += "changed:" + nameOf(parameter) + ";";
        return false; // the component's answer must not depend on this
    }
    void paramEditing(IParameter* parameter, bool begin) override {
        log += std::string(begin ? "begin:" : "end:") + nameOf(parameter) + ";";
    }
    tresult notifyParameter(IParameter* parameter, const ParamNotification& notification) override {
        log += "notify" + std::to_string(notification.code) + ":" + nameOf(parameter) + ";";
        return kResultOk;
    }
    // Entries stand in call order and each ends with a semicolon, as in
    // "changed:volume;begin:volume;". A null parameter is written as "-".
    std::string log;

private:
    static std::string nameOf(IParameter* parameter) { return parameter ? parameter->getName().str() : "-"; }
};

/** The top of a remote tree, which hands out its controller as a client root does. */
class RecordingRoot : public ZadavuComponent {
public:
    RecordingRoot() : controller(makeRef<RecordingController>()) {}
    IParamListener* getZadavuController() const override { return controller.get(); }
    // Held by its concrete type so that tests can read the log; the component code sees it only as
    // an IParamListener.
    ObjectRef<RecordingController> controller;
};

/** A root that is its own controller. */
class SelfControlledRoot : public ZadavuComponent {
public:
    // The getter is const but hands out a mutable listener, hence the const_cast. The tests create
    // the root as a non-const object.
    IParamListener* getZadavuController() const override {
        return static_cast<IParamListener*>(const_cast<SelfControlledRoot*>(this));
    }
};

// Takes a freshly made child and returns it as a borrowed pointer, usable as long as the tree
// holds it. A refused child is recorded as a failure, but the test runs on.
template <class Child>
Child* adoptChild(Component& parent, Child* child) {
    EXPECT_TRUE(parent.addChild(child));
    return child;
}

IParameter* addVolume(Component& owner) { return owner.getParams().addInteger(0, 100, "volume", 10); }

// ---- traffic to the root controller --------------------------------------------------------------------

TEST(ZadavuComponentTraffic, ChangesEditsAndNotificationsReachTheRootOnce) {
    auto root = makeRef<RecordingRoot>();
    auto* strip = adoptChild(*root, new ZadavuComponent(String("strip")));
    auto* fader = adoptChild(*strip, new ZadavuComponent(String("fader")));
    IParameter* volume = addVolume(*fader);

    // The fader sits two levels below the root, so the controller has to be found through the
    // strip, which has none of its own.
    EXPECT_EQ(fader->getZadavuController(), static_cast<IParamListener*>(root->controller.get()));
    volume->setValue(Variant(42), true);
    volume->beginEdit();
    volume->endEdit();
    EXPECT_EQ(fader->notifyParameter(volume, IParamNotify::kMenuRequested), kResultOk);
    EXPECT_EQ(fader->notifyParameter(volume, IParamNotify::kValueSetByControl), kResultOk);
    // The numbers are the codes of the notifications: kMenuRequested is logged as 4 and
    // kValueSetByControl as 2.
    EXPECT_EQ(root->controller->log, "changed:volume;begin:volume;end:volume;notify4:volume;notify2:volume;");
}

// RecordingController answers false to paramChanged, so the true seen here can only be the
// component's own answer.
TEST(ZadavuComponentTraffic, ValueChangedAnswersTrueWhateverTheController) {
    auto root = makeRef<RecordingRoot>();
    auto* fader = adoptChild(*root, new ZadavuComponent(String("fader")));
    IParameter* volume = addVolume(*fader);
    EXPECT_TRUE(fader->paramChanged(volume));
    EXPECT_EQ(root->controller->log, "changed:volume;");
}

// In the second case the root does have a controller, but a plain Component stands between it and
// the fader, and that is enough to cut the path. The root's log must stay empty in both cases.
TEST(ZadavuComponentTraffic, WithoutRemoteParentNothingIsSent) {
    struct Case {
        const char* what;
        bool underPlainComponent;
    } cases[] = {{"no parent", false}, {"plain component between", true}};
    for (const Case& c : cases) {
        auto root = makeRef<RecordingRoot>();
        ObjectRef<ZadavuComponent> fader;
        if (c.underPlainComponent) {
            auto* plain = adoptChild(*root, new Component(String("plain")));
            fader.assign(adoptChild(*plain, new ZadavuComponent(String("fader"))));
        } else {
            fader = makeRef<ZadavuComponent>(String("fader"));
        }
        IParameter* volume = addVolume(*fader);
        EXPECT_EQ(fader->getZadavuController(), nullptr) << c.what;
        EXPECT_TRUE(fader->paramChanged(volume)) << c.what;
        volume->setValue(Variant(3), true);
        volume->beginEdit();
        volume->endEdit();
        EXPECT_EQ(fader->notifyParameter(volume, IParamNotify::kMenuRequested), kNotImplemented) << c.what;
        EXPECT_EQ(root->controller->log, "") << c.what;
    }
}

// If the root forwarded to its controller here, paramChanged would call itself without end. The
// kNotImplemented below shows that such a root counts as having nobody to notify.
TEST(ZadavuComponentTraffic, RootThatIsItsOwnControllerDoesNotCallItself) {
    auto root = makeRef<SelfControlledRoot>();
    IParameter* volume = addVolume(*root);
    EXPECT_TRUE(root->paramChanged(volume));
    volume->setValue(Variant(5), true);
    volume->beginEdit();
    volume->endEdit();
    EXPECT_EQ(root->notifyParameter(volume, IParamNotify::kMenuRequested), kNotImplemented);
}

// ---- faces, resolvers and copies -----------------------------------------------------------------------

TEST(ZadavuComponent, ResolversAnswerNothing) {
    auto component = makeRef<ZadavuComponent>(String("c"));
    IParameter* volume = addVolume(*component);
    // The query hands over a reference, which adoptRef takes on without adding another.
    auto resolver = adoptRef(tz::queryInterface<IParamResolver>(component->asUnknown()));
    ASSERT_NE(resolver, nullptr);
    EXPECT_EQ(resolver->resolveParameter(volume), nullptr);
    auto objects = adoptRef(tz::queryInterface<IObjectResolver>(component->asUnknown()));
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->resolveObject("Resolver"), nullptr);
    EXPECT_EQ(volume->resolve(), nullptr);

    auto notify = adoptRef(tz::queryInterface<IParamNotify>(component->asUnknown()));
    ASSERT_NE(notify, nullptr);
    // A cast that starts from a secondary interface must come back to the same object.
    EXPECT_EQ(ZadavuComponent::castFrom(notify.get()), component.get());
}

// Creation by name works only if the class is registered under exactly this text, and a clone must
// keep the derived class instead of falling back to a base.
TEST(ZadavuComponent, MadeByClassNameAndClonedAsItself) {
    auto made = adoptRef(ClassList::instance().createObject("ZadavuComponent"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isClass(ZadavuComponent::typeInfo));

    auto original = makeRef<ZadavuComponent>(String("strip"));
    addVolume(*original);
    auto copy = adoptRef(original->clone());
    EXPECT_TRUE(copy->isClass(ZadavuComponent::typeInfo));
}

} // namespace
} // namespace tz
