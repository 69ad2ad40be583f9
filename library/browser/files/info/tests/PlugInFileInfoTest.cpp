// The plug-in information: what a class location shows, the category's separator, the vendor's fallback,
// the favourite asked of the published presentation, and the hooks' factories in the registry.
#include "library/browser/files/info/PlugInFileInfo.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/plugins/IPluginPresentation.h"
#include "platform/base/Counted.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

// The two test classes differ only in their last byte, so a lookup that ignored part of the UID
// would confuse them. The location ending in FF used further down shares the same leading fields
// and stands for a class that is not registered.
constexpr UID kSynth{0x5A1E0001, 0x0001, 0x4001, 0x80, 0x01, 0, 0, 0, 0, 0, 1};
constexpr UID kDelay{0x5A1E0001, 0x0001, 0x4001, 0x80, 0x01, 0, 0, 0, 0, 0, 2};

/** Favourites only; everything else answers nothing. */
class FavoriteList : public Counted<IPluginPresentation> {
public:
    bool isMarked(const UID&) override { return false; }
    void setMarked(const UID&, bool) override {}
    // Says yes for kSynth alone, and only while the switch below is on. The test changes the
    // switch directly, which tells nobody, so a component shows a new answer only after asking
    // again.
    bool isFavorite(const UID& cid) override { return favorite && cid == kSynth; }
    void getFavoritePath(String&, const UID&) override {}
    void setFavorite(const UID&, bool, const String&) override {}
    void addFavoriteFolder(const String&, const String&) override {}
    void removeFavoriteFolder(const String&, const String&) override {}
    void moveFavoriteFolder(const String&, const String&, const String&) override {}
    void renameFavoriteFolder(const String&, const String&, const String&) override {}
    ObjectRef<Iterator> newFavoriteFolderIterator(const String&) override { return {}; }
    bool hasFavoriteFolder(const String&, const String&) override { return false; }
    std::int64_t getLastUsage(const UID&) override { return 0; }
    void markUsed(const UID&) override {}
    bool isFiltered(const UID&) override { return false; }
    void setFiltered(const UID&, bool) override {}
    bool getAttribute(Variant&, const UID&, const String&) override { return false; }
    void setAttribute(const UID&, const String&, const Variant&) override {}
    void removeAttribute(const UID&, const String&) override {}
    void getSortPath(String&, const UID&) override {}
    void setSortPath(const UID&, const String&) override {}
    void addSortFolder(const String&, const String&) override {}
    void removeSortFolder(const String&, const String&) override {}
    void moveSortFolder(const String&, const String&, const String&) override {}
    void renameSortFolder(const String&, const String&, const String&) override {}
    ObjectRef<Iterator> newSortFolderIterator(const String&) override { return {}; }
    bool hasSortFolder(const String&, const String&) override { return false; }
    void reset() override {}
    void reload() override {}
    bool store() override { return false; }

    // Read on each isFavorite call, so a change takes effect with the next question. It starts as
    // true so that the first setFile has something to show.
    bool favorite = true;
};

// Puts two classes into the shared plug-in manager before each test and takes them out afterwards.
// One class describes itself fully and the other leaves most of it out, which gives the tests both
// the direct values and the fallbacks.
class PlugInFileInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        IPlugInManager& plugIns = ZorvGetPlugInManager();
        PlugInClassDescription synth;
        synth.classID = kSynth;
        synth.name = "Wave Synth";
        synth.category = "AudioSynth";
        synth.subCategory = "Instrument/Synth";
        synth.moduleVendor = "Module Maker";
        // The synth has a vendor of its own besides moduleVendor, so the expected "Synth Makers"
        // proves which of the two wins. The delay below has no attributes at all and must fall
        // back to "Module Maker".
        synth.attributes = {{"Class:Vendor", "Synth Makers"},
                            {"Class:Website", "https://synth.example"},
                            {"Class:Description", "Waves"}};
        // The factory yields a null object because these tests need only the description. Code
        // that tried to create an instance of the class would get nothing from it.
        ASSERT_TRUE(plugIns.registerFactory(synth, [] { return static_cast<IUnknown*>(nullptr); }));
        PlugInClassDescription delay;
        delay.classID = kDelay;
        delay.name = "Echo";
        // Two separators rather than one, so the test sees that each "/" is replaced and not just
        // the first.
        delay.category = "AudioEffect/Delay/Tape";
        delay.moduleVendor = "Module Maker";
        ASSERT_TRUE(plugIns.registerFactory(delay, [] { return static_cast<IUnknown*>(nullptr); }));
    }
    void TearDown() override {
        ZorvGetPlugInManager().unregisterFactory(kSynth);
        ZorvGetPlugInManager().unregisterFactory(kDelay);
        // Done here for every test, although only the favourite test registers a presentation. A
        // failed ASSERT leaves the test body early but TearDown still runs, so no presentation
        // remains for a test that expects none.
        ZorvGetObjectTable().unregisterObject(IPluginPresentation::iid);
    }
    // Builds the location from the UID's own text form, so the tests need not repeat that format
    // for the registered classes.
    static Url classUrl(const UID& cid) {
        String text;
        cid.toString(text);
        return Url(String("class://").append(text), IUrl::kFile);
    }
    // Compares as UTF-8 bytes, which lets the expected middle dot be written as C2 B7 in a plain
    // literal.
    static std::string text(FileInfoComponent& info, const char* name) { return info.getText(name).toUTF8(); }
    // The name has to be an existing parameter of the component, because the result of the lookup
    // is used directly.
    static int flag(FileInfoComponent& info, const char* name) {
        return info.getParams().findParameter(name)->getValue().asInt();
    }
};

TEST_F(PlugInFileInfoTest, AClassLocationShowsNameCategoryVendorAndWebsite) {
    struct Case {
        const char* what;
        UID cid;
        const char* name;
        const char* category;
        // The vendor the user should see, whichever of the two sources it came from.
        const char* vendor;
        const char* website;
        // An int rather than a bool because flag() returns the parameter's integer value.
        int hasWebsite;
        const char* description;
    };
    const Case cases[] = {
        {"the class's own vendor", kSynth, "Wave Synth", "AudioSynth", "Synth Makers",
         "https://synth.example", 1, "Waves"},
        {"the module's vendor, and \"/\" shown as a middle dot", kDelay, "Echo",
         "AudioEffect \xC2\xB7 Delay \xC2\xB7 Tape", "Module Maker", "", 0, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new component, so the synth's website and description cannot linger and
        // hide a missing reset when the delay expects them empty.
        auto info = makeRef<PlugInFileInfo>();
        ASSERT_TRUE(info->setFile(classUrl(c.cid))) << c.what;
        EXPECT_EQ(text(*info, "name"), c.name) << c.what;
        EXPECT_EQ(text(*info, "category"), c.category) << c.what;
        EXPECT_EQ(text(*info, "vendor"), c.vendor) << c.what;
        EXPECT_EQ(text(*info, "website"), c.website) << c.what;
        EXPECT_EQ(flag(*info, "hasWebsite"), c.hasWebsite) << c.what;
        EXPECT_EQ(text(*info, "description"), c.description) << c.what;
        EXPECT_EQ(flag(*info, "isFavorite"), 0) << c.what; // no presentation published
    }
    // Neither other protocols nor unknown classes; no text lines and no caller's title.
    auto info = makeRef<PlugInFileInfo>();
    EXPECT_FALSE(info->setFile(Url(String("file:///tmp/a.txt"))));
    EXPECT_FALSE(info->setFile(Url(String("class://{5A1E0001-0001-4001-8001-0000000000FF}"))));
    String line;
    EXPECT_FALSE(info->getInfoText(line, "fileInfo1"));
    EXPECT_FALSE(info->setIconAndTitle(nullptr, String("x")));
}

TEST_F(PlugInFileInfoTest, TheFavouriteIsAskedOfThePresentationAndAskedAgainOnChanges) {
    auto favorites = makeRef<FavoriteList>();
    // Registered before setFile, because the flag is read straight after it and no change message
    // has been sent by then.
    ASSERT_TRUE(ZorvGetObjectTable().registerObject(static_cast<IPluginPresentation*>(favorites.get()),
                                                    IPluginPresentation::iid, IPluginPresentation::kName));
    auto info = makeRef<PlugInFileInfo>();
    ASSERT_TRUE(info->setFile(classUrl(kSynth)));
    EXPECT_EQ(flag(*info, "isFavorite"), 1);
    favorites->favorite = false;
    // The component is never handed this subject. The channel name is all that connects the two,
    // so it has to match the name the component listens on.
    NamedSubject channel("Zorv.PlugIns");
    for (const char* id : {"ClassCategoryChanged", "PluginPresentationChanged"}) {
        favorites->favorite = !favorites->favorite;
        auto message = makeRef<Message>(MutableCString(id));
        channel.signal(*message);
        EXPECT_EQ(flag(*info, "isFavorite"), favorites->favorite ? 1 : 0) << id;
    }
}

TEST_F(PlugInFileInfoTest, TheStartUpHooksRegisterThePresetThenThePlugInFactory) {
    std::vector<std::string> hooks;
    for (const Kernel::InitHook& hook : Kernel::instance().getInitHooks())
        if (hook.name && std::strstr(hook.name, "FileInfoRegister")) {
            hooks.push_back(hook.name);
            EXPECT_EQ(hook.priority, 1000) << hook.name;
        }
    // Compares the order as well as the names. Both hooks have priority 1000, so the priority
    // alone does not decide which comes first.
    EXPECT_EQ(hooks, (std::vector<std::string>{"PresetFileInfoRegister", "PlugInFileInfoRegister"}));

    // The plug-in factory takes class locations, which never pass the location test.
    FileInfoRegistry registry;
    registry.registerFactory(makePresetFileInfoFactory());
    registry.registerFactory(makePlugInFileInfoFactory());
    // createInfo hands over a reference, which adoptRef takes without adding another.
    ObjectRef<IFileInfoComponent> made = adoptRef(registry.createInfo(classUrl(kSynth)));
    auto* info = unknown_cast<FileInfoComponent>(made.get());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getName().toUTF8(), "PlugInFileInfo");
    ObjectRef<IFileInfoComponent> unknown =
        adoptRef(registry.createInfo(Url(String("class://{5A1E0001-0001-4001-8001-0000000000FF}"))));
    // A class location alone is not enough: the class must be registered too. Otherwise the
    // registry answers with its standard component instead of null, even though neither factory
    // added above was asked for one by name.
    EXPECT_EQ(unknown_cast<FileInfoComponent>(unknown.get())->getName().toUTF8(), "StandardFileInfo");
}

} // namespace
} // namespace tz
