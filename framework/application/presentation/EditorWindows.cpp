/*
 * Connects windows of the window manager with objects in the component tree and with parameters.
 * An address is resolved down the tree to an object, which then serves as the controller of the
 * window being registered. Visibility runs both ways: a parameter change shows or hides its
 * window, and a change message from the window manager refreshes the parameters kept by window id.
 * A flag held during that refresh keeps it from coming back as a window command.
 */
#include "framework/application/presentation/EditorWindows.h"

#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/system/threads/MainThread.h"

#include <string_view>

namespace tz {

// ---- EditorWindows ---------------------------------------------------------------------------------------

IUnknown* EditorWindows::resolve(const char* address) {
    TZ_ASSERT_MAIN_THREAD();
    std::string_view rest(address ? address : "");
    const std::string_view scheme(kScheme);
    if (rest.substr(0, scheme.size()) != scheme) return nullptr;
    rest.remove_prefix(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return nullptr;
    RootComponent& root = RootComponent::instance();
    const std::string_view application = rest.substr(0, slash);
    if (application.empty() || application != std::string_view(root.getApplicationId().str())) return nullptr;
    const String path = String::fromUTF8(rest.substr(slash + 1));
    // Only downwards from the root: lookupDescendant refuses empty, "." and ".." segments.
    IObjectNode* node = root.lookupDescendant(path);
    // The object's own identity, as every other face answers it; the tree keeps it alive.
    const ObjectRef<IUnknown> object = adoptRef(tz::queryInterface<IUnknown>(node));
    // The local reference ends on return, so a caller that stores the pointer must retain it.
    return object.get();
}

bool EditorWindows::registerWindow(const WindowDescription& window, const char* address) {
    IUnknown* controller = resolve(address);
    return controller && ZorvGetWindowManager().registerWindow(window, controller);
}

// ---- WindowVisibility ------------------------------------------------------------------------------------

WindowVisibility::WindowVisibility() {
    if (ISubject* subject = ZorvGetWindowManager().getSubject()) subject->addObserver(this);
}

WindowVisibility::~WindowVisibility() {
    // The parameters are counted and may outlive this object through another holder, so each one
    // loses its listener here; otherwise it would call back into a destroyed object.
    if (ISubject* subject = ZorvGetWindowManager().getSubject()) subject->removeObserver(this);
    for (auto& [id, parameter] : parameters)
        parameter->connect(nullptr, 0);
}

IParameter* WindowVisibility::getParameter(const char* windowId) {
    TZ_ASSERT_MAIN_THREAD();
    const std::string id(windowId ? windowId : "");
    if (id.empty()) return nullptr;
    auto found = parameters.find(id);
    if (found == parameters.end()) {
        // The start value is set without update and before the map knows the parameter, so making
        // one sends no show or hide. Entries are not erased, so the returned pointer holds as long
        // as this object.
        ObjectRef<IParameter> parameter = makeRef<Parameter>(MutableCString("visible"));
        parameter->connect(this, 0);
        parameter->setValue(Variant(ZorvGetWindowManager().isWindowShown(id.c_str()) ? 1 : 0), false);
        found = parameters.emplace(id, std::move(parameter)).first;
    }
    return found->second.get();
}

bool WindowVisibility::paramChanged(IParameter* parameter) {
    // Changes made by notify() already mirror the window, so they are not acted on.
    if (updating || !parameter) return true;
    for (const auto& [id, kept] : parameters) {
        if (kept.get() != parameter) continue;
        IWindowManager& windows = ZorvGetWindowManager();
        const bool show = parameter->getValue().asInt() != 0;
        // A window already in the wanted state gets no command: value 1 for a shown window does
        // nothing.
        if (show != windows.isWindowShown(id.c_str())) {
            if (show)
                windows.showWindow(id.c_str(), true);
            else
                windows.hideWindow(id.c_str());
        }
        break;
    }
    return true;
}

void WindowVisibility::notify(ISubject* subject, IMessage& message) {
    if (subject != ZorvGetWindowManager().getSubject() || message.getID() != MessageID::kChanged) {
        Object::notify(subject, message);
        return;
    }
    updating = true;
    for (const auto& [id, parameter] : parameters) {
        const std::int32_t shown = ZorvGetWindowManager().isWindowShown(id.c_str()) ? 1 : 0;
        if (parameter->getValue().asInt() != shown) parameter->setValue(Variant(shown), false);
    }
    updating = false;
}

} // namespace tz
