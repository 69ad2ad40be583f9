/*
 * Checks messages from construction to delivery: arguments and their ownership, the properties and
 * methods scripts reach, reuse by a sender, and posting through the signal handler. Ownership is
 * tested indirectly, by counting the references on an object that a message carries: the count
 * rises when a message or clone takes the object and falls when that holder goes. The posting
 * tests replace the clock with a fixture field and pump the handler by hand, so delivery happens
 * at a chosen point without waiting.
 */
#include "foundation/objects/messages/Message.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/tests/TestMessage.h"
#include "foundation/objects/messages/ReusableMessage.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tz {
namespace {

using test::countOf;

std::string text(const Variant& value) {
    String s;
    value.toString(s);
    return s.toUTF8();
}

/** Calls a script method of target the way scripts do: the method name is the message identifier. */
bool invoke(Message& target, Variant& result, Message&& call) { return target.invokeMethod(result, call); }

// make is a factory rather than a finished message, so each message is built inside its own trace
// scope, and its caller receives the one reference.
struct CountCase {
    const char* name;
    std::function<Message*()> make;
    std::int32_t count;
};

TEST(Message, ArgumentCountsAndBadIndexes) {
    const CountCase cases[] = {
        {"none", [] { return new Message("m"); }, 0},
        {"one", [] { return new Message("m", 1); }, 1},
        {"two", [] { return new Message("m", 1, "b"); }, 2},
        {"three", [] { return new Message("m", 1, 2.5, "c"); }, 3},
        {"four", [] { return new Message("m", 1, 2, 3, 4); }, 4},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<Message> message;
        // adopt takes over the reference that came with new, so the message is destroyed at the
        // end of each round.
        message.adopt(c.make());
        EXPECT_STREQ(message->getID().str(), "m");
        EXPECT_EQ(message->getArgCount(), c.count);
        for (std::int32_t i = 0; i < c.count; ++i)
            EXPECT_FALSE(message->getArg(i).isEmpty()) << i;
        // c.count is the first index past the end, so for "none" even 0 is bad.
        for (std::int32_t bad : {c.count, -1, 8, 1000}) {
            const Variant& value = message->getArg(bad);
            EXPECT_TRUE(value.isEmpty()) << bad;
            EXPECT_EQ(&value, &Variant::empty()) << bad; // shared, never a slot of the message
        }
    }
}

TEST(Message, ArgumentsKeepTheirValuesInOrder) {
    Message message("m", 7, 2.5, "text", true);
    EXPECT_EQ(message.getArg(0).asInt(), 7);
    EXPECT_EQ(message.getArg(1).asDouble(), 2.5);
    EXPECT_EQ(text(message.getArg(2)), "text");
    EXPECT_TRUE(message.getArg(3).asBool());
}

TEST(Message, IdentifierIsCopiedNotBorrowed) {
    Message* message = nullptr;
    {
        std::string id = "temporary";
        message = new Message(id.c_str());
        // Changes the source text before it is destroyed, so a message that had merely kept the
        // pointer could not still read "temporary".
        id.assign("overwritten");
    }
    EXPECT_STREQ(message->getID().str(), "temporary");
    message->release();
}

// The fixture itself holds one reference to the object, so the counts in these tests start at 1
// and return there once the other holders are gone.
class MessageOwnership : public ::testing::Test {
protected:
    void SetUp() override { object = makeRef<Object>(); }
    // setObject takes no reference, so a Variant from here leaves the count alone. An increase
    // seen afterwards comes from whoever received it.
    Variant borrowed() {
        Variant value;
        value.setObject(object.get());
        return value;
    }
    std::int32_t count() { return countOf(object.get()); }
    ObjectRef<Object> object;
};

TEST_F(MessageOwnership, ObjectArgumentRetainedByMessageAndByClone) {
    auto* message = new Message("m", borrowed());
    // One reference from the fixture and one from the message. The clone below makes it 3;
    // releasing the message and then the clone brings it back to 2 and 1.
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(message->getArg(0).isOwned());

    Object* copy = message->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isClass(Message::typeInfo));
    EXPECT_EQ(count(), 3);
    auto* cloned = static_cast<Message*>(copy);
    EXPECT_STREQ(cloned->getID().str(), "m");
    EXPECT_EQ(cloned->getArgCount(), 1);
    // The clone refers to the same object; it does not clone the argument's object as well.
    EXPECT_EQ(cloned->getArg(0).asUnknown(), message->getArg(0).asUnknown());

    message->release();
    EXPECT_EQ(count(), 2);
    copy->release();
    EXPECT_EQ(count(), 1);
}

TEST_F(MessageOwnership, OwnedArgumentIsRetainedOnceMore) {
    Variant owned;
    owned.setObjectShared(object.get());
    {
        Message message("m", owned, owned);
        // Fixture 1, owned 1, and one for each of the two arguments: 4. The message gives back its
        // two at the end of the scope, leaving 2.
        EXPECT_EQ(count(), 4);
    }
    EXPECT_EQ(count(), 2);
}

TEST_F(MessageOwnership, BorrowedStringOutlivesItsSource) {
    Message* message = nullptr;
    {
        String source("payload");
        // The Variant borrows from source, which ends with this scope. The message must have taken
        // its own copy for the text to be readable below.
        message = new Message("m", Variant(source));
    }
    EXPECT_TRUE(message->getArg(0).isOwned());
    EXPECT_EQ(text(message->getArg(0)), "payload");
    message->release();
}

TEST(Message, MessageFaceAndClassRecord) {
    ObjectRef<Message> message;
    message = makeRef<Message>("m");
    // queryInterface hands out a reference, hence the count of 2. After face is released the
    // pointer stays usable, because message still holds the object.
    IMessage* face = queryInterface<IMessage>(message->asUnknown());
    ASSERT_EQ(face, message->asMessage());
    EXPECT_EQ(countOf(message.get()), 2);
    EXPECT_STREQ(face->getID().str(), "m");
    face->release();
    EXPECT_EQ(Object::castFrom(face), message.get());
    // Every face of Object is still answered.
    IScriptable* scriptable = queryInterface<IScriptable>(face);
    EXPECT_NE(scriptable, nullptr);
    if (scriptable) scriptable->release();

    const ClassDescription* record = ClassList::instance().findByName("Message");
    ASSERT_EQ(record, &Message::typeInfo);
    EXPECT_STREQ(record->getClassNamespace(), "Zorv");
    Object* made = record->newObject();
    ASSERT_NE(made, nullptr);
    auto* fresh = static_cast<Message*>(made);
    EXPECT_TRUE(fresh->getID().isEmpty());
    EXPECT_EQ(fresh->getArgCount(), 0);
    made->release();

    // The argument class can neither be found by name nor create an object through its record,
    // unlike Message above.
    EXPECT_EQ(ClassList::instance().findByName("MessageArgument"), nullptr);
    EXPECT_EQ(MessageArgument::typeInfo.newObject(), nullptr);
    EXPECT_EQ(MessageArgument::typeInfo.getClassNamespace(), nullptr);
}

TEST(Message, ScriptIdProperty) {
    Message message("first", 1, 2);
    Variant value;
    ASSERT_TRUE(message.getProperty(value, "id"));
    EXPECT_TRUE(value.isString());
    EXPECT_EQ(text(value), "first");

    EXPECT_TRUE(message.setProperty("id", Variant("second")));
    EXPECT_STREQ(message.getID().str(), "second");

    struct Case {
        const char* name;
        Variant value;
    };
    const Case notStrings[] = {{"integer", Variant(42)}, {"double", Variant(1.5)}, {"empty", Variant()}};
    for (const Case& c : notStrings) {
        SCOPED_TRACE(c.name);
        // Restores a non-empty identifier in each round, so the empty one found afterwards must
        // come from the assignment of a non-string. That assignment reports success and clears the
        // identifier.
        message.setProperty("id", Variant("again"));
        EXPECT_TRUE(message.setProperty("id", c.value));
        EXPECT_TRUE(message.getID().isEmpty());
    }
}

TEST(ReusableMessage, HandedOutAgainOnlyWhileNobodyKeptOrRenamedIt) {
    ObjectRef<ReusableMessage> kept;
    IMessage& first = ReusableMessage::take(kept, "tick");
    EXPECT_STREQ(first.getID().str(), "tick");
    EXPECT_EQ(&ReusableMessage::take(kept, "tick"), &first);
    // A listener holds on to it: the sender's next one is another message.
    const ObjectRef<IMessage> held = retainRef(&first);
    // kept and held now make two references, so take has to build a new message. held also keeps
    // the first one alive, so its address cannot be reused and the comparison is meaningful.
    IMessage& second = ReusableMessage::take(kept, "tick");
    EXPECT_NE(&second, held.get());
    EXPECT_STREQ(held->getID().str(), "tick");
    // A script renames it: the next one still carries the sender's id.
    EXPECT_TRUE(kept->setProperty("id", Variant("tock")));
    EXPECT_STREQ(ReusableMessage::take(kept, "tick").getID().str(), "tick");
    // The kept message is unwritten and unshared here; the different identifier alone causes the
    // replacement.
    EXPECT_STREQ(ReusableMessage::take(kept, "other").getID().str(), "other");
}

TEST(Message, ScriptArgCountIsReadOnly) {
    Message message("m", 1, 2, 3);
    Variant value;
    ASSERT_TRUE(message.getProperty(value, "argCount"));
    EXPECT_EQ(value.asInt(), 3);
    EXPECT_FALSE(message.setProperty("argCount", Variant(1)));
    EXPECT_EQ(message.getArgCount(), 3);

    // Unknown names and a null name are refused by returning false.
    EXPECT_FALSE(message.getProperty(value, "count"));
    EXPECT_FALSE(message.setProperty("count", Variant(1)));
    EXPECT_FALSE(message.getProperty(value, nullptr));
}

TEST(Message, ScriptGetArgIndexes) {
    Message message("m", 10, 20, 30);
    struct Case {
        const char* name;
        Variant index;
        bool found;
        std::int32_t expected;
    };
    // The index is converted to an integer toward zero: 2.9 becomes 2 and finds 30, while -0.5
    // becomes 0 and finds 10. A string is not parsed, so "2" counts as 0. The value 2^32 would
    // turn into 0 if cut to 32 bits and wrongly find 10, so it must count as past the end.
    const Case cases[] = {
        {"integer", Variant(1), true, 20},
        {"double truncated", Variant(2.9), true, 30},
        {"negative double truncated toward zero", Variant(-0.5), true, 10},
        {"string counts as 0", Variant("2"), true, 10},
        {"no argument counts as 0", Variant(), true, 10},
        {"past the end", Variant(3), false, 0},
        {"negative", Variant(-1), false, 0},
        {"beyond 32 bits", Variant(std::int64_t{1} << 32), false, 0},
        {"not a number", Variant(std::nan("")), true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty, so an empty result shows that the call cleared it. A bad index is
        // still a successful call; the false return is for an unknown method, as with "getArgs"
        // below.
        Variant result("stale");
        ASSERT_TRUE(invoke(message, result, Message("getArg", c.index)));
        if (c.found)
            EXPECT_EQ(result.asInt(), c.expected);
        else
            EXPECT_TRUE(result.isEmpty());
    }
    Variant count;
    ASSERT_TRUE(invoke(message, count, Message("getArgCount")));
    EXPECT_EQ(count.asInt(), 3);
    EXPECT_FALSE(invoke(message, count, Message("getArgs")));
}

TEST_F(MessageOwnership, ScriptGetArgOwnsTheObject) {
    Message message("m", borrowed());
    Variant result;
    ASSERT_TRUE(invoke(message, result, Message("getArg", 0)));
    EXPECT_TRUE(result.isOwned());
    // Fixture, message argument and result hold one reference each; clearing the result gives back
    // its own.
    EXPECT_EQ(count(), 3);
    result.clear();
    EXPECT_EQ(count(), 2);
}

// The signal handler and the tick source are global, so both are reset around each test to keep
// queued messages and the clock from reaching the next one.
class MessagePost : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        // The lambda captures the fixture, so TearDown must replace it before the fixture is
        // destroyed.
        ZorvSetTickSource([this] { return now; });
        observer = makeRef<test::RecordingObserver>();
        object = makeRef<Object>();
    }
    void TearDown() override {
        ZorvResetSignalHandler();
        ZorvSetTickSource({});
    }
    // The object serves as a probe for the message's lifetime: its count is 2 while the message
    // exists and 1 once it is destroyed. The caller's reference to the message passes to post.
    Message* messageHoldingObject(const char* id) {
        Variant value;
        value.setObject(object.get());
        return new Message(id, value);
    }
    std::int64_t now = 1000;
    ObjectRef<test::RecordingObserver> observer;
    ObjectRef<Object> object;
};

TEST_F(MessagePost, DeliversOnPumpThenReleases) {
    messageHoldingObject("ping")->post(observer.get());
    EXPECT_EQ(observer->received, "");
    EXPECT_EQ(countOf(object.get()), 2); // the queued message still holds it
    // pump returns the number of messages it delivered.
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 1);
    EXPECT_EQ(observer->received, "ping;");
    EXPECT_EQ(countOf(object.get()), 1);
}

TEST_F(MessagePost, WaitsForItsDelay) {
    messageHoldingObject("later")->post(observer.get(), 50);
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 0);
    // Posted at 1000 with a delay of 50, the message is due at 1050. At 1049 it still waits, and
    // the next tick delivers it, so the due time itself counts as reached.
    now += 49;
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 0);
    now += 1;
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 1);
    EXPECT_EQ(observer->received, "later;");
    EXPECT_EQ(countOf(object.get()), 1);
}

TEST_F(MessagePost, WithoutObserverIsReleased) {
    messageHoldingObject("lost")->post(nullptr);
    // With no one to deliver to, post must still consume the reference it was given; the count of
    // 1 shows the message is gone without a pump.
    EXPECT_EQ(countOf(object.get()), 1);
    EXPECT_FALSE(ZorvGetSignalHandler().hasPending());
}

TEST_F(MessagePost, SignalChangedDeliversTheChangedMessage) {
    ObjectRef<Object> subject;
    subject = makeRef<Object>();
    subject->addObserver(observer.get());
    // Delivered during the call itself, so no pump is needed before the check.
    subject->signalChanged();
    EXPECT_EQ(observer->received, std::string(MessageID::kChanged) + ";");
    subject->removeObserver(observer.get());
}

} // namespace
} // namespace tz
