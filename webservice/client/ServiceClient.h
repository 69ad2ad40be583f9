// The first generation of the account service: settings (service URL, account token, cipher), service
// requests and their replies, the gateway that sends them, result codes and their messages.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/ciphers/Cipher.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"
#include "webservice/client/WebRequestOperation.h"

#include <cstdint>

namespace tz {

class ContentItem;
class IWebCredentials;

namespace webapi {
inline constexpr const char* kOK = "OK";
inline constexpr const char* kNetworkFailed = "NetworkFailed";
inline constexpr const char* kProtocolFailed = "ProtocolFailed";
inline constexpr const char* kStringTable = "WebAPI";
} // namespace webapi

/** "ProtocolFailed" for a status other than 0, else "NetworkFailed". */
String resultCodeForStatus(std::int32_t status);
/** The user's message for a result code (translated once, table "WebAPI"); empty for "OK". */
String resultMessage(const String& code, std::int32_t status);
/** This build's platform as the service names it: "Linux x64", "Linux Arm64". */
const char* servicePlatformName();

/** The first six result operations, shared by both service generations. */
class IServiceResult : public IUnknown {
public:
    static constexpr UID iid{0xED8A5339, 0x0214, 0x4EE5, 0x8A, 0xB7, 0xF2, 0x34, 0x6C, 0xBB, 0x3C, 0x1F};
    virtual void getResultCode(String& code) const = 0;
    virtual void getResultText(String& text) const = 0;
    virtual void getValue(String& value, const char* key) const = 0;
    virtual bool getAction(Url& url, String& title) const = 0;
    virtual bool getFields(IStringDictionary& fields) const = 0;
    /** A reference for the caller, or null. */
    virtual IStream* getStream() const = 0;

protected:
    ~IServiceResult() = default;
};

class AttributeQueue;
class Attributes;

/** All nine result operations (the second generation's results). */
class IServerResult : public IServiceResult {
public:
    static constexpr UID iid{0x89FDB184, 0xC9F1, 0x4403, 0xA6, 0xB0, 0xE6, 0x7E, 0x05, 0x88, 0xB8, 0x34};
    virtual AttributeQueue* getResponseList() const = 0;
    virtual Attributes* getResponseAttributes() const = 0;
    virtual bool isTokenInvalid() const = 0;

protected:
    ~IServerResult() = default;
};

/** A reply of the service: code, text and data (the decoded character data). */
class ServiceResponse : public Object {
    DECLARE_CLASS(ServiceResponse, Object)
public:
    ServiceResponse() = default;
    ServiceResponse(const ServiceResponse& other);
    Object* clone() const override { return new ServiceResponse(*this); }
    /** "resultCode", "resultText" and the Base64 "CDATA"; false when the character data is no Base64. */
    bool load(const Storage& storage) override;

    /** A reply body read as a "ServiceResponse" document, decrypted first when cipher is given; null when
        it cannot be decrypted or read. Bounded: 16 levels, 64 MiB, 1000 elements. */
    static ObjectRef<ServiceResponse> read(IStream& body, const Cipher* cipher);

    String resultCode;
    String resultText;
    ObjectRef<IStream> data;
};

class ServiceRequest : public Object {
    DECLARE_CLASS(ServiceRequest, Object)
public:
    static constexpr const char* kRequest = "request";

    explicit ServiceRequest(const String& action = String());
    ServiceRequest(const ServiceRequest& other);
    Object* clone() const override { return new ServiceRequest(*this); }

    String getAction() const;
    StringDictionary& getParameters() { return *parameters; }
    const StringDictionary& getParameters() const { return *parameters; }
    ServiceResponse* getResponse() const { return response.get(); }
    void setResponse(ObjectRef<ServiceResponse> value) { response = std::move(value); }

protected:
    ObjectRef<ServiceResponse> response;
    ObjectRef<StringDictionary> parameters = makeRef<StringDictionary>();
};

class AsyncServiceRequest : public Implements<ServiceRequest, IServiceResult> {
    DECLARE_CLASS(AsyncServiceRequest, ServiceRequest)
public:
    explicit AsyncServiceRequest(const String& action = String()) : Implements(action) {}
    AsyncServiceRequest(const AsyncServiceRequest& other) : Implements(other), status(other.status) {}
    Object* clone() const override { return new AsyncServiceRequest(*this); }

    void getResultCode(String& code) const override;
    void getResultText(String& text) const override;
    /** The data as text, every line ended by CR LF; the key is not used. */
    void getValue(String& value, const char* key) const override;
    bool getAction(Url&, String&) const override { return false; }
    bool getFields(IStringDictionary& fields) const override;
    IStream* getStream() const override;

    std::int32_t status = 0;
};

/** Service URL, account token and cipher; a cipher exists only with a 16-byte key and vector. */
class ServiceSettings {
public:
    ServiceSettings() = default;
    ServiceSettings(const ServiceSettings& other);
    virtual ~ServiceSettings() = default;

    /** "authToken" (when set), "locale", "platform". */
    void addStandardParameters(ServiceRequest& request) const;

    enum class Encryption { kNoCipher, kEncrypted, kFailed };
    /** With a cipher: the field "parameters" holds the Base64 of the encrypted "name=value" lines. Without
        one nothing is written. kFailed: nothing may be sent. */
    Encryption encryptParameters(StringDictionary& fields, const IStringDictionary& parameters) const;
    /** Decrypts an encrypted reply into a new stream; null when it cannot be decrypted. */
    ObjectRef<IStream> decrypt(IStream& encrypted) const;

    /** Sets the cipher from key and vector, or none unless both are 16 bytes. */
    void setCipher(const Material& key, const Material& vector);

    Url serviceUrl{String(), IUrl::kFile};
    String authToken;
    ObjectRef<Cipher> cipher;
};

/** Whether the parameters can be written as lines: no name holds "=", CR or LF, no value CR or LF. */
bool areParametersSendable(const IStringDictionary& parameters);
/** One path segment of letters, digits, ".", "-" and "_", not "." or "..". */
bool isActionSegment(const String& action);

class ServiceRequestOperation : public WebRequestOperation {
public:
    ServiceRequestOperation(ObjectRef<IWebRequest> request, ObjectRef<AsyncServiceRequest> serviceRequest,
                            ObjectRef<Cipher> cipher, bool raw);

protected:
    void onCompleted() override;

private:
    ObjectRef<Cipher> cipher;
    bool raw;
    ObjectRef<AsyncServiceRequest> serviceRequest;
};

/** The gateway's own operation face (not the second generation's account-service face). */
class IServiceGateway : public IUnknown {
public:
    static constexpr UID iid{0x7A3C1E90, 0x5B2D, 0x4F61, 0x8E, 0x44, 0x19, 0xC0, 0x6D, 0xA2, 0x3B, 0x57};
    virtual IAsyncOperation* queryVersion(const ContentItem& item) = 0;
    virtual IAsyncOperation* sendRequest(AsyncServiceRequest* request) = 0;

protected:
    ~IServiceGateway() = default;
};

class ServiceGateway : public Implements<Object, IServiceGateway>, public ServiceSettings {
public:
    static constexpr const char* kSettingsSection = "WebService";
    static constexpr const char* kServiceUrlSetting = "serviceURL";
    static constexpr const char* kKeyStoreItem = "WebService";

    /** The process-wide gateway, made on first use from the settings and the key store and put on the
        kernel's clean-up list. */
    static ServiceGateway& instance();

    ServiceGateway() = default;
    ~ServiceGateway() override;

    /** GET of service URL + "version.action" with "ident" and "version"; a started operation (a reference
        for the caller) whose result is an AsyncServiceRequest. */
    IAsyncOperation* queryVersion(const ContentItem& item) override;
    /** Takes over request; POSTs it. A request that cannot be sent gives a failed operation (status 0). */
    IAsyncOperation* sendRequest(AsyncServiceRequest* request) override;

    /** Credentials for the scheme: "ServiceURL", "CipherKey", "CipherIV", "AuthToken". */
    IWebCredentials* createCredentials() const;
    /** "webservice:///downloadContentPackage.action" with "contentId" = title or "extensions." + title. */
    static void makeContentPackageUrl(Url& url, const ContentItem& item);

    /** Reads the service URL from the settings and the cipher from the key store. */
    void configure();
};

void registerServiceClasses();

} // namespace tz
