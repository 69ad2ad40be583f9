// preset_platform_demo: shows what the preset services of the system library resolve to on this machine:
// the application, content and deployment folders, the creator text written into shared documents, the
// plug-in classes of category "PresetFileHandler", and one work item run through the preset worker pool
// whose result reaches the main thread as a posted message.
//
//   preset_platform_demo [application name]

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/ThreadPool.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace tz {
namespace {

/** The result of the work item: only its text is read. */
class ResultMessage final : public Counted<IMessage> {
public:
    explicit ResultMessage(std::string text) : text(std::move(text)) {}
    // The signal handler delivers messages without reading their identifier or arguments.
    const MutableCString& getID() const override { std::abort(); }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { std::abort(); }

    const std::string text;
};

class ResultObserver final : public Counted<IObserver> {
public:
    void notify(ISubject*, IMessage& message) override {
        received = static_cast<ResultMessage&>(message).text;
        onMainThread = ZorvIsMainThread();
    }
    std::string received;
    bool onMainThread = false;
};

class DemoItem final : public WorkItem {
public:
    DemoItem(IObserver* observer, std::promise<void>& done)
        : WorkItem(observer), observer(observer), done(done) {}

private:
    void run() override {
        post(observer,
             new ResultMessage(ZorvIsMainThread() ? "ran on the main thread" : "ran off the main thread"));
        done.set_value();
    }
    IObserver* observer;
    std::promise<void>& done;
};

void printFolder(const char* code, std::uint32_t kind) {
    std::string folder;
    std::printf("%s: %s\n", code, ZorvGetSystemFolder(kind, folder) ? folder.c_str() : "(none)");
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    ZorvSetApplicationFolderName(argc > 1 ? argv[1] : "Zadavu");
    printFolder("Apps", kSystemFolderApplication);
    printFolder("Cont", kSystemFolderContent);
    printFolder("Depl", kSystemFolderDeployment);
    std::printf("Creator: %s\n", ZorvGetCreatorText().c_str());
    std::printf("PresetFileHandler classes: %zu\n",
                ZorvGetPlugInManager().getClassesOfCategory("PresetFileHandler").size());

    const ObjectRef<IThreadPool> pool = adoptRef(ZorvCreateThreadPool({"PresetWorker", 1, 1, -1}));
    const auto observer = makeRef<ResultObserver>();
    std::promise<void> done;
    std::future<void> posted = done.get_future();
    if (!pool->scheduleWork(makeRef<DemoItem>(observer.get(), done).get())) {
        std::printf("Work item: not scheduled\n");
        return 1;
    }
    posted.wait();
    const bool waitedForPump = observer->received.empty();
    ZorvGetSignalHandler().pump(); // what the run loop does
    std::printf("Work item: %s; its result reached the %s when the queue was pumped%s\n",
                observer->received.empty() ? "(no result)" : observer->received.c_str(),
                observer->onMainThread ? "main thread" : "wrong thread", waitedForPump ? "" : " (too early)");
    ZorvTerminateThreadPools(); // as the framework does when it shuts down
    ZorvGetSignalHandler().cancelObserver(observer.get());
    return observer->onMainThread && waitedForPump ? 0 : 1;
}
