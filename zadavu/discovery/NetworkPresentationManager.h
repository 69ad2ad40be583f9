// NetworkListener and NetworkPresentationManager: what the network library reports about services becomes
// messages posted to the main thread, where the manager keeps the network list of items up to date, shows
// connectivity errors and runs discovery's idle work.
#pragma once

#include "framework/application/components/Component.h"
#include "framework/application/components/IdleClient.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/discovery/NetworkItem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tz {

class IIterator;
class ServerDescription;

/** The descriptions of the services a presentation manager lists; its items answer it through their
    manager. */
class IServerDescriptionList : public IUnknown {
public:
    static constexpr UID iid{0x8E4B2D17, 0x5C03, 0x4A9F, 0xB6, 0x1E, 0x27, 0xD9, 0x40, 0x8A, 0x6C, 0xF3};
    /** A new iterator over the ServerDescription of each listed item, in display order; the caller owns
        it. */
    virtual IIterator* newDescriptionIterator() const = 0;

protected:
    ~IServerDescriptionList() = default;
};

/** Receives the library's reports on its threads and posts each as a message to itself; the main thread
    dispatches them to the four operations below. */
class NetworkListener : public Component {
    DECLARE_CLASS(NetworkListener, Component)
public:
    /** Names of the posted messages. */
    static constexpr const char* kServerAvailable = "serverAvailable";
    static constexpr const char* kServerUnavailable = "serverUnavailable";
    static constexpr const char* kServerChanged = "serverChanged";
    static constexpr const char* kErrorReported = "errorReported";

    explicit NetworkListener(const String& name = String());
    NetworkListener(const NetworkListener&) = delete;
    NetworkListener& operator=(const NetworkListener&) = delete;
    /** Removes the listener and the error handler when they are still registered and cancels what was
        posted. */
    ~NetworkListener() override;

    INetworkManager& getNetworkManager() const { return *networkManager; }

    // ---- added, in this order ----
    virtual void onServerAvailable(ServerDescription* /*description*/) {}
    virtual void onServerUnavailable(std::int32_t /*serverId*/) {}
    virtual void onServerChanged(std::int32_t /*serverId*/) {}
    virtual void onErrorReported(std::int32_t /*code*/, const String& /*text*/, std::int32_t /*port*/,
                                 bool /*local*/) {}

    /** Dispatches one posted message by name (main thread). */
    virtual void onPosted(IMessage& message);

protected:
    /** Registers the discovery listener and the error handler with the network manager. */
    void addReportReceivers();
    /** Removes both (waiting for a report in progress) and cancels every message they posted. */
    void removeReportReceivers() TZ_REQUIRES(theMainThread);
    /** Posts message to this listener's own mailbox after delay ms (any thread). */
    void post(IMessage* message, std::int32_t delay);
    /** Cancels everything posted to the mailbox. */
    void cancelPosted();

private:
    class Reports;
    class Mailbox;

    INetworkManager* networkManager;
    std::unique_ptr<Reports> reports;
    ObjectRef<Mailbox> mailbox;
    bool receiving TZ_GUARDED_BY(theMainThread) = false;
};

/** Keeps the network list of one kind of service: items come and go with discovery, change reports update
    them, connectivity errors are shown. Main thread only, but for the library's reports. */
class NetworkPresentationManager : public Implements<NetworkListener, IServerDescriptionList> {
    DECLARE_CLASS(NetworkPresentationManager, NetworkListener)
public:
    /** Parameters and their tags. */
    static constexpr const char* kRescanAll = "rescanAll";
    static constexpr const char* kErrorMessage = "errorMessage";
    static constexpr const char* kErrorState = "errorState";
    static constexpr std::int32_t kRescanAllTag = 1;
    static constexpr std::int32_t kErrorMessageTag = 2;
    static constexpr std::int32_t kErrorStateTag = 3;
    /** Messages signalled on the manager. */
    static constexpr const char* kItemAdded = "itemAdded";
    static constexpr const char* kItemRemoved = "itemRemoved";
    static constexpr const char* kItemChanged = "itemChanged";
    static constexpr const char* kDeleteItem = "deleteItem";
    /** The command category and its commands. */
    static constexpr const char* kNetworkCategory = "Network";
    static constexpr const char* kRescanAllCommand = "Rescan All";
    static constexpr const char* kSimulateErrorsCommand = "Simulate Errors";
    /** The string table of the connectivity message, and the message. */
    static constexpr const char* kStringTable = "NetworkPresentation";
    static constexpr const char* kConnectivityText = "Limited or no connectivity to \"%(1)\".";
    /** How long a busy item waits before its removal is tried again (ms). */
    static constexpr std::int32_t kDeleteRetryDelay = 1000;
    /** How long a discovery that could not start waits before it is tried again (ms). */
    static constexpr std::int64_t kSearchRetryDelay = 2000;

    /** Installs the report function that prints only on request (filterNetworkReports), makes "NetworkList"
        and the parameters. */
    explicit NetworkPresentationManager(const String& name = String());
    NetworkPresentationManager(const NetworkPresentationManager&) = delete;
    NetworkPresentationManager& operator=(const NetworkPresentationManager&) = delete;
    ~NetworkPresentationManager() override;

    NetworkItemCollection& getNetworkList() const { return *networkList; }
    bool isStarted() const {
        TZ_ASSERT_MAIN_THREAD();
        return started;
    }
    /** Whether services of the network are searched for: started, and discovery runs. Started without it
        (another program holds its port), the services of this process are listed, and discovery is tried
        again every kSearchRetryDelay ms and at "Rescan All". */
    bool isSearching() const {
        TZ_ASSERT_MAIN_THREAD();
        return started && searching;
    }
    /** Why the network is not searched while started: the network library's words; empty otherwise. */
    const std::string& getSearchProblem() const {
        TZ_ASSERT_MAIN_THREAD();
        return searchProblem;
    }

    /** Keeps the context and initializes the children as any component does, then answers ok whatever they
        answer: the list and its items have nothing to bring up. */
    tresult initialize(IUnknown* context) override;
    /** "hasItems", "hasVisibleItems", "hasErrors"; then Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;
    /** Iterates the items of the network list. */
    Iterator* newIterator() const override;
    /** The descriptions of the items of the network list (other children skipped). */
    IIterator* newDescriptionIterator() const override;

    /** removeItem when the item allows it now, else a retry posted for later. */
    void deleteItem(NetworkItem* item);

    // ---- NetworkListener ----
    void onServerAvailable(ServerDescription* description) override;
    void onServerUnavailable(std::int32_t serverId) override;
    void onServerChanged(std::int32_t serverId) override;
    void onErrorReported(std::int32_t code, const String& text, std::int32_t port, bool local) override;
    /** Takes "deleteItem" itself; passes the rest on. */
    void onPosted(IMessage& message) override;

    // ---- added, in this order ----
    /** Starts discovery; a start whose discovery could not open its port still lists the services of this
        process (see isSearching). */
    virtual void startDiscovery();
    /** Removes every item and stops discovery; nothing when not started. */
    virtual void stopDiscovery();
    virtual std::int32_t itemHook1(NetworkItem* /*item*/, std::int32_t /*value*/) { return 0; }
    virtual std::int32_t itemHook2(NetworkItem* /*item*/, std::int32_t /*value*/) { return 0; }
    /** Inserts at findInsertPosition (the list takes the reference), then "changed", the back pointer,
        "itemAdded" and "propertyChanged". */
    virtual void addItem(ObjectRef<NetworkItem> item);
    virtual ObjectRef<NetworkItem> createItem(ServerDescription* /*description*/) { return {}; }
    virtual std::int32_t findInsertPosition(NetworkItem* /*item*/) { return -1; }
    virtual void removeItem(NetworkItem* /*item*/) {}
    virtual void onItemChanged(NetworkItem* /*item*/) {}
    /** isSearching or getSearchProblem changed ("propertyChanged" follows). */
    virtual void onSearchChanged() {}

    /** One pass of discovery's idle work: the network manager's, then each item's. */
    void runIdle();
    /** When the idle task has work (system ticks): while discovery runs, at once after it started and after
        askIdlePass (the network manager finishes what the main thread left it, such as a link no
        subscription uses), else the earliest of the items' getNextIdleDue; never while stopped. */
    std::int64_t getNextIdleDue() const TZ_REQUIRES(theMainThread);
    /** Asks for an idle pass soon (an item let its subscription go). */
    void askIdlePass() TZ_REQUIRES(theMainThread) { housekeeping = true; }
    /** Whether the idle task stands in the GUI's idle list. */
    bool isIdleRegistered() const;

protected:
    /** The shared part of removal for subclasses: marked removed, "itemRemoved", closed, taken from the
        list, back pointer cleared. */
    void signalItem(const char* messageName, NetworkItem* item);

private:
    /** Asks the network manager to start (again): started when only discovery failed. */
    void startNetwork() TZ_REQUIRES(theMainThread);
    class IdleTask;

    std::unique_ptr<IdleTask> idleTask;
    bool started TZ_GUARDED_BY(theMainThread) = false;
    bool searching TZ_GUARDED_BY(theMainThread) = false;
    std::int64_t nextSearch TZ_GUARDED_BY(theMainThread) =
        0; // system ticks: when a discovery that could not start is tried again
    std::string searchProblem TZ_GUARDED_BY(theMainThread);
    bool housekeeping TZ_GUARDED_BY(theMainThread) =
        false;                          // the network manager has work the main thread left it
    NetworkItemCollection* networkList; // a child: the children own it
};

} // namespace tz
