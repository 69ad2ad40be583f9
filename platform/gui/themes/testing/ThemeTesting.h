// Test helpers of the theme library: documents read from text, and themes made from them.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeDocument.h"
#include "platform/gui/themes/ThemeObjects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tz::test {

/** Reads a text from memory. */
class TextStream final : public Counted<IStream> {
public:
    explicit TextStream(std::string text) : text(std::move(text)) {}
    std::int32_t read(void* destination, std::int32_t count) override {
        const auto left = static_cast<std::int64_t>(text.size()) - position;
        const auto taken = static_cast<std::int32_t>(std::min<std::int64_t>(std::max(count, 0), left));
        if (taken > 0) std::memcpy(destination, text.data() + position, static_cast<std::size_t>(taken));
        position += taken;
        return taken;
    }
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    std::int64_t tell() override { return position; }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return -1; }

private:
    std::string text;
    std::int64_t position = 0;
};

/** The outcome of reading a document from text. */
struct ReadDocument {
    bool ok = false;
    ThemeData data;
    std::string error;
    std::vector<std::string> warnings;

    bool warned(const std::string& part) const {
        return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& warning) {
            return warning.find(part) != std::string::npos;
        });
    }
};

inline ReadDocument readDocument(const std::string& xml, const ThemeLimits& limits = ThemeLimits()) {
    ReadDocument result;
    auto stream = makeRef<TextStream>(xml);
    result.ok = readThemeDocument(*stream, result.data, result.error, result.warnings, limits);
    return result;
}

/** A theme made from a document text (images read in folder), or null when the document is refused. */
inline ObjectRef<ITheme> makeTheme(const std::string& xml, const std::string& folder = "resource:///none",
                                   std::vector<std::string>* warnings = nullptr) {
    ReadDocument read = readDocument(xml);
    if (!read.ok) return {};
    ObjectRef<ITheme> theme =
        adoptRef(ZorvCreateThemeFromData(std::move(read.data), folder, nullptr, read.warnings));
    if (warnings) *warnings = read.warnings;
    return theme;
}

} // namespace tz::test
