/*
 * Checks how an edit action executer finds its journal. A media time context is given different
 * owners and asked for an executer, which must appear only when the owner provides a journal. A
 * directly made executer is then retargeted, and the interface and class identifiers are compared
 * with fixed text.
 */
#include "music/model/actions/EditActionExecuter.h"

#include "foundation/objects/core/String.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/Counted.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

class JournalOwner : public Counted<IActionJournalProvider> {
public:
    ActionJournal* getActionJournal() override { return journal.get(); }

    // Public, so that the tests can compare the executer's journal with this very object.
    ObjectRef<ActionJournal> journal = makeRef<ActionJournal>();
};

TEST(EditActionExecuterTest, AContextMakesOneOnlyForAnOwnerWithAJournal) {
    // The context makes the executer from its class record, so registration has to come first.
    // Repeating it does no harm.
    registerEditActionExecuterClass();
    auto journalOwner = makeRef<JournalOwner>();
    auto plainOwner = makeRef<Object>();
    const struct {
        const char* what;
        IUnknown* owner;
        bool made;
    } cases[] = {
        {"no owner", nullptr, false},
        {"an owner without a journal face", plainOwner->asUnknown(), false},
        {"an owner with a journal face", journalOwner.get(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = makeRef<MediaTimeContext>();
        context->getData().owner = c.owner;
        ObjectRef<IUnknown> made = context->createActionExecuter();
        ASSERT_EQ(made != nullptr, c.made);
        if (!made) continue;
        auto* executer = unknown_cast<EditActionExecuter>(made.get());
        ASSERT_NE(executer, nullptr);
        EXPECT_EQ(executer->getTimeContext(), static_cast<IMediaTimeContext*>(context.get()));
        EXPECT_EQ(executer->getJournal(), journalOwner->journal.get());
        // Edits run through it land in the owner's journal.
        EXPECT_TRUE(executer->beginMultiple(String("Edit"), String()));
        // The begun group has to be closed again before the executer goes away.
        EXPECT_TRUE(executer->endMultiple(true));
    }
}

TEST(EditActionExecuterTest, ARetargetedExecuterLetsGoOfTheOldJournal) {
    auto journalOwner = makeRef<JournalOwner>();
    // Made directly, not through a context, so this test does not depend on the class being
    // registered.
    auto executer = makeRef<EditActionExecuter>();
    ASSERT_TRUE(executer->setTarget(journalOwner.get()));
    EXPECT_EQ(executer->getJournal(), journalOwner->journal.get());
    // False tells that no provider was found, yet the call still takes effect: the old journal is
    // gone afterwards.
    EXPECT_FALSE(executer->setTarget(nullptr));
    EXPECT_EQ(executer->getJournal(), nullptr);
}

// Code that asks for the interface or class by these identifiers stops finding it when one
// changes, so a change has to show up here.
TEST(DesignIdentifiers, TheEditActionExecuterIsTheAgreedOne) {
    const struct {
        const UID& uid;
        const char* agreed;
    } cases[] = {
        {IEditActionExecuter::iid, "{DD6B1EC2-0C2D-40F5-8A13-277DEC689421}"},
        {IEditActionExecuter::kClassID, "{B98A37E0-3F7F-44E6-B66C-D3EB7F5889DC}"},
    };
    for (const auto& c : cases) {
        String text;
        c.uid.toString(text);
        EXPECT_EQ(text.toUTF8(), c.agreed);
    }
}

} // namespace
} // namespace tz
