/*
 * Tests how Server turns replies into typed lists and links, and how those items survive being
 * saved and loaded. Reply text is parsed into a ServerResult and wrapped in a finished operation,
 * so the make functions run with no network. The lists that come back are compared field by field,
 * or sent through Attributes and the JSON archive to pin key names and the conditions for writing
 * them. The parameterised suites cover replies, download links and upload targets; each builds its
 * own Server, so no state passes from one case to the next.
 */
#include "webservice/account/Server.h"
#include "webservice/account/tests/AccountTesting.h"
#include "webservice/client/ResultLists.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

/** A finished operation whose result is the reply read from the JSON text. */
ObjectRef<IAsyncOperation> finishedWith(const std::string& json) {
    // The load result is not checked on purpose of use: text that is no JSON, such as "oops",
    // still gives a finished operation with status 200, and the caller's null check decides the
    // case.
    auto result = makeRef<ServerResult>();
    result->status = 200;
    auto stream = makeRef<MemoryStream>();
    stream->write(json.data(), static_cast<std::int32_t>(json.size()));
    result->reply.load(stream.get());
    Variant value;
    // The local reference ends with this function, so the variant inside the operation has to keep
    // the result alive for the caller.
    value.setObjectShared(result.get());
    return adoptRef<IAsyncOperation>(AsyncOperation::createCompleted(value));
}

// Flattens an item to eleven fields joined by "|", so one string comparison covers them all and an
// empty field shows as two bars in a row. An item with only the id "x" reads "x||||1900-01-01
// 00:00:00||||0||": the date is the unset default and 0 is the file size. Milliseconds are not
// printed. A change to the field order here breaks every expected string below.
std::string describe(const StorageItem& item) {
    char created[64];
    std::snprintf(created, sizeof created, "%04d-%02d-%02d %02d:%02d:%02d", item.createdAt.year,
                  item.createdAt.month, item.createdAt.day, item.createdAt.hour, item.createdAt.minute,
                  item.createdAt.second);
    return item.id.toUTF8() + "|" + item.title.toUTF8() + "|" + item.type.toUTF8() + "|" +
           item.description.toUTF8() + "|" + created + "|" + item.createdByUserName.toUTF8() + "|" +
           item.createdByDisplayName.toUTF8() + "|" + item.permissions.toUTF8() + "|" +
           std::to_string(item.fileSize) + "|" + item.alternativeURL.toUTF8() + "|" + item.imageURL.toUTF8();
}

// One reply body and what must come out of it. When list is false the test ends at the null check,
// so items stays empty.
struct StorageReplyCase {
    const char* name;
    std::string reply;
    bool list;                      // false: null expected
    std::vector<std::string> items; // describe() of each
};

class StorageReplies : public ::testing::TestWithParam<StorageReplyCase> {};

TEST_P(StorageReplies, EntriesReadFromTheReply) {
    Server server;
    ObjectRef<IAsyncOperation> operation = finishedWith(GetParam().reply);
    // The make functions return a raw pointer; adoptRef takes over its reference, and a null
    // pointer passes through to the check below.
    ObjectRef<StorageList> list = adoptRef(server.makeStorageList(operation.get()));
    ASSERT_EQ(GetParam().list, list != nullptr);
    // Reached with null only when the case expected null, since the assertion above ends the test
    // on a mismatch.
    if (!list) return;
    std::vector<std::string> read;
    for (std::int32_t i = 0; i < list->count(); ++i)
        read.push_back(describe(static_cast<StorageItem&>(*list->at(i))));
    // Comparing whole vectors checks the count and the order of entries as well as their fields.
    EXPECT_EQ(GetParam().items, read);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, StorageReplies,
    ::testing::Values(
        StorageReplyCase{
            "Full",
            R"({"resultCode":"OK","response":[{"id":42,"name":"Song","type":"folder","description":"d",)"
            R"("createdAt":1700000000,"createdBy":{"username":"ann","display_name":"Ann"},)"
            R"("permissions":"rw","filesize":"5000000000","alternative":"alt","image":"img"}]})",
            true,
            {"42|Song|folder|d|2023-11-14 22:13:20|ann|Ann|rw|5000000000|alt|img"}},
        StorageReplyCase{"FileNameWhenNameEmpty",
                         R"({"response":[{"id":"a","name":"","filename":"take.wav","createdAt":12.9}]})",
                         true,
                         {"a|take.wav|||1970-01-01 00:00:12||||0||"}},
        StorageReplyCase{
            "SingleObject", R"({"response":{"id":"one"}})", true, {"one||||1900-01-01 00:00:00||||0||"}},
        StorageReplyCase{"MixedList",
                         R"({"response":[{"id":"x"},"text",3,{"id":"y"},[1]]})",
                         true,
                         {"x||||1900-01-01 00:00:00||||0||", "y||||1900-01-01 00:00:00||||0||"}},
        StorageReplyCase{"WrongKinds",
                         R"({"response":[{"id":[1],"name":{"a":1},"createdBy":"ann","createdAt":"yesterday",)"
                         R"("filesize":"many","image":null}]})",
                         true,
                         {"||||1970-01-01 00:00:00||||0||"}},
        StorageReplyCase{
            "OutOfRange",
            R"({"response":[{"id":"r","createdAt":1e300,"filesize":"99999999999999999999999"}]})",
            true,
            {"r||||9999-12-31 23:59:59||||9223372036854775807||"}},
        StorageReplyCase{"NegativeTime",
                         R"({"response":[{"id":"n","createdAt":-86401}]})",
                         true,
                         {"n||||1969-12-30 23:59:59||||0||"}},
        StorageReplyCase{"TextResponse", R"({"response":"nothing"})", false, {}},
        StorageReplyCase{"NoResponse", R"({"resultCode":"OK"})", false, {}},
        StorageReplyCase{"NoJson", "oops", false, {}}),
    test::CaseName());

// Covers both ways to have no result: an operation that failed and no operation at all. Each must
// give null, not an empty list.
TEST(StorageTest, NoServerResultGivesNoList) {
    Server server;
    ObjectRef<IAsyncOperation> failed = adoptRef<IAsyncOperation>(AsyncOperation::createFailed());
    EXPECT_EQ(nullptr, server.makeStorageList(failed.get()));
    EXPECT_EQ(nullptr, server.makeCollaboratorList(nullptr));
}

/** The item saved into attributes, written as JSON and read back. */
template <class T>
ObjectRef<T> roundTrip(const T& item, std::string& json) {
    // EXPECT is used rather than ASSERT because gtest's fatal assertions need a function returning
    // void, and this one returns the item.
    Attributes saved;
    EXPECT_TRUE(item.save(Storage(saved)));
    ObjectRef<MemoryStream> stream = adoptRef(JsonArchive::saveToMemoryStream(saved));
    // The length is passed explicitly, so the copy does not rely on a terminating zero in the
    // stream's buffer.
    json.assign(static_cast<const char*>(stream->getBuffer()), static_cast<std::size_t>(stream->getSize()));
    auto back = makeRef<T>();
    // Loading takes the same attributes the JSON was written from; the text is handed back only
    // for checking keys and their order.
    EXPECT_TRUE(back->load(Storage(saved)));
    return back;
}

// Pins the archive format. The seven text keys are written even when empty, while createdAt,
// fileSize, imageURL and alternativeURL appear only when set.
TEST(StorageTest, StorageItemArchiveKeysAndConditions) {
    StorageItem empty;
    std::string json;
    ObjectRef<StorageItem> back = roundTrip(empty, json);
    EXPECT_EQ(
        R"({"id":"","name":"","type":"","description":"","createdBy.userName":"","createdBy.displayName":"",)"
        R"("permissions":""})",
        json);

    StorageItem full;
    full.id = String("i");
    full.title = String("n");
    // The 999 milliseconds are dropped on saving: the archive holds 1700000000, whole seconds.
    full.createdAt = DateTime(2023, 11, 14, 22, 13, 20, 999);
    full.createdByUserName = String("ann");
    // A negative size shows that the condition for writing is "not zero", not "greater than zero".
    full.fileSize = -1;
    full.imageURL = String("img");
    full.alternativeURL = String("alt");
    back = roundTrip(full, json);
    EXPECT_EQ(
        R"({"id":"i","name":"n","type":"","description":"","createdBy.userName":"ann",)"
        R"("createdBy.displayName":"","permissions":"","createdAt":1700000000,"fileSize":-1,"imageURL":"img",)"
        R"("alternativeURL":"alt"})",
        json);
    EXPECT_EQ("i|n|||2023-11-14 22:13:20|ann|||-1|alt|img", describe(*back));

    StorageItem midnight1900; // milliseconds do not count as a date
    midnight1900.createdAt.millisecond = 500;
    roundTrip(midnight1900, json);
    // The search cannot hit the createdBy keys, which are always written, because they do not
    // contain this text.
    EXPECT_EQ(std::string::npos, json.find("createdAt"));
}

// Checks collaborators first, then beta programs with their nested product lists, through the
// reply and through the archive.
TEST(StorageTest, CollaboratorsAndBetas) {
    Server server;
    ObjectRef<IAsyncOperation> collaborators = finishedWith(
        R"({"response":[{"id":7,"name":"Bo","user_id":"u9","email":"bo@example.org","role":"admin","status":"active"}]})");
    ObjectRef<CollaboratorList> people = adoptRef(server.makeCollaboratorList(collaborators.get()));
    ASSERT_TRUE(people);
    ASSERT_EQ(1, people->count());
    auto& bo = static_cast<Collaborator&>(*people->at(0));
    EXPECT_EQ("7", bo.id.toUTF8());
    EXPECT_EQ("Bo", bo.title.toUTF8());
    EXPECT_EQ("", bo.userId.toUTF8()); // the reply's user id is not read
    EXPECT_EQ("admin", bo.role.toUTF8());
    // Set by hand because the reply leaves it empty; otherwise the round trip could not show that
    // the archive carries user_id.
    bo.userId = String("kept");
    std::string json;
    ObjectRef<Collaborator> back = roundTrip(bo, json);
    EXPECT_EQ(
        R"({"id":"7","name":"Bo","user_id":"kept","email":"bo@example.org","role":"admin","status":"active"})",
        json);
    EXPECT_EQ("kept", back->userId.toUTF8());

    ObjectRef<IAsyncOperation> betas = finishedWith(
        R"({"response":[{"id":"b1","title":"One","products":[{"id":"p1","title":"A","x":1},"skip",{"id":2,"title":"B"},)"
        R"({"id":"p3"}]},{"id":"b2","title":"Two"},{"id":"b3","products":"none"}]})");
    ObjectRef<BetaProgramList> programs = adoptRef(server.makeBetaProgramList(betas.get()));
    ASSERT_TRUE(programs);
    ASSERT_EQ(3, programs->count());
    auto& first = static_cast<BetaProgram&>(*programs->at(0));
    // Four entries were sent, but the text "skip" is dropped, leaving p1, 2 and p3. The entry with
    // the numeric id 2 therefore sits at index 1.
    ASSERT_EQ(3, first.products.count());
    EXPECT_EQ("2", static_cast<ResultItem*>(first.products.at(1))->id.toUTF8());
    EXPECT_EQ("B", static_cast<ResultItem*>(first.products.at(1))->title.toUTF8());
    // Products that are missing, or are not a list, leave the program in place with an empty
    // product list.
    EXPECT_EQ(0, static_cast<BetaProgram&>(*programs->at(1)).products.count());
    EXPECT_EQ(0, static_cast<BetaProgram&>(*programs->at(2)).products.count());

    // The nested products must travel with their program, so the last one is checked after loading
    // into a fresh object.
    Attributes saved;
    ASSERT_TRUE(first.save(Storage(saved)));
    auto restored = makeRef<BetaProgram>();
    ASSERT_TRUE(restored->load(Storage(saved)));
    EXPECT_EQ("One", restored->title.toUTF8());
    ASSERT_EQ(3, restored->products.count());
    EXPECT_EQ("p3", static_cast<ResultItem*>(restored->products.at(2))->id.toUTF8());
}

TEST(StorageTest, ListsComeBackFromTheirArchives) {
    StorageList list;
    auto* a = new StorageItem;
    a->id = String("a");
    a->fileSize = 5;
    auto* b = new StorageItem;
    b->id = String("b");
    list.getItems().add(a);
    list.getItems().add(b);
    Attributes saved;
    ASSERT_TRUE(list.save(Storage(saved)));
    StorageList back;
    ASSERT_TRUE(back.load(Storage(saved)));
    ASSERT_EQ(2, back.count());
    EXPECT_EQ("b", back.at(1)->id.toUTF8());
    // The cast holds only if loading creates StorageItem entries; the size shows that more than
    // the common id and title came back.
    EXPECT_EQ(5, static_cast<StorageItem*>(back.at(0))->fileSize);
}

struct DownloadCase {
    const char* name;
    const char* base;
    const char* link;
};

class DownloadLinks : public ::testing::TestWithParam<DownloadCase> {};

// Builds a link from a base address and an item reference. The token comes from the item's header,
// and the space in "a b" must come out as %20.
TEST_P(DownloadLinks, OneSlashAndTheTokenLast) {
    Server server;
    server.baseUrl = Url(String(GetParam().base), IUrl::kFile);
    StorageItemRef item;
    item.header.accountToken = String("bare");
    item.categoryId = String("c");
    item.itemId = String("a b");
    Url link;
    server.getDownloadUrl(link, item);
    String text;
    link.getUrl(text, true);
    EXPECT_EQ(GetParam().link, text.toUTF8());
}

// "/api" and "/api/" must give the same link, and a base without a path still gets exactly one
// slash before "user".
INSTANTIATE_TEST_SUITE_P(
    Bases, DownloadLinks,
    ::testing::Values(
        DownloadCase{
            "PathWithoutSlash", "https://svc.example.org/api",
            "https://svc.example.org/api/user/storage/download?categoryId=c&assetId=a%20b&access_token=bare"},
        DownloadCase{
            "PathWithSlash", "https://svc.example.org/api/",
            "https://svc.example.org/api/user/storage/download?categoryId=c&assetId=a%20b&access_token=bare"},
        DownloadCase{
            "NoPath", "https://svc.example.org",
            "https://svc.example.org/user/storage/download?categoryId=c&assetId=a%20b&access_token=bare"}),
    test::CaseName());

// For a reply that is refused, url and assetId hold the values the test put in beforehand.
struct TargetCase {
    const char* name;
    std::string reply;
    bool read;
    const char* url;
    const char* assetId;
};

class UploadTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(UploadTargets, OnlyHttpsWithAHost) {
    Server server;
    ObjectRef<IAsyncOperation> operation = finishedWith(GetParam().reply);
    Variant result;
    operation->getResult(result);
    // Both outputs start with recognisable values, so a refused reply can be shown to change
    // neither of them.
    Url url(String("https://untouched.example.org/"), IUrl::kFile);
    String assetId("untouched");
    EXPECT_EQ(GetParam().read, server.getUploadTarget(url, assetId, result.asUnknown()));
    String text;
    url.getUrl(text, true);
    EXPECT_EQ(GetParam().url, text.toUTF8());
    EXPECT_EQ(GetParam().assetId, assetId.toUTF8());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UploadTargets,
    ::testing::Values(
        TargetCase{"Https", R"({"response":{"uploadUrl":"https://up.example.org/b/k?sig=1","assetId":9}})",
                   true, "https://up.example.org/b/k?sig=1", "9"},
        TargetCase{
            "PathEncoded",
            R"({"response":{"uploadUrl":"https://up.example.org/b/Mix \u00e9 1%2B.wav?sig=1","assetId":"9"}})",
            true, "https://up.example.org/b/Mix%20%C3%A9%201%2B.wav?sig=1", "9"},
        TargetCase{"PlainHttp", R"({"response":{"uploadUrl":"http://up.example.org/b/k","assetId":"9"}})",
                   false, "https://untouched.example.org/", "untouched"},
        TargetCase{"NoHost", R"({"response":{"uploadUrl":"https:///b/k","assetId":"9"}})", false,
                   "https://untouched.example.org/", "untouched"},
        TargetCase{"PathOnly", R"({"response":{"uploadUrl":"/b/k","assetId":"9"}})", false,
                   "https://untouched.example.org/", "untouched"},
        TargetCase{"NotAText", R"({"response":{"uploadUrl":5,"assetId":"9"}})", false,
                   "https://untouched.example.org/", "untouched"},
        TargetCase{"NoObject", R"({"response":"https://up.example.org/"})", false,
                   "https://untouched.example.org/", "untouched"}),
    test::CaseName());

} // namespace
} // namespace tz
