/*
 * Drives uploads at two levels and checks what observers hear. The first tests give a WebUploader
 * a stream and a local TestWebServer address, pump the run loop until the recorder has the
 * completion message, then compare the recorded numbers with the request the server received. The
 * later tests put a RecordingHandler in the uploader's place, so a FileTransfer can be checked
 * without a network: it opens its file, passes the stream and an observer to the handler, and
 * relays the handler's messages to its own observers. Messages arrive through the run loop, so a
 * test has to pump before it looks at the recorder.
 */
#include "platform/net/Uploads.h"

#include "platform/net/ByteStream.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/NetMessageTesting.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "platform/system/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::NumberedRecorder;

class UploadsTest : public ::testing::Test {
protected:
    // The certificate comes from the web member, which exists by now because the fixture is
    // constructed before SetUp runs. It has to be set before the first upload, or the server's own
    // authority would be unknown to the client.
    void SetUp() override { ZorvNetSetTrustedCertificateForTesting(web.authorityPem()); }
    void TearDown() override { ZorvNetResetForTesting(); }

    std::string at(const std::string& path) const { return web.baseUrl() + path; }

    test::NumberedMessageScope messages;
    test::TestWebServer web;
    ObjectRef<WebUploader> uploader = makeRef<WebUploader>();
    ObjectRef<NumberedRecorder> heard = makeRef<NumberedRecorder>();
    // 3 << 20 is 3145728 bytes, the size the server must report back in the first test.
    ObjectRef<net::ByteStream> body = makeRef<net::ByteStream>(std::string(3 << 20, 'x'));
};

TEST_F(UploadsTest, PutsTheWholeStreamAndReportsTheShareSent) {
    web.route("/upload/A7", test::WebReply::text("", 200));
    ASSERT_EQ(kResultOk, uploader->startUpload("PUT", at("/upload/A7?sig=x").c_str(), body.get(),
                                               {{"Content-Type", "application/octet-stream"}}, heard.get()));
    ASSERT_TRUE(test::pumpUntil([&] { return heard->saw(upload::kUploadComplete); }));
    // The completion message carries a result as its first number: 0 here, kResultFailed in the
    // refusal test. Comparing with a one-element vector also checks that completion is told once.
    EXPECT_EQ(std::vector<double>{0}, heard->firstNumbers(upload::kUploadComplete));
    const std::vector<double> fractions = heard->firstNumbers(upload::kProgressNotify);
    ASSERT_FALSE(fractions.empty());
    // Neighbours may be equal but must not fall. With the order proven, checking the last share
    // against 1.0 bounds all the earlier ones too.
    for (std::size_t i = 1; i < fractions.size(); ++i)
        EXPECT_LE(fractions[i - 1], fractions[i]);
    EXPECT_LE(fractions.back(), 1.0);
    const auto requests = web.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("PUT", requests[0].method);
    EXPECT_EQ("sig=x", requests[0].query);
    EXPECT_EQ("application/octet-stream", requests[0].header("Content-Type"));
    EXPECT_EQ(std::size_t(3 << 20), requests[0].body.size());
}

TEST_F(UploadsTest, RefusedAnswersAndAddressesFail) {
    web.route("/upload/A7", test::WebReply::text("no", 403));
    ASSERT_EQ(kResultOk, uploader->startUpload("PUT", at("/upload/A7").c_str(), body.get(), {}, heard.get()));
    ASSERT_TRUE(test::pumpUntil([&] { return heard->saw(upload::kUploadComplete); }));
    // A 403 is known only once the server has answered, so startUpload has already returned
    // kResultOk and the failure travels in the completion message. The plain http address and the
    // null one below fail in the call itself.
    EXPECT_EQ(std::vector<double>{double(kResultFailed)}, heard->firstNumbers(upload::kUploadComplete));
    EXPECT_EQ(kResultFailed,
              uploader->startUpload("PUT", "http://example.org/u", body.get(), {}, heard.get()));
    EXPECT_EQ(kResultFailed, uploader->startUpload("PUT", nullptr, body.get(), {}, heard.get()));
}

TEST_F(UploadsTest, ACancelledUploadTellsNothing) {
    test::WebReply stall = test::WebReply::text("", 200);
    // Holding the reply back keeps the upload from completing before cancelUpload is called.
    stall.behaviour = test::WebReply::kStall;
    web.route("/upload/A7", stall);
    ASSERT_EQ(kResultOk, uploader->startUpload("PUT", at("/upload/A7").c_str(), body.get(), {}, heard.get()));
    uploader->cancelUpload(heard.get());
    web.releaseStalls();
    // Without this wait the next check could pass merely because the end had not arrived yet.
    EXPECT_TRUE(test::pumpUntil([&] { return uploader->isIdle(); })); // the transfer's end came back
    EXPECT_TRUE(heard->heard.empty());
}

/** A handler that records what the transfer asks of it and tells the observer it was given. */
class RecordingHandler final : public Counted<ITransferHandler> {
public:
    void beginUpload(IUnknown* observerObject, IStream* source) override {
        calls.push_back("begin");
        // queryInterface returns a reference that adoptRef takes over without adding another. The
        // handler then holds the observer until resetUpload, which lets a test notify through it
        // after beginUpload has returned.
        observer =
            observerObject ? adoptRef(tz::queryInterface<IObserver>(observerObject)) : ObjectRef<IObserver>();
        char block[64];
        // A null source is recorded as -1, which stays distinct from the initial 0 and from an
        // empty stream.
        bytes = source ? source->read(block, sizeof block) : -1;
    }
    void resetUpload() override {
        calls.push_back("reset");
        observer.reset();
    }
    std::vector<std::string> calls;
    ObjectRef<IObserver> observer;
    std::int32_t bytes = 0;
};

TEST_F(UploadsTest, AFileTransferHandsItsFileToTheHandlerAndPassesTheNewsOn) {
    test::TemporaryFolder folder;
    const std::string path = folder.at("take.wav");
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file, so all 300 bytes are there before the transfer looks at it.
    std::ofstream(path) << std::string(300, 'w');
    auto handler = makeRef<RecordingHandler>();
    ObjectRef<FileTransfer> transfer =
        adoptRef(ZorvCreateFileTransfer(at("/api").c_str(), path.c_str(), handler.get()));
    ASSERT_TRUE(transfer);
    EXPECT_EQ(300, transfer->getSize());
    EXPECT_EQ(at("/api"), transfer->getTarget());
    transfer->addObserver(heard.get());

    ASSERT_TRUE(transfer->start());
    EXPECT_EQ(64, handler->bytes) << "the file's stream, open for reading";
    ASSERT_TRUE(handler->observer);
    ObjectRef<IMessage> done = adoptRef(ZorvCreateNetMessage(upload::kUploadComplete));
    handler->observer->notify(nullptr, *done);
    EXPECT_TRUE(heard->saw(upload::kUploadComplete)) << "the transfer's observers hear the handler's news";

    ASSERT_TRUE(transfer->restart());
    transfer->cancel();
    // restart resets the running upload before it begins the second one, and cancel adds the last
    // reset.
    EXPECT_EQ((std::vector<std::string>{"begin", "reset", "begin", "reset"}), handler->calls);
    transfer->removeObserver(heard.get());
}

TEST_F(UploadsTest, AMissingFileHasNoSizeAndDoesNotStart) {
    auto handler = makeRef<RecordingHandler>();
    ObjectRef<FileTransfer> transfer =
        adoptRef(ZorvCreateFileTransfer(at("/api").c_str(), "/nonexistent/take.wav", handler.get()));
    // Creation succeeds for a missing file. The failure shows as size 0 and a false start, and the
    // handler is never called. A missing handler, in contrast, already makes the creation return
    // null.
    EXPECT_EQ(0, transfer->getSize());
    EXPECT_FALSE(transfer->start());
    EXPECT_TRUE(handler->calls.empty());
    EXPECT_EQ(nullptr, ZorvCreateFileTransfer(at("/api").c_str(), "/tmp/x", nullptr));
}

} // namespace
} // namespace tz
