// The preset component over temporary folders: the name and modified state with persistence, restoring,
// the commands and the menu, storing with scripted dialogs, and drag and drop.
#include "library/presets/component/PresetComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/StorageTesting.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamValues.h"
#include "framework/application/presentation/tests/PresentationTesting.h"
#include "library/presets/component/PresetDragDrop.h"
#include "library/presets/component/PresetStoreDialogs.h"
#include "library/presets/manager/PresetMediator.h"
#include "library/presets/manager/PresetServices.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "library/presets/model/MemoryPreset.h"
#include "library/presets/model/PresetCategory.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Gestures.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tz::presetmanagertest {
namespace {

using Texts = std::vector<std::string>;

/** The target: text data that records what the component tells it. */
class Target : public Implements<Document, IPresetNotification> {
public:
    // Logs both ends of one restore under different words, so that a test can compare the whole
    // order. A full restore reads "restoring Bright", "name Bright", "restored Bright",
    // "restored-end Bright".
    void presetRestoring(IPreset& preset, bool starting) override {
        events.push_back(std::string(starting ? "restoring " : "restored-end ") +
                         preset.getPresetName().toUTF8());
    }
    void presetRestored(IPreset& preset) override {
        events.push_back("restored " + preset.getPresetName().toUTF8());
    }
    void presetStoring(IPreset&, std::int32_t kind) override {
        events.push_back("storing " + std::to_string(kind));
    }
    void presetStored(IPreset&, std::int32_t kind) override {
        events.push_back("stored " + std::to_string(kind));
    }
    void presetNameChanged(const String& name) override { events.push_back("name " + name.toUTF8()); }
    // Grows until a test clears it, so a test that compares the whole list has to clear it first.
    Texts events;
};

/** The mediator of kind Acme/Synth (category "Synth") over the target. */
class Mediator : public PresetMediatorBase {
public:
    // Vendor and name match the folder Acme/Synth that kindFolder() returns. The category is the
    // one the drag tests rely on: a dragged preset of the category "Drums" is refused.
    bool getPresetMetaInfo(Attributes& meta) override {
        Attributes::setString(meta, MetaInfo::kClassVendor, String("Acme"));
        Attributes::setString(meta, MetaInfo::kClassName, String("Synth"));
        Attributes::setString(meta, MetaInfo::kClassCategory, String("Synth"));
        return true;
    }
    // Handed out without an extra reference; the mediator's own member keeps the target alive.
    IUnknown* getPresetTarget() override { return static_cast<IStorable*>(target.get()); }
    // The flag is tested first, so while it is set the base class is not called and nothing is
    // written.
    bool storePreset(IPreset& preset) override { return !failing && PresetMediatorBase::storePreset(preset); }
    bool restorePreset(IPreset& preset) override {
        return !failing && PresetMediatorBase::restorePreset(preset);
    }

    ObjectRef<Target> target = makeRef<Target>();
    // Stays set until a test resets it, which matters in tests that go on storing or restoring
    // with the same mediator after a failing case.
    bool failing = false;
};

/** A preset that restores into anything (or fails), with a name, a location, meta information and flags. */
class FakePreset : public Preset {
public:
    FakePreset(const String& name, const Url& location, const char* category = "Synth", bool modified = false,
               bool restores = true)
        : Preset(modified ? std::uint32_t{kFlag1} : 0u, name), location(location), restores(restores) {
        Attributes::setString(*meta, MetaInfo::kClassName, String("Synth"));
        Attributes::setString(*meta, MetaInfo::kClassCategory, String(category));
        // Each fake preset carries this sub folder, so that the restore test can show that the
        // component's own meta information doesn't take it over.
        Attributes::setString(*meta, MetaInfo::kSubFolder, String("Leads"));
    }
    IAttributes* getMetaInfo() override { return meta.get(); }
    // An empty location counts as having none: the answer is false and out keeps its old value.
    bool getUrl(Url& out) const override {
        if (location.isEmpty()) return false;
        out = location;
        return true;
    }
    // Ignores the target, so no document text changes; what the tests observe is how the component
    // handles the answer.
    bool restore(IUnknown*) override { return restores; }

    ObjectRef<Attributes> meta = makeRef<Attributes>();
    Url location;
    bool restores;
};

/** A scripted answer of a store dialog: the reply and the texts typed. */
struct DialogAnswer {
    std::int32_t reply = kDialogOkay;
    // Null leaves the text the dialog proposed, which is how a test accepts the suggested name.
    const char* name = nullptr;
    const char* subFolder = nullptr;
};

/** The component with its dialogs answered from a script. */
class TestComponent : public PresetComponent {
public:
    using PresetComponent::PresetComponent;
    // Notes the form and its title, takes the next scripted answer, writes the answer's texts into
    // the controller's parameters and returns the reply. The texts are written even when the reply
    // is a cancel, as a user may type first and cancel then.
    std::int32_t runDialog(const char* form, Component& controller, const String& title) override {
        forms.push_back(std::string(form) + " \"" + title.toUTF8() + "\"");
        // A controller without this parameter adds no entry, so listFlags counts only the dialogs
        // that offer a list of sub folders.
        if (IParameter* list = controller.findParameter("subfolderList")) {
            listFlags.push_back(list->hasFlag(IParameter::kDisplayHint));
        }
        // With an empty script the dialog is cancelled. A dialog no test expected then shows as a
        // store that failed and as an extra entry in forms, and the test doesn't hang.
        if (answers.empty()) return kDialogCancel;
        // Copied, not referenced: pop_front() destroys the element that front() refers to.
        const DialogAnswer answer = answers.front();
        answers.pop_front();
        if (answer.name) controller.findParameter("Name")->setValue(Variant(String(answer.name)), false);
        if (answer.subFolder)
            controller.findParameter("Subfolder")->setValue(Variant(String(answer.subFolder)), false);
        return answer.reply;
    }
    // Answers for each location alike, so when a test sets pending, any difference between a file
    // and a memory preset comes from the component and not from here.
    bool isPendingTransfer(const Url&) override { return pending; }

    std::deque<DialogAnswer> answers;
    bool pending = false; // every location reads as not yet fetched
    Texts forms;
    std::vector<bool> listFlags;
};

// The result of the read is dropped, so callers can't tell an attribute that failed to read from
// one that holds an empty text.
String textOf(const IAttributes& list, const char* name) {
    String text;
    Attributes::readString(list, text, name);
    return text;
}

// A file that can't be opened reads as an empty string. A test that only checks that some text is
// absent would pass for a missing file too, so it has to check the file's existence as well.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test one mediator and one component over the folders of the manager fixture. Many
// tests replace component inside a loop, so that each case begins without a current preset, while
// the mediator and its target stay the same and keep their flag and their log from case to case.
class ComponentFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        ZorvGetHeadlessUI().reset();
        // The tick source reads the member now, so a test moves time by adding to it. The lambda
        // holds this, and for that reason TearDown puts an empty source in its place before the
        // fixture goes.
        ZorvSetTickSource([this] { return now; });
        (void)presetManagerInstance();
        startPresetComponents();
        component = makeRef<TestComponent>(mediator.get());
    }
    void TearDown() override {
        // The component is let go first, while the tick source, the headless user interface and
        // the manager's folders are still in place for whatever its destructor needs.
        component = nullptr;
        ZorvSetTickSource({});
        ZorvGetHeadlessUI().reset();
        ManagerFixture::TearDown();
    }

    /** Where the kind's user presets go. */
    static std::string kindFolder() { return "content/Presets/Acme/Synth/"; }
    // Reads the text of the name field, which includes the "*" of a modified preset.
    // getPresetName() gives the name without the mark, so the two differ as soon as something was
    // modified.
    String shownName() const {
        String text;
        component->param(PresetComponent::kPresetName)->getString(text);
        return text;
    }
    bool nameEnabled() const { return component->param(PresetComponent::kPresetName)->isEnabled(); }
    // With checkOnly the component only answers whether it would take the command. The invoker is
    // the menu item the command comes from; the favourite test passes one to see its tick change.
    bool command(const char* name, bool checkOnly = false, IUnknown* invoker = nullptr) {
        return component->interpretCommand({PresetComponent::kCategory, name, checkOnly, invoker});
    }
    // Queues an answer for a message box before the command that opens it runs. In these tests 0
    // is the answer that agrees and 1 the one that refuses.
    static void reply(const char* family, std::int32_t answer) {
        ZorvGetHeadlessUI().addReply({family, "", -1, answer, ""});
    }
    /** Makes a stored preset of the kind the current one. */
    void makeCurrent(const std::string& name) {
        // The preset is written to disk, opened through the manager and then restored, so the
        // component ends up with a real location that update, rename and delete can work on. A
        // failing ASSERT leaves only this helper, and the calling test runs on.
        const Url location = storePresetFile(name);
        ObjectRef<IPreset> preset = presetManagerInstance()->openPreset(location);
        ASSERT_TRUE(preset && component->restorePreset(preset.get())) << name;
    }

    // Milliseconds. Tests only add to it, and what counts is the distance from the restore of the
    // same case, not the absolute value.
    std::int64_t now = 5000;
    ObjectRef<Mediator> mediator = makeRef<Mediator>();
    ObjectRef<TestComponent> component;
};

// ---- names, the modified state and persistence -----------------------------------------------------------

TEST_F(ComponentFixture, TheModifiedMarkFollowsTheIgnoreWindowTheSwitchAndSaving) {
    struct Case {
        const char* what;
        bool enabled;
        std::int64_t after; // ms after a restore with the ignore window
        bool modified;
        const char* shown;
        bool nameField;
    };
    // The window is 1000 ms long and includes its end: a change 999 or 1000 ms after the restore
    // is ignored, and one after 1001 ms sets the mark. The last case uses 1001 ms as well, so
    // there only the disabled component can be the reason that no mark appears.
    const Case cases[] = {
        {"inside the window", true, 999, false, "Warm", false},
        {"at its end", true, 1000, false, "Warm", false},
        {"after it", true, 1001, true, "Warm*", false},
        {"disabled component", false, 1001, false, "Warm", true},
    };
    for (const Case& c : cases) {
        component = makeRef<TestComponent>(mediator.get());
        component->setOptions(PresetComponent::kIgnoreAfterRestore);
        auto preset = makeRef<FakePreset>(String("Warm"), fileUrl(kindFolder() + "Warm.preset"));
        ASSERT_TRUE(component->restorePreset(preset.get())) << c.what;
        // Switched after the restore, so the disabled case has a current preset like the others.
        // Among these cases it is also the one where the name field is enabled.
        component->setEnabled(c.enabled);
        now += c.after;
        component->setModified(true);
        EXPECT_EQ(component->isModified(), c.modified) << c.what;
        EXPECT_EQ(shownName(), String(c.shown)) << c.what;
        EXPECT_EQ(nameEnabled(), c.nameField) << c.what;
        // The bare name is the same in all cases, so the mark belongs to what is shown and not to
        // the name itself.
        EXPECT_EQ(component->getPresetName(), String("Warm")) << c.what;
    }
}

TEST_F(ComponentFixture, AModifiedStateIsSavedWithoutTheMarkAndLoadedWithIt) {
    makeCurrent(kindFolder() + "Warm.preset");
    component->setModified(true);
    component->setPresetName(String("Warm")); // "*" is not doubled
    EXPECT_EQ(shownName(), String("Warm*"));
    Attributes state;
    ASSERT_TRUE(component->save(Storage(state)));
    // The name is saved without "*" and the modified state goes into "dirty". If the mark were
    // saved with the name, loading would show it twice or take it for a part of the name.
    EXPECT_EQ(textOf(state, "pname"), String("Warm"));
    Variant dirty;
    ASSERT_TRUE(state.getAttribute(dirty, "dirty"));
    EXPECT_EQ(dirty.asInt(), 1);

    auto loaded = makeRef<TestComponent>(mediator.get());
    ASSERT_TRUE(loaded->load(Storage(state)));
    EXPECT_TRUE(loaded->isModified());
    String text;
    loaded->param(PresetComponent::kPresetName)->getString(text);
    EXPECT_EQ(text, String("Warm*"));
    EXPECT_TRUE(loaded->getPresetUrl().isEqual(component->getPresetUrl()));

    // Values of other kinds read as empty, 0 and empty.
    Attributes odd;
    // Three wrong values in one state: a text that is no location, a text where a number is
    // expected, and an object where a text is expected. The load still succeeds. As loaded holds
    // "Warm" and its mark from the load before, the checks also show that old values are replaced
    // and don't linger.
    odd.setAttribute("url", Variant("not a location"));
    odd.setAttribute("dirty", Variant("yes"));
    auto notAName = makeRef<Attributes>();
    Attributes::setObjectValue(odd, "pname", notAName->asUnknown(), IAttributes::kShare);
    ASSERT_TRUE(loaded->load(Storage(odd)));
    EXPECT_TRUE(loaded->getPresetUrl().isEmpty());
    EXPECT_FALSE(loaded->isModified());
    EXPECT_TRUE(loaded->getPresetName().isEmpty());

    Attributes fresh;
    // A component that never had a preset writes no "url" at all, so whoever reads a saved state
    // has to treat the attribute as optional.
    ASSERT_TRUE(makeRef<TestComponent>(mediator.get())->save(Storage(fresh)));
    Variant url;
    EXPECT_FALSE(fresh.getAttribute(url, "url")) << "only a current preset is saved";
}

TEST_F(ComponentFixture, PresetNamesOfDigitsReadBackAsText) {
    // The XML archive types an attribute of digits as a number; a drum preset may be called "808".
    for (const char* name : {"808", "1.5", "-12", "007"}) {
        SCOPED_TRACE(name);
        component->setPresetName(String(name));
        auto loaded = makeRef<TestComponent>(mediator.get());
        // A round trip through numbers would change the text: "007" would come back as "7". For
        // that reason the name is compared as text, character by character, after a full save and
        // load through XML.
        ASSERT_TRUE(test::reloadThroughXml(*component, *loaded));
        EXPECT_EQ(loaded->getPresetName().toUTF8(), name);
    }
}

// ---- restoring -------------------------------------------------------------------------------------------

TEST_F(ComponentFixture, RestoringRecordsNotificationsAndMakesThePresetCurrent) {
    // The first case passes no preset and expects the kind's default, so the file has to exist
    // before the loop. It is removed again further down to show the other outcome.
    storePresetFile(kindFolder() + "default.preset");
    struct Case {
        const char* what;
        ObjectRef<IPreset> preset;
        std::uint32_t options;
        bool failing;
        bool result;
        const char* shown;
        bool nameField;
        // The complete log of the case, so a notification that is missing, extra or out of order
        // fails it.
        Texts events;
    };
    // The two differ in where they live, below content/ and below installed/. In this table the
    // installed location is the one that leaves the name field disabled.
    const Url user = fileUrl(kindFolder() + "Bright.preset");
    const Url factory = fileUrl("installed/Presets/Acme/Synth/Factory.preset");
    Url memory;
    memory.setUrl(String("preset://Synth/Stored"));
    std::vector<Case> cases;
    // A null preset stands for the kind's default, and the notifications carry the name of the
    // file found for it.
    cases.push_back({"the default",
                     nullptr,
                     0,
                     false,
                     true,
                     "default",
                     true,
                     {"restoring default", "name default", "restored default", "restored-end default"}});
    cases.push_back({"a user preset",
                     makeRef<FakePreset>(String("Bright"), user),
                     0,
                     false,
                     true,
                     "Bright",
                     true,
                     {"restoring Bright", "name Bright", "restored Bright", "restored-end Bright"}});
    cases.push_back({"a factory preset",
                     makeRef<FakePreset>(String("Factory"), factory),
                     0,
                     false,
                     true,
                     "Factory",
                     false,
                     {"restoring Factory", "name Factory", "restored Factory", "restored-end Factory"}});
    // An empty preset name makes the field fall back to "default", and presetNameChanged reports
    // that fallback. The other notifications pass the preset itself, whose name is still empty, so
    // their entries end in a space.
    cases.push_back({"no name",
                     makeRef<FakePreset>(String(), user),
                     0,
                     false,
                     true,
                     "default",
                     true,
                     {"restoring ", "name default", "restored ", "restored-end "}});
    // With this option the target is restored but the preset doesn't become the current one.
    // Between the two ends there is no "name" and no "restored" entry, and the field keeps
    // "default".
    cases.push_back({"kept current",
                     makeRef<FakePreset>(String("Bright"), user),
                     PresetComponent::kKeepCurrentOnRestore,
                     false,
                     true,
                     "default",
                     true,
                     {"restoring Bright", "restored-end Bright"}});
    // A failed restore still sends its closing notification, though "restored" is left out. A
    // target that prepares itself at the start can therefore count on the end.
    cases.push_back({"a failing mediator",
                     makeRef<FakePreset>(String("Bright"), user),
                     0,
                     true,
                     false,
                     "default",
                     true,
                     {"restoring Bright", "restored-end Bright"}});
    // This preset and the next have no file behind them: one has a location of another scheme, the
    // other none. Both become current at once and leave the name editable.
    cases.push_back({"a memory preset",
                     makeRef<FakePreset>(String("Stored"), memory),
                     0,
                     false,
                     true,
                     "Stored",
                     true,
                     {"restoring Stored", "name Stored", "restored Stored", "restored-end Stored"}});
    cases.push_back({"no location",
                     makeRef<FakePreset>(String("Loose"), Url()),
                     0,
                     false,
                     true,
                     "Loose",
                     true,
                     {"restoring Loose", "name Loose", "restored Loose", "restored-end Loose"}});
    for (const Case& c : cases) {
        // A new component for each case, so that a name or location left by an earlier case can't
        // satisfy the checks of the next one.
        component = makeRef<TestComponent>(mediator.get());
        component->setOptions(c.options);
        mediator->failing = c.failing;
        // Cleared after the component is made and its options are set, so the log holds only what
        // the restore itself sends.
        mediator->target->events.clear();
        EXPECT_EQ(component->restorePreset(c.preset.get()), c.result) << c.what;
        EXPECT_EQ(mediator->target->events, c.events) << c.what;
        EXPECT_EQ(shownName(), String(c.shown)) << c.what;
        EXPECT_EQ(nameEnabled(), c.nameField) << c.what;
        // Nothing waits for a transfer here, so the parameter has to read 0 after each restore,
        // the failed one included.
        EXPECT_EQ(component->param(PresetComponent::kTransferring)->getValue().asInt(), 0) << c.what;
        // Looks at the meta information only where a given preset became the current one. The
        // failing case, the kept one and the default, which is passed as null, are left out.
        if (c.result && !(c.options & PresetComponent::kKeepCurrentOnRestore) && c.preset) {
            ASSERT_TRUE(component->getPresetMetaInfo()) << c.what;
            // The fake preset brought "Leads" along, so an empty text shows that the component
            // leaves the sub folder out of what it keeps.
            EXPECT_TRUE(textOf(*component->getPresetMetaInfo(), MetaInfo::kSubFolder).isEmpty()) << c.what;
        }
    }
    // Reset, so that the failure expected next can only come from the missing default file.
    mediator->failing = false;

    // No default preset: nothing changes.
    std::filesystem::remove(at(kindFolder() + "default.preset"));
    component = makeRef<TestComponent>(mediator.get());
    mediator->target->events.clear();
    EXPECT_FALSE(component->restorePreset(nullptr));
    // Not even "restoring" was sent, so the missing default is noticed before the target is told
    // anything.
    EXPECT_TRUE(mediator->target->events.empty());
}

TEST_F(ComponentFixture, OnlyAFileStillToFetchIsRestoredLaterThroughItsTransfer) {
    Url memory;
    memory.setUrl(String("preset://Synth/Stored"));
    struct Case {
        const char* what;
        Url location;
        bool result;
        std::int32_t transferring;
        const char* shown;
    };
    // The file case answers false although nothing went wrong: the restore is put off,
    // kTransferring reads 1 and the field still shows "default". The other two have no file to
    // wait for and are restored at once.
    const Case cases[] = {
        {"a file", fileUrl(kindFolder() + "Far.preset"), false, 1, "default"},
        {"a memory preset", memory, true, 0, "Stored"},
        {"no location", Url(), true, 0, "Stored"},
    };
    for (const Case& c : cases) {
        component = makeRef<TestComponent>(mediator.get());
        // Set in all three cases, so the location alone makes the difference between waiting and
        // restoring.
        component->pending = true;
        auto preset = makeRef<FakePreset>(String("Stored"), c.location);
        EXPECT_EQ(component->restorePreset(preset.get()), c.result) << c.what;
        EXPECT_EQ(component->param(PresetComponent::kTransferring)->getValue().asInt(), c.transferring)
            << c.what;
        EXPECT_EQ(component->param(PresetComponent::kTransferProgress)->isEnabled(), c.transferring == 1)
            << c.what;
        EXPECT_EQ(shownName(), String(c.shown)) << c.what;
    }
}

TEST_F(ComponentFixture, ATransferThatEndsClearsTransferring) {
    IParameter* transferring = component->param(PresetComponent::kTransferring);
    IParameter* progress = component->param(PresetComponent::kTransferProgress);
    // Plays a transfer by hand: the flag is set and the progress parameter is enabled, as they are
    // while a file is fetched. Disabling the progress parameter is the sign of the end, and the
    // component answers it by setting the flag back to 0.
    transferring->setValue(Variant(1), false);
    progress->setEnabled(true);
    progress->setEnabled(false);
    EXPECT_EQ(transferring->getValue().asInt(), 0);
}

// ---- commands and the menu -------------------------------------------------------------------------------

TEST_F(ComponentFixture, CommandChecksFollowTheCurrentPresetAndTheOptions) {
    struct Case {
        const char* what;
        const char* current; // stored file made current, or null
        bool removeFile;
        std::uint32_t options;
        bool update, rename, remove, favorite;
    };
    // Update, replace and rename are refused only for the factory preset; a user preset whose file
    // has gone still allows them, and so does having no preset at all. Delete also needs the file
    // to exist. The favourite command needs both its option and a current preset, so the first
    // case refuses it although the option is on.
    const Case cases[] = {
        {"no current preset", nullptr, false, 0x4046 | 0x20, true, true, false, false},
        {"a factory preset", "installed/Presets/Acme/Synth/Factory.preset", false, 0x4046, false, false,
         false, false},
        {"a user preset", "content/Presets/Acme/Synth/Mine.preset", false, 0x4046, true, true, true, false},
        {"its file gone", "content/Presets/Acme/Synth/Gone.preset", true, 0x4046, true, true, false, false},
        {"favourites on, no index", "content/Presets/Acme/Synth/Mine.preset", false, 0x20, true, true, true,
         true},
    };
    for (const Case& c : cases) {
        component = makeRef<TestComponent>(mediator.get());
        if (c.current) makeCurrent(c.current);
        // Removed after the preset was restored, so the component still names a location at which
        // there is no file any more.
        if (c.removeFile) std::filesystem::remove(at(c.current));
        component->setOptions(c.options);
        // Storing needs no current preset, so it is available in each case, whatever the options.
        EXPECT_TRUE(command(PresetComponent::kStoreCommand, true)) << c.what;
        EXPECT_EQ(command(PresetComponent::kUpdateCommand, true), c.update) << c.what;
        // Checked against the column of the update command: the two have to give the same answer
        // in each case.
        EXPECT_EQ(command(PresetComponent::kReplaceCommand, true), c.update) << c.what;
        EXPECT_EQ(command(PresetComponent::kRenameCommand, true), c.rename) << c.what;
        EXPECT_EQ(command(PresetComponent::kDeleteCommand, true), c.remove) << c.what;
        EXPECT_EQ(command(PresetComponent::kFavoriteCommand, true), c.favorite) << c.what;
    }
    EXPECT_TRUE(component->checkCommandCategory({"Presets", "", false, nullptr}));
    EXPECT_FALSE(component->checkCommandCategory({"Edit", "", false, nullptr})) << "no children";
}

TEST_F(ComponentFixture, DeletingAsksFirstWithTheOption) {
    // The refusal (1) comes first and the agreement (0) last. The log checked after the loop
    // depends on this order, because its last entry has to be the removal.
    for (const std::int32_t answer : {1, 0}) {
        component = makeRef<TestComponent>(mediator.get());
        component->setOptions(PresetComponent::kConfirmDelete);
        makeCurrent(kindFolder() + "Mine.preset");
        reply("question", answer);
        // A refused question makes the command itself answer false. Storing differs here: a store
        // that fails still counts as a command that was taken.
        EXPECT_EQ(command(PresetComponent::kDeleteCommand), answer == 0);
        const ShownUI* asked = ZorvGetHeadlessUI().lastShown("question");
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->text, "Do you want to delete this preset?");
        EXPECT_EQ(exists(kindFolder() + "Mine.preset"), answer != 0);
        // Deleting also takes the location away, so later commands can't work on a file that is
        // gone; after a refusal the location stays.
        EXPECT_EQ(component->getPresetUrl().isEmpty(), answer == 0);
    }
    EXPECT_EQ(presets.entries.back(), "PresetRemoved: Mine");
}

/** Adds "Extra" to every preset menu announced on the manager's channel. */
class MenuExtender : public Object {
public:
    // Observes the channel for exactly as long as it lives. The destructor has to take it off
    // again, or the channel would go on sending to a dead object.
    MenuExtender() { addNamedObserver(PresetManager::kChannel, this); }
    ~MenuExtender() override { removeNamedObserver(PresetManager::kChannel, this); }
    void notify(ISubject*, IMessage& message) override {
        // Lets the channel's other messages pass. In the one handled here argument 0 is the menu
        // and argument 1 the component that is filling it.
        if (!(message.getID() == MutableCString(PresetComponent::kExtendPresetMenu))) return;
        // queryInterface hands over a reference, which adoptRef takes without adding another, so
        // the menu is let go when the call ends.
        ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown()));
        // Kept without a reference; it serves only to compare identities while the test still
        // holds the component.
        sender = message.getArg(1).asUnknown();
        if (menu) menu->addCommandItem("Extra", "Other", "Extra", nullptr);
    }
    IUnknown* sender = nullptr;
};

// A separator becomes "-", so that a whole menu compares as one list of texts, including the
// places where its groups are divided.
Texts titlesOf(IMenu& menu) {
    Texts titles;
    for (std::int32_t index = 0; index < menu.countItems(); index++) {
        IMenuItem* item = menu.getItem(index);
        titles.push_back(item->getKind() == IMenuItem::kSeparator ? "-" : item->getTitle());
    }
    return titles;
}

TEST_F(ComponentFixture, TheMenuListsItsItemsByOptionAndTheExtensionsLast) {
    struct Case {
        std::uint32_t options;
        Texts titles;
    };
    // The options select whole groups. 0x4046 gives update and default but no rename, delete or
    // favourite; 0x3E gives all of them, each further group set off by a separator; with 0 only
    // storing is left. "Extra" ends each list without a separator of its own, because the channel
    // is asked after the component has added its items.
    const Case cases[] = {
        {0x4046, {"Store Preset...", "Update Preset", "Store as Default Preset", "Extra"}},
        {0x3E,
         {"Store Preset...", "Update Preset", "Store as Default Preset", "-", "Rename Preset...",
          "Delete Preset", "-", "Favorite", "Extra"}},
        {0, {"Store Preset...", "Extra"}},
    };
    // Lives through the whole test, and its destructor stops it from adding "Extra" to the menus
    // of later tests.
    MenuExtender extender;
    for (const Case& c : cases) {
        component->setOptions(c.options);
        ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
        auto extension =
            adoptRef(tz::queryInterface<IMenuExtension>(component->param(PresetComponent::kPresetMenu)));
        ASSERT_TRUE(extension && menu);
        extension->extendMenu(menu.get(), "");
        EXPECT_EQ(titlesOf(*menu), c.titles) << c.options;
        // The mark lies right after "Store Preset..." in each case, whichever items follow, so it
        // doesn't depend on the options.
        EXPECT_EQ(menu->getMarkedPosition(), 1) << c.options;
        EXPECT_TRUE(isSameObject(extender.sender, component->asUnknown()));
    }

    // A message from another sender, or without a menu, is ignored.
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    // The menu is there and the sender is null. That the menu stays empty shows that the component
    // checks who sent the message before it adds anything.
    Message foreign(MutableCString("extendMenu"), objectValue(menu.get()));
    component->notify(nullptr, foreign);
    EXPECT_EQ(menu->countItems(), 0);
}

TEST_F(ComponentFixture, EachOtherTypeThatCanSaveTheTargetHasAStoreItem) {
    // Notes (the target's own format) can be saved by a handler of their own besides the preset files.
    auto notes = makeRef<SimplePresetHandler>(FileType("Note", "note", "text/x-note"));
    notes->setSubFolder(String("Notes"));
    // kCanSave is what brings the "Store Note..." item. A handler that can only load, or saves
    // nothing, as the palettes do, gets no item.
    notes->setFlags(IPresetHandler::kCanLoad | IPresetHandler::kCanSave);
    registerSimplePresetHandler(notes.get());
    MenuExtender extender;
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    auto extension =
        adoptRef(tz::queryInterface<IMenuExtension>(component->param(PresetComponent::kPresetMenu)));
    extension->extendMenu(menu.get(), "");
    EXPECT_EQ(titlesOf(*menu), (Texts{"Store Preset...", "Update Preset", "Store as Default Preset",
                                      "Store Note...", "Extra"}))
        << "the component's own type and the palettes (which save nothing) have no item";

    // Looked up by category and command name, so the test doesn't depend on the title or on the
    // place of the item in the menu.
    IMenuItem* item = menu->findCommandItem(PresetComponent::kCategory, PresetComponent::kStoreAsCommand);
    ASSERT_TRUE(item);
    mediator->target->text = "memo text";
    // A modified state makes the store ask for a name, which the scripted answer then supplies.
    component->setModified(true);
    component->answers.push_back({kDialogOkay, "Memo"});
    EXPECT_TRUE(menu->runItem(item));
    const std::string stored = pathOf(component->getPresetUrl());
    // The extension comes from the type behind the item: "Memo" was typed, and the file is called
    // Memo.note.
    EXPECT_EQ(std::filesystem::path(stored).filename(), "Memo.note");
    EXPECT_NE(readFile(stored).find("memo text"), std::string::npos);

    // An update stays in the preset's own type.
    mediator->target->text = "longer memo";
    EXPECT_TRUE(command(PresetComponent::kUpdateCommand));
    // The location has to stay the same. An update that fell back to the component's own type
    // would write a .preset file beside the note and leave the note with its old text.
    EXPECT_EQ(pathOf(component->getPresetUrl()), stored);
    EXPECT_NE(readFile(stored).find("longer memo"), std::string::npos);
}

TEST_F(ComponentFixture, TheFavoriteItemIsTickedByTheCheckOnlyPass) {
    component->setOptions(PresetComponent::kFavorites);
    makeCurrent(kindFolder() + "Mine.preset");
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    // Made by hand and not by extendMenu(), so that nothing but the check pass below can change
    // its tick.
    IMenuItem* item = menu->addCommandItem("Favorite", "Presets", "Set Favorite", nullptr);
    // Ticked beforehand, so the check has to take the tick away. With an unticked item the test
    // would pass even if the check did nothing.
    item->setChecked(true);
    // True although the item ends up unticked: whether the command is available and whether the
    // preset is a favourite are two separate answers.
    EXPECT_TRUE(command(PresetComponent::kFavoriteCommand, true, item));
    EXPECT_FALSE(item->isChecked()) << "without an index nothing is a favourite";
}

// ---- storing ---------------------------------------------------------------------------------------------

TEST_F(ComponentFixture, StoringNamesNewPresetsWithoutOverwritingTheDefault) {
    // The two texts tell the files apart. If "my sound" turned up in default.preset, the store
    // would have written over it.
    storePresetFile(kindFolder() + "default.preset", "factory sound");
    mediator->target->text = "my sound";
    component->setOptions(0); // the simple dialog, as the colour picker has it
    // Not modified, "default" taken: the dialog proposes the next free name.
    component->answers.push_back({});
    EXPECT_TRUE(command(PresetComponent::kStoreCommand));
    EXPECT_EQ(component->forms, (Texts{"StorePresetDialog \"Store Preset\""}));
    EXPECT_EQ(readFile(at(kindFolder() + "default.preset")).find("my sound"), std::string::npos);
    // The scripted answer gave no name, so the proposal was accepted: "default" is taken, and the
    // first free name after it is "default (1)".
    EXPECT_TRUE(exists(kindFolder() + "default (1).preset"));
    EXPECT_EQ(shownName(), String("default (1)"));

    // Modified: asked again, named by the user; the mark goes.
    component->setModified(true);
    component->answers.push_back({kDialogOkay, "Bright"});
    EXPECT_TRUE(component->storeCurrentPreset(PresetComponent::kStoreNew, ""));
    EXPECT_TRUE(exists(kindFolder() + "Bright.preset"));
    EXPECT_EQ(shownName(), String("Bright"));
    EXPECT_FALSE(component->isModified());

    // Cancelled: nothing written.
    component->setModified(true);
    // A name is typed and the dialog then cancelled. That no such file exists shows that the reply
    // decides and not the text.
    component->answers.push_back({kDialogCancel, "Never"});
    EXPECT_FALSE(component->storeCurrentPreset(PresetComponent::kStoreNew, ""));
    EXPECT_FALSE(exists(kindFolder() + "Never.preset"));
    EXPECT_EQ(ZorvGetHeadlessUI().lastShown("alert"), nullptr) << "a cancel is no failure";
}

// The old preset leaves the lists only for its successor: an update whose write fails leaves it listed,
// as it still is on disk.
TEST_F(ComponentFixture, AnUpdateAnnouncesTheOldPresetRemovedOnlyOnceTheNewOneIsWritten) {
    struct Case {
        const char* what;
        bool failing;
        Texts announced;
    };
    // The two announcements come together or not at all. In the failing case the log has to stay
    // empty, because a removal announced early would take a preset from the lists that still
    // exists.
    const Case cases[] = {
        {"written", false, {"PresetRemoved: Bright", "PresetCreated: Bright"}},
        {"the write fails", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lies in a sub folder, so the location checked at the end also shows that an update keeps
        // the folder and doesn't move the preset to the top.
        makeCurrent(kindFolder() + "Leads/Bright.preset");
        // Taken before the update: afterwards the content has to differ if the write went through,
        // and be the same to the byte if it failed.
        const std::string before = readFile(at(kindFolder() + "Leads/Bright.preset"));
        // Cleared after makeCurrent(), which writes a preset of its own, so only what the update
        // announces is compared.
        presets.entries.clear();
        mediator->target->text = "brighter";
        mediator->failing = c.failing;
        EXPECT_EQ(component->storeCurrentPreset(PresetComponent::kStoreUpdate, ""), !c.failing);
        // Put back right after the store, because the next makeCurrent() needs a mediator that can
        // restore.
        mediator->failing = false;
        EXPECT_EQ(presets.entries, c.announced);
        EXPECT_EQ(readFile(at(kindFolder() + "Leads/Bright.preset")) == before, c.failing);
        EXPECT_EQ(pathOf(component->getPresetUrl()), at(kindFolder() + "Leads/Bright.preset"));
        // An update reuses the current name and place, so no dialog may open, not even when the
        // write fails.
        EXPECT_TRUE(component->forms.empty());
    }
}

TEST_F(ComponentFixture, TheDefaultPresetGoesToTheTopWhenTheUserAgrees) {
    // The current preset lies in Leads/. The default still has to go to the top folder of the
    // kind, which the checks after the loop confirm from both sides.
    makeCurrent(kindFolder() + "Leads/Bright.preset");
    for (const std::int32_t answer : {1, 0}) {
        reply("question", answer);
        // True for the refusal as well, unlike the delete command, which answers false when the
        // user refuses.
        EXPECT_TRUE(command(PresetComponent::kStoreDefaultCommand));
        EXPECT_EQ(ZorvGetHeadlessUI().lastShown("question")->text,
                  "Do you want to store the current settings as default preset?");
        // The refusal comes first in the loop. In the other order the file from the agreeing pass
        // would still be there, and the check for its absence would fail.
        EXPECT_EQ(exists(kindFolder() + "default.preset"), answer == 0);
    }
    EXPECT_FALSE(exists(kindFolder() + "Leads/default.preset"));
    // The last thing the target hears is the new name, so storing the default also changes the
    // name of the component from "Bright" to "default".
    EXPECT_EQ(mediator->target->events.back(), "name default");
}

// Memory presets live in no file: once their handler exists, a component of that type stores into it.
TEST_F(ComponentFixture, MemoryPresetsAreStoredByTheMemoryHandlerOnceItExists) {
    component->setPresetMimeType(MemoryPreset::kMimeType);
    // The shared handler is the fallback: it answers for the memory type as long as no memory
    // handler has been made, for an unknown type, and for the default type throughout.
    IPresetHandler* package = &sharedPresetHandler();
    EXPECT_EQ(&PresetComponent::handlerForMimeType(MemoryPreset::kMimeType), package) << "none made yet";
    EXPECT_EQ(&PresetComponent::handlerForMimeType("text/x-unknown"), package);
    // Asking for the instance makes the handler. The same lookup that gave the shared handler two
    // lines above gives the new one from here on, so the result must not be kept across this call.
    MemoryPresetHandler& memory = memoryPresetHandlerInstance();
    EXPECT_EQ(&PresetComponent::handlerForMimeType(MemoryPreset::kMimeType), &memory);
    EXPECT_EQ(&PresetComponent::handlerForMimeType(PresetComponent::kDefaultMimeType), package);

    reply("question", 0);
    EXPECT_TRUE(command(PresetComponent::kStoreDefaultCommand));
    // The store has to end in memory: there is no default file, and the category "Synth" holds a
    // preset named "default".
    EXPECT_FALSE(exists(kindFolder() + "default.preset"));
    PresetCategory* synth = memory.findPresetCategory(String("Synth"), false);
    ASSERT_TRUE(synth);
    EXPECT_TRUE(synth->findMemoryPreset(String("default")));
    // Ends the memory presets again. This test began by expecting that no memory handler had been
    // made, and a later run in the same process has to find the same state.
    terminateMemoryPresets();
}

TEST_F(ComponentFixture, TheFullDialogChoosesASubFolderInsideTheKind) {
    component->setOptions(PresetComponent::kFullStoreDialog);
    struct Case {
        const char* name;
        const char* subFolder;
        const char* file;
    };
    // An empty sub folder stores at the top of the kind. The last case tries to climb out of the
    // kind with "..": the folder is not used and the preset is stored at the top, like one without
    // a sub folder.
    const Case cases[] = {
        {"Pad", "Pads", "Pads/Pad.preset"},
        {"Top", "", "Top.preset"},
        {"Escape", "../../../elsewhere", "Escape.preset"},
    };
    for (const Case& c : cases) {
        component->answers.push_back({kDialogOkay, c.name, c.subFolder});
        EXPECT_TRUE(component->storeCurrentPreset(PresetComponent::kStoreNew, "")) << c.name;
        EXPECT_TRUE(exists(kindFolder() + c.file)) << c.name;
    }
    EXPECT_FALSE(exists("elsewhere/Escape.preset"));
    // Without an index no sub folder is listed: the current one is marked as not listed.
    EXPECT_EQ(component->listFlags, (std::vector<bool>{true, true, true}));
}

TEST_F(ComponentFixture, AFailedStoreIsReportedButTheCommandIsTaken) {
    mediator->failing = true;
    component->setModified(true);
    component->answers.push_back({kDialogOkay, "Lost"});
    // True only says that the command was handled. That the store failed reaches the user through
    // the alert checked below.
    EXPECT_TRUE(command(PresetComponent::kStoreCommand));
    const ShownUI* alert = ZorvGetHeadlessUI().lastShown("alert");
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->text.find("The preset could not be stored."), std::string::npos);
    // The component had no preset before, and one that could not be written must not become the
    // current one, so the location is still empty.
    EXPECT_TRUE(component->getPresetUrl().isEmpty());
}

TEST_F(ComponentFixture, TheValueListKeepsItsValuesInOrder) {
    // Returns a temporary text. It is gone by the time the list is read back, so the comparisons
    // below hold only if the list keeps a text of its own.
    auto numbered = [](std::int32_t index) { return String("text ").appendIntValue(index); };
    auto list = makeRef<VariantList>();
    // If the vector reserves just what it is asked for, the room goes 1, 2, 3, 4, 6, 9, 13, 19,
    // 28, 42, so 40 values pass through ten growths, each of which moves the values already
    // stored.
    const std::int32_t kCount = 40; // beyond several growths of the list
    for (std::int32_t index = 0; index < kCount; index++)
        ASSERT_TRUE(list->addArrayElement(Variant(numbered(index))));
    ASSERT_EQ(list->count(), kCount);
    for (std::int32_t index = 0; index < kCount; index++) {
        Variant value;
        list->get(index, value);
        EXPECT_EQ(value.asString(), numbered(index)) << index;
    }
    Variant value;
    // kCount is the first index past the end, and -1 below it the first before the start, so both
    // limits of the range are tried.
    list->get(kCount, value);
    EXPECT_TRUE(value.isEmpty()) << "outside the list: the empty value";
    list->get(-1, value);
    EXPECT_TRUE(value.isEmpty());
    // Setting at the index just past the end doesn't append; only addArrayElement() makes the list
    // longer.
    EXPECT_FALSE(list->setArrayElement(kCount, Variant(1)));
    EXPECT_FALSE(list->removeArrayElement(-1));
    EXPECT_EQ(list->count(), kCount) << "nothing changed outside the list";

    // Traced: 7 replaces "text 1" at index 1, and removing index 0 moves it to the front. Of 40
    // values 39 are left, so the last index is 38, where "text 39" now stands.
    EXPECT_TRUE(list->setArrayElement(1, Variant(7)));
    EXPECT_TRUE(list->removeArrayElement(0));
    EXPECT_EQ(list->count(), kCount - 1);
    list->get(0, value);
    EXPECT_EQ(value.asInt(), 7) << "the later values move down";
    list->get(kCount - 2, value);
    EXPECT_EQ(value.asString(), numbered(kCount - 1));
}

// ---- drag and drop ---------------------------------------------------------------------------------------

/** A list of dragged objects. */
class Dragged final : public Counted<IDragItems> {
public:
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override {
        // The pointer is borrowed from the list, and an index outside it gives null instead of
        // reading past the end.
        return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)].get() : nullptr;
    }
    // The stored ObjectRef keeps the object alive. Tests pass objects whose only other reference
    // is a temporary that ends with the statement.
    void add(IUnknown* object) { items.emplace_back(object); }
    std::vector<ObjectRef<IUnknown>> items;
};

/** A session whose source is given. */
class Session final : public Counted<IDragSession> {
public:
    explicit Session(IUnknown* source) : source(source) {}
    std::int32_t getDeviceKind() const override { return kMouseDevice; }
    // The dragged data is given to createDropHandler() on its own, so the session has no items to
    // offer.
    IUnknown* getItems() const override { return nullptr; }
    std::int32_t getResult() const override { return result; }
    void setResult(std::int32_t value) override { result = value; }
    IUnknown* getSource() const override { return source; }
    IDragHandler* getDragHandler() const override { return nullptr; }
    IDragHandler* getTargetHandler() const override { return targetHandler.get(); }
    void setTargetHandler(IDragHandler* handler) override { targetHandler.assign(handler); }
    ObjectRef<IDragHandler> targetHandler;
    // Borrowed: the test has to keep the source alive as long as it uses the session.
    IUnknown* source;
    std::int32_t result = -1;
};

TEST_F(ComponentFixture, TheSpriteListsPresetsOfTheKindUpToAHundred) {
    auto three = makeRef<Dragged>();
    for (const char* name : {"Bright", "Dark", "Synth"})
        three->add(makeRef<FakePreset>(String(name), Url())->asUnknown());
    // Neither this preset of another category nor the plain object added next may appear among the
    // rows.
    three->add(makeRef<FakePreset>(String("Kick"), Url(), "Drums")->asUnknown());
    three->add(makeRef<Object>()->asUnknown());
    ObjectRef<PresetDragHandler> handler = component->createDropHandler(three.get(), nullptr, nullptr);
    ASSERT_TRUE(handler);
    // The first row is the heading. A preset named like its class is shown once, as "Synth" and
    // not as "Synth: Synth".
    EXPECT_EQ(handler->getRowTexts(), (std::vector<String>{String("Load Preset"), String("Synth: Bright"),
                                                           String("Synth: Dark"), String("Synth")}));
    // Three of the five dragged objects are accepted. The rows number one more, because the
    // heading has no item.
    EXPECT_EQ(handler->getItems().size(), 3u);

    auto many = makeRef<Dragged>();
    for (std::int32_t index = 0; index < 150; index++)
        many->add(makeRef<FakePreset>(String("P"), Url())->asUnknown());
    handler = component->createDropHandler(many.get(), nullptr, nullptr);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->getRowTexts().size(), 102u) << "the heading, 100 rows and one more";
    EXPECT_EQ(handler->getRowTexts().back(), String("..."));
    // The limit of 100 concerns only the rows shown; the handler still holds all 150 presets.
    EXPECT_EQ(handler->getItems().size(), 150u);

    auto foreign = makeRef<Dragged>();
    foreign->add(makeRef<FakePreset>(String("Kick"), Url(), "Drums")->asUnknown());
    EXPECT_FALSE(component->canInsertData(foreign.get()));
    component->setEnabled(false);
    // The same data was accepted at the start of the test, so the refusal comes from the disabled
    // component alone.
    EXPECT_FALSE(component->canInsertData(three.get()));
}

// A row names the class the preset was made for (the plug-in manager's when it knows the class) and shows
// the icon of that class's category.
TEST_F(ComponentFixture, SpriteRowsNameTheClassAndShowItsCategoryIcon) {
    if (!ZorvGetThemeManager().getCurrentTheme()) GTEST_SKIP() << "no built-in theme in this build";
    auto theme = makeRef<test::ImageTheme>();
    // Two icons, one for the category alone and one with its sub category, so that a case can tell
    // by the pointer which of the two names was looked up.
    IImage* synthIcon = theme->addImage("ClassIcon:Synth");
    IImage* leadIcon = theme->addImage("ClassIcon:Synth:Leads");
    // Set on the one shared root component, so the last statement of the test takes it away again.
    RootComponent::instance().setTheme(theme.get());
    const char* knownId = "{5E0C77A1-93B2-4C4D-8E61-0A1B2C3D4E5F}";
    PlugInClassDescription description;
    ASSERT_TRUE(description.classID.fromString(String(knownId)));
    description.name = "Big Synth";
    description.category = "Synth";
    // Only the part before the slash counts for the icon: with "Leads/Warm" the row shows the icon
    // registered as "ClassIcon:Synth:Leads".
    description.subCategory = "Leads/Warm";
    // The factory makes nothing. The rows need only the description registered with it, so no
    // object of the class is ever asked for.
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(description, [] { return nullptr; }));

    struct Case {
        const char* what;
        const char* classId;     // "Class:ID" of the meta information, or null
        const char* subCategory; // "Class:SubCategory", or null
        const char* text;
        IImage* icon;
    };
    // A registered class supplies both name and sub category, so "Big Synth" replaces the name
    // "Synth" that the preset carries. In the other cases the preset's own meta information is
    // used, and the icon of the sub category appears only if the preset names one. A text that
    // can't be read as an identifier behaves as if none were given.
    const Case cases[] = {
        {"a known class", knownId, nullptr, "Big Synth: Bright", leadIcon},
        {"no class identifier", nullptr, nullptr, "Synth: Bright", synthIcon},
        {"a class nobody knows", "{00000000-1111-2222-3333-444444444444}", "Leads", "Synth: Bright",
         leadIcon},
        {"a text that is no identifier", "Synth", nullptr, "Synth: Bright", synthIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto preset = makeRef<FakePreset>(String("Bright"), Url());
        // Null leaves the attribute out altogether, which is a different input from a text that
        // names no known class.
        if (c.classId) Attributes::setString(*preset->meta, MetaInfo::kClassID, String(c.classId));
        if (c.subCategory)
            Attributes::setString(*preset->meta, MetaInfo::kClassSubCategory, String(c.subCategory));
        auto data = makeRef<Dragged>();
        data->add(preset->asUnknown());
        ObjectRef<PresetDragHandler> handler = component->createDropHandler(data.get(), nullptr, nullptr);
        ASSERT_TRUE(handler);
        EXPECT_EQ(handler->getRowTexts(), (std::vector<String>{String("Load Preset"), String(c.text)}));
        // Texts and icons run in parallel, so index 0 is the heading and index 1 the single
        // preset.
        ASSERT_EQ(handler->getRowIcons().size(), 2u);
        EXPECT_EQ(handler->getRowIcons()[0].get(), nullptr) << "the heading";
        EXPECT_EQ(handler->getRowIcons()[1].get(), c.icon);
    }

    // The row after the hundredth says there are more, without an icon.
    auto many = makeRef<Dragged>();
    for (std::int32_t index = 0; index < 101; index++)
        many->add(makeRef<FakePreset>(String("P"), Url())->asUnknown());
    ObjectRef<PresetDragHandler> handler = component->createDropHandler(many.get(), nullptr, nullptr);
    ASSERT_TRUE(handler);
    // 101 presets give 102 rows: index 0 is the heading, 1 to 100 are presets and 101 is the "..."
    // row. Index 100 is therefore the last one with an icon.
    EXPECT_EQ(handler->getRowIcons()[100].get(), synthIcon);
    EXPECT_EQ(handler->getRowIcons().back().get(), nullptr);

    // The plug-in manager is shared, so the class is taken out again and doesn't stay known to
    // later tests.
    ZorvGetPlugInManager().unregisterFactory(description.classID);
    RootComponent::instance().setTheme(nullptr);
}

TEST_F(ComponentFixture, OwnDragsAreHeadedPresetAndCarryNoEffect) {
    auto data = makeRef<Dragged>();
    data->add(makeRef<FakePreset>(String("Bright"), Url())->asUnknown());
    struct Case {
        IUnknown* source;
        const char* heading;
        std::int32_t effect;
    };
    auto stranger = makeRef<Object>();
    // The source alone makes the difference. With the component itself as source the heading is
    // "Preset:" and the effect kDropNone; with any other object the same data gives "Load Preset"
    // and a copy.
    for (const Case& c : {Case{component->asUnknown(), "Preset:", IDragSession::kDropNone},
                          Case{stranger->asUnknown(), "Load Preset", IDragSession::kDropCopy}}) {
        auto session = makeRef<Session>(c.source);
        ObjectRef<PresetDragHandler> handler =
            component->createDropHandler(data.get(), session.get(), nullptr);
        ASSERT_TRUE(handler) << c.heading;
        EXPECT_EQ(handler->getRowTexts().front(), String(c.heading));
        // createDropHandler() writes the effect into the session itself, so it is there before any
        // drop.
        EXPECT_EQ(session->result, c.effect) << c.heading;
    }
}

TEST_F(ComponentFixture, ADropRestoresTheFirstPresetWithoutRevealing) {
    auto data = makeRef<Dragged>();
    data->add(makeRef<FakePreset>(String("Kick"), Url(), "Drums")->asUnknown());
    data->add(makeRef<FakePreset>(String("Bright"), fileUrl(kindFolder() + "Bright.preset"))->asUnknown());
    ObjectRef<PresetDragHandler> handler = component->createDropHandler(data.get(), nullptr, nullptr);
    ASSERT_TRUE(handler);
    DragEvent drop;
    drop.type = DragEvent::kDrop;
    EXPECT_TRUE(handler->drop(drop));
    EXPECT_EQ(shownName(), String("Bright")) << "the first accepted, not the first dragged";
    EXPECT_FALSE(isRestoringFromBrowser());

    // What is not a preset is refused; a failing restore leaves the component as it was but is taken.
    auto nothing = makeRef<Dragged>();
    nothing->add(makeRef<Object>()->asUnknown());
    EXPECT_FALSE(component->insertData(nothing.get()));
    mediator->failing = true;
    auto failing = makeRef<Dragged>();
    failing->add(makeRef<FakePreset>(String("Dark"), Url())->asUnknown());
    EXPECT_TRUE(component->insertData(failing.get()));
    EXPECT_EQ(shownName(), String("Bright"));
}

// The drag session keeps its drop handler: a drop after the component has gone restores nothing.
TEST_F(ComponentFixture, ADropAfterTheComponentHasGoneRestoresNothing) {
    auto data = makeRef<Dragged>();
    data->add(makeRef<FakePreset>(String("Bright"), fileUrl(kindFolder() + "Bright.preset"))->asUnknown());
    ObjectRef<PresetDragHandler> handler = component->createDropHandler(data.get(), nullptr, nullptr);
    ASSERT_TRUE(handler);
    // The fixture's reference goes while the handler is still held. If the handler kept the
    // component alive, the drop would restore the preset and the log would not be empty.
    component = nullptr;
    // Cleared after the component has gone, so that anything sent on the way doesn't count.
    mediator->target->events.clear();
    DragEvent drop;
    drop.type = DragEvent::kDrop;
    // The drop still counts as taken, so the answer doesn't tell whether anything was restored;
    // the empty log does.
    EXPECT_TRUE(handler->drop(drop));
    EXPECT_TRUE(mediator->target->events.empty());
}

/** A drag control whose drag operation and gesture are recorded. */
class RecordingDragControl : public PresetDragControl {
public:
    using PresetDragControl::PresetDragControl;
    // Stands for the result of the gesture detection, so that onMouseDown() can be tested without
    // any pointer input.
    bool gesture = false;
    Texts started;
    bool callStartDrag(bool touch) { return startDrag(touch); }

protected:
    bool detectDragGesture(const MouseEvent&) override { return gesture; }
    // Takes the place of the real drag. Answering true lets the caller go on as if a drag had
    // begun, while no drag operation is needed.
    bool startDrag(bool touch) override {
        started.push_back(touch ? "touch" : "mouse");
        return true;
    }
};

TEST_F(ComponentFixture, TouchStartsADragAtOnceAndTheMouseOnlyWithAGesture) {
    auto control = makeRef<RecordingDragControl>(*component, Rect(0, 0, 20, 20));
    EXPECT_EQ(control->getTooltip(), String("Click+Drag Preset"));
    EXPECT_EQ(control->getCursorName(), MutableCString("GrabCursor"));
    // The presses below build on this mask: the keys 1 | 16 meet it, and 1 alone does not.
    EXPECT_EQ(control->getDragMask(), 16);

    // Key and gesture are both needed. This press meets the mask while no gesture is detected, and
    // the next has the gesture but not the key; both are refused. Only the third, with both,
    // starts a drag.
    MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(5, 5), 1 | 16);
    EXPECT_FALSE(control->onMouseDown(press));
    control->gesture = true;
    MouseEvent withoutKey = MouseEvent::make(MouseEvent::kDown, Point(5, 5), 1);
    EXPECT_FALSE(control->onMouseDown(withoutKey)) << "the mask is not met";
    EXPECT_TRUE(control->onMouseDown(press));
    // One entry after three presses, so the two refused ones started nothing.
    EXPECT_EQ(control->started, (Texts{"mouse"}));

    struct Case {
        std::int32_t phase;
        std::uint32_t keys;
        bool starts;
    };
    // Phase and keys decide together. With 0x10000 a drag starts on kBegin and on kCancel but not
    // on kMove; with 0x20000 it doesn't start even on kBegin.
    for (const Case& c :
         {Case{TouchEvent::kBegin, 0x10000, true}, Case{TouchEvent::kCancel, 0x10000, true},
          Case{TouchEvent::kMove, 0x10000, false}, Case{TouchEvent::kBegin, 0x20000, false}}) {
        control->started.clear();
        TouchEvent touch;
        touch.type = c.phase;
        touch.keys = c.keys;
        control->handleEvent(touch);
        EXPECT_EQ(control->started.size(), c.starts ? 1u : 0u) << c.phase << " " << c.keys;
    }
}

// ---- drags through the GUI --------------------------------------------------------------------------------

/** A control whose controller object is a given data target. */
class DropArea : public UserControl {
public:
    DropArea(IUnknown* target, const Rect& size) : UserControl(size), target(target) {}
    // This is where the GUI finds what to offer the drag to: the object given to the constructor.
    IUnknown* getControllerObject() override { return target; }

private:
    IUnknown* target;
};

/** Hands the GUI's calls on to the component, keeping the rows of the handler it installs and counting
    drops the GUI gives the target itself. */
class WatchingTarget : public Counted<IDataTarget> {
public:
    explicit WatchingTarget(PresetComponent& component) : component(component) {}
    bool canInsertData(IUnknown* data) override { return component.canInsertData(data); }
    bool insertData(IUnknown* data) override {
        inserted++;
        return component.insertData(data);
    }
    // The component has to be asked first, because that call is what may install its handler in
    // the session; only then are there rows to read. Without a session, or with a handler of
    // another kind, the rows become empty.
    bool canInsertDrag(IUnknown* data, IDragSession* session, IView* view) override {
        const bool accepted = component.canInsertDrag(data, session, view);
        auto* handler = session ? unknown_cast<PresetDragHandler>(session->getTargetHandler()) : nullptr;
        rows = handler ? handler->getRowTexts() : std::vector<String>();
        return accepted;
    }
    PresetComponent& component;
    std::vector<String> rows;
    std::int32_t inserted = 0;
};

// A window 200 x 100 on a headless back end, its right half a view whose target is the component.
class GuiComponentFixture : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        // Clears what an earlier test left in the shared GUI before this test's back end goes in.
        // The back end has to be set before startup(), and the window can be made only after it.
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        window = adoptRef(gui.createWindow(Rect(0, 0, 200, 100), 1));
        ASSERT_TRUE(window);
        // Injected events name the window they are meant for by this identifier.
        id = NativeView::from(window.get())->windowState()->id;
    }
    void TearDown() override {
        // The order matters: the controls in the window refer to the component, so the window goes
        // first, then the GUI is reset, and only then does the base class let the component go.
        if (window) gui.closeWindow(window.get()); // lets its views and their controls go
        window = nullptr;
        ZorvResetGUI();
        ComponentFixture::TearDown();
    }
    // Injects one event and lets the GUI handle it at once. A test that needs several events to be
    // waiting together injects them into the back end itself and then runs a single pass.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<IView> window;
    WindowId id = 0;
};

// The GUI asks the component as the drag enters its view: the component's drop handler takes the drag,
// showing the heading and the preset rows, and restores on the drop; a drag that leaves restores nothing.
TEST_F(GuiComponentFixture, ADragThroughTheGUIShowsTheRowsAndRestoresOnTheDrop) {
    auto watching = makeRef<WatchingTarget>(*component);
    ObjectRef<IView> area =
        UserControl::make<DropArea>(static_cast<IDataTarget*>(watching.get()), Rect(100, 0, 200, 100));
    ASSERT_TRUE(area);
    window->addChild(area);
    auto stranger = makeRef<Object>();
    struct Case {
        const char* name;
        IUnknown* source;
        Point release;
        const char* heading;
        bool restores;
    };
    // The area begins at x = 100, so a release at (50, 50) misses it and restores nothing, while
    // (160, 50) lies inside. The last case shows that a drag of the component's own restores on a
    // drop as well, though under the other heading.
    const Case cases[] = {
        {"Dark", stranger->asUnknown(), Point(50, 50), "Load Preset", false},
        {"Bright", stranger->asUnknown(), Point(160, 50), "Load Preset", true},
        {"Warm", component->asUnknown(), Point(160, 50), "Preset:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A drag that misses has to leave the name as it was at the start of the case.
        const String before = shownName();
        void* out = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
                  kResultOk);
        // createInstance() leaves an owned reference in out, so it is adopted and not retained a
        // second time.
        ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
        operation->setSource(c.source);
        auto preset = makeRef<FakePreset>(String(c.name), fileUrl(kindFolder() + c.name + ".preset"));
        operation->addData(preset->asUnknown(), 1);
        // Cleared, so that rows of the case before can't pass for rows of this one.
        watching->rows.clear();
        // Handled before the drag begins, so the pointer starts outside the area and has to enter
        // it during the drag.
        send(test::moveTo(id, Point(50, 50), 0));
        // The next events are only queued, because run() reads them itself until the release ends
        // the drag; sent one by one, they would be used up before it. Each case passes through
        // (150, 50) inside the area, so the rows are recorded even when the release comes outside.
        backend->inject(test::moveTo(id, Point(150, 50)));
        backend->inject(test::moveTo(id, c.release));
        backend->inject(test::releaseAt(id, c.release));
        (void)operation->run();
        EXPECT_EQ(watching->rows,
                  (std::vector<String>{String(c.heading), String("Synth: ").append(String(c.name))}));
        EXPECT_EQ(shownName(), c.restores ? String(c.name) : before);
        EXPECT_EQ(watching->inserted, 0) << "the handler, not the target, takes the drop";
        EXPECT_FALSE(isRestoringFromBrowser());
    }
}

/** A preset drag control that records the drags it starts instead of running them. */
class GestureDragControl : public PresetDragControl {
public:
    using PresetDragControl::PresetDragControl;
    std::int32_t started = 0;

protected:
    // Counts without running a drag and leaves the gesture detection of the base class in use,
    // unlike RecordingDragControl, which replaces that too.
    bool startDrag(bool) override {
        started++;
        return true;
    }
};

// A press is a click until the pointer moves away with the button held; the input read meanwhile still
// reaches the control.
TEST_F(GuiComponentFixture, TheMouseStartsADragOnlyOnceThePointerMovesAway) {
    // The control is reached through its view: the adopted view reference and the window keep it
    // alive, and the plain pointer is good only as long as they do.
    auto* control = new GestureDragControl(*component, Rect(0, 0, 100, 100));
    ObjectRef<IView> view = adoptRef(control->getView());
    ASSERT_TRUE(view);
    window->addChild(view);
    // Both parts are needed: the left button has to be held, and 16 meets the drag mask of the
    // control.
    constexpr std::uint32_t keys = kLeftButton | 16;
    struct Case {
        const char* what;
        std::vector<BackendEvent> after; // after the press at (40, 40)
        std::int32_t started;
    };
    // A move by 6 to the right starts a drag. One by 2 and 1 followed by a release stays a click,
    // and so does a press after which nothing more arrives.
    const Case cases[] = {
        {"moved away", {test::moveTo(id, Point(46, 40), keys)}, 1},
        {"released where pressed",
         {test::moveTo(id, Point(42, 41), keys), test::releaseAt(id, Point(42, 41))},
         0},
        {"nothing more comes", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control->started = 0;
        send(test::moveTo(id, Point(40, 40), 0));
        // The press and what follows it are queued together and handled in one pass, because the
        // control reads on for the gesture while it is still handling the press.
        backend->inject(test::pressAt(id, Point(40, 40), keys));
        for (const BackendEvent& event : c.after)
            backend->inject(event);
        gui.runPass();
        EXPECT_EQ(control->started, c.started);
        // Ends the press for the cases that have no release of their own, so the next case starts
        // with the button up.
        send(test::releaseAt(id, Point(40, 40)));
        send(test::moveTo(id, Point(150, 50), 0)); // leaving lets the tooltip go, and with it the view
    }
}

// A touch on the control comes through the touch handler it makes, which registers the long press before
// any other touch and hands each event to the control: the one that begins a drag starts it at once.
TEST_F(GuiComponentFixture, TouchesReachTheControlThroughItsTouchHandler) {
    auto* control = new RecordingDragControl(*component, Rect(0, 0, 20, 20));
    ObjectRef<IView> view = adoptRef(control->getView());
    ASSERT_TRUE(view);
    window->addChild(view);
    TouchEvent touch;
    // Set by hand, so that the touch begins a drag without any gesture having been recognised.
    touch.keys = DragControl::kTouchStart;
    ObjectRef<ITouchHandler> handler = adoptRef(control->createTouchHandler(touch));
    ASSERT_TRUE(handler);
    // The cast gives access to the registered gestures, which the plain touch handler interface is
    // not used for here.
    auto* made = dynamic_cast<DragControl::TouchHandler*>(handler.get());
    ASSERT_TRUE(made);
    using Gestures = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // The order is part of the check: {3, 2} has to be registered before {0, 1}.
    EXPECT_EQ(made->getRequiredGestures(), (Gestures{{3, 2}, {0, 1}}));

    handler->begin(touch);
    EXPECT_EQ(control->started, (Texts{"touch"}));
    // The touch is reused with another type and its keys still hold kTouchStart, so only the phase
    // keeps the move from starting a second drag.
    touch.type = TouchEvent::kMove;
    handler->handleTouch(touch);
    handler->end(false);
    EXPECT_EQ(control->started, (Texts{"touch"})) << "moves and the end start nothing";

    view->setVisible(false);
    EXPECT_EQ(control->createTouchHandler(touch), nullptr) << "a hidden control takes no touch";
}

// A real touch carries no kind bits: the drag starts when the GUI recognises the long press or the swipe
// the touch handler registered, and a short tap starts none.
TEST_F(GuiComponentFixture, ARecognisedLongPressOrSwipeOnTheControlStartsATouchDrag) {
    enum class Motion { kHold, kSwipe, kTap };
    struct Case {
        const char* name;
        Motion motion;
        Texts started;
    };
    for (const Case& c : {Case{"long press", Motion::kHold, {"touch"}},
                          Case{"swipe", Motion::kSwipe, {"touch"}}, Case{"tap", Motion::kTap, {}}}) {
        SCOPED_TRACE(c.name);
        // Lets the hold case reach the delay without any waiting. It lives for one case, so no
        // advanced time is carried into the next.
        FakeClock clock;
        // A new control for each case, so that the starts counted belong to this motion alone.
        auto* control = new RecordingDragControl(*component, Rect(10, 10, 40, 40));
        ObjectRef<IView> view = adoptRef(control->getView());
        ASSERT_TRUE(view);
        window->addChild(view);
        send(test::touchInput(id, TouchEvent::kBegin, 1, Point(20, 20)));
        EXPECT_TRUE(control->started.empty()) << "a touch alone is no gesture yet";
        if (c.motion == Motion::kHold) {
            // Advances by exactly the delay and then runs a pass with no new input: the long press
            // is recognised from the time that went by, not from another touch event.
            clock.advance(GestureTuning::kLongPressDelay);
            gui.runPass();
        } else if (c.motion == Motion::kSwipe) {
            // 25 down from the start, which is enough for a swipe. The point already lies below
            // the control, whose lower edge is at 40, and the touch still belongs to the control
            // it began on.
            send(test::touchInput(id, TouchEvent::kMove, 1, Point(20, 45)));
        }
        EXPECT_EQ(control->started, c.started);
        if (c.motion == Motion::kTap) send(test::touchInput(id, TouchEvent::kEnd, 1, Point(20, 20)));
        // Looked at again after the end of the tap, since a drag that wrongly starts on the
        // release would show only here.
        EXPECT_EQ(control->started, c.started);
        window->removeChild(view);
        // Holding and swiping leave their touch down. It is cancelled only after the view has been
        // removed, so that nothing more reaches the control of this case.
        send(test::touchInput(id, TouchEvent::kCancel, 1, Point(20, 20)));
    }
}

/** A preset drag control that counts the drags it runs. */
class CountingDragControl : public PresetDragControl {
public:
    using PresetDragControl::PresetDragControl;
    std::int32_t started = 0;

protected:
    // Only the start is counted and startDrag() stays as it is, so the real drag runs and uses up
    // the touch events that belong to it.
    void dragStarting() override { started++; }
};

// The touch that began a drag ends in it: the next touch on the control starts the next drag.
TEST_F(GuiComponentFixture, EachSwipeOnTheControlRunsItsOwnTouchDrag) {
    auto* control = new CountingDragControl(*component, Rect(10, 10, 40, 40));
    ObjectRef<IView> view = adoptRef(control->getView());
    ASSERT_TRUE(view);
    window->addChild(view);
    send(test::moveTo(id, Point(20, 20), 0));
    // Both rounds use the same control. If the first drag left its touch open, the second round
    // could not begin afresh and the count would stay at 1.
    for (std::int32_t drag = 1; drag <= 2; ++drag) {
        SCOPED_TRACE(drag);
        // All four events wait in the queue before the pass, because the drag reads its own moves
        // and its end while it runs. (20, 45) makes the swipe, (20, 70) is a move within the drag,
        // and the end there finishes it.
        backend->inject(test::touchInput(id, TouchEvent::kBegin, 1, Point(20, 20)));
        backend->inject(test::touchInput(id, TouchEvent::kMove, 1, Point(20, 45)));
        backend->inject(test::touchInput(id, TouchEvent::kMove, 1, Point(20, 70)));
        backend->inject(test::touchInput(id, TouchEvent::kEnd, 1, Point(20, 70)));
        gui.runPass();
        EXPECT_EQ(control->started, drag);
    }
}

// The grab handle's tooltip shows as it becomes ready to drag, unless the user switched tooltips off.
TEST_F(GuiComponentFixture, TheTooltipFollowsTheHelpSwitch) {
    auto* control = new GestureDragControl(*component, Rect(0, 0, 100, 100));
    ObjectRef<IView> view = adoptRef(control->getView());
    ASSERT_TRUE(view);
    window->addChild(view);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "tooltips on" : "tooltips off");
        ZorvGetHelpManager().setTooltipsOn(on);
        // The key value 16 meets the drag mask, so the control is ready to drag as soon as the
        // pointer enters.
        MouseEvent ready = MouseEvent::make(MouseEvent::kMove, Point(5, 5), 16);
        control->onMouseEnter(ready);
        EXPECT_TRUE(control->isDragReady());
        // The text is there with the switch on and off; the switch only decides whether a tooltip
        // appears.
        EXPECT_EQ(control->getViewTooltip(), String("Click+Drag Preset"));
        ITooltip* tooltip = control->getTooltipView();
        // A missing tooltip counts as one that isn't shown, so with the switch off either no
        // tooltip or a hidden one is accepted.
        EXPECT_EQ(tooltip && tooltip->isShown(), on);
        if (tooltip) {
            EXPECT_STREQ(tooltip->getText(), "Click+Drag Preset");
        }
        MouseEvent away = MouseEvent::make(MouseEvent::kMove, Point(150, 50), 0);
        control->onMouseLeave(away);
        // Leaving has to drop the tooltip, or the second round would meet the one shown in the
        // first.
        EXPECT_EQ(control->getTooltipView(), nullptr);
    }
    // The help manager is shared, so the switch is put back for the tests that follow.
    ZorvGetHelpManager().setTooltipsOn(true);
}

// The window closes while the grab handle's tooltip shows (the tooltip holds the handle's view): the
// handle goes with the window all the same.
TEST_F(GuiComponentFixture, ClosingTheWindowOfAShownTooltipLetsTheControlGo) {
    auto* control = new GestureDragControl(*component, Rect(0, 0, 100, 100));
    // Watches the control without keeping it alive and reads null once the control has been
    // destroyed.
    const WeakRef<DragControl> held(control);
    // The adopted reference ends with this statement, so from here on the test itself holds
    // nothing that could keep the control alive.
    window->addChild(ObjectRef<IView>(adoptRef(control->getView())));
    send(test::moveTo(id, Point(40, 40), 16));
    // The case is only of interest while the tooltip holds the view, so the test stops here if
    // none is shown.
    ASSERT_TRUE(control->getTooltipView() && control->getTooltipView()->isShown());
    gui.closeWindow(window.get());
    // Lets go of the test's own reference before the check. TearDown closes the window only if one
    // is set, so it is not closed a second time either.
    window = nullptr;
    EXPECT_EQ(held.get(), nullptr);
}

TEST_F(ComponentFixture, ThePresetDragCarriesTheComponentAndItsMediator) {
    class Operation final : public Counted<IDragOperation> {
    public:
        void setTouchInput(bool) override {}
        void setSource(IUnknown* object) override { source = object; }
        bool addData(IUnknown* item, std::int32_t) override {
            data.push_back(item);
            return true;
        }
        void setDragHandler(IDragHandler*) override {}
        void setDropEffect(std::int32_t) override {}
        void setImageSize(const Rect&) override {}
        void setImageOffset(Point) override {}
        std::int32_t run() override { return 0; }
        std::int32_t getResult() const override { return 0; }
        // Plain pointers, compared while the fixture still holds the component and the mediator.
        IUnknown* source = nullptr;
        std::vector<IUnknown*> data;
    };
    Operation operation;
    PresetDragControl control(*component, Rect(0, 0, 20, 20));
    // Calls only the step that fills the operation, so no drag has to run to see what it would
    // carry.
    control.fillDragData(operation);
    EXPECT_TRUE(isSameObject(operation.source, component->asUnknown()));
    ASSERT_EQ(operation.data.size(), 1u);
    EXPECT_TRUE(isSameObject(operation.data[0], static_cast<IPresetMediator*>(mediator.get())));
}

// ---- renaming in place, declared commands ---------------------------------------------------------------

/** Records the messages a subject sends. */
class Heard : public Object {
public:
    // Copies the identifier as text, so the list stays readable after the message has gone. Sender
    // and arguments are not kept.
    void notify(ISubject*, IMessage& message) override { messages.push_back(message.getID().str()); }
    Texts messages;
};

TEST_F(ComponentFixture, TheNameFieldRenamesTheCurrentPresetOrStoresANewOne) {
    component->setOptions(0);
    makeCurrent(kindFolder() + "Mine.preset");
    IParameter* name = component->param(PresetComponent::kPresetName);
    auto heard = makeRef<Heard>();
    tz::addObserver(name, heard.get());
    // The command changes no file by itself. It asks the name field for the focus, and the value
    // typed there then does the renaming, as the next step shows.
    EXPECT_TRUE(command(PresetComponent::kRenameCommand));
    (void)ZorvGetSignalHandler().pump(); // a parameter posts what it signals
    EXPECT_NE(std::find(heard->messages.begin(), heard->messages.end(), "requestFocus"),
              heard->messages.end());
    tz::removeObserver(name, heard.get());

    // Set with true, unlike the texts of the scripted dialogs, and the component acts on it: the
    // file moves to the new name, the old one is gone and the current location follows.
    name->setValue(Variant(String("Renamed")), true);
    EXPECT_FALSE(exists(kindFolder() + "Mine.preset"));
    EXPECT_TRUE(exists(kindFolder() + "Renamed.preset"));
    EXPECT_TRUE(component->getPresetUrl().isEqual(fileUrl(kindFolder() + "Renamed.preset")));

    // Without a current preset the typed name stores a new one.
    component->resetPreset(String("default"));
    name->setValue(Variant(String("Typed")), true);
    EXPECT_TRUE(exists(kindFolder() + "Typed.preset"));
    EXPECT_TRUE(component->forms.empty()) << "the name is free: no dialog";
}

TEST_F(ComponentFixture, ARefusedRenameOrDeleteKeepsTheCurrentPresetAndItsName) {
    // One file that holds several presets. A member is named by a query after the path;
    // "?preset=1" is the one called "Snare".
    const std::string kit = kindFolder() + "Drums.multipreset";
    struct Case {
        const char* what;
        std::string current;  // the current preset's location, below the program folder
        const char* typed;    // null: "Delete" instead of a typed name
        const char* expected; // the field afterwards
    };
    // A name that another file already has is not taken over, and a member of a kit can be neither
    // renamed nor deleted on its own. In each case the field goes back to the name the preset had.
    const Case cases[] = {
        {"a taken name", kindFolder() + "Mine.preset", "Taken", "Mine"},
        {"a member's new name", kit + "?preset=1", "Loop", "Snare"},
        {"a member's delete", kit + "?preset=1", nullptr, "Snare"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder with the same three files, so nothing an earlier
        // case changed can help or disturb it.
        std::filesystem::remove_all(at(kindFolder()));
        storePresetFile(kindFolder() + "Mine.preset");
        storePresetFile(kindFolder() + "Taken.preset");
        storeKit(kit);
        component = makeRef<TestComponent>(mediator.get());
        component->setOptions(0);
        // Built from a whole location text, so that "?preset=1" is part of the location and not of
        // a file name.
        const Url current(String::fromUTF8("file://" + at(c.current)));
        ObjectRef<IPreset> preset = presetManagerInstance()->openPreset(current);
        ASSERT_TRUE(preset && component->restorePreset(preset.get()));
        if (c.typed)
            component->param(PresetComponent::kPresetName)->setValue(Variant(String(c.typed)), true);
        else
            EXPECT_TRUE(command(PresetComponent::kDeleteCommand));
        EXPECT_EQ(shownName().toUTF8(), c.expected);
        // Field and location are checked apart: a refusal that restored the name but lost the
        // location would leave later commands without a preset.
        EXPECT_TRUE(component->getPresetUrl().isEqual(current));
        for (const char* file : {"Mine.preset", "Taken.preset", "Drums.multipreset"})
            EXPECT_TRUE(exists(kindFolder() + file)) << file;
    }
}

TEST_F(ComponentFixture, ThreeCommandsAreDeclared) {
    Texts declared;
    for (const CommandDefinition& definition : CommandDefinitionList::instance().getDefinitions())
        if (std::strcmp(definition.category, PresetComponent::kCategory) == 0)
            declared.push_back(definition.name);
    // Counted and not just looked for, so a command declared twice fails as well.
    for (const char* name : {"Store Preset", "Update Preset", "Store as Default Preset"})
        EXPECT_EQ(std::count(declared.begin(), declared.end(), name), 1) << name;
    for (const char* name : {"Replace Preset", "Rename", "Delete", "Set Favorite"})
        EXPECT_EQ(std::count(declared.begin(), declared.end(), name), 0) << name;
}

// ---- the creation hook -----------------------------------------------------------------------------------

/** A trader that adds "Import" to the menu, and a browser whose reveals are counted. */
class Hooks final : public IPresetComponentHooks {
public:
    class Trader : public Component {
    public:
        Trader() : Component(String("PresetTrader")) {}
        void notify(ISubject*, IMessage& message) override {
            if (!(message.getID() == MutableCString("extendMenu"))) return;
            if (auto menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown())))
                menu->addCommandItem("Import", "Presets", "Import", nullptr);
        }
    };
    // The count shows how often the component asks for a browser. The new object is handed to the
    // caller, which takes it over.
    Component* createPresetBrowser(PresetComponent&) override {
        browsers++;
        return new Component(String("PresetBrowser"));
    }
    Component* createPresetTrader(PresetComponent&) override { return new Trader; }
    void revealCurrentPreset(Component&) override { reveals++; }
    virtual ~Hooks() = default;
    std::int32_t browsers = 0;
    std::int32_t reveals = 0;
};

TEST_F(ComponentFixture, TheHookMakesTheTraderAtOnceAndTheBrowserOnce) {
    // Lives on the stack of this test, so the pointer given to the components has to be taken back
    // before the test ends; the last statement does that.
    Hooks hooks;
    // Has to be set before the component is made, since the trader comes with the construction.
    // For that reason the test makes a component of its own and doesn't use the one from the
    // fixture.
    setPresetComponentHooks(&hooks);
    auto made = makeRef<TestComponent>(mediator.get());
    made->setOptions(PresetComponent::kFavorites);
    ASSERT_TRUE(made->findChildComponent(String("PresetTrader")));
    IUnknown* browser = made->getObject("PresetBrowser", IUnknown::iid);
    EXPECT_TRUE(browser);
    // The second request has to give the browser of the first one; together with the count of 1
    // this shows that it is made once and kept.
    EXPECT_EQ(made->getObject("PresetBrowser", IUnknown::iid), browser);
    EXPECT_EQ(hooks.browsers, 1);

    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    auto extension = adoptRef(tz::queryInterface<IMenuExtension>(made->param(PresetComponent::kPresetMenu)));
    extension->extendMenu(menu.get(), "");
    // Only the favourites option is on. The item of the trader comes directly after the store
    // item, before the separator that sets off the favourite.
    EXPECT_EQ(titlesOf(*menu), (Texts{"Store Preset...", "Import", "-", "Favorite"}));

    // A restore reveals in the browser, a drop does not.
    auto preset = makeRef<FakePreset>(String("Bright"), Url());
    EXPECT_TRUE(made->restorePreset(preset.get()));
    EXPECT_EQ(hooks.reveals, 1);
    auto data = makeRef<Dragged>();
    data->add(preset->asUnknown());
    ObjectRef<PresetDragHandler> handler = made->createDropHandler(data.get(), nullptr, nullptr);
    ASSERT_TRUE(handler);
    DragEvent drop;
    EXPECT_TRUE(handler->drop(drop));
    // Still 1, from the restore before: the drop restored the same preset but revealed nothing.
    EXPECT_EQ(hooks.reveals, 1);

    // A clone gets a trader of its own but no browser, even though the component it was made from
    // already has one.
    ObjectRef<PresetComponent> copy = adoptRef(static_cast<PresetComponent*>(made->clone()));
    EXPECT_EQ(copy->getPresetBrowser(), nullptr);
    EXPECT_EQ(copy->findChildComponent(String("PresetBrowser")), nullptr);
    EXPECT_TRUE(copy->findChildComponent(String("PresetTrader")));

    auto heard = makeRef<Heard>();
    // Listens for the end of the component. "destroyed" can arrive only when no reference is left,
    // so the check below also shows that the browser and the trader don't hold on to the component
    // that owns them.
    tz::addObserver(made->asUnknown(), heard.get());
    handler = nullptr;
    menu = nullptr; // its items keep their handler, the component
    made = nullptr;
    EXPECT_EQ(heard->messages, (Texts{"destroyed"}));
    setPresetComponentHooks(nullptr);
}

// ---- named objects, the factory ----------------------------------------------------------------------

TEST_F(ComponentFixture, NamedObjectsScriptPropertyAndTheServicesFactory) {
    // The component is its own data target, so the very same pointer is expected and not just an
    // equal object.
    EXPECT_EQ(component->getObject("dataTarget", IUnknown::iid), component->asUnknown());
    EXPECT_EQ(component->getObject("PresetBrowser", IUnknown::iid), nullptr) << "no browser library";
    EXPECT_EQ(component->getObject("other", IUnknown::iid), nullptr);
    EXPECT_EQ(component->getOptions(), PresetComponent::kDefaultOptions);
    EXPECT_EQ(component->getName(), String("Presets"));

    // An empty value takes the mediator away and is accepted as valid; an unknown property name is
    // refused further down.
    EXPECT_TRUE(component->setProperty("mediator", Variant()));
    EXPECT_EQ(component->getMediator(), nullptr);
    EXPECT_TRUE(
        component->setProperty("mediator", objectValue(static_cast<IPresetMediator*>(mediator.get()))));
    EXPECT_EQ(component->getMediator(), static_cast<IPresetMediator*>(mediator.get()));
    EXPECT_FALSE(component->setProperty("other", Variant(1)));

    PresetServices services;
    ObjectRef<Component> made =
        adoptRef(services.createPresetComponent(*mediator, String("application/x-palette")));
    ASSERT_TRUE(made);
    auto* preset = unknown_cast<PresetComponent>(made->asUnknown());
    ASSERT_TRUE(preset);
    // The services give the component options of 0. One made directly starts with kDefaultOptions,
    // as checked above.
    EXPECT_EQ(preset->getOptions(), 0u);
    EXPECT_EQ(preset->getPresetMimeType(), MutableCString("application/x-palette"));
    Url location;
    // No preset has been restored yet, so the call answers false and the location can't be relied
    // on.
    EXPECT_FALSE(services.getCurrentPreset(*made, location));
    // The file doesn't have to exist: the fake preset answers the restore itself, and the service
    // only reports the location it carries.
    auto stored = makeRef<FakePreset>(String("Warm"), fileUrl("content/Warm.palette"));
    ASSERT_TRUE(preset->restorePreset(stored.get()));
    ASSERT_TRUE(services.getCurrentPreset(*made, location));
    EXPECT_TRUE(location.isEqual(fileUrl("content/Warm.palette")));
}

// A mediator set from a script value is not kept by the component: once the script lets it go, the
// component has none and restores nothing.
TEST_F(ComponentFixture, AScriptMediatorThatGoesLeavesTheComponentWithoutOne) {
    auto scripted = makeRef<Mediator>();
    ASSERT_TRUE(
        component->setProperty("mediator", objectValue(static_cast<IPresetMediator*>(scripted.get()))));
    // Drops the only reference the test holds. If the component kept one of its own, getMediator()
    // would still find the mediator.
    scripted = nullptr;
    EXPECT_EQ(component->getMediator(), nullptr);
    auto preset = makeRef<FakePreset>(String("Loose"), Url());
    // The preset itself would accept any target, so the refusal comes from the missing mediator.
    EXPECT_FALSE(component->restorePreset(preset.get()));
}

} // namespace
} // namespace tz::presetmanagertest
