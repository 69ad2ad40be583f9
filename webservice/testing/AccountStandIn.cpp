/*
 * Plays the account service for a client: the constructor registers the routes, and each answers
 * with a fixed reply or with one worked out from the request alone. No handler remembers earlier
 * calls, so a rotated refresh token or an invitation changes nothing later. Tokens are recognised
 * by their text: an access token starts with "AT-", which is what the profile call checks. A
 * browser sign-in starts at "/authorize" on the service and is redirected to the address the
 * client names, for which the separate loopback listener offers "/callback".
 */
#include "webservice/testing/AccountStandIn.h"

#include <cstdint>

namespace tz::test {

namespace {

// Takes three bytes at a time as one 24-bit group and writes it as four digits of six bits, with
// "=" for digits that have no input byte. A lone "M" is 77: its top six bits give 19, "T", the
// rest gives 16, "Q", so the text is "TQ==".
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The casts to an unsigned byte matter above 0x7F: a negative char would be widened with
        // ones and overwrite the bits of the bytes before it.
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
        text += digits[(group >> 18) & 63];
        text += digits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return text;
}

// Undoes just the two escapes that a plain address with port and path needs, and only in capitals:
// "a%3Ab%2Fc" becomes "a:b/c", while "%3a" stays as it is.
std::string decodedUrl(std::string text) {
    for (std::size_t at; (at = text.find("%3A")) != std::string::npos;)
        text.replace(at, 3, ":");
    for (std::size_t at; (at = text.find("%2F")) != std::string::npos;)
        text.replace(at, 3, "/");
    return text;
}

} // namespace

std::string AccountStandIn::composite(const std::string& id, const std::string& refresh,
                                      const std::string& access) {
    // The three parts are pasted into the JSON text as they are, so they must not contain quotes
    // or backslashes.
    return "WLT." + base64(R"({"i":")" + id + R"(","r":")" + refresh + R"(","a":")" + access +
                           R"(","e":1900000000,"t":"a"})");
}

std::string AccountStandIn::queryValue(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        // Matching the name together with its "=" at the very start of the item keeps "user" from
        // finding "username". The first match wins, and "name=" gives the same empty result as a
        // missing name.
        if (item.rfind(name + "=", 0) == 0) return item.substr(name.size() + 1);
        // After the last item this is one past the size, which ends the loop: for "a=1&b=2" start
        // goes 0, 4, 8, and the size is 7.
        start = end + 1;
    }
    return {};
}

AccountStandIn::AccountStandIn() : signedIn(composite("ID1", "RT-password", "AT-password")) {
    const std::string base = service.baseUrl();
    const std::string ok = R"({"resultCode":"OK"})";
    // The handler holds its own copy of the token. It compares the values still encoded, which
    // works because neither the user name nor the password has characters that need escaping.
    service.route("/api/user/get_token", [token = signedIn](const RecordedRequest& request) {
        if (queryValue(request.body, "username") == kUserName &&
            queryValue(request.body, "password") == kPassword)
            return WebReply::text(R"({"resultCode":"OK","response":{"token":")" + token + R"("}})");
        return WebReply::text(R"({"resultCode":"unauthorized","resultText":"Wrong user name or password."})");
    });
    service.route("/authorize", [](const RecordedRequest& request) {
        // The state goes back exactly as it came, still encoded. Since "?state=" is simply
        // appended, the redirect address must not bring a query of its own.
        return WebReply::redirect(decodedUrl(queryValue(request.query, "redirect_uri")) + "?state=" +
                                  queryValue(request.query, "state") + "&refresh_token=RT-browser");
    });
    // The domain member leads back to this server's own token endpoint, so a client that follows
    // the configuration refreshes here.
    service.route("/api/user/cognito_config",
                  WebReply::text(R"({"resultCode":"OK","response":{"app_client_id":"pool-app","domain":")" +
                                 base +
                                 R"(/oauth2/token","token_type":"access_token","token_expiration":3600,)"
                                 R"("user_pool_id":"pool-1"}})"));
    service.route("/oauth2/token", [](const RecordedRequest& request) {
        const std::string refresh = queryValue(request.body, "refresh_token");
        // The new access token tells which refresh token was used: "RT-password" gives
        // "AT-RT-password". It still starts with "AT-", so the profile call accepts it.
        return WebReply::text(R"({"id_token":"ID2","access_token":"AT-)" + refresh +
                              R"(","expires_in":3600,"refresh_token":"RT-rotated"})");
    });
    service.route("/api/user/profile", [](const RecordedRequest& request) {
        if (queryValue(request.query, "access_token").rfind("AT-", 0) != 0)
            return WebReply::text(R"({"resultCode":"unauthorized","response":"Invalid Token"})");
        return WebReply::text(R"({"resultCode":"OK","response":{"firstName":"Ann","lastName":"Lee",)"
                              R"("email":"ann@example.org","language":"en","countryCode":"DE",)"
                              R"("birthday":"1990-05-17T00:00:00"}})");
    });
    service.route(
        "/api/user/storage",
        WebReply::text(R"({"resultCode":"OK","response":[{"id":"f1","name":"Backups","type":"folder",)"
                       R"("createdAt":1700000000},{"id":"a0","filename":"old.wav","filesize":1234}]})"));
    // The upload address points at the "/upload/A1" route of this same server.
    service.route("/api/user/storage/create_asset",
                  WebReply::text(R"({"resultCode":"OK","response":{"uploadUrl":")" + base +
                                 R"(/upload/A1?sig=s","assetId":"A1"}})"));
    service.route("/upload/A1", WebReply::text(""));
    service.route("/api/user/storage/update_progress", WebReply::text(ok));
    service.route("/api/user/collaboration/invite_collaborator", WebReply::text(ok));
    service.route(
        "/api/user/collaboration/collaborators",
        WebReply::text(R"({"resultCode":"OK","response":[{"id":7,"name":"Bo","email":"bo@example.org",)"
                       R"("role":"contributor","status":"pending"}]})"));
    service.route("/api/user/betas",
                  WebReply::text(R"({"resultCode":"OK","response":[{"id":"b1","title":"Next",)"
                                 R"("products":[{"id":"p1","title":"Remote"}]}]})"));
    loopback.route("/callback", WebReply::text("You are signed in. You can close this window."));
}

} // namespace tz::test
