/*
 * Checks how a ConfigTool reads its settings from script objects and turns moves, presses, touches
 * and help requests into script calls. Table-driven scripts play the configuration and the action:
 * a test fills their properties and methods, drives the tool, then looks at its fields or at the
 * shared call log. The configuration's findAction method leads the tool to the action, and a
 * switch in the fixture makes it find none. Property reads leave no trace in the log, so the
 * expected logs list just method calls and property writes.
 */
#include "library/editing/scripts/ConfigTool.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ScriptObject.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/scripts/ToolAction.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditView.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

using CallLog = std::vector<std::string>;

/** A value that owns its text. */
Variant text(const char* ascii) {
    Variant value;
    value.setCString(ascii);
    return value;
}

/** A script object made of a property table and a method table; it writes the methods called and the
    properties set. */
class TableScript : public ScriptObject {
public:
    // The log is held by reference and must outlive the script. Scripts that share it show their
    // calls in one common order, told apart by the label.
    explicit TableScript(CallLog& log, std::string label = "script") : log(log), label(std::move(label)) {}

    // A name not in the table gives false and leaves value alone, which is how a test makes a
    // property absent.
    bool getProperty(Variant& value, const char* name) const override {
        auto found = properties.find(name);
        if (found == properties.end()) return false;
        value = found->second;
        return true;
    }
    // Writes that come through the script interface are logged, while a test's own set goes
    // straight to the table and is not. The mark for an empty value tells clearing a property from
    // setting it.
    bool setProperty(const char* name, const Variant& value) override {
        log.push_back(label + " set " + name + (value.isEmpty() ? " (empty)" : ""));
        Variant kept = value;
        properties[name] = kept.share();
        return true;
    }
    // A name not in the table answers false and leaves no entry. The entry is written before the
    // method runs, so calls made inside it come later in the log.
    bool invokeMethod(Variant& returnValue, IMessage& message) override {
        auto found = methods.find(message.getID().str());
        if (found == methods.end()) return false;
        log.push_back(label + "." + message.getID().str());
        returnValue = found->second(message);
        return true;
    }
    void set(const char* name, Variant value) { properties[name] = std::move(value); }
    static Variant objectValue(Object* object) {
        Variant value;
        value.setObject(object);
        return value;
    }

    CallLog& log;
    std::string label;
    std::map<std::string, Variant> properties;
    std::map<std::string, std::function<Variant(IMessage&)>> methods;
};

class ConfigToolTest : public test::GUITest {
protected:
    // The native view has to sit in a window before a test starts, because
    // ToolTouchHandler::onGesture answers false without one. findAction reads findsAction at each
    // call, so a test can switch the action off midway.
    void SetUp() override {
        GUITest::SetUp();
        registerToolStubClasses();
        editor = makeRef<EditorComponent>(String("Editor"));
        window = makeWindow(Rect(0, 0, 400, 300));
        view = new EditView(editor.get(), Rect(0, 0, 200, 100));
        native = adoptRef(view->getView());
        window->addChild(native.get());
        configuration = makeRef<TableScript>(log, "config");
        action = makeRef<TableScript>(log, "action");
        configuration->methods["findAction"] = [this](IMessage&) {
            return findsAction ? TableScript::objectValue(action.get()) : Variant();
        };
    }
    // The view leaves the window while both are still held, and the base fixture is taken down
    // last, after the references are dropped.
    void TearDown() override {
        window->removeChild(native.get());
        native = nullptr;
        editor = nullptr;
        window = nullptr;
        GUITest::TearDown();
    }
    // adoptRef takes over the reference that queryInterface hands back without adding another. The
    // check is an EXPECT because ASSERT returns without a value and cannot stand in a function
    // that has to return one.
    ObjectRef<ConfigTool> makeTool(TableScript& script) {
        ObjectRef<IToolConfiguration> face =
            adoptRef(tz::queryInterface<IToolConfiguration>(script.asUnknown()));
        EXPECT_NE(face, nullptr);
        return makeRef<ConfigTool>(face);
    }
    static MouseEvent move(Point at) { return MouseEvent::make(MouseEvent::kMove, at, 0); }

    CallLog log;
    ObjectRef<EditorComponent> editor;
    ObjectRef<IView> window;
    // A plain pointer that keeps nothing alive; the reference is the one in native.
    EditView* view = nullptr;
    ObjectRef<IView> native;
    ObjectRef<TableScript> configuration;
    ObjectRef<TableScript> action;
    bool findsAction = true;
};

// Both properties are cut to whole numbers the same way, and the cross cursor is on when the
// result is not 0: 0.5 becomes 0 and leaves it off, -1.5 becomes -1 and turns it on. A text is not
// parsed, even if it reads as a number.
TEST_F(ConfigToolTest, ScriptValuesBecomeToolFieldsByTheOneConversion) {
    struct Case {
        const char* what;
        Variant crossCursor, ignoreModifier;
        bool cross;
        std::int32_t ignored;
    };
    const Case cases[] = {
        {"integers", Variant(1), Variant(3), true, 3},
        {"fractions cut toward zero", Variant(0.5), Variant(2.9), false, 2},
        {"negative fractions", Variant(-1.5), Variant(-2.9), true, -2},
        {"texts count as nothing", text("1"), text("3"), false, 0},
        {"absent", Variant(), Variant(), false, 0},
    };
    auto tool = makeTool(*configuration);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing keeps one case's values out of the next; an empty Variant in the table means
        // the property is not set at all.
        action->properties.clear();
        if (!c.crossCursor.isEmpty()) action->set("crossCursor", c.crossCursor);
        if (!c.ignoreModifier.isEmpty()) action->set("ignoreModifier", c.ignoreModifier);
        action->set("cursor", text("pen"));
        tool->onMouseMove(*view, move(Point(5, 5)));
        EXPECT_EQ(tool->wantsCrossCursor(), c.cross);
        EXPECT_EQ(tool->getIgnoreModifier(), c.ignored);
    }
}

// The cross cursor and the ignored modifier outlive the action that set them, while the current
// action and its tooltip are gone as soon as a move finds no action.
TEST_F(ConfigToolTest, AMoveWithoutAnActionKeepsWhatTheLastActionSet) {
    auto tool = makeTool(*configuration);
    action->set("crossCursor", Variant(1));
    action->set("ignoreModifier", Variant(8));
    action->set("tooltip", text("Draws"));
    action->methods["getCursor"] = [](IMessage&) { return text("pen"); };
    tool->onMouseMove(*view, move(Point(5, 5)));
    EXPECT_EQ(log, (CallLog{"config.findAction", "action.getCursor"}))
        << "no \"cursor\": the method is asked";
    // The same tool has to be moved again, since the test is about what it keeps from the first
    // move.
    findsAction = false;
    tool->onMouseMove(*view, move(Point(6, 5)));
    EXPECT_TRUE(tool->wantsCrossCursor());
    EXPECT_EQ(tool->getIgnoreModifier(), 8);
    EXPECT_EQ(tool->getCurrentAction(), nullptr);
    EXPECT_EQ(tool->getTooltip(), String());
}

TEST_F(ConfigToolTest, ConstructionReadsTextsModesAndNestedHandlers) {
    // config: modes "line" (with a handler that has a mode of its own) and "loop" (whose handler is config
    // itself, which would never end), and a number where the title should be.
    auto line = makeRef<TableScript>(log, "line");
    line->set("name", text("line"));
    line->set("title", text("Line"));
    auto inner = makeRef<TableScript>(log, "inner");
    inner->set("name", text("inner"));
    auto innerModes = makeRef<ObjectList>();
    innerModes->setOwnsItems(true);
    auto innerMode = makeRef<TableScript>(log, "innerMode");
    innerMode->set("name", text("deep"));
    // The list owns its items, so it is given a reference of its own: a copy is detached and the
    // local one stays usable.
    innerModes->add(ObjectRef<TableScript>(innerMode).detach());
    inner->set("modes", TableScript::objectValue(innerModes.get()));
    line->set("handler", TableScript::objectValue(inner.get()));
    auto loop = makeRef<TableScript>(log, "loop");
    loop->set("name", text("loop"));
    // The tool for this configuration is still being built when the mode is read, so following the
    // handler would start the same construction again. The mode is kept and its handler stays
    // null.
    loop->set("handler", TableScript::objectValue(configuration.get()));
    auto modes = makeRef<ObjectList>();
    modes->setOwnsItems(true);
    modes->add(ObjectRef<TableScript>(line).detach());
    modes->add(ObjectRef<TableScript>(loop).detach());
    configuration->set("modes", TableScript::objectValue(modes.get()));
    configuration->set("name", text("pencil"));
    // A title that is not text is passed over, not converted: the tool is called pencil, not 7.
    configuration->set("title", Variant(7));
    configuration->set("icon", text("PencilIcon"));
    configuration->set("ignoresModeIcons", Variant(1));

    auto tool = makeTool(*configuration);
    EXPECT_STREQ(tool->getName(), "pencil");
    EXPECT_EQ(tool->getTitle(), String("pencil")) << "no title text: the name stands in";
    EXPECT_STREQ(tool->getIconName(), "PencilIcon");
    // Masked, so that other flags of the tool do not matter here.
    EXPECT_EQ(tool->getFlags() & EditTool::kIgnoresModeIcons, EditTool::kIgnoresModeIcons);
    ASSERT_EQ(tool->getModes().count(), 2);
    auto* first = static_cast<EditToolMode*>(tool->getModes().at(0));
    auto* second = static_cast<EditToolMode*>(tool->getModes().at(1));
    EXPECT_EQ(first->getTitle(), String("Line"));
    ASSERT_NE(first->getHandler(), nullptr);
    EXPECT_STREQ(first->getHandler()->getName(), "inner");
    ASSERT_EQ(first->getHandler()->getModes().count(), 1);
    EXPECT_EQ(second->getTitle(), String()) << "modes get no title from their name";
    EXPECT_EQ(second->getHandler(), nullptr) << "a handler that refers back to the tool being built";

    // Only a newly made tool reads this value; the calls below go on using the earlier tool and
    // its first mode.
    configuration->set("modes", Variant(3));
    EXPECT_EQ(makeTool(*configuration)->getModes().count(), 0) << "\"modes\" holding no container";

    // Drops whatever was logged while the tools were built, so that the exact comparison sees just
    // the two writes.
    log.clear();
    // Choosing a mode and leaving it both write activeMode to the configuration; having no mode is
    // written as an empty value.
    tool->setActiveMode(first);
    tool->setActiveMode(nullptr);
    EXPECT_EQ(log, (CallLog{"config set activeMode", "config set activeMode (empty)"}));
}

/** What a script answers as help: an object with the help-information face. */
class ScriptHelp : public Implements<Object, IHelpInformation> {
public:
    // The test looks only at which object comes back, so the entries can stay empty.
    void addEntry(std::int32_t, std::int32_t, const IString*) override {}
    std::int32_t countEntries() const override { return 0; }
    std::int32_t getCode(std::int32_t) const override { return 0; }
    const char* getText(std::int32_t) const override { return nullptr; }
};

TEST_F(ConfigToolTest, HelpIsTheHelpInformationTheScriptFinds) {
    auto help = makeRef<ScriptHelp>();
    // No message has -1 arguments, so this value would show that the script was not asked.
    std::int32_t arguments = -1;
    configuration->methods["findHelp"] = [&](IMessage& message) {
        arguments = message.getArgCount();
        return TableScript::objectValue(help.get());
    };
    auto tool = makeTool(*configuration);
    ObjectRef<IUnknown> found = tool->findHelp(*view, move(Point(5, 5)));
    ASSERT_NE(found, nullptr);
    // Pointers to different faces of one object can differ, so the objects' identity is compared
    // and not the addresses.
    EXPECT_TRUE(isSameObject(found.get(), help->asUnknown()));
    EXPECT_EQ(arguments, 2) << "the view and the event";

    // An answer without the help-information face is no help.
    configuration->methods["findHelp"] = [this](IMessage&) { return TableScript::objectValue(action.get()); };
    EXPECT_EQ(tool->findHelp(*view, move(Point(5, 5))), nullptr);
}

// Each case lets onMouseDown answer differently: an edit handler is passed on unchanged, a plain
// script object is wrapped in a ConfigEditHandler, and an empty value or a number gives no
// handler.
TEST_F(ConfigToolTest, APressGivesTheScriptsHandler) {
    auto tool = makeTool(*configuration);
    struct Case {
        const char* what;
        std::function<Variant(IMessage&)> onMouseDown;
        const char* made; // the class of the handler, or null
    };
    auto scripted = makeRef<TableScript>(log, "handler");
    // The check sits inside the method because both properties must be set by the time the script
    // hears of the press, not merely at the end.
    scripted->methods["onBegin"] = [&](IMessage&) {
        EXPECT_EQ(scripted->properties.count("editor"), 1u);
        EXPECT_EQ(scripted->properties.count("editHandler"), 1u);
        return Variant();
    };
    scripted->methods["onMove"] = [](IMessage&) { return Variant(1); };
    scripted->methods["onRelease"] = [](IMessage&) { return Variant(); };
    ObjectRef<Object> band;
    const Case cases[] = {
        {"a handler the view made",
         [&](IMessage& message) {
             // The event arrives boxed as argument 1 and has to be unpacked before the model can
             // start a selection with it.
             auto* boxed = unknown_cast<Boxed::MouseEvent>(message.getArg(1).asObject());
             band = editor->getEditModel().drawSelection(*view, boxed->getEvent(), String());
             return TableScript::objectValue(band.get());
         },
         "DrawSelectionHandler"},
        {"a plain script object", [&](IMessage&) { return TableScript::objectValue(scripted.get()); },
         "ConfigEditHandler"},
        {"nothing", [](IMessage&) { return Variant(); }, nullptr},
        {"a number", [](IMessage&) { return Variant(4); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        action->methods["onMouseDown"] = c.onMouseDown;
        ObjectRef<IMouseHandler> handler =
            tool->createEditHandler(*view, MouseEvent::make(MouseEvent::kDown, Point(5, 5), kLeftButton));
        if (!c.made) {
            EXPECT_EQ(handler, nullptr);
            continue;
        }
        ASSERT_NE(handler, nullptr);
        auto* object = unknown_cast<EditHandler>(handler.get());
        ASSERT_NE(object, nullptr);
        // Both sides are truth values: the cast must succeed for the plain script object and fail
        // for the handler the view made.
        EXPECT_EQ(unknown_cast<ConfigEditHandler>(handler.get()) != nullptr,
                  std::string(c.made) == "ConfigEditHandler");
        // Only the first case fills band, so the comparison is skipped for the others.
        if (band) {
            EXPECT_EQ(static_cast<Object*>(object), band.get()) << "handed back as it is";
        }
        if (std::string(c.made) == "ConfigEditHandler") {
            EXPECT_NE(handler->getFlags() & 0x1, 0u);
            const MouseEvent down = MouseEvent::make(MouseEvent::kDown, Point(5, 5), kLeftButton);
            handler->begin(down);
            handler->end(down, true);
        }
        // Otherwise the next case would be compared with this one's handler.
        band = nullptr;
    }
}

// No touch begin is sent to the handler, so no touch action or earlier mouse handler is in the way
// and each gesture goes straight to the choice by phase.
TEST_F(ConfigToolTest, ATouchBecomesAPressWhenItsGestureBegins) {
    auto tool = makeTool(*configuration);
    std::vector<MouseEvent> pressed;
    action->methods["onMouseDown"] = [&](IMessage& message) {
        if (auto* boxed = unknown_cast<Boxed::MouseEvent>(message.getArg(1).asObject()))
            pressed.push_back(boxed->getEvent());
        // The empty answer makes no handler, so the recorded press is all that comes of the
        // gesture.
        return Variant();
    };
    TouchInfo info;
    info.id = 3;
    info.windowPosition = Point(20, 30);
    // Points at info, a single touch with id 3, which has to outlive it.
    TouchCollection touches{&info, 1};
    TouchEvent touch;
    touch.touchId = 3;
    touch.touches = &touches;
    ObjectRef<ITouchHandler> face = tool->createTouchHandler(*view, touch);
    auto* handler = unknown_cast<ToolTouchHandler>(face.get());
    ASSERT_NE(handler, nullptr);
    std::vector<std::pair<std::int32_t, std::int32_t>> required;
    std::int32_t kind = 0, priority = 0;
    // Walks until the index leaves the list. The kinds come in rising order, with the default
    // priority 3 and no required bits.
    for (std::int32_t index = 0; handler->getRequiredGesture(index, kind, priority); ++index)
        required.emplace_back(kind, priority);
    EXPECT_EQ(required, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 3}, {4, 3}, {5, 3}}));

    ToolGesture gesture;
    // The view lies at (0, 0) in its window, so this window position is expected unchanged in view
    // coordinates.
    gesture.position = Point(40, 50);
    gesture.keys = kShiftKey;
    // No action is following a gesture yet, so a change has nobody to go to.
    gesture.state = ToolGesture::kChanges | 5;
    handler->onGesture(gesture);
    EXPECT_TRUE(pressed.empty()) << "only a gesture that begins presses";
    gesture.state = ToolGesture::kBegins | 5;
    handler->onGesture(gesture);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].position, Point(40, 50));
    EXPECT_EQ(pressed[0].keys, kShiftKey | kLeftButton);
    EXPECT_EQ(pressed[0].inputSource, static_cast<std::uint32_t>(MouseEvent::kTouchInput));
    EXPECT_EQ(pressed[0].finalWord, std::int64_t(1) << 32)
        << "kind 5 marks the second of the last two fields";

    // The collection still holds just id 3, so looking up 4 fails and no handler is made.
    TouchEvent lost;
    lost.touchId = 4;
    lost.touches = &touches;
    EXPECT_EQ(tool->createTouchHandler(*view, lost), nullptr) << "a touch that cannot be found";
}

} // namespace
} // namespace tz
