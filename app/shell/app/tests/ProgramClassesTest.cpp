// The classes that skins, scripts, the host's component model and stored documents make by name exist by
// name once the program has started: the program entry runs as the program runs it, in a process of its
// own, and once the run loop turns, every such class is made through the class library.
#include "app/shell/app/MainModule.h"
#include "app/shell/app/tests/ProgramChild.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/kernel/Kernel.h"
#include "framework/application/app/Application.h"
#include "framework/application/gui/testing/MadeByName.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The folder the child process writes to; set only for it. */
constexpr const char* kClassesChildFolder = "TZ_PROGRAM_CLASSES_CHILD";

/** What skins, scripts, the host's component model and stored documents make by name in this program, by
    the name each is listed under (a persistent name where the class has one). */
const char* const kMadeByName[] = {
    // Objects, containers and boxed values.
    "Object",
    "Attribute",
    "Attributes",
    "AttributeQueue",
    "PersistentAttributes",
    "Message",
    "ObjectArray",
    "ObjectNode",
    "ObjectList",
    "ObjectStack",
    "StringList",
    "StringDictionary",
    "CStringDictionary",
    "Association",
    "ObjectHashTable",
    "Linkable",
    "UID",
    "Variant",
    "String",
    "DateTime",
    "Formatter",
    // Storage, files and text.
    "Url",
    "FileType",
    "UrlWithTitle",
    "MountPoint",
    "Settings",
    "Section",
    "XmlSettings",
    "Configuration",
    "XmlNode",
    "XmlTree",
    "FileFilter",
    "FileFilter.File",
    "FileFilter.Folder",
    "PackageInfo",
    "DataItem",
    "StoreInfo",
    "TextFile",
    "LogEvent",
    // Components, parameters, options and actions.
    "Component",
    "ParamContainer",
    "Parameter",
    "IntParam",
    "FloatParam",
    "StringParam",
    "ListParam",
    "MenuParam",
    "PaletteParam",
    "CommandParam",
    "ColorParam",
    "ImageProvider",
    "ScrollParam",
    "TextModelProvider",
    "AliasParam",
    "DebugMenuComponent",
    "ScriptErrorReporter",
    "UserOption",
    "UserOptionList",
    "LocaleOption::LanguageItem",
    "ContentLocationOption",
    "AutoSaveOption",
    "UserInterfaceOption",
    "DpiAwarenessOption",
    "GraphicsEngineOption",
    "CommandOption",
    "CommandSchemeOption",
    "CommandEditorOption",
    "MultiAction",
    "RestorePointAction",
    "ActionJournal",
    "ActionExecuter",
    "ActionCatcher",
    "OpenEndActionHandler",
    // Controls and view models.
    "ColorManipulator",
    "ColorPicker",
    "ColorPaletteFile",
    "CustomColorPresets",
    "ItemModel::BoxedEditInfo",
    "ListViewModel",
    "SortFolderList",
    "Rect",
    "Point",
    "MouseEvent",
    // Remote components, discovery and device tabs.
    "MessageAttributes",
    "UniversalComponent",
    "ServerComponent",
    "ServerAliasComponent",
    "ServerRootComponent",
    "ComponentBuilder",
    "UniversalComponentBuilder",
    "ServerDescription",
    "DeviceTab",
    "DeviceTabsManager::Family",
    "DAWClientComponent",
    // Meters and panner displays, the mixer.
    "MeterDisplayModel",
    "SurroundPanDisplay",
    "SurroundElevationDisplay",
    "SurroundDistributionDisplay",
    "SurroundPanChannelDetailsIcon",
    "DAWSlotInspector",
    // The music model.
    "MediaTimeContext",
    "TimeEvent",
    "TimeEventList",
    "TimeEventWithIDList",
    "NoteEvent",
    "NoteControlEvent",
    "DataEvent",
    "ControlEvent",
    "SoundVariationEvent",
    "NoteGroupEvent",
    "NoteSequence",
    "LyricsEvent",
    "LyricsEventList",
    "SymbolicControlEvent",
    "SymbolicControlEventList",
    "EnvelopePoint",
    "EnvelopeRamp",
    "EnvelopeBendPoint",
    "Envelope",
    "TempoEnvelope",
    "LyricsEventCollection",
    "KeySignatureFormatter",
    "ChordFormatter",
    "Music.PitchNameList",
    "Music.PitchName",
    "PitchNameSettings",
    "MusicalScale",
    "MediaTime",
    "MusicalTime",
    "TimeSignature",
    "TimeSignatureCollection",
    "Chord",
    // Music views.
    "TimeLine",
    "TimeScrollParam",
    "ZoomCurve",
    "LoopState",
    "TimeRuler",
    "PitchScale",
    "PitchScaleView",
    "NoteLabelView",
    "KeyboardScalePainter",
    "DrumScalePainter",
    "QuantizePoint",
    "QuantizeGrid",
    // Show and arrangement.
    "DAWDataModel",
    "DAWShowComponent",
    "DAWShowPlayerList",
    "DAWShowPlayer",
    "DAWShowTransport",
    "DAWGlobalMacroControls",
    "DAWMacroControl",
    // Presets.
    "Preset",
    "PresetFile",
    "MemoryPreset",
    "PresetCategory",
    "PresetPart",
    "PresetPartList",
    "PresetLocation",
    "PresetDescriptor",
    "ObjectPreset",
    "PresetFavorite",
    "PresetFavoritesList",
    "PresetManagementComponent",
    "PresetSearchProvider",
    // Browser and files.
    "BrowserNode",
    "FolderNode",
    "RootNode",
    "BrowserState",
    "FileNode",
    "DirectoryNode",
    "VolumeListNode",
    "VolumeNode",
    "PackageVolumeNode",
    "PackageRootNode",
    "UserContentNode",
    "FileIconsPrivate",
    "FileCopyTask",
    "FileMoveTask",
    "FileDeleteTask",
    "PlugInClass",
    "PlugInInfo",
    "PlugInFolderList",
};

/** Makes every class by name once the application has started, then ends the run loop. */
class ClassCheck final : public Uncounted<IIdleTask> {
public:
    void onIdle() override {
        if (done || !Application::getCurrent()) return;
        done = true;
        for (const char* name : kMadeByName) {
            if (test::makesByName(name)) continue;
            const bool listed = Kernel::instance().getClassLibrary().findClass(name) != nullptr;
            missing.push_back(std::string(name) + (listed ? " (made nothing)" : " (unknown)"));
        }
        ZorvGetGUI().quit(0);
    }
    bool done = false;
    std::vector<std::string> missing;
};

// The program in a process of its own, started by the test below. Writes "classes.txt" into its folder:
// whether the check ran, the entry's code, then each class it could not make.
TEST(ProgramClassesChild, RunsTheProgram) {
    const char* folder = std::getenv(kClassesChildFolder);
    if (!folder) GTEST_SKIP() << "runs in the child process only";
    // What the program's main does before its entry.
    registerProgramClasses();
    static MainModule module;
    EntryServices services = getDefaultEntryServices();
    ClassCheck check;
    services.run = [&check, run = services.run](IModule& main) {
        ZorvGetGUI().addIdleTask(&check);
        const std::int32_t code = run(main);
        ZorvGetGUI().removeIdleTask(&check);
        return code;
    };
    const std::int32_t code = runProgram(module, {"zadavu"}, services);
    std::ofstream record(std::string(folder) + "/classes.txt");
    record << "checked " << check.done << " | code " << code << "\n";
    for (const std::string& line : check.missing)
        record << line << "\n";
    record.close();
    ::_exit(code);
}

TEST(ProgramClasses, EveryClassTheProgramMakesByNameIsThereOnceItStarted) {
    test::TemporaryFolder folder;
    const test::ChildRun run = test::runProgramChild(folder, "ProgramClassesChild.*", kClassesChildFolder,
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.ended) << "the program ended within the bound\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream record(folder.at("classes.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(record, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << run.output;
    EXPECT_EQ(lines.front(), "checked 1 | code 0");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), std::vector<std::string>{})
        << "classes not made by name";
}

} // namespace
} // namespace tz
