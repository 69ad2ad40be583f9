/*
 * Turns plug-in class registrations into the descriptions that place edit tasks in menus, and
 * recognises dragged classes or presets as such tasks. Loading a description converts the
 * registered texts to typed attributes, then derives command category, group and priority from
 * them, with category defaults from one shared registry. Comparing two descriptions asks the same
 * registry for group order, so loading and comparing can both create it and belong on the main
 * thread. The registry observes the user settings: it reads the recent tasks when it is made and
 * writes them back when the settings are stored.
 */
#include "library/editing/tasks/EditTaskDescription.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "platform/system/threads/MainThread.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tz {

DEFINE_CLASS(PlugInClassObject, Object, "PlugInClassObject");
DEFINE_CLASS(EditTaskDescription, Object, "EditTaskDescription");
DEFINE_CLASS(EditTaskDescription::Category, Object, "EditTaskDescription::Category");
DEFINE_CLASS(EditTaskDescription::MenuGroup, Object, "EditTaskDescription::MenuGroup");
DEFINE_CLASS_ABSTRACT(EditTaskRegistry, Object, "EditTaskRegistry");
// Descriptions, categories and menu groups can be made by name.
CLASS_INITIALIZER(EditTaskDescription) =
    ClassDescription::Initializer(EditTaskDescription::typeInfo).registerClass();
CLASS_INITIALIZER(EditTaskCategory) =
    ClassDescription::Initializer(EditTaskDescription::Category::typeInfo).registerClass();
CLASS_INITIALIZER(EditTaskMenuGroup) =
    ClassDescription::Initializer(EditTaskDescription::MenuGroup::typeInfo).registerClass();

namespace {

/** Registrations hold text; a text that is wholly a number is read as that number, so that "hidden" or
    "menuPriority" given as "1" count as numbers. */
Variant attributeValue(const std::string& text) {
    // Empty text must not reach the parsers: end would point at the terminating zero and the text
    // would pass as the number 0.
    if (!text.empty()) {
        char* end = nullptr;
        errno = 0;
        long long integer = std::strtoll(text.c_str(), &end, 10);
        // "12" becomes the integer 12. "3000000000" parses too but exceeds INT32_MAX, so it goes
        // on to strtod and becomes a floating value; "abc" fails both tests and stays text.
        if (*end == 0 && errno == 0 && integer >= INT32_MIN && integer <= INT32_MAX)
            return Variant(static_cast<std::int32_t>(integer));
        double number = std::strtod(text.c_str(), &end);
        if (*end == 0 && errno == 0) return Variant(number);
    }
    String string = String::fromUTF8(text);
    Variant value(string);
    value.share(); // the list keeps its own reference to the text
    return value;
}

/** An integer, or a floating value truncated; anything else 0. */
std::int32_t numberOf(const Variant& value) {
    if (value.isInt()) return value.asInt();
    if (value.isFloat()) return static_cast<std::int32_t>(value.asDouble());
    return 0;
}

// The result of getCString is ignored; load tests the returned text for emptiness instead.
MutableCString textOf(const Attributes& list, const char* name) {
    MutableCString text;
    Attributes::getCString(list, text, name);
    return text;
}

} // namespace

// ---- EditTaskDescription --------------------------------------------------------------------------------

EditTaskDescription::EditTaskDescription(const PlugInClassDescription& description) { load(description); }

// Clones the attribute list, so that changing a copy's attributes leaves the original's alone. The
// members are listed by hand: a new field has to be added here or clone() loses it.
EditTaskDescription::EditTaskDescription(const EditTaskDescription& other)
    : Object(other), classID(other.classID), subCategory(other.subCategory), title(other.title),
      secondText(other.secondText), className(other.className), commandCategory(other.commandCategory),
      commandAlias(other.commandAlias), menuGroup(other.menuGroup), menuPriority(other.menuPriority),
      menuFollow(other.menuFollow), hidden(other.hidden),
      classAttributes(adoptRef(static_cast<Attributes*>(other.classAttributes->clone()))) {}

void EditTaskDescription::load(const PlugInClassDescription& description) {
    classID = description.classID;
    if (!description.name.empty()) className.assign(description.name.c_str());
    subCategory = String::fromUTF8(description.subCategory);
    // Registrations carry no translated names: the title is the class name.
    title = String::fromUTF8(description.name);
    // Has to come before the reads below, which take their values from classAttributes and not
    // from the registration.
    for (const auto& [name, text] : description.attributes)
        classAttributes->setAttribute(name.c_str(), attributeValue(text));

    commandCategory = textOf(*classAttributes, "commandCategory");
    if (commandCategory.isEmpty()) {
        if (auto* category = EditTaskRegistry::instance().findCategory(subCategory))
            commandCategory = category->commandCategory;
        // Last resort when neither the registration nor a registered category gives a command
        // category: the sub-category's own name serves.
        if (commandCategory.isEmpty()) commandCategory.assign(subCategory, kEncodingASCII);
    }
    commandAlias = textOf(*classAttributes, "commandAlias");
    Variant value;
    hidden = classAttributes->getAttribute(value, "hidden") && numberOf(value) != 0;
    // Only a default: an explicit "menuPriority" read below replaces it. With "hidden" as "1" the
    // priority is -1; with "menuPriority" as "50" besides, it is 50 and the task is still hidden.
    if (hidden) menuPriority = -1;
    menuGroup = textOf(*classAttributes, "menuGroup");
    if (classAttributes->getAttribute(value, "menuPriority")) menuPriority = numberOf(value);
    value.clear();
    menuFollow = classAttributes->getAttribute(value, "menuFollow") && numberOf(value) != 0;
}

std::int32_t EditTaskDescription::compare(const Object& other) const {
    if (!other.canCast(EditTaskDescription::typeInfo)) return Object::compare(other);
    const auto& b = static_cast<const EditTaskDescription&>(other);
    EditTaskRegistry& registry = EditTaskRegistry::instance();
    auto* groupA = registry.findMenuGroup(menuGroup.str());
    auto* groupB = registry.findMenuGroup(b.menuGroup.str());
    // Mixing the two rules can form a cycle. Let groups A (order 2) and C (order 1) be registered
    // and B not: A precedes B and B precedes C by name, yet C precedes A by order.
    std::int32_t result =
        groupA && groupB ? groupA->order - groupB->order : std::strcmp(menuGroup.str(), b.menuGroup.str());
    // Also reached for two different groups of equal order, whose tasks then mix by priority.
    if (result == 0) result = menuPriority - b.menuPriority;
    if (result == 0) result = std::strcmp(className.str(), b.className.str());
    return result;
}

void sortDescriptions(std::vector<ObjectRef<EditTaskDescription>>& descriptions) {
    // Bottom-up merge: every index stays inside its run, whatever compare answers.
    std::vector<ObjectRef<EditTaskDescription>> buffer(descriptions.size());
    const std::size_t size = descriptions.size();
    for (std::size_t width = 1; width < size; width *= 2) {
        for (std::size_t left = 0; left < size; left += 2 * width) {
            // Clamped to size, as the last run may be short or have no partner. With 5 items and
            // width 2, the run at left 4 gets middle and right 5, and its single item is just
            // copied.
            std::size_t middle = std::min(left + width, size), right = std::min(left + 2 * width, size);
            std::size_t i = left, j = middle, out = left;
            while (i < middle && j < right)
                buffer[out++] =
                    descriptions[j]->compare(*descriptions[i]) < 0 ? descriptions[j++] : descriptions[i++];
            while (i < middle)
                buffer[out++] = descriptions[i++];
            while (j < right)
                buffer[out++] = descriptions[j++];
        }
        // The pass has filled the whole buffer, so it becomes the input of the next one; the old
        // order left in buffer is overwritten there.
        descriptions.swap(buffer);
    }
}

// ---- EditTaskRegistry -----------------------------------------------------------------------------------

namespace {
EditTaskRegistry* theRegistry = nullptr;

void terminateRegistry() {
    if (!theRegistry) return;
    theRegistry->release(); // stores once more and leaves the settings
    // Cleared so that peek() answers null afterwards instead of a dangling pointer.
    theRegistry = nullptr;
}
} // namespace

KERNEL_TERMINATE_HOOK(terminateRegistry, 900);

EditTaskRegistry::EditTaskRegistry(Settings& settings) : settings(settings) {
    // Ownership is set before addObserver, because that call already fills recentTasks through
    // restoreSettings. theRegistry is still null at that moment, so restoreSettings must not call
    // instance().
    categories.setOwnsItems(true);
    menuGroups.setOwnsItems(true);
    recentTasks.setOwnsItems(true);
    settings.addObserver(static_cast<ISettingsObserver*>(this)); // restores at once
}

// Done in the destructor's body, while recentTasks still exists, since leaving the settings stores
// the list once more.
EditTaskRegistry::~EditTaskRegistry() { settings.removeObserver(static_cast<ISettingsObserver*>(this)); }

EditTaskRegistry& EditTaskRegistry::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theRegistry) theRegistry = new EditTaskRegistry(XmlSettings::instance());
    return *theRegistry;
}

EditTaskRegistry* EditTaskRegistry::peek() { return theRegistry; }

// The first match wins and stays owned by the array. The unchecked cast relies on callers of
// getCategories() adding nothing but Category objects; findMenuGroup relies on the same for its
// groups.
EditTaskDescription::Category* EditTaskRegistry::findCategory(const String& name) const {
    for (Object* object : categories.getItems())
        if (auto* category = static_cast<EditTaskDescription::Category*>(object); category->name == name)
            return category;
    return nullptr;
}

EditTaskDescription::MenuGroup* EditTaskRegistry::findMenuGroup(const char* name) const {
    if (!name || !*name) return nullptr;
    for (Object* object : menuGroups.getItems())
        if (auto* group = static_cast<EditTaskDescription::MenuGroup*>(object); group->name == name)
            return group;
    return nullptr;
}

void EditTaskRegistry::restoreSettings(Settings& from) {
    Attributes& section = from.getAttributes(String(kSettingsSection));
    AttributeQueue* queue = section.getQueue("");
    if (!queue) return;
    for (std::int32_t i = 0; i < queue->count(); ++i) {
        auto* entry = static_cast<Attribute*>(queue->at(i));
        // Settings may hold something other than an identifier here, or no object; such entries
        // are skipped.
        Object* object = Object::castFrom(entry->getValue().asObject());
        auto* uid =
            object && object->canCast(Boxed::UID::typeInfo) ? static_cast<Boxed::UID*>(object) : nullptr;
        // Merges into the present list without clearing it, so restoring again adds no duplicates.
        // The copy is needed because recentTasks owns its items while the original belongs to the
        // settings.
        if (uid && recentTasks.findEqual(*uid) == nullptr) recentTasks.add(new Boxed::UID(*uid));
    }
}

void EditTaskRegistry::storeSettings(Settings& to) {
    Attributes& section = to.getAttributes(String(kSettingsSection));
    // Emptied first, so that tasks no longer in the list do not survive from an earlier store.
    section.removeAll();
    Attributes::queueObjects(section, "", recentTasks, IAttributes::kShare);
}

// ---- EditTaskCandidate ----------------------------------------------------------------------------------

bool EditTaskCandidate::set(IUnknown* object) {
    // Everything is reset before the null test, so a candidate can be reused and set(nullptr)
    // clears it.
    found = false;
    description = PlugInClassDescription();
    presetArguments = nullptr;
    if (!object) return false;
    if (auto classObject = adoptRef(tz::queryInterface<IPlugInClassDescription>(object))) {
        description = classObject->getClassDescription();
        found = true;
    } else if (auto preset = adoptRef(tz::queryInterface<IPreset>(object))) {
        IAttributes* metaInfo = preset->getMetaInfo();
        String text;
        UID classID;
        // A preset counts only if its identifier is present, parses and names a registered class;
        // the last call also fills description.
        if (metaInfo && Attributes::readString(*metaInfo, text, "Class:ID").length() > 0 &&
            classID.fromString(text) && ZorvGetPlugInManager().getClassDescription(classID, description)) {
            found = true;
            auto arguments = makeRef<Attributes>();
            // A preset whose data cannot be restored is still recognised, but without arguments.
            if (preset->restore(arguments->asUnknown())) presetArguments = arguments;
        }
    }
    // Applies to both routes. On a wrong category getClassDescription() answers null while preset
    // arguments may remain set, so callers should go by the result first.
    found = found && description.category == EditTaskDescription::kCategory;
    return found;
}

} // namespace tz
