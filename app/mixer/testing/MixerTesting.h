// Test helpers of the mixer: the host model "Corvane" built the way the host client builds it, below a client
// root subscribed to a scripted server on the in-process route, so that what the mixer sends to the host can
// be read back decoded; and the headless GUI the mixer's view tests draw in.
#pragma once

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWFocusChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/MixerClasses.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/client/testing/ScriptedServer.h"
#include "zadavu/model/ComponentModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz::test {

/** Starts the GUI on a headless backend with the stock controls, the item views and the controller's user
    controls, as the application does. Before a HostMixerTree is made. */
inline void startMixerGui(IGUI& gui, const std::shared_ptr<HeadlessBackend>& backend) {
    ZorvResetGUI();
    gui.setBackend(backend);
    gui.startup(nullptr);
    registerStockControls();
    registerItemViews();
    registerPopupSelector();
    installControllerUserControls();
}

/** Undoes startMixerGui, once the tree is gone and the themes are unloaded. */
inline void stopMixerGui() {
    ZorvGetThemeManager().setUserControlFactory({});
    unregisterPopupSelector();
    unregisterStockControls();
    ZorvResetGUI();
}

/** Draws a pass, renders window id and writes the picture as name into the screenshot folder. */
inline ObjectRef<IBitmap> shootWindow(IGUI& gui, HeadlessBackend& backend, WindowId id, const char* name) {
    gui.runPass();
    ObjectRef<IBitmap> shown = adoptRef(backend.renderWindow(id));
    EXPECT_TRUE(shown);
    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / name).string();
    EXPECT_TRUE(shown && ZorvWritePngFile(shown.get(), path.c_str())) << path;
    return shown;
}

/** One "InvokeCommand" the host received: its keys in order and its three values. */
struct HostCommand {
    std::vector<std::string> keys;
    std::string url;
    std::string category;
    std::string name;
};

/** What happened to parameters, in order: "begin name", "value name", "end name". */
class ParamTrail : public Object {
public:
    void follow(IParameter* parameter) {
        if (!parameter) return;
        names[parameter] = parameter->getName().str();
        tz::addObserver(parameter, this);
    }
    void stop() {
        for (const auto& [parameter, name] : names)
            tz::removeObserver(parameter, this);
        names.clear();
    }
    void notify(ISubject* subject, IMessage& message) override {
        auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
        const auto found = names.find(parameter.get());
        if (found == names.end()) return;
        if (message.getID() == ParamMessage::kBeginEdit)
            events.push_back("begin " + found->second);
        else if (message.getID() == ParamMessage::kEndEdit)
            events.push_back("end " + found->second);
        else if (message.getID() == MessageID::kChanged)
            events.push_back("value " + found->second);
    }
    /** The events of one parameter, in order. */
    std::vector<std::string> of(const std::string& name) const {
        std::vector<std::string> kept;
        for (const std::string& event : events)
            if (event.substr(event.find(' ') + 1) == name) kept.push_back(event.substr(0, event.find(' ')));
        return kept;
    }

    std::map<IParameter*, std::string> names;
    std::vector<std::string> events;
};

/** Records what a subject signals: the message name, and for "propertyChanged" ":" and the property. */
class SignalRecorder : public Object {
public:
    explicit SignalRecorder(IUnknown* subject) : subject(subject) { tz::addObserver(subject, this); }
    ~SignalRecorder() override { tz::removeObserver(subject, this); }
    SignalRecorder(const SignalRecorder&) = delete;
    SignalRecorder& operator=(const SignalRecorder&) = delete;

    void notify(ISubject*, IMessage& message) override {
        std::string text = message.getID().str();
        if (message.getArgCount() > 0 && message.getArg(0).isString())
            text += ":" + message.getArg(0).asString().toUTF8();
        seen.push_back(text);
    }
    /** What was signalled since the last call. */
    std::vector<std::string> take() {
        std::vector<std::string> list;
        list.swap(seen);
        return list;
    }

private:
    IUnknown* subject;
    std::vector<std::string> seen;
};

/** The host model below a client root, subscribed to a scripted server; initialized (bound). */
class HostMixerTree {
public:
    /** The host model, loaded once per process. The small one is the same document with 6 normal, 3 input,
        2 sub and 3 hardware input channels, so that a test builds its own tree quickly. */
    static ComponentModel& model(bool small) {
        static ObjectRef<ComponentModel> full;
        static ObjectRef<ComponentModel> reduced;
        static TemporaryFolder folder;
        registerZadavuFormats();
        ObjectRef<ComponentModel>& held = small ? reduced : full;
        if (held) return *held;
        held = makeRef<ComponentModel>();
        if (!small) {
            held->load(Url(String("resource:///corvane.xml")));
            return *held;
        }
        const unsigned char* bytes = nullptr;
        std::size_t size = 0;
        if (!ZorvFindResource("corvane.xml", bytes, size)) return *held;
        std::string document(reinterpret_cast<const char*>(bytes), size);
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"max=\"384\"", "max=\"6\""},
                                       {"max=\"64\"", "max=\"3\""},
                                       {"max=\"62\"", "max=\"2\""}})
            for (std::size_t at = document.find(from); at != std::string::npos; at = document.find(from, at))
                document.replace(at, from.size(), to);
        folder.write("corvane.xml", document);
        Url url;
        url.fromPosixPath(folder.at("corvane.xml").c_str(), IUrl::kFile);
        held->load(url);
        return *held;
    }

    /** How the parts a template repeats (channels, slots) are built: when first reached, as the host client
        builds its mirror, or all at once. */
    enum class Contents { kWhenReached, kAtOnce };

    explicit HostMixerTree(bool small = true, Contents contents = Contents::kWhenReached) {
        trunnelResetForTesting();
        registerMixerClasses();
        registerItemViews();
        server = std::make_unique<ScriptedServer>();
        root = makeRef<ClientRootComponent>();
        auto builder = makeRef<UniversalComponentBuilder>(&model(small));
        builder->setDeferLoopContents(contents == Contents::kWhenReached);
        built = builder->buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo);
        mixer = findMixer(root.get());
        if (mixer) {
            auto* focus = unknown_cast<DAWFocusChannel>(mixer->findChildNode(String("focus")));
            if (focus) focus->setInspector(mixer->getInspector());
        }
        root->initialize(nullptr);
        root->subscribe(server->getId(), 0);
        deliver();
        server->clear();
    }
    ~HostMixerTree() {
        if (root && terminateOnExit) root->terminate();
        root.reset();
        server.reset();
        trunnelResetForTesting();
        ZorvGetSignalHandler().pump();
    }
    HostMixerTree(const HostMixerTree&) = delete;
    HostMixerTree& operator=(const HostMixerTree&) = delete;

    static void deliver() {
        deliverPackets();
        ZorvGetSignalHandler().pump();
    }

    /** The node at a path below the root (descending only). */
    template <class T = UniversalComponent>
    T* at(const char* path) const {
        return unknown_cast<T>(root->lookupPeerPath(String(path)));
    }
    DAWChannel* channel(const char* path) const { return at<DAWChannel>(path); }
    IParameter* param(const char* path, std::int32_t tag) const {
        UniversalComponent* component = at(path);
        return component ? component->findParameterByTag(tag) : nullptr;
    }
    /** Sets a host parameter as a packet from the host would: without update. */
    void hostSets(const char* path, std::int32_t tag, const Variant& value) const {
        if (IParameter* parameter = param(path, tag)) parameter->setValue(value, false);
    }

    /** The "InvokeCommand" messages received since the last call, in order. */
    std::vector<HostCommand> commands() {
        TZ_ASSERT_MAIN_THREAD();
        deliver();
        std::vector<HostCommand> list;
        for (const ReceivedPacket& packet : server->getReceived()) {
            if (!packet.message || packet.name != "InvokeCommand") continue;
            HostCommand command;
            command.keys = messageKeys(packet);
            command.url = packet.message->getUrl().toUTF8();
            String text;
            packet.message->getString("commandCategory", text);
            command.category = text.toUTF8();
            text = String();
            packet.message->getString("commandName", text);
            command.name = text.toUTF8();
            list.push_back(command);
        }
        server->clear();
        return list;
    }
    /** "category/name" of each command since the last call. */
    std::vector<std::string> commandNames() {
        std::vector<std::string> names;
        for (const HostCommand& command : commands())
            names.push_back(command.category + "/" + command.name);
        return names;
    }

    std::unique_ptr<ScriptedServer> server;
    ObjectRef<ClientRootComponent> root;
    DAWMixer* mixer = nullptr;
    bool built = false;
    /** Whether the tree is terminated before it goes (a connection that drops may skip it). */
    bool terminateOnExit = true;
};

/** A mixer tree under the GUI with the application theme's mixer forms, the root's theme while it runs. */
class MixerThemeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        startMixerGui(gui, backend);
        beforeTree();
        theme = adoptRef(
            ZorvGetThemeManager().loadTheme("resource:///themes/default/mixer.xml", "default", nullptr));
        tree = std::make_unique<HostMixerTree>();
        RootComponent::instance().setTheme(theme.get());
    }
    void TearDown() override {
        RootComponent::instance().setTheme(nullptr);
        tree.reset();
        if (theme) ZorvGetThemeManager().unloadTheme(theme.get());
        theme.reset();
        stopMixerGui();
        afterGui();
    }
    /** What a fixture sets up before its tree is made, and takes down at the end. */
    virtual void beforeTree() {}
    virtual void afterGui() {}

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<ITheme> theme;
    std::unique_ptr<HostMixerTree> tree;
};

/** The first view below root, depth first, whose name is name; null when none is. */
inline IView* findNamedView(IView* root, const std::string& name) {
    for (std::int32_t n = 0; root && n < root->countChildren(); ++n) {
        IView* child = root->getChild(n);
        if (View::getName(child).toUTF8() == name) return child;
        if (IView* found = findNamedView(child, name)) return found;
    }
    return nullptr;
}

} // namespace tz::test
