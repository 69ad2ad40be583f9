/*
 * Flattens a tool bar's tools and their modes into one list of entries, so that a single index
 * picks a tool together with its mode. The list is built once from the tool bar's items, while the
 * current entry, the theme and the cell size are worked out from the tool bar at each call.
 */
#include "library/editing/tools/ToolPalette.h"

#include "foundation/objects/core/Variant.h"
#include "platform/gui/views/Theme.h"
#include "platform/uibase/Image.h"

#include <algorithm>

namespace tz {

ToolPalette::ToolPalette(ToolBar* toolBar) : toolBar(toolBar) { entries.setOwnsItems(true); }

// With a tool without modes followed by one with three, the entries are (0, -1), (1, 0), (1, 1),
// (1, 2). Tools added to the bar afterwards get no entry here.
ObjectRef<ToolPalette> ToolPalette::fromToolBar(ToolBar& toolBar) {
    auto palette = makeRef<ToolPalette>(&toolBar);
    for (std::int32_t index = 0; index < toolBar.countItems(); ++index) {
        const ToolItem* item = toolBar.itemAt(index);
        if (item->countModes() < 2 || item->ignoresModeIcons) {
            palette->addEntry(makeRef<PaletteEntry>(*item, index, -1));
            continue;
        }
        for (std::int32_t mode = 0; mode < item->countModes(); ++mode) {
            auto entry = makeRef<PaletteEntry>(*item, index, mode);
            // An entry is added even without a mode item, so a tool's entries stay in step with
            // its mode numbers.
            if (const ToolItem* modeItem = item->modeAt(mode)) {
                String title(item->title);
                title.append(String(" - "));
                title.append(modeItem->title);
                entry->title = title;
            }
            palette->addEntry(entry);
        }
    }
    return palette;
}

// Detaching hands the reference to the list, which owns its items; null is dropped.
void ToolPalette::addEntry(ObjectRef<PaletteEntry> entry) {
    if (entry) entries.add(entry.detach());
}

PaletteEntry* ToolPalette::entryAt(std::int32_t index) const {
    return index >= 0 && index < entries.count() ? static_cast<PaletteEntry*>(entries.at(index)) : nullptr;
}

// An entry with mode -1 stands for its tool in whatever mode. In the example above, tool 1 in mode
// 2 gives 3.
std::int32_t ToolPalette::indexOfCurrent() const {
    if (!toolBar) return -1;
    const std::int32_t tool = toolBar->getToolParam()->getValue().asInt();
    const ToolItem* item = toolBar->itemAt(tool);
    const std::int32_t mode = item && item->modeParam ? item->modeParam->getValue().asInt() : -1;
    for (std::int32_t index = 0; index < entries.count(); ++index) {
        const PaletteEntry* entry = entryAt(index);
        if (entry->toolIndex == tool && (entry->modeIndex == -1 || entry->modeIndex == mode)) return index;
    }
    return -1;
}

Variant ToolPalette::valueOf(std::int32_t index) const { return Variant(index); }

// Fractions are cut off, so 2.9 gives 2; a value that is neither integer nor float selects entry
// 0.
std::int32_t ToolPalette::indexOf(const Variant& value) const {
    if (value.isInt()) return value.asInt();
    if (value.isFloat()) return static_cast<std::int32_t>(value.asDouble());
    return 0;
}

const ITheme* ToolPalette::theme() const {
    return toolBar ? toolBar->toolTheme().get() : nullptr; // the component tree keeps it
}

// Width and height only grow from what the caller passes in, so those must be initialised and act
// as minimums.
bool ToolPalette::getCellSize(std::int32_t& columns, std::int32_t& width, std::int32_t& height) const {
    columns = std::min(entries.count(), kMaxColumns);
    if (!toolBar) return true;
    for (std::int32_t index = 0; index < toolBar->countItems(); ++index)
        if (const IImage* icon = toolBar->itemAt(index)->getToolIcon(theme())) {
            width = std::max(width, icon->getWidth());
            height = std::max(height, icon->getHeight());
        }
    return true;
}

IImage* ToolPalette::getIcon(std::int32_t index) const {
    const PaletteEntry* entry = entryAt(index);
    return entry ? entry->getToolIcon(theme()) : nullptr;
}

bool ToolPalette::getTitle(String& title, std::int32_t index) const {
    const PaletteEntry* entry = entryAt(index);
    if (!entry) return false;
    title = entry->title;
    return true;
}

} // namespace tz
