// IApplication: the application object as the GUI reaches it.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>
#include <string>

namespace tz {

class ITheme;
class IMenuBar;

/** Answered by the application object. Texts are UTF-8. Main thread only. */
class IApplication : public IUnknown {
public:
    static constexpr UID iid{0x108DB946, 0xA7DC, 0x4ED4, 0x8A, 0xA3, 0xEB, 0x09, 0xBF, 0xB5, 0xA4, 0x97};

    /** The program's short internal name. */
    virtual const char* getApplicationID() const = 0;
    /** The title, or the application's name when the title is empty. */
    virtual std::string getApplicationTitle() const = 0;
    /** The reverse-domain package identifier. */
    virtual const char* getApplicationPackageID() const = 0;
    /** The application theme (not retained for the caller), or null. */
    virtual ITheme* getApplicationTheme() const = 0;
    /** A new menu bar (count 1) loaded from the application's resources, or null when it has no menus. */
    virtual IMenuBar* createMenuBar() = 0;
    /** The command line, the program itself first. */
    virtual void processCommandLine(const char* const* arguments, std::int32_t count) = 0;
    /** Opens a document (a URL text). */
    virtual bool openFile(const char* url) = 0;
    /** Asked whether the application takes a dismiss request itself (the default answers false). */
    virtual bool queryDismiss() = 0;
    /** Asks the application to quit; answers whether the quit goes ahead. */
    virtual bool requestQuit() = 0;
    virtual bool isQuitRequested() const = 0;

protected:
    ~IApplication() = default;
};

} // namespace tz
