/*
 * Follows the host client's show and keeps the state of the screens per host and song. A property
 * change of the client drives it through notify: the old state is saved under the key it was
 * restored with, the set list and player list are bound anew, and a posted message then restores
 * the state for the new document. The bound components are held weakly and may vanish, so the
 * accessors check them and answer null or 0. Changes of a holder go through observe, which keeps
 * the observer registrations in step.
 */
#include "app/show/ShowUIComponentBase.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"

#include "app/show/ShowValues.h"
#include "foundation/objects/attributes/AttributeChanges.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/network/ServerDescription.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS_ABSTRACT(ShowUIComponentBase, Component, "ShowUIComponentBase");

ShowUIComponentBase::ShowUIComponentBase(const String& name) : Component(name) { TZ_ASSERT_MAIN_THREAD(); }

ShowUIComponentBase::~ShowUIComponentBase() {
    cancelSignals();
    observe(playerList, nullptr);
    observe(setListComponent, nullptr);
    observe(client, nullptr);
}

void ShowUIComponentBase::observe(WeakRef<Component>& holder, Component* next) {
    Component* previous = holder.get();
    // Binding the same component again must not register a second time. A previous component that
    // has died reads as null here and needs no removal.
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
    // With the flag cleared, a later notice of a client does not save state for a show that is no
    // longer bound.
    setListBound = false;
    return Component::terminate();
}

void ShowUIComponentBase::signalListChanged(const char* signalled, const char* page) {
    Message changed{MutableCString(signalled)};
    signal(changed);
    if (Component* child = findChildComponent(String(page))) {
        Message property{MutableCString(MessageID::kPropertyChanged)};
        child->signal(property);
    }
}

void ShowUIComponentBase::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    // The posted message comes without a subject; the same id from a subject is not taken as a
    // request to restore.
    if (!subject && id == kRestoreState) {
        restoreState();
        return;
    }
    Component* owner = client.get();
    if (owner && id == MessageID::kPropertyChanged && isSameObject(subject, owner->asUnknown())) {
        if (message.getArgCount() > 0 && message.getArg(0).asString() == "hasChild[show]") {
            // The show's objects may be freed already (a resynchronisation replaces them): whether one was
            // bound is what counts, not whether it still lives.
            if (setListBound && !stateKey.isEmpty()) saveState();
            // Must follow the save: it overwrites setListBound, which decided above whether there
            // was state to save.
            updateShowReferences();
            signalListChanged(kPlayerListChanged, "Players");
            // Posted, not called, so that the restore runs in a later notify, after this one has
            // rebound the lists and told the player page.
            if (setListComponent.get()) (new Message(kRestoreState))->post(this);
        }
        // Other property changes of the client end here too and do not reach Component::notify.
        return;
    }
    if (id != MessageID::kChanged) return Component::notify(subject, message);
    Component* setList = setListComponent.get();
    Component* players = playerList.get();
    if (setList && isSameObject(subject, setList->asUnknown()))
        signalListChanged(kSetListChanged, "SetList");
    else if (players && isSameObject(subject, players->asUnknown()))
        signalListChanged(kPlayerListChanged, "Players");
    else
        Component::notify(subject, message);
}

Settings& ShowUIComponentBase::settingsInUse() const {
    return settings ? *settings : XmlSettings::instance();
}

String ShowUIComponentBase::getHostIdentity() const {
    auto* panel = unknown_cast<ControlPanel>(client.get() ? client.get()->asUnknown() : nullptr);
    IUnknown* device = panel ? panel->getDevice() : nullptr;
    // queryInterface hands over a counted reference; adoptRef takes it without adding another, so
    // it is released on return.
    const auto description = device ? adoptRef(tz::queryInterface<IServerDescription>(device)) : nullptr;
    if (!description) return String();
    return description->getPersistentId().isEmpty() ? description->getName() : description->getPersistentId();
}

// For the identity "A/B" and the title "Song" the key is "ShowUI/A%2FB/Song". An empty key turns
// both restoring and saving off.
String ShowUIComponentBase::computeStateKey() const {
    Component* owner = client.get();
    Component* document = owner ? owner->findChildComponent(String("document")) : nullptr;
    IParameter* titleParam = document ? document->findParameter("title") : nullptr;
    String title;
    if (titleParam) titleParam->getValue().toString(title);
    const String identity = getHostIdentity();
    if (identity.isEmpty() || title.isEmpty()) return String();
    // Both texts come from the host: encoded, neither "/" nor "%" nor a control character reaches the
    // section's path, so no host can name a section outside "ShowUI/".
    const UrlEncoding encoding;
    const String escapedIdentity = encoding.encode(identity);
    const String escapedTitle = encoding.encode(title);
    // An empty part would leave a path such as "ShowUI//Song", which no longer tells hosts apart.
    if (escapedIdentity.isEmpty() || escapedTitle.isEmpty()) return String();
    String key(kSettingsParent);
    key.append(escapedIdentity);
    key.append(String("/"));
    key.append(escapedTitle);
    return key;
}

// The key is replaced even by an empty one, so that nothing more is saved under the former
// document's key. When no section is stored, nothing is loaded: the present state stays and
// becomes the base for the next save.
void ShowUIComponentBase::restoreState() {
    stateKey = computeStateKey();
    restoredState.reset();
    if (stateKey.isEmpty()) return;
    Settings::Section* section = settingsInUse().findSection(stateKey);
    if (Attributes* attributes = section ? section->getAttributes() : nullptr) {
        Storage storage(*attributes);
        load(storage);
    }
    // The base is taken through save after the load, not from the stored attributes, so that
    // values the section lacks do not count as changes in saveState.
    restoredState = makeRef<Attributes>();
    save(Storage(*restoredState));
}

// Uses the key of the last restore instead of computing it, because the client's document may
// already be gone or carry another title when the show changes.
void ShowUIComponentBase::saveState() {
    Settings::Section* section = settingsInUse().findSection(stateKey);
    Attributes* stored = section ? section->getAttributes() : nullptr;
    if (!stored || !restoredState) {
        save(Storage(settingsInUse().getAttributes(stateKey)));
        return;
    }
    Attributes current;
    save(Storage(current));
    writeAttributeChanges(*stored, current, restoredState.get());
}

void ShowUIComponentBase::setClient(Component* newClient) {
    TZ_ASSERT_MAIN_THREAD();
    // The lists bound from the former client stay until updateShowReferences is called.
    observe(client, newClient);
}

void ShowUIComponentBase::updateShowReferences() {
    TZ_ASSERT_MAIN_THREAD();
    Component* owner = client.get();
    observe(setListComponent, owner ? owner->lookupComponent(String(kSetListPath)) : nullptr);
    observe(playerList, owner ? owner->lookupComponent(String(kPlayerListPath)) : nullptr);
    setListBound = setListComponent.get() != nullptr;
}

std::int32_t ShowUIComponentBase::countSetListItems() const {
    Component* setList = setListComponent.get();
    return setList ? setList->countChildren() : 0;
}

Component* ShowUIComponentBase::getSetListItem(std::int32_t index) const {
    Component* setList = setListComponent.get();
    // Null does not mark the end of the list: a child within range that is not a Component gives
    // null as well.
    if (!setList || index < 0 || index >= setList->countChildren()) return nullptr;
    return Component::cast(setList->getChild(index));
}

Component* ShowUIComponentBase::getShowTransport() const {
    Component* owner = client.get();
    return owner ? owner->lookupComponent(String(kShowTransportPath)) : nullptr;
}

Component* ShowUIComponentBase::getMasterChannel() const {
    return findChildComponent(String("MasterChannel"));
}

Component* ShowUIComponentBase::getMacroControls() const {
    Component* owner = client.get();
    return owner ? owner->lookupComponent(String(kMacroControlsPath)) : nullptr;
}

IView* ShowUIComponentBase::createOverview(const Rect& size) const {
    Component* owner = client.get();
    Component* arrangement = owner ? owner->findChildComponent(String("Arrangement")) : nullptr;
    return arrangement ? arrangement->makeView("ShowTimeLineOverview", Variant(), size) : nullptr;
}

// A count of 5 with 3 children gives 3, -1 gives 0, and 2.9 with 3 children gives 2.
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
    // Checked against the children, not against "count": with a count of 2 and 4 children, index 3
    // is still accepted.
    if (!players || index < 0 || index >= players->countChildren()) return nullptr;
    return Component::cast(players->getChild(index));
}

} // namespace tz
