/*
 * Tests how ZadavuRootComponent looks up and writes properties, signals changes, clones itself and
 * asks for views. Each test builds its own root, with a ComponentModel or with a null model where
 * none is needed, so no state passes between tests. A small listener and a parameter helper
 * support the signalling and clone cases.
 */
#include "zadavu/views/ZadavuRootComponent.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "zadavu/model/ComponentModel.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

IParameter* addVolume(Component& owner) { return owner.getParams().addInteger(0, 100, "volume", 10); }

/** Counts the "changed" messages it hears. */
class ChangeListener : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        // Other message IDs are ignored, so extra notifications of a different kind don't disturb
        // the count.
        if (std::string(message.getID().str()) == "changed") changes++;
    }
    int changes = 0;
};

TEST(ZadavuRootComponent, NotMadeByName) {
    EXPECT_EQ(ClassList::instance().createObject("ZadavuRootComponent"), nullptr);
}

TEST(ZadavuRootComponent, UnknownPropertiesComeFromTheData) {
    auto model = makeRef<ComponentModel>();
    auto root = makeRef<ZadavuRootComponent>(String("panner"), model);
    EXPECT_EQ(root->getModel(), model.get());
    Attributes::setInt64Value(root->getData(), "mode", 3);

    Variant value;
    ASSERT_TRUE(root->getProperty(value, "mode"));
    EXPECT_EQ(value.asInt(), 3);
    EXPECT_FALSE(root->getProperty(value, "missing"));
    // Unlike "mode", "classUID" is never written to the data here; the lookup has to derive it
    // from the instance's class UID.
    root->setInstanceClassUid(
        UID{0x725CFBBB, 0x1E41, 0x48C9, 0x85, 0xF3, 0x86, 0x9A, 0xFB, 0x98, 0xEF, 0x8B});
    ASSERT_TRUE(root->getProperty(value, "classUID")) << "the family's properties come first";
    EXPECT_EQ(value.asString().toUTF8(), "{725CFBBB-1E41-48C9-85F3-869AFB98EF8B}");
}

TEST(ZadavuRootComponent, EveryWriteSignalsChanged) {
    auto root = makeRef<ZadavuRootComponent>(String("panner"), nullptr);
    auto listener = makeRef<ChangeListener>();
    root->addObserver(listener.get());
    EXPECT_TRUE(root->setProperty("mode", Variant(2)));
    // Repeats the same value on purpose: a setter that skipped equal writes would leave the count
    // at 1, not 2.
    EXPECT_TRUE(root->setProperty("mode", Variant(2)));
    EXPECT_EQ(listener->changes, 2) << "also when the value stayed";
    Variant value;
    ASSERT_TRUE(root->getProperty(value, "mode"));
    EXPECT_EQ(value.asInt(), 2);
    // Locals are destroyed in reverse order, so the listener's reference goes before the root's;
    // detach while both still exist.
    root->removeObserver(listener.get());
}

TEST(ZadavuRootComponent, CloneIsAPlainRemoteComponent) {
    auto root = makeRef<ZadavuRootComponent>(String("panner"), nullptr);
    addVolume(*root);
    auto copy = adoptRef(static_cast<ZadavuComponent*>(root->clone()));
    // isClass checks the exact type, while the failed canCast below shows that the copy has lost
    // the root type, hence the static_cast to ZadavuComponent only.
    EXPECT_TRUE(copy->isClass(ZadavuComponent::typeInfo));
    EXPECT_FALSE(copy->canCast(ZadavuRootComponent::typeInfo));
    EXPECT_EQ(copy->getName().toUTF8(), "panner");
    EXPECT_NE(copy->findParameter("volume"), nullptr);
}

TEST(ZadavuRootComponent, ThemeNamedAfterTheModelMakesTheViews) {
    auto model = makeRef<ComponentModel>();
    // The model's name selects the theme, and with none registered under it makeView must return
    // null.
    model->setName("no such theme");
    auto root = makeRef<ZadavuRootComponent>(String("panner"), model);
    EXPECT_EQ(root->makeView("Panner", Variant(), Rect()), nullptr);
}

} // namespace
} // namespace tz
