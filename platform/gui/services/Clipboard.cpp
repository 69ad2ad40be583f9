#include "platform/gui/services/Clipboard.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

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

std::string utf8Of(const IString& text) {
    return textcodec::toValidUtf8(
        std::u16string_view(text.getCharacters(), static_cast<std::size_t>(text.length())));
}

GUIBackend& backend() { return ZorvGetGUI().getBackend(); }

/** Ours is what this program put there, kept as it was given (an object stays an object for a paste
    here); the window system's clipboard gets it as UTF-8 text, so other programs can paste it. Once
    another program puts something there, that text is the clipboard's. */
class Clipboard final : public IClipboard {
public:
    void setContent(IUnknown* value) override TZ_REQUIRES(theMainThread) {
        text.reset();
        content.assign(value);
        publish();
    }
    IUnknown* getContent() const override TZ_REQUIRES(theMainThread) {
        return ownsSystemText() ? content.get() : nullptr;
    }
    void setText(const IString* value) override TZ_REQUIRES(theMainThread) {
        content.reset();
        text.adopt(value ? value->clone() : nullptr);
        publish();
    }
    IString* getText() const override TZ_REQUIRES(theMainThread) {
        if (ownsSystemText()) return ownText();
        // Outside input: the back end hands it over valid and capped.
        const std::string outside = backend().getClipboardText();
        return outside.empty() ? nullptr
                               : ZorvCreateStringFromCString(kEncodingUTF8, outside.data(),
                                                             static_cast<std::int32_t>(outside.size()));
    }
    bool isEmpty() const override TZ_REQUIRES(theMainThread) {
        return ownsSystemText() ? !text && !content : backend().getClipboardText().empty();
    }
    void empty() override TZ_REQUIRES(theMainThread) {
        text.reset();
        content.reset();
        publish();
    }

    bool registerConverter(IClipboardConverter* converter) override TZ_REQUIRES(theMainThread) {
        if (!converter || find(converter) != converters.end()) return false;
        converters.emplace_back(converter);
        return true;
    }
    bool unregisterConverter(IClipboardConverter* converter) override TZ_REQUIRES(theMainThread) {
        auto found = find(converter);
        if (found == converters.end()) return false;
        converters.erase(found);
        return true;
    }
    std::int32_t countConverters() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(converters.size());
    }

    // Handing the text over again keeps the window system's copy current when a converter's answer
    // changed since it was put there.
    void flush() override TZ_REQUIRES(theMainThread) {
        if (ownsSystemText()) publish();
        ++flushes;
    }
    std::int32_t countFlushes() const override TZ_REQUIRES(theMainThread) { return flushes; }

    void reset() TZ_REQUIRES(theMainThread) {
        empty();
        converters.clear();
        flushes = 0;
    }

private:
    /** Ours as text: the text put there, or the object converted by the first converter that can. */
    IString* ownText() const TZ_REQUIRES(theMainThread) {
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

    /** Puts ours on the window system's clipboard as UTF-8 (an empty text when ours has none). */
    void publish() TZ_REQUIRES(theMainThread) {
        ObjectRef<IString> own = adoptRef(ownText());
        published = own ? utf8Of(*own) : std::string();
        if (published.size() > GUIBackend::kMaxClipboardText)
            published.clear(); // refused there: claim it empty
        (void)backend().setClipboardText(published);
    }

    /** Whether the window system still holds what we put there: no other program replaced it. */
    bool ownsSystemText() const TZ_REQUIRES(theMainThread) {
        return backend().getClipboardText() == published;
    }

    std::vector<ObjectRef<IClipboardConverter>>::iterator find(IClipboardConverter* converter)
        TZ_REQUIRES(theMainThread) {
        return std::find_if(converters.begin(), converters.end(),
                            [converter](const auto& entry) { return entry.get() == converter; });
    }

    ObjectRef<IUnknown> content TZ_GUARDED_BY(theMainThread);
    ObjectRef<IString> text TZ_GUARDED_BY(theMainThread);
    std::vector<ObjectRef<IClipboardConverter>> converters TZ_GUARDED_BY(theMainThread);
    std::int32_t flushes TZ_GUARDED_BY(theMainThread) = 0;
    std::string published TZ_GUARDED_BY(theMainThread); // what we last put on the window system's clipboard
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
