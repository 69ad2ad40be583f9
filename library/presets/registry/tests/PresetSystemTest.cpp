// The process-wide preset file registry, its place in the object table and the start-up calls that register
// the package handler and simple preset handlers.
#include "library/presets/registry/PresetSystem.h"

#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/FileType.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "platform/system/plugins/ClassObjectTable.h"

#include <gtest/gtest.h>

namespace tz::presetsystemtest {
namespace {

/** A palette handler that counts its own life. */
class CountedHandler : public SimplePresetHandler {
public:
    explicit CountedHandler(int& alive)
        : SimplePresetHandler(FileType("Palette", "palette", "application/x-palette")), alive(alive) {
        ++alive;
    }
    ~CountedHandler() override { --alive; }

private:
    int& alive;
};

class Palette : public Implements<Object, IStorable> {
public:
    bool getFormat(FileType& out) const override {
        out = FileType("Palette", "palette", "application/x-palette");
        return true;
    }
    bool saveToStream(IStream&) const override { return true; }
    bool loadFromStream(IStream&) override { return true; }
};

/** Every test starts and ends without a process-wide registry. */
class PresetSystemTest : public ::testing::Test {
protected:
    void SetUp() override { terminatePresetSystem(); }
    void TearDown() override { terminatePresetSystem(); }
};

TEST_F(PresetSystemTest, OneRegistryPublishedUntilTerminated) {
    PresetFileRegistry& registry = presetFileRegistryInstance();
    EXPECT_EQ(&presetFileRegistryInstance(), &registry);
    ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetFileRegistry::iid);
    ASSERT_TRUE(published);
    EXPECT_EQ(unknown_cast<PresetFileRegistry>(published.get()), &registry);
    EXPECT_EQ(ZorvGetObjectTable().getObjectName(IPresetFileRegistry::iid), "PresetFileRegistry");
    published = nullptr;

    terminatePresetSystem();
    EXPECT_FALSE(ZorvGetObjectTable().getObjectByClass(IPresetFileRegistry::iid));
    terminatePresetSystem(); // nothing left to end

    // The next call makes a new, empty one.
    EXPECT_EQ(presetFileRegistryInstance().countHandlers(), 0);
    EXPECT_TRUE(ZorvGetObjectTable().getObjectByClass(IPresetFileRegistry::iid));
}

TEST_F(PresetSystemTest, PackageHandlerIsTheDefaultOnce) {
    registerPresetPackageHandler();
    registerPresetPackageHandler(); // a second call adds nothing
    PresetFileRegistry& registry = presetFileRegistryInstance();
    ASSERT_EQ(registry.countHandlers(), 1);
    IPresetHandler* shared = static_cast<IPresetHandler*>(&sharedPresetHandler());
    EXPECT_EQ(registry.getDefaultHandler(), shared);
    EXPECT_EQ(registry.getDefaultHandlerField(), shared);
    EXPECT_EQ(registry.getHandlerForFileType(PresetFile::getPresetFileType()), shared);
    EXPECT_EQ(registry.getHandlerForMimeType(PresetFile::kMimeType), shared);

    // A new registry after termination gets it again, and the shared handler outlived the old one.
    terminatePresetSystem();
    registerPresetPackageHandler();
    EXPECT_EQ(presetFileRegistryInstance().getDefaultHandler(), shared);
}

TEST_F(PresetSystemTest, SimpleHandlersAreHeldByTheRegistryAndListedUntilItEnds) {
    int alive = 0;
    {
        auto handler = makeRef<CountedHandler>(alive);
        handler->setSubFolder(String("Color Palettes"));
        registerPresetPackageHandler();
        registerSimplePresetHandler(handler.get());
        registerSimplePresetHandler(nullptr); // nothing
    }
    EXPECT_EQ(alive, 1) << "the registry and the list hold the handler";

    PresetFileRegistry& registry = presetFileRegistryInstance();
    ASSERT_EQ(simplePresetHandlers().size(), 1u);
    IPresetHandler* simple = static_cast<IPresetHandler*>(simplePresetHandlers()[0].get());
    ASSERT_EQ(registry.countHandlers(), 2);
    EXPECT_EQ(registry.getHandler(1), simple);
    EXPECT_NE(registry.getDefaultHandler(), simple) << "not added as the default";
    EXPECT_EQ(registry.getHandlerForFileType(FileType("", "PALETTE", "")), simple);
    auto palette = makeRef<Palette>();
    // Both handle a storable object; the package handler comes first in the list.
    EXPECT_EQ(registry.findHandler(palette->asUnknown()), registry.getDefaultHandler());

    terminatePresetSystem();
    EXPECT_TRUE(simplePresetHandlers().empty());
    EXPECT_EQ(alive, 0);
}

} // namespace
} // namespace tz::presetsystemtest
