/*
 * Checks the path list component from outside: through its item model, through dropped items and
 * through the add and remove parameters. A test makes a component, hands it a PathList, drives the
 * model or presses a trigger, then reads the list to see what happened. The shared fixture lays
 * out a temporary folder and clears the shared UI and plug-in state around each test. Replies to
 * questions and the folder selector's factory must be in place before the step that needs them.
 */
#include "framework/controls/pathlist/PathListComponent.h"

#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/paths/FolderSelector.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** A folder selector that answers modally as the test says. */
class ModalFolderSelector : public Counted<IFolderSelector> {
public:
    // confirm settles both the answer of run and whether getFolder has a path to give, so a
    // cancelled dialog leaves no folder behind.
    ModalFolderSelector(bool confirm, std::string chosen) : confirm(confirm), chosen(std::move(chosen)) {}
    void setFolder(const char*) override {}
    bool run(const IString*) override { return confirm; }
    IAsyncOperation* runAsync(const IString*) override { return nullptr; }
    const char* getFolder() const override { return confirm ? chosen.c_str() : ""; }
    bool confirm;
    std::string chosen;
};

class Dragged : public Counted<IDragItems> {
public:
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override {
        return items[static_cast<std::size_t>(index)].get();
    }
    // The stored reference keeps the item alive; the tests pass the pointer of a temporary makeRef
    // that ends with the statement.
    void add(Object* object) { items.emplace_back(object->asUnknown()); }
    std::vector<ObjectRef<IUnknown>> items;
};

class ChangeCounter : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        // Other messages pass uncounted, so the tests can ask for exact numbers of changes.
        if (message.getID() == MessageID::kChanged) ++changes;
    }
    std::int32_t changes = 0;
};

class PathListComponentTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
        // A fatal failure here ends SetUp before the files are written and keeps the test body
        // from running; TearDown still runs.
        ASSERT_TRUE(temporary.isValid());
        temporary.write("song.wav", "x");
        temporary.write("sub/a.txt", "y");
        ZorvGetHeadlessUI().reset();
    }
    void TearDown() override {
        // The factory sits in the shared manager and would outlast the test that registered it;
        // tests that registered none pass through here too.
        ZorvGetPlugInManager().unregisterFactory(kFolderSelectorClass);
        PathListComponent::setVolumeRootTest({});
        ZorvGetHeadlessUI().reset();
        ServicesTest::TearDown();
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
    }

public:
    // Public, like the helpers below, because the case lambdas reach them through a
    // PathListComponentTest reference, and C++ refuses a derived test class protected access
    // through a base reference. The caller states whether the path is a folder or a file.
    Url local(const char* name, std::int32_t type) const {
        Url url;
        url.fromPosixPath(temporary.at(name).c_str(), type);
        return url;
    }
    /** A button's press: the trigger goes on (and is reset quietly first). */
    static void press(Component& component, std::int32_t tag) {
        IParameter* trigger = component.findParameterByTag(tag);
        // A trigger still at 1 from an earlier press could take the next 1 as no change; the quiet
        // 0 makes the step to 1 a real one.
        trigger->setValue(Variant(0), false);
        trigger->setValue(Variant(1), true);
    }
    static Url root() {
        Url url;
        url.fromPosixPath("/", Url::kFolder);
        return url;
    }
    static std::vector<std::string> rows(PathListModel& model) {
        std::vector<std::string> titles;
        for (std::int32_t row = 0; row < model.getItemCount(); ++row) {
            String title;
            EXPECT_TRUE(model.getItemTitle(title, ItemIndex::row(row)));
            titles.push_back(title.toUTF8());
        }
        return titles;
    }
    static std::string shown(const Url& url) {
        String text;
        url.toDisplayString(text, 1);
        return text.toUTF8();
    }

    TemporaryFolder temporary;
};

TEST_F(PathListComponentTest, TheModelShowsTheListAndFollowsItsChanges) {
    auto component = makeRef<PathListComponent>();
    EXPECT_EQ(component->getName(), String("PathList"));
    PathListModel& model = component->getModel();
    EXPECT_TRUE(isSameObject(component->getObject("pathList", IItemModel::iid), model.asUnknown()));
    EXPECT_EQ(model.getItemCount(), 0);
    String title;
    EXPECT_FALSE(model.getItemTitle(title, ItemIndex::row(0)));

    auto list = makeRef<PathList>();
    component->setPathList(list.get());
    auto counter = makeRef<ChangeCounter>();
    // Joined after setPathList, so whatever that call signals stays out of the count and the first
    // addPath brings it to exactly 1.
    model.addObserver(counter.get());
    list->addPath(local("sub", Url::kFolder));
    EXPECT_EQ(counter->changes, 1);
    EXPECT_EQ(rows(model), (std::vector<std::string>{shown(local("sub", Url::kFolder))}));
    EXPECT_FALSE(model.getItemTitle(title, ItemIndex::row(1)));
    EXPECT_TRUE(model.canRemoveItem(ItemIndex::row(0)));
    EXPECT_TRUE(model.removeItem(ItemIndex::row(0)));
    EXPECT_EQ(model.getItemCount(), 0);
    EXPECT_EQ(counter->changes, 2);
    // counter is the last local made and so the first destroyed, while the model still lives; it
    // has to leave the model's observers before that.
    model.removeObserver(counter.get());
}

TEST_F(PathListComponentTest, DroppedLocationsAddTheirFolders) {
    struct Case {
        const char* what;
        std::function<Url(PathListComponentTest&)> dropped;
        std::int32_t reply; // to the volume-root question; -1: none expected
        bool added;
        std::function<Url(PathListComponentTest&)> expected;
    };
    const std::vector<Case> cases = {
        {"a folder", [](PathListComponentTest& t) { return t.local("sub", Url::kFolder); }, -1, true,
         [](PathListComponentTest& t) { return t.local("sub", Url::kFolder); }},
        {"a file: its folder", [](PathListComponentTest& t) { return t.local("song.wav", Url::kFile); }, -1,
         true,
         [](PathListComponentTest& t) {
             // song.wav lies directly in the temporary folder, so that folder is what the dropped
             // file should add.
             Url url;
             url.fromPosixPath(t.temporary.path.c_str(), Url::kFolder);
             return url;
         }},
        {"a volume root, confirmed", [](PathListComponentTest&) { return root(); }, 0, true,
         [](PathListComponentTest&) { return root(); }},
        {"a volume root, declined", [](PathListComponentTest&) { return root(); }, 1, false,
         [](PathListComponentTest&) { return root(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A question left over from the case before would be found by lastShown below and fail a
        // case that expects none.
        ZorvGetHeadlessUI().reset();
        // Queued before the drop that needs the answer: reply 0 confirms, 1 declines.
        if (c.reply >= 0) ZorvGetHeadlessUI().addReply({"question", "", -1, c.reply, ""});
        auto component = makeRef<PathListComponent>();
        auto list = makeRef<PathList>();
        component->setPathList(list.get());
        auto dragged = makeRef<Dragged>();
        dragged->add(makeRef<Url>(c.dropped(*this)).get());
        const ItemIndex data = ItemIndex::object(static_cast<IDragItems*>(dragged.get()));
        // A root that will be declined is accepted here as well; the refusal shows in the result
        // of itemOperation22 and in the unchanged list.
        EXPECT_TRUE(component->getModel().itemOperation21(data));
        EXPECT_EQ(component->getModel().itemOperation22(data), c.added);
        EXPECT_EQ(list->count(), c.added ? 1 : 0);
        if (c.added) {
            EXPECT_TRUE(list->at(0)->equals(c.expected(*this)));
        }
        const ShownUI* question = ZorvGetHeadlessUI().lastShown("question");
        EXPECT_EQ(question != nullptr, c.reply >= 0);
        if (question) {
            EXPECT_NE(question->text.find("Do you really want to add " + shown(root()) + "?"),
                      std::string::npos)
                << question->text;
        }
    }

    // Nothing that is a location: refused.
    auto component = makeRef<PathListComponent>();
    auto dragged = makeRef<Dragged>();
    dragged->add(makeRef<Message>(MutableCString("x")).get());
    EXPECT_FALSE(
        component->getModel().itemOperation21(ItemIndex::object(static_cast<IDragItems*>(dragged.get()))));
}

TEST_F(PathListComponentTest, AddAndRemoveThroughTheParameters) {
    struct Case {
        const char* what;
        bool confirm;
        std::int32_t count;
    };
    for (const Case& c : {Case{"confirmed", true, 1}, Case{"cancelled", false, 0}}) {
        SCOPED_TRACE(c.what);
        const std::string chosen = temporary.at("sub");
        // On the second round this drops the confirming factory of the first, so that the
        // cancelling one answers.
        ZorvGetPlugInManager().unregisterFactory(kFolderSelectorClass);
        // confirm and chosen are captured by value because the factory stays registered after this
        // round's locals are gone.
        ZorvGetPlugInManager().registerFactory(
            kFolderSelectorClass, [confirm = c.confirm, chosen]() -> IUnknown* {
                return static_cast<IFolderSelector*>(new ModalFolderSelector(confirm, chosen));
            });
        auto component = makeRef<PathListComponent>();
        auto list = makeRef<PathList>();
        component->setPathList(list.get());
        press(*component, PathListComponent::kAddPathTag);
        ASSERT_EQ(list->count(), c.count);

        // "removePath" takes the focused row, and nothing without one.
        component->getModel().itemFocused(ItemIndex::object(nullptr));
        press(*component, PathListComponent::kRemovePathTag);
        EXPECT_EQ(list->count(), c.count);
        // In the cancelled round the list is empty and row 0 does not exist; the press must then
        // leave the count at 0.
        component->getModel().itemFocused(ItemIndex::row(0));
        press(*component, PathListComponent::kRemovePathTag);
        EXPECT_EQ(list->count(), 0);
    }
}

} // namespace
} // namespace tz::test
