/*
 * Builds requests to the account service, sends them and turns the replies into result codes,
 * texts and data. sendRequest adds the standard parameters, checks them, encrypts them when a
 * cipher is set and POSTs a form; queryVersion sends a plain GET. On success both return a started
 * ServiceRequestOperation, which on completion stores the status and, when the reply is usable, a
 * ServiceResponse in the request that becomes its result. The request's getters answer from that
 * response and fall back on the status. The gateway's instance and send methods, like the
 * translated messages, are bound to the main thread.
 */
#include "webservice/client/ServiceClient.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "platform/net/ByteStream.h"
#include "platform/security/CryptoService.h"
#include "platform/security/KeyStore.h"
#include "platform/system/core/Logger.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/threads/MainThread.h"
#include "webservice/client/ResultLists.h"
#include "webservice/client/WebClient.h"

#include <string>

namespace tz {

DEFINE_CLASS(ServiceResponse, Object, "ServiceResponse");
DEFINE_CLASS(ServiceRequest, Object, "ServiceRequest");
DEFINE_CLASS(AsyncServiceRequest, ServiceRequest, "AsyncServiceRequest");

namespace {

// 64 MiB (67,108,864 bytes), the common bound for reading a stream into memory and for both XML
// archives.
constexpr std::int64_t kMaxReply = std::int64_t(64) << 20;

void warn(const char* text) {
    ZorvGetLogger().reportEvent(
        AlertRecord::make(std::string("Web service: ") + text, AlertRecord::kWarning));
}

// Copies the bytes and rewinds, because writing leaves the position at the end and a reader would
// find nothing. Size 0 gives an empty stream, not null.
ObjectRef<MemoryStream> streamOfBytes(const void* data, std::int32_t size) {
    auto stream = makeRef<MemoryStream>();
    if (size > 0) stream->write(data, size);
    stream->seek(0, IStream::kSeekSet);
    return stream;
}

/** The whole stream from its start, at most limit bytes; false when longer or unreadable. */
bool readAll(IStream& stream, std::string& out, std::int64_t limit = kMaxReply) {
    stream.seek(0, IStream::kSeekSet);
    return net::readStream(stream, out, limit);
}

// Shares the dictionary's text instead of copying it; const is cast away only to count the
// reference. A null entry reads as the empty text.
String textOfDictionaryValue(const IStringDictionary& dictionary, std::int32_t index, bool key) {
    const IString* text = key ? dictionary.getKeyAt(index) : dictionary.getValueAt(index);
    if (!text) return String();
    IString* shared = const_cast<IString*>(text);
    shared->retain(); // the String takes over this reference
    return String(shared, true);
}

// Each char is widened to one UTF-16 unit, so the character list must be plain ASCII.
bool containsAny(const String& text, const char* characters) {
    for (const char* c = characters; *c; ++c) {
        const char16_t unit = static_cast<char16_t>(*c);
        if (text.contains(String().appendCharacters(&unit, 1))) return true;
    }
    return false;
}

} // namespace

// Result codes and messages

String resultCodeForStatus(std::int32_t status) {
    // Used when no reply supplied a code, so even status 200 with an unreadable body gives
    // "ProtocolFailed". Only 0, the value a request starts with, counts as a network failure.
    return String(status != 0 ? webapi::kProtocolFailed : webapi::kNetworkFailed);
}

// The status matters for "ProtocolFailed" alone; a code not known here is put into the general
// message as it is. The statics are set up on the first call, under the main thread rule asserted
// here.
String resultMessage(const String& code, std::int32_t status) {
    TZ_ASSERT_MAIN_THREAD();
    static TranslatedString networkFailed(
        webapi::kStringTable,
        "Failed to connect to the server.\nPlease check your Internet connection and try again.");
    static TranslatedString protocolFailed(webapi::kStringTable,
                                           "An error occurred at the server (Status %(1)).");
    static TranslatedString requestFailed(webapi::kStringTable, "The request failed (%(1)).");
    if (code == webapi::kOK) return String();
    if (code == webapi::kNetworkFailed) return networkFailed.get();
    String message;
    if (code == webapi::kProtocolFailed)
        message.appendFormat(protocolFailed.get(), Variant(status));
    else
        message.appendFormat(requestFailed.get(), Variant(code));
    return message;
}

const char* servicePlatformName() {
#if defined(__x86_64__)
    return "Linux x64";
#elif defined(__aarch64__)
    return "Linux Arm64";
#else
#error "name this build's platform for the service"
#endif
}

// ServiceResponse

ServiceResponse::ServiceResponse(const ServiceResponse& other)
    : Object(other), resultCode(other.resultCode), resultText(other.resultText), data(other.data) {}

// A missing or empty "CDATA" is a valid reply without data and returns true. Old data is dropped
// first, so a reused object cannot keep the data of an earlier reply.
bool ServiceResponse::load(const Storage& storage) {
    Attributes& attributes = storage.getAttributes();
    resultCode = ResultItem::textOf(attributes, "resultCode");
    resultText = ResultItem::textOf(attributes, "resultText");
    data.reset();
    Variant cdata;
    if (!attributes.getAttribute(cdata, "CDATA") || !cdata.isObject()) return true;
    ObjectRef<IMemoryStream> characters = adoptRef(tz::queryInterface<IMemoryStream>(cdata.asUnknown()));
    if (!characters) return true;
    // 16-bit characters, low byte first.
    const auto* bytes16 = static_cast<const unsigned char*>(characters->getBuffer());
    // Units are put together byte by byte, which works on any host byte order: 0x41 0x00 becomes
    // 0x0041, "A". An odd last byte is ignored, and a null buffer gives no units.
    std::u16string units;
    for (std::int32_t i = 0; bytes16 && i + 1 < characters->getSize(); i += 2)
        units.push_back(static_cast<char16_t>(bytes16[i] | (bytes16[i + 1] << 8)));
    String text;
    text.appendCharacters(units.data(), static_cast<std::int32_t>(units.size()));
    text.trimWhitespace();
    if (text.isEmpty()) return true;
    auto bytes = makeRef<Material>();
    if (!bytes->fromString(text)) return false; // no Base64: no readable reply
    data = streamOfBytes(bytes->getData(), bytes->getSize());
    return true;
}

// Null means that decryption, the archive or load failed; the caller then leaves the request's
// response as it was and the result code comes from the status.
ObjectRef<ServiceResponse> ServiceResponse::read(IStream& body, const Cipher* cipher) {
    ObjectRef<IStream> readable;
    if (cipher) {
        // A temporary settings object lends its decrypt method. It needs its own counted reference
        // to the cipher, which it gives up at the end of the block.
        ServiceSettings settings;
        settings.cipher = retainRef(const_cast<Cipher*>(cipher));
        readable = settings.decrypt(body);
    } else {
        body.seek(0, IStream::kSeekSet);
        readable = retainRef(&body);
    }
    if (!readable) return {};
    auto attributes = makeRef<Attributes>();
    XmlArchive archive(*readable);
    archive.setReadLimits(16, kMaxReply, 1000);
    auto response = makeRef<ServiceResponse>();
    if (!archive.loadObject("ServiceResponse", *attributes) || !response->load(Storage(*attributes)))
        return {};
    return response;
}

// ServiceRequest

ServiceRequest::ServiceRequest(const String& action) {
    if (!action.isEmpty()) parameters->set(String(kRequest), action);
}

// The response is shared with the original, but the parameters are copied into a new dictionary,
// so standard parameters added to a clone do not show up in the original.
ServiceRequest::ServiceRequest(const ServiceRequest& other)
    : Object(other), response(other.response), parameters(makeRef<StringDictionary>(*other.parameters)) {}

// The action is an ordinary parameter, so sendRequest uses it for the URL and also sends it among
// the fields.
String ServiceRequest::getAction() const { return parameters->get(String(kRequest)); }

// The reply's own code wins whatever the status was; an empty one counts as missing.
void AsyncServiceRequest::getResultCode(String& code) const {
    if (response && !response->resultCode.isEmpty())
        code = response->resultCode;
    else
        code = resultCodeForStatus(status);
}

// When the reply has a code but no text, the message is made from that code, so "OK" gives an
// empty text. This fallback goes through resultMessage and so needs the main thread.
void AsyncServiceRequest::getResultText(String& text) const {
    if (response && !response->resultText.isEmpty()) {
        text = response->resultText;
        return;
    }
    String code;
    getResultCode(code);
    text = resultMessage(code, status);
}

// The value stays empty when there is no data or it exceeds the limit. CR, LF and CR LF each end
// one line and blank lines are kept: "a\rb\n\nc" becomes "a\r\nb\r\n\r\nc\r\n".
void AsyncServiceRequest::getValue(String& value, const char*) const {
    value.clear();
    if (!response || !response->data) return;
    std::string bytes;
    if (!readAll(*response->data, bytes)) return;
    response->data->seek(0, IStream::kSeekSet);
    std::string lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        lines.append(bytes, start, end - start).append("\r\n");
        // CR LF is one line end; without this step its LF would add a blank line.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    value = String::fromUTF8(lines);
}

// The entries reach fields only after the whole document has been read and loaded, so a false
// return leaves fields untouched. Entries are set one by one and fields is not cleared first.
bool AsyncServiceRequest::getFields(IStringDictionary& fields) const {
    if (!response || !response->data) return false;
    response->data->seek(0, IStream::kSeekSet);
    auto attributes = makeRef<Attributes>();
    XmlArchive archive(*response->data);
    archive.setReadLimits(16, kMaxReply, 100000);
    const bool read = archive.loadObject("StringDictionary", *attributes);
    // Rewinds before the result is checked, so the shared stream is back at its start after a
    // failed read too.
    response->data->seek(0, IStream::kSeekSet);
    if (!read) return false;
    auto dictionary = makeRef<StringDictionary>();
    if (!dictionary->load(Storage(*attributes))) return false;
    for (std::int32_t i = 0; i < dictionary->countEntries(); ++i)
        fields.setEntry(dictionary->getKeyAt(i), dictionary->getValueAt(i));
    return true;
}

IStream* AsyncServiceRequest::getStream() const {
    if (!response || !response->data) return nullptr;
    // The caller must release this reference. It is the response's own stream, not a copy, so
    // reading it moves the position that getValue and getFields also use; both seek to the start
    // themselves.
    response->data->retain();
    return response->data.get();
}

// ServiceSettings

ServiceSettings::ServiceSettings(const ServiceSettings& other)
    : serviceUrl(other.serviceUrl), authToken(other.authToken), cipher(other.cipher) {}

// Writes into the request's own parameters, so they stay there after sending. An empty token is
// left out rather than sent as an empty value.
void ServiceSettings::addStandardParameters(ServiceRequest& request) const {
    StringDictionary& parameters = request.getParameters();
    if (!authToken.isEmpty()) parameters.set(String("authToken"), authToken);
    parameters.set(String("locale"), String::fromUTF8(ZorvGetLocaleManager().getLanguage()));
    parameters.set(String("platform"), String(servicePlatformName()));
}

// A wrong size for either part also removes a cipher set earlier.
void ServiceSettings::setCipher(const Material& key, const Material& vector) {
    if (key.getSize() != ICryptoService::kKeySize || vector.getSize() != ICryptoService::kVectorSize) {
        cipher.reset();
        return;
    }
    // A new object is made instead of changing the old one, because running operations hold a
    // reference to the cipher that their reply needs.
    auto made = makeRef<Cipher>();
    made->setAlgorithm(0);
    made->setMode(0);
    made->getSecretKey().setData(key.getData(), key.getSize());
    made->getInitialVector().setData(vector.getData(), vector.getSize());
    cipher = std::move(made);
}

// Writes one "name=value" line per parameter in UTF-8, encrypts them all as one block and stores
// it as a single field. For example, "request" = "login" and "locale" = "en" give
// "request=login\nlocale=en\n" before encryption. On kFailed and kNoCipher fields is left
// unchanged, so the caller must tell the two apart.
ServiceSettings::Encryption ServiceSettings::encryptParameters(StringDictionary& fields,
                                                               const IStringDictionary& parameters) const {
    if (!cipher) return Encryption::kNoCipher;
    if (!areParametersSendable(parameters)) return Encryption::kFailed;
    std::string plain;
    for (std::int32_t i = 0; i < parameters.countEntries(); ++i)
        plain += textOfDictionaryValue(parameters, i, true).toUTF8() + "=" +
                 textOfDictionaryValue(parameters, i, false).toUTF8() + "\n";
    ObjectRef<MemoryStream> source = streamOfBytes(plain.data(), static_cast<std::int32_t>(plain.size()));
    auto encrypted = makeRef<MemoryStream>();
    const Material& key = cipher->getSecretKey();
    const Material& vector = cipher->getInitialVector();
    // Algorithm 0 is the only one handled, and the test comes first so that another value never
    // reaches the crypto service. Empty output counts as a failure too.
    if (cipher->getAlgorithm() != 0 ||
        ZorvGetCryptoService().encrypt(*encrypted, *source, key.getData(), key.getSize(), vector.getData(),
                                       vector.getSize(), 0, cipher->getMode()) != kResultOk ||
        encrypted->getSize() == 0) {
        warn("the parameters could not be encrypted; the request is not sent");
        return Encryption::kFailed;
    }
    Material material(encrypted->getBuffer(), encrypted->getSize());
    fields.set(String("parameters"), material.toPersistentString());
    return Encryption::kEncrypted;
}

// Rewinds the source before reading and the result after writing, so the caller can parse from the
// first byte. Only algorithm 0 is handled, as in encryptParameters.
ObjectRef<IStream> ServiceSettings::decrypt(IStream& encrypted) const {
    if (!cipher || cipher->getAlgorithm() != 0) return {};
    encrypted.seek(0, IStream::kSeekSet);
    auto plain = makeRef<MemoryStream>();
    const Material& key = cipher->getSecretKey();
    const Material& vector = cipher->getInitialVector();
    if (ZorvGetCryptoService().decrypt(*plain, encrypted, key.getData(), key.getSize(), vector.getData(),
                                       vector.getSize(), 0, cipher->getMode()) != kResultOk)
        return {};
    plain->seek(0, IStream::kSeekSet);
    return ObjectRef<IStream>(plain.get());
}

// A line break would split one parameter into two lines. Values may hold "=": since names cannot,
// the first "=" of a line is always the separator, as in "a=b=c" with name "a" and value "b=c".
bool areParametersSendable(const IStringDictionary& parameters) {
    for (std::int32_t i = 0; i < parameters.countEntries(); ++i) {
        if (containsAny(textOfDictionaryValue(parameters, i, true), "=\r\n")) return false;
        if (containsAny(textOfDictionaryValue(parameters, i, false), "\r\n")) return false;
    }
    return true;
}

// The action becomes part of the URL path, so "/", "?" and "%" must not get through:
// "version.action" passes, "a/b" does not. "." and ".." consist of allowed characters and
// therefore need their own test.
bool isActionSegment(const String& action) {
    if (action.isEmpty() || action == "." || action == "..") return false;
    for (std::int32_t i = 0; i < action.length(); ++i) {
        const char16_t c = action.at(i);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// ServiceRequestOperation

ServiceRequestOperation::ServiceRequestOperation(ObjectRef<IWebRequest> request,
                                                 ObjectRef<AsyncServiceRequest> serviceRequest,
                                                 ObjectRef<Cipher> cipher, bool raw)
    : WebRequestOperation(std::move(request)), cipher(std::move(cipher)), raw(raw),
      serviceRequest(std::move(serviceRequest)) {}

// The status is stored first and the result is set last in every case, so whoever receives the
// request can ask it for a code and text even when no response was set.
void ServiceRequestOperation::onCompleted() {
    const std::int32_t status = request->getStatus();
    serviceRequest->status = status;
    IStream* body = request->getResponse();
    if (body && raw) {
        // A raw reply is the answer only when the service said yes: an error page is no content.
        if (status >= 200 && status < 300) {
            body->seek(0, IStream::kSeekSet);
            auto response = makeRef<ServiceResponse>();
            response->resultCode = String(webapi::kOK);
            response->data = retainRef(body);
            serviceRequest->setResponse(std::move(response));
        }
    } else if (body) {
        // The document is read at any status, so an error reply can still bring its own code and
        // text. If it cannot be read, the getters fall back on the status.
        if (ObjectRef<ServiceResponse> response = ServiceResponse::read(*body, cipher.get()))
            serviceRequest->setResponse(std::move(response));
    }
    Variant result;
    result.setObject(serviceRequest.get());
    setResult(result);
}

// ServiceGateway

namespace {
// Not a counted reference: the kernel's clean-up list holds that, and the destructor resets this
// pointer.
ServiceGateway* theGateway = nullptr;

/** A failed operation whose result is the request (status 0: "NetworkFailed"). */
IAsyncOperation* failedOperation(AsyncServiceRequest* request) {
    AsyncOperation* operation = AsyncOperation::createFailed();
    // Without a request the operation is still failed but carries no result.
    if (request) {
        Variant result;
        result.setObject(request);
        operation->setResult(result);
    }
    return operation;
}
} // namespace

ServiceGateway& ServiceGateway::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theGateway) {
        // The gateway is configured before the pointer is set, so instance() hands out only a
        // gateway that has its settings.
        auto* made = new ServiceGateway;
        made->configure();
        theGateway = made;
        Kernel::instance().addToCleanupList(made); // takes over the first reference
    }
    return *theGateway;
}

ServiceGateway::~ServiceGateway() {
    // Other gateways can be constructed directly; destroying one of them must not clear the shared
    // pointer.
    if (theGateway == this) theGateway = nullptr;
}

// Can be called again: the URL is replaced, and the cipher is replaced or removed.
void ServiceGateway::configure() {
    String url;
    XmlSettings::instance().getAttributes(String(kSettingsSection)).getString(kServiceUrlSetting, url);
    serviceUrl = Url(url, IUrl::kFile);
    auto vector = makeRef<MemoryStream>();
    auto key = makeRef<MemoryStream>();
    IKeyStore& store = ZorvGetKeyStore();
    // Entry 1 is the vector and entry 2 the key, while setCipher takes the key first. If either
    // cannot be read there is no cipher.
    if (store.readEntry(kKeyStoreItem, 1, *vector) == kResultOk &&
        store.readEntry(kKeyStoreItem, 2, *key) == kResultOk)
        setCipher(Material(key->getBuffer(), key->getSize()),
                  Material(vector->getBuffer(), vector->getSize()));
    else
        cipher.reset();
}

// Sends neither the token nor the other standard parameters, and uses no cipher.
IAsyncOperation* ServiceGateway::queryVersion(const ContentItem& item) {
    TZ_ASSERT_MAIN_THREAD();
    auto request = makeRef<AsyncServiceRequest>();
    if (serviceUrl.isEmpty() || serviceUrl.getProtocol().isEmpty()) return failedOperation(request.get());
    Url url(serviceUrl);
    String path = url.getPath();
    // Adds a slash only where one is needed: "api" and "api/" both lead to "api/version.action",
    // and an empty path to "version.action".
    if (!path.isEmpty() && !path.endsWith(String("/"))) path.append(String("/"));
    path.append(String("version.action"));
    url.setPath(path, IUrl::kFile);
    IStringDictionary& query = url.getParameters();
    // Drops any query that came with the service URL, so that only the two fields below are sent.
    query.removeAll();
    StringDictionary fields;
    fields.set(String("ident"), item.title);
    // An extension sends the fixed word "extensions" in place of its id.
    fields.set(String("version"), item.extension ? String("extensions") : item.id);
    query.copyFrom(&fields);
    ObjectRef<IWebRequest> web = createWebRequest();
    if (!web) return failedOperation(request.get());
    String text;
    url.getUrl(text, true);
    if (web->open("GET", text.toUTF8().c_str(), true) != kResultOk || web->send(nullptr) != kResultOk)
        return failedOperation(request.get());
    // Raw with no cipher: the body itself becomes the response data and is not parsed as a reply
    // document.
    auto operation = makeRef<ServiceRequestOperation>(std::move(web), request, ObjectRef<Cipher>(), true);
    operation->setState(IAsyncOperation::kStarted);
    IAsyncOperation* face = operation->asOperation();
    // The local reference ends with this method; this one belongs to the caller.
    face->retain();
    return face;
}

IAsyncOperation* ServiceGateway::sendRequest(AsyncServiceRequest* given) {
    TZ_ASSERT_MAIN_THREAD();
    // Adopted before any check, so every early return also releases the caller's reference.
    ObjectRef<AsyncServiceRequest> request = adoptRef(given);
    if (!request) return AsyncOperation::createFailed();
    // The qualified call is needed because AsyncServiceRequest's two-argument getAction hides the
    // one inherited from ServiceRequest.
    const String action = request->ServiceRequest::getAction();
    if (serviceUrl.isEmpty() || serviceUrl.getProtocol().isEmpty() || !isActionSegment(action))
        return failedOperation(request.get());
    // Must come before the check and the encryption, so that token, locale and platform go through
    // both.
    addStandardParameters(*request);
    if (!areParametersSendable(request->getParameters())) {
        warn("a parameter holds a line break (or its name an \"=\"); the request is not sent");
        return failedOperation(request.get());
    }
    auto fields = makeRef<StringDictionary>();
    // A failure must end here and not fall back to plain fields. After kEncrypted, fields holds
    // nothing but "parameters"; without a cipher it gets the parameters as they are.
    switch (encryptParameters(*fields, request->getParameters())) {
    case Encryption::kFailed:
        return failedOperation(request.get());
    case Encryption::kNoCipher:
        fields->copyFrom(&request->getParameters());
        break;
    case Encryption::kEncrypted:
        break;
    }
    // Works on a copy, so clearing the query and adding the action leave the configured service
    // URL unchanged.
    Url url(serviceUrl);
    url.getParameters().removeAll();
    url.descend(action, IUrl::kFile);
    ObjectRef<IWebRequest> web = createWebRequest();
    if (!web) return failedOperation(request.get());
    String text;
    url.getUrl(text, false);
    ObjectRef<IStream> body = createFormBody(*fields);
    // The order matters: the header belongs to an opened request and must be set before sending.
    // The first step that fails skips the rest.
    if (web->open("POST", text.toUTF8().c_str(), true) != kResultOk ||
        web->setRequestHeader("Content-Type", "application/x-www-form-urlencoded") != kResultOk ||
        web->send(body.get()) != kResultOk)
        return failedOperation(request.get());
    // Hands over the cipher that encrypted the parameters, so the reply is decrypted with the same
    // one even if the gateway is configured anew meanwhile.
    auto operation = makeRef<ServiceRequestOperation>(std::move(web), request, cipher, false);
    operation->setState(IAsyncOperation::kStarted);
    IAsyncOperation* face = operation->asOperation();
    face->retain();
    return face;
}

void registerServiceClasses() {
    // Each record gets its namespace before it is registered; DEFINE_CLASS above supplies only the
    // class names.
    for (ClassDescription* record :
         {&ServiceResponse::typeInfo, &ServiceRequest::typeInfo, &AsyncServiceRequest::typeInfo})
        ClassDescription::Initializer(*record).classNamespace("WebService").registerClass();
}

} // namespace tz
