// The preset manager's commands: the table declared at start-up, the routing of "Presets" commands, and
// the four handlers with their alerts (answered by the headless script), signals and marker file.
#include "library/presets/manager/PresetManager.h"

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/actions/Action.h"
#include "framework/application/app/Application.h"
#include "framework/application/app/CommandDefinitions.h"
#include "library/presets/manager/PresetManagerCommands.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "platform/base/Commands.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

using Texts = std::vector<std::string>;

/** Answers "RescanPlugIns" by collecting plug-in locations (and one entry that is no location). */
class PlugInScanner : public Object {
public:
    // Listens on the channel from construction to destruction, so a scanner hears the commands of
    // its own test only.
    explicit PlugInScanner(std::int32_t count) : count(count) {
        addNamedObserver(PresetManagerCommands::kPlugInsChannel, this);
    }
    ~PlugInScanner() override { removeNamedObserver(PresetManagerCommands::kPlugInsChannel, this); }

    void notify(ISubject*, IMessage& message) override {
        heard.push_back(message.getID().str());
        // The id is logged before this filter, so "ResetBlocklist" shows up in heard as well,
        // although only a rescan is answered.
        if (!(message.getID() == MutableCString(PresetManagerCommands::kRescanPlugIns))) return;
        ObjectRef<IProgressIndicator> progress =
            adoptRef(tz::queryInterface<IProgressIndicator>(message.getArg(1).asUnknown()));
        handedProgress = progress != nullptr;
        auto* collector = unknown_cast<ObjectArray>(message.getArg(0).asUnknown());
        if (!collector) return;
        collector->add(new Object); // not a location: left out of the names
        // Counts from 1 up to and including count: 9 adds "Synth 1.so" to "Synth 9.so", and 0 adds
        // no location.
        for (std::int32_t at = 1; at <= count; at++) {
            auto* url = new Url;
            url->fromPosixPath(("/plugins/Synth " + std::to_string(at) + ".so").c_str(), IUrl::kFile);
            collector->add(url);
        }
    }

    Texts heard;
    bool handedProgress = false;

private:
    std::int32_t count;
};

/** A child component that takes every command offered to it. */
class TakingChild : public Component {
public:
    TakingChild() : Component(String("Child")) {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        taken.push_back(std::string(command.getCategory()) + "/" + command.getName());
        return true;
    }
    Texts taken;
};

// Resets the headless UI and removes the marker before and after each test, so neither carries
// over. SetUp also makes the manager, because run reaches it through presetManagerObject, which
// gives null until one has been made.
class CommandFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        ZorvGetHeadlessUI().reset();
        std::filesystem::remove(marker());
        (void)presetManagerInstance();
    }
    void TearDown() override {
        ZorvGetHeadlessUI().reset();
        std::filesystem::remove(marker());
        ManagerFixture::TearDown();
    }

    bool run(const char* name, bool checkOnly = false,
             const char* category = PresetManagerCommands::kCategory) {
        CommandRequest command;
        command.category = category;
        command.name = name;
        command.checkOnly = checkOnly;
        return presetManagerObject()->interpretCommand(command);
    }
    // In the questions asked below, answer 0 confirms and answer 1 declines.
    static void reply(const char* text, std::int32_t answer) {
        ZorvGetHeadlessUI().addReply({"question", text, -1, answer, ""});
    }
    /** In the application's settings folder ($XDG_CONFIG_HOME/<program>). */
    static std::string marker() {
        std::string folder;
        // An EXPECT, since the ASSERT macros of GoogleTest return without a value and so need a
        // void function.
        EXPECT_TRUE(ZorvGetSystemFolder(kSystemFolderApplication, folder));
        return folder + "/" + PresetManagerCommands::kRemoveSettingsMarker;
    }
    static std::size_t shownCount() { return ZorvGetHeadlessUI().getShown().size(); }
};

TEST_F(CommandFixture, TheFourCommandsAreDeclaredInTableOrder) {
    // Declaring again must not add rows: the list compared below would then hold eight names.
    PresetManager::declareCommands();
    PresetManager::declareCommands();
    Texts declared;
    // The list is one for the whole program and may hold other commands, so rows of other
    // categories are passed over.
    for (const CommandDefinition& definition : CommandDefinitionList::instance().getDefinitions())
        if (std::strcmp(definition.category, PresetManagerCommands::kCategory) == 0) {
            declared.push_back(definition.name);
            EXPECT_EQ(definition.flags, 1) << definition.name;
        }
    EXPECT_EQ(declared, (Texts{"Re-Index Presets", "Update Plug-In List", "Reset Blocklist",
                               "Remove Plug-In Settings"}));
}

TEST_F(CommandFixture, ACheckAnswersTrueAndDoesNoWork) {
    PlugInScanner scanner(3);
    // With checkOnly set, each command says it would be taken and stops there: no alert, no
    // message to the scanner, no signal and no marker file.
    for (const char* name :
         {PresetManagerCommands::kReindexPresets, PresetManagerCommands::kUpdatePlugInList,
          PresetManagerCommands::kResetBlocklist, PresetManagerCommands::kRemovePlugInSettings})
        EXPECT_TRUE(run(name, true)) << name;
    EXPECT_TRUE(presetManagerObject()->checkCommandCategory({PresetManagerCommands::kCategory, "", false}));
    EXPECT_EQ(shownCount(), 0u);
    EXPECT_TRUE(scanner.heard.empty());
    EXPECT_TRUE(presets.entries.empty());
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(CommandFixture, UpdatingThePlugInListNamesAtMostSix) {
    {
        // Nobody collects: nothing to tell.
        EXPECT_TRUE(run(PresetManagerCommands::kUpdatePlugInList));
        EXPECT_EQ(shownCount(), 0u);
    }
    // The scanner collects nine locations after one object that is no location. The notice still
    // names Synth 1 to Synth 6, so that object uses up none of the six places, and each name is
    // the file name without folder and extension.
    PlugInScanner scanner(9);
    Texts progress;
    // The factory writes into a local by reference, so it is unregistered right after the command,
    // while progress is still alive. The cast by way of IProgressIndicator picks the IUnknown of
    // that interface.
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [&progress] {
        return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(new CancellingIndicator(progress)));
    }));
    EXPECT_TRUE(run(PresetManagerCommands::kUpdatePlugInList));
    ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
    EXPECT_EQ(scanner.heard, (Texts{"RescanPlugIns"}));
    EXPECT_TRUE(scanner.handedProgress);
    EXPECT_EQ(progress, (Texts{"value 0 = 1.000000", "title Scanning Plug-Ins..."}))
        << "the scanners begin and end it";
    const ShownUI* notice = ZorvGetHeadlessUI().lastShown("alert");
    ASSERT_TRUE(notice);
    // Read from the application, so the expected notice holds under whatever title the test
    // program runs.
    const std::string title = getApplicationTitle().toUTF8();
    EXPECT_EQ(notice->text, "Some plug-ins will be updated next time you start " + title +
                                ".\n\nSynth 1\nSynth 2\nSynth 3\nSynth 4\nSynth 5\nSynth 6\n");
}

TEST_F(CommandFixture, TheBlocklistIsResetOnlyOnYes) {
    // Count 0 because the scanner only records here; no rescan is asked for.
    PlugInScanner scanner(0);
    const struct {
        std::int32_t answer;
        // The declining case sends nothing. heard is cleared before each case, so the confirming
        // one is judged by its own message alone.
        Texts heard;
    } cases[] = {{1, {}}, {0, {"ResetBlocklist"}}};
    for (const auto& c : cases) {
        scanner.heard.clear();
        reply("rescan blocked plug-ins", c.answer);
        EXPECT_TRUE(run(PresetManagerCommands::kResetBlocklist));
        EXPECT_EQ(scanner.heard, c.heard) << c.answer;
    }
}

// The marker says what it has to by existing, which is why its size is checked to be 0. Confirming
// creates it and asks for a restart; declining later takes it away again.
TEST_F(CommandFixture, RemovingPlugInSettingsMarksOnYesAndUnmarksOnNo) {
    ChannelRecorder application(Application::kChannelName);
    reply("remove all plug-in settings", 0);
    EXPECT_TRUE(run(PresetManagerCommands::kRemovePlugInSettings));
    EXPECT_TRUE(std::filesystem::exists(marker()));
    EXPECT_EQ(std::filesystem::file_size(marker()), 0u);
    EXPECT_TRUE(application.entries.empty()) << "the restart is requested later";
    (void)ZorvGetSignalHandler().pump();
    // The request is posted and not sent at once, so it reaches the channel only when the signal
    // handler is pumped.
    EXPECT_EQ(application.entries, (Texts{"RequestRestart"}));

    reply("remove all plug-in settings", 1);
    EXPECT_TRUE(run(PresetManagerCommands::kRemovePlugInSettings));
    EXPECT_FALSE(std::filesystem::exists(marker()));
    (void)ZorvGetSignalHandler().pump();
    // Still the single request of the first half: declining removes the marker without asking for
    // another restart.
    EXPECT_EQ(application.entries, (Texts{"RequestRestart"}));
}

TEST_F(CommandFixture, CommandsNoRowTakesGoToTheChildren) {
    auto child = makeRef<TakingChild>();
    ASSERT_TRUE(presetManagerObject()->addChild(child.get()));
    EXPECT_TRUE(run("Another Command"));
    EXPECT_TRUE(run("Anything", false, "Other"));
    EXPECT_TRUE(run(PresetManagerCommands::kResetBlocklist, true)) << "a row takes it";
    // Both forwarded commands keep their category and name. "Reset Blocklist" is missing here
    // because a row of the manager's own table answered it before the children were asked.
    EXPECT_EQ(child->taken, (Texts{"Presets/Another Command", "Other/Anything"}));
    // The manager lives until TearDown, longer than this scope, so the child is taken out of it
    // here.
    presetManagerObject()->removeChild(child.get());
}

} // namespace
} // namespace tz::presetmanagertest
