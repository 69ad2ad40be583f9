// Ordered dictionaries of texts and of C texts, with unique keys.

#include "platform/text/Dictionaries.h"

#include "platform/base/Counted.h"
#include "platform/text/TextString.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Keeps key/value pairs in a vector in insertion order, once with string objects it owns by
// reference count and once with plain C++ strings. In both classes the lookup, the change and the
// removal of an entry go through indexOf, which answers the entry count when the key is absent, so
// callers test the result against the size. The string object version also keeps a hash index from
// key characters to positions, which has to stay in step with the vector: appending extends it,
// removing drops it. Null values pass through copyOf, which makes a new string for them.
IString* copyOf(const IString* text) { return text ? text->clone() : ZorvCreateString(); }

// Entries sit in one vector, in insertion order. Most dictionaries are small and scanned; large ones (the
// attributes of a big XML element) find keys through an index made on first need.
class StringDictionary final : public Counted<IStringDictionary> {
public:
    std::int32_t countEntries() const override { return static_cast<std::int32_t>(entries.size()); }
    const IString* getKeyAt(std::int32_t index) const override {
        return valid(index) ? entries[static_cast<std::size_t>(index)].first : nullptr;
    }
    const IString* getValueAt(std::int32_t index) const override {
        return valid(index) ? entries[static_cast<std::size_t>(index)].second : nullptr;
    }
    // The result is the stored object itself, with no reference added for the caller; replacing or
    // removing the entry releases it. An absent key and a stored empty text look alike here.
    const IString* lookupValue(const IString* key) const override {
        const std::size_t index = indexOf(key);
        return index < entries.size() ? entries[index].second : ZorvGetEmptyString();
    }
    void setEntry(const IString* key, const IString* value) override {
        if (!key) return;
        // Copied before the old value is released, so value may be the very object this entry
        // holds now.
        IString* copy = copyOf(value);
        const std::size_t index = indexOf(key);
        if (index < entries.size()) {
            entries[index].second->release(); // the replaced value
            entries[index].second = copy;
        } else {
            entries.emplace_back(key->clone(), copy);
            // The view must come from the stored clone, not from the caller's key, whose
            // characters may go away. Without an index nothing is done: the next search that needs
            // one builds it from all entries.
            if (keyIndex) keyIndex->emplace(textView(entries.back().first), entries.size() - 1);
        }
    }
    bool removeEntry(const IString* key) override {
        const std::size_t index = indexOf(key);
        if (index >= entries.size()) return false;
        // With 20 entries, removing position 3 moves 4 to 19 down by one, so the stored positions
        // would be wrong.
        keyIndex.reset();                 // positions behind the removed entry move
        entries[index].first->release();  // the removed entry
        entries[index].second->release(); // the removed entry
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    void removeAll() override {
        // Dropped before the keys are released, because its views point into their characters.
        keyIndex.reset();
        for (auto& [key, value] : entries) {
            key->release();   // the dictionary's own
            value->release(); // the dictionary's own
        }
        entries.clear();
    }
    void copyFrom(const IStringDictionary* other) override {
        // Copying from itself would otherwise empty the source first.
        if (other == this) return;
        removeAll();
        if (!other) return;
        const std::int32_t count = other->countEntries();
        entries.reserve(static_cast<std::size_t>(count));
        // Appends without searching, relying on other's keys being unique; removeAll has dropped
        // the index, so none needs extending.
        for (std::int32_t i = 0; i < count; ++i)
            entries.emplace_back(copyOf(other->getKeyAt(i)), copyOf(other->getValueAt(i)));
    }

private:
    ~StringDictionary() override { removeAll(); }

    bool valid(std::int32_t index) const {
        return index >= 0 && static_cast<std::size_t>(index) < entries.size();
    }
    std::size_t indexOf(const IString* key) const {
        if (!key) return entries.size();
        const std::u16string_view wanted = textView(key);
        // With 15 entries the keys are scanned; adding a 16th still scans, and the search after
        // that builds the index. Only removals shrink the vector and they drop the index, so one
        // that exists covers every entry.
        if (entries.size() >= kIndexThreshold) {
            if (!keyIndex) {
                // Keys are private copies that never change, so views of their characters stay valid.
                keyIndex = std::make_unique<std::unordered_map<std::u16string_view, std::size_t>>();
                for (std::size_t i = 0; i < entries.size(); ++i)
                    keyIndex->emplace(textView(entries[i].first), i);
            }
            const auto found = keyIndex->find(wanted);
            return found == keyIndex->end() ? entries.size() : found->second;
        }
        std::size_t index = 0;
        while (index < entries.size() && textView(entries[index].first) != wanted)
            ++index;
        return index;
    }

    static constexpr std::size_t kIndexThreshold = 16;
    std::vector<std::pair<IString*, IString*>> entries; // owned copies
    // Mutable because const lookups build it; null until then and again after a removal.
    mutable std::unique_ptr<std::unordered_map<std::u16string_view, std::size_t>> keyIndex;
};

// Uses the same scheme with std::string pairs, which free themselves, so nothing is released by
// hand. Searches always scan, whatever the size.
class CStringDictionary final : public Counted<ICStringDictionary> {
public:
    std::int32_t countEntries() const override { return static_cast<std::int32_t>(entries.size()); }
    const char* getKeyAt(std::int32_t index) const override {
        return valid(index) ? entries[static_cast<std::size_t>(index)].first.c_str() : nullptr;
    }
    const char* getValueAt(std::int32_t index) const override {
        return valid(index) ? entries[static_cast<std::size_t>(index)].second.c_str() : nullptr;
    }
    const char* lookupValue(const char* key) const override {
        const std::size_t index = indexOf(key);
        return index < entries.size() ? entries[index].second.c_str() : "";
    }
    void setEntry(const char* key, const char* value) override {
        if (!key) return;
        const std::size_t index = indexOf(key);
        if (index < entries.size())
            entries[index].second = value ? value : "";
        else
            entries.emplace_back(key, value ? value : "");
    }
    bool removeEntry(const char* key) override {
        const std::size_t index = indexOf(key);
        if (index >= entries.size()) return false;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    void removeAll() override { entries.clear(); }
    void copyFrom(const ICStringDictionary* other) override {
        // Clearing first would lose the entries when source and target are the same.
        if (other == this) return;
        entries.clear();
        if (!other) return;
        const std::int32_t count = other->countEntries();
        entries.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            entries.emplace_back(other->getKeyAt(i), other->getValueAt(i));
    }

private:
    ~CStringDictionary() override = default;

    bool valid(std::int32_t index) const {
        return index >= 0 && static_cast<std::size_t>(index) < entries.size();
    }
    std::size_t indexOf(const char* key) const {
        if (!key) return entries.size();
        // The key ends at its first zero byte; the comparison covers length and bytes, so "ab"
        // does not match "abc".
        const std::string_view wanted(key);
        std::size_t index = 0;
        while (index < entries.size() && entries[index].first != wanted)
            ++index;
        return index;
    }

    std::vector<std::pair<std::string, std::string>> entries;
};

} // namespace

IStringDictionary* ZorvCreateStringDictionary() { return new StringDictionary(); }
ICStringDictionary* ZorvCreateCStringDictionary() { return new CStringDictionary(); }

} // namespace tz
