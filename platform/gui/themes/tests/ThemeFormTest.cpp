// Forms: view trees made with their controller, the classes forms may make, the user-control and
// string-table hooks, and the built-in theme's forms.
#include "platform/base/testing/TestNames.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/themes/testing/ThemeTesting.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

// Gives "?" for a null view, a missing property or a value that is not a string, so a failed
// lookup shows up as a mismatch in the test. An empty string comes back as an empty text, which
// differs from "?". Each character is cut down to one char, so use it for plain ASCII texts only.
std::string textOf(IView* view, std::int32_t property) {
    VariantData value;
    if (!view || !view->getProperty(value, property) || value.kind() != VariantData::kString) return "?";
    std::string text;
    for (std::int32_t i = 0; i < value.string->length(); ++i)
        text += static_cast<char>(value.string->characterAt(i));
    // getProperty leaves the caller holding a reference to the string. It is given back here,
    // after the loop has read the last character.
    value.string->release();
    return text;
}

// Gives a borrowed pointer, or null when the view, the property or an object value is missing. It
// serves to compare identities as IUnknown pointers and stays good only while the view holds the
// object.
IUnknown* objectOf(IView* view, std::int32_t property) {
    VariantData value;
    if (!view || !view->getProperty(value, property) || value.kind() != VariantData::kObject) return nullptr;
    auto* object = reinterpret_cast<IUnknown*>(value.object);
    object->release(); // the view keeps its own
    return object;
}

// Looks at direct children only, and the first one of that name wins. A null parent ends the loop
// before it starts and gives null, so lookups can be chained without a check between them. The
// view returned belongs to its parent.
IView* childNamed(IView* parent, const std::string& name) {
    for (std::int32_t i = 0; parent && i < parent->countChildren(); ++i)
        if (textOf(parent->getChild(i), kViewName) == name) return parent->getChild(i);
    return nullptr;
}

// A rect attribute holds left, top, width and height, while Rect holds the four edges: the knob's
// "10,10,30,30" becomes Rect(10, 10, 40, 40) and the meter's "40,40,20,60" becomes Rect(40, 40,
// 60, 100). The tests below check these names, sizes and titles literally, and they count on
// "Main" holding one Knob and one UserControl.
const char* const kForms = R"(<Theme name="forms">
  <Style name="Panel"><Metric key="m" value="1"/></Style>
  <Form name="Main" rect="0,0,300,200" title="Main Window" style="0x10 0x3" visualstyle="Panel">
    <View name="header" rect="0,0,300,20" title="Header"/>
    <View class="ScrollView" name="list" rect="0,20,300,180">
      <View name="row" rect="0,0,300,20"/>
    </View>
    <View class="Frobnicator" name="refused" rect="0,0,10,10"><View name="insideRefused"/></View>
    <View class="Knob" name="knob" rect="10,10,30,30"/>
    <View class="UserControl" name="Meter" rect="40,40,20,60" title="Level"/>
  </Form>
  <Form name="Unmakeable" class="Frobnicator"/>
</Theme>)";

/** A registered control of the tests: a plain view made under another class identifier. */
constexpr UID kKnobClass{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

// Gives each test a fresh theme made from kForms and a recording controller. Registered class
// names live in the one shared theme manager, so it is reset before and after each test; otherwise
// a second test registering "Knob" would be turned down as a duplicate.
class ThemeForms : public test::GUITest {
protected:
    void SetUp() override {
        test::GUITest::SetUp();
        ZorvResetThemeManager();
        // The factory makes an ordinary view and notes its pointer in made, so a test can tell
        // whether a view in the tree came from here. Registering it with the plug-in manager does
        // not yet let forms use it; for that a test must also call registerControlClass.
        ZorvGetPlugInManager().registerFactory(kKnobClass, [] {
            void* out = nullptr;
            ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
            made.push_back(static_cast<IUnknown*>(out));
            return static_cast<IUnknown*>(out);
        });
        theme = test::makeTheme(kForms);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use theme
        // without checking it again.
        ASSERT_TRUE(theme);
        controller = makeRef<test::RecordingViewController>("form", log);
    }
    void TearDown() override {
        // The factory sits in the plug-in manager, not in the theme manager reset below, so it is
        // taken out by hand. The next set-up registers it again under the same identifier.
        ZorvGetPlugInManager().unregisterFactory(kKnobClass);
        ZorvResetThemeManager();
        // A test that stops at a failed ASSERT never reaches its own clean-up, so the hook is
        // cleared here as well and cannot change the titles of later tests.
        ZorvSetStringTableHook(nullptr);
        // The list is static and outlives the fixture object. Without this, views noted by one
        // test would upset the checks for an empty list or for exactly one entry in the next.
        made.clear();
        test::GUITest::TearDown();
    }

    // Static because the factory lambda captures nothing and so can only reach static members. The
    // pointers are not retained: compare them, but do not call through them once the view tree is
    // gone.
    static inline std::vector<IUnknown*> made;
    ObjectRef<ITheme> theme;
    ObjectRef<test::RecordingViewController> controller;
    DebugCapture capture;
};

TEST_F(ThemeForms, MakesTheViewTreeWithTheController) {
    auto root = adoptRef(theme->createView("Main", controller.get()));
    ASSERT_TRUE(root);
    // The interface query returns a reference of its own, so it is adopted just like the root
    // view.
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(root.get()));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->getController(), static_cast<IViewController*>(controller.get()));
    EXPECT_EQ(root->getSize(), Rect(0, 0, 300, 200));
    EXPECT_EQ(textOf(root.get(), kViewTitle), "Main Window");
    VariantData style;
    ASSERT_TRUE(root->getProperty(style, kViewStyle));
    // The style attribute holds two numbers, and "0x10 0x3" must arrive as the two arguments of
    // packViewStyle in that order.
    EXPECT_EQ(style.intValue, packViewStyle(0x10, 0x3));
    EXPECT_EQ(objectOf(root.get(), kViewTheme), static_cast<IUnknown*>(theme.get()));
    // Compared by pointer: the view refers to the very style object that the theme answers with,
    // not to an equal copy.
    EXPECT_EQ(objectOf(root.get(), kViewVisualStyle), static_cast<IUnknown*>(theme->getStyle("Panel")));

    IView* header = childNamed(root.get(), "header");
    ASSERT_TRUE(header);
    EXPECT_EQ(textOf(header, kViewTitle), "Header");
    EXPECT_EQ(header->getSize(), Rect(0, 0, 300, 20));
    EXPECT_EQ(objectOf(header, kViewTheme), static_cast<IUnknown*>(theme.get()));
    IView* list = childNamed(root.get(), "list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(adoptRef(tz::queryInterface<IScrollView>(list)));
    // childNamed goes down one level only, so this also shows that the row is a direct child of
    // the scroll view.
    EXPECT_TRUE(childNamed(list, "row"));
}

TEST_F(ThemeForms, ClassesFormsMayNotMakeAreLeftOutWithWhatTheyHold) {
    // A form can be made without a controller; null is passed wherever a test does not look at it.
    auto root = adoptRef(theme->createView("Main", nullptr));
    ASSERT_TRUE(root);
    EXPECT_FALSE(childNamed(root.get(), "refused"));
    // The inner view is looked for on the root, since its parent was never made. This shows that
    // the children of a refused view are not moved up to the view around it.
    EXPECT_FALSE(childNamed(root.get(), "insideRefused"));
    EXPECT_NE(capture.output().find("view class \"Frobnicator\" is not one forms make"), std::string::npos);
    // The knob's class is not registered with the theme manager: the plug-in manager is never asked.
    EXPECT_FALSE(childNamed(root.get(), "knob"));
    // The factory is registered with the plug-in manager at this point, so the empty list shows
    // that the form stopped at the class name and never called it.
    EXPECT_TRUE(made.empty());
    // A form whose root cannot be made gives no view at all.
    EXPECT_FALSE(adoptRef(theme->createView("Unmakeable", controller.get())));
}

TEST_F(ThemeForms, RegisteredControlClassesAreMadeByClassIdentifier) {
    IThemeManager& manager = ZorvGetThemeManager();
    EXPECT_FALSE(manager.registerControlClass("View", kKnobClass)); // the GUI's own names stay its own
    ASSERT_TRUE(manager.registerControlClass("Knob", kKnobClass));
    // A name can be taken once. The second call is refused even though it brings the same
    // identifier.
    EXPECT_FALSE(manager.registerControlClass("Knob", kKnobClass));
    EXPECT_TRUE(manager.isControlClass("Knob"));
    // The theme was read in SetUp, before "Knob" was registered, and still makes the knob. Class
    // names are therefore looked up when a form is made, not when the document is read.
    auto root = adoptRef(theme->createView("Main", nullptr));
    ASSERT_TRUE(root);
    IView* knob = childNamed(root.get(), "knob");
    ASSERT_TRUE(knob);
    // Fatal, because the next line reads made[0].
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(static_cast<IUnknown*>(knob), made[0]);
    EXPECT_EQ(knob->getSize(), Rect(10, 10, 40, 40));

    // Taking the name out works on the theme already loaded too: the same form, made again below,
    // has no knob.
    EXPECT_TRUE(manager.unregisterControlClass("Knob"));
    auto again = adoptRef(theme->createView("Main", nullptr));
    EXPECT_FALSE(childNamed(again.get(), "knob"));
}

TEST_F(ThemeForms, TheFormControlHookHearsOfRegisteredControlsWithTheFormsController) {
    IThemeManager& manager = ZorvGetThemeManager();
    ASSERT_TRUE(manager.registerControlClass("Knob", kKnobClass));
    std::vector<std::string> heard;
    // The hook refers to heard, a local of this test, so it has to be taken out before the test
    // returns. It checks the size inside the call because a check after createView could not show
    // that the rect was set before the hook ran.
    manager.setFormControlHook([&](IView& view, IUnknown* given) {
        heard.push_back(textOf(&view, kViewName) +
                        (given == controller.get() ? " with the controller" : " without"));
        EXPECT_EQ(view.getSize(), Rect(10, 10, 40, 40)) << "told once its properties are set";
    });
    auto root = adoptRef(theme->createView("Main", controller.get()));
    ASSERT_TRUE(root);
    // "Main" also makes the header, the list, the row and the meter. One single entry shows that
    // none of these reached the hook.
    EXPECT_EQ(heard, std::vector<std::string>{"knob with the controller"})
        << "the GUI's own views are not told";
    // An empty function turns the hook off. The form made next has a knob again, yet the count
    // stays at one.
    manager.setFormControlHook({});
    auto again = adoptRef(theme->createView("Main", controller.get()));
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(ThemeForms, TheModelHookHearsOfNamedRegisteredControlsAfterTheControlHook) {
    IThemeManager& manager = ZorvGetThemeManager();
    ASSERT_TRUE(manager.registerControlClass("Knob", kKnobClass));
    // Three views for three outcomes: a registered control with a name, one without a name, and
    // one of the GUI's own views.
    auto conditional = test::makeTheme(R"(<Theme name="models">
      <Form name="Lists" rect="0,0,100,100">
        <View class="Knob" name="channel" rect="0,0,10,10"/>
        <View class="Knob" rect="0,10,10,10"/>
        <View name="plain" rect="0,20,10,10"/>
      </Form>
    </Theme>)");
    ASSERT_TRUE(conditional);
    std::vector<std::string> heard;
    manager.setFormControlHook(
        [&](IView& view, IUnknown*) { heard.push_back("control " + textOf(&view, kViewName)); });
    // Both hooks write to the same list, so the comparison below checks their order as well as
    // their calls. "channel" gives a control entry and then a model entry, the unnamed knob gives
    // only "control " with nothing after it, and "plain" gives nothing.
    manager.setFormModelHook([&](IView& view, IUnknown* given) {
        heard.push_back("model " + textOf(&view, kViewName) +
                        (given == controller.get() ? " with the controller" : " without"));
    });
    auto root = adoptRef(conditional->createView("Lists", controller.get()));
    ASSERT_TRUE(root);
    // An unnamed control names no model; the GUI's own views are not told.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"control channel", "model channel with the controller", "control "}));
    // Both hooks refer to locals of this test and are emptied before those go away.
    manager.setFormControlHook({});
    manager.setFormModelHook({});
}

TEST_F(ThemeForms, ConditionsGoToTheConditionHookOnceTheViewIsMade) {
    auto conditional = test::makeTheme(R"(<Theme name="conditions">
      <Form name="Strip" rect="0,0,100,100">
        <View name="always" rect="0,0,10,10"/>
        <View name="box" rect="0,10,50,20" if="ValueEdit/isValueEditing">
          <View name="inside" rect="0,0,50,20"/>
        </View>
        <View class="ScrollView" name="list" rect="0,30,50,20" if="!options/channelTypes=1"/>
      </Form>
    </Theme>)");
    ASSERT_TRUE(conditional);
    // What the hook saw, copied at the moment of the call. The child count must be taken then, as
    // counting after createView would not show whether the inner views were there in time.
    struct Heard {
        std::string view;
        std::string condition;
        bool withController;
        std::int32_t children;
    };
    std::vector<Heard> heard;
    ZorvGetThemeManager().setFormConditionHook([&](IView& view, IUnknown* given, const char* condition) {
        heard.push_back(
            {textOf(&view, kViewName), condition, given == controller.get(), view.countChildren()});
        // Plays the part of a condition that does not hold. The form makes the view in any case,
        // and it is up to the hook to hide it.
        view.setVisible(false);
    });
    auto root = adoptRef(conditional->createView("Strip", controller.get()));
    ASSERT_TRUE(root);
    // Two calls for three views, in document order: "always" has no condition, so the hook does
    // not hear of it.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].view, "box");
    EXPECT_EQ(heard[0].condition, "ValueEdit/isValueEditing");
    EXPECT_TRUE(heard[0].withController);
    EXPECT_EQ(heard[0].children, 1) << "told once the views inside are made";
    EXPECT_EQ(heard[1].view, "list");
    // The condition arrives exactly as written, with its leading exclamation mark, so reading a
    // negation is the hook's work.
    EXPECT_EQ(heard[1].condition, "!options/channelTypes=1");
    EXPECT_TRUE(childNamed(root.get(), "always")->isVisible());
    EXPECT_FALSE(childNamed(root.get(), "box")->isVisible());

    // Nothing can judge a condition without the hook: the view is shown.
    ZorvGetThemeManager().setFormConditionHook({});
    auto unjudged = adoptRef(conditional->createView("Strip", controller.get()));
    ASSERT_TRUE(unjudged);
    EXPECT_TRUE(childNamed(unjudged.get(), "box")->isVisible());
}

TEST_F(ThemeForms, UserControlsComeFromTheNameHook) {
    // Name and title are kept as strings rather than as the pointers handed in, so they can be
    // compared after createView has returned.
    struct Call {
        std::string name;
        IUnknown* controller;
        Rect size;
        std::string title;
    };
    std::vector<Call> calls;
    ObjectRef<IView> meter = makeView();
    ZorvGetThemeManager().setUserControlFactory(
        [&](const char* name, IUnknown* formController, const Rect& size, const char* title) -> IView* {
            calls.push_back({name, formController, size, title});
            if (std::string(name) != "Meter") return nullptr;
            // The form takes over the reference that the factory returns, while meter keeps its
            // own. Without this call both would give back the same one.
            meter->retain();
            return meter.get();
        });
    auto root = adoptRef(theme->createView("Main", controller.get()));
    ASSERT_TRUE(root);
    // Only the element of class UserControl asks the factory; the other views of the form do not.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "Meter");
    EXPECT_EQ(calls[0].controller, static_cast<IUnknown*>(static_cast<IViewController*>(controller.get())));
    // The factory is given edges, not the width and height of the document: 40 + 20 = 60 and 40 +
    // 60 = 100.
    EXPECT_EQ(calls[0].size, Rect(40, 40, 60, 100));
    EXPECT_EQ(calls[0].title, "Level");
    EXPECT_EQ(childNamed(root.get(), "Meter"), meter.get());

    // Without a control of that name the form makes a plain user-control view.
    ZorvGetThemeManager().setUserControlFactory(
        [](const char*, IUnknown*, const Rect&, const char*) -> IView* { return nullptr; });
    // Setting the second factory has dropped the first, which refers to locals of this test. The
    // new one captures nothing.
    auto plain = adoptRef(theme->createView("Main", nullptr));
    IView* placeholder = childNamed(plain.get(), "Meter");
    ASSERT_TRUE(placeholder);
    // The test still holds meter, so its address cannot have been given to the new view, and the
    // comparison means something.
    EXPECT_NE(placeholder, meter.get());
}

TEST_F(ThemeForms, TitlesGoThroughTheStringTable) {
    // The scope handed to the hook is the theme's name. For the root view "forms" and "Main
    // Window" are joined to "forms:Main Window!".
    ZorvSetStringTableHook(
        [](IUnknown*, const char* scope, const char* text) { return std::string(scope) + ":" + text + "!"; });
    auto root = adoptRef(theme->createView("Main", nullptr));
    ASSERT_TRUE(root);
    EXPECT_EQ(textOf(root.get(), kViewTitle), "forms:Main Window!");
    ZorvSetStringTableHook(nullptr);
    // Without a hook the text comes back unchanged.
    EXPECT_EQ(ZorvTranslateText(nullptr, "any", "Same"), "Same");
}

TEST_F(ThemeForms, FormsTheThemeLacksComeFromTheBuiltInTheme) {
    // hasForm speaks only of the theme's own forms, so it says no although createView finds the
    // form in the built-in theme.
    EXPECT_FALSE(theme->hasForm("AboutApplication"));
    auto about = adoptRef(theme->createView("AboutApplication", controller.get()));
    ASSERT_TRUE(about);
    // The view belongs to the theme that had the form.
    EXPECT_EQ(objectOf(about.get(), kViewTheme),
              static_cast<IUnknown*>(ZorvGetThemeManager().getDefaultTheme()));
    // A name that neither theme has gives null, and so does a null name in the next line.
    EXPECT_FALSE(adoptRef(theme->createView("NoSuchForm", controller.get())));
    EXPECT_FALSE(adoptRef(theme->createView(nullptr, nullptr)));
}

// A control's text is drawn on the back of the view around it: a control that names no style reads with
// that view's colours, not with the defaults (black text on a dark page).
TEST_F(ThemeForms, ControlsWithoutAStyleTakeTheStyleOfTheViewAroundThem) {
    ASSERT_TRUE(ZorvGetThemeManager().registerControlClass("Knob", kKnobClass));
    // Takes the place of the fixture's theme. "Panel" inherits from "Page" but is a style object
    // of its own, so the pointer comparison below can tell which of the two a control was given.
    theme = test::makeTheme(R"(<Theme name="styled">
  <Style name="Page"><Color key="backcolor" color="#202226"/><Color key="textcolor" color="#EDEDED"/></Style>
  <Style name="Panel" inherit="Page"><Color key="backcolor" color="#2C2F35"/></Style>
  <Style name="Own"><Color key="textcolor" color="#E0A030"/></Style>
  <Form name="Page" rect="0,0,200,100" visualstyle="Page">
    <View class="Knob" name="onPage" rect="0,0,10,10"/>
    <View class="Knob" name="own" rect="0,0,10,10" visualstyle="Own"/>
    <View name="group" rect="0,20,200,80" visualstyle="Panel">
      <View class="Knob" name="inPanel" rect="0,0,10,10"/>
      <View name="plainInPanel" rect="0,0,10,10"/>
    </View>
    <View name="plain" rect="0,0,10,10">
      <View class="Knob" name="inPlain" rect="0,0,10,10"/>
    </View>
  </Form>
  <Form name="Unstyled" rect="0,0,50,50"><View class="Knob" name="alone" rect="0,0,10,10"/></Form>
</Theme>)");
    ASSERT_TRUE(theme);
    auto page = adoptRef(theme->createView("Page", nullptr));
    auto unstyled = adoptRef(theme->createView("Unstyled", nullptr));
    ASSERT_TRUE(page && unstyled);
    // Either lookup may give null; childNamed passes that on, and the check inside the loop then
    // reports the case by its text.
    IView* group = childNamed(page.get(), "group");
    IView* plain = childNamed(page.get(), "plain");
    struct Case {
        const char* what;
        IView* view;
        const char* style; // null: none
    };
    // The nearest view around the control that has a style decides. "inPanel" stops at the group
    // and gets "Panel", while "inPlain" finds no style on its parent and goes on up to the form's
    // "Page".
    const Case cases[] = {
        {"a control on the form takes the form's", childNamed(page.get(), "onPage"), "Page"},
        {"a control naming its own keeps it", childNamed(page.get(), "own"), "Own"},
        {"a control in a styled group takes the group's", childNamed(group, "inPanel"), "Panel"},
        {"a plain view keeps none: it would paint a back", childNamed(group, "plainInPanel"), nullptr},
        {"a plain view in between passes the form's on", childNamed(plain, "inPlain"), "Page"},
        {"a control in a form without a style has none", childNamed(unstyled.get(), "alone"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.view);
        EXPECT_EQ(objectOf(c.view, kViewVisualStyle),
                  c.style ? static_cast<IUnknown*>(theme->getStyle(c.style)) : nullptr);
    }
}

// The field what is the name the form is asked for by. The list holds names that must be direct
// children of the root; when it is empty, the test still checks that the form exists, can be made
// and has a size.
struct BuiltInForm {
    std::string what;
    std::vector<std::string> children;
};

// Built on the plain GUI fixture, since these forms need neither the test theme nor the knob
// factory.
class BuiltInForms : public test::GUITest, public ::testing::WithParamInterface<BuiltInForm> {};

TEST_P(BuiltInForms, MakeTheirViews) {
    ITheme* builtIn = ZorvGetThemeManager().getDefaultTheme();
    ASSERT_TRUE(builtIn);
    EXPECT_TRUE(builtIn->hasForm(GetParam().what.c_str()));
    // Each of these forms must be makeable without a controller.
    auto root = adoptRef(builtIn->createView(GetParam().what.c_str(), nullptr));
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->getSize().isEmpty());
    for (const std::string& child : GetParam().children)
        EXPECT_TRUE(childNamed(root.get(), child)) << child;
}

// Add an entry here for a new built-in form. gtest accepts only letters, digits and underscores in
// a case name, and form names such as "Zorv/LocaleOption" or "Standard.ColorPickerPopup" hold
// other characters, so the names come from test::CaseName.
INSTANTIATE_TEST_SUITE_P(
    Themes, BuiltInForms,
    ::testing::Values(BuiltInForm{"Standard", {}}, BuiltInForm{"AboutApplication", {"appTitle", "okay"}},
                      BuiltInForm{"UserOptionDialog",
                                  {"OptionList", "OptionView", "apply", "okay", "cancel"}},
                      BuiltInForm{"Standard.ColorPickerPopup", {"palette", "presets"}},
                      BuiltInForm{"Zorv/ContentLocationOption", {}}, BuiltInForm{"Zorv/AutoSaveOption", {}},
                      BuiltInForm{"Zorv/UserInterfaceOption", {}}, BuiltInForm{"Zorv/DpiAwarenessOption", {}},
                      BuiltInForm{"Zorv/GraphicsEngineOption", {}}, BuiltInForm{"Zorv/LocaleOption", {}},
                      BuiltInForm{"StorePresetDialog", {}}, BuiltInForm{"Zorv/StorePresetDialog", {}},
                      BuiltInForm{"Zorv/PresetBrowserPopup", {"header", "presetList", "details"}},
                      BuiltInForm{"Zorv/PresetBrowserFilters", {}}, BuiltInForm{"RenameDialog", {}},
                      BuiltInForm{"NewFolder", {}}, BuiltInForm{"RenameBrowserTabDialog", {}},
                      BuiltInForm{"Zorv/TaskListDialog", {"headerText", "taskList", "okay", "cancel"}}),
    test::CaseName());

} // namespace
} // namespace tz
