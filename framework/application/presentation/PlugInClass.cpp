/*
 * Holds the records that describe plug-in classes, their categories and an image with text, and
 * works out icons, sort order and stored form from them. Icon lookups join the texts into a
 * "ClassIcon:" key and ask the current theme first, then the application's. Class records can be
 * filled from descriptions or from storage, and the vendor is looked up on request instead of
 * being kept in a field. The text form, title before name, also serves as the last sort criterion.
 */
#include "framework/application/presentation/PlugInClass.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "framework/application/components/RootComponent.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/TextString.h"

#include <algorithm>
#include <string>

namespace tz {
namespace {

/** The image of key in the current theme, else in the application's theme when that is another; not
    retained for the caller (the themes keep their images). */
IImage* findThemeImage(const std::string& key) {
    ITheme* current = ZorvGetThemeManager().getCurrentTheme();
    if (!current) return nullptr;
    // The reference gained from the query is adopted, so it is released on return. Without a
    // current theme the application's theme is not asked either.
    const auto application = adoptRef(tz::queryInterface<ITheme>(RootComponent::instance().getTheme()));
    // When both are the same theme the second entry is null, so a missing key is not looked up
    // twice.
    for (ITheme* theme : {current, application.get() == current ? nullptr : application.get()})
        if (theme)
            if (IImage* image = theme->getImage(key.c_str())) return image;
    return nullptr;
}

std::string asciiOf(const String& text) { return MutableCString(text, kEncodingASCII).str(); }

/** The sub-category up to its first "/", unless the "/" comes first. */
String firstFolder(const String& subCategory) {
    const std::int32_t slash = subCategory.find(String("/"));
    // "Synth/FM" gives "Synth", while "/FM" has its slash at 0 and stays whole.
    return slash > 0 ? subCategory.subString(0, slash) : subCategory;
}

std::int32_t compareIgnoringCase(const String& a, const String& b) {
    return a.compare(b, IString::kIgnoreCase);
}

String textOf(const Variant& value) { return value.isEmpty() ? String() : value.asString(); }

} // namespace

DEFINE_CLASS(PlugInClass, Object, "PlugInClass");
DEFINE_CLASS(PlugInCategory, Object, "PlugInCategory");
DEFINE_CLASS(PlugInMetaInfo, Object, "PlugInMetaInfo");

// Only the class is made by name; categories and meta information are made in code.
CLASS_INITIALIZER(PlugInClass) = ClassDescription::Initializer(PlugInClass::typeInfo).registerClass();

PlugInClass::PlugInClass() = default;

PlugInClass::PlugInClass(const UID& classId, const String& name, const String& category,
                         const String& subCategory)
    : classId(classId), name(name), category(category), subCategory(subCategory) {}

PlugInClass::PlugInClass(const ClassInfo& info)
    : PlugInClass(info.classID, info.name, info.category, info.subCategory) {}

PlugInClass::PlugInClass(const PlugInClassDescription& description) { assign(description); }

// clone() copies through here, so a new field must be added to this list or copies lose it. The
// attributes are one list held by both objects: a change made through one shows in the other.
PlugInClass::PlugInClass(const PlugInClass& other)
    : Object(other), classId(other.classId), name(other.name), category(other.category),
      subCategory(other.subCategory), title(other.title), sortPriority(other.sortPriority),
      attributes(other.attributes) {}

PlugInClass::~PlugInClass() = default;

void PlugInClass::assign(const PlugInClassDescription& description) {
    classId = description.classID;
    name = String::fromUTF8(description.name);
    category = String::fromUTF8(description.category);
    subCategory = String::fromUTF8(description.subCategory);
}

void PlugInClass::setAttributeList(Attributes* list) { attributes.assign(list); }

IImage* PlugInClass::findIcon() const {
    // Category "Audio/Effect", sub-category "Delay" and name "Echo" give
    // "ClassIcon:Audio-Effect:Delay:Echo". An empty sub-category drops its colon too, leaving
    // "ClassIcon:Audio-Effect:Echo".
    std::string key = "ClassIcon:" + asciiOf(category);
    if (!subCategory.isEmpty()) key += ":" + asciiOf(subCategory);
    key += ":" + asciiOf(name);
    std::replace(key.begin(), key.end(), '/', '-');
    return findThemeImage(key);
}

void PlugInClass::getVendor(String& out) const {
    // Cleared first, so each early return below leaves an empty text and not the caller's old one.
    out = String();
    Variant value;
    // A vendor attribute that is present settles the answer, even when it is not a string; the
    // plug-in manager is asked when the attribute is missing.
    if (attributes && attributes->getAttribute(value, PlugInKeys::kClassVendor)) {
        if (value.isString()) out = value.asString();
        return;
    }
    PlugInClassDescription description;
    if (classId.isNull() || !ZorvGetPlugInManager().getClassDescription(classId, description)) return;
    if (const std::string* vendor = description.findAttribute(PlugInKeys::kClassVendor))
        out = String::fromUTF8(*vendor);
}

// The key "Class:ID" is not the "classID" that save() writes, and load() does not read it.
void PlugInClass::setClassID(AttributeAccessor& accessor, const UID& id) {
    MutableCString text;
    id.toCString(text);
    Attributes::setStringValue(accessor.getAttributes(), PlugInKeys::kClassID, text.str());
}

void PlugInClass::setSubCategory(AttributeAccessor& accessor, const String& text) {
    Attributes::setString(accessor.getAttributes(), PlugInKeys::kClassSubCategory, text);
}

Object* PlugInClass::clone() const { return new PlugInClass(*this); }

// Two records with the same identifier are equal even if their names differ, yet compare() may
// still order them apart. Do not take a compare() result of 0 and equality as the same thing.
bool PlugInClass::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    return classId == static_cast<const PlugInClass&>(other).classId;
}

std::int32_t PlugInClass::compare(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::compare(other);
    const auto& that = static_cast<const PlugInClass&>(other);
    // Lower priorities sort first, so -1 comes before 0. Comparing instead of subtracting avoids
    // overflow for values far apart.
    if (sortPriority != that.sortPriority) return sortPriority < that.sortPriority ? -1 : 1;
    if (const std::int32_t order = compareIgnoringCase(category, that.category)) return order;
    // Deeper folders do not count: "Fx/Delay" and "Fx/Reverb" tie here, and the text form decides
    // between them.
    if (const std::int32_t order =
            compareIgnoringCase(firstFolder(subCategory), firstFolder(that.subCategory)))
        return order;
    String mine;
    String theirs;
    toString(mine);
    that.toString(theirs);
    return compareIgnoringCase(mine, theirs);
}

bool PlugInClass::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    Variant value;
    // Parsed into a temporary, so a missing or unreadable identifier leaves the present one in
    // place. The three texts below are overwritten in any case.
    if (list.getAttribute(value, "classID")) {
        UID parsed;
        if (parsed.fromCString(MutableCString(textOf(value), kEncodingASCII).str())) classId = parsed;
    }
    // A missing key reads as empty text, which matches save() leaving empty texts out; no old text
    // survives a load.
    const auto read = [&list](const char* key) {
        String text; // a number gives its printed form
        return list.getString(key, text) ? text : String();
    };
    name = read("name");
    category = read("category");
    subCategory = read("subCategory");
    return true;
}

// Title, sort priority and attributes are not written, so they do not come back through load().
bool PlugInClass::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (!classId.isNull()) {
        MutableCString text;
        classId.toCString(text);
        Attributes::setStringValue(list, "classID", text.str());
    }
    if (!name.isEmpty()) Attributes::setString(list, "name", name);
    if (!category.isEmpty()) Attributes::setString(list, "category", category);
    if (!subCategory.isEmpty()) Attributes::setString(list, "subCategory", subCategory);
    return true;
}

bool PlugInClass::toString(String& text) const {
    text = title.isEmpty() ? name : title;
    return true;
}

// ---- categories ------------------------------------------------------------------------------------------

PlugInCategory::PlugInCategory(const String& category, const String& subCategory, const String& title)
    : category(category), subCategory(subCategory), title(title) {}

// Category "Instrument" with sub-category "Synth/FM" asks for "ClassIcon:Instrument:Synth", then
// for "ClassIcon:Instrument". Unlike in the class key, a "/" inside the category stays as it is.
IImage* PlugInCategory::findIcon() const {
    if (category.isEmpty()) return nullptr;
    const std::string base = "ClassIcon:" + asciiOf(category);
    if (!subCategory.isEmpty()) {
        // Cut at the first "/" wherever it stands: unlike sorting, a leading one leaves the empty folder.
        const std::int32_t slash = subCategory.find(String("/"));
        const String folder = slash >= 0 ? subCategory.subString(0, slash) : subCategory;
        // Both themes are asked for the folder key before the plain category key, so a folder icon
        // in the application's theme wins over a category icon in the current one.
        if (IImage* image = findThemeImage(base + ":" + asciiOf(folder))) return image;
    }
    return findThemeImage(base);
}

Object* PlugInCategory::clone() const { return new PlugInCategory(category, subCategory, title); }

// The title takes no part: categories that differ in title alone are equal.
bool PlugInCategory::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    const auto& that = static_cast<const PlugInCategory&>(other);
    return category.equals(that.category) && subCategory.equals(that.subCategory);
}

bool PlugInCategory::toString(String& text) const {
    text = !title.isEmpty() ? title : !subCategory.isEmpty() ? subCategory : category;
    return true;
}

// ---- meta information
// --------------------------------------------------------------------------------------

PlugInMetaInfo::PlugInMetaInfo(IImage* image, const String& text) : image(image), text(text) {
    // The image is a raw pointer, so this reference is taken by hand and given back in the
    // destructor.
    if (image) image->retain();
}

PlugInMetaInfo::PlugInMetaInfo(const PlugInMetaInfo& other)
    : Object(other), image(other.image), text(other.text) {
    // The copy needs a reference of its own; without it two destructors would release the one
    // taken by the original. clone() relies on this too.
    if (image) image->retain();
}

PlugInMetaInfo::~PlugInMetaInfo() {
    // Null after default construction or when no image was given, and then there is nothing to
    // release.
    if (image) image->release();
}

Object* PlugInMetaInfo::clone() const { return new PlugInMetaInfo(*this); }

} // namespace tz
