/*
 * Tests collection files with real packages in a temporary folder. A Song stores its parts as
 * members and its extras as named items, and a second PresetCollection reads the file back, so
 * that nothing comes from the memory of the first. The tests then follow what is allowed during a
 * store and outside it, the description that replaces the package, and members that outlive the
 * part list they came from. The last group replaces the part list in a package with hand-written
 * XML and checks what is refused.
 */
#include "library/presets/collections/PresetCollection.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "framework/application/actions/Action.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

/** A piece of text as data, with a format or none. */
class TextData : public Implements<Object, IStorable> {
public:
    TextData() = default;
    TextData(std::string text, FileType format) : text(std::move(text)), format(std::move(format)) {}

    bool getFormat(FileType& out) const override {
        // An empty format stands for data without one. Such a part is stored with the extension
        // "bin" and without a MIME type, as the three-member test shows.
        if (format.isEmpty()) return false;
        out = format;
        return true;
    }
    bool saveToStream(IStream& stream) const override {
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    }
    bool loadFromStream(IStream& stream) override { return test::readAllInto(stream, text); }

    std::string text;
    FileType format;
};

using test::readAll;

// The extension "note" reappears in the names of the stored items, and the MIME type in the
// attributes of the part.
const FileType kNoteFormat("Note", "note", "text/x-note");

/** An object of several parts: each a title and a text, and extra items it writes itself. */
class Song : public Implements<Object, IMultiPresetStorable> {
public:
    struct Part {
        std::string title;
        std::string text;
        FileType format;
    };

    // Writes the members first, then the extras, then calls the hook, so the hook sees a
    // collection that has everything in it while its store is still running.
    bool storeParts(IPresetCollection& collection) override {
        for (const Part& part : parts) {
            auto metaInfo = makeRef<Attributes>();
            MetaInfo::setTitle(*metaInfo, String::fromUTF8(part.title));
            // An attribute of the song's own, to see that what is passed to addPreset travels into
            // the stored part list.
            Attributes::setString(*metaInfo, "Song:Role", String("part"));
            ObjectRef<IPreset> member = collection.addPreset(*metaInfo);
            if (!member) return false;
            auto data = makeRef<TextData>(part.text, part.format);
            if (!member->store(data->asUnknown())) return false;
        }
        for (const auto& [path, content] : extras) {
            ObjectRef<IStream> stream = collection.openStream(String::fromUTF8(path), 19);
            if (!stream) return false;
            stream->write(content.data(), static_cast<std::int32_t>(content.size()));
        }
        if (duringStore) duringStore(collection);
        // Fails after the parts are written, so a test can see how the collection leaves its state
        // after a store that got that far.
        return !failStore;
    }
    // Rebuilds the parts from the members in index order. The extras work differently: their paths
    // are the caller's requests, and only the contents are filled in.
    bool restoreParts(IPresetCollection& collection) override {
        parts.clear();
        for (std::int32_t index = 0; index < collection.countPresets(); index++) {
            ObjectRef<IPreset> member = collection.getPreset(index);
            if (!member) return false;
            auto data = makeRef<TextData>();
            if (!member->restore(data->asUnknown())) return false;
            // The format stays empty because a restore is not told it; the tests compare title and
            // text.
            parts.push_back({member->getPresetName().toUTF8(), data->text, FileType()});
        }
        for (auto& [path, content] : extras) {
            ObjectRef<IStream> stream = collection.openStream(String::fromUTF8(path), 6);
            // A marker instead of an empty text, so a missing item cannot pass for an empty one.
            content = stream ? readAll(*stream) : "(missing)";
        }
        return true;
    }

    std::vector<Part> parts;
    std::vector<std::pair<std::string, std::string>> extras;
    std::function<void(IPresetCollection&)> duringStore;
    bool failStore = false;
};

/** Descriptor data over a memory stream. */
class Descriptor : public Implements<Object, IPresetDescriptorData> {
public:
    String getTitle() const override { return title; }
    // Lends the pointer; the descriptor keeps the reference. Saving and loading a description use
    // the same stream, so one descriptor can carry it from one collection to another.
    IStream* getDataStream() override { return stream.get(); }
    String title;
    ObjectRef<MemoryStream> stream = makeRef<MemoryStream>();
};

// Lists the item paths in the package's own order. A package that does not open gives an empty
// list, which then fails the caller's comparison.
std::vector<std::string> itemsOf(const std::string& path) {
    std::vector<std::string> items;
    ObjectRef<IPackage> package = adoptRef(ZorvOpenPackage(path.c_str()));
    if (!package) return items;
    for (std::int32_t index = 0; index < package->countItems(); ++index) {
        std::string item;
        if (package->getItemPath(index, item)) items.push_back(item);
    }
    return items;
}

// A missing key leaves the text empty, so comparing with "" is how the tests check that an
// attribute is absent.
std::string partText(IAttributes& list, const char* key) {
    String text;
    Attributes::readString(list, text, key);
    return text.toUTF8();
}

std::string partKey(IPreset& member, const char* key) { return partText(*member.getMetaInfo(), key); }

/** Records what a collection tells its progress indicator. */
class RecordingProgress : public Implements<Object, IProgressIndicator> {
public:
    // Titles, texts, values and options are dropped; the tests care how often a read begins and
    // ends.
    void setTitle(const String&) override {}
    void setText(const String&) override {}
    void setProgress(const ProgressValue&) override {}
    void setOptions(std::uint32_t) override {}
    void beginProgress() override { calls.emplace_back("begin"); }
    void endProgress() override { calls.emplace_back("end"); }
    std::vector<std::string> calls;
};

class PresetCollectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        registerPresetCollectionClasses();
        // Collects the debug text so that a failed expectation can print it. The function captures
        // this fixture, so TearDown has to remove it before the fixture ends.
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
    }
    void TearDown() override { ZorvSetDebugOutput(nullptr); }

    // Makes an object for the location; no package needs to be there yet.
    ObjectRef<PresetCollection> collectionAt(const std::string& name) {
        return makeRef<PresetCollection>(folder.url(name));
    }
    /** Stores song as name and answers the collection that stored it. */
    ObjectRef<PresetCollection> store(Song& song, const std::string& name = "Song.multipreset") {
        ObjectRef<PresetCollection> collection = collectionAt(name);
        // Not fatal, because the helper returns the collection; the collected debug text explains
        // a failure.
        EXPECT_TRUE(collection->store(song.asUnknown())) << output;
        return collection;
    }

    test::ConfigurationHome config{"PresetCollectionTestApp"};
    TemporaryFolder folder;
    std::string output;
};

TEST_F(PresetCollectionTest, ThreeMembersComeBackInOrder) {
    auto song = makeRef<Song>();
    song->parts = {{"Verse", "verse text", kNoteFormat},
                   {"Chorus", "chorus text", FileType()},
                   {"Bridge", "bridge text", kNoteFormat}};
    ObjectRef<PresetCollection> stored = store(*song);
    EXPECT_EQ(stored->reserved(), 0);

    const std::vector<std::string> items = itemsOf(folder.at("Song.multipreset"));
    // The first part takes "data.note", the second has no format and takes "data.bin", and the
    // third finds "data.note" taken and becomes "data (1).note". The paths are listed in byte
    // order, not in the order of writing: a space sorts before a dot.
    EXPECT_EQ(items, (std::vector<std::string>{"Data/data (1).note", "Data/data.bin", "Data/data.note",
                                               "metainfo.xml", "presetparts.xml"}));

    // A new object for the same file, so titles and texts have to come from the package.
    ObjectRef<PresetCollection> reader = collectionAt("Song.multipreset");
    auto restored = makeRef<Song>();
    ASSERT_TRUE(reader->restore(restored->asUnknown())) << output;
    ASSERT_EQ(restored->parts.size(), 3u);
    const char* titles[] = {"Verse", "Chorus", "Bridge"};
    const char* texts[] = {"verse text", "chorus text", "bridge text"};
    for (std::size_t index = 0; index < 3; index++) {
        EXPECT_EQ(restored->parts[index].title, titles[index]);
        EXPECT_EQ(restored->parts[index].text, texts[index]);
    }
    EXPECT_EQ(MetaInfo::getTitle(*reader->getMetaInfo()).toUTF8(), "Song");
    EXPECT_EQ(partText(*reader->getMetaInfo(), MetaInfo::kMimeType), PresetCollection::kMimeType);

    // Each part names its own item, which exists; no single data item of a plain preset file.
    ObjectRef<IPackage> package = adoptRef(ZorvOpenPackage(folder.at("Song.multipreset").c_str()));
    ASSERT_TRUE(package);
    std::vector<std::string> dataFiles;
    for (std::int32_t index = 0; index < reader->countPresets(); index++) {
        ObjectRef<IPreset> member = reader->getPreset(index);
        dataFiles.push_back(partKey(*member, MetaInfo::kDataFile));
        EXPECT_TRUE(package->itemExists(dataFiles.back().c_str())) << dataFiles.back();
        EXPECT_EQ(partKey(*member, "Song:Role"), "part");
        EXPECT_TRUE(member->isReadOnly());
    }
    // In member order, unlike the item listing above: "data (1).note" was written last and belongs
    // to the last member.
    EXPECT_EQ(dataFiles, (std::vector<std::string>{"Data/data.note", "Data/data.bin", "Data/data (1).note"}));
    EXPECT_TRUE(partText(*reader->getMetaInfo(), MetaInfo::kDataFile).empty());
    EXPECT_EQ(partKey(*reader->getPreset(0), MetaInfo::kDataMimeType), "text/x-note");
    EXPECT_EQ(partKey(*reader->getPreset(1), MetaInfo::kDataMimeType), "");
    // Three members have the indices 0 to 2; both sides of that range give null.
    EXPECT_EQ(reader->getPreset(3), nullptr);
    EXPECT_EQ(reader->getPreset(-1), nullptr);
}

TEST_F(PresetCollectionTest, MembersReadOutsideARestoreOpenThePackageThemselves) {
    auto song = makeRef<Song>();
    song->parts = {{"Verse", "verse text", kNoteFormat}, {"Chorus", "chorus text", kNoteFormat}};
    song->extras = {{"Extras/lyrics.txt", "la la la"}};
    store(*song);

    ObjectRef<PresetCollection> reader = collectionAt("Song.multipreset");
    // Nothing was restored through this reader before, so getPreset has to bring in the part list
    // by itself.
    ObjectRef<IPreset> member = reader->getPreset(1);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->getPresetName().toUTF8(), "Chorus");
    auto data = makeRef<TextData>();
    EXPECT_TRUE(member->restore(data->asUnknown()));
    EXPECT_EQ(data->text, "chorus text");
    Url memberUrl;
    EXPECT_TRUE(member->getUrl(memberUrl));
    String text;
    memberUrl.getUrl(text, true);
    EXPECT_NE(text.toUTF8().find("preset=1"), std::string::npos) << text.toUTF8();

    // Reading an extra item outside a restore gives a copy in memory.
    ObjectRef<IStream> stream = reader->openStream(String("Extras/lyrics.txt"), 6);
    ASSERT_TRUE(stream);
    EXPECT_EQ(readAll(*stream), "la la la");
    EXPECT_FALSE(reader->openStream(String("Extras/none.txt"), 6));
    // Members and writing streams exist only inside a store.
    auto metaInfo = makeRef<Attributes>();
    // The reader is not storing, so there is no package being written that could take a new
    // member.
    EXPECT_FALSE(reader->addPreset(*metaInfo));
    EXPECT_FALSE(reader->openStream(String("Extras/new.txt"), 19));
    // The member came from a file that can be read, but storing into it is refused all the same.
    EXPECT_FALSE(member->store(makeRef<TextData>("x", kNoteFormat)->asUnknown()));

    // Restoring through the collection reads the extras from the open package.
    auto restored = makeRef<Song>();
    // The content starts empty, so the text compared below can only come from the package.
    restored->extras = {{"Extras/lyrics.txt", ""}};
    ASSERT_TRUE(reader->restore(restored->asUnknown()));
    EXPECT_EQ(restored->extras[0].second, "la la la");
}

TEST_F(PresetCollectionTest, CurrentHandlerOnlyDuringAStoreAndNeverInACopy) {
    auto song = makeRef<Song>();
    song->parts = {{"Verse", "verse text", kNoteFormat}};
    ObjectRef<PresetCollection> collection = collectionAt("Song.multipreset");
    ObjectRef<PresetCollection> copy;
    // Runs inside storeParts. It checks the handler while it is set and takes the clone at that
    // moment, when a plain copy of the fields would include it.
    song->duringStore = [&](IPresetCollection&) {
        EXPECT_NE(collection->getCurrentHandler(), nullptr);
        copy = adoptRef(static_cast<PresetCollection*>(collection->clone()));
    };
    ASSERT_TRUE(collection->store(song->asUnknown()));
    EXPECT_EQ(collection->getCurrentHandler(), nullptr);
    // Also proves that the hook was called; otherwise the checks inside it would have been skipped
    // without notice.
    ASSERT_TRUE(copy);
    // The store's handler is gone now: a copy that kept it would write through a dead pointer.
    EXPECT_EQ(copy->getCurrentHandler(), nullptr);
    auto metaInfo = makeRef<Attributes>();
    EXPECT_FALSE(copy->addPreset(*metaInfo));
    EXPECT_FALSE(copy->openStream(String("late.bin"), 19));
    // The clone drops the handler but refers to the same part list object.
    EXPECT_EQ(copy->getPartList(), collection->getPartList());

    // A failing store sets the handler back as well.
    song->failStore = true;
    // The hook runs again here and the song fails after writing its part, so this covers the way
    // out of a store that was already under way.
    EXPECT_FALSE(collection->store(song->asUnknown()));
    EXPECT_EQ(collection->getCurrentHandler(), nullptr);
    // An object that is no multi-part object is neither written nor read.
    EXPECT_FALSE(collection->store(makeRef<TextData>("x", kNoteFormat)->asUnknown()));
}

TEST_F(PresetCollectionTest, DescriptionRoundTripsWithoutThePackage) {
    auto song = makeRef<Song>();
    song->parts = {{"Verse", "verse text", kNoteFormat}, {"Chorus", "chorus text", FileType()}};
    store(*song);
    auto descriptor = makeRef<Descriptor>();
    descriptor->title = String("Described");
    // A temporary collection reads the package and writes the description into the descriptor's
    // stream. The test does not rewind that stream before it is loaded from below.
    ASSERT_TRUE(collectionAt("Song.multipreset")->saveDescription(*descriptor));

    // A collection at a place where no package is: everything comes from the description.
    ObjectRef<PresetCollection> loaded = collectionAt("Nowhere.multipreset");
    ASSERT_TRUE(loaded->loadDescription(*descriptor));
    // Two names from two sources: the preset name is the descriptor's title, while the title in
    // the attributes is the one stored with the package.
    EXPECT_EQ(loaded->getPresetName().toUTF8(), "Described");
    EXPECT_EQ(MetaInfo::getTitle(*loaded->getMetaInfo()).toUTF8(), "Song");
    ASSERT_EQ(loaded->countPresets(), 2);
    EXPECT_EQ(loaded->getPreset(1)->getPresetName().toUTF8(), "Chorus");
    EXPECT_EQ(partKey(*loaded->getPreset(1), MetaInfo::kDataFile), "Data/data.bin");

    // A stream that is no description changes nothing.
    auto junk = makeRef<Descriptor>();
    junk->title = String("Junk");
    junk->stream->write("not an archive", 14);
    EXPECT_FALSE(loaded->loadDescription(*junk));
    // The title "Junk" was on offer, so a load that took the title before reading the stream would
    // show here. The two parts loaded earlier stay as well.
    EXPECT_EQ(loaded->getPresetName().toUTF8(), "Described");
    EXPECT_EQ(loaded->countPresets(), 2);
}

// ---- members ---------------------------------------------------------------------------------------------

TEST_F(PresetCollectionTest, MembersAreReadOnlyViewsOfTheirPartsAndOutliveTheList) {
    auto song = makeRef<Song>();
    song->parts = {{"Verse", "verse text", kNoteFormat}, {"Chorus", "chorus text", kNoteFormat}};
    store(*song);
    auto descriptor = makeRef<Descriptor>();
    ASSERT_TRUE(collectionAt("Song.multipreset")->saveDescription(*descriptor));

    ObjectRef<PresetCollection> reader = collectionAt("Song.multipreset");
    ObjectRef<IPreset> chorus = reader->getPreset(1);
    ASSERT_TRUE(chorus);
    EXPECT_TRUE(chorus->isReadOnly());
    EXPECT_EQ(chorus->getPresetName().toUTF8(), "Chorus");
    EXPECT_EQ(chorus->getMetaInfo(), static_cast<IAttributes*>(reader->getPartList()->at(1)))
        << "the part itself, so what is written into it reaches the part list";

    // The interface has no clone, so the member is taken back to its class first.
    auto* member = unknown_cast<Preset>(static_cast<IUnknown*>(chorus.get()));
    ASSERT_NE(member, nullptr);
    ObjectRef<Object> copy = adoptRef(member->clone());
    auto* clone = unknown_cast<Preset>(copy->asUnknown());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getPresetName().toUTF8(), "Chorus");
    EXPECT_TRUE(clone->isReadOnly());
    EXPECT_EQ(clone->getMetaInfo(), nullptr) << "a clone is a plain preset, not a member";
    Url cloneUrl;
    // Without a collection behind it, the clone has no location to give.
    EXPECT_FALSE(clone->getUrl(cloneUrl));

    // Reading the description again replaces the part list and frees its parts, which the member still
    // reads: with a plain pointer to its part this is a use after free.
    ASSERT_TRUE(reader->loadDescription(*descriptor));
    ASSERT_NE(reader->getPartList()->at(1), nullptr);
    // The list now has a new object at index 1, while the member still answers the part it was
    // made with.
    EXPECT_NE(chorus->getMetaInfo(), static_cast<IAttributes*>(reader->getPartList()->at(1)));
    EXPECT_EQ(partKey(*chorus, MetaInfo::kTitle), "Chorus");
    // Both parts have the extension "note", so the second one carries the number. The member reads
    // this name from its own part and not from the new list.
    EXPECT_EQ(partKey(*chorus, MetaInfo::kDataFile), "Data/data (1).note");
    Url location;
    EXPECT_TRUE(chorus->getUrl(location));
    // The index in a member's location comes from finding its part in the current list. That part
    // was replaced, so the location names the collection without an index.
    EXPECT_EQ(getPresetIndexParameter(location), -1) << "its part is no longer listed";
    // Any remaining parameters are removed to leave the bare file location for the comparison.
    location.getParameters().removeAll();
    EXPECT_TRUE(location.isEqual(folder.url("Song.multipreset")));
    auto data = makeRef<TextData>();
    // Reading goes by the data file named in the member's part, so it works although the part has
    // no index any more.
    EXPECT_TRUE(chorus->restore(data->asUnknown())) << output;
    EXPECT_EQ(data->text, "chorus text");
}

TEST_F(PresetCollectionTest, RestoreOutsideAReadOpensThePackageForThatRestoreAlone) {
    auto song = makeRef<Song>();
    song->parts = {{"Verse", "first take", kNoteFormat}};
    store(*song);
    ObjectRef<PresetCollection> reader = collectionAt("Song.multipreset");
    auto progress = makeRef<RecordingProgress>();
    reader->setProgress(progress.get());
    ObjectRef<IPreset> verse = reader->getPreset(0);
    ASSERT_TRUE(verse);

    auto data = makeRef<TextData>();
    ASSERT_TRUE(verse->restore(data->asUnknown())) << output;
    EXPECT_EQ(data->text, "first take");
    // One pair for the one time the package was opened.
    EXPECT_EQ(progress->calls, (std::vector<std::string>{"begin", "end"}));

    // The package is read again for each restore: a new file is seen, a removed one is missed.
    song->parts = {{"Verse", "second take", kNoteFormat}};
    // Another collection object writes the same file while the reader and its member stay alive.
    // Text kept from the first restore would show up as "first take".
    store(*song);
    ASSERT_TRUE(verse->restore(data->asUnknown())) << output;
    EXPECT_EQ(data->text, "second take");
    // Fatal, because with the file still there the next restore would rightly succeed and mislead.
    ASSERT_EQ(::remove(folder.at("Song.multipreset").c_str()), 0);
    EXPECT_FALSE(verse->restore(data->asUnknown()));
    // Two pairs from the two restores that worked; the failed one added neither a begin nor an
    // end.
    EXPECT_EQ(progress->calls, (std::vector<std::string>{"begin", "end", "begin", "end"}))
        << "a package that does not open is not read";

    // During a read the member uses the open package and the indicator is not told again.
    store(*song);
    auto restored = makeRef<Song>();
    ASSERT_TRUE(reader->restore(restored->asUnknown())) << output;
    // Still the four calls from before, although the member was restored once more as part of the
    // whole.
    EXPECT_EQ(progress->calls.size(), 4u);
}

// ---- packages from outside -------------------------------------------------------------------------------

std::string partsDocument(const std::string& parts) {
    // Wraps the given elements as a complete part list, so that a case has to write just what is
    // unusual about it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PresetParts>\n" + parts + "</PresetParts>\n";
}

// Title and path go into the XML unescaped, so they must not contain quotes, angle brackets or
// ampersands.
std::string partElement(const std::string& title, const std::string& dataFile) {
    return "\t<PresetPart>\n\t\t<Attribute id=\"Document:Title\" value=\"" + title +
           "\"/>\n\t\t<Attribute id=\"Preset:DataFile\" value=\"" + dataFile + "\"/>\n\t</PresetPart>\n";
}

// The answer of the restore and the number of parts are separate on purpose: a list can load with
// one part although the data of that part is then refused.
struct HostileCase {
    const char* what;
    std::function<std::string()> partsXml;
    bool restores;
    std::int32_t parts;
};

// The fixture is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class HostilePartsTest : public PresetCollectionTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePartsTest, RefusesWithoutHarm) {
    // A real collection first, whose part list is then replaced.
    auto song = makeRef<Song>();
    song->parts = {{"Verse", "verse text", kNoteFormat}};
    store(*song);
    std::string folderPath = folder.at("Hostile");
    {
        // The block releases the writer and the original package before the reader opens the new
        // file.
        ObjectRef<IPackage> package =
            adoptRef(ZorvCreatePackage(folder.at("Hostile.multipreset").c_str(), IPackage::kZipFormat));
        ASSERT_TRUE(package);
        // An empty content means that the item is copied from the real collection. That applies to
        // metainfo.xml, so the part list is what differs from case to case.
        const std::pair<const char*, std::string> items[] = {
            {"metainfo.xml", ""},
            {"presetparts.xml", GetParam().partsXml()},
            {"Data/data.note", "verse text"},
        };
        ObjectRef<IPackage> original = adoptRef(ZorvOpenPackage(folder.at("Song.multipreset").c_str()));
        for (const auto& [path, content] : items) {
            // Released at the end of each round, so no item stream is still held when the package
            // is written.
            ObjectRef<IStream> out = adoptRef(package->openItem(path, 19));
            ASSERT_TRUE(out);
            std::string bytes = content;
            if (bytes.empty()) {
                ObjectRef<IStream> in = adoptRef(original->openItem(path, 6));
                bytes = readAll(*in);
            }
            out->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        }
        ASSERT_TRUE(package->writePackage());
    }
    ObjectRef<PresetCollection> reader = collectionAt("Hostile.multipreset");
    auto restored = makeRef<Song>();
    EXPECT_EQ(reader->restore(restored->asUnknown()), GetParam().restores) << output;
    // Counts through a new collection, so the number comes from the file and not from what the
    // restore left in the reader.
    EXPECT_EQ(collectionAt("Hostile.multipreset")->countPresets(), GetParam().parts);
}

// The two cases with paths outside the package keep their one part in the list, and the restore
// fails when that part is read. A list over the limit or without valid XML gives no parts at all,
// so there the restore fails for the list itself.
INSTANTIATE_TEST_SUITE_P(
    Collections, HostilePartsTest,
    ::testing::Values(
        HostileCase{"well formed", [] { return partsDocument(partElement("Verse", "Data/data.note")); }, true,
                    1},
        HostileCase{"data file leaving the package",
                    [] { return partsDocument(partElement("Verse", "../../etc/passwd")); }, false, 1},
        HostileCase{"absolute data file", [] { return partsDocument(partElement("Verse", "/etc/passwd")); },
                    false, 1},
        HostileCase{"class outside the filter",
                    [] {
                        // The two foreign elements are passed over without failing the list: the
                        // part behind them is still read, and the count is 1 and not 3.
                        return partsDocument("<Url url=\"file:///etc\"/><ArchiveHandler/>" +
                                             partElement("Verse", "Data/data.note"));
                    },
                    true, 1},
        HostileCase{"too many parts",
                    [] {
                        std::string parts;
                        // The comparison includes kMaxParts, so the list has one part more than
                        // the limit. It is refused as a whole, not cut down to the limit.
                        for (int index = 0; index <= PresetPartList::kMaxParts; index++)
                            parts += "<PresetPart/>";
                        return partsDocument(parts);
                    },
                    false, 0},
        HostileCase{"not XML", [] { return std::string("<<<<"); }, false, 0}),
    test::CaseName());

} // namespace
} // namespace tz
