#include "app/show/ShowUIComponentBase.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"

#include "app/show/ShowValues.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/MainThread.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS_ABSTRACT(ShowUIComponentBase, Component, "ShowUIComponentBase");

ShowUIComponentBase::ShowUIComponentBase(const String& name) : Component(name) { TZ_ASSERT_MAIN_THREAD(); }

ShowUIComponentBase::~ShowUIComponentBase() {
    observe(playerList, nullptr);
    observe(setListComponent, nullptr);
    observe(client, nullptr);
}

void ShowUIComponentBase::observe(WeakRef<Component>& holder, Component* next) {
    Component* previous = holder.get();
    if (previous == next) return;
    if (previous) previous->removeObserver(this);
    holder.reset(next);
    if (next) next->addObserver(this);
}

bool ShowUIComponentBase::load(const Storage& storage) {
    loadChildStates(storage, true);
    if (parameterCount() > 0) Component::load(storage);
    return true;
}

bool ShowUIComponentBase::save(const Storage& storage) const {
    saveChildStates(storage);
    return Component::save(storage);
}

SongTimeSource* ShowUIComponentBase::getSongTimeSource() const {
    Component* owner = client.get();
    Component* child = owner ? owner->findChildComponent(String("Arrangement")) : nullptr;
    auto* arrangement = child ? unknown_cast<ArrangementComponent>(child->asUnknown()) : nullptr;
    return arrangement ? arrangement->getDataModel().getSource() : nullptr;
}

tresult ShowUIComponentBase::terminate() {
    observe(client, nullptr);
    observe(setListComponent, nullptr);
    observe(playerList, nullptr);
    return Component::terminate();
}

void ShowUIComponentBase::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    Component* owner = client.get();
    if (owner && id == MessageID::kPropertyChanged && isSameObject(subject, owner->asUnknown())) {
        if (message.getArgCount() > 0 && message.getArg(0).asString() == "hasChild[show]") {
            updateShowReferences();
            Message changed{MutableCString(kPlayerListChanged)};
            signal(changed);
        }
        return;
    }
    if (id != MessageID::kChanged) return Component::notify(subject, message);
    Component* setList = setListComponent.get();
    Component* players = playerList.get();
    const char* signalled = nullptr;
    if (setList && isSameObject(subject, setList->asUnknown()))
        signalled = kSetListChanged;
    else if (players && isSameObject(subject, players->asUnknown()))
        signalled = kPlayerListChanged;
    if (!signalled) return Component::notify(subject, message);
    Message changed{MutableCString(signalled)};
    signal(changed);
}

void ShowUIComponentBase::setClient(Component* newClient) {
    TZ_ASSERT_MAIN_THREAD();
    observe(client, newClient);
}

void ShowUIComponentBase::updateShowReferences() {
    TZ_ASSERT_MAIN_THREAD();
    Component* owner = client.get();
    observe(setListComponent, owner ? owner->lookupComponent(String(kSetListPath)) : nullptr);
    observe(playerList, owner ? owner->lookupComponent(String(kPlayerListPath)) : nullptr);
}

std::int32_t ShowUIComponentBase::countPlayers() const {
    Component* players = playerList.get();
    if (!players) return 0;
    IParameter* count = players->findParameter("count");
    if (!count) return 0;
    // The host's count cannot name players that were never built.
    return std::clamp(truncatedInteger(count->getValue()), 0, players->countChildren());
}

Component* ShowUIComponentBase::getPlayer(std::int32_t index) const {
    Component* players = playerList.get();
    if (!players || index < 0 || index >= players->countChildren()) return nullptr;
    return Component::cast(players->getChild(index));
}

} // namespace tz
