/*
 * Checks form body encoding, the state and cloning of the web clients, and how a request operation
 * follows its request. Most operation tests replace the network with a request whose state, status
 * and messages are set by hand. Its messages pass through the shared signal handler to the
 * operation, which looks at the request's state, runs its hook, takes the status as its result and
 * then calls the completion handler. The last test puts the same operation on a request to a local
 * server and pumps the run loop until it ends.
 */
#include "webservice/client/WebClient.h"
#include "webservice/client/WebRequestOperation.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/StringList.h"
#include "platform/base/Counted.h"
#include "platform/base/testing/TestNames.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Copies straight from the memory buffer instead of reading the stream, so the position stays
// where it was and can still be checked afterwards. A stream of another kind yields a marker text,
// which shows up in the failed comparison instead of a null pointer being followed.
std::string bytesOf(IStream& stream) {
    ObjectRef<IMemoryStream> memory = adoptRef(tz::queryInterface<IMemoryStream>(&stream));
    if (!memory) return "(not a memory stream)";
    return std::string(static_cast<const char*>(memory->getBuffer()),
                       static_cast<std::size_t>(memory->getSize()));
}

struct FormCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> fields;
    std::string body;
};

class FormBody : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormBody, BytesForFields) {
    auto fields = makeRef<StringDictionary>();
    for (const auto& [name, value] : GetParam().fields)
        fields->set(String::fromUTF8(name), String::fromUTF8(value));
    ObjectRef<IStream> body = createFormBody(*fields);
    ASSERT_TRUE(body);
    EXPECT_EQ(GetParam().body, bytesOf(*body));
    // Whoever reads the body next must start at its first byte, so the position may not be left at
    // the end after writing.
    EXPECT_EQ(0, body->tell());
    ObjectRef<IMemoryStream> memory = adoptRef(tz::queryInterface<IMemoryStream>(body.get()));
    // The buffer may be null, as an empty body need not allocate one. Otherwise the zero lies just
    // past the counted bytes: "v=%C3%A9" has size 8 and its zero at index 8.
    if (memory->getBuffer()) {
        EXPECT_EQ('\0', static_cast<const char*>(memory->getBuffer())[memory->getSize()]); // the zero behind
    }
}

// The expected texts fix the encoding: a space becomes a plus, letters and digits stay, and the
// other bytes used here become a percent sign with two uppercase hex digits. An empty value loses
// its equals sign too, so "b" stands alone between the ampersands. Escaping works on UTF-8 bytes,
// which is why one accented letter gives two escapes.
INSTANTIATE_TEST_SUITE_P(
    Fields, FormBody,
    ::testing::Values(
        FormCase{"space empty value and tilde", {{"a", "x y"}, {"b", ""}, {"c", "1~2"}}, "a=x+y&b&c=1%7E2"},
        FormCase{"non ascii", {{"v", "\xC3\xA9"}}, "v=%C3%A9"},
        FormCase{"unreserved marks are escaped too", {{"v", "A-Z_0.9"}}, "v=A%2DZ%5F0%2E9"},
        FormCase{"separators in names and values", {{"a&b", "c=d"}}, "a%26b=c%3Dd"},
        FormCase{"line breaks", {{"p", "a\r\nb"}}, "p=a%0D%0Ab"}, FormCase{"empty dictionary", {}, ""}),
    test::CaseName());

TEST(WebClientTest, ConnectDisconnectAndStubs) {
    registerWebClientClasses();
    auto client = makeRef<SimpleFileClient>();
    EXPECT_EQ(kResultOk, client->connect("example.org"));
    EXPECT_EQ(1, client->isConnected());
    EXPECT_EQ(0, client->getLastStatus());
    EXPECT_EQ("example.org", client->getHost().toUTF8());
    EXPECT_EQ(kResultOk, client->disconnect());
    EXPECT_EQ(0, client->isConnected());
    EXPECT_TRUE(client->getHost().isEmpty());
    EXPECT_EQ(kNotImplemented, client->downloadData("/x", nullptr, nullptr, 0));
    EXPECT_EQ(kNotImplemented, client->uploadData("/x", nullptr, nullptr, 0));
    EXPECT_EQ(kNotImplemented, client->deleteData("/x"));

    // Filled with nonzero values so that the call has to clear the record: if it left the fields
    // alone, the sum below would be 10 and not 0.
    WebFileInfo info{1, 2, 3, 4};
    EXPECT_EQ(kResultOk, client->getFileInfo("/x", &info));
    EXPECT_EQ(0, info.size + info.modified + info.created + info.flags);
    EXPECT_EQ(kNotImplemented, client->createDirectory("/x"));
    EXPECT_EQ(kNotImplemented, client->deleteFile("/x"));
    EXPECT_EQ(kResultOk, client->closeDirectory(nullptr));
    EXPECT_EQ(kNotImplemented, client->openDirectory("/x", nullptr));
    EXPECT_EQ(kNotImplemented, client->renameFile("/x", "/y"));

    // The file client answers to both interfaces, while the plain client further down answers only
    // to the general one.
    ObjectRef<IWebFileClient> file = adoptRef(tz::queryInterface<IWebFileClient>(client->asUnknown()));
    ObjectRef<IWebClient> web = adoptRef(tz::queryInterface<IWebClient>(client->asUnknown()));
    EXPECT_TRUE(file);
    EXPECT_TRUE(web);
    // The temporary reference from makeRef ends with this statement; from then on the reference
    // gained by the query keeps the client alive.
    ObjectRef<IWebClient> plain = adoptRef(tz::queryInterface<IWebClient>(makeRef<WebClient>()->asUnknown()));
    EXPECT_TRUE(plain);
    EXPECT_EQ(nullptr, tz::queryInterface<IWebFileClient>(plain.get()));
}

TEST(WebClientTest, CloneKeepsCredentialsAndHost) {
    registerWebClientClasses();
    auto client = makeRef<WebClient>();
    ObjectRef<IWebCredentials> credentials = adoptRef(ZorvGetWebService().createCredentials());
    credentials->setValue("AuthToken", "secret-token");
    client->setCredentials(credentials.get());
    client->connect("host");
    ObjectRef<Object> copy = adoptRef(client->clone());
    auto* cloned = static_cast<WebClient*>(copy.get());
    // Compares pointers: the clone shares the credentials object with its source and does not copy
    // it.
    EXPECT_EQ(credentials.get(), cloned->getCredentials());
    EXPECT_EQ("host", cloned->getHost().toUTF8());
    EXPECT_EQ(1, cloned->isConnected());
    // The description gives only the length of the value, 12 for "secret-token", and not its text.
    EXPECT_EQ("AuthToken (12 bytes)", credentials->describe());
}

/** A web request the test drives: it records what is asked and sends the messages the test chooses. */
class FakeRequest final : public Counted<IWebRequest, ISubject> {
public:
    std::int32_t getReadyState() const override { return 0; }
    bool getResponseHeader(const char*, std::string&) const override { return false; }
    std::int32_t getState() const override { return state; }
    std::int64_t getResponseSize() const override { return 0; }
    IStream* getResponse() const override { return nullptr; }
    std::int32_t getStatus() const override { return status; }
    // Sends "onabort" before returning and leaves state and status untouched, so an observer can
    // learn of the abort only from the message.
    void abort() override {
        ++aborts;
        send("onabort");
    }
    tresult open(const char*, const char*, bool, const char*, const char*, const char*) override {
        return kResultOk;
    }
    tresult setRequestHeader(const char*, const char*) override { return kResultOk; }
    tresult send(IUnknown*, std::int32_t) override { return kResultOk; }
    // The request keeps no observer list of its own. The shared signal handler stores observers
    // under this object as the subject, so the destructor has to cancel that subject.
    void addObserver(IObserver* observer) override { ZorvGetSignalHandler().addObserver(this, observer); }
    void removeObserver(IObserver* observer) override {
        ZorvGetSignalHandler().removeObserver(this, observer);
    }
    void signal(IMessage& message) override { ZorvGetSignalHandler().signal(this, message); }
    void deferSignal(IMessage* message) override { ZorvGetSignalHandler().deferSignal(this, message); }

    void send(const char* id) {
        auto message = makeRef<Message>(MutableCString(id));
        signal(*message);
    }
    void progress(const Variant& first, const Variant& second) {
        auto message = makeRef<Message>(MutableCString("onprogress"), first, second);
        signal(*message);
    }
    // Both fields are set before the message goes out, because the observer reads them while it
    // handles the message.
    void finish(std::int32_t newState, std::int32_t newStatus) {
        state = newState;
        status = newStatus;
        send("onreadystatechange");
    }

    // 1 is not an end state, so a progress message sent before finish() leaves the operation
    // running.
    std::int32_t state = 1;
    std::int32_t status = 0;
    int aborts = 0;

private:
    ~FakeRequest() override { ZorvGetSignalHandler().cancelSubject(this); }
};

/** An operation that records when its hook runs and what state it saw then. */
class RecordingOperation final : public WebRequestOperation {
public:
    using WebRequestOperation::WebRequestOperation;
    // Notes the state before calling the base hook, so the record shows what an override finds on
    // entry.
    void onCompleted() override {
        hookStates.push_back(getState());
        WebRequestOperation::onCompleted();
    }
    std::vector<std::int32_t> hookStates;
};

class Sink final : public Counted<IWebProgressSink> {
public:
    void updateProgress(double value, std::int64_t count) override { records.emplace_back(value, count); }
    std::vector<std::pair<double, std::int64_t>> records;
};

class WebRequestOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWebClientClasses();
        // The fixture keeps its own reference to the request, so a test can go on driving it after
        // the operation is gone.
        operation = makeRef<RecordingOperation>(ObjectRef<IWebRequest>(request.get()));
        operation->setState(IAsyncOperation::kStarted);
        // The local reference ends with SetUp, so the operation must hold the handler itself. The
        // handler fetches the result at the moment it is called, which lets a test prove that the
        // result was already there.
        ObjectRef<IAsyncCompletionHandler> handler =
            adoptRef(AsyncCompletionHandler::make([this](IAsyncOperation* finished) {
                handled.push_back(finished->getState());
                Variant result;
                finished->getResult(result);
                resultsSeen.push_back(result);
            }));
        operation->setCompletionHandler(handler.get());
    }

    ObjectRef<FakeRequest> request = makeRef<FakeRequest>();
    ObjectRef<RecordingOperation> operation;
    std::vector<std::int32_t> handled;
    std::vector<Variant> resultsSeen;
};

struct EndCase {
    const char* what;
    std::int32_t state;
    std::int32_t status;
};

class WebRequestOperationEnd : public WebRequestOperationTest,
                               public ::testing::WithParamInterface<EndCase> {};

// The hook must see state 1, the started state, and so run before the end state is stored. The
// second finish() repeats the same end and must cause neither another hook call nor another
// handler call.
TEST_P(WebRequestOperationEnd, HookRunsOnceBeforeTheNewState) {
    request->finish(GetParam().state, GetParam().status);
    request->finish(GetParam().state, GetParam().status); // the same state again changes nothing
    EXPECT_EQ(std::vector<std::int32_t>{1}, operation->hookStates);
    EXPECT_EQ(GetParam().state, operation->getState());
    ASSERT_EQ(1u, handled.size());
    EXPECT_EQ(GetParam().status, resultsSeen[0].asInt()); // the result was set when the handler ran
}

// An HTTP error still counts as a completed request: 404 comes with state 2 and becomes the
// result.
INSTANTIATE_TEST_SUITE_P(States, WebRequestOperationEnd,
                         ::testing::Values(EndCase{"completed", 2, 404}, EndCase{"failed", 3, 0}),
                         test::CaseName());

TEST_F(WebRequestOperationTest, ProgressGoesToTheSinkAndTheStateCheckStillRuns) {
    request->progress(Variant(0.5), Variant(3)); // no sink: ignored
    auto sink = makeRef<Sink>();
    operation->setContext(static_cast<IWebProgressSink*>(sink.get()));
    request->progress(Variant(0.5), Variant(3));
    // Either numeric type is accepted for both values and converted: 7 arrives as 7.0, and 9.9 is
    // cut to 9, not rounded.
    request->progress(Variant(7), Variant(9.9)); // integer first, floating-point second
    ASSERT_EQ(2u, sink->records.size());
    EXPECT_EQ(0.5, sink->records[0].first);
    EXPECT_EQ(3, sink->records[0].second);
    EXPECT_EQ(7.0, sink->records[1].first);
    EXPECT_EQ(9, sink->records[1].second);
    // Changes the fields without an "onreadystatechange", so only the progress message that
    // follows can make the operation notice the end.
    request->state = 2;
    request->status = 200;
    request->progress(Variant(1.0), Variant(1));
    EXPECT_EQ(2, operation->getState());
}

// The request still reports state 1 after the abort, so state 4 comes from the message alone. The
// late finish() then finds the operation ended: it runs no hook and stores no result.
TEST_F(WebRequestOperationTest, CancelOnlyAbortsAndStateFourIsFinal) {
    operation->cancel();
    EXPECT_EQ(1, request->aborts);
    EXPECT_EQ(4, operation->getState()); // through the request's "onabort"
    request->finish(2, 200);             // a late completion
    EXPECT_EQ(4, operation->getState());
    EXPECT_TRUE(operation->hookStates.empty());
    EXPECT_TRUE(operation->peekResult().isEmpty());
}

TEST_F(WebRequestOperationTest, QueryPassesTheRequestFaceOn) {
    // The operation hands out the request's own pointer for this interface, with a reference that
    // the caller must release.
    IWebRequest* face = tz::queryInterface<IWebRequest>(static_cast<IAsyncOperation*>(operation.get()));
    EXPECT_EQ(static_cast<IWebRequest*>(request.get()), face);
    if (face) face->release();
    IAsyncOperation* first = nullptr;
    IAsyncOperation* second = nullptr;
    // Both ids lead to the same pointer, but each successful query adds a reference, hence two
    // releases.
    operation->queryInterface(IAsyncOperation::iid, reinterpret_cast<void**>(&first));
    operation->queryInterface(IAsyncOperation::iid2, reinterpret_cast<void**>(&second));
    EXPECT_EQ(static_cast<IAsyncOperation*>(operation.get()), first);
    EXPECT_EQ(first, second);
    if (first) first->release();
    if (second) second->release();
}

TEST_F(WebRequestOperationTest, DestroyedOperationLeavesTheRequest) {
    // Drops the fixture's reference to the operation while the request lives on. The operation
    // must have removed itself as observer, or the next message would go to a destroyed object.
    operation.reset();
    request->finish(2, 200); // nobody observes any more: nothing to reach
    SUCCEED();
}

TEST(WebRequestOperationRealTest, FollowsARealRequest) {
    registerWebClientClasses();
    test::TestWebServer server;
    ZorvNetSetTrustedCertificateForTesting(server.authorityPem());
    server.route("/v", test::WebReply::text("body", 404));
    ObjectRef<IWebRequest> request = createWebRequest();
    ASSERT_TRUE(request);
    ASSERT_EQ(kResultOk, request->open("GET", (server.baseUrl() + "/v").c_str(), true));
    ASSERT_EQ(kResultOk, request->send(nullptr));
    auto operation = makeRef<WebRequestOperation>(std::move(request));
    operation->setState(IAsyncOperation::kStarted);
    // Waits for any state above 1, so a failure or an abort also ends the wait and is reported by
    // the next check.
    ASSERT_TRUE(test::pumpUntil([&] { return operation->getState() > 1; }));
    EXPECT_EQ(2, operation->getState());
    EXPECT_EQ(404, operation->peekResult().asInt());
    ZorvNetResetForTesting();
}

} // namespace
} // namespace tz
