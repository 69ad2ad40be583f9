// How the editor sees an edit task before running it: its description built from the class registration,
// the categories and menu groups that place it, the registry that holds those and the recently used
// tasks, and the recognition of a dragged object (a class or a preset of one) as an edit task.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/settings/Settings.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/UID.h"
#include "platform/system/plugins/PlugInManager.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tz {

/** An object that carries the plug-in manager's description of one registered class. */
class IPlugInClassDescription : public IUnknown {
public:
    static constexpr UID iid{0xE889006D, 0xD582, 0x4893, 0x9A, 0xA3, 0x8D, 0xF9, 0x3E, 0xCD, 0x2D, 0x8B};

    virtual const PlugInClassDescription& getClassDescription() const = 0;

protected:
    ~IPlugInClassDescription() = default;
};

/** A class description as an object, as a drag carries it. */
class PlugInClassObject : public Implements<Object, IPlugInClassDescription> {
    DECLARE_CLASS(PlugInClassObject, Object)
public:
    PlugInClassObject() = default;
    explicit PlugInClassObject(PlugInClassDescription description) : description(std::move(description)) {}

    const PlugInClassDescription& getClassDescription() const override { return description; }

private:
    PlugInClassDescription description;
};

class EditTaskDescription : public Object {
    DECLARE_CLASS(EditTaskDescription, Object)
public:
    static constexpr const char* kCategory = "EditTask";
    static constexpr std::int32_t kDefaultMenuPriority = 1000;

    class Category : public Object {
        DECLARE_CLASS(Category, Object)
    public:
        Category() = default;
        Category(const String& name, const String& title, const char* commandCategory)
            : name(name), title(title) {
            this->commandCategory.assign(commandCategory);
        }
        Category(const Category& other) = default;
        Object* clone() const override { return new Category(*this); }

        String name; // matched against a task's sub-category
        String title;
        MutableCString commandCategory;
    };

    class MenuGroup : public Object {
        DECLARE_CLASS(MenuGroup, Object)
    public:
        MenuGroup() = default;
        MenuGroup(const char* name, const String& title) : title(title) { this->name.assign(name); }
        MenuGroup(const MenuGroup& other) = default;
        Object* clone() const override { return new MenuGroup(*this); }

        MutableCString name; // matched against a task's "menuGroup"
        String title;
        String secondTitle;
        std::int32_t order = 0;
    };

    EditTaskDescription() = default;
    explicit EditTaskDescription(const PlugInClassDescription& description);
    EditTaskDescription(const EditTaskDescription& other);
    EditTaskDescription& operator=(const EditTaskDescription&) = delete;

    Object* clone() const override { return new EditTaskDescription(*this); }
    /** Menu order: group order when both groups are registered, else group names; then menu priority,
        then class name. Not a strict weak order: sort with sortDescriptions only. */
    std::int32_t compare(const Object& other) const override;

    void load(const PlugInClassDescription& description);

    UID classID;
    String subCategory;
    String title;
    String secondText;
    MutableCString className;
    MutableCString commandCategory;
    MutableCString commandAlias;
    MutableCString menuGroup;
    std::int32_t menuPriority = kDefaultMenuPriority;
    bool menuFollow = false;
    bool hidden = false;
    ObjectRef<Attributes> classAttributes = makeRef<Attributes>();
};

/** Sorts by EditTaskDescription::compare with a merge sort, which stays in bounds whatever the
    comparison answers and keeps equal descriptions in their order. */
void sortDescriptions(std::vector<ObjectRef<EditTaskDescription>>& descriptions);

/** The process-wide categories, menu groups and recently used tasks. */
class EditTaskRegistry : public Implements<Object, ISettingsObserver> {
    DECLARE_CLASS(EditTaskRegistry, Object)
public:
    static constexpr const char* kSettingsSection = "RecentEditTasks";

    /** Observes settings (restoring from them at once) until destroyed. */
    explicit EditTaskRegistry(Settings& settings);
    EditTaskRegistry(const EditTaskRegistry&) = delete;
    EditTaskRegistry& operator=(const EditTaskRegistry&) = delete;
    ~EditTaskRegistry() override;

    /** Made on first use over the user settings; stored and released at shut-down. */
    static EditTaskRegistry& instance();
    /** The process-wide registry when it was made, else null. */
    static EditTaskRegistry* peek();

    ObjectArray& getCategories() { return categories; }
    ObjectArray& getMenuGroups() { return menuGroups; }
    /** Boxed::UID objects, oldest first. */
    ObjectArray& getRecentTasks() { return recentTasks; }

    EditTaskDescription::Category* findCategory(const String& name) const;
    /** The empty name finds nothing. */
    EditTaskDescription::MenuGroup* findMenuGroup(const char* name) const;

    void restoreSettings(Settings& settings) override;
    void storeSettings(Settings& settings) override;

private:
    Settings& settings;
    ObjectArray categories;
    ObjectArray menuGroups;
    ObjectArray recentTasks;
};

/** Recognises a dragged object as an edit task: a class description of category "EditTask", or a
    preset whose "Class:ID" names one (its data become the preset arguments). */
class EditTaskCandidate {
public:
    bool set(IUnknown* object);

    const PlugInClassDescription* getClassDescription() const { return found ? &description : nullptr; }
    /** The preset's data, or null when the object was no preset. */
    Attributes* getPresetArguments() const { return presetArguments.get(); }

private:
    PlugInClassDescription description;
    bool found = false;
    ObjectRef<Attributes> presetArguments;
};

} // namespace tz
