// Helpers the discovery tests share: panel classes in a class registry of their own, a theme with class
// icons and the editor form, a panel that can refuse to close, a served root announced with a class id, and
// a fixture that brings the GUI, the window manager, the transport and a fake clock to a known state.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "framework/application/components/RootComponent.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/discovery/DiscoveryStartUp.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz::test {

/** Class ids: a control panel class, a second one, a class of another category, one nobody knows. */
inline constexpr const char* kPanelClass = "{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A01}";
inline constexpr const char* kSecondPanelClass = "{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A02}";
inline constexpr const char* kOtherCategoryClass = "{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A03}";
inline constexpr const char* kUnknownClass = "{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6AFF}";

inline UID classUid(const char* text) {
    UID uid;
    uid.fromCString(text);
    return uid;
}

/** A panel whose closing can be refused, which writes down the masters and errors it is given. */
class TestPanel : public ControlPanel {
public:
    bool canTerminate() override { return !refuseClose; }
    tresult setMaster(IControlPanel* master) override {
        masters.push_back(master);
        return ControlPanel::setMaster(master);
    }
    void onNetworkError(std::int32_t code) override {
        errors.push_back(code);
        ControlPanel::onNetworkError(code);
    }
    void idle() override {
        ++idles;
        ControlPanel::idle();
    }
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override {
        views.emplace_back(name ? name : "");
        return ControlPanel::makeView(name, data, bounds);
    }
    /** Answers an idle schedule (IIdleTask) due at scheduledDue while that is not negative. */
    tresult queryInterface(const UID& iid, void** out) override {
        if (out && iid == IIdleTask::iid && scheduledDue >= 0) {
            retain();
            *out = static_cast<IIdleTask*>(&schedule);
            return kResultOk;
        }
        return ControlPanel::queryInterface(iid, out);
    }
    struct Schedule final : IIdleTask {
        explicit Schedule(TestPanel& owner) : owner(owner) {}
        tresult queryInterface(const UID& iid, void** out) override { return owner.queryInterface(iid, out); }
        std::int32_t retain() override { return owner.retain(); }
        std::int32_t release() override { return owner.release(); }
        void onIdle() override { owner.idle(); }
        std::int64_t getNextDue() const override { return owner.scheduledDue; }
        TestPanel& owner;
    };
    Schedule schedule{*this};
    std::int64_t scheduledDue = -1;
    bool refuseClose = false;
    std::int32_t idles = 0;
    std::vector<std::string> views;
    std::vector<IControlPanel*> masters;
    std::vector<std::int32_t> errors;

    static TestPanel* of(IControlPanel* panel) {
        Object* object = Object::castFrom(panel);
        return object ? dynamic_cast<TestPanel*>(object) : nullptr;
    }
};

/** The test's own class registry (the process-wide one while it lives) with the panel classes. */
class PanelClassLibrary {
public:
    PanelClassLibrary() {
        add(kPanelClass, PanelClasses::kCategory);
        add(kSecondPanelClass, PanelClasses::kCategory);
        add(kOtherCategoryClass, "Other");
        registry->publish();
    }
    ~PanelClassLibrary() { registry->unpublish(); }
    PanelClassLibrary(const PanelClassLibrary&) = delete;
    PanelClassLibrary& operator=(const PanelClassLibrary&) = delete;

    /** Registers one more class. */
    void addClass(const UID& classId, const char* category) { add(classId, category); }

    /** Sets one class attribute (the others set before stay). */
    void setAttribute(const char* classId, const char* name, const Variant& value) {
        auto& attributes = attributesOf[classId];
        if (!attributes) attributes = makeRef<Attributes>();
        attributes->setAttribute(name, value);
        registry->setClassAttributes(classUid(classId), attributes.get());
    }

private:
    void add(const char* classId, const char* category) { add(classUid(classId), category); }
    void add(const UID& classId, const char* category) {
        ClassInfo info;
        info.classID = classId;
        info.category = String(category);
        info.name = String("Test Panel");
        registry->registerClass(info, [](const UID&, void*) -> IUnknown* {
            return static_cast<ISubject*>(makeRef<TestPanel>().detach());
        });
    }

    ObjectRef<ClassRegistry> registry = makeRef<ClassRegistry>();
    std::map<std::string, ObjectRef<Attributes>> attributesOf;
};

/** A theme with the images it is given and the editor form (a plain view, or what makeEditor makes). */
class DiscoveryTheme final : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char* name) const override {
        const auto found = images.find(name ? name : "");
        return found == images.end() ? nullptr : found->second.get();
    }
    IView* createView(const char* form, IUnknown* controller) override {
        if (std::string(form ? form : "") != ControlPanelItem::kEditorForm) return nullptr;
        controllers.push_back(controller);
        if (makeEditor) return makeEditor(controller);
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        return static_cast<IView*>(out);
    }
    /** An image of width pixels under name: a blue square on a transparent edge. */
    IImage* addImage(const std::string& name, std::int32_t width = 16) {
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(width, 16, kBitmapARGB32, 1.0f));
        // Filled, so that a picture of a list shows where its icons are.
        for (std::int32_t y = 2; bitmap && y < 14; ++y)
            for (std::int32_t x = 2; x < width - 2; ++x)
                bitmap->setPixel(x, y, Color(40, 110, 200));
        ObjectRef<IImage> image(bitmap.get());
        images[name] = image;
        return image.get();
    }
    std::map<std::string, ObjectRef<IImage>> images;
    std::vector<IUnknown*> controllers;
    /** Makes the editor form for its controller (null when only the form's size is asked). */
    std::function<IView*(IUnknown* controller)> makeEditor;
};

/** A server root of this process announced with a class id; stopped (withdrawn) on demand or at the end. */
class AnnouncedRoot {
public:
    explicit AnnouncedRoot(const char* classId = kPanelClass, std::string name = "Studio/3",
                           std::string persistentId = "studio-1", std::string category = "DAW")
        : name(std::move(name)), category(std::move(category)), classId(classId ? classId : ""),
          persistentId(std::move(persistentId)) {
        root->initialize(nullptr);
        TrunnelServiceRecord record;
        record.name = this->name.c_str();
        record.category = this->category.c_str();
        record.classId = this->classId.empty() ? nullptr : this->classId.c_str();
        record.persistentId = this->persistentId.c_str();
        running = UCGetNetworkManager()->startServer(root->getServerIdAddress(), root.get(), &record, 0, 0) ==
                  kTrunnelOk;
    }
    ~AnnouncedRoot() {
        stop();
        root->terminate();
    }
    AnnouncedRoot(const AnnouncedRoot&) = delete;
    AnnouncedRoot& operator=(const AnnouncedRoot&) = delete;

    void stop() {
        if (running) UCGetNetworkManager()->stopServer(root.get());
        running = false;
    }
    bool isRunning() const { return running; }
    std::int32_t getId() const { return root->getServerId(); }
    ServerRootComponent& getRoot() { return *root; }

private:
    ObjectRef<ServerRootComponent> root = makeRef<ServerRootComponent>();
    std::string name, category, classId, persistentId;
    bool running = false;
};

/** Delivers the transport's reports, the packets and the posted messages until all are quiet (bounded). */
inline void settleDiscovery() {
    for (std::int32_t round = 0; round < 32; ++round) {
        trunnelWaitForReportsForTesting();
        deliverPackets();
        const std::int32_t delivered = ZorvGetSignalHandler().pump();
        if (delivered == 0 && trunnelQueuedPacketCountForTesting() == 0) break;
    }
}

/** Waits for what the transport brings (a bound as safety net), delivers it and runs what is posted, until
    done holds; answers done(). For routes over real sockets, whose packets arrive in their own time. */
inline bool turnRouteUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        trunnelWaitForReportsForTesting();
        trunnelWaitForPacketsForTesting(1, 20);
        deliverPackets();
        ZorvGetSignalHandler().pump();
    }
    return true;
}

/** Writes down the messages a manager signals, by name ("itemAdded", ...), with the item's name. */
class ManagerLog : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() > 0) {
            if (NetworkItem* item = NetworkItem::castFrom(message.getArg(0).asUnknown()))
                entry += " " + item->getDescription()->getName().toUTF8();
            else if (message.getArg(0).isString())
                entry += " " + message.getArg(0).asString().toUTF8();
        }
        entries.push_back(entry);
    }
    std::int32_t count(const std::string& entry) const {
        std::int32_t found = 0;
        for (const std::string& kept : entries)
            if (kept == entry) ++found;
        return found;
    }
    std::vector<std::string> entries;
};

/** The GUI on a new headless back end, a fresh transport, window manager and signal handler, a fake clock,
   the panel classes and a theme with the panel class's icon; a manager named "Devices". */
class DiscoveryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The object library's messages stay: the window manager's "changed" is read by name here.
        ZorvResetSignalHandler();
        ZorvResetGUI();
        ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
        ZorvGetGUI().startup(nullptr);
        trunnelResetForTesting();
        registerDiscoveryClasses();
        ZorvGetWindowManager().reset();
        ZorvGetWindowManager().setTheme(theme.get());
        RootComponent::instance().setTheme(theme.get());
        RootComponent::instance().setApplicationId("zadavutest");
        // Every panel class is of the "ControlPanel" category: its icon serves them all.
        theme->addImage("ClassIcon:ControlPanel");
        manager = makeRef<ControlPanelManager>(String("Devices"));
        manager->addObserver(log.get());
    }
    void TearDown() override {
        if (manager) {
            manager->stopDiscovery();
            manager->removeObserver(log.get());
            manager.reset();
        }
        servers.clear();
        settleDiscovery();
        trunnelResetForTesting();
        ZorvGetWindowManager().reset();
        ZorvGetWindowManager().setTheme(nullptr);
        RootComponent::instance().setTheme(nullptr);
        ZorvResetGUI();
        ZorvResetSignalHandler();
    }

    AnnouncedRoot& serve(const char* classId = kPanelClass, std::string name = "Studio/3",
                         std::string persistentId = "studio-1", std::string category = "DAW") {
        servers.push_back(std::make_unique<AnnouncedRoot>(classId, std::move(name), std::move(persistentId),
                                                          std::move(category)));
        EXPECT_TRUE(servers.back()->isRunning());
        return *servers.back();
    }

    ControlPanelItem* itemOf(const AnnouncedRoot& server) const {
        NetworkItem* item = manager->getNetworkList().findItem(server.getId());
        return item ? ControlPanelItem::castFrom(item->asUnknown()) : nullptr;
    }
    std::vector<std::string> listedNames() const {
        std::vector<std::string> names;
        for (const auto& item : manager->getNetworkList().getItems())
            names.push_back(item->getDescription()->getName().toUTF8());
        return names;
    }
    bool property(const char* name) const {
        Variant value;
        return manager->getProperty(value, name) && value.asBool();
    }

    // The clock is fake unless a test that waits for another process lets it go before SetUp.
    std::unique_ptr<FakeClock> fakeClock = std::make_unique<FakeClock>();
    FakeClock& clock = *fakeClock;
    PanelClassLibrary classes;
    ObjectRef<DiscoveryTheme> theme = makeRef<DiscoveryTheme>();
    ObjectRef<ControlPanelManager> manager;
    ObjectRef<ManagerLog> log = makeRef<ManagerLog>();
    std::vector<std::unique_ptr<AnnouncedRoot>> servers;
};

} // namespace tz::test
