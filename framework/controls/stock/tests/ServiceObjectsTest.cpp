// The GUI library's objects that are no controls: the progress indicator and the alert description, made
// by class identifier after the stock controls' start-up call.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/actions/Action.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/controls/stock/AlertDescription.h"
#include "framework/controls/stock/ProgressIndicator.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/PlugInManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tz {
namespace {

class ServiceObjectsTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        registerStockControls();
    }
    void TearDown() override {
        unregisterStockControls();
        GUITest::TearDown();
    }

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
        void* out = nullptr;
        ASSERT_EQ(made->queryInterface(other.iid, &out), kResultOk) << other.what;
        ObjectRef<IProgressIndicator> again = adoptRef(static_cast<IProgressIndicator*>(out));
        EXPECT_EQ(again.get(), made.get()) << other.what;
    }
    auto* indicator = static_cast<ProgressIndicator*>(made.get());
    EXPECT_EQ(indicator->getTitle().toUTF8(), "Scanning");
}

INSTANTIATE_TEST_SUITE_P(Spellings, ProgressFaceTest, ::testing::ValuesIn(kFaceSpellings), test::CaseName());

TEST_F(ServiceObjectsTest, ActionsFindTheIndicatorOnlyWhileRegistered) {
    ObjectRef<IProgressIndicator> indicator = createProgressIndicator();
    ASSERT_TRUE(indicator);
    indicator->beginProgress();
    EXPECT_TRUE(static_cast<ProgressIndicator*>(indicator.get())->isShown());
    finishProgress(indicator);
    EXPECT_FALSE(indicator);

    unregisterStockControls();
    EXPECT_FALSE(createProgressIndicator());
    registerStockControls();
}

struct FractionCase {
    const char* what;
    double given;
    double shown;
};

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
    indicator->setProgress(ProgressValue{GetParam().given, ProgressIndicator::kIndeterminate});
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

const CancelCase kCancels[] = {
    {"shown with button", true, true, true},
    {"button switched off", true, false, false},
    {"not shown", false, true, false},
};

class ProgressCancelTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(ProgressCancelTest, CancelCountsOnlyWhileShownWithItsButton) {
    auto indicator = makeRef<ProgressIndicator>();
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

// --- alert description ----------------------------------------------------------------------------------

struct AlertCase {
    const char* what;
    void (*fill)(Attributes&);
    bool loads;
    std::int32_t type; // what is read after loading (or kept)
    const char* title;
    const char* text;
    const char* buttons[3];
};

void setText(Attributes& a, const char* name, const char* text) {
    a.setAttribute(name, Variant(String::fromUTF8(text)));
}

void fillQuestion(Attributes& a) {
    a.setAttribute("type", Variant(std::int32_t(1)));
    setText(a, "title", "Save");
    setText(a, "text", "Save the song?");
    setText(a, "button0", "Yes");
    setText(a, "button1", "No");
    setText(a, "button2", "Cancel");
}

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
         setText(a, "title", "New");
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
    EXPECT_TRUE(alert->getButtonTitle(3).isEmpty());
    EXPECT_TRUE(alert->getButtonTitle(-1).isEmpty());
    EXPECT_EQ(alert->getView(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, AlertDescriptionTest, ::testing::ValuesIn(kAlerts), test::CaseName());

TEST_F(ServiceObjectsTest, AlertDescriptionHoldsItsViewBeyondTheList) {
    auto alert = makeRef<AlertDescription>();
    auto view = makeRef<Object>();
    {
        auto attributes = makeRef<Attributes>();
        attributes->setAttribute("type", Variant(std::int32_t(2)));
        Variant value;
        value.setObject(view.get());
        attributes->setAttribute("view", value, IAttributes::kShare);
        ASSERT_TRUE(alert->loadFromAttributes(*attributes));
    }
    EXPECT_EQ(alert->getView(), static_cast<IScriptable*>(view.get()));
}

} // namespace
} // namespace tz
