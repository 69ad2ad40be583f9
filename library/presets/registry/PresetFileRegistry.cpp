/*
 * Keeps the list of preset handlers and answers lookups by object, extension or MIME type by
 * walking it from the front, so the first match wins. Handlers come in through initialize or
 * addHandler, which also observes them and registers their file types, and leave through terminate
 * or the destructor. Changes to the list in addHandler and terminate happen under the exclusive
 * lock, which lookups do not take themselves. A change of a handler's locations is passed on to
 * the preset manager through the access pointer kept here.
 */
#include "library/presets/registry/PresetFileRegistry.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/Thread.h"

#include <atomic>
#include <cstring>

namespace tz {

DEFINE_CLASS(PresetFileRegistry, Component, "PresetFileRegistry");

namespace {

// Set on the main thread only, but atomic so that it can be read from other threads. It holds no
// reference, so whoever sets it has to clear it before going away.
std::atomic<IPresetManagerAccess*> managerAccess{nullptr};

// A prefix of equal length is the whole text, so the two checks together compare for equality:
// "abc" is a prefix of "abcd" but fails on the length.
bool sameTextIgnoringCase(const String& a, const String& b) {
    return a.length() == b.length() && a.startsWith(b, false);
}

// Handlers end their list of types with one that has neither extension nor MIME type. The loops
// over getFileTypeAt have no other bound, so a handler has to return such a type at some index.
bool isEndOfTypes(const FileType& type) {
    return type.getExtension().isEmpty() && type.getMimeType().isEmpty();
}

// Prefers a lock made by the plug-in manager and falls back to the built-in function when that
// yields none.
ObjectRef<IAdvancedLock> makeLock() {
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(IAdvancedLock::cid, IAdvancedLock::iid, &out) == kResultOk &&
        out)
        return adoptRef(static_cast<IAdvancedLock*>(out));
    return adoptRef(ZorvCreateAdvancedLock());
}

} // namespace

AdvancedLockHold::AdvancedLockHold(IAdvancedLock* lock, std::int32_t mode) : lock(lock), mode(mode) {
    // Remembers whether the lock was really obtained, so that the destructor never unlocks one
    // that was refused or null.
    held = lock && lock->lock(mode);
}

AdvancedLockHold::~AdvancedLockHold() {
    if (held) lock->unlock(mode);
}

void setPresetManagerAccess(IPresetManagerAccess* access) {
    TZ_ASSERT_MAIN_THREAD();
    managerAccess.store(access);
}

IPresetManagerAccess* getPresetManagerAccess() { return managerAccess.load(); }

// ---- life ----------------------------------------------------------------------------------------------

PresetFileRegistry::PresetFileRegistry() : Implements(String("PresetFileRegistry")), lock(makeLock()) {
    locations.setOwnsItems(true);
}

// The copy gets a lock of its own and observes the handlers itself.
PresetFileRegistry::PresetFileRegistry(const PresetFileRegistry& other)
    : Implements(other), lock(makeLock()), locations(other.locations) {
    // Each registry gives its handlers back at terminate, so the copy holds references of its own.
    if (handlers.resize(other.handlers.count()))
        for (IPresetHandler* handler : other.handlers)
            if (handlers.add(handler)) {
                // Retained only after the add succeeded, so a handler that did not fit leaves no
                // surplus reference.
                handler->retain();
                ::tz::addObserver(handler, static_cast<IObserver*>(this));
            }
    // If the default handler did not make it into the copied list, the copy has no default rather
    // than a pointer it does not own.
    if (handlers.contains(other.defaultHandler)) defaultHandler = other.defaultHandler;
}

PresetFileRegistry::~PresetFileRegistry() {
    // A registry dropped without terminate still gives back what it holds.
    Vector<IPresetHandler*> held(std::move(handlers));
    for (IPresetHandler* handler : held)
        releaseHandler(handler);
}

Object* PresetFileRegistry::clone() const { return new PresetFileRegistry(*this); }

// Observing ends first, because giving up the reference may destroy the handler. An object of the
// program is released directly; anything else goes back through the plug-in manager.
void PresetFileRegistry::releaseHandler(IPresetHandler* handler) {
    ::tz::removeObserver(handler, static_cast<IObserver*>(this));
    if (Object::castFrom(handler))
        handler->release();
    else
        ZorvGetPlugInManager().releaseInstance(handler);
}

tresult PresetFileRegistry::initialize(IUnknown* newContext) {
    TZ_ASSERT_MAIN_THREAD();
    IPlugInManager& plugIns = ZorvGetPlugInManager();
    for (const UID& classID : plugIns.getClassesOfCategory(kHandlerCategory)) {
        void* out = nullptr;
        // A class that cannot be instantiated is skipped and the others are still added.
        if (plugIns.createInstance(classID, IPresetHandler::iid, &out) != kResultOk || !out) continue;
        // The new instance's reference passes to addHandler, which also gives it back if the list
        // cannot grow.
        addHandler(static_cast<IPresetHandler*>(out), false);
    }
    return Component::initialize(newContext);
}

tresult PresetFileRegistry::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    Vector<IPresetHandler*> taken;
    {
        // Only the exchange of the list happens under the lock. The handlers are given back after
        // the scope ends, so their code does not run while the registry holds the lock.
        AdvancedLockHold hold(lock.get(), IAdvancedLock::kExclusive);
        taken = std::move(handlers);
        handlers = Vector<IPresetHandler*>(1);
        // The default handler goes with the list: nothing may reach it after its release.
        defaultHandler = nullptr;
    }
    for (IPresetHandler* handler : taken)
        releaseHandler(handler);
    return Component::terminate();
}

void PresetFileRegistry::notify(ISubject* subject, IMessage& message) {
    if (!(message.getID() == kLocationsChanged)) return;
    ObjectRef<IPresetHandler> handler;
    // The handler is wanted only as proof that the sender is one; other subjects sending the same
    // message are ignored.
    if (subject) {
        void* out = nullptr;
        if (subject->queryInterface(IPresetHandler::iid, &out) == kResultOk && out)
            handler = adoptRef(static_cast<IPresetHandler*>(out));
    }
    if (!handler) return;
    if (IPresetManagerAccess* access = getPresetManagerAccess()) access->updatePresets(true);
}

// ---- handlers ------------------------------------------------------------------------------------------

void PresetFileRegistry::addHandler(IPresetHandler* handler, bool isDefault) {
    TZ_ASSERT_MAIN_THREAD();
    if (!handler) return;
    AdvancedLockHold hold(lock.get(), IAdvancedLock::kExclusive);
    if (!insertHandler(handler, isDefault)) {
        // Not held, so not observed and never the default: the caller's reference goes back.
        handler->release();
        return;
    }
    ::tz::addObserver(handler, static_cast<IObserver*>(this));
    for (std::int32_t index = 0;; index++) {
        const FileType type = handler->getFileTypeAt(index);
        if (isEndOfTypes(type)) break;
        // Only the result of the lookup matters. A type whose extension is already known is not
        // registered a second time.
        FileType known;
        if (!FileType::fromExtension(type.getExtension(), known)) type.registerType();
    }
    if (isDefault) defaultHandler = handler;
}

bool PresetFileRegistry::insertHandler(IPresetHandler* handler, bool atFront) {
    return atFront ? handlers.insertAt(0, handler) : handlers.add(handler);
}

IPresetHandler* PresetFileRegistry::getHandler(std::int32_t index) const {
    return index >= 0 && index < handlers.count() ? handlers[index] : nullptr;
}

IPresetHandler* PresetFileRegistry::findHandler(IUnknown* object) const {
    for (IPresetHandler* handler : handlers)
        if (handler->canHandle(object)) return handler;
    return nullptr;
}

IPresetHandler* PresetFileRegistry::getHandlerForUrl(const IUrl& url) const {
    return getHandlerForFileType(url.getFileType());
}

IPresetHandler* PresetFileRegistry::getHandlerForFileType(const FileType& fileType) const {
    // The empty type marks the end of a handler's list and so cannot be looked up.
    if (isEndOfTypes(fileType)) return nullptr;
    for (IPresetHandler* handler : handlers)
        for (std::int32_t index = 0;; index++) {
            const FileType type = handler->getFileTypeAt(index);
            if (isEndOfTypes(type)) break;
            if (sameTextIgnoringCase(type.getExtension(), fileType.getExtension())) return handler;
        }
    return nullptr;
}

IPresetHandler* PresetFileRegistry::getHandlerForMimeType(const char* mimeType) const {
    const String wanted(mimeType);
    // A type may have an extension but no MIME type, and an empty search text would match it.
    if (wanted.isEmpty()) return nullptr;
    for (IPresetHandler* handler : handlers)
        for (std::int32_t index = 0;; index++) {
            const FileType type = handler->getFileTypeAt(index);
            if (isEndOfTypes(type)) break;
            if (type.getMimeType() == wanted) return handler;
        }
    return nullptr;
}

IPresetHandler* PresetFileRegistry::getDefaultHandler() const {
    // Goes by position and not by the remembered default: if none was added as default, this is
    // the handler added first.
    return handlers.isEmpty() ? nullptr : handlers[0];
}

void PresetFileRegistry::collectFileTypes(IFileTypeList& list, IUnknown* object,
                                          std::int32_t requiredFlags) const {
    const auto appendTypes = [&list](IPresetHandler* handler) {
        for (std::int32_t index = 0;; index++) {
            const FileType type = handler->getFileTypeAt(index);
            if (isEndOfTypes(type)) break;
            list.add(type);
        }
    };
    // With no object and no flags there is nothing to ask the handlers, so all types are listed in
    // list order.
    if (!object && requiredFlags == 0) {
        for (IPresetHandler* handler : handlers)
            appendTypes(handler);
        return;
    }
    const auto required = static_cast<std::uint32_t>(requiredFlags);
    IPresetHandler* rememberedDefault = nullptr;
    for (IPresetHandler* handler : handlers) {
        const std::uint32_t flags = handler->getFlagsFor(object);
        // All required bits must be present: required 3 with flags 1 leaves 1, which is not 3, and
        // the handler is skipped.
        if ((flags & required) != required) continue;
        // The default handler's types are held back to the end of the list, and are added only
        // when loading or saving is among the required flags.
        if (handler == defaultHandler) {
            if ((required & (IPresetHandler::kCanLoad | IPresetHandler::kCanSave)) != 0)
                rememberedDefault = handler;
            continue;
        }
        appendTypes(handler);
    }
    if (rememberedDefault) appendTypes(rememberedDefault);
}

// ---- locations -----------------------------------------------------------------------------------------

void PresetFileRegistry::addLocation(const IUrl& url, const String& title) {
    TZ_ASSERT_MAIN_THREAD();
    auto* location = new UrlWithTitle(url, title);
    // The array owns what it holds; if the add fails, the new object is still owned here and has
    // to be released.
    if (!locations.add(location)) location->release();
}

String PresetFileRegistry::getLocationTitle(const IUrl& url) const {
    for (std::int32_t index = 0; index < locations.count(); index++) {
        auto* location = static_cast<UrlWithTitle*>(locations.at(index));
        // The first match in the order of adding wins, so with nested locations the title depends
        // on which was added earlier.
        if (location->contains(url) || location->isEqual(url, false)) return location->getTitle();
    }
    return String();
}

} // namespace tz
