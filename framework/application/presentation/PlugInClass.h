// Plug-in class records as presentation code sees them: a class (identifier, name, category and
// sub-category) or a whole category, each with the icon the themes give it.
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

namespace tz {

class IImage;
struct ClassInfo;

/** One class. Icons are "ClassIcon:" + the class identifier's text ("{XXXXXXXX-...}"). */
class PlugInClass {
public:
    PlugInClass(const UID& classId, const String& name, const String& category,
                const String& subCategory = String());
    explicit PlugInClass(const ClassInfo& info);

    const UID& getClassId() const { return classId; }
    const String& getName() const { return name; }
    const String& getCategory() const { return category; }
    void setCategory(const String& newCategory) { category = newCategory; }
    const String& getSubCategory() const { return subCategory; }

    /** The class's icon from the current theme, else from the application's theme; null when neither
        has one, or for a class without identifier. */
    ObjectRef<IImage> findIcon() const;

private:
    UID classId;
    String name;
    String category;
    String subCategory;
};

/** A category of classes, with the sub-category's first folder ("Synth" of "Synth/Analog") when given. */
class PlugInCategory {
public:
    explicit PlugInCategory(const String& category, const String& subCategory = String(),
                            const String& title = String());

    const String& getCategory() const { return category; }
    const String& getSubCategory() const { return subCategory; }
    const String& getTitle() const { return title; }

    /** "ClassIcon:" + category + ":" + the sub-category's first folder, then "ClassIcon:" + category,
        each asked of the current theme, then of the application's theme; null for an empty category. */
    ObjectRef<IImage> findIcon() const;

private:
    String category;
    String subCategory;
    String title;
};

} // namespace tz
