// The column list: the data a column header list shows and item views lay their cells out by (columns with
// identifier, title, width and a data slot, and the sort state).
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** Class of the column list made through the plug-in manager (answering IColumnList and ISubject). */
inline constexpr UID kColumnListClass{0xE0C5B54B, 0xBAA3, 0x4DAA, 0xBE, 0x2D, 0xE1,
                                      0x4C,       0xB5,   0x0D,   0x56, 0x13};

/** Columns in display order. Observers hear "changed" when columns come or go or their titles change,
    "columnRectsChanged" when a width changes and "sortColumnChanged" when the sort state changes (each
    only when something changed). Main thread only. */
class IColumnList : public IUnknown {
public:
    static constexpr UID iid{0xDC299B1A, 0x2B1C, 0x497A, 0xA4, 0x68, 0x75, 0xDD, 0xE2, 0x26, 0x2C, 0xAD};

    static constexpr std::int32_t kMaxColumns = 256;
    static constexpr std::int32_t kMaxWidth = 100000;
    /** The longest identifier and title kept (bytes; longer ones are refused). */
    static constexpr std::int32_t kMaxTextLength = 1024;

    virtual std::int32_t countColumns() const = 0;
    /** Appends a column (UTF-8 identifier, unique and not empty; title may be null); width is clamped to
        minWidth .. kMaxWidth. Answers its index, or -1 when refused. */
    virtual std::int32_t addColumn(const char* identifier, const char* title, std::int32_t width,
                                   std::int32_t minWidth) = 0;
    virtual bool removeColumn(std::int32_t index) = 0;
    /** The index of the column with that identifier (exact, case-sensitive), or -1. */
    virtual std::int32_t findColumn(const char* identifier) const = 0;
    /** Null outside 0 .. count - 1. */
    virtual const char* getColumnID(std::int32_t index) const = 0;
    virtual const char* getTitle(std::int32_t index) const = 0;
    virtual bool setTitle(std::int32_t index, const char* title) = 0;
    /** 0 outside. */
    virtual std::int32_t getWidth(std::int32_t index) const = 0;
    /** Clamped to the column's least width .. kMaxWidth; false outside. */
    virtual bool setWidth(std::int32_t index, std::int32_t width) = 0;
    /** The left edge of a column: the widths of the columns before it (0 outside). */
    virtual std::int32_t getLeft(std::int32_t index) const = 0;
    /** The object an item model keeps for a column (not retained for the caller), or null. */
    virtual IUnknown* getData(std::int32_t index) const = 0;
    /** Keeps object (retained; null clears the slot); false outside. */
    virtual bool setData(std::int32_t index, IUnknown* object) = 0;
    /** The column rows are sorted by (-1: none) and the direction. */
    virtual std::int32_t getSortColumn() const = 0;
    virtual bool isSortDescending() const = 0;
    /** -1 clears; false for another index outside. */
    virtual bool setSortColumn(std::int32_t index, bool descending) = 0;

protected:
    ~IColumnList() = default;
};

/** A new, empty column list (count 1), as the plug-in manager makes it. */
IColumnList* ZorvCreateColumnList();

} // namespace tz
