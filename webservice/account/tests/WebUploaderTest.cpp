/*
 * Tests WebUploader alone against a local web server, without the account calls around it. Each
 * test routes a reply, starts an upload of the fixture's stream and pumps the run loop until the
 * observer has a result code or, after a cancel, until the uploader is idle. The observer's two
 * lists then show which progress and which end it was told. Failures can show in two places: in
 * the value startUpload returns, or later in the code the observer gets.
 */
#include "webservice/account/WebUploader.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "webservice/client/WebClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Keeps every completion code and not just the last, so an end told twice would show as a second
// entry.
class UploadHeard : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        const std::string id = message.getID().str();
        if (id == "progressNotify")
            fractions.push_back(message.getArg(0).asDouble());
        else if (id == "uploadComplete")
            codes.push_back(message.getArg(0).asInt());
    }
    std::vector<double> fractions;
    std::vector<std::int32_t> codes;
};

class WebUploaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWebClientClasses();
        ZorvNetSetTrustedCertificateForTesting(web.authorityPem());
        // 3 << 20 is 3145728 bytes, or 3 MiB, which fits the 32-bit length that write takes.
        const std::string bytes(3 << 20, 'x');
        body->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // Runs before the members are destroyed, so the network is reset while the uploader and its
    // stream still exist.
    void TearDown() override { ZorvNetResetForTesting(); }

    test::TestWebServer web;
    ObjectRef<WebUploader> uploader = makeRef<WebUploader>();
    ObjectRef<UploadHeard> heard = makeRef<UploadHeard>();
    ObjectRef<MemoryStream> body = makeRef<MemoryStream>();
};

TEST_F(WebUploaderTest, PutsTheWholeStreamAndReportsTheShareSent) {
    // The route is given without the query; the server records "sig=x" apart from the path.
    web.route("/upload/A7", test::WebReply::text("", 200));
    const Url target(String::fromUTF8(web.baseUrl() + "/upload/A7?sig=x"), IUrl::kFile);
    ASSERT_EQ(kResultOk, uploader->startUpload("PUT", target, body.get(),
                                               {{"Content-Type", "application/octet-stream"}}, heard.get()));
    ASSERT_TRUE(test::pumpUntil([&] { return !heard->codes.empty(); }));
    // Comparing the whole list checks both the success code and that it was told exactly once.
    EXPECT_EQ(std::vector<std::int32_t>{0}, heard->codes);
    ASSERT_FALSE(heard->fractions.empty());
    // Shares may repeat but never fall, and none may pass 1.0. The last is not required to be 1.0.
    for (std::size_t i = 1; i < heard->fractions.size(); ++i)
        EXPECT_LE(heard->fractions[i - 1], heard->fractions[i]);
    EXPECT_LE(heard->fractions.back(), 1.0);
    const auto requests = web.requests();
    // Shows that the stream went out in a single request, and guards the index below.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("PUT", requests[0].method);
    EXPECT_EQ("sig=x", requests[0].query);
    EXPECT_EQ("application/octet-stream", requests[0].header("Content-Type"));
    EXPECT_EQ(std::size_t(3 << 20), requests[0].body.size());
}

// The 403 is known only after the transfer has run, so the start succeeds and the failure reaches
// the observer. The plain http address is refused by the return value of startUpload itself.
TEST_F(WebUploaderTest, RefusedAnswersAndAddressesFail) {
    web.route("/upload/A7", test::WebReply::text("no", 403));
    const Url target(String::fromUTF8(web.baseUrl() + "/upload/A7"), IUrl::kFile);
    ASSERT_EQ(kResultOk, uploader->startUpload("PUT", target, body.get(), {}, heard.get()));
    ASSERT_TRUE(test::pumpUntil([&] { return !heard->codes.empty(); }));
    EXPECT_EQ(std::vector<std::int32_t>{static_cast<std::int32_t>(kResultFailed)}, heard->codes);
    EXPECT_EQ(kResultFailed, uploader->startUpload("PUT", Url(String("http://example.org/u"), IUrl::kFile),
                                                   body.get(), {}, heard.get()));
}

TEST_F(WebUploaderTest, ACancelledUploadTellsNothing) {
    test::WebReply stall = test::WebReply::text("", 200);
    // The reply is held back until releaseStalls, so the upload cannot complete before it is
    // cancelled.
    stall.behaviour = test::WebReply::kStall;
    web.route("/upload/A7", stall);
    const Url target(String::fromUTF8(web.baseUrl() + "/upload/A7"), IUrl::kFile);
    ASSERT_EQ(kResultOk, uploader->startUpload("PUT", target, body.get(), {}, heard.get()));
    uploader->cancelUpload(heard.get());
    web.releaseStalls();
    // Checking for codes earlier would prove nothing, since none could have arrived yet. Once the
    // uploader is idle, an empty list means the end was kept from the observer.
    EXPECT_TRUE(test::pumpUntil([&] { return uploader->isIdle(); })); // the transfer's end came back
    EXPECT_TRUE(heard->codes.empty());
}

} // namespace
} // namespace tz
