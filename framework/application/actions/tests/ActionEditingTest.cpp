// End to end: three parameters edited through an executer, the way a control surface would, then walked
// back and forth through the journal. Prints the journal's log for a reader.

#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/actions/ActionExecuter.h"
#include "framework/application/parameters/FloatParam.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>

namespace tz {
namespace {

/** Sets one parameter; merges with a later setting of the same parameter by taking its value. */
class SetParamAction : public Action {
    DECLARE_CLASS(SetParamAction, Action)
public:
    SetParamAction(FloatParam& param, float to, const char* title)
        : Action(String(title)), param(param), from(param.getValue().asFloat()), to(to) {}

    bool executeSelf() override {
        param.setValue(Variant(double(to)), true);
        return true;
    }
    bool undoSelf() override {
        param.setValue(Variant(double(from)), true);
        return true;
    }
    bool redoSelf() override { return executeSelf(); }
    bool merge(Action& other) override {
        auto* same = dynamic_cast<SetParamAction*>(&other);
        if (!same || &same->param != &param) return false;
        to = same->to;
        return executeSelf();
    }

private:
    FloatParam& param;
    float from;
    float to;
};

DEFINE_CLASS_ABSTRACT(SetParamAction, Action, "SetParamAction");

class Provider : public Counted<IActionJournalProvider> {
public:
    ActionJournal* getActionJournal() override { return journal.get(); }
    ObjectRef<ActionJournal> journal = makeRef<ActionJournal>();
};

TEST(ActionEditingTest, EditsUndoAndRedoThroughEveryState) {
    FakeClock clock;
    auto a = makeRef<FloatParam>(MutableCString("volume"));
    auto b = makeRef<FloatParam>(MutableCString("pan"));
    auto c = makeRef<FloatParam>(MutableCString("send"));
    auto provider = makeRef<Provider>();
    ActionJournal& journal = *provider->journal;

    using State = std::array<float, 3>;
    const auto state = [&] {
        return State{a->getValue().asFloat(), b->getValue().asFloat(), c->getValue().asFloat()};
    };
    std::vector<State> states{state()};

    // 1. A preset recall: two parameters in one catcher's group.
    {
        auto catcher = makeRef<ActionCatcher>(provider.get());
        ASSERT_TRUE(catcher->execute(makeRef<SetParamAction>(*a, 10.f, "Volume")));
        ASSERT_TRUE(catcher->execute(makeRef<SetParamAction>(*b, 20.f, "Pan")));
    }
    states.push_back(state());

    // 2. A fader drag: five moves 100 ms apart merge into one step.
    clock.advance(1000);
    auto executer = makeRef<ActionExecuter>(provider.get());
    for (float value : {31.f, 32.f, 33.f, 34.f, 35.f}) {
        ASSERT_TRUE(executer->execute(makeRef<SetParamAction>(*c, value, "Send")));
        clock.advance(100);
    }
    states.push_back(state());

    // 3. A value typed in a second later.
    clock.advance(1000);
    ASSERT_TRUE(executer->execute(makeRef<SetParamAction>(*a, 42.f, "Volume")));
    states.push_back(state());

    ASSERT_EQ(journal.countUndo(), 3);
    EXPECT_EQ(states[1], (State{10.f, 20.f, 0.f}));
    EXPECT_EQ(states[2], (State{10.f, 20.f, 35.f}));
    EXPECT_EQ(states[3], (State{42.f, 20.f, 35.f}));

    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(journal.undo());
        EXPECT_EQ(state(), states[i - 1]) << "after undoing to state " << i - 1;
    }
    EXPECT_FALSE(journal.undo());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(journal.redo());
        EXPECT_EQ(state(), states[i]) << "after redoing to state " << i;
    }
    EXPECT_FALSE(journal.redo());

    std::cout << journal.getLog().getTitle().str() << "\n";
    for (const MutableCString& line : journal.getLog().getLines())
        std::cout << "  " << line.str() << "\n";
}

} // namespace
} // namespace tz
