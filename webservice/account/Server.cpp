/*
 * Builds and sends the account service's REST calls and keeps the state of a pending sign-in. An
 * endpoint method fills a Request; get() puts the parameters into the query, sendPost() into a
 * form body, and the caller receives an operation that is either started or already failed. A
 * browser sign-in takes two calls: getAuthorizationUrl stores a random state and the redirect, and
 * refreshTokenFromUrl compares both before it starts the token refresh. The base URL has to be
 * read by configure() first, which instance() does. The shared instance and the sending of calls
 * are bound to the main thread.
 */
#include "webservice/account/Server.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "platform/net/TransferEngine.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/threads/MainThread.h"
#include "webservice/account/AccountToken.h"
#include "webservice/account/StorageUpload.h"
#include "webservice/client/WebClient.h"

#include <cstdio>
#include <mutex>
#include <string_view>

namespace tz {

DEFINE_CLASS(Server, Object, "Server");

namespace {

// Does not own the object: the kernel's clean-up list holds the first reference, and the
// destructor resets this pointer.
Server* theServer = nullptr;

/** A failed operation whose result is a ServerResult without exchange ("NetworkFailed"). */
IAsyncOperation* failedCall() {
    // The attached ServerResult keeps status 0, by which the refresh's hadNoExchange recognises a
    // call that never reached the service.
    AsyncOperation* operation = AsyncOperation::createFailed();
    auto result = makeRef<ServerResult>();
    Variant value;
    value.setObjectShared(result.get());
    operation->setResult(value);
    return operation;
}

// Called once open and send have succeeded. makeRef's own reference ends with this function, so
// the extra retain() is the one the caller receives; without it the returned pointer would dangle.
IAsyncOperation* started(ObjectRef<IWebRequest> web, bool raw) {
    auto operation = makeRef<RestRequestOperation>(std::move(web));
    operation->rawResult = raw;
    operation->setState(IAsyncOperation::kStarted);
    IAsyncOperation* face = operation->asOperation();
    face->retain();
    return face;
}

// Protocol and host are both required, so an unset or relative base URL fails before a request is
// made.
bool usable(const Url& url) {
    return !url.isEmpty() && !url.getProtocol().isEmpty() && !url.getHostName().isEmpty();
}

// Leaves an empty optional value out of the call instead of sending the name with nothing after
// it.
void addIfSet(StringDictionary& parameters, const char* name, const String& value) {
    if (!value.isEmpty()) parameters.set(String(name), value);
}

} // namespace

const char* accountPlatformId() { return "linux"; }

namespace {

/** Compares without an early exit, so the time taken says nothing about where texts differ. */
bool sameSecret(const std::string& given, const std::string& expected) {
    // The loop runs over expected, and a shorter given text is filled up with zeros. Given "ab"
    // against "ab" plus a zero byte would therefore show no differing byte, and only this length
    // flag tells them apart.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    // Two empty texts have no difference either; the second test keeps an empty expected secret
    // from matching.
    return difference == 0 && !expected.empty();
}

} // namespace

// Stricter than isAcceptableRedirect: plain http is refused here even for a loopback host.
bool isSecureEndpoint(const Url& url) { return url.getProtocol() == "https" && !url.getHostName().isEmpty(); }

bool isAcceptableRedirect(const Url& url) {
    // Judged by the host a connection would go to: user information ("127.0.0.1:1@elsewhere") would hide
    // it from a reading of the text before the "@".
    String text;
    url.getUrl(text, false);
    const std::string whole = text.toUTF8();
    // Both the parsed host name and the written text are searched for user information, before
    // either scheme is considered, so an https redirect with an "@" part is refused too.
    if (url.getHostName().toUTF8().find('@') != std::string::npos || net::hasUserInformation(whole))
        return false;
    if (isSecureEndpoint(url)) return true;
    return url.getProtocol() == "http" && net::isLoopbackHttpUrl(whole);
}

Server& Server::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theServer) {
        // Configured before it is published in theServer, so current() does not hand out an
        // instance whose URLs are still unread.
        auto* made = new Server;
        made->configure();
        theServer = made;
        Kernel::instance().addToCleanupList(made); // takes over the first reference
    }
    return *theServer;
}

Server* Server::current() { return theServer; }

// Out of line: the member reference to the upload service needs its whole type, which the header only
// declares.
Server::Server() = default;

// Copies settings and configuration but leaves out the upload service, the pending state and the
// pending redirect. A clone therefore starts without a sign-in in progress and cannot complete the
// original's. A new field has to be added to this list by hand.
Server::Server(const Server& other)
    : Implements(other), baseUrl(other.baseUrl), authorizationUrl(other.authorizationUrl),
      language(other.language), appClientId(other.appClientId), domain(other.domain),
      tokenType(other.tokenType), tokenExpiration(other.tokenExpiration), authUrl(other.authUrl),
      serviceBaseUrl(other.serviceBaseUrl), userPoolId(other.userPoolId) {}

Server::~Server() {
    // The comparison matters because clones are destroyed too, and their end must not hide the
    // shared instance.
    if (theServer == this) theServer = nullptr;
}

tresult Server::queryInterface(const UID& iid, void** out) {
    // Both ids lead to the same interface pointer, so callers that know either one are served.
    if (out && (iid == IWebAccountService::iid || iid == IWebAccountService::iidAlias)) {
        retain();
        *out = static_cast<IWebAccountService*>(this);
        return kResultOk;
    }
    return Object::queryInterface(iid, out);
}

void Server::configure() {
    auto& settings = XmlSettings::instance().getAttributes(String(account::kSettingsSection));
    String text;
    settings.getString(account::kBaseUrlSetting, text);
    baseUrl = Url(text, IUrl::kFile);
    // Cleared between the reads, so the base URL's text cannot end up as the authorization URL
    // when that setting is missing.
    text.clear();
    settings.getString(account::kAuthorizationUrlSetting, text);
    authorizationUrl = Url(text, IUrl::kFile);
}

// REST calls

void Server::addCommonParameters(Request& request, const CallHeader* holder) const {
    // A composite account token is reduced by tokenToSend to the one token its kind selects, so
    // the refresh token inside it is not sent along. Calls without a holder, such as getToken,
    // carry only the language.
    StringDictionary& parameters = request.getParameters();
    if (holder) parameters.set(String(account::kAccessToken), tokenToSend(holder->accountToken));
    // The language field takes precedence when set; otherwise the locale manager is asked anew for
    // each call.
    const std::string spoken =
        !language.empty() ? language : std::string(ZorvGetLocaleManager().getLanguage());
    parameters.set(String("language"), String::fromUTF8(spoken));
}

Url Server::endpointUrl(const String& path, const StringDictionary* parameters) const {
    // Works on a copy, so baseUrl stays unchanged for the next call. A base query of key=1 and a
    // parameter language=en give a URL with both; a call's own key=2 would replace the 1.
    Url url(baseUrl);
    url.descend(path, IUrl::kFile);
    if (!parameters) return url;
    // Added to the base URL's own parameters (a key the service's address needs stays); a call's parameter
    // takes the place of a base parameter of the same name.
    IStringDictionary& query = url.getParameters();
    for (std::int32_t i = 0; i < parameters->countEntries(); ++i)
        query.setEntry(parameters->getKeyAt(i), parameters->getValueAt(i));
    return url;
}

// Takes the URL as it is and adds neither token nor language; get() has done that before it comes
// here.
IAsyncOperation* Server::sendGet(const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    if (!usable(url)) return failedCall();
    ObjectRef<IWebRequest> web = createWebRequest();
    if (!web) return failedCall();
    String text;
    url.getUrl(text, true);
    if (web->open("GET", text.toUTF8().c_str(), true) != kResultOk || web->send(nullptr) != kResultOk)
        return failedCall();
    return started(std::move(web), false);
}

IAsyncOperation* Server::sendPost(const Request& given, const CallHeader* holder) {
    TZ_ASSERT_MAIN_THREAD();
    // The common parameters are added to a copy, so the caller's request stays as given and can be
    // sent again without an old token in it.
    Request request(given);
    addCommonParameters(request, holder);
    if (!usable(baseUrl)) return failedCall();
    const Url url = endpointUrl(request.getPath(), nullptr);
    ObjectRef<IWebRequest> web = createWebRequest();
    if (!web) return failedCall();
    String text;
    // Written without a query, because the parameters, among them getToken's password, travel in
    // the form body.
    url.getUrl(text, false);
    ObjectRef<IStream> body = createFormBody(request.getParameters());
    if (web->open("POST", text.toUTF8().c_str(), true) != kResultOk ||
        web->setRequestHeader("Content-Type", "application/x-www-form-urlencoded") != kResultOk ||
        web->send(body.get()) != kResultOk)
        return failedCall();
    return started(std::move(web), false);
}

// Unlike sendPost, this adds the common parameters to the caller's own request, so a Request
// should be made fresh for each call, as the endpoint methods here do.
IAsyncOperation* Server::get(Request& request, const CallHeader* holder) {
    addCommonParameters(request, holder);
    if (!usable(baseUrl)) return failedCall();
    return sendGet(endpointUrl(request.getPath(), &request.getParameters()));
}

// Account and token endpoints

void Server::getContentDownloadUrl(Url& url, const ContentArguments& arguments) {
    StringDictionary parameters;
    addIfSet(parameters, "productId", arguments.productId);
    parameters.set(String("contentId"), arguments.contentId);
    addIfSet(parameters, "betaId", arguments.betaId);
    parameters.set(String(account::kAccessToken), tokenToSend(arguments.header.accountToken));
    url = endpointUrl(String("content/download"), &parameters);
}

IAsyncOperation* Server::getContentVersion(const ContentArguments& arguments) {
    Request request(String("content/version"));
    addIfSet(request.getParameters(), "productId", arguments.productId);
    request.getParameters().set(String("contentId"), arguments.contentId);
    addIfSet(request.getParameters(), "betaId", arguments.betaId);
    return get(request, &arguments.header);
}

// Repeats the sending part of sendGet instead of calling it, because the operation must be marked
// raw: the body is the content itself and must not be read as a JSON reply.
IAsyncOperation* Server::downloadContent(const ContentArguments& arguments) {
    TZ_ASSERT_MAIN_THREAD();
    Url url;
    getContentDownloadUrl(url, arguments);
    if (!usable(baseUrl)) return failedCall();
    ObjectRef<IWebRequest> web = createWebRequest();
    if (!web) return failedCall();
    String text;
    url.getUrl(text, true);
    if (web->open("GET", text.toUTF8().c_str(), true) != kResultOk || web->send(nullptr) != kResultOk)
        return failedCall();
    return started(std::move(web), true);
}

// No holder is passed, since this call is what obtains a token in the first place.
IAsyncOperation* Server::getToken(const String& userName, const String& password, const String& clientId) {
    Request request(String("user/get_token"));
    request.getParameters().set(String("username"), userName);
    request.getParameters().set(String("password"), password);
    request.getParameters().set(String("client_id"), clientId);
    return sendPost(request, nullptr);
}

IAsyncOperation* Server::getFirebaseToken(const TokenArguments& arguments) {
    Request request(String("user/get_firebase_token"));
    return get(request, &arguments.header);
}

IAsyncOperation* Server::getIceConfig(const IceConfigArguments& arguments) {
    Request request(String("user/get_ice_config"));
    request.getParameters().set(String("ttl"), String::fromUTF8(std::to_string(arguments.timeToLive)));
    return get(request, &arguments.header);
}

IAsyncOperation* Server::getDeveloperToken(const DeveloperTokenArguments& arguments) {
    Request request(String("user/get_developer_token"));
    request.getParameters().set(String("publicKey"), arguments.publicKey);
    addIfSet(request.getParameters(), "vendorName", arguments.vendorName);
    return get(request, &arguments.header);
}

IAsyncOperation* Server::getSegmentToken(const String& clientId) {
    Request request(String("user/get_segment_token"));
    request.getParameters().set(String("client_id"), clientId);
    request.getParameters().set(String("platform_id"), String(accountPlatformId()));
    return get(request, nullptr);
}

// First step of a token refresh when the configuration is incomplete. It sends no account token,
// as the stored one may have expired by then.
IAsyncOperation* Server::getCognitoConfig(const String& clientId) {
    Request request(String("user/cognito_config"));
    request.getParameters().set(String("client_id"), clientId);
    return get(request, nullptr);
}

tresult Server::getAuthorizationUrl(Url& url, const String& clientId, const Url& redirect) {
    TZ_ASSERT_MAIN_THREAD();
    // The checks and the random state come before the first write, so a failed call leaves url
    // untouched and an earlier pending sign-in still valid.
    if (authorizationUrl.isEmpty()) return kResultUnexpected;
    if (!isAcceptableRedirect(redirect)) return kResultInvalidArgument;
    const String state = makeRandomState();
    if (state.isEmpty()) return kResultFailed;
    url.assign(authorizationUrl);
    // The redirect is sent without its query. refreshTokenFromUrl likewise compares only scheme,
    // host and path, so parameters the provider appends do not matter.
    String redirectText;
    redirect.getUrl(redirectText, false);
    StringDictionary parameters;
    parameters.set(String("client_id"), clientId);
    parameters.set(String("redirect_uri"), redirectText);
    parameters.set(String("state"), state);
    url.getParameters().copyFrom(&parameters);
    // One sign-in at a time: a new one replaces the one before.
    pendingState = state;
    pendingRedirect = redirect;
    return kResultOk;
}

IAsyncOperation* Server::refreshTokenFromUrl(const String& clientId, const Url& given) {
    TZ_ASSERT_MAIN_THREAD();
    if (pendingState.isEmpty()) return AsyncOperation::createFailed();
    Url url(given);
    Url expected(pendingRedirect);
    // A URL that does not fit is refused before pendingState is cleared, so a stray one does not
    // end the sign-in and the real redirect can still arrive.
    if (url.getProtocol() != expected.getProtocol() || url.getHostName() != expected.getHostName() ||
        url.getPath() != expected.getPath())
        return AsyncOperation::createFailed();
    const IStringDictionary& query = url.getParameters();
    String state, refresh;
    // When a name occurs twice the last one counts: state=a followed by state=b is compared as
    // "b".
    for (std::int32_t i = 0; i < query.countEntries(); ++i) {
        const IString* key = query.getKeyAt(i);
        const IString* value = query.getValueAt(i);
        if (!key || !value) continue;
        const String name(const_cast<IString*>(key), false);
        if (name == "state") state = String(const_cast<IString*>(value), false);
        if (name == "refresh_token") refresh = String(const_cast<IString*>(value), false);
    }
    if (!sameSecret(state.toUTF8(), pendingState.toUTF8())) return AsyncOperation::createFailed();
    // Cleared before the refresh token is looked at, so a redirect with the right state uses up
    // the sign-in even if it brings no token. Opening the same URL a second time then fails at the
    // first test.
    pendingState.clear(); // used once
    pendingRedirect = Url();
    if (refresh.isEmpty()) return AsyncOperation::createFailed();
    return startTokenRefresh(clientId, refresh);
}

// Needs the composite form, because a bare token contains no refresh token to continue with.
IAsyncOperation* Server::refreshToken(const String& clientId, const String& accountToken) {
    AccountToken parsed;
    if (!parsed.parse(accountToken)) return AsyncOperation::createFailed();
    return startTokenRefresh(clientId, parsed.refreshToken);
}

tresult Server::getTokenExpiration(std::int64_t& expiry, const String& accountToken) {
    // Set to 0 first, so a failed call does not leave an old value with the caller. A token whose
    // reply named no expiry also gives 0, but with kResultOk.
    expiry = 0;
    AccountToken parsed;
    if (!parsed.parse(accountToken)) return kResultInvalidArgument;
    expiry = parsed.expiry;
    return kResultOk;
}

tresult Server::getEmailFromToken(String& email, const String& accountToken) {
    email.clear();
    AccountToken parsed;
    if (!parsed.parse(accountToken)) return kResultInvalidArgument;
    // A composite token may lack an id token. That is a failure of its own and differs from the
    // invalid-argument answer for a text that is not composite.
    if (parsed.idToken.isEmpty()) return kResultFailed;
    const std::string token = parsed.idToken.toUTF8();
    const std::size_t first = token.find('.');
    if (first == std::string::npos) return kResultFailed;
    const std::size_t second = token.find('.', first + 1);
    // A JSON web token has the form header.payload.signature. For "aa.bbb.cc" first is 2 and
    // second is 6, so three characters from position 3 are taken: "bbb". Without a second dot the
    // rest of the text is the payload. The signature part is not read, so the email is simply what
    // the token states.
    const std::string payload =
        token.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    std::string bytes;
    if (!decodeBase64Url(String::fromUTF8(payload), bytes)) return kResultFailed;
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    // The payload has to be a JSON object, since the claims are looked up by name; other JSON
    // values are refused before parsing.
    if (start == std::string::npos || bytes[start] != '{') return kResultFailed;
    auto stream = makeRef<MemoryStream>();
    stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    Attributes claims;
    if (!JsonArchive::loadFromStream(claims, *stream)) return kResultFailed;
    Variant value;
    if (claims.getAttribute(value, "email") && value.isString()) email = value.asString();
    return email.isEmpty() ? kResultFailed : kResultOk;
}

IAsyncOperation* Server::getProfile(const TokenArguments& arguments) {
    Request request(String("user/profile"));
    return get(request, &arguments.header);
}

// Takes the result object of a finished getProfile call. Without a ServerResult that has
// attributes it answers false and leaves profile untouched.
bool Server::readProfile(UserProfile& profile, IUnknown* result) {
    ServerResult* server = unknown_cast<ServerResult>(result);
    Attributes* payload = server ? server->getResponseAttributes() : nullptr;
    if (!payload) return false;
    // A member that is absent or not a string gives an empty text, so one odd field does not make
    // the whole profile fail.
    auto text = [payload](const char* name) {
        Variant value;
        return payload->getAttribute(value, name) && value.isString() ? value.asString() : String();
    };
    profile.firstName = text("firstName");
    profile.lastName = text("lastName");
    profile.email = text("email");
    profile.language = text("language");
    profile.countryCode = text("countryCode");
    char buffer[255] = {};
    const std::string birthday = text("birthday").toUTF8();
    std::size_t length = 0;
    // Copies at most 254 characters into the zero-filled buffer, so the terminating zero for
    // sscanf is always there. Bytes outside ASCII become "?", at which the number parsing stops.
    for (char c : birthday) {
        if (length + 1 >= sizeof buffer) break;
        buffer[length++] = static_cast<unsigned char>(c) < 0x80 ? c : '?';
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // "1990-05-17T00:00:00" gives 1990, 5 and 17; the time is read but not kept. Parsing stops at
    // the first mismatch, so "1990-05" leaves the day at 0 and an empty text leaves all three at
    // 0.
    std::sscanf(buffer, "%04d-%02d-%02dT%02d:%02d:%02d", &year, &month, &day, &hour, &minute, &second);
    profile.year = year;
    profile.month = month;
    profile.day = day;
    return true;
}

IAsyncOperation* Server::setPreferences(const PreferencesArguments& arguments) {
    Request request(String("user/preferences"));
    request.getParameters().set(String("client_id"), arguments.clientId);
    // Sent in both cases, so switching tracking off reaches the service as "0" and not as a
    // missing parameter.
    request.getParameters().set(String("tracking"), String(arguments.tracking ? "1" : "0"));
    return sendPost(request, &arguments.header);
}

bool registerAccountClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // The init hook and direct callers may both come here; the flag keeps the two classes from
    // being registered twice.
    std::call_once(once, [] {
        for (ClassDescription* record : {&Server::typeInfo, &ServerResult::typeInfo})
            ClassDescription::Initializer(*record).classNamespace("WebService").registerClass();
    });
    return true;
}

// Results are made by name in every program that links the account service.
KERNEL_INIT_HOOK(registerAccountClasses, "AccountClasses", 100);

} // namespace tz
