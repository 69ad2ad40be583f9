/*
 * Drives a StorageUploadHandler through whole uploads, with a local web server answering the
 * account calls and a fake uploader that only records what it is asked to do. A test sets the
 * asset reply, begins the upload, then plays the uploader's part by passing progress and
 * completion messages to the handler's notify. Results are read from two sides: the messages
 * relayed to the observer, and the progress reports the web server received. Replies arrive
 * through the run loop, so a test pumps until the handler has nothing pending before it relies on
 * them. Time between reports moves only by the fake clock.
 */
#include "webservice/account/StorageUpload.h"
#include "webservice/account/Server.h"
#include "webservice/account/tests/AccountTesting.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/testing/TestNames.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "platform/system/core/testing/FakeClock.h"
#include "webservice/client/WebClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::pairsOf;

// The fixture holds this object as a plain member, so the reference counts are constants and
// release never destroys it.
class FakeUploads final : public IUploadService {
public:
    virtual ~FakeUploads() = default;
    tresult queryInterface(const UID&, void**) override { return kNoInterface; }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }
    tresult startUpload(const char* method, const char* url, IStream* body, const WebHeaderSet& headers,
                        IObserver* observer) override {
        started.push_back(std::string(method) + " " + url);
        this->headers = headers;
        // Only the raw pointers are kept, with no reference taken. The stream belongs to the
        // fixture, and the observer is merely compared, never called.
        this->body = body;
        this->observer = observer;
        return kResultOk;
    }
    void cancelUpload(IObserver* cancelled) override {
        // Counts only a cancel that names the observer of the latest start, so a count of 1 also
        // shows that both calls passed the same one.
        if (cancelled == observer) ++cancels;
    }
    std::vector<std::string> started;
    WebHeaderSet headers;
    IStream* body = nullptr;
    IObserver* observer = nullptr;
    int cancels = 0;
};

class Heard : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        // A message becomes its id and, if it has arguments, the first one as text, for example
        // "progressNotify 0.1" or "uploadComplete 0". Later arguments are dropped.
        std::string line = message.getID().str();
        if (message.getArgCount() > 0) {
            String text;
            message.getArg(0).toString(text);
            line += " " + text.toUTF8();
        }
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

class StorageUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWebClientClasses();
        registerAccountClasses();
        // Each test has its own server, so its authority is installed anew here, and TearDown
        // resets the network state before the members are destroyed.
        ZorvNetSetTrustedCertificateForTesting(web.authorityPem());
        // The "/api" belongs to the base address, which is why the routes are registered with
        // "/api" in front of the endpoint path.
        server->baseUrl = Url(String::fromUTF8(web.baseUrl() + "/api"), IUrl::kFile);
        server->language = "en";
        web.route("/api/user/storage/update_progress", test::WebReply::text(R"({"resultCode":"OK"})"));
        description.header.accountToken = String("bare");
        description.categoryId = String("backups");
        description.fileName = String("take.wav");
        // The size need not match the stream, which stays empty: the fake uploader never reads the
        // body.
        description.fileSize = 5000000;
    }
    void TearDown() override { ZorvNetResetForTesting(); }

    // Must run before the upload begins. The address is pasted into the JSON unescaped, so it must
    // hold no quote or backslash. With a status other than 200 the body is an HTML page and
    // uploadUrl is not used at all.
    void assetReply(const std::string& uploadUrl, std::int32_t status = 200) {
        web.route("/api/user/storage/create_asset",
                  status != 200 ? test::WebReply::text("<html>error</html>", status)
                                : test::WebReply::text(R"({"resultCode":"OK","response":{"uploadUrl":")" +
                                                           uploadUrl + R"(","assetId":"A7"}})",
                                                       status));
    }

    // Returns once the asset request is answered, so by then the handler has either called
    // startUpload on the fake or told the observer of a failure.
    ObjectRef<StorageUploadHandler> begin() {
        auto handler = makeRef<StorageUploadHandler>(*server, uploads, description);
        handler->beginUpload(heard->asUnknown(), file.get());
        EXPECT_TRUE(test::pumpUntil([&] { return !handler->hasPending(); }));
        return handler;
    }

    // Stands in for the uploader's own notification; the fraction runs from 0 to 1.
    void progress(StorageUploadHandler& handler, double fraction) {
        Message message(upload::kProgressNotify, Variant(fraction));
        handler.notify(nullptr, message);
    }

    // Waits until the report in flight is answered. Without this, the next fraction would be held
    // back because of the pending report.
    void settle(StorageUploadHandler& handler) {
        EXPECT_TRUE(test::pumpUntil([&] { return !handler.hasPending(); }));
    }

    // Collects percentDone from all progress requests since the test began, in the order of the
    // server's record, so expected lists grow from check to check.
    std::vector<std::string> reports() const {
        std::vector<std::string> sent;
        for (const auto& request : web.requests())
            if (request.path == "/api/user/storage/update_progress")
                for (const auto& [name, value] : pairsOf(request.body))
                    if (name == "percentDone") sent.push_back(value);
        return sent;
    }

    FakeClock clock;
    test::TestWebServer web;
    ObjectRef<Server> server = makeRef<Server>();
    FakeUploads uploads;
    ObjectRef<Heard> heard = makeRef<Heard>();
    ObjectRef<MemoryStream> file = makeRef<MemoryStream>();
    UploadDescription description;
};

// A report goes out only when none is pending and enough time has passed since the last one, while
// the observer hears each fraction regardless.
TEST_F(StorageUploadTest, ThrottledReportsAndAFinalHundredBeforeTheEnd) {
    assetReply(web.baseUrl() + "/upload/A7?sig=x");
    ObjectRef<StorageUploadHandler> handler = begin();
    ASSERT_EQ(1u, uploads.started.size());
    EXPECT_EQ("PUT " + web.baseUrl() + "/upload/A7?sig=x", uploads.started[0]);
    EXPECT_EQ((WebHeaderSet{{"Content-Type", "application/octet-stream"}}), uploads.headers);
    EXPECT_EQ(static_cast<IStream*>(file.get()), uploads.body);
    EXPECT_EQ("A7", handler->getAssetId().toUTF8());

    progress(*handler, 0.1); // reported
    // With the interval well past, only the pending report can be what holds back 0.2.
    clock.advance(6000);
    progress(*handler, 0.2); // a report is still pending
    settle(*handler);
    progress(*handler, 0.3); // reported
    settle(*handler);
    clock.advance(1000);
    progress(*handler, 0.35); // too soon
    // Together with the 1000 before, 5000 have passed since the report of 30, which is enough for
    // the next one.
    clock.advance(4000);
    progress(*handler, 0.379); // reported
    settle(*handler);
    // 0.379 is sent as "37", so the percentage is cut and not rounded. 0.2 and 0.35 left no
    // request.
    EXPECT_EQ((std::vector<std::string>{"10", "30", "37"}), reports());

    Message done(upload::kUploadComplete, Variant(std::int32_t{0}));
    handler->notify(nullptr, done);
    EXPECT_EQ((std::vector<std::string>{"progressNotify 0.1", "progressNotify 0.2", "progressNotify 0.3",
                                        "progressNotify 0.35", "progressNotify 0.379"}),
              heard->lines); // the end waits for the final report
    settle(*handler);
    EXPECT_EQ((std::vector<std::string>{"10", "30", "37", "100"}), reports());
    EXPECT_EQ("uploadComplete 0", heard->lines.back());
}

struct EndCase {
    const char* name;
    // At most the first entry is sent; an empty list sends the completion without any argument.
    std::vector<Variant> arguments;
    double lastFraction; // reported before the end; negative: none
    const char* heard;
    std::vector<std::string> reports;
};

class UploadEnds : public StorageUploadTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(UploadEnds, CodesAndTheFinalReport) {
    assetReply(web.baseUrl() + "/upload/A7");
    ObjectRef<StorageUploadHandler> handler = begin();
    if (GetParam().lastFraction >= 0) {
        progress(*handler, GetParam().lastFraction);
        // Lets the report finish first, so the completion does not meet one still pending.
        settle(*handler);
    }
    const auto& arguments = GetParam().arguments;
    if (arguments.empty()) {
        Message done(upload::kUploadComplete);
        handler->notify(nullptr, done);
    } else {
        Message done(upload::kUploadComplete, arguments[0]);
        handler->notify(nullptr, done);
    }
    // A successful end may first send a report of 100, and the observer hears the completion only
    // after it, so both checks need this wait.
    settle(*handler);
    EXPECT_EQ(GetParam().heard, heard->lines.back());
    EXPECT_EQ(GetParam().reports, reports());
}

// After fraction 1.0 the 100 is already reported and is not sent twice; with no earlier report it
// is sent at the end. Failures add no report, so "50" stays the last. A completion without a code,
// or with a text in its place, counts as a failure and not as code 0.
INSTANTIATE_TEST_SUITE_P(
    Messages, UploadEnds,
    ::testing::Values(
        EndCase{"SuccessAfterFull", {Variant(std::int32_t{0})}, 1.0, "uploadComplete 0", {"100"}},
        EndCase{"SuccessWithoutReport", {Variant(std::int32_t{0})}, -1, "uploadComplete 0", {"100"}},
        EndCase{"Failure", {Variant(std::int32_t{7})}, 0.5, "uploadComplete 7", {"50"}},
        EndCase{"NoCode", {}, 0.5, "uploadComplete -2147467259", {"50"}},
        EndCase{"CodeNoNumber", {Variant("fine")}, 0.5, "uploadComplete -2147467259", {"50"}}),
    test::CaseName());

struct UploadTargetCase {
    const char* name;
    std::string uploadUrl; // "@" is replaced by the server's base
    std::int32_t status;
};

class BadTargets : public StorageUploadTest, public ::testing::WithParamInterface<UploadTargetCase> {};

TEST_P(BadTargets, NothingIsPutAndTheTransferFails) {
    std::string target = GetParam().uploadUrl;
    // The server's address is known only once the fixture exists, so the table marks its place:
    // "@/upload" becomes the base address followed by "/upload".
    if (!target.empty() && target[0] == '@') target = web.baseUrl() + target.substr(1);
    assetReply(target, GetParam().status);
    ObjectRef<StorageUploadHandler> handler = begin();
    // begin has already waited for the asset reply, so an empty list means that no transfer was
    // started, not that it is still to come.
    EXPECT_TRUE(uploads.started.empty());
    EXPECT_FALSE(handler->isUploading());
    ASSERT_FALSE(heard->lines.empty());
    EXPECT_EQ("uploadComplete -2147467259", heard->lines.back());
}

// The first four get a 200 reply and fail by their address alone. The last fails by its status;
// its reply carries no address.
INSTANTIATE_TEST_SUITE_P(Replies, BadTargets,
                         ::testing::Values(UploadTargetCase{"PlainHttp", "http://127.0.0.1:9/upload", 200},
                                           UploadTargetCase{"NoHost", "https:///upload", 200},
                                           UploadTargetCase{"PathOnly", "/upload", 200},
                                           UploadTargetCase{"Empty", "", 200},
                                           UploadTargetCase{"ServerError", "@/upload", 500}),
                         test::CaseName());

// Calls beginUpload directly and not through begin, because the failure has to be there without
// pumping the run loop.
TEST_F(StorageUploadTest, WithoutBaseUrlTheAssetFailsAtOnce) {
    server->baseUrl = Url();
    auto handler = makeRef<StorageUploadHandler>(*server, uploads, description);
    handler->beginUpload(heard->asUnknown(), file.get());
    EXPECT_FALSE(handler->hasPending());
    EXPECT_EQ((std::vector<std::string>{"uploadComplete -2147467259"}), heard->lines);
}

TEST_F(StorageUploadTest, ResetForgetsEverythingAndCancelsTheUpload) {
    assetReply(web.baseUrl() + "/upload/A7");
    ObjectRef<StorageUploadHandler> handler = begin();
    progress(*handler, 0.5); // a report pending
    // Makes sure there is a pending report for the reset to drop; otherwise the checks below would
    // prove little.
    ASSERT_TRUE(handler->hasPending());
    handler->resetUpload();
    EXPECT_FALSE(handler->hasPending());
    EXPECT_FALSE(handler->isUploading());
    EXPECT_EQ(1, uploads.cancels);
    EXPECT_EQ("", handler->getAssetId().toUTF8());
    // Earlier messages stay in the list, so silence after the reset is shown by an unchanged
    // length.
    const std::size_t heardBefore = heard->lines.size();
    progress(*handler, 0.9); // nobody is told any more
    EXPECT_EQ(heardBefore, heard->lines.size());
    settle(*handler);
}

} // namespace
} // namespace tz
