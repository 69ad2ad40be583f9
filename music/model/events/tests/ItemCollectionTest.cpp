#include "music/model/events/ItemCollection.h"

#include "foundation/storage/values/ConverterRegistry.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/events/MusicEvents.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

class ItemCollectionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerMusicEventClasses();
        // The kernel's start-up hook does this in the program.
        registerItemCollectionConverters();
    }
};

TEST_F(ItemCollectionTest, StartTimesComeInTheCallersFormat) {
    EventCollection empty;
    EXPECT_EQ(empty.timeFormat, kMediaTimeMusical);
    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();
    MediaTime seconds(context.get(), kMediaTimeSeconds, 9);
    empty.getStartTime(seconds);
    EXPECT_EQ(seconds.getValue(), 0);

    EventCollection collection;
    auto* event = new TimeEvent;
    event->setStart(4);
    collection.getEvents().addEvent(event);
    MediaTime musical(nullptr, kMediaTimeMusical, 0);
    collection.getStartTime(musical);
    EXPECT_EQ(musical.getValue(), 4);
    collection.getStartTime(seconds);
    EXPECT_EQ(seconds.getValue(), 2); // 120 beats per minute
    MediaTime loose(nullptr, kMediaTimeSeconds, 7);
    collection.getStartTime(loose);
    EXPECT_EQ(loose.getValue(), 0);

    ObjectRef<EventCollection> copy = adoptRef(static_cast<EventCollection*>(collection.clone()));
    EXPECT_EQ(copy->getEvents().count(), 1);
    EXPECT_NE(copy->getEvents().getFirst(), event);
    EXPECT_EQ(copy->getExtension(), nullptr);
    EXPECT_EQ(LyricsEventCollection().getExtension(), nullptr);
}

TEST_F(ItemCollectionTest, ConvertersWrapACollectionAndFindItAgain) {
    ConverterRegistry& registry = ConverterRegistry::instance();
    ObjectRef<LyricsEventCollection> lyrics = makeRef<LyricsEventCollection>();
    ASSERT_TRUE(registry.canConvert(lyrics->asUnknown(), MultiItemCollection::classUID));
    IUnknown* converted = registry.convert(lyrics->asUnknown(), MultiItemCollection::classUID);
    ObjectRef<MultiItemCollection> bundle = adoptRef(unknown_cast<MultiItemCollection>(converted));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->getItems().count(), 1);

    IUnknown* back = registry.convert(bundle->asUnknown(), LyricsEventCollection::classUID);
    EXPECT_EQ(Object::castFrom(back), lyrics.get());
    if (back) back->release();
    EXPECT_FALSE(registry.canConvert(bundle->asUnknown(), EventCollection::classUID));
    EXPECT_EQ(registry.convert(bundle->asUnknown(), EventCollection::classUID), nullptr);

    // A bundle of two plain collections gives the first; none of them offers iteration.
    MultiItemCollection two;
    ObjectRef<EventCollection> first = makeRef<EventCollection>(), second = makeRef<EventCollection>();
    two.addItem(first.get());
    two.addItem(second.get());
    EXPECT_EQ(two.findItem(EventCollection::classUID), first.get());
    EXPECT_EQ(two.createIterator(), nullptr);
    ObjectRef<MultiItemCollection> copy = adoptRef(static_cast<MultiItemCollection*>(two.clone()));
    EXPECT_EQ(copy->getItems().count(), 2);

    // A bundle that holds a container hands out its iterator.
    MultiItemCollection withList;
    ObjectRef<TimeEventList> list = makeRef<TimeEventList>();
    withList.addItem(list.get());
    IIterator* iterator = withList.createIterator();
    ASSERT_NE(iterator, nullptr);
    EXPECT_TRUE(iterator->done());
    iterator->release();
}

} // namespace
} // namespace tz
