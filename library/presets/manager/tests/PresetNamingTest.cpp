// Naming and storing presets: unique names that see existing files, sub folders from outside kept inside
// the preset folders, file names, class folders stripped at folder boundaries, the store through a
// mediator, and the handler a mediator's presets get.
#include "library/presets/manager/PresetNaming.h"

#include "foundation/objects/core/Debug.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/manager/PresetMediator.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

// Pins down how a preset's name and sub folder become a file location, and what happens around a
// store made through a mediator. Tables of inputs and results are run in loops, mostly against the
// fixture's kind: vendor "Acme" and class "Synth", whose presets go to content/Presets/Acme/Synth.
// The fixture's metaInfo and channel recorders live through all rows of a test, so a row resets
// what it depends on before the call under test. The plain tests need neither folders nor handlers
// and work on texts and URLs alone.
TEST_F(ManagerFixture, UniqueNamesCountOnAndSeeFilesThatExist) {
    struct Case {
        const char* what;
        std::string base;
        std::vector<std::string> existing; // preset files in the kind's write location
        const char* subFolder;
        std::string expected;
    };
    // Names are cut at 200 bytes of UTF-8.
    const std::string long200(200, 'a');
    const std::string long199(199, 'a');
    // " (1)" takes 4 bytes, so 196 letters and the number fill the 200 exactly. " (10)" takes 5,
    // which is why a two-digit number leaves room for 195.
    const std::string long196(196, 'a');
    const std::string long195(195, 'a');
    std::string wide200(2, 'a'); // "aa" and 66 letters of 3 bytes
    for (int i = 0; i < 66; i++)
        wide200 += "\u20AC";
    // 194 bytes are "aa" and 64 whole letters (2 + 64 * 3). With " (1)" the name has 198 bytes;
    // the 2 left over cannot hold another letter of 3.
    const std::string wide194 = wide200.substr(0, 194); // 2 bytes more would split a letter
    // A number at the end is taken off first, and counting goes on from it only if the bare name
    // is taken: "Bass (3)" gives "Bass" when that is free, otherwise "Bass (4)" and not "Bass
    // (1)". "(x)" is no number and stays part of the name, and " (2)" stays whole because nothing
    // would be left in front of it.
    const Case cases[] = {
        {"empty, free", "", {}, "", "Preset"},
        {"empty, taken", "", {"Preset"}, "", "Preset (1)"},
        {"numbered, free", "Bass (3)", {}, "", "Bass"},
        {"numbered, taken", "Bass (3)", {"Bass"}, "", "Bass (4)"},
        {"not a number", "Bass (x)", {"Bass (x)"}, "", "Bass (x) (1)"},
        {"begins with the number", " (2)", {}, "", " (2)"},
        {"a stored file of the current name is not replaced", "Bass", {"Bass", "Bass (1)"}, "", "Bass (2)"},
        {"the sub folder counts", "Bass", {"Live/Bass"}, "Live", "Bass (1)"},
        {"another sub folder does not", "Bass", {"Live/Bass"}, "", "Bass"},
        {"a name at the file name's limit is cut before its number",
         long200,
         {long200},
         "",
         long196 + " (1)"},
        {"one byte below the limit too", long199, {long199}, "", long196 + " (1)"},
        {"numbered names at the limit count on", long200, {long200, long196 + " (1)"}, "", long196 + " (2)"},
        {"a longer number cuts more", long196 + " (9)", {long196, long196 + " (9)"}, "", long195 + " (10)"},
        {"a character is not split", wide200, {wide200}, "", wide194 + " (1)"},
    };
    const std::string classFolder = "content/Presets/Acme/Synth/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the row before would otherwise count as taken names. storePresetFile creates
        // the folder again when a row needs it.
        std::filesystem::remove_all(at(classFolder));
        for (const std::string& name : c.existing)
            storePresetFile(classFolder + name + ".preset");
        // Set in each row, the empty text included, because metaInfo carries over: after the
        // "Live" row the next one must look in the class folder itself again.
        Attributes::setString(*metaInfo, MetaInfo::kSubFolder, String(c.subFolder));
        EXPECT_EQ(makeUniquePresetName(String::fromUTF8(c.base.c_str()), *metaInfo, nullptr).toUTF8(),
                  c.expected);
    }
}

// The prefix is compared as text, and whatever remains of the folder it ends in goes too:
// "Acme/Synth2/Bass" loses "Acme/Synth", then the "2" up to the separator, leaving "Bass". A
// caller that wants whole folders only needs the boundary check the next test expects of
// stripClassFolder.
TEST(PresetPathPrefix, StripsThePrefixAndTheRestOfItsLastFolder) {
    struct Case {
        const char* path;
        const char* prefix;
        const char* expected;
    };
    const Case cases[] = {
        {"Acme/Synth/Live/Pads", "Acme/Synth", "Live/Pads"},
        {"Acme/Synth", "Acme/Synth", ""},
        {"Acme/Synth2/Bass", "Acme/Synth", "Bass"},
        {"Acme/Synth2", "Acme/Synth", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripPathPrefix(String(c.path), String(c.prefix)).toUTF8(), c.expected) << c.path;
}

// "Acme/Synth2" is the folder of another class, so its path comes back whole, where
// stripPathPrefix would have returned "Bass".
TEST_F(ManagerFixture, TheClassFolderIsStrippedOnlyAtAFolderBoundary) {
    struct Case {
        const char* folder;
        const char* expected;
    };
    // "User Presets" is taken off in the same way as the class folder, while a folder that is
    // neither of the two is returned unchanged.
    const Case cases[] = {
        {"Acme/Synth/Live", "Live"},
        {"Acme/Synth", ""},
        {"Acme/Synth2/Bass", "Acme/Synth2/Bass"},
        {"User Presets/Pads", "Pads"},
        {"Other/Place", "Other/Place"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripClassFolder(sharedPresetHandler(), *metaInfo, String(c.folder)).toUTF8(), c.expected)
            << c.folder;
}

TEST_F(ManagerFixture, TheSubFolderOfAPresetIsBelowItsClassFolder) {
    struct Case {
        std::string file;
        const char* expected;
    };
    // The class folder is recognised below the content and the installed root alike. A file
    // outside both has no sub folder and gives an empty text, not its path. The rows store no
    // files; the locations alone decide.
    const Case cases[] = {
        {"content/Presets/Acme/Synth/Bass.preset", ""},
        {"content/Presets/Acme/Synth/Live/Pads/Warm.preset", "Live/Pads"},
        {"installed/Presets/Acme/Synth/Live/Bass.preset", "Live"},
        {"elsewhere/Bass.preset", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getPresetSubFolderOf(sharedPresetHandler(), *metaInfo, fileUrl(c.file)).toUTF8(),
                  c.expected)
            << c.file;
}

// All or nothing: a refused text leaves the folder at "/p" even when its first part was
// acceptable, as in "Live/../../Secrets". An empty text is accepted and adds nothing.
TEST(PresetSubFolder, AppendsFoldersOnlyWhenTheyStayInside) {
    struct Case {
        const char* what;
        std::string subFolder;
        bool accepted;
        std::string expected; // the folder afterwards, below "/p"
    };
    // Too long is no reason to refuse: the 300 letters are cut to 200, the same limit that holds
    // for preset names.
    const std::string longName(300, 'x');
    // No row depends on the platform: backslashes separate and drive letters are refused wherever
    // the test runs, so a preset's sub folder means the same on each system.
    const Case cases[] = {
        {"two folders", "Live/Pads", true, "/p/Live/Pads"},
        {"backslashes separate too", "Live\\Pads", true, "/p/Live/Pads"},
        {"doubled separators", "Live//Pads/", true, "/p/Live/Pads"},
        {"a long name is cut", longName, true, "/p/" + longName.substr(0, 200)},
        {"none", "", true, "/p"},
        {"climbing out", "../Secrets", false, "/p"},
        {"climbing out later", "Live/../../Secrets", false, "/p"},
        {"climbing out with backslashes", "Live\\..\\..\\Secrets", false, "/p"},
        {"a dot folder", "./Live", false, "/p"},
        {"absolute", "/etc", false, "/p"},
        {"a drive", "C:/Windows", false, "/p"},
        {"a drive without separator", "c:Windows", false, "/p"},
        {"a control character", std::string("Li\x01ve"), false, "/p"},
    };
    DebugCapture capture; // the refusals are warned about
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto info = makeRef<Attributes>();
        Attributes::setString(*info, MetaInfo::kSubFolder, String::fromUTF8(c.subFolder));
        Url folder;
        folder.fromPosixPath("/p", IUrl::kFolder);
        EXPECT_EQ(appendPresetSubFolder(folder, info.get()), c.accepted);
        EXPECT_EQ(pathOf(folder), c.expected);
    }
    // Eight rows of the table are refused and each is to warn once, so adding a refused row means
    // raising this number. The capture has to be set up before the loop to hear them.
    EXPECT_EQ(capture.warnings().size(), 8u) << "each refusal is reported";
}

// Separators inside a name become "_", so "A/B\C" stays one file in the folder. The extension is
// added only where it is missing: "My.Bass" keeps its ".Bass", and "Bass.preset" does not get a
// second one.
TEST_F(ManagerFixture, FileNamesAreLegalAndKeepTheirDotPart) {
    struct Case {
        const char* name;
        const char* expected; // null: refused
    };
    const Case cases[] = {
        {"Bass", "/p/Bass.preset"},
        {"My.Bass", "/p/My.Bass.preset"},
        {"Bass.preset", "/p/Bass.preset"},
        {"A/B\\C", "/p/A_B_C.preset"},
        {"..", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Url folder;
        folder.fromPosixPath("/p", IUrl::kFolder);
        EXPECT_EQ(appendPresetFileName(folder, String(c.name), sharedPresetHandler()), c.expected != nullptr);
        // After a refusal nothing is expected of the folder, so its path is compared for accepted
        // names only.
        if (c.expected) {
            EXPECT_EQ(pathOf(folder), c.expected);
        }
    }
}

/** Hears the notifications of stores; storable when asked. */
class Target : public Implements<Object, IPresetNotification, IStorable> {
public:
    explicit Target(bool storable) : storable(storable) {}

    // Denies IStorable although the class implements it, so one class can play an object with and
    // without a state to store. The out pointer is cleared before the refusal, and other
    // interfaces are left to the base.
    tresult queryInterface(const UID& iid, void** out) override {
        if (iid == IStorable::iid && !storable) {
            if (out) *out = nullptr;
            return kNoInterface;
        }
        return Implements::queryInterface(iid, out);
    }
    void presetRestoring(IPreset&, bool) override {}
    void presetRestored(IPreset&) override {}
    // Notes the kind of store as a number, so the test can see that the value passed to the store
    // arrives in both notifications; kStoreNew shows up as 0.
    void presetStoring(IPreset&, std::int32_t kind) override {
        heard.push_back("storing " + std::to_string(kind));
    }
    void presetStored(IPreset&, std::int32_t kind) override {
        heard.push_back("stored " + std::to_string(kind));
    }
    void presetNameChanged(const String&) override {}

    bool getFormat(FileType& out) const override {
        out = FileType("Text", "txt", "text/plain");
        return true;
    }
    // One byte is enough for a store to succeed and leave a file; anything but exactly one byte
    // written counts as failure.
    bool saveToStream(IStream& stream) const override { return stream.write("x", 1) == 1; }
    bool loadFromStream(IStream&) override { return true; }

    std::vector<std::string> heard;

private:
    bool storable;
};

/** A mediator over a target; its MIME type and its parts face are set by the test. */
class Mediator : public PresetMediatorBase {
public:
    // The target is not retained, so the test's own reference must outlive the mediator's use of
    // it.
    explicit Mediator(Object* target) : target(target) {}
    // The same vendor and class as the fixture's metaInfo, so the mediator's kind agrees with the
    // folder the test writes to.
    bool getPresetMetaInfo(Attributes& info) override {
        Attributes::setString(info, MetaInfo::kClassVendor, String("Acme"));
        Attributes::setString(info, MetaInfo::kClassName, String("Synth"));
        return true;
    }
    IUnknown* getPresetTarget() override { return target ? target->asUnknown() : nullptr; }
    const String& getPresetMimeType() override { return mimeType; }
    // Fills the caller's string and returns that same string. For a purpose other than the export
    // it is emptied, so no earlier text survives as a title.
    const String& getPresetTitle(String& out, std::int32_t purpose) override {
        out = purpose == kTitleForExport ? String("Exported") : String();
        return out;
    }

    String mimeType;

private:
    Object* target;
};

// The closing notification comes after a failed store too, so a listener can rely on the two being
// a pair. The channel, in contrast, hears PresetCreated only when a file was written.
TEST_F(ManagerFixture, StoringThroughAMediatorNotifiesAroundItAndAnnouncesOnlySuccess) {
    struct Case {
        const char* what;
        bool storable;
        bool stored;
        std::vector<std::string> signals;
    };
    // The failing row has to come first: both rows store to the same Bass.preset, and after a
    // success the file would exist already when the failure is checked to have left none.
    const Case cases[] = {
        {"the mediator's store fails", false, false, {}},
        {"it succeeds", true, true, {"PresetCreated: Bass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder belongs to the fixture and would still hold the signals of the row before.
        presets.entries.clear();
        auto target = makeRef<Target>(c.storable);
        auto mediator = makeRef<Mediator>(target.get());
        MetaInfo::setTitle(*metaInfo, String("Bass"));
        Url location;
        // An empty file type leads to the default handler and its folder for the kind. The folder
        // has to be created before the file name is appended; afterwards pathOf would name the
        // file, and a directory would stand in its place.
        ASSERT_TRUE(writeLocationForFileType(location, FileType(), metaInfo.get()));
        std::filesystem::create_directories(pathOf(location));
        ASSERT_TRUE(appendPresetFileName(location, String("Bass"), sharedPresetHandler()));
        EXPECT_EQ(storePresetWithMediator(location, metaInfo.get(), sharedPresetHandler(), *mediator,
                                          IPresetNotification::kStoreNew),
                  c.stored);
        EXPECT_EQ(target->heard, (std::vector<std::string>{"storing 0", "stored 0"}));
        EXPECT_EQ(presets.entries, c.signals);
        EXPECT_EQ(std::filesystem::exists(pathOf(location)), c.stored);
    }
}

/** A mediator whose object keeps itself in parts. */
class PartsMediator : public Implements<Mediator, IMultiPresetStorable> {
public:
    // Hands a null target on to Mediator, so the parts interface is the one thing that sets this
    // mediator apart from the plain one.
    PartsMediator() : Implements(nullptr) {}
    bool restoreParts(IPresetCollection&) override { return true; }
    bool storeParts(IPresetCollection&) override { return true; }
};

// A known MIME type picks its handler, and the parts interface leads to the collection handler. No
// mediator, no MIME type or an unknown one all fall back to the shared preset handler, so the
// function can return a reference in each case.
TEST_F(ManagerFixture, AMediatorsPresetsGoToTheHandlerOfItsTypeOrKind) {
    EXPECT_EQ(&handlerForMediator(nullptr), static_cast<IPresetHandler*>(&sharedPresetHandler()));
    auto plain = makeRef<Mediator>(nullptr);
    EXPECT_EQ(&handlerForMediator(plain.get()), static_cast<IPresetHandler*>(&sharedPresetHandler()));
    plain->mimeType = String("application/x-palette");
    // Index 2 is the palette handler because SetUp registers package, collection and palette in
    // this order; a handler registered in between would shift it.
    EXPECT_EQ(&handlerForMediator(plain.get()), presetFileRegistryInstance().getHandler(2));
    plain->mimeType = String("application/x-unknown");
    EXPECT_EQ(&handlerForMediator(plain.get()), static_cast<IPresetHandler*>(&sharedPresetHandler()));
    auto parts = makeRef<PartsMediator>();
    EXPECT_EQ(&handlerForMediator(parts.get()),
              static_cast<IPresetHandler*>(&presetCollectionHandlerInstance()));

    Url location;
    // The MIME type is empty, so the rest of the type is enough to find the palette handler.
    // Without meta information there is no vendor or class folder, and the path is made of "User
    // Presets" and the handler's own sub folder.
    EXPECT_TRUE(writeLocationForFileType(location, FileType("Palette", "palette", ""), nullptr));
    EXPECT_EQ(pathOf(location), at("content/Presets/User Presets/Palettes"));
    // The same Url is passed again while it still holds the palette folder, so the call must
    // replace the old location and not append to it.
    EXPECT_TRUE(writeLocationForFileType(location, FileType("Other", "other", ""), metaInfo.get()));
    EXPECT_EQ(pathOf(location), at("content/Presets/Acme/Synth")) << "the default handler's";
}

} // namespace
} // namespace tz::presetmanagertest
