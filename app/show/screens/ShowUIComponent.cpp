/*
 * Answers names such as "Item3" and "numPlayers" for the show screens and passes the main output
 * channel's parameters and meter on to them. The pages keep no items or players: each lookup asks
 * the ShowUIComponentBase they hang under, so outside such a parent they report none.
 * ShowUIComponent::initialize looks up the channel through the client and hands it to the two
 * channel components, which refer to it weakly. The client therefore has to be set before
 * initialize.
 */
#include "app/show/screens/ShowUIComponent.h"

#include "app/show/screens/ShowComponent.h"
#include "app/show/screens/ShowPlayerPatchSelector.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/threads/MainThread.h"

#include <string_view>

namespace tz {

namespace {

// Asked anew on each call, so a page follows its current parent; the callers take null as no items
// or players.
ShowUIComponentBase* showUIOf(const Component& page) {
    return unknown_cast<ShowUIComponentBase>(page.getParent());
}

// The null test comes first because a string_view must not be built from a null pointer.
bool isNamed(const char* name, const char* wanted) { return name && std::string_view(name) == wanted; }

} // namespace

// ---- MasterChannel and Levels ------------------------------------------------------------------------

ShowMasterChannel::ShowMasterChannel(Component* channel)
    : Component(String("MasterChannel")), mainChannel(channel) {}

// While the channel lives its answer is final, even null; this component's own parameters are
// searched only once the weak reference is empty.
IParameter* ShowMasterChannel::findParameter(const char* name) const {
    if (Component* channel = mainChannel.get()) return channel->findParameter(name);
    return Component::findParameter(name);
}

ShowLevels::ShowLevels(Component* channel) : Component(String("Levels")), mainChannel(channel) {}

// The name changes on the way: "meterDisplay" here is the channel's "MeterDisplay", and the
// comparison is case-sensitive.
IView* ShowLevels::makeView(const char* name, const Variant& data, const Rect& bounds) {
    Component* channel = mainChannel.get();
    if (!channel || !isNamed(name, "meterDisplay")) return nullptr;
    return channel->makeView("MeterDisplay", data, bounds);
}

// ---- pages -----------------------------------------------------------------------------------------------

bool ShowUIComponent::parseIndexedName(const String& name, const char* prefix, std::int32_t& number) {
    const MutableCString text(name, kEncodingUTF8);
    const std::string_view view(text.str());
    const std::string_view head(prefix);
    // The <= also refuses the bare prefix, so "Item" alone is no index.
    if (view.size() <= head.size() || view.substr(0, head.size()) != head) return false;
    std::int64_t value = 0;
    for (const char c : view.substr(head.size())) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value is at most 2147483647 before the next multiplication
        // and cannot overflow 64 bits. "Item12" runs through 1 to 12; "Item2147483648" is refused,
        // with number left untouched.
        if (value > INT32_MAX) return false;
    }
    number = static_cast<std::int32_t>(value);
    return true;
}

ShowSetListPage::ShowSetListPage() : Component(String("SetList")) {}

ObjectNode* ShowSetListPage::findChild(const String& name) const {
    std::int32_t index = 0;
    if (ShowUIComponent::parseIndexedName(name, "Item", index)) {
        ShowUIComponentBase* ui = showUIOf(*this);
        // An indexed name ends here: without a controller the result is null, and ordinary
        // children are not searched.
        return ui ? ui->getSetListItem(index) : nullptr;
    }
    return Component::findChild(name);
}

bool ShowSetListPage::getProperty(Variant& value, const char* name) const {
    if (isNamed(name, "hasItems")) {
        value = Variant(1);
        return true;
    }
    if (isNamed(name, "numItems")) {
        ShowUIComponentBase* ui = showUIOf(*this);
        // The property stays known without a controller and reads 0.
        value = Variant(ui ? ui->countSetListItems() : 0);
        return true;
    }
    return Component::getProperty(value, name);
}

ShowPlayersPage::ShowPlayersPage() : Component(String("Players")) {}

ObjectNode* ShowPlayersPage::findChild(const String& name) const {
    std::int32_t number = 0;
    if (ShowUIComponent::parseIndexedName(name, "Player", number)) {
        ShowUIComponentBase* ui = showUIOf(*this);
        // Names count from 1 and getPlayer from 0: "Player1" asks for index 0.
        return ui ? ui->getPlayer(number - 1) : nullptr;
    }
    return Component::findChild(name);
}

bool ShowPlayersPage::getProperty(Variant& value, const char* name) const {
    if (isNamed(name, "hasPlayers")) {
        value = Variant(1);
        return true;
    }
    if (isNamed(name, "numPlayers")) {
        ShowUIComponentBase* ui = showUIOf(*this);
        value = Variant(ui ? ui->countPlayers() : 0);
        return true;
    }
    return Component::getProperty(value, name);
}

// ---- ShowUI ----------------------------------------------------------------------------------------------

ShowUIComponent::ShowUIComponent() : ShowUIComponentBase(String("ShowUI")) {}

ShowUIComponent::~ShowUIComponent() = default;

tresult ShowUIComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    // Keeps a repeated initialize from adding a second "MasterChannel".
    if (!findChildComponent(String("MasterChannel"))) {
        Component* owner = getClient();
        Component* channel =
            owner ? owner->lookupComponent(String(ShowMasterChannel::kMainChannelPath)) : nullptr;
        // Made even without a channel, so that "MasterChannel" can still be found; its lookups
        // then use its own parameters.
        auto* master = new ShowMasterChannel(channel);
        if (channel) {
            auto* levels = new ShowLevels(channel);
            // A successful addChild takes over the reference from new; after a refusal it has to
            // be released here.
            if (!master->addChild(levels)) levels->release();
        }
        if (!addChild(master)) master->release();
    }
    // Runs last, so the base initialize already finds the new children in place.
    return ShowUIComponentBase::initialize(context);
}

ObjectNode* ShowUIComponent::findChild(const String& name) const {
    // Both names are answered by getters before the child search, so a child of the same name
    // would be hidden.
    if (name == "TransportHandler") return getShowTransport();
    if (name == "MacroControls") return getMacroControls();
    return ShowUIComponentBase::findChild(name);
}

IView* ShowUIComponent::makeView(const char* name, const Variant&, const Rect& bounds) {
    return isNamed(name, kOverviewView) ? createOverview(bounds) : nullptr;
}

void registerShowScreenClasses() {
    TZ_ASSERT_MAIN_THREAD();
    // The initializer of a function-local static runs once, so later calls register and declare
    // nothing again.
    static const bool registered = [] {
        ClassDescription::Initializer(ShowComponent::typeInfo).classNamespace("Host").registerClass();
        ClassDescription::Initializer(ShowPlayerPatchSelector::typeInfo)
            .classNamespace("Host")
            .registerClass();
        ShowComponent::declareCommands();
        ShowPlayerPatchSelector::declareCommands();
        return true;
    }();
    (void)registered;
}

} // namespace tz
