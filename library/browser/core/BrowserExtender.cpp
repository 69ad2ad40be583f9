/*
 * Holds the objects that add entries to a browser node's context menu and lets script objects take
 * part as well. A stub class registered at start-up wraps a script object, turns the native menu
 * call into a script message and raises a flag, from which the menu code knows to ask for a script
 * collection afterwards. The component retains what is added to it and gives it up on terminate
 * or, if that did not happen, on destruction.
 */
#include "library/browser/core/BrowserExtender.h"

#include "foundation/objects/core/ScriptStub.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

namespace tz {

bool scriptCollectionRequested = false;

namespace {

void (*scriptCollector)(std::int32_t) = nullptr;

/** The object through which a script object acts as an IBrowserExtension: each call becomes the script
    method "extendBrowserNodeMenu". */
class BrowserExtensionStub final : public ScriptStub<IBrowserExtension> {
public:
    using ScriptStub::ScriptStub;

    std::int32_t extendBrowserNodeMenu(IBrowserNode* node, IContextMenu* menu, IUnknown* selected) override {
        TZ_ASSERT_MAIN_THREAD();
        scriptCollectionRequested = true;
        // The caller holds node, menu and list for the call: the arguments borrow them.
        Variant nodeValue;
        Variant menuValue;
        Variant selectedValue;
        // A null object, or one without a scripting face, leaves its Variant as constructed, so
        // the script method still gets three arguments in the same order.
        auto borrow = [](Variant& value, IUnknown* object) {
            if (auto face = adoptRef(object ? tz::queryInterface<IScriptable>(object) : nullptr))
                value.setObjectShared(face.get());
        };
        borrow(nodeValue, node);
        borrow(menuValue, menu);
        borrow(selectedValue, selected);
        auto message = makeRef<Message>("extendBrowserNodeMenu", nodeValue, menuValue, selectedValue);
        Variant result;
        if (!invoke(result, *message)) return 0;
        // A float answer is cut towards zero, so 1.9 becomes 1. An answer of another type counts
        // as 0, like a failed call.
        if (result.isInt()) return result.asInt();
        if (result.isFloat()) return static_cast<std::int32_t>(result.asDouble());
        return 0;
    }
};

} // namespace

void setScriptCollector(void (*collect)(std::int32_t)) { scriptCollector = collect; }

void collectScriptObjects() {
    if (scriptCollector) scriptCollector(1);
}

bool registerBrowserStubClasses() {
    ZorvGetPlugInManager().registerStubClass(IBrowserExtension::iid, "IBrowserExtension",
                                             [](IUnknown* scriptObject, IUnknown*) -> IUnknown* {
                                                 return new BrowserExtensionStub(scriptObject);
                                             });
    return true;
}

KERNEL_INIT_HOOK(registerBrowserStubClasses, "BrowserStubClasses", 100);

// ---- BrowserExtender -------------------------------------------------------------------------------------

DEFINE_CLASS(BrowserExtender, Component, "BrowserExtender");
CLASS_INITIALIZER(BrowserExtender) = ClassDescription::Initializer(BrowserExtender::typeInfo).done();

BrowserExtender::BrowserExtender() : Component(String("BrowserExtender")) {}

// The list stays empty here: its pointers are counted, and copying them without a retain would
// make two extenders give up the same reference.
BrowserExtender::BrowserExtender(const BrowserExtender& other) : Component(other) {}

BrowserExtender::~BrowserExtender() { releaseExtensions(); }

void BrowserExtender::addExtension(IBrowserExtension* extension) {
    if (!extension) return;
    extension->retain();
    extensions.push_back(extension);
}

void BrowserExtender::releaseExtensions() {
    // The member is emptied before the first release, so code run by a release finds no
    // half-released list, and the destructor's call after terminate has nothing left to do.
    std::vector<IBrowserExtension*> held;
    held.swap(extensions);
    for (IBrowserExtension* extension : held) {
        if (Object* object = Object::castFrom(extension)) {
            // The face's reference is the object's.
            object->release();
        } else {
            ZorvGetPlugInManager().releaseInstance(extension);
        }
    }
}

tresult BrowserExtender::terminate() {
    releaseExtensions();
    return Component::terminate();
}

} // namespace tz
