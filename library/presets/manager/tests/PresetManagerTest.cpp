// The preset manager over temporary user and installed folders: its singleton, opening presets and
// collection members, default presets, removing and renaming preset files with their announcements, the
// queries on the worker pool and the registry's access.
#include "library/presets/manager/PresetManager.h"

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/actions/Action.h"
#include "framework/application/components/RootComponent.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tz::presetmanagertest {
namespace {

// Gives an empty string both for no preset and for a preset without a location, so tests can
// compare the result of a search that finds nothing with "".
std::string urlOf(IPreset* preset) {
    Url url;
    return preset && preset->getUrl(url) ? pathOf(url) : std::string();
}

using Entries = std::vector<std::string>;

// ---- the singleton ---------------------------------------------------------------------------------------

TEST_F(ManagerFixture, TheManagerIsMadePublishedAndMadeAgainAfterTheTerminateStep) {
    // The fixture starts without a manager. presetManagerObject only looks, while
    // presetManagerInstance makes one when there is none, so the order of these two calls matters.
    EXPECT_EQ(presetManagerObject(), nullptr);
    IPresetManager* first = presetManagerInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(presetManagerInstance(), first) << "borrowed, the same each time";
    PresetManager* made = presetManagerObject();
    ASSERT_NE(made, nullptr);
    // A manager made this way can be reached by several routes: as a child of the root component,
    // through the access function and through the object table. The checks after the terminate
    // step go over the same routes again.
    EXPECT_EQ(RootComponent::instance().findChildComponent(String("PresetManager")), made);
    EXPECT_EQ(getPresetManagerAccess(), static_cast<IPresetManagerAccess*>(made));

    IClassObjectTable& table = ZorvGetObjectTable();
    ObjectRef<IPresetManager> published =
        adoptRef(tz::queryInterface<IPresetManager>(table.getObjectByClass(IPresetManager::iid).get()));
    EXPECT_EQ(published.get(), first);
    EXPECT_EQ(table.getObjectName(IPresetManager::iid), "PresetManager");
    EXPECT_EQ(table.getObjectName(IPresetFileRegistry::iid), "PresetFileRegistry");
    // Dropped before the singletons end. While the test held this reference the manager would stay
    // alive, and the check that it was really released would fail.
    published = nullptr;
    // Other modules look both up by these identifiers.
    const std::pair<const char*, const char*> identifiers[] = {
        {"{861A7175-AC7B-457C-ACCD-8B35DFCCEA9D}", "PresetManager"},
        {"{6C19F466-C0C3-4C91-8B1E-5E0029C674A8}", "PresetFileRegistry"}};
    // The identifiers are written out as text and not taken from the iid constants: a changed
    // constant would still pass the checks above but fails here.
    for (const auto& [text, name] : identifiers) {
        UID id;
        ASSERT_TRUE(id.fromString(String(text))) << text;
        EXPECT_EQ(table.getObjectName(id), name) << text;
        EXPECT_TRUE(table.getObjectByClass(id)) << text;
    }

    terminatePresetSingletons();
    EXPECT_EQ(presetManagerObject(), nullptr) << "released, not only forgotten";
    EXPECT_FALSE(table.getObjectByClass(IPresetManager::iid));
    EXPECT_FALSE(table.getObjectByClass(IPresetFileRegistry::iid));
    EXPECT_EQ(RootComponent::instance().findChildComponent(String("PresetManager")), nullptr);
    EXPECT_EQ(getPresetManagerAccess(), nullptr);

    // The terminate step is not final: the next request makes a new manager and publishes it
    // again.
    ASSERT_NE(presetManagerInstance(), nullptr);
    EXPECT_NE(presetManagerObject(), nullptr);
    EXPECT_TRUE(table.getObjectByClass(IPresetManager::iid));
}

// A program that leaves the manager to the kernel's clean-up at its exit: the root component, made after
// the kernel, goes before the clean-up runs, which must not reach for it.
TEST_F(ManagerFixture, TheManagerLeftToTheCleanUpEndsWithTheProcess) {
    // In this style the child process runs the test program afresh up to this statement instead of
    // continuing from a fork, so its start and exit are those of a whole program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Code 3 tells a manager that could not be made from a failing end. std::_Exit leaves without
    // any clean-up, while std::exit runs the exit handlers and the destructors of static objects,
    // which is the path under test.
    EXPECT_EXIT(
        {
            if (!presetManagerInstance()) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ManagerFixture, OutsideTheMainModuleThePublishedManagerIsTakenElseALocalOneMade) {
    // A program-wide switch, set back at the end so that later tests run as the main module again.
    setPresetSystemOutsideMainModule(true);
    {
        // Made directly and registered by hand, this object plays the manager of the main module:
        // it is found through the object table and not through this module's own singleton.
        auto mainModules = makeRef<PresetManager>();
        IPresetManager* face = static_cast<IPresetManager*>(mainModules.get());
        ASSERT_TRUE(ZorvGetObjectTable().registerObject(face, IPresetManager::iid, "PresetManager"));
        EXPECT_EQ(presetManagerInstance(), face);
        EXPECT_EQ(presetManagerObject(), nullptr) << "nothing made in this module";
        terminatePresetSingletons();
        // The terminate step above forgets a manager taken from the table without unregistering
        // it. That unregisterObject still finds an entry here shows it.
        EXPECT_TRUE(ZorvGetObjectTable().unregisterObject(IPresetManager::iid)) << "not ours to take out";
    }
    // With nothing published any more, the same call now makes a manager of this module's own.
    IPresetManager* local = presetManagerInstance();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(static_cast<IPresetManager*>(presetManagerObject()), local);
    EXPECT_FALSE(ZorvGetObjectTable().getObjectByClass(IPresetManager::iid))
        << "a local one is not published";
    terminatePresetSingletons();
    setPresetSystemOutsideMainModule(false);
}

TEST_F(ManagerFixture, ScriptsAskWhetherAPresetExists) {
    (void)presetManagerInstance();
    PresetManager& made = *presetManagerObject();
    EXPECT_STREQ(made.getTypeInfo().getClassNamespace(), "Zorv");
    // The method table is what scripts see, so name, argument list and result type are compared
    // letter by letter.
    const MethodDefinition* methods = made.getTypeInfo().getMethods();
    ASSERT_NE(methods, nullptr);
    EXPECT_STREQ(methods[0].name, "presetExists");
    EXPECT_STREQ(methods[0].arguments, "metaInfo: Attributes, presetName: string, fileType: FileType = null");
    EXPECT_STREQ(methods[0].result, "bool");

    Variant list;
    list.setObject(metaInfo.get());
    // Passes two of the three declared arguments; the file type is left to its default, null.
    auto message = makeRef<Message>(MutableCString("presetExists"), list, Variant(String("Bass")));
    Variant result;
    ASSERT_TRUE(made.invokeMethod(result, *message));
    // The bool result arrives as an integer, 0 for false.
    EXPECT_TRUE(result.isInt());
    EXPECT_EQ(result.asInt64(), 0) << "no index store is attached";
}

// ---- opening ---------------------------------------------------------------------------------------------

TEST_F(ManagerFixture, OpensPresetFilesAndCollectionMembersByLocation) {
    // Path parts name the vendor and the kind, so the files lie in the folder of the kind that
    // metaInfo describes.
    const std::string classFolder = "content/Presets/Acme/Synth/";
    storePresetFile(classFolder + "Bass.preset");
    storeKit(classFolder + "Drums.multipreset");
    std::filesystem::create_directories(at(classFolder));
    programFolder().write(classFolder + "Notes.unknown", "text");

    // A null name together with collection false means that nothing opens. A collection also has a
    // null name, since there the members are counted instead.
    struct Case {
        const char* what;
        std::string location;
        const char* name; // null: nothing opens
        bool collection;
    };
    // The "preset" parameter counts members from 0, so 1 is the second member, "Snare". A value
    // that is no number opens the whole collection, while 7, past the two members, opens nothing.
    const std::string kit = "file://" + at(classFolder + "Drums.multipreset");
    const Case cases[] = {
        {"a type no handler knows", "file://" + at(classFolder + "Notes.unknown"), nullptr, false},
        {"a preset file", "file://" + at(classFolder + "Bass.preset"), "Bass", false},
        {"a whole collection", kit, nullptr, true},
        {"the second member", kit + "?preset=1", "Snare", false},
        {"a member index that is no number", kit + "?preset=x", nullptr, true},
        {"a member past the last", kit + "?preset=7", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<IPreset> preset = manager().openPreset(Url(String::fromUTF8(c.location)));
        ObjectRef<IPresetCollection> collection =
            adoptRef(tz::queryInterface<IPresetCollection>(preset.get()));
        EXPECT_EQ(bool(collection), c.collection);
        if (collection) {
            EXPECT_EQ(collection->countPresets(), 2);
        }
        // The last branch leaves collections out: a collection is a preset as well, so a null
        // check would fail for it.
        if (c.name) {
            ASSERT_TRUE(preset);
            EXPECT_EQ(preset->getPresetName().toUTF8(), c.name);
        } else if (!c.collection) {
            EXPECT_FALSE(preset);
        }
    }
    EXPECT_TRUE(presets.entries.empty()) << "opening announces nothing";
}

TEST_F(ManagerFixture, WithAnIndexAttachedOpenedPresetsAreIndexedWithTheirSubFolder) {
    (void)presetManagerInstance();
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("manager")));
    presetManagerObject()->setIndexStore(store.get());
    // What the path has beyond the kind's folder is the sub folder: "Acme/Synth/Live/Warm.preset"
    // gives "Live". metaInfo names no sub folder here, so the value has to come from the path.
    const Url warm = storePresetFile("content/Presets/Acme/Synth/Live/Warm.preset");
    ObjectRef<IPreset> preset = manager().openPreset(warm);
    ASSERT_TRUE(preset);
    String subFolder;
    ASSERT_NE(preset->getMetaInfo(), nullptr);
    (void)getStringAttribute(*preset->getMetaInfo(), subFolder, MetaInfo::kSubFolder);
    EXPECT_EQ(subFolder, String("Live"));
    ObjectRef<PresetDescriptor> descriptor = findDescriptor(*store, warm);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->getSubFolder(), String("Live"));

    // Opened again, the descriptor is found and gives the sub folder.
    ObjectRef<IPreset> again = manager().openPreset(warm);
    ASSERT_TRUE(again);
    (void)getStringAttribute(*again->getMetaInfo(), subFolder, MetaInfo::kSubFolder);
    EXPECT_EQ(subFolder, String("Live"));

    // Without a "default" file in the locations, the index's "default" without sub folder is opened.
    EXPECT_FALSE(manager().getDefaultPreset(sharedPresetHandler(), *metaInfo));
    // The title goes into the description of the file stored next, and the index is searched for
    // it.
    MetaInfo::setTitle(*metaInfo, String("default"));
    // This folder is no preset location, so only the index can lead to the file.
    const Url elsewhere = storePresetFile("elsewhere/default.preset");
    // Opened through the handler and not the manager, so the preset enters the index by the
    // explicit call below and not as a side effect of opening.
    ObjectRef<IPreset> indexed = sharedPresetHandler().openPreset(elsewhere, nullptr);
    ASSERT_TRUE(indexed && addPresetToStore(*store, elsewhere, *indexed));
    EXPECT_EQ(urlOf(manager().getDefaultPreset(sharedPresetHandler(), *metaInfo).get()),
              at("elsewhere/default.preset"));
    // The manager lives until TearDown, so it gives up the store before this test ends.
    presetManagerObject()->setIndexStore(nullptr);
}

TEST_F(ManagerFixture, WithAnIndexTheManagerAnswersFromItAndFollowsWrittenFiles) {
    Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
    Attributes::setString(*metaInfo, MetaInfo::kSubFolder, String("Live"));
    const Url warm = storePresetFile("content/Presets/Acme/Synth/Live/Warm.preset");
    // Opened by the handler, so that presetCreated is the step that has to bring the preset into
    // the index.
    ObjectRef<IPreset> preset = sharedPresetHandler().openPreset(warm, nullptr);
    ASSERT_TRUE(preset);
    std::vector<String> folders;
    // Without an index the creation is still announced, but nothing remembers it: the three
    // questions that follow are answered as if there were no presets.
    manager().presetCreated(warm, *preset);
    EXPECT_FALSE(manager().presetExists(metaInfo.get(), String("Warm"), nullptr)) << "no index";
    EXPECT_FALSE(manager().hasPresets(*metaInfo));
    manager().collectSubFolders(folders, *metaInfo);
    EXPECT_TRUE(folders.empty());

    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("manager")));
    presetManagerObject()->setIndexStore(store.get());
    manager().presetCreated(warm, *preset);
    ObjectRef<PresetDescriptor> indexed = findDescriptor(*store, warm);
    ASSERT_TRUE(indexed);

    // Starts as a copy of metaInfo and differs in the sub folder, so the row that uses it fails
    // for that reason alone.
    auto other = makeRef<Attributes>();
    other->copyFrom(*metaInfo);
    Attributes::setString(*other, MetaInfo::kSubFolder, String("Other"));
    // The extension is given in capitals while the file ends in ".preset", which has to count as
    // equal.
    const FileType presetType("Preset", "PRESET", "");
    const FileType paletteType("Palette", "palette", "application/x-palette");
    // Each row changes one condition of the first, matching one. A null metaInfo asks about any
    // kind, and a null fileType about any extension.
    const struct {
        const char* what;
        IAttributes* metaInfo;
        const char* name;
        const FileType* fileType;
        bool exists;
    } cases[] = {
        {"of the kind and sub folder", metaInfo.get(), "Warm", nullptr, true},
        {"in another sub folder", other.get(), "Warm", nullptr, false},
        {"another title", metaInfo.get(), "Cold", nullptr, false},
        {"of any kind", nullptr, "Warm", nullptr, true},
        {"with its extension in other letter case", metaInfo.get(), "Warm", &presetType, true},
        {"with another extension", metaInfo.get(), "Warm", &paletteType, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager().presetExists(c.metaInfo, String(c.name), c.fileType), c.exists) << c.what;

    // hasPresets goes by the class keys kept in the store, so they are built from the stored
    // descriptors before it is asked.
    rebuildClassKeys(*store);
    EXPECT_TRUE(manager().hasPresets(*metaInfo));
    Attributes::setString(*other, MetaInfo::kClassCategory, String("Drums"));
    EXPECT_FALSE(manager().hasPresets(*other));
    manager().collectSubFolders(folders, *metaInfo);
    EXPECT_EQ(folders, (std::vector<String>{String("Live")}));

    // Written again with the same file time, the descriptor is left alone; with a new time it is refilled.
    indexed->setTitle(String("As indexed"));
    // The stored title now differs from the file's, which makes a refill visible: it stays "As
    // indexed" while the descriptor is left alone and turns into "Warm" once it is filled again.
    ASSERT_TRUE(store->updateItem(indexed.get()) && store->commit(true));
    manager().presetCreated(warm, *preset);
    EXPECT_EQ(findDescriptor(*store, warm)->getTitle(), String("As indexed"));
    // The time is moved by hand, since a second write made right after the first could carry the
    // same time stamp. Five seconds are also enough for file systems that store times coarsely.
    std::filesystem::last_write_time(
        at("content/Presets/Acme/Synth/Live/Warm.preset"),
        std::filesystem::last_write_time(at("content/Presets/Acme/Synth/Live/Warm.preset")) +
            std::chrono::seconds(5));
    manager().presetCreated(warm, *preset);
    EXPECT_EQ(findDescriptor(*store, warm)->getTitle(), String("Warm"));

    manager().presetRemoved(warm, *preset);
    EXPECT_FALSE(findDescriptor(*store, warm));
    EXPECT_FALSE(manager().presetExists(nullptr, String("Warm"), nullptr));
    // Four creations were reported, one before the store was attached and three after, and each is
    // announced, including the one that left the descriptor alone.
    EXPECT_EQ(presets.entries, (Entries{"PresetCreated: Warm", "PresetCreated: Warm", "PresetCreated: Warm",
                                        "PresetCreated: Warm", "PresetRemoved: Warm"}));
    presetManagerObject()->setIndexStore(nullptr);
}

TEST_F(ManagerFixture, IndexedPresetsOfAKindAreListedOwnFirstOnceAndRelabelled) {
    // The kind asked about has the current class; the presets on disk were saved under the old
    // one, which the question names as its alternative. The third class belongs to a kind that
    // must not appear.
    const char* kCurrent = "{0A1B2C3D-0000-4000-8000-00000000000A}";
    const char* kOld = "{0A1B2C3D-0000-4000-8000-00000000000B}";
    const char* kOther = "{0A1B2C3D-0000-4000-8000-00000000000C}";
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("listing")));
    Attributes::setString(*metaInfo, MetaInfo::kClassID, String(kOld));
    // The copy of "Warm" outside the kind's folder is stored first, so the kind's own file can
    // come first in the listing only by being preferred, not by the order of storing.
    const std::string stored[] = {"elsewhere/Warm.preset", "content/Presets/Acme/Synth/Warm.preset",
                                  "elsewhere/Cold.preset"};
    for (const std::string& name : stored) {
        const Url url = storePresetFile(name);
        ObjectRef<IPreset> preset = sharedPresetHandler().openPreset(url, nullptr);
        ASSERT_TRUE(preset && addPresetToStore(*store, url, *preset)) << name;
    }
    Attributes::setString(*metaInfo, MetaInfo::kClassID, String(kOther));
    // This file lies in the same folder as the listed "Warm" but has another class, so it shows
    // that the class decides and not the folder.
    const Url other = storePresetFile("content/Presets/Acme/Synth/Other.preset");
    ASSERT_TRUE(addPresetToStore(*store, other, *sharedPresetHandler().openPreset(other, nullptr)));

    auto asked = makeRef<Attributes>();
    asked->copyFrom(*metaInfo);
    Attributes::setString(*asked, MetaInfo::kClassID, String(kCurrent));
    // Names the class that the stored files carry; without it no stored descriptor would have the
    // class asked about.
    Attributes::setString(*asked, "Class:AltClassID", String(kOld));
    EXPECT_FALSE(manager().getPresets(asked.get())) << "no index";
    presetManagerObject()->setIndexStore(store.get());

    ObjectRef<ObjectArray> listed = manager().getPresets(asked.get());
    ASSERT_TRUE(listed);
    Entries shown;
    for (std::int32_t index = 0; index < listed->count(); index++) {
        // The class is read from each listed preset's meta information, not from its file, which
        // still holds the old one.
        auto* preset = unknown_cast<Preset>(listed->at(index)->asUnknown());
        ASSERT_NE(preset, nullptr);
        String classID;
        Attributes::readString(*preset->getMetaInfo(), classID, MetaInfo::kClassID);
        shown.push_back(urlOf(preset) + " " + classID.toUTF8());
    }
    // Of the four files in the index two remain: the one of the other class is no match, and the
    // two called "Warm" count as one, represented by the kind's own.
    EXPECT_EQ(shown, (Entries{at("content/Presets/Acme/Synth/Warm.preset") + " " + kCurrent,
                              at("elsewhere/Cold.preset") + " " + kCurrent}))
        << "the kind's own first, its copy elsewhere left out, the old class relabelled";
    EXPECT_TRUE(manager().hasPresets(*asked));

    // A kind whose presets are gone leaves the classes that have presets, with an empty list.
    auto gone = makeRef<Attributes>();
    Attributes::setString(*gone, MetaInfo::kClassID, String("{0A1B2C3D-0000-4000-8000-00000000000D}"));
    // The key is added by hand with no descriptor behind it. hasPresets first says yes because of
    // the key alone; getPresets then finds nothing and takes the key out, so the second hasPresets
    // says no.
    store->getClassKeys().push_back(String("{0A1B2C3D-0000-4000-8000-00000000000D}"));
    EXPECT_TRUE(manager().hasPresets(*gone));
    ObjectRef<ObjectArray> none = manager().getPresets(gone.get());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0);
    EXPECT_FALSE(manager().hasPresets(*gone));
    presetManagerObject()->setIndexStore(nullptr);
}

// A listing keeps of each preset file its name, location and sub folder; what else a caller asks (meta
// information, restoring) comes from the full preset, opened from its descriptor in the index, or from its
// file when the index no longer holds it.
TEST_F(ManagerFixture, ListedPresetsAnswerFromTheListingAndOpenTheFullPresetForTheRest) {
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("listed")));
    Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
    // Writes a preset file with the given title, sub folder and content and puts it into the
    // index. It changes the fixture's metaInfo, so what one call sets is still there for whatever
    // follows.
    const auto index = [&](const std::string& name, const char* title, const char* subFolder,
                           const char* text) {
        Attributes::setString(*metaInfo, MetaInfo::kTitle, String::fromUTF8(title));
        Attributes::setString(*metaInfo, MetaInfo::kSubFolder, String::fromUTF8(subFolder));
        const Url url = storePresetFile(name, text);
        ObjectRef<IPreset> preset = sharedPresetHandler().openPreset(url, nullptr);
        EXPECT_TRUE(preset && addPresetToStore(*store, url, *preset)) << name;
        return url;
    };
    index("content/Presets/Acme/Synth/Live/Warm.preset", "Warm", "Live", "warm");
    // The location is kept so that this file alone can be taken out of the index once the listing
    // exists.
    const Url gone = index("content/Presets/Acme/Synth/Gone.preset", "Gone", "", "gone");
    index("content/Presets/Acme/Synth/W\u00e4rme \U0001F3B9.preset", "W\u00e4rme \U0001F3B9", "Sp\u00e4t",
          "keys");
    // A row without a description is named by its file and read from it.
    Attributes::setString(*metaInfo, MetaInfo::kTitle, String("Plain Title"));
    const Url plain = storePresetFile("elsewhere/Plain Bass.preset", "plain");
    // Filled by hand and not from an opened preset, so the row has no description. Its title
    // "Plain Title" is not what the listing shows: name and title both come out as "Plain Bass",
    // after the file, while the sub folder "Odd" is taken from the row.
    auto bare = makeRef<PresetDescriptor>();
    bare->setUrl(plain);
    bare->setTitle(String("Plain Title"));
    bare->setCategory(String("Synth"));
    bare->setSubFolder(String("Odd"));
    ASSERT_TRUE(store->addItem(bare.get()) && store->commit(true));
    (void)presetManagerInstance();
    presetManagerObject()->setIndexStore(store.get());

    // metaInfo still holds the title and sub folder of the last stored files, yet all four rows
    // with their differing sub folders come back: the listing goes by the kind.
    ObjectRef<ObjectArray> listed = manager().getPresets(metaInfo.get());
    ASSERT_TRUE(listed);
    // The file itself stays on disk, so the listed preset can still open from there.
    ASSERT_TRUE(removePresetFromStore(*store, gone)) << "the index forgets a file after the listing";
    struct Case {
        const char* what;
        std::string location;
        const char* name;
        const char* subFolder;
        const char* title;
        const char* data;
    };
    // The rows stand in the order of the listing, because the loop pairs them by position: the
    // files in the kind's own folder come first and the one from elsewhere last.
    const Case cases[] = {
        {"described", at("content/Presets/Acme/Synth/Live/Warm.preset"), "Warm", "Live", "Warm", "warm"},
        {"gone from the index", at("content/Presets/Acme/Synth/Gone.preset"), "Gone", "", "Gone", "gone"},
        {"named beyond ASCII", at("content/Presets/Acme/Synth/W\u00e4rme \U0001F3B9.preset"),
         "W\u00e4rme \U0001F3B9", "Sp\u00e4t", "W\u00e4rme \U0001F3B9", "keys"},
        {"without description", at("elsewhere/Plain Bass.preset"), "Plain Bass", "Odd", "Plain Bass",
         "plain"},
    };
    // Asserted and not only expected, since a longer listing would read past the end of cases.
    ASSERT_EQ(listed->count(), 4);
    for (std::int32_t i = 0; i < listed->count(); i++) {
        const Case& c = cases[i];
        ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(listed->at(i)->asUnknown()));
        ASSERT_TRUE(preset) << c.what;
        // Location, name and sub folder are asked before getMetaInfo, so these answers have to
        // come from the listing alone.
        EXPECT_EQ(urlOf(preset.get()), c.location) << c.what;
        EXPECT_EQ(preset->getPresetName().toUTF8(), c.name) << c.what;
        EXPECT_EQ(getPresetSubFolder(*preset).toUTF8(), c.subFolder) << c.what << ", before opening";
        EXPECT_FALSE(preset->isReadOnly()) << c.what;
        // This call opens the full preset. The sub folder is compared again afterwards, because
        // opening must not change what the listing said.
        IAttributes* info = preset->getMetaInfo();
        ASSERT_NE(info, nullptr) << c.what;
        EXPECT_EQ(MetaInfo::getTitle(*info).toUTF8(), c.title) << c.what;
        EXPECT_EQ(getPresetSubFolder(*preset).toUTF8(), c.subFolder) << c.what << ", opened";
        auto document = makeRef<Document>();
        // Each file was stored with its own text, so the restored text tells whether the right
        // file was opened.
        EXPECT_TRUE(preset->restore(document->asUnknown())) << c.what;
        EXPECT_EQ(document->text, c.data) << c.what;
        EXPECT_EQ(preset->getPresetName().toUTF8(), c.name) << c.what << ", restored";
    }
    presetManagerObject()->setIndexStore(nullptr);
}

// Index rows of one kind whose files alternate between a type with a handler and one without: each row
// goes to the handler of its own extension, and the rows no handler takes are left out.
TEST_F(ManagerFixture, GetPresetsOpensEachRowByItsOwnExtension) {
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("extensions")));
    // Only index rows are made; no files with these names are written, so the listing has to
    // manage without touching the disk. The two types alternate, so a handler chosen for one row
    // and kept for the next would show up as a wrong result.
    const char* names[] = {"a.preset", "b.zzq", "c.preset", "d.zzq", "e.PRESET", "f.preset"};
    for (const char* name : names) {
        Url url;
        url.fromPosixPath(at(std::string("elsewhere/") + name).c_str(), IUrl::kFile);
        auto descriptor = makeRef<PresetDescriptor>();
        // The title includes the extension here, but the rows are chosen for a handler by the
        // extension in the location.
        descriptor->setUrl(url);
        descriptor->setTitle(String(name));
        descriptor->setCategory(String("Organ"));
        ASSERT_TRUE(store->addItem(descriptor.get())) << name;
    }
    // The added rows are committed together once all six are in.
    ASSERT_TRUE(store->commit(true));
    (void)presetManagerInstance();
    presetManagerObject()->setIndexStore(store.get());
    auto organs = makeRef<Attributes>();
    Attributes::setString(*organs, MetaInfo::kClassCategory, String("Organ"));
    ObjectRef<ObjectArray> listed = manager().getPresets(organs.get());
    ASSERT_TRUE(listed);
    Entries shown;
    for (std::int32_t index = 0; index < listed->count(); index++)
        shown.push_back(urlOf(unknown_cast<Preset>(listed->at(index)->asUnknown())));
    std::sort(shown.begin(), shown.end());
    // The two "zzq" rows are gone because no handler takes that extension, and "e.PRESET" stays
    // because letter case does not matter for it.
    EXPECT_EQ(shown, (Entries{at("elsewhere/a.preset"), at("elsewhere/c.preset"), at("elsewhere/e.PRESET"),
                              at("elsewhere/f.preset")}));
    presetManagerObject()->setIndexStore(nullptr);
}

TEST_F(ManagerFixture, AScanIndexesTheFoldersOfEveryVendor) {
    // The presets of kinds with a vendor lie beside "(Unknown Vendor)", in their vendor's folder.
    Attributes::setString(*metaInfo, MetaInfo::kClassID, String("{0A1B2C3D-0000-4000-8000-00000000000E}"));
    storePresetFile("content/Presets/Acme/Synth/Bass.preset");
    storePresetFile("content/Presets/Acme/Synth/Live/Warm.preset");
    storePresetFile("installed/Presets/Acme/Synth/Factory.preset");
    auto unknown = makeRef<Attributes>();
    Attributes::setString(*unknown, MetaInfo::kClassCategory, String("Piano"));
    // storePresetFile takes the kind from the metaInfo member, so swapping the two gives "Grand"
    // the piano kind. The second swap puts them back, and from then on unknown describes the
    // piano.
    std::swap(metaInfo, unknown);
    storePresetFile("content/Presets/(Unknown Vendor)/Grand.preset");
    std::swap(metaInfo, unknown);
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("vendors")));
    (void)presetManagerInstance();
    presetManagerObject()->setIndexStore(store.get());
    // A full update walks the locations, the user's as well as the installed one, and goes through
    // vendor folders instead of a single kind's.
    manager().updatePresets(false);

    struct Kind {
        IAttributes* metaInfo;
        Entries listed; // "path, sub folder"
    };
    // An empty sub folder leaves the entry ending in ", ". Each list is written in sorted order,
    // as the result is sorted before the comparison.
    const Kind kinds[] = {
        {metaInfo.get(),
         {at("content/Presets/Acme/Synth/Bass.preset") + ", ",
          at("content/Presets/Acme/Synth/Live/Warm.preset") + ", Live",
          at("installed/Presets/Acme/Synth/Factory.preset") + ", "}},
        {unknown.get(), {at("content/Presets/(Unknown Vendor)/Grand.preset") + ", "}},
    };
    for (const Kind& kind : kinds) {
        ObjectRef<ObjectArray> listed = manager().getPresets(kind.metaInfo);
        ASSERT_TRUE(listed);
        Entries shown;
        for (std::int32_t index = 0; index < listed->count(); index++) {
            auto* preset = unknown_cast<Preset>(listed->at(index)->asUnknown());
            ASSERT_NE(preset, nullptr);
            String subFolder;
            // Only the file under "Live" has a sub folder; vendor and kind folders are not part of
            // it.
            Attributes::readString(*preset->getMetaInfo(), subFolder, MetaInfo::kSubFolder);
            shown.push_back(urlOf(preset) + ", " + subFolder.toUTF8());
        }
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, kind.listed);
        EXPECT_TRUE(manager().hasPresets(*kind.metaInfo));
    }
    presetManagerObject()->setIndexStore(nullptr);
}

/** The location records of the index: "path title", in path order. */
Entries locationsOf(PresetDescriptorStore& store) {
    Entries rows;
    // The cursor comes with a reference that is released by hand below, and it may be null, which
    // gives no rows.
    Iterator* cursor = store.query(PresetLocation::typeInfo);
    while (cursor && !cursor->done())
        if (auto* record = unknown_cast<PresetLocation>(cursor->nextObject()))
            rows.push_back(record->getUrl().getPath().toUTF8() + " " + record->getSubFolder().toUTF8());
    if (cursor) cursor->release();
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(ManagerFixture, ReindexingScansNewLocationsAndSynchronisesKnownOnes) {
    manager().updatePresets(false);
    EXPECT_TRUE(presets.entries.empty()) << "without an index nothing is scanned or announced";

    // The store starts empty, so to it each preset location is new.
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("scan")));
    presetManagerObject()->setIndexStore(store.get());
    const Url first = storePresetFile("content/Presets/(Unknown Vendor)/First.preset");
    // The argument asks for a quick update.
    manager().updatePresets(true);
    EXPECT_TRUE(findDescriptor(*store, first)) << "new locations are scanned in a quick update too";
    EXPECT_EQ(presets.entries, (Entries{"PresetsRefreshed"}));
    const Entries records = locationsOf(*store);
    // The handlers share some folders, and a shared folder is recorded once, so there are fewer
    // records than handler folders taken together.
    EXPECT_EQ(records.size(), 4u) << "the package and palette handlers' folders, the collections' once";

    // A quick update passes over unchanged locations; a full one synchronises them.
    const Url second = storePresetFile("content/Presets/Acme/Synth/Sub/Second.preset");
    manager().updatePresets(true);
    EXPECT_FALSE(findDescriptor(*store, second));
    manager().updatePresets(false);
    ObjectRef<PresetDescriptor> indexed = findDescriptor(*store, second);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->getSubFolder(), String("Sub"));

    // A location whose title changed is refreshed in a quick update, unchanged files included.
    presetFileRegistryInstance().addLocation(folderUrl("content/Presets"), String("Mine"));
    // The removed file shows that the changed title leads to a real walk of the folder: a quick
    // update that only relabelled the known descriptors would keep "First" in the index.
    std::filesystem::remove(at("content/Presets/(Unknown Vendor)/First.preset"));
    manager().updatePresets(true);
    EXPECT_FALSE(findDescriptor(*store, first));
    indexed = findDescriptor(*store, second);
    ASSERT_TRUE(indexed);
    // The title of the location becomes the first part of the sub folder, in front of the path
    // below the location.
    EXPECT_TRUE(indexed->getSubFolder().startsWith(String("Mine/"))) << indexed->getSubFolder().toUTF8();

    // A record whose path differs only by a leading "/" is another location: dropped and scanned anew.
    Iterator* cursor = store->query(PresetLocation::typeInfo);
    // The record is retained before the cursor is released, so it does not depend on the cursor
    // when it is changed below.
    ObjectRef<PresetLocation> record = retainRef(unknown_cast<PresetLocation>(cursor->nextObject()));
    cursor->release();
    ASSERT_TRUE(record);
    const String path = record->getUrl().getPath();
    Url moved(record->getUrl());
    // Takes a leading "/" away or adds one, whichever makes the path differ, so the test does not
    // depend on how locations write their paths.
    moved.setPath(path.startsWith(String("/")) ? path.subString(1) : String("/").append(path), IUrl::kFolder);
    record->setUrl(moved);
    ASSERT_TRUE(store->updateItem(record.get()) && store->commit(true));
    manager().updatePresets(true);
    // Four again and not five: the altered record was dropped when its location was recorded anew.
    EXPECT_EQ(locationsOf(*store).size(), 4u);
    // A row is the path, a space and the title. Looking for the path with the space at position 0
    // avoids a match with a longer path that begins the same way.
    for (const std::string& row : locationsOf(*store))
        EXPECT_NE(row.rfind(moved.getPath().toUTF8() + " ", 0), 0u) << row;
    // One "PresetsRefreshed" for each of the five updates made with the store attached, the quick
    // ones included; the update before that announced nothing.
    EXPECT_EQ(presets.entries.size(), 5u);
    presetManagerObject()->setIndexStore(nullptr);
}

TEST_F(ManagerFixture, CancellingTheScanStopsTheWalkOfTheLocationsOnly) {
    (void)presetManagerInstance();
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("cancel")));
    presetManagerObject()->setIndexStore(store.get());
    const Url user = storePresetFile("content/Presets/(Unknown Vendor)/First.preset");
    // Lies in the installed location, which is walked after the user's.
    const Url installed = storePresetFile("installed/Presets/(Unknown Vendor)/Installed.preset");
    Entries calls;
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [&calls] {
        // This indicator cancels when the scan reaches "First", the single file of the user's
        // location.
        return static_cast<IUnknown*>(
            static_cast<IProgressIndicator*>(new CancellingIndicator(calls, "First")));
    }));
    manager().updatePresets(false);
    ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);

    EXPECT_TRUE(findDescriptor(*store, user)) << "decided before the cancel";
    EXPECT_FALSE(findDescriptor(*store, installed)) << "the next location is not walked";
    EXPECT_EQ(locationsOf(*store).size(), 4u) << "the locations were recorded before the walk";
    // "end" follows "cancel at First": a cancelled scan still closes its progress, and it still
    // announces the refresh.
    EXPECT_EQ(calls, (Entries{"title Scanning Presets...", "value 0 = 0.300000", "begin", "cancel at First",
                              "end"}));
    EXPECT_EQ(presets.entries, (Entries{"PresetsRefreshed"}));

    // The next scan synchronises what the cancelled one left.
    manager().updatePresets(false);
    EXPECT_TRUE(findDescriptor(*store, installed));
    presetManagerObject()->setIndexStore(nullptr);
}

// Filled as asked, the index holds what the kinds asked about have in their own folders: each kind scanned
// once, when first asked about, under the scan's progress; an update brings them in line and drops what lies
// in none of their folders.
TEST_F(ManagerFixture, FilledAsAskedTheIndexHoldsTheKindsAskedAbout) {
    // The two kinds lie in different folders, so the test can see which of them a question causes
    // to be scanned.
    Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
    const Url bass = storePresetFile("content/Presets/Acme/Synth/Bass.preset");
    auto piano = makeRef<Attributes>();
    Attributes::setString(*piano, MetaInfo::kClassCategory, String("Piano"));
    // Swapped because storePresetFile describes files by the metaInfo member; the swap after it
    // puts the first kind back.
    std::swap(metaInfo, piano);
    const Url grand = storePresetFile("content/Presets/(Unknown Vendor)/Grand.preset");
    std::swap(metaInfo, piano);
    Entries calls;
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [&calls] {
        return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(new CancellingIndicator(calls)));
    }));
    (void)presetManagerInstance();
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("asked")));
    // In this mode attaching the store and updating it scan nothing by themselves; the index grows
    // with the kinds that are asked about.
    presetManagerObject()->setIndexStore(store.get(), PresetIndexFilling::kKindWhenAsked);
    manager().updatePresets(true);
    EXPECT_TRUE(queryClass(*store, nullptr).empty()) << "nothing asked about, nothing scanned";
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(presets.entries.empty());

    // The question itself starts the scan: the kind's folder is walked before the answer is given.
    EXPECT_TRUE(manager().hasPresets(*metaInfo));
    EXPECT_TRUE(findDescriptor(*store, bass));
    EXPECT_FALSE(findDescriptor(*store, grand)) << "another kind's folder is not walked";
    EXPECT_EQ(calls, (Entries{"title Scanning Presets...", "value 0 = 0.300000", "begin", "end"}));
    // Written after the kind was scanned and without telling the manager, so the index does not
    // know it until the next update.
    const Url warm = storePresetFile("content/Presets/Acme/Synth/Warm.preset");
    EXPECT_FALSE(manager().presetExists(metaInfo.get(), String("Warm"), nullptr)) << "asked before: no scan";
    EXPECT_EQ(calls.size(), 4u);
    // getPresets starts a scan for its kind just as hasPresets does, so the four progress calls
    // come a second time and make eight.
    ObjectRef<ObjectArray> listed = manager().getPresets(piano.get());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->count(), 1) << "the next kind is scanned when asked about";
    EXPECT_EQ(calls.size(), 8u);

    // An update brings the kinds asked about in line again, and a root given up takes its presets along.
    std::filesystem::remove(at("content/Presets/Acme/Synth/Bass.preset"));
    manager().updatePresets(false);
    EXPECT_FALSE(findDescriptor(*store, bass));
    EXPECT_TRUE(findDescriptor(*store, warm));
    // A single entry: the scans started by questions announce nothing, only the update does.
    EXPECT_EQ(presets.entries, (Entries{"PresetsRefreshed"}));
    // The handler's root moves to another folder, so the files under "content/Presets" no longer
    // lie in any folder of the kinds asked about.
    sharedPresetHandler().setPresetRootFolder(folderUrl("elsewhere/Presets"));
    const Url lead = storePresetFile("elsewhere/Presets/Acme/Synth/Lead.preset");
    // A quick update is enough here, as the new root is a location not scanned before. It finds
    // "Lead" and drops "Warm" and "Grand", whose files still exist on disk.
    manager().updatePresets(true);
    EXPECT_TRUE(findDescriptor(*store, lead));
    EXPECT_FALSE(findDescriptor(*store, warm));
    EXPECT_FALSE(findDescriptor(*store, grand));
    EXPECT_TRUE(manager().presetExists(metaInfo.get(), String("Lead"), nullptr));
    ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
    presetManagerObject()->setIndexStore(nullptr);
}

TEST_F(ManagerFixture, AFolderMovedIntoAPresetLocationMovesItsPresetsInTheIndex) {
    (void)presetManagerInstance();
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("moved")));
    presetManagerObject()->setIndexStore(store.get());
    // Two folders deep, so the move has to carry over what lies below the moved folder and not
    // only its direct files.
    const Url old = storePresetFile("content/Presets/(Unknown Vendor)/Old/Deep/Bell.preset");
    manager().updatePresets(false);
    ASSERT_TRUE(findDescriptor(*store, old));
    presets.entries.clear();
    // The disk is changed first and the message follows, as the message reports a move that has
    // already happened.
    std::filesystem::rename(at("content/Presets/(Unknown Vendor)/Old"),
                            at("content/Presets/(Unknown Vendor)/New"));
    const Url moved = fileUrl("content/Presets/(Unknown Vendor)/New/Deep/Bell.preset");

    auto source = makeRef<Url>(folderUrl("content/Presets/(Unknown Vendor)/Old"));
    auto target = makeRef<Url>(folderUrl("content/Presets/(Unknown Vendor)/New"));
    // The same path as source but written as a file location, which makes the message one to
    // ignore.
    auto fileSource = makeRef<Url>(fileUrl("content/Presets/(Unknown Vendor)/Old"));
    Variant from;
    from.setObject(source.get());
    Variant to;
    to.setObject(target.get());
    Variant fromFile;
    fromFile.setObject(fileSource.get());
    // The messages are signalled on the named channel and not handed to the manager, so its
    // subscription is tested along with its handling.
    NamedSubject channel(PresetManager::kFileSystemChannel);
    const MutableCString id(PresetManager::kFileMoved);
    // Ignored: a third argument that is false, a missing or non-location argument, a source that is no
    // folder, another message.
    Message ignored[] = {Message(id, from, to, Variant(0)),
                         Message(id, from, to, Variant(0.5)),
                         Message(id, from),
                         Message(id, Variant(String("Old")), to),
                         Message(id, fromFile, to),
                         Message(MutableCString("FileRenamed"), from, to)};
    for (Message& message : ignored)
        channel.signal(message);
    EXPECT_TRUE(presets.entries.empty());
    EXPECT_TRUE(findDescriptor(*store, old));

    // The third argument counts as a whole number: 0.5 above is as false as 0, while 1.5 is true.
    Message accepted(id, from, to, Variant(1.5));
    channel.signal(accepted);
    EXPECT_FALSE(findDescriptor(*store, old));
    EXPECT_TRUE(findDescriptor(*store, moved));
    // Outside listeners see the move as a removal and a creation. "Deep" stays in the new
    // location, since only the moved part of the path is replaced.
    EXPECT_EQ(presets.entries, (Entries{"PresetRemoved: Bell", "PresetCreated: Bell"}));
    presetManagerObject()->setIndexStore(nullptr);
}

TEST_F(ManagerFixture, LocationsBecomePresetsThroughTheConverters) {
    registerPresetManagerConverters();
    registerPresetManagerConverters(); // once
    auto bass = makeRef<Url>(storePresetFile("content/Presets/Acme/Synth/Bass.preset"));
    ObjectRef<IPreset> preset = manager().toPreset(bass->asUnknown());
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->getPresetName(), String("Bass"));
    // Never written to disk; the extension alone is enough to turn the location away.
    auto notes = makeRef<Url>(fileUrl("elsewhere/Notes.txt"));
    EXPECT_FALSE(manager().toPreset(notes->asUnknown())) << "not a preset file type";

    PlugInClassDescription description;
    ASSERT_TRUE(description.classID.fromString(String("{0C0FFEE0-1234-4321-A1B2-C3D4E5F60718}")));
    description.name = "Demo Synth";
    // Registers a class for as long as the test runs, so that one of the class locations below
    // leads to something that can be made.
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(description,
                                                       [] { return (new Document("live"))->asUnknown(); }));
    struct Case {
        const char* location;
        bool objectPreset;
    };
    // Only the identifier of a registered class gives a preset. The second row has a well-formed
    // identifier that nobody registered, and the third names the class by its title, which is not
    // accepted.
    const Case cases[] = {
        {"class://{0C0FFEE0-1234-4321-A1B2-C3D4E5F60718}", true},
        {"class://{99999999-1234-4321-A1B2-C3D4E5F60718}", false},
        {"class://Demo Synth", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        auto url = makeRef<Url>(String(c.location));
        ObjectRef<IPreset> made = manager().toPreset(url->asUnknown());
        EXPECT_EQ(unknown_cast<ObjectPreset>(made.get()) != nullptr, c.objectPreset);
    }
    EXPECT_TRUE(ZorvGetPlugInManager().unregisterFactory(description.classID));
}

/** Serves "package://" locations; the host "refused" reports the flag that keeps presets closed. */
class PackageProtocol : public Implements<Object, IProtocolHandler> {
public:
    const char* getProtocol() const override { return PresetPackageHandler::kPackageProtocol; }
    // No content can be read through this protocol, yet the unmarked cases below open: what
    // decides there is the flag and not the content.
    IStream* openStream(const char*, const char*, std::int32_t) override { return nullptr; }
    bool fileExists(const char*, const char*) override { return true; }
    bool getFileInfo(const char* host, const char* path, FileInfo& info) override {
        info.path = path;
        // The flag depends on the host alone, so the same path can be asked for in a marked and an
        // unmarked package.
        info.flags = std::strcmp(host, "refused") == 0 ? std::uint32_t{FileInfo::kFlagProtected} : 0u;
        return true;
    }
    IFolderIterator* newIterator(const char*, const char*, std::int32_t) override { return nullptr; }
};

TEST_F(ManagerFixture, HandlersOfPresetPackagesRefuseALocationThePackageMarks) {
    auto protocol = makeRef<PackageProtocol>();
    ASSERT_TRUE(ZorvGetProtocolRegistry().registerProtocol(protocol.get()));
    struct Case {
        const char* what;
        IPresetHandler* handler;
        const char* location;
        bool opens;
    };
    // Marked and unmarked locations are paired for each handler, so a refusal cannot come from the
    // handler failing in general. In the last row "refused" is a folder of a file path and not a
    // host, and files are not subject to the rule.
    const Case cases[] = {
        {"preset file, marked", &sharedPresetHandler(), "package://refused/Bass.preset", false},
        {"preset file, unmarked", &sharedPresetHandler(), "package://open/Bass.preset", true},
        {"collection, marked", &presetCollectionHandlerInstance(), "package://refused/Kit.multipreset",
         false},
        {"collection, unmarked", &presetCollectionHandlerInstance(), "package://open/Kit.multipreset", true},
        {"a file is never refused", &sharedPresetHandler(), "file:///refused/Bass.preset", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bool(c.handler->openPreset(Url(String(c.location)), nullptr)), c.opens);
    }
    EXPECT_TRUE(ZorvGetProtocolRegistry().unregisterProtocol(protocol.get()));
}

TEST_F(ManagerFixture, TheDefaultPresetIsTheFirstLocationsDefaultFile) {
    const std::string user = "content/Presets/Acme/Synth/default.preset";
    const std::string installed = "installed/Presets/Acme/Synth/default.preset";
    struct Case {
        const char* what;
        bool inUser;
        bool inInstalled;
        std::string expected;
    };
    // The user's folder comes before the installed one, so its file wins when both exist. The last
    // row compares with "", which urlOf gives for a missing preset.
    const Case cases[] = {
        {"the first location wins", true, true, at(user)},
        {"a later location", false, true, at(installed)},
        {"none", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed first, so each row starts clean; removing a file that does not
        // exist is no error.
        std::filesystem::remove(at(user));
        std::filesystem::remove(at(installed));
        if (c.inUser) storePresetFile(user);
        if (c.inInstalled) storePresetFile(installed);
        ObjectRef<IPreset> preset = manager().getDefaultPreset(sharedPresetHandler(), *metaInfo);
        EXPECT_EQ(urlOf(preset.get()), c.expected);
    }
}

// ---- removing and renaming -------------------------------------------------------------------------------

TEST_F(ManagerFixture, RemovingDeletesTheFileAndAnnouncesEvenAFileAlreadyGone) {
    const std::string bass = "content/Presets/Acme/Synth/Bass.preset";
    ObjectRef<IPreset> stored = manager().openPreset(storePresetFile(bass));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(manager().removePreset(*stored));
    EXPECT_FALSE(exists(bass));

    // No such file was stored. The removal counts as done and is announced, so lists that still
    // show the preset can drop it.
    auto gone = makeRef<LocatedPreset>(fileUrl("content/Presets/Acme/Synth/Gone.preset"), String("Gone"));
    EXPECT_TRUE(manager().removePreset(*gone));
    // Without a location there is nothing to remove, so the call fails and sends no signal.
    auto nowhere = makeRef<LocatedPreset>(Url(), String("Nowhere"));
    EXPECT_FALSE(manager().removePreset(*nowhere));
    EXPECT_EQ(presets.entries, (Entries{"PresetRemoved: Bass", "PresetRemoved: Gone"}));
}

TEST_F(ManagerFixture, AMemberOfACollectionIsNeitherRemovedNorRenamedOnItsOwn) {
    const std::string kit = "content/Presets/Acme/Synth/Drums.multipreset";
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        bool (*act)(IPresetManager&, IPreset&);
    };
    const Case cases[] = {
        {"remove", [](IPresetManager& m, IPreset& p) { return m.removePreset(p); }},
        {"rename", [](IPresetManager& m, IPreset& p) { return m.renamePreset(p, String("Loop"), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stored anew for each row, so one row cannot spoil the next.
        storeKit(kit);
        ObjectRef<IPreset> snare =
            manager().openPreset(Url(String::fromUTF8("file://" + at(kit) + "?preset=1")));
        ASSERT_TRUE(snare);
        // Clears alerts shown for the row before, so that the alert checked below belongs to this
        // one.
        ZorvGetHeadlessUI().reset();
        presets.entries.clear();
        EXPECT_FALSE(c.act(manager(), *snare));
        EXPECT_TRUE(exists(kit)) << "the other members stay";
        EXPECT_TRUE(presets.entries.empty());
        const ShownUI* alert = ZorvGetHeadlessUI().lastShown("alert");
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->text.find("inside a collection"), std::string::npos);
    }
}

TEST_F(ManagerFixture, RenamingMovesTheFileUnlessTheNameIsTaken) {
    const std::string folder = "content/Presets/Acme/Synth/";
    struct Case {
        const char* what;
        const char* newName;
        bool caseSensitive;
        const char* alsoThere; // another preset in the folder, or null
        bool renamed;
        const char* newFile; // the file afterwards
        Entries signals;
    };
    // Separators are replaced one by one: "Pads/../Warm" has two and becomes "Pads_.._Warm", which
    // stays in the folder. ".." leaves nothing usable, so the file keeps its name. A change of
    // letter case meets its own file on a case-blind system and must not count as taken.
    const Case cases[] = {
        {"a free name",
         "Lead",
         true,
         nullptr,
         true,
         "Lead.preset",
         {"PresetRemoved: Bass", "PresetCreated: Lead"}},
        {"a taken name", "Lead", true, "Lead.preset", false, "Bass.preset", {}},
        {"letter case only on a case-blind file system",
         "bass",
         false,
         nullptr,
         true,
         "bass.preset",
         {"PresetRemoved: Bass", "PresetCreated: bass"}},
        {"separators are made legal",
         "Pads/../Warm",
         true,
         nullptr,
         true,
         "Pads_.._Warm.preset",
         {"PresetRemoved: Bass", "PresetCreated: Pads_.._Warm"}},
        {"nothing legal left", "..", true, nullptr, false, "Bass.preset", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole folder goes, since a row may leave a file under any of the new names.
        std::filesystem::remove_all(at(folder));
        ObjectRef<IPreset> bass = manager().openPreset(storePresetFile(folder + "Bass.preset"));
        ASSERT_TRUE(bass);
        if (c.alsoThere) storePresetFile(folder + c.alsoThere);
        // Cleared after the files are set up, so both records hold only what the renaming sends.
        presets.entries.clear();
        files.entries.clear();
        // Sets the rule for this row alone; it ends with the loop body, before the next row stores
        // its files.
        ScopedFileSystemCaseSensitivity rule(c.caseSensitive);
        Url newUrl;
        EXPECT_EQ(manager().renamePreset(*bass, String::fromUTF8(c.newName), &newUrl), c.renamed);
        // The names are read from the folder because a plain check for existence would accept
        // either spelling on a case-blind file system.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(at(folder)))
            names.push_back(entry.path().filename().string());
        EXPECT_NE(std::find(names.begin(), names.end(), c.newFile), names.end()) << c.newFile;
        EXPECT_EQ(presets.entries, c.signals);
        if (c.renamed) {
            EXPECT_EQ(pathOf(newUrl), at(folder + c.newFile));
            // Only the new file is announced on the file channel; the old name shows up in the
            // preset signals alone.
            EXPECT_EQ(files.entries, (Entries{"FileCreated: " + at(folder + c.newFile)}));
        }
    }
}

TEST_F(ManagerFixture, RenamingAPackageFolderWithAnotherExtensionDropsIt) {
    const std::string folder = "content/Presets/Acme/Synth/";
    // The preset is a folder here, so the rename has to work on a directory as well. Its new name
    // is "Cold" and not "Cold.bundle".
    std::filesystem::create_directories(at(folder + "Warm.bundle"));
    auto preset = makeRef<LocatedPreset>(folderUrl(folder + "Warm.bundle"));
    EXPECT_TRUE(manager().renamePreset(*preset, String("Cold"), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(at(folder + "Cold")));
    EXPECT_FALSE(exists(folder + "Warm.bundle"));

    auto nowhere = makeRef<LocatedPreset>(Url());
    EXPECT_FALSE(manager().renamePreset(*nowhere, String("Any"), nullptr)) << "no file: nothing renamed";
}

// ---- announcements ---------------------------------------------------------------------------------------

TEST_F(ManagerFixture, ANewPresetIsAnnouncedInsidePresetLocationsAndAsAFileWhenNative) {
    // The presets have no location of their own; the one passed with each call decides what is
    // announced.
    auto inside = makeRef<LocatedPreset>(Url(), String("Inside"));
    auto outside = makeRef<LocatedPreset>(Url(), String("Outside"));
    manager().presetCreated(fileUrl("content/Presets/User Presets/Palettes/Inside.palette"), *inside);
    manager().presetCreated(fileUrl("elsewhere/Outside.preset"), *outside);
    manager().presetCreated(Url(String("preset://Notes/Memo.mempreset")), *outside);
    manager().presetRemoved(fileUrl("elsewhere/Outside.preset"), *outside);
    EXPECT_EQ(presets.entries, (Entries{"PresetCreated: Inside", "PresetRemoved: Outside"}));
    EXPECT_EQ(files.entries,
              (Entries{"FileCreated: " + at("content/Presets/User Presets/Palettes/Inside.palette"),
                       "FileCreated: " + at("elsewhere/Outside.preset")}));
}

/** Counts the scans the registry asks for. */
class CountingManager : public PresetManager {
public:
    // Replaces the scan by a note of its argument, so the test sees what was asked for without any
    // folder being walked.
    void updatePresets(bool quick) override { scans.push_back(quick); }
    std::vector<bool> scans;
};

TEST_F(ManagerFixture, ChangedHandlerLocationsReachTheManagerThroughTheRegistry) {
    // Constructed directly and not through presetManagerInstance, yet it hears the registry, so
    // the connection does not depend on being the published manager.
    auto counting = makeRef<CountingManager>();
    // Picks a handler by its place in the registry, so the index depends on the order in which the
    // handlers were registered.
    IPresetHandler* palettes = presetFileRegistryInstance().getHandler(2);
    ASSERT_NE(palettes, nullptr);
    auto changed = makeRef<Message>(MutableCString(PresetFileRegistry::kLocationsChanged));
    ObjectRef<ISubject> subject = adoptRef(tz::queryInterface<ISubject>(palettes));
    ASSERT_TRUE(subject);
    // The signal comes from the handler and not from the registry; the registry has to pass it on
    // for the manager to hear it.
    subject->signal(*changed);
    // Exactly one scan, and a quick one: changed locations are scanned in a quick update anyway.
    EXPECT_EQ(counting->scans, std::vector<bool>{true});
}

// ---- queries on the worker pool --------------------------------------------------------------------------

/** Records the lists it is posted: their sizes. */
class Waiter : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (!(message.getID() == MutableCString(PresetWorker::kGetPresetsCompleted))) return;
        auto* list =
            message.getArgCount() > 0 ? unknown_cast<ObjectArray>(message.getArg(0).asObject()) : nullptr;
        // -1 stands for a message without a list, so a test can tell it from an empty list, which
        // gives 0.
        sizes.push_back(list ? list->count() : -1);
    }
    std::vector<std::int32_t> sizes;
};

/** Answers one preset for every query. */
class ListingManager : public PresetManager {
public:
    ObjectRef<ObjectArray> getPresets(IAttributes*) override {
        auto list = makeRef<ObjectArray>();
        // Set before the preset is added, as the preset is made with new and the array is to free
        // it.
        list->setOwnsItems(true);
        (void)list->add(new LocatedPreset(Url()));
        return list;
    }
};

class WorkerFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // The pool is put in place before any query is scheduled, so presetWorkerPool does not
        // make one with a real thread. Work then runs only when a test calls runAll, which makes
        // the order of events fixed.
        setPresetWorkerPool(pool.get());
    }
    void TearDown() override {
        // Queued items hold references to their manager, so they are cancelled before the base
        // fixture ends the singletons.
        pool->cancelAll();
        setPresetWorkerPool(nullptr);
        ManagerFixture::TearDown();
    }

    ObjectRef<ManualPool> pool = makeRef<ManualPool>();
    ObjectRef<Waiter> waiter = makeRef<Waiter>();
};

TEST_F(WorkerFixture, EveryQueryEndsWithAListOnTheMainQueue) {
    ASSERT_TRUE(manager().getPresetsAsync(waiter.get(), metaInfo.get()));
    // runAll does the query and posts its answer; only the pump after it delivers the message. The
    // check between the two shows that the observer is not called from within the work.
    pool->runAll();
    EXPECT_TRUE(waiter->sizes.empty()) << "posted, not delivered on the worker";
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(waiter->sizes, std::vector<std::int32_t>{0}) << "no index: an empty list, not silence";

    // Stands in for a manager with presets. Called on this object, the query has to reach its own
    // getPresets, so the answer is 1 and not the 0 of the fixture's manager.
    auto listing = makeRef<ListingManager>();
    ASSERT_TRUE(listing->getPresetsAsync(waiter.get(), nullptr));
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(waiter->sizes, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(WorkerFixture, AKindFilledAsAskedIsIndexedOnTheMainThreadBeforeItsQueryRuns) {
    Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
    const Url bass = storePresetFile("content/Presets/Acme/Synth/Bass.preset");
    (void)presetManagerInstance();
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("worker")));
    presetManagerObject()->setIndexStore(store.get(), PresetIndexFilling::kKindWhenAsked);
    ASSERT_TRUE(manager().getPresetsAsync(waiter.get(), metaInfo.get()));
    // Checked before runAll: the scan has happened inside getPresetsAsync, on the calling thread,
    // and the queued work only reads the index.
    EXPECT_TRUE(findDescriptor(*store, bass));
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(waiter->sizes, std::vector<std::int32_t>{1});
    presetManagerObject()->setIndexStore(nullptr);
}

TEST_F(WorkerFixture, ACancelledQueryPostsNothing) {
    auto other = makeRef<Waiter>();
    ASSERT_TRUE(manager().getPresetsAsync(waiter.get(), metaInfo.get()));
    ASSERT_TRUE(manager().getPresetsAsync(other.get(), metaInfo.get()));
    // Cancelling goes by the observer the query was scheduled for. Both queries ask the same
    // manager about the same kind, so the observer is the only thing that tells them apart.
    manager().cancelGetPresets(waiter.get());
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    EXPECT_TRUE(waiter->sizes.empty());
    EXPECT_EQ(other->sizes, std::vector<std::int32_t>{0}) << "only the cancelling owner's queries go";
}

} // namespace
} // namespace tz::presetmanagertest
