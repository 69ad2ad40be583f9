// The counted, growable 8-bit character buffer behind MutableCString.

#include "platform/text/TextLibrary.h"

#include <atomic>
#include <new>
#include <string_view>
#include <vector>

namespace tz {
namespace {

class CStringBuffer final : public ICStringBuffer {
public:
    explicit CStringBuffer(std::string_view text) : chars_(text.begin(), text.end()) {
        chars_.push_back('\0');
    }
    CStringBuffer(const CStringBuffer& other) : ICStringBuffer(), chars_(other.chars_) {}

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        if (iid == IUnknown::iid || iid == ICStringBuffer::iid) {
            *out = static_cast<ICStringBuffer*>(this);
            retain();
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::int32_t release() override {
        const std::int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0) delete this;
        return count;
    }

    bool resize(std::int32_t length) override {
        if (length < 0) return false;
        try {
            chars_.resize(static_cast<std::size_t>(length) + 1, '\0');
        } catch (const std::bad_alloc&) {
            return false;
        }
        chars_[static_cast<std::size_t>(length)] = '\0';
        return true;
    }
    char* getCharacters() override { return chars_.data(); }
    ICStringBuffer* clone() const override { return new CStringBuffer(*this); }

private:
    ~CStringBuffer() = default;

    std::atomic<std::int32_t> count_{1};
    std::vector<char> chars_; // never empty: the last byte is always a terminator
};

} // namespace

ICStringBuffer* ZorvCreateMutableCString(const char* text) {
    return new CStringBuffer(text ? std::string_view(text) : std::string_view());
}

} // namespace tz
