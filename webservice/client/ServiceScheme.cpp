/*
 * Turns a URL of the webservice scheme into a download from the configured service URL.
 * ServiceGateway packs its URL, cipher key, vector and token as texts into a credentials object;
 * ServiceClient unpacks them into its settings, and downloadData later joins the URL's query with
 * the standard parameters, encrypts them when there is a cipher and hands the finished address to
 * the web service. Credentials therefore have to be set before a download. One protocol object,
 * kept in a file-wide reference, is made and registered by an init hook and withdrawn by a
 * terminate hook.
 */
#include "webservice/client/ServiceScheme.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/ciphers/Material.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "platform/net/WebInterfaces.h"
#include "platform/system/core/Logger.h"
#include "platform/system/threads/SignalHandler.h"
#include "webservice/client/ResultLists.h"

#include <mutex>
#include <string>

namespace tz {

DEFINE_CLASS(ServiceProtocol, WebClientProtocol, "ServiceProtocol");
DEFINE_CLASS(ServiceClient, WebClient, "ServiceClient");

namespace {

constexpr const char* kServiceUrl = "ServiceURL";
constexpr const char* kCipherKey = "CipherKey";
constexpr const char* kCipherIV = "CipherIV";
constexpr const char* kAuthToken = "AuthToken";

// Null until the init hook has run and again after the terminate hook; getServiceProtocol hands
// out the bare pointer, so it must not be used past that point.
ObjectRef<ServiceProtocol> theProtocol;

std::string valueOf(IWebCredentials& credentials, const char* name) {
    std::string value;
    credentials.getValue(name, value);
    return value;
}

void warnNotSent(const char* text) {
    ZorvGetLogger().reportEvent(
        AlertRecord::make(std::string("Web service scheme: ") + text, AlertRecord::kWarning));
}

} // namespace

IWebClient* ServiceProtocol::createClient() { return new ServiceClient; }

// The base class takes the credentials first, null included. Null then ends the method early,
// which leaves the settings of the previous credentials in place.
void ServiceClient::setCredentials(IWebCredentials* newCredentials) {
    WebClient::setCredentials(newCredentials);
    if (!newCredentials) return;
    settings.serviceUrl = Url(String::fromUTF8(valueOf(*newCredentials, kServiceUrl)), IUrl::kFile);
    Material key;
    Material vector;
    key.fromString(String::fromUTF8(valueOf(*newCredentials, kCipherKey)));
    vector.fromString(String::fromUTF8(valueOf(*newCredentials, kCipherIV)));
    settings.setCipher(key, vector); // none unless both are 16 bytes: then the fields go plain over HTTPS
    settings.authToken = String::fromUTF8(valueOf(*newCredentials, kAuthToken));
}

tresult ServiceClient::downloadData(const char* remotePath, IStream* destination, IObserver* observer,
                                    std::int32_t flags) {
    // Cleared first, so that a call refused before anything is sent does not show the status of an
    // earlier transfer.
    lastStatus = 0;
    if (!remotePath || !destination) return kResultFailed;
    const std::string path = remotePath;
    const std::size_t question = path.find('?');
    // The first character is dropped as the leading slash. For "/list?id=5" the question mark is
    // at 5, so the action is the 4 characters "list" and the query text starts at 6.
    const String action =
        String::fromUTF8(question == std::string::npos ? path.substr(1) : path.substr(1, question - 1));
    // The action is appended to the path of the service URL below, so anything but a single
    // segment is refused before a request is built.
    if (!isActionSegment(action)) {
        warnNotSent("the action is not one path segment; nothing is sent");
        return kResultFailed;
    }
    auto request = makeRef<ServiceRequest>();
    if (question != std::string::npos) {
        auto query = makeRef<StringDictionary>();
        UrlEncoding().decodeParameters(*query, String::fromUTF8(path.substr(question + 1)));
        request->getParameters().copyFrom(query.get());
    }
    request->getParameters().set(String(ServiceRequest::kRequest), action);
    settings.addStandardParameters(*request);
    // Checked after the standard parameters are in, so that they are covered too, and before the
    // encryption, while names and values are still the original text.
    if (!areParametersSendable(request->getParameters())) {
        warnNotSent("a parameter holds a line break (or its name an \"=\"); nothing is sent");
        return kResultFailed;
    }
    auto fields = makeRef<StringDictionary>();
    // A failed encryption ends the transfer and never falls back to plain fields. Only the absence
    // of a cipher copies the parameters as they are; when encrypted, the call has already filled
    // fields.
    switch (settings.encryptParameters(*fields, request->getParameters())) {
    case ServiceSettings::Encryption::kFailed:
        return kResultFailed;
    case ServiceSettings::Encryption::kNoCipher:
        fields->copyFrom(&request->getParameters());
        break;
    case ServiceSettings::Encryption::kEncrypted:
        break;
    }
    // Works on a copy, because descend and the parameters set below would otherwise stay in the
    // settings and pile up over several downloads.
    Url target(settings.serviceUrl);
    target.descend(action, IUrl::kFile);
    IStringDictionary& query = target.getParameters();
    for (std::int32_t i = 0; i < fields->countEntries(); ++i)
        query.setEntry(fields->getKeyAt(i), fields->getValueAt(i));
    String text;
    target.getUrl(text, true);
    std::int32_t status = 0;
    const tresult result = ZorvGetWebService().downloadData(text.toUTF8().c_str(), destination, nullptr,
                                                            observer, flags, &status);
    // Kept on failure as well, so the caller can ask getLastStatus for the reason; the result
    // itself is narrowed to success or kResultFailed.
    lastStatus = status;
    return result == kResultOk ? kResultOk : kResultFailed;
}

bool ServiceClient::toString(String& text) const {
    text = String("ServiceClient");
    if (credentials) text.append(String(" ")).append(String::fromUTF8(credentials->describe()));
    return true;
}

// The counterpart of ServiceClient::setCredentials: the four names and the text form of key and
// vector must stay the same on both sides. Without a cipher both cipher entries are written as
// empty texts.
IWebCredentials* ServiceGateway::createCredentials() const {
    IWebCredentials* credentials = ZorvGetWebService().createCredentials();
    String url;
    serviceUrl.getUrl(url, false);
    if (serviceUrl.isEmpty()) url = String();
    credentials->setValue(kServiceUrl, url.toUTF8());
    credentials->setValue(kCipherKey,
                          cipher ? cipher->getSecretKey().toPersistentString().toUTF8() : std::string());
    credentials->setValue(kCipherIV,
                          cipher ? cipher->getInitialVector().toPersistentString().toUTF8() : std::string());
    credentials->setValue(kAuthToken, authToken.toUTF8());
    return credentials;
}

// The URL has no host, so the action is its whole path. An extension titled "Foo" gets the
// contentId "extensions.Foo", any other item its bare title.
void ServiceGateway::makeContentPackageUrl(Url& url, const ContentItem& item) {
    url.setUrl(String("webservice:///downloadContentPackage.action"), IUrl::kFile);
    String id;
    if (item.extension)
        id.append(String("extensions.")).append(item.title);
    else
        id = item.title;
    IStringDictionary& parameters = url.getParameters();
    StringDictionary entry;
    entry.set(String("contentId"), id);
    parameters.copyFrom(&entry);
}

// Answers true even when there is no registry or it refuses the protocol; the outcome is found in
// the protocol's registered flag.
bool registerServiceProtocol() {
    theProtocol = makeRef<ServiceProtocol>();
    ObjectRef<IWebProtocolRegistry> registry =
        adoptRef(tz::queryInterface<IWebProtocolRegistry>(&ZorvGetWebService()));
    if (registry) theProtocol->registered = registry->registerProtocol(theProtocol.get());
    return true;
}

void unregisterServiceProtocol() {
    if (theProtocol) {
        ObjectRef<IWebProtocolRegistry> registry =
            adoptRef(tz::queryInterface<IWebProtocolRegistry>(&ZorvGetWebService()));
        // Withdrawn while theProtocol still holds its reference; the reset has to come after this.
        if (registry) registry->unregisterProtocol(theProtocol.get());
        theProtocol->registered = false;
    }
    theProtocol.reset();
}

void endWebTransfers() {
    ZorvShutDownWebService();
    // The pump has to follow the shutdown, since it delivers the ends of the transfers that the
    // shutdown stopped.
    ZorvGetSignalHandler().pump();
}

ServiceProtocol* getServiceProtocol() { return theProtocol.get(); }

void registerServiceSchemeClasses() {
    // Static because the kernel goes on using the hook objects after this function has returned.
    static Kernel::InitHook initHook;
    static Kernel::TerminateHook terminateHook;
    static Kernel::TerminateHook transfersHook;
    for (ClassDescription* record : {&ServiceProtocol::typeInfo, &ServiceClient::typeInfo})
        ClassDescription::Initializer(*record).classNamespace("WebService").registerClass();
    Kernel::instance().addInitHook(initHook, &registerServiceProtocol, "WebServiceProtocol", 800);
    Kernel::instance().addTerminateHook(terminateHook, &unregisterServiceProtocol, 800);
    Kernel::instance().addTerminateHook(transfersHook, &endWebTransfers, 900);
}

} // namespace tz
