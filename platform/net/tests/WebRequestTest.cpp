/*
 * Exercises web requests, stream downloads and the transfer engine beneath them against local
 * servers. Most tests make a request with the shared recorder attached, open and send it, pump the
 * run loop until its state passes 1, and then read state, status, body and the recorded messages.
 * State 2 is a finished exchange whatever its HTTP status, 3 a failed one with status 0, and 4 an
 * aborted one. Two tests go below the request and start a Transfer directly; its callbacks come
 * from the engine's thread, so TransferWatch takes them under a lock.
 */
#include "platform/net/ByteStream.h"
#include "platform/net/NetMessages.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/WebInterfaces.h"
#include "platform/net/testing/NetMessageTesting.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::RecordedRequest;
using test::TestWebServer;
using test::WebReply;

using test::NumberedRecorder;

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The classes have to be registered before makeRequest can create one by its class ID.
        ZorvRegisterNetClasses();
        ZorvNetSetTrustedCertificateForTesting(server.authorityPem());
    }
    void TearDown() override { ZorvNetResetForTesting(); }

    ObjectRef<IWebRequest> makeRequest() {
        IWebRequest* made = nullptr;
        EXPECT_EQ(kResultOk, ZorvGetPlugInManager().createInstance(kWebRequestClassID, IWebRequest::iid,
                                                                   reinterpret_cast<void**>(&made)));
        // createInstance hands out a reference through the raw pointer and adoptRef takes it over.
        // The recorder is shared by the requests of a test, so with two requests its list holds
        // the messages of both.
        ObjectRef<IWebRequest> request = adoptRef(made);
        if (request) {
            ObjectRef<ISubject> subject = adoptRef(queryInterface<ISubject>(request.get()));
            subject->addObserver(recorder.get());
        }
        return request;
    }

    /** Sends and waits for the end; the request's state. */
    std::int32_t run(IWebRequest& request) {
        // The caller must have called send already. If the wait times out, the failed expectation
        // is recorded and the unfinished state is still returned.
        EXPECT_TRUE(test::pumpUntil([&] { return request.getState() > 1; }));
        return request.getState();
    }

    // "(none)" marks a null response and so differs from an empty body: the 500 case expects "",
    // the closed connection "(none)". Longer bodies are gathered in blocks of up to 4096 bytes
    // until read returns 0 or less, so 5000 bytes need at least two reads.
    static std::string body(IWebRequest& request) {
        IStream* stream = request.getResponse();
        if (!stream) return "(none)";
        std::string bytes;
        char block[4096];
        for (std::int32_t got; (got = stream->read(block, sizeof block)) > 0;)
            bytes.append(block, got);
        return bytes;
    }

    std::string get(IWebRequest& request, const std::string& url) {
        // These expectations do not stop the test, and a failed exchange still comes back as a
        // body of "(none)". Tests of failures can therefore use this method and look at the state
        // afterwards.
        EXPECT_EQ(kResultOk, request.open("GET", url.c_str(), true));
        EXPECT_EQ(kResultOk, request.send(nullptr));
        run(request);
        return body(request);
    }

    test::NumberedMessageScope messages;
    TestWebServer server;
    ObjectRef<NumberedRecorder> recorder = makeRef<NumberedRecorder>();
};

// One reply from the server and what the request must show for it. A case with state 3 expects
// status 0 and the body "(none)".
struct ExchangeCase {
    const char* what;
    WebReply reply;
    std::int32_t state;
    std::int32_t status;
    std::string body;
};

// The reply is taken by value, so the change touches this copy alone.
WebReply withBehaviour(WebReply reply, WebReply::Behaviour behaviour) {
    reply.behaviour = behaviour;
    return reply;
}

class WebRequestExchange : public WebRequestTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(WebRequestExchange, StateStatusAndBody) {
    const ExchangeCase& c = GetParam();
    server.route("/x", c.reply);
    ObjectRef<IWebRequest> request = makeRequest();
    EXPECT_EQ(c.body, get(*request, server.baseUrl() + "/x?q=1"));
    EXPECT_EQ(c.state, request->getState());
    EXPECT_EQ(c.status, request->getStatus());
    // Looking at the last entry also proves that no other message follows the end.
    EXPECT_EQ(c.state == 2 ? "onload" : "onerror", recorder->heard.back().name);
    EXPECT_TRUE(recorder->saw("onreadystatechange"));
}

// HTTP errors such as 404 and 500 still count as finished exchanges and keep their status and
// body. A connection closed early fails as a whole: the 500-byte reply gives no response at all,
// not a shortened one.
INSTANTIATE_TEST_SUITE_P(
    Replies, WebRequestExchange,
    ::testing::Values(
        ExchangeCase{"ok", WebReply::text("hello"), 2, 200, "hello"},
        ExchangeCase{"not found is an exchange", WebReply::text("missing", 404), 2, 404, "missing"},
        ExchangeCase{"server error with empty body", WebReply::text("", 500), 2, 500, ""},
        ExchangeCase{"chunked", withBehaviour(WebReply::text(std::string(5000, 'c')), WebReply::kChunked), 2,
                     200, std::string(5000, 'c')},
        ExchangeCase{"closed early",
                     withBehaviour(WebReply::text(std::string(500, 'e')), WebReply::kCloseEarly), 3, 0,
                     "(none)"},
        ExchangeCase{"no reply at all", withBehaviour(WebReply::text("x"), WebReply::kNoReply), 3, 0,
                     "(none)"},
        ExchangeCase{"redirect to another origin is the answer",
                     WebReply::redirect("https://127.0.0.2:1/elsewhere"), 2, 302, ""}),
    test::CaseName());

TEST_F(WebRequestTest, PostCarriesHeadersAndBody) {
    server.route("/form", WebReply::text("done"));
    ObjectRef<IWebRequest> request = makeRequest();
    ASSERT_EQ(kResultOk, request->open("POST", (server.baseUrl() + "/form").c_str(), true));
    ASSERT_EQ(kResultOk, request->setRequestHeader("Content-Type", "application/x-www-form-urlencoded"));
    // A value with CR LF would start a header line of its own, and a header name may not contain a
    // space. Both are refused without spoiling the request, which is still sent with the valid
    // header; X-Bad then reads as empty on the server.
    EXPECT_EQ(kResultFailed, request->setRequestHeader("X-Bad", "a\r\nInjected: 1"));
    EXPECT_EQ(kResultFailed, request->setRequestHeader("Bad Name", "v"));
    ObjectRef<IStream> bodyStream = adoptRef<IStream>(nullptr);
    struct Body final : Counted<IStream> {
        std::string bytes = "a=1&b=2";
        std::size_t at = 0;
        std::int32_t read(void* d, std::int32_t n) override {
            // Gives the smaller of what is left and what is asked for. With room for more than 7
            // bytes, the first read returns all of "a=1&b=2" and the next returns 0, which ends
            // the body.
            const std::size_t k = std::min(bytes.size() - at, static_cast<std::size_t>(n));
            std::memcpy(d, bytes.data() + at, k);
            at += k;
            return static_cast<std::int32_t>(k);
        }
        std::int32_t write(const void*, std::int32_t) override { return -1; }
        std::int64_t tell() override { return static_cast<std::int64_t>(at); }
        // The sender cannot learn the length by seeking: seek leaves the position alone and
        // returns it.
        bool isSeekable() const override { return false; }
        std::int64_t seek(std::int64_t, std::int32_t) override { return static_cast<std::int64_t>(at); }
    };
    ObjectRef<Body> sent = makeRef<Body>();
    ASSERT_EQ(kResultOk, request->send(static_cast<IStream*>(sent.get())));
    EXPECT_EQ(2, run(*request));
    EXPECT_EQ("done", body(*request));
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("POST", seen[0].method);
    EXPECT_EQ("/form", seen[0].path);
    EXPECT_EQ("a=1&b=2", seen[0].body);
    // The header was set as Content-Type and is looked up in lower case, since header names ignore
    // case.
    EXPECT_EQ("application/x-www-form-urlencoded", seen[0].header("content-type"));
    EXPECT_EQ("", seen[0].header("X-Bad"));
}

TEST_F(WebRequestTest, ProgressReachesObserversBeforeTheEnd) {
    WebReply big;
    // The server generates this body by position, so a received byte can be checked from its index
    // alone, as done for byte 12345.
    big.generatedSize = 3 << 20;
    server.route("/big", big);
    ObjectRef<IWebRequest> request = makeRequest();
    const std::string received = get(*request, server.baseUrl() + "/big");
    ASSERT_EQ(2, request->getState());
    ASSERT_EQ(std::size_t(3 << 20), received.size());
    EXPECT_EQ(test::generatedByte(12345), received[12345]);
    ASSERT_TRUE(recorder->saw("onprogress"));
    double last = 0;
    for (const NumberedRecorder::Heard& progress : recorder->heard) {
        if (progress.name != "onprogress") continue;
        ASSERT_EQ(2u, progress.numbers.size());
        // The first number is the count received so far. It may repeat but not fall, so the last
        // one is the highest and is enough to check against the 3145728 bytes of the body.
        EXPECT_GE(progress.numbers[0], last);
        last = progress.numbers[0];
    }
    EXPECT_LE(last, double(3 << 20));
}

TEST_F(WebRequestTest, AbortEndsInStateFourAndIgnoresTheLateEnd) {
    WebReply stall = WebReply::text(std::string(1000, 's'));
    stall.behaviour = WebReply::kStall;
    server.route("/stall", stall);
    ObjectRef<IWebRequest> request = makeRequest();
    ASSERT_EQ(kResultOk, request->open("GET", (server.baseUrl() + "/stall").c_str(), true));
    ASSERT_EQ(kResultOk, request->send(nullptr));
    // Waiting until the server has seen the request makes sure that abort meets a transfer already
    // under way.
    ASSERT_TRUE(test::pumpUntil([&] { return !server.requests().empty(); }));
    request->abort();
    EXPECT_EQ(4, request->getState());
    EXPECT_TRUE(recorder->saw("onabort"));
    server.releaseStalls();
    // The transfer thread's end still arrives; it changes nothing.
    const std::size_t seen = recorder->heard.size();
    // The condition is never true, so this just runs the loop for its whole time limit and gives
    // the late end a chance to be delivered. The recorder's count must be the same before and
    // after.
    test::pumpUntil([] { return false; }, 3);
    EXPECT_EQ(4, request->getState());
    EXPECT_EQ(0, request->getStatus());
    EXPECT_EQ(seen, recorder->heard.size());
}

TEST_F(WebRequestTest, TransportPolicy) {
    ObjectRef<IWebRequest> request = makeRequest();
    // A documentation address: refused before any connection is tried.
    get(*request, "http://192.0.2.1/x");
    // The refusal does not show in the results of open or send, both of which get expects to be
    // kResultOk. It comes as a failed exchange with status 0.
    EXPECT_EQ(3, request->getState());
    EXPECT_EQ(0, request->getStatus());
    std::string why;
    EXPECT_FALSE(net::isAllowedUrl("http://192.0.2.1/x", why));
    EXPECT_FALSE(net::isAllowedUrl("http://localhost/x", why));
    EXPECT_FALSE(net::isAllowedUrl("ftp://127.0.0.1/x", why));
    EXPECT_FALSE(net::isAllowedUrl("file:///etc/passwd", why));
    EXPECT_TRUE(net::isAllowedUrl("http://127.1.2.3:8/x", why));
    EXPECT_TRUE(net::isAllowedUrl("http://[::1]:8/x", why));
    EXPECT_TRUE(net::isAllowedUrl("https://example.org/x", why));
    // The query is dropped, so a token carried there does not show up in the description.
    EXPECT_EQ("https://example.org/a/b", net::describeUrl("https://example.org/a/b?token=secret"));

    // Plain http to loopback is allowed.
    TestWebServer plain(false);
    plain.route("/p", WebReply::text("plain"));
    ObjectRef<IWebRequest> loopback = makeRequest();
    EXPECT_EQ("plain", get(*loopback, plain.baseUrl() + "/p"));
    EXPECT_EQ(2, loopback->getState());
}

TEST_F(WebRequestTest, UntrustedCertificateFails) {
    // SetUp trusted the authority of the fixture's server, not this one's. The TLS handshake fails
    // before a reply can be read, which leaves no status and no response.
    TestWebServer stranger;
    stranger.route("/x", WebReply::text("should not be read"));
    ObjectRef<IWebRequest> request = makeRequest();
    get(*request, stranger.baseUrl() + "/x");
    EXPECT_EQ(3, request->getState());
    EXPECT_EQ(0, request->getStatus());
    EXPECT_EQ(nullptr, request->getResponse());
}

TEST_F(WebRequestTest, RefusedPortIsNoExchange) {
    std::string url;
    {
        // The inner block ends this server's life while url keeps its address, so the request goes
        // to a port where nothing listens any more.
        TestWebServer gone;
        url = gone.baseUrl() + "/x";
    }
    ObjectRef<IWebRequest> request = makeRequest();
    get(*request, url);
    EXPECT_EQ(3, request->getState());
    EXPECT_EQ(0, request->getStatus());
}

TEST_F(WebRequestTest, RedirectsFollowOnlyTheSameOriginAndAtMostFive) {
    // The first redirect gives a relative path and the second a full address, and both stay on the
    // same origin. The request ends with the status of the final page, 200, not the 302 or 301 on
    // the way.
    server.route("/start", WebReply::redirect("/middle"));
    server.route("/middle", WebReply::redirect(server.baseUrl() + "/end", 301));
    server.route("/end", WebReply::text("arrived"));
    ObjectRef<IWebRequest> request = makeRequest();
    EXPECT_EQ("arrived", get(*request, server.baseUrl() + "/start"));
    EXPECT_EQ(200, request->getStatus());

    server.route("/loop", WebReply::redirect("/loop"));
    // Drops the three requests of the first chain, so that the count below covers the loop alone.
    server.clearRequests();
    ObjectRef<IWebRequest> looping = makeRequest();
    get(*looping, server.baseUrl() + "/loop");
    // Running out of redirects is not a failed exchange: the sixth 302 is handed out as the
    // answer.
    EXPECT_EQ(2, looping->getState());
    EXPECT_EQ(302, looping->getStatus());
    EXPECT_EQ(6u, server.requests().size()); // the first and five redirects
}

// One starting path with the expected result, the final status, the bytes that reached the stream
// and the number of requests the server saw, followed redirects included.
struct StreamRedirectCase {
    const char* what;
    const char* path;
    tresult result;
    std::int32_t status;
    std::string written;
    std::size_t requests;
};

class StreamDownloadRedirects : public WebRequestTest,
                                public ::testing::WithParamInterface<StreamRedirectCase> {
protected:
    static WebReply redirectWithBody(const std::string& location, std::int32_t status = 302) {
        WebReply reply = WebReply::redirect(location, status);
        // A body on each redirect makes a leak visible: if followed pages reached the stream,
        // /start would write "movedmovedarrived" instead of "arrived".
        reply.body = "moved";
        return reply;
    }
};

// A download into a stream follows the same redirects as a request; the pages of the redirects it
// follows never reach the stream.
TEST_P(StreamDownloadRedirects, FollowOnlyTheSameOrigin) {
    const StreamRedirectCase& c = GetParam();
    server.route("/start", redirectWithBody("/middle"));
    server.route("/middle", redirectWithBody(server.baseUrl() + "/end", 301));
    server.route("/end", WebReply::text("arrived"));
    server.route("/away", redirectWithBody("https://127.0.0.2:1/elsewhere"));
    // Host and port are the server's own, so the scheme alone makes this another origin.
    server.route("/plain", redirectWithBody("http://127.0.0.1:" + std::to_string(server.port()) + "/end"));
    server.route("/loop", redirectWithBody("/loop", 307));
    ObjectRef<net::ByteStream> into = makeRef<net::ByteStream>();
    // Starts at a value that no case expects, so a call that left the status unset would fail the
    // check.
    std::int32_t status = -1;
    // The download has ended when the call returns, so the stream can be checked without pumping.
    // A redirect that is not followed gives kResultFailed, but its status and page are still
    // delivered.
    EXPECT_EQ(c.result, ZorvGetWebService().downloadData((server.baseUrl() + c.path).c_str(), into.get(),
                                                         nullptr, nullptr, 0, &status));
    EXPECT_EQ(c.status, status);
    EXPECT_EQ(c.written, into->contents());
    EXPECT_EQ(c.requests, server.requests().size());
}

INSTANTIATE_TEST_SUITE_P(
    Origins, StreamDownloadRedirects,
    ::testing::Values(
        StreamRedirectCase{"same origin twice", "/start", kResultOk, 200, "arrived", 3},
        StreamRedirectCase{"another host is the answer", "/away", kResultFailed, 302, "moved", 1},
        StreamRedirectCase{"another scheme is the answer", "/plain", kResultFailed, 302, "moved", 1},
        StreamRedirectCase{"at most five", "/loop", kResultFailed, 307, "moved", 6}),
    test::CaseName());

TEST_F(WebRequestTest, LimitsFailTheRequest) {
    net::TransferLimits limits;
    // The 5000-byte body exceeds this limit of 4096, so the request fails with status 0 although
    // the server answered.
    limits.maxMemoryBody = 4096;
    // Short enough that the held reply fails the request while the test is still waiting for it.
    limits.stallTimeoutMs = 300;
    ZorvNetSetLimitsForTesting(limits);
    server.route("/big", WebReply::text(std::string(5000, 'b')));
    WebReply stall = WebReply::text(std::string(1000, 's'));
    stall.behaviour = WebReply::kStall;
    server.route("/stall", stall);

    ObjectRef<IWebRequest> oversized = makeRequest();
    get(*oversized, server.baseUrl() + "/big");
    EXPECT_EQ(3, oversized->getState());
    EXPECT_EQ(0, oversized->getStatus());

    ObjectRef<IWebRequest> stalled = makeRequest();
    get(*stalled, server.baseUrl() + "/stall");
    EXPECT_EQ(3, stalled->getState());
    server.releaseStalls();
}

/** Waits on the calling thread for the transfer's progress and end (the engine's thread calls both). */
struct TransferWatch {
    std::mutex mutex;
    std::condition_variable changed;
    bool progressed = false;
    bool done = false;

    // Call this before startTransfer, because the engine's thread may use the callbacks at once.
    // They hold a pointer to this watch, which therefore has to outlive the transfer's last
    // callback.
    void watch(net::Transfer& transfer) {
        transfer.onProgress = [this] { mark(progressed); };
        transfer.onDone = [this] { mark(done); };
    }
    void mark(bool& flag) {
        // The flag changes under the mutex, so a waiter cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    }
    /** True on progress, false once the transfer ended. */
    bool nextProgress() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return progressed || done; });
        // The end wins when both flags are set, so progress reported just before it may go unseen.
        // Clearing progressed makes the next call wait for a new report, while done stays set and
        // lets later calls return false at once.
        const bool moved = progressed && !done;
        progressed = false;
        return moved;
    }
};

// A long upload receives nothing until the server answers: the bytes it sends keep it alive.
TEST_F(WebRequestTest, SendingAnUploadCountsAsActivity) {
    // The stall limit is measured on this clock, which the test moves by hand, so the speed of the
    // machine does not decide the outcome.
    FakeClock clock;
    net::TransferLimits limits;
    limits.stallTimeoutMs = 1000;
    ZorvNetSetLimitsForTesting(limits);
    server.route("/put", WebReply::text("stored"));

    auto transfer = std::make_shared<net::Transfer>();
    transfer->method = "PUT";
    transfer->url = server.baseUrl() + "/put";
    // 32 << 20 is 33554432 bytes, large enough for the sending to be reported in several steps.
    transfer->body.assign(std::size_t(32) << 20, 'u');
    TransferWatch watch;
    watch.watch(*transfer);
    net::startTransfer(transfer);
    // Each report of more bytes sent moves the clock by most of the stall time: only a transfer that counts
    // what it sends outlives two of them. Reports that bring nothing new (a slow reader on the other side)
    // leave the clock alone.
    std::int32_t reports = 0;
    std::int64_t sent = 0;
    while (watch.nextProgress()) {
        if (transfer->sentBytes.load() > sent) {
            // One move of 600 stays under the limit of 1000, but two make 1200. A transfer whose
            // last activity was not renewed in between would end as stalled.
            clock.advance(600);
            // Bytes counted before the move may be stamped with the time before it: only bytes counted
            // after this reading were surely sent at the moved time.
            sent = transfer->sentBytes.load();
            ++reports;
        }
        // Cleared on each pass, also when nothing new was sent, so that a report already handled
        // does not stay marked as pending.
        transfer->progressPending.store(false);
    }
    // With fewer than two moves the clock would never have passed the limit, and the success below
    // would prove nothing.
    EXPECT_GE(reports, 2);
    EXPECT_TRUE(transfer->error.empty()) << transfer->error;
    EXPECT_EQ(200, transfer->status);
    EXPECT_EQ(std::int64_t(32) << 20, transfer->sentBytes.load());
}

// Transfers still running when the web service shuts down end as cancelled: a request reads a failed
// exchange and lets go of itself, and the next transfer starts the thread again.
TEST_F(WebRequestTest, ShutDownEndsTransfersStillRunning) {
    WebReply stall = WebReply::text(std::string(1000, 's'));
    stall.behaviour = WebReply::kStall;
    server.route("/stall", stall);
    server.route("/ok", WebReply::text("hello"));

    ObjectRef<IWebRequest> request = makeRequest();
    ASSERT_EQ(kResultOk, request->open("GET", (server.baseUrl() + "/stall").c_str(), true));
    ASSERT_EQ(kResultOk, request->send(nullptr));
    // Progress shows that this transfer is running when the shutdown comes, not still waiting to
    // start. The direct transfer below is held to the same condition.
    ASSERT_TRUE(test::pumpUntil([&] { return recorder->saw("onprogress"); }));

    auto direct = std::make_shared<net::Transfer>();
    direct->url = server.baseUrl() + "/stall";
    TransferWatch watch;
    watch.watch(*direct);
    net::startTransfer(direct);
    ASSERT_TRUE(watch.nextProgress());

    ZorvShutDownWebService();
    {
        // The lock is needed because the engine's thread sets done. There is no waiting here: the
        // shutdown must have ended the transfer by the time it returns.
        std::lock_guard lock(watch.mutex);
        EXPECT_TRUE(watch.done);
    }
    EXPECT_TRUE(direct->cancelled);
    EXPECT_FALSE(direct->exchanged);
    // Unlike the direct transfer, the request learns of its end through the run loop, so it has to
    // be pumped before its state changes.
    ASSERT_TRUE(test::pumpUntil([&] { return request->getState() > 1; }));
    EXPECT_EQ(3, request->getState());
    EXPECT_EQ(0, request->getStatus());
    EXPECT_EQ("onerror", recorder->heard.back().name);

    // No setup is repeated after the shutdown; sending a new request is enough to get transfers
    // going again.
    ObjectRef<IWebRequest> later = makeRequest();
    EXPECT_EQ("hello", get(*later, server.baseUrl() + "/ok"));
    EXPECT_EQ(200, later->getStatus());
    ZorvShutDownWebService(); // nothing running: nothing to end
    server.releaseStalls();
}

} // namespace
} // namespace tz
