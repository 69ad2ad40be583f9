/*
 * Drives token refresh and browser sign-in end to end against a local HTTPS test server, with a
 * fixed clock and captured debug output. A refresh takes the refresh token out of a composite
 * token, fetches the Cognito configuration if the server object has none, posts a grant to the
 * token endpoint and hands back a new composite. A sign-in first asks for the authorization
 * address, which stores a pending redirect with a random state; the redirect that comes back must
 * match it before a grant goes out. Operations finish on the run loop, so the tests pump it and
 * count the grants that arrived.
 */
#include "webservice/account/AccountToken.h"
#include "webservice/account/Server.h"
#include "webservice/account/tests/AccountTesting.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/testing/TestNames.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/net/testing/TestWebServer.h"
#include "platform/system/core/DebugOutput.h"
#include "webservice/client/WebClient.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::composite;
using test::Pairs;
using test::pairsOf;

// A fixed present: an "expires_in" of 3600 must give exactly 1800003600.
constexpr std::int64_t kNow = 1'800'000'000;

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWebClientClasses();
        registerAccountClasses();
        // The test server's certificate comes from its own authority, so without this trust the
        // HTTPS calls would not get through the handshake.
        ZorvNetSetTrustedCertificateForTesting(web.authorityPem());
        // The clock and the debug sink below are process-wide, so TearDown must put both back.
        Server::setClockForTesting([] { return kNow; });
        ZorvSetDebugOutput([this](std::string_view text) { debug.append(text); });
        server->baseUrl = Url(String::fromUTF8(web.baseUrl() + "/api"), IUrl::kFile);
        server->language = "en";
    }
    void TearDown() override {
        // The sink captures this fixture and has to go before the debug string is destroyed.
        ZorvSetDebugOutput({});
        Server::setClockForTesting(nullptr);
        ZorvNetResetForTesting();
    }

    // Fills fields that a cognito_config reply would otherwise supply, so refreshToken goes
    // straight to the token endpoint. tokenExpiration stays untouched.
    void configure() {
        server->appClientId = String("pool-client");
        server->domain = String::fromUTF8(tokenEndpoint());
        server->userPoolId = String("pool");
        server->tokenType = "access_token";
    }
    std::string tokenEndpoint() const { return web.baseUrl() + "/oauth2/token"; }

    // Takes over the reference in raw and runs the loop until the state passes 1. State 2 is
    // completion with a result, which includes refused and unreachable refreshes; the result code
    // tells them apart.
    ObjectRef<ServerResult> finish(IAsyncOperation* raw) {
        ObjectRef<IAsyncOperation> operation = adoptRef(raw);
        EXPECT_TRUE(test::pumpUntil([&] { return operation->getState() > 1; }));
        EXPECT_EQ(2, operation->getState());
        Variant result;
        operation->getResult(result);
        // Takes a reference of its own, because the Variant and the operation that hold the result
        // end with this function.
        return retainRef(unknown_cast<ServerResult>(result.asUnknown()));
    }

    // Counts arrivals at the token endpoint, the measure of whether a refresh token was sent out.
    std::size_t grants() const {
        std::size_t count = 0;
        for (const auto& request : web.requests())
            if (request.path == "/oauth2/token") ++count;
        return count;
    }

    // Declared before the server object, so that it is destroyed after it.
    test::TestWebServer web;
    ObjectRef<Server> server = makeRef<Server>();
    std::string debug;
};

struct SequenceCase {
    const char* name;
    bool configured;
    test::WebReply configReply; // when not configured
    std::string tokenType;
    test::WebReply tokenReply;
    const char* code;
    // The new token when "OK": i, r, a, e, t.
    const char* id;
    const char* refresh;
    const char* access;
    std::int64_t expiry;
    const char* kind;
    // False when the sequence must end before the token endpoint is asked.
    bool grantSent;
    // The complete debug output with its newline; an empty text demands silence.
    const char* debugLine;
};

test::WebReply json(const std::string& body, std::int32_t status = 200) {
    return test::WebReply::text(body, status);
}

// The exchange ends without an HTTP answer, which must read as NetworkFailed and not as a bad
// token.
const test::WebReply kNoReply{200, {}, "", 0, test::WebReply::kNoReply};
// Has no refresh_token member, so the new composite must carry the old refresh token over.
const char* kTokens = R"({"id_token":"NEWID","access_token":"NEWACCESS","expires_in":3600})";

class Sequences : public RefreshTest, public ::testing::WithParamInterface<SequenceCase> {};

// Runs one refresh and checks in turn the result code, the grant as it arrived, the debug output
// and the token that was put together.
TEST_P(Sequences, FinalResultAndNewToken) {
    const SequenceCase& c = GetParam();
    if (c.configured) {
        configure();
        server->tokenType = c.tokenType;
    } else {
        test::WebReply reply = c.configReply;
        // The table's "{config}" is a placeholder, because the token endpoint's address belongs to
        // the fixture and is not known where the table is written. Refused and silent
        // configuration replies are routed as they stand.
        if (reply.behaviour == test::WebReply::kNormal && reply.status == 200 && reply.body == "{config}")
            reply.body = R"({"resultCode":"OK","response":{"app_client_id":"pool-client","domain":")" +
                         tokenEndpoint() + R"(","token_type":")" + c.tokenType +
                         R"(","token_expiration":86400,"user_pool_id":"pool"}})";
        web.route("/api/user/cognito_config", reply);
    }
    web.route("/oauth2/token", c.tokenReply);
    // The old id and access tokens must not survive: where the reply has no id_token, the new one
    // is empty and not OLDID.
    ObjectRef<ServerResult> result = finish(server->refreshToken(
        String("app"), String::fromUTF8(composite(R"({"i":"OLDID","r":"OLDREFRESH","a":"OLDACCESS"})"))));
    ASSERT_TRUE(result);
    String code;
    result->getResultCode(code);
    EXPECT_EQ(c.code, code.toUTF8());
    EXPECT_EQ(c.grantSent ? 1u : 0u, grants());
    if (c.grantSent) {
        for (const auto& request : web.requests()) {
            if (request.path != "/oauth2/token") continue;
            EXPECT_EQ("POST", request.method);
            EXPECT_EQ("application/x-www-form-urlencoded", request.header("Content-Type"));
            // Compared in order, with the refresh token taken out of the composite rather than the
            // whole text sent.
            EXPECT_EQ((Pairs{{"grant_type", "refresh_token"},
                             {"client_id", "pool-client"},
                             {"refresh_token", "OLDREFRESH"}}),
                      pairsOf(request.body));
        }
    }
    EXPECT_EQ(c.debugLine, debug);
    if (std::string(c.code) != "OK") {
        // A network failure must leave this false, since it says nothing about the token itself.
        EXPECT_EQ(std::string(c.code) == "Invalid Token", result->isTokenInvalid());
        return;
    }
    // The value under access_token is a composite again, which parse takes apart.
    String sent;
    result->getValue(sent, "access_token");
    AccountToken token;
    ASSERT_TRUE(token.parse(sent));
    EXPECT_EQ(c.id, token.idToken.toUTF8());
    EXPECT_EQ(c.refresh, token.refreshToken.toUTF8());
    EXPECT_EQ(c.access, token.accessToken.toUTF8());
    EXPECT_EQ(c.expiry, token.expiry);
    EXPECT_STREQ(c.kind, token.kind);
}

// The expiry is the clock plus "expires_in", given as a number or as text: "60" leads to
// 1800000060. A missing member or a list gives 0, and a number beyond 64 bits ends at INT64_MAX
// instead of wrapping. Status 200 is not enough, since a page that is no JSON is refused too. The
// token types "other" and empty give the kind access_token. A refused configuration counts as an
// invalid token, a silent one as a network failure.
INSTANTIATE_TEST_SUITE_P(
    Runs, Sequences,
    ::testing::Values(
        SequenceCase{"Configured",
                     true,
                     {},
                     "access_token",
                     json(kTokens),
                     "OK",
                     "NEWID",
                     "OLDREFRESH",
                     "NEWACCESS",
                     kNow + 3600,
                     "access_token",
                     true,
                     ""},
        SequenceCase{"ConfigurationFetched", false, json("{config}"), "id_token", json(kTokens), "OK",
                     "NEWID", "OLDREFRESH", "NEWACCESS", kNow + 3600, "id_token", true, ""},
        SequenceCase{"RotatedRefreshTokenKept",
                     true,
                     {},
                     "other",
                     json(R"({"access_token":"A2","refresh_token":"ROTATED"})"),
                     "OK",
                     "",
                     "ROTATED",
                     "A2",
                     0,
                     "access_token",
                     true,
                     ""},
        SequenceCase{"ExpiryAsText",
                     true,
                     {},
                     "",
                     json(R"({"access_token":"A2","expires_in":"60"})"),
                     "OK",
                     "",
                     "OLDREFRESH",
                     "A2",
                     kNow + 60,
                     "access_token",
                     true,
                     ""},
        SequenceCase{"ExpiryOutOfRange",
                     true,
                     {},
                     "",
                     json(R"({"access_token":"A2","expires_in":99999999999999999999999})"),
                     "OK",
                     "",
                     "OLDREFRESH",
                     "A2",
                     INT64_MAX,
                     "access_token",
                     true,
                     ""},
        SequenceCase{"ExpiryOfTheWrongKind",
                     true,
                     {},
                     "",
                     json(R"({"access_token":"A2","expires_in":[1]})"),
                     "OK",
                     "",
                     "OLDREFRESH",
                     "A2",
                     0,
                     "access_token",
                     true,
                     ""},
        SequenceCase{"NoContent",
                     true,
                     {},
                     "",
                     json("", 204),
                     "Invalid Token",
                     "",
                     "",
                     "",
                     0,
                     "",
                     true,
                     "AWS Cognito token refresh failed with status 204\n"},
        SequenceCase{"Rejected",
                     true,
                     {},
                     "",
                     json(R"({"error":"invalid_grant"})", 400),
                     "Invalid Token",
                     "",
                     "",
                     "",
                     0,
                     "",
                     true,
                     "AWS Cognito token refresh failed with status 400\n"},
        SequenceCase{"NoJson",
                     true,
                     {},
                     "",
                     json("<html/>"),
                     "Invalid Token",
                     "",
                     "",
                     "",
                     0,
                     "",
                     true,
                     "AWS Cognito token refresh failed with status 200\n"},
        SequenceCase{
            "RefreshUnreached", true, {}, "", kNoReply, "NetworkFailed", "", "", "", 0, "", true, ""},
        SequenceCase{"ConfigurationUnreached", false, kNoReply, "", json(kTokens), "NetworkFailed", "", "",
                     "", 0, "", false, ""},
        SequenceCase{"ConfigurationRefused", false, json(R"({"resultCode":"Nope"})", 403), "", json(kTokens),
                     "Invalid Token", "", "", "", 0, "", false, ""}),
    test::CaseName());

TEST_F(RefreshTest, TheRefreshTokenGoesOnlyToAnHttpsEndpoint) {
    web.route("/oauth2/token", json(kTokens));
    for (const std::string& domain :
         {std::string("http://127.0.0.1:9/oauth2/token"), std::string("/oauth2/token"),
          std::string("https:///oauth2/token"), std::string("ftp://127.0.0.1/x")}) {
        SCOPED_TRACE(domain);
        configure();
        server->domain = String::fromUTF8(domain);
        ObjectRef<ServerResult> result =
            finish(server->refreshToken(String("app"), String::fromUTF8(composite(R"({"r":"R"})"))));
        ASSERT_TRUE(result);
        // A connection that was tried and failed would give NetworkFailed, for which this is
        // false; true means that the address was refused beforehand.
        EXPECT_TRUE(result->isTokenInvalid());
    }
    EXPECT_EQ(0u, grants());
}

TEST_F(RefreshTest, ConfigurationKeysAreOverwrittenEvenWhenMissing) {
    // Old values that the reply does not mention; they must be emptied, not kept from an earlier
    // configuration.
    server->authUrl = String("old");
    server->serviceBaseUrl = String("old");
    server->tokenExpiration = 5;
    // A number is accepted as text for the domain, 7 becoming "7", and 12.9 is cut to 12, not
    // rounded to 13.
    web.route(
        "/api/user/cognito_config",
        json(R"({"resultCode":"OK","response":{"app_client_id":"c","domain":7,"token_expiration":12.9}})"));
    finish(server->refreshToken(String("app"), String::fromUTF8(composite(R"({"r":"R"})"))));
    EXPECT_EQ("c", server->appClientId.toUTF8());
    EXPECT_EQ("7", server->domain.toUTF8());
    EXPECT_EQ(12, server->tokenExpiration);
    EXPECT_EQ("", server->authUrl.toUTF8());
    EXPECT_EQ("", server->serviceBaseUrl.toUTF8());
    EXPECT_EQ("", server->tokenType);
    EXPECT_EQ(0u, grants()); // no user pool id: the refresh fails at once
}

TEST_F(RefreshTest, NoRefreshTokenGivesAFailedOperation) {
    // A bare token has no refresh token inside, so the operation has failed already on return and
    // even the configuration is not fetched.
    ObjectRef<IAsyncOperation> bare = adoptRef(server->refreshToken(String("app"), String("bare")));
    EXPECT_EQ(3, bare->getState());
    EXPECT_TRUE(web.requests().empty());
}

struct SignInCase {
    const char* name;
    // How the browser's redirect is made from the pending one.
    std::function<std::string(const std::string& redirect, const std::string& state)> redirect;
    bool granted;
};

class SignIns : public RefreshTest, public ::testing::WithParamInterface<SignInCase> {};

// Reads the state out of an authorization address; empty when there is none. Without a question
// mark find gives npos, and npos + 1 wraps to 0, so the whole text is parsed.
std::string stateOf(const Url& url) {
    Url copy(url);
    String text;
    copy.getUrl(text, true);
    for (const auto& [name, value] : pairsOf(text.toUTF8().substr(text.toUTF8().find('?') + 1)))
        if (name == "state") return value;
    return {};
}

// Runs sign-in, redirect and replay in this order. A matching redirect uses up the pending
// sign-in, so it yields exactly one grant.
TEST_P(SignIns, OnlyThePendingRedirectSendsAGrant) {
    configure();
    server->authorizationUrl = Url(String("https://auth.example.org/authorize"), IUrl::kFile);
    // The endpoint would answer a grant with tokens, so a refusal comes from the Server object
    // itself.
    web.route("/oauth2/token", json(kTokens));
    const std::string redirect = "http://127.0.0.1:8123/callback";
    Url signIn;
    ASSERT_EQ(kResultOk, server->getAuthorizationUrl(signIn, String("app"),
                                                     Url(String::fromUTF8(redirect), IUrl::kFile)));
    const std::string state = stateOf(signIn);
    // The cases rely on this length: ShortState cuts the text to 42 characters.
    ASSERT_EQ(43u, state.size());
    const std::string answer = GetParam().redirect(redirect, state);
    ObjectRef<IAsyncOperation> operation =
        adoptRef(server->refreshTokenFromUrl(String("app"), Url(String::fromUTF8(answer), IUrl::kFile)));
    EXPECT_TRUE(test::pumpUntil([&] { return operation->getState() > 1; }));
    EXPECT_EQ(GetParam().granted ? 2 : 3, operation->getState());
    EXPECT_EQ(GetParam().granted ? 1u : 0u, grants());
    // Used once: the same redirect again sends nothing more.
    ObjectRef<IAsyncOperation> again =
        adoptRef(server->refreshTokenFromUrl(String("app"), Url(String::fromUTF8(answer), IUrl::kFile)));
    EXPECT_EQ(3, again->getState());
    EXPECT_EQ(GetParam().granted ? 1u : 0u, grants());
}

// Each refused case departs from the accepted ones in one point: the state, host, port, path,
// scheme or refresh token. The order of the parameters does not matter.
INSTANTIATE_TEST_SUITE_P(
    Redirects, SignIns,
    ::testing::Values(
        SignInCase{"Right", [](auto& r, auto& s) { return r + "?state=" + s + "&refresh_token=RT"; }, true},
        SignInCase{"StateFirstOrLast", [](auto& r, auto& s) { return r + "?refresh_token=RT&state=" + s; },
                   true},
        SignInCase{"WrongState",
                   [](auto& r, auto& s) {
                       // One character changed: a random state may itself begin with the character put in.
                       const char other = s[0] == 'x' ? 'y' : 'x';
                       // The length stays 43, so the refusal comes from comparing the characters.
                       return r + "?state=" + other + s.substr(1) + "&refresh_token=RT";
                   },
                   false},
        SignInCase{"ShortState",
                   [](auto& r, auto& s) { return r + "?state=" + s.substr(0, 42) + "&refresh_token=RT"; },
                   false},
        SignInCase{"NoState", [](auto& r, auto&) { return r + "?refresh_token=RT"; }, false},
        SignInCase{
            "OtherHost",
            [](auto&, auto& s) { return "http://127.0.0.2:8123/callback?state=" + s + "&refresh_token=RT"; },
            false},
        SignInCase{
            "OtherPort",
            [](auto&, auto& s) { return "http://127.0.0.1:8124/callback?state=" + s + "&refresh_token=RT"; },
            false},
        SignInCase{
            "OtherPath",
            [](auto&, auto& s) { return "http://127.0.0.1:8123/other?state=" + s + "&refresh_token=RT"; },
            false},
        SignInCase{
            "OtherScheme",
            [](auto&, auto& s) { return "https://127.0.0.1:8123/callback?state=" + s + "&refresh_token=RT"; },
            false},
        SignInCase{"NoRefreshToken", [](auto& r, auto& s) { return r + "?state=" + s; }, false}),
    test::CaseName());

TEST_F(RefreshTest, WithoutAPendingSignInNoRedirectIsUsed) {
    configure();
    web.route("/oauth2/token", json(kTokens));
    // State and refresh token are both present and the endpoint is configured, which leaves the
    // missing pending sign-in as the reason to refuse.
    ObjectRef<IAsyncOperation> operation = adoptRef(server->refreshTokenFromUrl(
        String("app"),
        Url(String("http://127.0.0.1:8123/callback?state=abc&refresh_token=RT"), IUrl::kFile)));
    EXPECT_EQ(3, operation->getState());
    EXPECT_EQ(0u, grants());
}

TEST_F(RefreshTest, ANewSignInReplacesTheOneBefore) {
    configure();
    server->authorizationUrl = Url(String("https://auth.example.org/authorize"), IUrl::kFile);
    const Url redirect(String("http://127.0.0.1:8123/callback"), IUrl::kFile);
    Url first, second;
    ASSERT_EQ(kResultOk, server->getAuthorizationUrl(first, String("app"), redirect));
    // Same client and redirect as before; the new state takes the place of the first one.
    ASSERT_EQ(kResultOk, server->getAuthorizationUrl(second, String("app"), redirect));
    EXPECT_NE(stateOf(first), stateOf(second));
    ObjectRef<IAsyncOperation> old = adoptRef(server->refreshTokenFromUrl(
        String("app"),
        Url(String::fromUTF8("http://127.0.0.1:8123/callback?refresh_token=RT&state=" + stateOf(first)),
            IUrl::kFile)));
    EXPECT_EQ(3, old->getState());
    String text;
    second.getUrl(text, true);
    // The redirect travels as one parameter value, so its colons and slashes are escaped as %3A
    // and %2F. The state needs no escaping because of its URL-safe alphabet.
    EXPECT_EQ("https://auth.example.org/"
              "authorize?client_id=app&redirect_uri=http%3A%2F%2F127.0.0.1%3A8123%2Fcallback&state=" +
                  stateOf(second),
              text.toUTF8());
}

struct RedirectCase {
    const char* name;
    const char* url;
    bool accepted;
};

class RedirectUrls : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectUrls, OnlyHttpsOrLoopbackHttp) {
    Server server;
    server.authorizationUrl = Url(String("https://auth.example.org/authorize"), IUrl::kFile);
    Url out;
    EXPECT_EQ(GetParam().accepted ? kResultOk : kResultInvalidArgument,
              server.getAuthorizationUrl(out, String("app"), Url(String(GetParam().url), IUrl::kFile)));
    // A refused redirect must not leave a sign-in pending, or a later answer could match it.
    EXPECT_EQ(GetParam().accepted, server.hasPendingSignIn());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RedirectUrls,
    ::testing::Values(RedirectCase{"Https", "https://app.example.org/cb", true},
                      RedirectCase{"LoopbackV4", "http://127.0.0.1:5000/cb", true},
                      RedirectCase{"LoopbackRange", "http://127.9.8.7/cb", true},
                      RedirectCase{"LoopbackV6", "http://[::1]:5000/cb", true},
                      RedirectCase{"LocalhostName", "http://localhost:5000/cb", false},
                      RedirectCase{"PlainHttp", "http://app.example.org/cb", false},
                      RedirectCase{"LookalikeHost", "http://127.0.0.1.example.org/cb", false},
                      RedirectCase{"UserBeforeTheRealHost", "http://127.0.0.1:1@evil.example/cb", false},
                      RedirectCase{"UserAndPortBeforeTheRealHost", "http://127.0.0.1:80@evil.example:8080/cb",
                                   false},
                      RedirectCase{"V6UserBeforeTheRealHost", "http://[::1]@evil.example/cb", false},
                      RedirectCase{"UserOnALoopbackHost", "http://me@127.0.0.1:5000/cb", false},
                      RedirectCase{"UserOnAnHttpsHost", "https://me:pw@app.example.org/cb", false},
                      RedirectCase{"OtherScheme", "myapp://callback", false},
                      RedirectCase{"NoHost", "https:///cb", false}),
    test::CaseName());

} // namespace
} // namespace tz
