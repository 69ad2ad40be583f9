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
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/testing/ClientTesting.h"
#include "zadavu/client/testing/ScriptedServer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace tz::test {

/** What the program's start-up does before a host client is made. */
inline void startHostClasses() {
    registerZadavuFormats();
    registerItemViews();
    registerDAWComponentClasses();
}

/** One host client below a scripted server: initialised and subscribed. Its mirror is the host model the
    program reads, or the one builder holds. */
class HostClientTree {
public:
    explicit HostClientTree(UniversalComponentBuilder* builder = nullptr) {
        trunnelResetForTesting();
        startHostClasses();
        server = std::make_unique<ScriptedServer>();
        client = builder ? makeRef<DAWClientComponent>(*builder) : makeRef<DAWClientComponent>();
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

/** Whether the suite that runs after the current one (from a fixture's TearDownTestSuite) is one of names:
    a parameterised suite's name carries its prefix ("Records/HostMeterLevels" is "HostMeterLevels"). A
    fixture's client, by far the costliest part of its suites, then goes on to the next suite. */
inline bool nextSuiteIsOneOf(std::initializer_list<std::string_view> names) {
    // GetTestSuite answers in the order of registration, which a shuffled run does not keep.
    if (GTEST_FLAG_GET(shuffle)) return false;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const ::testing::TestSuite* current = unit.current_test_suite();
    bool after = false;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite* suite = unit.GetTestSuite(i);
        if (!after) {
            after = suite == current;
            continue;
        }
        if (!suite->should_run()) continue;
        const std::string_view name = suite->name();
        const std::string_view plain = name.substr(name.rfind('/') + 1);
        for (const std::string_view wanted : names)
            if (plain == wanted) return true;
        return false;
    }
    return false;
}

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
