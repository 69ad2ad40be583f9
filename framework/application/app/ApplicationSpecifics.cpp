/*
 * Keeps the alert service and the file security store in step with the life of one component per
 * platform. Objects handed to the alert service are taken back in terminate, not in the
 * destructors, so terminate has to run before a component is released. The macOS and iOS variants
 * tie the store to construction and destruction instead. They look the store up at each call, so
 * it should be replaced only while no such component lives.
 */
#include "framework/application/app/ApplicationSpecifics.h"

#include "platform/gui/services/Alerts.h"

namespace tz {

namespace {

/** Stands in for the security store of sandboxed platforms: nothing to start or stop here. */
class NullFileSecurityStore : public IFileSecurityStore {
public:
    // The interface's destructor is protected and not virtual, so nobody can delete a store
    // through an IFileSecurityStore pointer.
    virtual ~NullFileSecurityStore() = default;
    void start() override {}
    void stop() override {}
};

IFileSecurityStore* installedStore = nullptr;

} // namespace

IFileSecurityStore& getFileSecurityStore() {
    static NullFileSecurityStore defaultStore;
    return installedStore ? *installedStore : defaultStore;
}

void setFileSecurityStore(IFileSecurityStore* store) { installedStore = store; }

DEFINE_CLASS(ApplicationSpecifics, Component, "ApplicationSpecifics");
DEFINE_CLASS(Win32ApplicationSpecifics, ApplicationSpecifics, "Win32ApplicationSpecifics");
DEFINE_CLASS(MacOSApplicationSpecifics, ApplicationSpecifics, "MacOSApplicationSpecifics");
DEFINE_CLASS(IosApplicationSpecifics, ApplicationSpecifics, "IosApplicationSpecifics");
DEFINE_CLASS(LinuxApplicationSpecifics, ApplicationSpecifics, "LinuxApplicationSpecifics");

// ---- ApplicationSpecifics -------------------------------------------------------------------------------

ApplicationSpecifics::ApplicationSpecifics() : Component(String("ApplicationSpecifics")) {}

ApplicationSpecifics::~ApplicationSpecifics() = default;

Object* ApplicationSpecifics::clone() const { return new ApplicationSpecifics(*this); }

void ApplicationSpecifics::setAlertReference(IUnknown* object) {
    alertReference.assign(object);
    ZorvGetAlertService().setReference(object);
}

// The service lets go first, while alertReference still keeps the object alive. With nothing kept
// here the service is not called, so terminating a component that never set a reference does not
// clear one set by another.
void ApplicationSpecifics::dropAlertReference() {
    if (!alertReference) return;
    ZorvGetAlertService().setReference(nullptr);
    alertReference.reset();
}

tresult ApplicationSpecifics::terminate() {
    dropAlertReference();
    return Component::terminate();
}

// ---- Win32ApplicationSpecifics --------------------------------------------------------------------------

Win32ApplicationSpecifics::~Win32ApplicationSpecifics() = default;

Object* Win32ApplicationSpecifics::clone() const { return new Win32ApplicationSpecifics(*this); }

tresult Win32ApplicationSpecifics::terminate() {
    // The service needs the pointer to find its entry, hence removal before reset. A second
    // terminate finds null and skips this; firstReference is not touched.
    if (secondReference) {
        ZorvGetAlertService().removeReference(secondReference.get(), 0);
        secondReference.reset();
    }
    return ApplicationSpecifics::terminate();
}

// ---- sandboxed variants ---------------------------------------------------------------------------------

MacOSApplicationSpecifics::MacOSApplicationSpecifics() { getFileSecurityStore().start(); }
// A copy stops the store in its own destructor, so it must start it too: an original and one clone
// make two starts and two stops.
MacOSApplicationSpecifics::MacOSApplicationSpecifics(const MacOSApplicationSpecifics& other)
    : ApplicationSpecifics(other) {
    getFileSecurityStore().start();
}
MacOSApplicationSpecifics::~MacOSApplicationSpecifics() { getFileSecurityStore().stop(); }
Object* MacOSApplicationSpecifics::clone() const { return new MacOSApplicationSpecifics(*this); }

IosApplicationSpecifics::IosApplicationSpecifics() { getFileSecurityStore().start(); }
IosApplicationSpecifics::IosApplicationSpecifics(const IosApplicationSpecifics& other)
    : ApplicationSpecifics(other) {
    getFileSecurityStore().start();
}
IosApplicationSpecifics::~IosApplicationSpecifics() { getFileSecurityStore().stop(); }
Object* IosApplicationSpecifics::clone() const { return new IosApplicationSpecifics(*this); }

// ---- LinuxApplicationSpecifics --------------------------------------------------------------------------

LinuxApplicationSpecifics::~LinuxApplicationSpecifics() = default;

Object* LinuxApplicationSpecifics::clone() const { return new LinuxApplicationSpecifics(*this); }

} // namespace tz
