// Shared helpers of the text library tests: owning references and texts made from and read as UTF-8.
#pragma once

#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <memory>
#include <string>
#include <vector>

namespace tz::texttest {

struct Releaser {
    void operator()(IUnknown* object) const {
        // A unique_ptr does not call its deleter for a null pointer, so the test matters when
        // Releaser is called directly.
        if (object) object->release();
    }
};

// Takes over a reference the caller already owns: wrapping a pointer adds none, and destroying the
// Ref releases one.
template <class I>
using Ref = std::unique_ptr<I, Releaser>;

inline Ref<IString> makeText(const std::string& utf8) {
    Ref<IString> text(ZorvCreateString());
    text->appendCString(kEncodingUTF8, utf8.data(), static_cast<std::int32_t>(utf8.size()));
    return text;
}

inline std::u16string unitsOf(const IString* text) {
    return std::u16string(text->getCharacters(), static_cast<std::size_t>(text->length()));
}

inline std::string utf8Of(const IString* text) {
    // A UTF-16 unit needs at most three bytes in UTF-8, since a surrogate pair is two units and
    // four bytes; the extra byte is for the terminator. Two units get 7 bytes.
    std::vector<char> buffer(static_cast<std::size_t>(text->length()) * 3 + 1);
    if (!text->toCString(kEncodingUTF8, buffer.data(), static_cast<std::int32_t>(buffer.size())))
        return "<not encodable>";
    return buffer.data();
}

inline Ref<IStringNumbers> numbersOf(IString* text) {
    return Ref<IStringNumbers>(queryInterface<IStringNumbers>(text));
}

} // namespace tz::texttest
