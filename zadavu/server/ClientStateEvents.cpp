/*
 * Picks what takes a client's finished state, from the last name and url its events left.
 */
#include "zadavu/server/ClientStateEvents.h"

#include "zadavu/protocol/PacketDrops.h"
#include "zadavu/server/ServerRootComponent.h"

namespace tz {

ClientStateEvents::Target ClientStateEvents::targetIn(ServerRootComponent& root) const {
    // Checked before the lookup, so another message with an unknown url is not reported here.
    if (name != String("Synchronize")) return Target::list;
    Object* target = root.resolveTarget(url);
    if (!target) {
        PacketDrops::report("Message '%s' for an unknown target dropped", "Synchronize");
        return Target::none;
    }
    // Must precede the cast below: the root is a ServerComponent too and would end as none.
    if (target == static_cast<Object*>(static_cast<ServerComponent*>(&root))) return Target::root;
    return ServerComponent::castFrom(target->asUnknown()) ? Target::none : Target::list;
}

} // namespace tz
