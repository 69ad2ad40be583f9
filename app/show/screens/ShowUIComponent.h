// ShowUIComponent "ShowUI": the show screens' controller as the host client builds it. Next to the pages
// the client adds ("SetList", "Players", "PatchSelector", "PerformancePages", "Lyrics") it makes
// "MasterChannel", which offers the main output channel's parameters and, in "Levels", its meter.
#pragma once

#include "app/show/ShowUIComponentBase.h"

#include <cstdint>

namespace tz {

/** "MasterChannel": parameter lookups by name go to the main channel while there is one. */
class ShowMasterChannel : public Component {
public:
    static constexpr const char* kMainChannelPath = "mixer/main/ch1";

    /** mainChannel: the client's main output channel (not retained; null: none). */
    explicit ShowMasterChannel(Component* mainChannel);
    Component* getMainChannel() const { return mainChannel.get(); }
    IParameter* findParameter(const char* name) const override;

private:
    WeakRef<Component> mainChannel;
};

/** "Levels": the main channel's meter as the view "meterDisplay". */
class ShowLevels : public Component {
public:
    explicit ShowLevels(Component* mainChannel);
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

private:
    WeakRef<Component> mainChannel;
};

/** "SetList": "Item<n>" is set-list item n (from 0); "hasItems" 1, "numItems". */
class ShowSetListPage : public Component {
public:
    ShowSetListPage();
    ObjectNode* findChild(const String& name) const override;
    bool getProperty(Variant& value, const char* name) const override;
};

/** "Players": "Player<n>" is player n (from 1); "hasPlayers" 1, "numPlayers". */
class ShowPlayersPage : public Component {
public:
    ShowPlayersPage();
    ObjectNode* findChild(const String& name) const override;
    bool getProperty(Variant& value, const char* name) const override;
};

class ShowUIComponent : public ShowUIComponentBase {
public:
    static constexpr const char* kOverviewView = "PerformanceTrackOverview";

    ShowUIComponent();
    ShowUIComponent(const ShowUIComponent&) = delete;
    ShowUIComponent& operator=(const ShowUIComponent&) = delete;
    ~ShowUIComponent() override;

    /** Adds "MasterChannel" (with "Levels" when the client has "mixer/main/ch1"), then the Component
        initialize. */
    tresult initialize(IUnknown* context) override;
    /** "TransportHandler" and "MacroControls"; other names ("MasterChannel" among them) as for any
        component. */
    ObjectNode* findChild(const String& name) const override;
    /** "PerformanceTrackOverview": the set-list overview strip; nothing else. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** The decimal number after prefix in name: false when name does not begin with it, or the rest is not
        all digits or does not fit 31 bits. */
    static bool parseIndexedName(const String& name, const char* prefix, std::int32_t& number);
};

/** The class records of the show screens' components (once). */
void registerShowScreenClasses();

} // namespace tz
