// Vector and LinkedList: the growable array and the doubly linked list that most in-memory sequences
// of the framework are built on. Storage comes from the text library's allocator.
#pragma once

#include "platform/text/Memory.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace tz {

/** A growable array of T. Every capacity is a multiple of the grow delta. Element types with a
    constructor or destructor have a constructed element in every slot, in use or not; plain types get
    zeroed slots. */
template <class T>
class Vector {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the allocator only guarantees malloc alignment");

public:
    /** The delta of vectors made without one, in particular vectors that are elements of vectors. */
    static constexpr std::int32_t kDefaultGrowDelta = 5;

    explicit Vector(std::int32_t growDelta = kDefaultGrowDelta) : delta(growDelta > 0 ? growDelta : 1) {}

    /** Takes other's grow delta and capacity and copies its elements. When the storage cannot be had,
        the copy stays empty. */
    Vector(const Vector& other) : delta(other.delta) { copyElements(other); }

    /** Hands other's storage over; other is left empty with its grow delta. */
    Vector(Vector&& other) noexcept
        : items(std::exchange(other.items, nullptr)), used(std::exchange(other.used, 0)),
          allocated(std::exchange(other.allocated, 0)), delta(other.delta) {}

    Vector& operator=(const Vector& other) {
        if (this != &other) {
            Vector copy(other);
            swap(copy);
        }
        return *this;
    }

    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            releaseStorage();
            items = std::exchange(other.items, nullptr);
            used = std::exchange(other.used, 0);
            allocated = std::exchange(other.allocated, 0);
            delta = other.delta;
        }
        return *this;
    }

    virtual ~Vector() { releaseStorage(); }

    void swap(Vector& other) noexcept {
        std::swap(items, other.items);
        std::swap(used, other.used);
        std::swap(allocated, other.allocated);
        std::swap(delta, other.delta);
    }

    /** Sets the capacity to n rounded up to a multiple of the grow delta; n < 1 frees the storage.
        Elements beyond the new capacity are dropped. False (nothing changed) when the storage cannot be
        had. */
    bool resize(std::int32_t n) {
        if (n == allocated) return true;
        if (n < 1) {
            releaseStorage();
            return true;
        }
        const std::int64_t d = delta;
        const std::int64_t m = d + n - ((n - 1) % d) - 1;
        if (m == allocated) return true;
        if (m > std::numeric_limits<std::int32_t>::max()) return false;
        T* fresh = allocate(static_cast<std::int32_t>(m));
        if (!fresh) return false;
        const std::int32_t kept = used < m ? used : static_cast<std::int32_t>(m);
        for (std::int32_t i = 0; i < kept; i++)
            fresh[i] = std::move(items[i]);
        destroy(items, allocated);
        core_free(items);
        items = fresh;
        allocated = static_cast<std::int32_t>(m);
        used = kept;
        return true;
    }

    /** Appends a copy; a full vector grows by half its capacity (at least one element). */
    bool add(const T& element) {
        if (allocated >= used + 1) {
            items[used++] = element;
            return true;
        }
        T copy(element); // element may live in the storage that growing frees
        if (!grow()) return false;
        items[used++] = std::move(copy);
        return true;
    }

    /** Inserts a copy at index (0 to count), moving the later elements up. */
    bool insertAt(std::int32_t index, const T& element) {
        if (index < 0 || index > used) return false;
        T copy(element);
        if (allocated < used + 1 && !grow()) return false;
        for (std::int32_t i = used; i > index; i--)
            items[i] = std::move(items[i - 1]);
        items[index] = std::move(copy);
        used++;
        return true;
    }

    /** Removes the element at index, moving the later ones down; the freed slot is reset. */
    bool removeAt(std::int32_t index) {
        if (index < 0 || index >= used) return false;
        for (std::int32_t i = index; i + 1 < used; i++)
            items[i] = std::move(items[i + 1]);
        items[--used] = T();
        return true;
    }

    /** Removes the first element equal to element. */
    bool remove(const T& element) { return removeAt(index(element)); }

    std::int32_t index(const T& element) const {
        for (std::int32_t i = 0; i < used; i++)
            if (items[i] == element) return i;
        return -1;
    }
    bool contains(const T& element) const { return index(element) >= 0; }

    /** Frees the storage: count and capacity 0. */
    void removeAll() { releaseStorage(); }

    /** Changes the grow delta; refused (false) for a value below 1 or one that the current capacity is
        not a multiple of. */
    bool setGrowDelta(std::int32_t growDelta) {
        if (growDelta < 1 || allocated % growDelta != 0) return false;
        delta = growDelta;
        return true;
    }

    std::int32_t count() const { return used; }
    std::int32_t capacity() const { return allocated; }
    std::int32_t growDelta() const { return delta; }
    bool isEmpty() const { return used == 0; }

    T* getData() { return items; }
    const T* getData() const { return items; }
    /** The element at index, 0 to count - 1 (callers check indexes that come from outside first). */
    T& operator[](std::int32_t index) {
        assert(index >= 0 && index < used);
        return items[index];
    }
    const T& operator[](std::int32_t index) const {
        assert(index >= 0 && index < used);
        return items[index];
    }
    T* begin() { return items; }
    T* end() { return items + used; }
    const T* begin() const { return items; }
    const T* end() const { return items + used; }

private:
    static constexpr bool kPlain = std::is_trivially_default_constructible_v<T> &&
                                   std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>;

    T* items = nullptr;
    std::int32_t used = 0;
    std::int32_t allocated = 0;
    std::int32_t delta;

    bool grow() {
        std::int64_t wanted = static_cast<std::int64_t>(allocated) + allocated / 2;
        if (wanted < static_cast<std::int64_t>(used) + 1) wanted = static_cast<std::int64_t>(used) + 1;
        if (wanted > std::numeric_limits<std::int32_t>::max()) return false;
        return resize(static_cast<std::int32_t>(wanted)) && allocated >= used + 1;
    }

    static T* allocate(std::int32_t n) {
        if (static_cast<std::size_t>(n) > std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T))
            return nullptr;
        const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
        void* block = core_malloc(bytes);
        if (!block) return nullptr;
        T* slots = static_cast<T*>(block);
        if constexpr (kPlain) {
            std::memset(block, 0, bytes);
        } else {
            std::int32_t made = 0;
            try {
                for (; made < n; made++)
                    new (slots + made) T();
            } catch (...) {
                destroy(slots, made);
                core_free(block);
                throw;
            }
        }
        return slots;
    }

    static void destroy(T* slots, std::int32_t n) {
        if constexpr (!kPlain) {
            for (std::int32_t i = 0; i < n; i++)
                slots[i].~T();
        }
    }

    void releaseStorage() {
        if (allocated == 0) return;
        T* old = std::exchange(items, nullptr);
        const std::int32_t oldCapacity = std::exchange(allocated, 0);
        used = 0;
        destroy(old, oldCapacity);
        core_free(old);
    }

    void copyElements(const Vector& other) {
        if (other.allocated == 0 || !resize(other.allocated)) return;
        for (std::int32_t i = 0; i < other.used; i++)
            items[i] = other.items[i];
        used = other.used;
    }
};

/** A doubly linked list of nodes, each allocated on its own from the text library's allocator. */
template <class T>
class LinkedList {
public:
    struct Node {
        T element;
        Node* next;
        Node* prev;
    };

    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    virtual ~LinkedList() { removeAll(); }

    /** A new node at the head; null when no node can be had. */
    Node* prepend(const T& element) { return insertBefore(head, element); }
    /** A new node at the tail; null when no node can be had. */
    Node* append(const T& element) { return insertBefore(nullptr, element); }

    /** A new node before `before` (a node of this list, or null: at the tail); null when no node can be
        had. */
    Node* insertBefore(Node* before, const T& element) {
        assert(!before || isLinked(before));
        void* block = core_malloc(sizeof(Node));
        if (!block) return nullptr;
        Node* node = new (block) Node{element, before, before ? before->prev : tail};
        if (node->prev)
            node->prev->next = node;
        else
            head = node;
        if (before)
            before->prev = node;
        else
            tail = node;
        return node;
    }

    /** Unlinks and frees a node of this list. */
    void remove(Node* node) {
        assert(node && isLinked(node));
        if (node->prev)
            node->prev->next = node->next;
        else
            head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            tail = node->prev;
        node->~Node();
        core_free(node);
    }

    /** Frees every node from head to tail. */
    void removeAll() {
        while (head)
            remove(head);
    }

    Node* getHead() const { return head; }
    Node* getTail() const { return tail; }
    bool isEmpty() const { return head == nullptr; }
    std::int32_t count() const {
        std::int32_t n = 0;
        for (Node* node = head; node; node = node->next)
            n++;
        return n;
    }

    /** Walks the elements from head to tail. */
    class ConstIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        explicit ConstIterator(const Node* node) : node(node) {}
        const T& operator*() const { return node->element; }
        ConstIterator& operator++() {
            node = node->next;
            return *this;
        }
        ConstIterator operator++(int) {
            ConstIterator before = *this;
            node = node->next;
            return before;
        }
        bool operator==(const ConstIterator& other) const { return node == other.node; }
        bool operator!=(const ConstIterator& other) const { return node != other.node; }

    private:
        const Node* node;
    };
    ConstIterator begin() const { return ConstIterator(head); }
    ConstIterator end() const { return ConstIterator(nullptr); }

private:
    Node* head = nullptr;
    Node* tail = nullptr;

    /** Whether node's neighbours, or the list's ends, point back at it: not a freed or foreign end node. */
    bool isLinked(const Node* node) const {
        return (node->prev ? node->prev->next : head) == node &&
               (node->next ? node->next->prev : tail) == node;
    }
};

} // namespace tz
