/*
 * Marks itself with the selector flag and, for one player type, cuts patch texts to the part
 * before a separator.
 */
#include "app/show/ShowPlayerPatchSelector.h"

#include "app/show/ShowUIComponentBase.h"
#include "foundation/objects/core/String.h"
#include "platform/system/MainThread.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ShowPlayerPatchSelector, Component, "ShowPlayerPatchSelector");

ShowPlayerPatchSelector::ShowPlayerPatchSelector(ShowUIComponentBase* owner)
    : Component(String("PatchSelector")), showUI(owner) {
    TZ_ASSERT_MAIN_THREAD();
    // Adds the bit to the flags the base already has instead of replacing them.
    setComponentFlags(getComponentFlags() | kSelectorFlag);
}

ShowPlayerPatchSelector::~ShowPlayerPatchSelector() = default;

// The arrow wins even when a dash comes earlier: for type 3, "A - B → C" becomes "A - B", and "A -
// B" alone becomes "A".
String ShowPlayerPatchSelector::shortenPatchText(const String& text, std::int32_t playerType) {
    if (playerType != kShortenedPlayerType) return text;
    static const char16_t kArrow[] = {u' ', u'\u2192', u' '};
    String arrow;
    arrow.appendCharacters(kArrow, 3);
    std::int32_t cut = text.find(arrow);
    if (cut < 0) cut = text.find(String(" - "));
    return cut < 0 ? text : text.subString(0, cut);
}

} // namespace tz
