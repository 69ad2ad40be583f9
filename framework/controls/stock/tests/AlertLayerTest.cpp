// Alerts drawn as modal layers of their window: the button pressed answers, anything else answers the
// harmless reply, and headless scripts and records keep working.
#include "framework/controls/stock/AlertLayer.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

class AlertLayerTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvResetServices();
        window = makeWindow(Rect(0, 0, 400, 300));
        windowId = idOf(window.get());
    }
    void TearDown() override {
        window = nullptr;
        ZorvResetServices();
        GUITest::TearDown();
    }

    /** Where a button of a layer centred in the window is, in window coordinates. */
    Point buttonCentre(std::int32_t button) const {
        const Rect r = AlertLayer::buttonRectAmong(3, button);
        const Point origin((400 - AlertLayer::kWidth) / 2, (300 - AlertLayer::kHeight) / 2);
        return Point(origin.x + (r.left + r.right) / 2, origin.y + (r.top + r.bottom) / 2);
    }
    void click(Point at) {
        backend->inject(test::pressAt(windowId, at));
        backend->inject(test::releaseAt(windowId, at));
    }

    static AlertLayerContent question() { return {"question", 1, "Save the song?", {"Yes", "No", "Cancel"}}; }

    ObjectRef<IView> window;
    WindowId windowId = 0;
};

struct InputCase {
    const char* what;
    enum Kind { kClickButton, kDragOff, kReturn, kEscape, kNothing } kind;
    std::int32_t button;
    std::int32_t reply;
};

const InputCase kInputs[] = {
    {"click first", InputCase::kClickButton, 0, 0},
    {"click second", InputCase::kClickButton, 1, 1},
    {"click third", InputCase::kClickButton, 2, 2},
    // A press that leaves its button chooses nothing; the run then ends with the harmless reply.
    {"press and drag off", InputCase::kDragOff, 0, 2},
    {"return", InputCase::kReturn, 0, 0},
    {"escape", InputCase::kEscape, 0, 2},
    {"nothing queued", InputCase::kNothing, 0, 2},
};

class AlertInputTest : public AlertLayerTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(AlertInputTest, TheButtonChosenAnswersAndAnythingElseIsHarmless) {
    const InputCase& c = GetParam();
    switch (c.kind) {
    case InputCase::kClickButton:
        click(buttonCentre(c.button));
        break;
    case InputCase::kDragOff:
        backend->inject(test::pressAt(windowId, buttonCentre(c.button)));
        backend->inject(test::moveTo(windowId, Point(5, 5)));
        backend->inject(test::releaseAt(windowId, Point(5, 5)));
        break;
    case InputCase::kReturn:
        backend->inject(test::keyInput(windowId, KeyEvent::kDown, kKeyReturn));
        break;
    case InputCase::kEscape:
        backend->inject(test::keyInput(windowId, KeyEvent::kDown, kKeyEscape));
        break;
    case InputCase::kNothing:
        break;
    }
    EXPECT_EQ(runAlertLayer(window.get(), question()), c.reply);
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("question");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Save the song?");
    EXPECT_EQ(shown->number, 1);
    EXPECT_EQ(shown->reply, c.reply);
    EXPECT_FALSE(shown->scripted);
}

INSTANTIATE_TEST_SUITE_P(Inputs, AlertInputTest, ::testing::ValuesIn(kInputs), test::CaseName());

TEST_F(AlertLayerTest, AScriptedReplyAnswersWithoutShowingAnything) {
    ZorvGetHeadlessUI().addReply(ScriptedReply{"question", "song", 1, 7, {}});
    click(buttonCentre(0));                                // left in the queue: no layer takes it
    EXPECT_EQ(runAlertLayer(window.get(), question()), 2); // 7 is held to the last button
    EXPECT_EQ(ZorvGetHeadlessUI().countReplies(), 0);
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("question");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->scripted);
    EXPECT_EQ(shown->reply, 2);
}

TEST_F(AlertLayerTest, NoWindowOrNoButtonsAnswerHarmlessly) {
    EXPECT_EQ(runAlertLayer(nullptr, question()), 2);
    EXPECT_EQ(runAlertLayer(window.get(), AlertLayerContent{"alert", 0, "Done", {}}), 0);
    EXPECT_EQ(ZorvGetHeadlessUI().getShown().size(), 2u);
}

// A text longer than a line is broken at words and the layer grows to show it whole, its buttons at the
// bottom; a short one keeps the least height.
TEST_F(AlertLayerTest, ALongTextIsShownWholeOnLinesOfTheLayersWidth) {
    struct Case {
        const char* what;
        std::string text;
        bool taller;
    };
    std::string longText;
    for (int word = 0; word < 60; ++word)
        longText += "settings ";
    std::string endless;
    for (int word = 0; word < 2000; ++word)
        endless += "words ";
    const Case cases[] = {
        {"one line", "Done", false}, {"many lines", longText, true}, {"more than fit", endless, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* made = new AlertLayer(AlertLayerContent{"alert", 0, c.text, {"OK"}});
        ObjectRef<IView> view = adoptRef(made->getView());
        ASSERT_TRUE(view);
        EXPECT_EQ(made->getHeight() > AlertLayer::kHeight, c.taller);
        EXPECT_LE(made->getHeight(), AlertLayer::kMaxHeight);
        EXPECT_EQ(made->getHeight(), AlertLayer::heightFor(c.text));
        EXPECT_EQ(made->buttonRect(0).bottom, made->getHeight() - AlertLayer::kMargin);
    }
}

TEST_F(AlertLayerTest, ContentIsHeldToItsLimits) {
    std::string text(AlertLayer::kMaxTextBytes - 1, 'a');
    text += "\xC3\xA9\xC3\xA9"; // a two-byte character across the limit is not split
    auto* made = new AlertLayer(AlertLayerContent{"alert", 0, text, {"1", "2", "3", "4", "5"}});
    // The view holds the control; the maker's reference to the view ends both.
    ObjectRef<IView> view = adoptRef(made->getView());
    ASSERT_TRUE(view);
    const AlertLayer& layer = *made;
    EXPECT_EQ(layer.getText(), std::string(AlertLayer::kMaxTextBytes - 1, 'a'));
    EXPECT_EQ(layer.countButtons(), AlertLayer::kMaxButtons);
    EXPECT_TRUE(layer.buttonRect(AlertLayer::kMaxButtons).isEmpty());
    EXPECT_EQ(layer.buttonAt(Point(-1, -1)), -1);
}

// The platform's alert boxes, once the controls' presenter is installed, show as layers when run modally.
class AlertBoxLayerTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvResetServices();
        previousFactory = ZorvGetAsyncOperationFactory();
        ZorvSetAsyncOperationFactory([]() -> IAsyncOperation* { return new test::TestOperation; });
        window = makeWindow(Rect(0, 0, 400, 300));
        windowId = idOf(window.get());
        installAlertLayers();
    }
    void TearDown() override {
        uninstallAlertLayers();
        window = nullptr;
        ZorvResetServices();
        ZorvSetAsyncOperationFactory(previousFactory);
        GUITest::TearDown();
    }
    static ObjectRef<IString> text(const char* utf8) {
        return adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, utf8, -1));
    }
    static ObjectRef<IAlertBox> makeAlert() {
        void* out = nullptr;
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(kAlertBoxClass, IAlertBox::iid, &out), kResultOk);
        return adoptRef(static_cast<IAlertBox*>(out));
    }
    /** A button's centre, the layer centred in the 400 by 300 window. */
    static Point buttonCentre(std::int32_t buttons, std::int32_t button) {
        const Rect r = AlertLayer::buttonRectAmong(buttons, button);
        return Point((400 - AlertLayer::kWidth) / 2 + (r.left + r.right) / 2,
                     (300 - AlertLayer::kHeight) / 2 + (r.top + r.bottom) / 2);
    }

    ObjectRef<IView> window;
    WindowId windowId = 0;
    AsyncOperationFactory previousFactory = nullptr;
    HeadlessUI& headless = ZorvGetHeadlessUI();
};

TEST_F(AlertBoxLayerTest, AModalQuestionAnswersTheButtonClickedInItsLayer) {
    ObjectRef<IAlertBox> alert = makeAlert();
    alert->initializeQuestion(text("Save the song?").get(), IAlertBox::kYesNoCancel);
    const Point no = buttonCentre(3, 1);
    backend->inject(test::pressAt(windowId, no));
    backend->inject(test::releaseAt(windowId, no));
    EXPECT_EQ(alert->runModal(), 1);
    const ShownUI* shown = headless.lastShown("question");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->reply, 1);
    EXPECT_EQ(headless.getShown().size(), 1u); // recorded once, by the alert box
}

TEST_F(AlertBoxLayerTest, ScriptsStillAnswerAndNothingQueuedIsHarmless) {
    ObjectRef<IAlertBox> alert = makeAlert();
    alert->initializeQuestion(text("Quit?").get(), IAlertBox::kYesNo);
    headless.addReply(ScriptedReply{"question", "Quit", -1, 0, {}});
    EXPECT_EQ(alert->runModal(), 0);
    EXPECT_TRUE(headless.lastShown("question")->scripted);
    EXPECT_EQ(alert->runModal(), 1); // no script left and no input: No
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
}

// A program with no window open (a start that ends before its windows, a quit after them) still shows
// its alert: in a window of its own, which goes once the alert is answered.
TEST_F(AlertBoxLayerTest, WithNoWindowOpenTheAlertShowsInAWindowOfItsOwn) {
    gui.closeWindow(window.get());
    window = nullptr;
    ASSERT_EQ(gui.countWindows(), 0);
    const WindowId own = windowId + 1; // the back end numbers its windows in order
    const Rect yes = AlertLayer::buttonRectAmong(2, 0);
    const Point at((yes.left + yes.right) / 2, (yes.top + yes.bottom) / 2);
    backend->inject(test::pressAt(own, at));
    backend->inject(test::releaseAt(own, at));

    ObjectRef<IAlertBox> alert = makeAlert();
    alert->initializeQuestion(text("Quit anyway?").get(), IAlertBox::kYesNo);
    EXPECT_EQ(alert->runModal(), 0) << "Yes, clicked in the alert's own window";
    EXPECT_EQ(gui.countWindows(), 0) << "the window went with the alert";
    EXPECT_FALSE(backend->hasWindow(own));
}

TEST_F(AlertBoxLayerTest, ARunWithoutBlockingShowsNoLayer) {
    ObjectRef<IAlertBox> alert = makeAlert();
    alert->initialize(text("Saved").get(), IAlertBox::kInformation);
    const Point ok = buttonCentre(1, 0);
    backend->inject(test::pressAt(windowId, ok)); // stays queued: no nested run reads it
    ObjectRef<IAsyncOperation> operation = adoptRef(alert->runAsync());
    ASSERT_TRUE(operation);
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    EXPECT_EQ(headless.lastShown("alert")->reply, 0);
}

} // namespace
} // namespace tz
