/*
 * Exercises asynchronous operations from the first state change to chained follow-ups, checking
 * what handlers and observers hear and who holds references. The fixtures pair an operation with
 * handlers that log the state they were called with; a test then drives the state directly, by
 * cancelling, or through the signal queue. Deferred changes take effect only when the queue is
 * pumped. That queue is shared by the whole process, so the fixtures reset it before and after
 * each test. Many checks are exact reference counts, so an extra holder added to a test changes
 * the expected numbers.
 */
#include "foundation/objects/async/AsyncOperation.h"

#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/tests/TestMessage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::RecordingObserver;

using test::countOf;

std::string textOf(const UID& uid) {
    // The extra byte is for the terminating zero.
    char buffer[UID::kTextLength + 1];
    uid.format(buffer, sizeof(buffer));
    return buffer;
}

std::string textOf(const Variant& value) {
    String text;
    value.toString(text);
    return text.toUTF8();
}

/** Records the state of the operation each time it is called. */
class StateLog : public SimpleInterfaceObject<IAsyncCompletionHandler> {
public:
    // The state is read during the call, so the log also proves that the operation stores its new
    // state before it calls the handler.
    void onCompletion(IAsyncOperation* operation) override {
        states.push_back(operation->getState());
        last = operation;
    }
    std::vector<std::int32_t> states;
    // Kept for identity checks only and not retained: a counted reference here would change the
    // counts the tests expect and could keep an operation alive.
    IAsyncOperation* last = nullptr;
};

/** An operation with a state log as handler and a recording observer; the queue starts and ends empty. */
class AsyncOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        fresh();
    }
    // Replaces all three objects, so a table-driven test can begin each case with an untouched
    // operation and empty records. Installing the log calls nothing yet, because a new operation
    // is not in a terminal state. Afterwards the log has two holders, the fixture and the
    // operation.
    void fresh() {
        operation = makeRef<AsyncOperation>();
        log = makeRef<StateLog>();
        observer = makeRef<RecordingObserver>();
        operation->setCompletionHandler(log.get());
        operation->addObserver(observer.get());
    }
    void TearDown() override { ZorvResetSignalHandler(); }
    // Counts the announcements in the observer's running text, so "changed;changed;" gives 2. The
    // text is not cleared between calls; the number covers everything since fresh().
    std::int32_t changes() const {
        std::int32_t n = 0;
        for (std::size_t at = observer->received.find("changed;"); at != std::string::npos;
             at = observer->received.find("changed;", at + 1))
            ++n;
        return n;
    }
    ObjectRef<AsyncOperation> operation;
    ObjectRef<StateLog> log;
    ObjectRef<RecordingObserver> observer;
};

TEST_F(AsyncOperationTest, IdentifiersAndFaces) {
    EXPECT_EQ(textOf(IAsyncOperation::iid), "{5395A579-E320-48DB-8B40-0FAE65B72DFD}");
    EXPECT_EQ(textOf(IAsyncOperation::iid2), "{26E783FE-62BF-427A-A544-6BD271E8DCF0}");
    EXPECT_EQ(textOf(IAsyncCompletionHandler::iid), "{2F561B7F-36D0-4C10-8B01-B0F39D519EE4}");

    // Both identifiers must lead to the same face. Each successful query adds a reference, hence
    // the count of 2 with the fixture's own, and the release at the end of the loop brings it back
    // to 1 for the next round.
    for (const UID& iid : {IAsyncOperation::iid, IAsyncOperation::iid2}) {
        void* out = nullptr;
        ASSERT_EQ(operation->queryInterface(iid, &out), kResultOk);
        EXPECT_EQ(out, operation->asOperation());
        EXPECT_EQ(countOf(operation.get()), 2);
        operation->release();
    }
    EXPECT_EQ(Object::castFrom(operation->asOperation()), operation.get());
    // A plain operation does not offer the handler face; that one belongs to the follow-up, which
    // is both an operation and a handler.
    EXPECT_EQ(queryInterface<IAsyncCompletionHandler>(operation->asUnknown()), nullptr);

    Object* made = AsyncOperation::typeInfo.newObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isClass(AsyncOperation::typeInfo));
    EXPECT_STREQ(made->getTypeInfo().getClassName(), "AsyncOperation");
    made->release();
}

TEST_F(AsyncOperationTest, StateChangesCallTheHandlerOnTerminalStatesAndAnnounceEachChange) {
    using Op = IAsyncOperation;
    // Each row gives the states to set in order, the states the handler should log, and the number
    // of announcements. Setting the current state again counts for nothing: started, started,
    // completed makes two changes and one handler call. Failed, started, failed makes three
    // changes and calls the handler twice, since it stays installed after its first call.
    const struct {
        const char* name;
        std::vector<std::int32_t> set;
        std::vector<std::int32_t> handlerSaw;
        std::int32_t changed;
    } cases[] = {
        {"none again", {Op::kNone}, {}, 0},
        {"started", {Op::kStarted}, {}, 1},
        {"completed twice", {Op::kCompleted, Op::kCompleted}, {Op::kCompleted}, 1},
        {"completed then failed", {Op::kCompleted, Op::kFailed}, {Op::kCompleted, Op::kFailed}, 2},
        {"started, completed", {Op::kStarted, Op::kStarted, Op::kCompleted}, {Op::kCompleted}, 2},
        {"cancel after completion", {Op::kCompleted, Op::kCancelled}, {Op::kCompleted, Op::kCancelled}, 2},
        {"terminal back to started", {Op::kFailed, Op::kStarted, Op::kFailed}, {Op::kFailed, Op::kFailed}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (std::int32_t state : c.set)
            operation->setState(state);
        EXPECT_EQ(operation->getState(), c.set.back());
        EXPECT_EQ(log->states, c.handlerSaw);
        EXPECT_EQ(changes(), c.changed);
        // Rows without a terminal state never reach the handler, so its last pointer is still null
        // there.
        if (!c.handlerSaw.empty()) {
            EXPECT_EQ(log->last, operation->asOperation());
        }
    }
}

TEST_F(AsyncOperationTest, CancelMovesToCancelled) {
    operation->setState(IAsyncOperation::kStarted);
    operation->asOperation()->cancel();
    EXPECT_EQ(operation->getState(), IAsyncOperation::kCancelled);
    EXPECT_EQ(log->states, std::vector<std::int32_t>{IAsyncOperation::kCancelled});
}

TEST_F(AsyncOperationTest, HandlerInstalledOnFinishedOperationRunsAtOnce) {
    ObjectRef<StateLog> late;
    late = makeRef<StateLog>();
    operation->setState(IAsyncOperation::kStarted);
    // Started is not terminal, so the new handler is only stored. It then has two holders, this
    // test and the operation.
    operation->setCompletionHandler(late.get());
    EXPECT_TRUE(late->states.empty());
    EXPECT_EQ(countOf(log.get()), 1) << "the replaced handler is released";
    EXPECT_EQ(countOf(late.get()), 2);

    operation->setState(IAsyncOperation::kFailed);
    // Removing the handler from a finished operation releases it and calls nothing.
    operation->setCompletionHandler(nullptr);
    EXPECT_EQ(countOf(late.get()), 1);

    ObjectRef<StateLog> after;
    after = makeRef<StateLog>();
    // The operation failed before this handler arrived, so installing it is what triggers the
    // call; no further state change is needed.
    operation->setCompletionHandler(after.get());
    EXPECT_EQ(after->states, std::vector<std::int32_t>{IAsyncOperation::kFailed});
    EXPECT_EQ(after->last, operation->asOperation());
}

TEST_F(AsyncOperationTest, DeferredStateChangesOnlyWhenTheQueueIsServed) {
    // The bare pointer outlives the holder that is reset below. It may be used only until the
    // queue is pumped, because delivery can release the last reference; after that the test looks
    // only at the log and the observer, which the fixture holds.
    AsyncOperation* raw = operation.get();
    raw->setStateDeferred(IAsyncOperation::kCompleted);
    EXPECT_EQ(raw->getState(), IAsyncOperation::kNone);
    EXPECT_TRUE(log->states.empty());

    // The queued change keeps the operation alive though its holder lets go.
    operation.reset();
    EXPECT_EQ(countOf(raw), 1) << "held by the queued message alone";
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 1);
    EXPECT_EQ(log->states, std::vector<std::int32_t>{IAsyncOperation::kCompleted});
    EXPECT_EQ(changes(), 1);
    EXPECT_FALSE(ZorvGetSignalHandler().hasPending());
}

TEST_F(AsyncOperationTest, DeferredStateArgumentKinds) {
    const struct {
        const char* name;
        Variant argument;
        std::int32_t state;
    } cases[] = {
        {"integer", Variant(3), 3},
        {"double truncated", Variant(2.7), 2},
        {"negative double toward zero", Variant(-0.9), 0},
        {"low 32 bits", Variant(std::int64_t{0x100000004}), 4},
        {"text counts as 0", Variant("2"), 0},
        {"nothing counts as 0", Variant(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the same state. The last two rows both expect 0, so without this
        // the second would find its answer left over from the first and prove nothing.
        operation->setState(IAsyncOperation::kStarted);
        (new Message(MessageID::kSetState, c.argument))->post(static_cast<IObserver*>(operation.get()), -1);
        ZorvGetSignalHandler().pump();
        EXPECT_EQ(operation->getState(), c.state);
    }
    // The argument would be a usable state number, so an unchanged state shows that the message
    // was turned down by its ID and not by its content.
    operation->setState(IAsyncOperation::kStarted);
    (new Message("other", Variant(2)))->post(static_cast<IObserver*>(operation.get()), -1);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(operation->getState(), IAsyncOperation::kStarted);
}

TEST_F(AsyncOperationTest, ResultHoldsItsOwnReferences) {
    ObjectRef<Object> payload;
    payload = makeRef<Object>();
    Variant borrowed;
    borrowed.setObject(payload.get());
    operation->setResult(borrowed);
    // The two holders are payload and the stored result. The borrowed variant adds none, so the
    // operation must have taken a reference of its own.
    EXPECT_EQ(countOf(payload.get()), 2);
    {
        Variant out;
        operation->getResult(out);
        EXPECT_TRUE(out.isOwned());
        EXPECT_EQ(out.asUnknown(), borrowed.asUnknown());
        // The copy handed out carries a third reference, which goes when the block ends; clearing
        // the result then leaves payload's alone.
        EXPECT_EQ(countOf(payload.get()), 3);
    }
    operation->clearResult();
    EXPECT_TRUE(operation->peekResult().isEmpty());
    EXPECT_EQ(countOf(payload.get()), 1);

    // A borrowed text outlives the String it came from.
    {
        // The variant only borrows the String's characters, and the String is gone at the end of
        // this block. The text read back later must therefore be the operation's own share.
        String text("done");
        operation->setResult(Variant(text));
    }
    Variant out;
    operation->getResult(out);
    EXPECT_EQ(textOf(out), "done");
}

TEST_F(AsyncOperationTest, HandlerMayDropTheLastReference) {
    ObjectRef<IAsyncOperation> holder;
    holder.assign(operation->asOperation());
    // From here holder has the only reference to the operation, and the handler below drops it in
    // the middle of setState.
    operation.reset();
    ObjectRef<IAsyncCompletionHandler> dropper;
    dropper.adopt(AsyncCompletionHandler::make([&](IAsyncOperation*) { holder.reset(); }));
    holder->setCompletionHandler(dropper.get());
    // The pointer is taken beforehand because holder is empty by the time the call returns. During
    // the handler the operation lives only on the reference setState takes for itself, so raw must
    // not be touched after the call.
    IAsyncOperation* raw = holder.get();
    static_cast<AsyncOperation*>(raw)->setState(IAsyncOperation::kCompleted);
    EXPECT_EQ(holder.get(), nullptr); // and AddressSanitizer saw no use of the freed operation
}

TEST_F(AsyncOperationTest, CloneCopiesStateResultHandlerAndContext) {
    ObjectRef<Object> context;
    context = makeRef<Object>();
    operation->setContext(context->asUnknown());
    operation->setResult(Variant(5));
    operation->setState(IAsyncOperation::kCompleted);
    ObjectRef<Object> copy;
    // The clone arrives with its first reference, which is adopted; assigning it would add a
    // second one and leak the copy.
    copy.adopt(operation->clone());
    auto* cloned = static_cast<AsyncOperation*>(copy.get());
    ASSERT_TRUE(cloned->isClass(AsyncOperation::typeInfo));
    EXPECT_EQ(cloned->getState(), IAsyncOperation::kCompleted);
    EXPECT_EQ(cloned->peekResult().asInt(), 5);
    EXPECT_EQ(cloned->getCompletionHandler(), log.get());
    EXPECT_EQ(cloned->getContext(), context->asUnknown());
    // Three holders each: this test or the fixture, the original, and the clone. Dropping the
    // clone must bring both counts back to 2.
    EXPECT_EQ(countOf(context.get()), 3);
    EXPECT_EQ(countOf(log.get()), 3);
    copy.reset();
    EXPECT_EQ(countOf(context.get()), 2);
    EXPECT_EQ(countOf(log.get()), 2);
}

TEST(AsyncOperationFactory, ReadyMadeOperations) {
    ObjectRef<AsyncOperation> done;
    done.adopt(AsyncOperation::createCompleted(Variant("result")));
    EXPECT_EQ(done->getState(), IAsyncOperation::kCompleted);
    EXPECT_EQ(textOf(done->peekResult()), "result");

    ObjectRef<AsyncOperation> failed;
    failed.adopt(AsyncOperation::createFailed());
    EXPECT_EQ(failed->getState(), IAsyncOperation::kFailed);
    EXPECT_TRUE(failed->peekResult().isEmpty());

    ObjectRef<IAsyncOperation> holder;
    // With no operation given, the holder receives a new failed one, so a caller can use it
    // without a null check.
    AsyncOperation::ensure(holder, nullptr);
    ASSERT_NE(holder.get(), nullptr);
    EXPECT_EQ(holder->getState(), IAsyncOperation::kFailed);

    // ensure takes over the reference it is passed. The extra one made here is for holder; without
    // it, done and holder would both release the same reference. The failed operation held so far
    // is released on the way.
    done->retain();
    EXPECT_EQ(AsyncOperation::ensure(holder, done->asOperation()).get(), done->asOperation());
    EXPECT_EQ(countOf(done.get()), 2) << "the holder took over the reference it was given";
}

/** A source operation, a log as the caller's handler and the follow-up made with both. */
class AsyncFollowUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        source = makeRef<AsyncOperation>();
        userLog = makeRef<StateLog>();
        followLog = makeRef<StateLog>();
    }
    void TearDown() override { ZorvResetSignalHandler(); }
    // Kept out of SetUp so that a test can finish the source before anything is chained to it. The
    // follow-up itself becomes the source's completion handler, while followLog listens to the
    // follow-up.
    void chain() {
        AsyncOperation::continueWith(source->asOperation(), followUp, userLog.get());
        ASSERT_NE(followUp.get(), nullptr);
        followUp->setCompletionHandler(followLog.get());
    }
    ObjectRef<AsyncOperation> source;
    ObjectRef<StateLog> userLog;
    ObjectRef<StateLog> followLog;
    ObjectRef<IAsyncOperation> followUp;
};

TEST_F(AsyncFollowUpTest, TakesResultAndStateWhenSourceFinishes) {
    chain();
    EXPECT_EQ(followUp->getState(), IAsyncOperation::kNone);
    EXPECT_EQ(countOf(source.get()), 2) << "held by the follow-up while it waits";

    source->setResult(Variant(42));
    // This one call runs the whole chain: the source calls the follow-up, which enters started,
    // calls the user's handler, copies the result, takes the final state and lets go of the
    // source. followLog records only completed, because started is not terminal.
    source->setState(IAsyncOperation::kCompleted);
    EXPECT_EQ(userLog->states, std::vector<std::int32_t>{IAsyncOperation::kCompleted});
    EXPECT_EQ(userLog->last, source->asOperation());
    EXPECT_EQ(followLog->states, std::vector<std::int32_t>{IAsyncOperation::kCompleted});
    EXPECT_EQ(followUp->getState(), IAsyncOperation::kCompleted);
    Variant result;
    followUp->getResult(result);
    EXPECT_EQ(result.asInt(), 42);
    EXPECT_EQ(countOf(source.get()), 1) << "let go once the source finished";

    // Cancelling a follow-up that waits for nothing any more does nothing.
    followUp->cancel();
    EXPECT_EQ(followUp->getState(), IAsyncOperation::kCompleted);
}

TEST_F(AsyncFollowUpTest, FinishedSourceCompletesTheFollowUpDuringTheCall) {
    source->setResult(Variant("ready"));
    source->setState(IAsyncOperation::kCompleted);
    // Installing the follow-up on a finished source calls it immediately, so the user's handler
    // has run and the result is in place before this returns. The out holder owns the follow-up by
    // then.
    AsyncOperation::continueWith(source->asOperation(), followUp, userLog.get());
    EXPECT_EQ(userLog->states.size(), 1u);
    EXPECT_EQ(followUp->getState(), IAsyncOperation::kCompleted);
    Variant result;
    followUp->getResult(result);
    EXPECT_EQ(textOf(result), "ready");
}

TEST_F(AsyncFollowUpTest, CancellingTheFollowUpCancelsTheSource) {
    chain();
    source->setState(IAsyncOperation::kStarted);
    // The follow-up does not set its own state here. It cancels the source, whose completion call
    // then brings the cancelled state back to it.
    followUp->cancel();
    EXPECT_EQ(source->getState(), IAsyncOperation::kCancelled);
    EXPECT_EQ(followUp->getState(), IAsyncOperation::kCancelled);
    EXPECT_EQ(followLog->states, std::vector<std::int32_t>{IAsyncOperation::kCancelled});
}

TEST_F(AsyncFollowUpTest, FacesAndContextThroughTheChain) {
    chain();
    Object* object = Object::castFrom(followUp.get());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isClass(AsyncOperation::typeInfo));
    IAsyncCompletionHandler* handler = queryInterface<IAsyncCompletionHandler>(followUp.get());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(source->getCompletionHandler(), handler);
    EXPECT_EQ(queryInterface<IAsyncOperation>(handler), followUp.get());
    // These two releases give back the references from the two queries above. Both faces belong to
    // the same object, so it does not matter which pointer each release goes through.
    followUp->release();
    handler->release();

    // The source has no context of its own and borrows the one of the follow-up that waits for it.
    EXPECT_EQ(source->getContext(), nullptr);
    ObjectRef<Object> context;
    context = makeRef<Object>();
    followUp->setContext(context->asUnknown());
    // Without a context of its own, the source asks its completion handler for the operation face
    // and takes that operation's context. Before setContext the search ended in null, because the
    // follow-up's own handler is a plain log with no operation face.
    EXPECT_EQ(source->getContext(), context->asUnknown());
    // While the source is pending, it holds the follow-up as its handler and the follow-up holds
    // it as its source. Finishing breaks that circle, so both can be freed when the fixture goes.
    source->setState(IAsyncOperation::kFailed);
    EXPECT_EQ(followUp->getState(), IAsyncOperation::kFailed);
}

TEST_F(AsyncFollowUpTest, ChainsAndMissingSource) {
    chain();
    ObjectRef<StateLog> secondUser;
    secondUser = makeRef<StateLog>();
    ObjectRef<IAsyncOperation> second;
    // The second follow-up replaces followLog as the first one's handler, so followLog hears
    // nothing in this test. The result 7 travels from the source through the first follow-up to
    // the second.
    AsyncOperation::continueWith(followUp.get(), second, secondUser.get());
    source->setResult(Variant(7));
    source->setState(IAsyncOperation::kCompleted);
    EXPECT_EQ(userLog->states.size(), 1u);
    EXPECT_EQ(secondUser->states.size(), 1u);
    // Each user handler is given the operation directly before it in the chain, here the first
    // follow-up and not the original source.
    EXPECT_EQ(secondUser->last, followUp.get());
    EXPECT_EQ(second->getState(), IAsyncOperation::kCompleted);
    Variant result;
    second->getResult(result);
    EXPECT_EQ(result.asInt(), 7);

    ObjectRef<IAsyncOperation> orphan;
    AsyncOperation::continueWith(nullptr, orphan, userLog.get());
    ASSERT_NE(orphan.get(), nullptr);
    EXPECT_EQ(orphan->getState(), IAsyncOperation::kFailed);
    // A missing source produces a failed operation without calling the handler, so the log still
    // has its single entry from the chain above.
    EXPECT_EQ(userLog->states.size(), 1u);
}

TEST_F(AsyncFollowUpTest, ObserversOfTheFollowUpHearEachChange) {
    chain();
    ObjectRef<RecordingObserver> observer;
    observer = makeRef<RecordingObserver>();
    addObserver(followUp.get(), observer.get());
    source->setState(IAsyncOperation::kCompleted);
    // started, then completed
    EXPECT_EQ(observer->received, "changed;changed;");
    // The follow-up belongs to the fixture and outlives this test's holder of the observer, so the
    // observer is taken off first.
    removeObserver(followUp.get(), observer.get());
}

// ---- The platform's hook -------------------------------------------------------------------------------

TEST_F(AsyncOperationTest, PlatformHookMakesOperationsThatFinishAtTheNextPump) {
    ObjectRef<IAsyncOperation> made = adoptRef(ZorvCreateAsyncOperation());
    ASSERT_NE(made.get(), nullptr) << "the object library installs its factory as it loads";
    EXPECT_NE(dynamic_cast<AsyncOperation*>(made.get()), nullptr);
    ObjectRef<StateLog> madeLog;
    madeLog = makeRef<StateLog>();
    made->setCompletionHandler(madeLog.get());

    VariantData answer;
    answer.type = VariantData::kInt;
    answer.intValue = 2;
    // The call accepts the answer but leaves the state alone; the handler hears of it at the pump
    // below, when the result is already readable.
    ASSERT_TRUE(ZorvFinishAsyncOperation(made.get(), answer, IAsyncOperation::kCompleted, true));
    EXPECT_EQ(made->getState(), IAsyncOperation::kNone) << "never inside the call";
    EXPECT_TRUE(madeLog->states.empty());
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(madeLog->states, std::vector<std::int32_t>{IAsyncOperation::kCompleted});
    Variant result;
    made->getResult(result);
    EXPECT_EQ(result.asInt(), 2);

    EXPECT_FALSE(ZorvFinishAsyncOperation(nullptr, answer, IAsyncOperation::kCompleted, false));
}

TEST_F(AsyncOperationTest, ResultIntoPlainVariantDataReleasesWhatItOwned) {
    ObjectRef<Object> before;
    before = makeRef<Object>();
    ObjectRef<Object> after;
    after = makeRef<Object>();
    Variant value;
    value.setObject(after.get());
    operation->setResult(value);

    // A platform caller's plain value that owns a reference to another object.
    VariantData out;
    // A plain VariantData does no counting of its own. The owned flag is only a claim, and the
    // retain two lines down supplies the reference it stands for; getResult must release exactly
    // that one.
    out.type = VariantData::kObject | VariantData::kOwned;
    out.object = before.get();
    before->retain();
    operation->getResult(out);
    EXPECT_EQ(countOf(before.get()), 1) << "the old reference went";
    EXPECT_TRUE(out.isOwned());
    EXPECT_EQ(out.object, static_cast<IScriptable*>(after.get()));
    // The three holders are after, the operation's stored result and out; the variant named value
    // only borrows.
    EXPECT_EQ(countOf(after.get()), 3);
    Variant adopted;
    // Copying the plain fields moves the reference without counting it, so clearing adopted
    // releases the one that out held. From then on out must not be released as well.
    static_cast<VariantData&>(adopted) = out; // hand the reference to a holder
    adopted.clear();
    EXPECT_EQ(countOf(after.get()), 2);
}

TEST_F(AsyncOperationTest, SettingItsOwnResultKeepsIt) {
    // The result holds the only reference, so letting it go first would free the object.
    {
        Variant value;
        // The variant takes over the new object's first reference, and once this block ends the
        // stored result is the sole holder.
        value.adoptObject(new Object);
        operation->setResult(value);
    }
    // peekResult answers a reference to the stored result itself, so setResult sees its own
    // address and returns without touching it. The count stays at 1, neither freed nor retained
    // twice.
    operation->setResult(operation->peekResult());
    ASSERT_TRUE(operation->peekResult().isObject());
    EXPECT_EQ(countOf(static_cast<Object*>(operation->peekResult().asObject())), 1);
}

} // namespace
} // namespace tz
