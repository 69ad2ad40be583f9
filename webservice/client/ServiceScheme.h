// The "webservice" URL scheme: its protocol handler, the client that turns a scheme URL into a request
// to the service URL, and the start-up and terminate hooks that register it with the web service.
#pragma once

#include "webservice/client/ServiceClient.h"
#include "webservice/client/WebClient.h"

namespace tz {

class ServiceProtocol : public WebClientProtocol {
    DECLARE_CLASS(ServiceProtocol, WebClientProtocol)
public:
    static constexpr const char* kScheme = "webservice";

    ServiceProtocol() : WebClientProtocol(kScheme) {}
    ServiceProtocol(const ServiceProtocol& other)
        : WebClientProtocol(kScheme), registered(other.registered) {}
    Object* clone() const override { return new ServiceProtocol(*this); }

    /** A new ServiceClient (a reference for the caller). */
    IWebClient* createClient() override;

    bool registered = false;
};

/** One transfer through the scheme. Its text form names its credentials and their sizes only. */
class ServiceClient : public WebClient {
    DECLARE_CLASS(ServiceClient, WebClient)
public:
    ServiceClient() = default;
    ServiceClient(const ServiceClient& other) : WebClient(other), settings(other.settings) {}
    Object* clone() const override { return new ServiceClient(*this); }

    /** Keeps the credentials and, when not null, takes the settings from them. */
    void setCredentials(IWebCredentials* credentials) override;
    /** "/action?query": the query's parameters, then "request", the standard ones, encrypted with a
        cipher; downloaded from service URL + "/" + action. 0x80004005 when the action, the parameters,
        the encryption or the download fail. */
    tresult downloadData(const char* remotePath, IStream* destination, IObserver* observer,
                         std::int32_t flags) override;
    bool toString(String& text) const override;

    const ServiceSettings& getSettings() const { return settings; }

private:
    ServiceSettings settings;
};

/** The start-up hook "WebServiceProtocol" (800) and its terminate hook. */
bool registerServiceProtocol();
void unregisterServiceProtocol();
/** The web service's terminate hook (900, before the scheme's): ends the transfers still running and
    delivers their ends, so no request waits on a thread that is gone. */
void endWebTransfers();
/** The protocol the hooks keep, or null. */
ServiceProtocol* getServiceProtocol();

/** Registers the scheme's classes and adds the hooks to the kernel (once). */
void registerServiceSchemeClasses();

} // namespace tz
