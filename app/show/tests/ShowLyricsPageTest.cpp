/*
 * Checks the show's lyrics page: its settings pass through a save and a load, its sliders go back
 * to their defaults, and its setup, song time source and view are found only in the right
 * surroundings. The tests build small component trees in which makeRef holds the root and children
 * made with new are handed to a parent through addChild. Where a show component is given a client,
 * the test takes the client away again and pumps the signal handler before the tree goes. Tables
 * of cases pair a tree's shape with the expected result.
 */
#include "app/show/ShowLyricsPage.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/ShowUIComponentBase.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/Slider.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

TEST(ShowLyricsPage, LoadAndSaveCarryTheSetupsSettings) {
    auto page = makeRef<ShowLyricsPage>();
    auto* setup = new LyricsDisplaySetup;
    page->addChild(setup);
    setup->findParameter("displayCentered")->setValue(Variant(1), false);
    // 2.5 differs from the default of 1 that the slider test below expects, so a load that left
    // the value alone would not pass.
    setup->findParameter("quartersAhead")->setValue(Variant(2.5), false);
    auto stored = makeRef<Attributes>();
    EXPECT_TRUE(page->save(Storage(*stored)));

    auto restored = makeRef<ShowLyricsPage>();
    auto* other = new LyricsDisplaySetup;
    restored->addChild(other);
    EXPECT_TRUE(restored->load(Storage(*stored)));
    EXPECT_TRUE(other->isCentered());
    EXPECT_DOUBLE_EQ(other->getQuartersAhead(), 2.5);
    // With no component to search from, the lookup answers null.
    EXPECT_EQ(findLyricsDisplaySetup(nullptr), nullptr);
}

TEST(ShowLyricsPage, ADoubleTapSetsTheSizesBackToTheirDefaults) {
    test::FakeViewScope views; // in-memory native views
    const struct {
        const char* name;
        double moved;
        double reset;
    } cases[] = {
        {"quartersAhead", 3, 1},
        {"displayFontSize", 48, 15},
    };
    auto setup = makeRef<LyricsDisplaySetup>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IParameter* parameter = setup->findParameter(c.name);
        ASSERT_NE(parameter, nullptr);
        auto* slider = new Slider(Rect(0, 0, 150, 40));
        // The raw slider pointer is good only as long as this view, which ends with each round of
        // the loop.
        ObjectRef<IView> view = adoptRef(slider->getView()); // the view owns its control
        ASSERT_TRUE(slider->setParameter(parameter));
        // Moves the value off its default first, for example quartersAhead to 3, so that the 1
        // expected afterwards can only come from the reset.
        parameter->setValue(Variant(c.moved), true);
        slider->setDefaultValue(); // what a double tap on the slider does
        EXPECT_DOUBLE_EQ(parameter->getValue().asDouble(), c.reset);
        // The parameter belongs to the setup and outlives the slider, so the slider is detached
        // before its view goes.
        slider->setParameter(nullptr);
    }
}

TEST(ShowLyricsPage, FindsTheSetupOnlyWhereItIs) {
    const struct {
        const char* label;
        bool page;
        bool plainPage;
        bool setup;
        bool plainSetup;
        bool found;
    } cases[] = {
        {"page and setup", true, false, true, false, true},
        {"a plain component as the page", true, true, true, false, true},
        {"no page", false, false, false, false, false},
        {"page without setup", true, false, false, false, false},
        {"setup of another class", true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto ui = makeRef<ShowUIComponentBase>();
        // Stays null unless a real LyricsDisplaySetup is made. The final check compares pointers,
        // so a hit must be this very object.
        LyricsDisplaySetup* made = nullptr;
        if (c.page) {
            Component* page = c.plainPage ? new Component(String("Lyrics")) : new ShowLyricsPage;
            ui->addChild(page);
            if (c.setup) {
                if (c.plainSetup) {
                    // Has the setup's name but not its class, and the expected result is null: the
                    // name alone is not enough.
                    page->addChild(new Component(String("LyricsDisplaySetup")));
                } else {
                    made = new LyricsDisplaySetup;
                    page->addChild(made);
                }
            }
        }
        EXPECT_EQ(findLyricsDisplaySetup(ui.get()), c.found ? made : nullptr);
    }
}

TEST(ShowLyricsPage, SongTimeSourceComesFromTheClientsArrangement) {
    auto client = makeRef<Component>(String("client"));
    auto* ui = new ShowUIComponentBase;
    client->addChild(ui);
    EXPECT_EQ(ui->getSongTimeSource(), nullptr); // no client yet
    ui->setClient(client.get());
    EXPECT_EQ(ui->getSongTimeSource(), nullptr); // no "Arrangement"
    client->addChild(new Component(String("Arrangement")));
    EXPECT_EQ(ui->getSongTimeSource(), nullptr); // of another class

    auto settings = makeRef<Settings>(String("test"));
    // A second client starts afresh, because the first already has a plain child named
    // "Arrangement".
    auto client2 = makeRef<Component>(String("client"));
    auto* ui2 = new ShowUIComponentBase;
    client2->addChild(ui2);
    ui2->setClient(client2.get());
    auto* arrangement = new ArrangementComponent(nullptr, settings.get());
    client2->addChild(arrangement);
    EXPECT_EQ(ui2->getSongTimeSource(), arrangement->getDataModel().getSource());
    // Rules out that the check above passed by comparing null with null.
    EXPECT_NE(ui2->getSongTimeSource(), nullptr);
    // Each ui is a child of the client it points at, so the links are cut while both clients are
    // still held.
    ui->setClient(nullptr);
    ui2->setClient(nullptr);
    ZorvGetSignalHandler().pump();
}

class ShowLyricsViewTest : public test::GUITest {};

TEST_F(ShowLyricsViewTest, LyricsDisplayOnlyUnderAShowWithASong) {
    auto settings = makeRef<Settings>(String("test"));
    const struct {
        const char* label;
        bool showParent;
        bool arrangement;
        const char* name;
        bool made;
    } cases[] = {
        {"a show page over the client's song", true, true, "LyricsDisplay", true},
        {"another view name", true, true, "Lyrics", false},
        {"under a parent that is no show page", false, true, "LyricsDisplay", false},
        {"no \"Arrangement\" in the client: no song to show", true, false, "LyricsDisplay", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto client = makeRef<Component>(String("client"));
        // The plain component is named "ShowUI" so that the third case shows that a parent's name
        // does not make it a show page.
        Component* parent = c.showParent ? new ShowUIComponentBase : new Component(String("ShowUI"));
        client->addChild(parent);
        if (auto* ui = unknown_cast<ShowUIComponentBase>(parent->asUnknown())) ui->setClient(client.get());
        if (c.arrangement) client->addChild(new ArrangementComponent(nullptr, settings.get()));
        auto* page = new ShowLyricsPage;
        parent->addChild(page);
        page->addChild(new LyricsDisplaySetup);
        ObjectRef<IView> view = adoptRef(page->makeView(c.name, Variant(), Rect(0, 0, 200, 100)));
        EXPECT_EQ(view != nullptr, c.made);
        // The view goes first, while the page it was made from and the client are still in place.
        view = nullptr;
        if (auto* ui = unknown_cast<ShowUIComponentBase>(parent->asUnknown())) ui->setClient(nullptr);
        ZorvGetSignalHandler().pump();
    }
}

TEST(ShowLyricsPage, ModelAnswersTheTextModelFace) {
    auto settings = makeRef<Settings>(String("test"));
    auto arrangement = makeRef<ArrangementComponent>(nullptr, settings.get());
    SongTimeSource* source = arrangement->getDataModel().getSource();
    ASSERT_NE(source, nullptr);
    auto setup = makeRef<LyricsDisplaySetup>();
    auto model = makeRef<ShowLyricsModel>(*source, *setup);
    EXPECT_TRUE(model->locateOnClick);
    void* face = nullptr;
    ASSERT_EQ(model->queryInterface(ITextModel::iid, &face), kResultOk);
    // queryInterface has handed out a reference, and adoptRef takes it over without adding
    // another.
    ObjectRef<ITextModel> text = adoptRef(static_cast<ITextModel*>(face));
    // Starts with text in it, so the check shows that getText() empties the string and does not
    // just leave it untouched.
    String out("stale");
    text->getText(out);
    EXPECT_TRUE(out.isEmpty()); // no lyrics yet
}

} // namespace
} // namespace tz
