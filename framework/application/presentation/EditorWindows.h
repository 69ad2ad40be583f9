// Editor windows of objects in the component tree: a window registered for the object an
// "object://<application id>/<path>" address names, and one visibility parameter per window.
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/parameters/IParamListener.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/WindowManager.h"

#include <map>
#include <string>

namespace tz {

class IParameter;

namespace EditorWindows {
inline constexpr const char* kScheme = "object://";

/** The object the address names: "object://" + the root's application id + "/" + a path of child names
    walked down from the root component. Null for another application id, an empty one, or a path that is
    empty or has an empty, "." or ".." segment (nothing above or beside the root is reached). No new
    reference. Main thread only. */
IUnknown* resolve(const char* address);

/** Registers window with the window manager, its controller the object the address names; false, nothing
    registered, when the address names nothing or the window manager refuses. */
bool registerWindow(const WindowDescription& window, const char* address);
} // namespace EditorWindows

/** One visibility parameter per window id: its value follows whether the window is shown, and setting it
    (with update) shows or hides the window. */
class WindowVisibility : public Implements<Object, IParamListener> {
public:
    WindowVisibility();
    ~WindowVisibility() override;
    WindowVisibility(const WindowVisibility&) = delete;
    WindowVisibility& operator=(const WindowVisibility&) = delete;

    /** The parameter of windowId, made on first request (no new reference); null for an empty id. */
    IParameter* getParameter(const char* windowId);

    bool paramChanged(IParameter* parameter) override;
    void paramEditing(IParameter*, bool) override {}
    /** The window manager's "changed": every parameter reads its window's state again. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    std::map<std::string, ObjectRef<IParameter>> parameters;
    bool updating = false;
};

} // namespace tz
