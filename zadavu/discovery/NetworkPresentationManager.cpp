/*
 * Carries reports from the network library's thread to the main thread and turns them into a list
 * of items that views can show. Reports, the library's callback object, packs each report into a
 * message; the Mailbox receives it on the main thread and hands it to onPosted, which calls the
 * matching operation. The manager then creates, updates or deletes items in its NetworkList child
 * and signals the change. An idle task retries a search that could not start and gives the network
 * manager and the items their idle time. Most main-thread work hangs on the started flag:
 * startDiscovery must succeed before reports or idle passes have an effect, and stopDiscovery
 * clears it before taking anything down.
 */
#include "zadavu/discovery/NetworkPresentationManager.h"

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/parameters/CommandParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/StringParam.h"
#include "platform/base/Commands.h"
#include "platform/system/DeviceInfo.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/NetworkReports.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(NetworkListener, Component, "NetworkListener");
DEFINE_CLASS_ABSTRACT(NetworkPresentationManager, NetworkListener, "NetworkPresentationManager");

namespace {

Variant objectArgument(Object* object) {
    Variant value;
    value.setObject(object);
    return value;
}

/** Held objects as an iterator: the list's items (the manager's children are its list's items), or their
    descriptions. */
template <class T>
class HeldIterator : public Iterator {
public:
    // The iterator walks its own vector of references, so items that leave the list during a walk
    // stay valid and are still visited.
    explicit HeldIterator(std::vector<ObjectRef<T>> items) : items(std::move(items)) {}
    void first() override { position = 0; }
    // Stops on the last element, not behind it: with three items position becomes 2, so next()
    // gives the third item, while previous() gives the second.
    void last() override { position = items.empty() ? 0 : items.size() - 1; }
    Object* next() override { return position < items.size() ? items[position++].get() : nullptr; }
    // Steps back before reading. After next() has returned the first item, position is 1 and
    // previous() returns that same item again; at position 0 it returns null.
    Object* previous() override {
        return position > 0 && position <= items.size() ? items[--position].get() : nullptr;
    }
    bool done() const override { return position >= items.size(); }

private:
    std::vector<ObjectRef<T>> items;
    std::size_t position = 0;
};

} // namespace

// ---- NetworkListener -----------------------------------------------------------------------------------

/** The library's callbacks: they run on its transport thread, so they only build messages and post them. */
class NetworkListener::Reports : public ITrunnelDiscoveryListener, public ITrunnelErrorHandler {
public:
    explicit Reports(NetworkListener& owner) : owner(owner) {}

    // The description is filled in here, on the reporting thread, so the main thread receives a
    // finished object and never sees the library's record. A null record, or one that assign
    // refuses, posts nothing.
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        if (!record) return;
        auto description = makeRef<ServerDescription>();
        if (!description->assign(serverId, owner.getNetworkManager(), *record)) return;
        owner.post(
            makeRef<Message>(MutableCString(kServerAvailable), objectArgument(description.get())).detach(),
            0);
    }
    void serverUnavailable(std::int32_t serverId) override {
        owner.post(makeRef<Message>(MutableCString(kServerUnavailable), Variant(serverId)).detach(), 0);
    }
    void serverChanged(std::int32_t serverId) override {
        owner.post(makeRef<Message>(MutableCString(kServerChanged), Variant(serverId)).detach(), -1);
    }
    void reportError(const TrunnelErrorRecord* record) override {
        if (!record) return;
        // A record without an address is posted with an empty text, so the receiver needs no null
        // case.
        const String text = String::fromUTF8(record->address ? record->address : "");
        // The order code, address, port, local is a contract with NetworkListener::onPosted, which
        // reads the arguments by index 0 to 3.
        owner.post(makeRef<Message>(MutableCString(kErrorReported), Variant(record->code), Variant(text),
                                    Variant(static_cast<std::int32_t>(record->port)),
                                    Variant(record->local != 0))
                       .detach(),
                   0);
    }

private:
    NetworkListener& owner;
};

/** Where the posted messages go: a separate observer, so that stopping can cancel exactly them. */
class NetworkListener::Mailbox : public Object {
public:
    explicit Mailbox(NetworkListener* owner) : owner(owner) {}
    // The mailbox is reference counted and may outlive its listener; with the pointer cleared, a
    // message that still arrives is ignored.
    void detach() { owner = nullptr; }
    void notify(ISubject* subject, IMessage& message) override {
        // Posted messages arrive without a subject. Anything signalled by a subject is not meant
        // for the listener and is dropped.
        if (!subject && owner) owner->onPosted(message);
    }

private:
    NetworkListener* owner;
};

// Reports and Mailbox receive this while the listener is still being built. That works because
// they only store it: no callback can arrive before addReportReceivers registers them.
NetworkListener::NetworkListener(const String& name)
    : Component(name), networkManager(UCGetNetworkManager()), reports(std::make_unique<Reports>(*this)),
      mailbox(makeRef<Mailbox>(this)) {}

// A subclass may already have removed the receivers; the call then only cancels again. The mailbox
// is detached last, when nothing can post to it any more.
NetworkListener::~NetworkListener() {
    removeReportReceivers();
    mailbox->detach();
}

void NetworkListener::addReportReceivers() {
    TZ_ASSERT_MAIN_THREAD();
    // Makes a second call harmless: the listener is registered once and needs to be removed only
    // once.
    if (receiving) return;
    receiving = true;
    networkManager->addListener(reports.get());
    networkManager->setErrorHandler(reports.get());
}

// Unregisters before cancelling, because a callback running in between could otherwise post a
// message that survives the cancel. The cancel also runs when nothing was registered, and it takes
// back everything in the mailbox, including a subclass's own delayed messages such as the
// manager's deletion retries.
void NetworkListener::removeReportReceivers() {
    if (receiving) {
        networkManager->removeListener(reports.get());
        networkManager->removeErrorHandler(reports.get());
        receiving = false;
    }
    cancelPosted();
}

void NetworkListener::post(IMessage* message, std::int32_t delay) {
    ZorvGetSignalHandler().postMessage(mailbox.get(), message, delay);
}

void NetworkListener::cancelPosted() { ZorvGetSignalHandler().cancelObserver(mailbox.get()); }

// Argument types and positions must match what Reports packed. A message with an unknown name is
// ignored.
void NetworkListener::onPosted(IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& id = message.getID();
    if (id == kServerAvailable) {
        Object* object = Object::castFrom(message.getArg(0).asUnknown());
        // The argument comes back as a plain interface, so the class is checked before the
        // static_cast; a null or foreign object drops the report.
        if (object && object->canCast<ServerDescription>())
            onServerAvailable(static_cast<ServerDescription*>(object));
    } else if (id == kServerUnavailable) {
        onServerUnavailable(message.getArg(0).asInt());
    } else if (id == kServerChanged) {
        onServerChanged(message.getArg(0).asInt());
    } else if (id == kErrorReported) {
        onErrorReported(message.getArg(0).asInt(), message.getArg(1).asString(), message.getArg(2).asInt(),
                        message.getArg(3).asBool());
    }
}

// ---- NetworkPresentationManager ------------------------------------------------------------------------

/** Discovery's idle work, while discovery runs: the run loop sleeps until it is due. */
class NetworkPresentationManager::IdleTask : public IdleClient {
public:
    explicit IdleTask(NetworkPresentationManager& owner) : owner(owner) {}
    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kResultFailed;
        if (iid == IIdleTask::iid || iid == IUnknown::iid) {
            *out = static_cast<IIdleTask*>(this);
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    // Owned by the manager; the idle list holds no reference.
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

    // The due time is worked out from the manager's present state at each call, so a change such
    // as askIdlePass needs no rescheduling here.
    std::int64_t getNextDue() const override {
        TZ_ASSERT_MAIN_THREAD();
        return owner.getNextIdleDue();
    }

protected:
    void onTimer() override { owner.runIdle(); }

private:
    NetworkPresentationManager& owner;
};

NetworkPresentationManager::NetworkPresentationManager(const String& name)
    : Implements(name), idleTask(std::make_unique<IdleTask>(*this)) {
    filterNetworkReports();
    auto list = makeRef<NetworkItemCollection>(String("NetworkList"));
    // The raw pointer is taken before detach empties the reference. It stays valid as long as the
    // list remains a child of the manager.
    networkList = list.get();
    addChild(list.detach());
    addObject("NetworkList", networkList->asUnknown());

    auto rescan = makeRef<CommandParam>(MutableCString(kRescanAll));
    // The same category and name that interpretCommand tests for; the two places must stay in
    // step.
    rescan->setCommand(kNetworkCategory, kRescanAllCommand);
    getParams().add(rescan.detach(), kRescanAllTag);
    getParams().add(makeRef<StringParam>(MutableCString(kErrorMessage)).detach(), kErrorMessageTag);
    getParams().add(makeRef<Parameter>(MutableCString(kErrorState)).detach(), kErrorStateTag);
}

// Both steps must happen here and not be left to the base destructor: the idle task and posted
// messages call into this class, whose members are gone by the time the base destructor runs.
NetworkPresentationManager::~NetworkPresentationManager() {
    idleTask->stop();
    removeReportReceivers();
}

tresult NetworkPresentationManager::initialize(IUnknown* context) {
    // The list and its items have nothing to bring up: whatever they answer, the manager is ready.
    Component::initialize(context);
    return kResultOk;
}

// A null name is looked up as an empty key and falls through to the base class. "hasVisibleItems"
// tells the result of the last collect, so it can lag behind the list until a view collects again.
bool NetworkPresentationManager::getProperty(Variant& value, const char* name) const {
    const std::string_view key(name ? name : "");
    if (key == "hasItems") {
        value = Variant(networkList->countItems() > 0);
    } else if (key == "hasVisibleItems") {
        value = Variant(networkList->countVisible() > 0);
    } else if (key == "hasErrors") {
        const IParameter* state = findParameterByTag(kErrorStateTag);
        // The error state is set to 1 by onErrorReported and back to 0 by "Rescan All".
        value = Variant(state && state->getValue().asInt() != 0);
    } else {
        return NetworkListener::getProperty(value, name);
    }
    return true;
}

bool NetworkPresentationManager::checkCommandCategory(const CommandRequest& command) {
    return std::string_view(command.getCategory()) == kNetworkCategory ||
           NetworkListener::checkCommandCategory(command);
}

bool NetworkPresentationManager::interpretCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    if (std::string_view(command.getCategory()) == kNetworkCategory) {
        const std::string_view name(command.getName());
        if (name == kRescanAllCommand) {
            // A check-only request asks whether the command is available, so it must be answered
            // before anything is started or reset.
            if (command.checkOnly) return true;
            // Gives a search that could not start another chance at once, without waiting for the
            // idle retry. A manager that was never started is not started by this command.
            if (started && !searching) startNetwork();
            getNetworkManager().rescan(1);
            if (IParameter* state = findParameterByTag(kErrorStateTag)) state->setValue(Variant(0), false);
            return true;
        }
        if (name == kSimulateErrorsCommand) {
            if (command.checkOnly) return true;
            getNetworkManager().simulateErrors();
            return true;
        }
    }
    return NetworkListener::interpretCommand(command);
}

Iterator* NetworkPresentationManager::newIterator() const {
    return new HeldIterator<NetworkItem>(networkList->getItems());
}

// Collects references to the descriptions themselves, so the result does not depend on the items
// staying alive.
IIterator* NetworkPresentationManager::newDescriptionIterator() const {
    std::vector<ObjectRef<ServerDescription>> descriptions;
    for (const ObjectRef<NetworkItem>& item : networkList->getItems())
        descriptions.emplace_back(item->getDescription());
    return new HeldIterator<ServerDescription>(std::move(descriptions));
}

void NetworkPresentationManager::signalItem(const char* messageName, NetworkItem* item) {
    auto message = makeRef<Message>(MutableCString(messageName), objectArgument(item));
    signal(*message);
}

namespace {
void signalPlain(Object& subject, const char* messageName) {
    auto message = makeRef<Message>(MutableCString(messageName));
    subject.signal(*message);
}
} // namespace

void NetworkPresentationManager::startDiscovery() {
    TZ_ASSERT_MAIN_THREAD();
    if (started) return;
    std::string ascii;
    // Bytes from 0x80 up are left out, so in UTF-8 a name like "Büro" is announced as "Bro". The
    // cast matters where char is signed: such bytes would be negative there and pass the
    // comparison.
    for (const char c : ZorvGetComputerName())
        if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    getNetworkManager().setLocalName(ascii.c_str());
    startNetwork();
    // The network manager could not start at all. No receivers or idle task are set up, so a later
    // call can simply try again.
    if (!started) return;
    addReportReceivers();
    // Set before the idle task starts, so that its first question for a due time is answered with
    // 0 and a pass runs straight away.
    housekeeping = true;
    idleTask->start(0);
}

void NetworkPresentationManager::startNetwork() {
    // A stopped manager counts as searching: a start that searches is no news.
    const bool wasSearching = !started || searching;
    const std::string wasProblem = searchProblem;
    const std::int32_t result = getNetworkManager().start(0);
    // Without discovery the services of this process (the demo host among them) are still listed: only
    // the network's stay unknown until its port is free.
    // A retry that fails otherwise leaves the started manager as it was.
    started = started || result == kTrunnelOk || result == kTrunnelDiscoveryUnavailable;
    // Running and searching are separate: kTrunnelDiscoveryUnavailable makes started true but
    // leaves searching false, which is what makes the idle pass and "Rescan All" try again.
    searching = result == kTrunnelOk;
    searchProblem = started && !searching ? trunnelDiscoveryFailure() : std::string();
    // Set at every attempt but used only while not searching; a failed retry thus pushes the next
    // one another 2000 ms ahead.
    nextSearch = ZorvGetSystemTicks() + kSearchRetryDelay;
    // Retries that fail for the same reason stay silent. A first start that searches is silent too
    // (true before, true after), while a first start without discovery goes from true to false and
    // is signalled.
    if (searching == wasSearching && searchProblem == wasProblem) return;
    onSearchChanged();
    signalPlain(*this, MessageID::kPropertyChanged);
}

void NetworkPresentationManager::stopDiscovery() {
    TZ_ASSERT_MAIN_THREAD();
    if (!started) return;
    // Reports still on their way describe a discovery that is over: they are taken back first, so
    // nothing queued before the stop lists an item after it.
    started = false;
    searching = false;
    searchProblem.clear();
    removeReportReceivers();
    // Every item is announced and closed while all items still have their manager and their place
    // in the list, so observers and close can use both. Only then are the manager pointers cleared
    // and the list emptied. The loops walk copies, so a handler may change the list.
    for (const ObjectRef<NetworkItem>& item : networkList->getItems()) {
        item->setRemoved(true);
        signalItem(kItemRemoved, item.get());
        item->close(true);
    }
    for (const ObjectRef<NetworkItem>& item : networkList->getItems())
        item->setManager(nullptr);
    networkList->removeAllItems();
    idleTask->stop();
    // One last idle step by hand, since the idle task is already stopped: it lets the network
    // manager finish what closing the items left over before it is stopped.
    getNetworkManager().idle();
    getNetworkManager().stop();
}

void NetworkPresentationManager::runIdle() {
    TZ_ASSERT_MAIN_THREAD();
    if (!started) return;
    // Cleared before the work, not after it, so that an askIdlePass made during this pass leads to
    // another one.
    housekeeping = false;
    if (!searching && ZorvGetSystemTicks() >= nextSearch) startNetwork();
    getNetworkManager().idle();
    for (const ObjectRef<NetworkItem>& item : networkList->getItems())
        item->onIdle();
}

std::int64_t NetworkPresentationManager::getNextIdleDue() const {
    if (!started) return IIdleTask::kNeverDue;
    // Packets and reports come through the main thread's queue, which wakes the run loop itself: the
    // network manager's idle step is only needed for what the main thread left it.
    std::int64_t due = housekeeping ? 0 : searching ? IIdleTask::kNeverDue : nextSearch;
    for (const ObjectRef<NetworkItem>& item : networkList->getItems())
        due = std::min(due, item->getNextIdleDue());
    return due;
}

bool NetworkPresentationManager::isIdleRegistered() const { return idleTask->isRegistered(); }

// Observers of the list's "changed" see the item before it has a manager; those of "itemAdded"
// find it complete. Code that needs getManager should therefore wait for the latter.
void NetworkPresentationManager::addItem(ObjectRef<NetworkItem> item) {
    TZ_ASSERT_MAIN_THREAD();
    if (!item) return;
    const std::int32_t position = findInsertPosition(item.get());
    NetworkItem* added = item.get();
    // A negative position, which is the default of findInsertPosition, or one past the end
    // appends. With three items, -1 and 3 both append, while 1 inserts before the second.
    const bool inserted = position < 0 || position >= networkList->countItems()
                              ? networkList->addChild(added)
                              : networkList->insertChild(position, added);
    // If the list refuses the item, the reference held here releases it on return and nothing is
    // signalled.
    if (!inserted) return;
    item.detach(); // the list holds the reference now
    networkList->announceChanged();
    added->setManager(this);
    signalItem(kItemAdded, added);
    signalPlain(*this, MessageID::kPropertyChanged);
}

void NetworkPresentationManager::onServerAvailable(ServerDescription* description) {
    TZ_ASSERT_MAIN_THREAD();
    // A report that was under way when discovery stopped lists nothing.
    if (!started || !description) return;
    // createItem decides whether a service belongs in this list; an empty result, as in the base
    // class, leaves it out.
    if (ObjectRef<NetworkItem> item = createItem(description)) addItem(std::move(item));
}

// An id that is not listed is ignored, for instance when createItem turned the service down
// earlier.
void NetworkPresentationManager::onServerUnavailable(std::int32_t serverId) {
    if (NetworkItem* item = networkList->findItem(serverId)) deleteItem(item);
}

void NetworkPresentationManager::deleteItem(NetworkItem* item) {
    TZ_ASSERT_MAIN_THREAD();
    if (!item) return;
    if (item->canRemove()) {
        // Keeps the item alive until the end of this block, even if removeItem drops the list's
        // reference.
        const ObjectRef<NetworkItem> keep(item);
        removeItem(item);
        signalPlain(*this, MessageID::kPropertyChanged);
        return;
    }
    // An item that cannot go yet stays listed. The message comes back through onPosted after 1000
    // ms and calls deleteItem again, until the item agrees or has left the list.
    post(makeRef<Message>(MutableCString(kDeleteItem), objectArgument(item)).detach(), kDeleteRetryDelay);
}

void NetworkPresentationManager::onPosted(IMessage& message) {
    // Handled before the base class, which does not know this name. The test is for a prefix, so a
    // new message whose name begins with "deleteItem" would end up here as well.
    if (std::string_view(message.getID().str()).starts_with(kDeleteItem)) {
        NetworkItem* item = NetworkItem::castFrom(message.getArg(0).asUnknown());
        // Still listed: try again; gone meanwhile (removed, or discovery stopped): nothing.
        if (item && item->getParentNode() == networkList) deleteItem(item);
        return;
    }
    NetworkListener::onPosted(message);
}

void NetworkPresentationManager::onServerChanged(std::int32_t serverId) {
    NetworkItem* item = networkList->findItem(serverId);
    if (!item) return;
    TrunnelServerInfo info;
    if (getNetworkManager().getServerInfo(&info, serverId) == kTrunnelOk) {
        ServerDescription& description = *item->getDescription();
        // The length is limited to the size of the field, so a host name that fills it without a
        // terminating zero is not read beyond its end.
        const String host =
            String::fromUTF8(std::string_view(info.hostName, strnlen(info.hostName, sizeof(info.hostName))));
        // The host text is derived from the description, so it is recomputed after the new host is
        // stored, and only when the host differs.
        if (host != description.getHostName()) {
            description.setHostName(host);
            item->updateHostText();
        }
        if (static_cast<std::int32_t>(info.flags) != description.getFlags())
            description.setFlags(static_cast<std::int32_t>(info.flags));
    }
    // Runs even if the server information could not be fetched or nothing in it differed: the
    // report itself counts as a change.
    onItemChanged(item);
    signalItem(kItemChanged, item);
}

void NetworkPresentationManager::onErrorReported(std::int32_t code, const String& text, std::int32_t port,
                                                 bool local) {
    // Only a lost link or a refused connection concerns the listed items; other codes are dropped.
    if (code != kTrunnelErrorLinkLost && code != kTrunnelErrorRefused) return;
    static TranslatedString connectivity(kStringTable, kConnectivityText);
    // Walks a copy holding references, because onNetworkError is virtual and an item may react by
    // leaving the list.
    for (const ObjectRef<NetworkItem>& item : networkList->getItems()) {
        const ServerDescription& description = *item->getDescription();
        const bool thisMachine = description.getServerContext() != 0 && local;
        // The port must match in either case. The address text may differ only for a service that
        // has a server context when the error is marked local.
        const bool concerned =
            (description.getHostAddress() == text || thisMachine) && description.getPort() == port;
        if (!concerned) continue;
        // An error on this machine's own service is passed to the item but not shown to the user.
        // If several other items match, the message names the last of them.
        if (!thisMachine) {
            std::string label = description.getName().toUTF8();
            String host;
            if (const IParameter* hostText = item->findParameterByTag(NetworkItem::kHostNameTag))
                hostText->getString(host);
            // A service "Studio" on host "desk" gives the label "Studio desk"; without a host text
            // the name stands alone.
            if (!host.isEmpty()) label += " " + host.toUTF8();
            std::string message = connectivity.get().toUTF8();
            const std::string placeholder = "%(1)";
            // A translation without the placeholder is shown as it is, without the label.
            if (const std::size_t at = message.find(placeholder); at != std::string::npos)
                message.replace(at, placeholder.size(), label);
            if (IParameter* shown = findParameterByTag(kErrorMessageTag))
                shown->fromString(String::fromUTF8(message), false);
            if (IParameter* state = findParameterByTag(kErrorStateTag)) state->setValue(Variant(1), false);
            signalPlain(*this, MessageID::kPropertyChanged);
        }
        item->onNetworkError(code);
    }
}

} // namespace tz
