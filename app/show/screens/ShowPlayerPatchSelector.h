// ShowPlayerPatchSelector "PatchSelector": the show screen's choice of a player and of its patch. "player"
// lists the host's show players; "patchList" and "playerColor" stand for the chosen player's; the "Show"
// player commands step through the players while the screen is in performance mode.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/ListParam.h"

#include <cstdint>

namespace tz {

class IAliasParameter;
class ShowUIComponentBase;

/** The players of a "ShowUI" as list entries (retained); an entry's title is the player's "id". */
class PlayerListParam : public ListParam {
public:
    /** Observes source (not retained) and fills itself. */
    PlayerListParam(const MutableCString& name, ShowUIComponentBase* source);
    PlayerListParam(const PlayerListParam&) = delete;
    PlayerListParam& operator=(const PlayerListParam&) = delete;
    ~PlayerListParam() override;

    /** The title of entry value: the text of its player's "id" (empty without one). */
    void toString(String& out, const Variant& value) const override;
    /** "PlayerListChanged" of the source: rebuild. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Refills the list with the source's players; when it was empty and has players now, the controller
        hears of the change. */
    void rebuild();

private:
    WeakRef<ShowUIComponentBase> source;
};

class ShowPlayerPatchSelector : public Component {
    DECLARE_CLASS(ShowPlayerPatchSelector, Component)
public:
    /** The component flag the host client's patch selector carries. */
    static constexpr std::uint32_t kSelectorFlag = 1;
    static constexpr std::int32_t kPlayerTag = 100;
    static constexpr const char* kCategory = "Show";
    static constexpr const char* kPatchNameProperty = "patchName[";

    /** Named "PatchSelector", component flag bit 0 set; refers to showUI (not retained); the parameters
        come with initialize. Main thread. */
    explicit ShowPlayerPatchSelector(ShowUIComponentBase* showUI);
    ShowPlayerPatchSelector(const ShowPlayerPatchSelector&) = delete;
    ShowPlayerPatchSelector& operator=(const ShowPlayerPatchSelector&) = delete;
    ~ShowPlayerPatchSelector() override;

    /** Null once "ShowUI" is gone. */
    ShowUIComponentBase* getShowUI() const { return showUI.get(); }
    /** The selected player when it is a Component, else null. */
    Component* getCurrentPlayer() const;

    /** "player" (tag 100, storable, reporting at once), "patchList" (tag 0, reporting at once) and
        "playerColor" (tag 0), then the Component initialize. */
    tresult initialize(IUnknown* context) override;
    /** The player list rebuilt, the parameters restored, the aliases bound. */
    bool load(const Storage& storage) override;
    /** "player": bindPlayer. Always true. */
    bool paramChanged(IParameter* parameter) override;
    /** "changed" of the patch list: "propertyChanged" on itself. */
    void notify(ISubject* subject, IMessage& message) override;
    /** "patchName[n]": the text of patch n of the selected player ("" for anything unreadable). */
    bool getProperty(Variant& value, const char* name) const override;
    /** "Show" is taken. */
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;

    /** Points the aliases at the selected player's "patchList" and "color" (at nothing without one) and
        signals "propertyChanged". */
    void bindPlayer();
    /** The player commands: nothing outside performance mode or without players; "Select Player <n>" (or
        the argument "Number") selects player n (from 1), "Next Player"/"Previous Player" step without
        wrapping around; a check selects nothing. */
    bool selectPlayerCommand(const CommandRequest& command);
    /** The text of patch number of the selected player's patch list. */
    String getPatchName(std::int64_t number) const;

    /** Puts the listed "Show" player commands in the statically declared commands (once). */
    static void declareCommands();

private:
    WeakRef<ShowUIComponentBase> showUI;
    PlayerListParam* playerParam = nullptr; // the parameter container's
    IAliasParameter* patchListAlias = nullptr;
    IAliasParameter* playerColorAlias = nullptr;
    IParameter* patchListParam = nullptr; // the parameter container's, the alias's parameter face
};

} // namespace tz
