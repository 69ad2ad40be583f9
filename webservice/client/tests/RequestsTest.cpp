/*
 * Checks how a JSON reply becomes a Response and what its getters then answer, and how requests
 * and responses are cloned. A table of replies, good and malformed alike, is loaded from memory
 * streams through one parameterised test; single tests add attribute order, reuse after a failed
 * load and a payload set by hand. The client classes are registered before the objects are made.
 */
#include "webservice/client/Requests.h"
#include "webservice/client/WebClient.h"
#include "webservice/client/tests/ClientTesting.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

enum class Payload { kNone, kAttributes, kList };

// One reply and what each getter must give for it. A reply that does not load expects empty texts,
// no payload and no token rejection.
struct ReplyCase {
    const char* what;
    std::string json;
    bool loads;
    const char* code;
    const char* text;
    Payload payload;
    bool tokenInvalid;
};

class ResponseReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ResponseReply, Getters) {
    registerWebClientClasses();
    const ReplyCase& c = GetParam();
    auto response = makeRef<Response>();
    ObjectRef<MemoryStream> stream = test::streamOf(c.json);
    stream->seek(0, IStream::kSeekEnd); // load rewinds
    EXPECT_EQ(c.loads, response->load(stream.get()));
    String code;
    String text;
    response->getResultCode(code);
    response->getResultText(text);
    EXPECT_EQ(c.code, code.toUTF8());
    EXPECT_EQ(c.text, text.toUTF8());
    // Both getters are compared for each case, so a list must not show up as attributes nor an
    // object as a list; with kNone both must be null.
    EXPECT_EQ(c.payload == Payload::kAttributes, response->getResponseAttributes() != nullptr);
    EXPECT_EQ(c.payload == Payload::kList, response->getResponseList() != nullptr);
    EXPECT_EQ(c.tokenInvalid, response->isTokenInvalid());
}

// A text payload serves as result text only where resultText gives none: "Sorry" wins over
// "other", and the number 5 gives no text. The token counts as invalid when the code is not OK and
// the text contains "Invalid Token" in exactly that spelling, so a longer text around it still
// matches.
INSTANTIATE_TEST_SUITE_P(
    Replies, ResponseReply,
    ::testing::Values(
        ReplyCase{"ok with object", R"({"resultCode":"OK","response":{"n":1}})", true, "OK", "",
                  Payload::kAttributes, false},
        ReplyCase{"rejected token", R"({"resultCode":"ERR","response":"Invalid Token"})", true, "ERR",
                  "Invalid Token", Payload::kNone, true},
        ReplyCase{"token text inside a longer text", R"({"resultCode":"E","response":"x Invalid Token y"})",
                  true, "E", "x Invalid Token y", Payload::kNone, true},
        ReplyCase{"ok never rejects", R"({"resultCode":"OK","response":"Invalid Token"})", true, "OK",
                  "Invalid Token", Payload::kNone, false},
        ReplyCase{"the match is case sensitive", R"({"resultCode":"E","response":"invalid token"})", true,
                  "E", "invalid token", Payload::kNone, false},
        ReplyCase{"number payload gives no text", R"({"resultCode":"E","resultText":"","response":5})", true,
                  "E", "", Payload::kNone, false},
        ReplyCase{"result text wins", R"({"resultCode":"E","resultText":"Sorry","response":"other"})", true,
                  "E", "Sorry", Payload::kNone, false},
        ReplyCase{"array payload", R"({"resultCode":"OK","response":[{"id":1},{"id":2}]})", true, "OK", "",
                  Payload::kList, false},
        ReplyCase{"not json", "<html>error</html>", false, "", "", Payload::kNone, false},
        ReplyCase{"top level array", "[1,2]", false, "", "", Payload::kNone, false},
        ReplyCase{"truncated", R"({"resultCode":"OK","response":{"n":)", false, "", "", Payload::kNone,
                  false},
        ReplyCase{"invalid utf8", "{\"resultCode\":\"\xC3\x28\"}", false, "", "", Payload::kNone, false},
        ReplyCase{"empty", "", false, "", "", Payload::kNone, false}),
    test::CaseName());

TEST(ResponseTest, KeepsOrderAndNumberKindsAndRefusesNull) {
    registerWebClientClasses();
    auto response = makeRef<Response>();
    EXPECT_FALSE(response->load(nullptr));
    ASSERT_TRUE(response->load(test::streamOf(R"({"b":1,"a":2.0,"c":"t"})").get()));
    Attributes& document = response->getDocument();
    ASSERT_EQ(3, document.countAttributes());
    // Attributes keep the order of the reply, b before a, and are not sorted by name. The number 1
    // is kept as an integer and 2.0 as a float, though both have whole values.
    EXPECT_STREQ("b", document.nameAt(0));
    EXPECT_STREQ("a", document.nameAt(1));
    EXPECT_TRUE(document.valueAt(0).isInt());
    EXPECT_TRUE(document.valueAt(1).isFloat());

    // A failed load leaves nothing of an earlier one.
    EXPECT_FALSE(response->load(test::streamOf("nonsense").get()));
    // document was obtained before the failed load, so the test relies on load emptying that same
    // object rather than putting another in its place.
    EXPECT_EQ(0, document.countAttributes());
}

TEST(ResponseTest, SetResultAndAction) {
    registerWebClientClasses();
    auto response = makeRef<Response>();
    auto payload = makeRef<Attributes>();
    Variant value;
    value.setObject(payload.get());
    response->setResult(String("OK"), value);
    EXPECT_EQ(payload.get(), response->getResponseAttributes()); // shared, not copied
    Variant action;
    response->getAction(action);
    EXPECT_TRUE(action.isEmpty());
    ObjectRef<Object> copy = adoptRef(response->clone());
    String code;
    static_cast<Response&>(*copy).getResultCode(code);
    EXPECT_EQ("OK", code.toUTF8());
}

// Each side must have its own parameter set: after b is added to the copy, the original still
// counts 1 entry and the copy 2, a and b.
TEST(RequestTest, CloneHasItsOwnParameters) {
    registerWebClientClasses();
    auto request = makeRef<Request>(String("user/profile"));
    request->getParameters().set(String("a"), String("1"));
    ObjectRef<Object> copy = adoptRef(request->clone());
    auto& cloned = static_cast<Request&>(*copy);
    cloned.getParameters().set(String("b"), String("2"));
    EXPECT_EQ(1, request->getParameters().countEntries());
    EXPECT_EQ(2, cloned.getParameters().countEntries());
    EXPECT_EQ("user/profile", cloned.getPath().toUTF8());
}

} // namespace
} // namespace tz
