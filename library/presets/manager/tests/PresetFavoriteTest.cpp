// The preset manager's favourites over a temporary user folder with an index store attached: marking and
// listing favourites, the favourite folders, and the settings file that keeps them across a restart.
#include "library/presets/manager/PresetManager.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

using Texts = std::vector<std::string>;

// The folder for presets of a kind without a vendor, relative to the fixture's temporary root. The
// kind set up below names only a class category, so its presets belong here.
constexpr const char* kFolder = "content/Presets/(Unknown Vendor)/";

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a comparison
// with known content fails instead of passing by accident.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three presets of one kind and an index in memory. The store belongs to the fixture and not to
// the manager, so it survives restart, while the favourites have to come back from the settings
// file.
class FavoriteFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // A kind of no vendor: its class folder is the one the re-index walks.
        metaInfo->removeAll();
        // Set before the files are stored, because storePresetFile gives each preset the kind that
        // metaInfo holds at that moment.
        Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
        for (const char* name : {"One", "Two", "Three"})
            storePresetFile(std::string(kFolder) + name + ".preset");
    }
    void TearDown() override {
        // A test may have ended the singletons itself, so there may be no manager left to detach
        // the store from.
        if (PresetManager* made = presetManagerObject()) made->setIndexStore(nullptr);
        ManagerFixture::TearDown();
    }

    /** The manager made anew (reading the favourites) with the index re-built. */
    void startWithIndex() {
        (void)presetManagerInstance();
        // The store has to be attached before the update, which scans nothing without one.
        presetManagerObject()->setIndexStore(store.get());
        manager().updatePresets(false);
        // The update announces "PresetsRefreshed"; clearing it leaves the tests with the signals
        // they cause themselves.
        presets.entries.clear();
    }
    // Ending the singletons writes the favourites file and the next manager reads it. Passing
    // false leaves the new manager without a store, so a test can see what it does with favourites
    // it cannot look up.
    void restart(bool withIndex) {
        terminatePresetSingletons();
        registerAgain();
        if (withIndex) {
            startWithIndex();
        } else {
            (void)presetManagerInstance();
        }
    }
    /** The handlers go with the singletons; the next manager finds them again. */
    void registerAgain() {
        // The root folder is set again too, since the new handler has to point at the temporary
        // folder.
        sharedPresetHandler().setPresetRootFolder(folderUrl("content/Presets"));
        registerPresetPackageHandler();
        registerPresetCollectionHandler();
    }

    ObjectRef<IPreset> open(const std::string& name) {
        ObjectRef<IPreset> preset = manager().openPreset(fileUrl(std::string(kFolder) + name + ".preset"));
        EXPECT_TRUE(preset) << name;
        return preset;
    }

    // "(null)" marks a missing list, which tests can then tell from a list that is there but
    // empty.
    Texts favoriteNames() {
        Texts names;
        ObjectRef<ObjectArray> favorites = manager().getFavorites(*metaInfo);
        if (!favorites) return {"(null)"};
        for (Object* object : favorites->getItems())
            if (ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(object->asUnknown())))
                names.push_back(preset->getPresetName().toUTF8());
        return names;
    }

    // Sorted, so the expected folders are written in byte order and the order in which the manager
    // lists them is not tested. A missing iterator gives an empty result.
    Texts folders() {
        Texts paths;
        ObjectRef<Iterator> cursor = manager().getFavoriteFolders(*metaInfo);
        while (cursor && !cursor->done())
            if (auto* text = unknown_cast<Boxed::String>(cursor->nextObject()))
                paths.push_back(text->getText().toUTF8());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    Texts favoriteSignals() {
        Texts signals;
        // rfind with position 0 looks for the prefix at the start of the entry only.
        for (const std::string& entry : presets.entries)
            if (entry.rfind(PresetFavorites::kPresetFavoritesChanged, 0) == 0) signals.push_back(entry);
        return signals;
    }

    ObjectRef<PresetDescriptorStore> store =
        makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("favorites")));
};

// ---- favourites and their folders ------------------------------------------------------------------------

TEST_F(FavoriteFixture, FolderOperationsSortTheFavouritesAgain) {
    using Operation = std::function<void(IPresetManager&, IAttributes&)>;
    // Each row marks the three presets at sortPaths, adds the folders in before, runs the
    // operation and compares both sides. An empty path is the top level: moving "A" there turns
    // "A/B" into "B" and "A" into "".
    const struct {
        const char* what;
        Texts sortPaths; // of One, Two and Three
        Texts before;    // favourite folders added first
        Operation operation;
        Texts after; // sort paths of One, Two and Three
        Texts folders;
    } cases[] = {
        {"removing A/B moves the favourites of A/B and below to A",
         {"A/B", "A/B/C", "X"},
         {"A/B", "A/B/C", "A"},
         [](IPresetManager& m, IAttributes& kind) { m.removeFavoriteFolder(kind, String("A/B")); },
         {"A", "A", "X"},
         {"A"}},
        {"moving A to the empty path puts A/B at B, not at /B",
         {"A/B", "A", "X"},
         {"A", "A/B"},
         [](IPresetManager& m, IAttributes& kind) { m.moveFavoriteFolder(kind, String("A"), String()); },
         {"B", "", "X"},
         {"B"}},
        {"renaming A/B to C keeps what lies below",
         {"A/B/D", "A/BB", ""},
         {"A/B/D", "A/BB"},
         [](IPresetManager& m, IAttributes& kind) {
             // Paths are matched by whole parts: "A/B/D" becomes "A/C/D", while "A/BB" merely
             // begins with the same letters and stays. "A/C" is listed afterwards although "A/B"
             // was not added as a folder of its own.
             m.renameFavoriteFolder(kind, String("A/B"), String("C"));
         },
         {"A/C/D", "A/BB", ""},
         {"A/BB", "A/C", "A/C/D"}},
        {"a folder does not move into itself",
         {"A", "", ""},
         {"A"},
         [](IPresetManager& m, IAttributes& kind) { m.moveFavoriteFolder(kind, String("A"), String("A/B")); },
         {"A", "", ""},
         {"A"}},
        {"added folders are normalized; one that leaves its folder is refused",
         {"", "", ""},
         {},
         [](IPresetManager& m, IAttributes& kind) {
             // Leading, doubled and trailing separators go, so "/A//B/" is listed as "A/B".
             m.addFavoriteFolder(kind, String("/A//B/"));
             m.addFavoriteFolder(kind, String("../Out"));
         },
         {"", "", ""},
         {"A/B"}},
    };
    startWithIndex();
    const char* names[] = {"One", "Two", "Three"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The presets stay marked from one row to the next. Marking them again replaces their sort
        // paths, which is why only the folders are cleaned up at the end of a row.
        for (std::size_t at = 0; at < 3; at++)
            manager().setFavorite(*open(names[at]), true, String::fromUTF8(c.sortPaths[at].c_str()));
        for (const std::string& path : c.before)
            manager().addFavoriteFolder(*metaInfo, String::fromUTF8(path.c_str()));
        c.operation(manager(), *metaInfo);
        // Each preset is opened again after the operation, so its sort path is looked up anew by
        // what identifies the preset.
        for (std::size_t at = 0; at < 3; at++)
            EXPECT_EQ(manager().getFavoriteSortPath(*open(names[at])).toUTF8(), c.after[at]) << names[at];
        EXPECT_EQ(folders(), c.folders);
        // Clean up for the next case.
        for (const std::string& path : folders())
            manager().removeFavoriteFolder(*metaInfo, String::fromUTF8(path.c_str()));
    }
}

TEST_F(FavoriteFixture, FavouritesAreListedFromTheIndexAndAnnouncedLater) {
    startWithIndex();
    // A "%" in a file name is a character, not a wildcard: "100%" is not "100 more".
    storePresetFile(std::string(kFolder) + "100%.preset");
    storePresetFile(std::string(kFolder) + "100 more.preset");
    // Favourites are listed from the index, so the two new files have to be scanned before they
    // can appear.
    manager().updatePresets(false);
    presets.entries.clear();

    EXPECT_FALSE(manager().hasFavorites(*metaInfo, String()));
    manager().setFavorite(*open("Two"), true, String("Warm"));
    manager().setFavorite(*open("100%"), true, String());
    manager().setFavorite(*open("One"), true, String());
    EXPECT_TRUE(favoriteSignals().empty()) << "sent deferred";
    (void)ZorvGetSignalHandler().pump();
    // Built with parentheses, this is three equal entries: one signal for each of the three marks,
    // each naming the kind's class category.
    EXPECT_EQ(favoriteSignals(), (Texts(3, "PresetFavoritesChanged: Synth, ")));

    // The order is that of marking, neither by name nor by sort path. It holds below as well:
    // "One" returns to its last place once its file is back, and the renamed preset keeps the
    // first.
    EXPECT_EQ(favoriteNames(), (Texts{"Two", "100%", "One"}));
    EXPECT_TRUE(manager().isFavorite(*open("Two")));
    EXPECT_FALSE(manager().isFavorite(*open("100 more")));
    EXPECT_FALSE(manager().isFavorite(*open("Three")));
    // "Warm" was not added as a folder; the sort path of "Two" is enough for a yes.
    const struct {
        const char* folder;
        bool has;
    } folderCases[] = {{"", true}, {"Warm", true}, {"Cold", false}};
    for (const auto& c : folderCases)
        EXPECT_EQ(manager().hasFavorites(*metaInfo, String(c.folder)), c.has) << c.folder;

    // A favourite whose file is gone is not listed but kept.
    std::filesystem::remove(at(std::string(kFolder) + "One.preset"));
    manager().updatePresets(false);
    EXPECT_EQ(favoriteNames(), (Texts{"Two", "100%"}));
    storePresetFile(std::string(kFolder) + "One.preset");
    manager().updatePresets(false);
    EXPECT_EQ(favoriteNames(), (Texts{"Two", "100%", "One"}));

    // Renamed, a favourite stays one.
    ASSERT_TRUE(manager().renamePreset(*open("Two"), String("Second"), nullptr));
    EXPECT_TRUE(manager().isFavorite(*open("Second")));
    EXPECT_EQ(manager().getFavoriteSortPath(*open("Second")), String("Warm"));

    manager().setFavorite(*open("One"), false, String());
    EXPECT_EQ(favoriteNames(), (Texts{"Second", "100%"}));

    // An empty favourite folder alone is enough.
    auto other = makeRef<Attributes>();
    Attributes::setString(*other, MetaInfo::kClassCategory, String("Drums"));
    EXPECT_FALSE(manager().hasFavorites(*other, String()));
    manager().addFavoriteFolder(*other, String("Empty"));
    EXPECT_TRUE(manager().hasFavorites(*other, String()));
}

// ---- without an index ------------------------------------------------------------------------------------

TEST_F(FavoriteFixture, WithoutAnIndexFavouritesChangeNothing) {
    (void)presetManagerInstance();
    // Opening needs no index, but marking does: without a store the two calls below are dropped,
    // and each question gets its empty answer, which for the two listings is null and not an empty
    // list.
    ObjectRef<IPreset> one = open("One");
    manager().setFavorite(*one, true, String("A"));
    manager().addFavoriteFolder(*metaInfo, String("A"));
    EXPECT_FALSE(manager().isFavorite(*one));
    EXPECT_EQ(manager().getFavoriteSortPath(*one), String());
    EXPECT_FALSE(manager().getFavorites(*metaInfo));
    EXPECT_FALSE(manager().getFavoriteFolders(*metaInfo));
    EXPECT_FALSE(manager().hasFavorites(*metaInfo, String()));
}

// ---- the settings file -----------------------------------------------------------------------------------

TEST_F(FavoriteFixture, ARestartKeepsTheFavouritesAlsoWhenNoIndexIsAttached) {
    startWithIndex();
    manager().setFavorite(*open("Two"), true, String("Warm"));
    manager().addFavoriteFolder(*metaInfo, String("Cold"));
    restart(true);
    EXPECT_TRUE(manager().isFavorite(*open("Two")));
    EXPECT_EQ(manager().getFavoriteSortPath(*open("Two")), String("Warm"));
    // "Warm" is absent because it exists only as the sort path of "Two"; just the folder that was
    // added is listed.
    EXPECT_EQ(folders(), (Texts{"Cold"}));
    const std::string written = readFile(favoritesFile());
    EXPECT_NE(written.find("PresetFavoritesList"), std::string::npos);

    // Read at the start and written back unchanged by a manager that has no index.
    presetManagerObject()->setIndexStore(nullptr);
    // The manager ended here has lost its index, and the one ended by the next restart never had
    // one. Both write the file, so an index-less manager that dropped favourites would show in the
    // comparison.
    restart(false);
    restart(true);
    EXPECT_EQ(readFile(favoritesFile()), written);
    EXPECT_TRUE(manager().isFavorite(*open("Two")));
}

TEST_F(FavoriteFixture, ADamagedFavouritesFileIsSetAsideNotOverwritten) {
    // The XML breaks off inside an opening tag, so it cannot be parsed.
    const std::string damaged = "<?xml version=\"1.0\"?><Settings><Section";
    // No manager has run yet in this test, so the folder of the settings file may not exist.
    std::filesystem::create_directories(std::filesystem::path(favoritesFile()).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // manager reads them.
    std::ofstream(favoritesFile(), std::ios::binary) << damaged;
    startWithIndex();
    EXPECT_FALSE(manager().hasFavorites(*metaInfo, String()));
    manager().setFavorite(*open("One"), true, String());
    // Ending the manager writes a new favourites file under the usual name, so the damaged bytes
    // survive only if they were moved aside before.
    restart(true);
    EXPECT_EQ(readFile(favoritesFile() + XmlSettings::kSetAsideSuffix), damaged);
    EXPECT_TRUE(manager().isFavorite(*open("One"))) << "the manager ran on and wrote its own";
}

// At a quit the component tree terminates the manager, then the singletons' end does again.
TEST_F(FavoriteFixture, TheFavouritesAreWrittenOnceWhenTheManagerIsTerminatedTwice) {
    startWithIndex();
    manager().setFavorite(*open("Two"), true, String());
    ASSERT_EQ(presetManagerObject()->terminate(), kResultOk);
    // Removing the file makes a second write visible: if the singletons' end wrote again, the file
    // would be back.
    ASSERT_TRUE(std::filesystem::remove(favoritesFile())) << "written by the first terminate";
    terminatePresetSingletons();
    EXPECT_FALSE(std::filesystem::exists(favoritesFile())) << "written again by the second";
    registerAgain();
}

} // namespace
} // namespace tz::presetmanagertest
