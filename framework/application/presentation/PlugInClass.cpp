#include "framework/application/presentation/PlugInClass.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "framework/application/components/RootComponent.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"

#include <string>

namespace tz {
namespace {

/** The image of key in the current theme, else in the application's theme when that is another. */
ObjectRef<IImage> findThemeImage(const std::string& key) {
    ITheme* current = ZorvGetThemeManager().getCurrentTheme();
    const auto application = adoptRef(tz::queryInterface<ITheme>(RootComponent::instance().getTheme()));
    for (ITheme* theme : {current, application.get() == current ? nullptr : application.get()})
        if (theme)
            if (IImage* image = theme->getImage(key.c_str())) return ObjectRef<IImage>(image);
    return {};
}

std::string asciiOf(const String& text) { return MutableCString(text, kEncodingASCII).str(); }

} // namespace

PlugInClass::PlugInClass(const UID& classId, const String& name, const String& category,
                         const String& subCategory)
    : classId(classId), name(name), category(category), subCategory(subCategory) {}

PlugInClass::PlugInClass(const ClassInfo& info)
    : PlugInClass(info.classID, info.name, info.category, info.subCategory) {}

ObjectRef<IImage> PlugInClass::findIcon() const {
    if (classId.isNull()) return {};
    MutableCString text;
    classId.toCString(text);
    return findThemeImage(std::string("ClassIcon:") + text.str());
}

PlugInCategory::PlugInCategory(const String& category, const String& subCategory, const String& title)
    : category(category), subCategory(subCategory), title(title) {}

ObjectRef<IImage> PlugInCategory::findIcon() const {
    if (category.isEmpty()) return {};
    const std::string base = "ClassIcon:" + asciiOf(category);
    if (!subCategory.isEmpty()) {
        const std::string sub = asciiOf(subCategory);
        if (ObjectRef<IImage> image = findThemeImage(base + ":" + sub.substr(0, sub.find('/')))) return image;
    }
    return findThemeImage(base);
}

} // namespace tz
