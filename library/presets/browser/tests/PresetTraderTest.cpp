// The preset trader over temporary folders with a scripted file selector and recorded alerts: its menu
// items, loading, importing (its reports, names taken in the destination, a cancelled batch), exporting
// per type with its failure, and renaming a preset through the rename dialog.
#include "library/presets/browser/PresetTrader.h"
#include "library/presets/browser/PresetRenamer.h"

#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/parameters/IParameter.h"
#include "library/browser/files/tasks/tests/TaskTesting.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetMediator.h"
#include "library/presets/manager/PresetServices.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

using Texts = std::vector<std::string>;

/** The mediator of kind Acme/Synth over a text document. */
class Mediator : public PresetMediatorBase {
public:
    // The vendor and class name given here make up the folder that kindFolder() spells out, and
    // the "Synth" in the expected alert texts. Change them together.
    bool getPresetMetaInfo(Attributes& meta) override {
        Attributes::setString(meta, MetaInfo::kClassVendor, String("Acme"));
        Attributes::setString(meta, MetaInfo::kClassName, String("Synth"));
        return true;
    }
    // With target set to null the cast yields null too, which is how a test takes the target away
    // while the component lives on.
    IUnknown* getPresetTarget() override { return static_cast<IStorable*>(target.get()); }
    // With failing set the base is not called at all, so nothing of the document reaches the
    // preset and the caller sees a plain false.
    bool storePreset(IPreset& preset) override { return !failing && PresetMediatorBase::storePreset(preset); }

    ObjectRef<Document> target = makeRef<Document>();
    bool failing = false;
};

// Reads the bytes unchanged, without newline translation. A file that cannot be opened gives an
// empty string, the same as an empty file, so a non-empty result also proves that the file exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a component with its trader and plays the user: file selectors are answered from
// choices, progress indicators can cancel through cancelOnText, and alerts are read back from the
// headless UI.
class TraderFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // Alerts recorded by an earlier test would otherwise be found by lastAlert().
        ZorvGetHeadlessUI().reset();
        ZorvGetErrorHandler().clearErrors();
        (void)presetManagerInstance();
        // Both start calls come before the component is made, because the trader is expected among
        // its children as soon as it exists.
        startPresetComponents();
        startPresetTrader();
        // The class is unregistered first so that the recording indicator can take its place; the
        // registration is asserted, so a refused one ends the set-up here.
        ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
        ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [this] {
            auto* indicator = new test::RecordingIndicator(indicatorLog);
            // Read when an indicator is created, not when the factory is registered, so a test may
            // set cancelOnText at any time before it runs the command.
            indicator->cancelOnText = cancelOnText;
            // The cast goes by way of IProgressIndicator to settle which IUnknown base is handed
            // out, and it gives the lambda the return type IUnknown*.
            return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(indicator));
        }));
        ZorvSetFileSelectorPresenter(
            [this](const FileSelectorRequest& request, std::vector<std::string>& paths) {
                // The request is recorded before the answer is looked up, so a cancelled selector
                // still shows up in requests.
                requests.push_back(request);
                // No scripted answer left means the user cancels. A queued empty list is used up
                // and also ends as a cancel, through the return value below.
                if (choices.empty()) return false;
                paths = choices.front();
                choices.pop_front();
                return !paths.empty();
            });
        component = makeRef<PresetComponent>(mediator.get());
        // A plain pointer to a child of the component. It holds no reference, so it is good only
        // while the component, or a reference taken by the test, keeps the trader alive.
        trader = dynamic_cast<PresetTrader*>(component->findChild(String("PresetTrader")));
        ASSERT_TRUE(trader) << "the component makes its trader";
    }
    // Clears the plain trader pointer before the component that holds the trader is released. The
    // selector presenter and the indicator factory both capture this fixture, so they must be gone
    // before it is destroyed.
    void TearDown() override {
        trader = nullptr;
        component = nullptr;
        ZorvSetFileSelectorPresenter({});
        ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
        setPresetComponentHooks(nullptr);
        ZorvGetHeadlessUI().reset();
        ManagerFixture::TearDown();
    }

    // Ends in "/" so that a file name can be appended directly, as in kindFolder() +
    // "Warm.preset".
    static std::string kindFolder() { return "content/Presets/Acme/Synth/"; }
    /** The user picks these (paths below the program folder) in the next file selector. */
    void choose(const Texts& names) {
        // One call queues the answer to one selector; several names in a call are a multiple
        // selection. Calling it with no names queues an empty list, which the presenter treats as
        // a cancel.
        std::vector<std::string> paths;
        for (const std::string& name : names)
            paths.push_back(at(name));
        choices.push_back(paths);
    }
    // With checkOnly the result says whether the command would be handled, without running it.
    // Without it, true means handled, not succeeded: a cancelled selector and a failed export
    // return true as well.
    bool command(const char* name, bool checkOnly = false) {
        return component->interpretCommand({PresetComponent::kCategory, name, checkOnly, nullptr});
    }
    /** A preset file of another kind ("Drums" by Acme). */
    void storeDrumPreset(const std::string& name) {
        auto drums = makeRef<Attributes>();
        Attributes::setString(*drums, MetaInfo::kClassVendor, String("Acme"));
        Attributes::setString(*drums, MetaInfo::kClassName, String("Drums"));
        // The folder has to exist before the preset is stored in it.
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        ObjectRef<IPreset> preset = sharedPresetHandler().createPreset(fileUrl(name), drums.get());
        auto document = makeRef<Document>(std::string("boom"));
        // A fatal assertion leaves only this helper, which has to return void for it to compile;
        // the calling test carries on.
        ASSERT_TRUE(preset && preset->store(document->asUnknown())) << name;
    }
    static void writeText(const std::string& name, const std::string& text = "not a preset") {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and complete when the trader reads it.
        std::ofstream(at(name)) << text;
    }
    String shownName() const {
        String text;
        component->param(PresetComponent::kPresetName)->getString(text);
        return text;
    }
    // Null while no alert has been recorded since the last reset, which is how tests check that
    // nothing was said.
    const ShownUI* lastAlert() const { return ZorvGetHeadlessUI().lastShown("alert"); }
    /** The folder a selector started in, without a trailing "/". */
    static std::string startFolder(const FileSelectorRequest& request) {
        std::string folder = request.folder;
        // The size check keeps a root folder whole: "/a/b//" becomes "/a/b", while "/" stays "/".
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }

    // The component is built from the raw pointer, so this reference keeps the mediator alive for
    // the whole test.
    ObjectRef<Mediator> mediator = makeRef<Mediator>();
    ObjectRef<PresetComponent> component;
    PresetTrader* trader = nullptr;
    // Answers still to be given, the front one to the next selector that opens.
    std::deque<std::vector<std::string>> choices;
    std::vector<FileSelectorRequest> requests;
    test::Entries indicatorLog;
    // Gets the text an indicator is given and returns true to cancel there. Left empty, imports
    // run to their end.
    std::function<bool(const std::string& text)> cancelOnText;
};

// Writes each item as "title (command name)", because the two can differ: the export item reads
// "Export Preset..." but sends "Export preset". Separators become "-".
Texts titlesOf(IMenu& menu) {
    Texts titles;
    for (std::int32_t index = 0; index < menu.countItems(); index++) {
        IMenuItem* item = menu.getItem(index);
        titles.push_back(item->getKind() == IMenuItem::kSeparator
                             ? std::string("-")
                             : std::string(item->getTitle()) + " (" + item->getName() + ")");
    }
    return titles;
}

// ---- the menu and the commands ---------------------------------------------------------------------------

TEST_F(TraderFixture, TheMenuOffersLoadingAndImportForLoadingTypesAndExportPerSavingType) {
    ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    trader->extendMenu(*menu);
    EXPECT_EQ(titlesOf(*menu), (Texts{"Load Preset File (Load Preset File)", "Import Preset (Import Preset)",
                                      "Export Preset... (Export preset)"}))
        << "an empty menu gets no separator";
    trader->extendMenu(*menu);
    // The first call left three items, at 0 to 2, so the separator that the second call puts
    // before its own items is at index 3.
    EXPECT_EQ(titlesOf(*menu)[3], "-");

    // The component hands its menu on: the trader's items follow the component's own.
    ObjectRef<IMenu> presetMenu = adoptRef(ZorvCreateMenu());
    auto extension =
        adoptRef(tz::queryInterface<IMenuExtension>(component->param(PresetComponent::kPresetMenu)));
    extension->extendMenu(presetMenu.get(), "");
    EXPECT_EQ(titlesOf(*presetMenu),
              (Texts{"Store Preset... (Store Preset)", "Update Preset (Update Preset)",
                     "Store as Default Preset (Store as Default Preset)", "-",
                     "Load Preset File (Load Preset File)", "Import Preset (Import Preset)",
                     "Export Preset... (Export preset)"}));
}

TEST_F(TraderFixture, CommandsAreCheckedAndExportsNeedATypeThatSaves) {
    struct Case {
        const char* name;
        bool handled; // checked only
    };
    // The export command is matched by the type behind "Export ": "Export preset" names a type
    // that saves, "Export palette" names none here, "Export " names nothing, and "Exported" only
    // begins alike.
    for (const Case& c : {Case{"Import Preset", true}, Case{"Export Preset", true},
                          Case{"Load Preset File", true}, Case{"Export preset", true},
                          Case{"Export palette", false}, Case{"Export ", false}, Case{"Exported", false}}) {
        EXPECT_EQ(command(c.name, true), c.handled) << c.name;
    }
    EXPECT_TRUE(requests.empty()) << "checking opens no selector";

    // Without a target nothing loads, and the types collected before are kept.
    auto none = makeRef<PresetComponent>(nullptr);
    // A component without a mediator still makes its trader, which then has to refuse loading even
    // when it is only asked to check.
    auto* lonely = dynamic_cast<PresetTrader*>(none->findChild(String("PresetTrader")));
    ASSERT_TRUE(lonely);
    EXPECT_FALSE(lonely->loadPresetFile({"Presets", "Load Preset File", true, nullptr}));
    // Fills the list while there is a target, so that the count taken next can show whether the
    // later call, made without one, touched it.
    trader->collectTypes(true);
    const std::int32_t kept = trader->getFileTypes().count();
    mediator->target = nullptr;
    trader->collectTypes(false);
    EXPECT_EQ(trader->getFileTypes().count(), kept);
}

// A menu's items may hold the trader after its component has gone: it then has no target.
TEST_F(TraderFixture, ATraderHeldAfterItsComponentHasNoTarget) {
    trader->collectTypes(true);
    const std::int32_t kept = trader->getFileTypes().count();
    // Takes a reference of its own before the component goes; the fixture's plain pointer would
    // not keep the trader alive.
    ObjectRef<PresetTrader> held = retainRef(trader);
    trader = nullptr;
    component = nullptr;
    held->collectTypes(false);
    EXPECT_EQ(held->getFileTypes().count(), kept) << "the types collected before are kept";
    EXPECT_FALSE(held->loadPresetFile({"Presets", "Load Preset File", true, nullptr}));
}

TEST_F(TraderFixture, LoadingAPresetFileRestoresIt) {
    // Differs from the text in the file, so the check further down can only pass if the preset was
    // really restored.
    mediator->target->text = "mine";
    storePresetFile("elsewhere/Warm.preset", "warm sound");
    choose({"elsewhere/Warm.preset"});
    EXPECT_TRUE(command(PresetTrader::kLoadCommand));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, IFileSelector::kOpen);
    EXPECT_EQ(requests[0].title, "Load Preset");
    EXPECT_EQ(requests[0].extensions, (std::vector<std::string>{"preset"}));
    EXPECT_EQ(mediator->target->text, "warm sound");
    // The shown name follows the file name: "Warm.preset" is shown as "Warm".
    EXPECT_EQ(shownName(), String("Warm"));
    EXPECT_EQ(requests[0].folder, "") << "the selector starts where the platform's does";
}

// A kind kept as plain files of its own type, as the colour picker keeps its palettes: loading offers that
// type.
TEST_F(TraderFixture, LoadingAPlainFileKindOffersItsType) {
    PresetServices services;
    services.registerPresetHandler(FileType("Note", "note", "text/x-note"), String("Notes"), String("Note"),
                                   String("Note"));
    // The file holds the bare text and no preset container, so what is restored is exactly what is
    // written here.
    writeText("content/Presets/User Presets/Notes/Warm.note", "warm sound");
    choose({"content/Presets/User Presets/Notes/Warm.note"});
    EXPECT_TRUE(command(PresetTrader::kLoadCommand));
    ASSERT_EQ(requests.size(), 1u);
    // The plain type comes first and ordinary presets are still offered beside it.
    EXPECT_EQ(requests[0].extensions, (std::vector<std::string>{"note", "preset"}));
    EXPECT_EQ(requests[0].folder, "");
    EXPECT_EQ(mediator->target->text, "warm sound");
    EXPECT_EQ(shownName(), String("Warm"));
}

// ---- importing -------------------------------------------------------------------------------------------

struct ReportCase {
    const char* what;
    // An empty list stands for a cancelled selector.
    Texts files; // chosen (below the program folder), made by prepare
    // Takes the base fixture because ImportReports is itself parameterised on this struct and so
    // can only be declared after it. The lambdas in the table cast down to ImportReports to reach
    // the helpers.
    std::function<void(TraderFixture&)> prepare;
    // Null when kind is -1, and then never read.
    const char* text;  // of the alert
    std::int32_t kind; // -1: no alert
};

// The using declarations make the fixture's protected helpers public, so that the lambdas in the
// table, which stand outside the class, may call them.
class ImportReports : public TraderFixture, public ::testing::WithParamInterface<ReportCase> {
public:
    using TraderFixture::storeDrumPreset;
    using TraderFixture::storePresetFile;
    using TraderFixture::writeText;
};

TEST_P(ImportReports, SayWhatWasImportedAndWhatWasNot) {
    const ReportCase& c = GetParam();
    // The files must exist before the command runs, as the import happens inside it.
    c.prepare(*this);
    choose(c.files);
    EXPECT_TRUE(command(PresetTrader::kImportCommand));
    const ShownUI* alert = lastAlert();
    // Has to return before the text is compared, since the cases without an alert carry a null
    // text.
    if (c.kind < 0) {
        EXPECT_EQ(alert, nullptr);
        return;
    }
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, c.text);
    EXPECT_EQ(alert->number, c.kind);
}

// Builds "file00.txt" to "file19.txt", one to a line, with no newline before the first or after
// the last. The zero padding matches the names the test makes.
std::string twentyNames() {
    std::string names;
    for (int index = 0; index < 20; index++)
        names += (index ? "\n" : "") + std::string("file") + (index < 10 ? "0" : "") + std::to_string(index) +
                 ".txt";
    return names;
}

// The count covers imported presets of any kind, so two drum presets give "2 preset files were
// imported." and then a warning that none is for Synth. A failed file beside an imported one also
// turns the information into a warning.
const ReportCase kReportCases[] = {
    {"one preset of the kind",
     {"elsewhere/Warm.preset"},
     [](TraderFixture& f) { static_cast<ImportReports&>(f).storePresetFile("elsewhere/Warm.preset"); },
     "One preset file was imported.",
     IAlertBox::kInformation},
    {"two presets of another kind",
     {"elsewhere/Kick.preset", "elsewhere/Snare.preset"},
     [](TraderFixture& f) {
         static_cast<ImportReports&>(f).storeDrumPreset("elsewhere/Kick.preset");
         static_cast<ImportReports&>(f).storeDrumPreset("elsewhere/Snare.preset");
     },
     "2 preset files were imported.\nBut none of them is a preset for Synth!",
     IAlertBox::kWarning},
    {"a preset and a text file",
     {"elsewhere/Warm.preset", "elsewhere/notes.txt"},
     [](TraderFixture& f) {
         static_cast<ImportReports&>(f).storePresetFile("elsewhere/Warm.preset");
         ImportReports::writeText("elsewhere/notes.txt");
     },
     "One preset file was imported.\n\nThis file could not be imported:\n\nnotes.txt",
     IAlertBox::kWarning},
    {"a preset already in its folder",
     {"content/Presets/Acme/Synth/Warm.preset"},
     [](TraderFixture& f) {
         // The chosen file already lies in the destination, so there is nothing to copy and
         // nothing to report.
         static_cast<ImportReports&>(f).storePresetFile("content/Presets/Acme/Synth/Warm.preset");
     },
     nullptr,
     -1},
    {"nothing chosen", {}, [](TraderFixture&) {}, nullptr, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImportReports, ::testing::ValuesIn(kReportCases), test::CaseName());

TEST_F(TraderFixture, TwentyFailedNamesAreListedThenDots) {
    std::vector<String> failed;
    for (int index = 0; index < 25; index++)
        failed.push_back(String::fromUTF8(
            ("file" + std::string(index < 10 ? "0" : "") + std::to_string(index) + ".txt").c_str()));
    // Built directly, without any files. All 25 names are counted in the heading, but only the
    // first 20 are listed, and the dots stand for file20.txt to file24.txt.
    const PresetImportReport report = PresetImportReport::build(0, false, true, String("Synth"), failed);
    EXPECT_EQ(report.text.toUTF8(), "These 25 files could not be imported:\n\n" + twentyNames() + "\n...");
    EXPECT_EQ(report.kind, IAlertBox::kError);
    // The folder case of the import table reports the same, the files listed as the file system walks them.
    writeText("elsewhere/texts/a.txt");
    choose({"elsewhere/texts"});
    EXPECT_TRUE(command(PresetTrader::kImportCommand));
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->text, "This file could not be imported:\n\na.txt");
    // Nothing was imported at all, so this is an error, where the table's mixed case is only a
    // warning.
    EXPECT_EQ(lastAlert()->number, IAlertBox::kError);
}

TEST_F(TraderFixture, AnImportedPresetOfTheKindIsAppliedAndAnnounced) {
    storePresetFile("elsewhere/Warm.preset", "warm sound");
    choose({"elsewhere/Warm.preset"});
    // Drops whatever making the source file may have recorded, so the entries compared below come
    // from the import alone.
    presets.entries.clear();
    EXPECT_TRUE(command(PresetTrader::kImportCommand));
    EXPECT_TRUE(exists(kindFolder() + "Warm.preset"));
    EXPECT_TRUE(exists("elsewhere/Warm.preset")) << "a copy";
    EXPECT_EQ(presets.entries, (Texts{"PresetCreated: Warm"}));
    EXPECT_EQ(mediator->target->text, "warm sound");
    // The component now points at the copy in the kind's folder, not at the file the user picked.
    EXPECT_EQ(pathOf(component->getPresetUrl()), at(kindFolder() + "Warm.preset"));
    // The selector started where the kind's folder would be, two folders up while it did not exist yet.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, IFileSelector::kOpenMultiple);
    EXPECT_EQ(requests[0].title, "Import Preset");
    // The request was recorded when the selector opened. By now the import has made the kind's
    // folder, but the start folder still reflects the time before.
    EXPECT_EQ(startFolder(requests[0]), at("content/Presets"));
}

// A same-named preset in the destination keeps its file: the copy takes a free name, and it is the copy
// that is counted and applied.
TEST_F(TraderFixture, ANameTakenInTheDestinationGetsAFreeName) {
    storePresetFile(kindFolder() + "Warm.preset", "old warm");
    storePresetFile("elsewhere/Warm.preset", "new warm");
    choose({"elsewhere/Warm.preset"});
    EXPECT_TRUE(command(PresetTrader::kImportCommand));
    EXPECT_NE(readFile(at(kindFolder() + "Warm.preset")).size(), 0u);
    // Opened and restored into a separate document, so that the mediator's target keeps what the
    // import applied to it and can be checked afterwards.
    ObjectRef<IPreset> old = manager().openPreset(fileUrl(kindFolder() + "Warm.preset"));
    auto check = makeRef<Document>();
    ASSERT_TRUE(old && old->restore(check->asUnknown()));
    EXPECT_EQ(check->text, "old warm") << "the file there stays as it was";
    // "Warm" is taken, so the copy becomes "Warm (1)"; the number goes before the extension.
    EXPECT_TRUE(exists(kindFolder() + "Warm (1).preset"));
    EXPECT_EQ(mediator->target->text, "new warm") << "the copy is applied";
    ASSERT_TRUE(lastAlert());
    // Taking another name does not count as a failure: the report is the same as for an ordinary
    // import.
    EXPECT_EQ(lastAlert()->text, "One preset file was imported.");
}

// A cancelled import takes back the copies it finished: nothing is left, announced or applied.
TEST_F(TraderFixture, ACancelledImportLeavesNothingBehind) {
    storePresetFile("elsewhere/A.preset", "a");
    storePresetFile("elsewhere/B.preset", "b");
    writeText("elsewhere/c.txt");
    mediator->target->text = "mine";
    // Cancels when the indicator's text names B.preset. A.preset comes before it in the selection,
    // so there is a finished copy to take back.
    cancelOnText = [](const std::string& text) { return text.find("B.preset") != std::string::npos; };
    choose({"elsewhere/A.preset", "elsewhere/B.preset", "elsewhere/c.txt"});
    presets.entries.clear();
    EXPECT_TRUE(command(PresetTrader::kImportCommand));
    EXPECT_FALSE(exists(kindFolder() + "A.preset"));
    EXPECT_FALSE(exists(kindFolder() + "B.preset"));
    EXPECT_TRUE(presets.entries.empty());
    EXPECT_EQ(mediator->target->text, "mine");
    ASSERT_TRUE(lastAlert()) << "what failed is still told";
    EXPECT_EQ(lastAlert()->text, "This file could not be imported:\n\nc.txt");
}

// ---- exporting -------------------------------------------------------------------------------------------

TEST_F(TraderFixture, AnExportWritesThePresetWhereTheUserSaidOrSaysItFailed) {
    mediator->target->text = "exported sound";
    // Chosen without an extension; the export adds ".preset", as the file check below shows.
    choose({"elsewhere/Mine"});
    EXPECT_TRUE(command("Export preset"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, IFileSelector::kSave);
    EXPECT_EQ(requests[0].title, "Export Preset");
    EXPECT_EQ(requests[0].extensions, (std::vector<std::string>{"preset"}));
    ASSERT_TRUE(exists("elsewhere/Mine.preset"));
    ObjectRef<IPreset> written = manager().openPreset(fileUrl("elsewhere/Mine.preset"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->getPresetName(), String("Mine"));
    auto check = makeRef<Document>();
    ASSERT_TRUE(written->restore(check->asUnknown()));
    EXPECT_EQ(check->text, "exported sound");
    EXPECT_EQ(lastAlert(), nullptr);

    // From here on the mediator refuses to store, so the export fails after the user has already
    // chosen a file.
    mediator->failing = true;
    choose({"elsewhere/Lost.preset"});
    EXPECT_TRUE(command(PresetTrader::kExportCommand));
    EXPECT_FALSE(exists("elsewhere/Lost.preset"));
    ASSERT_TRUE(lastAlert());
    // Looks for the sentence only, as the alert may say more around it.
    EXPECT_NE(lastAlert()->text.find("Preset file export failed."), std::string::npos);

    // A cancelled selector exports nothing and says nothing.
    ZorvGetHeadlessUI().reset();
    // No answer is queued any more, so the selector reports a cancel. The command still counts as
    // handled.
    EXPECT_TRUE(command(PresetTrader::kExportCommand));
    EXPECT_EQ(lastAlert(), nullptr);
    EXPECT_FALSE(command("Export palette")) << "no saving handler offers it";
}

// ---- renaming --------------------------------------------------------------------------------------------

/** The rename dialog answered from a script of typed names; warnings recorded. */
class ScriptedRenamer : public PresetRenamer {
public:
    using PresetRenamer::PresetRenamer;
    // Returns 1 for a confirmed name and 0 for a cancel. A refused name makes the renamer ask
    // again, so the empty script must cancel or the dialog would go on without end.
    std::int32_t runNameDialog(const String&) override {
        if (typed.empty()) return 0;
        setNameText(String::fromUTF8(typed.front().c_str()));
        typed.pop_front();
        return 1;
    }
    void showWarning(const String& text) override { warnings.push_back(text.toUTF8()); }
    std::deque<std::string> typed;
    Texts warnings;
};

TEST_F(TraderFixture, RenamingAPresetRefusesTakenAndEmptyNames) {
    struct Case {
        const char* what;
        // Names typed one after the other; when they run out, the dialog is cancelled.
        std::deque<std::string> typed;
        bool renamed;
        const char* file; // where the preset is afterwards
        std::size_t warnings;
    };
    // In the second case "Taken" is refused with one warning, the dialog comes again and
    // "Brighter" is accepted. In the third " . . " leaves no usable name, which costs one warning,
    // and the empty script then cancels, so Warm.preset stays.
    const Case cases[] = {
        {"a free name", {"Bright"}, true, "Bright.preset", 0},
        {"a taken name, then a free one", {"Taken", "Brighter"}, true, "Brighter.preset", 1},
        {"a name with nothing legal, then cancel", {" . . "}, false, "Warm.preset", 1},
        {"cancelled", {}, false, "Warm.preset", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Renamed files from the case before would make names taken that should be free, so each
        // case starts with just Warm and Taken.
        std::filesystem::remove_all(at(kindFolder()));
        storePresetFile(kindFolder() + "Warm.preset");
        storePresetFile(kindFolder() + "Taken.preset", "other");
        ObjectRef<IPreset> preset = manager().openPreset(fileUrl(kindFolder() + "Warm.preset"));
        ASSERT_TRUE(preset);
        auto renamer = makeRef<ScriptedRenamer>(*preset, String("Warm"));
        renamer->typed = c.typed;
        EXPECT_EQ(renamer->runDialog(String("Rename Preset")), c.renamed);
        (void)ZorvGetSignalHandler().pump(); // the warnings are posted
        // Counted only after the signal handler has been pumped; before that, posted warnings have
        // not reached showWarning().
        EXPECT_EQ(renamer->warnings.size(), c.warnings);
        if (!renamer->warnings.empty()) {
            // The same text is expected for a name with nothing legal in it, not only for a taken
            // one.
            EXPECT_EQ(renamer->warnings[0], "A preset with this name already exists.");
        }
        EXPECT_TRUE(exists(kindFolder() + c.file));
        EXPECT_EQ(readFile(at(kindFolder() + "Taken.preset")).empty(), false) << "never overwritten";
    }
}

} // namespace
} // namespace tz::presetmanagertest
