// An editor pressed in a window takes the focus: the window system's text input is on while it edits (so a
// real keyboard reaches it), and a press elsewhere ends its edit.
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "framework/controls/stock/TextControls.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

// Presses and typed text go into a window as backend events, and the results are read from the
// focus view, the backend's text input state, a string parameter and a recording controller. The
// window holds a text editor on the left and a plain view on the right. The parameter starts as
// "hello" and is tied to both the editor and the controller, so an edit shows in its text and in
// the recorded events.
class EditorFocusTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        registerStockControls();
        window = makeWindow(Rect(0, 0, 300, 100));
        ObjectRef<IView> view = makeView(TextEditor::kClassID, Rect(20, 20, 200, 60));
        editor = view.get();
        window->addChild(editor);
        ObjectRef<IView> plain = makeView(Rect(220, 20, 280, 60));
        elsewhere = plain.get();
        window->addChild(elsewhere);
        name->fromString(String::fromUTF8("hello"), false);
        name->connect(controller.get(), 1);
        ASSERT_TRUE(getParameterControl(editor)->setParameter(name.get()));
        gui.runPass();
    }
    void TearDown() override {
        window = nullptr;
        unregisterStockControls();
        GUITest::TearDown();
    }

    // The pass after each event lets it take effect before the next one is sent or a result is
    // read.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }
    void click(Point at) {
        send(test::pressAt(idOf(window.get()), at));
        send(test::releaseAt(idOf(window.get()), at));
    }

    ObjectRef<IView> window;
    // The window keeps its children, so these raw pointers outlive the local references in SetUp.
    IView* editor = nullptr;
    IView* elsewhere = nullptr;
    ObjectRef<StringParam> name = makeRef<StringParam>(MutableCString("name"));
    ObjectRef<test::RecordingController> controller = makeRef<test::RecordingController>();
};

TEST_F(EditorFocusTest, APressedEditorTurnsTextInputOnAndAPressElsewhereEndsItsEdit) {
    EXPECT_FALSE(backend->isTextInputOn());
    click(Point(190, 40));
    EXPECT_EQ(ZorvGetFocusView(), editor);
    EXPECT_TRUE(backend->isTextInputOn()) << "a keyboard could not type into the editor";

    send(test::textInput(idOf(window.get()), "!"));
    // x = 250 lies in the plain view (220 to 280), outside the editor, which ends at 200.
    click(Point(250, 40));
    EXPECT_FALSE(backend->isTextInputOn());
    String text;
    name->getString(text);
    EXPECT_EQ(text.toUTF8(), "hello!");
    // Calling back() on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(controller->events.empty());
    EXPECT_EQ(controller->events.back(), "end");
}

} // namespace
} // namespace tz
