/*
 * Drives a command bar component from outside and checks what a scripted server receives, what the
 * bar's model and pages hold, and what lands in the settings and the user file. The fixture hangs
 * the bar under a client root subscribed to that server, so a command takes the whole way through
 * the handler and the encoder to a decoded packet. Edit mode, scrolling and scaling also depend on
 * a live layout view, which a test makes itself when it needs one. Delayed work runs only when a
 * test pumps the signal handler, and packets move when it delivers them.
 */
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/CommandBarEditors.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/client/ControlPanel.h"
#include "zadavu/client/testing/ScriptedServer.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/views/PagesComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tz::test {
namespace {

/** A command bar under a client root subscribed to a recording server, with a headless GUI for its views. */
class BarFixture : public CommandBarFixture {
protected:
    // The order matters: the headless back end is in place before the GUI starts, and the server
    // runs before the root subscribes to its id.
    void SetUp() override {
        CommandBarFixture::SetUp();
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        trunnelResetForTesting();
        server = std::make_unique<ScriptedServer>();
        ASSERT_TRUE(server->isRunning());
        root = makeRef<ClientRootComponent>();
        // The root takes over the new component's first reference, so the fixture keeps a plain
        // pointer and releases nothing itself. The pointer is valid only as long as root is.
        bar = new CommandComponent;
        ASSERT_TRUE(root->addChild(bar));
        root->subscribe(server->getId(), 0);
        deliverPackets();
        // Drops the packets of the subscription itself, so that sent() and findMessage() see only
        // what the test causes.
        server->clear();
    }
    // The views go first, while the component that made them still exists. Resetting root then
    // ends the bar, and the server goes after its client.
    void TearDown() override {
        layout.reset();
        window.reset();
        root.reset();
        server.reset();
        trunnelResetForTesting();
        ZorvResetGUI();
        CommandBarFixture::TearDown();
    }

    /** The layout view made, so that "editMode" can count. */
    void makeLayout() {
        layout = adoptRef(bar->makeView(CommandComponent::kLayoutHelperView, Variant(), Rect()));
        ASSERT_TRUE(layout);
    }
    // Goes through the parameter, as a control on the page would, so the bar may refuse or ignore
    // the change. Callers that depend on the mode check isEditMode() afterwards.
    void setEditMode(bool on) { bar->findParameter("editMode")->setValue(Variant(on ? 1 : 0), true); }
    // Asks the bar's own handler directly and returns its answer, without the category filter that
    // the command table path meets in TableCommands.
    bool press(const char* category, const char* name, IUnknown* invoker, bool checkOnly = false) {
        CommandRequest request;
        request.category = category;
        request.name = name;
        request.invoker = invoker;
        request.checkOnly = checkOnly;
        return bar->getCommandHandler()->interpretCommand(request);
    }
    /** The "InvokeCommand" messages the server got, as "category/name" plus " args" when they had any. */
    std::vector<std::string> sent() {
        // Brings packets still under way to the server before its record is read. Nothing here
        // clears that record, so a second call in one test lists the earlier messages again.
        deliverPackets();
        std::vector<std::string> list;
        for (const ReceivedPacket& packet : server->getReceived()) {
            if (packet.name != "InvokeCommand") continue;
            // These checks run for every message listed, so each test that calls sent() also
            // verifies the packet code, the sender and the target.
            EXPECT_EQ(packet.code(), PacketCode::kJsonMessage);
            EXPECT_EQ(packet.header.senderId, root->getLocalId());
            EXPECT_EQ(packet.header.targetId, server->getId());
            String category, name;
            packet.message->getString("commandCategory", category);
            packet.message->getString("commandName", name);
            std::string entry = category.toUTF8() + "/" + name.toUTF8();
            EXPECT_FALSE(packet.message->contains("url"));
            Variant args;
            if (packet.message->getAttribute(args, "commandArgs")) {
                // This list is the argument object and hides the result vector inside the block.
                // An argument object without "Temporary" gives just " args"; with the value 2 the
                // entry reads "Transport/Stop args Temporary=2".
                const Attributes* list = Attributes::cast(args.asUnknown());
                entry += " args";
                std::int32_t temporary = 0;
                if (list && Attributes::getIntValue(*list, temporary, "Temporary"))
                    entry += " Temporary=" + std::to_string(temporary);
            }
            list.push_back(entry);
        }
        return list;
    }
    CommandBarItem* firstButton() const { return bar->getModel()->getRoot()->getChild(0)->getChild(0); }
    // Puts the button at the end of the first group, and makes a group titled "Edit" when the
    // model is still empty. The group's title need not match the button's category: Presses places
    // Transport/Stop under "Edit".
    CommandBarItem* addButton(const char* category, const char* name, const char* title,
                              std::int64_t flags = 0) {
        CommandBarModel& model = *bar->getModel();
        CommandBarItem* group = model.getRoot()->countChildren()
                                    ? model.getRoot()->getChild(0)
                                    : model.createItem("Group", String("Edit"), nullptr, -1);
        CommandBarItem* button = model.createItem("Button", String::fromUTF8(title), group, -1);
        button->setProperty("commandCategory", Variant(category));
        button->setProperty("commandName", Variant(name));
        // Zero leaves the property unset rather than storing a 0, as for a button that never had
        // flags.
        if (flags) button->setProperty("flags", Variant(flags));
        return button;
    }
    // Gives the bar a host list with one category. "Undo" has a title unlike its name, and "Invert
    // Selection" has one equal to it. Other names, such as "Transport" or "Nothing", are unknown
    // to this host, which the fallback cases rely on.
    void adviseEdit() {
        auto host = makeRef<HostCommandList>();
        host->addCategory("Edit", "Bearbeiten");
        host->addCommand("Undo", "Rückgängig");
        host->addCommand("Invert Selection", "Invert Selection");
        auto message = makeRef<Attributes>();
        host->writeTo(*message);
        bar->adoptHostCommands(*message);
    }

    // Scale moves this clock by hand, so the delay can be tested to the millisecond without
    // waiting.
    FakeClock clock;
    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    std::unique_ptr<ScriptedServer> server;
    ObjectRef<ClientRootComponent> root;
    CommandComponent* bar = nullptr; // a child of root
    ObjectRef<IView> layout;
    ObjectRef<IView> window;
};

// Pins the names and the order of children and parameters, so adding, moving or renaming one in
// the component has to be repeated here.
TEST_F(BarFixture, ItsChildrenObjectsAndParameters) {
    const char* children[] = {"inspector", "selector", "Pages"};
    ASSERT_EQ(bar->countChildren(), 3);
    for (std::int32_t n = 0; n < 3; ++n)
        EXPECT_EQ(bar->getChild(n)->getName().toUTF8(), children[n]);
    EXPECT_EQ(bar->getName().toUTF8(), "commands");
    EXPECT_NE(bar->getObject("commandBar", IUnknown::iid), nullptr);
    EXPECT_NE(bar->getObject("commandHandler", IUnknown::iid), nullptr);
    EXPECT_EQ(bar->getModel()->getRoot()->getText("acceptedChildClasses").toUTF8(),
              "CommandBar.Group,CommandBar.CustomItem");
    struct Row {
        const char* name;
        const char* category;
        const char* command;
    };
    // Row n describes parameter n + 1, because "editMode" comes first: "nextMarker" is parameter 1
    // and "addMixFX" is parameter 14. That also gives the total of 15 below.
    const Row rows[] = {{"nextMarker", "Marker", "Goto Next Marker"},
                        {"prevMarker", "Marker", "Goto Previous Marker"},
                        {"prevChannel", "Console", "Previous Channel"},
                        {"nextChannel", "Console", "Next Channel"},
                        {"insertMarker", "Marker", "Insert"},
                        {"undo", "Edit", "Undo"},
                        {"redo", "Edit", "Redo"},
                        {"showFxEditor", "Console", "Show Channel Editor"},
                        {"showInstrumentEditor", "Console", "Show Instrument Editor"},
                        {"editParam", "Automation", "Show Current Parameter"},
                        {"addInsert", "Console", "Add Insert"},
                        {"addPostInsert", "Console", "Add Post Fader Insert"},
                        {"addSend", "Console", "Add Send"},
                        {"addMixFX", "Console", "Select Mix FX"}};
    ASSERT_EQ(bar->parameterCount(), 15);
    EXPECT_EQ(std::string(bar->parameterAt(0)->getName().str()), "editMode");
    EXPECT_EQ(bar->parameterAt(0)->getTag(), 100);
    for (std::int32_t n = 0; n < 14; ++n) {
        IParameter* parameter = bar->parameterAt(n + 1);
        EXPECT_EQ(std::string(parameter->getName().str()), rows[n].name);
        auto command = adoptRef(tz::queryInterface<ICommandParameter>(parameter));
        ASSERT_TRUE(command) << rows[n].name;
        EXPECT_EQ(std::string(command->getCommandCategory()), rows[n].category);
        EXPECT_EQ(std::string(command->getCommandName()), rows[n].command);
        // With the handler as controller, a changed value goes to it and not to the component. The
        // kParameter cases of Presses use this path: setting "undo" sends Edit/Undo.
        EXPECT_TRUE(isSameObject(parameter->getController(), bar->getCommandHandler())) << rows[n].name;
    }
}

TEST_F(BarFixture, OnlyBackIsDeclared) {
    // Each count also checks that no definition has the category "CommandBar", so this holds both
    // before and after the declaration.
    auto countBack = [] {
        std::int32_t back = 0;
        for (const CommandDefinition& definition : CommandDefinitionList::instance().getDefinitions()) {
            const std::string category = definition.category;
            if (category == "Navigation" && std::string(definition.name) == "Back") back++;
            EXPECT_NE(category, "CommandBar");
        }
        return back;
    };
    // The list is the process's: counted before this test's first round, which is the first call.
    static const std::int32_t before = countBack();
    // When the test is repeated in one process, "Back" is already declared. The static count from
    // the first round still makes the expected number right: 0 before gives 1 in every round.
    CommandComponent::declareCommands();
    CommandComponent::declareCommands();
    EXPECT_EQ(countBack(), before + 1) << "once, whatever the number of calls";
}

// One way of pressing and its result: sent is the exact list in the format of sent(), and selects
// tells whether the button becomes the selector's item.
struct PressCase {
    const char* what;
    bool editMode;
    enum Invoker { kItem, kArguments, kNone, kParameter } invoker;
    std::vector<std::string> sent;
    bool selects;
};

class Presses : public BarFixture, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Presses, ReachTheHostAsInvokeCommand) {
    const PressCase& c = GetParam();
    // Without the layout view the bar never counts as being in edit mode, and the check after
    // setEditMode would fail for the edit mode cases.
    makeLayout();
    CommandBarItem* button = addButton("Transport", "Stop", "Stop");
    setEditMode(c.editMode);
    ASSERT_EQ(bar->isEditMode(), c.editMode);
    auto arguments = makeRef<Attributes>();
    Attributes::setInt64Value(*arguments, "Temporary", 2);
    switch (c.invoker) {
    case PressCase::kItem:
        // The cast names the interface through which the button is handed over as an IUnknown. The
        // handler has to recognise the item behind it, since in edit mode the press selects that
        // item.
        EXPECT_TRUE(press("Transport", "Stop", static_cast<IScriptable*>(button)));
        break;
    case PressCase::kArguments:
        EXPECT_TRUE(press("Transport", "Stop", static_cast<IAttributes*>(arguments.get())));
        break;
    case PressCase::kNone:
        EXPECT_TRUE(press("Transport", "Stop", nullptr));
        break;
    case PressCase::kParameter:
        // This case goes past press() and the button: the parameter carries its own command, so
        // Edit/Undo is expected and not Transport/Stop.
        bar->findParameter("undo")->setValue(Variant(1), true);
        break;
    }
    EXPECT_EQ(sent(), c.sent);
    // Compares identity, so the cases with false pass for an empty selector as well as for one
    // holding another item.
    EXPECT_EQ(bar->getSelector()->getItem() == button, c.selects);
}

// Edit mode holds back a press with a bar item or with no invoker, while a command parameter sends
// in both modes. Only the item press in edit mode changes the selector.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Presses,
    ::testing::Values(
        PressCase{"a button", false, PressCase::kItem, {"Transport/Stop"}, false},
        PressCase{"an invoker with arguments",
                  false,
                  PressCase::kArguments,
                  {"Transport/Stop args Temporary=2"},
                  false},
        PressCase{"no invoker", false, PressCase::kNone, {"Transport/Stop"}, false},
        PressCase{"a button in edit mode chooses its command", true, PressCase::kItem, {}, true},
        PressCase{"no invoker in edit mode", true, PressCase::kNone, {}, false},
        PressCase{"a command parameter in edit mode", true, PressCase::kParameter, {"Edit/Undo"}, false},
        PressCase{"a command parameter", false, PressCase::kParameter, {"Edit/Undo"}, false}),
    CaseName());

// Compares the whole key list, order included. A press without an invoker must therefore add no
// "commandArgs", not even an empty one.
TEST_F(BarFixture, TheMessageCarriesOnlyItsKeys) {
    EXPECT_TRUE(press("Transport", "Stop", nullptr));
    deliverPackets();
    const ReceivedPacket* packet = server->findMessage("InvokeCommand");
    ASSERT_TRUE(packet);
    EXPECT_EQ(messageKeys(*packet), (std::vector<std::string>{"id", "commandCategory", "commandName"}));
}

TEST_F(BarFixture, CheckOnlyAnswersTrueAndSendsNothing) {
    EXPECT_TRUE(press("Transport", "Stop", nullptr, true));
    EXPECT_TRUE(sent().empty());
}

// A component with no parent has no client root to send through. The real press answers false, yet
// the check still answers true: it tells that the command is understood, not that it can be
// delivered.
TEST_F(BarFixture, WithoutAClientRootAPressIsNotHandled) {
    auto alone = makeRef<CommandComponent>();
    CommandRequest request;
    request.category = "Transport";
    request.name = "Stop";
    EXPECT_FALSE(alone->getCommandHandler()->interpretCommand(request)) << "so another handler may take it";
    request.checkOnly = true;
    EXPECT_TRUE(alone->getCommandHandler()->interpretCommand(request));
}

// taken is the command table's answer and is separate from sent: in edit mode a command is taken,
// so no other handler gets it, although nothing goes out.
struct TableCase {
    const char* what;
    const char* category;
    const char* name;
    bool editMode;
    bool taken;
    std::vector<std::string> sent;
};

class TableCommands : public BarFixture, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableCommands, AreFilteredByCategory) {
    const TableCase& c = GetParam();
    makeLayout();
    setEditMode(c.editMode);
    // The request goes to the global table, not to the bar, so this covers the bar's place among
    // the table's handlers as well as its category filter.
    EXPECT_EQ(ZorvGetCommandTable().interpretCommand(c.category, c.name, nullptr, ICommandTable::kExecute),
              c.taken);
    EXPECT_EQ(sent(), c.sent);
}

// "Toggle Section Playback Mode" gets Temporary=1 from the bar itself, since no invoker is passed.
// Edit/Undo is declined here although Presses sends the same command: the filter applies to the
// table path, not to the bar's own handler.
INSTANTIATE_TEST_SUITE_P(
    Table, TableCommands,
    ::testing::Values(
        TableCase{"transport", "Transport", "Stop", false, true, {"Transport/Stop"}},
        TableCase{"devices", "Devices", "All Notes Off", false, true, {"Devices/All Notes Off"}},
        TableCase{"arranger", "Arranger", "Next", false, true, {"Arranger/Next"}},
        TableCase{"section playback mode goes temporary",
                  "Show",
                  "Toggle Section Playback Mode",
                  false,
                  true,
                  {"Show/Toggle Section Playback Mode args Temporary=1"}},
        TableCase{"another category is declined", "Edit", "Undo", false, false, {}},
        TableCase{"edit mode sends nothing", "Show", "Toggle Section Playback Mode", true, true, {}}),
    CaseName());

// Uses one request for three calls: declined outside edit mode, answered true as a check, then
// carried out.
TEST_F(BarFixture, BackLeavesEditModeOnlyWhileInIt) {
    CommandRequest back;
    back.category = "Navigation";
    back.name = "Back";
    // The category is accepted even outside edit mode; only interpretCommand looks at the mode.
    EXPECT_TRUE(bar->checkCommandCategory(back));
    EXPECT_FALSE(bar->interpretCommand(back)) << "not in edit mode: the children had it, and declined";
    makeLayout();
    setEditMode(true);
    ASSERT_TRUE(bar->isEditMode());
    back.checkOnly = true;
    EXPECT_TRUE(bar->interpretCommand(back));
    EXPECT_TRUE(bar->isEditMode()) << "a check changes nothing";
    back.checkOnly = false;
    const std::string path = CommandComponent::getUserFilePath();
    // The file must be absent at this point, or its presence after "Back" would not prove that
    // leaving edit mode wrote it.
    EXPECT_FALSE(ZorvGetFileSystem().fileExists(path.c_str()));
    EXPECT_TRUE(bar->interpretCommand(back));
    EXPECT_FALSE(bar->isEditMode());
    EXPECT_TRUE(ZorvGetFileSystem().fileExists(path.c_str())) << "leaving edit mode saves";
}

// Edit mode is the parameter and a live layout view together. A value set too early is not lost:
// it starts to count once the view exists. Releasing the last reference here must end the mode, so
// the component may not keep the view alive itself.
TEST_F(BarFixture, EditModeNeedsTheLayoutView) {
    setEditMode(true);
    EXPECT_FALSE(bar->isEditMode());
    makeLayout();
    EXPECT_TRUE(bar->isEditMode());
    layout.reset(); // the view goes
    EXPECT_FALSE(bar->isEditMode());
}

// Runs the same steps with server context 2, which is refused, and 1, which is accepted.
TEST_F(BarFixture, EditModeIsRefusedOnALocalDemoPanel) {
    for (const std::int32_t context : {2, 1}) {
        SCOPED_TRACE(context);
        const bool refused = context == 2;
        auto panel = makeRef<ControlPanel>();
        auto device = makeRef<ServerDescription>();
        device->setServerContext(context);
        panel->setDevice(static_cast<IServerDescription*>(device.get()));
        // This bar belongs to the panel and hides the fixture's bar of the same name for the rest
        // of the loop.
        auto* bar = new CommandComponent;
        ASSERT_TRUE(panel->addChild(bar));
        IParameter* editMode = bar->findParameter("editMode");
        editMode->setValue(Variant(1), true);
        // Reads the parameter and not isEditMode(), which would be false in both rounds as no
        // layout view exists yet. A refused change puts the value back to 0.
        EXPECT_EQ(editMode->getValue().asInt(), refused ? 0 : 1);
        // Shown, the page says so: "Edit" is disabled and the form's note is on.
        auto shown = adoptRef(bar->makeView(CommandComponent::kLayoutHelperView, Variant(), Rect()));
        EXPECT_EQ(editMode->isEnabled(), !refused);
        Variant note;
        EXPECT_TRUE(bar->getProperty(note, "refusesCommands"));
        EXPECT_EQ(note.asInt(), refused ? 1 : 0);
        // The view is released before the panel disconnects, while the component that made it
        // still exists.
        shown.reset();
        panel->disconnect(false);
    }
}

// With the scroll at 850, page 2 (starting at 800) is the left page and 50 of it is already
// scrolled away. Once that page starts at 900, the same view needs 900 + 50 = 950.
TEST_F(BarFixture, RestoringTheScrollKeepsTheLeftPage) {
    // pages 400 wide; the left page moves from 800 to 900 when the items change size
    auto container = adoptRef(bar->getPages()->makeView(PagesComponent::kContainerView, Variant(), Rect()));
    void* made = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kScrollViewClass, IView::iid, &made), kResultOk);
    auto scroller = adoptRef(static_cast<IView*>(made));
    scroller->setSize(Rect(0, 0, 500, 200), 0);
    container->addChild(scroller);
    std::vector<ObjectRef<IView>> views;
    for (int n = 0; n < 4; ++n) {
        made = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &made);
        views.push_back(adoptRef(static_cast<IView*>(made)));
    }
    made = nullptr;
    ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &made);
    auto strip = adoptRef(static_cast<IView*>(made));
    scroller->addChild(strip);
    for (int n = 0; n < 4; ++n) {
        views[n]->setSize(Rect(n * 400, 0, n * 400 + 400, 200), 0);
        strip->addChild(views[n]);
    }
    // The strip is wider than its four pages (1600), leaving room for the shift: the last page
    // then ends at 1700. With the 500 wide scroll view the scroll can reach 1500, so 950 is not
    // clipped.
    strip->setSize(Rect(0, 0, 2000, 200), 0);
    ZorvGetSignalHandler().pump(); // the pages bind "scroll" to the scroll view
    auto scrollView = adoptRef(tz::queryInterface<IScrollView>(scroller.get()));
    ASSERT_TRUE(scrollView);
    // The scroll view counts the strip's position, which is negative, while the "scroll" parameter
    // holds the same distance as a positive number.
    scrollView->moveTo(Point(-850, 0));
    IParameter* scroll = bar->getPages()->getScrollParam();
    EXPECT_EQ(scroll->getValue().asInt(), 850);
    makeLayout();
    setEditMode(true); // posts the left page (2 at 800)
    // Moves pages 2 and 3 by 100 before the posted restore is pumped. Pumping between the two
    // steps would restore against the old positions and leave the scroll at 850.
    for (int n = 2; n < 4; ++n)
        views[n]->setSize(Rect(n * 400 + 100, 0, n * 400 + 500, 200), 0);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(scroll->getValue().asInt(), 950);
    EXPECT_EQ(scrollView->getScrollPosition().x, -950) << "the strip follows";
}

struct ScaleCase {
    const char* what;
    std::int32_t height;
    bool placed;
    float expected;
};

class Scale : public BarFixture, public ::testing::WithParamInterface<ScaleCase> {};

// A changed layout height sets the vertical scale after a delay, and only when the layout is in a
// window. The unplaced case keeps 1.0 and leaves a timer pending, so the bar tries again later.
TEST_P(Scale, FollowsTheLayoutHeight) {
    const ScaleCase& c = GetParam();
    makeLayout();
    void* made = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &made), kResultOk);
    auto barView = adoptRef(static_cast<IView*>(made));
    View::setTitle(barView.get(), String("Bar"));
    barView->setProperty(kViewName, Variant(String("commandBar")));
    layout->addChild(barView);
    if (c.placed) {
        window = adoptRef(gui.createWindow(Rect(0, 0, 800, 600), 1));
        ASSERT_TRUE(window);
        window->addChild(layout);
    }
    layout->setSize(Rect(0, 0, 800, c.height), kSizeAnnounce);
    // Stops one millisecond short of the delay, where the scale must still be unchanged; the next
    // single millisecond makes it due.
    clock.advance(CommandComponent::kRescaleDelay - 1);
    ZorvGetSignalHandler().pump();
    EXPECT_FLOAT_EQ(bar->getScaleY(), 1.0f) << "not before 50 ms";
    clock.advance(1);
    ZorvGetSignalHandler().pump();
    EXPECT_FLOAT_EQ(bar->getScaleY(), c.expected);
    if (!c.placed) {
        EXPECT_TRUE(ZorvGetSignalHandler().hasPending()) << "asked again later";
    }
    Variant value;
    ASSERT_TRUE(bar->getProperty(value, "CommandBarViewScaleY"));
    EXPECT_FLOAT_EQ(static_cast<float>(value.asDouble()), c.expected);
    // Only a scale that was really computed is expected in the settings, so the unplaced case
    // makes no claim about them.
    if (c.placed) {
        float stored = 0;
        Attributes::getFloatValue(XmlSettings::instance().getAttributes(String("CommandComponent")), stored,
                                  "scaleY");
        EXPECT_FLOAT_EQ(stored, c.expected);
        // Takes the layout out of the window again, so that TearDown can release the two one after
        // the other.
        window->removeChild(layout);
    }
}

// A height of 400 gives 88 steps, about 0.793. A height of 300 would give fewer but stops at 87,
// about 0.784, so the two results lie just one step apart.
INSTANTIATE_TEST_SUITE_P(Heights, Scale,
                         ::testing::Values(ScaleCase{"400 pixels", 400, true, 88 * 0.009009009f},
                                           ScaleCase{"300 pixels, raised to the least", 300, true,
                                                     87 * 0.009009009f},
                                           ScaleCase{"not placed", 400, false, 1.0f}),
                         CaseName());

// A missing, non-finite or non-numeric value reads as 1.0. The 0.5 is kept although it lies below
// the least that rescaling gives (about 0.784): that limit is not applied on reading.
TEST_F(BarFixture, TheStoredScaleIsReadWithLimits) {
    struct Case {
        Variant stored;
        float expected;
    };
    const Case cases[] = {{Variant(), 1.0f},
                          {Variant(0.5), 0.5f},
                          {Variant(std::numeric_limits<double>::quiet_NaN()), 1.0f},
                          {Variant(std::numeric_limits<double>::infinity()), 1.0f},
                          {Variant("large"), 1.0f}};
    // All cases use the same bar. NaN comes right after 0.5, so it must bring the scale back to
    // 1.0 and not merely leave the last one in place.
    for (const Case& c : cases) {
        Attributes& section = XmlSettings::instance().getAttributes(String("CommandComponent"));
        section.removeAttribute("scaleY");
        if (!c.stored.isEmpty()) section.setAttribute("scaleY", c.stored);
        bar->readScaleY();
        EXPECT_FLOAT_EQ(bar->getScaleY(), c.expected);
    }
    // The settings are shared by the whole process, so the entry is removed to keep later tests
    // from reading it.
    XmlSettings::instance().getAttributes(String("CommandComponent")).removeAttribute("scaleY");
}

// Auto-save has an effect only between initialize() and terminate(). The file is removed after
// each save, so that finding it again proves a new one.
TEST_F(BarFixture, SavesOnAutoSaveOnlyWhileInitialized) {
    const std::string path = CommandComponent::getUserFilePath();
    Settings::signalAutoSave();
    EXPECT_FALSE(ZorvGetFileSystem().fileExists(path.c_str()));
    ASSERT_EQ(bar->initialize(nullptr), kResultOk);
    Settings::signalAutoSave();
    EXPECT_TRUE(ZorvGetFileSystem().fileExists(path.c_str()));
    std::remove(path.c_str());
    bar->terminate();
    EXPECT_TRUE(ZorvGetFileSystem().fileExists(path.c_str())) << "terminating saves once more";
    std::remove(path.c_str());
    Settings::signalAutoSave();
    EXPECT_FALSE(ZorvGetFileSystem().fileExists(path.c_str()));

    // started again, the bar follows its model again
    ASSERT_EQ(bar->initialize(nullptr), kResultOk);
    // terminate() stopped the bar from following its model, and the second initialize() has to
    // connect it again, or the page title below would stay the old one.
    bar->getModel()->setItemProperty(bar->getModel()->getRoot()->getChild(0), "title",
                                     Variant(String("Moved")));
    Variant title;
    ASSERT_TRUE(bar->getPages()->getProperty(title, "title[0]"));
    EXPECT_EQ(title.asString().toUTF8(), "Moved");
    bar->terminate();
}

TEST_F(BarFixture, HostCommandsRetitleWhatTheUserNeverChanged) {
    // The file holds one item for each rule. flags="1" marks a title the user chose, which stays
    // ("Reverse Selection", and the second group's "Mine"). An unflagged title is replaced when
    // the host knows the command ("Undo" becomes "Rückgängig") and stays when it does not
    // ("Unknown"). The first group has no name, so its title "Edit" serves to find the category
    // and is then kept as its name.
    writeFile(
        CommandComponent::getUserFilePath(),
        "<CommandBarModel revision=\"6\"><CommandBar.Group title=\"Edit\" revision=\"3\">"
        "<CommandBar.Button command.category=\"Edit\" command.name=\"Invert Selection\" "
        "title=\"Reverse Selection\" flags=\"1\"/>"
        "<CommandBar.Button command.category=\"Edit\" command.name=\"Undo\" title=\"Undo\"/>"
        "<CommandBar.Button command.category=\"Edit\" command.name=\"Unknown\" title=\"Mine\"/>"
        "</CommandBar.Group><CommandBar.Group title=\"Mine\" name=\"Edit\" flags=\"1\"/></CommandBarModel>");
    ASSERT_TRUE(bar->loadUserCommandBar());
    CommandBarItem* group = bar->getModel()->getRoot()->getChild(0);
    CommandBarItem* custom = group->getChild(0);
    CommandBarItem* plain = group->getChild(1);
    CommandBarItem* unknown = group->getChild(2);
    CommandBarItem* kept = bar->getModel()->getRoot()->getChild(1);
    adviseEdit();
    EXPECT_EQ(text(group, "title"), "Bearbeiten");
    EXPECT_EQ(text(group, "name"), "Edit");
    // Retitling from the host is not an edit by the user, so the group's revision stays at the 3
    // read from the file.
    EXPECT_EQ(group->getInteger("revision"), 3);
    EXPECT_EQ(text(custom, "title"), "Reverse Selection");
    EXPECT_EQ(text(plain, "title"), "Rückgängig");
    EXPECT_EQ(text(unknown, "title"), "Mine");
    EXPECT_EQ(text(kept, "title"), "Mine");
    // The selector shares the bar's list object and does not hold a copy, so both always show the
    // same titles.
    EXPECT_EQ(bar->getSelector()->getHostCommands(), bar->getHostCommands());
}

TEST_F(BarFixture, HostCommandsArriveThroughTheWire) {
    // the host's list as a message of its own, through the real encoder and the checked decoder
    auto host = makeRef<HostCommandList>();
    host->addCategory("Edit", "Bearbeiten");
    // The literal is split because a hex escape takes every hex digit that follows: "\xBC"
    // directly before "ckg" would swallow the "c".
    host->addCommand("Undo", "R\xC3\xBC"
                             "ckg\xC3\xA4ngig");
    // Quotes, angle brackets and an ampersand in name and title must survive encoding and decoding
    // unchanged, as the name is the key for the lookup below.
    host->addCommand("Mark \"<all>\" & go", "Alles <markieren>");
    MessageAttributes message("AdviseCommands");
    host->writeTo(message);
    // Both packet codes carry the same message, plain and compressed, and must give the bar the
    // same list.
    for (const std::int32_t encoding : {PacketCode::kJsonMessage, PacketCode::kZippedJsonMessage}) {
        Packet packet;
        ASSERT_TRUE(message.writePacket(packet, encoding));
        ObjectRef<MessageAttributes> received =
            MessageAttributes::decode(&packet.getRecord(), sizeof(packet.getRecord()));
        ASSERT_TRUE(received);
        bar->adoptHostCommands(*received);
        ASSERT_TRUE(bar->getHostCommands());
        const CommandDescription* undo = bar->getHostCommands()->findCommand("Edit", "Undo");
        ASSERT_TRUE(undo);
        EXPECT_EQ(undo->getDisplayName(), "R\xC3\xBC"
                                          "ckg\xC3\xA4ngig");
        EXPECT_TRUE(bar->getHostCommands()->findCommand("Edit", "Mark \"<all>\" & go"));
        EXPECT_EQ(bar->categoryTitle(String("Edit")).toUTF8(), "Bearbeiten");
    }
}

// normalizeCustomTitle() compares an item's title with the host's title for the same command or
// category. Bit 1 of flags is set when they differ and cleared when they match; without a host
// title to compare, it stays as it was.
TEST_F(BarFixture, TheCustomTitleFlagFollowsTheHost) {
    adviseEdit();
    struct Case {
        const char* what;
        const char* category;
        const char* name;
        const char* title;
        std::int64_t flags;
        std::int64_t expected;
    };
    // The third case shows that only bit 1 is touched: flags 2 with a title unlike the host's
    // becomes 2 | 1 = 3.
    const Case buttons[] = {{"host title clears", "Edit", "Undo", "Rückgängig", 1, 0},
                            {"other title sets", "Edit", "Undo", "Back", 0, 1},
                            {"other bits stay", "Edit", "Undo", "Back", 2, 3},
                            {"unknown command keeps", "Edit", "Nothing", "Back", 0, 0},
                            {"unknown command keeps the flag", "Edit", "Nothing", "Back", 1, 1}};
    for (const Case& c : buttons) {
        CommandBarItem* button = addButton(c.category, c.name, c.title, c.flags);
        bar->normalizeCustomTitle(button);
        EXPECT_EQ(button->getInteger("flags"), c.expected) << c.what;
    }
    CommandBarModel& model = *bar->getModel();
    CommandBarItem* same = model.createItem("Group", String("Bearbeiten"), nullptr, -1);
    same->setProperty("name", Variant("Edit"));
    same->setProperty("flags", Variant()); // made by the user: flagged while it had no name
    bar->normalizeCustomTitle(same);
    EXPECT_EQ(same->getInteger("flags"), 0);
    EXPECT_EQ(text(same, "name"), "Edit");
    // A group titled unlike the host's category is flagged and also loses its name, which ends its
    // tie to "Edit". The matching group above keeps its name and can still be retitled.
    CommandBarItem* renamed = model.createItem("Group", String("Tools"), nullptr, -1);
    renamed->setProperty("name", Variant("Edit"));
    bar->normalizeCustomTitle(renamed);
    EXPECT_EQ(renamed->getInteger("flags"), 1);
    EXPECT_EQ(text(renamed, "name"), "");

    struct TitleCase {
        const char* name;
        const char* title;
    };
    // A category the host did not list falls back to its own name, and an empty name gives an
    // empty title.
    const TitleCase titles[] = {{"Edit", "Bearbeiten"}, {"Transport", "Transport"}, {"", ""}};
    for (const TitleCase& c : titles)
        EXPECT_EQ(bar->categoryTitle(String(c.name)).toUTF8(), c.title) << c.name;
}

// The bar has not been initialized here, so it follows its model from construction on;
// initialize() is needed again only after a terminate().
TEST_F(BarFixture, ModelChangesRefreshThePageTitles) {
    CommandBarModel& model = *bar->getModel();
    CommandBarItem* group = model.createItem("Group", String("One"), nullptr, -1);
    model.createItem("Group", String("Two"), nullptr, -1);
    bar->addPlaceholders();
    Variant title;
    ASSERT_TRUE(bar->getPages()->getProperty(title, "numPages"));
    EXPECT_EQ(title.asInt(), 2) << "the page placeholder is no page";
    // The title is changed through the model after the pages were first read, so a page list that
    // was filled once and never refreshed would still answer "One".
    model.setItemProperty(group, "title", Variant(String("First")));
    ASSERT_TRUE(bar->getPages()->getProperty(title, "title[0]"));
    EXPECT_EQ(title.asString().toUTF8(), "First");
}

} // namespace
} // namespace tz::test
