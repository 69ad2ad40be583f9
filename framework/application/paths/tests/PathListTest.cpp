/*
 * Checks the list of locations through its public methods: distinct entries, one signal for each
 * real change, and a round trip through stored attributes. An observer counts the signals, and
 * pathsOf turns the list into plain strings so that content and order are compared together. The
 * loading test fills the attribute queue by hand to bring in entries that save would not write.
 */
#include "framework/application/paths/PathList.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** Counts the "changed" signals of what it observes. */
class ChangeCounter : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == MessageID::kChanged) ++changes;
    }
    std::int32_t changes = 0;
};

Url folder(const char* path) { return Url(String::fromUTF8(std::string("file://") + path), Url::kFolder); }

std::vector<std::string> pathsOf(const PathList& list) {
    std::vector<std::string> paths;
    for (std::int32_t i = 0; i < list.count(); ++i)
        paths.push_back(list.at(i)->getPath().toUTF8());
    return paths;
}

TEST(PathList, KeepsLocationsDistinctAndSignalsOnlyChanges) {
    auto list = makeRef<PathList>();
    auto counter = makeRef<ChangeCounter>();
    list->addObserver(counter.get());
    EXPECT_TRUE(list->addPath(folder("/music/a")));
    EXPECT_FALSE(list->addPath(folder("/music/a")));
    EXPECT_EQ(counter->changes, 1);
    EXPECT_TRUE(list->addPath(folder("/music/b")));
    EXPECT_EQ(counter->changes, 2);
    // Two entries are listed, so 2 is the first index past the end; neither refusal may raise the
    // counter.
    EXPECT_FALSE(list->removePathAt(2));
    EXPECT_FALSE(list->removePathAt(-1));
    EXPECT_EQ(counter->changes, 2);
    EXPECT_TRUE(list->removePathAt(0));
    EXPECT_EQ(counter->changes, 3);
    EXPECT_EQ(pathsOf(*list), (std::vector<std::string>{"music/b"}));
    list->removeObserver(counter.get());
}

TEST(PathList, StoresTheLocationsAsAnUnnamedQueue) {
    auto list = makeRef<PathList>();
    list->addPath(folder("/a"));
    list->addPath(folder("/b"));
    Attributes attributes;
    ASSERT_TRUE(list->save(Storage(attributes)));
    auto read = makeRef<PathList>();
    EXPECT_TRUE(read->load(Storage(attributes)));
    EXPECT_EQ(pathsOf(*read), (std::vector<std::string>{"a", "b"}));

    // clone returns a new object with its own reference, which adoptRef takes over.
    ObjectRef<Object> copy = adoptRef(read->clone());
    EXPECT_EQ(pathsOf(*static_cast<PathList*>(copy.get())), pathsOf(*read));
    EXPECT_EQ(PathList::getShared().count(), 0);
}

TEST(PathList, LoadingSkipsRepeatedLocationsAndEntriesThatAreNoLocation) {
    Attributes attributes;
    // The makeRef temporaries below end with their statements, so kept holds a reference to each
    // object for the rest of the test.
    std::vector<ObjectRef<Object>> kept;
    auto queue = [&](Object* object) {
        kept.emplace_back(object);
        Variant value;
        value.setObject(object);
        attributes.queueAttribute("", value, Attributes::kShare);
    };
    queue(makeRef<Url>(folder("/a")).get());
    queue(makeRef<Url>(folder("/a")).get());
    attributes.queueAttribute("", Variant("/not/a/location"));
    queue(makeRef<Attributes>().get());
    queue(makeRef<Url>(folder("/b")).get());
    auto list = makeRef<PathList>();
    // The list starts with b. Loading appends the first a, passes over the second, skips the
    // string and the Attributes object, and finds b already there, which leaves b, a.
    list->addPath(folder("/b"));
    DebugCapture capture;
    EXPECT_TRUE(list->load(Storage(attributes)));
    EXPECT_EQ(pathsOf(*list), (std::vector<std::string>{"b", "a"}));
    // Two entries were skipped, but load counts them and warns once at the end.
    EXPECT_EQ(capture.warnings().size(), 1u);
}

} // namespace
} // namespace tz::test
