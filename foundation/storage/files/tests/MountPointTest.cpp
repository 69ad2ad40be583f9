/*
 * Checks how mount points compare, clone and hold their target, and how the two handler base
 * classes answer type tests. Two small handler classes, one below each base, serve as probes for
 * the type records. Targets are followed through their reference counts, so the order in which
 * objects are made, cloned and released within a test matters to the numbers it expects.
 */
#include "foundation/storage/files/MountPoint.h"
#include "foundation/testing/ObjectTesting.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

using test::countOf;
using test::make;

// Handlers as subsystems that own a protocol would write them.
class PackageHandler : public MountProtocolHandler {
    DECLARE_CLASS(PackageHandler, MountProtocolHandler)
};
class WebHandler : public ProtocolHandler {
    DECLARE_CLASS(WebHandler, ProtocolHandler)
};
DEFINE_CLASS(PackageHandler, MountProtocolHandler, "PackageHandler");
DEFINE_CLASS(WebHandler, ProtocolHandler, "WebHandler");

TEST(MountPoint, EqualWhenTheNamesAreTheSameTextWhateverTheTargets) {
    // Declared outside the loop so that it outlives each b that is pointed at it.
    MountPoint target;
    const struct {
        const char* first;
        const char* second;
        bool equal;
    } cases[] = {
        {"Presets", "Presets", true},
        {"Presets", "presets", false},
        {"", "", true},
        {"Presets", "Presets ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.first << "\" and \"" << c.second << '"');
        MountPoint a{String(c.first)};
        MountPoint b{String(c.second)};
        // Only b gets a target. If equals() looked at targets as well as names, the rows that
        // expect true would fail.
        b.setTarget(target.asUnknown());
        EXPECT_EQ(a.equals(b), c.equal);
        // Asked both ways round, because equality has to be symmetric even though just one side
        // has a target.
        EXPECT_EQ(b.equals(a), c.equal);
    }
}

TEST(MountPoint, IsNotEqualToObjectsOfOtherClasses) {
    MountPoint presets{String("Presets")};
    WebHandler handler;
    EXPECT_FALSE(presets.equals(handler));
}

TEST(MountPoint, MadeByNameIsEmptyAndClonesShareTheTarget) {
    auto made = make(ClassList::instance().createObject("MountPoint"));
    ASSERT_NE(made, nullptr);
    auto* mountPoint = static_cast<MountPoint*>(made.get());
    ASSERT_TRUE(mountPoint->canCast<MountPoint>());
    EXPECT_TRUE(mountPoint->getName().isEmpty());
    EXPECT_EQ(mountPoint->getTarget(), nullptr);
    EXPECT_STREQ(MountPoint::typeInfo.getClassNamespace(), "Zorv");
    {
        // Cloned while no target is set, so the copy has to cope with a null target and pass it on
        // as null.
        auto copy = make(static_cast<MountPoint*>(mountPoint->clone()));
        EXPECT_EQ(copy->getTarget(), nullptr);
    }

    auto target = make(new MountPoint(String("disk")));
    mountPoint->setName(String("Sounds"));
    mountPoint->setTarget(target->asUnknown());
    // One reference belongs to the local target, the second to mountPoint.
    EXPECT_EQ(countOf(*target), 2);
    {
        auto copy = make(static_cast<MountPoint*>(mountPoint->clone()));
        EXPECT_TRUE(copy->isClass(MountPoint::typeInfo));
        EXPECT_TRUE(copy->getName() == "Sounds");
        EXPECT_EQ(copy->getTarget(), target->asUnknown());
        // The clone adds a third reference of its own, which goes again when copy leaves this
        // block.
        EXPECT_EQ(countOf(*target), 3);
    }
    EXPECT_EQ(countOf(*target), 2);
    made.reset();
    // Destroying the mount point gives back its reference, so just the local one remains.
    EXPECT_EQ(countOf(*target), 1);
}

TEST(ProtocolHandler, RecordsAnswerTypeTestsOfHandlersElsewhere) {
    PackageHandler package;
    WebHandler web;
    EXPECT_TRUE(package.canCast(ProtocolHandler::typeInfo));
    EXPECT_TRUE(package.canCast(MountProtocolHandler::typeInfo));
    EXPECT_TRUE(web.canCast(ProtocolHandler::typeInfo));
    // WebHandler derives from ProtocolHandler directly, so the more special base must not claim
    // it.
    EXPECT_FALSE(web.canCast(MountProtocolHandler::typeInfo));
    EXPECT_FALSE(web.canCast(MountPoint::typeInfo));
    // Both bases have a type record but no way to make an object from it, and the class list does
    // not find them by name.
    EXPECT_EQ(ProtocolHandler::typeInfo.newObject(), nullptr);
    EXPECT_EQ(MountProtocolHandler::typeInfo.newObject(), nullptr);
    EXPECT_EQ(ClassList::instance().findByName("ProtocolHandler"), nullptr);
    EXPECT_EQ(ClassList::instance().findByName("MountProtocolHandler"), nullptr);
    EXPECT_EQ(ProtocolHandler::typeInfo.getClassNamespace(), nullptr);
}

} // namespace
} // namespace tz
