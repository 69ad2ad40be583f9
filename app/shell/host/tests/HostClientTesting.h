// Test helpers of the host client: the start-up the program runs (formats, item views, the host classes)
// and one host client, initialised and subscribed to a scripted server on the in-process route, so that
// what it sends to the host can be read back decoded.
#pragma once

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/HostClasses.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/testing/ClientTesting.h"
#include "zadavu/client/testing/ScriptedServer.h"

#include <memory>
#include <string>

namespace tz::test {

/** What the program's start-up does before a host client is made. */
inline void startHostClasses() {
    registerZadavuFormats();
    registerItemViews();
    registerDAWComponentClasses();
}

/** One host client below a scripted server: initialised and subscribed. */
class HostClientTree {
public:
    HostClientTree() {
        trunnelResetForTesting();
        startHostClasses();
        server = std::make_unique<ScriptedServer>();
        client = makeRef<DAWClientComponent>();
        client->initialize(nullptr);
        client->subscribe(server->getId(), 0);
        deliverPacketsAndSignals();
        server->clear();
    }
    ~HostClientTree() {
        if (client) client->terminate();
        client.reset();
        server.reset();
        trunnelResetForTesting();
        ZorvGetSignalHandler().pump();
    }
    HostClientTree(const HostClientTree&) = delete;
    HostClientTree& operator=(const HostClientTree&) = delete;

    /** The component at a path below the client (descending only). */
    template <class T = Component>
    T* at(const char* path) const {
        Component* found = client->lookupComponent(String(path));
        return found ? unknown_cast<T>(found->asUnknown()) : nullptr;
    }
    DAWChannel* channel(std::int32_t group, std::int32_t index) const {
        DAWChannelGroup* found = client->getGroup(group);
        return found ? unknown_cast<DAWChannel>(found->getChild(index)) : nullptr;
    }
    /** The group's host "count" as the host sets it (without update). */
    void setVisibleCount(std::int32_t group, std::int32_t count) const {
        if (DAWChannelGroup* found = client->getGroup(group))
            if (IParameter* parameter = found->findParameter("count"))
                parameter->setValue(Variant(count), false);
    }

    std::unique_ptr<ScriptedServer> server;
    ObjectRef<DAWClientComponent> client;
};

/** The first view below root, depth first, whose name is name; null when none is. */
inline IView* findNamedView(IView* root, const char* name) {
    for (std::int32_t n = 0; root && n < root->countChildren(); ++n) {
        IView* child = root->getChild(n);
        if (View::getName(child) == String(name)) return child;
        if (IView* found = findNamedView(child, name)) return found;
    }
    return nullptr;
}

/** The parameter the control of that name below root is bound to, or null. */
inline IParameter* boundParameter(IView* root, const char* name) {
    IView* control = findNamedView(root, name);
    IParameterControl* face = control ? getParameterControl(control) : nullptr;
    return face ? face->getParameter() : nullptr;
}

} // namespace tz::test
