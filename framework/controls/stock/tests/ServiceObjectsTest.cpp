// The GUI library's objects that are no controls: the progress indicator and the alert description, made
// by class identifier after the stock controls' start-up call.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/actions/Action.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/controls/stock/AlertDescription.h"
#include "framework/controls/stock/ImageCollection.h"
#include "framework/controls/stock/ProgressIndicator.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace tz {
namespace {

// Fixture for the tests that make objects by class identifier or need a window. The stock classes
// are registered with the plug-in manager for the length of one test. The fraction and cancel
// tests further down do without it, since they build a bare ProgressIndicator with makeRef.
class ServiceObjectsTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        registerStockControls();
    }
    // Undone in the reverse order of SetUp: the classes go while the GUI of the base fixture still
    // stands.
    void TearDown() override {
        unregisterStockControls();
        GUITest::TearDown();
    }

    // Makes an object through the plug-in manager and returns an empty reference when that fails,
    // so callers assert the result before using it. The untyped pointer is cast straight to Face,
    // so iid has to name that same interface. adoptRef takes over the reference that
    // createInstance handed out instead of adding a second one, which would leak the object.
    template <class Face>
    static ObjectRef<Face> create(const UID& classID, const UID& iid) {
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(classID, iid, &out) != kResultOk) return {};
        return adoptRef(static_cast<Face*>(out));
    }
};

// --- progress indicator ---------------------------------------------------------------------------------

struct FaceCase {
    const char* what;
    UID iid;
};

// Serves as the parameter list and again as the inner loop of the test, so two identifiers to
// create with times two to ask with cover all four pairs.
const FaceCase kFaceSpellings[] = {
    {"first spelling", IProgressIndicator::iid},
    {"second spelling", kProgressFaceOtherIID},
};

class ProgressFaceTest : public ServiceObjectsTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(ProgressFaceTest, BothSpellingsMakeAndFindTheIndicatorsFace) {
    ObjectRef<IProgressIndicator> made =
        create<IProgressIndicator>(ProgressIndicator::kClassID, GetParam().iid);
    ASSERT_TRUE(made);
    made->setTitle(String::fromUTF8("Scanning"));

    // Asked again under either spelling, the same face answers.
    for (const FaceCase& other : kFaceSpellings) {
        // A successful queryInterface hands out a reference of its own, which adoptRef below gives
        // back at the end of each round.
        void* out = nullptr;
        ASSERT_EQ(made->queryInterface(other.iid, &out), kResultOk) << other.what;
        ObjectRef<IProgressIndicator> again = adoptRef(static_cast<IProgressIndicator*>(out));
        EXPECT_EQ(again.get(), made.get()) << other.what;
    }
    // The downcast relies on kClassID making a ProgressIndicator. Reading the title from the
    // concrete object shows that the value set through the interface arrived there.
    auto* indicator = static_cast<ProgressIndicator*>(made.get());
    EXPECT_EQ(indicator->getTitle().toUTF8(), "Scanning");
}

INSTANTIATE_TEST_SUITE_P(Spellings, ProgressFaceTest, ::testing::ValuesIn(kFaceSpellings), test::CaseName());

TEST_F(ServiceObjectsTest, ActionsFindTheIndicatorOnlyWhileRegistered) {
    ObjectRef<IProgressIndicator> indicator = createProgressIndicator();
    ASSERT_TRUE(indicator);
    indicator->beginProgress();
    EXPECT_TRUE(static_cast<ProgressIndicator*>(indicator.get())->isShown());
    // Takes the caller's reference and leaves it empty, so the indicator cannot be used by mistake
    // after its end.
    finishProgress(indicator);
    EXPECT_FALSE(indicator);

    unregisterStockControls();
    EXPECT_FALSE(createProgressIndicator());
    // Registered again so that the unregistering in TearDown has its counterpart.
    registerStockControls();
}

struct FractionCase {
    const char* what;
    double given;
    double shown;
};

// Finite values are clamped to the nearer end, so 7.0 becomes 1.0. Infinity is not clamped like
// that: it counts as no usable number, as NaN does, and gives 0.0.
const FractionCase kFractions[] = {
    {"inside", 0.25, 0.25},
    {"below zero", -0.5, 0.0},
    {"past one", 7.0, 1.0},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.0},
    {"infinite", std::numeric_limits<double>::infinity(), 0.0},
};

class ProgressFractionTest : public ::testing::TestWithParam<FractionCase> {};

TEST_P(ProgressFractionTest, FractionIsHeldWithinZeroAndOne) {
    auto indicator = makeRef<ProgressIndicator>();
    // The second field travels with the fraction and must survive even when the fraction itself is
    // replaced, as in the NaN row.
    indicator->setProgress(ProgressValue{GetParam().given, ProgressIndicator::kIndeterminate});
    // An exact comparison works here because 0, 0.25 and 1 have exact binary forms. A NaN that
    // slipped through would fail it, since NaN equals nothing.
    EXPECT_EQ(indicator->getProgress().fraction, GetParam().shown);
    EXPECT_TRUE(indicator->isIndeterminate());
}

INSTANTIATE_TEST_SUITE_P(Fractions, ProgressFractionTest, ::testing::ValuesIn(kFractions), test::CaseName());

struct CancelCase {
    const char* what;
    bool shown;
    bool cancelButton;
    bool canceled;
};

// Each refusing row takes away just one of the two conditions, so showing and the enabled button
// are each proved necessary.
const CancelCase kCancels[] = {
    {"shown with button", true, true, true},
    {"button switched off", true, false, false},
    {"not shown", false, true, false},
};

class ProgressCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(ProgressCancelTest, CancelCountsOnlyWhileShownWithItsButton) {
    auto indicator = makeRef<ProgressIndicator>();
    // The observer has to be attached before cancel() is called, or the message it counts would
    // already have gone by.
    test::ScopedObserver observer(indicator->asUnknown());
    indicator->setCancelEnabled(GetParam().cancelButton);
    if (GetParam().shown) indicator->beginProgress();
    indicator->cancel();
    indicator->cancel(); // a second press tells nobody again
    EXPECT_EQ(indicator->isCanceled(), GetParam().canceled);
    EXPECT_EQ(observer.messages().size(), GetParam().canceled ? 1u : 0u);
    if (GetParam().canceled) {
        EXPECT_EQ(observer.messages()[0], "cancelButtonHit");
        indicator->endProgress();
        indicator->beginProgress(); // a new showing starts uncancelled
        EXPECT_FALSE(indicator->isCanceled());
    }
}

INSTANTIATE_TEST_SUITE_P(Cancels, ProgressCancelTest, ::testing::ValuesIn(kCancels), test::CaseName());

// One gesture on the drawn indicator. The input names a sequence of events that the switch in the
// test plays, and canceled is the state expected afterwards.
struct ProgressInputCase {
    const char* what;
    bool cancelButton;
    enum Input { kClickCancel, kPressCancelReleaseOff, kEscape, kClickBar } input;
    bool canceled;
};

const ProgressInputCase kProgressInputs[] = {
    {"click cancel", true, ProgressInputCase::kClickCancel, true},
    {"press cancel, release off it", true, ProgressInputCase::kPressCancelReleaseOff, false},
    {"escape", true, ProgressInputCase::kEscape, true},
    {"click the bar", true, ProgressInputCase::kClickBar, false},
    {"click where no button is", false, ProgressInputCase::kClickCancel, false},
    {"escape without a button", false, ProgressInputCase::kEscape, false},
};

class ProgressLayerTest : public ServiceObjectsTest,
                          public ::testing::WithParamInterface<ProgressInputCase> {};

// Plays real window input against the layer, where the cancel test above calls cancel() directly.
// The window must exist before beginProgress(), because the layer is opened in it; an indicator
// begun with no window gets no layer.
TEST_P(ProgressLayerTest, TheDrawnIndicatorCancelsOnlyThroughItsButtonOrEscape) {
    const ProgressInputCase& c = GetParam();
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 300));
    const WindowId id = idOf(window.get());
    auto indicator = makeRef<ProgressIndicator>();
    test::ScopedObserver observer(indicator->asUnknown());
    indicator->setCancelEnabled(c.cancelButton);
    indicator->beginProgress();
    ASSERT_EQ(ZorvCountPopups(window.get()), 1);
    EXPECT_EQ(ZorvGetPopup(window.get(), 0), indicator->getLayer());

    // The layer is expected in the middle of the 400 by 300 window, so half of the space left over
    // on each axis gives its top left corner.
    const Point origin((400 - ProgressLayer::kWidth) / 2, (300 - ProgressLayer::kHeight) / 2);
    // The rectangles of ProgressLayer count from the layer's own corner, while injected events use
    // window coordinates. Without adding the origin the clicks would land beside the layer's
    // parts.
    auto centre = [&](const Rect& r) {
        return Point(origin.x + (r.left + r.right) / 2, origin.y + (r.top + r.bottom) / 2);
    };
    const Point cancel = centre(ProgressLayer::cancelButtonRect());
    switch (c.input) {
    case ProgressInputCase::kClickCancel:
        backend->inject(test::pressAt(id, cancel));
        backend->inject(test::releaseAt(id, cancel));
        break;
    // The press starts on the button, but the pointer comes up 4 units in from the layer's corner.
    // A press alone must not cancel; the release has to be on the button too.
    case ProgressInputCase::kPressCancelReleaseOff:
        backend->inject(test::pressAt(id, cancel));
        backend->inject(test::moveTo(id, Point(origin.x + 4, origin.y + 4)));
        backend->inject(test::releaseAt(id, Point(origin.x + 4, origin.y + 4)));
        break;
    case ProgressInputCase::kEscape:
        backend->inject(test::keyInput(id, KeyEvent::kDown, kKeyEscape));
        break;
    case ProgressInputCase::kClickBar:
        backend->inject(test::pressAt(id, centre(ProgressLayer::barRect())));
        backend->inject(test::releaseAt(id, centre(ProgressLayer::barRect())));
        break;
    }
    // Handles the injected input, so the checks on the cancelled state have to follow it.
    gui.runPass();
    EXPECT_EQ(indicator->isCanceled(), c.canceled);
    EXPECT_EQ(observer.messages().size(), c.canceled ? 1u : 0u);
    EXPECT_EQ(ZorvCountPopups(window.get()), 1) << "the work decides when the indicator goes";
    indicator->endProgress();
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    EXPECT_FALSE(indicator->getLayer());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProgressLayerTest, ::testing::ValuesIn(kProgressInputs), test::CaseName());

TEST_F(ServiceObjectsTest, TheDrawnBarFollowsTheFractionAndTheIndicatorsLife) {
    // Begun before any window exists. It stays shown until the test ends, so the popup counts of 1
    // and 0 below also say that it adds no layer once a window has appeared.
    auto withoutWindow = makeRef<ProgressIndicator>();
    withoutWindow->beginProgress();
    EXPECT_TRUE(withoutWindow->isShown());
    EXPECT_FALSE(withoutWindow->getLayer()) << "nowhere to draw it";

    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 300));
    auto indicator = makeRef<ProgressIndicator>();
    indicator->beginProgress();
    ASSERT_TRUE(indicator->getLayer());
    const Rect bar = ProgressLayer::barRect();
    // One value to draw: fraction and reserved fill the two fields of ProgressValue, and width is
    // the expected width of the filled part.
    struct Case {
        double fraction;
        std::int32_t reserved;
        std::int32_t width;
    };
    // Half of the bar is an integer division, so with an odd width the drawn part must round down
    // as well. In the last row the indeterminate mark outweighs the fraction: 0.1 fills the whole
    // bar, not a tenth of it.
    const Case cases[] = {{0.0, 0, 0},
                          {0.5, 0, bar.width() / 2},
                          {1.0, 0, bar.width()},
                          {std::numeric_limits<double>::quiet_NaN(), 0, 0},
                          {0.1, ProgressIndicator::kIndeterminate, bar.width()}};
    for (const Case& c : cases) {
        indicator->setProgress(ProgressValue{c.fraction, c.reserved});
        EXPECT_EQ(ProgressLayer::filledRect(*indicator).width(), c.width) << c.fraction;
    }
    indicator->beginProgress(); // shown again: still one layer
    EXPECT_EQ(ZorvCountPopups(window.get()), 1);
    // This is the last reference, so clearing it destroys the indicator without endProgress()
    // having been called.
    indicator = nullptr; // an indicator dropped without its end takes its layer along
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
}

struct ConfigurationCase {
    const char* what;
    std::int32_t id;
    double value;
    tresult answer;
    double delay; // the show delay afterwards (0.5 before)
};

// The two kinds of refusal differ in their answer: a bad value for a known identifier gives
// kResultFailed, an unknown identifier gives kNotImplemented. Either way the delay keeps its
// earlier value.
const ConfigurationCase kConfigurations[] = {
    {"show delay", IProgressConfiguration::kShowDelay, 0.3, kResultOk, 0.3},
    {"no delay", IProgressConfiguration::kShowDelay, 0.0, kResultOk, 0.0},
    {"negative delay", IProgressConfiguration::kShowDelay, -1.0, kResultFailed, 0.5},
    {"delay no number", IProgressConfiguration::kShowDelay, std::numeric_limits<double>::quiet_NaN(),
     kResultFailed, 0.5},
    {"unknown value", 1, 2.0, kNotImplemented, 0.5},
};

class ProgressConfigurationTest : public ServiceObjectsTest,
                                  public ::testing::WithParamInterface<ConfigurationCase> {};

TEST_P(ProgressConfigurationTest, TheConfigurationFaceTakesOnlyTheValuesItKnows) {
    ObjectRef<IProgressIndicator> made =
        create<IProgressIndicator>(ProgressIndicator::kClassID, IProgressIndicator::iid);
    ASSERT_TRUE(made);
    // The query returns a reference that this code owns, so it is adopted and not counted a second
    // time.
    ObjectRef<IProgressConfiguration> configuration =
        adoptRef(tz::queryInterface<IProgressConfiguration>(made.get()));
    ASSERT_TRUE(configuration) << "the face is found on a made indicator";
    // Starts from a delay that no row sets, so 0.5 afterwards can only mean that the tested value
    // was refused.
    ASSERT_EQ(configuration->setValue(IProgressConfiguration::kShowDelay, 0.5), kResultOk);
    EXPECT_EQ(configuration->setValue(GetParam().id, GetParam().value), GetParam().answer);
    EXPECT_EQ(static_cast<ProgressIndicator*>(made.get())->getShowDelay(), GetParam().delay);
}

INSTANTIATE_TEST_SUITE_P(Values, ProgressConfigurationTest, ::testing::ValuesIn(kConfigurations),
                         test::CaseName());

// The delay is given in seconds and the clock advances in milliseconds, so 0.3 means 300 steps of
// the clock. Showing is a state of its own here: isShown() answers true from beginProgress() on,
// while the layer opens only when a later change finds the delay used up.
TEST_F(ServiceObjectsTest, ADelayedIndicatorShowsAtTheFirstChangeAfterItsDelay) {
    FakeClock clock;
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 400, 300));
    auto indicator = makeRef<ProgressIndicator>();
    ASSERT_EQ(indicator->setValue(IProgressConfiguration::kShowDelay, 0.3), kResultOk);

    // Ended within its delay: a quick operation shows nothing at all.
    indicator->beginProgress();
    EXPECT_TRUE(indicator->isShown());
    EXPECT_FALSE(indicator->getLayer());
    // 200 of 300 milliseconds have passed, so the text change that follows comes too early to open
    // the layer.
    clock.advance(200);
    indicator->setText(String("Quick"));
    indicator->endProgress();
    clock.advance(1000);
    // By now far more than the delay has passed since the beginning, but the end has called off
    // the pending layer, so a late change opens nothing.
    indicator->setText(String("After the end"));
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);

    // A long one: nothing until the delay has passed, then at the next change.
    indicator->beginProgress();
    clock.advance(299);
    indicator->setProgress(ProgressValue{0.1, 0});
    EXPECT_FALSE(indicator->getLayer()) << "within the delay";
    // Brings the time since the beginning from 299 to exactly 300. The next change opens the
    // layer, so the limit itself already counts as passed.
    clock.advance(1);
    EXPECT_FALSE(indicator->getLayer()) << "time alone opens nothing: the work is on this thread";
    indicator->setText(String("Long"));
    ASSERT_TRUE(indicator->getLayer());
    EXPECT_EQ(ZorvCountPopups(window.get()), 1);
    indicator->setProgress(ProgressValue{0.2, 0});
    EXPECT_EQ(ZorvCountPopups(window.get()), 1) << "opened once";
    indicator->endProgress();
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);

    // The delay counts from each beginning.
    indicator->beginProgress();
    indicator->setText(String("Again"));
    EXPECT_FALSE(indicator->getLayer());
    indicator->endProgress();
}

// --- alert description ----------------------------------------------------------------------------------

struct AlertCase {
    // fill is a plain function pointer, so a row can use a named function or a lambda that
    // captures nothing.
    const char* what;
    void (*fill)(Attributes&);
    bool loads;
    std::int32_t type; // what is read after loading (or kept)
    const char* title;
    const char* text;
    const char* buttons[3];
};

// Stores text under any name, which the refusing rows use to put text where a number or an object
// belongs.
void setText(Attributes& a, const char* name, const char* text) {
    a.setAttribute(name, Variant(String::fromUTF8(text)));
}

// Used twice: as the first row of the table and as the list that the test loads before every row,
// so its values are what a refused load must leave behind.
void fillQuestion(Attributes& a) {
    a.setAttribute("type", Variant(std::int32_t(1)));
    setText(a, "title", "Save");
    setText(a, "text", "Save the song?");
    setText(a, "button0", "Yes");
    setText(a, "button1", "No");
    setText(a, "button2", "Cancel");
}

// A list that loads replaces everything, including what it does not mention: the one-button row
// names no title and gets an empty one, not "Save" from the list loaded before. The accepted rows
// use types 0, 1 and 2, and the refused -1 and 3 lie just outside them.
const AlertCase kAlerts[] = {
    {"full question", &fillQuestion, true, 1, "Save", "Save the song?", {"Yes", "No", "Cancel"}},
    {"empty list", [](Attributes&) {}, true, 0, "", "", {"", "", ""}},
    {"one button",
     [](Attributes& a) {
         a.setAttribute("type", Variant(std::int32_t(2)));
         setText(a, "text", "Done");
         setText(a, "button0", "OK");
     },
     true,
     2,
     "",
     "Done",
     {"OK", "", ""}},
    // Refused lists keep the description loaded before (the full question).
    {"type out of range",
     [](Attributes& a) { a.setAttribute("type", Variant(std::int32_t(3))); },
     false,
     1,
     "Save",
     "Save the song?",
     {"Yes", "No", "Cancel"}},
    {"negative type",
     [](Attributes& a) { a.setAttribute("type", Variant(std::int32_t(-1))); },
     false,
     1,
     "Save",
     "Save the song?",
     {"Yes", "No", "Cancel"}},
    {"type no integer",
     [](Attributes& a) { setText(a, "type", "question"); },
     false,
     1,
     "Save",
     "Save the song?",
     {"Yes", "No", "Cancel"}},
    {"title no text",
     [](Attributes& a) { a.setAttribute("title", Variant(std::int32_t(5))); },
     false,
     1,
     "Save",
     "Save the song?",
     {"Yes", "No", "Cancel"}},
    {"text too long",
     [](Attributes& a) {
         // The title is valid by itself. That "Save" is still expected shows the list is checked
         // as a whole before any of it is taken over.
         setText(a, "title", "New");
         // One character over the limit. The temporary string lives until the call has returned,
         // so the pointer from c_str() holds for that long.
         setText(a, "text", std::string(IAlertDescription::kMaxTextLength + 1, 'x').c_str());
     },
     false,
     1,
     "Save",
     "Save the song?",
     {"Yes", "No", "Cancel"}},
    {"view no object",
     [](Attributes& a) { setText(a, "view", "form"); },
     false,
     1,
     "Save",
     "Save the song?",
     {"Yes", "No", "Cancel"}},
};

class AlertDescriptionTest : public ServiceObjectsTest, public ::testing::WithParamInterface<AlertCase> {};

// Loads the full question first and the row's list second into the same object, so each row shows
// either a complete replacement or an untouched earlier state.
TEST_P(AlertDescriptionTest, ReadsTheDocumentedFormAndRefusesAnyOtherWhole) {
    ObjectRef<IAlertDescription> alert =
        create<IAlertDescription>(AlertDescription::kClassID, IAlertDescription::iid);
    ASSERT_TRUE(alert);
    auto first = makeRef<Attributes>();
    fillQuestion(*first);
    ASSERT_TRUE(alert->loadFromAttributes(*first));

    auto attributes = makeRef<Attributes>();
    GetParam().fill(*attributes);
    EXPECT_EQ(alert->loadFromAttributes(*attributes), GetParam().loads);
    EXPECT_EQ(alert->getType(), GetParam().type);
    EXPECT_EQ(alert->getTitle().toUTF8(), GetParam().title);
    EXPECT_EQ(alert->getText().toUTF8(), GetParam().text);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(alert->getButtonTitle(i).toUTF8(), GetParam().buttons[i]) << i;
    // Buttons are numbered 0 to 2; an index on either side gives an empty title and no failure.
    EXPECT_TRUE(alert->getButtonTitle(3).isEmpty());
    EXPECT_TRUE(alert->getButtonTitle(-1).isEmpty());
    EXPECT_EQ(alert->getView(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, AlertDescriptionTest, ::testing::ValuesIn(kAlerts), test::CaseName());

TEST_F(ServiceObjectsTest, AlertDescriptionHoldsItsViewBeyondTheList) {
    auto alert = makeRef<AlertDescription>();
    auto view = makeRef<Object>();
    {
        // The list and the variant die with this block, so the check after it reads the view when
        // the list it came from is gone. The local reference keeps the object itself alive for the
        // comparison.
        auto attributes = makeRef<Attributes>();
        attributes->setAttribute("type", Variant(std::int32_t(2)));
        Variant value;
        value.setObject(view.get());
        attributes->setAttribute("view", value, IAttributes::kShare);
        ASSERT_TRUE(alert->loadFromAttributes(*attributes));
    }
    EXPECT_EQ(alert->getView(), static_cast<IScriptable*>(view.get()));
}

// --- image collection -----------------------------------------------------------------------------------

std::string svgOfSize(int size) {
    // A square picture whose size serves as its mark: the tests recognise a file by the width of
    // the loaded image, such as 16 for kick.
    const std::string n = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n + "\" height=\"" + n +
           "\"><rect width=\"" + n + "\" height=\"" + n + "\" fill=\"red\"/></svg>";
}

/** The folder form of a package's images: a sub-folder per category. */
class ImageFolderTest : public ServiceObjectsTest {
protected:
    // Of these six files three count as images of category folders: kick, snare and strat. The
    // capital extension of snare.SVG is accepted, while the filter file and the name starting with
    // a dot are passed over.
    void SetUp() override {
        ServiceObjectsTest::SetUp();
        // A failed assertion in SetUp makes the test framework skip the test body, so no test runs
        // against a folder that was not made.
        ASSERT_TRUE(folder.isValid());
        folder.write("images/Drums/kick.svg", svgOfSize(16));
        folder.write("images/Drums/snare.SVG", svgOfSize(12));
        folder.write("images/Guitars/strat.svg", svgOfSize(20));
        folder.write("images/Guitars/filefilter.xml", "<filter/>");
        folder.write("images/Guitars/.hidden.svg", svgOfSize(8));
        folder.write("images/loose.svg", svgOfSize(8)); // no category: passed over with category folders
    }
    // Returns a temporary, so images().c_str() may only be used within the call it is written in.
    std::string images() const { return folder.at("images"); }

    // Each test has its own fixture object and so its own folder; files that one case adds do not
    // reach the next.
    test::TemporaryFolder folder;
};

// Indices run on through the categories, in order of category and then of name, so strat, alone in
// Guitars, has index 2. The names come without their extensions.
TEST_F(ImageFolderTest, CategoryFoldersGiveNamedImagesInOrder) {
    ObjectRef<IImageCollection> collection =
        create<IImageCollection>(ImageCollection::kClassID, IImageCollection::iid);
    ASSERT_TRUE(collection);
    ASSERT_TRUE(
        collection->loadFolder(images().c_str(), String::fromUTF8("ChannelIcons"),
                               IImageCollection::kCategoryFolders | IImageCollection::kSkipUnreadable));
    EXPECT_EQ(collection->getCollectionName().toUTF8(), "ChannelIcons");
    // Asserted, not just expected, because the loop below reads three entries.
    ASSERT_EQ(collection->countImages(), 3);
    const char* const names[] = {"kick", "snare", "strat"};
    const char* const categories[] = {"Drums", "Drums", "Guitars"};
    const int widths[] = {16, 12, 20};
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(collection->getImageName(i).toUTF8(), names[i]) << i;
        EXPECT_EQ(collection->getCategory(i).toUTF8(), categories[i]) << i;
        ASSERT_TRUE(collection->getImage(i)) << i;
        EXPECT_EQ(collection->getImage(i)->getWidth(), widths[i]) << i;
        EXPECT_EQ(collection->indexOfImage(collection->getImage(i)), i);
    }
    EXPECT_EQ(collection->findImage(String::fromUTF8("strat")), 2);
    EXPECT_EQ(collection->findImage(String::fromUTF8("tuba")), -1);
    // An empty name is no wildcard and finds nothing. Out of range, an image is null and a name is
    // empty.
    EXPECT_EQ(collection->findImage(String()), -1);
    EXPECT_EQ(collection->getImage(3), nullptr);
    EXPECT_TRUE(collection->getImageName(-1).isEmpty());
}

TEST_F(ImageFolderTest, FilesOfTheFolderItselfWithoutCategories) {
    auto collection = makeRef<ImageCollection>();
    // Without the category flag only the files directly in the folder count and sub-folders are
    // not entered, which leaves loose.svg alone, with an empty category.
    ASSERT_TRUE(collection->loadFolder(images().c_str(), String::fromUTF8("Loose"), 0));
    ASSERT_EQ(collection->countImages(), 1);
    EXPECT_EQ(collection->getImageName(0).toUTF8(), "loose");
    EXPECT_TRUE(collection->getCategory(0).isEmpty());
}

struct BrokenFolderCase {
    const char* what;
    const char* file; // written into the Drums folder
    std::string content;
    std::int32_t flags;
    bool loads;
    std::int32_t count; // images after the load (the two of the first load when refused)
};

// A load that succeeds gives the usual three images without the bad one; a refused load leaves the
// two loaded before. The oversized file is a valid picture followed by blanks, which XML allows
// after the root element, so its size is the only reason to pass it over.
const BrokenFolderCase kBrokenFolders[] = {
    {"bad svg skipped", "broken.svg", "<svg",
     IImageCollection::kCategoryFolders | IImageCollection::kSkipUnreadable, true, 3},
    {"bad svg refuses", "broken.svg", "<svg", IImageCollection::kCategoryFolders, false, 2},
    {"png that is none", "fake.png", "not a picture", IImageCollection::kCategoryFolders, false, 2},
    {"file too large", "huge.svg", svgOfSize(8) + std::string(IImageCollection::kMaxFileSize, ' '),
     IImageCollection::kCategoryFolders | IImageCollection::kSkipUnreadable, true, 3},
};

class BrokenFolderTest : public ImageFolderTest, public ::testing::WithParamInterface<BrokenFolderCase> {};

TEST_P(BrokenFolderTest, UnreadableImagesAreSkippedOrRefuseTheLoadWhole) {
    auto collection = makeRef<ImageCollection>();
    // Reads the Drums folder directly, giving kick and snare. This has to come before the bad file
    // is written there, because the first load must succeed.
    ASSERT_TRUE(collection->loadFolder(folder.at("images/Drums").c_str(), String::fromUTF8("First"), 0));
    ASSERT_EQ(collection->countImages(), 2);
    folder.write(std::string("images/Drums/") + GetParam().file, GetParam().content);
    EXPECT_EQ(collection->loadFolder(images().c_str(), String::fromUTF8("Second"), GetParam().flags),
              GetParam().loads);
    EXPECT_EQ(collection->countImages(), GetParam().count);
    // The name follows the images: a refused load must not leave "Second" over the images of
    // "First".
    EXPECT_EQ(collection->getCollectionName().toUTF8(), GetParam().loads ? "Second" : "First");
}

INSTANTIATE_TEST_SUITE_P(Folders, BrokenFolderTest, ::testing::ValuesIn(kBrokenFolders), test::CaseName());

TEST_F(ImageFolderTest, LinksAndMissingFoldersAreNoImages) {
    std::error_code error;
    // The link points to a readable picture, so being a link is the only reason it can be missing.
    // With the error argument the call reports failure instead of throwing.
    std::filesystem::create_symlink(folder.at("images/Guitars/strat.svg"), folder.at("images/Drums/link.svg"),
                                    error);
    ASSERT_FALSE(error);
    auto collection = makeRef<ImageCollection>();
    // kSkipUnreadable is left out on purpose: the load still succeeds, so a link is ignored and
    // not treated as an unreadable image.
    ASSERT_TRUE(collection->loadFolder(images().c_str(), String(), IImageCollection::kCategoryFolders));
    EXPECT_EQ(collection->findImage(String::fromUTF8("link")), -1);
    EXPECT_FALSE(
        collection->loadFolder(folder.at("missing").c_str(), String(), IImageCollection::kCategoryFolders));
    EXPECT_FALSE(collection->loadFolder("", String(), 0));
    // Still kick, snare and strat: the missing folder and the empty path were refused without
    // clearing the earlier load.
    EXPECT_EQ(collection->countImages(), 3);
}

TEST_F(ServiceObjectsTest, ImageCollectionStopsAtItsLimit) {
    auto collection = makeRef<ImageCollection>();
    ObjectRef<IBitmap> image = adoptRef(ZorvCreateBitmap(1, 1, kBitmapARGB32, 1));
    ASSERT_TRUE(image);
    // A missing bitmap and an empty name are refused. Neither takes up a place, since the loop
    // below can still add the full number of images.
    EXPECT_FALSE(collection->addImage(String::fromUTF8("none"), String(), nullptr));
    EXPECT_FALSE(collection->addImage(String(), String(), image.get()));
    for (std::int32_t i = 0; i < IImageCollection::kMaxImages; ++i)
        ASSERT_TRUE(collection->addImage(String::fromUTF8("same"), String(), image.get()));
    EXPECT_FALSE(collection->addImage(String::fromUTF8("one more"), String(), image.get()));
    EXPECT_EQ(collection->countImages(), IImageCollection::kMaxImages);
    // One bitmap under one name may be added again and again, each time as an entry of its own; a
    // search by name then gives the first of them.
    EXPECT_EQ(collection->findImage(String::fromUTF8("same")), 0);
}

} // namespace
} // namespace tz
