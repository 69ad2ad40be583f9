/*
 * Builds the root of a client's mirrored tree and receives the attribute messages addressed to it.
 * The inherited connection asks findTarget which component a message's url names, then passes the
 * message to that component's observer. For an empty url that is notify here, which picks the
 * handler by message name.
 */
#include "zadavu/client/ClientRootComponent.h"

#include "platform/base/Subject.h"
#include "zadavu/protocol/MessageAttributes.h"

namespace tz {

// Made by the control panels and the host client, not by name.
DEFINE_CLASS_ABSTRACT(ClientRootComponent, ZadavuComponent, "ClientRootComponent");

namespace {

constexpr const char* kSynchronize = "Synchronize";
constexpr const char* kSynchronizePart = "SynchronizePart";
constexpr const char* kUpdateMenu = "UpdateMenu";
constexpr const char* kUpdatePalette = "UpdatePalette";

} // namespace

ClientRootComponent::ClientRootComponent(const String& name)
    : ZadavuComponent(name), ClientConnection(String(), String()) {
    String internalName, applicationName;
    // The internal name comes first; both arguments are Strings, so swapping them would still
    // compile and exchange the two names.
    readHostApplicationNames(internalName, applicationName);
    setClientInternalName(internalName);
    setClientName(applicationName);
}

ClientRootComponent::~ClientRootComponent() = default;

IParamListener* ClientRootComponent::getZadavuController() const {
    return const_cast<IParamListener*>(static_cast<const IParamListener*>(this));
}

void ClientRootComponent::notify(ISubject* subject, IMessage& message) {
    MessageAttributes* attributes = MessageAttributes::cast(&message);
    // Only other kinds of message reach the base class; an attribute message with an unmatched
    // name ends here.
    if (!attributes) {
        ZadavuComponent::notify(subject, message);
        return;
    }
    const MutableCString& name = attributes->getName();
    if (name == kSynchronize)
        onSynchronize(*attributes);
    else if (name == kSynchronizePart)
        onSynchronizePart(*attributes);
    else if (name == kUpdateMenu)
        onUpdateMenu(*attributes);
    else if (name == kUpdatePalette)
        onUpdatePalette(*attributes);
}

IUnknown* ClientRootComponent::findTarget(const String& url) {
    // An empty url is answered before the path lookup.
    if (url.isEmpty()) return asUnknown();
    return lookupPeerPath(url);
}

} // namespace tz
