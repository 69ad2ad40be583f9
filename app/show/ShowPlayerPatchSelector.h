// ShowPlayerPatchSelector "PatchSelector": the show screen's choice of a player and of its patch. In its
// least form it knows its "ShowUI" and the rule that shortens a patch text for one kind of player; its
// parameters and player commands come with the show screens.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"

#include <cstdint>

namespace tz {

class IAliasParameter;
class ShowUIComponentBase;

class ShowPlayerPatchSelector : public Component {
    DECLARE_CLASS(ShowPlayerPatchSelector, Component)
public:
    /** The component flag the host client's patch selector carries. */
    static constexpr std::uint32_t kSelectorFlag = 1;
    /** The player type whose current patch text is shortened. */
    static constexpr std::int32_t kShortenedPlayerType = 3;

    /** Named "PatchSelector", component flag bit 0 set; refers to showUI (not retained); no parameters
        yet. Main thread. */
    explicit ShowPlayerPatchSelector(ShowUIComponentBase* showUI);
    ShowPlayerPatchSelector(const ShowPlayerPatchSelector&) = delete;
    ShowPlayerPatchSelector& operator=(const ShowPlayerPatchSelector&) = delete;
    ~ShowPlayerPatchSelector() override;

    /** Null once "ShowUI" is gone. */
    ShowUIComponentBase* getShowUI() const { return showUI.get(); }

    /** A patch text as a player of playerType shows it: type 3 cuts it before the first " → " (U+2192),
        or, without one, before the first " - "; other types, and a text with neither, keep it whole. */
    static String shortenPatchText(const String& text, std::int32_t playerType);

private:
    WeakRef<ShowUIComponentBase> showUI;
    IParameter* playerParam = nullptr;
    IAliasParameter* patchListAlias = nullptr;
    IAliasParameter* playerColorAlias = nullptr;
};

} // namespace tz
