#include "platform/gui/services/Clipboard.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/gui/services/Services.h"
#include "platform/system/MainThread.h"
#include "platform/text/TextString.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Reads a stream of UTF-16 little-endian text from its start; null when it is too long or odd. */
IString* textFromStream(IStream& stream) {
    if (stream.isSeekable()) stream.seek(0, IStream::kSeekSet);
    std::string bytes;
    char buffer[4096];
    for (std::int32_t got; (got = stream.read(buffer, sizeof(buffer))) > 0;) {
        if (bytes.size() + static_cast<std::size_t>(got) >
            static_cast<std::size_t>(IClipboard::kMaxTextBytes))
            return nullptr;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (bytes.size() % 2 != 0) return nullptr;
    std::u16string characters(bytes.size() / 2, u'\0');
    for (std::size_t index = 0; index < characters.size(); ++index)
        characters[index] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                                  (static_cast<unsigned char>(bytes[2 * index + 1]) << 8));
    return ZorvCreateStringFromCharacters(characters.data(), static_cast<std::int32_t>(characters.size()));
}

class Clipboard final : public IClipboard {
public:
    void setContent(IUnknown* value) override {
        text.reset();
        content.assign(value);
    }
    IUnknown* getContent() const override { return content.get(); }
    void setText(const IString* value) override {
        content.reset();
        text.adopt(value ? value->clone() : nullptr);
    }
    IString* getText() const override {
        if (text) return text->clone();
        if (!content) return nullptr;
        // A handler may unregister converters while it converts.
        const auto converters = this->converters;
        for (const auto& converter : converters) {
            if (!converter->canConvert(content.get(), kClipboardTextFormat)) continue;
            ObjectRef<IUnknown> converted = adoptRef(converter->convert(content.get(), kClipboardTextFormat));
            ObjectRef<IStream> stream = adoptRef(tz::queryInterface<IStream>(converted.get()));
            if (stream) return textFromStream(*stream);
            return nullptr;
        }
        return nullptr;
    }
    bool isEmpty() const override { return !text && !content; }
    void empty() override {
        text.reset();
        content.reset();
    }

    bool registerConverter(IClipboardConverter* converter) override {
        if (!converter || find(converter) != converters.end()) return false;
        converters.emplace_back(converter);
        return true;
    }
    bool unregisterConverter(IClipboardConverter* converter) override {
        auto found = find(converter);
        if (found == converters.end()) return false;
        converters.erase(found);
        return true;
    }
    std::int32_t countConverters() const override { return static_cast<std::int32_t>(converters.size()); }

    void flush() override { ++flushes; }
    std::int32_t countFlushes() const override { return flushes; }

    void reset() {
        empty();
        converters.clear();
        flushes = 0;
    }

private:
    std::vector<ObjectRef<IClipboardConverter>>::iterator find(IClipboardConverter* converter) {
        return std::find_if(converters.begin(), converters.end(),
                            [converter](const auto& entry) { return entry.get() == converter; });
    }

    ObjectRef<IUnknown> content;
    ObjectRef<IString> text;
    std::vector<ObjectRef<IClipboardConverter>> converters;
    std::int32_t flushes = 0;
};

Clipboard& theClipboard() {
    // Never destroyed: its content may need services that end before static destruction does.
    static Clipboard& clipboard = *new Clipboard;
    return clipboard;
}

} // namespace

IClipboard& ZorvGetClipboard() {
    TZ_ASSERT_MAIN_THREAD();
    return theClipboard();
}

void ZorvResetClipboard() { theClipboard().reset(); }

} // namespace tz
