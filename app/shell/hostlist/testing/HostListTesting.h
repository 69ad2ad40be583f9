// The host list tests' fixture: the discovery fixture with the process-wide host list in place of its
// manager, the host panel class registered, host icons in the theme and the start page's window known.
#pragma once

#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/shell/hostlist/HostListStartUp.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/views/GUILibrary.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace tz::test {

inline constexpr const char* kDemoName = "Tessaro/8.0.0.0 (Demo Mode)";

/** The process-wide host list on the in-process route with a fake clock; a window "StartPage" is known. */
class HostListFixture : public DiscoveryFixture {
protected:
    void SetUp() override {
        DiscoveryFixture::SetUp();
        ZorvClearGUISignals();
        manager->removeObserver(log.get());
        manager.reset();
        registerHostListClasses();
        dropInstance();
        classes.addClass(DAWNetworkManager::kHostPanelClassId, PanelClasses::kCategory);
        for (const char* icon : {"DAWIcon:Tessaro-Win", "DAWIcon:Tessaro-Linux", "DAWIcon:Calvanto-OSX"})
            theme->addImage(icon);
        host = getDAWNetworkManager();
        ASSERT_NE(host, nullptr);
        host->setPanelClassId(DAWNetworkManager::kHostPanelClassId);
        host->addObserver(log.get());
        WindowDescription startPage;
        startPage.name = DAWNetworkManager::kStartPage;
        startPage.form = ControlPanelItem::kEditorForm;
        ASSERT_TRUE(ZorvGetWindowManager().registerWindow(startPage, nullptr));
    }
    void TearDown() override {
        if (host) {
            host->stopDiscovery();
            host->removeObserver(log.get());
        }
        dropInstance();
        ZorvClearGUISignals();
        DiscoveryFixture::TearDown();
    }
    static void dropInstance() {
        if (DAWNetworkManager* instance = DAWNetworkManager::peekInstance()) {
            ASSERT_TRUE(RootComponent::instance().removeChild(instance));
            instance->release();
        }
        ASSERT_EQ(DAWNetworkManager::peekInstance(), nullptr);
    }

    void start() {
        host->startDiscovery();
        ASSERT_TRUE(host->isStarted());
        settleDiscovery();
    }
    /** A service announced with the given context (no server behind it). */
    NetworkItem* announce(const std::string& name, const std::string& version, const char* category,
                          std::int32_t context) {
        auto description = makeRef<ServerDescription>();
        description->setServerId(++lastId);
        description->setName(String::fromUTF8(name));
        description->setVersion(String::fromUTF8(version));
        description->setCategory(String(category));
        description->setServerContext(context);
        description->setUniqueId(String::fromUTF8("service-" + std::to_string(lastId)));
        host->onServerAvailable(description.get());
        return host->getNetworkList().findItem(lastId);
    }
    bool visible(const NetworkItem* item) {
        NetworkItemCollection& list = host->getNetworkList();
        list.collectItems(nullptr);
        for (std::int32_t row = 0; row < list.countVisible(); ++row)
            if (list.getVisibleItem(row) == item) return true;
        return false;
    }
    AnnouncedRoot& serveDemo() { return serve(nullptr, kDemoName, "demo", "DAW"); }
    DAWNetworkItem* itemOf(const AnnouncedRoot& server) const {
        NetworkItem* item = host->getNetworkList().findItem(server.getId());
        return item ? DAWNetworkItem::castFrom(item->asUnknown()) : nullptr;
    }
    static std::int32_t syncStateOf(const DAWNetworkItem& item) {
        Variant value;
        item.getProperty(value, "syncState");
        return value.asInt();
    }
    static std::int32_t selectedOf(const DAWNetworkItem& item) {
        const IParameter* selected = item.findParameterByTag(DAWNetworkItem::kSelectedTag);
        return selected ? selected->getValue().asInt() : -1;
    }
    static bool windowOpen(const DAWNetworkItem& item) {
        return item.hasWindow() && ZorvGetWindowManager().isWindowOpen(item.getWindowId().c_str());
    }
    /** Lets the clock pass ms and runs the messages that became due (the packets they send wait). */
    void pass(std::int64_t ms) {
        clock.advance(ms);
        ZorvGetSignalHandler().pump();
    }
    /** Opens the item and lets the open run and the panel synchronise. */
    void openAndSynchronise(DAWNetworkItem& item) {
        item.open();
        pass(DAWNetworkItem::kOpenDelay);
        settleDiscovery();
    }

    DAWNetworkManager* host = nullptr;
    std::int32_t lastId = 9000;
};

} // namespace tz::test
