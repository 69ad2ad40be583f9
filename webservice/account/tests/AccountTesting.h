// Helpers of the account service tests: form and query texts as ordered pairs, composite tokens.
#pragma once

#include "foundation/storage/ciphers/Material.h"

#include <string>
#include <utility>
#include <vector>

namespace tz::test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Decodes form text: "a+b%21" becomes "a b!". A percent sign with fewer than two characters after
// it is kept as it stands. std::stoi throws when no hex digit follows, so malformed escapes end
// the test.
inline std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits before decoding, so an escaped "&" or "=" inside a value does not cut it. "a=1&b" gives
// ("a", "1") and ("b", ""). Order and duplicates are kept, and a trailing "&" adds no pair.
inline Pairs pairsOf(const std::string& encoded) {
    Pairs pairs;
    std::size_t start = 0;
    while (start < encoded.size()) {
        std::size_t end = encoded.find('&', start);
        if (end == std::string::npos) end = encoded.size();
        const std::string item = encoded.substr(start, end - start);
        const std::size_t equals = item.find('=');
        pairs.emplace_back(percentDecoded(item.substr(0, equals)),
                           equals == std::string::npos ? "" : percentDecoded(item.substr(equals + 1)));
        start = end + 1;
    }
    return pairs;
}

inline std::string composite(const std::string& json) {
    Material material(json.data(), static_cast<std::int32_t>(json.size()));
    return "WLT." + material.toPersistentString().toUTF8();
}

} // namespace tz::test
