/*
 * Keeps the list of hosts a user can connect to and carries an open from the request to the
 * connected panel. A discovered description passes through createItem, which refuses unsuitable
 * hosts and picks an icon, and then through addItem into the network list; the filter hides
 * in-process services there without removing them. Opening an item only marks it and posts a
 * message, and the panel is opened when that message comes back to notify. The manager also
 * watches the window manager to attach its list model to the start page, and recomputes the list
 * message when discovery, its search state or the items change. The process-wide pointer holds no
 * reference and belongs to the main thread.
 */
#include "app/shell/hostlist/DAWNetworkManager.h"

#include "app/shell/hostlist/HostListModel.h"
#include "app/shell/hostlist/HostProtocol.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUILibrary.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/network/ServerDescription.h"

#include <string>
#include <string_view>

namespace tz {

DEFINE_CLASS_ABSTRACT(DAWNetworkItem, ControlPanelItem, "DAWNetworkItem");

namespace {

// Set by getDAWNetworkManager once the root has accepted the manager, and cleared by InstanceLink
// when that manager is destroyed.
DAWNetworkManager* theInstance TZ_GUARDED_BY(theMainThread) = nullptr;

void signalPlain(Object& subject, const char* name) {
    auto message = makeRef<Message>(MutableCString(name));
    subject.signal(*message);
}

/** Deeper trees are no form of ours. */
constexpr std::int32_t kMaxViewDepth = 64;

bool isNamed(IView& view, const char* name) {
    Variant value;
    return view.getProperty(value, kViewName) && value.isString() && value.asString().toUTF8() == name;
}

/** The server context of a host of this machine in another process, and the system this program runs on,
    as a version text names it. */
constexpr std::int32_t kThisMachineContext = 1;
constexpr const char* kThisSystem = "Linux";

// An item without a description counts as not in-process, so the filter shows it and openDemo
// passes it over.
bool isInProcess(const ServerDescription* description) {
    return description && description->getServerContext() == DAWNetworkManager::kInProcessContext;
}

} // namespace

// ---- DAWNetworkItem ------------------------------------------------------------------------------------

DAWNetworkItem::DAWNetworkItem(ServerDescription* description) : ControlPanelItem(description) {
    getParams().add(makeRef<Parameter>(MutableCString(kSelected)).detach(), kSelectedTag);
}

DAWNetworkItem::~DAWNetworkItem() {
    // A posted open must not reach an item that is going.
    cancelSignals();
}

DAWNetworkItem* DAWNetworkItem::castFrom(IUnknown* object) {
    Object* found = Object::castFrom(object);
    return found && found->canCast<DAWNetworkItem>() ? static_cast<DAWNetworkItem*>(found) : nullptr;
}

// The flag is set before anything is signalled, so an observer that reads the sync state in
// response already sees the item as connecting. The panel itself is left to onOpen, 100 ms later.
void DAWNetworkItem::open() {
    TZ_ASSERT_MAIN_THREAD();
    opening = true;
    select();
    makeRef<Message>(MutableCString(kOnOpen)).detach()->post(this, kOpenDelay);
    signalStateChanged();
}

void DAWNetworkItem::onOpen() {
    // Closing or opening a panel and signalling can run other code that lets go of the item; this
    // reference keeps it alive until the method returns.
    const ObjectRef<DAWNetworkItem> keep(this);
    if (isRemoved()) {
        // The host went while the open waited: nothing to connect to, and nothing stays "connecting".
        opening = false;
        signalStateChanged();
        return;
    }
    // A failed panel is closed first, so that the new request does not end at the old failure.
    if (IControlPanel* panel = getPanel(); panel && panel->getSyncState() == IControlPanel::kFailed)
        closePanel(false);
    openPanel();
    select();
    // Only a panel that is still connecting reports the end of the open later; a panel that could not be
    // made, or one that was open already, reports nothing more.
    IControlPanel* panel = getPanel();
    // The panel is fetched again because the calls above may have replaced it. If it is still
    // kSubscribing the flag stays set, and notify clears it once the panel reports another state.
    if (opening && (!panel || panel->getSyncState() != IControlPanel::kSubscribing)) {
        opening = false;
        signalStateChanged();
    }
}

void DAWNetworkItem::select() {
    if (IParameter* selected = findParameterByTag(kSelectedTag)) selected->setValue(Variant(1), true);
}

void DAWNetworkItem::signalStateChanged() { signalPlain(*this, MessageID::kPropertyChanged); }

bool DAWNetworkItem::getProperty(Variant& value, const char* name) const {
    // Covers the gap between open() and the making of the panel, when there is no panel to ask.
    // The null check on name must come before the string_view, which cannot be built from a null
    // pointer.
    if (opening && !getPanel() && name && std::string_view(name) == ControlPanel::kSyncStateProperty) {
        value = Variant(static_cast<std::int32_t>(IControlPanel::kSubscribing));
        return true;
    }
    return ControlPanelItem::getProperty(value, name);
}

void DAWNetworkItem::notify(ISubject* subject, IMessage& message) {
    // The item's own posted message is recognised by its missing subject together with its id, and
    // it is not passed on to the base class.
    if (!subject && message.getID() == kOnOpen) {
        onOpen();
        return;
    }
    IControlPanel* panel = getPanel();
    // Both pointers are cast to Object before they are compared, since two interfaces of one
    // object can have different addresses. The flag is cleared before the base class handles the
    // message, so whatever that sets off no longer finds the item opening.
    if (opening && panel && Object::castFrom(panel) == Object::castFrom(subject) &&
        message.getID() == MessageID::kPropertyChanged &&
        panel->getSyncState() != IControlPanel::kSubscribing)
        opening = false;
    ControlPanelItem::notify(subject, message);
}

// ---- HostListFilter ------------------------------------------------------------------------------------

HostListFilter::HostListFilter(ControlPanelManager* owner) : manager(owner) {}

bool HostListFilter::accept(IUnknown* object) {
    const NetworkItem* item = NetworkItem::castFrom(object);
    if (!item) return false;
    return !isInProcess(item->getDescription());
}

// ---- DAWNetworkManager ---------------------------------------------------------------------------------

DAWNetworkManager::DAWNetworkManager()
    : ControlPanelManager(String(kName)), hostListModel(makeRef<HostListModel>(&getNetworkList())) {
    setPopupStyle(String(kPopupStyle));
    getParams().add(makeRef<Parameter>(MutableCString(kOpenDemo)).detach(), kOpenDemoTag);
    getParams().add(makeRef<Parameter>(MutableCString(kShowStartPage)).detach(), kShowStartPageTag);
    getParams().add(makeRef<StringParam>(MutableCString(kListMessage)).detach(), kListMessageTag);
    if (ISubject* windows = ZorvGetWindowManager().getSubject()) windows->addObserver(this);
}

DAWNetworkManager::~DAWNetworkManager() {
    if (ISubject* windows = ZorvGetWindowManager().getSubject()) windows->removeObserver(this);
}

DAWNetworkManager::InstanceLink::~InstanceLink() {
    // The comparison matters when a manager other than the process-wide one is destroyed: that one
    // must leave the pointer alone. As the first member declared, the link is destroyed after the
    // manager's other own members.
    if (theInstance == owner) theInstance = nullptr;
}

DAWNetworkManager* DAWNetworkManager::peekInstance() {
    TZ_ASSERT_MAIN_THREAD();
    return theInstance;
}

DAWNetworkManager* getDAWNetworkManager() {
    TZ_ASSERT_MAIN_THREAD();
    if (theInstance) return theInstance;
    auto* made = new DAWNetworkManager;
    // The pointer is set only after the root has accepted the manager, so peekInstance returns
    // null while addChild runs. After a refusal it stays null and the next call tries again.
    if (!RootComponent::instance().addChild(made)) {
        made->release(); // never added: ours alone
        return nullptr;
    }
    // The root holds the reference; the pointer holds none.
    theInstance = made;
    return made;
}

bool DAWNetworkManager::openDemo() {
    TZ_ASSERT_MAIN_THREAD();
    for (const ObjectRef<NetworkItem>& item : getNetworkList().getItems())
        if (isInProcess(item->getDescription())) {
            // Returning straight after the open means the loop never goes on over a list that the
            // open may have changed.
            item->open();
            return true;
        }
    return false;
}

bool DAWNetworkManager::showStartPage() {
    TZ_ASSERT_MAIN_THREAD();
    return ZorvGetWindowManager().showWindow(kStartPage, true);
}

IItemModel* DAWNetworkManager::getHostListModel() const { return hostListModel.get(); }

bool DAWNetworkManager::bindHostList(IView* root) {
    TZ_ASSERT_MAIN_THREAD();
    bool bound = false;
    // A lambda cannot refer to itself by name, so it receives itself as the first argument. A null
    // root ends the walk at once and gives false.
    auto visit = [&](auto& self, IView* view, std::int32_t depth) -> void {
        if (!view || depth > kMaxViewDepth) return;
        if (isNamed(*view, kHostListView)) {
            const auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
            const auto list = adoptRef(tz::queryInterface<IItemView>(host ? host->getController() : nullptr));
            if (list) {
                // Binding is repeated at each window change, so the model is set only where it
                // differs. A view that already has it still counts as bound.
                if (list->getModel() != hostListModel.get()) list->setModel(hostListModel.get());
                bound = true;
            }
        }
        // The walk also continues below a matching view, so several list views in one tree each
        // get the model.
        for (std::int32_t i = 0, count = view->countChildren(); i < count; ++i)
            self(self, view->getChild(i), depth + 1);
    };
    visit(visit, root, 0);
    return bound;
}

void DAWNetworkManager::notify(ISubject* subject, IMessage& message) {
    // Messages from the window manager end here whatever their id; only those from other subjects
    // reach the base class.
    if (subject && subject == ZorvGetWindowManager().getSubject()) {
        if (message.getID() == MessageID::kChanged)
            bindHostList(ZorvGetWindowManager().getWindowView(kStartPage));
        return;
    }
    ControlPanelManager::notify(subject, message);
}

bool DAWNetworkManager::paramChanged(IParameter* parameter) {
    // Any change of this parameter opens the demo, whatever its value, while the start page
    // parameter below acts only when its value is above or otherwise different from its minimum.
    if (parameter && parameter->getTag() == kOpenDemoTag) {
        openDemo();
        return true;
    }
    // A button sets it on as it is pressed and off as it is let go.
    if (parameter && parameter->getTag() == kShowStartPageTag) {
        if (!parameter->getValue().equals(parameter->getMin())) showStartPage();
        return true;
    }
    return ControlPanelManager::paramChanged(parameter);
}

void DAWNetworkManager::startDiscovery() {
    TZ_ASSERT_MAIN_THREAD();
    // The mode is chosen before the base class starts discovery. The message comes last because it
    // depends on the started and searching states.
    getNetworkManager().setDiscoveryMode(kDiscoveryMode);
    ControlPanelManager::startDiscovery();
    getNetworkList().setFilter(makeRef<HostListFilter>(this).get());
    updateListMessage();
}

void DAWNetworkManager::stopDiscovery() {
    ControlPanelManager::stopDiscovery();
    updateListMessage();
}

void DAWNetworkManager::addItem(ObjectRef<NetworkItem> item) {
    // The base class goes first, so the message is worked out from the list that already contains
    // the new item. The moved-from reference must not be used afterwards.
    ControlPanelManager::addItem(std::move(item));
    updateListMessage();
}

void DAWNetworkManager::removeItem(NetworkItem* item) {
    ControlPanelManager::removeItem(item);
    updateListMessage();
}

void DAWNetworkManager::updateListMessage() {
    // An empty list would look like a search that found nothing, or none under way.
    bool listed = false;
    // In-process items are skipped because the filter hides them: a list holding only the demo
    // host looks empty to the user and still needs the searching text.
    for (const ObjectRef<NetworkItem>& item : getNetworkList().getItems())
        listed = listed || !isInProcess(item->getDescription());
    String text;
    // A search that cannot run is reported even when hosts are listed. With a reason "no access"
    // the text ends in "cannot be searched for: no access."; without one it ends in "cannot be
    // searched for.". A stopped discovery leaves the text empty.
    if (isStarted() && !isSearching()) {
        const std::string& problem = getSearchProblem();
        text =
            String::fromUTF8(std::string(kCannotSearchText) + (problem.empty() ? "" : ": ") + problem + ".");
    } else if (isStarted() && !listed) {
        text = String(kSearchingText);
    }
    if (IParameter* message = findParameterByTag(kListMessageTag)) message->fromString(text, false);
}

void DAWNetworkManager::onSearchChanged() { updateListMessage(); }

ObjectRef<NetworkItem> DAWNetworkManager::createItem(ServerDescription* description) {
    TZ_ASSERT_MAIN_THREAD();
    // An empty result means that the host is not offered at all. That goes for a missing
    // description, another category, and a name and version whose protocol level is below 1.
    if (!description || description->getCategory() != kCategory) return {};
    const std::string name = description->getName().toUTF8();
    const std::string version = description->getVersion().toUTF8();
    if (getHostProtocolLevel(name.c_str(), version.c_str()) < 1) return {};
    // The control panel manager makes the host client for every host.
    description->setClassId(panelClassId);
    auto item = makeRef<DAWNetworkItem>(description);
    if (!isInProcess(description)) {
        // The manager's own theme comes first, with the current application theme as the fallback.
        auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
        if (!theme) theme = ObjectRef<ITheme>(ZorvGetThemeManager().getCurrentTheme());
        std::string icon = getHostIconName(name.c_str(), version.c_str());
        // A version that names no system (the stand-alone demo host's): a host of this machine runs on
        // this machine's system.
        if (icon == getHostIconName(name.c_str(), "") &&
            description->getServerContext() == kThisMachineContext)
            icon = getHostIconName(name.c_str(), kThisSystem);
        if (theme)
            if (IImage* image = theme->getImage(icon.c_str())) item->setIcon(image);
    }
    return item;
}

void DAWNetworkManager::onOpenRequested(ControlPanelItem* item) {
    Variant argument;
    argument.setObject(item);
    auto message = makeRef<Message>(MutableCString(kActiveItemChanged), argument);
    // Observers learn of the active item before the GUI is told that a host window is opening.
    signal(*message);
    ZorvSignalGUI(kHostWindowSignal, 0, 0);
}

void DAWNetworkManager::onCloseRequested(ControlPanelItem*) {
    auto message = makeRef<Message>(MutableCString(kActiveItemChanged), Variant(0));
    signal(*message);
}

void DAWNetworkManager::onServerUnavailable(std::int32_t serverId) {
    TZ_ASSERT_MAIN_THREAD();
    NetworkItem* found = getNetworkList().findItem(serverId);
    if (!found) return;
    // Holds the item while it is taken out of the list, so the raw pointer found above does not
    // dangle during the deletion.
    const ObjectRef<NetworkItem> item(found);
    bool windowOpen = false;
    if (const ControlPanelItem* panelItem = ControlPanelItem::castFrom(item->asUnknown());
        panelItem && panelItem->hasWindow())
        windowOpen = ZorvGetWindowManager().isWindowOpen(panelItem->getWindowId().c_str());
    deleteItem(item.get());
    if (windowOpen) ZorvGetWindowManager().openWindow(kStartPage);
}

} // namespace tz
