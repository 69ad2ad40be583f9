#include "library/presets/model/MemoryPreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/PresetCategory.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Also the name of the folder below the test's home in which settingsFile() looks for the presets.
constexpr const char* kMemoryApplication = "MemoryPresetTestApp";

/** A framework object with one value, saved and loaded as "value". */
class Patch : public Object {
public:
    explicit Patch(std::int64_t value = 0) : value(value) {}
    bool save(const Storage& storage) const override {
        return storage.getAttributes().setAttribute("value", Variant(value));
    }
    bool load(const Storage& storage) override {
        // A list without "value" reads as 0 and the load still succeeds, so restoring from an
        // empty list gives 0, not the -1 of a failed restore.
        value = Attributes::getNumberAsInt64(storage.getAttributes(), "value");
        return true;
    }
    std::int64_t value;
};

ObjectRef<Attributes> metaInfo(const char* title, const char* category = nullptr) {
    auto list = makeRef<Attributes>();
    MetaInfo::setTitle(*list, String::fromUTF8(title));
    // With a null category the entry is left out altogether, which is how the tests reach the
    // "(Unknown Category)" group.
    if (category) Attributes::setString(*list, MetaInfo::kClassCategory, String::fromUTF8(category));
    return list;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails instead of throwing. Binary mode keeps the bytes as they are on disk.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** Creates a preset of title in category through handler and stores a patch of value in it. */
ObjectRef<IPreset> createStored(MemoryPresetHandler& handler, const char* category, const char* title,
                                std::int64_t value) {
    ObjectRef<Attributes> info = metaInfo(title, category);
    Url folder;
    EXPECT_TRUE(handler.getWriteLocation(folder, info.get()));
    ObjectRef<IPreset> preset = handler.createPreset(folder, info.get());
    EXPECT_TRUE(preset);
    auto patch = makeRef<Patch>(value);
    // EXPECT_TRUE records a failure but goes on, so a null preset has to be kept away from
    // store(). The ASSERT forms are no choice here, as they need a function that returns void.
    if (preset) {
        EXPECT_TRUE(preset->store(patch->asUnknown()));
    }
    return preset;
}
std::int64_t restored(IPreset* preset) {
    // Starts at -1, the same number that reports failure. The tests store only values of 0 or
    // more, so -1 cannot be mistaken for a stored value.
    auto patch = makeRef<Patch>(-1);
    if (!preset || !preset->restore(patch->asUnknown())) return -1;
    return patch->value;
}
ObjectRef<IPreset> open(MemoryPresetHandler& handler, const char* location) {
    return handler.openPreset(Url(String::fromUTF8(location)), nullptr);
}
/** The names a listing of location gives through the file system; "(none)" when it gives no listing. */
std::vector<std::string> listing(const char* location) {
    ObjectRef<IFolderIterator> iterator =
        adoptRef(ZorvGetFileSystem().newIterator(location, IFileSystem::kIterateAll));
    if (!iterator) return {"(none)"};
    std::vector<std::string> names;
    FileInfo entry;
    while (iterator->next(entry))
        names.push_back(entry.path);
    return names;
}

class MemoryPresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.home.isValid());
        // The classes have to be registered before a handler loads archived presets, because
        // loading creates the objects by their class.
        registerPresetClasses();
        // The callback holds this fixture by pointer, so TearDown() has to remove it before the
        // fixture is destroyed. The collected text is printed by some assertions to explain a
        // failed load.
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
    }
    void TearDown() override {
        // Written while the temporary settings folder is still there.
        terminateMemoryPresets();
        // Removed after the handler has ended, so messages from writing the settings are still
        // collected.
        ZorvSetDebugOutput(nullptr);
    }

    std::string settingsFile() const {
        return config.home.at(std::string(kMemoryApplication) + "/Presets.settings");
    }

    // A member, so it exists before SetUp() and outlasts TearDown(). The handler can therefore
    // still write into the folder while it is being ended.
    test::ConfigurationHome config{kMemoryApplication};
    std::string output;
};

// One edge case: a label and a check that gets a new handler. A failed ASSERT inside the check
// leaves that function alone, and since nothing follows the call in the test body, that ends the
// test as well.
struct EdgeCase {
    const char* what;
    std::function<void(MemoryPresetHandler&)> check;
};

class MemoryPresetEdgeTest : public MemoryPresetTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(MemoryPresetEdgeTest, Behaves) {
    // Made for each case, so presets stored by one case cannot be found by another through the
    // handler.
    auto handler = makeRef<MemoryPresetHandler>();
    GetParam().check(*handler);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, MemoryPresetEdgeTest,
    ::testing::Values(
        EdgeCase{"unknown category",
                 [](MemoryPresetHandler& handler) {
                     // The missing category becomes the host part of the address and the title
                     // becomes the path, without a slash in front. The same text must then lead
                     // back to the preset.
                     ObjectRef<IPreset> preset = createStored(handler, nullptr, "Loose", 1);
                     Url location;
                     ASSERT_TRUE(preset->getUrl(location));
                     EXPECT_EQ(location.getProtocol(), String("preset"));
                     EXPECT_EQ(location.getHostName(), String("(Unknown Category)"));
                     EXPECT_EQ(location.getPath(), String("Loose"));
                     String text;
                     location.getUrl(text);
                     EXPECT_EQ(text, String("preset://(Unknown Category)/Loose"));
                     EXPECT_EQ(restored(open(handler, "preset://(Unknown Category)/Loose").get()), 1);
                 }},
        EdgeCase{"duplicates open the first",
                 [](MemoryPresetHandler& handler) {
                     // Adding a second preset of the same name neither replaces nor changes the
                     // first. Both stay in the category, and the address finds the one added
                     // earlier, hence the value 1 and not 2.
                     ObjectRef<IPreset> first = createStored(handler, "Keys", "Same", 1);
                     ObjectRef<IPreset> second = createStored(handler, "Keys", "Same", 2);
                     EXPECT_FALSE(isSameObject(first.get(), second.get()));
                     EXPECT_EQ(handler.findPresetCategory(String("Keys"), false)->getPresets().count(), 2);
                     ObjectRef<IPreset> opened = open(handler, "preset://Keys/Same");
                     EXPECT_TRUE(isSameObject(opened.get(), first.get()));
                     EXPECT_EQ(restored(opened.get()), 1);
                 }},
        EdgeCase{"copies share data until one stores",
                 [](MemoryPresetHandler& handler) {
                     ObjectRef<IPreset> original = createStored(handler, "Pads", "Shared", 1);
                     // The clone is reached through Object, since IPreset is only one interface of
                     // the preset. clone() returns a reference that the caller owns, so it is
                     // adopted and not retained again.
                     ObjectRef<Object> copy = adoptRef(Object::castFrom(original.get())->clone());
                     auto* copied = static_cast<MemoryPreset*>(copy.get());
                     EXPECT_EQ(copied->getData(),
                               static_cast<MemoryPreset*>(Object::castFrom(original.get()))->getData());
                     EXPECT_EQ(copied->getMetaInfo(), original->getMetaInfo());
                     auto patch = makeRef<Patch>(2);
                     // Storing has to give the original new data instead of writing into the
                     // shared list. Otherwise the copy would read 2 as well.
                     ASSERT_TRUE(original->store(patch->asUnknown()));
                     EXPECT_EQ(restored(original.get()), 2);
                     EXPECT_EQ(restored(copied), 1) << "the copy keeps the earlier state";
                 }},
        EdgeCase{"archive without data",
                 [](MemoryPresetHandler&) {
                     auto list = makeRef<Attributes>();
                     auto info = makeRef<PackageInfo>();
                     MetaInfo::setTitle(*info, String("Archived"));
                     // The archive gets meta information but no data entry. Loading still succeeds
                     // and the title comes back, yet there is nothing to restore from, so
                     // restored() gives -1.
                     list->saveObject("metaInfo", *info);
                     auto preset = makeRef<MemoryPreset>();
                     EXPECT_TRUE(preset->load(Storage(*list)));
                     EXPECT_EQ(preset->getPresetName(), String("Archived"));
                     EXPECT_EQ(preset->getData(), nullptr);
                     EXPECT_EQ(restored(preset.get()), -1);
                 }},
        EdgeCase{"missing category is not created",
                 [](MemoryPresetHandler& handler) {
                     // Opening must not leave a trace of the category, neither among the loaded
                     // ones nor as a section of the store behind them. The false passed below asks
                     // for a lookup without creation.
                     EXPECT_FALSE(open(handler, "preset://Nowhere/Thing"));
                     EXPECT_EQ(handler.findPresetCategory(String("Nowhere"), false), nullptr);
                     EXPECT_EQ(handler.getCategoryStore().findSection(String("Nowhere")), nullptr);
                 }},
        EdgeCase{"other protocol opens nothing",
                 [](MemoryPresetHandler& handler) {
                     // A preset is stored first so that each refusal comes from the one part that
                     // differs: the protocol, then the case of the category, then the case of the
                     // name.
                     createStored(handler, "Keys", "Thing", 1);
                     EXPECT_FALSE(open(handler, "file:///Keys/Thing"));
                     EXPECT_FALSE(open(handler, "preset://keys/Thing")) << "names compare with letter case";
                     EXPECT_FALSE(open(handler, "preset://Keys/thing"));
                 }},
        EdgeCase{"object that is no framework object",
                 [](MemoryPresetHandler& handler) {
                     // A memory stream is a valid interface pointer but no Object, so canHandle,
                     // restore and store all refuse it. The refused restore leaves the preset
                     // alone, while the refused store has already dropped the earlier value 1, and
                     // the final restore reads 0 from the empty list.
                     ObjectRef<IPreset> preset = createStored(handler, "Keys", "Foreign", 1);
                     auto stream = makeRef<MemoryStream>();
                     EXPECT_FALSE(handler.canHandle(static_cast<IStream*>(stream.get())));
                     EXPECT_FALSE(preset->restore(static_cast<IStream*>(stream.get())));
                     EXPECT_FALSE(preset->store(static_cast<IStream*>(stream.get())));
                     EXPECT_EQ(restored(preset.get()), 0) << "a failed store leaves an empty list";
                 }},
        EdgeCase{"handler answers",
                 [](MemoryPresetHandler& handler) {
                     EXPECT_EQ(handler.getFlags(), 0u);
                     auto patch = makeRef<Patch>();
                     EXPECT_TRUE(handler.canHandle(patch->asUnknown()));
                     ObjectRef<Attributes> info = metaInfo("T", "Cat");
                     Url location;
                     // The folder of a category is its address with an empty path: host "Cat" and
                     // type folder. It is the answer for index 0, and index 1 already fails, so a
                     // caller that counts up stops there.
                     EXPECT_TRUE(handler.getLocation(location, info.get(), 0));
                     EXPECT_EQ(location.getProtocol(), String("preset"));
                     EXPECT_EQ(location.getHostName(), String("Cat"));
                     EXPECT_TRUE(location.getPath().isEmpty());
                     EXPECT_EQ(location.getType(), IUrl::kFolder);
                     EXPECT_FALSE(handler.getLocation(location, info.get(), 1));
                     String folder;
                     EXPECT_FALSE(handler.getSubFolder(folder, info.get()));
                     const FileType type = handler.getFileType();
                     EXPECT_EQ(type.getDescription(), String("Memory Preset"));
                     EXPECT_EQ(type.getExtension(), String("mempreset"));
                     EXPECT_EQ(type.getMimeType(), String("application/x.zorv-memorypreset"));
                     EXPECT_TRUE(handler.getFileTypeAt(1).isEmpty());
                 }}),
    test::CaseName());

TEST_F(MemoryPresetTest, MetaSourcePackageInfoIsSharedOtherListsCopied) {
    // A PackageInfo is taken over as it is, so the preset answers the very same pointer.
    auto shared = makeRef<PackageInfo>();
    MetaInfo::setTitle(*shared, String("Shared"));
    auto fromShared = makeRef<MemoryPreset>(shared->asUnknown());
    EXPECT_EQ(fromShared->getPackageInfo(), shared.get());
    EXPECT_EQ(fromShared->getPresetName(), String("Shared"));

    // A list of another class is copied into a package info of the preset's own. The title changed
    // afterwards in the source must therefore not show in the preset, which still answers
    // "Copied".
    ObjectRef<Attributes> plain = metaInfo("Copied");
    auto fromPlain = makeRef<MemoryPreset>(plain->asUnknown());
    EXPECT_NE(static_cast<IAttributes*>(fromPlain->getPackageInfo()), static_cast<IAttributes*>(plain.get()));
    EXPECT_EQ(fromPlain->getPresetName(), String("Copied"));
    MetaInfo::setTitle(*plain, String("Changed"));
    EXPECT_EQ(MetaInfo::getTitle(*fromPlain->getMetaInfo()), String("Copied"));

    // Even without a source there is a list, so callers may use getMetaInfo() on a new preset
    // without a null check; it simply holds no title.
    auto fromNothing = makeRef<MemoryPreset>();
    ASSERT_NE(fromNothing->getMetaInfo(), nullptr);
    EXPECT_TRUE(fromNothing->getPresetName().isEmpty());
}

TEST_F(MemoryPresetTest, CategoryArchiveSkipsOtherClassesAndCopiesHaveTheirOwnView) {
    auto category = makeRef<PresetCategory>(String("Strings"));
    auto preset = makeRef<MemoryPreset>(metaInfo("Violin")->asUnknown());
    // The category takes over one reference with addPreset(). Without this retain() the local
    // reference and the category would both release the same one.
    preset->retain();
    category->addPreset(preset.get());

    auto list = makeRef<Attributes>();
    ASSERT_TRUE(category->save(Storage(*list)));
    String name;
    EXPECT_EQ(Attributes::readString(*list, name, "name"), String("Strings"));
    // A stranger in the queue: an attribute list between the presets.
    auto stranger = makeRef<ObjectArray>();
    // detach() gives up the reference without releasing it, and the array, which owns its items,
    // releases it in the end.
    stranger->add(makeRef<Attributes>().detach());
    stranger->setOwnsItems(true);
    Attributes::queueObjects(*list, "presets", *stranger, IAttributes::kShare);

    auto loaded = makeRef<PresetCategory>();
    // The queue now holds the preset and the attribute list. Loading skips the one that is no
    // memory preset and still succeeds, which leaves a count of 1.
    ASSERT_TRUE(loaded->load(Storage(*list)));
    EXPECT_EQ(loaded->getName(), String("Strings"));
    ASSERT_EQ(loaded->getPresets().count(), 1);
    EXPECT_NE(loaded->findMemoryPreset(String("Violin")), nullptr);

    ObjectRef<Object> copy = adoptRef(category->clone());
    auto* copied = static_cast<PresetCategory*>(copy.get());
    // The clone must answer a file system bound to its own presets. The next check shows that
    // repeated calls on one category give the same object, so the difference here does not come
    // from making a new one per call.
    EXPECT_NE(&copied->getFileSystem(), &category->getFileSystem());
    EXPECT_EQ(&category->getFileSystem(), &category->getFileSystem());
}

TEST_F(MemoryPresetTest, ListingThroughTheFileSystem) {
    // The shared instance is needed here, because listing() goes through the system's file system,
    // where the "preset" protocol is served only while that instance exists.
    MemoryPresetHandler& handler = memoryPresetHandlerInstance();
    createStored(handler, "Listing", "First", 1);
    createStored(handler, "Listing", "Second.v2", 2);
    createStored(handler, "Listing", "Third", 3);

    // The extension replaces whatever follows the dot in a name: "Second.v2" is listed as
    // "Second.mempreset", while "First" has no dot and just gains the extension.
    EXPECT_EQ(listing("preset://Listing"), (std::vector<std::string>{"preset://Listing/First.mempreset",
                                                                     "preset://Listing/Second.mempreset",
                                                                     "preset://Listing/Third.mempreset"}))
        << "in the order added, the part after a dot replaced";
    EXPECT_EQ(listing("preset://Listing/First"), std::vector<std::string>{"(none)"})
        << "a path below a category";
    EXPECT_EQ(listing("preset://Unknown"), std::vector<std::string>{"(none)"});
    EXPECT_EQ(handler.findPresetCategory(String("Unknown"), false), nullptr) << "listing creates no category";

    // The same through the category's own file system, as framework iterators.
    IPresetFileSystem* files = handler.findPresetCategory(String("Listing"), false)
                                   ? &handler.findPresetCategory(String("Listing"), false)->getFileSystem()
                                   : nullptr;
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isCaseSensitive());
    ObjectRef<IFileIterator> iterator = adoptRef(files->newIterator(Url(String("preset://Listing")), 0));
    ASSERT_TRUE(iterator);
    // The iterator keeps ownership of the Url it answers, which is why this pointer is not adopted
    // as the iterator itself is.
    IUrl* first = iterator->nextUrl();
    ASSERT_NE(first, nullptr);
    String name;
    first->getName(name, true);
    EXPECT_EQ(name, String("First.mempreset"));
    // This view lists presets but does not act as a store of files: reading, the test for
    // existence and making folders are refused even for an address it has just listed.
    EXPECT_FALSE(files->openStream(Url(String("preset://Listing/First.mempreset")), IFileSystem::kModeRead));
    EXPECT_FALSE(files->fileExists(Url(String("preset://Listing/First.mempreset"))));
    EXPECT_FALSE(files->createFolder(Url(String("preset://Listing/Sub/"))));
}

TEST_F(MemoryPresetTest, ListedLocationsOpenAndRemove) {
    MemoryPresetHandler& handler = memoryPresetHandlerInstance();
    createStored(handler, "Removal", "Lead", 1);
    createStored(handler, "Removal", "Bass.old", 2);
    const std::vector<std::string> listed = listing("preset://Removal");
    ASSERT_EQ(listed.size(), 2u);

    EXPECT_EQ(restored(open(handler, listed[0].c_str()).get()), 1);
    EXPECT_EQ(restored(open(handler, listed[1].c_str()).get()), 2);
    EXPECT_EQ(restored(open(handler, "preset://Removal/Bass.old").get()), 2) << "the exact name still opens";

    IPresetFileSystem& files = handler.findPresetCategory(String("Removal"), false)->getFileSystem();
    EXPECT_FALSE(files.removeFile(Url(String("preset://Removal/Nothing.mempreset"))));
    EXPECT_EQ(listing("preset://Removal").size(), 2u) << "an unmatched removal changes nothing";
    // Removal accepts the listed form of the name too. Afterwards the address opens nothing and
    // the other preset is still listed.
    EXPECT_TRUE(files.removeFile(Url(String::fromUTF8(listed[0]))));
    EXPECT_EQ(listing("preset://Removal"), std::vector<std::string>{"preset://Removal/Bass.mempreset"});
    EXPECT_FALSE(open(handler, listed[0].c_str()));
}

TEST_F(MemoryPresetTest, PresetsSurviveTwoHandlerLifetimes) {
    {
        MemoryPresetHandler& handler = memoryPresetHandlerInstance();
        createStored(handler, "Synth", "Warm", 42);
        createStored(handler, "Synth", "Cold", 7);
        createStored(handler, "Drums", "Kit", 9);
        // The folder is written out by hand here because createStored() would also store a value,
        // and this preset has to reach the file without any data.
        Url folder(String("preset://Drums"), IUrl::kFolder);
        ObjectRef<Attributes> empty = metaInfo("Empty", "Drums");
        EXPECT_TRUE(handler.createPreset(folder, empty.get())) << "a preset that never stored";
    }
    EXPECT_FALSE(std::filesystem::exists(settingsFile())) << "written only when the handler goes";
    // Ending the shared handler writes the file and withdraws the protocol. The next call of
    // memoryPresetHandlerInstance() makes a new handler, which reads the file again.
    terminateMemoryPresets();
    ASSERT_TRUE(std::filesystem::exists(settingsFile())) << output;
    EXPECT_EQ(listing("preset://Synth"), std::vector<std::string>{"(none)"}) << "the protocol went with it";

    MemoryPresetHandler& again = memoryPresetHandlerInstance();
    ObjectRef<IPreset> warm = open(again, "preset://Synth/Warm");
    ASSERT_TRUE(warm) << output;
    EXPECT_EQ(restored(warm.get()), 42);
    EXPECT_EQ(MetaInfo::getCategory(*warm->getMetaInfo()), String("Synth"));
    EXPECT_EQ(restored(open(again, "preset://Synth/Cold").get()), 7);
    EXPECT_EQ(restored(open(again, "preset://Drums/Kit").get()), 9);
    ObjectRef<IPreset> empty = open(again, "preset://Drums/Empty");
    ASSERT_TRUE(empty) << readWhole(settingsFile());
    EXPECT_EQ(restored(empty.get()), -1) << "no data comes back as no data";
    // The order of adding survives the file as well: "Warm" was created before "Cold" and is still
    // listed first.
    EXPECT_EQ(listing("preset://Synth"),
              (std::vector<std::string>{"preset://Synth/Warm.mempreset", "preset://Synth/Cold.mempreset"}));
}

TEST_F(MemoryPresetTest, DamagedPresetsFileIsSetAside) {
    // No handler has written yet, so the folder for the settings file has to be made by hand.
    std::filesystem::create_directories(config.home.at(kMemoryApplication));
    {
        std::ofstream out(settingsFile(), std::ios::binary);
        out << "<Settings><Section path=\"Synth\"><broken";
    }
    // The unreadable file must not stop the handler: it starts without categories and accepts new
    // presets.
    MemoryPresetHandler& handler = memoryPresetHandlerInstance();
    EXPECT_EQ(handler.findPresetCategory(String("Synth"), false), nullptr);
    createStored(handler, "Synth", "New", 1);
    terminateMemoryPresets();
    // The damaged text is kept byte for byte under the added ".bad", so writing the new presets
    // does not destroy it. The last line then makes another handler, which reads the new file.
    EXPECT_EQ(readWhole(settingsFile() + ".bad"), "<Settings><Section path=\"Synth\"><broken");
    EXPECT_EQ(restored(open(memoryPresetHandlerInstance(), "preset://Synth/New").get()), 1);
}

TEST_F(MemoryPresetTest, PresetsFileWithForeignClassesLoadsWithoutThem) {
    {
        MemoryPresetHandler& handler = memoryPresetHandlerInstance();
        createStored(handler, "Mixed", "Kept", 5);
        // Stored second on purpose: the searches below look from the end of the document and so
        // find this preset and not "Kept".
        createStored(handler, "Mixed", "Foreign", 6);
    }
    // The file is written at this point, so reading it any earlier would give an empty document.
    terminateMemoryPresets();
    std::string document = readWhole(settingsFile());
    // The second preset becomes an object of a class the document may not hold.
    const std::size_t opening = document.rfind("<MemoryPreset>");
    const std::size_t closing = document.rfind("</MemoryPreset>");
    ASSERT_NE(opening, std::string::npos) << document;
    ASSERT_NE(closing, std::string::npos) << document;
    // The closing tag is replaced first because it lies behind the opening one. "<XmlSettings>"
    // has 13 characters and "<MemoryPreset>" 14, so the reverse order would move the closing tag
    // by one and make its position wrong.
    document.replace(closing, std::string("</MemoryPreset>").size(), "</XmlSettings>");
    document.replace(opening, std::string("<MemoryPreset>").size(), "<XmlSettings>");
    {
        std::ofstream out(settingsFile(), std::ios::binary);
        out << document;
    }
    MemoryPresetHandler& handler = memoryPresetHandlerInstance();
    // One entry of an unexpected class costs only that entry. The category and the preset beside
    // it have to load as usual.
    PresetCategory* category = handler.findPresetCategory(String("Mixed"), false);
    ASSERT_NE(category, nullptr) << output << document;
    EXPECT_NE(category->findMemoryPreset(String("Kept")), nullptr);
    EXPECT_EQ(category->findMemoryPreset(String("Foreign")), nullptr);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

TEST(PresetCategoryTest, FileSystemOutlivingItsCategoryAnswersNothing) {
    auto category = makeRef<PresetCategory>(String("Gone"));
    auto preset = makeRef<MemoryPreset>(metaInfo("One")->asUnknown());
    preset->retain();
    category->addPreset(preset.get());
    // Holds the file system alone, which does not keep the category alive. Once the category is
    // gone, calls must fail with null or false instead of reaching for its presets.
    ObjectRef<IPresetFileSystem> files(static_cast<IPresetFileSystem*>(&category->getFileSystem()));
    category = nullptr;
    EXPECT_EQ(files->newIterator(Url(String("preset://Gone")), 0), nullptr);
    EXPECT_FALSE(files->removeFile(Url(String("preset://Gone/One"))));
}

TEST(PresetCategoryTest, IteratorKeepsItsCategoryAlive) {
    auto category = makeRef<PresetCategory>(String("Held"));
    auto preset = makeRef<MemoryPreset>(metaInfo("Only")->asUnknown());
    preset->retain();
    category->addPreset(preset.get());
    ObjectRef<IFileIterator> iterator =
        adoptRef(category->getFileSystem().newIterator(Url(String("preset://Held")), 0));
    ASSERT_TRUE(iterator);
    // Drops the test's own reference while the iterator is still in use. Unlike the file system,
    // the iterator holds on to the category, so it can still walk to the preset and then end with
    // null.
    category = nullptr;
    IUrl* only = iterator->nextUrl();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->getPath(), String("Only.mempreset"));
    EXPECT_EQ(iterator->nextUrl(), nullptr);
}

// Peers find them by these identifiers.
TEST(DesignIdentifiers, AreTheAgreedOnes) {
    const std::pair<UID, const char*> identifiers[] = {
        {IPreset::iid, "{340B7644-8EEE-4F23-B9D3-FEF08F20DADF}"},
        {IPresetFileSystem::iid, "{3E510860-30AD-4F70-A933-6B0C1DC41328}"},
    };
    // Compares the text form of each identifier, braces included, so a change to any part of one
    // shows up as a readable difference.
    for (const auto& [id, expected] : identifiers) {
        String text;
        id.toString(text);
        EXPECT_EQ(text.toUTF8(), expected);
    }
}

} // namespace
} // namespace tz
