// File information: the registry's order of factories and its fallbacks, the standard texts of files and
// folders, the fill level of a volume, a package's meta information and the preset factory.
#include "library/browser/files/info/FileInfo.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParameter.h"
#include "library/browser/files/FileIcons.h"
#include "library/presets/manager/IPresetManager.h"
#include "platform/base/Counted.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/uibase/Image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::TemporaryFolder;

Url posix(const std::string& path, std::int32_t type) {
    Url url;
    url.fromPosixPath(path.c_str(), type);
    return url;
}

// A failed cast yields a marker text, so the comparison in the test fails with a readable message
// instead of dereferencing null.
std::string text(IFileInfoComponent* component, const char* name) {
    auto* info = unknown_cast<FileInfoComponent>(component);
    return info ? info->getText(name).toUTF8() : std::string("<no component>");
}

// Returns -1 for a missing component or parameter. That lies outside the normalized range of 0 to
// 1, so it cannot pass for an expected value.
float normalized(IFileInfoComponent* component, const char* name) {
    auto* info = unknown_cast<FileInfoComponent>(component);
    IParameter* parameter = info ? info->getParams().findParameter(name) : nullptr;
    return parameter ? parameter->getNormalized() : -1.0f;
}

/** A component that names the factory it came from. */
class MarkedInfo : public StandardFileInfo {
public:
    // The mark becomes the component's name, which nameOf reads back to tell which factory
    // answered.
    explicit MarkedInfo(const char* mark) : StandardFileInfo(String(mark), "Marked") {}
};

/** Factories that answer only for their own extension, and count how often they are asked. */
struct Factories {
    // Shared by the factories made here, in the order of the calls. Their lambdas hold a pointer
    // to this object, so it must live as long as a registry may still ask them.
    std::vector<std::string> asked;
    // The lambda keeps the two pointers and not the characters, so name and extension must outlive
    // the factory; the tests pass literals.
    FileInfoFactory* make(const char* name, const char* extension, bool needsTest) {
        return new FileInfoFactory(
            [this, name, extension](const Url& location) -> IFileInfoComponent* {
                // Noted before the extension is looked at, so a factory that declines is recorded
                // as well.
                asked.push_back(name);
                String ext;
                if (!location.getExtension(ext) || ext.toUTF8() != extension) return nullptr;
                return new MarkedInfo(name);
            },
            needsTest);
    }
};

std::string nameOf(IFileInfoComponent* component) {
    auto* info = unknown_cast<Component>(component);
    return info ? info->getName().toUTF8() : std::string("<none>");
}

// Each location is checked for two things: which component comes back, and which factories were
// asked on the way. The second shows that asking stops at the first answer and that the location
// test spares factories registered with needsTest set.
TEST(FileInfoRegistry, AsksFactoriesInOrderThenFallsBackByVolumeKind) {
    TemporaryFolder folder;
    std::ofstream(folder.at("a.one")) << "1";
    std::ofstream(folder.at("b.two")) << "2";
    FileInfoRegistry registry;
    Factories factories;
    registry.registerFactory(factories.make("first", "one", true));
    registry.registerFactory(factories.make("second", "two", true));
    registry.registerFactory(factories.make("untested", "mem", false));
    struct Case {
        const char* what;
        Url location;
        const char* component;
        // The exact sequence expected, or the single entry "*" where the sequence is not compared.
        std::vector<std::string> asked;
    };
    // c.txt is never written, yet "first" and "second" are expected to be asked for it, so the
    // location test must not depend on the file existing. x.one has the extension of "first", but
    // its memory location is expected to fail the test, which leaves "untested" as the one factory
    // asked. The drive root case relies on /proc being a mount point, as it is on Linux.
    const std::vector<Case> cases = {
        {"the first factory that answers", posix(folder.at("a.one"), IUrl::kFile), "first", {"first"}},
        {"a later factory", posix(folder.at("b.two"), IUrl::kFile), "second", {"first", "second"}},
        {"no factory: the standard fallback",
         posix(folder.at("c.txt"), IUrl::kFile),
         "StandardFileInfo",
         {"first", "second", "untested"}},
        {"a location failing the test skips the factories that need it",
         Url(String("memory://host/x.one"), IUrl::kFile),
         "StandardFileInfo",
         {"untested"}},
        {"a factory without the test is asked anyway",
         Url(String("memory://host/x.mem"), IUrl::kFile),
         "untested",
         {"untested"}},
        {"a drive root (a mount point)", posix("/proc", IUrl::kFolder), "VolumeFileInfo", {"*"}},
        {"a mounted package",
         Url(String("package://nothing-mounted/"), IUrl::kFolder),
         "PackageVolumeInfo",
         {"untested"}},
    };
    for (const Case& c : cases) {
        // Without this the calls of earlier cases would still be in the list when it is compared.
        factories.asked.clear();
        // The caller owns the reference createInfo returns; adoptRef takes it over without adding
        // another.
        ObjectRef<IFileInfoComponent> made = adoptRef(registry.createInfo(c.location));
        ASSERT_TRUE(made) << c.what;
        EXPECT_EQ(nameOf(made.get()), c.component) << c.what;
        if (c.asked != std::vector<std::string>{"*"}) {
            EXPECT_EQ(factories.asked, c.asked) << c.what;
        }
    }
    // Only the registry's own fallback is generic.
    ObjectRef<IFileInfoComponent> fallback = adoptRef(registry.createInfo(posix(folder.at("c.txt"), 1)));
    EXPECT_TRUE(fallback->isGeneric());
    // Being generic belongs to the component the registry made as its fallback and does not travel
    // with a clone, so the copy has to answer false.
    ObjectRef<Object> copy = adoptRef(unknown_cast<StandardFileInfo>(fallback.get())->clone());
    auto* clone = unknown_cast<StandardFileInfo>(copy->asUnknown());
    ASSERT_TRUE(clone);
    EXPECT_FALSE(clone->isGeneric());
}

// Runs the same component type on a file and on a folder. The folder leaves size and date empty,
// and its type text is filled in although the first info line stays blank.
TEST(StandardFileInfo, DescribesFilesAndFoldersAndAnswersTheFirstTextLine) {
    TemporaryFolder folder;
    // 2048 bytes are 2 times 1024, which gives the "2.0 KB" expected below.
    std::ofstream(folder.at("notes.txt")) << std::string(2048, 'x');
    folder.makeFolder("Sounds");

    StandardFileInfo file;
    EXPECT_TRUE(file.setFile(posix(folder.at("notes.txt"), IUrl::kFile)));
    // The name drops the extension, while the full path keeps it.
    EXPECT_EQ(text(&file, "fileName"), "notes");
    EXPECT_NE(text(&file, "fullPath").find("notes.txt"), std::string::npos);
    EXPECT_EQ(text(&file, "fileSize"), "2.0 KB");
    // The date depends on when the test runs, so it is only required to be there.
    EXPECT_FALSE(text(&file, "dateModified").empty());
    String line;
    EXPECT_TRUE(file.getInfoText(line, "fileInfo1"));
    EXPECT_EQ(line.toUTF8(), text(&file, "fileType"));
    // There is no second line here, and that is told by the return value, not by an empty text.
    EXPECT_FALSE(file.getInfoText(line, "fileInfo2"));

    StandardFileInfo dir;
    EXPECT_TRUE(dir.setFile(posix(folder.at("Sounds"), IUrl::kFolder)));
    EXPECT_EQ(text(&dir, "fileName"), "Sounds");
    EXPECT_EQ(text(&dir, "fileType"), StandardFileInfo::folderText().toUTF8());
    EXPECT_EQ(text(&dir, "fileSize"), "");
    EXPECT_EQ(text(&dir, "dateModified"), "");
    // Here the call succeeds with an empty text, unlike the refused "fileInfo2" above. The string
    // is the one used for the file, so the check also shows that the call overwrites it.
    EXPECT_TRUE(dir.getInfoText(line, "fileInfo1"));
    EXPECT_EQ(line.toUTF8(), ""); // the standard components leave out the word for folders

    // The caller's title replaces the name; an empty one does not.
    EXPECT_TRUE(dir.setIconAndTitle(nullptr, String("Shown")));
    EXPECT_EQ(text(&dir, "fileName"), "Shown");
    // The call still reports success for an empty title; "Shown" from the call before has to
    // remain.
    EXPECT_TRUE(dir.setIconAndTitle(nullptr, String()));
    EXPECT_EQ(text(&dir, "fileName"), "Shown");
}

/** An image that only has a size. */
class PlainImage final : public Counted<IImage> {
public:
    std::int32_t getWidth() const override { return 16; }
    std::int32_t getHeight() const override { return 16; }
    float getScale() const override { return 1; }
    std::int32_t getFormat() const override { return 0; }
    std::int32_t getFrameCount() const override { return 1; }
    std::int32_t getFrameIndex(const char*) const override { return -1; }
    const char* getFrameName(std::int32_t) const override { return ""; }
};

// Reads the count without changing it: with 2 references held, retain makes 3 and release returns
// the 2 that remain. This relies on release returning the new count.
std::int32_t references(IImage& image) {
    image.retain();
    return image.release();
}

// Counts references around the life of a component, so both a leaked icon reference and one
// released too often would show as a wrong number.
TEST(StandardFileInfo, HoldsOneReferenceToTheIconItShows) {
    TemporaryFolder folder;
    folder.makeFolder("Own");
    const Url location = posix(folder.at("Own"), IUrl::kFolder);
    auto image = makeRef<PlainImage>();
    // Ties the image to the folder's location, so that setFile below finds this image and not a
    // stock icon whose count the test could not follow.
    FileIcons::instance().setIconForUrl(location, image.get());
    // Taken after the icon provider has the image, so that later differences come from the
    // component alone.
    const std::int32_t held = references(*image); // the test's and the icon provider's
    {
        // The inner block ends the component's life before the last count, which must be back at
        // the starting value.
        StandardFileInfo info;
        EXPECT_TRUE(info.setFile(location));
        EXPECT_EQ(references(*image), held + 1);
        EXPECT_TRUE(info.setFile(location));
        EXPECT_EQ(references(*image), held + 1) << "showing it again takes no second reference";
    }
    EXPECT_EQ(references(*image), held);
    // The icon provider is shared by the whole process, so the entry set above is overwritten
    // before the image and the folder go.
    FileIcons::instance().setIconForUrl(location, nullptr);
}

/** A volume whose sizes the test chooses. */
class FakeVolume : public VolumeInfoComponent {
public:
    // Decides whether readVolumeInfo succeeds; clearing it plays a volume that can no longer be
    // read.
    bool described = true;
    VolumeInfo reported;

protected:
    // Replaces the query of the real volume. On failure info is left untouched, so the caller gets
    // nothing but the false.
    bool readVolumeInfo(const Url&, VolumeInfo& info) override {
        if (described) info = reported;
        return described;
    }
};

// Feeds chosen sizes through setFile and checks the two level parameters and the texts, then lets
// a reading fail to see what stays.
TEST(VolumeInfoComponent, FillLevelIsNormalizedAndClampedWhenFreeExceedsTotal) {
    struct Case {
        const char* what;
        std::uint64_t total;
        std::uint64_t free;
        float used;
        // Zero bytes are expected as an empty text and not as "0 KB", for the free space and the
        // total alike.
        const char* spaceFree;
        const char* totalSize;
    };
    // The used share is (total - free) / total: for the first case (4096 - 1024) / 4096 = 0.75.
    // With a total of 0 there is nothing to divide by, and 0 is expected. With 4096 free of 1024
    // the unsigned difference would wrap around, so the level must be held at 0 while the texts
    // still show both sizes as reported.
    const Case cases[] = {
        {"a quarter free", 4096, 1024, 0.75f, "1.0 KB", "4.0 KB"},
        {"no size", 0, 0, 0.0f, "", ""},
        {"free above total", 1024, 4096, 0.0f, "4.0 KB", "1.0 KB"},
        {"full", 1024, 0, 1.0f, "", "1.0 KB"},
    };
    for (const Case& c : cases) {
        // A new volume for each case, so no value of the previous one can satisfy a check.
        auto volume = makeRef<FakeVolume>();
        volume->reported.kind = VolumeInfo::kLocal;
        volume->reported.label = String("Disk");
        volume->reported.totalBytes = c.total;
        volume->reported.freeBytes = c.free;
        // The path only has to be accepted as a volume; the sizes come from the values reported
        // above.
        ASSERT_TRUE(volume->setFile(posix("/proc", IUrl::kFolder))) << c.what;
        EXPECT_FLOAT_EQ(normalized(volume.get(), "spaceUsed"), c.used) << c.what;
        // The two levels add up to 1, also for the volume without a size, where 0 used means 1 not
        // used.
        EXPECT_FLOAT_EQ(normalized(volume.get(), "spaceNotUsed"), 1.0f - c.used) << c.what;
        EXPECT_EQ(text(volume.get(), "spaceFree"), c.spaceFree) << c.what;
        EXPECT_EQ(text(volume.get(), "totalSize"), c.totalSize) << c.what;
        EXPECT_EQ(text(volume.get(), "volumeLabel"), "Disk") << c.what;
        EXPECT_EQ(text(volume.get(), "timeFree"), "") << c.what;
    }
    // A volume the file system stops describing keeps what it showed; files are not volumes.
    auto volume = makeRef<FakeVolume>();
    volume->reported.totalBytes = 4096;
    volume->reported.freeBytes = 1024;
    ASSERT_TRUE(volume->setFile(posix("/proc", IUrl::kFolder)));
    // From here the reading fails: the information becomes invalid, but the level stays at (4096 -
    // 1024) / 4096 = 0.75 instead of dropping to 0.
    volume->described = false;
    volume->updateVolumeInfo();
    EXPECT_FALSE(volume->isVolumeInfoValid());
    EXPECT_FLOAT_EQ(normalized(volume.get(), "spaceUsed"), 0.75f);
    EXPECT_FALSE(volume->setFile(posix("/etc/hostname", IUrl::kFile)));
    Variant isLocal;
    // Only checks that the property is answered; its value is not compared, and no kind was set
    // for this volume.
    EXPECT_TRUE(volume->getProperty(isLocal, "isLocal"));
}

// Writes a package with meta information to disk, opens and mounts it again, and reads the texts
// through the registry. The same location is used once more after unmounting.
TEST(PackageVolumeInfo, ReadsTheMetaInformationOfAMountedPackage) {
    TemporaryFolder folder;
    const std::string path = folder.at("kit.zip");
    {
        // The block lets go of the package being written before the same path is opened for
        // reading below.
        ObjectRef<IPackage> package = adoptRef(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
        ASSERT_TRUE(package);
        auto info = makeRef<PackageInfo>();
        Attributes::setString(*info, "Package:Vendor", String("Maker"));
        Attributes::setString(*info, "Package:Description", String("Drum kits"));
        Attributes::setString(*info, "Package:Website", String("https://example.org"));
        // No expectation below looks for this key; it travels along to show that an additional
        // attribute does not disturb the others.
        Attributes::setString(*info, "Package:Unknown", String("ignored"));
        {
            // The meta information goes into the package through the handler first, and
            // writePackage follows once the handler is gone. In the other order the package would
            // be written without it.
            auto handler = makeRef<ArchiveHandler>(package.get());
            ASSERT_TRUE(info->save(*handler));
        }
        ASSERT_TRUE(package->writePackage());
    }
    ObjectRef<IPackage> package = ZorvGetPackageHandler().openPackage(path.c_str(), 0);
    ASSERT_TRUE(package);
    // The mount name is what the location below uses as its host, so the two must match.
    ASSERT_EQ(ZorvGetPackageHandler().mountPackage(package.get(), "infokit", 1), kResultOk);
    const Url location(String("package://infokit/"), IUrl::kFolder);

    // No factory is registered, so the component can only be the registry's own choice for a
    // package location.
    FileInfoRegistry registry;
    ObjectRef<IFileInfoComponent> made = adoptRef(registry.createInfo(location));
    EXPECT_EQ(nameOf(made.get()), "PackageVolumeInfo");
    EXPECT_EQ(text(made.get(), "vendor"), "Maker");
    EXPECT_EQ(text(made.get(), "description"), "Drum kits");
    EXPECT_EQ(text(made.get(), "copyright"), "");
    EXPECT_EQ(text(made.get(), "website"), "https://example.org");

    // A filter takes only the package volumes of its name.
    auto filtered = makeRef<PackageVolumeInfo>();
    // The filter is compared when setFile runs, so it is set before each call: "other" refuses the
    // location of "infokit", and "infokit" takes it.
    filtered->volumeFilter = String("other");
    EXPECT_FALSE(filtered->setFile(location));
    filtered->volumeFilter = String("infokit");
    EXPECT_TRUE(filtered->setFile(location));
    // Must come before the last part, which needs the same location to lead to no mounted package.
    EXPECT_TRUE(ZorvGetPackageHandler().unmountPackage(package.get()));

    // Not mounted: the volume values with empty package texts.
    auto gone = makeRef<PackageVolumeInfo>();
    // Success does not prove that a package is mounted; the empty vendor tells the difference.
    EXPECT_TRUE(gone->setFile(location));
    EXPECT_EQ(text(gone.get(), "vendor"), "");
}

/** A preset that is only a name and meta information. */
class NamedPreset : public Counted<IPreset> {
public:
    bool isReadOnly() override { return true; }
    bool isFlag1Set() const override { return false; }
    const String& getPresetName() const override { return name; }
    // Hands out the address of a member, which is valid only as long as the preset lives.
    IAttributes* getMetaInfo() override { return &metaInfo; }
    bool getUrl(Url&) const override { return false; }
    IUnknown* getAttachment() const override { return nullptr; }
    bool store(IUnknown*) override { return false; }
    bool restore(IUnknown*) override { return false; }
    bool saveDescription(IPresetDescriptorData&) override { return false; }
    bool loadDescription(IPresetDescriptorData&) override { return false; }
    bool setAttachment(IUnknown*) override { return true; }

    String name{"Warm Pad"};
    Attributes metaInfo;
};

/** Handles ".preset" files; opens the one location it knows. */
class FakePresetManager : public Counted<IPresetManager> {
public:
    ObjectRef<IPreset> toPreset(IUnknown*) override { return {}; }
    // An empty reference for any location but the known one is how a file of the right type that
    // holds no preset is played.
    ObjectRef<IPreset> openPreset(const Url& url) override {
        opened++;
        return url.isEqual(known) ? ObjectRef<IPreset>(preset.get()) : ObjectRef<IPreset>();
    }
    ObjectRef<IPreset> getDefaultPreset(IPresetHandler&, IAttributes&) override { return {}; }
    // Goes by the extension alone, so files that cannot be opened pass here and are turned down
    // later by openPreset.
    bool isPresetFileType(const FileType& type) override { return type.getExtension().toUTF8() == "preset"; }
    ObjectRef<ObjectArray> getPresets(IAttributes*) override { return {}; }
    bool getPresetsAsync(IObserver*, IAttributes*) override { return false; }
    void cancelGetPresets(IObserver*) override {}
    void updatePresets(bool) override {}
    bool presetExists(IAttributes*, const String&, const FileType*) override { return false; }
    bool hasPresets(IAttributes&) override { return false; }
    bool removePreset(IPreset&) override { return false; }
    bool renamePreset(IPreset&, const String&, Url*) override { return false; }
    bool movePresetToSubFolder(IPreset&, const String&) override { return false; }
    void addSubFolder(IAttributes&, const String&) override {}
    bool removeSubFolder(IAttributes&, const String&) override { return false; }
    bool moveSubFolder(IAttributes&, const String&, const String&) override { return false; }
    bool renameSubFolder(IAttributes&, const String&, const String&) override { return false; }
    bool hasSubFolder(IAttributes&, const String&) override { return false; }
    ObjectRef<Iterator> getSubFolders(IAttributes&) override { return {}; }
    bool isFavorite(IPreset&) override { return false; }
    String getFavoriteSortPath(IPreset&) override { return String(); }
    void setFavorite(IPreset&, bool, const String&) override {}
    ObjectRef<ObjectArray> getFavorites(IAttributes&) override { return {}; }
    void addFavoriteFolder(IAttributes&, const String&) override {}
    void removeFavoriteFolder(IAttributes&, const String&) override {}
    void moveFavoriteFolder(IAttributes&, const String&, const String&) override {}
    void renameFavoriteFolder(IAttributes&, const String&, const String&) override {}
    ObjectRef<Iterator> getFavoriteFolders(IAttributes&) override { return {}; }
    bool hasFavorites(IAttributes&, const String&) override { return false; }
    ObjectRef<IUnknown> createSearcher(IUnknown*) override { return {}; }
    void presetCreated(const Url&, IPreset&) override {}
    void presetRemoved(const Url&, IPreset&) override {}
    void collectSubFolders(std::vector<String>&, IAttributes&) override {}

    // Has to be set by the test before the first request, since openPreset compares with it.
    Url known;
    ObjectRef<NamedPreset> preset = makeRef<NamedPreset>();
    int opened = 0;
};

// The preset factory must answer for a file that has the right type and also opens. Whenever it
// declines, the registry has to go on to its standard component.
TEST(PresetFileInfo, AnswersThroughThePresetManagerElseTheRegistryGoesOn) {
    TemporaryFolder folder;
    std::ofstream(folder.at("pad.preset")) << "p";
    std::ofstream(folder.at("broken.preset")) << "?";
    // A folder whose name ends like a preset file, to show that the name alone is not enough.
    folder.makeFolder("Pads.preset");
    FakePresetManager manager;
    manager.known = posix(folder.at("pad.preset"), IUrl::kFile);
    Attributes::setString(manager.preset->metaInfo, "Document:Description", String("Soft"));
    // A number on purpose: the component must turn it into the text "7", checked below.
    manager.preset->metaInfo.setAttribute("Preset:TypeDescription", Variant(7));
    Attributes::setString(manager.preset->metaInfo, "Class:Name", String("Synth"));

    // Declared after the manager, so it is destroyed first; the factory's lambda refers to the
    // manager on the stack.
    FileInfoRegistry registry;
    registry.registerFactory(
        makePresetFileInfoFactory([&] { return static_cast<IPresetManager*>(&manager); }));
    struct Case {
        const char* what;
        Url location;
        const char* component;
    };
    // broken.preset passes the type check but openPreset returns nothing for it. notes.txt is
    // never written, as its extension alone rules it out.
    const std::vector<Case> cases = {
        {"a preset", manager.known, "PresetFileInfo"},
        {"a preset file that opens as no preset", posix(folder.at("broken.preset"), IUrl::kFile),
         "StandardFileInfo"},
        {"a folder", posix(folder.at("Pads.preset"), IUrl::kFolder), "StandardFileInfo"},
        {"another file type", posix(folder.at("notes.txt"), IUrl::kFile), "StandardFileInfo"},
    };
    for (const Case& c : cases) {
        ObjectRef<IFileInfoComponent> made = adoptRef(registry.createInfo(c.location));
        EXPECT_EQ(nameOf(made.get()), c.component) << c.what;
    }
    ObjectRef<IFileInfoComponent> made = adoptRef(registry.createInfo(manager.known));
    // A component from a factory is not generic, in contrast to the registry's fallback.
    EXPECT_FALSE(made->isGeneric());
    EXPECT_EQ(text(made.get(), "fileName"), "pad"); // the standard texts stay
    EXPECT_EQ(text(made.get(), "presetName"), "Warm Pad");
    EXPECT_EQ(text(made.get(), "description"), "Soft");
    EXPECT_EQ(text(made.get(), "typeDescription"), "7");
    EXPECT_EQ(text(made.get(), "className"), "Synth");
    // The preset has no creator attribute, so the text is empty and hasCreator below is 0.
    EXPECT_EQ(text(made.get(), "creator"), "");
    auto* info = unknown_cast<FileInfoComponent>(made.get());
    // The flags follow the texts: "Soft" makes hasDescription 1.
    EXPECT_EQ(info->getParams().findParameter("hasDescription")->getValue().asInt(), 1);
    EXPECT_EQ(info->getParams().findParameter("hasCreator")->getValue().asInt(), 0);

    // Without a published preset manager the factory answers nothing and the fallback describes the file.
    FileInfoRegistry alone;
    // Uses a second registry, because the first still has the factory that was given the manager.
    // The location is the one that opened as a preset before, so the missing manager is the only
    // difference.
    alone.registerFactory(makePresetFileInfoFactory());
    ObjectRef<IFileInfoComponent> plain = adoptRef(alone.createInfo(manager.known));
    EXPECT_EQ(nameOf(plain.get()), "StandardFileInfo");
}

} // namespace
} // namespace tz
