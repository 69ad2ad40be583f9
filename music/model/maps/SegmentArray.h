// SegmentArray: the growable array under every song map's list: records by value, a count, a capacity that
// grows in whole steps, and appends that answer false instead of throwing when no room can be had.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace tz {

/** Records of type T (default-constructible, copyable). Growth asks for the larger of count + 1 and one and
    a half times the capacity, rounded up to a multiple of the step. Slots past the count hold T(). Stored
    maps come from documents, so the count is held below kMaxCount: an append past it answers false like a
    failed allocation, and the capacity arithmetic cannot overflow. */
template <class T>
class SegmentArray {
public:
    static constexpr std::int32_t kMaxCount = 1 << 22;

    explicit SegmentArray(std::int32_t step = 5) : step(step > 0 ? step : 1) {}
    SegmentArray(const SegmentArray& other) : step(other.step) {
        if (!copyFrom(other)) count = 0;
    }
    SegmentArray& operator=(const SegmentArray& other) {
        if (this != &other) {
            step = other.step;
            if (!copyFrom(other)) count = 0;
        }
        return *this;
    }
    SegmentArray(SegmentArray&&) noexcept = default;
    SegmentArray& operator=(SegmentArray&&) noexcept = default;

    std::int32_t getCount() const { return count; }
    std::int32_t getCapacity() const { return capacity; }
    std::int32_t getStep() const { return step; }
    bool isEmpty() const { return count == 0; }

    T& operator[](std::int32_t index) { return items[index]; }
    const T& operator[](std::int32_t index) const { return items[index]; }
    T* begin() { return items.get(); }
    T* end() { return items.get() + count; }
    const T* begin() const { return items.get(); }
    const T* end() const { return items.get() + count; }
    T& last() { return items[count - 1]; }
    const T& last() const { return items[count - 1]; }

    /** The index of the record at address, found by identity; -1 when it is not one of this array's. */
    std::int32_t indexOf(const T* record) const {
        if (!record || count == 0 || record < items.get() || record >= items.get() + count) return -1;
        return static_cast<std::int32_t>(record - items.get());
    }

    /** Room for at least wanted records; false (nothing changed) when it cannot be had. */
    bool reserve(std::int32_t wanted) {
        if (wanted <= capacity) return true;
        if (wanted > kMaxCount) return false;
        const std::int32_t rounded = (wanted + step - 1) / step * step;
        std::unique_ptr<T[]> grown(new (std::nothrow) T[static_cast<std::size_t>(rounded)]);
        if (!grown) return false;
        for (std::int32_t i = 0; i < count; ++i)
            grown[i] = std::move(items[i]);
        items = std::move(grown);
        capacity = rounded;
        return true;
    }

    bool append(const T& record) { return insertAt(count, record); }

    /** Moves the records from index on up by one and writes record at index (0..count). */
    bool insertAt(std::int32_t index, const T& record) {
        if (index < 0 || index > count) return false;
        if (count == capacity && !grow()) return false;
        for (std::int32_t i = count; i > index; --i)
            items[i] = std::move(items[i - 1]);
        items[index] = record;
        ++count;
        return true;
    }

    /** Moves the records after index down by one; the freed slot holds T(). */
    void removeAt(std::int32_t index) {
        if (index < 0 || index >= count) return;
        for (std::int32_t i = index; i + 1 < count; ++i)
            items[i] = std::move(items[i + 1]);
        items[--count] = T();
    }

    /** Count 0; the storage stays. */
    void clear() {
        for (std::int32_t i = 0; i < count; ++i)
            items[i] = T();
        count = 0;
    }

    /** Count and capacity 0. */
    void release() {
        items.reset();
        count = capacity = 0;
    }

    /** This array becomes a copy of other's records (its own capacity and step stay, growing when needed);
        false, with this array empty, when there is no room. */
    bool copyFrom(const SegmentArray& other) {
        if (this == &other) return true;
        clear();
        if (!reserve(other.count)) return false;
        for (std::int32_t i = 0; i < other.count; ++i)
            items[i] = other.items[i];
        count = other.count;
        return true;
    }

    void swap(SegmentArray& other) noexcept {
        std::swap(items, other.items);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
        std::swap(step, other.step);
    }

private:
    bool grow() {
        const std::int64_t half = static_cast<std::int64_t>(capacity) * 3 / 2 + (capacity % 2);
        const std::int64_t wanted = std::max<std::int64_t>(static_cast<std::int64_t>(count) + 1, half);
        if (count + 1 > kMaxCount) return false;
        return reserve(static_cast<std::int32_t>(std::min<std::int64_t>(wanted, kMaxCount)));
    }

    std::unique_ptr<T[]> items;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::int32_t step;
};

} // namespace tz
