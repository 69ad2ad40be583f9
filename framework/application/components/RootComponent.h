// RootComponent: the process-wide root of the component tree ("root"), with the application's identity,
// its quit and restart flags and the application theme; the kernel initializes and ends it.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class RootComponent : public Implements<Component, IApplicationInfo> {
    DECLARE_CLASS(RootComponent, Component)
public:
    /** The kernel hooks that start and end the tree. */
    static constexpr const char* kHookName = "RootComponent";
    static constexpr std::int32_t kHookPriority = 900;
    /** Where the object table also keeps the root for those that ask for the host application's
        information (the application registers it). */
    static constexpr const char* kHostAppLocation = "://hostapp";

    /** The root, made on first call ("root", empty title and identity); safe against concurrent first
        calls. It lives until the program's static objects are destroyed. */
    static RootComponent& instance();

    /** What the start hook does: initialize with the root itself as context; true when that answers 0. */
    static bool initializeTree();
    /** What the end hook does: terminate, send "destroyed" to the observers at once, remove the children. */
    static void terminateTree();

    RootComponent();
    RootComponent(const RootComponent&) = delete;
    RootComponent& operator=(const RootComponent&) = delete;
    /** Removes the children before the identity goes. */
    ~RootComponent() override;

    // IApplicationInfo
    /** Identifier, title (or the name while the title is empty), version and company. */
    tresult getApplicationInfo(ApplicationInfo& info) override;

    /** The application theme (no new reference), or null. */
    IUnknown* getTheme() const override { return theme.get(); }
    /** Held until replaced; the application clears it when it shuts down. */
    void setTheme(IUnknown* newTheme) { theme.assign(newTheme); }

    const MutableCString& getApplicationId() const { return applicationId; }
    void setApplicationId(const char* id) { applicationId.assign(id ? id : ""); }
    const MutableCString& getPackageId() const { return packageId; }
    void setPackageId(const char* id) { packageId.assign(id ? id : ""); }
    const String& getCompanyName() const { return companyName; }
    void setCompanyName(const String& name) { companyName = name; }
    const String& getVersionText() const { return versionText; }
    void setVersionText(const String& text) { versionText = text; }
    bool isQuitRequested() const { return quitRequested; }
    void setQuitRequested(bool state) { quitRequested = state; }
    bool isRestartRequested() const { return restartRequested; }
    void setRestartRequested(bool state) { restartRequested = state; }

private:
    MutableCString applicationId;
    MutableCString packageId;
    String companyName;
    String versionText;
    bool quitRequested = false;
    bool restartRequested = false;
    ObjectRef<IUnknown> theme;
};

} // namespace tz
