// The preset parameter over presets in a temporary folder with an index in memory: the order of its
// values, relative paths, folders in the tree menu and filling while the menu is open; the reference.
#include "library/presets/params/PresetParam.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/TranslatorTesting.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

using Texts = std::vector<std::string>;

// Goes before each preset name that these tests store. Slashes in a name make sub-folders below
// it, and only the part after this prefix appears in the relative paths and the tree menus.
constexpr const char* kFolder = "content/Presets/(Unknown Vendor)/";

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** The values as texts. */
Texts values(const PresetParam& param) {
    Texts out;
    for (std::int32_t i = 0; i < param.countEntries(); i++) {
        String value;
        param.getEntry(i)->toString(value);
        out.push_back(text(value));
    }
    return out;
}

/** Writes the menu as lines, one blank of indent per sub-menu level, sub-menus as "[title"; counts icons.
    The sub-menus it hands out are numbers that stand for them, never used as objects. */
class MenuRecorder final : public IPresetMenuBuilder {
public:
    // Keeps a reference to the parameter, so the parameter has to outlive the recorder.
    explicit MenuRecorder(const PresetParam& param) : param(param) {}
    IUnknown* addEntry(IUnknown* menu, std::int32_t index) override {
        String value;
        param.getEntry(index)->toString(value);
        lines.push_back(std::string(levelOf(menu), ' ') + text(value));
        return nullptr;
    }
    // Sub-menu numbers start at 1 because a null menu means the top level. The first one made at
    // the top gets number 1 and level 1; one made inside it gets number 2 and level 2, so its
    // entries are indented by two blanks.
    IUnknown* addSubMenu(IUnknown* menu, const String& title) override {
        lines.push_back(std::string(levelOf(menu), ' ') + "[" + text(title));
        levels[++made] = levelOf(menu) + 1;
        return reinterpret_cast<IUnknown*>(made);
    }
    void setIcon(IUnknown*, IImage* icon) override { icons += icon ? 1 : 0; }

    Texts lines;
    int icons = 0;

private:
    // A number that was never handed out makes at() throw, so a menu passed back wrongly fails the
    // test instead of being recorded at some level.
    std::size_t levelOf(IUnknown* menu) const {
        return menu ? levels.at(reinterpret_cast<std::uintptr_t>(menu)) : 0;
    }
    const PresetParam& param;
    std::uintptr_t made = 0;
    std::map<std::uintptr_t, std::size_t> levels;
};

// Gives each test the same eight presets, all of one kind that is described by its category alone.
// Two of them share the name Warm, and some folder names differ only in letter case, which the
// order, path and menu tests rely on.
class PresetParamFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        metaInfo->removeAll();
        Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
        for (const char* name :
             {"b", "A", "a", "Warm", "Bass/Deep/Warm", "bass/deep/Cold", "X/Y/one", "X/two"})
            storePresetFile(std::string(kFolder) + name + ".preset");
        (void)presetManagerInstance();
        // The index store is set before the update, so that the scan of the files stored above
        // fills this fixture's index and not another one.
        presetManagerObject()->setIndexStore(store.get());
        manager().updatePresets(false);
    }
    // Takes the store away from the manager while the fixture still holds it; the store member
    // goes only after TearDown, when the fixture is destroyed.
    void TearDown() override {
        if (PresetManager* made = presetManagerObject()) made->setIndexStore(nullptr);
        ManagerFixture::TearDown();
    }
    ObjectRef<PresetDescriptorStore> store =
        makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("param")));
};

// Shows how the list depends on the kind and the options. Values are bare preset names without
// folders, so the two presets named Warm give two equal texts; nine entries give a maximum of 8,
// the last index.
TEST_F(PresetParamFixture, ValuesAreNoPresetThenPresetsInTextOrder) {
    auto param = makeRef<PresetParam>();
    // Without a kind no preset is listed, and the one entry left has index 0, hence the maximum of
    // 0.
    EXPECT_EQ(values(*param), Texts{"No Preset"});
    EXPECT_EQ(param->getMax().asInt(), 0);
    EXPECT_STREQ(param->getMenuType(), "TreeMenu");

    param->setMetaInfo(metaInfo.get());
    EXPECT_EQ(values(*param), (Texts{"No Preset", "A", "Cold", "Warm", "Warm", "a", "b", "one", "two"}))
        << "text order with letter case kept: A before a";
    EXPECT_EQ(param->getMax().asInt(), 8);

    // The argument is an object, but the parameter itself and not an attribute list.
    auto notAttributes =
        makeRef<Message>(MutableCString("setMetaInfo"), Variant(static_cast<Object*>(param.get())));
    Variant result;
    // The call counts as handled even though its argument is no attribute list; the effect shows
    // in the values.
    EXPECT_TRUE(param->invokeMethod(result, *notAttributes));
    EXPECT_EQ(values(*param), Texts{"No Preset"}) << "anything but an attribute list clears the kind";

    param->setOptions(0);
    // The message above cleared the kind, so it has to be set again before presets can be listed.
    param->setMetaInfo(metaInfo.get());
    EXPECT_EQ(values(*param).front(), "A") << "without option 1 no \"No Preset\"";
}

// The translator is installed before the parameter is made, so that the first request for the text
// already meets the table. It is taken out again before the return because the table is a local
// object.
bool firstValueInGerman() {
    test::TableTranslator table({{"Presets", "No Preset", "Kein Preset"}});
    setTranslator(&table);
    auto param = makeRef<PresetParam>();
    const bool german = values(*param) == Texts{"Kein Preset"};
    setTranslator(nullptr);
    return german;
}

TEST_F(PresetParamFixture, NoPresetComesFromThePresetsTable) {
    // A translated text keeps its first answer for the process: the check runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports its result only through the exit code, 0 for the German text.
    // _Exit ends it at once, without running static destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(firstValueInGerman() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A kind with a class ID but no class name takes its name and category from the registered plug-in
// class. In the second case the kind brings the name Own, so nothing is filled in and the category
// stays empty although the class has one.
TEST_F(PresetParamFixture, AKindNamedOnlyByItsClassIsCompletedFromThePlugInClass) {
    const UID classID{0x1D2C3B4A, 0x5E6F, 0x4A7B, 0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D};
    PlugInClassDescription description;
    description.classID = classID;
    description.name = "Grand";
    description.category = "Piano";
    description.attributes = {{"Class:Vendor", "Acme"}};
    // Only the description matters here, so the factory makes no object.
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(description, [] { return nullptr; }));
    String idText;
    classID.toString(idText);
    struct Case {
        const char* name; // "Class:Name" given beside the ID, or null
        const char* completedName;
        const char* category;
    } const cases[] = {
        {nullptr, "Grand", "Piano"}, {"Own", "Own", ""}, // a kind that names itself is left alone
    };
    for (const Case& c : cases) {
        auto kind = makeRef<Attributes>();
        Attributes::setString(*kind, MetaInfo::kClassID, idText);
        // With a null name the attribute is left out altogether, which is the condition for the
        // completion.
        if (c.name) Attributes::setString(*kind, MetaInfo::kClassName, String(c.name));
        auto param = makeRef<PresetParam>();
        param->setMetaInfo(kind.get());
        String name, category;
        Attributes::readString(*param->getMetaInfo(), name, MetaInfo::kClassName);
        Attributes::readString(*param->getMetaInfo(), category, MetaInfo::kClassCategory);
        EXPECT_EQ(text(name), c.completedName);
        EXPECT_EQ(text(category), c.category);
    }
    // The plug-in manager is shared by the whole process, so the class is removed again to keep it
    // out of later tests.
    ZorvGetPlugInManager().unregisterFactory(classID);
}

// A path selects a preset only when folders and name match letter for letter. The path
// bass/deep/Warm finds nothing, since the folder in small letters holds only Cold and Warm lies in
// Bass/Deep.
TEST_F(PresetParamFixture, RelativePathsSelectExactly) {
    auto param = makeRef<PresetParam>();
    param->setMetaInfo(metaInfo.get());
    struct Case {
        const char* path;
        const char* selected; // relative path of the selected reference, or "(unchanged)"
    } const cases[] = {
        {"Bass/Deep/Warm", "Bass/Deep/Warm"},
        {"Warm", "Warm"},
        {"bass/deep/Warm", "(unchanged)"}, // letter case matters
        {"Bass/Deep/Cold", "(unchanged)"},
        {"X/Y/one", "X/Y/one"},
        {"", "(unchanged)"},
    };
    for (const Case& c : cases) {
        // Each case starts from the first value, No Preset. That entry is no PresetReference, so a
        // path that selects nothing leaves the cast below null and reads as "(unchanged)".
        param->setValue(Variant(0), false);
        param->selectRelativePath(String(c.path));
        auto* reference = unknown_cast<PresetReference>(
            param->getSelectedEntry() ? param->getSelectedEntry()->asUnknown() : nullptr);
        EXPECT_EQ(reference ? text(reference->getRelativePath()) : "(unchanged)", c.selected) << c.path;
        if (reference) {
            Variant property;
            EXPECT_TRUE(reference->getProperty(property, "relativePath"));
            EXPECT_EQ(text(property.asString()), c.selected);
            // The query returns a reference of its own, which adoptRef takes over so that it is
            // given back at the end of the scope.
            ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(reference->asUnknown()));
            EXPECT_EQ(preset.get(), reference->getPreset()) << "the preset's own face";
        }
    }
}

// Builds the same nine values first as a flat menu and then as a tree.
TEST_F(PresetParamFixture, FlatAndTreeMenus) {
    auto param = makeRef<PresetParam>();
    param->setMetaInfo(metaInfo.get());
    MenuRecorder flat(*param);
    EXPECT_TRUE(param->buildMenu(nullptr, flat));
    // Sub-menus would add lines of their own, so nine lines mean that there are none.
    EXPECT_EQ(flat.lines.size(), 9u);

    param->setShowFolders(true);
    MenuRecorder tracking(*param);
    EXPECT_TRUE(param->buildMenu(nullptr, tracking));
    // The list runs A, Cold, Warm, Warm, a, b, one, two. Cold is the first preset in a folder and
    // opens bass, Warm then opens Bass, and one opens X. Presets without a folder wait until the
    // folders are done, while No Preset stays on top.
    EXPECT_EQ(tracking.lines, (Texts{"No Preset", "[bass", " [deep", "  Cold", "[Bass", " [Deep", "  Warm",
                                     "[X", " [Y", "  one", " two", "A", "Warm", "a", "b"}))
        << "sub-folders first, in the order the list meets them, then the folder's presets; names compared "
           "exactly";
}

TEST_F(PresetParamFixture, TreeMenuKeepsPresetsOfOneFolderTogether) {
    for (const char* name : {"X/Y/three", "x/y/four", "X/Y/Alpha"})
        storePresetFile(std::string(kFolder) + name + ".preset");
    // The new files are known to the manager only after another update.
    manager().updatePresets(false);
    auto param = makeRef<PresetParam>();
    // Replaces all options, including the one for No Preset, so the menu starts directly with a
    // folder.
    param->setOptions(PresetParam::kShowFolders);
    param->setMetaInfo(metaInfo.get());
    MenuRecorder tree(*param);
    EXPECT_TRUE(param->buildMenu(nullptr, tree));
    // Alpha now comes before Cold in the list, so X is opened first. The later one, three and two
    // join the same X instead of opening it again, and four opens a separate x.
    EXPECT_EQ(tree.lines,
              (Texts{"[X", " [Y", "  Alpha", "  one", "  three", " two", "[bass", " [deep", "  Cold", "[Bass",
                     " [Deep", "  Warm", "[x", " [y", "  four", "A", "Warm", "a", "b"}))
        << "a folder met again takes the later presets; folders in the order the list meets them";
}

// Entries are compared by address: the same object at index 1 means the list was kept, another one
// means it was built anew.
TEST_F(PresetParamFixture, ShowingFoldersRebuildsOnlyOnAChange) {
    auto param = makeRef<PresetParam>();
    param->setMetaInfo(metaInfo.get());
    // Held, so that a rebuilt list cannot have a new entry where this one was.
    const ObjectRef<Object> first(param->getEntry(1));
    ASSERT_TRUE(first);
    auto same = makeRef<Message>(MutableCString("shouldShowFolders"), Variant(0));
    Variant result;
    EXPECT_TRUE(param->invokeMethod(result, *same));
    EXPECT_EQ(param->getEntry(1), first.get()) << "the same state: not rebuilt";
    auto change = makeRef<Message>(MutableCString("shouldShowFolders"), Variant(1));
    EXPECT_TRUE(param->invokeMethod(result, *change));
    EXPECT_NE(param->getEntry(1), first.get());
    EXPECT_TRUE(param->getOptions() & PresetParam::kShowFolders);
}

// Stands outside the test because the hook is a plain function without access to the test's
// locals; the test empties it before use.
std::vector<bool> busyStates;
void recordBusy(bool state) { busyStates.push_back(state); }

// While the menu is closed even the No Preset entry is missing, although its option is set.
TEST_F(PresetParamFixture, WithOption2TheListIsFilledOnlyWhileTheMenuIsOpen) {
    auto param = makeRef<PresetParam>();
    param->setOptions(PresetParam::kNoPresetEntry | PresetParam::kFillWhileOpen);
    param->setMetaInfo(metaInfo.get());
    EXPECT_TRUE(values(*param).empty());
    busyStates.clear();
    // The hook is static and so shared by all parameters. It is set for the opening alone and
    // cleared right after it.
    PresetParam::setBusy = &recordBusy;
    param->menuOpening();
    PresetParam::setBusy = nullptr;
    EXPECT_EQ(values(*param).size(), 9u);
    // Busy is switched on and off again within menuOpening, as the hook is already gone when the
    // menu closes.
    EXPECT_EQ(busyStates, (std::vector<bool>{true, false}));
    param->menuClosed();
    EXPECT_TRUE(values(*param).empty());

    auto plain = makeRef<PresetParam>();
    plain->setMetaInfo(metaInfo.get());
    plain->menuClosed();
    EXPECT_EQ(values(*plain).size(), 9u) << "without option 2 the hooks do nothing";
}

} // namespace
} // namespace tz::presetmanagertest
