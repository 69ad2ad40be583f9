// Parameter attachments: the connection they make and undo, the edit gesture that ends with them, the
// "changed" they follow, and what copies and moves take along.
#include "framework/application/parameters/ParamAttachment.h"

#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using Events = std::vector<std::string>;

// Drives a real FloatParam through ParamAttachment, then checks both ends of the link: the calls
// the RecordingController logged as text, and the flags, controller, tag and reference count left
// on the parameter. Where the end of an attachment is itself under test, it sits in an inner scope
// or an optional, so that it ends while the fixture's param and controller are still alive to be
// examined. Each test starts and finishes with a reset signal handler, which keeps signals of one
// test out of the next.
class ParamAttachmentTest : public ::testing::Test {
protected:
    void SetUp() override { ZorvResetSignalHandler(); }
    void TearDown() override { ZorvResetSignalHandler(); }

    // The range is 0..100 by default. This reference is the one left over whenever a test expects
    // a count of 1 at its end.
    ObjectRef<FloatParam> param = make(new FloatParam(MutableCString("volume")));
    ObjectRef<RecordingController> controller = make(new RecordingController);
};

TEST_F(ParamAttachmentTest, DestroyedDuringAnEditItEndsTheEditAndDisconnects) {
    {
        ParamAttachment attachment(param->asParameter());
        attachment.connect(controller.get(), 7);
        attachment.beginEdit();
        attachment.setNormalized(0.5f);
        EXPECT_TRUE(param->hasFlag(IParameter::kEditing));
    }
    // Normalized 0.5 of 0..100 is logged as 50. No test line calls endEdit(): the destructor
    // supplies the "end", and has to do so before it disconnects, or the controller would not hear
    // it.
    EXPECT_EQ(controller->events, (Events{"begin", "update 50", "end"}));
    EXPECT_FALSE(param->hasFlag(IParameter::kEditing));
    EXPECT_EQ(param->getController(), nullptr);
    EXPECT_EQ(param->getTag(), 7) << "the tag stays";
    EXPECT_EQ(test::countOf(param.get()), 1) << "its reference went with it";
}

TEST_F(ParamAttachmentTest, TheGestureIsOneBracketWhateverTheCalls) {
    ParamAttachment attachment(param->asParameter());
    attachment.connect(controller.get(), 1);
    attachment.endEdit(); // no begin: nothing
    attachment.beginEdit();
    // Begins are not counted. This one logs nothing, the first endEdit() below closes the gesture,
    // and the second finds none open.
    attachment.beginEdit();
    attachment.setValue(Variant(25.0));
    attachment.endEdit();
    attachment.endEdit();
    EXPECT_EQ(controller->events, (Events{"begin", "update 25", "end"}));
    EXPECT_FALSE(attachment.isEditing());
}

TEST_F(ParamAttachmentTest, AParameterConnectedElsewhereMeanwhileKeepsThatController) {
    auto other = make(new RecordingController);
    {
        ParamAttachment attachment(param->asParameter());
        attachment.connect(controller.get(), 1);
        // Replaces the controller behind the attachment's back. When the attachment ends it may
        // only undo its own connection, so it must leave this controller and tag 2 alone.
        param->connect(other.get(), 2);
    }
    EXPECT_EQ(param->getController(), static_cast<IParamListener*>(other.get()));
    EXPECT_EQ(param->getTag(), 2);
}

TEST_F(ParamAttachmentTest, FollowsChangedUntilItGoes) {
    int heard = 0;
    std::optional<ParamAttachment> attachment(std::in_place, param->asParameter());
    attachment->follow([&](IParameter& changed) {
        EXPECT_EQ(&changed, param->asParameter());
        heard++;
    });
    param->setValue(Variant(50.0), false);
    // The change was already heard once, and pumping must not deliver it a second time.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(heard, 1);
    // Adding 10 tells the callbacks apart: 1 + 10 = 11, whereas an old callback still in place
    // would make it 12.
    attachment->follow([&](IParameter&) { heard += 10; }); // replaces the callback
    param->setValue(Variant(60.0), false);
    EXPECT_EQ(heard, 11);

    attachment.reset();
    param->setValue(Variant(70.0), false);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(heard, 11);
    EXPECT_EQ(test::countOf(param.get()), 1);
}

TEST_F(ParamAttachmentTest, ACopyOnlyHoldsAndAMoveTakesEverythingAlong) {
    int heard = 0;
    ParamAttachment original(param->asParameter());
    original.connect(controller.get(), 3);
    original.follow([&](IParameter&) { heard++; });
    original.beginEdit();
    {
        ParamAttachment copy(original);
        EXPECT_EQ(copy.get(), param->asParameter());
        EXPECT_EQ(copy.getConnectedController(), nullptr);
        EXPECT_FALSE(copy.isFollowing());
        EXPECT_FALSE(copy.isEditing());
        // Three references: the fixture's, the original's and the copy's.
        EXPECT_EQ(test::countOf(param.get()), 3);
    }
    EXPECT_EQ(param->getController(), static_cast<IParamListener*>(controller.get()))
        << "the copy undid nothing";
    EXPECT_TRUE(param->hasFlag(IParameter::kEditing));

    ParamAttachment moved(std::move(original));
    EXPECT_FALSE(original); // NOLINT(bugprone-use-after-move): a moved-from attachment is empty
    original.reset();
    EXPECT_TRUE(param->hasFlag(IParameter::kEditing)) << "the empty one ends nothing";
    param->setValue(Variant(50.0), false);
    EXPECT_EQ(heard, 1) << "the moved attachment follows";

    // The edit opened on the original is still running here, so the assignment must end it,
    // disconnect and release the reference.
    moved = ParamAttachment(); // the assignment lets the old hold go as its end would
    EXPECT_FALSE(param->hasFlag(IParameter::kEditing));
    EXPECT_EQ(param->getController(), nullptr);
    // There is no "update" entry because setValue() was called with false, which still reached the
    // follower.
    EXPECT_EQ(controller->events, (Events{"begin", "end"}));
    EXPECT_EQ(test::countOf(param.get()), 1);
}

TEST_F(ParamAttachmentTest, DetachHandsTheReferenceBackAndUndoesNothing) {
    // The attachment takes over the reference that new created, without adding one.
    ParamAttachment attachment = ParamAttachment::adopt((new FloatParam)->asParameter());
    IParameter* held = attachment.get();
    attachment.connect(controller.get(), 4);
    IParameter* back = attachment.detach();
    EXPECT_EQ(back, held);
    EXPECT_FALSE(attachment);
    EXPECT_EQ(back->getController(), static_cast<IParamListener*>(controller.get()));
    // After detach() the caller owns the reference, so the test has to release it.
    back->release();
}

} // namespace
} // namespace tz
