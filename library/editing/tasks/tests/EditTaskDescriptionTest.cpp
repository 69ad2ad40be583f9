/*
 * Checks how edit task descriptions are filled from class attributes, sorted for a menu and looked
 * up, how recent tasks survive in the settings, and how a dropped object is recognised as a task.
 * taskClass builds a class record, task wraps one in a description, and sortedNames turns a sorted
 * list into one string to compare. Tests of the fixture share the process-wide registry, which is
 * emptied after each of them. The EditTaskRegistryTest cases use a registry and settings of their
 * own.
 */
#include "library/editing/tasks/EditTaskDescription.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "library/presets/collections/ObjectPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tz {
namespace {

// Builds the record without registering it. The class ID comes from the low 16 bits of the name's
// hash, so the same name gives the same ID within a run.
PlugInClassDescription taskClass(const char* name,
                                 std::vector<std::pair<std::string, std::string>> attributes,
                                 const char* subCategory = "Colour", const char* category = "EditTask") {
    PlugInClassDescription description;
    description.classID =
        UID(0x10000000u + static_cast<std::uint32_t>(std::hash<std::string>()(name) & 0xFFFF), 0, 0, 0, 0, 0,
            0, 0, 0, 0, 1);
    description.name = name;
    description.category = category;
    description.subCategory = subCategory;
    description.attributes = std::move(attributes);
    return description;
}

/** Categories and menu groups put into the process-wide registry, taken out again afterwards. */
class EditTaskDescriptionTest : public ::testing::Test {
protected:
    // The category and sorting tests begin with expectations that hold only while nothing is
    // registered, so each test has to leave both lists empty.
    void TearDown() override {
        EditTaskRegistry::instance().getCategories().removeAll();
        EditTaskRegistry::instance().getMenuGroups().removeAll();
    }
    static void addGroup(const char* name, std::int32_t order) {
        auto* group = new EditTaskDescription::MenuGroup(name, String(name));
        group->order = order;
        EditTaskRegistry::instance().getMenuGroups().add(group);
    }
};

// Numbers arrive as text and are cut toward zero: "7.9" gives priority 7, and "0.5" for hidden
// gives 0, so the task stays visible. Text that is no number counts as 0, which is why "first"
// gives 0 and not the default. Without a menuPriority the default is 1000, or -1 for a hidden
// task.
TEST_F(EditTaskDescriptionTest, LoadsTheClassAttributes) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::int32_t priority;
        bool hidden, follow;
        const char* group;
        const char* alias;
    } cases[] = {
        {"no attributes", {}, 1000, false, false, "", ""},
        {"hidden without priority", {{"hidden", "1"}}, -1, true, false, "", ""},
        {"hidden with priority", {{"hidden", "1"}, {"menuPriority", "5"}}, 5, true, false, "", ""},
        {"hidden as a float", {{"hidden", "0.5"}}, 1000, false, false, "", ""},
        {"hidden as text", {{"hidden", "yes"}}, 1000, false, false, "", ""},
        {"priority truncated", {{"menuPriority", "7.9"}}, 7, false, false, "", ""},
        {"priority as text", {{"menuPriority", "first"}}, 0, false, false, "", ""},
        {"group, alias, follow",
         {{"menuGroup", "Paint"}, {"commandAlias", "Tint"}, {"menuFollow", "2"}},
         1000,
         false,
         true,
         "Paint",
         "Tint"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EditTaskDescription description(taskClass("Recolour", test.attributes));
        EXPECT_EQ(description.menuPriority, test.priority);
        EXPECT_EQ(description.hidden, test.hidden);
        EXPECT_EQ(description.menuFollow, test.follow);
        EXPECT_STREQ(description.menuGroup.str(), test.group);
        EXPECT_STREQ(description.commandAlias.str(), test.alias);
        EXPECT_STREQ(description.className.str(), "Recolour");
        EXPECT_EQ(description.subCategory, String("Colour"));
        // Attributes that were read into fields stay in the list too, so the count matches the
        // input.
        EXPECT_EQ(description.classAttributes->countAttributes(),
                  static_cast<std::int32_t>(test.attributes.size()));
    }
}

// The same class is described three times. With nothing registered it gets its sub-category
// "Colour", then the "Paint" of the category registered under that name, and at last its own
// attribute, which wins over both.
TEST_F(EditTaskDescriptionTest, CommandCategoryFallsBackToCategoryThenSubCategory) {
    EXPECT_STREQ(EditTaskDescription(taskClass("A", {})).commandCategory.str(), "Colour");
    EditTaskRegistry::instance().getCategories().add(
        new EditTaskDescription::Category(String("Colour"), String("Colours"), "Paint"));
    EXPECT_STREQ(EditTaskDescription(taskClass("A", {})).commandCategory.str(), "Paint");
    EXPECT_STREQ(EditTaskDescription(taskClass("A", {{"commandCategory", "Own"}})).commandCategory.str(),
                 "Own");
}

// Takes the list by value, so the caller's order is kept. A space follows every name, also the
// last, hence the trailing space in the expected strings.
std::string sortedNames(std::vector<ObjectRef<EditTaskDescription>> descriptions) {
    sortDescriptions(descriptions);
    std::string names;
    for (const auto& description : descriptions)
        names += std::string(description->className.str()) + " ";
    return names;
}

ObjectRef<EditTaskDescription> task(const char* name, const char* group, const char* priority) {
    std::vector<std::pair<std::string, std::string>> attributes{{"menuGroup", group}};
    // An empty priority leaves the attribute out, so the default of 1000 applies; passed on as
    // text it would be an attribute that is present.
    if (*priority) attributes.emplace_back("menuPriority", priority);
    return makeRef<EditTaskDescription>(taskClass(name, attributes));
}

TEST_F(EditTaskDescriptionTest, OrdersByGroupThenPriorityThenName) {
    // Unregistered groups: by group name, then priority, then class name.
    EXPECT_EQ(
        sortedNames({task("d", "b", "1"), task("c", "a", "2"), task("b", "a", "2"), task("a", "a", "3")}),
        "b c a d ");
    // Registered groups: by their order, whatever their names.
    addGroup("a", 2);
    // With order 1 group "b" now goes before "a" with order 2, so y leads although its priority 9
    // is higher than the 1 of x.
    addGroup("b", 1);
    EXPECT_EQ(sortedNames({task("x", "a", "1"), task("y", "b", "9")}), "y x ");
    // A hidden task without priority comes before the visible ones of its group.
    auto hidden = makeRef<EditTaskDescription>(taskClass("h", {{"menuGroup", "b"}, {"hidden", "1"}}));
    // y has no priority and gets 1000, while h is hidden and gets -1, so h sorts first.
    EXPECT_EQ(sortedNames({task("y", "b", ""), hidden}), "h y ");
}

TEST_F(EditTaskDescriptionTest, MixedRegistrationSortsInBounds) {
    // Registered and unregistered groups together make the comparison inconsistent; the sort must still
    // keep every description exactly once.
    addGroup("m", 50);
    addGroup("c", -50);
    // Of these five only "c" and "m" are registered, so comparisons by order and by name meet in
    // one list.
    const char* groups[] = {"", "c", "m", "a", "z"};
    // The fixed seed gives the same mixture on every run.
    std::mt19937 random(7);
    std::vector<ObjectRef<EditTaskDescription>> descriptions;
    for (int i = 0; i < 200; ++i)
        descriptions.push_back(
            task(std::to_string(i).c_str(), groups[random() % 5], std::to_string(random() % 3).c_str()));
    auto sorted = descriptions;
    sortDescriptions(sorted);
    // Equal sizes and each description found exactly once together show that nothing was lost or
    // doubled. The resulting order is not checked.
    ASSERT_EQ(sorted.size(), descriptions.size());
    for (const auto& description : descriptions)
        EXPECT_EQ(std::count(sorted.begin(), sorted.end(), description), 1);
}

// For each class the name must lead back to the very same record, and an object made by that name
// must be of the class.
TEST(EditTaskDescriptionClasses, DescriptionsCategoriesAndMenuGroupsAreMadeByName) {
    for (const ClassDescription* record :
         {&EditTaskDescription::typeInfo, &EditTaskDescription::Category::typeInfo,
          &EditTaskDescription::MenuGroup::typeInfo}) {
        SCOPED_TRACE(record->getClassName());
        EXPECT_EQ(ClassList::instance().findByName(record->getClassName()), record);
        ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(record->getClassName()));
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->isClass(*record));
    }
}

// The stored list holds first, a plain attribute list, second, and first again. Two entries must
// remain, in the order of their first appearance.
TEST(EditTaskRegistryTest, RestoresRecentTasksOnceAndStoresThem) {
    Settings settings;
    Attributes& section = settings.getAttributes(String(EditTaskRegistry::kSettingsSection));
    const UID first(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), second(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2);
    for (Object* object :
         {static_cast<Object*>(new Boxed::UID(first)), static_cast<Object*>(new Attributes),
          static_cast<Object*>(new Boxed::UID(second)), static_cast<Object*>(new Boxed::UID(first))}) {
        Variant value;
        value.setObject(object);
        // The section shares the object, which is why the reference from new can be released right
        // after queueing.
        section.queueAttribute("", value, IAttributes::kShare);
        object->release();
    }
    {
        auto registry = makeRef<EditTaskRegistry>(settings);
        ASSERT_EQ(registry->getRecentTasks().count(), 2) << "duplicates and other objects dropped";
        EXPECT_EQ(static_cast<Boxed::UID*>(registry->getRecentTasks().at(0))->getValue(), first);
        EXPECT_EQ(static_cast<Boxed::UID*>(registry->getRecentTasks().at(1))->getValue(), second);
    } // leaving the settings stores
    auto again = makeRef<EditTaskRegistry>(settings);
    ASSERT_EQ(again->getRecentTasks().count(), 2);
    EXPECT_EQ(static_cast<Boxed::UID*>(again->getRecentTasks().at(1))->getValue(), second);
}

// The comparison heeds case and full length: "paint" does not find "Paint", "Colours" does not
// find "Colour", and an empty name finds nothing.
TEST(EditTaskRegistryTest, FindsByExactName) {
    Settings settings;
    auto registry = makeRef<EditTaskRegistry>(settings);
    registry->getMenuGroups().add(new EditTaskDescription::MenuGroup("Paint", String("Paint")));
    registry->getCategories().add(new EditTaskDescription::Category(String("Colour"), String(), "C"));
    EXPECT_NE(registry->findMenuGroup("Paint"), nullptr);
    EXPECT_EQ(registry->findMenuGroup("paint"), nullptr);
    EXPECT_EQ(registry->findMenuGroup(""), nullptr);
    EXPECT_NE(registry->findCategory(String("Colour")), nullptr);
    EXPECT_EQ(registry->findCategory(String("Colours")), nullptr);
}

TEST(EditTaskCandidateTest, RecognisesClassesAndPresetsOfEditTasks) {
    PlugInClassDescription recolour = taskClass("CandidateRecolour", {});
    // The factory gives no task, as recognising a candidate needs the registered description and
    // not an instance.
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(recolour, []() -> IUnknown* { return nullptr; }));
    EditTaskCandidate candidate;

    auto classObject = makeRef<PlugInClassObject>(recolour);
    ASSERT_TRUE(candidate.set(classObject->asUnknown()));
    EXPECT_EQ(candidate.getClassDescription()->classID, recolour.classID);
    EXPECT_EQ(candidate.getPresetArguments(), nullptr);

    auto other = makeRef<PlugInClassObject>(taskClass("Other", {}, "", "PresetFileHandler"));
    EXPECT_FALSE(candidate.set(other->asUnknown()));
    // The candidate still held the class from the set before; a refused object has to clear it.
    EXPECT_EQ(candidate.getClassDescription(), nullptr);
    EXPECT_FALSE(candidate.set(nullptr));
    auto plain = makeRef<Attributes>();
    EXPECT_FALSE(candidate.set(plain->asUnknown()));

    // A preset stands for the class it was made for, and its stored data become the arguments.
    auto preset = makeRef<ObjectPreset>(&recolour);
    auto data = makeRef<Attributes>();
    data->setAttribute("colour", Variant(std::int32_t{3}));
    ASSERT_TRUE(preset->store(data->asUnknown()));
    ASSERT_TRUE(candidate.set(preset->asUnknown()));
    ASSERT_NE(candidate.getPresetArguments(), nullptr);
    Variant colour;
    EXPECT_TRUE(candidate.getPresetArguments()->getAttribute(colour, "colour"));
    EXPECT_EQ(colour.asInt(), 3);

    // The first text cannot be read as a class ID; the second is well formed but belongs to no
    // registered class. Both must turn the preset down.
    for (const char* classID : {"not a uid", "{00000000-0000-0000-0000-0000000000FF}"}) {
        SCOPED_TRACE(classID);
        Attributes::setString(*preset->getMetaInfo(), "Class:ID", String(classID));
        EXPECT_FALSE(candidate.set(preset->asUnknown()));
    }
    ZorvGetPlugInManager().unregisterFactory(recolour.classID);
}

// Peers find it by this identifier.
TEST(DesignIdentifiers, IPlugInClassDescriptionIsTheAgreedOne) {
    String text;
    IPlugInClassDescription::iid.toString(text);
    EXPECT_EQ(text.toUTF8(), "{E889006D-D582-4893-9AA3-8DF93ECD2D8B}");
}

} // namespace
} // namespace tz
