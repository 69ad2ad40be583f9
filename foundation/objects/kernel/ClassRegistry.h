// ClassRegistry: the program's own plug-in classes, offered to the plug-in manager through one class
// factory that makes instances by class identifier and describes each class.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace tz {

/** What a caller tells about a class when it registers it. */
struct ClassInfo {
    std::uint32_t flags = 0;
    UID classID;
    String category;
    String name;
    String subCategory;
    String description;
};

/** Texts that describe the factory as a whole. */
struct FactoryInfo {
    String vendor;
    String url;
    String contact;
    String version;
    String copyright;
};

/** A class factory: the object factory plus a description of the classes it makes. */
class IClassFactory : public IObjectFactory {
public:
    static constexpr UID iid{0xBEAC2A68, 0x8C44, 0x4CE3, 0xB4, 0x46, 0x58, 0x9B, 0xD9, 0x21, 0x5C, 0xEE};

    virtual void getFactoryInfo(FactoryInfo& out) const = 0;
    virtual std::int32_t countClasses() const = 0;
    /** False, and out untouched, when index is outside 0 to count - 1. */
    virtual bool getClassInfo(std::int32_t index, ClassInfo& out) const = 0;
    /** Adds what is known about the class beyond its ClassInfo; false when nothing was added. */
    virtual bool getClassAttributes(IAttributes& attributes, const UID& classID) const = 0;

protected:
    ~IClassFactory() = default;
};

/** Asked first for a class's attributes. */
class IClassAttributeProvider {
public:
    virtual bool getClassAttributes(IAttributes& attributes, const UID& classID) = 0;

protected:
    ~IClassAttributeProvider() = default;
};

class ClassRegistry : public Implements<RefCounted, IClassFactory, IObjectFactory> {
public:
    /** Makes an instance of classID and answers a face of it with the caller's first reference, or null. */
    using Creator = IUnknown* (*)(const UID& classID, void* creatorData);

    static constexpr std::int32_t kBuckets = 256;
    /** The priority of the terminate hook that withdraws the registry from the plug-in manager. */
    static constexpr std::int32_t kTerminatePriority = 800;

    /** Becomes the process-wide registry, in place of any earlier one (which its owner still releases). */
    ClassRegistry();
    /** Withdraws its classes from the plug-in manager; the process-wide pointer forgets it. */
    ~ClassRegistry() override;
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    /** The newest registry still alive, or null. Not retained. */
    static ClassRegistry* getInstance();
    /** Withdraws the process-wide registry from the plug-in manager; the kernel's terminate hook. */
    static void withdrawInstance();

    IUnknown* asUnknown() { return static_cast<RefCounted*>(this); }

    /** Copies info and keeps creator. A class identifier that is already registered is refused with a
        warning; the first registration stays. */
    bool registerClass(const ClassInfo& info, Creator creator, void* creatorData = nullptr);

    // IObjectFactory
    /** kClassNotRegistered for an unknown class, one without creator, or when the creator makes nothing;
        otherwise the answer of the instance's queryInterface. */
    tresult createInstance(const UID& classID, const UID& interfaceID, void** out) override;

    // IClassFactory
    void getFactoryInfo(FactoryInfo& out) const override;
    std::int32_t countClasses() const override { return entries.count(); }
    bool getClassInfo(std::int32_t index, ClassInfo& out) const override;
    bool getClassAttributes(IAttributes& attributes, const UID& classID) const override;

    /** Offers every class to the plug-in manager, and the classes registered later as they come. A class
        identifier that the plug-in manager knows already stays with its first factory. */
    void publish();
    /** Takes back from the plug-in manager what publish gave it. */
    void unpublish();
    bool isPublished() const { return published; }

    // Options of the attribute description; all off by default.
    void setFolderAttribute(bool state) { folderAttribute = state; }
    void setLocalizeAttributes(bool state) { localizeAttributes = state; }
    /** Not owned; must outlive its use by this registry. */
    void setAttributeProvider(IClassAttributeProvider* provider) { attributeProvider = provider; }
    void setFactoryInfo(const FactoryInfo& info) { factoryInfo = info; }
    /** Further attributes of a registered class (retained); false for an unknown class. */
    bool setClassAttributes(const UID& classID, IAttributes* attributes);

    // Lookups of the records, as the class library's readers need them.
    /** Whether classID is registered; its record into out when it is and out is given. */
    bool findClass(const UID& classID, ClassInfo* out = nullptr) const;
    /** The records of one category (compared exactly), in the order of registration. */
    std::vector<ClassInfo> findClasses(const String& category) const;
    /** One attribute of a registered class, as getClassAttributes describes it, into value (a private
        copy); false, value untouched, when the class or the attribute is unknown. */
    bool getClassAttribute(const UID& classID, const char* name, Variant& value) const;

    /** The same lookups through the process-wide registry; nothing is found without one. */
    static bool lookupClass(const UID& classID, ClassInfo* out = nullptr);
    static std::vector<ClassInfo> lookupClasses(const String& category);
    static bool lookupClassAttribute(const UID& classID, const char* name, Variant& value);

private:
    struct Entry {
        ClassInfo info;
        Creator creator = nullptr;
        void* creatorData = nullptr;
        ObjectRef<IAttributes> attributes;
        bool published = false; // offered to the plug-in manager by this registry
    };

    Entry* find(const UID& classID) const;
    void publishEntry(Entry& entry);

    bool folderAttribute = false;
    bool localizeAttributes = false;
    IClassAttributeProvider* attributeProvider = nullptr;
    FactoryInfo factoryInfo;
    Vector<Entry*> entries{1}; // grows to the larger of count + 1 and capacity * 3 / 2
    std::vector<Entry*> index[kBuckets];
    std::int32_t indexCount = 0;
    bool published = false;
};

} // namespace tz
