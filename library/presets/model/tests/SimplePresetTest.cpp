// SimplePreset: one plain file in the object's own format; its name, meta information, location face and
// the file kept whole when a save fails.
#include "library/presets/model/SimplePreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/packages/SystemFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace tz::simplepresettest {
namespace {

using filetest::TemporaryFolder;

/** A document whose whole data is its text. */
class Document : public Implements<Object, IStorable> {
public:
    bool getFormat(FileType& out) const override {
        out = FileType("Palette", "palette", "application/x-palette");
        return true;
    }
    // Reports success only if the stream took the whole text. The failing path first writes four
    // bytes, so a preset that wrote straight into its file would have damaged it by then.
    bool saveToStream(IStream& stream) const override {
        if (failSave) {
            (void)stream.write("half", 4); // fails after writing a part
            return false;
        }
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    }
    bool loadFromStream(IStream& stream) override { return test::readAllInto(stream, text); }

    std::string text = "red green blue";
    bool failSave = false;
};

// Supplies a title and no data, which is enough to see whether a preset takes its name from a
// description or from its file.
class Descriptor : public Implements<Object, IPresetDescriptorData> {
public:
    String getTitle() const override { return String("From Index"); }
    IStream* getDataStream() override { return nullptr; }
};

// Binary mode compares the bytes exactly as stored. A file that cannot be opened reads as an empty
// string, which then fails the comparison with the expected text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SimplePresetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    TemporaryFolder folder;
};

// The list is built on the first request from the name, category and class name at that moment.
// The setters therefore have to run before anyone asks for it.
TEST_F(SimplePresetTest, NamedAfterItsFileAndMetaInfoMadeOnce) {
    auto preset = makeRef<SimplePreset>(folder.url("Warm Colours.palette"));
    preset->setCategory(String("ColorPalette"));
    preset->setClassName(String("Color Palette"));
    EXPECT_EQ(preset->getPresetName(), String("Warm Colours"));
    EXPECT_EQ(preset->getPresetFlags(), 0u);

    IAttributes* metaInfo = preset->getMetaInfo();
    ASSERT_NE(metaInfo, nullptr);
    // The file is "Warm Colours.palette", so the title is the preset's name without the extension.
    EXPECT_EQ(MetaInfo::getTitle(*metaInfo), String("Warm Colours"));
    EXPECT_EQ(MetaInfo::getCategory(*metaInfo), String("ColorPalette"));
    EXPECT_EQ(MetaInfo::getClassName(*metaInfo), String("Color Palette"));
    // Later names are not carried over: the list stays the one made first.
    preset->setPresetName(String("Renamed"));
    EXPECT_EQ(preset->getMetaInfo(), metaInfo);
    EXPECT_EQ(MetaInfo::getTitle(*preset->getMetaInfo()), String("Warm Colours"));

    auto given = makeRef<Attributes>();
    MetaInfo::setTitle(*given, String("Given Title"));
    // With a list passed in, its title beats the file name, and the preset hands back that very
    // list instead of building one.
    auto titled = makeRef<SimplePreset>(folder.url("file.palette"), given.get());
    EXPECT_EQ(titled->getPresetName(), String("Given Title"));
    EXPECT_EQ(titled->getMetaInfo(), static_cast<IAttributes*>(given.get()));
}

// The location is a separate object made for each query, not a part of the preset. Code must
// compare such locations by value, since their addresses differ each time.
TEST_F(SimplePresetTest, EachAskForTheLocationFaceGivesANewUrl) {
    auto preset = makeRef<SimplePreset>(folder.url("Cool.palette"));
    // The query hands over a reference that belongs to the caller; adopting it releases the object
    // at the end of the test.
    ObjectRef<IUrl> first = adoptRef(tz::queryInterface<IUrl>(preset->asUnknown()));
    ObjectRef<IUrl> second = adoptRef(tz::queryInterface<IUrl>(preset->asUnknown()));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    Url location;
    EXPECT_TRUE(preset->getUrl(location));
    EXPECT_TRUE(location.isEqual(*first));
    EXPECT_TRUE(location.isEqual(*second));
    // Other faces are the preset's own.
    ObjectRef<IPreset> face = adoptRef(tz::queryInterface<IPreset>(preset->asUnknown()));
    EXPECT_TRUE(face);
}

// The file holds exactly the bytes the document wrote, with no header or package around them.
TEST_F(SimplePresetTest, StoresAndRestoresThroughTheObjectsOwnFormat) {
    auto preset = makeRef<SimplePreset>(folder.url("Cool.palette"));
    auto document = makeRef<Document>();
    ASSERT_TRUE(preset->store(document->asUnknown()));
    EXPECT_EQ(readFile(folder.at("Cool.palette")), "red green blue");

    auto target = makeRef<Document>();
    // Cleared because a new document starts with the same text that was stored. Without this the
    // check below would pass even if nothing had been read.
    target->text.clear();
    ASSERT_TRUE(preset->restore(target->asUnknown()));
    EXPECT_EQ(target->text, "red green blue");
}

// The first save puts a good file in place. The second writes "half" and then reports failure; the
// old text must still be there, neither replaced nor cut short.
TEST_F(SimplePresetTest, FailedSaveKeepsTheOldFile) {
    auto preset = makeRef<SimplePreset>(folder.url("Kept.palette"));
    auto document = makeRef<Document>();
    ASSERT_TRUE(preset->store(document->asUnknown()));
    document->failSave = true;
    EXPECT_FALSE(preset->store(document->asUnknown()));
    EXPECT_EQ(readFile(folder.at("Kept.palette")), "red green blue");
}

// Saving goes through a new file in the same folder, so it is the folder's write permission that
// counts and not that of the preset file.
TEST_F(SimplePresetTest, AFolderThatTakesNoNewFileMakesItReadOnly) {
    auto preset = makeRef<SimplePreset>(folder.url("Locked.palette"));
    // The temporary document lives until the end of the whole statement, so the pointer taken from
    // it stays valid during the call.
    ASSERT_TRUE(preset->store(makeRef<Document>()->asUnknown()));
    EXPECT_FALSE(preset->isReadOnly());
    const auto locked = folder.protectFolder();
    // The file itself may be written; the folder, where the new file is made, may not. The write bits
    // answer the same for the administrator.
    EXPECT_TRUE(preset->isReadOnly());
    // Permission bits do not stop this user, so the store below would succeed. The read-only
    // answer is checked before the skip because it holds for every user.
    if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes into read-only folders";
    auto changed = makeRef<Document>();
    changed->text = "changed";
    EXPECT_FALSE(preset->store(changed->asUnknown()));
    EXPECT_EQ(readFile(folder.at("Locked.palette")), "red green blue");
}

// One reason for a refusal. An empty location stands for a preset made without any file.
struct RefusalCase {
    const char* what;
    bool emptyLocation;
    bool storable;
};

class SimplePresetRefusal : public SimplePresetTest, public ::testing::WithParamInterface<RefusalCase> {};

// Restoring fails in each case, while the expectation for storing depends on the reason.
TEST_P(SimplePresetRefusal, AnswersFalseAndLeavesTheObject) {
    const RefusalCase& entry = GetParam();
    auto preset =
        entry.emptyLocation ? makeRef<SimplePreset>() : makeRef<SimplePreset>(folder.url("Missing.palette"));
    auto document = makeRef<Document>();
    auto plain = makeRef<Object>();
    IUnknown* object = entry.storable ? document->asUnknown() : plain->asUnknown();
    EXPECT_FALSE(preset->restore(object));
    // The document must keep its starting text, so a refused restore may not clear it first.
    EXPECT_EQ(document->text, "red green blue");
    // A missing file is no obstacle to saving, because the save creates it. That case is left out
    // of the refusal check for storing.
    if (entry.emptyLocation || !entry.storable) {
        EXPECT_FALSE(preset->store(object));
    }
}

// Each row has just one thing wrong, so a failure points to the condition that was not checked.
INSTANTIATE_TEST_SUITE_P(Cases, SimplePresetRefusal,
                         ::testing::Values(RefusalCase{"no file there", false, true},
                                           RefusalCase{"no location", true, true},
                                           RefusalCase{"object not storable", false, false}),
                         test::CaseName());

// The description works in one direction: it can rename a preset, but the preset writes nothing
// back into it.
TEST_F(SimplePresetTest, DescriptionGivesTheNameOnly) {
    auto preset = makeRef<SimplePreset>(folder.url("Cool.palette"));
    auto descriptor = makeRef<Descriptor>();
    EXPECT_TRUE(preset->loadDescription(*descriptor));
    EXPECT_EQ(preset->getPresetName(), String("From Index"));
    EXPECT_FALSE(preset->saveDescription(*descriptor));
    // A preset without a location has nowhere to save, so it counts as read-only. The other one is
    // writable although its file does not exist yet, because its folder takes new files.
    EXPECT_TRUE(makeRef<SimplePreset>()->isReadOnly());
    EXPECT_FALSE(preset->isReadOnly());
}

// The copy repeats the plain values but points to the same list of meta information, so an edit
// made through one preset shows in the other.
TEST_F(SimplePresetTest, CloneKeepsCategoryClassLocationAndSharesTheMetaInfo) {
    auto preset = makeRef<SimplePreset>(folder.url("Cool.palette"));
    preset->setCategory(String("ColorPalette"));
    preset->setClassName(String("Color Palette"));
    // Asked for before cloning, so the list already exists when the copy is made and both presets
    // can refer to it.
    IAttributes* metaInfo = preset->getMetaInfo();
    ObjectRef<Object> copy = adoptRef(preset->clone());
    auto* simple = static_cast<SimplePreset*>(copy.get());
    EXPECT_EQ(simple->getCategory(), String("ColorPalette"));
    EXPECT_EQ(simple->getClassName(), String("Color Palette"));
    EXPECT_TRUE(simple->getLocation().isEqual(preset->getLocation()));
    EXPECT_EQ(simple->getMetaInfo(), metaInfo);
}

// Registration runs first, so the null results below mean that these classes refuse creation and
// not that nothing has been registered yet.
TEST(SimplePresetClassTest, KnownByItsRecordNeverMadeByName) {
    registerPresetClasses();
    ObjectRef<Object> made = adoptRef(Kernel::instance().getClassList().createObject("SimplePreset"));
    EXPECT_FALSE(made) << "a simple preset is made by its handler for one location";
    EXPECT_STREQ(SimplePreset::typeInfo.getClassName(), "SimplePreset");
    // The record still links to the base class, which keeps checks by type working for objects
    // made by other means.
    EXPECT_EQ(SimplePreset::typeInfo.getParent(), &Preset::typeInfo);
    ObjectRef<Object> handler =
        adoptRef(Kernel::instance().getClassList().createObject("SimplePresetHandler"));
    EXPECT_FALSE(handler) << "a simple preset handler is made by the part that wants a file type served";
    EXPECT_STREQ(SimplePresetHandler::typeInfo.getClassName(), "SimplePresetHandler");
    EXPECT_EQ(SimplePresetHandler::typeInfo.getParent(), &PresetHandler::typeInfo);
}

// ---- the handler -----------------------------------------------------------------------------------------

std::string posixPath(const Url& url) {
    char buffer[1024];
    return url.toPosixPath(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

/** The palette handler as its user sets it up; the shared root of user presets and the installed folder
    point into the test's folder. */
class SimplePresetHandlerTest : public SimplePresetTest {
protected:
    // The shared handler exists once per process, so its root is saved before it is replaced. The
    // "user" folder is never made on disk: the locations are worked out from paths alone. The last
    // three settings stand for what the handler's creator does before using it.
    void SetUp() override {
        SimplePresetTest::SetUp();
        savedRoot = sharedPresetHandler().getPresetRootFolder();
        sharedPresetHandler().setPresetRootFolder(folder.url("user"));
        folder.makeFolder("installed");
        ASSERT_TRUE(ZorvSetSystemFolder(kSystemFolderDeployment, folder.at("installed").c_str()));
        handler->setSubFolder(String("Color Palettes"));
        handler->setCategory(String("ColorPalette"));
        handler->setClassName(String("Color Palette"));
    }
    // Puts the saved root back, since the shared handler outlives this fixture and other tests use
    // it too.
    void TearDown() override {
        sharedPresetHandler().setPresetRootFolder(savedRoot);
        ZorvSetSystemFolder(kSystemFolderDeployment, nullptr);
    }

    Url savedRoot;
    // Made together with the fixture, but without a sub folder until SetUp gives it one.
    ObjectRef<SimplePresetHandler> handler =
        makeRef<SimplePresetHandler>(FileType("Palette", "palette", "application/x-palette"));
};

// Uses a handler of its own, because the fixture's handler has already been changed by SetUp. The
// flags start at 0, so objects it accepts get no flags until its creator sets some.
TEST_F(SimplePresetHandlerTest, DefaultsBeforeItsCreatorSetsItUp) {
    auto plain = makeRef<SimplePresetHandler>(FileType("Palette", "palette", "application/x-palette"));
    EXPECT_EQ(plain->getCategory(), String("SimplePreset"));
    EXPECT_EQ(plain->getClassName(), String("Preset"));
    EXPECT_EQ(plain->getFlags(), 0u);
    plain->setFlags(3);
    EXPECT_EQ(plain->getFlags(), 3u);
}

// The list is null in each call: the path comes from the handler's own sub folder and not from
// class information. "User Presets" is put between the root and that sub folder, which gives
// "user/User Presets/Color Palettes".
TEST_F(SimplePresetHandlerTest, LocationsLieBelowUserPresetsInTheRootAndTheInstalledFolder) {
    Url out;
    ASSERT_TRUE(handler->getWriteLocation(out, nullptr));
    EXPECT_EQ(posixPath(out), folder.at("user/User Presets/Color Palettes"));
    EXPECT_EQ(out.getType(), IUrl::kFolder);
    ASSERT_TRUE(handler->getLocation(out, nullptr, 0));
    EXPECT_EQ(posixPath(out), folder.at("user/User Presets/Color Palettes"));
    ASSERT_TRUE(handler->getLocation(out, nullptr, 1));
    // "Presets" appears here but not in the user path. It belongs to the installed location, while
    // the shared root was set to "user" as a complete path.
    EXPECT_EQ(posixPath(out), folder.at("installed/Presets/User Presets/Color Palettes"));
    EXPECT_FALSE(handler->getLocation(out, nullptr, 2));
    String subFolder;
    ASSERT_TRUE(handler->getSubFolder(subFolder, nullptr));
    // The sub folder includes "User Presets", so it can be appended directly to either root.
    EXPECT_EQ(subFolder, String("User Presets/Color Palettes"));
}

// The folders are asked for away from the main thread, as a background search would do it.
TEST_F(SimplePresetHandlerTest, AWorkerSearchingPresetsAsksForTheFolders) {
    Url written;
    Url installed;
    bool answered = false;
    // Captures by reference without a lock. That works because the main thread only waits, and
    // reads the results after the join.
    std::thread worker([&] {
        // The second question is asked only if the first succeeded, so one flag covers both.
        answered = handler->getWriteLocation(written, nullptr) && handler->getLocation(installed, nullptr, 1);
    });
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(posixPath(written), folder.at("user/User Presets/Color Palettes"));
    EXPECT_EQ(posixPath(installed), folder.at("installed/Presets/User Presets/Color Palettes"));
}

// An unset sub folder makes all three questions fail, instead of answering with the bare "User
// Presets" folder.
TEST_F(SimplePresetHandlerTest, WithoutASubFolderNoLocationIsAnswered) {
    auto plain = makeRef<SimplePresetHandler>(FileType("Palette", "palette", "application/x-palette"));
    Url out;
    String subFolder;
    EXPECT_FALSE(plain->getWriteLocation(out, nullptr));
    for (std::int32_t index : {0, 1})
        EXPECT_FALSE(plain->getLocation(out, nullptr, index)) << index;
    EXPECT_FALSE(plain->getSubFolder(subFolder, nullptr));
}

/** A storable whose format is given by the case. */
class Formatted : public Implements<Object, IStorable> {
public:
    // Without a format it returns before writing to the output, so the caller has nothing but the
    // false result to go by.
    bool getFormat(FileType& out) const override {
        if (!hasFormat) return false;
        out = FileType("Any", extension, "application/x-any");
        return true;
    }
    bool saveToStream(IStream&) const override { return true; }
    bool loadFromStream(IStream&) override { return true; }

    // Only a pointer is kept, so the text must outlive the object; the cases use string literals.
    const char* extension = "palette";
    bool hasFormat = true;
};

// One object offered to the handler. When it is not storable, a plain object is used and the
// format and extension have no effect.
struct CanHandleCase {
    const char* name;
    bool storable;
    bool hasFormat;
    const char* extension;
    bool expected;
};

class SimplePresetHandlerCanHandle : public SimplePresetHandlerTest,
                                     public ::testing::WithParamInterface<CanHandleCase> {};

// Asks both questions for the same object, since the flags for an object follow from whether it
// can be handled.
TEST_P(SimplePresetHandlerCanHandle, AcceptsItsOwnExtensionIgnoringCase) {
    const CanHandleCase& entry = GetParam();
    auto formatted = makeRef<Formatted>();
    formatted->extension = entry.extension;
    formatted->hasFormat = entry.hasFormat;
    auto plain = makeRef<Object>();
    // The flags are 0 by default, and with that value the last check could not tell an accepted
    // object from a refused one.
    handler->setFlags(3);
    IUnknown* object = entry.storable ? formatted->asUnknown() : plain->asUnknown();
    EXPECT_EQ(handler->canHandle(object), entry.expected);
    EXPECT_EQ(handler->getFlagsFor(object), entry.expected ? 3u : 0u);
}

// The extension must match as a whole: "pal" is a beginning of "palette" and "palettes" goes on
// after it, and both are refused. Only letter case is ignored, so "PaLeTTe" passes.
INSTANTIATE_TEST_SUITE_P(Cases, SimplePresetHandlerCanHandle,
                         ::testing::Values(CanHandleCase{"same_extension", true, true, "palette", true},
                                           CanHandleCase{"other_letter_case", true, true, "PaLeTTe", true},
                                           CanHandleCase{"other_extension", true, true, "palettes", false},
                                           CanHandleCase{"shorter_extension", true, true, "pal", false},
                                           CanHandleCase{"no_format", true, false, "palette", false},
                                           CanHandleCase{"not_storable", false, true, "palette", false}),
                         test::CaseName());

// Follows presets from the handler that makes them to the file on disk, and shows where each takes
// its name from: the file, the given list or the description.
TEST_F(SimplePresetHandlerTest, PresetsCarryTheHandlersCategoryAndClassName) {
    EXPECT_EQ(handler->getFileType().getExtension(), String("palette"));
    EXPECT_EQ(handler->getFileTypeAt(1).getExtension(), String());

    // With no list given, the category and class name come from the handler's settings and the
    // title from the file name.
    ObjectRef<IPreset> created = handler->createPreset(folder.url("Warm.palette"), nullptr);
    ASSERT_TRUE(created);
    IAttributes* metaInfo = created->getMetaInfo();
    ASSERT_NE(metaInfo, nullptr);
    EXPECT_EQ(MetaInfo::getCategory(*metaInfo), String("ColorPalette"));
    EXPECT_EQ(MetaInfo::getClassName(*metaInfo), String("Color Palette"));
    EXPECT_EQ(MetaInfo::getTitle(*metaInfo), String("Warm"));

    auto given = makeRef<Attributes>();
    MetaInfo::setTitle(*given, String("Given"));
    // The title of the given list is preferred to the file name "file".
    ObjectRef<IPreset> titled = handler->createPreset(folder.url("file.palette"), given.get());
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->getPresetName(), String("Given"));

    auto descriptor = makeRef<Descriptor>();
    // The description's title is used although the file "Cool.palette" was never written. Without
    // a description, the same location gives the name "Cool".
    ObjectRef<IPreset> opened = handler->openPreset(folder.url("Cool.palette"), descriptor.get());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->getPresetName(), String("From Index"));
    ObjectRef<IPreset> plain = handler->openPreset(folder.url("Cool.palette"), nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getPresetName(), String("Cool"));

    // What the handler makes stores and restores through the object's own format.
    auto document = makeRef<Document>();
    // Uses the first preset made above, so the text lands in the location it was created with.
    ASSERT_TRUE(created->store(document->asUnknown()));
    EXPECT_EQ(readFile(folder.at("Warm.palette")), "red green blue");
}

} // namespace
} // namespace tz::simplepresettest
