#include "foundation/objects/kernel/Kernel.h"

#include "foundation/objects/messages/Message.h"

#include <cstdlib>
#include <iterator>

namespace tz {

namespace {
// Constant-initialised, so registration from other units' static initialisers can rely on them.
Kernel* theKernel = nullptr;
bool destroyedFlag = false;

void destroyAtExit() { Kernel::destroy(); }

/** Before the first entry of greater priority: equal priorities keep their order of registration. */
template <class Hook>
void insertByPriority(std::list<Hook>& hooks, const Hook& hook) {
    auto position = hooks.begin();
    while (position != hooks.end() && position->priority <= hook.priority)
        ++position;
    hooks.insert(position, hook);
}
} // namespace

Kernel::Kernel() : classList(ownList) {}

Kernel::Kernel(ClassList& sharedList) : classList(sharedList) {}

Kernel::~Kernel() {
    tearingDown = true;
    // Queued destructions first: their objects may still reach the kernel while they go.
    receiver.cancelSignals();
    releaseCleanupLists();
    classList.removeAll();
}

Kernel& Kernel::instance() {
    if (!theKernel) {
        static bool exitHandlerInstalled = false;
        theKernel = new Kernel(ClassList::instance());
        // Registered after what the kernel was made from, so it runs before those are torn down.
        if (!exitHandlerInstalled) exitHandlerInstalled = std::atexit(destroyAtExit) == 0;
    }
    return *theKernel;
}

void Kernel::destroy() {
    Kernel* kernel = theKernel;
    if (!kernel || kernel->tearingDown) return;
    kernel->tearingDown = true;
    // Released while the kernel is still the instance: objects that register more on their way out
    // land in the lists being emptied.
    kernel->releaseCleanupLists();
    destroyedFlag = true;
    theKernel = nullptr;
    delete kernel;
}

bool Kernel::kernelDestroyed() { return destroyedFlag; }

const Kernel::CleanupEntry* Kernel::addToCleanupList(IUnknown* object, bool early) {
    if (!object) return nullptr;
    std::list<CleanupEntry>& list = early || !started ? earlyCleanup : lateCleanup;
    list.push_back(CleanupEntry{object});
    return &list.back();
}

void Kernel::addInitHook(InitHook& record, InitFunction function, const char* name, std::int32_t priority) {
    record = InitHook{function, priority, name};
    insertByPriority(initHooks, record);
}

void Kernel::addTerminateHook(TerminateHook& record, TerminateFunction function, std::int32_t priority) {
    record = TerminateHook{function, priority};
    insertByPriority(terminateHooks, record);
}

bool Kernel::startup() {
    started = true;
    // A hook may register more hooks: list positions stay valid, and each entry is erased by position.
    while (!initHooks.empty()) {
        const auto current = initHooks.begin();
        const InitHook hook = *current;
        if (hook.function && !hook.function()) return false;
        executedInitHooks.push_back(hook);
        initHooks.erase(current);
    }
    if (IApplicationHooks* application = getApplicationHooks()) application->handleArguments(arguments);
    return true;
}

void Kernel::shutdown() {
    while (!terminateHooks.empty()) {
        const auto current = std::prev(terminateHooks.end());
        const TerminateHook hook = *current;
        terminateHooks.erase(current);
        if (hook.function) hook.function();
        executedTerminateHooks.push_front(hook);
    }
    releaseList(lateCleanup);

    // Every hook registered again as before start-up. After a failed start-up the hooks that did not
    // run are still in initHooks, behind the ones that ran.
    initHooks.splice(initHooks.begin(), executedInitHooks);
    terminateHooks.splice(terminateHooks.begin(), executedTerminateHooks);

    receiver.cancelSignals();

    if (this == theKernel) {
        destroy();
    } else {
        releaseCleanupLists();
        classList.removeAll();
    }
}

void Kernel::deferDestruction(Object* object) {
    if (!object) return;
    Variant value;
    value.setObject(static_cast<IScriptable*>(object));
    auto* message = new Message(MessageID::kDeferDestruction, value); // holds its own reference
    message->post(&receiver, 0);
    object->release(); // the caller's count, handed over
}

void Kernel::releaseCleanupLists() {
    releaseList(lateCleanup);
    releaseList(earlyCleanup);
}

void Kernel::releaseList(std::list<CleanupEntry>& list) {
    while (!list.empty()) {
        IUnknown* object = list.back().object;
        list.pop_back();
        object->release(); // the deferred list's count
    }
}

} // namespace tz
