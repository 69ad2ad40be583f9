// The web client base: protocol handlers and clients of the program's own URL schemes, the form body of
// POST requests, web request creation and the OAuth 2.0 parameter names.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/net/WebInterfaces.h"
#include "platform/text/Dictionaries.h"

namespace tz {

namespace oauth {
inline constexpr const char* kClientId = "client_id";
inline constexpr const char* kRedirectUri = "redirect_uri";
inline constexpr const char* kGrantType = "grant_type";
inline constexpr const char* kRefreshToken = "refresh_token";
inline constexpr const char* kAccessToken = "access_token";
inline constexpr const char* kIdToken = "id_token";
inline constexpr const char* kExpiresIn = "expires_in";
} // namespace oauth

/** A handler of a URL scheme; subclasses make its clients. */
class WebClientProtocol : public Implements<Object, IWebClientProtocol> {
    DECLARE_CLASS(WebClientProtocol, Object)
public:
    explicit WebClientProtocol(const char* protocol = "") : protocol(protocol) {}
    const char* getProtocol() const override { return protocol.str(); }
    IWebClient* createClient() override { return nullptr; }

protected:
    const MutableCString protocol;
};

/** A client for one transfer: credentials, host and connection state; transfers are its subclasses'. */
class WebClient : public Implements<Object, IWebClient> {
    DECLARE_CLASS(WebClient, Object)
public:
    WebClient() = default;
    WebClient(const WebClient& other);
    WebClient& operator=(const WebClient&) = delete;

    Object* clone() const override { return new WebClient(*this); }

    void setCredentials(IWebCredentials* credentials) override { this->credentials.assign(credentials); }
    tresult connect(const char* host) override;
    tresult disconnect() override;
    std::int32_t isConnected() const override { return connected; }
    std::int32_t getLastStatus() const override { return lastStatus; }
    tresult downloadData(const char*, IStream*, IObserver*, std::int32_t) override { return kNotImplemented; }
    tresult uploadData(const char*, IStream*, IObserver*, std::int32_t) override { return kNotImplemented; }
    tresult deleteData(const char*) override { return kNotImplemented; }

    const String& getHost() const { return host; }
    IWebCredentials* getCredentials() const { return credentials.get(); }

protected:
    ObjectRef<IWebCredentials> credentials;
    String host;
    std::int32_t connected = 0;
    std::int32_t lastStatus = 0;
};

/** A web client that also offers the file-client face, all of whose operations are stubs. */
class SimpleFileClient : public Implements<WebClient, IWebFileClient> {
    DECLARE_CLASS(SimpleFileClient, WebClient)
public:
    SimpleFileClient() = default;
    SimpleFileClient(const SimpleFileClient& other) : Implements(other) {}
    Object* clone() const override { return new SimpleFileClient(*this); }

    tresult getFileInfo(const char*, WebFileInfo* info) override;
    tresult createDirectory(const char*) override { return kNotImplemented; }
    tresult deleteFile(const char*) override { return kNotImplemented; }
    tresult closeDirectory(IUnknown*) override { return kResultOk; }
    tresult openDirectory(const char*, IUnknown**) override { return kNotImplemented; }
    tresult readDirectory(IUnknown*, std::string&, WebFileInfo*) override { return kNotImplemented; }
    tresult renameFile(const char*, const char*) override { return kNotImplemented; }
    tresult setFileTime(const char*, std::int64_t) override { return kNotImplemented; }
};

/** The form body of the fields in their order: UTF-8, letters and digits kept, space as "+", every other
    byte "%XX"; "&" between entries; an empty value gives the name alone. A memory stream at position 0
    whose size is the text's length (a zero byte stands behind it). */
[[nodiscard]] ObjectRef<IStream> createFormBody(const IStringDictionary& fields);

/** A new web request of the network library, or null when none can be made. */
[[nodiscard]] ObjectRef<IWebRequest> createWebRequest();

/** Registers the classes of the web client library and installs the network library's message maker.
    Main thread; a second call changes nothing. The kernel's init hook "WebClientClasses" (priority 100)
    runs it at start-up; answers true. */
bool registerWebClientClasses();

} // namespace tz
