// Views of a form shown only while their condition holds: the condition's text, what it names below the
// form's controller, and the view following later changes until it goes.
#include "framework/controls/stock/FormConditions.h"

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/Component.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/themes/testing/ThemeTesting.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Checks the conditions that show or hide the views of a form, first as text and then at work. A
// table feeds condition texts to the parser and compares the negation, path and value it reads.
// The fixture then builds a component named strip, with a mode parameter and a child component
// that has script properties, and creates forms from a theme with one of them as controller.
// Changing the parameter or a property must change which views are visible, and a form that goes
// must release the component it followed.
struct ConditionText {
    const char* what;
    const char* text;
    // When this is false the text must be refused, and the fields after it are not compared.
    bool readable;
    bool negated;
    const char* path;
    bool compares;
    std::int64_t value;
};

void PrintTo(const ConditionText& entry, std::ostream* out) { *out << entry.what; }

// An exclamation mark in front negates the whole condition, and an equals sign splits the path
// from an integer: "!options/channelTypes=0" reads as negated, path options/channelTypes, value 0.
// The number has to fill the rest of the text and fit 64 bits, which the twenty nines do not.
const ConditionText kConditionTexts[] = {
    {"a property", "ValueEdit/isValueEditing", true, false, "ValueEdit/isValueEditing", false, 0},
    {"negated", "!ValueEdit/isValueEditing", true, true, "ValueEdit/isValueEditing", false, 0},
    {"a value", "options/channelTypes=2", true, false, "options/channelTypes", true, 2},
    {"a negative value", "offset=-3", true, false, "offset", true, -3},
    {"not a value", "!options/channelTypes=0", true, true, "options/channelTypes", true, 0},
    {"from the root", "/Globals/mode", true, false, "/Globals/mode", false, 0},
    {"empty", "", false, false, "", false, 0},
    {"only a negation", "!", false, false, "", false, 0},
    {"no path before the value", "=1", false, false, "", false, 0},
    {"no value after the sign", "mode=", false, false, "", false, 0},
    {"a value that is no integer", "mode=one", false, false, "", false, 0},
    {"a value with a rest", "mode=1x", false, false, "", false, 0},
    {"a value too large", "mode=99999999999999999999", false, false, "", false, 0},
    {"blanks", "mode = 1", false, false, "", false, 0},
    {"a path ending in a slash", "options/", false, false, "", false, 0},
};

class ConditionTextTable : public ::testing::TestWithParam<ConditionText> {};

TEST_P(ConditionTextTable, ReadsWhatTheFormWrites) {
    const ConditionText& entry = GetParam();
    FormCondition condition;
    ASSERT_EQ(FormCondition::parse(entry.text, condition), entry.readable);
    // A refused text promises nothing about what is left in the condition.
    if (!entry.readable) return;
    EXPECT_EQ(condition.negated, entry.negated);
    EXPECT_EQ(condition.path, entry.path);
    EXPECT_EQ(condition.compares, entry.compares);
    EXPECT_EQ(condition.value, entry.value);
}

INSTANTIATE_TEST_SUITE_P(Table, ConditionTextTable, ::testing::ValuesIn(kConditionTexts), test::CaseName());

TEST(ConditionTextLimits, RefusesAPathLongerThanAnyFormWrites) {
    FormCondition condition;
    // 1024 characters is the longest path accepted, so the two lengths sit on either side of the
    // limit.
    EXPECT_TRUE(FormCondition::parse(std::string(1024, 'a').c_str(), condition));
    EXPECT_FALSE(FormCondition::parse(std::string(1025, 'a').c_str(), condition));
    EXPECT_FALSE(FormCondition::parse(nullptr, condition));
}

/** A component with the script property "editing", signalled as a value edit helper does. */
class EditingComponent : public Component {
public:
    explicit EditingComponent(const String& name) : Component(name) {}
    // Answers for two names and leaves the others to the base class, so "ValueEdit/missing" finds
    // no property here.
    bool getProperty(Variant& value, const char* name) const override {
        if (name && std::strcmp(name, "editing") == 0) {
            value = Variant(editing);
            return true;
        }
        if (name && std::strcmp(name, "title") == 0) {
            value = Variant(title);
            return true;
        }
        return Component::getProperty(value, name);
    }
    void setEditing(bool on) {
        // The value is stored before the signal, so that a follower reading the property in answer
        // to it gets the new state.
        editing = on;
        signalPropertyChanged("editing");
    }
    void setTitle(const String& text) {
        title = text;
        signalPropertyChanged("title");
    }

private:
    bool editing = false;
    String title;
};

// The always view has no condition and shows that plain views are left alone. The last three name
// a missing property, a missing child and a value that is no integer, and must stay hidden
// throughout.
const char* const kConditionForms = R"(<Theme name="conditions">
  <Form name="Strip" rect="0,0,100,100">
    <View name="always" rect="0,0,10,10"/>
    <View name="box" rect="0,10,10,10" if="ValueEdit/editing"/>
    <View name="idle" rect="0,20,10,10" if="!ValueEdit/editing"/>
    <View name="titled" rect="0,30,10,10" if="ValueEdit/title"/>
    <View name="inserts" rect="0,40,10,10" if="mode=1"/>
    <View name="notFader" rect="0,50,10,10" if="!mode=0"/>
    <View name="missingProperty" rect="0,60,10,10" if="ValueEdit/missing"/>
    <View name="nowhere" rect="0,70,10,10" if="bus/mode"/>
    <View name="unreadable" rect="0,80,10,10" if="mode=first"/>
  </Form>
</Theme>)";

class FormConditions : public test::GUITest {
protected:
    void SetUp() override {
        test::GUITest::SetUp();
        // The framework's messages: a follower reads the view's "destroyed".
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        ZorvResetThemeManager();
        // Has to come before a form is created, and after the theme manager's reset.
        installFormConditions();
        theme = test::makeTheme(kConditionForms);
        strip = makeRef<Component>(String("strip"));
        // The parameter starts at 0, not 1: the first list in ViewsFollowTheirConditions has
        // neither "inserts" nor "notFader".
        mode = strip->getParams().addInteger(0, 3, "mode", 1);
        editor = new EditingComponent(String("ValueEdit"));
        strip->addChild(editor);
    }
    void TearDown() override {
        uninstallFormConditions();
        ZorvResetThemeManager();
        // Cleared before strip goes, since strip holds the reference that keeps the editor alive.
        editor = nullptr;
        strip.reset();
        test::GUITest::TearDown();
    }

    // Looks at direct children only. A null parent or an unknown name gives null.
    static IView* named(IView* parent, const char* name) {
        for (std::int32_t i = 0; parent && i < parent->countChildren(); ++i)
            if (View::getName(parent->getChild(i)).toUTF8() == name) return parent->getChild(i);
        return nullptr;
    }
    /** The names of the views shown, in form order. */
    static std::vector<std::string> shown(IView* form) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; form && i < form->countChildren(); ++i)
            if (form->getChild(i)->isVisible()) names.push_back(View::getName(form->getChild(i)).toUTF8());
        return names;
    }

    ObjectRef<ITheme> theme;
    ObjectRef<Component> strip;
    IParameter* mode = nullptr;
    EditingComponent* editor = nullptr; // kept by strip
    DebugCapture capture;
};

TEST_F(FormConditions, ViewsFollowTheirConditions) {
    ASSERT_TRUE(theme);
    auto form = adoptRef(theme->createView("Strip", strip->asUnknown()));
    ASSERT_TRUE(form);
    using Names = std::vector<std::string>;
    // Nothing has been signalled yet, so this is the state read at creation: editing is false, the
    // title is empty and mode is 0.
    EXPECT_EQ(shown(form.get()), (Names{"always", "idle"}));

    editor->setEditing(true);
    EXPECT_EQ(shown(form.get()), (Names{"always", "box"}));
    mode->setValue(Variant(1), true);
    // With mode at 1 both "mode=1" and "!mode=0" hold.
    EXPECT_EQ(shown(form.get()), (Names{"always", "box", "inserts", "notFader"}));
    mode->setValue(Variant(2), true);
    editor->setTitle(String("Kick"));
    // Mode 2 ends "mode=1" but not "!mode=0", and a title that is no longer empty counts as true.
    EXPECT_EQ(shown(form.get()), (Names{"always", "box", "titled", "notFader"}));
    editor->setEditing(false);
    mode->setValue(Variant(0), true);
    // The title was not cleared, so "titled" stays while the other two conditions change back.
    EXPECT_EQ(shown(form.get()), (Names{"always", "idle", "titled"}));

    // A condition that names nothing, or cannot be read, never holds.
    EXPECT_NE(capture.output().find("\"bus/mode\" names nothing"), std::string::npos);
    EXPECT_NE(capture.output().find("\"mode=first\" cannot be read"), std::string::npos);
}

TEST_F(FormConditions, TheFollowerEndsWithItsViewAndLetsTheComponentGo) {
    ASSERT_TRUE(theme);
    auto count = [](Object* object) {
        // Reads the count without changing it: retain returns the raised count, so one less is
        // what was held before, and release undoes the retain.
        const std::int32_t held = object->retain() - 1;
        object->release();
        return held;
    };
    const std::int32_t before = count(editor);
    auto form = adoptRef(theme->createView("Strip", strip->asUnknown()));
    ASSERT_TRUE(form);
    EXPECT_GT(count(editor), before) << "a follower keeps the component it follows";
    form.reset();
    // An exact match, so a single follower left behind by one of the form's views would fail here.
    EXPECT_EQ(count(editor), before);
    // Changes after the view went reach no follower.
    editor->setEditing(true);
    mode->setValue(Variant(1), true);
}

TEST_F(FormConditions, AConditionOnTheControllersOwnPropertyFollowsIt) {
    // A path without a slash names something of the controller itself. Here the controller is the
    // editing component, so "editing" is its own property and no child is looked up.
    auto own = test::makeTheme(R"(<Theme name="own">
      <Form name="Box" rect="0,0,10,10"><View name="box" rect="0,0,10,10" if="editing"/></Form>
    </Theme>)");
    ASSERT_TRUE(own);
    auto form = adoptRef(own->createView("Box", editor->asUnknown()));
    ASSERT_TRUE(form);
    IView* box = named(form.get(), "box");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isVisible());
    editor->setEditing(true);
    EXPECT_TRUE(box->isVisible());
}

} // namespace
} // namespace tz
