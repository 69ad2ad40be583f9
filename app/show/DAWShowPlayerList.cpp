/*
 * Mirrors the host's players and announces changes of their parameters as plain property changes.
 * The shared base finds a count parameter by tag in initialize, has it report its changes, and
 * turns those reports into "propertyChanged" in notify. The player does the same for its patch
 * list, but also places an alias beside the host's parameter, through which views read a text that
 * may be shortened. Neither message carries a value, so listeners read the new state themselves.
 */
#include "app/show/DAWShowPlayerList.h"

#include "app/show/ShowValues.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>

namespace tz {

DEFINE_CLASS_ABSTRACT(CompundZadavuComponent, ZadavuComponent, "CompundZadavuComponent");
DEFINE_CLASS(DAWShowPlayerList, CompundZadavuComponent, "DAWShowPlayerList");
DEFINE_CLASS(DAWShowPlayer, ZadavuComponent, "DAWShowPlayer");

// ---- CompundZadavuComponent ------------------------------------------------------------------------------

CompundZadavuComponent::CompundZadavuComponent(const MutableCString& propertyName, std::int32_t tag)
    : countPropertyName(propertyName), countTag(tag) {}

// The count pointer is copied without a reference of its own; it stays valid through the
// parameters that the copy shares. initialize looks it up again.
CompundZadavuComponent::CompundZadavuComponent(const CompundZadavuComponent& other)
    : ZadavuComponent(other), countParam(other.countParam), countPropertyName(other.countPropertyName),
      countTag(other.countTag) {}

CompundZadavuComponent::~CompundZadavuComponent() = default;

// A missing parameter leaves the pointer null, and the count property then reads as 0.
tresult CompundZadavuComponent::initialize(IUnknown* context) {
    countParam = findParameterByTag(countTag);
    if (countParam) countParam->setFlag(IParameter::kNotifyController, true);
    return ZadavuComponent::initialize(context);
}

bool CompundZadavuComponent::getProperty(Variant& value, const char* name) const {
    // An empty property name switches this off. DAWShowPlayerList passes one, so its property
    // requests go straight to the base class.
    if (!countPropertyName.isEmpty() && name && countPropertyName == name) {
        value = Variant(countParam ? truncatedInteger(countParam->getValue()) : 0);
        return true;
    }
    return ZadavuComponent::getProperty(value, name);
}

void CompundZadavuComponent::notify(ISubject* subject, IMessage& message) {
    // The count's own change ends here and is not passed to the base class; everything else is.
    if (countParam && message.getID() == MessageID::kChanged && isSameObject(subject, countParam)) {
        Message changed{MutableCString(MessageID::kPropertyChanged)};
        signal(changed);
        return;
    }
    ZadavuComponent::notify(subject, message);
}

// ---- DAWShowPlayerList -----------------------------------------------------------------------------------

DAWShowPlayerList::DAWShowPlayerList() : CompundZadavuComponent(MutableCString(), kCountTag) {}

DAWShowPlayerList::~DAWShowPlayerList() = default;

Object* DAWShowPlayerList::clone() const { return new DAWShowPlayerList(*this); }

std::int32_t DAWShowPlayerList::countPlayers() const {
    // Before initialize the pointer is still null, so the lookup by tag stands in for it.
    const IParameter* count = getCountParam() ? getCountParam() : findParameterByTag(kCountTag);
    if (!count) return 0;
    // A count of 40 with 12 children gives min(32, 12) = 12, and a count of -1 gives 0. The bound
    // by children keeps a caller's loop within the players that exist while the count runs ahead
    // of them.
    return std::clamp(truncatedInteger(count->getValue()), 0, std::min(kMaxPlayers, countChildren()));
}

// For type 3, "Bass → Warm" becomes "Bass" and "Keys - Soft" becomes "Keys". The arrow takes
// precedence even when a dash comes earlier: "A - B → C" becomes "A - B". A text that begins with
// the separator becomes empty.
String shortenPatchText(const String& text, std::int32_t playerType) {
    if (playerType != kShortenedPlayerType) return text;
    // Built from UTF-16 units, so the arrow does not depend on how narrow strings are decoded.
    static const char16_t kArrow[] = {u' ', u'\u2192', u' '};
    String arrow;
    arrow.appendCharacters(kArrow, 3);
    std::int32_t cut = text.find(arrow);
    if (cut < 0) cut = text.find(String(" - "));
    return cut < 0 ? text : text.subString(0, cut);
}

// ---- DAWShowPlayer ---------------------------------------------------------------------------------------

/** What views bind as a player's "patchList": the host's parameter, with the current patch's text as the
    player's kind shows it. */
class DAWShowPlayer::PatchAlias : public AliasParam {
public:
    explicit PatchAlias(DAWShowPlayer* player) : player(player) {}

    void getString(String& out) const override {
        // After terminate the alias has no original, and views that still hold it read an empty
        // text.
        if (!getDirectOriginal()) {
            out = String();
            return;
        }
        AliasParam::getString(out);
        // The type is read on each call, so a changed type shows at the next read. Once the player
        // is gone, the text is returned unshortened.
        if (const DAWShowPlayer* owner = player.get()) out = shortenPatchText(out, owner->getPlayerType());
    }

private:
    WeakRef<DAWShowPlayer> player; // views may keep the alias longer than the player lives
};

DAWShowPlayer::DAWShowPlayer() = default;

// The copy shares the parameters, each with a reference of its own: the alias is its parameter too.
DAWShowPlayer::DAWShowPlayer(const DAWShowPlayer& other)
    : ZadavuComponent(other), patchAlias(other.patchAlias) {}

DAWShowPlayer::~DAWShowPlayer() = default;

Object* DAWShowPlayer::clone() const { return new DAWShowPlayer(*this); }

std::int32_t DAWShowPlayer::getPlayerType() const {
    const IParameter* type = ZadavuComponent::findParameterByTag(kTypeTag);
    return type ? truncatedInteger(type->getValue()) : 0;
}

IParameter* DAWShowPlayer::getPatchAlias() const { return patchAlias; }

tresult DAWShowPlayer::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    // The lookup has to come before the alias is added, because both carry the same tag. The check
    // of patchAlias keeps a repeated initialize from adding a second one.
    if (IParameter* target = findParameterByTag(kPatchListTag); target && !patchAlias) {
        auto* alias = new PatchAlias(this);
        alias->setOriginal(target);
        alias->setName(target->getName());
        // Sent to the host like the parameter it stands for, mutable like it, and each change reported here.
        alias->setFlag(IParameter::kZadavu, true);
        alias->setFlag(IParameter::kRangeSignal, true);
        alias->setFlag(IParameter::kNotifyController, true);
        // Kept only when the container accepts the alias, so the pointer refers to a parameter the
        // container holds.
        if (getParams().add(alias, kPatchListTag)) patchAlias = alias;
    }
    return ZadavuComponent::initialize(context);
}

tresult DAWShowPlayer::terminate() {
    if (patchAlias) {
        // Reporting is switched off first, so that a change caused by the detaching is not
        // announced. The alias itself stays in the container.
        patchAlias->setFlag(IParameter::kNotifyController, false);
        patchAlias->setOriginal(nullptr);
    }
    return ZadavuComponent::terminate();
}

IParameter* DAWShowPlayer::findParameter(const char* name) const {
    // The alias and the host's parameter share this name, so the choice between them is made here.
    // Before the alias exists the answer is null, even if the host's parameter is present.
    if (name && std::strcmp(name, kPatchList) == 0) return patchAlias;
    return ZadavuComponent::findParameter(name);
}

void DAWShowPlayer::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == MessageID::kChanged)
        for (std::int32_t i = 0; i < parameterCount(); ++i) {
            IParameter* parameter = parameterAt(i);
            if (parameter && parameter->getTag() == kPatchListTag && isSameObject(subject, parameter)) {
                Message changed{MutableCString(MessageID::kPropertyChanged)};
                signal(changed);
                return;
            }
        }
    ZadavuComponent::notify(subject, message);
}

} // namespace tz
