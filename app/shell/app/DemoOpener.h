// DemoOpener: opens the built-in demo host once start-up is done ("--demo"), after the tutorial of a first
// start has been read and closed.
#pragma once

#include "platform/base/Counted.h"
#include "platform/uibase/IdleTasks.h"

#include <cstdint>
#include <functional>

namespace tz {

/** Opens the demo host once its service is listed, and waits for its window; gives up after kPatience ms
    without either (a message on standard error says so when the host never appeared). While the tutorial
    is shown nothing opens and no patience is spent: the tutorial comes first, and a host window opened
    over it would hide it. Until the window shows, the screenshot mode waits for it (except while the
    tutorial waits for its user). */
class DemoOpener final : public Uncounted<IIdleTask> {
public:
    static constexpr std::int64_t kPatience = 10000; // ms
    /** While the tutorial is shown, a look every this many ms rather than at every idle pass. */
    static constexpr std::int64_t kTutorialLookMs = 250;

    /** Asks the demo host to open; true once it was asked. Default: the host list's openDemo. */
    using Open = std::function<bool()>;
    /** Whether the demo host's window shows. Default: the host list's in-process item's window. */
    using Shown = std::function<bool()>;

    explicit DemoOpener(Open open = {}, Shown shown = {});
    ~DemoOpener();

    /** Becomes an idle task of the GUI. */
    void start();
    void stop();

    void onIdle() override;
    std::int64_t getNextDue() const override { return nextLook; }

private:
    Open open;
    Shown shown;
    std::int64_t deadline = 0;
    std::int64_t nextLook = 0;
    bool opened = false;
    bool holding = false;
    bool running = false;

    void hold(bool on);
};

} // namespace tz
