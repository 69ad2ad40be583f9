/*
 * Runs uploads from a file on disk to the web server through the FileTransfer that Server creates.
 * The fixture writes the file and routes the asset call, the progress reports and the upload
 * address to the same server. One test checks what the transfer knows before it starts, then pumps
 * the run loop to the end and compares the bytes received. The other shows that a file that does
 * not exist stops the transfer before any request.
 */
#include "webservice/account/Server.h"
#include "webservice/account/StorageUpload.h"

#include "foundation/objects/core/Variant.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "webservice/client/WebClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tz {
namespace {

/** What the transfer's observers hear: the end's result code. */
class TransferHeard : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        // The id is compared as a std::string, so by content and not by pointer. Other messages
        // leave the code alone.
        if (std::string(message.getID().str()) == upload::kUploadComplete) code = message.getArg(0).asInt();
    }
    // Stands for "no end heard yet". The test waits for a code of 0 or more, so a negative failure
    // code does not satisfy the wait either.
    std::int32_t code = -1;
};

// The cast is unchecked, so this fits only transfers whose handler is a StorageUploadHandler, such
// as those from createUploadTransfer.
StorageUploadHandler& handlerOf(const FileTransfer& transfer) {
    return static_cast<StorageUploadHandler&>(transfer.getHandler());
}

class UploadTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWebClientClasses();
        registerAccountClasses();
        ZorvNetSetTrustedCertificateForTesting(web.authorityPem());
        server->baseUrl = Url(String::fromUTF8(web.baseUrl() + "/api"), IUrl::kFile);
        server->language = "en";
        // The address handed out points back to this server, so the upload itself can be examined
        // among its requests.
        web.route("/api/user/storage/create_asset",
                  test::WebReply::text(R"({"resultCode":"OK","response":{"uploadUrl":")" + web.baseUrl() +
                                       R"(/upload/A1","assetId":"A1"}})"));
        web.route("/api/user/storage/update_progress", test::WebReply::text(R"({"resultCode":"OK"})"));
        web.route("/upload/A1", test::WebReply::text(""));
        path = folder.at("take.wav");
        // The unnamed stream closes at the end of the statement, so all 300000 bytes are on disk
        // before a test asks for the size.
        std::ofstream(path) << std::string(300000, 'w');
    }
    void TearDown() override { ZorvNetResetForTesting(); }

    test::TemporaryFolder folder;
    test::TestWebServer web;
    ObjectRef<Server> server = makeRef<Server>();
    std::string path;
};

TEST_F(UploadTransferTest, TheLocalFileGoesUpWithItsNameAndSize) {
    // Name, size and type are left unset on purpose of the checks below: they have to come from
    // the file, here "take.wav", 300000 and "wav".
    AssetDescription description;
    description.header.accountToken = String("bare");
    description.categoryId = String("backups");
    ObjectRef<FileTransfer> transfer = adoptRef(
        server->createUploadTransfer(Url(String::fromUTF8("file://" + path), IUrl::kFile), description));
    ASSERT_TRUE(transfer);
    EXPECT_EQ("$APPCOMPANY Account", transfer->getTitle());
    EXPECT_EQ(web.baseUrl() + "/api", transfer->getTarget()) << "the server's base address";
    EXPECT_EQ(300000, transfer->getSize());
    EXPECT_EQ(300000, handlerOf(*transfer).getDescription().fileSize);
    EXPECT_EQ("take.wav", handlerOf(*transfer).getDescription().fileName.toUTF8());
    EXPECT_EQ("wav", handlerOf(*transfer).getDescription().fileType.extension.toUTF8());
    auto heard = makeRef<TransferHeard>();
    transfer->addObserver(heard.get());
    ASSERT_TRUE(transfer->start());
    // Waits for the handler as well as for the code, so no account request is still open when the
    // results are read.
    ASSERT_TRUE(test::pumpUntil([&] { return heard->code >= 0 && !handlerOf(*transfer).hasPending(); }));
    // heard is declared after transfer and so is released first; it is taken off the observers
    // before that.
    transfer->removeObserver(heard.get());
    EXPECT_EQ(0, heard->code);
    // Stays 0 if no request reached the upload address, which then fails the comparison.
    std::size_t put = 0;
    for (const auto& request : web.requests())
        if (request.path == "/upload/A1") put = request.body.size();
    EXPECT_EQ(300000u, put);
}

// Creating the transfer still succeeds with size 0; the refusal comes from start, and not even the
// asset call is sent.
TEST_F(UploadTransferTest, AMissingFileDoesNotStart) {
    ObjectRef<FileTransfer> transfer = adoptRef(server->createUploadTransfer(
        Url(String::fromUTF8("file://" + folder.at("none.wav")), IUrl::kFile), AssetDescription()));
    EXPECT_EQ(0, transfer->getSize());
    EXPECT_FALSE(transfer->start());
    EXPECT_TRUE(web.requests().empty());
}

} // namespace
} // namespace tz
