/*
 * Tests how mixer channels and their group name themselves, signal changes, ask the theme for
 * views and scroll a channel into sight. ChannelFixture puts a recording theme under the root
 * component, so a test can read which forms were asked for without real views. StripFixture brings
 * up the GUI and an initialized tree of six channels for list views, and StripListFixture extends
 * it to sixteen real strips in a scrolling list. Some signals are posted, so tests that depend on
 * them pump the signal handler before checking. Tables of cases hold the expected values next to
 * the tests that use them.
 */
#include "zadavu/views/ChannelComponent.h"
#include "zadavu/views/ChannelGroupComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewList.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/themes/testing/ThemeTesting.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/views/ChannelInspector.h"
#include "zadavu/views/ValueEditHelper.h"
#include "zadavu/views/tests/ChannelTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz::test {
namespace {

/** Records the forms asked of it and the controllers given; makes no views. */
class FormRecorder : public Implements<Object, ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    // Returns null after recording, which is why the view tests expect a null view and judge by
    // the recorded forms. The controllers are kept as plain pointers without a reference, good for
    // comparing while the test's channel lives.
    IView* createView(const char* form, IUnknown* controller) override {
        forms.emplace_back(form ? form : "(null)");
        controllers.push_back(controller);
        return nullptr;
    }
    std::vector<std::string> forms;
    std::vector<IUnknown*> controllers;
};

// Installs the recording theme on the shared root component for the length of a test. The root
// outlives the fixture, so TearDown takes the theme off again, and the signal handler is reset at
// both ends so that messages posted in one test do not reach the next.
struct ChannelFixture : ::testing::Test {
    void SetUp() override {
        ZorvResetSignalHandler();
        RootComponent::instance().setTheme(theme->asUnknown());
    }
    void TearDown() override {
        RootComponent::instance().setTheme(nullptr);
        ZorvResetSignalHandler();
    }
    // Reads a property as text so that tables can compare strings and numbers alike. A property
    // the object does not know gives "(absent)", which keeps it apart from one that is there but
    // empty.
    static std::string text(const Object& object, const char* property) {
        Variant value;
        if (!object.getProperty(value, property)) return "(absent)";
        if (value.isString()) return value.asString().toUTF8();
        return std::to_string(value.asInt());
    }
    static void pump() { ZorvGetSignalHandler().pump(); }

    ObjectRef<FormRecorder> theme = makeRef<FormRecorder>();
};

// ---- class records and faces ---------------------------------------------------------------------------

struct RecordCase {
    const char* what;
    const ClassDescription* record;
    const ClassDescription* parent;
    const char* name;
    bool creatable;
    const char* defaultName; // of a made one
};

class ClassRecords : public ::testing::TestWithParam<RecordCase> {};

// A record can have a factory and still be missing from the class list, so the two are checked
// separately: findByName must fail for all four classes, while newObject must give an object for
// the three marked creatable and null for the channel.
TEST_P(ClassRecords, AreOutsideTheClassList) {
    const RecordCase& c = GetParam();
    EXPECT_EQ(std::string(c.record->getName()), c.name);
    EXPECT_EQ(c.record->getParent(), c.parent);
    EXPECT_EQ(ClassList::instance().findByName(c.name), nullptr) << "made by their owners or the registry";
    const auto made = adoptRef(c.record->newObject());
    ASSERT_EQ(made != nullptr, c.creatable);
    if (made) {
        EXPECT_TRUE(made->isClass(*c.record));
        // The default name shows which constructor the factory ran: the value edit helper names
        // itself "ValueEdit", the others come out unnamed.
        EXPECT_EQ(static_cast<ObjectNode*>(made.get())->getName().toUTF8(), c.defaultName);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassRecords,
    ::testing::Values(RecordCase{"channel", &ChannelComponent::typeInfo, &ZadavuComponent::typeInfo,
                                 "ChannelComponent", false, ""},
                      RecordCase{"group", &ChannelGroupComponent::typeInfo, &ZadavuComponent::typeInfo,
                                 "ChannelGroupComponent", true, ""},
                      RecordCase{"inspector", &ChannelInspector::typeInfo, &Component::typeInfo,
                                 "ChannelInspector", true, ""},
                      RecordCase{"value edit", &ValueEditHelper::typeInfo, &Component::typeInfo,
                                 "ValueEditHelper", true, "ValueEdit"}),
    CaseName());

// The identifiers are written out as literals instead of taken from the interfaces, so a change to
// an interface's own identifier makes the test fail.
TEST(ChannelFaces, AnswerTheirIdentifiers) {
    ObjectRef<TestChannel> channel = makeRef<TestChannel>(String("x"));
    constexpr UID viewEvents{0xF2EFC091, 0x9B48, 0x4B3C, 0xBD, 0x83, 0x06, 0x35, 0xA5, 0xA4, 0xF1, 0x46};
    void* face = nullptr;
    ASSERT_EQ(channel->queryInterface(viewEvents, &face), kResultOk);
    // Compares against the cast pointer because an interface of a class with several bases may lie
    // at another address than the object itself.
    EXPECT_EQ(face, static_cast<IViewEventHandler*>(channel.get()));
    // A successful query hands over a reference, which has to be given back or the channel would
    // outlive the test.
    static_cast<IUnknown*>(face)->release();

    auto group = makeRef<ChannelGroupComponent>(String("channel"));
    constexpr UID itemModel{0x5A8661F7, 0xCC02, 0x4432, 0xBB, 0xCD, 0x98, 0xF9, 0x92, 0x9D, 0x9C, 0xFA};
    ASSERT_EQ(group->queryInterface(itemModel, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IItemModel*>(group.get()));
    static_cast<IUnknown*>(face)->release();
    EXPECT_NE(group->queryInterface(viewEvents, &face), kResultOk);
}

// ---- names ---------------------------------------------------------------------------------------------

struct NameCase {
    const char* what;
    int position; // 0: the channel has no parent
    std::int32_t style;
    const char* prefix;
    std::string number, shortName, uniqueName;
};

class ChannelNames : public ChannelFixture, public ::testing::WithParamInterface<NameCase> {};

// The number is the channel's place among its siblings counted from 1, so position 12 is index 11
// in the tree. Position 0 picks the channel without a parent, which numbers itself 0 and has no
// group name in front of its unique name.
TEST_P(ChannelNames, FollowThePositionAmongTheSiblings) {
    const NameCase& c = GetParam();
    MixerTree tree({{"channel", 30}});
    ObjectRef<TestChannel> orphan = makeRef<TestChannel>(String("lone"));
    TestChannel& channel = c.position > 0 ? tree.channel(static_cast<std::size_t>(c.position - 1)) : *orphan;
    channel.setNameStyle(c.style);
    channel.setNamePrefix(String(c.prefix));
    EXPECT_EQ(text(channel, "number"), c.number);
    EXPECT_EQ(text(channel, "shortName"), c.shortName);
    EXPECT_EQ(text(channel, "uniqueName"), c.uniqueName);
}

// Style 1 appends the number and style 2 a letter counted from A. Position 2 gives B; position 27
// is 26 past A, and character 65 + 26 = 91 is "[", so letters run on through the character set and
// do not start over as AA. A style that is neither leaves the prefix alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelNames,
    ::testing::Values(NameCase{"first of the group", 1, 1, "Ch", "1", "Ch 1", "channel.Ch 1"},
                      NameCase{"twelfth of the group", 12, 1, "Ch", "12", "Ch 12", "channel.Ch 12"},
                      NameCase{"without parent", 0, 1, "Ch", "0", "Ch 0", "Ch 0"},
                      NameCase{"lettered second", 2, 2, "Ch", "2", "Ch B", "channel.Ch B"},
                      NameCase{"lettered past Z", 27, 2, "Ch", "27", "Ch [", "channel.Ch ["},
                      NameCase{"unknown style is the prefix alone", 3, 3, "Bus", "3", "Bus", "channel.Bus"},
                      NameCase{"other prefix", 5, 1, "In", "5", "In 5", "channel.In 5"}),
    CaseName());

// The text form falls back to the number when the name is empty: the second of three channels
// reads "2" until its label becomes "Vocals". The tree is initialized first because the name is
// read through the bound parameter.
TEST_F(ChannelFixture, UserNameAndTextFormFollowTheNameParameter) {
    MixerTree tree({{"input", 3}});
    ASSERT_EQ(tree.root->initialize(nullptr), kResultOk);
    TestChannel& channel = tree.channel(1);
    String form;
    channel.toString(form);
    EXPECT_EQ(text(channel, "userName"), "");
    EXPECT_EQ(form.toUTF8(), "2") << "an empty name gives the number";
    EXPECT_EQ(text(channel, "showUserName"), "1") << "no default name is bound";

    channel.label()->fromString(String("Vocals"), true);
    channel.toString(form);
    EXPECT_EQ(text(channel, "userName"), "Vocals");
    EXPECT_EQ(form.toUTF8(), "Vocals");

    // Made with false, the channel has no user name even after initialize: the property is absent
    // rather than empty. The text form then falls back to the number, which is 0 without a parent.
    ObjectRef<TestChannel> unbound = makeRef<TestChannel>(String("x"), false);
    ASSERT_EQ(unbound->initialize(nullptr), kResultOk);
    EXPECT_EQ(text(*unbound, "userName"), "(absent)");
    EXPECT_EQ(text(*unbound, "showUserName"), "1");
    unbound->toString(form);
    EXPECT_EQ(form.toUTF8(), "0");
    unbound->terminate();
}

// ---- binding and signals -------------------------------------------------------------------------------

TEST_F(ChannelFixture, BindsFirstThenFlagsThenChildren) {
    MixerTree tree({{"channel", 1}});
    TestChannel& channel = tree.channel(0);
    // The probe child notes when it is initialized, which lets the test place the channel's
    // binding before that of its children.
    channel.addChild(new InitProbe(channel));
    auto contextObject = makeRef<Message>("context");
    ASSERT_EQ(tree.root->initialize(contextObject->asUnknown()), kResultOk);
    EXPECT_EQ(channel.bindContext, contextObject->asUnknown());
    // What the channel saw at the moment of binding is compared with the state after initialize.
    // At binding neither the children nor the flags were ready; afterwards both are. Code that
    // runs while binding therefore cannot count on the parameters reporting to the channel yet.
    EXPECT_FALSE(channel.childrenInitializedAtBind);
    EXPECT_FALSE(channel.selectFlagsAtBind) << "the flags come after the binding";
    EXPECT_TRUE(channel.childInitialized);
    EXPECT_TRUE(channel.selected()->hasFlag(IParameter::kNotifyController));
    EXPECT_TRUE(channel.selected()->hasFlag(IParameter::kSignalAlways));
    EXPECT_TRUE(channel.label()->hasFlag(IParameter::kNotifyController));
    EXPECT_FALSE(channel.label()->hasFlag(IParameter::kSignalAlways));
}

TEST_F(ChannelFixture, SelectionAndNameAreSignalledAtOnce) {
    MixerTree tree({{"channel", 2}});
    ASSERT_EQ(tree.root->initialize(nullptr), kResultOk);
    TestChannel& channel = tree.channel(0);
    auto log = makeRef<MessageLog>();
    channel.addObserver(log.get());

    // The selection signal arrives within setValue, so the log is checked without pumping.
    channel.selected()->setValue(Variant(1), true);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"selectionChanged 1"}));
    log->entries.clear();
    channel.label()->fromString(String("Bass"), true);
    // One name change is heard twice: "nameChanged" at once, and "propertyChanged" after the
    // handler has been pumped. The exact list is compared both times, so an early or doubled
    // signal fails the test.
    EXPECT_EQ(log->entries, (std::vector<std::string>{"nameChanged"}));
    pump();
    EXPECT_EQ(log->entries, (std::vector<std::string>{"nameChanged", "propertyChanged"}))
        << "the property change is posted";
    channel.removeObserver(log.get());
}

// A click on a lit select button tries to set 0. The channel puts the value back to 1, yet the
// host must still get one "selected" message and observers a "selectionChanged" that carries 1, so
// that their displays return to the lit state.
TEST_F(ChannelFixture, ASelectedChannelCannotBeDeselectedByItsButtonYetTheHostHearsTheClick) {
    MixerTree tree({{"channel", 2}});
    ASSERT_EQ(tree.root->initialize(nullptr), kResultOk);
    TestChannel& channel = tree.channel(1);
    Variant result;
    auto select = makeRef<Message>("select");
    ASSERT_TRUE(channel.invokeMethod(result, *select));
    EXPECT_TRUE(channel.isSelected());

    auto log = makeRef<MessageLog>();
    channel.addObserver(log.get());
    // Clears what select itself sent, so that the single entry counted below comes from the click.
    tree.root->recorder->sent.clear();
    channel.selected()->setValue(Variant(0), true); // the user clicks the lit button
    EXPECT_EQ(channel.selected()->getValue().asInt(), 1);
    ASSERT_EQ(tree.root->recorder->sent.size(), 1u);
    EXPECT_EQ(tree.root->recorder->sent[0].first, "selected");
    EXPECT_FALSE(log->entries.empty());
    EXPECT_EQ(log->entries.back(), "selectionChanged 1");
    // The log was added as a local observer and is taken off before it goes out of scope.
    channel.removeObserver(log.get());
}

// Nothing was initialized here. The method still counts as handled and returns true, but neither
// the selected state nor the parameter's value moves.
TEST_F(ChannelFixture, AnUnboundChannelIgnoresSelect) {
    ObjectRef<TestChannel> channel = makeRef<TestChannel>(String("x"));
    Variant result;
    auto select = makeRef<Message>("select");
    EXPECT_TRUE(channel->invokeMethod(result, *select));
    EXPECT_FALSE(channel->isSelected());
    EXPECT_EQ(channel->selected()->getValue().asInt(), 0);
}

// ---- forms and views -----------------------------------------------------------------------------------

struct FormCase {
    const char* what;
    bool hasForm;
    const char* form;
    std::string expected; // "(none)" when the data leaves the form empty
};

class ChannelForm : public ChannelFixture, public ::testing::WithParamInterface<FormCase> {};

TEST_P(ChannelForm, ComesFromTheData) {
    const FormCase& c = GetParam();
    ObjectRef<TestChannel> channel = makeRef<TestChannel>(String("x"));
    // A form is set beforehand to show that setData replaces it. With the key absent or its text
    // empty the old form is gone, not kept.
    channel->setForm("Old/Form");
    auto data = makeRef<Attributes>();
    if (c.hasForm) Attributes::setStringValue(*data, ChannelComponent::kFormKey, c.form);
    channel->setData(*data);
    EXPECT_EQ(channel->getForm().isEmpty() ? std::string("(none)") : std::string(channel->getForm().str()),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelForm,
    ::testing::Values(FormCase{"named", true, "DAWClient/DAWChannel", "DAWClient/DAWChannel"},
                      FormCase{"empty", true, "", "(none)"}, FormCase{"absent", false, nullptr, "(none)"}),
    CaseName());

struct ViewCase {
    const char* what;
    const char* form;
    const char* name;
    std::vector<std::string> asked; // forms asked of the theme
};

class ChannelViews : public ChannelFixture, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ChannelViews, AreMadeFromTheForm) {
    const ViewCase& c = GetParam();
    ObjectRef<TestChannel> channel = makeRef<TestChannel>(String("x"));
    channel->setForm(c.form);
    EXPECT_EQ(channel->makeView(c.name, Variant(), Rect()), nullptr);
    EXPECT_EQ(theme->forms, c.asked);
    // The channel passes itself as the controller, so a view made from the form finds its
    // parameters in that channel and not in the group.
    for (IUnknown* controller : theme->controllers)
        EXPECT_EQ(ChannelComponent::castFrom(controller), channel.get());
}

// The name "Channel" asks for the form as it is, even when it is empty. Another name is appended
// after a dot, so "overview" gives "DAWClient/DAWChannel.overview", but with an empty form the
// theme is not asked at all. A null name asks for nothing either.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelViews,
    ::testing::Values(ViewCase{"channel", "DAWClient/DAWChannel", "Channel", {"DAWClient/DAWChannel"}},
                      ViewCase{
                          "overview", "DAWClient/DAWChannel", "overview", {"DAWClient/DAWChannel.overview"}},
                      ViewCase{"channel without form", "", "Channel", {""}},
                      ViewCase{"other name without form", "", "overview", {}},
                      ViewCase{"null name", "DAWClient/DAWChannel", nullptr, {}}),
    CaseName());

struct ItemViewCase {
    const char* what;
    const char* name;
    std::vector<std::string> asked;
};

class GroupItemViews : public ChannelFixture, public ::testing::WithParamInterface<ItemViewCase> {};

// The list hands the group an item name and the channel as data. The group turns the name into a
// view name and passes the request to that channel, so the recorded form starts with the channel's
// own form.
TEST_P(GroupItemViews, AskTheChannelForItsView) {
    const ItemViewCase& c = GetParam();
    MixerTree tree({{"channel", 2}});
    tree.channel(1).setForm("Mix/Strip");
    Variant data;
    data.setObject(&tree.channel(1));
    EXPECT_EQ(tree.groups[0]->makeView(c.name, data, Rect()), nullptr);
    EXPECT_EQ(theme->forms, c.asked);
}

// What follows the first dot counts, less its last four characters. "channel.overviewItem" leaves
// "overviewItem" and then "overview"; "a.b.cItem" leaves "b.cItem" and then "b.c". With exactly
// four characters nothing remains but the dot stays, giving "Mix/Strip."; with fewer than four, or
// no dot, the channel's main form is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupItemViews,
    ::testing::Values(ItemViewCase{"no dot", "channel", {"Mix/Strip"}},
                      ItemViewCase{"overview item", "channel.overviewItem", {"Mix/Strip.overview"}},
                      ItemViewCase{"second dot kept", "a.b.cItem", {"Mix/Strip.b.c"}},
                      ItemViewCase{"rest of four", "channel.Item", {"Mix/Strip."}},
                      ItemViewCase{"rest shorter than four", "channel.abc", {"Mix/Strip"}},
                      ItemViewCase{"dot at the end", "channel.", {"Mix/Strip"}}),
    CaseName());

// The data must hold a channel. A group, though also a component, and an empty value both end in
// null before the theme is asked.
TEST_F(ChannelFixture, GroupItemViewNeedsAChannel) {
    MixerTree tree({{"channel", 1}});
    Variant data;
    data.setObject(tree.groups[0]);
    EXPECT_EQ(tree.groups[0]->makeView("channel", data, Rect()), nullptr);
    EXPECT_EQ(tree.groups[0]->makeView("channel", Variant(), Rect()), nullptr);
    EXPECT_TRUE(theme->forms.empty());
}

// ---- the group as item model ---------------------------------------------------------------------------

class ItemCollector : public Implements<Object, IItemReceiver> {
public:
    bool addItem(const ItemIndex& item) override {
        items.push_back(item);
        return true;
    }
    std::vector<ItemIndex> items;
};

// An empty index stands for the top level here. The items come as objects in sibling order, so
// item i leads back to channel i, and the count agrees with "numChannels".
TEST_F(ChannelFixture, GroupOffersItsChildrenInOrder) {
    MixerTree tree({{"sub", 3}});
    ChannelGroupComponent& group = *tree.groups[0];
    EXPECT_EQ(text(group, "numChannels"), "3");
    auto collector = makeRef<ItemCollector>();
    EXPECT_TRUE(group.getSubItems(collector->asUnknown(), ItemIndex()));
    ASSERT_EQ(collector->items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(collector->items[i].kind, ItemIndex::kObject);
        EXPECT_EQ(ChannelComponent::castFrom(collector->items[i].getObject()), &tree.channel(i));
    }
    EXPECT_EQ(group.getItemCount(), 3);
    IParameter* scroll = group.getScrollParam();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(std::string(scroll->getName().str()), "channelScroll");
    EXPECT_EQ(scroll->getTag(), ChannelGroupComponent::kScrollTag);
    // Looks the parameter up by the literal tag, which pins the number itself and not just the
    // constant's agreement with the parameter.
    EXPECT_EQ(group.findParameterByTag(0x5363726C), scroll);
}

TEST_F(ChannelFixture, CopiesKeepTheirSettingsButNoViews) {
    MixerTree tree({{"channel", 2}});
    ChannelGroupComponent& group = *tree.groups[0];
    // A message serves as the view, since connectView takes a plain interface pointer and the test
    // compares nothing but the list's contents.
    auto someView = makeRef<Message>("view");
    group.connectView(someView->asUnknown());
    const auto copy = adoptRef(static_cast<ChannelGroupComponent*>(group.clone()));
    // The connected view belongs to the original alone: the copy starts with an empty list but
    // does have a scroll parameter. The original's view is disconnected afterwards, before the
    // message goes away.
    EXPECT_TRUE(copy->getViews().empty());
    EXPECT_NE(copy->getScrollParam(), nullptr);
    group.disconnectView(someView->asUnknown());
    EXPECT_TRUE(group.getViews().empty());

    TestChannel& channel = tree.channel(0);
    channel.setForm("F");
    channel.setNameStyle(2);
    channel.setNamePrefix(String("Aux"));
    const auto channelCopy = adoptRef(static_cast<TestChannel*>(channel.clone()));
    EXPECT_EQ(std::string(channelCopy->getForm().str()), "F");
    EXPECT_EQ(channelCopy->getNameStyle(), 2);
    EXPECT_EQ(channelCopy->getNamePrefix().toUTF8(), "Aux");
}

// ---- scrolling into view and name editor navigation -----------------------------------------------------

struct StripFixture : GUITest {
    // The tree is built with the fixture and initialized in SetUp, after the GUI is up. Selecting
    // a channel needs this, because a channel that was not initialized ignores it.
    explicit StripFixture(int channels = 6) : tree{{{"channel", channels}}} {}
    void SetUp() override {
        GUITest::SetUp();
        ASSERT_EQ(tree.root->initialize(nullptr), kResultOk);
    }
    void TearDown() override {
        views.clear(); // they disconnect from the group as they go
        GUITest::TearDown();
    }
    /** A list view of the group, named, 40 points high (two rows). */
    ListView& addList(const char* name) {
        auto* list = new ListView();
        ObjectRef<IView> view = adoptRef(list->getView());
        view->setSize(Rect(0, 0, 100, 40), 0);
        Variant text;
        text.setStringShared(String(name));
        // The name decides whether the group scrolls this view, so it is set before the model
        // connects the list to the group.
        view->setProperty(kViewName, text);
        list->setModel(tree.groups[0]);
        views.push_back(view);
        return *list;
    }
    /** A key event of the name editor of a channel. */
    bool tab(std::size_t from, bool shift, const char* viewName = "label") {
        // The editor is a bare view known by its name alone. The channel reacts to "label", the
        // default here, so passing another name shows that a Tab key from some other control is
        // left alone.
        ObjectRef<IView> editor = makeView(Rect(0, 0, 50, 20));
        Variant text;
        text.setStringShared(String(viewName));
        editor->setProperty(kViewName, text);
        KeyEvent key;
        key.keyCode = kKeyTab;
        key.keys = shift ? static_cast<std::uint32_t>(kShiftKey) : 0u;
        return tree.channel(from).handleViewEvent(key, editor.get());
    }

    MixerTree tree;
    std::vector<ObjectRef<IView>> views;
};

TEST_F(StripFixture, MakeVisibleScrollsOnlyTheViewNamedAsTheGroup) {
    ListView& strip = addList("channel");
    // Its name begins with the group's name but is not equal to it. Both views show the same
    // group, and the overview has to stay at offset 0 while the strip scrolls.
    ListView& overview = addList("channel.overview");
    EXPECT_EQ(tree.groups[0]->getViews().size(), 2u);
    Variant result;
    auto message = makeRef<Message>("makeVisible");
    ASSERT_TRUE(tree.channel(4).invokeMethod(result, *message));
    // Row 4 at the bottom of the 40 points, a whole row at the top.
    EXPECT_EQ(strip.getScrollOffset(), 3 * ItemView::kDefaultRowHeight);
    EXPECT_EQ(overview.getScrollOffset(), 0);
}

TEST_F(StripFixture, MakeVisibleWithoutAMatchingViewDoesNothing) {
    ListView& overview = addList("channel.overview");
    tree.channel(5).makeVisible();
    EXPECT_EQ(overview.getScrollOffset(), 0);
    ObjectRef<TestChannel> orphan = makeRef<TestChannel>(String("x"));
    orphan->makeVisible(); // no group: nothing to scroll
}

/** The strips of a group as a mixer page shows them: an item view list named after the group, side by side,
    1024 points of strips 96 wide showing, scrolled by the group's "channelScroll". */
struct StripListFixture : StripFixture {
    // Sixteen strips of 96 make 1536 points, 512 more than the 1024 that show, so the scroll
    // position runs from 0 to 512.
    StripListFixture() : StripFixture(16) {}
    void SetUp() override {
        StripFixture::SetUp();
        theme = makeTheme(R"(<Theme name="strips"><Form name="Strip" rect="0,0,96,480"/></Theme>)");
        ASSERT_TRUE(theme);
        RootComponent::instance().setTheme(theme.get());
        // The theme and the forms are in place before setModel below, because the list gets its
        // strips from the channels, and a channel needs both to make one.
        for (TestChannel* channel : tree.channels)
            channel->setForm("Strip");
        list = UserControl::make<ItemViewList>();
        ASSERT_TRUE(list);
        Variant name;
        name.setStringShared(String("channel"));
        list->setProperty(kViewName, name);
        list->setProperty(kViewStyle, Variant(static_cast<std::int64_t>(ItemViewList::kHorizontal)));
        list->setSize(Rect::fromSize(0, 48, 1024, 480), 0);
        strips = unknown_cast<ItemViewList>(
            adoptRef(tz::queryInterface<IViewControllerHost>(list.get()))->getController());
        ASSERT_TRUE(strips);
        strips->setModel(tree.groups[0]);
        scroll = tree.groups[0]->getScrollParam();
    }
    /** A "selected" value as the host's packet sets it. */
    void hostSelects(std::size_t channel, std::int32_t value) {
        // The false leaves out the notification that a user's change asks for with true, so the
        // value comes in as news from the host and not as an edit to be sent back to it.
        tree.channel(channel).selected()->setValue(Variant(value), false);
    }
    static void stepFocus(ChannelInspector& inspector, const char* name) {
        CommandRequest request;
        request.category = "Channel";
        request.name = name;
        inspector.interpretCommand(request);
    }
    void TearDown() override {
        // Takes the list off the group while both still live. The pointer may be null when an
        // assertion stopped SetUp early, hence the check.
        if (strips) strips->setModel(nullptr);
        list.reset();
        RootComponent::instance().setTheme(nullptr);
        StripFixture::TearDown();
    }

    ObjectRef<ITheme> theme;
    ObjectRef<IView> list;
    ItemViewList* strips = nullptr; // kept by list
    IParameter* scroll = nullptr;   // kept by the group
};

TEST_F(StripListFixture, MakeVisibleScrollsTheStripListAsLittleAsShowsTheChannelWhole) {
    ASSERT_EQ(strips->getItemViews().size(), 16u);
    ASSERT_EQ(scroll->getMax().asInt(), 16 * 96 - 1024);
    struct Case {
        const char* what;
        std::size_t channel;
        std::int32_t from;
        std::int32_t to;
    };
    // The target depends on the side the strip lies on. Channel 13 spans 1248 to 1344, so its
    // right edge sets 1344 - 1024 = 320; channel 10 ends at 1056 and needs 32. Channel 2 lies left
    // of a window starting at 512 and sets its own left edge, 192. Channel 12 spans 1152 to 1248,
    // inside 320 to 1344, so nothing moves.
    const Case cases[] = {
        {"a strip right of the window comes in at its right edge", 13, 0, 14 * 96 - 1024},
        {"the last strip scrolls to the end", 15, 0, 512},
        {"a strip cut by the right edge comes in whole", 10, 0, 11 * 96 - 1024},
        {"a strip left of the window comes in at its left edge", 2, 512, 2 * 96},
        {"the first strip scrolls to the start", 0, 320, 0},
        {"a strip that shows whole leaves the list where it is", 5, 0, 0},
        {"so does one that shows whole in a scrolled list", 12, 320, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setValue(Variant(c.from), false);
        // The list itself moves under a fixed window, so its left edge is the negative scroll
        // position. Checking this first makes sure that the case really starts where its table
        // says.
        ASSERT_EQ(list->getSize().left, -c.from);
        Variant result;
        auto message = makeRef<Message>("makeVisible");
        ASSERT_TRUE(tree.channel(c.channel).invokeMethod(result, *message));
        EXPECT_EQ(scroll->getValue().asInt(), c.to);
        EXPECT_EQ(list->getSize().left, -c.to) << "the list follows the parameter";
        // A strip's rectangle is relative to the list; shifting it by the list's left edge gives
        // its place in the window, from 0 to 1024.
        const Rect strip = strips->getItemViews()[c.channel]->getSize().offsetBy(list->getSize().left, 0);
        EXPECT_GE(strip.left, 0);
        EXPECT_LE(strip.right, 1024) << "the channel's strip shows whole";
    }
}

TEST_F(StripListFixture, TheFocusedChannelScrollsIntoTheStripList) {
    auto inspector = makeRef<ChannelInspector>(String("ChannelInspector"));
    for (TestChannel* channel : tree.channels)
        inspector->addChannel(channel);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::int32_t scrolled;
    };
    // The steps build on each other, as the scroll position carries over. Channel 13 leads to 320,
    // where channel 12 already shows whole. Channel 1 lies to the left and sets 96; the next,
    // channel 2, ends at 288 and needs no move. Channel 15 leads to 512, and stepping back to
    // channel 14, from 1344 to 1440, stays within 512 to 1536. Reordering them changes the
    // expected numbers.
    const Step steps[] = {
        {"the host selects a channel right of the window", [&] { hostSelects(13, 1); }, 14 * 96 - 1024},
        {"a deselection moves no focus", [&] { hostSelects(13, 0); }, 14 * 96 - 1024},
        {"the host focuses a channel that shows whole",
         [&] { inspector->setFocusChannel(&tree.channel(12)); }, 14 * 96 - 1024},
        {"the host focuses one left of the window", [&] { inspector->setFocusChannel(&tree.channel(1)); },
         96},
        {"the focus steps to the next channel", [&] { stepFocus(*inspector, "Next"); }, 96},
        {"the host selects the last channel", [&] { hostSelects(15, 1); }, 512},
        {"the focus steps back", [&] { stepFocus(*inspector, "Previous"); }, 512},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Delivers what the step posted, so the checks see the settled position.
        ZorvGetSignalHandler().pump();
        EXPECT_EQ(scroll->getValue().asInt(), step.scrolled);
        EXPECT_EQ(list->getSize().left, -step.scrolled);
    }
    // Lets go of the focused channel while the tree still exists.
    inspector->setFocusChannel(nullptr);
}

TEST_F(StripListFixture, TheNameEditorsNextChannelScrollsIntoTheStripList) {
    scroll->setValue(Variant(0), false);
    // Channel 10 spans 960 to 1056 and the window ends at 1024, so bringing it in whole takes 32
    // points.
    EXPECT_TRUE(tab(9, false)); // ch9 shows whole; ch10 is cut by the window's right edge
    EXPECT_TRUE(tree.channel(10).isSelected());
    EXPECT_EQ(scroll->getValue().asInt(), 11 * 96 - 1024);
    EXPECT_EQ(list->getSize().left, -(11 * 96 - 1024));
}

struct NavigationCase {
    const char* what;
    std::size_t from;
    bool shift;
    const char* viewName;
    bool handled;
    int focused; // channel whose name editor is asked to take the focus, -1 none
};

class NameEditor : public StripFixture, public ::testing::WithParamInterface<NavigationCase> {};

// A handled Tab does three things to the neighbour: selects it, asks its name editor for the focus
// through the label parameter, and scrolls it into view. The loop looks at all the channels, so a
// focus request or selection that lands on the wrong one fails too.
TEST_P(NameEditor, MovesToTheNeighbour) {
    const NavigationCase& c = GetParam();
    ListView& strip = addList("channel");
    std::vector<ObjectRef<MessageLog>> logs;
    for (TestChannel* channel : tree.channels) {
        logs.push_back(makeRef<MessageLog>());
        addObserver(channel->label(), logs.back().get());
    }
    EXPECT_EQ(tab(c.from, c.shift, c.viewName), c.handled);
    ZorvGetSignalHandler().pump(); // parameters post what they signal
    for (std::size_t i = 0; i < tree.channels.size(); ++i) {
        // The request has to be the last thing the label signalled; an entry after it would count
        // as not asked.
        const bool asked = !logs[i]->entries.empty() && logs[i]->entries.back() == "requestFocus";
        EXPECT_EQ(asked, static_cast<int>(i) == c.focused) << "channel " << i;
        EXPECT_EQ(tree.channel(i).isSelected(), static_cast<int>(i) == c.focused) << "channel " << i;
        removeObserver(tree.channel(i).label(), logs[i].get());
    }
    // Two of the six rows show at first, so the last channel is the one case in the table that
    // must move the list.
    if (c.focused == 5) {
        EXPECT_GT(strip.getScrollOffset(), 0) << "the new channel is scrolled into view";
    }
}

// Moving stops at both ends and does not wrap around: forward from channel 5 and backward from
// channel 0 return false and select nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameEditor,
    ::testing::Values(NavigationCase{"forward", 0, false, "label", true, 1},
                      NavigationCase{"backward", 3, true, "label", true, 2},
                      NavigationCase{"forward into hidden", 4, false, "label", true, 5},
                      NavigationCase{"forward from the last", 5, false, "label", false, -1},
                      NavigationCase{"backward from the first", 0, true, "label", false, -1},
                      NavigationCase{"other editor", 1, false, "volume", false, -1}),
    CaseName());

// A mouse event is refused even with a view, and a key event without a view is refused without
// being looked up by name. The neighbour stays unselected in both cases.
TEST_F(StripFixture, NameEditorIgnoresOtherEventsAndMissingViews) {
    MouseEvent press;
    ObjectRef<IView> editor = makeView(Rect(0, 0, 50, 20));
    EXPECT_FALSE(tree.channel(0).handleViewEvent(press, editor.get()));
    KeyEvent key;
    EXPECT_FALSE(tree.channel(0).handleViewEvent(key, nullptr));
    EXPECT_FALSE(tree.channel(1).isSelected());
}

// The Tab still counts as handled when the neighbour is selected already, but no second selection
// goes to the host. The recorder is cleared after the first select so that an empty list proves
// it.
TEST_F(StripFixture, NameEditorKeepsASelectedNeighbourAsItIs) {
    tree.channel(1).select();
    tree.root->recorder->sent.clear();
    EXPECT_TRUE(tab(0, false));
    EXPECT_TRUE(tree.root->recorder->sent.empty()) << "nothing selected again";
}

} // namespace
} // namespace tz::test
