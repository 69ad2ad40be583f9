/*
 * Tests PresetFile by storing a small text document as a package in a temporary folder and
 * checking what comes back. Storing usually goes through storeExample; the checks then list the
 * package with itemsOf or open a second PresetFile at the same name, so the values come from disk
 * and not from the object that wrote them. Parameterised suites cover the naming of the data item,
 * stores that must fail and packages that are malformed, while the plain tests cover names,
 * descriptions and read-only locations. The fixture sets process-wide state, the root component's
 * texts, the debug output and the safe-save hook; SetUp prepares the first two and TearDown clears
 * the last two.
 */
#include "library/presets/model/PresetFile.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "framework/application/components/RootComponent.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

constexpr const char* kApplication = "PresetFileTestApp";

/** A small document with a format the test sets: its text is its whole data. */
class Document : public Implements<Object, IStorable> {
public:
    bool getFormat(FileType& out) const override {
        // Leaves out untouched when there is no format, so the result must be checked before out
        // is used.
        if (!hasFormat) return false;
        out = format;
        return true;
    }
    bool saveToStream(IStream& stream) const override {
        // Fails before any byte is written, which stands for a document that cannot save itself.
        if (failSave) return false;
        // A short write counts as failure: the stream has to report exactly the number of bytes in
        // text.
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    }
    bool loadFromStream(IStream& stream) override { return test::readAllInto(stream, text); }

    bool hasFormat = true;
    FileType format{"Example Document", "exdoc", "application/x-example"};
    // FailedStoreKeepsTheOldFile compares with this default literally, so changing it means
    // changing that test too.
    std::string text = "hello preset";
    bool failSave = false;
};

/** Descriptor data over a memory stream (or none). */
class Descriptor : public Implements<Object, IPresetDescriptorData> {
public:
    // Without a stream getDataStream returns null, the case in which a descriptor has a title but
    // no data.
    explicit Descriptor(bool withStream = true) {
        if (withStream) stream = makeRef<MemoryStream>();
    }
    String getTitle() const override { return title; }
    // Hands out the descriptor's own stream without adding a reference. Save and load therefore
    // work on one stream with one position, and a load after a save finds the position where the
    // save left it.
    IStream* getDataStream() override { return stream.get(); }

    String title;
    ObjectRef<MemoryStream> stream;
};

// A file that cannot be opened reads as an empty string, so a caller comparing two readings must
// first make sure that the earlier one is not empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening for output truncates, so earlier content at path is replaced; binary mode keeps the
// bytes as given.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Lists the item paths in the package's own order. A package that does not open gives an empty
// list, which looks the same as a package without items.
std::vector<std::string> itemsOf(const std::string& path) {
    std::vector<std::string> items;
    // The open function hands over a reference, which adoptRef takes on without counting it again.
    ObjectRef<IPackage> package = adoptRef(ZorvOpenPackage(path.c_str()));
    if (!package) return items;
    for (std::int32_t i = 0; i < package->countItems(); ++i) {
        std::string item;
        if (package->getItemPath(i, item)) items.push_back(item);
    }
    return items;
}

class PresetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The callback captures the fixture, so it has to be removed before the fixture is
        // destroyed; TearDown does that. The collected text is printed when a restore assertion
        // fails.
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
        // The root component outlives a single test and one test blanks its title, so both texts
        // are set again here. Together they give the generator text "Preset Test/1.2.3".
        RootComponent::instance().setTitle(String("Preset Test"));
        RootComponent::instance().setVersionText(String("1.2.3"));
    }
    // GoogleTest runs this after a failed assertion as well, so a hook set by one test does not
    // reach the next.
    void TearDown() override {
        ZorvSetDebugOutput(nullptr);
        ZorvSetSafeSaveHookForTesting(nullptr);
    }

    // Makes a new object on every call, without shared state: a second call with the same name has
    // to get its information from the file. The info is optional, and null means that the caller
    // supplies none.
    ObjectRef<PresetFile> presetAt(const std::string& name, PackageInfo* info = nullptr) {
        return makeRef<PresetFile>(folder.url(name), info);
    }
    // Stores document with a title and a class name and returns the object that wrote it. The
    // title is the name up to its last dot, so "Keys.preset" is stored as "Keys"; a name without a
    // dot is used whole. A failed store marks the test as failed but still returns, so later
    // checks run too.
    ObjectRef<PresetFile> storeExample(const std::string& name, Document& document) {
        auto info = makeRef<PackageInfo>();
        MetaInfo::setTitle(*info, String::fromUTF8(name.substr(0, name.rfind('.'))));
        Attributes::setString(*info, MetaInfo::kClassName, String("Example"));
        ObjectRef<PresetFile> preset = presetAt(name, info.get());
        EXPECT_TRUE(preset->store(document.asUnknown()));
        return preset;
    }

    test::ConfigurationHome config{kApplication};
    TemporaryFolder folder;
    std::string output;
};

struct DataCase {
    const char* what;
    bool hasFormat;
    const char* extension;
    const char* mimeType;
    const char* member;
    // The flag expected from describeData: 2 for the rows that count as text, 0 for the others.
    std::int32_t textFlag;
};

class PresetFileDataTest : public PresetFileTest, public ::testing::WithParamInterface<DataCase> {};

// Checks the naming rule twice, once by calling describeData directly and once through a stored
// package, so that the rule and the file cannot drift apart.
TEST_P(PresetFileDataTest, DataItemNameTextFlagAndMimeType) {
    const DataCase& c = GetParam();
    auto document = makeRef<Document>();
    document->hasFormat = c.hasFormat;
    document->format = FileType("Doc", c.extension, c.mimeType);

    FileType format("Doc", c.extension, c.mimeType);
    // A null format stands for a document whose getFormat returns false. The expected result is
    // then "data.bin" with flag 0 and an empty MIME type.
    const PresetFile::DataItem item = PresetFile::describeData(c.hasFormat ? &format : nullptr);
    EXPECT_EQ(item.memberName.toUTF8(), c.member);
    EXPECT_EQ(item.textFlag, c.textFlag);
    EXPECT_EQ(item.mimeType.toUTF8(), c.hasFormat ? c.mimeType : "");

    // What is stored names the same item, and the item is there.
    ObjectRef<PresetFile> preset = storeExample("Data.preset", *document);
    const std::vector<std::string> items = itemsOf(folder.at("Data.preset"));
    EXPECT_NE(std::find(items.begin(), items.end(), std::string(c.member)), items.end()) << c.member;
    // A second object is used so that the keys come from the package and not from the information
    // filled in while storing.
    auto reread = presetAt("Data.preset");
    IAttributes* metaInfo = reread->getMetaInfo();
    String text;
    EXPECT_EQ(Attributes::readString(*metaInfo, text, MetaInfo::kDataFile).toUTF8(), c.member);
    EXPECT_EQ(Attributes::readString(*metaInfo, text, MetaInfo::kDataMimeType).toUTF8(),
              c.hasFormat ? c.mimeType : "");
}

// The rows fix the edges of the text rule. An extension of json in any letter case is enough by
// itself, and keeps its case in the name: "JSON" gives "data.JSON" with flag 2 although the type
// is "application/x-other". Otherwise the MIME type decides: "+xml" and "+json" count at its end,
// "text/" at its start, and letter case matters, so "image/svg+xml" gives 2 but
// "application/a+xml-b" and "TEXT/plain" give 0. An empty extension still leaves the dot, as
// "data.".
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetFileDataTest,
    ::testing::Values(DataCase{"json extension whatever the type", true, "JSON", "application/x-other",
                               "data.JSON", 2},
                      DataCase{"plus xml at the end", true, "svg", "image/svg+xml", "data.svg", 2},
                      DataCase{"plus xml in the middle", true, "abc", "application/a+xml-b", "data.abc", 0},
                      DataCase{"plus json at the end", true, "ld", "application/ld+json", "data.ld", 2},
                      DataCase{"plus json in the middle", true, "ldx", "application/ld+json2", "data.ldx", 0},
                      DataCase{"text at the start", true, "txt", "text/plain", "data.txt", 2},
                      DataCase{"text inside", true, "odd", "application/text/plain", "data.odd", 0},
                      DataCase{"letter case counts", true, "up", "TEXT/plain", "data.up", 0},
                      DataCase{"binary", true, "bin2", "application/octet-stream", "data.bin2", 0},
                      DataCase{"no format", false, "", "", "data.bin", 0},
                      DataCase{"empty extension", true, "", "application/x-empty", "data.", 0}),
    test::CaseName());

TEST_F(PresetFileTest, StoreWritesTheDocumentKeysAndKeepsTheCallersKeys) {
    auto document = makeRef<Document>();
    storeExample("Keys.preset", *document);
    // Compares the whole list, so an extra item or a different order fails as well: the data item
    // comes first, the information second.
    EXPECT_EQ(itemsOf(folder.at("Keys.preset")), (std::vector<std::string>{"data.exdoc", "metainfo.xml"}));

    auto reread = presetAt("Keys.preset");
    IAttributes& metaInfo = *reread->getMetaInfo();
    String text;
    // The keys are spelled out here instead of using the MetaInfo constants, because they are part
    // of the file format: a constant with a changed value would break existing presets and must
    // fail here.
    EXPECT_EQ(Attributes::readString(metaInfo, text, "Document:MimeType"),
              String("application/x.zorv-preset"));
    EXPECT_EQ(Attributes::readString(metaInfo, text, "Document:Generator"), String("Preset Test/1.2.3"));
    EXPECT_EQ(Attributes::readString(metaInfo, text, "Preset:DataFile"), String("data.exdoc"));
    EXPECT_EQ(Attributes::readString(metaInfo, text, "Preset:DataMimeType"), String("application/x-example"));
    EXPECT_EQ(Attributes::readString(metaInfo, text, "Class:Name"), String("Example"));
    EXPECT_EQ(reread->getPresetName(), String("Keys"));
}

TEST_F(PresetFileTest, CreatorIsTheApplicationNameNeverTheUserOrMachine) {
    auto document = makeRef<Document>();
    storeExample("Creator.preset", *document);
    auto reread = presetAt("Creator.preset");
    String creator;
    Attributes::readString(*reread->getMetaInfo(), creator, "Document:Creator");
    EXPECT_EQ(creator.toUTF8(), kApplication);
    EXPECT_EQ(creator.toUTF8(), ZorvGetCreatorText());
    // Zero-filled and passed with one byte less than its size, so the text stays terminated even
    // if the host name is cut. If the call fails, the buffer stays empty and the comparison is
    // skipped.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    if (host[0]) {
        EXPECT_NE(creator.toUTF8(), host);
    }
    // USER may be unset, as in some build environments; there is then nothing to compare.
    if (const char* user = ::getenv("USER")) {
        EXPECT_NE(creator.toUTF8(), user);
    }
}

TEST_F(PresetFileTest, GeneratorFallsBackToTheApplicationName) {
    // An empty title leaves only the component's name for the generator, while the version from
    // SetUp is still appended after a slash.
    RootComponent::instance().setTitle(String());
    auto document = makeRef<Document>();
    storeExample("Generator.preset", *document);
    String generator;
    // The temporary PresetFile lives until the end of this statement, long enough for the
    // information it owns to be read.
    Attributes::readString(*presetAt("Generator.preset")->getMetaInfo(), generator, "Document:Generator");
    String expected = RootComponent::instance().getName();
    expected.append(String("/1.2.3"));
    EXPECT_EQ(generator, expected);
}

TEST_F(PresetFileTest, RestoreAfterTheFileWasRenamed) {
    auto document = makeRef<Document>();
    document->text = "the stored state";
    storeExample("Original.preset", *document);
    // Renamed behind PresetFile's back, so the information inside the package still carries the
    // title "Original" while the file is called "Renamed".
    std::filesystem::rename(folder.at("Original.preset"), folder.at("Renamed.preset"));

    auto preset = presetAt("Renamed.preset");
    auto target = makeRef<Document>();
    // Cleared so that the default text cannot pass for a restored one.
    target->text.clear();
    ASSERT_TRUE(preset->restore(target->asUnknown())) << output;
    EXPECT_EQ(target->text, "the stored state");
    EXPECT_EQ(preset->getPresetName(), String("Renamed"));
    EXPECT_EQ(MetaInfo::getTitle(*preset->getMetaInfo()), String("Renamed")) << "the file's name wins";
}

TEST_F(PresetFileTest, TitleWithIllegalCharactersComesBackFromItsLegalName) {
    auto document = makeRef<Document>();
    auto info = makeRef<PackageInfo>();
    // The colon and the slash are what make this title differ from its file name, which is built
    // with ZorvMakeLegalFileName.
    MetaInfo::setTitle(*info, String("Lead: Bright/Warm"));
    auto stored =
        makeRef<PresetFile>(folder.url(ZorvMakeLegalFileName("Lead: Bright/Warm") + ".preset"), info.get());
    ASSERT_TRUE(stored->store(document->asUnknown()));

    auto reread = presetAt(ZorvMakeLegalFileName("Lead: Bright/Warm") + ".preset");
    // Called for its effect, not its result: the information is read before the name is asked for.
    // The stored title is expected because the file name is its legal form; in the rename test,
    // where the two no longer belong together, the file's name is expected instead.
    reread->getMetaInfo();
    EXPECT_EQ(reread->getPresetName(), String("Lead: Bright/Warm"));
}

TEST_F(PresetFileTest, EmptyLocationIsReadOnlyWithoutUrl) {
    auto preset = makeRef<PresetFile>();
    Url out;
    EXPECT_FALSE(preset->getUrl(out));
    EXPECT_TRUE(preset->isReadOnly());
    auto document = makeRef<Document>();
    // Both directions must report failure when there is no location, even though the document
    // itself could be stored.
    EXPECT_FALSE(preset->store(document->asUnknown()));
    EXPECT_FALSE(preset->restore(document->asUnknown()));
    EXPECT_NE(preset->getMetaInfo(), nullptr) << "empty information rather than none";

    // No file exists at this place yet; a location in a writable folder is enough to have a URL
    // and not be read-only.
    auto located = presetAt("Some.preset");
    EXPECT_TRUE(located->getUrl(out));
    EXPECT_FALSE(located->isReadOnly());
}

TEST_F(PresetFileTest, DescriptionRoundTripAndStreamlessDescriptor) {
    auto document = makeRef<Document>();
    storeExample("Described.preset", *document);
    auto source = presetAt("Described.preset");
    auto descriptor = makeRef<Descriptor>();
    ASSERT_TRUE(source->saveDescription(*descriptor));
    // Set after saving and different from the stored title "Described", so the name found below
    // can only come from the descriptor's getTitle.
    descriptor->title = String("From Descriptor");

    auto target = makeRef<PresetFile>();
    ASSERT_TRUE(target->loadDescription(*descriptor)) << "the stream is read from its start";
    EXPECT_EQ(target->getPresetName(), String("From Descriptor"));
    String text;
    EXPECT_EQ(Attributes::readString(*target->getMetaInfo(), text, "Preset:DataFile"), String("data.exdoc"));
    EXPECT_EQ(Attributes::readString(*target->getMetaInfo(), text, "Class:Name"), String("Example"));

    auto streamless = makeRef<Descriptor>(false);
    streamless->title = String("Nothing");
    // A refused descriptor must leave the target as the earlier load made it. Its title "Nothing"
    // must not be taken over either, which the two checks below confirm.
    EXPECT_FALSE(target->saveDescription(*streamless));
    EXPECT_FALSE(target->loadDescription(*streamless));
    EXPECT_EQ(target->getPresetName(), String("From Descriptor"));
    EXPECT_EQ(Attributes::readString(*target->getMetaInfo(), text, "Class:Name"), String("Example"));
}

TEST_F(PresetFileTest, MadeFromDescriptionNamedByItElseByLocation) {
    auto document = makeRef<Document>();
    storeExample("Described.preset", *document);
    auto described = makeRef<Descriptor>();
    ASSERT_TRUE(presetAt("Described.preset")->saveDescription(*described));
    described->title = String("From Descriptor");
    auto broken = makeRef<Descriptor>();
    // Has to stay unused: with a stream that is no archive, the name falls back to that of the
    // location.
    broken->title = String("Never Read");
    (void)broken->stream->write("not an archive", 14);

    struct Case {
        const char* what;
        Descriptor* data;
        const char* name;
        const char* className; // of the meta information
    } cases[] = {
        {"a description that loads", described.get(), "From Descriptor", "Example"},
        {"one that does not", broken.get(), "Elsewhere", ""},
    };
    // Nothing is ever stored at "Elsewhere.preset". When the description does not load there is
    // thus no package to read instead, and the class name stays empty. The location is kept in
    // both cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto preset = makeRef<PresetFile>(folder.url("Elsewhere.preset"), *c.data);
        EXPECT_EQ(preset->getPresetName(), String(c.name));
        EXPECT_EQ(MetaInfo::getClassName(*preset->getMetaInfo()), String(c.className));
        Url location;
        ASSERT_TRUE(preset->getUrl(location));
        EXPECT_TRUE(location.isEqual(folder.url("Elsewhere.preset")));
    }
}

TEST_F(PresetFileTest, DescriptionIsReadOnFirstUseWithTheSubFolderSetAside) {
    auto document = makeRef<Document>();
    storeExample("Described.preset", *document);
    auto described = makeRef<Descriptor>();
    ASSERT_TRUE(presetAt("Described.preset")->saveDescription(*described));
    described->title = String("From Descriptor");
    // An archive's start that does not read to its end: the package is read instead.
    auto cut = makeRef<Descriptor>();
    // The same title as the complete description, so both cases expect the same name before
    // anything is read. Here a package does exist at the location, which supplies the class name
    // when the description turns out to be cut short.
    cut->title = String("From Descriptor");
    (void)cut->stream->write(described->stream->getBuffer(), 12);

    struct Case {
        const char* what;
        Descriptor* data;
    } cases[] = {{"a description that reads", described.get()}, {"one that does not", cut.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto preset = makeRef<PresetFile>(folder.url("Described.preset"), *c.data);
        // Set while the information is still unread. The value has to be held apart and then win
        // over what the later reading brings in, which is checked at the end of the loop.
        preset->setSubFolder(String("Keys/Soft"));
        EXPECT_EQ(preset->getPresetName(), String("From Descriptor"));
        EXPECT_EQ(getPresetSubFolder(*preset), String("Keys/Soft"));
        // Has to come before any getMetaInfo call, since asking for the information would load it
        // and the check would prove nothing.
        EXPECT_EQ(preset->getPackageInfoObject(), nullptr) << "nothing read for the name and sub folder";

        // A copy made now shares what either reads.
        ObjectRef<PresetFile> copy = adoptRef(static_cast<PresetFile*>(preset->clone()));
        // Only the clone lies between this check and the null one above, so making the copy is
        // what brings the information object into being. Both presets then point to the same
        // object, and reading through either one serves the other.
        ASSERT_NE(preset->getPackageInfoObject(), nullptr);
        EXPECT_EQ(copy->getPackageInfoObject(), preset->getPackageInfoObject());
        EXPECT_EQ(MetaInfo::getClassName(*copy->getMetaInfo()), String("Example"));
        String text;
        EXPECT_EQ(Attributes::readString(*copy->getMetaInfo(), text, MetaInfo::kSubFolder),
                  String("Keys/Soft"));
        EXPECT_EQ(getPresetSubFolder(*preset), String("Keys/Soft"));
    }
}

// One preset goes through all three inputs, so a change made by an earlier input would also show
// in the later rounds.
TEST_F(PresetFileTest, DescriptorThatIsNoBinaryArchiveChangesNothing) {
    auto preset = makeRef<PresetFile>();
    Attributes::setString(*preset->getMetaInfo(), "Class:Name", String("Kept"));
    preset->setPresetName(String("Kept Name"));
    // The inputs are an empty stream, plain text, and twelve bytes that begin with ".zrv". The
    // last needs its explicit length: the bytes contain zeros, and without the 12 the string would
    // end after five characters.
    for (const std::string& bytes : {std::string(), std::string("not an archive at all"),
                                     std::string(".zrv\x01\x00\x00\x00\xff\xff\xff\x7f", 12)}) {
        auto descriptor = makeRef<Descriptor>();
        descriptor->title = String("Other");
        (void)descriptor->stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_FALSE(preset->loadDescription(*descriptor));
        EXPECT_EQ(preset->getPresetName(), String("Kept Name"));
        EXPECT_EQ(MetaInfo::getClassName(*preset->getMetaInfo()), String("Kept"));
    }
}

// One way for a store to fail. The optional arrange prepares the document or the environment;
// notStorable passes a plain object in place of the document.
struct FailureCase {
    const char* what;
    std::function<void(Document&)> arrange;
    bool notStorable;
};

class PresetFileFailureTest : public PresetFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PresetFileFailureTest, FailedStoreKeepsTheOldFile) {
    const FailureCase& c = GetParam();
    auto document = makeRef<Document>();
    // The good file is stored before arrange runs; otherwise the commit hook would already make
    // this first store fail.
    storeExample("Kept.preset", *document);
    const std::string before = readFile(folder.at("Kept.preset"));
    // readFile gives an empty string for a missing file, so without this check two failed readings
    // would compare as equal.
    ASSERT_FALSE(before.empty());

    auto changed = makeRef<Document>();
    changed->text = "a different state";
    if (c.arrange) c.arrange(*changed);
    auto preset = presetAt("Kept.preset");
    // A bare Object does not implement IStorable, so there is nothing in it that could write the
    // data.
    auto plain = makeRef<Object>();
    EXPECT_FALSE(preset->store(c.notStorable ? plain->asUnknown() : changed->asUnknown()));
    // Compares every byte, so a file rewritten with equal content but different packaging would
    // also be noticed.
    EXPECT_EQ(readFile(folder.at("Kept.preset")), before);

    auto target = makeRef<Document>();
    ASSERT_TRUE(presetAt("Kept.preset")->restore(target->asUnknown()));
    EXPECT_EQ(target->text, "hello preset");
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetFileFailureTest,
    ::testing::Values(FailureCase{"data save fails", [](Document& d) { d.failSave = true; }, false},
                      FailureCase{"commit fails",
                                  [](Document&) {
                                      // The finished temporary file vanishes before it replaces the old one.
                                      ZorvSetSafeSaveHookForTesting([](const std::string& temporary) {
                                          // With the temporary file gone, the step that should
                                          // move it over "Kept.preset" has nothing to move. The
                                          // hook applies to the whole process until TearDown
                                          // clears it.
                                          std::remove(temporary.c_str());
                                      });
                                  },
                                  false},
                      FailureCase{"object not storable", nullptr, true}),
    test::CaseName());

TEST_F(PresetFileTest, ReadOnlyFolderKeepsTheOldFile) {
    auto document = makeRef<Document>();
    storeExample("Locked.preset", *document);
    const std::string before = readFile(folder.at("Locked.preset"));
    // Protected only after the first store, which has to create its file in this folder.
    const auto locked = folder.protectFolder();
    auto changed = makeRef<Document>();
    changed->text = "changed";
    auto preset = presetAt("Locked.preset");
    // The file itself may be written; the folder, where the new file is made, may not. The write bits
    // answer the same for the administrator.
    EXPECT_TRUE(preset->isReadOnly());
    // Permission bits do not stop the superuser, so the store below would succeed. The isReadOnly
    // check above still runs for that user because it does not depend on who is running.
    if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes into read-only folders";
    EXPECT_FALSE(preset->store(changed->asUnknown()));
    EXPECT_EQ(readFile(folder.at("Locked.preset")), before);
}

/** Writes a zip package of the given items (path → bytes) at path. */
void writePackage(const std::string& path, const std::map<std::string, std::string>& items) {
    ObjectRef<IPackage> package = adoptRef(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
    // A failed ASSERT returns from this helper only, not from the test that called it; the test is
    // marked as failed but continues.
    ASSERT_TRUE(package);
    // The map is ordered by path, so "data.exdoc" is written before "metainfo.xml" however the
    // caller lists them.
    for (const auto& [item, bytes] : items) {
        ObjectRef<IStream> stream = adoptRef(package->openItem(item.c_str(), IFileSystem::kModeCreate));
        ASSERT_TRUE(stream) << item;
        ASSERT_EQ(stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size())),
                  static_cast<std::int32_t>(bytes.size()));
    }
    // Comes after the loop because the item streams are released at the end of each round, before
    // the package is finished.
    ASSERT_TRUE(package->writePackage());
}

/** "metainfo.xml" naming dataFile as the data item. */
std::string metaInfoNaming(const std::string& dataFile) {
    // dataFile goes into the attribute as it is, without escaping, so it must not contain quotes,
    // ampersands or angle brackets.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaInformation>\n"
           "  <Attribute id=\"Document:Title\" value=\"Bad\"/>\n"
           "  <Attribute id=\"Preset:DataFile\" value=\"" +
           dataFile + "\"/>\n</MetaInformation>\n";
}

struct BadPackageCase {
    const char* what;
    std::function<void(const TemporaryFolder&, const std::string& path)> make;
    // When false, the data file key is expected to be empty. That covers information that cannot
    // be read as well as information that reads but has no such key.
    bool metaInfoReads; // the information itself is fine, only the data is not
};

class PresetFileBadPackageTest : public PresetFileTest,
                                 public ::testing::WithParamInterface<BadPackageCase> {};

TEST_P(PresetFileBadPackageTest, RefusedWithoutCrashOrReadOutside) {
    const BadPackageCase& c = GetParam();
    // Placed beside the package so that the absolute and climbing paths point to a file that
    // really exists. A restore that followed them would find this text, and the comparison below
    // would catch it.
    writeFile(folder.at("outside.exdoc"), "secret outside the package");
    c.make(folder, folder.at("Bad.preset"));

    auto target = makeRef<Document>();
    target->text = "untouched";
    EXPECT_FALSE(presetAt("Bad.preset")->restore(target->asUnknown()));
    EXPECT_NE(target->text, "secret outside the package");

    // A separate object, so the information is read without a failed restore before it.
    auto preset = presetAt("Bad.preset");
    IAttributes* metaInfo = preset->getMetaInfo();
    // Even a package that cannot be read yields an information object, so callers get empty
    // information instead of null.
    ASSERT_NE(metaInfo, nullptr);
    if (!c.metaInfoReads) {
        EXPECT_TRUE(MetaInfo::getDataFile(*metaInfo).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presets, PresetFileBadPackageTest,
    ::testing::Values(
        BadPackageCase{
            "not a zip",
            [](const TemporaryFolder&, const std::string& path) { writeFile(path, "PK but not really"); },
            false},
        BadPackageCase{"empty file",
                       [](const TemporaryFolder&, const std::string& path) { writeFile(path, ""); }, false},
        BadPackageCase{"data file missing",
                       [](const TemporaryFolder&, const std::string& path) {
                           writePackage(path, {{"metainfo.xml", metaInfoNaming("data.exdoc")}});
                       },
                       true},
        BadPackageCase{"no data file key",
                       [](const TemporaryFolder&, const std::string& path) {
                           // The information parses but names no data item. The "data.exdoc"
                           // beside it must not be picked up as a guess.
                           writePackage(path, {{"metainfo.xml", "<MetaInformation/>"}, {"data.exdoc", "x"}});
                       },
                       false},
        BadPackageCase{"absolute data file",
                       [](const TemporaryFolder& folder, const std::string& path) {
                           // The only case that needs the folder argument: the absolute path is
                           // known only once the temporary folder exists.
                           writePackage(path, {{"metainfo.xml", metaInfoNaming(folder.at("outside.exdoc"))}});
                       },
                       true},
        BadPackageCase{"data file climbs out",
                       [](const TemporaryFolder&, const std::string& path) {
                           writePackage(path, {{"metainfo.xml", metaInfoNaming("../outside.exdoc")}});
                       },
                       true},
        BadPackageCase{"data file climbs out below a folder",
                       [](const TemporaryFolder&, const std::string& path) {
                           // Resolved step by step, "a" goes down, the first ".." returns to the
                           // top and the second leaves it. The path does not begin with "..", so
                           // looking at its start alone would let it through.
                           writePackage(path, {{"metainfo.xml", metaInfoNaming("a/../../outside.exdoc")}});
                       },
                       true},
        BadPackageCase{"information not xml",
                       [](const TemporaryFolder&, const std::string& path) {
                           writePackage(path, {{"metainfo.xml", "<<<not xml"}, {"data.exdoc", "x"}});
                       },
                       false},
        BadPackageCase{
            "information too deep",
            [](const TemporaryFolder&, const std::string& path) {
                // Builds 5000 nested elements that are never closed. A reader that calls itself
                // once per level would go equally deep, so the depth has to end in a refusal and
                // not in an exhausted stack.
                std::string deep;
                for (int i = 0; i < 5000; ++i)
                    deep += "<a>";
                writePackage(path, {{"metainfo.xml", "<MetaInformation>" + deep}, {"data.exdoc", "x"}});
            },
            false},
        BadPackageCase{"no information",
                       [](const TemporaryFolder&, const std::string& path) {
                           // The data item is present, but without information nothing names it,
                           // so restore has to fail.
                           writePackage(path, {{"data.exdoc", "x"}});
                       },
                       false}),
    test::CaseName());

} // namespace
} // namespace tz
