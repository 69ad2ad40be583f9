// The show's players: CompundZadavuComponent (a mirrored component whose count parameter announces itself
// as a property change), DAWShowPlayerList "show/players" and DAWShowPlayer, whose "patchList" alias shows
// the current patch text shortened for one kind of player.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/WeakRef.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class AliasParam;
class String;

/** The player type whose patch text is shortened. */
inline constexpr std::int32_t kShortenedPlayerType = 3;

/** A patch text as a player of playerType shows it: type 3 cuts it before the first " → " (U+2192), or,
    without one, before the first " - "; other types, and a text with neither, keep it whole. */
String shortenPatchText(const String& text, std::int32_t playerType);

class CompundZadavuComponent : public ZadavuComponent {
    DECLARE_CLASS(CompundZadavuComponent, ZadavuComponent)
public:
    CompundZadavuComponent(const MutableCString& countPropertyName, std::int32_t countTag);
    /** The three fields (the copy shares the parameters, the count among them). */
    CompundZadavuComponent(const CompundZadavuComponent& other);
    CompundZadavuComponent& operator=(const CompundZadavuComponent&) = delete;
    ~CompundZadavuComponent() override;

    IParameter* getCountParam() const { return countParam; }
    const MutableCString& getCountPropertyName() const { return countPropertyName; }
    std::int32_t getCountTag() const { return countTag; }

    /** Takes the parameter of countTag as the count and has it report each change at once. */
    tresult initialize(IUnknown* context) override;
    /** countPropertyName (when not empty): the count as an integer; else UniversalComponent's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "changed" of the count: "propertyChanged" (no argument). */
    void notify(ISubject* subject, IMessage& message) override;

private:
    IParameter* countParam = nullptr; // the parameter container's
    MutableCString countPropertyName;
    std::int32_t countTag;
};

class DAWShowPlayerList : public CompundZadavuComponent {
    DECLARE_CLASS(DAWShowPlayerList, CompundZadavuComponent)
public:
    static constexpr std::int32_t kCountTag = 0;
    /** The most players a show has. */
    static constexpr std::int32_t kMaxPlayers = 32;

    /** Count tag 0, no count property. */
    DAWShowPlayerList();
    DAWShowPlayerList(const DAWShowPlayerList& other) = default;
    DAWShowPlayerList& operator=(const DAWShowPlayerList&) = delete;
    ~DAWShowPlayerList() override;

    Object* clone() const override;
    /** The count clamped to 0 to 32 and to the players built. */
    std::int32_t countPlayers() const;
};

class DAWShowPlayer : public ZadavuComponent {
    DECLARE_CLASS(DAWShowPlayer, ZadavuComponent)
public:
    enum Tag : std::int32_t { kIdTag = 0, kTypeTag = 1, kColorTag = 2, kPatchListTag = 3 };
    static constexpr const char* kPatchList = "patchList";

    DAWShowPlayer();
    /** ZadavuComponent's copy, which shares the parameters, the alias among them. */
    DAWShowPlayer(const DAWShowPlayer& other);
    DAWShowPlayer& operator=(const DAWShowPlayer&) = delete;
    ~DAWShowPlayer() override;

    Object* clone() const override;

    /** The value of "type" (0 to 4 from the host; 0 without it). */
    std::int32_t getPlayerType() const;
    /** The alias views bind as "patchList", null before initialize or without the host's "patchList". */
    IParameter* getPatchAlias() const;

    /** With the host's "patchList" (tag 3): adds the alias after it (tag 3; sent to the host, mutable,
        reporting each change at once). */
    tresult initialize(IUnknown* context) override;
    /** Detaches the alias from the host's parameter. */
    tresult terminate() override;
    /** "patchList": the alias; other names as for any component. By tag, 3 still finds the host's. */
    IParameter* findParameter(const char* name) const override;
    /** "changed" of a parameter of tag 3: "propertyChanged" (no argument). */
    void notify(ISubject* subject, IMessage& message) override;

private:
    class PatchAlias;
    PatchAlias* patchAlias = nullptr; // the parameter container's
};

} // namespace tz
