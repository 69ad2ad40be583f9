// Plug-in class records as presentation code sees them: a class (identifier, name, category and
// sub-category), a whole category, and the image and text kept for a class; each class and category with
// the icon the themes give it. Also the class-attribute keys, the "Zorv.PlugIns" channel name and the
// small filter object that accepts everything.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IImage;
class IAttributes;
class AttributeAccessor;
class Attributes;
struct ClassInfo;
struct PlugInClassDescription;

/** Class attribute keys and the channel on which the plug-in presentation announces changes. */
struct PlugInKeys {
    static constexpr const char* kClassID = "Class:ID";
    static constexpr const char* kClassName = "Class:Name";
    static constexpr const char* kClassCategory = "Class:Category";
    static constexpr const char* kClassSubCategory = "Class:SubCategory";
    static constexpr const char* kClassVendor = "Class:Vendor";
    static constexpr const char* kClassFolder = "Class:Folder";
    static constexpr const char* kPlugInsChannel = "Zorv.PlugIns";
};

/** One class. Equal by class identifier alone; sorted by sortPriority, category, the sub-category's first
    folder and the text form (each text ignoring case). Saves "classID" (when not null), "name",
    "category" and "subCategory" (each when not empty). The fields are open to callers. Its record is
    in the class library from start-up (made by name "PlugInClass"). */
class PlugInClass : public Object {
    DECLARE_CLASS(PlugInClass, Object)
public:
    /** An empty class: null identifier, empty texts. */
    PlugInClass();
    PlugInClass(const UID& classId, const String& name, const String& category,
                const String& subCategory = String());
    explicit PlugInClass(const ClassInfo& info);
    explicit PlugInClass(const PlugInClassDescription& description);
    /** Shares the attributes list. */
    PlugInClass(const PlugInClass& other);
    ~PlugInClass() override;
    PlugInClass& operator=(const PlugInClass&) = delete;

    /** Identifier, name, category and sub-category from a description; the rest stays. */
    void assign(const PlugInClassDescription& description);

    const UID& getClassId() const { return classId; }
    void setClassId(const UID& id) { classId = id; }
    const String& getName() const { return name; }
    void setName(const String& text) { name = text; }
    const String& getCategory() const { return category; }
    void setCategory(const String& newCategory) { category = newCategory; }
    const String& getSubCategory() const { return subCategory; }
    void setSubCategory(const String& text) { subCategory = text; }
    const String& getTitle() const { return title; }
    void setTitle(const String& text) { title = text; }
    std::int32_t getSortPriority() const { return sortPriority; }
    void setSortPriority(std::int32_t priority) { sortPriority = priority; }
    Attributes* getAttributeList() const { return attributes.get(); }
    void setAttributeList(Attributes* list);

    /** "ClassIcon:" + category [+ ":" + sub-category] + ":" + name, every "/" made "-", from the current
        theme, else from the application's theme (when another); null when neither has it. Not retained
        for the caller. */
    IImage* findIcon() const;
    /** "Class:Vendor" of the attributes, else of the plug-in manager's description of the class; empty
        when neither has a text. */
    void getVendor(String& out) const;

    /** Writes "Class:ID" = the identifier's text form into the list the accessor hands out. */
    static void setClassID(AttributeAccessor& accessor, const UID& classId);
    /** Writes "Class:SubCategory". */
    static void setSubCategory(AttributeAccessor& accessor, const String& text);

    // Object
    Object* clone() const override;
    bool equals(const Object& other) const override;
    std::int32_t compare(const Object& other) const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    bool toString(String& text) const override;

private:
    UID classId;
    String name;
    String category;
    String subCategory;
    String title;
    std::int32_t sortPriority = 0;
    ObjectRef<Attributes> attributes;
};

/** A category of classes, with a sub-category. Equal by category and sub-category; not registered in the
    class library (made in code only). */
class PlugInCategory : public Object {
    DECLARE_CLASS(PlugInCategory, Object)
public:
    PlugInCategory() = default;
    explicit PlugInCategory(const String& category, const String& subCategory = String(),
                            const String& title = String());

    const String& getCategory() const { return category; }
    const String& getSubCategory() const { return subCategory; }
    const String& getTitle() const { return title; }

    /** "ClassIcon:" + category + ":" + the sub-category up to its first "/", then "ClassIcon:" + category,
        each asked of the current theme, then of the application's theme; null for an empty category
        (no theme asked). Not retained for the caller. */
    IImage* findIcon() const;

    // Object
    Object* clone() const override;
    bool equals(const Object& other) const override;
    /** The title, else the sub-category, else the category. */
    bool toString(String& text) const override;

private:
    String category;
    String subCategory;
    String title;
};

/** An image and a text kept for a class. Not registered in the class library. */
class PlugInMetaInfo : public Object {
    DECLARE_CLASS(PlugInMetaInfo, Object)
public:
    PlugInMetaInfo() = default;
    PlugInMetaInfo(IImage* image, const String& text);
    ~PlugInMetaInfo() override;
    PlugInMetaInfo(const PlugInMetaInfo& other);
    PlugInMetaInfo& operator=(const PlugInMetaInfo&) = delete;

    IImage* getImage() const { return image; }
    const String& getText() const { return text; }

    Object* clone() const override;

private:
    IImage* image = nullptr; // retained
    String text;
};

/** The filter face: one test of an object. */
class IObjectFilter : public IUnknown {
public:
    static constexpr UID iid{0xE87EEFD2, 0xE062, 0x4CE5, 0x98, 0x83, 0xC1, 0xA2, 0x6E, 0xEA, 0xE4, 0x3D};
    virtual bool matches(IUnknown* object) = 0;

protected:
    ~IObjectFilter() = default;
};

/** A small counted filter that accepts every object; subclasses replace the test. (No class record; the
    name SimpleInterfaceObject is the template every small counted object derives from.) */
class SimpleFilterObject : public Counted<IObjectFilter> {
public:
    bool matches(IUnknown*) override { return true; }

protected:
    ~SimpleFilterObject() override = default;
};

} // namespace tz
