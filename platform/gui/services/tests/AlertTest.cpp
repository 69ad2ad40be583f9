/*
 * Runs alert boxes against the headless UI and checks the reply, the record and the alert's state.
 * A modal run answers within the call, from a matching scripted reply or else with the harmless
 * one. A run without blocking returns an operation that completes when the signal handler is
 * pumped, or earlier when the alert service closes the alert. The services, the script and the
 * record are shared, and the base fixture resets them around each test.
 */
#include "platform/gui/services/Alerts.h"

#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tz {
namespace {

using test::CompletionLog;
using test::ServicesTest;

class AlertTest : public ServicesTest {
protected:
    // Made while the fixture is constructed, before SetUp resets the services, so the class must
    // be registered by then.
    ObjectRef<IAlertBox> alert = make<IAlertBox>(kAlertBoxClass);
};

// ---- Unscripted alerts answer the harmless reply ----------------------------------------------------

struct HarmlessCase {
    const char* what;
    std::function<void(IAlertBox&, const IString*)> setUp;
    const char* family;
    std::int32_t number;
    std::int32_t buttons;
    // In each case below this is the last button, buttons - 1: 0 for a single button, 1 for
    // yes/no, 2 for yes/no/cancel.
    std::int32_t reply;
};

class HarmlessReplyTest : public test::ServicesTest, public ::testing::WithParamInterface<HarmlessCase> {};

TEST_P(HarmlessReplyTest, ModalRunIsRecordedAndNeverConfirms) {
    const HarmlessCase& c = GetParam();
    ObjectRef<IAlertBox> alert = make<IAlertBox>(kAlertBoxClass);
    // The text object lives only until the end of this statement, so the box has to hold or copy
    // it for the later run to show it.
    c.setUp(*alert, text("Restart now?").get());
    EXPECT_EQ(alert->countButtons(), c.buttons);
    EXPECT_EQ(alert->runModal(), c.reply);
    EXPECT_EQ(alert->getAlertState(), IAlertBox::kClosed);
    const ShownUI* shown = headless.lastShown(c.family);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Restart now?");
    EXPECT_EQ(shown->number, c.number);
    EXPECT_EQ(shown->reply, c.reply);
    EXPECT_FALSE(shown->scripted);
}

// Kinds outside the known range are expected to fall back to number 0: alert kind 9 is recorded as
// information, and question kind -4 as yes/no with two buttons.
INSTANTIATE_TEST_SUITE_P(
    Alerts, HarmlessReplyTest,
    ::testing::Values(
        HarmlessCase{"information", [](IAlertBox& a, const IString* t) { a.initialize(t, 0); }, "alert", 0, 1,
                     0},
        HarmlessCase{"warning", [](IAlertBox& a, const IString* t) { a.initialize(t, 1); }, "alert", 1, 1, 0},
        HarmlessCase{"error", [](IAlertBox& a, const IString* t) { a.initialize(t, 2); }, "alert", 2, 1, 0},
        HarmlessCase{"unknown kind as information",
                     [](IAlertBox& a, const IString* t) { a.initialize(t, 9); }, "alert", 0, 1, 0},
        HarmlessCase{"error with detail",
                     [](IAlertBox& a, const IString* t) { a.initializeWithDetail(t, nullptr, -1); }, "alert",
                     2, 1, 0},
        HarmlessCase{"yes no answers no", [](IAlertBox& a, const IString* t) { a.initializeQuestion(t, 0); },
                     "question", 0, 2, 1},
        HarmlessCase{"yes no cancel answers cancel",
                     [](IAlertBox& a, const IString* t) { a.initializeQuestion(t, 1); }, "question", 1, 3, 2},
        HarmlessCase{"okay cancel answers cancel",
                     [](IAlertBox& a, const IString* t) { a.initializeQuestion(t, 2); }, "question", 2, 2, 1},
        HarmlessCase{"unknown question as yes no",
                     [](IAlertBox& a, const IString* t) { a.initializeQuestion(t, -4); }, "question", 0, 2,
                     1}),
    test::CaseName());

// ---- Scripted replies ----------------------------------------------------------------------------------

TEST_F(AlertTest, ScriptAnswersByTextOrKindOnce) {
    // A reply names the family, a text to look for, a number, the reply and an answer text. An
    // empty text and the number -1 match anything, so this one matches by "restart" alone and the
    // next one by number 1 alone.
    headless.addReply({"question", "restart", -1, 0, ""});
    headless.addReply({"alert", "", 1, 0, ""});

    alert->initializeQuestion(text("Do you want to restart now?").get(), IAlertBox::kYesNo);
    EXPECT_EQ(alert->runModal(), 0) << "scripted yes";
    EXPECT_TRUE(headless.lastShown("question")->scripted);
    EXPECT_EQ(alert->runModal(), 1) << "the reply was used up: harmless no";

    alert->initialize(text("Careful").get(), IAlertBox::kInformation);
    EXPECT_EQ(alert->runModal(), 0);
    EXPECT_FALSE(headless.lastShown("alert")->scripted) << "the warning reply does not answer information";
    // Two replies were added and one was used; the one for number 1 still waits.
    EXPECT_EQ(headless.countReplies(), 1);
}

TEST_F(AlertTest, ScriptedReplyIsHeldToTheButtons) {
    // Okay/cancel has the buttons 0 and 1, so the scripted 7 has to come out as 1, which is
    // cancel.
    headless.addReply({"question", "", -1, 7, ""});
    alert->initializeQuestion(text("Overwrite?").get(), IAlertBox::kOkayCancel);
    EXPECT_EQ(alert->runModal(), 1);
}

// ---- Runs without blocking ------------------------------------------------------------------------------

TEST_F(AlertTest, AsynchronousRunIsDoneOnlyAfterAPump) {
    headless.addReply({"question", "", -1, 0, ""});
    alert->initializeQuestion(text("Restart?").get(), IAlertBox::kYesNo);
    ObjectRef<IAsyncOperation> operation = adoptRef(alert->runAsync());
    ASSERT_TRUE(operation);
    auto log = makeRef<CompletionLog>();
    // TestOperation calls a new handler at once if it has already finished, so the empty log below
    // shows that the operation is still running.
    operation->setCompletionHandler(log.get());

    EXPECT_EQ(operation->getState(), IAsyncOperation::kStarted);
    EXPECT_TRUE(log->calls.empty()) << "never inside the call";
    EXPECT_EQ(ZorvGetAlertService().findAlert(IAlertBox::kOpen), alert.get());
    // The refused second run answers null, so there is no reference to adopt here.
    EXPECT_EQ(alert->runAsync(), nullptr) << "open already";

    ZorvGetSignalHandler().pump();
    // Each logged call is the state followed by the result; the 0 is the scripted reply.
    EXPECT_EQ(log->calls, (std::vector<CompletionLog::Call>{{IAsyncOperation::kCompleted, 0}}));
    EXPECT_EQ(ZorvGetAlertService().findAlert(IAlertBox::kOpen), nullptr);
    EXPECT_EQ(alert->getAlertState(), IAlertBox::kClosed);
}

TEST_F(AlertTest, UnscriptedAsynchronousQuestionAnswersNo) {
    alert->initializeQuestion(text("Restart?").get(), IAlertBox::kYesNo);
    ObjectRef<IAsyncOperation> operation = adoptRef(alert->runAsync());
    ASSERT_TRUE(operation);
    ZorvGetSignalHandler().pump();
    VariantData result;
    operation->getResult(result);
    EXPECT_EQ(operation->getState(), IAsyncOperation::kCompleted);
    // No script was added, so the harmless reply of a yes/no question, button 1, becomes the
    // result.
    EXPECT_EQ(result.intValue, 1);
}

TEST_F(AlertTest, ClosingAnOpenAlertAnswersAtOnceAndThePumpAddsNothing) {
    alert->initializeQuestion(text("Host dialog").get(), IAlertBox::kYesNoCancel);
    ObjectRef<IAsyncOperation> operation = adoptRef(alert->runAsync());
    auto log = makeRef<CompletionLog>();
    operation->setCompletionHandler(log.get());
    IAlertService& service = ZorvGetAlertService();
    EXPECT_EQ(service.countOpenAlerts(), 1);

    // Left alone, this unscripted question would answer 2 (cancel), so a result of 0 can only come
    // from this call. It completes the operation before returning, without a pump.
    EXPECT_TRUE(service.closeAlert(service.findAlert(IAlertBox::kOpen), 0));
    EXPECT_EQ(log->calls, (std::vector<CompletionLog::Call>{{IAsyncOperation::kCompleted, 0}}));
    EXPECT_EQ(service.countOpenAlerts(), 0);
    EXPECT_FALSE(service.closeAlert(alert.get(), 1)) << "answered already";

    ZorvGetSignalHandler().pump();
    // TestOperation ignores a state it already has, so a late second completion would not show in
    // this count. A late setResult would still replace the value, which the check of the result
    // below would reveal.
    EXPECT_EQ(log->calls.size(), 1u);
    VariantData result;
    operation->getResult(result);
    EXPECT_EQ(result.intValue, 0) << "the harmless reply decided at the call does not overwrite it";
}

TEST_F(AlertTest, WithoutAnOperationFactoryNoOperation) {
    // Removes the factory the fixture installed; SetUp installs it again for the next test. A run
    // that gets no operation must leave the alert idle and not open.
    ZorvSetAsyncOperationFactory(nullptr);
    alert->initialize(text("x").get(), IAlertBox::kInformation);
    EXPECT_EQ(alert->runAsync(), nullptr);
    EXPECT_EQ(alert->getAlertState(), IAlertBox::kIdle);
}

// ---- The alert service ------------------------------------------------------------------------------------

TEST_F(AlertTest, ServiceKeepsTitleAndDropsItsReference) {
    IAlertService& service = ZorvGetAlertService();
    service.setTitle(text("Corvane").get());
    EXPECT_STREQ(service.getTitle(), "Corvane");

    // detach gives up the reference without releasing it and adoptRef takes it over, so kept is
    // the only owner, with a count of 1.
    auto kept = adoptRef(make<IAlertBox>(kAlertBoxClass).detach());
    service.setReference(kept.get());
    EXPECT_EQ(service.getReference(), kept.get());
    EXPECT_FALSE(service.removeReference(alert.get(), 0)) << "not the kept object";
    EXPECT_TRUE(service.removeReference(kept.get(), 0));
    EXPECT_EQ(service.getReference(), nullptr);

    service.setReference(kept.get());
    service.setReference(nullptr);
    EXPECT_EQ(service.getReference(), nullptr);
    // retain answers the new count: 1 held by kept plus this one makes 2. If the service still
    // held the object it would be 3. The release below takes the extra count back.
    EXPECT_EQ(kept->retain(), 2) << "only the test's reference is left";
    kept->release();
}

} // namespace
} // namespace tz
