// The faces of the network library: web requests, the web service with its protocol registry and
// credentials, and the client faces that protocol handlers of the program's own schemes implement.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Stream.h"
#include "platform/base/Subject.h"
#include "platform/base/Unknown.h"

#include <cstdint>
#include <string>

namespace tz {

/** One HTTP exchange, followed through messages to its observers (it is a subject): "onprogress" (the
    received bytes as a floating-point number, the expected total as an integer, -1 when unknown),
    "onabort", and "onreadystatechange" after every state change. Main thread only. */
class IWebRequest : public IUnknown {
public:
    static constexpr UID iid{0x0909BE1F, 0x9A47, 0x4767, 0xA3, 0x88, 0x1D, 0xDB, 0xD1, 0x2C, 0xFD, 0x3F};

    /** 0 not opened, 1 opened, 2 sent, 4 finished. */
    virtual std::int32_t getReadyState() const = 0;
    /** A header of the reply (the last of that name), false when absent. */
    virtual bool getResponseHeader(const char* name, std::string& value) const = 0;
    /** The operation states: 0 new, 1 started, 2 an HTTP exchange finished (whatever its status), 3 none
        took place or it broke off, 4 aborted. */
    virtual std::int32_t getState() const = 0;
    /** Bytes of the reply body received so far. */
    virtual std::int64_t getResponseSize() const = 0;
    /** The received body (positioned at 0), not retained for the caller; null before the end or when no
        exchange took place. */
    virtual IStream* getResponse() const = 0;
    /** The HTTP status; 0 when no exchange took place. */
    virtual std::int32_t getStatus() const = 0;
    virtual void abort() = 0;
    /** method "GET", "POST", "PUT" or "DELETE"; url UTF-8 text. The three texts are accepted and not used
        (user, password, and a reserved one). */
    virtual tresult open(const char* method, const char* url, bool async, const char* user = "",
                         const char* password = "", const char* reserved = "") = 0;
    virtual tresult setRequestHeader(const char* name, const char* value) = 0;
    /** body: null for none, else an object answering IStream, read from its position to its end now. */
    virtual tresult send(IUnknown* body, std::int32_t flags = 0) = 0;

protected:
    ~IWebRequest() = default;
};

/** Class identifier of the web request, made through the plug-in manager. */
inline constexpr UID kWebRequestClassID{0x0EABD31C, 0x6CD1, 0x4FF4, 0xA7, 0xC0, 0xB2,
                                        0xB9,       0xF8,   0x54,   0xA7, 0xF3};

/** Named texts handed to a protocol's client. Its description shows names and sizes, never values. */
class IWebCredentials : public IUnknown {
public:
    static constexpr UID iid{0x6B1A2E40, 0x3C7D, 0x4E55, 0x9A, 0x1F, 0x2D, 0x80, 0x4B, 0x67, 0xC3, 0x19};

    /** Replaces the value of name, or appends it. */
    virtual void setValue(const char* name, const std::string& value) = 0;
    virtual bool getValue(const char* name, std::string& value) const = 0;
    virtual std::int32_t countValues() const = 0;
    /** Null outside. */
    virtual const char* getNameAt(std::int32_t index) const = 0;
    virtual void removeAll() = 0;
    /** "name (n bytes), ..." in order. */
    virtual std::string describe() const = 0;

protected:
    ~IWebCredentials() = default;
};

/** A client of a protocol handler, made for one transfer. */
class IWebClient : public IUnknown {
public:
    static constexpr UID iid{0x5CDA5C33, 0xD396, 0x4206, 0x9F, 0x2E, 0x0B, 0x0A, 0x2B, 0xBD, 0xC7, 0x52};

    virtual void setCredentials(IWebCredentials* credentials) = 0;
    virtual tresult connect(const char* host) = 0;
    virtual tresult disconnect() = 0;
    virtual std::int32_t isConnected() const = 0;
    virtual std::int32_t getLastStatus() const = 0;
    /** remotePath: "/" and the rest of the URL after its host (query included). observer may be null. */
    virtual tresult downloadData(const char* remotePath, IStream* destination, IObserver* observer,
                                 std::int32_t flags) = 0;
    virtual tresult uploadData(const char* remotePath, IStream* source, IObserver* observer,
                               std::int32_t flags) = 0;
    virtual tresult deleteData(const char* remotePath) = 0;

protected:
    ~IWebClient() = default;
};

/** What a file client tells of a remote file: four 64-bit words. */
struct WebFileInfo {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t created = 0;
    std::int64_t flags = 0;
};
static_assert(sizeof(WebFileInfo) == 32);

class IWebFileClient : public IUnknown {
public:
    static constexpr UID iid{0x5DDA5C32, 0xD396, 0x4206, 0x9F, 0x2E, 0x0B, 0x0A, 0x2B, 0xBD, 0xC7, 0x63};

    virtual tresult getFileInfo(const char* remotePath, WebFileInfo* info) = 0;
    virtual tresult createDirectory(const char* remotePath) = 0;
    virtual tresult deleteFile(const char* remotePath) = 0;
    virtual tresult closeDirectory(IUnknown* iterator) = 0;
    virtual tresult openDirectory(const char* remotePath, IUnknown** iterator) = 0;
    virtual tresult readDirectory(IUnknown* iterator, std::string& name, WebFileInfo* info) = 0;
    virtual tresult renameFile(const char* from, const char* to) = 0;
    virtual tresult setFileTime(const char* remotePath, std::int64_t modified) = 0;

protected:
    ~IWebFileClient() = default;
};

/** A handler of the program's own URL scheme. */
class IWebClientProtocol : public IUnknown {
public:
    static constexpr UID iid{0x9EBEFD7A, 0x2826, 0x40FB, 0xB2, 0x46, 0x22, 0xC1, 0xCE, 0x8C, 0x83, 0x3B};

    virtual const char* getProtocol() const = 0;
    /** A new client (a reference for the caller), or null. */
    virtual IWebClient* createClient() = 0;

protected:
    ~IWebClientProtocol() = default;
};

/** The web service's registry of protocol handlers, answered by the web service. */
class IWebProtocolRegistry : public IUnknown {
public:
    static constexpr UID iid{0x5F65BF56, 0xE061, 0x485C, 0x93, 0xF2, 0x0F, 0xCD, 0x0E, 0x7D, 0xAB, 0x58};

    /** Retains the handler; false when its scheme has one already or is "http"/"https". */
    virtual bool registerProtocol(IWebClientProtocol* protocol) = 0;
    virtual bool unregisterProtocol(IWebClientProtocol* protocol) = 0;

protected:
    ~IWebProtocolRegistry() = default;
};

/** Moves data between URLs and streams. */
class IWebService : public IUnknown {
public:
    static constexpr UID iid{0x2C5E8A71, 0x9B34, 0x4D0A, 0x86, 0x21, 0x7E, 0x5F, 0x13, 0xA4, 0xD2, 0x08};

    /** New empty credentials (a reference for the caller). */
    virtual IWebCredentials* createCredentials() = 0;
    /** Downloads url into destination and waits for the end. A registered scheme goes to its handler's
        client (credentials passed on); https, and http to loopback addresses, go to the transfer thread.
        status receives the HTTP status (0: no exchange). kResultOk only for a 2xx answer. */
    virtual tresult downloadData(const char* url, IStream* destination, IWebCredentials* credentials,
                                 IObserver* observer, std::int32_t flags, std::int32_t* status) = 0;

protected:
    ~IWebService() = default;
};

IWebService& ZorvGetWebService();

/** The web service's shut-down: every transfer still running ends as cancelled and the transfer thread
    stops. The ends reach their requests through the signal queue like any other (a request then reads
    state 3, status 0), so the caller pumps it once more. Main thread. */
void ZorvShutDownWebService();

/** Registers the network library's classes with the plug-in manager (the web request). Start-up, main
    thread; a second call changes nothing. */
void ZorvRegisterNetClasses();

} // namespace tz
