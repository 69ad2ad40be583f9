// ShowUIComponentBase "ShowUI": the controller behind the show screens. It keeps the host client it
// follows and the host's set list and player list while a show is open, and gives the screens the players.
// Its state (children's states, then its parameters) is what the screens keep per host and document.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"

#include <cstdint>

namespace tz {

class SongTimeSource;

class ShowUIComponentBase : public Component {
    DECLARE_CLASS(ShowUIComponentBase, Component)
public:
    static constexpr const char* kSetListPath = "show/setlist";
    static constexpr const char* kPlayerListPath = "show/players";
    /** What it signals on itself when the host's set list or player list changed or came and went. */
    static constexpr const char* kSetListChanged = "SetListChanged";
    static constexpr const char* kPlayerListChanged = "PlayerListChanged";

    /** Named name (the host client names it "ShowUI"); no client, set list or player list. Main thread. */
    explicit ShowUIComponentBase(const String& name = String("ShowUI"));
    ShowUIComponentBase(const ShowUIComponentBase&) = delete;
    ShowUIComponentBase& operator=(const ShowUIComponentBase&) = delete;
    /** Stops observing what it still observes. */
    ~ShowUIComponentBase() override;

    /** Restores the children's states (a child without one from an empty list), then the parameters. */
    bool load(const Storage& storage) override;
    /** The children's states, then the parameters. */
    bool save(const Storage& storage) const override;
    /** Stops observing the client, the set list and the player list (and forgets the last two). */
    tresult terminate() override;
    /** "changed" of the set list: "SetListChanged"; of the player list: "PlayerListChanged". The client's
        "propertyChanged" of "hasChild[show]" (the host's show came or went): updateShowReferences, then
        "PlayerListChanged". */
    void notify(ISubject* subject, IMessage& message) override;

    /** Follows client (observed, not retained; null: none) instead of the one before. */
    void setClient(Component* client);
    Component* getClient() const { return client.get(); }
    /** The host's set list and player list while a show is open, else null. */
    Component* getSetListComponent() const { return setListComponent.get(); }
    Component* getPlayerList() const { return playerList.get(); }
    /** Takes the host's set list and player list from the client's "show" (null without one), observing
        them instead of the ones before. */
    void updateShowReferences();

    /** The song time source of the client's "Arrangement", or null without one. */
    SongTimeSource* getSongTimeSource() const;

    /** The player list's "count" (0 without a player list or parameter), at most its children. */
    virtual std::int32_t countPlayers() const;
    /** Player index (from 0) when it is a Component, else null. */
    virtual Component* getPlayer(std::int32_t index) const;

private:
    WeakRef<Component> client;
    WeakRef<Component> setListComponent;
    WeakRef<Component> playerList;

    void observe(WeakRef<Component>& holder, Component* next);
};

} // namespace tz
