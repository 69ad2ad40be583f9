// List sorters: order a list model's items by title or by one detail value, ascending or descending.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"

#include <cstdint>
#include <span>

namespace tz {

class ListViewItem;
class Variant;

class ListViewSorter : public Object {
    DECLARE_CLASS(ListViewSorter, Object)
public:
    /** -1 when a orders before b, 1 after, 0 equal; context is the sorter's own (a detail sorter's key). */
    using CompareFunction = std::int32_t (*)(const ListViewItem& a, const ListViewItem& b,
                                             const char* context);

    ListViewSorter() = default;
    ListViewSorter(const char* identifier, const String& title, CompareFunction compare,
                   bool descending = false);
    ListViewSorter(const ListViewSorter& other);

    /** A sorter bound to the column "title", ordering by titles. */
    static ListViewSorter* createTitleSorter(const String& title);

    const char* getIdentifier() const { return identifier.str(); }
    const String& getTitle() const { return title; }
    CompareFunction getCompareFunction() const { return compare; }
    bool isDescending() const { return descending; }
    void setDescending(bool state) { descending = state; }

    /** Orders items in place: a stable merge sort by the compare function (none: the order stays), then
        reversed when descending. Any compare function is safe, also one that is not a strict order. */
    virtual void sort(std::span<ListViewItem*> items) const;

    Object* clone() const override { return new ListViewSorter(*this); }
    bool toString(String& text) const override;

    /** The titles with the sorting order of titles. */
    static std::int32_t compareTitles(const ListViewItem& a, const ListViewItem& b, const char* context);
    /** The details under the key given as context, by the type rules of details; an item without the
        detail (or an empty key) equals every other. */
    static std::int32_t compareDetails(const ListViewItem& a, const ListViewItem& b, const char* key);
    /** Two detail values by the type rules: integers and objects as signed 64-bit values, floating values
        numerically (NaN equals everything), texts by code units; a floating side makes both floating,
        else a text side makes both texts. */
    static std::int32_t compareValues(const Variant& a, const Variant& b);

protected:
    /** The stable sort and the reversal, with context handed to the compare function. */
    void sortWith(std::span<ListViewItem*> items, const char* context) const;

private:
    MutableCString identifier;
    String title;
    CompareFunction compare = nullptr;
    bool descending = false;
};

class DetailListViewSorter : public ListViewSorter {
    DECLARE_CLASS(DetailListViewSorter, ListViewSorter)
public:
    DetailListViewSorter() = default;
    DetailListViewSorter(const char* identifier, const char* detailKey, const String& title,
                         bool descending = false);
    DetailListViewSorter(const DetailListViewSorter& other) = default;

    const char* getDetailKey() const { return detailKey.str(); }

    void sort(std::span<ListViewItem*> items) const override;
    Object* clone() const override { return new DetailListViewSorter(*this); }

private:
    MutableCString detailKey;
};

/** Orders items stably by compare (a bottom-up merge sort: every read stays inside the array whatever the
    compare function answers). */
void stableSortItems(std::span<ListViewItem*> items, ListViewSorter::CompareFunction compare,
                     const char* context);

} // namespace tz
