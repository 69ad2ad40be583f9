// Browser extensions: the IBrowserExtension face through which native or script objects add entries to
// the context menus of browser nodes, the extender component that holds a browser's extensions, and the
// stub through which a script object acts as an extension.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IBrowserNode;
class IContextMenu;

class IBrowserExtension : public IUnknown {
public:
    static constexpr UID iid{0x388B0BD0, 0x81C4, 0x4389, 0x95, 0xC8, 0x8B, 0x14, 0x36, 0xB0, 0x82, 0x54};

    /** Adds entries to the menu of node; selectedNodes is a container of the selected nodes' scripting
        faces. The browser does not use the answer. */
    virtual std::int32_t extendBrowserNodeMenu(IBrowserNode* node, IContextMenu* menu,
                                               IUnknown* selectedNodes) = 0;

protected:
    ~IBrowserExtension() = default;
};

/** Set by a script extension's call; the menu code clears it before it asks the extensions and lets the
    scripting manager collect once when it is set afterwards. Main thread. */
extern bool scriptCollectionRequested TZ_GUARDED_BY(theMainThread);

/** The child component "BrowserExtender" of every browser: its extensions in the order they are asked. */
class BrowserExtender : public Component {
    DECLARE_CLASS(BrowserExtender, Component)
public:
    BrowserExtender();
    /** A clone starts without extensions. */
    BrowserExtender(const BrowserExtender& other);
    /** Gives up the extensions terminate did not. */
    ~BrowserExtender() override;

    Object* clone() const override { return new BrowserExtender(*this); }

    /** Appends an extension (retained); null: nothing. */
    void addExtension(IBrowserExtension* extension);
    const std::vector<IBrowserExtension*>& getExtensions() const { return extensions; }

    /** Gives up every extension (an Object by its release, any other through the plug-in manager), then
        terminates as a component does. */
    tresult terminate() override;

private:
    void releaseExtensions();
    std::vector<IBrowserExtension*> extensions; // counted
};

/** Start-up: registers the stub class "IBrowserExtension" with the plug-in manager (hook
    "BrowserStubClasses", priority 100). */
bool registerBrowserStubClasses();

/** The hook that receives the scripting manager's collection request (a no-op until a script engine
    exists; tests count the calls). */
void setScriptCollector(void (*collect)(std::int32_t mode));
void collectScriptObjects();

} // namespace tz
