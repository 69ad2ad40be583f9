// NetworkItem and NetworkItemCollection: the presentation of one discovered service (icon, name, version and
// host as parameters and script properties) and the list of them that a presentation manager keeps, filters
// and offers to list views as their item model.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/network/ServerDescription.h"

#include <cstdint>
#include <vector>

namespace tz {

class IImage;
class ItemModel;
class NetworkPresentationManager;
struct CellEditInfo;

/** Decides which items a network list shows; signals "changed" when its rule changes. */
class INetworkItemFilter : public IUnknown {
public:
    static constexpr UID iid{0x3C1F5A9E, 0x62B4, 0x4D0A, 0x9E, 0x37, 0x58, 0xA1, 0x0C, 0x7D, 0x24, 0xE6};

    virtual bool accept(IUnknown* item) = 0;

protected:
    ~INetworkItemFilter() = default;
};

class NetworkItem : public Component {
    DECLARE_CLASS(NetworkItem, Component)
public:
    /** Parameter tags. */
    static constexpr std::int32_t kIconTag = 1;
    static constexpr std::int32_t kNameTag = 2;
    static constexpr std::int32_t kVersionTag = 3;
    static constexpr std::int32_t kHostNameTag = 4;

    /** Named after the description's uniqueId, empty title; parameters from the description (retained). */
    explicit NetworkItem(ServerDescription* description = nullptr);
    NetworkItem(const NetworkItem&) = delete;
    NetworkItem& operator=(const NetworkItem&) = delete;

    /** The NetworkItem behind an interface, or null. */
    static NetworkItem* castFrom(IUnknown* object);

    /** The image of "icon" (no update). */
    void setIcon(IImage* image);
    /** The image of "icon" (no new reference), or null. */
    IImage* getIcon() const;
    /** Recomputes "hostname" from the description. */
    void updateHostText();
    /** The host text as the description gives it now. */
    static String hostTextOf(const ServerDescription& description);

    /** The description (no new reference); never null. */
    ServerDescription* getDescription() const { return description.get(); }
    /** The manager while the item is listed (a weak holder: null once the manager is gone). */
    NetworkPresentationManager* getManager() const { return manager.get(); }
    void setManager(NetworkPresentationManager* newManager);
    bool isRemoved() const { return removed; }
    void setRemoved(bool state) { removed = state; }

    /** "name", "interfaceType", "isZadavu", "hasMidiExtensions", "isDemo"; then Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** The manager's description list (IServerDescriptionList) while the item is listed; then Component's. */
    tresult queryInterface(const UID& iid, void** out) override;

    // ---- added, in this order ----
    virtual void onIdle() {}
    virtual void handleEvent(const CellEditInfo& /*info*/) {}
    virtual void open() {}
    virtual bool canRemove() { return true; }
    virtual void close(bool /*unsubscribe*/) {}
    virtual bool providesObject() const { return true; }
    virtual void onNetworkError(std::int32_t /*code*/) {}
    /** The system tick from which onIdle has work (IIdleTask::getNextDue's sense): discovery's idle task
        sleeps until its items' earliest. An item that overrides onIdle answers this too; here none. */
    virtual std::int64_t getNextIdleDue() const;

private:
    WeakRef<NetworkPresentationManager> manager;
    ObjectRef<ServerDescription> description;
    bool removed = false;
};

/** The items of one presentation manager, as children in display order ("NetworkList"); the item model of
    the list views that show them. Rows are indices into the visible array that collecting fills. */
class NetworkItemCollection : public Implements<Component, IItemModel> {
    DECLARE_CLASS(NetworkItemCollection, Component)
public:
    explicit NetworkItemCollection(const String& name = String());
    NetworkItemCollection(const NetworkItemCollection& other);
    NetworkItemCollection& operator=(const NetworkItemCollection&) = delete;
    ~NetworkItemCollection() override;

    Object* clone() const override { return new NetworkItemCollection(*this); }

    /** The first item whose description has serverId (no new reference), or null. */
    NetworkItem* findItem(std::int32_t serverId) const;
    /** The items in display order, each with a reference (safe to walk while the list changes). */
    std::vector<ObjectRef<NetworkItem>> getItems() const;
    std::int32_t countItems() const { return countChildren(); }
    /** Removes the child (its reference goes back to the caller) and signals "changed". */
    bool removeItem(NetworkItem* item);
    /** Removes and releases every item, each with "changed". */
    void removeAllItems();
    /** Signals "changed" (the manager calls it after adding an item). */
    void announceChanged();

    /** Replaces the filter (retained and observed; null: none) and signals "changed". */
    void setFilter(IUnknown* filter);
    IUnknown* getFilter() const { return filter.get(); }

    /** Empties visible, then appends each child the filter accepts, handing each to target (an
        IItemReceiver, may be null) as well; true. */
    bool collectItems(IUnknown* target);
    /** The items that passed the filter at the last collect. */
    std::int32_t countVisible() const { return static_cast<std::int32_t>(visible.size()); }
    NetworkItem* getVisibleItem(std::int32_t row) const;

    /** The filter's "changed" is passed on as the list's; then Component's. */
    void notify(ISubject* subject, IMessage& message) override;
    /** Views by name from the application theme, with the request's object as controller. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    // IItemModel
    void connectView(IUnknown* view) override TZ_REQUIRES(theMainThread);
    void disconnectView(IUnknown* view) override TZ_REQUIRES(theMainThread);
    /** Collects, then answers the number of visible items. */
    std::int32_t getItemCount() override;
    bool getSubItems(IUnknown* container, const ItemIndex& item) override;
    IImage* getItemIcon(const ItemIndex& item) override;
    bool openItem(const ItemIndex& item, std::int32_t value) override;
    bool itemOperation21(const ItemIndex& item) override;
    bool itemOperation22(const ItemIndex& item) override;
    bool editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) override;
    IUnknown* getItemObject(const ItemIndex& item) override;

private:
    ObjectRef<ItemModel> views; // keeps the connected views as every item model does
    ObjectRef<IUnknown> filter;
    std::vector<ObjectRef<NetworkItem>> visible;

    NetworkItem* itemAt(const ItemIndex& index) const;
    bool isFilter(ISubject* subject) const;
};

} // namespace tz
