// What the benchmarks that run the whole program in a process of their own share: starting it with a
// driver of theirs on its real run loop, reaching the demo's synchronised host client and pressing play,
// the folder the benchmark runs from, and medians. Not BenchSupport.h: its heap policy would change the
// program's resident memory, which these measure.
#pragma once

#include "app/shell/app/MainModule.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/trunnel/TransportOptions.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/discovery/NetworkItem.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz::bench {

inline double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/** Drives the program as a user would, one step at a time: an idle task due only when its next step is. */
class StepDriver : public Uncounted<IIdleTask> {
public:
    virtual ~StepDriver() = default;

    void start() {
        ZorvGetGUI().addIdleTask(this);
        due = 0;
    }

    std::int64_t getNextDue() const override { return due; }

    void onIdle() override {
        const std::int64_t now = ZorvGetSystemTicks();
        if (now >= due) onStep(now); // the loop calls every task at each idle pass
    }

protected:
    /** The next step, once it is due; it sets due for the one after. */
    virtual void onStep(std::int64_t now) = 0;

    std::int64_t due = 0;
};

/** The host list's item whose panel is open (the demo's, once opened), or null. */
inline ControlPanelItem* openHostItem(DAWNetworkManager& hosts) {
    for (const ObjectRef<NetworkItem>& entry : hosts.getNetworkList().getItems()) {
        ControlPanelItem* item = ControlPanelItem::castFrom(entry->asUnknown());
        if (item && item->getPanel()) return item;
    }
    return nullptr;
}

/** The open host's client once it is synchronised and has its window, else null; item gets its item. */
inline DAWClientComponent* synchronisedClient(ControlPanelItem*& item) {
    DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
    item = hosts ? openHostItem(*hosts) : nullptr;
    return item && item->isSynchronized() && item->hasWindow()
               ? unknown_cast<DAWClientComponent>(item->getPanel())
               : nullptr;
}

/** Shows the client's mixer page and presses the transport's play, as a user would. */
inline void showMixerAndPlay(DAWClientComponent& client) {
    client.showPage(DAWClientComponent::kMixerPage);
    Component* transport = client.lookupComponent(String("transport"));
    if (IParameter* play = transport ? transport->findParameter("start") : nullptr) {
        play->beginEdit();
        play->setValue(Variant(std::int64_t(1)), true);
        play->endEdit();
    }
}

/** Runs the program as its entry does (network on, nothing exported, no single-instance check), calling
    start just before its run loop begins. Answers its exit code. */
inline int runProgramWith(const char* name, std::function<void()> start) {
    registerProgramClasses();
    TransportOptions transport = trunnelTransportOptions();
    transport.networkEnabled = true;
    transport.exportServers = false;
    trunnelSetTransportOptions(transport);
    static MainModule module;
    EntryServices services = getDefaultEntryServices();
    services.singleInstance = false;
    services.run = [run = services.run, start = std::move(start)](IModule& main) {
        start();
        return run(main);
    };
    return runProgram(module, {name}, services);
}

/** The folder of the running benchmark (where its sibling programs are), or "." */
inline std::string ownFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string text(path, static_cast<std::size_t>(length));
    return text.substr(0, text.rfind('/'));
}

} // namespace tz::bench
