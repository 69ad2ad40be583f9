// "Show" and "ShowUI": the performance switch against the workspace's perspectives and the host's document
// kind, and the show pages' lookups, notifications and per-document state.
#include "app/show/DAWDataModel.h"
#include "app/show/screens/ShowComponent.h"
#include "app/show/screens/ShowUIComponent.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

// ---- Show ------------------------------------------------------------------------------------------------

/** A client with "document" ("type") and "Show"; the workspace "DAWClient" with both perspectives when
    asked for. */
struct ShowFixture {
    // The client keeps its children: the raw pointers below are handed over by addChild. A test
    // that takes one out with removeChild therefore calls release() itself.
    ObjectRef<Component> client = makeRef<Component>(String("client"));
    Component* document = new Component(String("document"));
    IParameter* type = nullptr;
    ShowComponent* show = new ShowComponent;
    ObjectRef<IWorkspace> workspace;

    // The document, with its "type" parameter, is in the client before initialize runs, because
    // initialize is where the show component finds the parameter it will observe. The workspace
    // comes last and starts in the given perspective.
    explicit ShowFixture(bool withWorkspace, const char* perspective = "DAWClient") {
        type = document->getParams().addString("type", 0);
        client->addChild(document);
        client->addChild(show);
        EXPECT_EQ(show->initialize(nullptr), kResultOk);
        if (withWorkspace) {
            // The manager hands back a reference that adoptRef takes over without counting a
            // second one. Both perspectives are added before one is selected by name.
            workspace =
                adoptRef(ZorvGetWorkspaceManager().registerWorkspace("DAWClient", client->asUnknown()));
            workspace->addPerspective("DAWClient");
            workspace->addPerspective("DAWShowPerformance");
            workspace->selectPerspective(perspective);
        }
    }
    // terminate comes first, while the client, the document and the workspace still exist. The
    // workspace is then taken out of the global manager so that the next case can register
    // "DAWClient" afresh.
    ~ShowFixture() {
        show->terminate();
        if (workspace) ZorvGetWorkspaceManager().removeWorkspace(workspace.get());
    }
    // "(none)" stands for the missing workspace, so a table row can state that outcome like any
    // other perspective.
    std::string perspective() const { return workspace ? workspace->getCurrentPerspective() : "(none)"; }
    std::int32_t mode() const { return show->getPerformanceMode()->getValue().asInt(); }
    // A command counts as taken when the component accepts its category and then handles it; if
    // the category is refused, interpretCommand is not reached.
    bool back(bool checkOnly) {
        CommandRequest command{"Navigation", "Back", checkOnly, nullptr};
        return show->checkCommandCategory(command) && show->interpretCommand(command);
    }
};

// One row: the state before, at most one user action and at most one change of the host's
// document, then the perspective and mode expected afterwards.
struct PerformanceCase {
    const char* what;
    bool workspace;
    const char* current; // the perspective before
    std::int32_t modeBefore;
    std::int32_t set;     // -1: not set by the user
    const char* document; // null: the host's document stays
    const char* perspective;
    std::int32_t mode;
};

class ShowPerformance : public ::testing::TestWithParam<PerformanceCase> {};

// For the row "a song ends it" the fixture starts in DAWShowPerformance with mode 1 and set is -1.
// The type becomes "song", and the test expects the perspective DAWClient and mode 0.
TEST_P(ShowPerformance, FollowsUserAndHostDocument) {
    const PerformanceCase& c = GetParam();
    ShowFixture f(c.workspace, c.current);
    // Passing false puts the value in place without an update, so the perspective stays as the
    // fixture selected it. With true the row would already have made a switch before the action
    // under test.
    f.show->getPerformanceMode()->setValue(Variant(c.modeBefore), false);
    if (c.set >= 0) f.show->getPerformanceMode()->setValue(Variant(c.set), true);
    // The document changes after the user's setting, so a row with both would see the mode set
    // first. A null document leaves the type as it was built.
    if (c.document) f.type->setValue(Variant(String(c.document)).share(), true);
    EXPECT_EQ(f.perspective(), c.perspective);
    EXPECT_EQ(f.mode(), c.mode);
}

// The comparison with "show" is exact, so "Show" ends performance just as "song" does. Without a
// workspace there is no perspective to leave, and the mode keeps its value even when a song opens.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowPerformance,
    ::testing::Values(
        PerformanceCase{"no workspace keeps the value", false, "", 0, 1, nullptr, "(none)", 1},
        PerformanceCase{"on selects performance", true, "DAWClient", 0, 1, nullptr, "DAWShowPerformance", 1},
        PerformanceCase{"on while there", true, "DAWShowPerformance", 0, 1, nullptr, "DAWShowPerformance", 1},
        PerformanceCase{"off returns", true, "DAWShowPerformance", 1, 0, nullptr, "DAWClient", 0},
        PerformanceCase{"off while ordinary", true, "DAWClient", 1, 0, nullptr, "DAWClient", 0},
        PerformanceCase{"a show while on selects again", true, "DAWShowPerformance", 1, -1, "show",
                        "DAWShowPerformance", 1},
        PerformanceCase{"a show while off", true, "DAWClient", 0, -1, "show", "DAWClient", 0},
        PerformanceCase{"a song ends it", true, "DAWShowPerformance", 1, -1, "song", "DAWClient", 0},
        PerformanceCase{"kinds are compared exactly", true, "DAWShowPerformance", 1, -1, "Show", "DAWClient",
                        0},
        PerformanceCase{"a song without workspace", false, "", 1, -1, "song", "(none)", 1}),
    test::CaseName());

// Back is refused while the mode is off, for a check as well as for a real call, so that another
// handler can have it. While the mode is on, a check answers true and leaves the state alone; the
// real call then returns to DAWClient and resets the mode to 0.
TEST(ShowComponent, BackLeavesPerformanceOnlyWhenIn) {
    ShowFixture f(true);
    EXPECT_FALSE(f.back(false)) << "off: others may take it";
    EXPECT_FALSE(f.back(true));
    f.show->getPerformanceMode()->setValue(Variant(1), true);
    // An assertion rather than an expectation: the steps below mean nothing unless performance was
    // really entered.
    ASSERT_EQ(f.perspective(), "DAWShowPerformance");
    EXPECT_TRUE(f.back(true));
    EXPECT_EQ(f.perspective(), "DAWShowPerformance") << "a check changes nothing";
    EXPECT_EQ(f.mode(), 1);
    EXPECT_TRUE(f.back(false));
    EXPECT_EQ(f.perspective(), "DAWClient");
    EXPECT_EQ(f.mode(), 0);
    // "Forward" shares the category with "Back", so the name has to be compared as well.
    // interpretCommand is called directly here to reach that comparison.
    CommandRequest other{"Navigation", "Forward", false, nullptr};
    EXPECT_FALSE(f.show->interpretCommand(other));
}

// The component must not keep a pointer to the type parameter of a freed document. It also does
// not pick up a new document by itself: terminate followed by initialize is needed for that.
TEST(ShowComponent, ReplacedDocumentIsLetGo) {
    ShowFixture f(true, "DAWShowPerformance");
    f.show->getPerformanceMode()->setValue(Variant(1), false);
    ASSERT_EQ(f.show->getDocumentType(), f.type);
    // A resynchronisation replaces the host's document: the old one is freed while observed.
    ASSERT_TRUE(f.client->removeChild(f.document));
    // removeChild leaves the reference with the caller, and this release gives it up. The
    // parameter dies while it is still observed, and getDocumentType has to answer null
    // afterwards.
    f.document->release();
    EXPECT_EQ(f.show->getDocumentType(), nullptr);
    auto* next = new Component(String("document"));
    IParameter* nextType = next->getParams().addString("type", 0);
    f.client->addChild(next);
    // The new type would end performance if it were observed, so an unchanged perspective shows
    // that no connection exists yet.
    nextType->setValue(Variant(String("song")).share(), true);
    EXPECT_EQ(f.perspective(), "DAWShowPerformance") << "the new document is not observed before initialize";
    EXPECT_EQ(f.show->terminate(), kResultOk);
    EXPECT_EQ(f.show->initialize(nullptr), kResultOk);
    // A different text from the "song" set above, so this is a real change of value for the new
    // observer to react to.
    nextType->setValue(Variant(String("song2")).share(), true);
    EXPECT_EQ(f.perspective(), "DAWClient");
}

// The records can be looked up by name but create nothing: newObject returns null. Both register
// functions run first, since the lookup reads the class list they fill.
TEST(ShowComponent, ClassRecordsAreKnownByNameWithoutFactory) {
    registerShowClasses();
    registerShowScreenClasses();
    for (const char* name : {"ShowComponent", "ShowUIComponentBase", "ShowPlayerPatchSelector"}) {
        const ClassDescription* record = ClassList::instance().findByName(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->newObject(), nullptr) << name;
    }
}

// ---- ShowUI ----------------------------------------------------------------------------------------------

/** "ShowUI" with a host identity the test sets. */
class TestShowUI : public ShowUIComponent {
public:
    // The identity becomes the middle part of the state key, as in "ShowUI/studio-1/Song%20A".
    // Tests change the field directly and then open a document to have it used.
    String getHostIdentity() const override { return identity; }
    String identity;
};

/** Writes down "<who> <id>" of the messages it gets. */
class TaggedRecorder : public Object {
public:
    // One Tag is attached to each observed subject and carries that subject's label, because
    // notify ignores the subject it is passed. As the tags write to one shared vector, the order
    // of messages across subjects can be compared.
    struct Tag : public Object {
        Tag(TaggedRecorder& owner, const char* who) : owner(owner), who(who) {}
        void notify(ISubject*, IMessage& message) override {
            owner.received.push_back(who + " " + message.getID().str());
        }
        // Held by reference, so the recorder has to outlive its tags. A test gets this by
        // declaring the recorder before them.
        TaggedRecorder& owner;
        std::string who;
    };
    std::vector<std::string> received;
};

/** A client with "document" ("title"), the mixer's main channel when asked, and a "ShowUI" with its pages;
    the show comes with show() and goes with dropShow(). */
struct ShowUIFixture {
    ObjectRef<Component> client = makeRef<Component>(String("client"));
    Component* document = new Component(String("document"));
    IParameter* title = nullptr;
    Component* channel = nullptr;
    TestShowUI* ui = new TestShowUI;
    // A store of the fixture's own. Members are destroyed in reverse order, so it goes before the
    // client that keeps the UI; the destructor must therefore terminate the UI while the store is
    // still there.
    Settings store{String("test")};
    Component* show = nullptr;
    IParameter* count = nullptr;

    // Pages, parameters, settings and client are set up before initialize. The show is added after
    // it, so it arrives the way a host publishes it, through a child-changed signal to a running
    // UI.
    explicit ShowUIFixture(bool withMainChannel = true, std::int32_t items = 3) {
        title = document->getParams().addString("title", 0);
        client->addChild(document);
        // The master channel is found through mixer/main and its first channel. Without this
        // branch the mixer is missing altogether, which is the other case the tests cover.
        if (withMainChannel) {
            auto* mixer = new Component(String("mixer"));
            auto* main = new Component(String("main"));
            channel = new Component(String("ch1"));
            channel->getParams().addParam("mute", 1);
            main->addChild(channel);
            mixer->addChild(main);
            client->addChild(mixer);
        }
        ui->addChild(new ShowSetListPage);
        ui->addChild(new ShowPlayersPage);
        ui->getParams().addParam("performanceMode", 100);
        // The tests of kept state follow this parameter, and it is the one here that is flagged as
        // storable; "performanceMode" is left without the flag.
        ui->getParams().addParam("showTimeTotal", 101)->setFlag(IParameter::kStorable, true);
        ui->setSettings(&store);
        client->addChild(ui);
        ui->setClient(client.get());
        EXPECT_EQ(ui->initialize(nullptr), kResultOk);
        addShow(items);
    }
    // Pumping after terminate delivers what is still posted while the client and its components
    // exist, so nothing is left over for the next test.
    ~ShowUIFixture() {
        ui->terminate();
        ZorvGetSignalHandler().pump();
    }
    // The whole subtree is built before it joins the client, so the signal finds a complete show.
    // Items are numbered from 0: with items = 3 they are item0, item1 and item2.
    void addShow(std::int32_t items) {
        show = new Component(String("show"));
        auto* setList = new Component(String("setlist"));
        for (std::int32_t i = 0; i < items; ++i)
            setList->addChild(new Component(String("item").appendIntValue(i)));
        auto* players = new Component(String("players"));
        count = players->getParams().addInteger(0, 32, "count", 0);
        for (const char* name : {"player1", "player2", "player3"})
            players->addChild(new Component(String(name)));
        // Set by hand to match the three player children above; a change to that list needs the
        // same change here. No update is wanted, as the show is not published yet.
        count->setValue(Variant(3), false);
        show->addChild(setList);
        show->addChild(players);
        show->addChild(new Component(String("transport")));
        show->addChild(new Component(String("macrocontrols")));
        client->addChild(show);
        // The signal tells the UI that the show is there, and the pump delivers anything posted in
        // answer, so callers see a settled state on return.
        client->signalHasChildChanged(*show);
        ZorvGetSignalHandler().pump();
    }
    // Removes the show in the hardest order for the UI: its objects are already gone when the news
    // arrives, so the UI cannot ask them anything in reply.
    void dropShow() {
        ASSERT_TRUE(client->removeChild(show));
        show->release(); // freed before the client says so
        show = nullptr;
        // The property name is spelled out because signalHasChildChanged takes the child itself,
        // and that object no longer exists.
        client->signalPropertyChanged("hasChild[show]");
        ZorvGetSignalHandler().pump();
    }
    // Finds a component below the UI, as host() does below the client. Both return the IUnknown
    // face, or null when nothing is found, so the results can be compared directly.
    IUnknown* at(const char* path) const { return asUnknownOrNull(ui->lookupComponent(String(path))); }
    IUnknown* host(const char* path) const { return asUnknownOrNull(client->lookupComponent(String(path))); }
    static IUnknown* asUnknownOrNull(Component* c) { return c ? c->asUnknown() : nullptr; }
    // Expects the page to know the property, so an unknown name fails here instead of passing for
    // 0. Yes-or-no properties come back as 1 or 0.
    std::int32_t property(const char* page, const char* name) const {
        Variant value;
        EXPECT_TRUE(ui->findChildComponent(String(page))->getProperty(value, name)) << name;
        return value.asInt();
    }
};

struct LookupCase {
    const char* what;
    bool mainChannel;
    std::int32_t items;
    const char* path;   // below "ShowUI"
    const char* target; // below the client; "" for none, "=Itemx" for the page's own child
};

class ShowUILookup : public ::testing::TestWithParam<LookupCase> {};

// The page path and the host path must lead to the same object. "SetList/Item0" has to return the
// very component found at "show/setlist/item0", not a copy or a wrapper.
TEST_P(ShowUILookup, FindsWhatThePagesOffer) {
    const LookupCase& c = GetParam();
    ShowUIFixture f(c.mainChannel, c.items);
    // An ordinary child whose name begins like a numbered item. It shows that "Itemx", having no
    // number, is still looked up among the page's own children.
    auto* own = new Component(String("Itemx"));
    f.ui->findChildComponent(String("SetList"))->addChild(own);
    IUnknown* expected = nullptr;
    if (std::string(c.target) == "=Itemx")
        expected = own->asUnknown();
    else if (*c.target)
        expected = f.host(c.target);
    // Without this check a mistyped target would give null, and a lookup that finds nothing would
    // then pass.
    if (*c.target) {
        ASSERT_NE(expected, nullptr) << c.target;
    }
    EXPECT_EQ(f.at(c.path), expected);
}

// Items count from 0 and players from 1, so Item0 is the first item while Player0 is nothing. The
// number 99999999999 does not fit 32 bits and must find nothing rather than wrap round to a valid
// index.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowUILookup,
    ::testing::Values(LookupCase{"first item is 0", true, 3, "SetList/Item0", "show/setlist/item0"},
                      LookupCase{"last item", true, 3, "SetList/Item2", "show/setlist/item2"},
                      LookupCase{"past the items", true, 3, "SetList/Item3", ""},
                      LookupCase{"not a number", true, 3, "SetList/Itemx", "=Itemx"},
                      LookupCase{"signed is not a number", true, 3, "SetList/Item-1", ""},
                      LookupCase{"huge number", true, 3, "SetList/Item99999999999", ""},
                      LookupCase{"empty set list", true, 0, "SetList/Item0", ""},
                      LookupCase{"first player is 1", true, 3, "Players/Player1", "show/players/player1"},
                      LookupCase{"last player", true, 3, "Players/Player3", "show/players/player3"},
                      LookupCase{"player 0 is nothing", true, 3, "Players/Player0", ""},
                      LookupCase{"past the players", true, 3, "Players/Player4", ""},
                      LookupCase{"transport handler", true, 3, "TransportHandler", "show/transport"},
                      LookupCase{"macro controls", true, 3, "MacroControls", "show/macrocontrols"}),
    test::CaseName());

TEST(ShowUI, MasterChannelAndCounts) {
    {
        ShowUIFixture f(true, 3);
        Component* master = f.ui->getMasterChannel();
        ASSERT_NE(master, nullptr);
        // The same parameter object, not one of equal value: muting the master channel mutes the
        // host's main channel.
        EXPECT_EQ(master->findParameter("mute"), f.channel->findParameter("mute"));
        EXPECT_NE(master->findChildComponent(String("Levels")), nullptr);
        EXPECT_EQ(f.property("SetList", "hasItems"), 1);
        EXPECT_EQ(f.property("SetList", "numItems"), 3);
        EXPECT_EQ(f.property("Players", "hasPlayers"), 1);
        EXPECT_EQ(f.property("Players", "numPlayers"), 3);
        // Asking again returns the component that is already a child of the UI, so repeated calls
        // do not pile up master channels.
        EXPECT_EQ(f.ui->getMasterChannel(), f.ui->findChildComponent(String("MasterChannel")));
    }
    {
        // Without a mixer there is still a master channel, but it has neither "mute" nor "Levels".
        // Callers must check those for null, not the channel.
        ShowUIFixture f(false, 0);
        Component* master = f.ui->getMasterChannel();
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(master->findParameter("mute"), nullptr);
        EXPECT_EQ(master->findChildComponent(String("Levels")), nullptr);
        EXPECT_EQ(f.property("SetList", "hasItems"), 1) << "also when empty";
        EXPECT_EQ(f.property("SetList", "numItems"), 0);
        // With the show gone the number of players falls to 0, while hasPlayers stays 1: it does
        // not say whether the list is empty.
        f.dropShow();
        EXPECT_EQ(f.property("Players", "numPlayers"), 0);
        EXPECT_EQ(f.property("Players", "hasPlayers"), 1);
    }
}

// A listener on the UI must hear of a changed list before the page reports its property. The
// messages arrive within the signal calls themselves, as nothing is pumped here.
TEST(ShowUI, SignalsListsBeforeTheirPages) {
    ShowUIFixture f;
    TaggedRecorder recorder;
    auto onUI = makeRef<TaggedRecorder::Tag>(recorder, "ShowUI");
    auto onSetList = makeRef<TaggedRecorder::Tag>(recorder, "SetList");
    auto onPlayers = makeRef<TaggedRecorder::Tag>(recorder, "Players");
    // Attached after the fixture has published its show, so the messages of that first arrival are
    // not recorded.
    f.ui->addObserver(onUI.get());
    f.ui->findChildComponent(String("SetList"))->addObserver(onSetList.get());
    f.ui->findChildComponent(String("Players"))->addObserver(onPlayers.get());
    f.client->lookupComponent(String("show/setlist"))->signalChanged();
    f.client->lookupComponent(String("show/players"))->signalChanged();
    // Publishing the show again announces the player list but not the set list, which accounts for
    // the third pair of messages below.
    f.client->signalHasChildChanged(*f.show);
    EXPECT_EQ(recorder.received,
              (std::vector<std::string>{"ShowUI SetListChanged", "SetList propertyChanged",
                                        "ShowUI PlayerListChanged", "Players propertyChanged",
                                        "ShowUI PlayerListChanged", "Players propertyChanged"}));
    // The observers are taken off while the tags still exist, since the fixture's destructor works
    // on the UI after the tags are gone.
    f.ui->removeObserver(onUI.get());
    f.ui->findChildComponent(String("SetList"))->removeObserver(onSetList.get());
    f.ui->findChildComponent(String("Players"))->removeObserver(onPlayers.get());
}

std::int32_t timeTotal(const ShowUIFixture& f) {
    return f.ui->findParameter("showTimeTotal")->getValue().asInt();
}

/** The host opens the document of that title: its show is published again. */
void openDocument(ShowUIFixture& f, const char* title) {
    // The title changes silently, so the switch happens at the signal below with the new title in
    // place. At that signal the UI saves under the old key and loads under the new one.
    f.title->setValue(Variant(String::fromUTF8(title)).share(), false);
    f.client->signalHasChildChanged(*f.show);
    ZorvGetSignalHandler().pump();
}

// Song A is left with 1 and Song B with 0, and returning to either must bring back its own value.
// The blank in the title appears as %20 in the key.
TEST(ShowUI, KeepsStatePerDocumentOfOneHost) {
    ShowUIFixture f;
    f.ui->identity = String("studio-1");
    openDocument(f, "Song A");
    EXPECT_EQ(f.ui->getStateKey(), "ShowUI/studio-1/Song%20A");
    f.ui->findParameter("showTimeTotal")->setValue(Variant(1), false);
    openDocument(f, "Song B");
    EXPECT_EQ(f.ui->getStateKey(), "ShowUI/studio-1/Song%20B");
    f.ui->findParameter("showTimeTotal")->setValue(Variant(0), false);
    openDocument(f, "Song A");
    EXPECT_EQ(timeTotal(f), 1);
    openDocument(f, "Song B");
    EXPECT_EQ(timeTotal(f), 0);
    EXPECT_NE(f.store.findSection(String("ShowUI/studio-1/Song%20A")), nullptr);

    // The show goes, its objects freed first, and comes again: the state of the document returns.
    f.ui->findParameter("showTimeTotal")->setValue(Variant(1), false);
    // Song B's value was just changed from 0 to 1, and dropping the show has to save it. The 0 set
    // afterwards, while no show is there, must not replace the saved 1.
    f.dropShow();
    EXPECT_EQ(f.ui->getSetListComponent(), nullptr);
    f.ui->findParameter("showTimeTotal")->setValue(Variant(0), false);
    // Two items instead of three, so the count shows that the new set list is read and not a
    // remembered one.
    f.addShow(2);
    EXPECT_EQ(f.ui->countSetListItems(), 2);
    EXPECT_EQ(timeTotal(f), 1);
}

// Two windows of one host show the same song: a choice made in either is kept, whichever closes last.
TEST(ShowUI, ChoicesOfTwoWindowsOfOneSongAreKeptWhicheverGoesLast) {
    for (const bool changedGoesFirst : {false, true}) {
        SCOPED_TRACE(changedGoesFirst ? "changed window goes first" : "changed window goes last");
        // Declared before the other fixtures, so its store outlives them; they all save into it.
        ShowUIFixture changed;
        ShowUIFixture other;
        other.ui->setSettings(&changed.store);
        // Both windows load the song before one of them is changed, so the other still holds the
        // older value. If it saved that value on closing last, the choice would be lost.
        for (ShowUIFixture* f : {&changed, &other}) {
            f->ui->identity = String("studio-1");
            openDocument(*f, "Song");
        }
        changed.ui->findParameter("showTimeTotal")->setValue(Variant(1), false);
        (changedGoesFirst ? changed : other).dropShow();
        (changedGoesFirst ? other : changed).dropShow();

        // A third window reads the result from the shared store, after both earlier ones have let
        // their show go.
        ShowUIFixture next;
        next.ui->setSettings(&changed.store);
        next.ui->identity = String("studio-1");
        openDocument(next, "Song");
        EXPECT_EQ(timeTotal(next), 1);
    }
}

// Both parts are needed for a key. Each is left out in turn, and a value changed in between must
// not create a section in the store.
TEST(ShowUI, EmptyTitleOrIdentityKeepsNoState) {
    ShowUIFixture f;
    f.ui->identity = String("studio-1");
    openDocument(f, "");
    EXPECT_EQ(f.ui->getStateKey(), "");
    f.ui->findParameter("showTimeTotal")->setValue(Variant(1), false);
    f.ui->identity = String();
    openDocument(f, "Song");
    EXPECT_EQ(f.ui->getStateKey(), "");
    EXPECT_EQ(f.store.countSections(), 0);
}

struct HostileCase {
    const char* what;
    std::string identity;
    std::string title;
};

class ShowUIHostileKeys : public ::testing::TestWithParam<HostileCase> {};

// Each section path must have exactly the form ShowUI/identity/title. The slash in the identity
// "Zorv/LocaleOption" has to be escaped, or the path would hold three slashes instead of two.
TEST_P(ShowUIHostileKeys, StayBelowShowUI) {
    const HostileCase& c = GetParam();
    ShowUIFixture f;
    f.ui->identity = String::fromUTF8(c.identity.c_str());
    openDocument(f, c.title.c_str());
    openDocument(f, "next"); // saves under the hostile key
    // An empty store would let the loop below pass without checking a single path.
    ASSERT_GT(f.store.countSections(), 0);
    for (std::int32_t i = 0; i < f.store.countSections(); ++i) {
        const auto* section = static_cast<Settings::Section*>(f.store.getSections().at(i));
        const std::string path = section->getPath().toUTF8();
        // The failure text is cut to 80 characters because one of the cases has names of 4096
        // slashes.
        EXPECT_EQ(path.rfind("ShowUI/", 0), 0u) << path.substr(0, 80);
        EXPECT_EQ(std::count(path.begin(), path.end(), '/'), 2) << path.substr(0, 80);
        // The cast matters where char is signed: bytes of 0x80 and above would be negative and
        // fail the comparison, although they are no control characters.
        for (const char ch : path)
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20u);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ShowUIHostileKeys,
                         ::testing::Values(HostileCase{"option section", "Zorv", "LocaleOption/x"},
                                           HostileCase{"option identity", "Zorv/LocaleOption", "Song"},
                                           HostileCase{"parent", "../x", "../../y"},
                                           HostileCase{"slashes", std::string(4096, '/'),
                                                       std::string(4096, '/')},
                                           HostileCase{"controls and percent", "a\n%2F\tb", "%00\x01"}),
                         test::CaseName());

} // namespace
} // namespace tz
