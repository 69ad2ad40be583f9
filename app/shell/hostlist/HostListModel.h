// HostListModel: the host list as the start page's list view shows it — the network list's rows, icons and
// open, with a title per host (application, version and host text), which the network list has none of.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/kernel/ComponentSupport.h"

#include <cstdint>

namespace tz {

class NetworkItem;
class NetworkItemCollection;
class String;

/** Hands every operation the network list answers on to it (views connect to the list itself, which
    redraws them when it changes) and answers the titles. Main thread. */
class HostListModel : public Implements<Object, IItemModel> {
public:
    /** The list is not retained: its manager owns it, and a model that outlives it shows nothing. */
    explicit HostListModel(NetworkItemCollection* list = nullptr);

    /** "<name> <version>", then " - " and the host text when there is one. */
    static String titleOf(const NetworkItem& item);

    // IItemModel
    void connectView(IUnknown* view) override;
    void disconnectView(IUnknown* view) override;
    std::int32_t getItemCount() override;
    bool getSubItems(IUnknown* container, const ItemIndex& item) override;
    bool getItemTitle(String& title, const ItemIndex& item) override;
    IImage* getItemIcon(const ItemIndex& item) override;
    bool openItem(const ItemIndex& item, std::int32_t value) override;
    bool itemOperation21(const ItemIndex& item) override;
    bool itemOperation22(const ItemIndex& item) override;
    bool editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) override;
    IUnknown* getItemObject(const ItemIndex& item) override;

private:
    WeakRef<NetworkItemCollection> list;

    /** The shown item at a row, or null. */
    NetworkItem* itemAt(const ItemIndex& item) const;
};

} // namespace tz
