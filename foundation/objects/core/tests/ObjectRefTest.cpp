/*
 * Checks who owns what in the small scope-bound helpers: reference holders, a pair of them, a
 * value restorer, a lock guard and a memory buffer. Ownership is observed through reference
 * counts, the result of release() and a log written by destructors.
 */
#include "platform/base/ObjectRef.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/OwnedBuffer.h"
#include "foundation/objects/core/ScopeGuards.h"
#include "foundation/testing/ObjectTesting.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace tz {
namespace {

using test::countOf;

TEST(ObjectRef, AssignRetainsFirst) {
    Object* object = new Object;
    {
        ObjectRef<Object> ref(object);
        EXPECT_EQ(countOf(object), 2);
        object->release();  // the holder now has the only reference
        // The count is 1 here, so releasing before retaining would destroy the object in the
        // middle of the assignment.
        ref.assign(object); // assigning the held object again keeps it alive
        EXPECT_EQ(countOf(object), 1);
        ObjectRef<Object> copy = ref;
        EXPECT_EQ(countOf(object), 2);
        ObjectRef<Object> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(countOf(object), 2);
    }
}

TEST(ObjectRef, ResetAndDetach) {
    ObjectRef<Object> empty;
    empty.reset();
    EXPECT_FALSE(empty);

    ObjectRef<Object> ref;
    ref = makeRef<Object>();
    // Detaching hands over the reference without releasing it, so the caller must release it, and
    // doing so reaches 0.
    Object* raw = ref.detach();
    EXPECT_FALSE(ref);
    EXPECT_EQ(raw->release(), 0);
}

TEST(ObjectRefPair, ReleasesSecondFirst) {
    // Each destructor appends its letter, so the log shows the order in which the pair lets go.
    struct Tracked : Object {
        explicit Tracked(std::string& log, char name) : log(log), name(name) {}
        ~Tracked() override { log += name; }
        std::string& log;
        char name;
    };
    std::string log;
    {
        ObjectRefPair<Object, Object> pair;
        pair.first = makeRef<Tracked>(log, 'a');
        pair.second = makeRef<Tracked>(log, 'b');
    }
    EXPECT_EQ(log, "ba");
}

TEST(ScopedValue, RestoresAlsoOnException) {
    int current = 1;
    try {
        // Unwinding destroys the guard before the handler runs, which puts the 1 back.
        ScopedValue<int> guard(current, 2);
        EXPECT_EQ(current, 2);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current, 1);
}

TEST(ScopedLock, UnlocksAtScopeEnd) {
    std::mutex mutex;
    {
        ScopedLock<std::mutex> guard(mutex);
        EXPECT_FALSE(mutex.try_lock());
    }
    EXPECT_TRUE(mutex.try_lock());
    // A successful try_lock takes the mutex, and it must not be destroyed while locked.
    mutex.unlock();
}

TEST(OwnedBuffer, FreesOnlyOwnedBlocks) {
    freeMemory(nullptr);
    auto* owned = new OwnedBuffer(core_malloc(16), 16, true);
    EXPECT_EQ(owned->release(), 0); // LeakSanitizer would report the block otherwise
    char local[4];
    // This block is a local array, so releasing the buffer must destroy only the wrapper and not
    // free the memory.
    auto* borrowed = new OwnedBuffer(local, sizeof(local), false);
    EXPECT_EQ(borrowed->release(), 0);
    IntPointerPair pair;
    EXPECT_EQ(pair.value, 0);
    EXPECT_EQ(pair.pointer, nullptr);
}

} // namespace
} // namespace tz
