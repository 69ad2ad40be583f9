#include "library/browser/core/BrowserExtender.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/uibase/Menus.h"

#include <atomic>

namespace tz {

bool scriptCollectionRequested = false;

namespace {

void (*scriptCollector)(std::int32_t) = nullptr;

/** The object through which a script object acts as an IBrowserExtension: each call becomes the script
    method "extendBrowserNodeMenu". */
class BrowserExtensionStub final : public IUnknown {
public:
    BrowserExtensionStub(IUnknown* scriptObject, IUnknown* second)
        : script(adoptRef(scriptObject ? tz::queryInterface<IScriptable>(scriptObject) : nullptr)),
          second(second) {}

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kNoInterface;
        if (iid == IBrowserExtension::iid) {
            face.retain();
            *out = static_cast<IBrowserExtension*>(&face);
            return kResultOk;
        }
        if (iid == IUnknown::iid) {
            retain();
            *out = static_cast<IUnknown*>(this);
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return count.fetch_add(1) + 1; }
    std::int32_t release() override {
        const std::int32_t left = count.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

private:
    class Face final : public IBrowserExtension {
    public:
        explicit Face(BrowserExtensionStub& owner) : owner(owner) {}
        virtual ~Face() = default;
        Face(const Face&) = delete;
        Face& operator=(const Face&) = delete;
        tresult queryInterface(const UID& iid, void** out) override { return owner.queryInterface(iid, out); }
        std::int32_t retain() override { return owner.retain(); }
        std::int32_t release() override { return owner.release(); }
        std::int32_t extendBrowserNodeMenu(IBrowserNode* node, IContextMenu* menu,
                                           IUnknown* selected) override {
            scriptCollectionRequested = true;
            if (!owner.script) return 0;
            // The caller holds node, menu and list for the call: the arguments borrow them.
            Variant nodeValue;
            Variant menuValue;
            Variant selectedValue;
            auto borrow = [](Variant& value, IUnknown* object) {
                if (auto face = adoptRef(object ? tz::queryInterface<IScriptable>(object) : nullptr))
                    value.setObjectShared(face.get());
            };
            borrow(nodeValue, node);
            borrow(menuValue, menu);
            borrow(selectedValue, selected);
            auto message = makeRef<Message>("extendBrowserNodeMenu", nodeValue, menuValue, selectedValue);
            Variant result;
            owner.script->invokeMethod(result, *message);
            if (result.isInt()) return result.asInt();
            if (result.isFloat()) return static_cast<std::int32_t>(result.asDouble());
            return 0;
        }

    private:
        BrowserExtensionStub& owner;
    };

    ~BrowserExtensionStub() = default;

    std::atomic<std::int32_t> count{1};
    ObjectRef<IScriptable> script;
    IUnknown* second; // handed over by the plug-in manager, kept and not used
    Face face{*this};
};

} // namespace

void setScriptCollector(void (*collect)(std::int32_t)) { scriptCollector = collect; }

void collectScriptObjects() {
    if (scriptCollector) scriptCollector(1);
}

bool registerBrowserStubClasses() {
    ZorvGetPlugInManager().registerStubClass(IBrowserExtension::iid, "IBrowserExtension",
                                             [](IUnknown* scriptObject, IUnknown* second) -> IUnknown* {
                                                 return new BrowserExtensionStub(scriptObject, second);
                                             });
    return true;
}

KERNEL_INIT_HOOK(registerBrowserStubClasses, "BrowserStubClasses", 100);

// ---- BrowserExtender -------------------------------------------------------------------------------------

DEFINE_CLASS(BrowserExtender, Component, "BrowserExtender");
CLASS_INITIALIZER(BrowserExtender) = ClassDescription::Initializer(BrowserExtender::typeInfo).done();

BrowserExtender::BrowserExtender() : Component(String("BrowserExtender")) {}

BrowserExtender::BrowserExtender(const BrowserExtender& other) : Component(other) {}

BrowserExtender::~BrowserExtender() { releaseExtensions(); }

void BrowserExtender::addExtension(IBrowserExtension* extension) {
    if (!extension) return;
    extension->retain();
    extensions.push_back(extension);
}

void BrowserExtender::releaseExtensions() {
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
