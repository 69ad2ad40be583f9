// The counted, growable 8-bit character buffer behind MutableCString.

#include "platform/text/CStringBuffer.h"

#include "platform/base/Counted.h"

#include <new>
#include <string_view>
#include <vector>

namespace tz {
namespace {

class CStringBuffer final : public Counted<ICStringBuffer> {
public:
    explicit CStringBuffer(std::string_view text) {
        characters.reserve(text.size() + 1); // one exact block: the terminator must not regrow it
        characters.assign(text.begin(), text.end());
        characters.push_back('\0');
    }
    CStringBuffer(const CStringBuffer& other) : Counted(), characters(other.characters) {}

    bool resize(std::int32_t length) override {
        if (length < 0) return false;
        try {
            characters.resize(static_cast<std::size_t>(length) + 1, '\0');
        } catch (const std::bad_alloc&) {
            return false;
        }
        characters[static_cast<std::size_t>(length)] = '\0';
        return true;
    }
    char* getCharacters() override { return characters.data(); }
    ICStringBuffer* clone() const override { return new CStringBuffer(*this); }

private:
    ~CStringBuffer() override = default;

    std::vector<char> characters; // never empty: the last byte is always a terminator
};

} // namespace

ICStringBuffer* ZorvCreateMutableCString(const char* text) {
    return new CStringBuffer(text ? std::string_view(text) : std::string_view());
}

} // namespace tz
