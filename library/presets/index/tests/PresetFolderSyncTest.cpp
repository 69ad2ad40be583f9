/*
 * Exercises the folder scan and the synchronisation on real files in a temporary folder and
 * compares the rows of an in-memory store with what the disk should give. A small handler turns
 * text files into presets and notes the files it opens, so a test can tell a reread file from one
 * left alone. The usual course is to write the tree, scan it as new, edit the disk, synchronise
 * and compare. The store, registry, handler and listener belong to the fixture and carry over
 * between the scans of one test, so notes of the first scan that would blur the second must be
 * cleared in between.
 */
#include "library/presets/index/PresetFolderSync.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/files/FileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

const FileType kTextPresetType("Text Preset", "tpreset", "text/x-tpreset");

/** A preset read from a text file: the text is its title. */
class TextPreset : public Preset {
public:
    // The title goes to the base class in either case. Without withMetaInfo the reference stays
    // null and getMetaInfo() answers null, which is how a "bare" file is played.
    TextPreset(const String& title, bool withMetaInfo, bool describes)
        : Preset(0, title), describes(describes) {
        if (withMetaInfo) {
            metaInfo = makeRef<Attributes>();
            MetaInfo::setTitle(*metaInfo, title);
        }
    }
    IAttributes* getMetaInfo() override { return metaInfo.get(); }
    // Writes "about " and the title, so a preset titled "Tine" is described by "about Tine". True
    // needs the full byte count written; a false from describes leaves the descriptor without
    // data, which contents() shows as "-".
    bool saveDescription(IPresetDescriptorData& data) override {
        if (!describes) return false;
        const std::string text = "about " + name.toUTF8();
        IStream* stream = data.getDataStream();
        return stream && stream->write(text.data(), static_cast<std::int32_t>(text.size())) ==
                             static_cast<std::int32_t>(text.size());
    }

private:
    ObjectRef<Attributes> metaInfo;
    bool describes;
};

/** Opens "*.tpreset" files and notes each file it opens. "broken" does not open, "bare" opens without
    meta information. Its class folder is "Acme/Keys". */
class TextPresetHandler : public PresetHandler {
public:
    std::uint32_t getFlags() override { return flags; }
    // The fixed class folder lets a test see whether a sub folder that begins with "Acme/Keys" is
    // shortened by it.
    bool getSubFolder(String& out, IAttributes*) override {
        out = String("Acme/Keys");
        return true;
    }
    FileType getFileType() override { return kTextPresetType; }
    // The name is noted before the stream is opened and before the text is judged, so a file that
    // fails to open still counts as an attempt in opened.
    ObjectRef<IPreset> openPreset(const Url& location, IPresetDescriptorData*) override {
        String name;
        location.getName(name);
        opened.push_back(name.toUTF8());
        // adoptRef takes over the reference that comes with the new stream, so the early returns
        // below release it as well.
        ObjectRef<IStream> stream = adoptRef(openFileStream(location, IFileSystem::kModeRead));
        if (!stream) return {};
        const std::string text = test::readAll(*stream);
        if (text == "broken") return {};
        ObjectRef<IPreset> preset = makeRef<TextPreset>(String::fromUTF8(text), text != "bare", describes);
        return preset;
    }

    // Public and changeable, because a test gives the handler other flags between the first scan
    // and the synchronisation.
    std::uint32_t flags = kCanLoad | kCanSave;
    bool describes = true;
    // File names with extension but without folder, in the order of opening; they pile up over
    // scans until a test clears them.
    std::vector<std::string> opened;
};

/** Records what the scan tells and cancels once it was told cancelAt. */
class RecordingListener final : public IPresetScanListener {
public:
    // The text is recorded before it is compared, so the text that triggers the cancellation is
    // the last one expected in texts. With an empty cancelAt nothing is ever cancelled.
    void setText(const String& text) override {
        texts.push_back(text.toUTF8());
        if (!cancelAt.empty() && texts.back() == cancelAt) cancelled = true;
    }
    // The scan does not know its total beforehand, so it is expected to report -1 in place of a
    // fraction; the calls are merely counted.
    void progress(double fraction, std::int32_t) override {
        EXPECT_EQ(fraction, -1.0);
        steps++;
    }
    bool isCancelled() override { return cancelled; }

    std::vector<std::string> texts;
    std::int32_t steps = 0;
    std::string cancelAt;
    bool cancelled = false;
};

// Holds one location, "Presets" in the temporary folder, with its store and registry. Tests change
// the disk through write() or the file system and then call scanNew() or synchronise(), both of
// which commit before contents() is read.
class FolderSyncFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        handler->retain(); // the registry takes over one reference
        registry->addHandler(handler.get(), false);
        // One fixed time for the whole test: files written with the same seconds get equal times
        // however long the test takes. Being an hour back, base + 5 seconds still lies in the
        // past.
        base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    }
    void TearDown() override { registry->terminate(); }

    /** A preset file below the location, with a file time base + seconds. */
    void write(const std::string& path, const std::string& title, int seconds = 0) {
        folder.write("Presets/" + path, title);
        // Must follow the writing, which would itself set the current time. A rewritten file given
        // the same seconds would look unchanged to a synchronisation that goes by file times.
        std::filesystem::last_write_time(folder.at("Presets/" + path), base + std::chrono::seconds(seconds));
    }
    // Five presets, all with the time base, at the top and in sub folders, one of them two levels
    // down. The text file has an extension the handler does not serve and must not show up in the
    // store.
    void writeTree() {
        write("Bright.tpreset", "Bright");
        write("Pads/Warm.tpreset", "Warm");
        write("Pads/Soft.tpreset", "Soft");
        write("Leads/Saw.tpreset", "Saw");
        write("Acme/Keys/Tine.tpreset", "Tine");
        folder.write("Presets/notes.txt", "not a preset");
    }
    Url location() const { return folder.url("Presets"); }

    // Takes the location as not yet indexed: no tree of stored descriptors is built for
    // comparison. "Factory" becomes the first part of each sub folder, so "Pads/Warm.tpreset" is
    // filed under "Factory/Pads".
    void scanNew() {
        PresetScanContext context(store, *registry, &listener);
        scanNewFolder(context, location(), String("Factory"));
        ASSERT_TRUE(store.commit(true)) << capture.output();
    }
    // The tree is rebuilt from the store on each call, so the disk is compared with what earlier
    // scans left there. The commit also runs after a cancelled synchronisation, which keeps the
    // changes decided until then.
    void synchronise(bool force = false) {
        PresetScanContext context(store, *registry, &listener);
        context.setForce(force);
        PresetStoreFolder root(location().isCaseSensitive());
        buildStoreTree(root, store, location());
        synchroniseFolder(context, location(), String("Factory"), root);
        ASSERT_TRUE(store.commit(true)) << capture.output();
    }

    /** "path below the location | title | sub folder | description", in path order. */
    std::vector<std::string> contents() {
        std::vector<std::string> rows;
        Iterator* cursor = store.query(PresetDescriptor::typeInfo);
        if (!cursor) return rows;
        // The extra 1 skips the slash after the location's path, so that rows start with "Pads/"
        // and not "/Pads/".
        const std::int32_t prefix = location().getPath().length() + 1;
        while (!cursor->done()) {
            auto* descriptor = unknown_cast<PresetDescriptor>(cursor->nextObject());
            if (!descriptor) continue;
            std::string data = descriptor->getData() ? test::readAll(*descriptor->getData()) : "-";
            // The stream belongs to the descriptor, and reading has moved its position; it is put
            // back to the start for whoever reads the data next.
            if (descriptor->getData()) descriptor->getData()->seek(0, 0);
            rows.push_back(descriptor->getUrl().getPath().subString(prefix).toUTF8() + " | " +
                           descriptor->getTitle().toUTF8() + " | " + descriptor->getSubFolder().toUTF8() +
                           " | " + data);
        }
        cursor->release();
        // The store's order depends on when descriptors were written. Sorting makes rows
        // comparable; capitals come first, so "Pads/Warm" precedes "Pads/warm".
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TemporaryFolder folder;
    DebugCapture capture;
    ObjectRef<TextPresetHandler> handler = makeRef<TextPresetHandler>();
    ObjectRef<PresetFileRegistry> registry = makeRef<PresetFileRegistry>();
    PresetDescriptorStore store{Url::makeMemoryUrl(String("tests"), String("sync"))};
    RecordingListener listener;
    std::filesystem::file_time_type base;
};

// The rows of writeTree() after a scan with descriptions. They must stay in sorted order, because
// they are compared directly with the result of contents().
const std::vector<std::string> kScanned = {
    "Acme/Keys/Tine.tpreset | Tine | Factory/Acme/Keys | about Tine",
    "Bright.tpreset | Bright | Factory | about Bright",
    "Leads/Saw.tpreset | Saw | Factory/Leads | about Saw",
    "Pads/Soft.tpreset | Soft | Factory/Pads | about Soft",
    "Pads/Warm.tpreset | Warm | Factory/Pads | about Warm",
};

TEST_F(FolderSyncFixture, ANewFolderIsIndexedWithItsSubFolders) {
    writeTree();
    scanNew();
    EXPECT_EQ(contents(), kScanned);
    // The file system's order; each folder's text before its presets, each preset by name.
    EXPECT_EQ(listener.texts,
              (std::vector<std::string>{"Factory/Acme", "Factory/Acme/Keys", "Tine", "Bright",
                                        "Factory/Leads", "Saw", "Factory/Pads", "Soft", "Warm"}));
    // One step at least for each of the nine texts above: four folders and five presets.
    EXPECT_GE(listener.steps, 9);

    // "Acme/Keys" is the handler's class folder only below the location's title.
    PresetScanContext context(store, *registry);
    // The file still has its indexed time, so without force it would count as unchanged and keep
    // its sub folder.
    context.setForce(true);
    const Url tine = folder.url("Presets/Acme/Keys/Tine.tpreset");
    // The sub folder passed here begins with the handler's class folder, so "Acme/Keys/Soft" is
    // stored as "Soft". The scan's "Factory/Acme/Keys" begins with the title and was stored whole.
    updateFile(context, tine, String("Acme/Keys/Soft"), findDescriptor(store, tine).get());
    ASSERT_TRUE(store.commit(true));
    EXPECT_EQ(contents()[0], "Acme/Keys/Tine.tpreset | Tine | Soft | about Tine");
}

struct SyncCase {
    const char* what;
    std::function<void(FolderSyncFixture&)> edit;
    // Because empty stands for kScanned, a case cannot expect an empty store this way.
    std::vector<std::string> expected; // kScanned when empty
    // Names without folder, in sorted order, since the test sorts what the handler noted before
    // comparing.
    std::vector<std::string> opened;   // files the synchronisation opened
    bool force = false;
    bool describedAtFirst = true; // the first scan stored descriptions
    std::uint32_t flags = 3;      // the handler's flags at the synchronisation
};

class FolderSyncEdits : public FolderSyncFixture, public ::testing::WithParamInterface<SyncCase> {};

// Writes the file 5 seconds later than writeTree() does, so an existing one counts as changed; a
// missing one is created.
void touch(FolderSyncFixture& fixture, const std::string& path, const std::string& title) {
    fixture.write(path, title, 5);
}

// Entries of removed are prefixes of rows: "Pads/" drops both Soft and Warm, "Pads/Warm" just the
// one. The result is sorted again to match contents().
std::vector<std::string> with(std::vector<std::string> rows, const std::vector<std::string>& removed,
                              const std::vector<std::string>& added) {
    for (const std::string& row : removed)
        std::erase_if(rows, [&](const std::string& entry) { return entry.rfind(row, 0) == 0; });
    rows.insert(rows.end(), added.begin(), added.end());
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_P(FolderSyncEdits, TheStoreFollowsTheDisk) {
    const SyncCase& c = GetParam();
    writeTree();
    // Has to be set before the first scan, which decides whether descriptions are stored; it is
    // switched on again afterwards so that a reread file would gain one.
    handler->describes = c.describedAtFirst;
    scanNew();
    handler->describes = true;
    handler->flags = c.flags;
    // Drops the five files opened by the first scan, leaving those the synchronisation opens.
    handler->opened.clear();
    if (c.edit) c.edit(*this);

    synchronise(c.force);
    std::vector<std::string> expected = c.expected.empty() ? kScanned : c.expected;
    // Rows that were stored without a description and not reread end in "-": "Bright.tpreset |
    // Bright | Factory | about Bright" becomes "Bright.tpreset | Bright | Factory | -". The case
    // that expects rereading names kScanned itself and so skips this step.
    if (!c.describedAtFirst && c.expected.empty())
        for (std::string& row : expected)
            row = row.substr(0, row.rfind(" | ")) + " | -";
    EXPECT_EQ(contents(), expected) << capture.output();
    std::sort(handler->opened.begin(), handler->opened.end());
    EXPECT_EQ(handler->opened, c.opened);
}

// Each case pairs the expected rows with the files opened, since right rows alone would not show
// needless rereading. Removing or excluding files opens nothing, and a renamed folder has its
// presets read anew under the new path.
INSTANTIATE_TEST_SUITE_P(
    Edits, FolderSyncEdits,
    ::testing::Values(
        SyncCase{"nothing changed", nullptr, {}, {}},
        SyncCase{"file added",
                 [](FolderSyncFixture& f) { touch(f, "Pads/Airy.tpreset", "Airy"); },
                 with(kScanned, {}, {"Pads/Airy.tpreset | Airy | Factory/Pads | about Airy"}),
                 {"Airy.tpreset"}},
        SyncCase{"file touched",
                 [](FolderSyncFixture& f) { touch(f, "Pads/Warm.tpreset", "Warmer"); },
                 with(kScanned, {"Pads/Warm"}, {"Pads/Warm.tpreset | Warmer | Factory/Pads | about Warmer"}),
                 {"Warm.tpreset"}},
        SyncCase{
            "file removed",
            [](FolderSyncFixture& f) { std::filesystem::remove(f.folder.at("Presets/Leads/Saw.tpreset")); },
            with(kScanned, {"Leads/Saw"}, {}),
            {}},
        SyncCase{"folder renamed",
                 [](FolderSyncFixture& f) {
                     std::filesystem::rename(f.folder.at("Presets/Pads"), f.folder.at("Presets/Keys"));
                 },
                 with(kScanned, {"Pads/"},
                      {"Keys/Soft.tpreset | Soft | Factory/Keys | about Soft",
                       "Keys/Warm.tpreset | Warm | Factory/Keys | about Warm"}),
                 {"Soft.tpreset", "Warm.tpreset"}},
        SyncCase{"folder renamed with a link left under the old name",
                 [](FolderSyncFixture& f) {
                     std::filesystem::rename(f.folder.at("Presets/Pads"), f.folder.at("Presets/Keys"));
                     // The link's target is relative to "Presets", so "Pads" now leads to "Keys".
                     // The presets must appear once, under "Keys", and the old rows must go
                     // although their paths can still be reached.
                     std::filesystem::create_directory_symlink("Keys", f.folder.at("Presets/Pads"));
                 },
                 with(kScanned, {"Pads/"},
                      {"Keys/Soft.tpreset | Soft | Factory/Keys | about Soft",
                       "Keys/Warm.tpreset | Warm | Factory/Keys | about Warm"}),
                 {"Soft.tpreset", "Warm.tpreset"}},
        SyncCase{"two names that differ in case",
                 [](FolderSyncFixture& f) { touch(f, "Pads/warm.tpreset", "Lower"); },
                 with(kScanned, {}, {"Pads/warm.tpreset | Lower | Factory/Pads | about Lower"}),
                 {"warm.tpreset"}},
        SyncCase{"a touched file that no longer opens",
                 [](FolderSyncFixture& f) {
                     // Both files are tried, as opened shows, but one yields no preset and the
                     // other no meta information; their former rows stay instead of being removed
                     // or emptied.
                     touch(f, "Pads/Warm.tpreset", "broken");
                     touch(f, "Pads/Soft.tpreset", "bare");
                 },
                 {},
                 {"Soft.tpreset", "Warm.tpreset"}},
        SyncCase{"force",
                 nullptr,
                 {},
                 {"Bright.tpreset", "Saw.tpreset", "Soft.tpreset", "Tine.tpreset", "Warm.tpreset"},
                 true},
        SyncCase{"no descriptions, handler without rereading", nullptr, {}, {}, false, false, 3},
        SyncCase{"no descriptions, handler rereading",
                 nullptr,
                 kScanned,
                 {"Bright.tpreset", "Saw.tpreset", "Soft.tpreset", "Tine.tpreset", "Warm.tpreset"},
                 false,
                 false,
                 3 | IPresetHandler::kRereadWithoutData},
        SyncCase{"folder filter excludes a folder",
                 [](FolderSyncFixture& f) {
                     // The folder stays on disk; its row goes because the filter now hides it. In
                     // the next case an unreadable filter excludes nothing.
                     f.folder.write("Presets/filefilter.xml",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FileFilter>\n"
                                    "\t<FileFilter.Folder name=\"Leads\"/>\n</FileFilter>\n");
                 },
                 with(kScanned, {"Leads/"}, {}),
                 {}},
        SyncCase{"folder filter that does not read",
                 [](FolderSyncFixture& f) { f.folder.write("Presets/filefilter.xml", "<FileFilter><<"); },
                 {},
                 {}}),
    test::CaseName());

// The rows show how far the synchronisation came: names are taken in order, so Aged and Bold are
// settled before the cancellation, while Soft, Warm and "Strings" come after it and keep their old
// state.
TEST_F(FolderSyncFixture, CancellingInAFolderKeepsWhatWasDecided) {
    writeTree();
    write("Pads/Aged.tpreset", "Aged");
    write("Strings/Cello.tpreset", "Cello");
    scanNew();
    // In "Pads": Aged goes, Bold comes, Soft goes, Warm changes; "Strings" goes.
    std::filesystem::remove(folder.at("Presets/Pads/Aged.tpreset"));
    write("Pads/Bold.tpreset", "Bold", 5);
    std::filesystem::remove(folder.at("Presets/Pads/Soft.tpreset"));
    write("Pads/Warm.tpreset", "Warmer", 5);
    std::filesystem::remove_all(folder.at("Presets/Strings"));
    // Bold's text is told while it is being added, so its own descriptor is still completed; the
    // cancellation takes effect from the next entry on.
    listener.cancelAt = "Bold";

    synchronise();
    EXPECT_EQ(contents(), (std::vector<std::string>{
                              "Acme/Keys/Tine.tpreset | Tine | Factory/Acme/Keys | about Tine",
                              "Bright.tpreset | Bright | Factory | about Bright",
                              "Leads/Saw.tpreset | Saw | Factory/Leads | about Saw",
                              "Pads/Bold.tpreset | Bold | Factory/Pads | about Bold",
                              "Pads/Soft.tpreset | Soft | Factory/Pads | about Soft",
                              "Pads/Warm.tpreset | Warm | Factory/Pads | about Warm",
                              "Strings/Cello.tpreset | Cello | Factory/Strings | about Cello",
                          }))
        << "Aged removed and Bold added before the cancellation; the rest as it was";
    EXPECT_EQ(listener.texts.back(), "Bold") << "nothing is entered after the cancellation";
}

// Separates two reasons for a missing file: a folder that cannot be listed proves nothing and
// keeps its rows, while a name absent from a folder that was listed counts as removed.
TEST_F(FolderSyncFixture, AFolderThatCannotBeListedKeepsItsDescriptors) {
    writeTree();
    scanNew();

    // The location's drive is gone: nothing below it is taken for removed.
    std::filesystem::rename(folder.at("Presets"), folder.at("Unmounted"));
    synchronise();
    EXPECT_EQ(contents(), kScanned);
    EXPECT_NE(capture.output().find("cannot be listed"), std::string::npos) << capture.output();
    std::filesystem::rename(folder.at("Unmounted"), folder.at("Presets"));

    // A folder without the right to list it (the administrator may list any folder).
    ASSERT_EQ(::chmod(folder.at("Presets/Pads").c_str(), 0), 0);
    // Asked while the rights are withdrawn; they must be restored before remove_all below can
    // clear the folder.
    const bool listable = ::access(folder.at("Presets/Pads").c_str(), R_OK) == 0;
    synchronise();
    ::chmod(folder.at("Presets/Pads").c_str(), 0755);
    if (!listable) {
        EXPECT_EQ(contents(), kScanned);
    }

    // A folder gone from a folder that was listed is removed.
    std::filesystem::remove_all(folder.at("Presets/Pads"));
    // "Presets" itself can be listed and no longer holds "Pads", so the two rows below it go.
    synchronise();
    EXPECT_EQ(contents(), with(kScanned, {"Pads/"}, {}));
}

TEST_F(FolderSyncFixture, AFolderInTwoOverlappingLocationsKeepsItsDescriptors) {
    writeTree();
    scanNew();
    // One scan synchronises the location and then the location of its folder "Pads".
    PresetScanContext context(store, *registry, &listener);
    // In the list, location() is still the fixture's method; inside the body the name means the
    // loop's Url. Both rounds share one context, so the second meets a folder already walked. It
    // must neither remove the rows nor file them under "Factory" instead of "Factory/Pads".
    for (const Url& location : {location(), folder.url("Presets/Pads")}) {
        PresetStoreFolder root(location.isCaseSensitive());
        buildStoreTree(root, store, location);
        synchroniseFolder(context, location, String("Factory"), root);
    }
    ASSERT_TRUE(store.commit(true)) << capture.output();
    EXPECT_EQ(contents(), kScanned);
}

TEST_F(FolderSyncFixture, EveryTreeEndsAndIsWalkedOnce) {
    write("Pads/Warm.tpreset", "Warm");
    write("Zones/Deep.tpreset", "Deep");
    std::string deep = "Nest";
    // "Nest" is the first level, so the loop ends with kMaxDepth + 1 nested folders. With a limit
    // of 64, Lowest lies in the 65th folder and is left out, while Lower in the 64th is still
    // indexed.
    for (int level = 2; level <= PresetScanContext::kMaxDepth + 1; level++)
        deep += "/" + std::to_string(level);
    write(deep + "/Lowest.tpreset", "Lowest");
    write(deep.substr(0, deep.rfind('/')) + "/Lower.tpreset", "Lower");
    // Link targets are relative to the folder that holds the link. This one makes a cycle,
    // Pads/Back/Pads and so on, which would never end if walked folders were not recognised.
    ASSERT_EQ(::symlink("..", folder.at("Presets/Pads/Back").c_str()), 0);       // to its parent
    ASSERT_EQ(::symlink("../Pads", folder.at("Presets/Zones/Pads").c_str()), 0); // to a folder walked before
    ASSERT_EQ(::symlink("Zones", folder.at("Presets/Zoo").c_str()), 0);          // to a folder walked before

    const std::string lower = deep.substr(0, deep.rfind('/')) + "/Lower.tpreset | Lower";
    scanNew();
    std::vector<std::string> titles;
    // Cuts each row at its second separator, leaving path and title; the sub folder of the deep
    // preset would only repeat its long path.
    for (const std::string& row : contents())
        titles.push_back(row.substr(0, row.find(" | ", row.find(" | ") + 1)));
    EXPECT_EQ(titles,
              (std::vector<std::string>{lower, "Pads/Warm.tpreset | Warm", "Zones/Deep.tpreset | Deep"}));
    EXPECT_NE(capture.output().find("more than 64 folders deep"), std::string::npos);

    // With force the files are read again, yet the links and the depth limit must give the same
    // rows: no second copy through a link, and none lost because its folder was reached twice.
    synchronise(true);
    std::vector<std::string> again;
    for (const std::string& row : contents())
        again.push_back(row.substr(0, row.find(" | ", row.find(" | ") + 1)));
    EXPECT_EQ(again, titles);
}

} // namespace
} // namespace tz
