/*
 * Adapts the network list to the item model a list view reads. Each call fetches the list afresh
 * from a weak reference, so once the list is gone the queries answer 0, false or null. Titles are
 * the one answer made here: getItemTitle finds the visible item through itemAt and has titleOf
 * build the text. Other operations pass the index on unchanged, so row numbers must mean the same
 * in both places: positions among the visible items.
 */
#include "app/shell/hostlist/HostListModel.h"

#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/discovery/NetworkItem.h"
#include "zadavu/network/ServerDescription.h"

#include <string>

namespace tz {

HostListModel::HostListModel(NetworkItemCollection* network) : list(network) { TZ_ASSERT_MAIN_THREAD(); }

String HostListModel::titleOf(const NetworkItem& item) {
    // The item must have a description, because it is dereferenced without a check. An empty
    // version or host text drops its separator too: "Tessaro", no version and "studio-pc" give
    // "Tessaro - studio-pc".
    const ServerDescription& description = *item.getDescription();
    std::string title = description.getName().toUTF8();
    const std::string version = description.getVersion().toUTF8();
    if (!version.empty()) title += " " + version;
    const std::string host = NetworkItem::hostTextOf(description).toUTF8();
    if (!host.empty()) title += " - " + host;
    return String::fromUTF8(title);
}

NetworkItem* HostListModel::itemAt(const ItemIndex& item) const {
    NetworkItemCollection* network = list.get();
    if (!network || item.kind != ItemIndex::kRow) return nullptr;
    const std::int64_t row = item.getRow();
    // The range is checked at 64 bits, before the cast, so an oversized row cannot wrap round to a
    // valid one. Row -1 and a row equal to the visible count both give null.
    return row >= 0 && row < network->countVisible() ? network->getVisibleItem(static_cast<std::int32_t>(row))
                                                     : nullptr;
}

void HostListModel::connectView(IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    if (NetworkItemCollection* network = list.get()) network->connectView(view);
}

void HostListModel::disconnectView(IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    if (NetworkItemCollection* network = list.get()) network->disconnectView(view);
}

std::int32_t HostListModel::getItemCount() {
    NetworkItemCollection* network = list.get();
    return network ? network->getItemCount() : 0;
}

bool HostListModel::getSubItems(IUnknown* container, const ItemIndex& item) {
    NetworkItemCollection* network = list.get();
    return network && network->getSubItems(container, item);
}

bool HostListModel::getItemTitle(String& title, const ItemIndex& item) {
    const NetworkItem* shown = itemAt(item);
    if (!shown) return false;
    // The title is written only on success; after false the caller's string is as it was.
    title = titleOf(*shown);
    return true;
}

IImage* HostListModel::getItemIcon(const ItemIndex& item) {
    NetworkItemCollection* network = list.get();
    return network ? network->getItemIcon(item) : nullptr;
}

bool HostListModel::openItem(const ItemIndex& item, std::int32_t value) {
    NetworkItemCollection* network = list.get();
    return network && network->openItem(item, value);
}

bool HostListModel::itemOperation21(const ItemIndex& item) {
    NetworkItemCollection* network = list.get();
    return network && network->itemOperation21(item);
}

bool HostListModel::itemOperation22(const ItemIndex& item) {
    NetworkItemCollection* network = list.get();
    return network && network->itemOperation22(item);
}

bool HostListModel::editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) {
    NetworkItemCollection* network = list.get();
    return network && network->editCell(item, column, info);
}

IUnknown* HostListModel::getItemObject(const ItemIndex& item) {
    NetworkItemCollection* network = list.get();
    return network ? network->getItemObject(item) : nullptr;
}

} // namespace tz
