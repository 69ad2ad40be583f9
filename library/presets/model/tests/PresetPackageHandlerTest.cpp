// PresetPackageHandler: the root of user presets, the installed folder, the class folder below both, and the
// preset files it opens and creates.
#include "library/presets/model/PresetPackageHandler.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "library/presets/model/PresetFile.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tz::presetpackagehandlertest {
namespace {

using filetest::TemporaryFolder;

// A failed conversion gives an empty string, so the unfilled buffer is never read and a comparison
// with a real path simply fails.
std::string posixPath(const Url& url) {
    char buffer[1024];
    return url.toPosixPath(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// A null argument leaves its key out of the list altogether, which is how the tests tell a missing
// vendor, category or class name from one that was set.
ObjectRef<Attributes> metaInfoOf(const char* category, const char* vendor, const char* className) {
    auto metaInfo = makeRef<Attributes>();
    if (category) Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String(category));
    if (vendor) Attributes::setString(*metaInfo, MetaInfo::kClassVendor, String(vendor));
    if (className) Attributes::setString(*metaInfo, MetaInfo::kClassName, String(className));
    return metaInfo;
}

// Saving and loading succeed without touching the stream, because the tests only need an object
// the handler recognises as storable. Its extension is "sound", not the handler's own "preset", so
// being accepted cannot depend on matching extensions.
class Storable : public Implements<Object, IStorable> {
public:
    bool getFormat(FileType& out) const override {
        out = FileType("Sound", "sound", "application/x-sound");
        return true;
    }
    bool saveToStream(IStream&) const override { return true; }
    bool loadFromStream(IStream&) override { return true; }
};

/** The content and installed folders point into a temporary folder while a test runs. */
class PackageHandlerTest : public ::testing::Test {
protected:
    // The system folders are settings of the whole process, so they are redirected before a test
    // body makes its handler. Only "content" and "installed" exist on disk at this point; a test
    // that needs another folder makes it itself.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        folder.makeFolder("content");
        folder.makeFolder("installed");
        ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderContent, folder.at("content").c_str()));
        ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderDeployment, folder.at("installed").c_str()));
    }
    // Takes back both redirections, so that no later test resolves its paths into this test's
    // temporary folder. The test framework calls this even when SetUp stopped at a failed
    // assertion.
    void TearDown() override {
        ZorvSetSystemFolder(kSystemFolderContent, nullptr);
        ZorvSetSystemFolder(kSystemFolderDeployment, nullptr);
    }

    TemporaryFolder folder;
};

// Follows the root through three states: derived from the content folder on the first question,
// kept from then on, and replaced by an explicit setting.
TEST_F(PackageHandlerTest, RootIsTheContentFolderPlusPresetsUntilSet) {
    auto handler = makeRef<PresetPackageHandler>();
    // This first question is what fixes the root. It has to come before the content folder changes
    // below, or there would be no earlier answer to keep.
    EXPECT_EQ(posixPath(handler->getPresetRootFolder()), folder.at("content/Presets"));
    EXPECT_EQ(handler->getPresetRootFolder().getType(), IUrl::kFolder);
    // Made once: a later change of the content folder does not move it.
    ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderContent, folder.at("elsewhere").c_str()));
    EXPECT_EQ(posixPath(handler->getPresetRootFolder()), folder.at("content/Presets"));

    // An explicit root is taken as it stands: "chosen" stays "chosen", with no "Presets" appended.
    handler->setPresetRootFolder(folder.url("chosen"));
    EXPECT_EQ(posixPath(handler->getPresetRootFolder()), folder.at("chosen"));
}

// Unlike a plain change of the system folder, a message on the system information channel does
// move a root that was already made. The handler has to exist before the signal is sent in order
// to hear it.
TEST_F(PackageHandlerTest, AMovedContentFolderMovesTheRootAndMakesItsPresetsFolder) {
    auto handler = makeRef<PresetPackageHandler>();
    folder.makeFolder("moved");
    auto moved = makeRef<Url>(folder.url("moved"));
    Variant argument;
    argument.setObject(moved.get());
    // Carries the same folder as the real message further down, so the name alone decides whether
    // the handler reacts.
    Message other(MutableCString("SomethingElse"), argument);
    NamedSubject(PresetPackageHandler::kSystemInformationChannel).signal(other);
    EXPECT_EQ(posixPath(handler->getPresetRootFolder()), folder.at("content/Presets")) << "other messages";

    Message changed(MutableCString(PresetPackageHandler::kContentLocationChanged), argument);
    NamedSubject(PresetPackageHandler::kSystemInformationChannel).signal(changed);
    // The argument names the new content folder, not the root itself: "moved" becomes
    // "moved/Presets".
    EXPECT_EQ(posixPath(handler->getPresetRootFolder()), folder.at("moved/Presets"));
    // The test made only "moved", so the "Presets" folder inside it comes from the handler's
    // reaction to the message.
    EXPECT_TRUE(std::filesystem::is_directory(folder.at("moved/Presets")));
    Url written;
    ASSERT_TRUE(handler->getWriteLocation(written, metaInfoOf(nullptr, "Vendor", "Synth").get()));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the write location begins with the new root. The added slash keeps a sibling such as
    // "moved/Presets2" from passing.
    EXPECT_EQ(posixPath(written).rfind(folder.at("moved/Presets") + "/", 0), 0u) << posixPath(written);

    // The right name with an argument that holds no object. The handler has to cope with it and
    // keep the root it has.
    Message empty{MutableCString(PresetPackageHandler::kContentLocationChanged), Variant()};
    NamedSubject(PresetPackageHandler::kSystemInformationChannel).signal(empty);
    EXPECT_EQ(posixPath(handler->getPresetRootFolder()), folder.at("moved/Presets")) << "no folder: no move";
}

// One set of class information and the folder it leads to. A null category, vendor or class name
// means the key is absent; the expected text is relative, with no slash at either end.
struct ClassFolderCase {
    const char* name;
    const char* category;
    const char* vendor;
    const char* className;
    const char* expected;
};

// Adds a category map to the redirected folders. The handler is never given the map directly; it
// finds it in the global object table under the class ID used in SetUp.
class ClassFolder : public PackageHandlerTest, public ::testing::WithParamInterface<ClassFolderCase> {
protected:
    void SetUp() override {
        PackageHandlerTest::SetUp();
        // The stored folder name ends in a dot on purpose: the expected path is "Instruments/Bass
        // Synth", so the dot must be dropped when the folder is built.
        Attributes::setString(*categoryMap, "Instrument", String("Instruments."));
        ASSERT_TRUE(ZorvGetObjectTable().registerObject(categoryMap->asUnknown(),
                                                        PresetPackageHandler::kCategoryFolderMapClass,
                                                        "PresetCategoryFolders"));
    }
    // The object table outlives the fixture, so the map is taken out before the base class
    // finishes; otherwise later tests would still find a folder for "Instrument".
    void TearDown() override {
        ZorvGetObjectTable().unregisterObject(PresetPackageHandler::kCategoryFolderMapClass);
        PackageHandlerTest::TearDown();
    }

    ObjectRef<Attributes> categoryMap = makeRef<Attributes>();
};

// Builds the class folder once as text and then expects the same text below each location. For
// "Acme" and "Bass Synth" that is "Acme/Bass Synth", below "content/Presets" for writing and below
// "installed/Presets" for the installed folder.
TEST_P(ClassFolder, IsTheSameAsTextAndBelowEachLocation) {
    const ClassFolderCase& entry = GetParam();
    auto handler = makeRef<PresetPackageHandler>();
    ObjectRef<Attributes> metaInfo = metaInfoOf(entry.category, entry.vendor, entry.className);
    IAttributes* info = metaInfo.get();

    // The text is built without a handler: it depends on the class information and the registered
    // map, not on any root.
    EXPECT_EQ(PresetPackageHandler::buildPresetClassFolder(info).toUTF8(), entry.expected);
    Url written;
    ASSERT_TRUE(handler->getWriteLocation(written, info));
    EXPECT_EQ(posixPath(written), folder.at("content/Presets/") + entry.expected);
    Url location;
    ASSERT_TRUE(handler->getLocation(location, info, 0));
    // Index 0 is the place presets are written to, so a preset just saved is found in the first
    // location searched.
    EXPECT_TRUE(location.isEqual(written));
    ASSERT_TRUE(handler->getLocation(location, info, 1));
    EXPECT_EQ(posixPath(location), folder.at("installed/Presets/") + entry.expected);
}

// A mapped category takes the place of the vendor, so "Acme" is missing from "Instruments/Bass
// Synth"; an unmapped one such as "Effect" falls back to the vendor. A missing vendor gets a
// placeholder, while a missing class name just ends the path. Characters that are not legal in
// file names become underscores inside each part: "A/B" with "x:y" gives "A_B/x_y", which is two
// levels and not three.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassFolder,
    ::testing::Values(ClassFolderCase{"vendor_and_class", nullptr, "Acme", "Bass Synth", "Acme/Bass Synth"},
                      ClassFolderCase{"no_vendor", nullptr, nullptr, "Bass Synth",
                                      "(Unknown Vendor)/Bass Synth"},
                      ClassFolderCase{"no_class_name", nullptr, "Acme", nullptr, "Acme"},
                      ClassFolderCase{"names_made_legal", nullptr, "A/B", "x:y", "A_B/x_y"},
                      ClassFolderCase{"mapped_category_without_its_dot", "Instrument", "Acme", "Bass Synth",
                                      "Instruments/Bass Synth"},
                      ClassFolderCase{"unmapped_category", "Effect", "Acme", "Echo", "Acme/Echo"}),
    test::CaseName());

// The two optional arguments win over what the list says, and the list is not needed at all.
TEST_F(PackageHandlerTest, OverridesReplaceVendorAndClassName) {
    ObjectRef<Attributes> metaInfo = metaInfoOf(nullptr, "Acme", "Bass Synth");
    const String vendor("Other"), name("Lead");
    EXPECT_EQ(PresetPackageHandler::buildPresetClassFolder(metaInfo.get(), &vendor, &name),
              String("Other/Lead"));
    // Without a list and without overrides only the vendor placeholder is left, the same text that
    // a list without a vendor starts with.
    EXPECT_EQ(PresetPackageHandler::buildPresetClassFolder(nullptr), String("(Unknown Vendor)"));
}

// Valid indexes are 0 for the user root and 1 for the installed folder. A search can count up from
// 0 until the answer is false, and a negative index is refused as well.
TEST_F(PackageHandlerTest, LocationsEndAfterTheInstalledFolder) {
    auto handler = makeRef<PresetPackageHandler>();
    Url out;
    EXPECT_FALSE(handler->getLocation(out, nullptr, 2));
    EXPECT_FALSE(handler->getLocation(out, nullptr, -1));
}

// The caller's list holds nothing but a class ID. The handler looks the class up in the plug-in
// manager, fills the list from its description and only then builds the folder.
TEST_F(PackageHandlerTest, SubFolderTakesTheClassInformationOfAKnownPlugInClass) {
    constexpr UID kClassID{0x2B7F0D41, 0x6C1E, 0x4A55, 0x8E, 0x02, 0x71, 0x3C, 0x9A, 0x40, 0x5D, 0x16};
    PlugInClassDescription description;
    description.classID = kClassID;
    description.name = "Wave Shaper";
    description.category = "AudioEffect";
    // The class has both a name and an alternative name, so the checks below can show which of
    // them ends up in the folder.
    description.attributes = {{MetaInfo::kClassVendor, "Acme Audio"}, {MetaInfo::kAltClassName, "Shaper"}};
    IPlugInManager& plugIns = ZorvGetPlugInManager();
    // The factory produces no object. Only the registered description matters here.
    ASSERT_TRUE(plugIns.registerFactory(description, []() -> IUnknown* { return nullptr; }));

    auto handler = makeRef<PresetPackageHandler>();
    String classID;
    kClassID.toString(classID);
    auto metaInfo = makeRef<Attributes>();
    Attributes::setString(*metaInfo, MetaInfo::kClassID, classID);
    String subFolder;
    ASSERT_TRUE(handler->getSubFolder(subFolder, metaInfo.get()));
    EXPECT_EQ(subFolder, String("Acme Audio/Wave Shaper"));
    // Asking for the sub folder also changes the list passed in: it now carries the class name,
    // which it did not have before the call.
    EXPECT_EQ(MetaInfo::getClassName(*metaInfo), String("Wave Shaper"));

    String alternative;
    // The alternative name comes back through the optional second argument. It stays out of the
    // folder, which was "Acme Audio/Wave Shaper" and not "Acme Audio/Shaper".
    EXPECT_TRUE(PresetPackageHandler::fillClassInfoFromPlugIn(*metaInfo, &alternative));
    EXPECT_EQ(alternative, String("Shaper"));

    // An unknown class leaves the meta information as it is.
    auto unknown = metaInfoOf(nullptr, "Mine", "Thing");
    Attributes::setString(*unknown, MetaInfo::kClassID, String("{00000000-0000-0000-0000-000000000001}"));
    EXPECT_FALSE(PresetPackageHandler::fillClassInfoFromPlugIn(*unknown));
    // The failed lookup is not an error for the sub folder: the vendor and class name already in
    // the list are used as they are.
    ASSERT_TRUE(handler->getSubFolder(subFolder, unknown.get()));
    EXPECT_EQ(subFolder, String("Mine/Thing"));
    // The plug-in manager is shared by the process, so the class is removed again once the test is
    // done with it.
    plugIns.unregisterFactory(kClassID);
}

// Covers which objects the handler takes on, and how the type of the information source decides
// who owns the preset's meta information.
TEST_F(PackageHandlerTest, ServesStorableObjectsAsPresetFiles) {
    auto handler = makeRef<PresetPackageHandler>();
    auto storable = makeRef<Storable>();
    auto plain = makeRef<Object>();
    EXPECT_EQ(handler->getFlagsFor(storable->asUnknown()), 3u);
    EXPECT_EQ(handler->getFlagsFor(plain->asUnknown()), 0u);
    EXPECT_EQ(handler->getFileType().getExtension(), String("preset"));
    // An empty type at index 1 ends the enumeration: the handler serves one file type.
    EXPECT_EQ(handler->getFileTypeAt(1).getExtension(), String());

    // A package information source is shared, other sources are copied.
    auto shared = makeRef<PackageInfo>();
    MetaInfo::setTitle(*shared, String("Shared"));
    ObjectRef<IPreset> sharing = handler->createPreset(folder.url("a.preset"), shared.get());
    ASSERT_TRUE(sharing);
    // The same address on both sides shows that the preset uses the caller's object, so a later
    // change to either is seen by both.
    EXPECT_EQ(sharing->getMetaInfo(), static_cast<IAttributes*>(shared.get()));
    EXPECT_EQ(sharing->getPresetName(), String("Shared"));

    auto plainInfo = metaInfoOf(nullptr, "Acme", "Bass");
    MetaInfo::setTitle(*plainInfo, String("Copied"));
    ObjectRef<IPreset> copying = handler->createPreset(folder.url("b.preset"), plainInfo.get());
    ASSERT_TRUE(copying);
    // A different address here, with the vendor and title still found below, means the values were
    // copied. Later changes to the source do not reach the preset.
    ASSERT_NE(copying->getMetaInfo(), static_cast<IAttributes*>(plainInfo.get()));
    EXPECT_EQ(MetaInfo::getVendor(*copying->getMetaInfo()), String("Acme"));
    EXPECT_EQ(copying->getPresetName(), String("Copied"));

    ObjectRef<IPreset> none = handler->createPreset(folder.url("c.preset"), nullptr);
    ASSERT_TRUE(none);
    // Even without a source the preset has a list of its own. It is empty, so the title reads as
    // an empty string.
    ASSERT_NE(none->getMetaInfo(), nullptr);
    EXPECT_EQ(MetaInfo::getTitle(*none->getMetaInfo()), String());

    // Opening does not need the file to exist. With no description to consult, the name is the
    // file name without its extension.
    ObjectRef<IPreset> opened = handler->openPreset(folder.url("Missing.preset"), nullptr);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->getPresetName(), String("Missing"));
    Url location;
    EXPECT_TRUE(opened->getUrl(location));
    EXPECT_TRUE(location.isEqual(folder.url("Missing.preset")));
}

// Both calls must give the same object, not an equal one. State set on it, such as the root
// folder, is therefore seen by the whole process, and a test that changes it has to put it back.
TEST(SharedPresetHandlerTest, OneHandlerPerProcess) {
    PresetPackageHandler& first = sharedPresetHandler();
    EXPECT_EQ(&sharedPresetHandler(), &first);
}

} // namespace
} // namespace tz::presetpackagehandlertest
