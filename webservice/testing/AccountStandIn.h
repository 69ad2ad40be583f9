// A stand-in of the second-generation account service and of its token endpoint on the HTTPS test
// server, with the loopback listener a browser sign-in is sent back to. Its replies carry the paths,
// parameters and members the client reads; docs/account-service.md writes down what it chooses itself.
#pragma once

#include "platform/net/testing/TestWebServer.h"

#include <string>

namespace tz::test {

class AccountStandIn {
public:
    /** The user name and password a password sign-in accepts. */
    static constexpr const char* kUserName = "ann";
    static constexpr const char* kPassword = "s3cret";

    AccountStandIn();
    AccountStandIn(const AccountStandIn&) = delete;
    AccountStandIn& operator=(const AccountStandIn&) = delete;

    /** The service: "<base>/api/..." for the calls, "<base>/authorize" and "<base>/oauth2/token". */
    TestWebServer& server() { return service; }
    /** The plain-http loopback listener; a browser sign-in ends at "<listener>/callback". */
    TestWebServer& listener() { return loopback; }
    std::string baseUrl() const { return service.baseUrl(); }
    /** The composite token the password sign-in answers. */
    const std::string& signedInToken() const { return signedIn; }

    /** "WLT." + Base64 of the token members, expiring in 2030, access token type. */
    static std::string composite(const std::string& id, const std::string& refresh,
                                 const std::string& access);
    /** The value of name in a form or query text, still encoded; empty when absent. */
    static std::string queryValue(const std::string& query, const std::string& name);

private:
    TestWebServer service;
    TestWebServer loopback{false};
    std::string signedIn;
};

} // namespace tz::test
