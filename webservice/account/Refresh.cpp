// The token refresh: fetching the identity provider's configuration, the refresh-token grant to its
// token endpoint, and the final result, as one sequence of small step objects.
#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/async/AsyncSequence.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/threads/MainThread.h"
#include "webservice/account/AccountToken.h"
#include "webservice/account/Server.h"
#include "webservice/client/WebClient.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tz {

namespace {

/** The step face of the sequence as this service's refresh names it. */
constexpr UID kStepFace{0xC8896A45, 0x4646, 0x46E8, 0xB3, 0xEA, 0x46, 0x13, 0xAB, 0x33, 0x43, 0x36};

// Base of the three steps a refresh is made of. A subclass adds only start(), which hands back
// that step's operation. What one step learns reaches the next through the Server's fields or the
// shared boxes, not through return values.
class Step : public SimpleInterfaceObject<IAsyncStarter> {
public:
    explicit Step(Server& server) : server(server) {}
    tresult queryInterface(const UID& iid, void** out) override {
        // kStepFace is a second id for the same IAsyncStarter pointer, so it is answered here
        // before the base class is asked. The reference taken by retain() is the caller's to
        // release.
        if (out && iid == kStepFace) {
            retain();
            *out = static_cast<IAsyncStarter*>(this);
            return kResultOk;
        }
        return SimpleInterfaceObject<IAsyncStarter>::queryInterface(iid, out);
    }

protected:
    Server& server; // not counted: the server outlives every refresh it starts
};

using Receiver = SimpleInterfaceObject<IAsyncCompletionHandler>;

// Read only by Server::nowInSeconds. It is a plain pointer without a lock, so it has to be set
// before a refresh runs.
std::int64_t (*clockForTesting)() = nullptr;

// Casting a double outside the target's range is undefined behaviour, so such values are caught
// before the cast. Fractions are cut towards zero: 3599.9 gives 3599.
std::int64_t clampToInt64(double value) {
    if (!(value == value)) return 0; // NaN
    // The literal is 2^63, one more than INT64_MAX, which a double cannot hold exactly. The test
    // is >= because 2^63 itself would already overflow the cast.
    if (value >= 9.2233720368547758e18) return INT64_MAX;
    if (value <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// A missing member gives an empty string, so callers need only isEmpty() and cannot tell absent
// from empty.
String textOf(const Attributes& members, const char* name) {
    Variant value;
    String text;
    if (members.getAttribute(value, name)) value.toString(text);
    return text;
}

/** Whether a step's operation ended without an HTTP exchange (failed with status 0). */
bool hadNoExchange(IAsyncOperation* operation) {
    if (!operation || operation->getState() != IAsyncOperation::kFailed) return false;
    // The token request's operation answers IWebRequest, so its status is read directly; adoptRef
    // takes over the reference the query returns. An operation without that face is judged by its
    // ServerResult, the form failedCall in Server.cpp makes, with status still 0.
    ObjectRef<IWebRequest> web = adoptRef(tz::queryInterface<IWebRequest>(operation));
    if (web) return web->getStatus() == 0;
    Variant result;
    operation->getResult(result);
    ServerResult* server = unknown_cast<ServerResult>(result.asUnknown());
    return server && server->status == 0;
}

// The first non-blank byte is looked at before parsing, so an HTML error page or a JSON array is
// refused. An empty body leaves first at 0 and a body of blanks leaves a blank there; both give
// false.
bool readReplyObject(IStream& body, Attributes& reply) {
    body.seek(0, IStream::kSeekSet);
    char first = 0;
    while (body.read(&first, 1) == 1 && (first == ' ' || first == '\t' || first == '\r' || first == '\n')) {
    }
    if (first != '{') return false;
    return JsonArchive::loadFromStream(reply, body);
}

/** now + "expires_in" held to the 64-bit range; 0 when absent or not a number. */
std::int64_t expiryOf(const Attributes& reply, std::int64_t now) {
    // With now = 1000, the number 3600, the number 3600.0 and the text "3600" all give 4600.
    Variant value;
    if (!reply.getAttribute(value, "expires_in")) return 0;
    std::int64_t seconds = 0;
    if (value.isInt()) {
        seconds = value.asInt64();
    } else if (value.isFloat()) {
        seconds = clampToInt64(value.asDouble());
    } else if (value.isString()) {
        const std::string text = value.asString().toUTF8();
        if (text.empty()) return 0;
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        // end still at the start means that no digits were read: "soon" gives 0, the same answer
        // as for an absent member.
        if (end == text.c_str()) return 0;
        seconds = parsed; // strtoll holds out-of-range texts at the ends of the range
    } else {
        return 0;
    }
    std::int64_t sum = 0;
    // A sum can overflow only when both values have the same sign, so the sign of seconds tells
    // which end was passed. With now = 1000 and seconds = INT64_MAX the result is INT64_MAX
    // instead of a wrapped, negative time.
    if (__builtin_add_overflow(now, seconds, &sum)) return seconds > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

bool readRefreshReply(AccountToken& token, std::int32_t status, IStream* body, const String& refreshToken,
                      const std::string& tokenType, std::int64_t now) {
    Attributes reply;
    // These checks come before the first write to token, so on false the caller's record is
    // unchanged. Their order matters as well: body is tested for null before it is dereferenced.
    if (status < 200 || status > 299 || !body || !readReplyObject(*body, reply)) return false;
    // A provider that rotates refresh tokens sends a new one: keep it, or the next refresh signs out.
    const String rotated = textOf(reply, "refresh_token");
    token.refreshToken = rotated.isEmpty() ? refreshToken : rotated;
    token.idToken = textOf(reply, "id_token");
    token.accessToken = textOf(reply, "access_token");
    token.expiry = expiryOf(reply, now);
    // kind is set to one of two constants and never points into tokenType, so the record can
    // outlive that string. A token type other than exactly "id_token", the empty one included,
    // selects the access token.
    token.kind = tokenType == account::kIdToken ? account::kIdToken : account::kAccessToken;
    return true;
}

namespace {

// Keeps its own copy of the client id, because start() may run after the string given to
// startTokenRefresh is gone.
class CognitoConfigStep : public Step {
public:
    CognitoConfigStep(Server& server, const String& clientId) : Step(server), clientId(clientId) {}
    IAsyncOperation* start() override { return server.getCognitoConfig(clientId); }

private:
    String clientId;
};

class CognitoConfigReceiver : public Receiver {
public:
    CognitoConfigReceiver(Server& server, ObjectRef<Boxed::Variant> unreached)
        : server(server), unreached(std::move(unreached)) {}
    // Unless the operation completed with attributes, the server's fields stay as they were. This
    // step is added only when a needed field is empty, so a CognitoRefreshStep started after such
    // a failure finds the gap and fails without sending the token.
    void onCompletion(IAsyncOperation* operation) override {
        if (hadNoExchange(operation)) unreached->setVariant(Variant(std::int32_t{1}));
        if (!operation || operation->getState() != IAsyncOperation::kCompleted) return;
        Variant result;
        operation->getResult(result);
        ServerResult* reply = unknown_cast<ServerResult>(result.asUnknown());
        Attributes* members = reply ? reply->getResponseAttributes() : nullptr;
        if (!members) return;
        // Members missing from the reply become empty here, overwriting older values. The fields
        // stay on the Server, so later refreshes skip the configuration step while app client id,
        // domain and user pool id are filled.
        server.appClientId = textOf(*members, "app_client_id");
        server.domain = textOf(*members, "domain");
        server.tokenType = textOf(*members, "token_type").toUTF8();
        Variant expiration;
        members->getAttribute(expiration, "token_expiration");
        // Unlike expiryOf, this takes numbers only: 3600 and 3600.0 give 3600, the text "3600"
        // gives 0.
        server.tokenExpiration = expiration.isInt()     ? expiration.asInt64()
                                 : expiration.isFloat() ? clampToInt64(expiration.asDouble())
                                                        : 0;
        server.authUrl = textOf(*members, "auth_url");
        server.serviceBaseUrl = textOf(*members, "service_base_url");
        server.userPoolId = textOf(*members, "user_pool_id");
    }

private:
    Server& server;
    ObjectRef<Boxed::Variant> unreached;
};

class CognitoRefreshStep : public Step {
public:
    CognitoRefreshStep(Server& server, const String& refreshToken)
        : Step(server), refreshToken(refreshToken) {}
    IAsyncOperation* start() override {
        // Tested at start and not in the constructor, because startTokenRefresh creates this step
        // before the configuration receiver has filled the fields.
        if (server.appClientId.isEmpty() || server.domain.isEmpty() || server.userPoolId.isEmpty())
            return AsyncOperation::createFailed();
        // The domain field is used as the complete endpoint address; no path is added to it.
        const Url endpoint(server.domain, IUrl::kFile);
        // The refresh token goes only to a token endpoint reached over HTTPS.
        if (!isSecureEndpoint(endpoint)) return AsyncOperation::createFailed();
        // The form of an OAuth 2.0 refresh-token grant. Its client_id is the app client id from
        // the configuration, not the client id given to startTokenRefresh, which serves only to
        // fetch that configuration.
        StringDictionary fields;
        fields.set(String("grant_type"), String("refresh_token"));
        fields.set(String("client_id"), server.appClientId);
        fields.set(String("refresh_token"), refreshToken);
        ObjectRef<IStream> body = createFormBody(fields);
        ObjectRef<IWebRequest> web = createWebRequest();
        if (!web) return AsyncOperation::createFailed();
        String text;
        endpoint.getUrl(text, true);
        if (web->open("POST", text.toUTF8().c_str(), true) != kResultOk ||
            web->setRequestHeader("Content-Type", "application/x-www-form-urlencoded") != kResultOk ||
            web->send(body.get()) != kResultOk)
            return AsyncOperation::createFailed();
        // The reference that comes with new passes to the caller through the returned face, so it
        // is not released here.
        auto* operation = new WebRequestOperation(std::move(web)); // state 0, as the request leaves it
        return operation->asOperation();
    }

private:
    String refreshToken;
};

class CognitoRefreshReceiver : public Receiver {
public:
    CognitoRefreshReceiver(Server& server, const String& refreshToken, ObjectRef<Boxed::Variant> holder,
                           ObjectRef<Boxed::Variant> unreached)
        : server(server), refreshToken(refreshToken), holder(std::move(holder)),
          unreached(std::move(unreached)) {}

    void onCompletion(IAsyncOperation* operation) override {
        if (hadNoExchange(operation)) unreached->setVariant(Variant(std::int32_t{1}));
        if (!operation || operation->getState() != IAsyncOperation::kCompleted) return;
        // Status and body are read from the request itself, since this step uses a plain
        // WebRequestOperation and not the RestRequestOperation of the other calls.
        ObjectRef<IWebRequest> web = adoptRef(tz::queryInterface<IWebRequest>(operation));
        if (!web) return;
        const std::int32_t status = web->getStatus();
        AccountToken token;
        if (!readRefreshReply(token, status, web->getResponse(), refreshToken, server.tokenType,
                              Server::nowInSeconds())) {
            // Only the status is printed, because the reply may hold tokens. The text with the
            // longest int needs 58 bytes, so it fits in line. The holder stays unset, which
            // CognitoResultStep reads as "no token".
            char line[80];
            std::snprintf(line, sizeof line, "AWS Cognito token refresh failed with status %d\n", status);
            ZorvDebugPrintCString(line);
            return;
        }
        // The box receives the composite text, refresh token included, so the caller can store it
        // and refresh again later.
        holder->setVariant(Variant(token.compose()).share());
    }

private:
    Server& server;
    String refreshToken;
    ObjectRef<Boxed::Variant> holder;
    ObjectRef<Boxed::Variant> unreached;
};

// Turns the two boxes into the answer the caller sees. Its operation is completed even when the
// refresh failed, so success has to be read from the ServerResult and not from the operation's
// state.
class CognitoResultStep : public Step {
public:
    CognitoResultStep(Server& server, ObjectRef<Boxed::Variant> holder, ObjectRef<Boxed::Variant> unreached)
        : Step(server), holder(std::move(holder)), unreached(std::move(unreached)) {}
    IAsyncOperation* start() override {
        String token;
        if (holder->getValue().isString()) token = holder->getValue().asString();
        auto result = makeRef<ServerResult>();
        if (!token.isEmpty()) {
            auto payload = makeRef<Attributes>();
            // Under "access_token" goes the whole composite account token, not the bare access
            // token the provider sent.
            payload->setAttribute(account::kAccessToken, Variant(token).share());
            Variant value;
            value.setObjectShared(payload.get());
            result->reply.setResult(String(webapi::kOK), value);
        } else if (unreached->getValue().asInt() == 0) {
            // Without an exchange the result stays empty: "NetworkFailed", not a sign-out.
            result->reply.setResult(String(result::kInvalidToken), Variant(result::kInvalidToken));
        }
        Variant value;
        value.setObjectShared(result.get());
        return AsyncOperation::createCompleted(value);
    }

private:
    ObjectRef<Boxed::Variant> holder;
    ObjectRef<Boxed::Variant> unreached;
};

} // namespace

void Server::setClockForTesting(std::int64_t (*seconds)()) { clockForTesting = seconds; }

std::int64_t Server::nowInSeconds() {
    if (clockForTesting) return clockForTesting();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Builds the step objects and starts them as one sequence. The token travels from the refresh
// receiver to the result step in holder, the sign of a missed exchange from either receiver in
// unreached. Both boxes are counted references, so they live as long as the steps and receivers
// that share them.
IAsyncOperation* Server::startTokenRefresh(const String& clientId, const String& refreshToken) {
    TZ_ASSERT_MAIN_THREAD();
    auto holder = makeRef<Boxed::Variant>();
    auto unreached = makeRef<Boxed::Variant>();
    auto sequence = makeRef<AsyncSequence>();
    // The same three fields that CognitoRefreshStep requires; a field added to one test belongs in
    // the other, or the step fails without a configuration having been fetched.
    if (appClientId.isEmpty() || domain.isEmpty() || userPoolId.isEmpty()) {
        ObjectRef<IAsyncStarter> step = adoptRef<IAsyncStarter>(new CognitoConfigStep(*this, clientId));
        ObjectRef<IAsyncCompletionHandler> receiver =
            adoptRef<IAsyncCompletionHandler>(new CognitoConfigReceiver(*this, unreached));
        sequence->addStep(step.get(), receiver.get());
    }
    ObjectRef<IAsyncStarter> refresh = adoptRef<IAsyncStarter>(new CognitoRefreshStep(*this, refreshToken));
    ObjectRef<IAsyncCompletionHandler> receiver =
        adoptRef<IAsyncCompletionHandler>(new CognitoRefreshReceiver(*this, refreshToken, holder, unreached));
    sequence->addStep(refresh.get(), receiver.get());
    // Added last, since it reads what the receivers before it have stored. It needs no receiver of
    // its own, as its operation already carries the finished result.
    ObjectRef<IAsyncStarter> last = adoptRef<IAsyncStarter>(new CognitoResultStep(*this, holder, unreached));
    sequence->addStep(last.get());
    return sequence->start();
}

} // namespace tz
