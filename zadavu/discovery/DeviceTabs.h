// Device tabs: control-panel windows of devices of one family share one place on the screen and are switched
// by tabs. The manager "DeviceTabs" keeps one family per family tab id (the panel class attribute
// "Device:FamilyTabID") with one tab per device, follows the control panel manager's items, and gives a
// skin's tab selector its family.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/components/Component.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz {

class ControlPanelItem;
class ControlPanelManager;

/** One device of a family: its title and its item. Creatable by name ("DeviceTab"). */
class DeviceTab : public Component {
    DECLARE_CLASS(DeviceTab, Component)
public:
    static constexpr std::int32_t kTitleTag = 101;

    DeviceTab();
    DeviceTab(const DeviceTab& other);
    DeviceTab& operator=(const DeviceTab&) = delete;
    ~DeviceTab() override;
    Object* clone() const override { return new DeviceTab(*this); }

    ControlPanelItem* getItem() const { return item.get(); }
    void setItem(ControlPanelItem* newItem);
    String getTitle() const;

    /** "title" and "canEditTitle"; then Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "title" renames the device through its panel. */
    bool paramChanged(IParameter* parameter) override;

    static DeviceTab* castFrom(IUnknown* object) { return unknown_cast<DeviceTab>(object); }

private:
    ObjectRef<ControlPanelItem> item;
};

/** The process-wide manager "DeviceTabs" below the root component; its children are the families. Main
    thread only. */
class DeviceTabsManager : public Component {
    DECLARE_CLASS(DeviceTabsManager, Component)
public:
    class Family;

    static constexpr const char* kName = "DeviceTabs";
    static constexpr const char* kUpdateTabs = "updateTabs";

    /** Accepts an item for a tab; every item passes without one. */
    using Filter = std::function<bool(ControlPanelItem& item)>;

    /** The manager, made on the first call and added to the root component. */
    static DeviceTabsManager& instance();
    /** Whether the instance exists (without making it). */
    static bool hasInstance();
    /** Takes the instance out of the root and lets it go (shut-down and tests). */
    static void destroyInstance();

    DeviceTabsManager();
    DeviceTabsManager(const DeviceTabsManager&) = delete;
    DeviceTabsManager& operator=(const DeviceTabsManager&) = delete;
    ~DeviceTabsManager() override;

    void setFilter(Filter newFilter) { filter = std::move(newFilter); }

    /** The family of that name, made and added when there is none (a non-empty name). */
    Family* lookupFamily(const String& name);
    /** The item's family (by its family tab id); null without an id, or when create is false and none is
        there. */
    Family* getFamily(ControlPanelItem& item, bool create);
    /** The items of the family's tabs in tab order; empty for an empty id. */
    std::vector<ControlPanelItem*> getFamilyItems(const std::string& tabId);
    /** The items known, in the order they came (those already gone are skipped). */
    std::vector<ControlPanelItem*> getKnownItems() const;

    /** A missing family is made: every lookup by a tab id yields a family. */
    IObjectNode* findChildNode(const String& name) const override;
    /** "itemAdded", "itemRemoved", "itemChanged", "filterChanged" and the posted "updateTabs". */
    void notify(ISubject* subject, IMessage& message) override;

    /** The item's family tab id ("" without). */
    static std::string familyTabOf(const ControlPanelItem& item);

private:
    Filter filter;
    /** Not owned: an item that goes meanwhile reads as null and is dropped. */
    std::vector<WeakRef<ControlPanelItem>> items;

    void addTab(ControlPanelItem& item);
    void rebuild();
    void applyFilter(ControlPanelManager& manager);
    DeviceTab* findTab(const ControlPanelItem& item) const;
    void postUpdate();
};

/** One family: its children are the tabs, in the order they were added. Creatable by name
    ("DeviceTabsManager::Family"). */
class DeviceTabsManager::Family : public Component {
    DECLARE_CLASS(Family, Component)
public:
    static constexpr const char* kSelectorName = "TabSelector";

    Family();
    Family(const Family& other);
    Family& operator=(const Family&) = delete;
    ~Family() override;
    Object* clone() const override { return new Family(*this); }

    std::int32_t countTabs() const { return countChildren(); }
    DeviceTab* getTab(std::int32_t index) const;
    /** The index of the item's tab, -1 when it has none. */
    std::int32_t indexOfItem(const ControlPanelItem& item) const;
    void removeAllTabs();

    /** "numTabs", "hasTabs"; then Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "tab[N]" the tab at a decimal index N (anything else: null); "TabSelector" the controller of the
        selector made last; then Component's. */
    IObjectNode* findChildNode(const String& name) const override;
    /** "TabSelector" only. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    void signalPropertyChanged();

    static Family* castFrom(IUnknown* object) { return unknown_cast<Family>(object); }

private:
    ObserverLink selectorLink;
};

/** The controller "TabSelector" of a tab selector: the list "tabs" (100) of its family's tabs and the tab
    whose window is shown. It holds its family weakly: the manager may end first. */
class DeviceTabSelector : public Component {
    DECLARE_CLASS(DeviceTabSelector, Component)
public:
    static constexpr std::int32_t kTabsTag = 100;
    static constexpr const char* kActivateTab = "activateTab";

    explicit DeviceTabSelector(DeviceTabsManager::Family* family = nullptr);
    DeviceTabSelector(const DeviceTabSelector&) = delete;
    DeviceTabSelector& operator=(const DeviceTabSelector&) = delete;
    /** Leaves its family when that is still there. */
    ~DeviceTabSelector() override;

    DeviceTabsManager::Family* getFamily() const { return family.get(); }
    DeviceTab* getCurrentTab() const { return currentTab.get(); }
    /** The list from the family's tabs, its value on the current tab. */
    void fillTabs();
    /** The window's item was found: its tab becomes the current one. */
    void setWindowItem(ControlPanelItem& item);

    /** "tabs" posts "activateTab". */
    bool paramChanged(IParameter* parameter) override;
    /** The family's "propertyChanged" and the posted "activateTab". */
    void notify(ISubject* subject, IMessage& message) override;

private:
    WeakRef<DeviceTabsManager::Family> family;
    ObjectRef<DeviceTab> currentTab;

    void activateTab();
};

/** The tab selector control: finds the control panel item of the window it is placed in (above it, else
    below it; until one is there it asks again on its own posted "initTab"). */
class DeviceTabSelectorControl : public UserControl {
    DECLARE_CLASS(DeviceTabSelectorControl, UserControl)
public:
    static constexpr const char* kInitTab = "initTab";

    explicit DeviceTabSelectorControl(DeviceTabSelector& controller);
    ~DeviceTabSelectorControl() override;

    IUnknown* getAttachedController() override;
    void onAttached(IUnknown* object) override;
    void notify(ISubject* subject, IMessage& message) override;

    /** True when the window's item was found. */
    bool findWindowItem();

    /** The control behind a native view, or null. */
    static DeviceTabSelectorControl* fromView(IView* view);

private:
    ObjectRef<DeviceTabSelector> controller;
};

/** Lists the device tab classes by name; later calls change nothing. The kernel's init hook "DeviceTabs"
    (priority 100) runs it at start-up; answers true. */
bool registerDeviceTabClasses();

} // namespace tz
