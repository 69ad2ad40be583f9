#include "webservice/client/ServiceClient.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/ServiceScheme.h"
#include "webservice/client/WebClient.h"
#include "webservice/client/tests/ClientTesting.h"
#include "webservice/testing/ServiceStandIn.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "platform/base/testing/TestNames.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/WebRequest.h"
#include "platform/net/testing/RunLoopWait.h"
#include "platform/security/KeyStore.h"
#include "platform/system/core/Logger.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::Parameters;
using test::ServiceCall;
using test::ServiceStandIn;

// Key and vector are sixteen bytes each, the only size the gateway accepts for its cipher, and
// they differ, so mixing them up would not go unnoticed.
const std::string kKey = "0123456789abcdef";
const std::string kVector = "fedcba9876543210";

std::vector<std::string> namesOf(const Parameters& parameters) {
    std::vector<std::string> names;
    for (const auto& entry : parameters)
        names.push_back(entry.first);
    return names;
}

// Gives the first entry of that name. The marker keeps a field that was not sent apart from one
// sent with an empty value.
std::string valueOf(const Parameters& parameters, const std::string& name) {
    for (const auto& entry : parameters)
        if (entry.first == name) return entry.second;
    return "(absent)";
}

class ServiceClientTest : public ::testing::Test {
protected:
    void SetUp() override { registerWebClientClasses(); }
    void TearDown() override { ZorvNetResetForTesting(); }

    /** A gateway of the test's own (not the process-wide one) for the stand-in. */
    ObjectRef<ServiceGateway> gatewayFor(ServiceStandIn& service, bool withCipher, const char* token = "") {
        ZorvNetSetTrustedCertificateForTesting(service.server().authorityPem());
        auto gateway = makeRef<ServiceGateway>();
        gateway->serviceUrl = Url(String::fromUTF8(service.serviceUrl()), IUrl::kFile);
        gateway->authToken = String(token);
        if (withCipher) gateway->setCipher(Material(kKey.data(), 16), Material(kVector.data(), 16));
        return gateway;
    }

    /** Waits for the operation; its request. */
    ObjectRef<AsyncServiceRequest> finish(IAsyncOperation* raw, std::int32_t expectedState = 2) {
        ObjectRef<IAsyncOperation> operation = adoptRef(raw);
        EXPECT_TRUE(test::pumpUntil([&] { return operation->getState() > 1; }));
        EXPECT_EQ(expectedState, operation->getState());
        Variant result;
        operation->getResult(result);
        return retainRef(unknown_cast<AsyncServiceRequest>(result.asUnknown()));
    }

    // The parameters are set in the order listed, which the tests on field order rely on. Callers
    // pass the result on with detach, giving its reference to sendRequest.
    static ObjectRef<AsyncServiceRequest>
    request(const char* action, std::vector<std::pair<const char*, const char*>> parameters = {}) {
        auto made = makeRef<AsyncServiceRequest>(String(action));
        for (const auto& [name, value] : parameters)
            made->getParameters().set(String::fromUTF8(name), String::fromUTF8(value));
        return made;
    }

    static std::string code(AsyncServiceRequest& request) {
        String text;
        request.getResultCode(text);
        return text.toUTF8();
    }
    static std::string message(AsyncServiceRequest& request) {
        String text;
        request.getResultText(text);
        return text.toUTF8();
    }
};

struct ServiceOrderCase {
    const char* what;
    bool cipher;
    const char* token;
    std::vector<std::string> parameters;
};

// Uses WithParamInterface because ServiceClientTest already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class ServiceFieldOrder : public ServiceClientTest, public ::testing::WithParamInterface<ServiceOrderCase> {};

TEST_P(ServiceFieldOrder, ParametersInOrderAndEncryptedWithACipher) {
    const ServiceOrderCase& c = GetParam();
    ServiceStandIn service(c.cipher ? kKey : "", c.cipher ? kVector : "");
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, c.cipher, c.token);
    ObjectRef<AsyncServiceRequest> sent =
        finish(gateway->sendRequest(request("a.action", {{"x", "1"}}).detach()));
    ASSERT_TRUE(sent);
    const std::vector<ServiceCall> calls = service.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("POST", calls[0].method);
    EXPECT_EQ("a.action", calls[0].action);
    EXPECT_EQ(c.cipher, calls[0].encrypted);
    EXPECT_FALSE(calls[0].unreadable);
    if (c.cipher) {
        EXPECT_EQ(std::vector<std::string>{"parameters"}, namesOf(calls[0].fields));
    }
    EXPECT_EQ(c.parameters, namesOf(calls[0].parameters));
    EXPECT_EQ(servicePlatformName(), valueOf(calls[0].parameters, "platform"));
    EXPECT_EQ("a.action", valueOf(calls[0].parameters, "request"));
    EXPECT_EQ("OK", code(*sent));
    String value;
    sent->getValue(value, nullptr);
    // An action without a prepared reply is answered with OK and "payload"; the CR LF is added by
    // getValue.
    EXPECT_EQ("payload\r\n", value.toUTF8());
}

// The order is fixed: request, the caller's own parameters, authToken, locale, platform. With an
// empty token the authToken field is left out altogether, giving four names instead of five.
INSTANTIATE_TEST_SUITE_P(
    Generations, ServiceFieldOrder,
    ::testing::Values(
        ServiceOrderCase{
            "cipher and token", true, "tok", {"request", "x", "authToken", "locale", "platform"}},
        ServiceOrderCase{"cipher without token", true, "", {"request", "x", "locale", "platform"}},
        ServiceOrderCase{"plain fields", false, "tok", {"request", "x", "authToken", "locale", "platform"}}),
    test::CaseName());

// With raw set, rawBody is sent as it stands, without the encryption that setReply's answers get,
// and code and text are not used.
struct ServiceReplyCase {
    const char* what;
    std::string code;
    std::string text;
    std::int32_t status;
    bool raw;
    std::string rawBody;
    const char* expectedCode;
    const char* expectedText;
};

class ServiceReplies : public ServiceClientTest, public ::testing::WithParamInterface<ServiceReplyCase> {};

TEST_P(ServiceReplies, CodesAndMessages) {
    const ServiceReplyCase& c = GetParam();
    ServiceStandIn service(kKey, kVector);
    if (c.raw)
        service.setRawReply("a.action", c.rawBody, c.status);
    else
        service.setReply("a.action", c.code, c.text, "data", c.status);
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, true);
    // Each case expects state 2, finish's default: a bad answer is still an answer, and the
    // failure shows in the result code and not in the state.
    ObjectRef<AsyncServiceRequest> sent = finish(gateway->sendRequest(request("a.action").detach()));
    ASSERT_TRUE(sent);
    EXPECT_EQ(c.expectedCode, code(*sent));
    EXPECT_EQ(c.expectedText, message(*sent));
    EXPECT_EQ(c.status, sent->status);
}

// The message is the service's own text if it sent one ("Sorry"), else it is built from the code:
// X gives "The request failed (X)." A body that cannot be decrypted, decoded or parsed turns into
// ProtocolFailed even with status 200, and its text quotes that status. A correct but unencrypted
// document is refused too, since this gateway has a cipher. The entity case is properly encrypted,
// so it is the document itself that gets it refused.
INSTANTIATE_TEST_SUITE_P(
    Replies, ServiceReplies,
    ::testing::Values(
        ServiceReplyCase{"ok", "OK", "", 200, false, "", "OK", ""},
        ServiceReplyCase{"service failure names its code", "X", "", 200, false, "", "X",
                         "The request failed (X)."},
        ServiceReplyCase{"service text is handed on", "X", "Sorry", 200, false, "", "X", "Sorry"},
        ServiceReplyCase{"error page", "", "", 500, true, "<html>oops</html>", "ProtocolFailed",
                         "An error occurred at the server (Status 500)."},
        ServiceReplyCase{"not encrypted", "", "", 200, true, ServiceStandIn::replyDocument("OK", "", "x"),
                         "ProtocolFailed", "An error occurred at the server (Status 200)."},
        ServiceReplyCase{"empty body", "", "", 200, true, "", "ProtocolFailed",
                         "An error occurred at the server (Status 200)."},
        ServiceReplyCase{
            "bad base64", "", "", 200, true,
            ServiceStandIn::encrypt("<ServiceResponse resultCode=\"OK\"><![CDATA[@@@@]]></ServiceResponse>",
                                    kKey, kVector),
            "ProtocolFailed", "An error occurred at the server (Status 200)."},
        ServiceReplyCase{
            "entity declaration", "", "", 200, true,
            ServiceStandIn::encrypt("<!DOCTYPE r [<!ENTITY e \"x\">]><ServiceResponse resultCode=\"&e;\"/>",
                                    kKey, kVector),
            "ProtocolFailed", "An error occurred at the server (Status 200)."},
        ServiceReplyCase{"truncated", "", "", 200, true,
                         ServiceStandIn::encrypt("<ServiceResponse resultCode=", kKey, kVector),
                         "ProtocolFailed", "An error occurred at the server (Status 200)."}),
    test::CaseName());

TEST_F(ServiceClientTest, NoExchangeIsANetworkFailure) {
    std::string url;
    {
        ServiceStandIn gone;
        url = gone.serviceUrl();
    }
    auto gateway = makeRef<ServiceGateway>();
    gateway->serviceUrl = Url(String::fromUTF8(url), IUrl::kFile);
    ObjectRef<AsyncServiceRequest> sent = finish(gateway->sendRequest(request("a.action").detach()), 3);
    ASSERT_TRUE(sent);
    EXPECT_EQ(0, sent->status);
    EXPECT_EQ("NetworkFailed", code(*sent));
    EXPECT_EQ("Failed to connect to the server.\nPlease check your Internet connection and try again.",
              message(*sent));
}

struct ServiceRefusalCase {
    const char* what;
    const char* serviceUrl; // "stand-in": the stand-in's
    const char* action;
    std::vector<std::pair<const char*, const char*>> parameters;
};

class ServiceRefusals : public ServiceClientTest, public ::testing::WithParamInterface<ServiceRefusalCase> {};

// The request is refused before it reaches the network, yet the outcome looks the same as a lost
// connection: state 3 and NetworkFailed. The empty call list tells the two apart.
TEST_P(ServiceRefusals, NothingIsSentAndTheOperationFails) {
    const ServiceRefusalCase& c = GetParam();
    ServiceStandIn service(kKey, kVector);
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, true);
    if (std::string(c.serviceUrl) != "stand-in") gateway->serviceUrl = Url(String(c.serviceUrl), IUrl::kFile);
    ObjectRef<AsyncServiceRequest> sent =
        finish(gateway->sendRequest(request(c.action, c.parameters).detach()), 3);
    ASSERT_TRUE(sent);
    EXPECT_EQ("NetworkFailed", code(*sent));
    EXPECT_TRUE(service.calls().empty());
}

// In a text of name=value lines the value "1\nauthToken=stolen" would read as x=1 followed by a
// line authToken=stolen, and the name "request=b.action\nx" would put another request line before
// x. The action must be one plain path segment: no climbing, no query, no single dot.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceRefusals,
    ::testing::Values(
        ServiceRefusalCase{"line break in a value", "stand-in", "a.action", {{"x", "1\nauthToken=stolen"}}},
        ServiceRefusalCase{"carriage return in a value", "stand-in", "a.action", {{"x", "1\r"}}},
        ServiceRefusalCase{"equals sign in a name", "stand-in", "a.action", {{"request=b.action\nx", "1"}}},
        ServiceRefusalCase{"action climbing up", "stand-in", "../a.action", {}},
        ServiceRefusalCase{"action with a query", "stand-in", "a.action?x=1", {}},
        ServiceRefusalCase{"dot action", "stand-in", ".", {}},
        ServiceRefusalCase{"no service URL", "", "a.action", {}}),
    test::CaseName());

TEST_F(ServiceClientTest, VersionQueryIsARawGet) {
    ServiceStandIn service;
    service.setVersion("1.2.3");
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, true);
    ContentItem item;
    item.id = String("7");
    item.title = String("T");
    item.extension = true;
    ObjectRef<AsyncServiceRequest> sent = finish(gateway->queryVersion(item));
    ASSERT_TRUE(sent);
    EXPECT_EQ("OK", code(*sent));
    ObjectRef<IStream> stream = adoptRef(sent->getStream());
    ASSERT_TRUE(stream);
    EXPECT_EQ("1.2.3", test::bytesOfStream(*stream));
    const std::vector<ServiceCall> calls = service.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("GET", calls[0].method);
    // ident is the title. For an extension the field version holds the word "extensions" in place
    // of the id, so the 7 does not appear.
    EXPECT_EQ((Parameters{{"ident", "T"}, {"version", "extensions"}}), calls[0].fields);

    // An error page is no version: the status decides.
    service.setVersion("<html>missing</html>", 404);
    item.extension = false;
    ObjectRef<AsyncServiceRequest> missing = finish(gateway->queryVersion(item));
    ASSERT_TRUE(missing);
    // The operation still ends in state 2, but with status 404 the HTML body is not offered as a
    // stream, so a caller cannot take it for a version number.
    EXPECT_EQ("ProtocolFailed", code(*missing));
    EXPECT_EQ(nullptr, adoptRef(missing->getStream()).get());
    EXPECT_EQ("7", valueOf(service.calls().back().fields, "version"));
}

TEST_F(ServiceClientTest, ServiceUrlPathsForTheVersionQuery) {
    ServiceStandIn service;
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, false);
    gateway->serviceUrl = Url(String::fromUTF8(service.server().baseUrl() + "/api/"), IUrl::kFile);
    ContentItem item;
    finish(gateway->queryVersion(item));
    ASSERT_EQ(1u, service.calls().size());
    EXPECT_EQ("version.action", service.calls()[0].action);
}

// The web service's hooks as a start-up runs them: the scheme is known from start-up to shut-down, and
// a transfer still running at shut-down ends there.
TEST_F(ServiceClientTest, KernelStartUpRegistersTheSchemeAndShutDownEndsTransfers) {
    // A kernel of the test's own runs just the hooks copied into it, so start-up and shut-down
    // leave the other hooks of the process alone.
    Kernel own;
    const Kernel::InitHook* registering = nullptr;
    for (const Kernel::InitHook& hook : Kernel::instance().getInitHooks())
        if (hook.name && std::string(hook.name) == "WebServiceProtocol") registering = &hook;
    ASSERT_NE(nullptr, registering);
    EXPECT_EQ(800, registering->priority);
    Kernel::InitHook initRecord;
    own.addInitHook(initRecord, registering->function, registering->name, registering->priority);
    // Both records exist from the start, so their addresses do not change while own uses them. A
    // third match would make at() throw instead of writing past the end.
    std::vector<Kernel::TerminateHook> terminateRecords(2);
    std::size_t ours = 0;
    for (const Kernel::TerminateHook& hook : Kernel::instance().getTerminateHooks())
        if (hook.function == &unregisterServiceProtocol || hook.function == &endWebTransfers)
            own.addTerminateHook(terminateRecords.at(ours++), hook.function, hook.priority);
    ASSERT_EQ(2u, ours);

    ObjectRef<IWebProtocolRegistry> registry =
        adoptRef(tz::queryInterface<IWebProtocolRegistry>(&ZorvGetWebService()));
    ASSERT_TRUE(registry);
    // second serves as a probe: registering it fails while the scheme is taken and works once it
    // is free.
    ObjectRef<ServiceProtocol> second = makeRef<ServiceProtocol>();
    ASSERT_TRUE(own.startup());
    ASSERT_NE(nullptr, getServiceProtocol());
    EXPECT_TRUE(getServiceProtocol()->registered);
    EXPECT_FALSE(registry->registerProtocol(second.get())); // the scheme is taken

    ServiceStandIn service;
    ZorvNetSetTrustedCertificateForTesting(service.server().authorityPem());
    test::WebReply stall = test::WebReply::text(std::string(1000, 's'));
    stall.behaviour = test::WebReply::kStall;
    service.server().route("/stall", stall);
    auto running = std::make_shared<net::Transfer>();
    running->url = service.server().baseUrl() + "/stall";
    bool ended = false;
    running->onDone = [&ended] { ended = true; };
    net::startTransfer(running);

    own.shutdown();
    // No loop is pumped between shutdown and this check, so onDone has to run inside shutdown
    // itself.
    EXPECT_TRUE(ended);
    EXPECT_TRUE(running->cancelled);
    EXPECT_EQ(nullptr, getServiceProtocol());
    EXPECT_TRUE(registry->registerProtocol(second.get())); // free again
    // Leaves the scheme free for later tests.
    registry->unregisterProtocol(second.get());
    service.server().releaseStalls();
}

// The scheme is registered for the whole process, after the client classes, and taken out again
// before the network reset. An ASSERT that fails in SetUp keeps the test body from running.
class SchemeTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        ASSERT_TRUE(registerServiceProtocol());
        ASSERT_TRUE(getServiceProtocol()->registered);
    }
    void TearDown() override {
        unregisterServiceProtocol();
        ServiceClientTest::TearDown();
    }

    // Runs the whole transfer before it returns, with credentials made from the gateway, which is
    // how the scheme learns the service URL, cipher and token. into is replaced by a new stream on
    // each call, so it stays empty if nothing arrives.
    tresult download(ServiceGateway& gateway, const std::string& url, ObjectRef<MemoryStream>& into,
                     std::int32_t* status = nullptr) {
        ObjectRef<IWebCredentials> credentials = adoptRef(gateway.createCredentials());
        into = makeRef<MemoryStream>();
        std::int32_t ignored = 0;
        return ZorvGetWebService().downloadData(url.c_str(), into.get(), credentials.get(), nullptr, 0,
                                                status ? status : &ignored);
    }
};

TEST_F(SchemeTest, ContentPackageThroughTheScheme) {
    ServiceStandIn service(kKey, kVector);
    service.setPackageSize(100000);
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, true, "tok");
    ContentItem item;
    item.title = String("Pack");
    item.extension = true;
    Url url;
    ServiceGateway::makeContentPackageUrl(url, item);
    String text;
    url.getUrl(text, true);
    // makeContentPackageUrl puts "extensions." before the title of an extension, so "Pack" becomes
    // "extensions.Pack". The host is empty, hence three slashes; the real server comes from the
    // credentials.
    EXPECT_EQ("webservice:///downloadContentPackage.action?contentId=extensions.Pack", text.toUTF8());

    ObjectRef<MemoryStream> into;
    std::int32_t status = 0;
    ASSERT_EQ(kResultOk, download(*gateway, text.toUTF8(), into, &status));
    EXPECT_EQ(200, status);
    ASSERT_EQ(100000, into->getSize());
    // Offset 99999 is the last of 100000 bytes, so the check covers the end of the data and not
    // only its length.
    EXPECT_EQ(test::generatedByte(99999), static_cast<const char*>(into->getBuffer())[99999]);
    const std::vector<ServiceCall> calls = service.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("GET", calls[0].method);
    EXPECT_TRUE(calls[0].encrypted);
    // The field from the URL's query comes before request here, whereas sendRequest puts request
    // first.
    EXPECT_EQ((std::vector<std::string>{"contentId", "request", "authToken", "locale", "platform"}),
              namesOf(calls[0].parameters));
    EXPECT_EQ("extensions.Pack", valueOf(calls[0].parameters, "contentId"));
}

TEST_F(SchemeTest, WithoutUsableKeysTheFieldsArePlain) {
    ServiceStandIn service;
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, false);
    ObjectRef<MemoryStream> into;
    ASSERT_EQ(kResultOk, download(*gateway, "webservice:///downloadContentPackage.action?contentId=T", into));
    ASSERT_EQ(1u, service.calls().size());
    EXPECT_FALSE(service.calls()[0].encrypted);
    EXPECT_EQ((std::vector<std::string>{"contentId", "request", "locale", "platform"}),
              namesOf(service.calls()[0].fields));
}

struct SchemePathCase {
    const char* what;
    const char* url;
};

class SchemeRefusals : public SchemeTest, public ::testing::WithParamInterface<SchemePathCase> {};

TEST_P(SchemeRefusals, NothingIsSent) {
    ServiceStandIn service(kKey, kVector);
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, true);
    ObjectRef<MemoryStream> into;
    EXPECT_EQ(kResultFailed, download(*gateway, GetParam().url, into));
    EXPECT_TRUE(service.calls().empty());
    EXPECT_EQ(0, into->getSize());
}

// %2F stands for a slash, %0A for a line feed and %3D for an equals sign, so these URLs have to be
// refused like their plain forms: "x=1%0AauthToken%3Dstolen" is a value of x with a line break in
// it.
INSTANTIATE_TEST_SUITE_P(
    Paths, SchemeRefusals,
    ::testing::Values(SchemePathCase{"climbing action", "webservice:///../admin.action"},
                      SchemePathCase{"encoded slash stays in the action", "webservice:///a%2Fb.action"},
                      SchemePathCase{"nested path", "webservice:///a/b.action"},
                      SchemePathCase{"empty action", "webservice:///?x=1"},
                      SchemePathCase{"line break in a query value",
                                     "webservice:///a.action?x=1%0AauthToken%3Dstolen"},
                      SchemePathCase{"equals in a query name", "webservice:///a.action?request%3Db=1"}),
    test::CaseName());

// Where sendRequest ends in state 2 after an HTTP error, a download reports a failed result; the
// status is still passed out, so the caller can tell why.
TEST_F(SchemeTest, AnErrorStatusFailsTheDownload) {
    ServiceStandIn service;
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, false);
    ObjectRef<MemoryStream> into;
    std::int32_t status = 0;
    EXPECT_EQ(kResultFailed, download(*gateway, "webservice:///unknown.action", into, &status));
    EXPECT_EQ(404, status);
}

TEST_F(SchemeTest, CredentialsCarryTheSettingsAndShowOnlySizes) {
    ServiceStandIn service;
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, true, "secret-token");
    ObjectRef<IWebCredentials> credentials = adoptRef(gateway->createCredentials());
    ASSERT_EQ(4, credentials->countValues());
    EXPECT_STREQ("ServiceURL", credentials->getNameAt(0));
    EXPECT_STREQ("CipherKey", credentials->getNameAt(1));
    EXPECT_STREQ("CipherIV", credentials->getNameAt(2));
    EXPECT_STREQ("AuthToken", credentials->getNameAt(3));
    const std::string described = credentials->describe();
    EXPECT_EQ(std::string::npos, described.find("secret-token"));
    // "secret-token" has 12 characters, so the description gives "AuthToken (12 bytes)" and not
    // the text itself.
    EXPECT_NE(std::string::npos, described.find("AuthToken (12 bytes)"));

    auto client = makeRef<ServiceClient>();
    client->setCredentials(credentials.get());
    EXPECT_TRUE(client->getSettings().cipher);
    EXPECT_EQ("secret-token", client->getSettings().authToken.toUTF8());
    String text;
    client->toString(text);
    EXPECT_EQ(std::string::npos, text.toUTF8().find("secret-token"));

    // Null keeps what the client has; a clone keeps a usable cipher of its own.
    client->setCredentials(nullptr);
    EXPECT_TRUE(client->getSettings().cipher);
    ObjectRef<Object> copy = adoptRef(client->clone());
    // The original is released before the clone's key is read, so a key that belonged to the
    // original alone would show up here.
    client.reset();
    EXPECT_EQ(16, static_cast<ServiceClient&>(*copy).getSettings().cipher->getSecretKey().getSize());
}

struct KeyCase {
    const char* what;
    std::string vector;
    std::string key;
    bool cipher;
};

class GatewayConfiguration : public ServiceClientTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(GatewayConfiguration, CipherOnlyWithSixteenByteKeyAndVector) {
    test::TemporaryFolder folder;
    ZorvSetKeyStoreFolder(folder.at("keys"));
    // An entry is written only when the case has bytes for it, so "no item" and "vector only"
    // leave entries missing rather than empty.
    if (!GetParam().vector.empty())
        ZorvGetKeyStore().writeEntry(ServiceGateway::kKeyStoreItem, 1, GetParam().vector.data(),
                                     static_cast<std::int32_t>(GetParam().vector.size()));
    if (!GetParam().key.empty())
        ZorvGetKeyStore().writeEntry(ServiceGateway::kKeyStoreItem, 2, GetParam().key.data(),
                                     static_cast<std::int32_t>(GetParam().key.size()));
    Attributes::setString(XmlSettings::instance().getAttributes(String(ServiceGateway::kSettingsSection)),
                          ServiceGateway::kServiceUrlSetting, String("https://127.0.0.1:1/api"));
    auto gateway = makeRef<ServiceGateway>();
    gateway->configure();
    EXPECT_EQ(GetParam().cipher, static_cast<bool>(gateway->cipher));
    String url;
    gateway->serviceUrl.getUrl(url, false);
    EXPECT_EQ("https://127.0.0.1:1/api", url.toUTF8());
    // Key store folder and settings belong to the process. The checks above are EXPECTs, which go
    // on after a failure, so this clean-up is reached either way.
    ZorvSetKeyStoreFolder("");
    XmlSettings::instance().getAttributes(String(ServiceGateway::kSettingsSection)).removeAll();
}

// Only 16 bytes for both will do: 15 bytes of key or 17 of vector leave the gateway without a
// cipher, and nothing is padded or cut to fit.
INSTANTIATE_TEST_SUITE_P(KeyStore, GatewayConfiguration,
                         ::testing::Values(KeyCase{"both sixteen bytes", kVector, kKey, true},
                                           KeyCase{"no item", "", "", false},
                                           KeyCase{"short key", kVector, kKey.substr(0, 15), false},
                                           KeyCase{"long vector", kVector + "x", kKey, false},
                                           KeyCase{"vector only", kVector, "", false}),
                         test::CaseName());

TEST_F(ServiceClientTest, TheProcessWideGatewayIsMadeOnceAndSendsNothingWithoutAServiceUrl) {
    ServiceGateway& first = ServiceGateway::instance();
    EXPECT_EQ(&first, &ServiceGateway::instance());
    // The process-wide gateway may already have a service URL, in which case a query would really
    // be sent; so the second half runs only without one.
    if (first.serviceUrl.isEmpty()) {
        ContentItem item;
        ObjectRef<IAsyncOperation> operation = adoptRef(first.queryVersion(item));
        EXPECT_EQ(3, operation->getState());
    }
}

/** Keeps the warnings reported while it lives. */
class WarningLog final : public IAlertSink {
public:
    WarningLog() { ZorvGetLogger().addSink(this); }
    ~WarningLog() { ZorvGetLogger().removeSink(this); }
    void receiveAlert(const AlertRecord& record) override { text += record.message + "\n"; }
    std::string text;
};

TEST_F(ServiceClientTest, FailedEncryptionSendsNothingAndNamesNoValue) {
    ServiceStandIn service(kKey, kVector);
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, true);
    // The gateway was built with a valid cipher and only then is the algorithm changed, so the
    // failure arises while encrypting and not while setting up.
    gateway->cipher->setAlgorithm(1); // a cipher the crypto service does not have
    WarningLog log;
    ObjectRef<AsyncServiceRequest> sent =
        finish(gateway->sendRequest(request("a.action", {{"password", "hunter2"}}).detach()), 3);
    ASSERT_TRUE(sent);
    EXPECT_EQ("NetworkFailed", code(*sent));
    EXPECT_TRUE(service.calls().empty());
    EXPECT_NE(std::string::npos, log.text.find("not sent"));
    // The warning has to say that the request was not sent, but must not contain the parameter's
    // value.
    EXPECT_EQ(std::string::npos, log.text.find("hunter2"));
}

TEST_F(ServiceClientTest, NoWebRequestGivesAFailedOperation) {
    ServiceStandIn service;
    ObjectRef<ServiceGateway> gateway = gatewayFor(service, false);
    ASSERT_TRUE(ZorvGetPlugInManager().unregisterFactory(kWebRequestClassID));
    ObjectRef<AsyncServiceRequest> sent = finish(gateway->sendRequest(request("a.action").detach()), 3);
    ContentItem item;
    ObjectRef<AsyncServiceRequest> version = finish(gateway->queryVersion(item), 3);
    // The factory is put back before the ASSERTs below, since a failed ASSERT leaves the test at
    // once and later tests would find no web request class. Both operations have already finished
    // by then.
    ZorvGetPlugInManager().registerFactory(
        kWebRequestClassID, []() -> IUnknown* { return static_cast<IWebRequest*>(new net::WebRequest()); });
    ASSERT_TRUE(sent);
    EXPECT_EQ(0, sent->status);
    EXPECT_EQ("NetworkFailed", code(*sent));
    ASSERT_TRUE(version);
    EXPECT_EQ("NetworkFailed", code(*version));
    EXPECT_TRUE(service.calls().empty());
}

TEST_F(ServiceClientTest, TheGatewayAnswersItsOwnFaceOnly) {
    auto gateway = makeRef<ServiceGateway>();
    IServiceGateway* own = tz::queryInterface<IServiceGateway>(gateway->asUnknown());
    EXPECT_NE(nullptr, own);
    if (own) own->release();
    // The account service's identifier belongs to another table.
    const UID accountService{0x076B42DB, 0x2E5F, 0x443B, 0x8B, 0x4B, 0xB3, 0x47, 0xE1, 0x58, 0xFE, 0xB9};
    void* other = nullptr;
    EXPECT_EQ(kNoInterface, gateway->queryInterface(accountService, &other));
    EXPECT_EQ(nullptr, other);
}

// The name follows the processor the build is for. On a processor other than these two the test
// has no checks and passes.
TEST(ServiceResultsTest, PlatformIsThisBuilds) {
#if defined(__x86_64__)
    EXPECT_STREQ("Linux x64", servicePlatformName());
#elif defined(__aarch64__)
    EXPECT_STREQ("Linux Arm64", servicePlatformName());
#endif
}

// Status 0, no HTTP answer, maps to NetworkFailed and 404 to ProtocolFailed. The message quotes
// the status for ProtocolFailed but the code itself for one of the service's own, such as Busy; OK
// gives no text.
TEST(ServiceResultsTest, MessagesAndStatusCodes) {
    registerWebClientClasses();
    EXPECT_EQ("NetworkFailed", resultCodeForStatus(0).toUTF8());
    EXPECT_EQ("ProtocolFailed", resultCodeForStatus(404).toUTF8());
    EXPECT_EQ("", resultMessage(String("OK"), 200).toUTF8());
    EXPECT_EQ("An error occurred at the server (Status 404).",
              resultMessage(String("ProtocolFailed"), 404).toUTF8());
    EXPECT_EQ("The request failed (Busy).", resultMessage(String("Busy"), 200).toUTF8());

    auto request = makeRef<AsyncServiceRequest>();
    auto response = makeRef<ServiceResponse>();
    response->data = test::streamOf("a\nb");
    request->setResponse(response);
    String value;
    request->getValue(value, "ignored");
    // Each line of the data ends with CR LF in the value, the last one too: the 3 bytes "a\nb"
    // become the 6 bytes "a\r\nb\r\n".
    EXPECT_EQ("a\r\nb\r\n", value.toUTF8());
    auto fields = makeRef<StringDictionary>();
    EXPECT_FALSE(request->getFields(*fields));
}

} // namespace
} // namespace tz
