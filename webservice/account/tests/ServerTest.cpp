/*
 * Sends the account service's calls to a local HTTPS server and checks both directions: the
 * method, path and ordered parameters that arrive, and what a ServerResult makes of the reply. A
 * call returns an operation that the fixture adopts, pumps to its end and turns into its
 * ServerResult. The endpoint and reply tests are tables, with one case per call variant or
 * response body. The rest covers the download link, the choice of language, failures without an
 * HTTP answer, and the life of the shared Server instance, from first use and cloning to
 * destruction with the kernel.
 */
#include "webservice/account/Server.h"
#include "webservice/account/AccountToken.h"
#include "webservice/account/tests/AccountTesting.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/ciphers/Material.h"
#include "platform/base/testing/TestNames.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "platform/system/locale/LocaleManager.h"
#include "webservice/client/WebClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::composite;
using test::Pairs;
using test::pairsOf;

// Kind "a" selects ACCESS, so that text and not the composite must arrive as access_token.
const std::string kAccount = composite(R"({"i":"ID","r":"REFRESH","a":"ACCESS","e":9,"t":"a"})");

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWebClientClasses();
        registerAccountClasses();
        ZorvNetSetTrustedCertificateForTesting(web.authorityPem());
        server->baseUrl = Url(String::fromUTF8(web.baseUrl() + "/api"), IUrl::kFile);
        // Makes the expected parameters independent of the machine's locale.
        server->language = "de";
    }
    void TearDown() override { ZorvNetResetForTesting(); }

    /** Waits for the operation; its result. */
    ObjectRef<ServerResult> finish(IAsyncOperation* raw, std::int32_t expectedState = 2) {
        // Adopts the reference that the call returned, so callers pass the raw pointer and must
        // not release it.
        ObjectRef<IAsyncOperation> operation = adoptRef(raw);
        EXPECT_TRUE(test::pumpUntil([&] { return operation->getState() > 1; }));
        // State 2 also covers replies in which the server reports an error; 3 is expected when no
        // HTTP exchange took place.
        EXPECT_EQ(expectedState, operation->getState());
        Variant result;
        operation->getResult(result);
        // The extra reference keeps the result alive after the Variant and the operation are gone.
        return retainRef(unknown_cast<ServerResult>(result.asUnknown()));
    }

    test::TestWebServer web;
    ObjectRef<Server> server = makeRef<Server>();
};

struct EndpointCase {
    const char* name;
    // Wraps the call so that one test body can run methods with different argument types. The raw
    // pointer it returns carries a reference, which finish takes over.
    std::function<IAsyncOperation*(Server&)> call;
    const char* method;
    const char* path;
    // Expected in this order after decoding; a name that is not listed must be absent from the
    // request.
    Pairs parameters;
};

CallHeader header() {
    CallHeader made;
    made.accountToken = String::fromUTF8(kAccount);
    return made;
}

class Endpoints : public ServerTest, public ::testing::WithParamInterface<EndpointCase> {};

// The method decides where the parameters have to be: in the form body for POST, in the query for
// GET.
TEST_P(Endpoints, MethodPathAndParametersInOrder) {
    const EndpointCase& c = GetParam();
    web.route(c.path, test::WebReply::text(R"({"resultCode":"OK"})"));
    ObjectRef<ServerResult> result = finish(c.call(*server));
    ASSERT_TRUE(result);
    const auto requests = web.requests();
    // One call makes one request; the check also guards the index below.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(c.method, requests[0].method);
    EXPECT_EQ(c.path, requests[0].path);
    if (std::string(c.method) == "POST") {
        EXPECT_EQ("", requests[0].query);
        EXPECT_EQ("application/x-www-form-urlencoded", requests[0].header("Content-Type"));
        EXPECT_EQ(c.parameters, pairsOf(requests[0].body));
    } else {
        EXPECT_EQ(c.parameters, pairsOf(requests[0].query));
    }
    String code;
    result->getResultCode(code);
    EXPECT_EQ("OK", code.toUTF8());
}

// The contentId holds a space to exercise escaping, and an empty product or beta stands for a
// parameter that must be left out.
ContentArguments content(const char* product, const char* beta) {
    ContentArguments arguments;
    arguments.header = header();
    arguments.productId = String(product);
    arguments.contentId = String("C 1");
    arguments.betaId = String(beta);
    return arguments;
}

// The call's own parameters come first, then access_token where the call carries a header, then
// language. Empty optional values are left out while required ones are sent empty:
// StorageItemsWithoutParent sends an empty categoryId but no parentId. GetToken has p&ss=w as its
// password, which would fall apart into two parameters without escaping. StorageStats sends
// neither the category nor the parent of its argument. The service itself fills in platform_id,
// and the value expected here is the one for Linux.
INSTANTIATE_TEST_SUITE_P(
    Account, Endpoints,
    ::testing::Values(
        EndpointCase{"ContentVersion",
                     [](Server& s) { return s.getContentVersion(content("P", "B")); },
                     "GET",
                     "/api/content/version",
                     {{"productId", "P"},
                      {"contentId", "C 1"},
                      {"betaId", "B"},
                      {"access_token", "ACCESS"},
                      {"language", "de"}}},
        EndpointCase{"ContentVersionWithoutProductAndBeta",
                     [](Server& s) { return s.getContentVersion(content("", "")); },
                     "GET",
                     "/api/content/version",
                     {{"contentId", "C 1"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"GetToken",
                     [](Server& s) { return s.getToken(String("ann"), String("p&ss=w"), String("app")); },
                     "POST",
                     "/api/user/get_token",
                     {{"username", "ann"}, {"password", "p&ss=w"}, {"client_id", "app"}, {"language", "de"}}},
        EndpointCase{"FirebaseToken",
                     [](Server& s) { return s.getFirebaseToken(TokenArguments{header()}); },
                     "GET",
                     "/api/user/get_firebase_token",
                     {{"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"IceConfig",
                     [](Server& s) {
                         // A negative ttl is passed through as "-30", without clamping.
                         return s.getIceConfig(IceConfigArguments{header(), -30});
                     },
                     "GET",
                     "/api/user/get_ice_config",
                     {{"ttl", "-30"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{
            "DeveloperToken",
            [](Server& s) {
                return s.getDeveloperToken(DeveloperTokenArguments{header(), String("KEY"), String("V")});
            },
            "GET",
            "/api/user/get_developer_token",
            {{"publicKey", "KEY"}, {"vendorName", "V"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{
            "DeveloperTokenWithoutVendor",
            [](Server& s) {
                // The key is required and sent empty; the vendor name is optional and disappears.
                return s.getDeveloperToken(DeveloperTokenArguments{header(), String(""), String("")});
            },
            "GET",
            "/api/user/get_developer_token",
            {{"publicKey", ""}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"SegmentToken",
                     [](Server& s) { return s.getSegmentToken(String("app")); },
                     "GET",
                     "/api/user/get_segment_token",
                     {{"client_id", "app"}, {"platform_id", "linux"}, {"language", "de"}}},
        EndpointCase{"CognitoConfig",
                     [](Server& s) { return s.getCognitoConfig(String("app")); },
                     "GET",
                     "/api/user/cognito_config",
                     {{"client_id", "app"}, {"language", "de"}}},
        EndpointCase{"Profile",
                     [](Server& s) { return s.getProfile(TokenArguments{header()}); },
                     "GET",
                     "/api/user/profile",
                     {{"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{
            "Preferences",
            [](Server& s) {
                // True and false arrive as 1 and 0, whereas first_sync further down is either
                // "true" or absent.
                return s.setPreferences(PreferencesArguments{header(), String("app"), true});
            },
            "POST",
            "/api/user/preferences",
            {{"client_id", "app"}, {"tracking", "1"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{
            "PreferencesWithoutTracking",
            [](Server& s) {
                // False is sent as 0 and not dropped the way an empty optional text is.
                return s.setPreferences(PreferencesArguments{header(), String("app"), false});
            },
            "POST",
            "/api/user/preferences",
            {{"client_id", "app"}, {"tracking", "0"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"BareTokenSentWhole",
                     [](Server& s) {
                         // Built without header(), because this token has no WLT. prefix: there is
                         // nothing to take apart and the text goes out unchanged.
                         TokenArguments arguments;
                         arguments.header.accountToken = String("bare");
                         return s.getProfile(arguments);
                     },
                     "GET",
                     "/api/user/profile",
                     {{"access_token", "bare"}, {"language", "de"}}},
        EndpointCase{"StorageStats",
                     [](Server& s) { return s.requestStorageStats(StorageFolderRef{header(), String("c"), String("p")}); },
                     "GET",
                     "/api/user/storage/stats",
                     {{"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"StorageItemsWithoutParent",
                     [](Server& s) { return s.requestStorageItems(StorageFolderRef{header(), String(""), String("")}); },
                     "GET",
                     "/api/user/storage",
                     {{"categoryId", ""}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"StorageItems",
                     [](Server& s) { return s.requestStorageItems(StorageFolderRef{header(), String("c"), String("p")}); },
                     "GET",
                     "/api/user/storage",
                     {{"categoryId", "c"}, {"parentId", "p"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"CreateFolder",
                     [](Server& s) {
                         // Two texts are empty here: one is optional and vanishes, while the name
                         // is required and stays.
                         return s.createFolder(CreateFolderArguments{header(), String("c"), String(""), String("")});
                     },
                     "POST",
                     "/api/user/storage/create_folder",
                     {{"categoryId", "c"}, {"name", ""}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"CreateAssetInFull",
                     [](Server& s) {
                         // The members are assigned in another order than they are sent, so the
                         // order in the request is the method's own, with fileName first.
                         UploadDescription d;
                         d.header = header();
                         d.categoryId = String("c");
                         d.parentId = String("p");
                         d.stemGroupingId = String("sg");
                         d.formatGroupingId = String("fg");
                         d.uploadType = String("stems");
                         d.description = String("d");
                         // Of these three texts the MIME type alone is sent, as fileMetaInfoType;
                         // the description and the extension stay behind.
                         d.metaInfoType = FileTypeTexts{String("Meta"), String("json"), String("application/json")};
                         d.fileMetaInfo = String("{}");
                         d.fileName = String("Song.wav");
                         // The file type supplies two parameters, extension and mimeType; its
                         // description is not sent.
                         d.fileType = FileTypeTexts{String("Wave"), String("wav"), String("audio/wav")};
                         // More than an unsigned 32-bit number can hold (4294967295), so a
                         // narrowed size would arrive as a wrong number.
                         d.fileSize = 5000000000;
                         return s.createAsset(d);
                     },
                     "POST",
                     "/api/user/storage/create_asset",
                     {{"fileName", "Song.wav"},
                      {"categoryId", "c"},
                      {"parentId", "p"},
                      {"extension", "wav"},
                      {"mimeType", "audio/wav"},
                      {"fileSize", "5000000000"},
                      {"uploadType", "stems"},
                      {"fileMetaInfoType", "application/json"},
                      {"fileMetaInfo", "{}"},
                      {"stemGroupingId", "sg"},
                      {"formatGroupingId", "fg"},
                      {"description", "d"},
                      {"access_token", "ACCESS"},
                      {"language", "de"}}},
        EndpointCase{"CreateAssetBare",
                     [](Server& s) {
                         // The file name, category, extension and size go out even when unset, as
                         // empty texts and 0, while the parent, groupings, upload type, meta info
                         // and description are dropped.
                         UploadDescription d;
                         d.header = header();
                         d.fileType.mimeType = String("audio/wav");
                         // A description alone leaves the MIME type empty, so fileMetaInfoType
                         // must not appear.
                         d.metaInfoType.description = String("only a description");
                         return s.createAsset(d);
                     },
                     "POST",
                     "/api/user/storage/create_asset",
                     {{"fileName", ""},
                      {"categoryId", ""},
                      {"extension", ""},
                      {"mimeType", "audio/wav"},
                      {"fileSize", "0"},
                      {"access_token", "ACCESS"},
                      {"language", "de"}}},
        EndpointCase{"UpdateProgress",
                     [](Server& s) { return s.updateUploadProgress(UploadProgress{header(), String("c"), String("a"), 37}); },
                     "POST",
                     "/api/user/storage/update_progress",
                     {{"categoryId", "c"}, {"assetId", "a"}, {"percentDone", "37"}, {"access_token", "ACCESS"},
                      {"language", "de"}}},
        EndpointCase{"DeleteItem",
                     [](Server& s) { return s.deleteStorageItem(StorageItemRef{header(), String("c"), String("")}); },
                     "POST",
                     "/api/user/storage/delete",
                     {{"categoryId", "c"}, {"id", ""}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"UpdateAsset",
                     [](Server& s) {
                         // The empty text between the category and the id does not reach the
                         // request.
                         return s.updateAsset(UpdateAssetArguments{header(), String("c"), String(""), String("i"), String("n")});
                     },
                     "POST",
                     "/api/user/storage/update_asset",
                     {{"categoryId", "c"}, {"id", "i"}, {"name", "n"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"Collaborators",
                     [](Server& s) { return s.requestCollaborators(WorkspaceRef{header(), String("w")}); },
                     "GET",
                     "/api/user/collaboration/collaborators",
                     {{"workspace_id", "w"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"Invite",
                     [](Server& s) {
                         return s.inviteCollaborator(InvitationArguments{header(), String("w"), String("bo@example.org")});
                     },
                     "POST",
                     "/api/user/collaboration/invite_collaborator",
                     {{"workspace_id", "w"}, {"email", "bo@example.org"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"UpdateCollaboratorRoleOnly",
                     [](Server& s) {
                         // The empty text before the role is left out, so a change of the role
                         // alone sends no empty value for the other setting.
                         return s.updateCollaborator(CollaboratorChange{header(), String("7"), String(""), String("admin")});
                     },
                     "POST",
                     "/api/user/collaboration/update_collaborator",
                     {{"id", "7"}, {"role", "admin"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"SyncComplete",
                     [](Server& s) { return s.notifySyncComplete(SyncCompleteArguments{header(), String("f"), false}); },
                     "POST",
                     "/api/user/collaboration/notify_sync_complete",
                     {{"folder_id", "f"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"FirstSyncComplete",
                     [](Server& s) { return s.notifySyncComplete(SyncCompleteArguments{header(), String("f"), true}); },
                     "POST",
                     "/api/user/collaboration/notify_sync_complete",
                     {{"folder_id", "f"}, {"first_sync", "true"}, {"access_token", "ACCESS"}, {"language", "de"}}},
        EndpointCase{"Betas",
                     [](Server& s) { return s.requestBetaPrograms(header()); },
                     "GET",
                     "/api/user/betas",
                     {{"access_token", "ACCESS"}, {"language", "de"}}}),
    test::CaseName());

TEST_F(ServerTest, DownloadLinkCarriesNoLanguageAndDownloadsRaw) {
    Url link;
    server->getContentDownloadUrl(link, content("", "B"));
    String text;
    link.getUrl(text, true);
    // The space becomes %20 and the language is missing, unlike in the requests above. The access
    // token is part of the link.
    EXPECT_EQ(web.baseUrl() + "/api/content/download?contentId=C%201&betaId=B&access_token=ACCESS",
              text.toUTF8());

    struct Case {
        std::int32_t status;
        const char* code;
    };
    // 204 is a success status in HTTP but brings no content, so a download counts it as failed
    // just like 404.
    for (const Case c : {Case{200, "OK"}, Case{404, "ProtocolFailed"}, Case{204, "ProtocolFailed"}}) {
        SCOPED_TRACE(c.status);
        // HTTP allows no body with a 204 reply, so the text is empty there.
        web.route("/api/content/download", test::WebReply::text(c.status == 204 ? "" : "bytes", c.status));
        ObjectRef<ServerResult> result = finish(server->downloadContent(content("", "B")));
        ASSERT_TRUE(result);
        String code;
        result->getResultCode(code);
        EXPECT_EQ(c.code, code.toUTF8());
        // The stream has to exist after a failed download too, so its presence is no sign of
        // success and the result code decides. getStream hands over a reference, which adoptRef
        // takes.
        ObjectRef<IStream> stream = adoptRef(result->getStream());
        ASSERT_TRUE(stream);
    }
}

TEST_F(ServerTest, TheBaseUrlsOwnParametersStayOnEveryGet) {
    // A service address may carry parameters of its own (a key): every GET and the download link keep
    // them, a parameter of the call takes the place of one of the same name, and a POST sends no query.
    server->baseUrl = Url(String::fromUTF8(web.baseUrl() + "/api?key=K&language=en"), IUrl::kFile);
    web.route("/api/content/version", test::WebReply::text(R"({"resultCode":"OK"})"));
    web.route("/api/user/get_token", test::WebReply::text(R"({"resultCode":"OK"})"));
    // Each call is finished before the next one starts, so requests[0] is the GET and requests[1]
    // the POST.
    ASSERT_TRUE(finish(server->getContentVersion(content("", "B"))));
    ASSERT_TRUE(finish(server->getToken(String("ann"), String("pw"), String("app"))));
    const auto requests = web.requests();
    ASSERT_EQ(2u, requests.size());
    // The base address has language=en in second place; the value becomes de there, and the call's
    // own parameters follow after it.
    EXPECT_EQ((Pairs{{"key", "K"},
                     {"language", "de"},
                     {"contentId", "C 1"},
                     {"betaId", "B"},
                     {"access_token", "ACCESS"}}),
              pairsOf(requests[0].query));
    EXPECT_EQ("", requests[1].query);
    EXPECT_EQ((Pairs{{"username", "ann"}, {"password", "pw"}, {"client_id", "app"}, {"language", "de"}}),
              pairsOf(requests[1].body));

    Url link;
    server->getContentDownloadUrl(link, content("", "B"));
    String text;
    link.getUrl(text, true);
    EXPECT_EQ(web.baseUrl() +
                  "/api/content/download?key=K&language=en&contentId=C%201&betaId=B&access_token=ACCESS",
              text.toUTF8())
        << "the link adds no language of its own";
}

struct ReplyCase {
    const char* name;
    std::int32_t status;
    std::string body;
    const char* code;
    const char* text;
    const char* value; // getValue with the key "k"
    Pairs fields;      // empty: getFields false
    // What getFields itself returns; where it is false, the fields are expected to be empty.
    bool fieldsRead;
    const char* stream; // bytes of getStream, null: none
    bool list;
    bool attributes;
    // Also decides the expiry signal: one message when true, none otherwise.
    bool tokenInvalid;
};

// Observer that counts kAccessTokenExpired and ignores other messages, so unrelated notifications
// cannot disturb the count.
class ExpiryCounter : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == account::kAccessTokenExpired) ++count;
    }
    int count = 0;
};

class Replies : public ServerTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, EveryResultAnswerAndTheExpirySignal) {
    const ReplyCase& c = GetParam();
    web.route("/api/user/profile", test::WebReply::text(c.body, c.status));
    auto counter = makeRef<ExpiryCounter>();
    // The message is watched for on the shared instance, although the request runs on the
    // fixture's own server object.
    Server::instance().addObserver(counter.get());
    // The expected state stays 2 throughout, because an error reply, even with status 500, is
    // still a completed exchange.
    ObjectRef<ServerResult> result = finish(server->getProfile(TokenArguments{header()}));
    // Comes before the assertion that can leave the test early, so that the shared instance is not
    // left with this test's counter as an observer.
    Server::instance().removeObserver(counter.get());
    ASSERT_TRUE(result);
    String text;
    result->getResultCode(text);
    EXPECT_EQ(c.code, text.toUTF8());
    result->getResultText(text);
    EXPECT_EQ(c.text, text.toUTF8());
    result->getValue(text, "k");
    EXPECT_EQ(c.value, text.toUTF8());
    StringDictionary fields;
    EXPECT_EQ(c.fieldsRead, result->getFields(fields));
    Pairs read;
    // Reads the entries by index, so the comparison also checks their order.
    for (std::int32_t i = 0; i < fields.countEntries(); ++i)
        read.emplace_back(String(const_cast<IString*>(fields.getKeyAt(i)), false).toUTF8(),
                          String(const_cast<IString*>(fields.getValueAt(i)), false).toUTF8());
    EXPECT_EQ(c.fields, read);
    ObjectRef<IStream> stream = adoptRef(result->getStream());
    if (c.stream) {
        ASSERT_TRUE(stream);
        std::string bytes;
        char block[256];
        // Goes back to the start, so the check does not depend on where the stream's position was
        // left.
        stream->seek(0, IStream::kSeekSet);
        // Reads blocks until nothing more comes; 0 and a negative count both end the loop.
        for (std::int32_t got; (got = stream->read(block, sizeof block)) > 0;)
            bytes.append(block, static_cast<std::size_t>(got));
        EXPECT_EQ(c.stream, bytes);
    } else {
        EXPECT_FALSE(stream);
    }
    EXPECT_EQ(c.list, result->getResponseList() != nullptr);
    EXPECT_EQ(c.attributes, result->getResponseAttributes() != nullptr);
    EXPECT_EQ(c.tokenInvalid, result->isTokenInvalid());
    EXPECT_EQ(c.tokenInvalid ? 1 : 0, counter->count);
}

// A text payload has a double role: getValue returns it undecoded, while getFields and getStream
// work on its Base64-decoded bytes. A nested object shows up among the fields as [OBJECT].
// "Invalid Token!" marks a rejected token beside the code unauthorized, even inside a longer text,
// but not beside OK. A reply that is no JSON object, or whose resultCode is no text, becomes
// ProtocolFailed with the HTTP status in its message, even for status 200. For the code Nope, a
// missing resultText is replaced by a message that names the code.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Replies,
    ::testing::Values(
        ReplyCase{
            "OnlyOK", 200, R"({"resultCode":"OK"})", "OK", "", "", {}, false, nullptr, false, false, false},
        ReplyCase{"ObjectPayload",
                  200,
                  R"({"resultCode":"OK","response":{"k":1,"t":"x","o":{"a":1}}})",
                  "OK",
                  "",
                  "1",
                  {{"k", "1"}, {"t", "x"}, {"o", "[OBJECT]"}},
                  true,
                  nullptr,
                  false,
                  true,
                  false},
        ReplyCase{"TextPayloadIsBase64",
                  200,
                  R"({"resultCode":"OK","response":"eyJrIjoidiJ9"})",
                  "OK",
                  "eyJrIjoidiJ9",
                  "eyJrIjoidiJ9",
                  {{"k", "v"}},
                  true,
                  R"({"k":"v"})",
                  false,
                  false,
                  false},
        ReplyCase{"ListPayload",
                  200,
                  R"({"resultCode":"OK","response":[{"id":1},"x"]})",
                  "OK",
                  "",
                  "",
                  {},
                  false,
                  nullptr,
                  true,
                  false,
                  false},
        ReplyCase{"ServerFailure",
                  200,
                  R"({"resultCode":"Nope","resultText":"Not today"})",
                  "Nope",
                  "Not today",
                  "",
                  {},
                  false,
                  nullptr,
                  false,
                  false,
                  false},
        ReplyCase{"OtherCodeWithoutText",
                  200,
                  R"({"resultCode":"Nope"})",
                  "Nope",
                  "The request failed (Nope).",
                  "",
                  {},
                  false,
                  nullptr,
                  false,
                  false,
                  false},
        ReplyCase{"RejectedToken",
                  200,
                  R"({"resultCode":"unauthorized","response":"xx Invalid Token!"})",
                  "unauthorized",
                  "Your authorization has expired. Please log in again.",
                  "xx Invalid Token!",
                  {},
                  false,
                  nullptr,
                  false,
                  false,
                  true},
        ReplyCase{"InvalidTokenWithOK",
                  200,
                  R"({"resultCode":"OK","response":"Invalid Token!"})",
                  "OK",
                  "Invalid Token!",
                  "Invalid Token!",
                  {},
                  false,
                  nullptr,
                  false,
                  false,
                  false},
        ReplyCase{"NoJson",
                  500,
                  "<html>oops</html>",
                  "ProtocolFailed",
                  "An error occurred at the server (Status 500).",
                  "",
                  {},
                  false,
                  nullptr,
                  false,
                  false,
                  false},
        ReplyCase{"TopLevelArray",
                  200,
                  R"([1,2])",
                  "ProtocolFailed",
                  "An error occurred at the server (Status 200).",
                  "",
                  {},
                  false,
                  nullptr,
                  false,
                  false,
                  false},
        ReplyCase{"MembersOfTheWrongKind",
                  200,
                  R"({"resultCode":5,"resultText":["a"],"action":"x"})",
                  "ProtocolFailed",
                  "An error occurred at the server (Status 200).",
                  "",
                  {},
                  false,
                  nullptr,
                  false,
                  false,
                  false}),
    test::CaseName());

TEST_F(ServerTest, ActionsAreReadWhenTheyAreObjects) {
    web.route("/api/user/profile",
              test::WebReply::text(
                  R"({"resultCode":"OK","action":{"actionTitle":"Go","actionURL":"https://x.org/a"}})"));
    ObjectRef<ServerResult> result = finish(server->getProfile(TokenArguments{header()}));
    ASSERT_TRUE(result);
    Url url;
    String title;
    EXPECT_TRUE(result->getAction(url, title));
    String text;
    url.getUrl(text, false);
    EXPECT_EQ("https://x.org/a", text.toUTF8());
    EXPECT_EQ("Go", title.toUTF8());
    // A result that has received no reply: getAction still returns true, so its return value does
    // not tell whether there is an action. The title keeps what the call before had put there.
    auto plain = makeRef<ServerResult>();
    EXPECT_TRUE(plain->getAction(url, title)); // nothing written
    EXPECT_EQ("Go", title.toUTF8());
}

TEST_F(ServerTest, WithoutBaseUrlCallsFailAtOnceAsNetworkFailures) {
    // Takes back the address from SetUp; without one, a call must end before a request is sent.
    server->baseUrl = Url();
    ObjectRef<ServerResult> result = finish(server->getProfile(TokenArguments{header()}), 3);
    ASSERT_TRUE(result);
    String text;
    result->getResultCode(text);
    EXPECT_EQ("NetworkFailed", text.toUTF8());
    // A POST has to fail the same way as the GET above. The status stays 0 because no HTTP answer
    // came.
    result = finish(server->getToken(String("ann"), String("secret"), String("app")), 3);
    ASSERT_TRUE(result);
    EXPECT_EQ(0, result->status);
    EXPECT_TRUE(web.requests().empty());
    Url url;
    // The loopback redirect is acceptable in itself, so a server without addresses answers
    // kResultUnexpected and not kResultInvalidArgument.
    EXPECT_EQ(kResultUnexpected,
              server->getAuthorizationUrl(url, String("app"), Url(String("http://127.0.0.1:9/cb"))));
}

TEST_F(ServerTest, NoExchangeIsANetworkFailure) {
    web.route("/api/user/profile", test::WebReply{200, {}, "", 0, test::WebReply::kNoReply});
    // A plain call without an HTTP answer ends in state 3, whereas refreshToken reports the same
    // code in an operation that ends in state 2.
    ObjectRef<ServerResult> result = finish(server->getProfile(TokenArguments{header()}), 3);
    ASSERT_TRUE(result);
    String text;
    result->getResultCode(text);
    EXPECT_EQ("NetworkFailed", text.toUTF8());
}

TEST_F(ServerTest, LanguageIsTheServersElseTheLocales) {
    web.route("/api/user/cognito_config", test::WebReply::text("{}"));
    // Clears the value from SetUp; with an empty language the locale manager's answer is sent.
    server->language.clear();
    finish(server->getCognitoConfig(String("app")));
    const auto requests = web.requests();
    ASSERT_EQ(1u, requests.size());
    const Pairs sent = pairsOf(requests[0].query);
    // The two parameters are client_id and language; the check keeps the index below in range.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("language", sent[1].first);
    // Compared with the manager's present answer, so the test holds on a machine with another
    // locale.
    EXPECT_EQ(ZorvGetLocaleManager().getLanguage(), sent[1].second);
}

// The fixtures call the two register functions by hand; a program that starts the kernel relies on
// these named hooks in its list instead.
TEST(ServerClassesTest, AProgramThatStartsTheKernelListsTheServiceClasses) {
    for (const char* name : {"WebClientClasses", "AccountClasses"}) {
        // Stays null when no hook has the name, which the assertion then reports together with the
        // name.
        const Kernel::InitHook* hook = nullptr;
        for (const Kernel::InitHook& each : Kernel::instance().getInitHooks())
            if (each.name && std::strcmp(each.name, name) == 0) hook = &each;
        ASSERT_NE(hook, nullptr) << name;
        EXPECT_EQ(hook->priority, 100) << name;
        // Runs the hook directly, so the classes are registered before the lookup after the loop,
        // whether or not another test has done it.
        EXPECT_TRUE(hook->function()) << name;
    }
    // Compares addresses: the list must give back the class's own type info, not an equal copy.
    EXPECT_EQ(ClassList::instance().findByName("ServerResult"), &ServerResult::typeInfo);
}

TEST(ServerInstanceTest, OneInstanceFromFirstUse) {
    Server& first = Server::instance();
    EXPECT_EQ(&first, &Server::instance());
    // Expects that nobody has given the shared instance a base address; the fixtures set theirs on
    // server objects of their own.
    EXPECT_TRUE(first.baseUrl.isEmpty());
    // The clone below must carry these values, which a newly made server would not have.
    first.tokenType = "id_token";
    first.tokenExpiration = 3600;
    first.domain = String("https://auth.example.org/token");
    {
        // The clone comes with a reference that ends with this block, so the check after it sees
        // the state once the clone is gone.
        ObjectRef<Server> clone = adoptRef(static_cast<Server*>(first.clone()));
        EXPECT_EQ("id_token", clone->tokenType);
        EXPECT_EQ(3600, clone->tokenExpiration);
        EXPECT_EQ("https://auth.example.org/token", clone->domain.toUTF8());
    }
    EXPECT_EQ(&first, Server::current()); // a clone that goes leaves the instance
    void* face = nullptr;
    ASSERT_EQ(kResultOk, first.queryInterface(IWebAccountService::iidAlias, &face));
    // The cast matters: with several base classes, the interface's address can differ from the
    // object's own.
    EXPECT_EQ(static_cast<IWebAccountService*>(&first), face);
    first.release(); // the query's reference
}

// The instance goes with the kernel's clean-up list; the next use makes a new one instead of handing out
// the freed one. Its own process, since the kernel goes with it.
TEST(ServerInstanceDeathTest, DestroyedInstanceClearsTheReference) {
    // The threadsafe style starts the test program anew for the child process, so the child does
    // not inherit a copy of a process with running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 1 with a line on stderr for a failed step, 0 once
    // it gets through. The kernel is destroyed in that process and the other tests keep theirs.
    EXPECT_EXIT(
        {
            Server::instance().tokenType = "id_token";
            Kernel::destroy();
            if (Server::current() != nullptr) {
                std::fputs("the reference outlived the instance\n", stderr);
                // _Exit skips exit handlers and the destructors of static objects, which would
                // otherwise run after the kernel has been destroyed.
                std::_Exit(1);
            }
            Server& next = Server::instance();
            if (Server::current() != &next || !next.tokenType.empty()) {
                // The new instance is known by its empty tokenType and not by a new address, since
                // memory just freed may be given out again at the same place.
                std::fputs("the next use did not make a new instance\n", stderr);
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tz
