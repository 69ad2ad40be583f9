// The plug-in manager: built-in classes made by class identifier, with their descriptions and categories.
#pragma once

#include "platform/base/Unknown.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz {

/** What the program tells about one of its classes. */
struct PlugInClassDescription {
    UID classID;
    std::string name;
    std::string category; // "PresetFileHandler", ...
    std::string subCategory;
    /** The class's own attributes in the order given ("Class:Vendor", "Class:AltClassName", ...). */
    std::vector<std::pair<std::string, std::string>> attributes;
    /** The vendor of the module the class lives in; this program is one module. */
    std::string moduleVendor;

    /** The value of the class's own attribute key (the first of that key), or null. */
    const std::string* findAttribute(std::string_view key) const {
        for (const auto& attribute : attributes)
            if (attribute.first == key) return &attribute.second;
        return nullptr;
    }
};

/** Creates objects of built-in classes by class identifier. Classes are registered by code of the program
    at start-up; no code is ever loaded from a folder, so only the program's own classes exist, whatever a
    category lists. Any thread; factories run without the manager's lock. */
class IPlugInManager {
public:
    /** Makes a new object of the class and hands its first reference to the caller, or answers null. */
    using Factory = std::function<IUnknown*()>;

    /** False (and the first factory kept) when classID is already registered. The class's description
        then holds its identifier only. */
    virtual bool registerFactory(const UID& classID, Factory factory) = 0;
    /** Registers a class with its description (its classID is the key); false, nothing changed, when the
        class is registered already, the identifier is null or there is no factory. */
    virtual bool registerFactory(const PlugInClassDescription& description, Factory factory) = 0;
    virtual bool unregisterFactory(const UID& classID) = 0;
    /** A new object of classID asked for iid (out retained, or null): kResultOk, kClassNotRegistered,
        kNoInterface, or kResultFailed when the factory made nothing or out is null. */
    virtual tresult createInstance(const UID& classID, const UID& iid, void** out) = 0;
    /** Gives back an instance that createInstance made (null is allowed): its reference is released. */
    virtual void releaseInstance(IUnknown* instance) = 0;

    /** Copies the description of a registered class into out; false, out left alone, for any other. */
    virtual bool getClassDescription(const UID& classID, PlugInClassDescription& out) const = 0;
    /** The identifiers of the registered classes of category (compared exactly), in registration order;
        none for the empty category. */
    virtual std::vector<UID> getClassesOfCategory(std::string_view category) const = 0;

    /** Makes the stub through which a script object acts as an interface: given the script object and
        the outer object (either may be null), it answers the stub's inner face with its first reference,
        or null. */
    using StubFactory = std::function<IUnknown*(IUnknown* scriptObject, IUnknown* outer)>;
    /** Registers the stub class of the interface iid, known to scripts as name; false, the first kept,
        when iid or name is registered already, iid is null, name is empty or there is no factory. */
    virtual bool registerStubClass(const UID& iid, std::string_view name, StubFactory factory) = 0;
    virtual bool unregisterStubClass(const UID& iid) = 0;
    /** A new stub of the interface for the script object (the inner face, the caller's reference), or
        null when no stub class is registered for iid. */
    virtual IUnknown* createStub(const UID& iid, IUnknown* scriptObject, IUnknown* outer) = 0;
    /** The interface identifier registered under name; false for an unknown name. */
    virtual bool findStubInterface(std::string_view name, UID& iid) const = 0;

protected:
    ~IPlugInManager() = default;
};

IPlugInManager& ZorvGetPlugInManager();

/** Registers the system library's own classes (the locks of Thread.h, by ISyncPrimitive::cid and
    IAdvancedLock::cid) with manager. The process's manager calls it when it is made, so they are there
    from its first use; calling it again keeps what is registered. */
void ZorvRegisterSystemClasses(IPlugInManager& manager);

} // namespace tz
