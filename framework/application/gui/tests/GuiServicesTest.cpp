/*
 * Tests the helpers that GUI code uses to make views, dialogs and alert boxes, read and write view
 * properties, search a view chain and fetch command arguments. Most tests put a recording double
 * where the helper would reach the real object, through a plug-in manager factory, an application
 * source or the dialog presenter, then compare what the double recorded with a table of cases.
 * These hooks are shared by the whole program, so each replacement has to be taken back: the
 * fixture's TearDown restores the alert box class, scope objects restore the view and dialog
 * builder classes, and tests that set sources or a presenter clear them at their end.
 */
#include "framework/application/gui/GuiServices.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "framework/application/gui/testing/RecordingDialogBuilder.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/core/Logger.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::FakeNativeView;

/** A plain counted object. */
class Thing : public Counted<IUnknown> {};

/** A theme with nothing in it. */
class EmptyTheme : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
};

/** A theme that makes a plain view of one form alone, and keeps the controller it was given. */
class OneFormTheme : public Counted<ITheme> {
public:
    explicit OneFormTheme(const char* form) : form(form) {}
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char* name, IUnknown* given) override {
        // A form that does not match returns before the controller is stored, so controller tells
        // only of a view that was really made.
        if (!name || form != name) return nullptr;
        controller = given;
        // The empty identifier stands for IView's own class, the plain view. detach passes the
        // only reference on to the caller.
        return createGuiObject<IView>(UID()).detach();
    }

    std::string form;
    IUnknown* controller = nullptr; // not retained: the dialog's while it runs
};

/** An alert box that logs how it is used and answers reply. */
class RecordingAlertBox : public Counted<IAlertBox> {
public:
    explicit RecordingAlertBox(std::vector<std::string>& log) : log(log) {}
    void initialize(const IString* text, std::int32_t kind) override {
        log.push_back("initialize " + ZorvUtf8Of(text) + " " + std::to_string(kind));
    }
    void initializeQuestion(const IString* text, std::int32_t kind) override {
        log.push_back("question " + ZorvUtf8Of(text) + " " + std::to_string(kind));
    }
    void initializeWithDetail(const IString* text, IUnknown* detail, std::int32_t number) override {
        lastDetail = detail;
        log.push_back("detail " + ZorvUtf8Of(text) + " " + std::to_string(number));
    }
    std::int32_t runModal() override {
        log.push_back("runModal");
        return 0;
    }
    IAsyncOperation* runAsync() override { return nullptr; }
    const char* getText() const override { return ""; }
    std::int32_t countButtons() const override { return 1; }
    std::int32_t getAlertState() const override { return kIdle; }

    // Static because the box is made inside the helper under test and the factory keeps no pointer
    // to it; the test reads the detail here after the box may be gone.
    static inline IUnknown* lastDetail = nullptr; // not retained: compared only

private:
    // Refers to the fixture's alertLog, so a box must not outlive the test that made it.
    std::vector<std::string>& log;
};

/** Keeps the messages of the warnings the log receives. */
class LogRecorder final : public IAlertSink {
public:
    // The logger is given this object's address, so the recorder has to stay in place while
    // registered and remove itself before it ends. A copy would remove a sink that was never
    // added, which is why copying is deleted.
    LogRecorder() { ZorvGetLogger().addSink(this); }
    virtual ~LogRecorder() { ZorvGetLogger().removeSink(this); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    void receiveAlert(const AlertRecord& record) override {
        // Other record types are dropped, so a test can count warnings exactly without regard to
        // what else is logged.
        if (record.type == AlertRecord::kWarning) warnings.push_back(record.message);
    }

    std::vector<std::string> warnings;
};

// Base of all the tests here. It holds the log that recording alert boxes write to and puts the
// shared error handler and service classes back after each test.
class GuiServicesTest : public test::ServicesTest {
protected:
    void TearDown() override {
        // Errors reported by one test would otherwise be counted in the next; the error report
        // case with no errors depends on a start from zero.
        ZorvGetErrorHandler().clearErrors();
        IPlugInManager& manager = ZorvGetPlugInManager();
        // The replaced factory captures this fixture, so it has to be unregistered before the
        // fixture ends. The service classes are then registered again, which gives later tests the
        // normal alert box.
        manager.unregisterFactory(kAlertBoxClass);
        ZorvRegisterServiceClasses();
        test::ServicesTest::TearDown();
    }

    /** The plug-in manager makes recording alert boxes (or none, with null). */
    void replaceAlertBoxes(bool makeNone) {
        IPlugInManager& manager = ZorvGetPlugInManager();
        manager.unregisterFactory(kAlertBoxClass);
        manager.registerFactory(kAlertBoxClass, [this, makeNone]() -> IUnknown* {
            // Answering null plays a program in which no alert box can be made, the case the
            // helpers must cover by writing text instead.
            if (makeNone) return nullptr;
            // The new box starts with one reference, which goes to whoever asked the manager for
            // it; the factory keeps none.
            return static_cast<IAlertBox*>(new RecordingAlertBox(alertLog));
        });
    }

    std::vector<std::string> alertLog;
};

// Creation by class identifier

TEST_F(GuiServicesTest, CreatesByClassIdentifierAndNullStandsForTheInterface) {
    EXPECT_TRUE(createView(UID())); // the plain view's class is IView's identifier
    EXPECT_TRUE(createView(kUserControlViewClass));
    EXPECT_FALSE(createView(UID(0x12345678, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    EXPECT_TRUE(createDialogBuilder());
    EXPECT_TRUE(AlertBox::create());
    // A class that does not answer the interface gives nothing.
    EXPECT_EQ(createGuiInstance(kAlertBoxClass, IView::iid), nullptr);
}

// Checks that a new builder is handed the theme first and the string table second, and that both
// calls are made even when there is no application to supply them, then with null.
TEST_F(GuiServicesTest, TheDialogBuilderGetsTheApplicationThemeThenItsStringTable) {
    test::RecordingDialogBuilderScope builders;
    ObjectRef<EmptyTheme> theme = makeRef<EmptyTheme>();
    ObjectRef<Thing> table = makeRef<Thing>();
    struct Case {
        const char* what;
        bool sources;
    };
    // The case without sources has to run first: sources stay set once given, so in the other
    // order it would still see the theme and table.
    for (const Case c : {Case{"without an application", false}, Case{"with its theme and texts", true}}) {
        SCOPED_TRACE(c.what);
        if (c.sources) {
            setApplicationThemeSource([&] { return static_cast<ITheme*>(theme.get()); });
            setApplicationStringTableSource([&] { return static_cast<IUnknown*>(table.get()); });
        }
        ObjectRef<IDialogBuilder> builder = createDialogBuilder();
        ASSERT_TRUE(builder);
        // Makes sure the builder answered is the recording one before its records are read. Each
        // pass makes a new builder, so calls holds exactly two entries, not four on the second
        // pass.
        ASSERT_EQ(static_cast<IDialogBuilder*>(builders.last.get()), builder.get());
        EXPECT_EQ(builders.last->calls, (std::vector<std::string>{"theme", "stringTable"}));
        EXPECT_EQ(builders.last->theme, c.sources ? static_cast<ITheme*>(theme.get()) : nullptr);
        EXPECT_EQ(builders.last->stringTable, c.sources ? static_cast<IUnknown*>(table.get()) : nullptr);
    }
    // Both sources capture locals of this test by reference and would dangle after it, so they are
    // emptied here.
    setApplicationThemeSource({});
    setApplicationStringTableSource({});
}

// Calls runDialog as a script would, with theme, form, controller and options as message
// arguments. Only kDialogOkay becomes 1; cancelled and failed both become 0, and an empty form
// name gives 0 without a builder being made.
TEST_F(GuiServicesTest, TheScriptGlobalGUIRunsAFormAsADialog) {
    test::RecordingDialogBuilderScope builders;
    ObjectRef<EmptyTheme> theme = makeRef<EmptyTheme>();
    ObjectRef<Attributes> controller = makeRef<Attributes>();
    IScriptable* gui = &GuiScriptObject::instance();
    struct Case {
        const char* what;
        const char* form;
        std::int32_t answer;
        std::int32_t expected;
        bool runs;
    } cases[] = {
        {"confirmed", "TaskForm", kDialogOkay, 1, true},
        {"cancelled", "TaskForm", kDialogCancel, 0, true},
        {"failed", "TaskForm", kDialogFailed, 0, true},
        {"no form", "", kDialogOkay, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scope copies this answer into a builder when it makes one, so it has to be set
        // before the call.
        builders.answer = c.answer;
        // Forgets the builder of the previous case; otherwise the case without a form would find
        // an old one and could not show that none was made.
        builders.last = nullptr;
        auto themeObject = makeRef<ThemeObject>(theme.get());
        Variant themeValue, controllerValue, result;
        themeValue.setObject(themeObject.get());
        controllerValue.setObject(controller.get());
        // The method call itself succeeds in every case, even with no form. What became of the
        // dialog is told by result alone.
        ASSERT_TRUE(gui->invokeMethod(result, *makeRef<Message>(MutableCString("runDialog"), themeValue,
                                                                Variant(c.form), controllerValue,
                                                                Variant(std::int32_t{12}))));
        EXPECT_EQ(result.asInt(), c.expected);
        if (!c.runs) {
            EXPECT_EQ(builders.last, nullptr);
            continue;
        }
        ASSERT_NE(builders.last, nullptr);
        // No application theme source is set in this test, so a theme other than null can only
        // have come from the script's argument.
        EXPECT_EQ(builders.last->theme, static_cast<ITheme*>(theme.get())) << "the given theme, set last";
        EXPECT_EQ(builders.last->shown.form, c.form);
        // Compared with the variant's own IUnknown pointer, because an object with several
        // interface bases can have more than one address of that type.
        EXPECT_EQ(builders.last->shown.controller, controllerValue.asUnknown());
        EXPECT_EQ(builders.last->shown.options, 12);
    }
}

// Runs the text dialog with a presenter that plays the user. It types "Drums" whether it then
// confirms or cancels, so the cancelled case proves that the typed text is thrown away and
// "Untitled" stays.
TEST_F(GuiServicesTest, TheTextDialogWritesTheTypedTextBackOnlyWhenConfirmed) {
    auto theme = makeRef<OneFormTheme>("NewFolder");
    setApplicationThemeSource([&] { return static_cast<ITheme*>(theme.get()); });
    std::vector<std::string> presented;
    std::int32_t answer = kDialogOkay;
    // What a user does in the dialog: reads the field, types another name, confirms or cancels.
    ZorvSetDialogPresenter([&](IView&, const std::string& title, std::int32_t options) -> std::int32_t {
        // The theme kept the controller when it made the form's view, just before the presenter
        // runs. queryInterface answers a reference of its own, which adoptRef takes over.
        ObjectRef<IParamSource> params = adoptRef(tz::queryInterface<IParamSource>(theme->controller));
        // The name has to equal the one given to runTextDialog below. Without the field the
        // presenter answers kDialogFailed and presented stays empty, so a wrong controller shows
        // up in the comparison.
        IParameter* field = params ? params->findParameter("Name") : nullptr;
        if (!field) return kDialogFailed;
        // Recorded before the field is changed, so it shows the text the dialog started with.
        presented.push_back(title + "/" + std::to_string(options) + "/" +
                            field->getValue().asString().toUTF8());
        field->setValue(Variant(String("Drums")), true);
        return answer;
    });
    struct Case {
        const char* what;
        const char* form;
        std::int32_t answer;
        bool confirmed;
        const char* text;
        bool presented;
    };
    const Case cases[] = {
        {"confirmed", "NewFolder", kDialogOkay, true, "Drums", true},
        {"cancelled", "NewFolder", kDialogCancel, false, "Untitled", true},
        {"a form the theme lacks", "RenameBrowserTabDialog", kDialogOkay, false, "Untitled", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presented.clear();
        answer = c.answer;
        String text("Untitled");
        // The options 0xC0042 are 786498 in decimal, the number expected in the presented text.
        // For the form the theme lacks, no view is made and the presenter is not called, so the
        // result is false although answer is kDialogOkay.
        EXPECT_EQ(runTextDialog(text, "Name", String("Create new folder"), c.form, 0xC0042), c.confirmed);
        EXPECT_EQ(text.toUTF8(), c.text);
        EXPECT_EQ(presented, c.presented ? std::vector<std::string>{"Create new folder/786498/Untitled"}
                                         : std::vector<std::string>{});
    }
    // The presenter and the theme source refer to locals of this test, so both are removed before
    // those end.
    ZorvSetDialogPresenter({});
    setApplicationThemeSource({});
}

// Alert helpers

TEST_F(GuiServicesTest, InformationAndWarningRunAnAlertOfTheirKind) {
    // One reply is scripted for the first alert and none for the second. The count of 0 at the end
    // shows that the reply was used up, and the warning shows that an alert also runs without one.
    headless.addReply({"alert", "Saved", 0, 0, ""});
    AlertBox::showInformation(String("Saved"));
    AlertBox::showWarning(String("Disk nearly full"));
    ASSERT_EQ(headless.getShown().size(), 2u);
    EXPECT_EQ(headless.getShown()[0].text, "Saved");
    EXPECT_EQ(headless.getShown()[0].number, IAlertBox::kInformation);
    EXPECT_TRUE(headless.getShown()[0].scripted);
    EXPECT_EQ(headless.getShown()[1].text, "Disk nearly full");
    EXPECT_EQ(headless.getShown()[1].number, IAlertBox::kWarning);
    EXPECT_EQ(headless.countReplies(), 0);
}

// One alert helper to call. The three helpers share a signature, so a plain function pointer is
// enough to run the same checks on each.
struct NoBoxCase {
    const char* what;
    void (*show)(const String&);
};

class AlertWithoutBoxTest : public GuiServicesTest, public ::testing::WithParamInterface<NoBoxCase> {};

// With no box to show, the text must still reach a reader: it appears in the debug output and as
// exactly one warning, both in the debug capture and in the logger.
TEST_P(AlertWithoutBoxTest, TextGoesToTheDebugOutputAndTheLog) {
    replaceAlertBoxes(true);
    DebugCapture capture;
    LogRecorder log;
    GetParam().show(String("Cannot open the file"));
    EXPECT_NE(capture.output().find("Cannot open the file"), std::string::npos);
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings()[0].find("Cannot open the file"), std::string::npos);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("Cannot open the file"), std::string::npos);
    EXPECT_TRUE(alertLog.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryHelper, AlertWithoutBoxTest,
                         ::testing::Values(NoBoxCase{"information", &AlertBox::showInformation},
                                           NoBoxCase{"warning", &AlertBox::showWarning},
                                           NoBoxCase{"error report", &AlertBox::showErrorReport}),
                         test::CaseName());

// One error report: how many errors are reported beforehand, and whether the number of errors is
// expected in the debug output and the log.
struct ErrorReportCase {
    const char* what;
    int errors;
    bool countLogged;
};

class ErrorReportTest : public GuiServicesTest, public ::testing::WithParamInterface<ErrorReportCase> {};

TEST_P(ErrorReportTest, ShowsTheTextWithTheCurrentError) {
    const ErrorReportCase& c = GetParam();
    replaceAlertBoxes(false);
    // Holds every reported object to the end of the test, so the address compared below still
    // belongs to a living object and cannot have been reused.
    std::vector<ObjectRef<Thing>> events;
    for (int i = 0; i < c.errors; ++i) {
        events.push_back(makeRef<Thing>());
        ZorvGetErrorHandler().reportError(events.back().get());
    }
    DebugCapture capture;
    LogRecorder log;
    // The pointer is static and may still hold the detail of an earlier test.
    RecordingAlertBox::lastDetail = nullptr;
    AlertBox::showErrorReport(String("Export failed."));

    EXPECT_EQ(alertLog, (std::vector<std::string>{"detail Export failed. -1", "runModal"}));
    // The detail is the error reported last: with two errors it is the second object, and with
    // none it is null.
    EXPECT_EQ(RecordingAlertBox::lastDetail, events.empty() ? nullptr : events.back().get());
    // For two errors this is "2 errors", which must be in the debug output and in the single
    // warning logged. With no error or one, the count is not written.
    const std::string count = std::to_string(c.errors) + " errors";
    EXPECT_EQ(capture.output().find(count) != std::string::npos, c.countLogged);
    EXPECT_EQ(log.warnings.size() == 1 && log.warnings[0].find(count) != std::string::npos, c.countLogged);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorReportTest,
                         ::testing::Values(ErrorReportCase{"no error", 0, false},
                                           ErrorReportCase{"one error", 1, false},
                                           ErrorReportCase{"two errors", 2, true}),
                         test::CaseName());

// View properties

class ViewPropertyTest : public GuiServicesTest {
protected:
    ObjectRef<FakeNativeView> view = makeRef<FakeNativeView>();

    // Writes straight into the fake's map, past setProperty, so setLog lists only what the code
    // under test wrote.
    void put(std::int32_t property, const VariantData& value) { view->properties[property] = value; }
    static VariantData number(std::int64_t value) {
        VariantData data;
        data.type = VariantData::kInt;
        data.intValue = value;
        return data;
    }
    static VariantData floating(double value) {
        VariantData data;
        data.type = VariantData::kFloat;
        data.floatValue = value;
        return data;
    }
    // The cast to IScriptable only fits the field's type; the fake view casts the pointer back to
    // IUnknown before it retains it. The data is not marked as owned, so the test has to keep the
    // object alive.
    static VariantData object(IUnknown* value) {
        VariantData data;
        data.type = VariantData::kObject;
        data.object = reinterpret_cast<IScriptable*>(value);
        return data;
    }
};

TEST_F(ViewPropertyTest, TextsRoundTripAndOtherKindsReadEmpty) {
    View::setTitle(view.get(), String("Mixer"));
    View::setText(view.get(), String("-6 dB"));
    EXPECT_TRUE(View::getTitle(view.get()) == String("Mixer"));
    EXPECT_EQ(view->setLog, (std::vector<std::int32_t>{kViewTitle, kViewText}));

    // A number in a text property reads as empty text, not as "5".
    put(kViewName, number(5));
    EXPECT_TRUE(View::getName(view.get()).isEmpty());
    EXPECT_TRUE(View::getName(nullptr).isEmpty());
    View::setTitle(nullptr, String("x")); // nothing
}

// One stored value and the integer it reads as. present tells a property that holds an empty value
// from one the view does not have at all; both read as 0.
struct IntPropertyCase {
    const char* what;
    VariantData value;
    bool present;
    std::int32_t expected;
};

// The fixture's own helpers are protected, so the case list, which stands outside the class, needs
// free functions.
VariantData intData(std::int64_t value) {
    VariantData data;
    data.type = VariantData::kInt;
    data.intValue = value;
    return data;
}
VariantData floatData(double value) {
    VariantData data;
    data.type = VariantData::kFloat;
    data.floatValue = value;
    return data;
}

class IntPropertyTest : public ViewPropertyTest, public ::testing::WithParamInterface<IntPropertyCase> {};

// Floats are cut toward zero, so 3.9 gives 3 and -3.9 gives -3, not -4. A value such as 1e300 has
// to be caught before the conversion, since C++ leaves a float to integer conversion out of range
// undefined; it reads as 0.
TEST_P(IntPropertyTest, ReadsIntegersAndTruncatedFloats) {
    const IntPropertyCase& c = GetParam();
    if (c.present) put(kViewValue, c.value);
    EXPECT_EQ(View::getIntProperty10(view.get()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, IntPropertyTest,
                         ::testing::Values(IntPropertyCase{"integer", intData(42), true, 42},
                                           IntPropertyCase{"float truncated", floatData(3.9), true, 3},
                                           IntPropertyCase{"negative float truncated", floatData(-3.9), true,
                                                           -3},
                                           IntPropertyCase{"float out of range", floatData(1e300), true, 0},
                                           IntPropertyCase{"empty", VariantData(), true, 0},
                                           IntPropertyCase{"missing", VariantData(), false, 0}),
                         test::CaseName());

TEST_F(ViewPropertyTest, IntProperty10InvalidatesOnlyOnAChange) {
    view->frame = Rect(10, 20, 60, 50);
    put(kViewValue, number(7));
    // Setting the value already held neither writes the property nor invalidates, which spares a
    // needless redraw.
    View::setIntProperty10(view.get(), 7);
    EXPECT_TRUE(view->setLog.empty());
    EXPECT_TRUE(view->invalidated.empty());

    View::setIntProperty10(view.get(), 8);
    EXPECT_EQ(View::getIntProperty10(view.get()), 8);
    // The invalidated area is in the view's own coordinates: the frame from (10, 20) to (60, 50)
    // becomes a rectangle at zero, 50 wide and 30 high.
    EXPECT_EQ(view->invalidated, std::vector<Rect>{Rect(0, 0, 50, 30)});
    View::setIntProperty10(nullptr, 1); // nothing
}

// A stored object that does not answer the wanted interface reads as null, and so does a property
// of another kind or a null view. The pointer is never handed out as a type the object lacks.
TEST_F(ViewPropertyTest, ObjectPropertiesAnswerOnlyTheirInterface) {
    ObjectRef<Thing> plain = makeRef<Thing>();
    put(kViewTheme, object(plain.get()));
    put(kViewObject15, object(plain.get()));
    EXPECT_EQ(View::getTheme(view.get()), nullptr);
    EXPECT_EQ(View::getObjectProperty15(view.get()), nullptr);
    put(kViewTheme, number(1));
    EXPECT_EQ(View::getTheme(view.get()), nullptr);
    EXPECT_EQ(View::getTheme(nullptr), nullptr);
}

// The first word fills the low half and the second is shifted up by 32 bits: 0xFFFFFFFF and 1 give
// 0x1FFFFFFFF. Were the first word widened as a signed number, its sign bits would fill the upper
// half and the second word would be lost.
TEST_F(ViewPropertyTest, StyleIsPackedUnsigned) {
    View::setStyle(view.get(), 0xFFFFFFFFu, 0x1u);
    EXPECT_EQ(view->properties[kViewStyle].intValue, std::int64_t{0x1FFFFFFFF});
}

// The search along the view chain

class ITestFace : public IUnknown {
public:
    static constexpr UID iid{0x0E0A1C55, 0x51D4, 0x4C1E, 0x9F, 0x2A, 0x3B, 0x41, 0x58, 0x6E, 0x70, 0x12};
    virtual int which() const = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through this interface; it ends by
    // release.
    ~ITestFace() = default;
};

// A fake view that answers ITestFace only when told to, and carries a number by which the test
// knows it.
class ChainView final : public FakeNativeView, public ITestFace {
public:
    ChainView(int id, bool has) : id(id), has(has) {}
    tresult queryInterface(const UID& iid, void** out) override {
        if (has && out && iid == ITestFace::iid) {
            // The answered pointer carries a reference, as queryInterface requires, taken on the
            // same count that the view base uses.
            FakeNativeView::retain();
            *out = static_cast<ITestFace*>(this);
            return kResultOk;
        }
        return FakeNativeView::queryInterface(iid, out);
    }
    // Both bases bring their own IUnknown. Overriding here sends calls through either one to the
    // single count of the view; the control below does the same.
    std::int32_t retain() override { return FakeNativeView::retain(); }
    std::int32_t release() override { return FakeNativeView::release(); }
    int which() const override { return id; }

private:
    int id;
    bool has;
};

// The controller counterpart of ChainView. Its UserControl base asks for a native view when
// constructed, so the test must have the manager refuse one.
class ChainControl final : public UserControl, public ITestFace {
public:
    ChainControl(int id, bool has) : id(id), has(has) {}
    tresult queryInterface(const UID& iid, void** out) override {
        if (has && out && iid == ITestFace::iid) {
            UserControl::retain();
            *out = static_cast<ITestFace*>(this);
            return kResultOk;
        }
        return UserControl::queryInterface(iid, out);
    }
    std::int32_t retain() override { return UserControl::retain(); }
    std::int32_t release() override { return UserControl::release(); }
    int which() const override { return id; }

private:
    int id;
    bool has;
};

// Which members of the chain answer the interface, and the index of the one expected to win, or -1
// when nobody answers.
struct ChainCase {
    const char* what;
    bool has[6]; // start view, its controller, parent, its controller, grandparent, its controller
    int expected;
};

class ChainTest : public GuiServicesTest, public ::testing::WithParamInterface<ChainCase> {};

// Builds three levels of view and controller, numbered 0 to 5 in search order, so a number is also
// the index in has. With only 2 and 3 answering, the search passes the start view and its
// controller and stops at the parent view, 2.
TEST_P(ChainTest, FirstViewOrControllerThatAnswersWins) {
    const ChainCase& c = GetParam();
    test::FakeViewScope views;
    views.refuse = true; // the controls here make no view of their own
    std::vector<ObjectRef<ChainView>> chain;
    for (int level = 0; level < 3; ++level) {
        chain.push_back(makeRef<ChainView>(2 * level, c.has[2 * level]));
        // As no view is made, the control's first reference belongs to its maker, and makeRef may
        // take it. The chain view then keeps the control alive after this local ends.
        ObjectRef<ChainControl> control = makeRef<ChainControl>(2 * level + 1, c.has[2 * level + 1]);
        chain.back()->setController(control.get());
        // A view does not retain its parent; the chain vector keeps all three alive during the
        // search.
        if (level > 0) chain[level - 1]->parent = chain[level].get();
    }
    auto* found = findInterfaceInChain<ITestFace>(chain[0].get());
    EXPECT_EQ(found ? found->which() : -1, c.expected);
    EXPECT_EQ(findInterfaceInChain(ITestFace::iid, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainTest,
    ::testing::Values(ChainCase{"start view before its controller", {true, true, true, true, true, true}, 0},
                      ChainCase{"controller of the start view", {false, true, true, true, false, false}, 1},
                      ChainCase{"parent view", {false, false, true, true, false, false}, 2},
                      ChainCase{
                          "controller of the grandparent", {false, false, false, false, false, true}, 5},
                      ChainCase{"nobody", {false, false, false, false, false, false}, -1}),
    test::CaseName());

TEST_F(GuiServicesTest, ClassIdentifierComesFromTheScriptingFace) {
    ObjectRef<Attributes> scripted = makeRef<Attributes>();
    // Without this check, an empty class identifier would make the next line pass even if the
    // lookup found nothing.
    EXPECT_NE(Attributes::kClassID, UID());
    // The object goes in by its attributes interface, so the helper has to find the scripting face
    // itself. A plain object without one, or null, gives the empty identifier.
    EXPECT_EQ(getViewClassID(static_cast<IAttributes*>(scripted.get())), Attributes::kClassID);
    ObjectRef<Thing> plain = makeRef<Thing>();
    EXPECT_EQ(getViewClassID(plain.get()), UID());
    EXPECT_EQ(getViewClassID(nullptr), UID());
}

// Command arguments

TEST_F(GuiServicesTest, ArgumentsComeFromTheInvoker) {
    ObjectRef<Attributes> arguments = makeRef<Attributes>();
    CommandRequest command{"Edit", "Delete", false, static_cast<IAttributes*>(arguments.get())};
    EXPECT_EQ(getCommandArguments(command), static_cast<IAttributes*>(arguments.get()));
    command.invoker = nullptr;
    EXPECT_EQ(getCommandArguments(command), nullptr);
    ObjectRef<Thing> plain = makeRef<Thing>();
    command.invoker = plain.get();
    EXPECT_EQ(getCommandArguments(command), nullptr);
}

struct BoolArgumentCase {
    const char* what;
    Variant value;
    bool expected;
};

class BoolArgumentTest : public GuiServicesTest, public ::testing::WithParamInterface<BoolArgumentCase> {};

// Any number other than zero is true, including -3 and 0.25. Text counts as present but reads as
// false, even "1".
TEST_P(BoolArgumentTest, NonZeroNumbersAreTrue) {
    const BoolArgumentCase& c = GetParam();
    ObjectRef<Attributes> arguments = makeRef<Attributes>();
    arguments->setAttribute("State", c.value);
    // Starting from both values shows that the output is really written; with one start, a value
    // left untouched could match by chance.
    for (bool start : {false, true}) {
        bool value = start;
        EXPECT_TRUE(getBoolArgument(arguments.get(), "State", value));
        EXPECT_EQ(value, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoolArgumentTest,
                         ::testing::Values(BoolArgumentCase{"one", Variant(1), true},
                                           BoolArgumentCase{"zero", Variant(0), false},
                                           BoolArgumentCase{"negative", Variant(-3), true},
                                           BoolArgumentCase{"fraction", Variant(0.25), true},
                                           BoolArgumentCase{"text", Variant("1"), false}),
                         test::CaseName());

TEST_F(GuiServicesTest, MissingArgumentsLeaveTheOutputsAlone) {
    ObjectRef<Attributes> arguments = makeRef<Attributes>();
    arguments->setAttribute("Other", Variant(1));
    // A list without the wanted names and a null list must act alike: each getter answers false
    // and the caller's default stays.
    for (const IAttributes* list :
         {static_cast<const IAttributes*>(arguments.get()), static_cast<const IAttributes*>(nullptr)}) {
        bool flag = true;
        String text("kept");
        MutableCString chars;
        chars.assign("kept");
        EXPECT_FALSE(getBoolArgument(list, "State", flag));
        EXPECT_FALSE(getStringArgument(list, "Name", text));
        EXPECT_FALSE(getCStringArgument(list, "Name", chars));
        EXPECT_TRUE(flag);
        EXPECT_TRUE(text == String("kept"));
        EXPECT_STREQ(chars.str(), "kept");
    }
}

TEST_F(GuiServicesTest, TextArgumentsReplaceTheOutputs) {
    ObjectRef<Attributes> arguments = makeRef<Attributes>();
    arguments->setAttribute("Name", Variant(String("Track 1")));
    arguments->setAttribute("Empty", Variant(String()));
    String text;
    MutableCString chars;
    EXPECT_TRUE(getStringArgument(arguments.get(), "Name", text));
    EXPECT_TRUE(text == String("Track 1"));
    EXPECT_TRUE(getCStringArgument(arguments.get(), "Name", chars));
    EXPECT_STREQ(chars.str(), "Track 1");
    // chars still holds "Track 1" here. An empty text that is present must replace it and answer
    // true, unlike a missing one.
    EXPECT_TRUE(getCStringArgument(arguments.get(), "Empty", chars));
    EXPECT_STREQ(chars.str(), "");
}

TEST_F(GuiServicesTest, CommandMenuItemKeepsCopiesOfItsTexts) {
    char category[] = "Edit";
    char name[] = "Delete";
    CommandMenuItem item(category, name, String("Delete"));
    // The new texts are as long as the old ones, so they fit the arrays. An item that kept the
    // pointers would now read "Xxxx" and "Yyyyyy".
    std::strcpy(category, "Xxxx");
    std::strcpy(name, "Yyyyyy");
    EXPECT_STREQ(item.category.str(), "Edit");
    EXPECT_STREQ(item.name.str(), "Delete");
    EXPECT_TRUE(item.title == String("Delete"));
    // Null names are allowed and become empty text.
    CommandMenuItem none(nullptr, nullptr, String());
    EXPECT_STREQ(none.category.str(), "");
}

} // namespace
} // namespace tz
