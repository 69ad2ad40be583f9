// DragItemList: objects handed to a data target the way a drag session's items look to it.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tz {

/** Holds each item for as long as the list lives. */
class DragItemList final : public Counted<IDragItems> {
public:
    explicit DragItemList(std::vector<ObjectRef<IUnknown>> items) : items(std::move(items)) {}

    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override {
        return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)].get() : nullptr;
    }

private:
    std::vector<ObjectRef<IUnknown>> items;
};

} // namespace tz
