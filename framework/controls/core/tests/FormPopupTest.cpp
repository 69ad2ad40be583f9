// The form popup opens on the release of its "open" button after a press, and has no content without the
// object its form is made over.
#include "framework/controls/core/FormPopup.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

/** Counts the openings instead of running a popup; its form is made over controller. */
class CountingPopup : public FormPopup {
public:
    CountingPopup() : FormPopup(String("Popup"), "TestPopupForm") {}

    bool open() override {
        ++opened;
        return true;
    }

    IUnknown* controller = nullptr;
    int opened = 0;

protected:
    IUnknown* getFormController() override { return controller; }
};

struct ButtonCase {
    const char* what;
    std::vector<int> values; // the button's states in turn: 1 pressed, 0 up
    int opened;
};

const ButtonCase kButtonCases[] = {
    {"a press and its release open once", {1, 0}, 1},
    {"a press alone opens nothing", {1}, 0},
    {"a release without a press opens nothing", {0}, 0},
    {"a second press before the release opens once", {1, 1, 0}, 1},
    {"each press and release opens again", {1, 0, 1, 0}, 2},
    {"a release repeated opens once", {1, 0, 0}, 1},
};

class FormPopupButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(FormPopupButton, OpensOnTheReleaseAfterAPress) {
    auto popup = makeRef<CountingPopup>();
    IParameter* button = popup->getParams().findParameterByTag(FormPopup::kOpenTag);
    ASSERT_NE(button, nullptr);
    for (const int value : GetParam().values)
        button->setValue(Variant(std::int32_t{value}), true);
    EXPECT_EQ(popup->opened, GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(FormPopup, FormPopupButton, ::testing::ValuesIn(kButtonCases), test::CaseName());

TEST(FormPopupOther, AnotherParameterOpensNothing) {
    auto popup = makeRef<CountingPopup>();
    IParameter* other = popup->getParams().addParam("other", 7);
    other->setValue(Variant(std::int32_t{1}), true);
    other->setValue(Variant(std::int32_t{0}), true);
    EXPECT_EQ(popup->opened, 0);
    EXPECT_TRUE(popup->paramChanged(nullptr));
}

TEST(FormPopupContent, NoControllerGivesNoContent) {
    auto popup = makeRef<CountingPopup>();
    EXPECT_EQ(popup->getPopupObject(), nullptr);
}

} // namespace
} // namespace tz
