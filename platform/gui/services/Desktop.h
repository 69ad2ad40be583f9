// ZorvGetDesktop (commands offered to the desktop, permission to quit or restart, windows, screen scales)
// and ZorvGetSystemShell, which opens web and mail addresses and existing local files and folders.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class IView;

/** The desktop. Main thread only. */
class IDesktop {
public:
    /** Permission questions. */
    enum Permission : std::int32_t { kQuitOrRestart = 0 };

    /** Offers a command to the desktop before the application runs it; true when the desktop took it
        (it takes none here). */
    virtual bool offerCommand(const char* category, const char* name, IUnknown* receiver) = 0;
    /** Whether the desktop allows it (true unless denied with setPermission). */
    virtual bool askPermission(std::int32_t what) = 0;
    virtual void setPermission(std::int32_t what, bool allowed) = 0;
    /** The application window at index (0 the main one; not retained), or null. */
    virtual IView* getWindow(std::int32_t index) const = 0;
    virtual void setMainWindow(IView* window) = 0;
    virtual std::int32_t countScreens() const = 0;
    /** Pixels per point of the screen (1 outside the screens). */
    virtual float getScreenScale(std::int32_t index) const = 0;

protected:
    ~IDesktop() = default;
};

IDesktop& ZorvGetDesktop();

/** The system shell. Main thread only. */
class ISystemShell {
public:
    enum Flags : std::int32_t { kCheckOnly = 1 };

    /** Opens an http, https or mailto address, or an existing local file or folder (an absolute path or
        a file:// address) with the desktop's handler: xdg-open started with an argument vector, never
        through a shell. Anything else is refused (false). Headless the request is recorded and refused.
        With kCheckOnly: whether it would be opened, nothing done or recorded. */
    virtual bool openUrl(const char* target, std::int32_t flags) = 0;
    /** Shows a local folder (or the folder of a file) in the file manager; the same rules. */
    virtual bool showInFileManager(const char* path, std::int32_t flags) = 0;

protected:
    ~ISystemShell() = default;
};

ISystemShell& ZorvGetSystemShell();

/** The argument vector the shell runs for target ("xdg-open", the address or path); false, out empty,
    when the target is refused. */
bool ZorvShellArguments(const char* target, std::vector<std::string>& out);

} // namespace tz
