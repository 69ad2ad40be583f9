// DAWNetworkManager, DAWNetworkItem and HostListFilter: the application's list of workstation hosts — the
// control panel manager specialised for hosts of category "DAW" that the program can serve, with the
// in-process demo host kept out of the visible list but opened on request ("openDemo"), an open that waits
// a moment before it connects, and the start page shown again when the host in front of the user goes.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/discovery/ControlPanelManager.h"

#include <cstdint>

namespace tz {

class DAWNetworkManager;
class HostListModel;
class IItemModel;
class IView;

/** One host of the list: an open is requested at once ("opening", "selected") and carried out after a
    short delay, closing a failed panel first. */
class DAWNetworkItem : public ControlPanelItem {
    DECLARE_CLASS(DAWNetworkItem, ControlPanelItem)
public:
    static constexpr std::int32_t kSelectedTag = static_cast<std::int32_t>(fourCC("sele"));
    static constexpr const char* kSelected = "selected";
    /** The message the item posts to itself, and its delay (ms). */
    static constexpr const char* kOnOpen = "onOpen";
    static constexpr std::int32_t kOpenDelay = 100;

    explicit DAWNetworkItem(ServerDescription* description = nullptr);
    DAWNetworkItem(const DAWNetworkItem&) = delete;
    DAWNetworkItem& operator=(const DAWNetworkItem&) = delete;
    /** Leaves the signal handler (the posted open goes with it) before the panel is let go. */
    ~DAWNetworkItem() override;

    static DAWNetworkItem* castFrom(IUnknown* object);

    /** From an open request until the panel reports a state other than connecting. */
    bool isOpening() const { return opening; }

    /** Marks the item opening and selected, posts the open (kOpenDelay) and signals "propertyChanged". */
    void open() override;
    /** "syncState" is 1 while opening without a panel; then ControlPanelItem's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** The posted open, and the own panel's "propertyChanged"; then ControlPanelItem's. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    bool opening = false;

    void onOpen();
    void select();
    void signalStateChanged();
};

/** The network list's filter of the host list: the in-process service (server context 2) is not shown. */
class HostListFilter : public Counted<INetworkItemFilter> {
public:
    explicit HostListFilter(ControlPanelManager* manager = nullptr);

    ControlPanelManager* getManager() const { return manager.get(); }

    /** A network item without description is shown, one of server context 2 is not, nor anything that is
        no network item. */
    bool accept(IUnknown* item) override;

private:
    WeakRef<ControlPanelManager> manager; // the manager owns the list that holds the filter
};

/** The host list. One per process (getDAWNetworkManager), a child of the root component. Main thread. It
    follows the window manager to give its list to the start page's list view. */
class DAWNetworkManager : public ControlPanelManager {
public:
    static constexpr const char* kName = "DAWNetworkManager";
    static constexpr const char* kCategory = "DAW";
    static constexpr const char* kPopupStyle = "Main";
    static constexpr std::int32_t kOpenDemoTag = static_cast<std::int32_t>(fourCC("demo"));
    static constexpr const char* kOpenDemo = "openDemo";
    /** Pressed (set on), it brings the start page forward: the host windows' way back to the list. */
    static constexpr std::int32_t kShowStartPageTag = static_cast<std::int32_t>(fourCC("spag"));
    static constexpr const char* kShowStartPage = "showStartPage";
    /** What the start page shows over its empty list while discovery runs, or why the network cannot be
        searched (empty otherwise). */
    static constexpr std::int32_t kListMessageTag = static_cast<std::int32_t>(fourCC("lmsg"));
    static constexpr const char* kListMessage = "listMessage";
    static constexpr const char* kSearchingText = "Searching for hosts on the network...";
    /** Followed by ": ", the reason and "." (or only "." without a reason). */
    static constexpr const char* kCannotSearchText = "Hosts on the network cannot be searched for";
    /** The server context of the in-process service (the demo host). */
    static constexpr std::int32_t kInProcessContext = 2;
    /** The discovery configuration the host list asks of the network library. */
    static constexpr std::int32_t kDiscoveryMode = 2;
    /** Signalled to observers: argument the item whose window is being opened, or 0 when one closed. */
    static constexpr const char* kActiveItemChanged = "activeDAWItemChanged";
    /** What the GUI is told when a host's window is being opened: (2, 0, 0). */
    static constexpr std::int32_t kHostWindowSignal = 2;
    /** The window shown when the host in front of the user goes, and its form. */
    static constexpr const char* kStartPage = "StartPage";
    /** The name of the list views that show the host list. */
    static constexpr const char* kHostListView = "NetworkList";
    /** The host panel class ("DAW Client"). */
    static constexpr UID kHostPanelClassId{0x0195FA1D, 0xDEAE, 0x4E94, 0xB9, 0xAF, 0x5F,
                                           0x8D,       0x74,   0x1A,   0x62, 0x8E};

    /** Named kName, popup style "Main", "openDemo" made. getDAWNetworkManager makes the process-wide one. */
    DAWNetworkManager();
    DAWNetworkManager(const DAWNetworkManager&) = delete;
    DAWNetworkManager& operator=(const DAWNetworkManager&) = delete;
    /** Stops following the window manager. */
    ~DAWNetworkManager() override;

    /** The process-wide manager, or null while there is none. */
    static DAWNetworkManager* peekInstance();

    const UID& getPanelClassId() const TZ_REQUIRES(theMainThread) { return panelClassId; }
    void setPanelClassId(const UID& classId) {
        TZ_ASSERT_MAIN_THREAD();
        panelClassId = classId;
    }

    /** Opens the first listed item of the in-process service; false when there is none. */
    bool openDemo();
    /** Opens the start page (again, once closed) in front of the program's other windows; false when
        it is not registered or cannot be made. */
    static bool showStartPage();
    /** The network list as the start page shows it: with a title per host (no new reference). */
    IItemModel* getHostListModel() const;
    /** Gives the host list model to every list view named kHostListView in the tree below root; whether
        one took it. The start page's window is bound whenever the window manager reports a change. */
    bool bindHostList(IView* root);

    // ---- NetworkPresentationManager, ControlPanelManager ----
    /** Deletes the item; opens "StartPage" when its window was open. */
    void onServerUnavailable(std::int32_t serverId) override;
    /** Discovery mode 2, then the control panel manager's start, then the host list filter. */
    void startDiscovery() override;
    void stopDiscovery() override;
    /** Also "listMessage". */
    void addItem(ObjectRef<NetworkItem> item) override;
    void removeItem(NetworkItem* item) override;
    /** Only hosts of category "DAW" of level 1 and above; the class id becomes the host panel class. */
    ObjectRef<NetworkItem> createItem(ServerDescription* description) override;
    /** "activeDAWItemChanged" with the item, then the GUI is told (2, 0, 0). */
    void onOpenRequested(ControlPanelItem* item) override;
    void onCloseRequested(ControlPanelItem* item) override;
    /** "listMessage" says why the network is not searched, or that it is. */
    void onSearchChanged() override;

    // ---- Component ----
    /** "openDemo" opens the in-process service's item, "showStartPage" set on shows the start page;
        other parameters change nothing. */
    bool paramChanged(IParameter* parameter) override;
    /** The window manager's "changed": the start page's list view gets the host list. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    void updateListMessage();

    /** Clears the process-wide pointer when it designates the owner; runs after the destructor's body. */
    struct InstanceLink {
        DAWNetworkManager* owner;
        ~InstanceLink();
    };

    InstanceLink link{this};
    UID panelClassId TZ_GUARDED_BY(theMainThread);
    ObjectRef<HostListModel> hostListModel;
};

/** The process-wide host list, made and added to the root component on the first call (no new
    reference); null when the root would not take it. Main thread. */
DAWNetworkManager* getDAWNetworkManager();

} // namespace tz
