/*
 * Lists the hosts found on the network as items, connects a control panel to each one on demand
 * and manages the windows of those panels. Opening has two phases: an item first creates and
 * connects its panel, and the window is shown once the panel reports that it is synchronized. The
 * manager creates, sorts, titles and removes the items, and closes the longest unused panel when a
 * limit is exceeded. A nested handler asks cascadable hosts for their master by packet and joins
 * the panels of slave and master. Items, manager and handler tell each other of changes by
 * signals, mostly on the main thread.
 */
#include "zadavu/discovery/ControlPanelManager.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/CommandParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/presentation/PlugInClass.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/base/Commands.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/discovery/DeviceTabs.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace tz {

DEFINE_CLASS_ABSTRACT(ControlPanelItem, NetworkItem, "ControlPanelItem");
DEFINE_CLASS(ControlPanelManager, NetworkPresentationManager, "ControlPanelManager");
DEFINE_CLASS_ABSTRACT(ControlPanelManager::CascadingHandler, Component,
                      "ControlPanelManager::CascadingHandler");

namespace {

Variant objectArg(Object* object) {
    Variant value;
    value.setObject(object);
    return value;
}

void signalMessage(Object& subject, const char* name) {
    auto message = makeRef<Message>(MutableCString(name));
    subject.signal(*message);
}

/** ASCII only: window ids and groups are ASCII texts. */
std::string asciiOf(const std::string& utf8) {
    // The cast matters because char may be signed. In UTF-8 every byte of a non-ASCII character is
    // 0x80 or above, so such characters vanish whole: "Büro" becomes "Bro".
    std::string out;
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    return out;
}

/** A version text read as an integer: optional blanks and sign, then at least one digit. */
bool readInteger(const std::string& text, std::int64_t& value) {
    // strtoll reports overflow only through errno and leaves it alone on success, so errno is
    // cleared first. Text after the digits is not examined: "12b" reads as 12, while "b12" fails
    // because end stays at start.
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(start, &end, 10);
    return end != start && errno == 0;
}

// True only for a class registered under the panel category. Classes registered under another
// category are still accepted by acceptsServer, but compare() sorts them behind the panels.
bool isPanelClass(const UID& classId) {
    ClassInfo info;
    return PanelClasses::find(classId, &info) && info.category == PanelClasses::kCategory;
}

/** 2, 1, 0, then anything else. */
std::int32_t contextRank(std::int32_t context) {
    switch (context) {
    case 2:
        return 0;
    case 1:
        return 1;
    case 0:
        return 2;
    default:
        return 3;
    }
}

// std::less gives a total order even for pointers to unrelated objects, which the built-in
// comparison does not promise.
std::int32_t compareAddresses(const void* a, const void* b) {
    return std::less<const void*>()(a, b) ? -1 : (a == b ? 0 : 1);
}

/** The size theme gives form (its root view, made once without a controller, so that no panel view is
    made for it); empty when the theme has no such form. */
Rect formSize(ITheme* theme, const char* form) {
    const ObjectRef<IView> view = theme ? adoptRef(theme->createView(form, nullptr)) : ObjectRef<IView>();
    return view ? view->getSize() : Rect();
}

} // namespace

// ---- class records -------------------------------------------------------------------------------------

bool PanelClasses::find(const UID& classId, ClassInfo* out) {
    // A null id never reaches the registry, so an entry without a class is simply not found.
    return !classId.isNull() && ClassRegistry::lookupClass(classId, out);
}

bool PanelClasses::getAttribute(const UID& classId, const char* name, Variant& value) {
    return ClassRegistry::lookupClassAttribute(classId, name, value);
}

// ---- ControlPanelItem ----------------------------------------------------------------------------------

ControlPanelItem::ControlPanelItem(ServerDescription* entry) : Implements(entry) {
    // Both parameters are handed over to the parameter list by detach(). openWindow stays a plain
    // pointer into that list and must not be used after the list has gone.
    auto* title = makeRef<StringParam>(MutableCString(kFrameTitle)).detach();
    getParams().add(title, kFrameTitleTag);
    title->fromString(getDescription()->getName(), false);
    auto alias = makeRef<AliasParam>(MutableCString(kOpenWindow));
    alias->setFlag(IParameter::kNotifyController, true);
    openWindow = alias.get();
    getParams().add(alias.detach(), kOpenWindowTag);
}

ControlPanelItem::~ControlPanelItem() {
    // A panel still open here was not closed by its owner: it is let go without a word to the host, and
    // nobody hears of it from an item that is going.
    destroying = true;
    if (panel || hasWindow()) closePanel(false);
}

ControlPanelItem* ControlPanelItem::castFrom(IUnknown* object) {
    Object* found = Object::castFrom(object);
    return found && found->canCast<ControlPanelItem>() ? static_cast<ControlPanelItem*>(found) : nullptr;
}

// Null when the item has no manager or one of another kind. Callers have to cope with that;
// opening and closing then work without family and limit handling.
ControlPanelManager* ControlPanelItem::getPanelManager() const {
    NetworkPresentationManager* manager = getManager();
    return manager && manager->canCast<ControlPanelManager>() ? static_cast<ControlPanelManager*>(manager)
                                                              : nullptr;
}

// Records the link only. The panels themselves are joined by CascadingHandler::acquireSlave, or
// parted by its setMaster.
void ControlPanelItem::setMaster(ControlPanelItem* item) { master = item; }

bool ControlPanelItem::isSynchronized() const {
    return panel && panel->getSyncState() == IControlPanel::kSynchronized;
}

// Empty when the class record names no family. getFamilyItems answers an empty id with no items,
// so such a window never swaps places with another.
std::string ControlPanelItem::familyTab() const {
    Variant value;
    if (!PanelClasses::getAttribute(getDescription()->getClassId(), PanelClasses::kFamilyTabId, value))
        return {};
    return asciiOf(value.asString().toUTF8());
}

// Shows the window at once if the panel is synchronized; otherwise notes the wish in openPending
// and connects. onSyncState then calls this method a second time, which takes the first branch.
void ControlPanelItem::openPanel() {
    TZ_ASSERT_MAIN_THREAD();
    // The calls below reach the manager and the window manager, whose listeners may drop the last
    // outside reference to this item.
    const ObjectRef<ControlPanelItem> keep(this);
    // The manager hears of the request even when the item is incompatible and the method stops
    // right after it.
    if (ControlPanelManager* manager = getPanelManager()) manager->onOpenRequested(this);
    if (incompatible) return;
    // findRecentItem and the panel limit both compare this time; a value of 0 counts as never
    // opened.
    lastOpened = ZorvGetSystemTicks();
    if (isSynchronized()) {
        if (!hasWindow()) return;
        IWindowManager& windows = ZorvGetWindowManager();
        if (!windows.isWindowShown(windowId.c_str())) {
            // If a window of the same family is already on screen, this one takes its place
            // instead of appearing beside it. Only the first visible sibling is replaced.
            ControlPanelManager* manager = getPanelManager();
            if (manager)
                for (ControlPanelItem* other : manager->getFamilyItems(familyTab())) {
                    if (other == this || !other->hasWindow() ||
                        !windows.isWindowShown(other->windowId.c_str()))
                        continue;
                    windows.replaceWindow(other->windowId.c_str(), windowId.c_str());
                    return;
                }
        }
        windows.showWindow(windowId.c_str(), true);
        return;
    }
    // Set before connecting, because the panel may report its state while connectPanel is still
    // running and onSyncState would then find no open to complete. If a panel is already
    // connecting, connectPanel returns at once and the flag alone finishes the job.
    openPending = true;
    connectPanel();
}

// Creates the panel, ties it to the device and registers a window for it without showing it.
// Returns whether a panel exists at the end, so a second call is harmless. An incompatible item
// never gets a panel here.
bool ControlPanelItem::connectPanel() {
    TZ_ASSERT_MAIN_THREAD();
    if (panel || incompatible) return panel != nullptr;
    const ObjectRef<ControlPanelItem> keep(this);
    // An entry without a class id gets the instance registered under the interface id of
    // IControlPanel.
    const UID classId =
        getDescription()->getClassId().isNull() ? IControlPanel::iid : getDescription()->getClassId();
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(classId, IControlPanel::iid, &made) != kResultOk || !made)
        return false;
    panel = adoptRef(static_cast<IControlPanel*>(made));

    // Observing starts before initialize and setDevice, so state changes during those calls
    // already arrive in notify().
    if (Object* object = Object::castFrom(panel.get())) object->addObserver(this);
    if (const auto lifecycle = adoptRef(tz::queryInterface<IComponentLifecycle>(panel.get())))
        lifecycle->initialize(asUnknown());
    panel->setDevice(getDescription()->asUnknown());
    if (!panel) return false; // the panel went while it connected

    ControlPanelManager* manager = getPanelManager();
    const std::string application = RootComponent::instance().getApplicationId().str();
    const std::string managerName = manager ? manager->getName().toUTF8() : std::string();
    objectAddress = "object://" + application + "/" + managerName + "/NetworkList/" + getName().toUTF8();

    IWindowManager& windows = ZorvGetWindowManager();
    // The preferred id is built from what identifies the host. The item's own name steps in when
    // there is nothing to build from or another window already has that id.
    windowId = placeName();
    if (windowId.empty() || windows.isRegistered(windowId.c_str())) windowId = asciiOf(getName().toUTF8());
    WindowDescription window;
    window.name = windowId;
    window.form = kEditorForm;
    window.style = manager ? manager->getPopupStyle().toUTF8() : std::string("Popup");
    window.group = familyTab();
    // The window takes the editor form's size (a stored size, restored later, still wins).
    auto theme = manager ? adoptRef(tz::queryInterface<ITheme>(manager->getTheme())) : ObjectRef<ITheme>();
    if (!theme) theme = ObjectRef<ITheme>(ZorvGetThemeManager().getCurrentTheme());
    const Rect size = formSize(theme.get(), kEditorForm);
    // Only width and height of the form are used, with the origin set to 0. An empty size leaves
    // the description's own default untouched.
    if (!size.isEmpty()) window.size = Rect(0, 0, size.width(), size.height());
    // The window's controller is what the address names; a manager outside the root's tree (one made
    // on its own, as tests do) has no address that resolves, and its item stands for itself.
    const bool registered = EditorWindows::resolve(objectAddress.c_str())
                                ? EditorWindows::registerWindow(window, objectAddress.c_str())
                                : windows.registerWindow(window, asUnknown());
    // A failed registration costs only the window. The panel stays connected, and the manager is
    // still told of it below.
    if (!registered) {
        windowId.clear();
    } else {
        // The host's name heads its window's title.
        windows.setWindowTitle(windowId.c_str(), getWindowTitle().c_str());
        // From here on openWindow follows the visibility parameter of this window id, and its
        // changes reach notify() as requests to open or close.
        if (manager) openWindow->setOriginal(manager->getWindowVisibility().getParameter(windowId.c_str()));
    }
    // Comes last, when panel and window are in place: the manager may now close another panel to
    // keep its limit and may start joining this one to its master.
    if (manager) manager->onPanelOpened(this);
    // Asked again rather than assumed, since the calls above run foreign code that may have closed
    // this panel.
    return panel != nullptr;
}

std::string ControlPanelItem::whereItRuns() const {
    const ServerDescription& description = *getDescription();
    if (description.getServerContext() == kTrunnelInProcessContext) return "in this program";
    const std::string host = hostTextOf(description).toUTF8();
    return host.empty() ? std::string() : "on " + host;
}

// Builds a window id that stays the same between runs where possible. A persistent id "ab12" gives
// "Host ab12"; without one, a host "Desk" on the machine "rack" gives "Host Desk rack". An entry
// whose name has no ASCII characters gives an empty text, and connectPanel then chooses another
// id.
std::string ControlPanelItem::placeName() const {
    const ServerDescription& description = *getDescription();
    if (!description.getPersistentId().isEmpty())
        return "Host " + asciiOf(description.getPersistentId().toUTF8());
    // Where it runs by the machine's name, which outlives its address.
    const std::string name = asciiOf(description.getName().toUTF8());
    const String& host =
        description.getHostName().isEmpty() ? description.getHostAddress() : description.getHostName();
    const std::string where = description.getServerContext() == kTrunnelInProcessContext
                                  ? std::string("in this program")
                                  : asciiOf(host.toUTF8());
    return name.empty() ? std::string() : "Host " + name + " " + where;
}

// The place is added only when another listed item, not marked as removed, has the same name. A
// lone "Desk" stays "Desk"; with a second one listed it becomes "Desk in this program" or "Desk on
// " and its host. An unknown place adds nothing.
std::string ControlPanelItem::getWindowTitle() const {
    const String& name = getDescription()->getName();
    bool shared = false;
    if (NetworkPresentationManager* manager = getManager())
        for (const ObjectRef<NetworkItem>& listed : manager->getNetworkList().getItems())
            shared = shared || (listed.get() != this && !listed->isRemoved() &&
                                listed->getDescription()->getName() == name);
    const std::string where = shared ? whereItRuns() : std::string();
    return where.empty() ? name.toUTF8() : name.toUTF8() + " " + where;
}

// Undoes connectPanel in order: first the window, then the panel. Each half is skipped if it does
// not exist, so the method can be called on an item that is already closed. The flag is passed on
// to the panel's disconnect.
void ControlPanelItem::closePanel(bool unsubscribe) {
    TZ_ASSERT_MAIN_THREAD();
    const ObjectRef<ControlPanelItem> keep(this);
    if (hasWindow()) {
        IWindowManager& windows = ZorvGetWindowManager();
        if (windows.isWindowShown(windowId.c_str())) {
            // Looks for a sibling of the family whose window is registered but hidden. If there is
            // one, it takes over the place on screen, so closing one tab brings up another instead
            // of leaving a gap.
            ControlPanelItem* replacement = nullptr;
            if (ControlPanelManager* manager = getPanelManager())
                for (ControlPanelItem* other : manager->getFamilyItems(familyTab()))
                    if (other != this && other->hasWindow() &&
                        !windows.isWindowShown(other->windowId.c_str())) {
                        replacement = other;
                        break;
                    }
            if (replacement)
                windows.replaceWindow(windowId.c_str(), replacement->windowId.c_str());
            else
                windows.hideWindow(windowId.c_str());
        }
        // The alias is cut loose before the window closes, otherwise the window's change of
        // visibility would come back through notify() as another close request.
        openWindow->setOriginal(nullptr);
        // The member is emptied before the window is closed, so code called back from there no
        // longer finds the old id in this item.
        const std::string id = std::exchange(windowId, std::string());
        windows.closeWindow(id.c_str());
        windows.unregisterWindow(id.c_str());
    }
    // An open that waited for this panel can no longer complete.
    openPending = false;
    if (panel) {
        // The panel leaves the member first. Whatever runs during disconnect and terminate then
        // sees an item without a panel, and the panel's last state changes are not taken for this
        // item's own in notify().
        const ObjectRef<IControlPanel> closing = std::move(panel);
        closing->disconnect(unsubscribe);
        if (const auto lifecycle = adoptRef(tz::queryInterface<IComponentLifecycle>(closing.get())))
            lifecycle->terminate();
        if (Object* object = Object::castFrom(closing.get())) object->removeObserver(this);
        // The network manager lets a link go that no subscription uses any more on its next idle step.
        if (NetworkPresentationManager* manager = getManager()) manager->askIdlePass();
        // The panel can no longer report through this item, so the final state is announced by
        // hand.
        onSyncState(IControlPanel::kNotConnected);
    }
}

// Completes or drops a waiting open, then announces the change. States other than kSynchronized
// and kFailed leave the open waiting.
void ControlPanelItem::onSyncState(std::int32_t state) {
    if (openPending && (state == IControlPanel::kSynchronized || state == IControlPanel::kFailed)) {
        // Cleared before openPanel runs, so a state reported during that call cannot start the
        // same open twice.
        openPending = false;
        if (state == IControlPanel::kSynchronized) openPanel();
    }
    if (!destroying) signalMessage(*this, MessageID::kPropertyChanged);
}

void ControlPanelItem::onIdle() {
    if (panel) panel->idle();
}

// Without a panel there is nothing to do, hence kNeverDue. A panel that offers no schedule gives
// 0, so it is not taken for one that is never due.
std::int64_t ControlPanelItem::getNextIdleDue() const {
    if (!panel) return IIdleTask::kNeverDue;
    if (const auto schedule = adoptRef(tz::queryInterface<IIdleTask>(panel.get())))
        return schedule->getNextDue();
    return 0;
}

// A secondary press on the cell does not open the panel; a cell activation that carries no event
// does.
void ControlPanelItem::handleEvent(const CellEditInfo& info) {
    if (info.event && info.event->type == kSecondaryPress) return;
    open();
}

// A connected panel can object to the removal through its lifecycle interface. Without a panel, or
// without that interface, nothing stands in the way.
bool ControlPanelItem::canRemove() {
    if (!panel) return true;
    const auto lifecycle = adoptRef(tz::queryInterface<IComponentLifecycle>(panel.get()));
    return !lifecycle || lifecycle->canTerminate();
}

void ControlPanelItem::onNetworkError(std::int32_t code) {
    if (panel) panel->onNetworkError(code);
}

// Sorts panel classes first, then by server context in the order 2, 1, 0, others, and last by
// address. The address step makes two different items never compare equal, which keeps the order
// strict but says nothing about their names.
std::int32_t ControlPanelItem::compare(const Object& other) const {
    const auto* item = dynamic_cast<const ControlPanelItem*>(&other);
    if (!item) return compareAddresses(this, &other);
    const bool mine = isPanelClass(getDescription()->getClassId());
    const bool theirs = isPanelClass(item->getDescription()->getClassId());
    if (mine != theirs) return mine ? -1 : 1;
    const std::int32_t a = contextRank(getDescription()->getServerContext());
    const std::int32_t b = contextRank(item->getDescription()->getServerContext());
    if (a != b) return a < b ? -1 : 1;
    return compareAddresses(this, item);
}

bool ControlPanelItem::getProperty(Variant& value, const char* name) const {
    const std::string_view key(name ? name : "");
    if (key == ControlPanel::kSyncStateProperty) {
        // Without a panel an incompatible item reports kFailed, although nothing was ever tried,
        // and any other item reports 0.
        value = Variant(panel ? panel->getSyncState() : (incompatible ? IControlPanel::kFailed : 0));
    } else if (key == "incompatible") {
        value = Variant(incompatible);
    } else {
        return NetworkItem::getProperty(value, name);
    }
    return true;
}

IUnknown* ControlPanelItem::resolveObject(const char* name) {
    if (panel && name && std::string_view(name) == kPanelChild) {
        panel->retain(); // the caller's reference, as every resolver answers
        return panel.get();
    }
    return NetworkItem::resolveObject(name);
}

IObjectNode* ControlPanelItem::findChildNode(const String& name) const {
    // The panel keeps its node alive: node results carry no reference.
    if (panel && name == kPanelChild) return adoptRef(tz::queryInterface<IObjectNode>(panel.get())).get();
    return NetworkItem::findChildNode(name);
}

// The panel is the only virtual child, and it exists only while connected. The name added here is
// the one that resolveObject and findChildNode answer to.
bool ControlPanelItem::collectVirtualChildNames(IAttributeQueue& collector) const {
    if (!panel) return false;
    collector.addValue(Variant(String(kPanelChild)));
    return true;
}

// The pages come from the panel, not from the item, so the answer to this one interface changes
// when the panel is connected or closed.
tresult ControlPanelItem::queryInterface(const UID& iid, void** out) {
    if (iid == IWindowPages::iid && panel) return panel->queryInterface(iid, out);
    return Implements::queryInterface(iid, out);
}

// Only the editor view is passed on to the panel. Other names, and calls made before a panel
// exists, get null.
IView* ControlPanelItem::makeView(const char* name, const Variant& data, const Rect& bounds) {
    if (!panel || !name || std::string_view(name) != ControlPanel::kEditorView) return nullptr;
    const auto provider = adoptRef(tz::queryInterface<IViewProvider>(panel.get()));
    return provider ? provider->makeView(name, data, bounds) : nullptr;
}

void ControlPanelItem::notify(ISubject* subject, IMessage& message) {
    // The panel's subject and its IControlPanel pointer may be different interfaces of one object,
    // so both are cast to Object before they are compared.
    if (panel && subject && Object::castFrom(panel.get()) == Object::castFrom(subject)) {
        if (message.getID() == MessageID::kPropertyChanged) onSyncState(panel->getSyncState());
        return;
    }
    if (subject && subject == static_cast<ISubject*>(openWindow)) {
        if (message.getID() != MessageID::kChanged) return;
        const Variant& first = message.getArgCount() > 0 ? message.getArg(0) : Variant::empty();
        // The alias also sends kChanged when setOriginal gives it another target. That is this
        // class's own doing in connectPanel and closePanel, not a wish to open or close.
        if (first.isInt() && first.asInt() == AliasParam::kOriginalChanged) return;
        ControlPanelManager* manager = getPanelManager();
        if (!manager) return;
        if (openWindow->getValue().asInt() != 0)
            manager->onOpenRequested(this);
        else
            manager->onCloseRequested(this);
        return;
    }
    NetworkItem::notify(subject, message);
}

// Ignores the description passed in and uses the item's own. detach() hands the reference to the
// caller.
IImage* ControlPanelItem::createDeviceImage(IServerDescription*) {
    ControlPanelManager* manager = getPanelManager();
    return manager ? manager->getIcon(*getDescription()).detach() : nullptr;
}

// ---- ControlPanelManager -------------------------------------------------------------------------------

ControlPanelManager::ControlPanelManager(const String& name)
    : NetworkPresentationManager(name), popupStyle("Popup"), visibility(makeRef<WindowVisibility>()) {
    auto recent = makeRef<CommandParam>(MutableCString(kOpenRecent));
    recent->setCommand(kNetworkCategory, kOpenRecentCommand);
    getParams().add(recent.detach(), kOpenRecentTag);
    // The child list owns the handler; cascading is a plain pointer to it for direct calls.
    auto handler = makeRef<CascadingHandler>(this);
    cascading = handler.get();
    addChild(handler.detach());
}

ControlPanelManager::~ControlPanelManager() {
    // Panels and windows go with their items; nothing of discovery outlives the manager.
    if (isStarted()) stopDiscovery();
    // Items listed by hand (not by discovery) are closed too: a registered window holds its item.
    for (const ObjectRef<NetworkItem>& item : getNetworkList().getItems()) {
        item->close(false);
        // Others may hold the item longer than the manager lives, so its way back is cut. This has
        // to follow close(), which still asks the manager for the family and for an idle pass.
        item->setManager(nullptr);
    }
    cascading->stop();
}

// Tries the icon of the class itself first, then the one of its category. The categories "AUD" and
// "MID" are looked up as "AudioDevice" and "MidiDevice", all others as the panel category. The
// result may be empty, and createItem then refuses the entry.
ObjectRef<IImage> ControlPanelManager::getIcon(const ServerDescription& description) const {
    PlugInClass record(description.getClassId(), description.getName(), String(PanelClasses::kCategory));
    if (description.getCategory() == "AUD")
        record.setCategory(String("AudioDevice"));
    else if (description.getCategory() == "MID")
        record.setCategory(String("MidiDevice"));
    if (IImage* icon = record.findIcon()) return ObjectRef<IImage>(icon);
    return ObjectRef<IImage>(PlugInCategory(record.getCategory()).findIcon());
}

// Picks the item with the latest opening time. With times 0, 500 and 900 it is the third; an item
// with 0 was never opened and is passed over. Null means nothing has been opened yet.
ControlPanelItem* ControlPanelManager::findRecentItem() const {
    ControlPanelItem* recent = nullptr;
    for (const ObjectRef<NetworkItem>& entry : getNetworkList().getItems()) {
        ControlPanelItem* item = ControlPanelItem::castFrom(entry->asUnknown());
        if (item && item->getLastOpened() > 0 && (!recent || item->getLastOpened() > recent->getLastOpened()))
            recent = item;
    }
    return recent;
}

bool ControlPanelManager::getProperty(Variant& value, const char* name) const {
    if (name && std::string_view(name) == "hasRecentItem") {
        value = Variant(findRecentItem() != nullptr);
        return true;
    }
    return NetworkPresentationManager::getProperty(value, name);
}

bool ControlPanelManager::interpretCommand(const CommandRequest& command) {
    if (std::string_view(command.getCategory()) == kNetworkCategory &&
        std::string_view(command.getName()) == kOpenRecentCommand) {
        ControlPanelItem* item = findRecentItem();
        if (!item) return false;
        // A mere check answers whether the command is available, which depends on a recent item,
        // and must not open anything.
        if (!command.checkOnly) item->open();
        return true;
    }
    return NetworkPresentationManager::interpretCommand(command);
}

void ControlPanelManager::startDiscovery() {
    // The device tabs follow this manager's items from its first one on.
    if (!isStarted()) addObserver(&DeviceTabsManager::instance());
    NetworkPresentationManager::startDiscovery();
    if (isStarted()) cascading->start();
}

void ControlPanelManager::stopDiscovery() {
    // Remembered now because the base class ends the started state, and the observer may only be
    // taken off if it was added.
    const bool wasStarted = isStarted();
    // The handler stops before the base class does, so items removed during the shutdown cause no
    // queries to their hosts.
    cascading->stop();
    NetworkPresentationManager::stopDiscovery();
    // hasInstance() keeps a shutdown from creating the tabs singleton merely to unregister from
    // it.
    if (wasStarted && DeviceTabsManager::hasInstance()) removeObserver(&DeviceTabsManager::instance());
}

std::vector<ControlPanelItem*> ControlPanelManager::getFamilyItems(const std::string& familyTab) {
    if (familyTab.empty()) return {};
    return DeviceTabsManager::instance().getFamilyItems(familyTab);
}

// Any registered class will do here, whatever its category.
bool ControlPanelManager::acceptsServer(const ServerDescription& description) {
    return PanelClasses::find(description.getClassId());
}

// Returns an empty reference for an entry of unknown class or without an icon. A version that
// differs from the registered revision does not keep the host off the list: the item is only
// marked incompatible and cannot be opened. With revision 3, "3" matches, while "4" and "beta" do
// not. A class without a revision accepts every version.
ObjectRef<NetworkItem> ControlPanelManager::createItem(ServerDescription* description) {
    if (!description || !acceptsServer(*description)) return {};
    const ObjectRef<IImage> icon = getIcon(*description);
    if (!icon) return {};
    bool incompatible = false;
    Variant revision;
    if (PanelClasses::getAttribute(description->getClassId(), PanelClasses::kRevision, revision)) {
        std::int64_t version = 0;
        // A version that is no number cannot match any revision.
        incompatible =
            !readInteger(description->getVersion().toUTF8(), version) || version != revision.asInt64();
    }
    auto item = makeRef<ControlPanelItem>(description);
    item->setIncompatible(incompatible);
    item->setIcon(icon.get());
    return item;
}

// Counts the listed items that do not sort behind the new one, which is its index as long as the
// list is already in order. Contexts 2, 1 and 7 in the list and a new item of the same kind with
// context 0 give position 2. Null gives -1.
std::int32_t ControlPanelManager::findInsertPosition(NetworkItem* item) {
    if (!item) return -1;
    std::int32_t position = 0;
    for (const ObjectRef<NetworkItem>& listed : getNetworkList().getItems())
        if (item->compare(*listed) >= 0) ++position;
    return position;
}

void ControlPanelManager::addItem(ObjectRef<NetworkItem> item) {
    NetworkPresentationManager::addItem(std::move(item));
    // A new item can make a name ambiguous that was unique before, so windows that are already
    // open need their titles built again.
    retitleWindows();
}

// The order matters. The mark comes first, so titles no longer count this item; listeners hear of
// the removal while panel and manager are still attached; closing needs the manager; only then are
// the link and the list entry dropped. The extra reference keeps the item alive past the list's
// own.
void ControlPanelManager::removeItem(NetworkItem* item) {
    if (!item) return;
    const ObjectRef<NetworkItem> keep(item);
    item->setRemoved(true);
    signalItem(kItemRemoved, item);
    item->close(false);
    item->setManager(nullptr);
    getNetworkList().removeItem(item);
    // A host that shared its name with the removed one may now be the only one left and loses the
    // addition to its title.
    retitleWindows();
}

void ControlPanelManager::retitleWindows() {
    IWindowManager& windows = ZorvGetWindowManager();
    for (const ObjectRef<NetworkItem>& entry : getNetworkList().getItems())
        if (ControlPanelItem* item = ControlPanelItem::castFrom(entry->asUnknown());
            item && item->hasWindow())
            windows.setWindowTitle(item->getWindowId().c_str(), item->getWindowTitle().c_str());
}

// A changed entry may have a new master, so its host is asked again. Hosts that do not cascade are
// filtered out by querySlave.
void ControlPanelManager::onItemChanged(NetworkItem* item) { cascading->querySlave(item); }

// Enforces the limit of open panels, with 0 or less meaning no limit, and closes at most one panel
// per call. With a limit of 2 and panels opened at 100, 200 and 300, the one from 100 goes. Panels
// connected only as masters have the time 0: they count towards the limit but are never chosen.
void ControlPanelManager::onPanelOpened(ControlPanelItem* item) {
    if (maxOpenPanels > 0) {
        std::int32_t open = 0;
        ControlPanelItem* oldest = nullptr;
        for (const ObjectRef<NetworkItem>& entry : getNetworkList().getItems()) {
            ControlPanelItem* other = ControlPanelItem::castFrom(entry->asUnknown());
            if (!other || !other->getPanel()) continue;
            ++open;
            if (other->getLastOpened() > 0 && (!oldest || other->getLastOpened() < oldest->getLastOpened()))
                oldest = other;
        }
        // The panel that has just been connected is spared even if its time is the oldest. The
        // close comes after the loop, when the list is no longer being walked.
        if (open > maxOpenPanels && oldest && oldest != item) oldest->close(true);
    }
    signalMessage(*this, MessageID::kPropertyChanged);
    // The master may have been named before this panel existed; now the two can be joined.
    if (item && item->getMaster()) cascading->postAcquireSlave(item);
}

// ---- CascadingHandler ----------------------------------------------------------------------------------

ControlPanelManager::CascadingHandler::CascadingHandler(ControlPanelManager* owner)
    : Component(String("Cascading")), manager(owner), networkManager(UCGetNetworkManager()) {}

ControlPanelManager::CascadingHandler::~CascadingHandler() { stop(); }

// Needs both a panel item and a class record whose cascading attribute is present and not 0.
bool ControlPanelManager::CascadingHandler::isCascadable(NetworkItem* item) {
    if (!item || !item->canCast<ControlPanelItem>()) return false;
    Variant value;
    return PanelClasses::getAttribute(item->getDescription()->getClassId(), PanelClasses::kCascadable,
                                      value) &&
           value.asInt64() != 0;
}

// May be called repeatedly, since observing guards against a second registration. Packets are not
// listened to yet: that begins with the first cascadable item in onItemAdded.
void ControlPanelManager::CascadingHandler::start() {
    TZ_ASSERT_MAIN_THREAD();
    if (observing || !manager) return;
    manager->addObserver(this);
    observing = true;
}

void ControlPanelManager::CascadingHandler::stop() {
    if (observing) {
        if (ControlPanelManager* owner = manager.get()) owner->removeObserver(this);
        observing = false;
    }
    // Both lists go: nothing of a stopped discovery is asked again or compared later.
    cascadable.clear();
    pending.clear();
    unregister();
    // Messages from postAcquireSlave may still be queued for this handler, and the destructor
    // comes through here too.
    ZorvGetSignalHandler().cancelObserver(this);
}

// A registration of 0 means that no packet handler is installed, so a repeated call does nothing.
void ControlPanelManager::CascadingHandler::unregister() {
    if (registration == 0) return;
    networkManager->removePacketHandler(this);
    registration = 0;
}

bool ControlPanelManager::CascadingHandler::isListed(ControlPanelItem* item) const {
    return std::any_of(cascadable.begin(), cascadable.end(),
                       [item](const ObjectRef<ControlPanelItem>& kept) { return kept.get() == item; });
}

// Asks a host who its master is. The registration serves as the sender's address, so without one
// nothing is sent. The answer comes later as a kUpdateSlave message in handlePacket.
void ControlPanelManager::CascadingHandler::querySlave(NetworkItem* item) {
    if (!isCascadable(item) || registration == 0) return;
    MessageAttributes message(kQuerySlave);
    Packet packet;
    if (!message.writePacket(packet, PacketCode::kJsonMessage)) return;
    packet.setEndpoints(registration, item->getDescription()->getServerId());
    networkManager->send(&packet.getRecord(), 0);
}

// Asks again those hosts whose master was not listed when they answered. The list is taken out
// first, so an answer can put a host back in without disturbing this loop. Items that have left in
// the meantime are skipped.
void ControlPanelManager::CascadingHandler::queryPending() {
    const std::vector<ObjectRef<ControlPanelItem>> waiting = std::exchange(pending, {});
    for (const ObjectRef<ControlPanelItem>& item : waiting)
        if (isListed(item.get())) querySlave(item.get());
}

void ControlPanelManager::CascadingHandler::onItemAdded(ControlPanelItem* item) {
    if (!isCascadable(item) || isListed(item)) return;
    // Must come before querySlave, which sends nothing while the registration is 0.
    if (cascadable.empty() && registration == 0) networkManager->addPacketHandler(&registration, this);
    cascadable.emplace_back(item);
    querySlave(item);
    // The new item may be the very master that an earlier answer named in vain.
    queryPending();
}

// Forgets the item, frees every slave that had it as master and drops the packet handler along
// with the last cascadable item. Slaves that are still listed keep their panels and are merely
// left without a master.
void ControlPanelManager::CascadingHandler::onItemRemoved(ControlPanelItem* item) {
    if (!isListed(item)) return;
    const ObjectRef<ControlPanelItem> keep(item);
    std::erase_if(cascadable, [item](const ObjectRef<ControlPanelItem>& kept) { return kept.get() == item; });
    std::erase_if(pending, [item](const ObjectRef<ControlPanelItem>& kept) { return kept.get() == item; });
    // A copy is walked because setMaster sends signals, and a listener may change the cascadable
    // list meanwhile.
    const std::vector<ObjectRef<ControlPanelItem>> remaining = cascadable;
    for (const ObjectRef<ControlPanelItem>& slave : remaining)
        if (slave->getMaster() == item) setMaster(slave.get(), nullptr);
    if (cascadable.empty()) unregister();
    queryPending();
}

// Joining is only posted, as it may have to connect the master's panel first; parting takes effect
// at once. Afterwards the manager's listeners are told, since list, visible items and filter may
// all depend on who has a master.
void ControlPanelManager::CascadingHandler::setMaster(ControlPanelItem* slave, ControlPanelItem* master) {
    if (!slave) return;
    slave->setMaster(master);
    if (master)
        postAcquireSlave(slave);
    else if (IControlPanel* panel = slave->getPanel())
        panel->setMaster(nullptr);
    ControlPanelManager* owner = manager.get();
    if (!owner) return;
    owner->getNetworkList().announceChanged();
    auto visible = makeRef<Message>(MutableCString(MessageID::kPropertyChanged), Variant("hasVisibleItems"));
    owner->signal(*visible);
    auto filter = makeRef<Message>(MutableCString(kFilterChanged), objectArg(owner));
    owner->signal(*filter);
}

// Defers the work to acquireSlave, which runs from notify() when the message is delivered. The
// caller can thus finish opening a panel or handling a packet first.
void ControlPanelManager::CascadingHandler::postAcquireSlave(ControlPanelItem* slave) {
    makeRef<Message>(MutableCString(kAcquireSlave), objectArg(slave)).detach()->post(this, 0);
}

// Time has passed since the message was posted, so master, listing and panel are all checked
// again.
void ControlPanelManager::CascadingHandler::acquireSlave(ControlPanelItem* slave) {
    if (!slave || !slave->getMaster() || !isListed(slave) || !slave->getPanel()) return;
    const ObjectRef<ControlPanelItem> master(slave->getMaster());
    // The master's panel is connected without openPanel, so no window of it is shown.
    if (!master->getPanel()) master->connectPanel();
    // The slave's panel is tested once more: connecting the master can exceed the panel limit, and
    // onPanelOpened may then have closed this very slave.
    if (master->getPanel() && slave->getPanel()) slave->getPanel()->setMaster(master->getPanel());
}

// Takes in the answer to querySlave, finds the sender among the cascadable items and the named
// master by persistent id and class, and updates the link. It returns 0 on every path, whether the
// packet was used or not.
std::int32_t ControlPanelManager::CascadingHandler::handlePacket(const TrunnelContext*, const void* packet) {
    TZ_ASSERT_MAIN_THREAD();
    PacketHeader header;
    if (!packet || !PacketHeader::read(packet, PacketHeader::kSize, header)) return 0;
    if (header.code != PacketCode::kJsonMessage && header.code != PacketCode::kZippedJsonMessage &&
        header.code != PacketCode::kUBJsonMessage && header.code != PacketCode::kZippedUBJsonMessage)
        return 0;
    // A stated size smaller than the header is raised to the header's size, so 0 becomes kSize.
    const std::size_t length =
        header.size < PacketHeader::kSize ? PacketHeader::kSize : static_cast<std::size_t>(header.size);
    const ObjectRef<MessageAttributes> message = MessageAttributes::decode(packet, length);
    if (!message || message->getName() != kUpdateSlave) return 0;

    // The transport makes the sender id the real sender's (a link takes only its server's frames).
    ControlPanelItem* slave = nullptr;
    for (const ObjectRef<ControlPanelItem>& item : cascadable)
        if (item->getDescription()->getServerId() == header.senderId) {
            slave = item.get();
            break;
        }
    if (!slave) return 0;
    const ObjectRef<ControlPanelItem> keepSlave(slave);

    Variant classText;
    Variant persistentText;
    message->getAttribute(classText, "classId");
    message->getAttribute(persistentText, "persistentId");
    UID classId;
    // A missing or unreadable class id becomes the null id, which matches no master below.
    if (!classText.isString() || !classId.fromCString(classText.asString().toUTF8().c_str())) classId = UID();
    const String persistentId = persistentText.isString() ? persistentText.asString() : String();

    ControlPanelItem* master = nullptr;
    if (!persistentId.isEmpty() && !classId.isNull())
        for (const ObjectRef<ControlPanelItem>& item : cascadable)
            if (item->getDescription()->getPersistentId() == persistentId &&
                item->getDescription()->getClassId() == classId) {
                master = item.get();
                break;
            }
    // An unchanged master causes no signals, and a host that names itself is ignored. An answer
    // without a known master removes the one set before.
    if (master != slave->getMaster() && master != slave) setMaster(slave, master);
    // The host named a master that is not listed. It is kept once, and queryPending asks it again
    // when the next cascadable item comes or goes.
    if (!persistentId.isEmpty() && !master &&
        std::none_of(pending.begin(), pending.end(),
                     [slave](const ObjectRef<ControlPanelItem>& kept) { return kept.get() == slave; }))
        pending.emplace_back(slave);
    return 0;
}

void ControlPanelManager::CascadingHandler::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    // Messages posted to this handler arrive without a subject; signals from the manager carry
    // one. Only kAcquireSlave is expected among the former.
    if (!subject) {
        if (id == kAcquireSlave) acquireSlave(ControlPanelItem::castFrom(message.getArg(0).asUnknown()));
        return;
    }
    ControlPanelManager* owner = manager.get();
    if (owner && Object::castFrom(subject) == owner) {
        ControlPanelItem* item =
            message.getArgCount() > 0 ? ControlPanelItem::castFrom(message.getArg(0).asUnknown()) : nullptr;
        if (id == NetworkPresentationManager::kItemAdded)
            onItemAdded(item);
        else if (id == NetworkPresentationManager::kItemRemoved)
            onItemRemoved(item);
        return;
    }
    Component::notify(subject, message);
}

} // namespace tz
