/*
 * Holds the queue of scripted replies and the list of shown UI in one shared object, so that
 * replies queued earlier answer later requests and the record can be searched afterwards.
 */
#include "platform/gui/services/HeadlessUI.h"

#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <cstring>
#include <string_view>

namespace tz {

// Scans in the order added, so a broad reply queued first wins over a narrower one behind it.
// Asked with number 2, it passes over an entry of 1 and accepts one of -1.
bool HeadlessUI::takeReply(const char* what, const std::string& text, std::int32_t number,
                           ScriptedReply& out) {
    const std::string_view family(what ? what : "");
    for (auto entry = replies.begin(); entry != replies.end(); ++entry) {
        if (entry->what != family) continue;
        if (entry->number != -1 && entry->number != number) continue;
        if (!entry->text.empty() && text.find(entry->text) == std::string::npos) continue;
        out = std::move(*entry);
        replies.erase(entry);
        return true;
    }
    return false;
}

const ShownUI* HeadlessUI::lastShown(const char* what) const {
    const std::string_view family(what ? what : "");
    // Walks backwards to the newest match; the pointer is good only until the next record or
    // reset.
    for (auto entry = shown.rbegin(); entry != shown.rend(); ++entry)
        if (entry->what == family) return &*entry;
    return nullptr;
}

HeadlessUI& ZorvGetHeadlessUI() {
    TZ_ASSERT_MAIN_THREAD();
    static HeadlessUI headless;
    return headless;
}

bool ZorvIsHeadlessGUI() { return std::strcmp(ZorvGetGUI().getBackend().getName(), "headless") == 0; }

std::string ZorvUtf8Of(const IString* text) {
    if (!text) return {};
    return textcodec::toValidUtf8(
        std::u16string_view(text->getCharacters(), static_cast<std::size_t>(text->length())));
}

} // namespace tz
