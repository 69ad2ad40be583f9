/*
 * Groups control panel items into families of tabs and lets a selector view switch between their
 * editor windows. The process-wide manager learns of items through messages, holds them weakly
 * and, on a rebuild, empties and refills the families of the items it still knows; an attribute of
 * the service's class decides the family. A family signals its changes, on which its selectors
 * refill their lists. A pick in such a list is posted back to the selector, which connects the
 * chosen item's panel and swaps the windows. The selector's control first has to find the item
 * whose window it sits in, because the swap starts there.
 */
#include "zadavu/discovery/DeviceTabs.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/network/ServerDescription.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tz {

DEFINE_CLASS(DeviceTab, Component, "DeviceTab");
DEFINE_CLASS_ABSTRACT(DeviceTabsManager, Component, "DeviceTabsManager");
DEFINE_CLASS(DeviceTabsManager::Family, Component, "DeviceTabsManager::Family");
DEFINE_CLASS_ABSTRACT(DeviceTabSelector, Component, "DeviceTabSelector");
DEFINE_CLASS_ABSTRACT(DeviceTabSelectorControl, UserControl, "DeviceTabSelectorControl");

namespace {

// A plain pointer that owns nothing: the reference belongs to the root component, or to the
// process when the root took no child. Both destroyInstance() and the destructor clear it.
DeviceTabsManager* theManager = nullptr;

/** The item a message's first argument names, or null. */
ControlPanelItem* itemArgument(IMessage& message) {
    return message.getArgCount() > 0 ? ControlPanelItem::castFrom(message.getArg(0).asUnknown()) : nullptr;
}

/** The control panel item behind a view's controller, or null. */
ControlPanelItem* itemOfView(IView* view) {
    // Three places are tried in turn: the controller itself, the object behind it, and the
    // controller attached to it. The first one that is a ControlPanelItem wins.
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    IViewController* controller = host ? host->getController() : nullptr;
    if (!controller) return nullptr;
    if (ControlPanelItem* item = ControlPanelItem::castFrom(controller)) return item;
    if (ControlPanelItem* item = ControlPanelItem::castFrom(controller->getControllerObject())) return item;
    // A form's view: the object the form was made for.
    return ControlPanelItem::castFrom(controller->getAttachedController());
}

// Depth first: a child is tested before its own children, and its whole subtree before its next
// sibling. A null view gives null.
ControlPanelItem* findItemBelow(IView* view) {
    for (std::int32_t n = 0; view && n < view->countChildren(); ++n) {
        IView* child = view->getChild(n);
        if (ControlPanelItem* item = itemOfView(child)) return item;
        if (ControlPanelItem* item = findItemBelow(child)) return item;
    }
    return nullptr;
}

/** A decimal index of at most nine digits; false for anything else (a sign, other characters, nothing). */
bool readIndex(std::string_view text, std::int32_t& index) {
    // Nine digits keep the sum in range without an overflow check: 999999999 is below the 32-bit
    // maximum of 2147483647, while ten digits could exceed it. Leading zeros pass, so "007" reads
    // as 7. On failure index keeps its old value.
    if (text.empty() || text.size() > 9) return false;
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    index = value;
    return true;
}

} // namespace

// ---- DeviceTab --------------------------------------------------------------------------------------------

DeviceTab::DeviceTab() { getParams().addString("title", kTitleTag); }

// Delegating to the default constructor creates the title parameter first; without it there would
// be nothing to copy the title into. The copy stands for the same item.
DeviceTab::DeviceTab(const DeviceTab& other) : DeviceTab() {
    item = other.item;
    if (IParameter* title = findParameterByTag(kTitleTag)) title->setValue(Variant(other.getTitle()), false);
}

DeviceTab::~DeviceTab() = default;

void DeviceTab::setItem(ControlPanelItem* newItem) { item.assign(newItem); }

// The parameter is the one place the title is kept, so an edit in the view and this getter agree.
String DeviceTab::getTitle() const {
    const IParameter* title = findParameterByTag(kTitleTag);
    return title ? title->getValue().asString() : String();
}

bool DeviceTab::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "title") == 0) {
        value = Variant(getTitle());
        return true;
    }
    if (name && std::strcmp(name, "canEditTitle") == 0) {
        // Without an item or a panel the property is still known and answers false, so a title
        // can't be edited before the panel exists.
        const IControlPanel* panel = item ? item->getPanel() : nullptr;
        value = Variant(panel && panel->canSetDeviceName());
        return true;
    }
    return Component::getProperty(value, name);
}

// Passes an edited title on to the device. Without a panel the edit stays in this tab, and lasts
// until the next rebuild, which makes new tabs titled from the service description.
bool DeviceTab::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kTitleTag && item)
        if (IControlPanel* panel = item->getPanel()) panel->setDeviceName(parameter->getValue().asString());
    return true;
}

// ---- DeviceTabsManager ------------------------------------------------------------------------------------

DeviceTabsManager& DeviceTabsManager::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theManager) {
        // The root takes the first reference; when it takes no child the process keeps it.
        theManager = makeRef<DeviceTabsManager>().detach();
        if (!RootComponent::instance().addChild(theManager))
            debugPrintCString("Device tabs: the root component took no manager\n");
    }
    return *theManager;
}

bool DeviceTabsManager::hasInstance() { return theManager != nullptr; }

void DeviceTabsManager::destroyInstance() {
    TZ_ASSERT_MAIN_THREAD();
    DeviceTabsManager* manager = theManager;
    if (!manager) return;
    // Cleared before the teardown: from here hasInstance() answers false, and the destructor finds
    // nothing left to clear.
    theManager = nullptr;
    // The root gives its reference back; without a parent the process held it.
    if (manager->getParentNode()) RootComponent::instance().removeChild(manager);
    // Adopts the reference that detach() let go in instance() and releases it at the end of the
    // scope. Taking a new reference here instead would leave the count one too high.
    const ObjectRef<DeviceTabsManager> released = adoptRef(manager);
}

DeviceTabsManager::DeviceTabsManager() : Component(String(kName)) {}

DeviceTabsManager::~DeviceTabsManager() {
    cancelSignals();
    // Covers a manager that goes by another way than destroyInstance(), which would otherwise
    // leave the pointer dangling.
    if (theManager == this) theManager = nullptr;
}

// An empty result means "no family": no description, an unknown class, a missing attribute or one
// that isn't a string. Callers then give the item no tab.
std::string DeviceTabsManager::familyTabOf(const ControlPanelItem& item) {
    const ServerDescription* description = item.getDescription();
    Variant value;
    if (!description ||
        !PanelClasses::getAttribute(description->getClassId(), PanelClasses::kFamilyTabId, value) ||
        !value.isString())
        return {};
    return value.asString().toUTF8();
}

// Finds the family or creates it, with the family id as the child's name. The returned pointer
// carries no reference for the caller: after a successful addChild() the detached one belongs to
// the children, and after a failed one the local reference frees the family.
DeviceTabsManager::Family* DeviceTabsManager::lookupFamily(const String& name) {
    if (name.isEmpty()) return nullptr;
    if (ObjectNode* found = findChild(name))
        return Family::castFrom(found->asUnknown()); // null when a child of another kind holds the name
    auto family = makeRef<Family>();
    family->setName(name);
    if (!addChild(family.get())) return nullptr;
    return family.detach();
}

// Despite the const, looking up an unknown name creates an empty family under it. A path that
// names a family therefore resolves before any of its devices is listed, and can be observed until
// tabs arrive.
IObjectNode* DeviceTabsManager::findChildNode(const String& name) const {
    if (ObjectNode* found = findChild(name)) return found;
    return const_cast<DeviceTabsManager*>(this)->lookupFamily(name);
}

DeviceTabsManager::Family* DeviceTabsManager::getFamily(ControlPanelItem& item, bool create) {
    const std::string id = familyTabOf(item);
    if (id.empty()) return nullptr;
    const String name = String::fromUTF8(id);
    if (ObjectNode* found = findChild(name)) return Family::castFrom(found->asUnknown());
    return create ? lookupFamily(name) : nullptr;
}

// Answers in tab order and passes over tabs without an item. It goes through lookupFamily(), so
// asking for an unknown id also creates that family, empty.
std::vector<ControlPanelItem*> DeviceTabsManager::getFamilyItems(const std::string& tabId) {
    std::vector<ControlPanelItem*> list;
    Family* family = tabId.empty() ? nullptr : lookupFamily(String::fromUTF8(tabId));
    if (!family) return list;
    for (std::int32_t n = 0; n < family->countTabs(); ++n)
        if (DeviceTab* tab = family->getTab(n))
            if (ControlPanelItem* item = tab->getItem()) list.push_back(item);
    return list;
}

// The pointers carry no references; a caller that runs other code while using one must hold it, as
// rebuild() does.
std::vector<ControlPanelItem*> DeviceTabsManager::getKnownItems() const {
    std::vector<ControlPanelItem*> list;
    for (const WeakRef<ControlPanelItem>& entry : items)
        if (ControlPanelItem* item = entry.get()) list.push_back(item);
    return list;
}

DeviceTab* DeviceTabsManager::findTab(const ControlPanelItem& item) const {
    for (std::int32_t n = 0; n < countChildren(); ++n)
        if (auto* family = Family::castFrom(getChild(n)))
            if (const std::int32_t at = family->indexOfItem(item); at >= 0) return family->getTab(at);
    return nullptr;
}

void DeviceTabsManager::addTab(ControlPanelItem& item) {
    if (item.isIncompatible()) return;
    // The filter is asked before a family is looked up, so a refused item creates none. Its panel
    // is closed too, as it would otherwise stay open with no tab to reach it.
    if (filter && !filter(item)) {
        if (item.getPanel()) item.closePanel(true);
        return;
    }
    Family* family = getFamily(item, true);
    // Keeps an item to one tab, even when it was announced twice and so stands twice in the list
    // of known items.
    if (!family || family->indexOfItem(item) >= 0) return;
    auto tab = makeRef<DeviceTab>();
    const ServerDescription* description = item.getDescription();
    // The host name is preferred; the service's own name serves when the host name is empty.
    String title = description ? description->getHostName() : String();
    if (title.isEmpty() && description) title = description->getName();
    tab->findParameterByTag(DeviceTab::kTitleTag)->setValue(Variant(title), false);
    tab->setItem(&item);
    // On success the children take over the reference, so it is let go here; on failure the local
    // one frees the tab.
    if (family->addChild(tab.get())) tab.detach();
    family->signalPropertyChanged();
}

void DeviceTabsManager::rebuild() {
    // Entries of items that went meanwhile are dropped, never read.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const WeakRef<ControlPanelItem>& entry) { return !entry.get(); }),
                items.end());
    // Families already emptied in this pass. With items A1, B1, A2 of families A and B, A is
    // emptied at A1 and B at B1; at A2 family A is in the list, so A2 is appended and A1's new tab
    // survives.
    std::vector<Family*> met;
    for (ControlPanelItem* item : getKnownItems()) {
        // Holds the item while tabs are removed, observers signalled and perhaps its panel closed,
        // any of which could drop another reference to it.
        const ObjectRef<ControlPanelItem> keep(item);
        Family* family = getFamily(*item, true);
        if (!family) continue;
        if (std::find(met.begin(), met.end(), family) == met.end()) {
            met.push_back(family);
            family->removeAllTabs();
            family->signalPropertyChanged();
        }
        addTab(*item);
    }
}

// Adjusts just the tabs whose state differs from the filter's answer, so tabs that stay keep their
// objects and order. It walks the list of the given manager; items of other managers are left as
// they are. An unset filter accepts everything.
void DeviceTabsManager::applyFilter(ControlPanelManager& manager) {
    for (const ObjectRef<NetworkItem>& listed : manager.getNetworkList().getItems()) {
        ControlPanelItem* item = ControlPanelItem::castFrom(listed->asUnknown());
        if (!item) continue;
        const bool accepted = !filter || filter(*item);
        DeviceTab* tab = findTab(*item);
        if (accepted && !tab) {
            addTab(*item);
        } else if (!accepted && tab) {
            // Keeps the tab alive past removeChild(). The count runs from 1 (the family's) to 2
            // here, back to 1 with the release() below, and to 0 when this reference ends, if
            // nobody else holds the tab.
            ObjectRef<DeviceTab> removed(tab);
            auto* family =
                Family::castFrom(tab->getParentNode() ? tab->getParentNode()->asUnknown() : nullptr);
            if (family && family->removeChild(tab)) {
                removed->release(); // the reference the family gave back
                family->signalPropertyChanged();
            }
        }
    }
}

// Posted rather than called, so that the rebuild does not run inside the signal that reports the
// item added or removed.
void DeviceTabsManager::postUpdate() { makeRef<Message>(kUpdateTabs).detach()->post(this, 0); }

void DeviceTabsManager::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& id = message.getID();
    if (id == NetworkPresentationManager::kItemAdded) {
        if (ControlPanelItem* item = itemArgument(message)) {
            items.emplace_back(item);
            postUpdate();
        }
        return;
    }
    if (id == NetworkPresentationManager::kItemRemoved) {
        if (ControlPanelItem* item = itemArgument(message)) {
            // Also sweeps out a second entry of the same item, if it was announced twice.
            items.erase(std::remove_if(
                            items.begin(), items.end(),
                            [item](const WeakRef<ControlPanelItem>& entry) { return entry.get() == item; }),
                        items.end());
            postUpdate();
        }
        return;
    }
    // A changed item may now belong to another family or carry another host name; rebuilding reads
    // both afresh from its description.
    if (id == kUpdateTabs || id == NetworkPresentationManager::kItemChanged) {
        rebuild();
        return;
    }
    if (id == ControlPanelManager::kFilterChanged) {
        ControlPanelManager* manager = message.getArgCount() > 0
                                           ? unknown_cast<ControlPanelManager>(message.getArg(0).asUnknown())
                                           : nullptr;
        if (manager) applyFilter(*manager);
        return;
    }
    Component::notify(subject, message);
}

// ---- DeviceTabsManager::Family
// ------------------------------------------------------------------------------

DeviceTabsManager::Family::Family() : Component(String(kName)) {}

// Copies the name and the link to the selector's view, but not the tabs: the copy starts empty.
DeviceTabsManager::Family::Family(const Family& other) : Family() {
    setName(other.getName());
    selectorLink.setSubject(other.selectorLink.getLinkedObject());
}

DeviceTabsManager::Family::~Family() { selectorLink.setSubject(static_cast<IUnknown*>(nullptr)); }

// Any index may be passed, including -1 and one past the end; these give null. Indexes from paths
// and from the list parameter rely on that.
DeviceTab* DeviceTabsManager::Family::getTab(std::int32_t index) const {
    return index >= 0 && index < countChildren() ? DeviceTab::castFrom(getChild(index)) : nullptr;
}

std::int32_t DeviceTabsManager::Family::indexOfItem(const ControlPanelItem& item) const {
    for (std::int32_t n = 0; n < countChildren(); ++n)
        if (const DeviceTab* tab = getTab(n); tab && tab->getItem() == &item) return n;
    return -1;
}

void DeviceTabsManager::Family::removeAllTabs() { removeAll(); }

void DeviceTabsManager::Family::signalPropertyChanged() {
    auto changed = makeRef<Message>(MessageID::kPropertyChanged);
    signal(*changed);
}

bool DeviceTabsManager::Family::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "numTabs") == 0) {
        value = Variant(countChildren());
        return true;
    }
    if (name && std::strcmp(name, "hasTabs") == 0) {
        value = Variant(countChildren() > 0);
        return true;
    }
    return Component::getProperty(value, name);
}

// Resolves "tab[n]", counted from 0: "tab[2]" is the third tab. The closing bracket may be
// missing; "tab[]", "tab[-1]" and an index past the end give null. The selector's name leads
// through the linked view to its controller.
IObjectNode* DeviceTabsManager::Family::findChildNode(const String& name) const {
    const std::string text = name.toUTF8();
    constexpr std::string_view kTabPrefix = "tab[";
    if (std::string_view(text).starts_with(kTabPrefix)) {
        std::string_view rest = std::string_view(text).substr(kTabPrefix.size());
        if (rest.ends_with(']')) rest.remove_suffix(1);
        std::int32_t index = -1;
        return readIndex(rest, index) ? getTab(index) : nullptr;
    }
    if (text == kSelectorName) {
        IView* view = tz::queryInterface<IView>(selectorLink.getLinkedObject());
        if (!view) return nullptr;
        view->release(); // the view tree keeps it
        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
        IViewController* controller = host ? host->getController() : nullptr;
        // The control answers its DeviceTabSelector here, which is the object wanted, not the
        // control itself.
        IUnknown* attached = controller ? controller->getAttachedController() : nullptr;
        return unknown_cast<DeviceTabSelector>(attached);
    }
    return Component::findChildNode(name);
}

IView* DeviceTabsManager::Family::makeView(const char* name, const Variant&, const Rect&) {
    if (!name || std::strcmp(name, kSelectorName) != 0) return nullptr;
    auto controller = makeRef<DeviceTabSelector>(this);
    controller->fillTabs();
    // From now on a "propertyChanged" of the family refills the selector's list. The selector's
    // destructor takes it off again.
    addObserver(controller.get());
    ObjectRef<IView> view = UserControl::make<DeviceTabSelectorControl>(*controller);
    if (!view) return nullptr;
    // The link holds one view, so after a second call the selector's name resolves to the newer
    // one.
    selectorLink.setSubject(view.get());
    return view.detach();
}

// ---- DeviceTabSelector
// --------------------------------------------------------------------------------------

DeviceTabSelector::DeviceTabSelector(DeviceTabsManager::Family* owner)
    : Component(String(DeviceTabsManager::Family::kSelectorName)), family(owner) {
    getParams().addList("tabs", kTabsTag);
}

DeviceTabSelector::~DeviceTabSelector() {
    cancelSignals();
    // No unsubscribing from a family that is gone.
    if (DeviceTabsManager::Family* owner = family.get()) owner->removeObserver(this);
}

void DeviceTabSelector::fillTabs() {
    IParameter* tabs = findParameterByTag(kTabsTag);
    auto list = adoptRef(tz::queryInterface<IListParameter>(tabs));
    if (!list) return;
    list->removeAll();
    DeviceTabsManager::Family* owner = family.get();
    const std::int32_t count = owner ? owner->countChildren() : 0;
    std::int32_t current = -1;
    for (std::int32_t n = 0; n < count; ++n) {
        const DeviceTab* tab = owner->getTab(n);
        // A child that is no tab still gets an empty entry: the list index must equal the child
        // index, because activateTab() uses it to find the tab.
        list->addString(tab ? tab->getTitle() : String(), -1);
        if (tab && tab == currentTab.get()) current = n;
    }
    // The highest valid index: three tabs give 2, an empty family gives -1.
    tabs->setMax(Variant(count - 1));
    if (currentTab && current >= 0) tabs->setValue(Variant(current), false);
}

// Tells the selector whose window it is in. An item without a tab in this family clears the
// current tab, and a later pick then shows its window without replacing one.
void DeviceTabSelector::setWindowItem(ControlPanelItem& item) {
    DeviceTabsManager::Family* owner = family.get();
    const std::int32_t at = owner ? owner->indexOfItem(item) : -1;
    currentTab.assign(at >= 0 ? owner->getTab(at) : nullptr);
    if (at >= 0)
        if (IParameter* tabs = findParameterByTag(kTabsTag)) tabs->setValue(Variant(at), false);
}

bool DeviceTabSelector::paramChanged(IParameter* parameter) {
    // Posted because the switch may replace the very window whose list is just reporting the
    // change.
    if (parameter && parameter->getTag() == kTabsTag) makeRef<Message>(kActivateTab).detach()->post(this, 0);
    return true;
}

void DeviceTabSelector::activateTab() {
    DeviceTabsManager::Family* owner = family.get();
    const IParameter* tabs = findParameterByTag(kTabsTag);
    if (!owner || !tabs) return;
    DeviceTab* tab = owner->getTab(tabs->getValue().asInt());
    // Picking the current tab again does nothing, nor does a tab whose item has gone.
    if (!tab || tab == currentTab.get() || !tab->getItem()) return;
    // Keeps the tab for the last line, should connecting the panel or switching windows make the
    // family drop it.
    const ObjectRef<DeviceTab> chosen(tab);
    ControlPanelItem* item = tab->getItem();
    // Must come first: the window id used below is empty until the item has a window. On failure
    // the old window and the current tab stay.
    if (!item->connectPanel() || !item->hasWindow()) return;
    IWindowManager& windows = ZorvGetWindowManager();
    ControlPanelItem* shown = currentTab ? currentTab->getItem() : nullptr;
    if (shown && shown->hasWindow())
        windows.replaceWindow(shown->getWindowId().c_str(), item->getWindowId().c_str());
    else
        windows.showWindow(item->getWindowId().c_str(), true);
    currentTab = chosen;
}

void DeviceTabSelector::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == kActivateTab) {
        activateTab();
        return;
    }
    DeviceTabsManager::Family* owner = family.get();
    // Compares object identity, since the same family can arrive through a different interface
    // pointer.
    if (owner && id == MessageID::kPropertyChanged && isSameObject(subject, owner->asUnknown())) {
        fillTabs();
        return;
    }
    Component::notify(subject, message);
}

// ---- DeviceTabSelectorControl
// -------------------------------------------------------------------------------

DeviceTabSelectorControl::DeviceTabSelectorControl(DeviceTabSelector& controller) : controller(&controller) {}

DeviceTabSelectorControl::~DeviceTabSelectorControl() { cancelSignals(); }

DeviceTabSelectorControl* DeviceTabSelectorControl::fromView(IView* view) {
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    return host ? unknown_cast<DeviceTabSelectorControl>(host->getController()) : nullptr;
}

// Family::findChildNode() depends on this answer to get from the view to the selector.
IUnknown* DeviceTabSelectorControl::getAttachedController() {
    return controller ? controller->asUnknown() : nullptr;
}

void DeviceTabSelectorControl::onAttached(IUnknown* object) {
    UserControl::onAttached(object);
    // The view may be attached before the window around it is complete. The search is then
    // repeated by message, which posts itself again until an item is found.
    if (!findWindowItem()) makeRef<Message>(kInitTab).detach()->post(this, 0);
}

bool DeviceTabSelectorControl::findWindowItem() {
    IView* view = getView();
    ControlPanelItem* item = nullptr;
    // Starts at the control's own view and goes up, so the nearest enclosing item wins; the views
    // below are searched only when no parent has one.
    for (IView* up = view; up && !item; up = up->getParent())
        item = itemOfView(up);
    if (!item) item = findItemBelow(view);
    if (!item) return false;
    if (controller) controller->setWindowItem(*item);
    return true;
}

void DeviceTabSelectorControl::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == kInitTab) {
        // Until the window's views are there.
        if (!findWindowItem()) makeRef<Message>(kInitTab).detach()->post(this, 0);
        return;
    }
    UserControl::notify(subject, message);
}

bool registerDeviceTabClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static bool registered = false;
    if (registered) return true;
    // A later call answers true without registering the classes again. The flag has no lock, which
    // is why the main thread is asserted above.
    registered = true;
    ClassDescription::Initializer(DeviceTab::typeInfo).classNamespace("Zadavu").registerClass();
    ClassDescription::Initializer(DeviceTabsManager::Family::typeInfo)
        .classNamespace("Zadavu")
        .registerClass();
    return true;
}

// Skins name the tabs and their families in every program that links discovery.
KERNEL_INIT_HOOK(registerDeviceTabClasses, "DeviceTabs", 100);

} // namespace tz
