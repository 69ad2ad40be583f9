/*
 * Checks option elements, which tie one parameter to one stored setting, and the pages, lists and
 * manager built on top of them. The element tests run the same steps against the registry and the
 * framework configuration and compare what isChanged, apply and reload make of each. The page
 * tests work on process-wide state: a parameter's change message reaches a page when the signal
 * handler is pumped, and a dialog is answered by a reply queued in the headless UI beforehand.
 * Pages added to the manager's main list stay there until saveUserOptionState empties it, so the
 * page fixture calls that after each test.
 */
#include "framework/application/options/UserOption.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/settings/Configuration.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/options/UserOptionElement.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tz {
namespace {

std::string utf8(const IString* text) { return ZorvUtf8Of(text); }

// The limits go in before the default and the value, and the value starts equal to the default.
// newIntParam("", 0, 100, 30) therefore begins at 30 inside 0 to 100, and a test that needs a
// difference sets one itself. The pointer comes back raw, for the caller to hand to an element.
IntParam* newIntParam(const char* name, std::int32_t min, std::int32_t max, std::int32_t defaultValue) {
    auto* parameter = new IntParam(MutableCString(name));
    parameter->setMin(Variant(min));
    parameter->setMax(Variant(max));
    parameter->setDefault(Variant(defaultValue));
    parameter->setValue(Variant(defaultValue), false);
    return parameter;
}

/** Each test starts with empty stores for its sections. */
class OptionElements : public ::testing::Test {
protected:
    void SetUp() override {
        // The two stores are emptied in different ways: the framework entry is removed, while the
        // registry entry remains and holds an empty Variant.
        ZorvGetFrameworkConfiguration().removeValue("Test.Options", "value");
        Registry::instance().setValue("Test.Options", "value", Variant());
    }
    // The registry entry is left as the test wrote it; the next SetUp overwrites it.
    void TearDown() override { ZorvGetFrameworkConfiguration().removeValue("Test.Options", "value"); }
};

enum class Store { kRegistry, kFramework };

// The framework element is handed back as its base, ConfigurationElement, so a test makes the same
// calls whichever store is behind them.
ObjectRef<ConfigurationElement> makeElement(Store store, const char* section, const char* key,
                                            IParameter* parameter) {
    if (store == Store::kFramework) return makeRef<FrameworkOptionElement>(section, key, parameter);
    return makeRef<ConfigurationElement>(section, key, parameter);
}

struct StoreCase {
    std::string what;
    Store store;
};

// Lets gtest print a case by its text; without this operator it would fall back to dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const StoreCase& c) { return out << c.what; }

// WithParamInterface adds only the parameter, since OptionElements already derives from Test;
// TestWithParam would bring in a second Test base.
class OptionElementStores : public OptionElements, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(OptionElementStores, NothingStoredComparesWithTheDefaultUntilApplied) {
    auto element = makeElement(GetParam().store, "Test.Options", "value", newIntParam("", 0, 100, 30));
    IParameter* parameter = element->getParameter();
    // A registry value that is empty counts as stored for the registry: start from a missing one.
    Registry::instance().setValue("Test.Options", "value", Variant(30));
    // The framework case compares with the default because its entry is missing, the registry case
    // with the stored 30. Both are 30, so the steps below hold for either store.
    if (GetParam().store == Store::kFramework)
        ZorvGetFrameworkConfiguration().removeValue("Test.Options", "value");
    EXPECT_FALSE(element->isChanged());
    parameter->setValue(Variant(45), false);
    EXPECT_TRUE(element->isChanged());
    // Writes 45 to the store, which is why the same value no longer counts as changed.
    element->apply();
    EXPECT_FALSE(element->isChanged());
    // 10 is never applied, so reload has to bring back the stored 45, neither keeping 10 nor
    // falling back to the default 30.
    parameter->setValue(Variant(10), false);
    element->reload();
    EXPECT_EQ(parameter->getValue().asInt(), 45);
}

// The comparison goes by number and not by the type held in the Variant: a stored integer 1 equals
// the floating-point value 1.0, while 1.5 differs from it and must not be cut down to 1 first.
TEST_P(OptionElementStores, StoredIntegerEqualsFloatingPointValue) {
    auto* parameter = new FloatParam(MutableCString("float"));
    // An upper limit of 10.0 keeps both 1.0 and 1.5 within the range.
    parameter->setMax(Variant(10.0));
    auto element = makeElement(GetParam().store, "Test.Options", "value", parameter);
    if (GetParam().store == Store::kFramework)
        ZorvGetFrameworkConfiguration().setValue("Test.Options", "value", Variant(1));
    else
        Registry::instance().setValue("Test.Options", "value", Variant(1));
    parameter->setValue(Variant(1.0), false);
    EXPECT_FALSE(element->isChanged());
    parameter->setValue(Variant(1.5), false);
    EXPECT_TRUE(element->isChanged());
}

// Each store gets its own number, 2 in the framework configuration and 3 in the registry, so an
// element that reads or writes the wrong one shows up at once.
TEST_P(OptionElementStores, ReloadShowsTheStoredValueOfItsOwnStoreOnly) {
    auto element = makeElement(GetParam().store, "Test.Options", "value", newIntParam("", 0, 100, 7));
    const bool framework = GetParam().store == Store::kFramework;
    ZorvGetFrameworkConfiguration().setValue("Test.Options", "value", Variant(2));
    Registry::instance().setValue("Test.Options", "value", Variant(3));
    element->reload();
    EXPECT_EQ(element->getParameter()->getValue().asInt(), framework ? 2 : 3);
    // After apply exactly one store may hold 9. For the framework element the registry keeps 3 and
    // the configuration becomes 9; for the registry element the registry becomes 9 and the
    // configuration keeps 2.
    element->getParameter()->setValue(Variant(9), false);
    element->apply();
    Variant registry;
    Variant configuration;
    Registry::instance().getValue(registry, "Test.Options", "value");
    ZorvGetFrameworkConfiguration().getValue(configuration, "Test.Options", "value");
    EXPECT_EQ(registry.asInt(), framework ? 3 : 9);
    EXPECT_EQ(configuration.asInt(), framework ? 9 : 2);
}

// Runs each TEST_P of the suite once per entry. Another store would need a value in Store, a
// branch in makeElement and a look at the tests that treat everything but kFramework as the
// registry.
INSTANTIATE_TEST_SUITE_P(Stores, OptionElementStores,
                         ::testing::Values(StoreCase{"registry", Store::kRegistry},
                                           StoreCase{"framework configuration", Store::kFramework}),
                         test::CaseName());

// An empty parameter name is replaced by the section, a dot and the key, which makes it unique per
// setting; a name given by the caller, such as "period", is left alone.
TEST_F(OptionElements, ParameterWithoutNameIsNamedAfterSectionAndKey) {
    ConfigurationElement unnamed("Application.AutoSaver", "enabled", newIntParam("", 0, 1, 0));
    EXPECT_STREQ(unnamed.getParameter()->getName().str(), "Application.AutoSaver.enabled");
    FrameworkOptionElement slider("GUI.Controls.Slider", "mode", newIntParam("", 0, 1, 0));
    EXPECT_STREQ(slider.getParameter()->getName().str(), "GUI.Controls.Slider.mode");
    ConfigurationElement named("Application.AutoSaver", "period", newIntParam("period", 30, 3600, 30));
    EXPECT_STREQ(named.getParameter()->getName().str(), "period");
}

// With no entry to read, reload goes back to the default 30 and discards the unsaved 80. The
// framework store is used because its entry can be truly absent here, whereas the fixture leaves
// an empty value in the registry.
TEST_F(OptionElements, ReloadWithNothingStoredSetsTheDefault) {
    ZorvGetFrameworkConfiguration().removeValue("Test.Options", "value");
    FrameworkOptionElement element("Test.Options", "value", newIntParam("", 0, 100, 30));
    element.getParameter()->setValue(Variant(80), false);
    element.reload();
    EXPECT_EQ(element.getParameter()->getValue().asInt(), 30);
}

// A null parameter is allowed: there is nothing to compare, so isChanged is false, and reload and
// apply only have to return.
TEST_F(OptionElements, ElementWithoutParameterDoesNotFail) {
    ConfigurationElement element("Test.Options", "empty", nullptr);
    element.reload();
    EXPECT_FALSE(element.isChanged());
    element.apply();
}

// ---- pages and lists ----

class OptionPages : public ::testing::Test {
protected:
    void SetUp() override {
        // The signal handler and the headless UI are shared by the whole process, so both are
        // reset before a test as well as after it.
        ZorvResetSignalHandler();
        ZorvGetHeadlessUI().reset();
        ZorvGetFrameworkConfiguration().removeValue("Test.Pages", "value");
    }
    void TearDown() override {
        // Empties the manager's main list; pages added by one test would otherwise still be found
        // by the next.
        UserOptionManager::saveUserOptionState();
        ZorvGetHeadlessUI().reset();
        ZorvGetFrameworkConfiguration().removeValue("Test.Pages", "value");
        ZorvResetSignalHandler();
    }
    /** A page with one framework element over "Test.Pages"/"value". */
    static ObjectRef<UserOption> pageWithElement(const char* name) {
        auto page = makeRef<UserOption>(String(name), String("General"));
        // The parameter has no name, so the element calls it "Test.Pages.value", which is the name
        // tests look it up by. Its default is 5, and that is what it is compared with while
        // nothing is stored.
        page->addElement(new FrameworkOptionElement("Test.Pages", "value", newIntParam("", 0, 100, 5)));
        return page;
    }
};

TEST_F(OptionPages, FacesReportNamesTitlesAndPages) {
    auto list = makeRef<UserOptionList>(String(), String());
    // A list made without a name calls itself "UserOptions", and its title falls back to that
    // name.
    EXPECT_EQ(list->getName(), String("UserOptions"));
    IUserOptionList* face = list->asUserOptionList();
    EXPECT_EQ(utf8(face->getTitle()), "UserOptions");
    auto* untitled = new UserOption(String("Page"));
    ASSERT_TRUE(list->addOption(untitled));
    // A list accepts any component as a child and counts it, but getOption answers null for one
    // that is no page. Code that walks up to countOptions must therefore test each result, as
    // index 1 shows here.
    ASSERT_TRUE(list->addChild(new Component(String("NotAPage"))));
    EXPECT_EQ(face->countOptions(), 2);
    ASSERT_NE(face->getOption(0), nullptr);
    // Unlike the list, a page without a title does not fall back to its name: it reports an empty
    // title although it is called "Page".
    EXPECT_EQ(utf8(face->getOption(0)->getTitle()), "");
    EXPECT_EQ(face->getOption(1), nullptr);
    EXPECT_EQ(face->getOption(2), nullptr);
    EXPECT_EQ(face->getOption(-1), nullptr);
    EXPECT_EQ(UserOption::fromFace(face->getOption(0)), untitled);

    // queryInterface hands out a new reference, which adoptRef takes over. The face found this way
    // must be the same pointer that asUserOption returns.
    ObjectRef<IUserOption> queried = adoptRef(tz::queryInterface<IUserOption>(untitled->asUnknown()));
    EXPECT_EQ(queried.get(), untitled->asUserOption());
}

TEST_F(OptionPages, ParameterChangesAreForwardedOnlyAsChanged) {
    auto page = pageWithElement("Forwarding");
    test::ScopedObserver observer(page->asUnknown());
    IParameter* parameter = page->getElement(0)->getParameter();
    // The page's parameter list holds the element's own parameter and not a copy, so a change made
    // through either one is the same change.
    ASSERT_EQ(page->getParams().findParameter("Test.Pages.value"), parameter);
    parameter->setValue(Variant(10), true);
    // Pumping after each change delivers its message before the next one is made, so that two
    // changes are seen as two messages.
    ZorvGetSignalHandler().pump();
    parameter->setValue(Variant(11), true);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(), (std::vector<std::string>{"changed", "changed"}));

    // Other messages, and "changed" from a subject that is no parameter, are ignored.
    Message other(MutableCString("other"));
    ObjectRef<ISubject> parameterSubject = adoptRef(tz::queryInterface<ISubject>(parameter));
    // notify is called directly to test each condition alone: first the right subject with the
    // wrong message, then the right message from a plain Object. Neither may add to the two
    // messages already recorded.
    page->notify(parameterSubject.get(), other);
    Message changed(MutableCString("changed"));
    auto notAParameter = makeRef<Object>();
    page->notify(notAParameter.get(), changed);
    EXPECT_EQ(observer.messages().size(), 2u);
}

TEST_F(OptionPages, AClonedPageHoldsEachParameterOnceAndForwardsItsChanges) {
    auto page = pageWithElement("Original");
    page->addElement(new ConfigurationElement("Test.Pages", "other", newIntParam("", 0, 10, 1)));
    ASSERT_TRUE(page->getParams().addParam("own", 7));
    // clone returns a new reference as a plain Object pointer, so it is cast and adopted rather
    // than retained again.
    auto copy = adoptRef(static_cast<UserOption*>(page->clone()));
    ASSERT_EQ(copy->countElements(), 2);

    std::vector<std::string> names;
    for (std::int32_t i = 0; i < copy->getParams().parameterCount(); i++)
        names.emplace_back(copy->getParams().parameterAt(i)->getName().str());
    // The parameters of the elements come first, in element order, followed by the one added to
    // the page itself. A parameter taken over both with its element and with the list would appear
    // twice here.
    EXPECT_EQ(names, (std::vector<std::string>{"Test.Pages.value", "Test.Pages.other", "own"}));
    for (std::int32_t i = 0; i < copy->countElements(); i++)
        EXPECT_EQ(copy->getElement(i)->getParameter(), page->getElement(i)->getParameter()) << i;

    test::ScopedObserver observer(copy->asUnknown());
    // Changes a parameter of the copy's second element; a single "changed" shows that the copy
    // observes it, and observes it once.
    copy->getElement(1)->getParameter()->setValue(Variant(4), true);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(), (std::vector<std::string>{"changed"}));
}

/** An element with no copy of its own: it clones into a plain object. */
class UncopiedElement : public UserOptionElement {
public:
    using UserOptionElement::UserOptionElement;
    void reload() override {}
    // Being changed at all times makes the element traceable: a page that holds it reports
    // needsApply, and a page that left it out does not.
    bool isChanged() const override { return true; }
    void apply() override {}
};

// Copying a page clones its elements and keeps only results that are elements again. Of the two
// elements here the framework one survives, so the copy has one element and, with its value still
// at the default, nothing to apply.
TEST_F(OptionPages, ACopiedPageLeavesOutElementsThatCloneIntoNoElement) {
    auto page = pageWithElement("Original");
    page->addElement(new UncopiedElement(newIntParam("uncopied", 0, 10, 1)));
    auto copy = adoptRef(static_cast<UserOption*>(page->clone()));
    ASSERT_EQ(copy->countElements(), 1);
    EXPECT_TRUE(copy->getElement(0)->canCast<FrameworkOptionElement>());
    EXPECT_TRUE(page->needsApply());
    EXPECT_FALSE(copy->needsApply()) << "asks its copied element only";
}

TEST_F(OptionPages, APageThatGoesStopsForwardingWhileItsCopyGoesOn) {
    auto page = pageWithElement("Original");
    auto copy = adoptRef(static_cast<UserOption*>(page->clone()));
    // Keeps the parameter at hand after the page it was taken from is gone.
    ObjectRef<IParameter> shared = retainRef(page->getElement(0)->getParameter());
    test::ScopedObserver observer(copy->asUnknown());
    shared->setValue(Variant(12), true); // its "changed" is queued for both pages
    // The page goes between queueing and delivery. It has to stop observing the parameter on its
    // way out, or the pump below would deliver to a destroyed object; the copy must still get its
    // message.
    page.reset();
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(), (std::vector<std::string>{"changed"}));
}

// needsApply is true if the modified flag is set or an element differs from its store. opened
// clears the flag, and apply stores the elements; 60 against the default 5 is enough to need apply
// without any flag.
TEST_F(OptionPages, ApplyAndOpenedFollowTheElementsAndTheModifiedFlag) {
    auto page = pageWithElement("Apply");
    IParameter* parameter = page->getElement(0)->getParameter();
    page->opened();
    EXPECT_FALSE(page->needsApply());
    page->setModified(true);
    EXPECT_TRUE(page->needsApply());
    page->opened();
    EXPECT_FALSE(page->needsApply());
    parameter->setValue(Variant(60), false);
    EXPECT_TRUE(page->needsApply());
    EXPECT_TRUE(page->asUserOption()->apply());
    EXPECT_FALSE(page->needsApply());
    Variant stored;
    ASSERT_TRUE(ZorvGetFrameworkConfiguration().getValue(stored, "Test.Pages", "value"));
    EXPECT_EQ(stored.asInt(), 60);
}

TEST_F(OptionPages, IconAndViewNeedATheme) {
    // The braces matter: with round brackets, page(String()) would declare a function instead of a
    // page.
    UserOption page{String()};
    page.setFormName("Zorv/UserOption");
    // Without the root's theme neither exists; an empty page name still asks for "OptionIcon:".
    EXPECT_EQ(page.getIcon(), nullptr);
    EXPECT_EQ(page.makeView("Other", Variant(), Rect()), nullptr);
}

// "Shared" is in both lists and was added to the second one first, yet the main list's page is
// found, so the order of the lists decides and not the order in which pages were added.
TEST_F(OptionPages, FindOptionSearchesListsInOrder) {
    UserOptionManager& manager = UserOptionManager::instance();
    auto second = makeRef<UserOptionList>(String("Second"));
    ASSERT_TRUE(second->addOption(new UserOption(String("Shared"))));
    ASSERT_TRUE(manager.getMainList().addOption(new UserOption(String("Main"))));
    ASSERT_TRUE(manager.addList(second.get()));
    ASSERT_TRUE(manager.getMainList().addOption(new UserOption(String("Shared"))));

    // Starts at the wrong list on purpose, so that the check below proves findOption overwrites
    // it. A failed search sets it to null, and the argument may be left out.
    IUserOptionList* holder = second->asUserOptionList();
    IUserOption* found = manager.findOption(String("Shared"), &holder);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(holder, manager.getMainList().asUserOptionList());
    EXPECT_EQ(manager.findOption(String("Missing"), &holder), nullptr);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(manager.findOption(String("")), nullptr);
}

TEST_F(OptionPages, DialogPreselectsThePageAndStoresTheLastOne) {
    UserOptionManager& manager = UserOptionManager::instance();
    UserOptionList& main = manager.getMainList();
    ASSERT_TRUE(main.addOption(new UserOption(String("First"))));
    auto second = pageWithElement("Second");
    ASSERT_TRUE(main.addOption(ObjectRef<UserOption>(second).get()));
    // The list keeps the reference it is given, as it does with the new pages above, so the one
    // held by second needs a count of its own.
    second->retain();

    ZorvGetHeadlessUI().addReply({"options", "Second", -1, IUserOptionDialog::kOkay, ""});
    // 1 differs from the default 5, which gives the dialog's okay something to apply.
    second->getElement(0)->getParameter()->setValue(Variant(1), false);
    // The auto-save request is heard on the settings channel; the user settings themselves stay unbound.
    XmlSettings::instance().setSignalsEnabled(false);
    auto settingsChannel = makeRef<test::RecordingObserver>();
    // The observer listens only while the dialog runs, so exactly one auto-save request must come
    // from there.
    addNamedObserver(Settings::kChannelName, settingsChannel.get());
    manager.runDialog(nullptr, second->asUserOption());
    removeNamedObserver(Settings::kChannelName, settingsChannel.get());
    XmlSettings::instance().setSignalsEnabled(true);
    EXPECT_EQ(settingsChannel->messages, (std::vector<std::string>{Settings::kAutoSaveSettings}));
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("options");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Second");
    EXPECT_EQ(main.getLastSelected(), String("Second"));

    // Writes the last selection to the settings and empties the main list, so the checks that need
    // the pages come before it.
    UserOptionManager::saveUserOptionState();
    EXPECT_EQ(main.countOptions(), 0);
    // The next start reads the stored choice back.
    UserOptionList restarted;
    Storage storage(XmlSettings::instance().getAttributes(String(UserOptionManager::kSettingsSection)));
    restarted.load(storage);
    EXPECT_EQ(restarted.getLastSelected(), String("Second"));
}

TEST_F(OptionPages, DialogWithoutPagesShowsNothing) {
    UserOptionManager& manager = UserOptionManager::instance();
    // Empties the main list too, so that neither it nor the list passed in has a page to show.
    UserOptionManager::saveUserOptionState();
    auto empty = makeRef<UserOptionList>(String("Empty"));
    manager.runDialog(empty->asUserOptionList(), nullptr);
    EXPECT_EQ(ZorvGetHeadlessUI().lastShown("options"), nullptr);
}

struct LastSelectedCase {
    std::string what;
    Variant stored;
    // Says whether the attribute is written at all, because an absent attribute is a different
    // case from one that holds an empty value.
    bool store;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const LastSelectedCase& c) { return out << c.what; }

class LastSelectedLoading : public ::testing::TestWithParam<LastSelectedCase> {};

// load succeeds in all three cases. Text replaces "Before", the number 12 is read as "12", and
// without the attribute the earlier selection "Before" stays.
TEST_P(LastSelectedLoading, ReadsTextAndKeepsTheValueOtherwise) {
    Attributes attributes;
    if (GetParam().store) attributes.setAttribute(UserOptionList::kLastSelectedKey, GetParam().stored);
    UserOptionList list;
    list.setLastSelected(String("Before"));
    Storage storage(attributes);
    EXPECT_TRUE(list.load(storage));
    EXPECT_EQ(list.getLastSelected().toUTF8(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, LastSelectedLoading,
                         ::testing::Values(LastSelectedCase{"text", Variant("Page"), true, "Page"},
                                           LastSelectedCase{"number", Variant(12), true, "12"},
                                           LastSelectedCase{"missing", Variant(), false, "Before"}),
                         test::CaseName());

} // namespace
} // namespace tz
