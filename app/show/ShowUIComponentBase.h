// ShowUIComponentBase "ShowUI": the controller behind the show screens. It keeps the host client it
// follows and the host's set list and player list while a show is open, and gives the screens what they
// show. Its state (children's states, then its parameters) is kept in the user settings per host and song
// document, below the fixed section "ShowUI/".
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"

#include <cstdint>

namespace tz {

class IView;
class Settings;
class SongTimeSource;

class ShowUIComponentBase : public Component {
    DECLARE_CLASS(ShowUIComponentBase, Component)
public:
    static constexpr const char* kSetListPath = "show/setlist";
    static constexpr const char* kPlayerListPath = "show/players";
    /** What it signals on itself when the host's set list or player list changed or came and went. */
    static constexpr const char* kSetListChanged = "SetListChanged";
    static constexpr const char* kPlayerListChanged = "PlayerListChanged";
    /** Posted to itself when a show came: the state of the song document is loaded then. */
    static constexpr const char* kRestoreState = "restoreState";
    static constexpr const char* kShowTransportPath = "show/transport";
    static constexpr const char* kMacroControlsPath = "show/macrocontrols";
    /** The user settings section every screen state lives under. */
    static constexpr const char* kSettingsParent = "ShowUI/";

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
    /** "changed" of the set list: "SetListChanged", then "propertyChanged" on the "SetList" page; of the
        player list: "PlayerListChanged", then "propertyChanged" on "Players". The client's
        "propertyChanged" of "hasChild[show]" (the host's show came or went): the state saved under the
        last key (while a set list was there), updateShowReferences, the player-list signals, and
        "restoreState" posted when a set list is there now. "restoreState": the state of the current
        document loaded. */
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

    /** The set list's children (0 without a set list). */
    virtual std::int32_t countSetListItems() const;
    /** Set-list item index (from 0) when it is a Component, else null. */
    virtual Component* getSetListItem(std::int32_t index) const;
    /** The player list's "count" (0 without a player list or parameter), at most its children. */
    virtual std::int32_t countPlayers() const;
    /** Player index (from 0) when it is a Component, else null. */
    virtual Component* getPlayer(std::int32_t index) const;
    /** The client's "show/transport", or null. */
    virtual Component* getShowTransport() const;
    /** The own child "MasterChannel", or null. */
    virtual Component* getMasterChannel() const;
    /** The client's "show/macrocontrols", or null. */
    virtual Component* getMacroControls() const;
    /** The client's "Arrangement" view "ShowTimeLineOverview" of that size (a new reference), or null. */
    virtual IView* createOverview(const Rect& size) const;

    /** The host's identity: the persistent id of the client's device, or its name when it has none; empty
        without a device. */
    virtual String getHostIdentity() const;
    /** The key of the current document's state: "ShowUI/", the identity and the song title (the client's
        "document" "title"), each percent-encoded so that neither can leave the section; empty when either
        is empty. */
    String computeStateKey() const;
    /** The key the state was last restored under (empty at first). */
    const String& getStateKey() const { return stateKey; }
    /** Where the states are kept (not retained; null: the user settings). */
    void setSettings(Settings* store) { settings = store; }

private:
    WeakRef<Component> client;
    WeakRef<Component> setListComponent;
    WeakRef<Component> playerList;
    String stateKey;
    ObjectRef<Attributes> restoredState; // the state as restoreState left it
    Settings* settings = nullptr;
    bool setListBound = false; // whether the last rebind found a set list

    void observe(WeakRef<Component>& holder, Component* next);
    Settings& settingsInUse() const;
    /** signal, then "propertyChanged" on the child page (when there is one). */
    void signalListChanged(const char* signalled, const char* page);
    void restoreState();
    /** Into the section stateKey: the whole state when there is none yet, else only what changed since
        restoreState (another window of the same host and song may have stored its changes since). */
    void saveState();
};

} // namespace tz
