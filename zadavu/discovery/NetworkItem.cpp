/*
 * Presents server descriptions as items of a list that views can show, filter and open. An item
 * holds its description and copies name, version and host text into parameters. The collection has
 * the items as children and keeps a second list, visible, with those the filter let through.
 * collectItems rebuilds that list when a view asks for the count or the items, and view indexes
 * are then resolved against it. Removals and filter changes end in announceChanged, which makes
 * the views ask again.
 */
#include "zadavu/discovery/NetworkItem.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ImageProvider.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/listmodels/ItemModel.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/discovery/NetworkPresentationManager.h"

#include <algorithm>
#include <string_view>

namespace tz {

DEFINE_CLASS_ABSTRACT(NetworkItem, Component, "NetworkItem");
DEFINE_CLASS(NetworkItemCollection, Component, "NetworkItemCollection");

// ---- NetworkItem ---------------------------------------------------------------------------------------

NetworkItem::NetworkItem(ServerDescription* entry)
    : Component(entry ? entry->getUniqueId() : String()),
      description(entry ? ObjectRef<ServerDescription>(entry) : makeRef<ServerDescription>()) {
    getParams().add(makeRef<ImageProvider>(MutableCString("icon")).detach(), kIconTag);
    auto* name = makeRef<StringParam>(MutableCString("name")).detach();
    getParams().add(name, kNameTag);
    auto* version = makeRef<StringParam>(MutableCString("version")).detach();
    getParams().add(version, kVersionTag);
    getParams().add(makeRef<StringParam>(MutableCString("hostname")).detach(), kHostNameTag);
    // The description is set even for a null entry, because the initialiser list then makes a
    // default one, so it is read here without a check.
    name->fromString(description->getName(), false);
    version->fromString(description->getVersion(), false);
    updateHostText();
}

// The class is tested before the static_cast, so an object of another class gives null. The
// collection relies on this to skip children that are not network items.
NetworkItem* NetworkItem::castFrom(IUnknown* object) {
    Object* found = Object::castFrom(object);
    return found && found->canCast<NetworkItem>() ? static_cast<NetworkItem*>(found) : nullptr;
}

void NetworkItem::setManager(NetworkPresentationManager* newManager) { manager = newManager; }

std::int64_t NetworkItem::getNextIdleDue() const { return IIdleTask::kNeverDue; }

void NetworkItem::setIcon(IImage* image) {
    if (const auto provider = adoptRef(tz::queryInterface<IImageProvider>(findParameterByTag(kIconTag))))
        provider->setImage(image, false);
}

IImage* NetworkItem::getIcon() const {
    const auto provider = adoptRef(tz::queryInterface<IImageProvider>(findParameterByTag(kIconTag)));
    return provider ? provider->getImage() : nullptr;
}

// The first matching rule wins. An entry in the in-process context shows its host name alone, even
// an empty one. Otherwise host "studio" with address "unit7" gives "studio (unit7)", an empty host
// gives "unit7", and a host equal to the address is shown once.
String NetworkItem::hostTextOf(const ServerDescription& entry) {
    const String& host = entry.getHostName();
    const String& address = entry.getHostAddress();
    if (entry.getServerContext() == kTrunnelInProcessContext) return host;
    if (host.isEmpty()) return address;
    if (host != address) {
        String text(host);
        text.append(String(" (")).append(address).append(String(")"));
        return text;
    }
    return host;
}

void NetworkItem::updateHostText() {
    if (IParameter* host = findParameterByTag(kHostNameTag))
        host->fromString(hostTextOf(*description), false);
}

bool NetworkItem::getProperty(Variant& value, const char* name) const {
    // A string_view must not be built from a null pointer, so a null name becomes an empty key.
    // That matches no name below and falls through to Component.
    const std::string_view key(name ? name : "");
    if (key == "name") {
        value = Variant(description->getName());
        value.share();
    } else if (key == "interfaceType") {
        value = Variant(description->getInterfaceType());
    } else if (key == "isZadavu") {
        value = Variant(description->isRemote());
    } else if (key == "hasMidiExtensions") {
        value = Variant(description->hasMidiExtensions());
    } else if (key == "isDemo") {
        value = Variant(description->isDemo());
    } else {
        return Component::getProperty(value, name);
    }
    return true;
}

tresult NetworkItem::queryInterface(const UID& iid, void** out) {
    // This interface is answered by the manager, so the pointer handed out belongs to the manager
    // and not to the item. Without a manager the query fails and clears out, if one was passed.
    if (iid == IServerDescriptionList::iid) {
        if (NetworkPresentationManager* owner = getManager()) return owner->queryInterface(iid, out);
        if (out) *out = nullptr;
        return kNoInterface;
    }
    return Component::queryInterface(iid, out);
}

// ---- NetworkItemCollection -----------------------------------------------------------------------------

NetworkItemCollection::NetworkItemCollection(const String& name)
    : Implements(name), views(makeRef<ItemModel>()) {}

// The copy gets a view model of its own, so views connected to the original are not connected to
// it. The filter object is shared, and setting it through setFilter also registers the copy as its
// observer.
NetworkItemCollection::NetworkItemCollection(const NetworkItemCollection& other)
    : Implements(other), views(makeRef<ItemModel>()) {
    setFilter(other.filter.get());
}

// Others may hold the filter longer than this list lives, so the list stops observing it before
// the reference goes.
NetworkItemCollection::~NetworkItemCollection() {
    if (const auto subject = adoptRef(tz::queryInterface<ISubject>(filter.get())))
        subject->removeObserver(this);
    visible.clear();
    filter.reset();
}

// Searches the children, not visible, so an item hidden by the filter is found too. If an id
// occurs twice, the first child wins.
NetworkItem* NetworkItemCollection::findItem(std::int32_t serverId) const {
    for (std::int32_t i = 0, count = countChildren(); i < count; ++i) {
        NetworkItem* item = NetworkItem::castFrom(getChild(i));
        if (item && item->getDescription()->getServerId() == serverId) return item;
    }
    return nullptr;
}

std::vector<ObjectRef<NetworkItem>> NetworkItemCollection::getItems() const {
    std::vector<ObjectRef<NetworkItem>> items;
    for (std::int32_t i = 0, count = countChildren(); i < count; ++i)
        if (NetworkItem* item = NetworkItem::castFrom(getChild(i))) items.emplace_back(item);
    return items;
}

// False, with no announcement, for null or for an item that is not a child here. The row is
// dropped from visible before the announcement, so observers no longer find it. A caller that uses
// the item afterwards needs its own reference.
bool NetworkItemCollection::removeItem(NetworkItem* item) {
    if (!item || !removeChild(item)) return false;
    std::erase_if(visible, [item](const ObjectRef<NetworkItem>& kept) { return kept.get() == item; });
    // removeChild handed the list's reference back: this call owns it now.
    item->release();
    announceChanged();
    return true;
}

// Takes the first child until none is left and announces each removal, so three children give
// three announcements. The break ends the loop when a child cannot be removed, which would
// otherwise repeat forever.
void NetworkItemCollection::removeAllItems() {
    while (countChildren() > 0) {
        auto* node = dynamic_cast<ObjectNode*>(getChild(0));
        if (!node || !removeChild(node)) break;
        std::erase_if(visible, [node](const ObjectRef<NetworkItem>& kept) {
            return static_cast<ObjectNode*>(kept.get()) == node;
        });
        node->release();
        announceChanged();
    }
}

void NetworkItemCollection::announceChanged() {
    TZ_ASSERT_MAIN_THREAD();
    signalChanged();
    views->invalidateViews();
}

bool NetworkItemCollection::isFilter(ISubject* subject) const {
    // Both sides are compared as ISubject pointers, since one object can have different addresses
    // for different interfaces.
    const auto own = adoptRef(tz::queryInterface<ISubject>(filter.get()));
    return own && own.get() == subject;
}

void NetworkItemCollection::setFilter(IUnknown* newFilter) {
    TZ_ASSERT_MAIN_THREAD();
    // The old filter must be left before assign, as it can't be reached through the member
    // afterwards. A filter that is no ISubject still filters, but its changes are not noticed.
    if (const auto subject = adoptRef(tz::queryInterface<ISubject>(filter.get())))
        subject->removeObserver(this);
    filter.assign(newFilter);
    if (const auto subject = adoptRef(tz::queryInterface<ISubject>(filter.get()))) subject->addObserver(this);
    announceChanged();
}

// Without a filter each item passes; a filter object that lacks INetworkItemFilter hides them all.
// With children A, B, C and B refused, visible becomes A, C and row 1 means C. A null target still
// rebuilds visible.
bool NetworkItemCollection::collectItems(IUnknown* target) {
    visible.clear();
    const auto accepting = adoptRef(tz::queryInterface<INetworkItemFilter>(filter.get()));
    const auto receiver = adoptRef(tz::queryInterface<IItemReceiver>(target));
    // getItems returns counted references, so the items stay alive while the filter and the
    // receiver run their own code.
    for (const ObjectRef<NetworkItem>& item : getItems()) {
        if (filter && (!accepting || !accepting->accept(item->asUnknown()))) continue;
        visible.push_back(item);
        if (receiver) receiver->addItem(ItemIndex::object(item->asUnknown()));
    }
    return true;
}

NetworkItem* NetworkItemCollection::getVisibleItem(std::int32_t row) const {
    return row >= 0 && row < countVisible() ? visible[static_cast<std::size_t>(row)].get() : nullptr;
}

void NetworkItemCollection::notify(ISubject* subject, IMessage& message) {
    if (subject && isFilter(subject) && message.getID() == MessageID::kChanged) {
        announceChanged();
        return;
    }
    Component::notify(subject, message);
}

IView* NetworkItemCollection::makeView(const char* name, const Variant& data, const Rect&) {
    const auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    return theme && name ? theme->createView(name, data.asUnknown()) : nullptr;
}

void NetworkItemCollection::connectView(IUnknown* view) { views->connectView(view); }
void NetworkItemCollection::disconnectView(IUnknown* view) { views->disconnectView(view); }

// Counting rebuilds visible first, so the number takes in the current filter and the rows below it
// resolve to the same items.
std::int32_t NetworkItemCollection::getItemCount() {
    collectItems(nullptr);
    return countVisible();
}

bool NetworkItemCollection::getSubItems(IUnknown* container, const ItemIndex&) {
    return collectItems(container);
}

// Resolves against visible as last collected, without a rebuild, so a row keeps the meaning the
// view was given. An item hidden by the filter is not found by object either.
NetworkItem* NetworkItemCollection::itemAt(const ItemIndex& index) const {
    if (index.kind == ItemIndex::kRow) {
        const std::int64_t row = index.getRow();
        return row >= 0 && row < countVisible() ? visible[static_cast<std::size_t>(row)].get() : nullptr;
    }
    if (index.kind == ItemIndex::kObject) {
        // Only items of this list: a stale or foreign object finds nothing.
        for (const ObjectRef<NetworkItem>& item : visible)
            if (item->asUnknown() == index.getObject()) return item.get();
    }
    return nullptr;
}

IImage* NetworkItemCollection::getItemIcon(const ItemIndex& index) {
    NetworkItem* item = itemAt(index);
    return item ? item->getIcon() : nullptr;
}

bool NetworkItemCollection::openItem(const ItemIndex& index, std::int32_t) {
    // The counted reference keeps the item alive if open leads to its removal from the list.
    const ObjectRef<NetworkItem> item(itemAt(index));
    if (!item) return false;
    item->open();
    return true;
}

bool NetworkItemCollection::itemOperation21(const ItemIndex& index) {
    NetworkItem* item = itemAt(index);
    NetworkPresentationManager* manager = item ? item->getManager() : nullptr;
    return manager && manager->itemHook1(item, 0) != 0;
}

bool NetworkItemCollection::itemOperation22(const ItemIndex& index) {
    NetworkItem* item = itemAt(index);
    NetworkPresentationManager* manager = item ? item->getManager() : nullptr;
    return manager && manager->itemHook2(item, 0) != 0;
}

bool NetworkItemCollection::editCell(const ItemIndex& index, std::int32_t, const CellEditInfo& info) {
    const ObjectRef<NetworkItem> item(itemAt(index));
    if (!item) return false;
    item->handleEvent(info);
    return true;
}

// The caller receives a reference of its own through retain and has to release it. Null comes back
// for an unknown index or an item that provides no object.
IUnknown* NetworkItemCollection::getItemObject(const ItemIndex& index) {
    NetworkItem* item = itemAt(index);
    if (!item || !item->providesObject()) return nullptr;
    item->retain();
    return item->asUnknown();
}

} // namespace tz
