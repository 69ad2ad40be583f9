/*
 * Checks which ways of filling an ObjectRef add a count and which take over one that exists. Probe
 * reports its current count and adds up its deletions in a variable of the test, so a leaked or
 * doubled reference shows as a wrong number. Static assertions settle which conversions compile;
 * the tests then follow copying, moving, adopting and detaching, also from the object to its
 * second face.
 */
#include "platform/base/ObjectRef.h"
#include "platform/base/Counted.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <utility>

namespace tz {
namespace {

class IProbeFace : public IUnknown {
public:
    static constexpr UID iid{0x4E0B7A21, 0x19C3, 0x4F6D, 0x9B, 0x2E, 0x71, 0x05, 0xC8, 0x3A, 0xD4, 0x66};

protected:
    ~IProbeFace() = default;
};

class IOtherFace : public IUnknown {
public:
    static constexpr UID iid{0x4E0B7A22, 0x19C3, 0x4F6D, 0x9B, 0x2E, 0x71, 0x05, 0xC8, 0x3A, 0xD4, 0x66};

protected:
    ~IOtherFace() = default;
};

/** Two faces, so the second sits at another address; counts its deletions. */
class Probe final : public Counted<IProbeFace, IOtherFace> {
public:
    explicit Probe(int& deleted) : deleted(deleted) {}
    std::int32_t count() const { return referenceCount(); }

private:
    // Runs on the last release. It adds up instead of setting a flag, so a test with two probes
    // can tell one deletion from two.
    ~Probe() override { ++deleted; }
    int& deleted;
};

// A new object starts with its first count: a raw pointer that turned into a holder unnoticed would
// add a second one and leak the object. Only the spelled-out forms compile.
static_assert(!std::is_convertible_v<Probe*, ObjectRef<Probe>>, "ObjectRef<X> p = new X must not compile");
static_assert(!std::is_convertible_v<IProbeFace*, ObjectRef<IProbeFace>>);
static_assert(!std::is_assignable_v<ObjectRef<Probe>&, Probe*>, "p = new X must not compile");
static_assert(std::is_constructible_v<ObjectRef<Probe>, Probe*>, "the explicit constructor retains");
// Null carries no count that could be doubled, so it may convert implicitly.
static_assert(std::is_convertible_v<std::nullptr_t, ObjectRef<Probe>>);
static_assert(std::is_convertible_v<ObjectRef<Probe>, ObjectRef<IOtherFace>>, "a holder converts to a face");
// From a face back to the object is a downcast, which a holder must not do implicitly.
static_assert(!std::is_convertible_v<ObjectRef<IOtherFace>, ObjectRef<Probe>>);

TEST(ObjectRef, MakeRefHoldsTheFirstCount) {
    int deleted = 0;
    {
        ObjectRef<Probe> held = makeRef<Probe>(deleted);
        EXPECT_EQ(held->count(), 1);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(ObjectRef, RetainingFormsAddACount) {
    int deleted = 0;
    ObjectRef<Probe> owner = makeRef<Probe>(deleted);
    {
        ObjectRef<Probe> explicitCopy(owner.get());
        const ObjectRef<Probe> retained = retainRef(owner.get());
        ObjectRef<Probe> assigned;
        assigned.assign(owner.get());
        // One count apiece for owner, explicitCopy, retained and assigned.
        EXPECT_EQ(owner->count(), 4);
    }
    EXPECT_EQ(owner->count(), 1);
    EXPECT_EQ(deleted, 0);
    owner = nullptr;
    EXPECT_EQ(deleted, 1);
}

TEST(ObjectRef, MovingToAFaceKeepsTheCount) {
    int deleted = 0;
    ObjectRef<Probe> made = makeRef<Probe>(deleted);
    // A bare pointer adds no count; it is good only while a holder keeps the object alive.
    Probe* raw = made.get();
    ObjectRef<IOtherFace> face = std::move(made);
    EXPECT_FALSE(made);
    EXPECT_EQ(face.get(), static_cast<IOtherFace*>(raw));
    EXPECT_EQ(raw->count(), 1);
    // One count is held by face and the second by copy; the temporary leaves none behind.
    ObjectRef<IOtherFace> copy = ObjectRef<Probe>(raw);
    EXPECT_EQ(raw->count(), 2);
    copy = nullptr;
    // The last count of the first probe is in face, so taking the new probe deletes it: 1 deletion
    // now, 2 after the reset.
    face = makeRef<Probe>(deleted);
    EXPECT_EQ(deleted, 1);
    face.reset();
    EXPECT_EQ(deleted, 2);
}

TEST(ObjectRef, AdoptRefTakesOverTheCallersReference) {
    int deleted = 0;
    auto* probe = new Probe(deleted);
    {
        ObjectRef<Probe> held = adoptRef(probe);
        EXPECT_EQ(held.get(), probe);
        EXPECT_EQ(probe->count(), 1);
        ObjectRef<Probe> copy = held;
        EXPECT_EQ(probe->count(), 2);
    }
    // Had adoptRef retained, one count would remain after both holders are gone and the probe
    // would leak.
    EXPECT_EQ(deleted, 1);
}

TEST(ObjectRef, AdoptRefHoldsTheNamedFace) {
    int deleted = 0;
    auto* probe = new Probe(deleted);
    {
        ObjectRef<IOtherFace> other = adoptRef<IOtherFace>(probe);
        EXPECT_EQ(other.get(), static_cast<IOtherFace*>(probe));
        EXPECT_EQ(probe->count(), 1);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(ObjectRef, AdoptRefOfNullHoldsNothing) {
    ObjectRef<Probe> none = adoptRef<Probe>(nullptr);
    EXPECT_FALSE(none);
}

TEST(ObjectRef, AdoptReplacesTheHeldReference) {
    int deleted = 0;
    ObjectRef<Probe> held = makeRef<Probe>(deleted);
    auto* second = new Probe(deleted);
    // The holder had the only reference to the first probe, so that probe is deleted here, while
    // the second keeps the count it was made with.
    held.adopt(second);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(second->count(), 1);
    held.reset();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(held);
}

TEST(ObjectRef, DetachHandsTheReferenceOver) {
    int deleted = 0;
    ObjectRef<Probe> held = makeRef<Probe>(deleted);
    Probe* raw = held.detach();
    EXPECT_FALSE(held);
    EXPECT_EQ(raw->count(), 1);
    // The holder gave up its reference without releasing it, so the test has to release it by
    // hand.
    EXPECT_EQ(raw->release(), 0);
    EXPECT_EQ(deleted, 1);
}

TEST(ObjectRef, MovingLeavesTheSourceEmpty) {
    int deleted = 0;
    ObjectRef<Probe> source = makeRef<Probe>(deleted);
    Probe* raw = source.get();
    ObjectRef<Probe> target = std::move(source);
    EXPECT_FALSE(source);
    EXPECT_EQ(target.get(), raw);
    EXPECT_EQ(raw->count(), 1);
    target.reset();
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace tz
