// Kernel: the framework's process-wide singleton — start-up and shut-down hooks by priority, the cleanup
// lists released at shut-down, deferred destruction through the signal queue, and the class list.
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/kernel/ClassLibrary.h"

#include <cstdint>
#include <list>
#include <utility>

namespace tz {

class Kernel {
public:
    using InitFunction = bool (*)();
    using TerminateFunction = void (*)();

    /** A unit's init hook registration; name is for diagnostics. */
    struct InitHook {
        InitFunction function = nullptr;
        std::int32_t priority = 0;
        const char* name = nullptr;
    };
    struct TerminateHook {
        TerminateFunction function = nullptr;
        std::int32_t priority = 0;
    };
    /** One entry of a cleanup list; it holds one counted reference to object. */
    struct CleanupEntry {
        IUnknown* object;
    };

    /** A kernel of its own, with a class list of its own (the process-wide one is instance()). */
    Kernel();
    /** Releases what destroy releases. */
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    /** The process-wide kernel, made on first use (also during static initialisation). Its class list is
        ClassList::instance(), which the class records fill before any kernel exists. */
    static Kernel& instance();
    /** Releases the process-wide kernel's cleanup lists (late, then early, each last-registered first),
        empties its class list and frees it; nothing when there is no kernel. Also runs at process end. A
        later instance() makes a new, empty kernel. */
    static void destroy();
    /** Whether a process-wide kernel has been destroyed. */
    static bool kernelDestroyed();

    /** Takes over one reference to object. It goes to the early list when early is asked for or start-up
        has not begun, else to the late list. Null: nothing, and no entry. */
    const CleanupEntry* addToCleanupList(IUnknown* object, bool early = false);
    const CleanupEntry* addToCleanupList(Object* object, bool early = false) {
        return addToCleanupList(object ? object->asUnknown() : nullptr, early);
    }

    /** Fills record and registers a copy. Init hooks run by ascending priority, equal priorities in
        registration order; terminate hooks run by descending priority, equal priorities last-registered
       first. */
    void addInitHook(InitHook& record, InitFunction function, const char* name, std::int32_t priority);
    void addTerminateHook(TerminateHook& record, TerminateFunction function, std::int32_t priority);

    /** Runs the init hooks; a false answer stops there (that hook and the later ones stay registered) and
        start-up answers false. Then hands the arguments to the application object, when there is one. */
    bool startup();
    /** Runs the terminate hooks, releases the late cleanup list, registers every hook again as it was
        before start-up and drops queued deferred destructions (releasing their objects). Then the
        process-wide kernel is destroyed; a kernel of its own releases its cleanup lists and class list. */
    void shutdown();

    /** Releases the caller's reference to object from the signal queue instead of now: the object lives at
        least until the queue has been served once more. Null: nothing. */
    void deferDestruction(Object* object);

    /** The command-line arguments that start-up hands to the application (set by the program entry). */
    void setArguments(ArgumentList arguments) { this->arguments = std::move(arguments); }
    const ArgumentList& getArguments() const { return arguments; }

    ClassList& getClassList() { return classList; }
    /** The class list's library face, named "Native Classes". */
    ClassLibrary& getClassLibrary() { return classLibrary; }

    bool isStarted() const { return started; }
    const std::list<InitHook>& getInitHooks() const { return initHooks; }
    const std::list<TerminateHook>& getTerminateHooks() const { return terminateHooks; }
    const std::list<CleanupEntry>& getCleanupList(bool early) const {
        return early ? earlyCleanup : lateCleanup;
    }

private:
    explicit Kernel(ClassList& sharedList);

    /** Late list, then early list, each from the last entry; entries added meanwhile are released too. */
    void releaseCleanupLists();
    static void releaseList(std::list<CleanupEntry>& list);

    ClassList ownList; // empty and unused in the process-wide kernel
    ClassList& classList;
    ClassLibrary classLibrary{classList};
    std::list<CleanupEntry> earlyCleanup;
    std::list<CleanupEntry> lateCleanup;
    std::list<InitHook> initHooks;
    std::list<InitHook> executedInitHooks;
    std::list<TerminateHook> terminateHooks;
    std::list<TerminateHook> executedTerminateHooks;
    ArgumentList arguments;
    Object receiver; // the address of deferred destructions; ignores what it receives
    bool started = false;
    bool tearingDown = false;
};

} // namespace tz

#define KERNEL_HOOK_NAME2(a, b) a##b
#define KERNEL_HOOK_NAME(a, b) KERNEL_HOOK_NAME2(a, b)

// Registers an init hook with the process-wide kernel during static initialisation:
//   KERNEL_INIT_HOOK(initializeRoot, "RootComponent", 900);
// Names are numbered by __COUNTER__, not the line: a unity build joins sources whose hooks may share a line.
#define KERNEL_INIT_HOOK(function, name, priority) KERNEL_INIT_HOOK_N(__COUNTER__, function, name, priority)
#define KERNEL_INIT_HOOK_N(n, function, name, priority)                                                      \
    static ::tz::Kernel::InitHook KERNEL_HOOK_NAME(kernelInitHook_, n);                                      \
    [[maybe_unused]] static const bool KERNEL_HOOK_NAME(kernelInitHookAdded_, n) =                           \
        (::tz::Kernel::instance().addInitHook(KERNEL_HOOK_NAME(kernelInitHook_, n), function, name,          \
                                              priority),                                                     \
         true)

// Registers a terminate hook with the process-wide kernel during static initialisation.
#define KERNEL_TERMINATE_HOOK(function, priority) KERNEL_TERMINATE_HOOK_N(__COUNTER__, function, priority)
#define KERNEL_TERMINATE_HOOK_N(n, function, priority)                                                       \
    static ::tz::Kernel::TerminateHook KERNEL_HOOK_NAME(kernelTerminateHook_, n);                            \
    [[maybe_unused]] static const bool KERNEL_HOOK_NAME(kernelTerminateHookAdded_, n) =                      \
        (::tz::Kernel::instance().addTerminateHook(KERNEL_HOOK_NAME(kernelTerminateHook_, n), function,      \
                                                   priority),                                                \
         true)
