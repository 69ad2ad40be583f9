#include "framework/controls/listmodels/ListViewSorter.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "platform/text/TextString.h"

#include <algorithm>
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

void stableSortItems(std::span<ListViewItem*> items, ListViewSorter::CompareFunction compare,
                     const char* context) {
    const std::size_t count = items.size();
    if (!compare || count < 2) return;
    std::vector<ListViewItem*> buffer(count);
    std::span<ListViewItem*> from = items;
    std::span<ListViewItem*> to(buffer);
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t start = 0; start < count; start += 2 * width) {
            const std::size_t middle = std::min(start + width, count);
            const std::size_t end = std::min(start + 2 * width, count);
            std::size_t left = start, right = middle, out = start;
            // The left run wins ties, which keeps equal items in their order.
            while (left < middle && right < end)
                to[out++] = compare(*from[right], *from[left], context) < 0 ? from[right++] : from[left++];
            while (left < middle)
                to[out++] = from[left++];
            while (right < end)
                to[out++] = from[right++];
        }
        std::swap(from, to);
    }
    if (from.data() != items.data()) std::copy(from.begin(), from.end(), items.begin());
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

void ListViewSorter::sortWith(std::span<ListViewItem*> items, const char* context) const {
    stableSortItems(items, compare, context);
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

void DetailListViewSorter::sort(std::span<ListViewItem*> items) const { sortWith(items, detailKey.str()); }

} // namespace tz
