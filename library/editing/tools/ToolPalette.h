// ToolPalette: the model of the palette of tools and tool modes that an edit view opens in a popup
// selector; PaletteEntry is one of its entries, a tool item with the tool's index and the mode's.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "framework/application/parameters/IParamFaces.h"
#include "library/editing/tools/ToolBar.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class PaletteEntry : public ToolItem {
public:
    /** The item's fields (texts copied, icon and mode parameter shared), the tool's and the mode's index
        (-1 for the whole tool). */
    PaletteEntry(const ToolItem& item, std::int32_t toolIndex, std::int32_t modeIndex)
        : ToolItem(item), toolIndex(toolIndex), modeIndex(modeIndex) {}
    PaletteEntry(const PaletteEntry& other) = default;

    Object* clone() const override { return new PaletteEntry(*this); }

    const std::int32_t toolIndex;
    const std::int32_t modeIndex;
};

class ToolPalette : public Implements<Object, IPalette> {
public:
    static constexpr std::int32_t kMaxColumns = 8;

    /** The tool bar (not retained) whose items and theme the palette uses. */
    explicit ToolPalette(ToolBar* toolBar);

    /** One entry per tool; per mode for a tool with two modes or more that does not ignore mode icons,
        titled "<tool> - <mode>". */
    static ObjectRef<ToolPalette> fromToolBar(ToolBar& toolBar);

    void addEntry(ObjectRef<PaletteEntry> entry);
    PaletteEntry* entryAt(std::int32_t index) const;
    /** The entry of the tool bar's current tool and that tool's current mode, or -1. */
    std::int32_t indexOfCurrent() const;

    // The palette's operations.
    std::int32_t countEntries() const override { return entries.count(); }
    Variant valueOf(std::int32_t index) const;
    /** An integer as it is, a floating-point value truncated, anything else 0. */
    std::int32_t indexOf(const Variant& value) const;
    /** Columns: the entries, at most 8; width and height raised to the largest icon of every tool item. */
    bool getCellSize(std::int32_t& columns, std::int32_t& width, std::int32_t& height) const override;
    /** The entry's icon, else the theme's image of its icon name; null for no entry. */
    IImage* getIcon(std::int32_t index) const override;
    bool getTitle(String& title, std::int32_t index) const override;

private:
    ToolBar* toolBar;
    ObjectArray entries;

    const ITheme* theme() const;
};

} // namespace tz
