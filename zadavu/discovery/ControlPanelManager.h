// ControlPanelManager and ControlPanelItem: the presentation manager of services operated through a control
// panel — which services are listed, in which order and with which icon, at most how many panels stay open,
// "Open Recent" — and the item that connects its panel and shows, hides and closes its editor window; with
// the cascading handler that finds which devices are chained behind which.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/presentation/EditorWindows.h"
#include "platform/base/ObjectRef.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/discovery/NetworkPresentationManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tz {

class AliasParam;
class ControlPanelItem;
class ControlPanelManager;
class IParameter;
class Variant;
struct ClassInfo;

/** Class records of the class library (the process-wide class registry), by class id. */
namespace PanelClasses {
/** The category every control panel class is registered under. */
inline constexpr const char* kCategory = "ControlPanel";
/** Class attributes read here. */
inline constexpr const char* kFamilyTabId = "Device:FamilyTabID";
inline constexpr const char* kRevision = "Class:Revision";
inline constexpr const char* kCascadable = "Device:Cascadable";
inline constexpr const char* kLegacyDevice = "Device:LegacyDevice";
inline constexpr const char* kAvdeccEnabled = "Device:AVDECCEnabled";

/** Whether the class library knows classId; its record into out when it does. */
bool find(const UID& classId, ClassInfo* out = nullptr);
/** One class attribute; false when the class or the attribute is unknown. */
bool getAttribute(const UID& classId, const char* name, Variant& value);
} // namespace PanelClasses

class ControlPanelItem : public Implements<NetworkItem, IDevicePresentation> {
    DECLARE_CLASS(ControlPanelItem, NetworkItem)
public:
    static constexpr std::int32_t kFrameTitleTag = 100;
    static constexpr std::int32_t kOpenWindowTag = 101;
    static constexpr const char* kFrameTitle = "frameTitle";
    static constexpr const char* kOpenWindow = "openWindow";
    static constexpr const char* kPanelChild = "panel";
    static constexpr const char* kEditorForm = "UC/ControlPanelEditor";
    /** The event kind that does not open the item. */
    static constexpr std::int32_t kSecondaryPress = 8;

    explicit ControlPanelItem(ServerDescription* description = nullptr);
    ControlPanelItem(const ControlPanelItem&) = delete;
    ControlPanelItem& operator=(const ControlPanelItem&) = delete;
    /** The panel must have been closed before. */
    ~ControlPanelItem() override;

    static ControlPanelItem* castFrom(IUnknown* object);

    /** The manager as a ControlPanelManager, or null. */
    ControlPanelManager* getPanelManager() const;

    bool isIncompatible() const { return incompatible; }
    void setIncompatible(bool state) { incompatible = state; }
    /** The panel (no new reference), or null. */
    IControlPanel* getPanel() const { return panel.get(); }
    /** The editor window's id while the item has one, else empty: the same for the same host at every
        run (its persistent id, else its name and where it runs), so that its window comes back where it
        was; the item's own name when another window has that id already. */
    const std::string& getWindowId() const { return windowId; }
    /** The editor window's own title: the host's name, and where it runs when another listed host has the
        same name. */
    std::string getWindowTitle() const;
    bool hasWindow() const { return !windowId.empty(); }
    /** The address the editor window was made for ("object://<application id>/<manager>/NetworkList/<item>").
     */
    const std::string& getObjectAddress() const { return objectAddress; }
    std::int64_t getLastOpened() const { return lastOpened; }
    ControlPanelItem* getMaster() const { return master.get(); }
    void setMaster(ControlPanelItem* item);
    bool isOpenPending() const { return openPending; }
    /** Whether the panel is synchronised (sync state 2). */
    bool isSynchronized() const;

    /** Opens the item: the panel connected and, once synchronised, its window shown. */
    void openPanel();
    /** Creates, connects and registers the panel and its window; whether a panel exists afterwards. */
    bool connectPanel();
    /** Hides and closes the window, then disconnects and releases the panel. */
    void closePanel(bool unsubscribe);

    // ---- NetworkItem ----
    void onIdle() override;
    /** Never without a panel. A panel that answers IIdleTask tells through its getNextDue from which tick
        its idle() has work; any other panel has work on every pass. */
    std::int64_t getNextIdleDue() const override;
    void handleEvent(const CellEditInfo& info) override;
    void open() override { openPanel(); }
    bool canRemove() override;
    void close(bool unsubscribe) override { closePanel(unsubscribe); }
    void onNetworkError(std::int32_t code) override;

    // ---- Object, Component ----
    /** ControlPanel classes first, then by serverContext 2, 1, 0, others, then by address. */
    std::int32_t compare(const Object& other) const override;
    /** "syncState", "incompatible"; then NetworkItem's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "panel" while there is a panel (a new reference for the caller). */
    IUnknown* resolveObject(const char* name) override;
    /** "panel" answers the panel's node while there is a panel; other names are real children. */
    IObjectNode* findChildNode(const String& name) const override;
    /** "panel" while there is a panel. */
    bool collectVirtualChildNames(IAttributeQueue& collector) const override;
    /** "Editor" from the panel; nothing else. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** Also the panel's window pages: its editor window shows the panel's pages. */
    tresult queryInterface(const UID& iid, void** out) override;
    /** The panel's "propertyChanged" and the "changed" of "openWindow". */
    void notify(ISubject* subject, IMessage& message) override;

    // ---- IDevicePresentation ----
    IImage* createDeviceImage(IServerDescription* device) override;
    bool getDeviceDescription(String&, IServerDescription*) override { return false; }

private:
    bool incompatible = false;
    ObjectRef<IControlPanel> panel;
    std::string windowId;
    std::string objectAddress;
    std::int64_t lastOpened = 0;
    WeakRef<ControlPanelItem> master;
    bool openPending = false;
    bool destroying = false;
    AliasParam* openWindow = nullptr; // owned by the parameter list

    void onSyncState(std::int32_t state);
    std::string familyTab() const;
    std::string placeName() const;
    std::string whereItRuns() const;
};

class ControlPanelManager : public NetworkPresentationManager {
    DECLARE_CLASS(ControlPanelManager, NetworkPresentationManager)
public:
    class CascadingHandler;

    static constexpr std::int32_t kOpenRecentTag = 100;
    static constexpr const char* kOpenRecent = "openRecent";
    static constexpr const char* kOpenRecentCommand = "Open Recent";
    static constexpr const char* kFilterChanged = "filterChanged";

    explicit ControlPanelManager(const String& name = String());
    ControlPanelManager(const ControlPanelManager&) = delete;
    ControlPanelManager& operator=(const ControlPanelManager&) = delete;
    ~ControlPanelManager() override;

    std::int32_t getMaxOpenPanels() const { return maxOpenPanels; }
    void setMaxOpenPanels(std::int32_t count) { maxOpenPanels = count; }
    const String& getPopupStyle() const { return popupStyle; }
    CascadingHandler& getCascadingHandler() const { return *cascading; }
    WindowVisibility& getWindowVisibility() const { return *visibility; }

    /** The icon of a service (a new reference), or null. */
    ObjectRef<IImage> getIcon(const ServerDescription& description) const;
    /** The items of a device-tab family, from the device tabs manager; none for an empty id. */
    virtual std::vector<ControlPanelItem*> getFamilyItems(const std::string& familyTab);
    /** The item with the largest lastOpened above 0, or null. */
    ControlPanelItem* findRecentItem() const;

    bool getProperty(Variant& value, const char* name) const override;
    bool interpretCommand(const CommandRequest& command) override;

    // ---- NetworkPresentationManager ----
    /** Also subscribes the device tabs manager to this manager's items. */
    void startDiscovery() override;
    /** Also unsubscribes the device tabs manager. */
    void stopDiscovery() override;
    ObjectRef<NetworkItem> createItem(ServerDescription* description) override;
    std::int32_t findInsertPosition(NetworkItem* item) override;
    /** Also retitles the editor windows of hosts of the item's name. */
    void addItem(ObjectRef<NetworkItem> item) override;
    void removeItem(NetworkItem* item) override;
    void onItemChanged(NetworkItem* item) override;

    // ---- added, in this order ----
    virtual void onOpenRequested(ControlPanelItem* /*item*/) {}
    virtual void onCloseRequested(ControlPanelItem* /*item*/) {}
    virtual void onPanelOpened(ControlPanelItem* item);
    virtual bool acceptsServer(const ServerDescription& description);

protected:
    /** The window style of the panels' editor windows ("Popup" unless a subclass says otherwise). */
    void setPopupStyle(const String& style) { popupStyle = style; }

private:
    void retitleWindows();

    std::int32_t maxOpenPanels = -1;
    String popupStyle;
    CascadingHandler* cascading; // a child: the children own it
    ObjectRef<WindowVisibility> visibility;
};

/** Finds which cascadable devices are slaves of which masters ("QuerySlave" out, "UpdateSlave" in) and
    records the master in the slave's item. */
class ControlPanelManager::CascadingHandler : public Component, public ITrunnelPacketHandler {
    DECLARE_CLASS(CascadingHandler, Component)
public:
    static constexpr const char* kQuerySlave = "QuerySlave";
    static constexpr const char* kUpdateSlave = "UpdateSlave";
    static constexpr const char* kAcquireSlave = "acquireSlave";

    explicit CascadingHandler(ControlPanelManager* manager = nullptr);
    CascadingHandler(const CascadingHandler&) = delete;
    CascadingHandler& operator=(const CascadingHandler&) = delete;
    ~CascadingHandler() override;

    /** Whether the item's class is cascadable. */
    static bool isCascadable(NetworkItem* item);

    void start();
    void stop();
    void querySlave(NetworkItem* item);
    void setMaster(ControlPanelItem* slave, ControlPanelItem* master);
    /** Posts "acquireSlave" for slave to the handler (delay 0). */
    void postAcquireSlave(ControlPanelItem* slave);

    std::int32_t getRegistration() const { return registration; }
    std::int32_t countCascadable() const { return static_cast<std::int32_t>(cascadable.size()); }
    std::int32_t countPending() const { return static_cast<std::int32_t>(pending.size()); }

    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override;
    void notify(ISubject* subject, IMessage& message) override;

private:
    WeakRef<ControlPanelManager> manager;
    INetworkManager* networkManager;
    std::int32_t registration = 0;
    std::vector<ObjectRef<ControlPanelItem>> cascadable;
    std::vector<ObjectRef<ControlPanelItem>> pending;
    bool observing = false;

    void onItemAdded(ControlPanelItem* item);
    void onItemRemoved(ControlPanelItem* item);
    void acquireSlave(ControlPanelItem* slave);
    void queryPending();
    bool isListed(ControlPanelItem* item) const;
    void unregister();
};

} // namespace tz
