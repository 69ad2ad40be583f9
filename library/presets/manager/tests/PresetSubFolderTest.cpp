// The preset manager's sub folders over a temporary user folder with an index store attached: the list per
// kind, moving presets between sub folders, and renaming, moving and removing whole sub folders with their
// files and signals.
#include "library/presets/manager/PresetManager.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Variant.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

using Names = std::vector<std::string>;

// Ends in a slash so that a preset path such as "A/One.preset" can be appended directly. The
// fixture's helpers resolve the result inside the test's own folder.
constexpr const char* kKind = "content/Presets/(Unknown Vendor)/";

/** A preset file that the user may not change, with the kind's meta information. */
class ReadOnlyPreset : public Preset {
public:
    // Takes any location, so a test can place the preset outside the kind's class folder. The
    // kind's attributes go into this object's own meta information, which is what getMetaInfo
    // hands out.
    ReadOnlyPreset(const Url& location, IAttributes& kind)
        : Preset(kReadOnly, String("Bell")), location(location) {
        metaInfo->copyFrom(kind);
    }
    // Answers true each time, so the manager gets a source location even though the preset itself
    // is read-only.
    bool getUrl(Url& out) const override {
        out = location;
        return true;
    }
    IAttributes* getMetaInfo() override { return metaInfo.get(); }

private:
    Url location;
    ObjectRef<Attributes> metaInfo = makeRef<Attributes>();
};

// Shared setup for the sub folder tests. A test writes its preset files first, then calls
// attachIndex to have them scanned, and compares the disk, the list and the recorded signals
// afterwards. Tests that skip attachIndex run against a manager with no index store.
class SubFolderFixture : public ManagerFixture {
protected:
    // The base setup comes first because its meta information is cleared and refilled here with a
    // class category only. With a vendor left in, the kind would no longer belong to the folder
    // named by kKind.
    void SetUp() override {
        ManagerFixture::SetUp();
        // A kind of no vendor: its class folder is the one the scan walks.
        metaInfo->removeAll();
        Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
    }
    void TearDown() override {
        // The store is a fixture member, so the manager lets go of it before the base class tears
        // down. A test that never asked for the shared manager leaves a null object here, hence
        // the check.
        if (PresetManager* made = presetManagerObject()) made->setIndexStore(nullptr);
        ManagerFixture::TearDown();
    }

    // Call it after the test's files are written, since the update is what brings them into the
    // index. The instance has to be made before its object is dereferenced, and the recorded
    // signals are cleared last so that a test sees only those of its own operations.
    void attachIndex() {
        (void)presetManagerInstance();
        presetManagerObject()->setIndexStore(store.get());
        manager().updatePresets(false);
        presets.entries.clear();
    }

    /** The kind's preset files and folders below its class folder, sorted. */
    static Names onDisk() {
        Names names;
        // The class folder must exist, as this iterator throws on a missing one. Folders are
        // collected as well as files, so an emptied folder left behind shows up in the comparison.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(at(kKind)))
            names.push_back(std::filesystem::relative(entry.path(), at(kKind)).generic_string());
        // Plain byte order, which the expected lists must follow: "AB" comes before "C" and "C"
        // before "a", and "One (1).preset" comes before "One.preset" because a space sorts below a
        // dot.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A manager without an index returns no iterator at all, which gives an empty list here. Names
    // come back in the manager's own order, so callers sort before comparing.
    Names listed(IPresetManager& from) {
        Names names;
        ObjectRef<Iterator> paths = from.getSubFolders(*metaInfo);
        while (paths && !paths->done())
            if (auto* text = unknown_cast<Boxed::String>(paths->nextObject()))
                names.push_back(text->getText().toUTF8());
        return names;
    }

    ObjectRef<IPreset> openAt(const std::string& name) {
        return manager().openPreset(fileUrl(std::string(kKind) + name));
    }

    // Kept in memory, so nothing of the index appears among the files that the tests list.
    ObjectRef<PresetDescriptorStore> store =
        makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("subfolders")));
};

// ---- the folder operations -------------------------------------------------------------------------------

TEST_F(SubFolderFixture, FolderOperationsMoveTheirPresetsListsAndSignals) {
    using Operation = std::function<bool(PresetManager&, IAttributes&)>; // its answer
    // One row per operation. The row's files are scanned, its folders added and the signals
    // cleared before the operation runs; the remaining fields are the state expected afterwards.
    const struct {
        const char* what;
        Names files;  // preset files below the class folder
        // These go through addSubFolder and so into the manager's list only; they need not exist
        // on disk.
        Names before; // sub folders added first
        Operation operation;
        Names disk;
        Names list;
        // Expected in the order sent. Signals about single presets are filtered out before the
        // comparison.
        Names signals;
        // Rows that leave it out expect success, so only the refused or partly failed operations
        // spell out false.
        bool answer = true;
    } cases[] = {
        {"renaming A/B to C takes its presets and list entries below A/C, with one pair of signals",
         {"A/B/One.preset", "A/B/X/Two.preset", "A/Three.preset"},
         {"A/B/X"},
         [](PresetManager& m, IAttributes& kind) {
             // The new name replaces only the last part of the path: A/B renamed to C becomes A/C,
             // not C. Only A/B/X was added beforehand, yet A/C is listed afterwards too, while A
             // is on disk but not in the list.
             return m.renameSubFolder(kind, String("A/B"), String("C"));
         },
         {"A", "A/C", "A/C/One.preset", "A/C/X", "A/C/X/Two.preset", "A/Three.preset"},
         {"A/C", "A/C/X"},
         {"PresetSubFolderRemoved: Synth, A/B", "PresetSubFolderAdded: Synth, A/C"}},
        {"removing A/B flattens its presets into A and deletes the emptied folders",
         {"A/B/One.preset", "A/B/X/Two.preset"},
         {"A/B", "A/B/X", "A"},
         [](PresetManager& m, IAttributes& kind) { return m.removeSubFolder(kind, String("A/B")); },
         {"A", "A/One.preset", "A/Two.preset"},
         {"A"},
         {"PresetSubFolderRemoved: Synth, A/B"}},
        {"a folder with more in it than presets stays",
         {"A/One.preset"},
         {},
         [](PresetManager& m, IAttributes& kind) {
             // Written after the scan, as something that is not a preset. One.preset still moves
             // up to the class folder and the call succeeds with its signal, but A stays on disk
             // because notes.txt is in it.
             std::ofstream(at(std::string(kKind) + "A/notes.txt")) << "keep";
             return m.removeSubFolder(kind, String("A"));
         },
         {"A", "A/notes.txt", "One.preset"},
         {},
         {"PresetSubFolderRemoved: Synth, A"}},
        {"moving A to the empty path puts A/B at B, not at /B",
         {"A/B/One.preset"},
         {"A/B"},
         [](PresetManager& m, IAttributes& kind) { return m.moveSubFolder(kind, String("A"), String()); },
         {"B", "B/One.preset"},
         {"B"},
         {"PresetSubFolderRemoved: Synth, A", "PresetSubFolderAdded: Synth, "}},
        {"only the folder itself and what lies below it move, letters compared exactly",
         {"A/One.preset", "AB/Two.preset", "a/Three.preset"},
         {},
         [](PresetManager& m, IAttributes& kind) { return m.moveSubFolder(kind, String("A"), String("C")); },
         {"AB", "AB/Two.preset", "C", "C/One.preset", "a", "a/Three.preset"},
         {"C"},
         {"PresetSubFolderRemoved: Synth, A", "PresetSubFolderAdded: Synth, C"}},
        {"a folder does not move into itself",
         {"A/One.preset"},
         {"A"},
         [](PresetManager& m, IAttributes& kind) {
             // The target lies below the source, so the call is refused before anything changes:
             // files and list stay as they were and no signal goes out.
             return m.moveSubFolder(kind, String("A"), String("A/B"));
         },
         {"A", "A/One.preset"},
         {"A"},
         {},
         false},
        {"adding /A//B/ stores A/B and signals the path as passed",
         {},
         {},
         [](PresetManager& m, IAttributes& kind) {
             // Nothing is created on disk, only a list entry. The entry drops the leading,
             // trailing and doubled slashes, while the signal carries the text exactly as given.
             m.addSubFolder(kind, String("/A//B/"));
             return true;
         },
         {},
         {"A/B"},
         {"PresetSubFolderAdded: Synth, /A//B/"}},
        {"the kind's own folder is no sub-folder: not added, removed or moved",
         {"A/One.preset", "Two.preset"},
         {"A"},
         [](PresetManager& m, IAttributes& kind) {
             m.addSubFolder(kind, String("/"));
             // Both answers are stored before they are combined. Written as one expression, a
             // removal that wrongly succeeded would skip the move.
             const bool removed = m.removeSubFolder(kind, String("/"));
             const bool moved = m.moveSubFolder(kind, String(""), String("B"));
             return removed || moved;
         },
         {"A", "A/One.preset", "Two.preset"},
         {"A"},
         {},
         false},
        {"a path that leaves the location is refused",
         {"One.preset"},
         {},
         [](PresetManager& m, IAttributes& kind) {
             // The answer of the add is not looked at; the empty list and the absence of signals
             // show that it was refused.
             m.addSubFolder(kind, String("../Out"));
             return m.moveSubFolder(kind, String(""), String("../Out"));
         },
         {"One.preset"},
         {},
         {},
         false},
        {"a rename that moves only some presets fails and keeps the folder that still holds the others",
         {"A/One.preset", "A/X/Two.preset"},
         {"A", "A/X"},
         [](PresetManager& m, IAttributes& kind) {
             // The file C/X takes the name that the folder C/X would need. One.preset can move to
             // C, but Two.preset cannot leave A/X, so A and A/X stay listed beside the new C, only
             // the added signal is sent, and the answer is false.
             std::filesystem::create_directories(at(std::string(kKind) + "C"));
             std::ofstream(at(std::string(kKind) + "C/X")) << "a file where a folder would go";
             return m.renameSubFolder(kind, String("A"), String("C"));
         },
         {"A", "A/X", "A/X/Two.preset", "C", "C/One.preset", "C/X"},
         {"A", "A/X", "C"},
         {"PresetSubFolderAdded: Synth, C"},
         false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a memory store under its own name, such as "case1", so descriptors from
        // one case cannot turn up in the next.
        const std::string storeName = "case" + std::to_string(++number);
        // Removes whatever the previous case left, then recreates the folder, which onDisk needs
        // even when a case has no files.
        std::filesystem::remove_all(at(kKind));
        std::filesystem::create_directories(at(kKind));
        for (const std::string& file : c.files)
            storePresetFile(kKind + file);
        // A manager of its own for each case: the lists are the manager's.
        auto local = makeRef<PresetManager>();
        auto index = makeRef<PresetDescriptorStore>(
            Url::makeMemoryUrl(String("tests"), String::fromUTF8(storeName.c_str())));
        // The store has to be attached before the update, which fills it from the files just
        // written.
        local->setIndexStore(index.get());
        local->updatePresets(false);
        for (const std::string& path : c.before)
            local->addSubFolder(*metaInfo, String::fromUTF8(path.c_str()));
        // Drops the signals sent by the scan and the added folders, leaving only those of the
        // operation.
        presets.entries.clear();
        EXPECT_EQ(c.operation(*local, *metaInfo), c.answer);
        EXPECT_EQ(onDisk(), c.disk);
        Names list = listed(*local);
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list, c.list);
        Names signals;
        for (const std::string& entry : presets.entries)
            if (entry.rfind("PresetSubFolder", 0) == 0) signals.push_back(entry);
        EXPECT_EQ(signals, c.signals);
        // Every preset expected on disk must also be found in the index under its new location,
        // which catches a move that changed the files but not the descriptors.
        for (const std::string& file : c.disk) {
            if (file.ends_with(".preset")) {
                EXPECT_TRUE(findDescriptor(*index, fileUrl(kKind + file))) << file << " is indexed";
            }
        }
        // The index reference is declared after the manager's and so is released first; the
        // manager lets go of the store while both still exist.
        local->setIndexStore(nullptr);
        local->detach();
    }
}

TEST_F(SubFolderFixture, AFolderIsKnownFromTheListOrFromTheIndex) {
    storePresetFile(std::string(kKind) + "Live/One.preset");
    attachIndex();
    // Known from the list alone, as no preset lies in it. "Live" is the opposite case: never
    // added, but the index holds a preset from it.
    manager().addSubFolder(*metaInfo, String("Empty"));
    const struct {
        const char* path;
        // "live" checks that letters are compared exactly, and the empty path that the kind's own
        // folder does not count as a sub folder.
        bool known;
    } cases[] = {{"Empty", true}, {"Live", true}, {"live", false}, {"Other", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(manager().hasSubFolder(*metaInfo, String(c.path)), c.known) << c.path;
}

// ---- moving one preset -----------------------------------------------------------------------------------

TEST_F(SubFolderFixture, APresetMovesBetweenSubFoldersUnlessItIsThereAlready) {
    storePresetFile(std::string(kKind) + "A/One.preset");
    storePresetFile(std::string(kKind) + "B/One.preset");
    attachIndex();

    ObjectRef<IPreset> one = openAt("A/One.preset");
    ASSERT_TRUE(one);
    EXPECT_FALSE(manager().movePresetToSubFolder(*one, String("A"))) << "already there";
    // The path is normalised before the comparison, so the extra slashes do not make it a
    // different folder.
    EXPECT_FALSE(manager().movePresetToSubFolder(*one, String("/A/"))) << "already there, as written";
    EXPECT_TRUE(presets.entries.empty());

    EXPECT_TRUE(manager().movePresetToSubFolder(*one, String("B")));
    // B already holds a One.preset, so the moved file becomes "One (1)" instead of replacing it.
    // The emptied folder A stays, unlike after removing a whole sub folder.
    EXPECT_EQ(onDisk(), (Names{"A", "B", "B/One (1).preset", "B/One.preset"}));
    EXPECT_EQ(presets.entries, (Names{"PresetRemoved: One", "PresetCreated: One (1)"}));
    ObjectRef<IPreset> moved = openAt("B/One (1).preset");
    ASSERT_TRUE(moved);
    String subFolder;
    ASSERT_TRUE(getStringAttribute(*moved->getMetaInfo(), subFolder, MetaInfo::kSubFolder));
    EXPECT_EQ(subFolder, String("B"));

    // Back to the location's root.
    EXPECT_TRUE(manager().movePresetToSubFolder(*moved, String()));
    // Nothing at the root is called One, yet the preset keeps the name it got in B.
    EXPECT_TRUE(exists(std::string(kKind) + "One (1).preset"));
}

TEST_F(SubFolderFixture, AReadOnlyPresetIsCopiedIntoTheWriteLocation) {
    const Url source = storePresetFile("elsewhere/A/Bell.preset");
    attachIndex();
    ReadOnlyPreset bell(source, *metaInfo);
    ASSERT_TRUE(manager().movePresetToSubFolder(bell, String("B")));
    // The object still reports its old location outside B, so the second call is not taken as
    // "already there" and makes another copy under the next free name.
    ASSERT_TRUE(manager().movePresetToSubFolder(bell, String("B")));
    EXPECT_TRUE(exists("elsewhere/A/Bell.preset")) << "the source stays";
    EXPECT_EQ(onDisk(), (Names{"B", "B/Bell (1).preset", "B/Bell.preset"}));
    // No removed signal, because the source file is left where it is.
    EXPECT_EQ(presets.entries, (Names{"PresetCreated: Bell", "PresetCreated: Bell (1)"}));
}

// ---- without an index ------------------------------------------------------------------------------------

TEST_F(SubFolderFixture, WithoutAnIndexTheFolderOperationsDoNothing) {
    storePresetFile(std::string(kKind) + "A/One.preset");
    // The folder exists on disk with a preset in it, yet none of these calls may touch it, list it
    // or send a signal. The checks below cover all four.
    manager().addSubFolder(*metaInfo, String("A"));
    manager().renameSubFolder(*metaInfo, String("A"), String("B"));
    manager().moveSubFolder(*metaInfo, String("A"), String("C"));
    manager().removeSubFolder(*metaInfo, String("A"));
    EXPECT_FALSE(manager().hasSubFolder(*metaInfo, String("A")));
    // No iterator at all rather than an empty one; the listing helper has to cope with that.
    EXPECT_FALSE(manager().getSubFolders(*metaInfo));
    EXPECT_TRUE(listed(manager()).empty());
    EXPECT_EQ(onDisk(), (Names{"A", "A/One.preset"}));
    EXPECT_TRUE(presets.entries.empty());

    // Moving one preset needs no index.
    ObjectRef<IPreset> one = openAt("A/One.preset");
    ASSERT_TRUE(one);
    EXPECT_TRUE(manager().movePresetToSubFolder(*one, String("D")));
    // The move creates D on the way and leaves the emptied A behind.
    EXPECT_EQ(onDisk(), (Names{"A", "D", "D/One.preset"}));
}

} // namespace
} // namespace tz::presetmanagertest
