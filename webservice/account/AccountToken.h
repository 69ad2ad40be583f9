// The account token the client keeps for a signed-in user: a bare token, or "WLT." + Base64 of a JSON
// object with the id, refresh and access tokens, their expiry and which of them is sent.
#pragma once

#include "foundation/objects/core/String.h"

#include <cstdint>
#include <string>

namespace tz {

class Attributes;

namespace account {
inline constexpr const char* kTokenPrefix = "WLT.";
inline constexpr const char* kIdToken = "id_token";
inline constexpr const char* kAccessToken = "access_token";
} // namespace account

/** The parsed composite form. Its texts are secrets: it has no text form, and nothing prints them. */
struct AccountToken {
    const char* kind = ""; // "id_token" or "access_token" once parsed
    String idToken;
    String refreshToken;
    String accessToken;
    std::int64_t expiry = 0;

    /** False (and the record untouched) for anything but the composite form. */
    bool parse(const String& text);
    /** The composite text: members "i", "r", "a", "e", "t" in this order. */
    String compose() const;
};

/** The token to send: the id token when the kind is "id_token", else the access token; a text that is
    not in composite form is sent whole. */
String tokenToSend(const String& accountToken);

/** Base64url of a JSON web token part turned into bytes: "-" → "+", "_" → "/", padded for length
    mod 4 = 2 or 3; false when it is no Base64. */
bool decodeBase64Url(const String& part, std::string& bytes);
/** 32 random bytes as unpadded Base64url; empty when the random source fails. */
String makeRandomState();

} // namespace tz
