/*
 * Checks the account token's text form and the helpers that read it: which part goes to the
 * server, the expiry and email found inside, the URL-safe Base64 decoder, the random sign-in state
 * and the profile read from a server reply. The inputs are built here from plain JSON by small
 * encoders, so a case shows its content in readable form. Table tests feed one struct per case
 * through a single body, and output variables start with junk values to show whether a call
 * overwrote them. No network is used.
 */
#include "webservice/account/AccountToken.h"
#include "webservice/account/Server.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/ciphers/Material.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

std::string base64(const std::string& bytes) {
    Material material(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return material.toPersistentString().toUTF8();
}

// Turns standard Base64 into the URL alphabet by dropping the padding and swapping two characters:
// the bytes fb ff give +/8= and so -_8.
std::string base64Url(const std::string& bytes) {
    std::string text = base64(bytes), url;
    for (char c : text) {
        if (c != '=') url += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return url;
}

std::string compositeOf(const std::string& json) { return "WLT." + base64(json); }

// Three dot-separated parts as in a JSON Web Token. The last part is a constant text, so the
// payload must be readable without a valid signature.
std::string idTokenWith(const std::string& payload) {
    return base64Url(R"({"alg":"RS256"})") + "." + base64Url(payload) + ".c2lnbmF0dXJl";
}

struct TokenCase {
    const char* name;
    std::string token;
    std::string sent;
    // kResultInvalidArgument stands for text that is no composite token; a composite without a
    // readable "e" still gives kResultOk with expiry 0.
    tresult expiryResult;
    std::int64_t expiry;
    // A composite whose id token yields no email text gives kResultFailed instead, so the two
    // failures stay distinct.
    tresult emailResult;
    std::string email;
};

class AccountTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(AccountTokens, SentTokenExpiryAndEmail) {
    const TokenCase& c = GetParam();
    Server server;
    const String token = String::fromUTF8(c.token);
    EXPECT_EQ(c.sent, tokenToSend(token).toUTF8());
    // Starts away from 0, so the cases that expect 0 also prove that a refused token resets the
    // caller's value.
    std::int64_t expiry = 77;
    EXPECT_EQ(c.expiryResult, server.getTokenExpiration(expiry, token));
    EXPECT_EQ(c.expiry, expiry);
    String email("left over");
    EXPECT_EQ(c.emailResult, server.getEmailFromToken(email, token));
    EXPECT_EQ(c.email, email.toUTF8());
}

const std::string kIdToken = idTokenWith(R"({"sub":"42","email":"ann@example.org"})");

// The prefix alone does not make a composite: bad Base64, broken JSON or a top-level array leaves
// the text to be sent whole. Inside a composite, "t":"i" picks the id token, while "a" or no "t"
// picks the access token. The choice has no fallback: with "i":5 and "t":"i" the text sent is
// empty, not taken from another member.
INSTANTIATE_TEST_SUITE_P(
    Forms, AccountTokens,
    ::testing::Values(
        TokenCase{"Bare", "plain-token", "plain-token", kResultInvalidArgument, 0, kResultInvalidArgument,
                  ""},
        TokenCase{"IdTokenSent",
                  compositeOf(R"({"i":")" + kIdToken + R"(","r":"R","a":"A","e":1700000000,"t":"i"})"),
                  kIdToken, kResultOk, 1700000000, kResultOk, "ann@example.org"},
        TokenCase{"AccessTokenSent", compositeOf(R"({"i":"x.e30.y","r":"R","a":"A","e":5,"t":"a"})"), "A",
                  kResultOk, 5, kResultFailed, ""},
        TokenCase{"NoKindSendsAccess", compositeOf(R"({"a":"A"})"), "A", kResultOk, 0, kResultFailed, ""},
        TokenCase{"BrokenBase64SentWhole", "WLT.%%%", "WLT.%%%", kResultInvalidArgument, 0,
                  kResultInvalidArgument, ""},
        TokenCase{"ArrayIsNoComposite", compositeOf("[1,2]"), compositeOf("[1,2]"), kResultInvalidArgument, 0,
                  kResultInvalidArgument, ""},
        TokenCase{"BrokenJsonSentWhole", compositeOf("{\"a\":"), compositeOf("{\"a\":"),
                  kResultInvalidArgument, 0, kResultInvalidArgument, ""},
        TokenCase{"MembersOfTheWrongKind", compositeOf(R"({"i":5,"a":["A"],"e":"soon","t":"i"})"), "",
                  kResultOk, 0, kResultFailed, ""},
        TokenCase{"IdTokenOfOnePart", compositeOf(R"({"i":"abc","a":"A"})"), "A", kResultOk, 0, kResultFailed,
                  ""},
        TokenCase{"IdTokenPayloadNoJson", compositeOf(R"({"i":"a.bm90IGpzb24.c","a":"A"})"), "A", kResultOk,
                  0, kResultFailed, ""},
        TokenCase{"EmailOfTheWrongKind",
                  compositeOf(R"({"i":")" + idTokenWith(R"({"email":7})") + R"(","a":"A","t":"i"})"),
                  idTokenWith(R"({"email":7})"), kResultOk, 0, kResultFailed, ""}),
    test::CaseName());

TEST(AccountTokenTest, ComposedTokensParseBackAndShowNoTextForm) {
    AccountToken token;
    token.kind = account::kIdToken;
    token.idToken = String("id");
    token.refreshToken = String("refresh");
    token.accessToken = String("access");
    token.expiry = 1234567890123;
    const String text = token.compose();
    ASSERT_TRUE(text.startsWith(String("WLT.")));
    Material bytes;
    ASSERT_TRUE(bytes.fromString(text.subString(4)));
    // Compared byte for byte, so the member order i, r, a, e, t is part of the format. The expiry
    // exceeds 32 bits and must be written in full.
    EXPECT_EQ(R"({"i":"id","r":"refresh","a":"access","e":1234567890123,"t":"i"})",
              std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()));
    AccountToken back;
    ASSERT_TRUE(back.parse(text));
    EXPECT_STREQ(account::kIdToken, back.kind);
    EXPECT_EQ("refresh", back.refreshToken.toUTF8());
    EXPECT_EQ(1234567890123, back.expiry);
    EXPECT_EQ("id", tokenToSend(text).toUTF8());
}

struct PaddingCase {
    const char* name;
    const char* part;
    std::string bytes;
    bool decodes;
};

class Base64UrlParts : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(Base64UrlParts, PaddedAndDecoded) {
    std::string bytes;
    EXPECT_EQ(GetParam().decodes, decodeBase64Url(String(GetParam().part), bytes));
    if (GetParam().decodes) {
        EXPECT_EQ(GetParam().bytes, bytes);
    }
}

// The length modulo 4 decides how much padding has to be restored: six characters lack two signs,
// seven or three lack one, eight and zero lack none.
INSTANTIATE_TEST_SUITE_P(Lengths, Base64UrlParts,
                         ::testing::Values(PaddingCase{"Six", "YWJjZA", "abcd", true},
                                           PaddingCase{"Seven", "YWJjZGU", "abcde", true},
                                           PaddingCase{"Eight", "YWJjZGVm", "abcdef", true},
                                           PaddingCase{"UrlAlphabet", "-_8", "\xfb\xff", true},
                                           PaddingCase{"Empty", "", "", true},
                                           PaddingCase{"NotBase64", "a*b!", "", false}),
                         test::CaseName());

TEST(AccountTokenTest, RandomStatesAreLongAndDiffer) {
    const std::string first = makeRandomState().toUTF8();
    const std::string second = makeRandomState().toUTF8();
    // 32 bytes are 256 bits; at 6 bits a character that takes 42 full characters and one partly
    // used.
    EXPECT_EQ(43u, first.size()); // 32 bytes, unpadded
    EXPECT_NE(first, second);
    EXPECT_EQ(std::string::npos, first.find_first_of("+/="));
}

struct ProfileCase {
    const char* name;
    const char* birthday; // null: no member; "#": a number
    std::int32_t year, month, day;
};

class Profiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(Profiles, BirthdayScanned) {
    const ProfileCase& c = GetParam();
    auto payload = makeRef<Attributes>();
    payload->setAttribute("firstName", Variant("Ann"));
    // A number where text is expected: the last name must come out empty, not as "7".
    payload->setAttribute("lastName", Variant(7));
    payload->setAttribute("email", Variant("ann@example.org"));
    payload->setAttribute("countryCode", Variant("DE"));
    const String birthday = String::fromUTF8(c.birthday ? c.birthday : "");
    if (c.birthday && std::string(c.birthday) == "#")
        payload->setAttribute("birthday", Variant(19900517));
    else if (c.birthday)
        payload->setAttribute("birthday", Variant(birthday));
    auto result = makeRef<ServerResult>();
    Variant value;
    value.setObjectShared(payload.get());
    result->reply.setResult(String("OK"), value);
    Server server;
    UserProfile profile;
    ASSERT_TRUE(server.readProfile(profile, result->asUnknown()));
    EXPECT_EQ("Ann", profile.firstName.toUTF8());
    EXPECT_EQ("", profile.lastName.toUTF8());
    EXPECT_EQ("ann@example.org", profile.email.toUTF8());
    EXPECT_EQ("DE", profile.countryCode.toUTF8());
    EXPECT_EQ(c.year, profile.year);
    EXPECT_EQ(c.month, profile.month);
    EXPECT_EQ(c.day, profile.day);
}

// Parts that cannot be read stay 0. For 99999999999-1-1 the year is 9999, its first four digits;
// the next character is another 9 and no hyphen, so month and day stay 0. Full-width digits do not
// count as digits.
INSTANTIATE_TEST_SUITE_P(Birthdays, Profiles,
                         ::testing::Values(ProfileCase{"None", nullptr, 0, 0, 0},
                                           ProfileCase{"Midnight", "1990-05-17T00:00:00", 1990, 5, 17},
                                           ProfileCase{"YearOnly", "1990", 1990, 0, 0},
                                           ProfileCase{"Number", "#", 0, 0, 0},
                                           ProfileCase{"Words", "yesterday", 0, 0, 0},
                                           ProfileCase{"LongDigits", "99999999999-1-1", 9999, 0, 0},
                                           ProfileCase{"NonAscii", "２０００-01-01", 0, 0, 0}),
                         test::CaseName());

TEST(AccountTokenTest, ProfilesOnlyFromAServerResultWithAnObjectPayload) {
    Server server;
    UserProfile profile;
    // Marks the profile, so the last check shows that the three refusals left the year alone.
    profile.year = 5;
    EXPECT_FALSE(server.readProfile(profile, nullptr));
    auto textReply = makeRef<ServerResult>();
    textReply->reply.setResult(String("OK"), Variant("text"));
    EXPECT_FALSE(server.readProfile(profile, textReply->asUnknown()));
    auto other = makeRef<Attributes>();
    // Attributes is the right payload class, but handed over without a ServerResult around it, it
    // is refused.
    EXPECT_FALSE(server.readProfile(profile, other->asUnknown()));
    EXPECT_EQ(5, profile.year);
}

} // namespace
} // namespace tz
