/*
 * Checks that a WeakRef never keeps its target alive and reads null once the target is gone,
 * whether it went by its last release or by leaving its scope. Further cases cover lock, which
 * gives a counted reference, and holders that are copied, moved, reassigned or destroyed before
 * their target.
 */
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace tz {
namespace {

/** Runs a check from its destructor: what a weak holder reads while its target is being destroyed. */
class Target : public Object {
public:
    std::function<void()> onDestroy;
    ~Target() override {
        if (onDestroy) onDestroy();
    }
};

TEST(WeakRef, ReadsNullOnceTheTargetIsGone) {
    auto target = makeRef<Target>();
    WeakRef<Target> weak(target.get());
    WeakRef<Target> copy = weak;
    EXPECT_EQ(weak.get(), target.get());
    bool nullInDestructor = false;
    // This runs in the body of ~Target, before the destructor of Object, so the holders must have
    // been cleared before destruction began.
    target->onDestroy = [&] { nullInDestructor = !weak && !copy.get(); };
    target.reset();
    EXPECT_TRUE(nullInDestructor);
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_FALSE(weak.lock());
}

TEST(WeakRef, AFaceOfAnObjectReadsNullOnceTheObjectIsGone) {
    auto target = makeRef<Target>();
    IScriptable* face = target.get();
    WeakRef<IScriptable> weak(face);
    EXPECT_EQ(weak.get(), face);
    // A holder typed by an interface gives back that same interface pointer, also through lock.
    EXPECT_EQ(weak.lock().get(), face);
    target.reset();
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakRef, LockHoldsTheTargetWhileItLives) {
    auto target = makeRef<Target>();
    WeakRef<Target> weak(target.get());
    ObjectRef<Target> locked = weak.lock();
    ASSERT_EQ(locked.get(), target.get());
    Target* raw = target.get();
    target.reset();
    EXPECT_EQ(weak.get(), raw); // the locked reference keeps it
    locked.reset();
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakRef, ATargetDestroyedWithoutReleaseIsForgotten) {
    WeakRef<Target> weak;
    {
        // No release brings this object's count to zero; its destructor alone has to clear the
        // holder.
        Target onStack;
        weak = &onStack;
        EXPECT_EQ(weak.get(), &onStack);
    }
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakRef, HoldersThatGoFirstLeaveTheTargetAlone) {
    auto target = makeRef<Target>();
    auto other = makeRef<Target>();
    {
        WeakRef<Target> weak(target.get());
        WeakRef<Target> moved = std::move(weak);
        EXPECT_EQ(weak.get(), nullptr);
        moved = other.get(); // the first target's record goes with its last holder
        EXPECT_EQ(moved.get(), other.get());
    }
    // Its holders are gone by now, so the destruction must not write to them.
    target.reset();
    WeakRef<Target> again(other.get());
    other.reset();
    EXPECT_EQ(again.get(), nullptr);
}

} // namespace
} // namespace tz
