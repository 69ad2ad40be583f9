// The collection handler: the member named by a location, the folders it shares with preset files, and its
// place in the process-wide preset file registry.
#include "library/presets/collections/PresetCollectionHandler.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/collections/testing/PresetTestObjects.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/StreamTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz::presetcollectionhandlertest {
namespace {

using filetest::TemporaryFolder;

// One location and the index expected from it; -1 stands for a location that names no member.
struct IndexCase {
    const char* name;
    const char* url;
    std::int32_t expected;
};

class PresetIndexParameter : public ::testing::TestWithParam<IndexCase> {};

TEST_P(PresetIndexParameter, IsADecimalNumberOrMinusOne) {
    EXPECT_EQ(getPresetIndexParameter(Url(String(GetParam().url))), GetParam().expected);
}

// The last two cases lie on either side of the limit: 2147483647 is taken and 2147483648 gives -1.
// "1a" must not be read as 1, and an empty value must not become 0, since either would open a
// member the location does not name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetIndexParameter,
    ::testing::Values(IndexCase{"first_member", "file:///p/Kit.multipreset?preset=0", 0},
                      IndexCase{"later_member", "file:///p/Kit.multipreset?preset=12", 12},
                      IndexCase{"beside_other_parameters", "file:///p/Kit.multipreset?x=1&preset=3", 3},
                      IndexCase{"no_parameters", "file:///p/Kit.multipreset", -1},
                      IndexCase{"other_parameter_only", "file:///p/Kit.multipreset?x=1", -1},
                      IndexCase{"empty", "file:///p/Kit.multipreset?preset=", -1},
                      IndexCase{"negative", "file:///p/Kit.multipreset?preset=-1", -1},
                      IndexCase{"trailing_letters", "file:///p/Kit.multipreset?preset=1a", -1},
                      IndexCase{"hexadecimal", "file:///p/Kit.multipreset?preset=0x1", -1},
                      IndexCase{"past_32_bits", "file:///p/Kit.multipreset?preset=2147483648", -1},
                      IndexCase{"largest", "file:///p/Kit.multipreset?preset=2147483647", 2147483647}),
    test::CaseName());

using test::TextData;
using Kit = test::TextKit;

// Runs each test with the preset root inside a temporary folder. The package handler and the
// registry are process-wide, so whatever a test changes in them has to be undone before the next
// one.
class CollectionHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        registerPresetClasses();
        registerPresetCollectionClasses(); // the part list reads its parts by class name
        // Read before the root is replaced, so that TearDown can put it back.
        savedRoot = sharedPresetHandler().getPresetRootFolder();
        sharedPresetHandler().setPresetRootFolder(folder.url("user"));
    }
    void TearDown() override {
        // The shared handler would otherwise carry this test's temporary folder into later tests.
        sharedPresetHandler().setPresetRootFolder(savedRoot);
        // Ends the registry with the handlers in it; the registration test counts exactly two and
        // needs to begin without leftovers.
        terminatePresetSystem();
    }

    /** Stores a kit of two parts as "Kit.multipreset" through the handler. */
    Url storeKit() {
        // This helper returns a value, so it uses EXPECT: the fatal ASSERT macros need a void
        // function.
        const Url location = folder.url("Kit.multipreset");
        auto metaInfo = makeRef<Attributes>();
        MetaInfo::setTitle(*metaInfo, String("Kit"));
        ObjectRef<IPreset> preset = presetCollectionHandlerInstance().createPreset(location, metaInfo.get());
        EXPECT_TRUE(preset);
        auto kit = makeRef<Kit>();
        // The order fixes the indices the tests use: "Kick" is member 0 and "Snare" is member 1.
        kit->parts = {{"Kick", "boom"}, {"Snare", "crack"}};
        // The expectation above does not stop the helper, so a null preset is tested again before
        // use.
        EXPECT_TRUE(preset && preset->store(kit->asUnknown()));
        return location;
    }

    TemporaryFolder folder;
    Url savedRoot;
};

TEST_F(CollectionHandlerTest, ServesObjectsOfPartsInTheFoldersOfPresetFiles) {
    PresetCollectionHandler& handler = presetCollectionHandlerInstance();
    EXPECT_EQ(&presetCollectionHandlerInstance(), &handler);
    auto kit = makeRef<Kit>();
    auto text = makeRef<TextData>();
    // 3 is loading and saving together; an object that canHandle refuses gets 0.
    EXPECT_EQ(handler.getFlagsFor(kit->asUnknown()), 3u);
    EXPECT_EQ(handler.getFlagsFor(text->asUnknown()), 0u) << "one storable part is a preset file's";
    EXPECT_EQ(handler.getFileType().getExtension(), String("multipreset"));
    EXPECT_EQ(handler.getFileType().getMimeType(), String(PresetCollection::kMimeType));
    // The handler has one file type, so index 1 gives an empty one.
    EXPECT_EQ(handler.getFileTypeAt(1).getExtension(), String());

    auto metaInfo = makeRef<Attributes>();
    Attributes::setString(*metaInfo, MetaInfo::kClassVendor, String("Acme"));
    Attributes::setString(*metaInfo, MetaInfo::kClassName, String("Drums"));
    for (std::int32_t index : {0, 1, 2}) {
        Url mine;
        Url files;
        const bool answered = handler.getLocation(mine, metaInfo.get(), index);
        // Asks both handlers the same question and compares the answers, without fixing which of
        // the three indices have a location. The two must agree on a refusal as well.
        EXPECT_EQ(answered, sharedPresetHandler().getLocation(files, metaInfo.get(), index)) << index;
        if (answered) {
            EXPECT_TRUE(mine.isEqual(files)) << index;
        }
    }
    Url written;
    ASSERT_TRUE(handler.getWriteLocation(written, metaInfo.get()));
    // Vendor and class name become two folder levels below the root set in SetUp, the same
    // "Acme/Drums" that getSubFolder answers.
    EXPECT_TRUE(written.isEqual(folder.url("user/Acme/Drums", IUrl::kFolder)));
    String subFolder;
    ASSERT_TRUE(handler.getSubFolder(subFolder, metaInfo.get()));
    EXPECT_EQ(subFolder, String("Acme/Drums"));
}

TEST_F(CollectionHandlerTest, OpensTheMemberALocationNames) {
    const Url location = storeKit();
    PresetCollectionHandler& handler = presetCollectionHandlerInstance();
    ObjectRef<IPreset> whole = handler.openPreset(location, nullptr);
    ASSERT_TRUE(whole);
    // A location without an index gives the collection itself, which is why the preset can be
    // asked for the collection interface.
    ObjectRef<IPresetCollection> collection =
        adoptRef(tz::queryInterface<IPresetCollection>(static_cast<IUnknown*>(whole.get())));
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->countPresets(), 2);

    // A copy, so the parameter does not end up in the plain location.
    Url member(location);
    member.getParameters().setEntry(String("preset").getText(), String("1").getText());
    ObjectRef<IPreset> snare = handler.openPreset(member, nullptr);
    ASSERT_TRUE(snare);
    EXPECT_EQ(snare->getPresetName(), String("Snare"));
    EXPECT_TRUE(snare->isReadOnly());
    auto data = makeRef<TextData>();
    ASSERT_TRUE(snare->restore(data->asUnknown()));
    EXPECT_EQ(data->text, "crack");
    Url back;
    ASSERT_TRUE(snare->getUrl(back));
    // Closes the circle: the location a member gives for itself names the same index it was opened
    // by.
    EXPECT_EQ(getPresetIndexParameter(back), 1);

    // Replaces the value 1 of the same parameter. The kit has members 0 and 1, so 2 is the first
    // index outside the list.
    member.getParameters().setEntry(String("preset").getText(), String("2").getText());
    EXPECT_FALSE(handler.openPreset(member, nullptr)) << "no third member";
}

TEST_F(CollectionHandlerTest, CreatedCollectionsShareAPackageInfoAndCopyOtherSources) {
    PresetCollectionHandler& handler = presetCollectionHandlerInstance();
    auto shared = makeRef<PackageInfo>();
    ObjectRef<IPreset> sharing = handler.createPreset(folder.url("a.multipreset"), shared.get());
    ASSERT_TRUE(sharing);
    // A PackageInfo is used as it is, so the preset answers the very object passed in. The plain
    // attributes below come back as a different object with the same title.
    EXPECT_EQ(sharing->getMetaInfo(), static_cast<IAttributes*>(shared.get()));
    auto plain = makeRef<Attributes>();
    MetaInfo::setTitle(*plain, String("Copied"));
    ObjectRef<IPreset> copying = handler.createPreset(folder.url("b.multipreset"), plain.get());
    ASSERT_TRUE(copying);
    EXPECT_NE(copying->getMetaInfo(), static_cast<IAttributes*>(plain.get()));
    EXPECT_EQ(MetaInfo::getTitle(*copying->getMetaInfo()), String("Copied"));
}

TEST_F(CollectionHandlerTest, RegisteredOnceBesideThePackageHandler) {
    registerPresetPackageHandler();
    registerPresetCollectionHandler();
    registerPresetCollectionHandler(); // a second call adds nothing
    PresetFileRegistry& registry = presetFileRegistryInstance();
    IPresetHandler* collections = &presetCollectionHandlerInstance();
    ASSERT_EQ(registry.countHandlers(), 2);
    // The collection handler is added without becoming the default, so the package handler keeps
    // that place.
    EXPECT_EQ(registry.getDefaultHandler(), static_cast<IPresetHandler*>(&sharedPresetHandler()));
    EXPECT_EQ(registry.getHandlerForMimeType(PresetCollection::kMimeType), collections);
    EXPECT_EQ(registry.getHandlerForFileType(PresetCollection::getCollectionFileType()), collections);
    auto kit = makeRef<Kit>();
    // A kit stores itself as several parts, so the search by object finds the collection handler
    // and not the default one.
    EXPECT_EQ(registry.findHandler(kit->asUnknown()), collections);

    // A new registry after the old one ended gets it again.
    terminatePresetSystem();
    registerPresetCollectionHandler();
    // The new registry gets the same handler object: the clean-up list's reference is separate
    // from the one the old registry held.
    EXPECT_EQ(presetFileRegistryInstance().getHandlerForMimeType(PresetCollection::kMimeType), collections);
}

} // namespace
} // namespace tz::presetcollectionhandlertest
