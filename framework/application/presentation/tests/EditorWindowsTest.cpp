// Editor windows: which object an "object://" address names, the window registered for it, and the
// visibility parameters that follow and drive the windows.
#include "framework/application/presentation/EditorWindows.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/presentation/tests/PresentationTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tz {
namespace {

/** A manager under the root with a list and one item in it: "Devices/NetworkList/Studio". */
class EditorWindowTest : public test::PresentationTest {
protected:
    // The base fixture goes first, as it sets the application id that the addresses in these tests
    // must name. detach() hands the list's and the item's references over to their parents.
    void SetUp() override {
        PresentationTest::SetUp();
        auto list = makeRef<Component>(String("NetworkList"));
        list->addChild(makeRef<Component>(String("Studio")).detach());
        manager->addChild(list.detach());
        RootComponent::instance().addChild(manager.get());
        manager->retain(); // the root holds one reference, the fixture another
    }
    void TearDown() override {
        // removeChild() gives the root's reference back to the caller, so it is released here. If
        // the manager was not removed there is nothing to give back, and a release would take away
        // the fixture's own reference.
        if (RootComponent::instance().removeChild(manager.get())) manager->release();
        PresentationTest::TearDown();
    }
    // The path starts below the manager, so "Devices" is not part of it.
    IUnknown* item() const { return identityOf(manager->lookupChild(String("NetworkList/Studio"))); }
    // An object with several interfaces can be reached through different pointers. Asking for
    // IUnknown gives one pointer per object, so two results can be compared with ==. The result is
    // not retained: the reference taken here ends with the return, and the object must be held
    // elsewhere, here by the component tree.
    static IUnknown* identityOf(IUnknown* object) {
        const ObjectRef<IUnknown> unknown = adoptRef(tz::queryInterface<IUnknown>(object));
        return unknown.get();
    }

    ObjectRef<Component> manager = makeRef<Component>(String("Devices"));
};

enum class Names { kNothing, kManager, kItem };

struct AddressCase {
    const char* what;
    const char* address;
    Names names;
};

// gtest prints a parameter through this operator, so a failing case shows its description rather
// than its bytes.
std::ostream& operator<<(std::ostream& out, const AddressCase& c) { return out << c.what; }

class Addresses : public EditorWindowTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(Addresses, NameAnObjectBelowTheRootOnly) {
    const AddressCase& c = GetParam();
    // item() and identityOf() both give the IUnknown pointer, which is also what resolve() has to
    // answer for the comparison to hold.
    IUnknown* expected = c.names == Names::kItem      ? item()
                         : c.names == Names::kManager ? identityOf(manager->asUnknown())
                                                      : nullptr;
    EXPECT_EQ(EditorWindows::resolve(c.address), expected);
}

// An address is resolved when its host equals the application id set by the fixture,
// "presentationtest", and its path leads from the root to a child. "Devices/../Devices" would end
// at the manager again if the step up were followed, so its null result shows that such a step is
// refused and not merely lost.
INSTANTIATE_TEST_SUITE_P(
    EditorWindows, Addresses,
    ::testing::Values(
        AddressCase{"an item", "object://presentationtest/Devices/NetworkList/Studio", Names::kItem},
        AddressCase{"a manager", "object://presentationtest/Devices", Names::kManager},
        AddressCase{"another application", "object://otherapp/Devices/NetworkList/Studio", Names::kNothing},
        AddressCase{"no application", "object:///Devices/NetworkList/Studio", Names::kNothing},
        AddressCase{"an unknown child", "object://presentationtest/Devices/NetworkList/Other",
                    Names::kNothing},
        AddressCase{"a step up", "object://presentationtest/Devices/../Devices", Names::kNothing},
        AddressCase{"a step up from the root", "object://presentationtest/..", Names::kNothing},
        AddressCase{"a dot", "object://presentationtest/Devices/./NetworkList/Studio", Names::kNothing},
        AddressCase{"an empty segment", "object://presentationtest/Devices//NetworkList/Studio",
                    Names::kNothing},
        AddressCase{"the root itself", "object://presentationtest/", Names::kNothing},
        AddressCase{"no path", "object://presentationtest", Names::kNothing},
        AddressCase{"another scheme", "file://presentationtest/Devices", Names::kNothing},
        AddressCase{"no address", nullptr, Names::kNothing}),
    test::CaseName());

// A refused registration must leave nothing behind under the window's name, so the same
// description can be registered afterwards with a good address.
TEST_F(EditorWindowTest, AWindowIsRegisteredForTheObjectItsAddressNames) {
    WindowDescription window;
    window.name = "Studio";
    window.form = "Editor";
    window.style = "Popup";
    EXPECT_FALSE(
        EditorWindows::registerWindow(window, "object://presentationtest/Devices/NetworkList/Other"));
    EXPECT_FALSE(ZorvGetWindowManager().isRegistered("Studio"));

    ASSERT_TRUE(
        EditorWindows::registerWindow(window, "object://presentationtest/Devices/NetworkList/Studio"));
    ASSERT_TRUE(ZorvGetWindowManager().openWindow("Studio"));
    // Opening the window makes its view through the theme, which notes the controller it was
    // given. One entry means that one view was made, and its controller is the object the address
    // named.
    ASSERT_EQ(theme->controllers.size(), 1u);
    EXPECT_EQ(identityOf(theme->controllers[0]), item());
    ZorvGetWindowManager().closeWindow("Studio");
    ZorvGetWindowManager().unregisterWindow("Studio");
}

// Tests both directions: setting the parameter shows or hides the window, and a change made at the
// window manager turns up in the parameter.
TEST_F(EditorWindowTest, AVisibilityParameterFollowsItsWindowAndShowsOrHidesIt) {
    WindowDescription window;
    window.name = "Studio";
    window.form = "Editor";
    ASSERT_TRUE(
        EditorWindows::registerWindow(window, "object://presentationtest/Devices/NetworkList/Studio"));
    IWindowManager& windows = ZorvGetWindowManager();
    {
        auto visibility = makeRef<WindowVisibility>();
        EXPECT_EQ(visibility->getParameter(""), nullptr);
        EXPECT_EQ(visibility->getParameter(nullptr), nullptr);
        IParameter* visible = visibility->getParameter("Studio");
        ASSERT_NE(visible, nullptr);
        EXPECT_EQ(visibility->getParameter("Studio"), visible) << "one parameter per window";
        // The window is registered but not shown yet, so the parameter starts at 0.
        EXPECT_EQ(visible->getValue().asInt(), 0);

        struct Step {
            const char* what;
            bool byParameter; // else by the window manager
            bool show;
        };
        // Each step reverses the state left by the one before: 0 to 1, to 0, to 1, to 0. Showing
        // and hiding are thus each done once from either side, and a step without effect would
        // fail. Reordering the steps can lose this.
        for (const Step& step :
             {Step{"shown by the parameter", true, true}, Step{"hidden by the window manager", false, false},
              Step{"shown by the window manager", false, true},
              Step{"hidden by the parameter", true, false}}) {
            SCOPED_TRACE(step.what);
            if (step.byParameter)
                visible->setValue(Variant(step.show ? 1 : 0), true);
            else if (step.show)
                windows.showWindow("Studio", false);
            else
                windows.hideWindow("Studio");
            // Queued signals are delivered here, before the window and the parameter are compared.
            ZorvGetSignalHandler().pump();
            EXPECT_EQ(windows.isWindowShown("Studio"), step.show);
            EXPECT_EQ(visible->getValue().asInt(), step.show ? 1 : 0);
        }
        // A parameter made while its window is shown starts at 1.
        windows.showWindow("Studio", false);
        // A second registry has parameters of its own, so this one is made now and must take its
        // first value from the window.
        auto later = makeRef<WindowVisibility>();
        EXPECT_EQ(later->getParameter("Studio")->getValue().asInt(), 1);
    }
    // Gone with its registry, nothing follows the window any more.
    windows.hideWindow("Studio");
    // Both registries ended with the block above. Pumping after one more change shows that the
    // signal no longer reaches them.
    ZorvGetSignalHandler().pump();
    windows.closeWindow("Studio");
    windows.unregisterWindow("Studio");
}

} // namespace
} // namespace tz
