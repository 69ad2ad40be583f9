#include "framework/application/components/RootComponent.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"

#include <cstdlib>
#include <utility>

namespace tz {

namespace {

RootComponent* theRoot = nullptr;

void destroyRootAtExit() {
    if (RootComponent* root = std::exchange(theRoot, nullptr)) root->release(); // the process's root
}

} // namespace

// Not in the class library: there is only one root, and it is not made by name.
DEFINE_CLASS_ABSTRACT(RootComponent, Component, "RootComponent");

KERNEL_INIT_HOOK(RootComponent::initializeTree, RootComponent::kHookName, RootComponent::kHookPriority);
KERNEL_TERMINATE_HOOK(RootComponent::terminateTree, RootComponent::kHookPriority);

RootComponent& RootComponent::instance() {
    // Made once even when first asked from several threads; destroyed at exit, before what it was made
    // from (handlers registered with atexit run before the statics constructed earlier are destroyed).
    static const bool made = [] {
        theRoot = new RootComponent;
        std::atexit(destroyRootAtExit);
        return true;
    }();
    (void)made;
    return *theRoot;
}

bool RootComponent::initializeTree() {
    RootComponent& root = instance();
    return root.initialize(static_cast<IScriptable*>(&root)) == kResultOk;
}

void RootComponent::terminateTree() {
    RootComponent& root = instance();
    root.terminate();
    auto destroyed = makeRef<Message>(MessageID::kDestroyed);
    root.signal(*destroyed);
    root.removeAll();
}

RootComponent::RootComponent() : Implements(String("root")) {}

RootComponent::~RootComponent() { removeAll(); }

tresult RootComponent::getApplicationInfo(ApplicationInfo& info) {
    info.applicationId = String(applicationId.str());
    info.title = getTitle().isEmpty() ? getName() : getTitle();
    info.version = versionText;
    info.company = companyName;
    return kResultOk;
}

} // namespace tz
