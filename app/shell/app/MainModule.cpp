#include "app/shell/app/MainModule.h"

#include "app/shell/app/CorvaneApp.h"
#include "app/shell/demo/DemoStartUp.h"
#include "app/shell/host/HostClasses.h"
#include "app/shell/hostlist/HostListStartUp.h"
#include "audio/displays/panners/PannerClasses.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/kernel/Kernel.h"
#include "framework/application/app/Application.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControls.h"
#include "music/model/actions/EditActionExecuter.h"
#include "music/model/actions/EventActions.h"
#include "music/model/chords/Chord.h"
#include "music/model/events/MusicEvents.h"
#include "music/model/params/MediaTimeFormatParam.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUILibrary.h"
#include "platform/system/ExecutableLoader.h"
#include "platform/system/SystemLibrary.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextLibrary.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/discovery/DiscoveryStartUp.h"

#include <cstdio>
#include <cstring>

namespace tz {
namespace {

constexpr const char* kRestartArgument = "/restart";

/** What a second start tells its user about the running instance's answer. */
String handOverText(std::int32_t answer, const char* document) {
    String text = Application::getAlreadyRunningText();
    if (answer == kHandOverNotTaken) return text.append(String(" It did not answer, so this start ends."));
    if (!document) return text;
    const std::string named = document;
    if (answer == kHandOverRefused)
        return text.append(
            String::fromUTF8(" It did not open \"" + named + "\": that is no document of this program."));
    return text.append(String::fromUTF8(" It opened \"" + named + "\"."));
}

/** Makes the host client by its class record and answers its control panel face. */
IUnknown* createHostPanel(const UID&, void*) {
    const ClassDescription* record = ClassList::instance().findByName(kHostPanelClassName);
    IScriptable* made = record ? record->createInstance() : nullptr;
    if (!made) return nullptr;
    ObjectRef<IScriptable> object = adoptRef(made);
    return queryInterface<IControlPanel>(object.get());
}

} // namespace

std::vector<FrameworkLibrary> getFrameworkLibraries() {
    return {{"zorvtext", &ZorvTextModuleMain},
            {"zorvsystem", &ZorvSystemModuleMain},
            {"zorvsecurity", nullptr},
            {"zorvnet", nullptr},
            {"zorvgui", &ZorvGUIModuleMain}};
}

MainModule::MainModule(std::vector<FrameworkLibrary> libraries) : libraries(std::move(libraries)) {}

MainModule::~MainModule() { releaseSemaphore(); }

bool MainModule::initialize() {
    TZ_ASSERT_MAIN_THREAD();
    // The kernel marks itself started, runs the hooks in order (the tree's start-up among them) and hands
    // the arguments to the application.
    return Kernel::instance().startup();
}

void MainModule::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    shutdownFramework();
    exitFrameworkLibraries();
}

IApplication* MainModule::getApplication() {
    Application* application = Application::getCurrent();
    return application ? static_cast<IApplication*>(application) : nullptr;
}

void MainModule::enterLibraries() {
    for (const FrameworkLibrary& library : libraries)
        if (library.moduleMain) library.moduleMain(kLibraryEnter);
}

void MainModule::exitFrameworkLibraries() {
    ZorvGetGUI().terminate();
    releaseSemaphore();
    arguments.reset();
    Kernel::instance().setArguments({});
    for (auto library = libraries.rbegin(); library != libraries.rend(); ++library)
        if (library->moduleMain) library->moduleMain(kLibraryExit);
}

void MainModule::setArguments(ArgumentList list) {
    Kernel::instance().setArguments(list);
    arguments = std::make_unique<ArgumentList>(std::move(list));
}

IIPCSemaphore& MainModule::makeSemaphore() {
    releaseSemaphore();
    semaphore = ZorvCreateIPCSemaphore();
    return *semaphore;
}

void MainModule::releaseSemaphore() {
    if (!semaphore) return;
    semaphore->close();
    semaphore.reset();
}

ClassRegistry& MainModule::registerHostPanelClass() {
    if (!classRegistry) {
        classRegistry = makeRef<ClassRegistry>();
        ClassInfo info;
        info.classID = kHostPanelClassId;
        info.category = String(kHostPanelCategory);
        info.name = String(kHostPanelName);
        classRegistry->registerClass(info, &createHostPanel);
    }
    // The kernel's terminate hook of the registry takes it back from the plug-in manager at shut-down.
    classRegistry->publish();
    return *classRegistry;
}

void shutdownFramework() {
    TZ_ASSERT_MAIN_THREAD();
    // Steps 1 to 5: terminate hooks from the last, the cleanup lists, the hooks put back, the kernel's own
    // object out of the signal handler.
    Kernel::instance().shutdown();
    // Step 6: the system object (its services), the plug-in and file managers, the thread pools.
    ZorvShutdownSystem();
}

EntryServices getDefaultEntryServices() {
    EntryServices services;
    services.startGUI = [](IModule&) { return ZorvGetGUI().startup(nullptr); };
    services.createApplication = []() -> ObjectRef<Application> { return makeRef<CorvaneApp>(); };
    services.run = [](IModule& module) -> std::int32_t {
        if (!module.initialize()) return 1;
        ZorvInstallCommandKeyHook();
        ZorvGetGUI().startup(Application::getCurrent() ? Application::getCurrent()->asUnknown() : nullptr);
        return ZorvGetGUI().run();
    };
    services.shutdown = &shutdownFramework;
    services.alert = [](const String& text, std::int32_t kind) {
        if (ObjectRef<IAlertBox> box = AlertBox::create()) {
            box->initialize(text.getText(), kind);
            box->runModal();
        }
    };
    services.say = [](const String& text) {
        std::printf("%s\n", text.toUTF8().c_str());
        std::fflush(stdout);
    };
    services.complain = [](const String& text) {
        std::fprintf(stderr, "%s\n", text.toUTF8().c_str());
        std::fflush(stderr);
    };
    services.receiveArguments = [](const std::vector<std::string>& arguments) -> std::int32_t {
        Application* application = Application::getCurrent();
        if (!application) return kHandOverNotTaken;
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments)
            pointers.push_back(argument.c_str());
        const Application::CommandLineResult result =
            application->handleLaterStart(pointers.data(), static_cast<std::int32_t>(pointers.size()));
        return result == Application::kDocumentRefused ? kHandOverRefused : kHandOverTaken;
    };
    return services;
}

EntryOptions consumeEntryOptions(std::vector<std::string>& arguments) {
    EntryOptions options;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i > 0 && (argument == "--help" || argument == "-h")) {
            options.help = true;
        } else if (i > 0 && argument == "--demo") {
            options.demo = true;
        } else if (i > 0 && argument == "--self-test") {
            options.selfTest = true;
            if (i + 1 < arguments.size() && arguments[i + 1].rfind("-", 0) != 0 &&
                arguments[i + 1] != kRestartArgument)
                options.selfTestFolder = arguments[++i];
        } else if (i > 0 && argument == kRestartArgument) {
            options.restarted = true;
        } else {
            kept.push_back(argument);
        }
    }
    arguments = std::move(kept);
    return options;
}

namespace {

/** The music model's classes, stored events and edit actions; the item collections' converters join at the
    kernel's start-up (hook "ItemCollection"). */
void registerMusicClasses() {
    registerMediaTimeClasses();
    registerMediaTimeParamClasses();
    registerMediaTimeListClasses();
    registerMusicEventClasses();
    registerChordClasses();
    registerPitchClasses();
    registerEventActionClasses();
    registerEditActionExecuterClass();
}

} // namespace

void registerProgramClasses() {
    registerZadavuFormats();
    registerMusicClasses();
    registerStockControls();
    registerItemViews();
    registerPopupSelector();
    registerPannerDisplayClasses();
    registerDiscoveryClasses();
    registerHostListClasses();
    registerDemoClasses();
    // The host client's classes and model join at the kernel's start-up, as its hook "DAWClientComponent".
    addHostStartUpHook();
}

std::int32_t runProgram(MainModule& module, const std::vector<std::string>& arguments,
                        EntryServices services) {
    TZ_ASSERT_MAIN_THREAD();
    // 2. The program's module, as every class record answers it: the one module the GUI starts.
    ClassDescription::setModule(static_cast<const IModule*>(&module));
    // 3. Library entry, in order.
    module.enterLibraries();
    // 4. The argument list; a text that is not UTF-8 becomes empty (makeArgumentList).
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    module.setArguments(makeArgumentList(static_cast<int>(pointers.size()), pointers.data()));
    // 5. GUI start-up: nothing else runs without it, and no library is left.
    if (!services.startGUI(module)) return 0;
    // 6. The application object.
    ObjectRef<Application> application = services.createApplication ? services.createApplication() : nullptr;
    // 7. The host panel class.
    module.registerHostPanelClass();
    // 8. Framework configuration.
    ZorvGetFrameworkConfiguration().setValue("GUI.Controls.Slider", "mode", Variant(std::int64_t(2)));
    // 9. One instance at a time.
    if (application && application->isSingleInstance() && services.singleInstance) {
        const std::string identifier = RootComponent::instance().getApplicationId().str();
        IIPCSemaphore& semaphore = module.makeSemaphore();
        if (semaphore.open(identifier.c_str())) {
            // The texts only: the settings are the running instance's, and this start reads and writes none.
            application->loadStringTable();
            // Ending without a word would look like a start that failed; the word says what the running
            // instance did with the document named, if any.
            const std::int32_t answer =
                ZorvGetGUI().forwardArguments(static_cast<std::int32_t>(pointers.size()), pointers.data(), 1);
            const String said = handOverText(answer, pointers.size() > 1 ? pointers[1] : nullptr);
            std::int32_t code = 0;
            if (answer == kHandOverNotTaken) {
                // What was asked of this start is not done: the reason goes where a terminal shows it and,
                // for a start from a menu, to a window.
                services.complain(said);
                services.alert(said, 1);
                code = kNotAnsweredExitCode;
            } else {
                services.say(said);
            }
            application.reset();
            // The kernel's cleanup lists go with it: this process ends here.
            Kernel::destroy();
            module.exitFrameworkLibraries();
            return code;
        }
        // This instance takes the arguments of later starts.
        ZorvListenForArguments(identifier.c_str(), services.receiveArguments);
    }
    // 10. Preparation and the run loop.
    if (application) application->prepareStartup();
    const std::int32_t code = services.run(module);
    // 11. Shut-down.
    services.shutdown();
    // 12. A restart after the lock is given back, so that the new process is not a second instance.
    const bool restart = RootComponent::instance().isRestartRequested();
    if (restart) {
        ZorvStopListeningForArguments();
        module.releaseSemaphore();
        const char* restartArguments[] = {kRestartArgument};
        ZorvGetExecutableLoader().startSelf(1, restartArguments);
    }
    application.reset();
    // 13. Library exit, in reverse.
    module.exitFrameworkLibraries();
    return code;
}

} // namespace tz
