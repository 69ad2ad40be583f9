/*
 * Builds, copies and tears down the root of a served tree, and passes its notifications, idle
 * steps and transport questions on. A notification goes to the requests part first and to the base
 * class only when it is not served there. Periodic work comes from the idle client: its timer runs
 * onIdle, and references taken through it count on the root.
 */
#include "zadavu/server/ServerRootComponent.h"

#include "platform/system/core/SystemTicks.h"

#include <typeinfo>

namespace tz {

// ---- ServerConnection ----------------------------------------------------------------------------------

std::int64_t ServerConnection::now() const { return ZorvGetSystemTicks(); }

// ---- ServerRootComponent -------------------------------------------------------------------------------

DEFINE_CLASS(ServerRootComponent, ServerComponent, "ServerRootComponent");
CLASS_INITIALIZER(ServerRootComponent) =
    ClassDescription::Initializer(ServerRootComponent::typeInfo).classNamespace("Zorv").registerClass();

ServerRootComponent::ServerRootComponent(const String& name)
    : ServerComponent(name), sender(*this), clientTable(*this), requests(*this) {
    setTreeRoot(true);
}

// ServerConnection cannot be copied and is made anew. Each part takes *this beside its source, so
// its calls reach the new root and not the old one.
ServerRootComponent::ServerRootComponent(const ServerRootComponent& other)
    : ServerComponent(other), ServerConnection(), sender(*this, other.sender),
      clientTable(*this, other.clientTable), requests(*this, other.requests) {
    setTreeRoot(true);
}

ServerRootComponent::~ServerRootComponent() {
    idleClient.stop();
    // Cleared while all parts still live: members are destroyed in reverse order, so requests
    // would be gone before clientTable's own destructor ran.
    clientTable.clear();
    // What is left of the tree no longer has this root.
    setTreeRoot(false);
}

Object* ServerRootComponent::clone() const { return new ServerRootComponent(*this); }

tresult ServerRootComponent::queryInterface(const UID& iid, void** out) {
    if (out && iid == IIdleTask::iid) {
        // The reference is the root's own, because releasing the idle client releases the root.
        retain();
        *out = static_cast<IIdleTask*>(&idleClient);
        return kResultOk;
    }
    return ServerComponent::queryInterface(iid, out);
}

bool ServerRootComponent::hasPlainLookups() const { return typeid(*this) == typeid(ServerRootComponent); }

void ServerRootComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (!requests.serveNotification(message)) ServerComponent::notify(subject, message);
}

void ServerRootComponent::onIdle() {
    TZ_ASSERT_MAIN_THREAD();
    // Sends only note gone clients, since a broadcast may still be under way; their records are
    // freed here.
    clientTable.removeGoneClients();
    checkClientTimeouts();
    requests.idleStep();
    ServerComponent::onIdle();
}

TrunnelClientOrigin ServerRootComponent::clientOrigin(std::int32_t clientId) const {
    return trunnelClientOrigin(clientId);
}

void ServerRootComponent::holdReading(const std::string& address, std::int64_t ms) {
    trunnelHoldReading(address, ms);
}

// ---- idle client ---------------------------------------------------------------------------------------

tresult ServerRootComponent::RootIdleClient::queryInterface(const UID& iid, void** out) {
    return root.queryInterface(iid, out);
}
std::int32_t ServerRootComponent::RootIdleClient::retain() { return root.retain(); }
std::int32_t ServerRootComponent::RootIdleClient::release() { return root.release(); }
void ServerRootComponent::RootIdleClient::onTimer() { root.onIdle(); }

} // namespace tz
