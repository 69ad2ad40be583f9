// PresetFileRegistry: the component that knows every preset handler, publishes their file types and tells
// the preset manager when a handler's locations change.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/Vector.h"
#include "framework/application/components/Component.h"
#include "library/presets/registry/IPresetFileRegistry.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class IAdvancedLock;

/** The handlers in list order, each held with one reference of the registry's own. addHandler and
    terminate change the list under the exclusive hold of the lock; the lookups take no lock, so a worker
    that reads the list holds the lock shared. Handlers are added and the registry initialized and
    terminated on the main thread. */
class PresetFileRegistry : public Implements<Component, IPresetFileRegistry, ILockProvider> {
    DECLARE_CLASS(PresetFileRegistry, Component)
public:
    /** The category of plug-in classes that initialize makes and adds. */
    static constexpr const char* kHandlerCategory = "PresetFileHandler";

    PresetFileRegistry();
    /** The component part, the handlers (each retained again: both registries give theirs back at
        terminate), the default handler and clones of the locations. */
    PresetFileRegistry(const PresetFileRegistry& other);
    PresetFileRegistry& operator=(const PresetFileRegistry&) = delete;
    ~PresetFileRegistry() override;

    Object* clone() const override;

    // IComponentLifecycle
    /** Adds an instance of each plug-in class of the handler category, then the component's initialize. */
    tresult initialize(IUnknown* context) override;
    /** Gives every handler back (objects of the program released, others to the plug-in manager) and
        forgets the default handler; then the component's terminate. */
    tresult terminate() override;

    // IObserver: "LocationsChanged" from a preset handler re-scans the presets quickly.
    void notify(ISubject* subject, IMessage& message) override;

    // IPresetFileRegistry
    /** When the list cannot grow nothing changes and the caller's reference is given back. */
    void addHandler(IPresetHandler* handler, bool isDefault) override;
    std::int32_t countHandlers() const override { return handlers.count(); }
    IPresetHandler* getHandler(std::int32_t index) const override;
    IPresetHandler* findHandler(IUnknown* object) const override;
    IPresetHandler* getHandlerForUrl(const IUrl& url) const override;
    IPresetHandler* getHandlerForFileType(const FileType& fileType) const override;
    IPresetHandler* getHandlerForMimeType(const char* mimeType) const override;
    IPresetHandler* getDefaultHandler() const override;
    void collectFileTypes(IFileTypeList& list, IUnknown* object, std::int32_t requiredFlags) const override;
    void addLocation(const IUrl& url, const String& title) override;
    String getLocationTitle(const IUrl& url) const override;

    // ILockProvider
    IAdvancedLock* getLock() const override { return lock.get(); }

    /** The handler added last as default while it is in the list (no new reference), or null. */
    IPresetHandler* getDefaultHandlerField() const { return defaultHandler; }

    /** The message a handler signals when the folders it searches change. */
    static constexpr const char* kLocationsChanged = "LocationsChanged";

protected:
    /** Puts handler in the list (at the front for a default); false when the list cannot grow. Called
        under the exclusive hold of the lock. */
    virtual bool insertHandler(IPresetHandler* handler, bool atFront);

private:
    ObjectRef<IAdvancedLock> lock;
    Vector<IPresetHandler*> handlers{1};
    IPresetHandler* defaultHandler = nullptr;
    ObjectArray locations;

    void releaseHandler(IPresetHandler* handler);
};

} // namespace tz
