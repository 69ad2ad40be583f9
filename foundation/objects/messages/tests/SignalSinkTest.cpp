/*
 * Exercises sinks that carry the messages of one subject to a method of a component, with a filter
 * on the message identifier. SignalSinkList::add makes a sink, registers it with the subject and
 * returns a pointer that the list goes on owning. A message passes from the subject's signal
 * through the sink's filter to the method, which appends to the component's log, so the log shows
 * which method ran, how often and in what order. Sinks leave their subjects through clear,
 * removeAll, the list's destructor or the subject's "destroyed" message.
 */
#include "foundation/objects/messages/SignalSink.h"

#include "foundation/objects/core/tests/TestMessage.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** A component with two handlers that record what reaches them. */
struct Component {
    void onAny(IMessage& message) { log += std::string("any:") + message.getID().str() + ";"; }
    void onChanged(IMessage& message) { log += std::string("changed:") + message.getID().str() + ";"; }
    // Destroys the very sink that is calling this method. The component itself survives, so its
    // log stays usable afterwards.
    void dropAll(IMessage&) {
        log += "drop;";
        sinks.clear();
    }
    std::string log;
    // Declared after log and so destroyed before it: no sink outlives the string its handlers
    // write to.
    SignalSinkList sinks;
};

class SignalSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        subject = makeRef<test::WatchedObject>();
        other = makeRef<test::WatchedObject>();
    }
    void TearDown() override { ZorvResetSignalHandler(); }
    static void send(Object* from, const char* id) {
        Message message(id);
        from->signal(message);
    }
    ObjectRef<test::WatchedObject> subject;
    ObjectRef<test::WatchedObject> other;
    // Declared after the subjects, so its sinks are destroyed first.
    Component component;
};

TEST_F(SignalSinkTest, FilterDecidesWhatReachesTheMethod) {
    // A filter must match the whole identifier, including case: "changed" lets neither
    // "propertyChanged" nor "Changed" nor "changedX" through. An empty or null filter lets every
    // message pass.
    const struct {
        const char* filter;
        std::vector<const char*> sent;
        const char* expected;
    } cases[] = {
        {"changed", {"changed", "propertyChanged", "changed"}, "any:changed;any:changed;"},
        {"", {"changed", "propertyChanged"}, "any:changed;any:propertyChanged;"},
        {nullptr, {"ping"}, "any:ping;"},
        {"changed", {"Changed", "changedX"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter ? c.filter : "(null)");
        component.log.clear();
        SignalSink* sink = component.sinks.add(subject.get(), c.filter, &component, &Component::onAny);
        ASSERT_NE(sink, nullptr);
        EXPECT_TRUE(sink->isRegistered());
        for (const char* id : c.sent)
            send(subject.get(), id);
        EXPECT_EQ(component.log, c.expected);
        // Without this the sink would stay registered and add its own entries to the log of the
        // next case.
        component.sinks.clear();
    }
}

TEST_F(SignalSinkTest, DestroyedEndsTheObservation) {
    SignalSink* all = component.sinks.add(subject.get(), "", &component, &Component::onAny);
    SignalSink* filtered = component.sinks.add(subject.get(), "changed", &component, &Component::onChanged);
    send(subject.get(), MessageID::kDestroyed);
    // Only the sink without filter hears "destroyed"; both leave the subject.
    EXPECT_EQ(component.log, "any:destroyed;");
    // The pointers are still valid, because "destroyed" only unregisters the sinks and leaves them
    // in the list.
    for (SignalSink* sink : {all, filtered}) {
        EXPECT_FALSE(sink->isRegistered());
        EXPECT_EQ(sink->getSubject(), nullptr);
    }
    send(subject.get(), "changed");
    EXPECT_EQ(component.log, "any:destroyed;");
    subject.reset(); // the sinks no longer point at it
}

TEST_F(SignalSinkTest, RemoveAllBySubject) {
    component.sinks.add(subject.get(), "", &component, &Component::onAny);
    component.sinks.add(other.get(), "", &component, &Component::onChanged);
    component.sinks.add(subject.get(), "changed", &component, &Component::onChanged);

    // Null matches no sink; it does not mean all of them. Both sinks on the subject still answer
    // below, in the order they were added.
    component.sinks.removeAll(nullptr);
    send(subject.get(), "changed");
    EXPECT_EQ(component.log, "any:changed;changed:changed;");

    component.log.clear();
    // Two of the three sinks belong to this subject and go. The one on other must remain as the
    // only entry, first in the list and with no next.
    component.sinks.removeAll(subject.get());
    send(subject.get(), "changed");
    send(other.get(), "ping");
    EXPECT_EQ(component.log, "changed:ping;");
    ASSERT_NE(component.sinks.getFirst(), nullptr);
    EXPECT_EQ(component.sinks.getFirst()->getSubject(), static_cast<ISubject*>(other.get()));
    EXPECT_EQ(component.sinks.getFirst()->getNext(), nullptr);

    component.sinks.clear();
    EXPECT_TRUE(component.sinks.isEmpty());
    send(other.get(), "ping");
    EXPECT_EQ(component.log, "changed:ping;");
    // Without a subject there is nothing to observe, so no sink is made.
    EXPECT_EQ(component.sinks.add(nullptr, "", &component, &Component::onAny), nullptr);
}

TEST_F(SignalSinkTest, DestroyingTheListLeavesEverySubject) {
    {
        Component scoped;
        scoped.sinks.add(subject.get(), "", &scoped, &Component::onAny);
        scoped.sinks.add(other.get(), "", &scoped, &Component::onAny);
        EXPECT_EQ(subject->observers.size(), 1u);
        EXPECT_EQ(other->observers.size(), 1u);
    }
    EXPECT_TRUE(subject->observers.empty()) << "the destroyed sinks left their subjects";
    EXPECT_TRUE(other->observers.empty());
    // AddressSanitizer would also report a delivery to a destroyed sink.
    send(subject.get(), "changed");
    send(other.get(), "changed");
}

// The first sink's method destroys both sinks while the subject is still going through its
// observers. The log must be "drop;" alone: the second sink may not be called any more, and the
// first may not touch its own members once the method returns.
TEST_F(SignalSinkTest, MethodMayDestroyEverySinkDuringDelivery) {
    component.sinks.add(subject.get(), "", &component, &Component::dropAll);
    component.sinks.add(subject.get(), "", &component, &Component::onAny);
    send(subject.get(), "changed");
    EXPECT_EQ(component.log, "drop;");
    EXPECT_TRUE(component.sinks.isEmpty());
}

TEST_F(SignalSinkTest, AnswersOnlyTheObserverFace) {
    SignalSink* sink = component.sinks.add(subject.get(), "", &component, &Component::onAny);
    void* out = nullptr;
    EXPECT_EQ(sink->queryInterface(IObserver::iid, &out), kResultOk);
    EXPECT_EQ(out, static_cast<IObserver*>(sink));
    EXPECT_EQ(sink->queryInterface(IUnknown::iid, &out), kResultOk);
    EXPECT_EQ(sink->queryInterface(ISubject::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    // The list decides how long a sink lives, so retain and release keep no count and both answer
    // 1.
    EXPECT_EQ(sink->retain(), 1);
    EXPECT_EQ(sink->release(), 1);
}

} // namespace
} // namespace tz
