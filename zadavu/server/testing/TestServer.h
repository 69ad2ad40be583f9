// A server root started on the in-process route for the length of a test, with the report lines it
// writes kept, and helpers that build small published trees.
#pragma once

#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/server/ServerComponent.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/testing/TestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {

/** Keeps every report line of the network library while it lives (the default is back afterwards). */
class ReportLines {
public:
    ReportLines() {
        UCSetReportFunction([this](const char* text) {
            const MutexLock lock(mutex);
            lines.emplace_back(text ? text : "");
        });
    }
    ~ReportLines() { UCSetReportFunction({}); }
    ReportLines(const ReportLines&) = delete;
    ReportLines& operator=(const ReportLines&) = delete;

    std::vector<std::string> get() const {
        const MutexLock lock(mutex);
        return lines;
    }
    bool contains(const std::string& line) const {
        const MutexLock lock(mutex);
        for (const std::string& kept : lines)
            if (kept == line) return true;
        return false;
    }
    std::int32_t count(const std::string& line) const {
        const MutexLock lock(mutex);
        std::int32_t found = 0;
        for (const std::string& kept : lines)
            if (kept == line) ++found;
        return found;
    }
    void clear() {
        const MutexLock lock(mutex);
        lines.clear();
    }

private:
    mutable Mutex mutex;
    std::vector<std::string> lines TZ_GUARDED_BY(mutex); // written by the transport thread's reports
};

/** Starts root as a server of the process's network manager (initialized first) and stops it again. A
    root that fails to initialize is not started. */
class RunningServer {
public:
    explicit RunningServer(ServerRootComponent& root) : root(root) {
        if (root.initialize(nullptr) != kResultOk) return;
        TrunnelServiceRecord record;
        record.name = "Test Server/1.0";
        record.category = "DAW";
        started =
            UCGetNetworkManager()->startServer(root.getServerIdAddress(), &root, &record, 0, 0) == kTrunnelOk;
        trunnelWaitForReportsForTesting();
    }
    ~RunningServer() {
        UCGetNetworkManager()->stopServer(&root);
        trunnelWaitForReportsForTesting();
        root.setServerId(0);
        root.terminate();
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    bool isStarted() const { return started; }
    std::int32_t getId() const { return root.getServerId(); }

private:
    ServerRootComponent& root;
    bool started = false;
};

/** Adds a published parameter (kZadavu set) to component and answers it. */
template <class Param>
Param* addPublished(ServerComponent& component, const char* name, std::int32_t tag = 0) {
    auto* parameter = new Param(MutableCString(name));
    component.getParams().add(parameter, tag);
    parameter->setFlag(IParameter::kZadavu, true);
    return parameter;
}

/** Adds parameter (owned by component afterwards) at the end of component's list with flags set. */
template <class Param>
Param* addParam(Component& component, Param* parameter, std::uint32_t flags) {
    component.getParams().add(parameter, component.getParams().parameterCount());
    if (flags) parameter->setFlag(flags, true);
    return parameter;
}

/** A formatter that only has a name, as the registry's formatters do. */
class NamedFormatter : public Implements<Object, IFormatter> {
public:
    bool isNormalized() const override { return false; }
    bool print(String&, const Variant&) const override { return false; }
    bool scan(Variant&, const String&) const override { return false; }
    const char* getName() const override { return "gain"; }
};

/** Adds a ServerComponent child (or one of class Child) with a condition. */
template <class Child = ServerComponent>
Child* addServerChild(ServerComponent& parent, const char* name, const char* condition = "") {
    auto* child = new Child(String(name));
    if (condition && *condition) child->setCondition(MutableCString(condition));
    parent.addChild(child);
    return child;
}

/** Serves the main thread's queue until done answers true; false when it did not within 10 s. */
inline bool serveQueueUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ZorvGetSignalHandler().pump();
        std::this_thread::yield();
    }
    return true;
}

/** A client's "Synchronize" of the component "slow": its values "first" and "second" (negative: left out)
    and, with noteBytes, a text "note" that long beside them. */
inline ObjectRef<MessageAttributes> slowState(float first, float second, std::size_t noteBytes = 0) {
    auto message = makeRef<MessageAttributes>("Synchronize");
    if (noteBytes > 0) Attributes::setStringValue(*message, "note", std::string(noteBytes, 'n').c_str());
    auto values = makeRef<Attributes>();
    if (first >= 0) Attributes::setFloatValue(*values, "first", first);
    if (second >= 0) Attributes::setFloatValue(*values, "second", second);
    auto state = makeRef<Attributes>();
    Attributes::setObjectValue(*state, "values", values->asUnknown(), Attributes::kShare);
    auto children = makeRef<Attributes>();
    Attributes::setObjectValue(*children, "slow", state->asUnknown(), Attributes::kShare);
    Attributes::setObjectValue(*message, "children", children->asUnknown(), Attributes::kShare);
    return message;
}

} // namespace tz::test
