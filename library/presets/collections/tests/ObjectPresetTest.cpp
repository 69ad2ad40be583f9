/*
 * Checks presets that hold a live object instead of a file. A store keeps the source, and a
 * restore moves its current state into a target: through a stream if the source is an IStorable,
 * otherwise through the Object save and load hooks. The parameterised cases pair a preset with a
 * target and look at both the answer and the target's text. The later tests cover sharing by
 * clones, names from a class description, and an in-memory collection with its members and named
 * streams.
 */
#include "library/presets/collections/ObjectPreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/files/StorableObject.h"
#include "library/presets/collections/PresetCollection.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tz {
namespace {

/** Text as data through a stream. */
class StreamData : public Implements<Object, IStorable> {
public:
    explicit StreamData(std::string text = std::string()) : text(std::move(text)) {}
    // Gives no format; the streamed case still succeeds, so a restore between live objects does
    // not depend on one.
    bool getFormat(FileType&) const override { return false; }
    bool saveToStream(IStream& stream) const override {
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    }
    bool loadFromStream(IStream& stream) override { return test::readAllInto(stream, text, 64); }
    /** The attribute path, to see which one a restore took. */
    bool save(const Storage& storage) const override {
        // Writes a fixed text, not the member. A restore that took this path would leave "through
        // attributes" in the target where the case expects "streamed".
        storage.getAttributes().setAttribute("text", Variant("through attributes"));
        return true;
    }
    bool load(const Storage& storage) override {
        String value;
        Attributes::readString(storage.getAttributes(), value, "text");
        text = value.toUTF8();
        return true;
    }
    std::string text;
};

/** State through the Object save and load hooks only. */
class PlainState : public Object {
public:
    explicit PlainState(std::string text = std::string()) : text(std::move(text)) {}
    bool save(const Storage& storage) const override {
        Attributes::setString(storage.getAttributes(), "text", String::fromUTF8(text));
        return true;
    }
    bool load(const Storage& storage) override {
        String value;
        Attributes::readString(storage.getAttributes(), value, "text");
        text = value.toUTF8();
        return true;
    }
    std::string text;
};

/** Counted but no framework object. */
class Foreign : public RefCounted {};

// Holds functions rather than objects, so the preset and the target are made when the test runs
// and not while the cases are being registered.
struct RestoreCase {
    const char* what;
    std::function<ObjectRef<IPreset>()> makePreset;
    std::function<ObjectRef<Object>()> makeTarget;
    bool restores;
    const char* text; // the target's text afterwards
};

// The two data classes share no base with a text field, so the type is tried one after the other.
// Another type gives an empty text.
std::string textOf(Object& target) {
    if (auto* data = dynamic_cast<StreamData*>(&target)) return data->text;
    if (auto* plain = dynamic_cast<PlainState*>(&target)) return plain->text;
    return "";
}

// Callers pass a temporary source that ends with their full expression. The later restore
// therefore works only because the preset holds its own reference.
ObjectRef<IPreset> storedWith(Object& source) {
    auto preset = makeRef<ObjectPreset>();
    EXPECT_TRUE(preset->store(source.asUnknown()));
    ObjectRef<IPreset> result = preset;
    return result;
}

class ObjectPresetRestoreTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(ObjectPresetRestoreTest, Restores) {
    ObjectRef<IPreset> preset = GetParam().makePreset();
    ObjectRef<Object> target = GetParam().makeTarget();
    EXPECT_EQ(preset->restore(target->asUnknown()), GetParam().restores);
    // Checked for refused restores too: a target that started as "kept" must still read "kept".
    EXPECT_EQ(textOf(*target), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    ObjectPresets, ObjectPresetRestoreTest,
    ::testing::Values(
        RestoreCase{"storable source through a stream",
                    [] { return storedWith(*makeRef<StreamData>("streamed")); },
                    [] { return ObjectRef<Object>(makeRef<StreamData>()); }, true, "streamed"},
        RestoreCase{"storable source into a target without IStorable",
                    [] { return storedWith(*makeRef<StreamData>("streamed")); },
                    [] { return ObjectRef<Object>(makeRef<PlainState>("kept")); }, false, "kept"},
        RestoreCase{"object source through attributes",
                    [] { return storedWith(*makeRef<PlainState>("plain")); },
                    [] { return ObjectRef<Object>(makeRef<PlainState>()); }, true, "plain"},
        RestoreCase{"nothing held restores and changes nothing",
                    [] { return ObjectRef<IPreset>(makeRef<ObjectPreset>()); },
                    [] { return ObjectRef<Object>(makeRef<PlainState>("kept")); }, true, "kept"},
        RestoreCase{"collection member never stored fails",
                    [] {
                        // The local reference to the collection ends with this lambda, so the test
                        // restores a member whose collection it no longer holds. An empty member
                        // fails, whereas the plain empty preset in the case above succeeds.
                        auto collection = makeRef<ObjectPresetCollection>();
                        auto metaInfo = makeRef<Attributes>();
                        return collection->addPreset(*metaInfo);
                    },
                    [] { return ObjectRef<Object>(makeRef<PlainState>("kept")); }, false, "kept"}),
    test::CaseName());

TEST(ObjectPresetTest, StoreKeepsTheSourceAndReadsItAtRestore) {
    auto preset = makeRef<ObjectPreset>();
    EXPECT_TRUE(preset->isReadOnly());
    auto foreign = adoptRef(new Foreign);
    EXPECT_FALSE(preset->store(foreign.get()));
    auto source = makeRef<PlainState>("first");
    ASSERT_TRUE(preset->store(source->asUnknown()));
    // Changed between store and restore: a preset that copied the state at store would give back
    // "first".
    source->text = "changed later";
    auto target = makeRef<PlainState>();
    EXPECT_TRUE(preset->restore(target->asUnknown()));
    EXPECT_EQ(target->text, "changed later");
    // A source that cannot be kept leaves the one held.
    EXPECT_FALSE(preset->store(foreign.get()));
    EXPECT_TRUE(preset->restore(target->asUnknown()));
    // A clone shares the source.
    ObjectRef<ObjectPreset> copy = adoptRef(static_cast<ObjectPreset*>(preset->clone()));
    // Changed after cloning, so the copy can only deliver this text if both presets refer to the
    // same source object.
    source->text = "after the clone";
    EXPECT_TRUE(copy->restore(target->asUnknown()));
    EXPECT_EQ(target->text, "after the clone");
    // Compares pointers, not contents.
    EXPECT_EQ(copy->getMetaInfo(), preset->getMetaInfo());
    Url location;
    // No file lies behind an object preset, so there is no location to give.
    EXPECT_FALSE(preset->getUrl(location));
}

TEST(ObjectPresetTest, ClassDescriptionGivesIdentityAndName) {
    PlugInClassDescription description;
    description.classID = UID{0x1234ABCD, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66};
    description.name = "Echo";
    description.category = "Effect";
    description.moduleVendor = "Zorv";
    auto preset = makeRef<ObjectPreset>(&description);
    // The class name becomes the preset's own name, while category and vendor are found in its
    // attributes.
    EXPECT_EQ(preset->getPresetName().toUTF8(), "Echo");
    EXPECT_EQ(MetaInfo::getCategory(*preset->getMetaInfo()).toUTF8(), "Effect");
    EXPECT_EQ(MetaInfo::getVendor(*preset->getMetaInfo()).toUTF8(), "Zorv");
}

TEST(ObjectPresetCollectionTest, MembersAndNamedStreams) {
    auto collection = makeRef<ObjectPresetCollection>();
    EXPECT_EQ(collection->getMetaInfo(), nullptr);
    EXPECT_EQ(collection->reserved(), 0);
    EXPECT_TRUE(collection->isReadOnly());
    auto metaInfo = makeRef<Attributes>();
    MetaInfo::setTitle(*metaInfo, String("Lead"));
    ObjectRef<IPreset> member = collection->addPreset(*metaInfo);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->getPresetName().toUTF8(), "Lead");
    EXPECT_EQ(collection->countPresets(), 1);
    // The collection answers the member it handed out, not a new view of it; an index past the end
    // gives null.
    EXPECT_EQ(collection->getPreset(0), member);
    EXPECT_EQ(collection->getPreset(1), nullptr);

    // Mode 6 is used for reading and mode 19 for writing in this test. Reading does not make a
    // missing item.
    EXPECT_FALSE(collection->openStream(String("state"), 6)) << "nothing to read yet";
    ObjectRef<IStream> first = collection->openStream(String("state"), 19);
    ASSERT_TRUE(first);
    first->write("a long first state", 18);
    ObjectRef<IStream> again = collection->openStream(String("state"), 19);
    EXPECT_EQ(again, first);
    // A shorter state written anew leaves nothing of the old one behind.
    again->write("short", 5);
    ObjectRef<IStream> reading = collection->openStream(String("state"), 6);
    char buffer[64] = {};
    // The first state had 18 bytes. Had the second write merely gone over it, 18 bytes would come
    // back, reading "shortg first state".
    EXPECT_EQ(reading->read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "short");
    // Writing that keeps the item (create and keep bits) overwrites in place.
    ObjectRef<IStream> keeping = collection->openStream(String("state"), 0x10 | 0x04 | 0x01);
    // One byte replaces the first of the five, so "short" becomes "Short" and the other four stay.
    keeping->write("S", 1);
    reading = collection->openStream(String("state"), 6);
    std::string text(64, '\0');
    // Cuts the 64 prepared bytes down to the number read, so a leftover tail would show in the
    // comparison.
    text.resize(static_cast<std::size_t>(reading->read(text.data(), 64)));
    EXPECT_EQ(text, "Short");
}

} // namespace
} // namespace tz
