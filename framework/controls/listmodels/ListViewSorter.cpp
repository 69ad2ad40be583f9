#include "framework/controls/listmodels/ListViewSorter.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "platform/text/TextString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tz {

// Scripts make sorters through the list model, so neither class is registered for creation by name.
DEFINE_CLASS(ListViewSorter, Object, "ListViewSorter");
DEFINE_CLASS_ABSTRACT(DetailListViewSorter, ListViewSorter, "DetailListViewSorter");

namespace {

std::int32_t sign(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    return 0; // equal, or either is NaN
}

std::int32_t sign(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

double floatOf(const Variant& value) {
    if (value.kind() == Variant::kFloat) return value.floatValue;
    if (value.kind() == Variant::kInt) return static_cast<double>(value.intValue);
    return 0.0;
}

String textOf(const Variant& value) {
    return value.kind() == Variant::kString && value.string ? value.asString() : String();
}

/** Objects compare by address, everything else by its integer payload. */
std::int64_t payloadOf(const Variant& value) {
    if (value.kind() == Variant::kObject)
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(value.object));
    if (value.kind() == Variant::kInt) return value.intValue;
    return 0;
}

} // namespace

namespace {

/** Bottom-up merge sort of values by compare (negative: the first orders before the second). Every read
    stays inside the array whatever compare answers, and the left run wins ties, which keeps equal values in
    their order. */
template <class T, class Compare>
void mergeSort(std::span<T> values, Compare compare) {
    const std::size_t count = values.size();
    if (count < 2) return;
    std::vector<T> buffer(count);
    std::span<T> from = values;
    std::span<T> to(buffer);
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t start = 0; start < count; start += 2 * width) {
            const std::size_t middle = std::min(start + width, count);
            const std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start, right = middle, out = start;
            while (left < middle && right < end)
                to[out++] =
                    compare(from[right], from[left]) < 0 ? std::move(from[right++]) : std::move(from[left++]);
            while (left < middle)
                to[out++] = std::move(from[left++]);
            while (right < end)
                to[out++] = std::move(from[right++]);
        }
        std::swap(from, to);
    }
    if (from.data() != values.data()) std::move(from.begin(), from.end(), values.begin());
}

} // namespace

void stableSortItems(std::span<ListViewItem*> items, ListViewSorter::CompareFunction compare,
                     const char* context) {
    if (!compare) return;
    mergeSort(items, [&](ListViewItem* a, ListViewItem* b) { return compare(*a, *b, context); });
}

ListViewSorter::ListViewSorter(const char* identifier, const String& title, CompareFunction compare,
                               bool descending)
    : title(title), compare(compare), descending(descending) {
    this->identifier.assign(identifier ? identifier : "");
}

ListViewSorter::ListViewSorter(const ListViewSorter& other)
    : Object(other), identifier(other.identifier), title(other.title), compare(other.compare),
      descending(other.descending) {}

ListViewSorter* ListViewSorter::createTitleSorter(const String& title) {
    return new ListViewSorter("title", title, &compareTitles);
}

void ListViewSorter::sort(std::span<ListViewItem*> items) const { sortWith(items, nullptr); }

namespace {

/** Sorts by title through each title's collation key, made once per item: comparing two keys bytewise
    orders as comparing the two titles with the collator does, so the order is the one compareTitles
    gives, at a fraction of its cost. False (nothing moved) when no key can be made. */
bool sortByTitleKeys(std::span<ListViewItem*> items) {
    struct Entry {
        ListViewItem* item;
        std::size_t offset;
    };
    std::vector<Entry> entries(items.size());
    std::vector<std::uint8_t> keys;
    keys.reserve(items.size() * 32);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const String& title = items[i]->getTitle();
        const std::size_t offset = keys.size();
        if (!ZorvAppendSortKey(title.getCharacters(), title.length(), keys)) return false;
        entries[i] = {items[i], offset};
    }
    const std::uint8_t* base = keys.data();
    // Keys end in their only zero byte.
    mergeSort(std::span<Entry>(entries), [base](const Entry& a, const Entry& b) {
        return std::strcmp(reinterpret_cast<const char*>(base + a.offset),
                           reinterpret_cast<const char*>(base + b.offset));
    });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = entries[i].item;
    return true;
}

} // namespace

void ListViewSorter::sortWith(std::span<ListViewItem*> items, const char* context) const {
    if (compare != &compareTitles || !sortByTitleKeys(items)) stableSortItems(items, compare, context);
    if (descending) std::reverse(items.begin(), items.end());
}

bool ListViewSorter::toString(String& text) const {
    text = title;
    return true;
}

std::int32_t ListViewSorter::compareTitles(const ListViewItem& a, const ListViewItem& b, const char*) {
    return a.getTitle().compare(b.getTitle(), IString::kSortingOrder);
}

std::int32_t ListViewSorter::compareDetails(const ListViewItem& a, const ListViewItem& b, const char* key) {
    if (!key || !*key) return 0;
    Variant va, vb;
    if (!a.getDetail(va, key) || !b.getDetail(vb, key)) return 0;
    return compareValues(va, vb);
}

std::int32_t ListViewSorter::compareValues(const Variant& a, const Variant& b) {
    const int ka = a.kind(), kb = b.kind();
    if (ka == Variant::kFloat || kb == Variant::kFloat) return sign(floatOf(a), floatOf(b));
    if (ka == Variant::kString || kb == Variant::kString) {
        const std::int32_t result = textOf(a).compare(textOf(b), 0);
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    return sign(payloadOf(a), payloadOf(b));
}

DetailListViewSorter::DetailListViewSorter(const char* identifier, const char* detailKey, const String& title,
                                           bool descending)
    : ListViewSorter(identifier, title, &compareDetails, descending) {
    this->detailKey.assign(detailKey ? detailKey : "");
}

void DetailListViewSorter::sort(std::span<ListViewItem*> items) const {
    if (!*detailKey.str()) {
        sortWith(items, detailKey.str()); // every item equals every other: only the direction counts
        return;
    }
    // Each item's detail is looked up once rather than at every comparison; the order is the same as
    // comparing through compareDetails.
    struct Entry {
        ListViewItem* item = nullptr;
        Variant value;
        bool present = false;
    };
    std::vector<Entry> entries(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        entries[i].item = items[i];
        entries[i].present = items[i]->getDetail(entries[i].value, detailKey.str());
    }
    const bool integers = std::all_of(entries.begin(), entries.end(),
                                      [](const Entry& e) { return !e.present || e.value.isInt(); });
    if (integers) {
        // The usual case, integers only, sorts plain words: the same order as compareValues gives them.
        struct Word {
            ListViewItem* item;
            std::int64_t value;
            bool present;
        };
        std::vector<Word> words(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            words[i] = {entries[i].item, entries[i].present ? entries[i].value.intValue : 0,
                        entries[i].present};
        mergeSort(std::span<Word>(words), [](const Word& a, const Word& b) {
            return a.present && b.present ? (a.value < b.value ? -1 : (a.value > b.value ? 1 : 0)) : 0;
        });
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i] = words[i].item;
    } else {
        mergeSort(std::span<Entry>(entries), [](const Entry& a, const Entry& b) {
            return a.present && b.present ? compareValues(a.value, b.value) : 0;
        });
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i] = entries[i].item;
    }
    if (isDescending()) std::reverse(items.begin(), items.end());
}

} // namespace tz
