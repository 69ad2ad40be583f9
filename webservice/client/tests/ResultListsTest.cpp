/*
 * Exercises result items and lists: filling them from a reply's JSON array, comparing, cloning,
 * saving into attributes and asking for their interfaces. Replies are parsed by a Response that
 * the fixture holds, and the lists then copy what they need from its queue into items. Saved data
 * is read back from the Attributes behind a Storage.
 */
#include "webservice/client/ResultLists.h"
#include "webservice/client/Requests.h"
#include "webservice/client/WebClient.h"
#include "webservice/client/tests/ClientTesting.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

class ResultListsTest : public ::testing::Test {
protected:
    void SetUp() override { registerWebClientClasses(); }

    /** The "response" list of a reply. */
    AttributeQueue& replyList(const char* json) {
        // The queue returned belongs to response, hence the reply must stay loaded while a caller
        // reads it.
        EXPECT_TRUE(response->load(test::streamOf(json).get()));
        AttributeQueue* list = response->getResponseList();
        EXPECT_NE(nullptr, list);
        return list ? *list : *makeRef<AttributeQueue>();
    }

    ObjectRef<Response> response = makeRef<Response>();
};

TEST_F(ResultListsTest, EntriesFromAReplySkipWhatIsNoObject) {
    auto list = makeRef<ResultList>();
    // Two of the four elements are objects; "text" and 7 are passed over without leaving a gap, so
    // the second object becomes entry 1. The numbers 42 and 1.5 turn into the texts "42" and
    // "1.5".
    list->addEntries(replyList(R"({"response":[{"id":42,"title":"A"},"text",7,{"id":"x","title":1.5}]})"));
    ASSERT_EQ(2, list->count());
    EXPECT_EQ("42", list->at(0)->id.toUTF8());
    EXPECT_EQ("A", list->at(0)->title.toUTF8());
    EXPECT_EQ("x", list->at(1)->id.toUTF8());
    EXPECT_EQ("1.5", list->at(1)->title.toUTF8());

    ResultItem text;
    text.id = String("42");
    EXPECT_TRUE(list->at(0)->equals(text));
}

// A storage item equals a collaborator with the same id 7, and differing titles do not matter;
// once other has id 8 the two differ. An Attributes object is no result item and compares unequal.
TEST_F(ResultListsTest, EqualityIsByIdAcrossClasses) {
    auto storage = makeRef<StorageItem>();
    auto collaborator = makeRef<Collaborator>();
    auto other = makeRef<StorageItem>();
    storage->id = collaborator->id = other->id = String("7");
    storage->title = String("one");
    other->title = String("two");
    EXPECT_TRUE(storage->equals(*other));
    EXPECT_TRUE(storage->equals(*collaborator));
    other->id = String("8");
    EXPECT_FALSE(storage->equals(*other));
    auto notAnItem = makeRef<Attributes>();
    EXPECT_FALSE(storage->equals(*notAnItem));
}

TEST_F(ResultListsTest, ClonesCopyEntriesAndShareTheAttachment) {
    auto list = makeRef<StorageList>();
    auto* item = new StorageItem;
    item->id = String("1");
    item->fileSize = 99;
    item->attached = makeRef<Attributes>();
    // The list holds item from here on; the test goes on using the plain pointer, which is good
    // only while list lives.
    list->getItems().add(item);
    ObjectRef<Object> copy = adoptRef(list->clone());
    auto& cloned = static_cast<StorageList&>(*copy);
    ASSERT_EQ(1, cloned.count());
    auto* clonedItem = static_cast<StorageItem*>(cloned.at(0));
    EXPECT_NE(item, clonedItem);
    EXPECT_EQ(99, clonedItem->fileSize);
    // The clone is deep for items but shallow for attached: two different items point to one
    // Attributes object.
    EXPECT_EQ(item->attached.get(), clonedItem->attached.get());
    clonedItem->id = String("changed");
    EXPECT_EQ("1", item->id.toUTF8());

    auto beta = makeRef<BetaProgram>();
    beta->title = String("Beta");
    auto* product = new ResultItem;
    product->id = String("p");
    beta->products.add(product);
    ObjectRef<Object> betaCopy = adoptRef(beta->clone());
    auto& clonedBeta = static_cast<BetaProgram&>(*betaCopy);
    ASSERT_EQ(1, clonedBeta.products.count());
    EXPECT_NE(product, clonedBeta.products.at(0));
    String text;
    clonedBeta.toString(text);
    EXPECT_EQ("Beta", text.toUTF8());
}

TEST_F(ResultListsTest, SaveWritesAQueueUnderTheEmptyName) {
    auto empty = makeRef<ResultList>();
    auto attributes = makeRef<Attributes>();
    // Even an empty list leaves a queue with 0 entries, so a reader finds a list and not a missing
    // value.
    ASSERT_TRUE(empty->save(Storage(*attributes)));
    AttributeQueue* queue = attributes->getQueue("");
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(0, queue->count());

    auto list = makeRef<ResultList>();
    list->addEntries(replyList(R"({"response":[{"id":1,"title":"a"},{"id":2,"title":"b"}]})"));
    auto saved = makeRef<Attributes>();
    ASSERT_TRUE(list->save(Storage(*saved)));
    ASSERT_NE(nullptr, saved->getQueue(""));
    EXPECT_EQ(2, saved->getQueue("")->count());

    auto item = makeRef<ResultItem>();
    item->id = String("3");
    item->title = String("c");
    auto fields = makeRef<Attributes>();
    ASSERT_TRUE(item->save(Storage(*fields)));
    EXPECT_STREQ("id", fields->nameAt(0));
    EXPECT_STREQ("title", fields->nameAt(1));
}

TEST_F(ResultListsTest, AnswersItsFaces) {
    auto list = makeRef<ResultList>();
    IStorable* storable = tz::queryInterface<IStorable>(list->asUnknown());
    IContainer* container = tz::queryInterface<IContainer>(list->asUnknown());
    EXPECT_NE(nullptr, storable);
    EXPECT_NE(nullptr, container);
    // queryInterface returns a counted reference, which has to be given back by hand as these are
    // plain pointers.
    if (storable) storable->release();
    if (container) container->release();
}

} // namespace
} // namespace tz
