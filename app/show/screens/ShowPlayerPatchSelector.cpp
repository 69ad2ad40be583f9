/*
 * Lets the user choose one player of a show and offers that player's patches and colour as
 * parameters of its own. PlayerListParam mirrors the owner's players and rebuilds itself when the
 * owner reports a changed list. ShowPlayerPatchSelector holds it as "player" and points two
 * aliases at the parameters of the selected player, in bindPlayer. Commands select by setting the
 * same parameter, and patch names are served as properties read from the player's own list. The
 * parameters exist only after initialize.
 */
#include "app/show/screens/ShowPlayerPatchSelector.h"

#include "app/show/DAWShowPlayerList.h"
#include "app/show/ShowUIComponentBase.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace tz {

DEFINE_CLASS_ABSTRACT(ShowPlayerPatchSelector, Component, "ShowPlayerPatchSelector");

namespace {

struct PlayerCommandRow {
    const char* name;
    std::int32_t flags;
    const char* argument;
};

// The names are also parsed by selectPlayerCommand, so a new row has to begin with "Select
// Player", "Next" or "Previous" to have an effect. The bare "Select Player" carries no number in
// its name and takes it from the argument "Number".
constexpr PlayerCommandRow kPlayerCommands[] = {
    {"Select Player", CommandDefinition::kNotRegistered, "Number"},
    {"Select Player 1", 0, ""},
    {"Select Player 2", 0, ""},
    {"Select Player 3", 0, ""},
    {"Select Player 4", 0, ""},
    {"Select Player 5", 0, ""},
    {"Select Player 6", 0, ""},
    {"Select Player 7", 0, ""},
    {"Select Player 8", 0, ""},
    {"Select Player 9", 0, ""},
    {"Select Player 10", 0, ""},
    {"Next Player", 0, ""},
    {"Previous Player", 0, ""},
};

/** The leading decimal number of text (an optional sign, then digits as far as they go); false without
    digits or beyond 64 bits. */
bool readNumber(std::string_view text, std::int64_t& number) {
    // std::from_chars accepts a minus sign but not a plus, so the plus is dropped first. It stops
    // at the first character that is no digit: "12]" reads as 12.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    (void)end;
    return error == std::errc();
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr cuts the length to what is there, so a text shorter than the prefix compares unequal
    // and nothing is read past its end.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

// ---- PlayerListParam -------------------------------------------------------------------------------------

PlayerListParam::PlayerListParam(const MutableCString& name, ShowUIComponentBase* owner)
    : ListParam(name), source(owner) {
    if (owner) owner->addObserver(this);
    rebuild();
}

PlayerListParam::~PlayerListParam() {
    // The owner is held weakly and may be gone before this parameter.
    if (ShowUIComponentBase* owner = source.get()) owner->removeObserver(this);
}

void PlayerListParam::toString(String& out, const Variant& value) const {
    out = String();
    // The value is an index into the list; one that is not numeric counts as index 0. The text
    // shown is the player's "id", or empty when there is no such player.
    const std::int32_t index = value.isNumeric() ? value.asInt() : 0;
    Component* player = Component::cast(getEntry(index) ? getEntry(index)->asUnknown() : nullptr);
    if (IParameter* id = player ? player->findParameter("id") : nullptr) id->getValue().toString(out);
}

void PlayerListParam::notify(ISubject* subject, IMessage& message) {
    ShowUIComponentBase* owner = source.get();
    if (owner && isSameObject(subject, owner->asUnknown()) &&
        message.getID() == ShowUIComponentBase::kPlayerListChanged) {
        rebuild();
        return;
    }
    ListParam::notify(subject, message);
}

void PlayerListParam::rebuild() {
    TZ_ASSERT_MAIN_THREAD();
    const bool wasEmpty = isEmpty();
    removeAll();
    ShowUIComponentBase* owner = source.get();
    const std::int32_t count = owner ? owner->countPlayers() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
        Component* player = owner->getPlayer(i);
        // A missing player is left out without a gap, so positions here can differ from the
        // owner's: if the second of three is missing, the third gets index 1.
        if (!player) continue;
        player->retain(); // the list's reference
        insertEntry(player, -1);
        // The highest value is the last index, so three players allow 0 to 2. It grows with each
        // entry.
        setMax(Variant(countEntries() - 1));
    }
    // Only the step from an empty list to a filled one triggers the update here; a rebuild of a
    // list that already had players does not.
    if (wasEmpty && !isEmpty()) performUpdate();
}

// ---- ShowPlayerPatchSelector -----------------------------------------------------------------------------

ShowPlayerPatchSelector::ShowPlayerPatchSelector(ShowUIComponentBase* owner)
    : Component(String("PatchSelector")), showUI(owner) {
    TZ_ASSERT_MAIN_THREAD();
    setComponentFlags(getComponentFlags() | kSelectorFlag);
}

ShowPlayerPatchSelector::~ShowPlayerPatchSelector() {
    // The alias belongs to the parameter container of the base class, which still exists while
    // this body runs, so the bare pointer is valid here.
    if (patchListParam) tz::removeObserver(patchListParam, this);
}

void ShowPlayerPatchSelector::declareCommands() {
    static const bool declared = [] {
        for (const PlayerCommandRow& row : kPlayerCommands)
            CommandDefinitionList::instance().add({kCategory, row.name, row.argument, row.flags});
        return true;
    }();
    (void)declared;
}

tresult ShowPlayerPatchSelector::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    // The parameters are added once; a repeated initialize keeps them and does not observe the
    // alias a second time.
    if (!playerParam) {
        ParamContainer& params = getParams();
        playerParam = static_cast<PlayerListParam*>(
            params.add(new PlayerListParam(MutableCString("player"), showUI.get()), kPlayerTag));
        if (playerParam) {
            playerParam->setFlag(IParameter::kStorable, true);
            playerParam->setFlag(IParameter::kNotifyController, true);
        }
        patchListAlias = params.addAlias("patchList", 0);
        // The container holds the alias: neither field keeps a count of its own.
        patchListParam =
            patchListAlias ? adoptRef(tz::queryInterface<IParameter>(patchListAlias)).get() : nullptr;
        if (patchListParam) {
            patchListParam->setFlag(IParameter::kNotifyController, true);
            tz::addObserver(patchListParam, this);
        }
        playerColorAlias = params.addAlias("playerColor", 0);
    }
    return Component::initialize(context);
}

bool ShowPlayerPatchSelector::load(const Storage& storage) {
    // The list is filled first so that a stored selection finds its entry. The binding comes last
    // so that the aliases follow whatever was restored, even when there was nothing to load.
    if (playerParam) playerParam->rebuild();
    if (parameterCount() > 0) Component::load(storage);
    bindPlayer();
    return true;
}

Component* ShowPlayerPatchSelector::getCurrentPlayer() const {
    Object* entry = playerParam ? playerParam->getSelectedEntry() : nullptr;
    return Component::cast(entry ? entry->asUnknown() : nullptr);
}

void ShowPlayerPatchSelector::bindPlayer() {
    Component* player = getCurrentPlayer();
    // Without a player the alias gets a null original, so it does not go on showing the parameters
    // of the player selected before.
    if (patchListAlias) patchListAlias->setOriginal(player ? player->findParameter("patchList") : nullptr);
    if (playerColorAlias) playerColorAlias->setOriginal(player ? player->findParameter("color") : nullptr);
    signalPropertyChanged("");
}

bool ShowPlayerPatchSelector::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kPlayerTag) bindPlayer();
    return true;
}

void ShowPlayerPatchSelector::notify(ISubject* subject, IMessage& message) {
    if (patchListParam && isSameObject(subject, patchListParam) && message.getID() == MessageID::kChanged) {
        // Patch names are properties and not parameters, so a change of the patch list is passed
        // on as a property change of this component.
        Message changed{MutableCString(MessageID::kPropertyChanged)};
        signal(changed);
        return;
    }
    Component::notify(subject, message);
}

String ShowPlayerPatchSelector::getPatchName(std::int64_t number) const {
    Component* player = getCurrentPlayer();
    // The host's list itself: the alias in front of it shows only the current patch's text.
    IParameter* list = player ? player->findParameterByTag(DAWShowPlayer::kPatchListTag) : nullptr;
    // The lookup by name serves players that have no parameter under the list's tag.
    if (!list) list = player ? player->findParameter("patchList") : nullptr;
    ListParam* entries = list ? ListParam::castFrom(list) : nullptr;
    // The range is checked in 64 bits, before the number is narrowed to 32 for getEntry; a huge
    // number cannot wrap into a valid index.
    if (!entries || number < 0 || number >= entries->countEntries()) return String();
    Object* entry = entries->getEntry(static_cast<std::int32_t>(number));
    if (!entry) return String();
    String text;
    // Boxed strings and variants count as plain, text variants do not. Plain names are shortened
    // according to the player's "type", the others may get a number in front.
    const bool plain =
        unknown_cast<Boxed::String>(entry->asUnknown()) ||
        (unknown_cast<Boxed::Variant>(entry->asUnknown()) && !dynamic_cast<const Boxed::TextVariant*>(entry));
    entry->toString(text);
    if (plain) {
        IParameter* type = player->findParameter("type");
        return shortenPatchText(text, type ? type->getValue().asInt() : 0);
    }
    // The first two entries stay without a number and counting starts at the third: entry 2 reads
    // "1 - " and its name, entry 5 "4 - " and its name.
    if (number < 2) return text;
    String numbered;
    numbered.appendIntValue(number - 1);
    numbered.append(String(" - "));
    numbered.append(text);
    return numbered;
}

bool ShowPlayerPatchSelector::getProperty(Variant& value, const char* name) const {
    const std::string_view property = name ? name : "";
    const std::string_view prefix = kPatchNameProperty;
    // The name must be the prefix, something after it and a closing bracket. The length test keeps
    // a bracket that belongs to the prefix itself from being taken for the closing one.
    if (startsWith(property, prefix) && property.size() > prefix.size() && property.back() == ']') {
        std::int64_t number = 0;
        const std::string_view digits = property.substr(prefix.size(), property.size() - prefix.size() - 1);
        // A number that cannot be read gives an empty text, but the property still counts as
        // answered and does not reach Component.
        value.setStringShared(readNumber(digits, number) ? getPatchName(number) : String());
        return true;
    }
    return Component::getProperty(value, name);
}

bool ShowPlayerPatchSelector::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCategory) == 0) return true;
    return Component::checkCommandCategory(command);
}

bool ShowPlayerPatchSelector::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCategory) == 0)
        for (const PlayerCommandRow& row : kPlayerCommands)
            if (std::strcmp(row.name, command.getName()) == 0) {
                // A command that cannot be carried out is not swallowed: it goes on to the base
                // class.
                if (selectPlayerCommand(command)) return true;
                break;
            }
    return Component::interpretCommand(command);
}

bool ShowPlayerPatchSelector::selectPlayerCommand(const CommandRequest& command) {
    ShowUIComponentBase* owner = showUI.get();
    if (!owner || !playerParam) return false;
    // Players can be switched only while the owner's parameter with this tag is there and not 0.
    IParameter* mode = owner->findParameterByTag(100);
    if (!mode || mode->getValue().asInt() == 0) return false;
    if (playerParam->isEmpty()) return false;
    const std::string_view name = command.getName();
    std::int64_t target = -1;
    constexpr std::string_view kSelect = "Select Player";
    if (startsWith(name, kSelect)) {
        std::int64_t number = 0;
        std::string_view rest = name.substr(kSelect.size());
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        // "Select Player 10" leaves "10" and needs nothing more. The bare "Select Player" leaves
        // no digits, so the number comes from the invoker's attributes; without a numeric one it
        // stays -1 and is refused below.
        if (!readNumber(rest, number)) {
            number = -1;
            if (command.invoker)
                if (auto arguments = adoptRef(tz::queryInterface<IAttributes>(command.invoker))) {
                    Variant given;
                    if (arguments->getAttribute(given, "Number") && given.isNumeric())
                        number = given.asInt64();
                }
        }
        target = number >= 1 ? number - 1 : -1; // players count from 1
    } else {
        std::int64_t step = 0;
        if (startsWith(name, "Next"))
            step = 1;
        else if (startsWith(name, "Previous"))
            step = -1;
        else
            return false;
        // -1 stands for no selected player, and then there is nothing to step from.
        const std::int32_t current =
            playerParam->countEntries() > 0 && getCurrentPlayer() ? playerParam->getIntValue() : -1;
        if (current < 0) return false;
        // Stepping does not wrap around: with four players, "Next Player" on index 3 gives 4,
        // which the range test refuses, and "Previous Player" on 0 gives -1.
        target = current + step;
    }
    if (target < 0 || target >= playerParam->countEntries()) return false;
    Object* entry = playerParam->getEntry(static_cast<std::int32_t>(target));
    if (!entry || !Component::cast(entry->asUnknown())) return false;
    // A check passes through all the tests above and gets the same answer as the real command, but
    // leaves the selection alone.
    if (!command.checkOnly) playerParam->setValue(Variant(static_cast<std::int32_t>(target)), true);
    return true;
}

} // namespace tz
