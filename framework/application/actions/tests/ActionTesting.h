// Test actions that write every call into a shared list, and a progress indicator that remembers what it
// was shown.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/actions/Action.h"
#include "platform/base/Counted.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

using CallLog = std::vector<std::string>;

/** An action named `name` that logs "exec name", "undo name", "redo name", "merge name<-other" and
    "free name" into the log, with a configurable answer of its own change and of merge. */
class RecordingAction : public Action {
    DECLARE_CLASS(RecordingAction, Action)
public:
    RecordingAction(CallLog* log, std::string name, const String& title = String())
        : Action(title), log(log), name(std::move(name)) {}
    ~RecordingAction() override { note("free "); }

    bool executeSelf() override {
        note("exec ");
        if (onExecute) onExecute();
        return succeeds;
    }
    bool undoSelf() override {
        note("undo ");
        if (onUndo) onUndo();
        return true;
    }
    bool redoSelf() override {
        note("redo ");
        return true;
    }
    bool merge(Action& other) override {
        auto* same =
            other.canCast(RecordingAction::typeInfo) ? static_cast<RecordingAction*>(&other) : nullptr;
        if (!absorbs || !same) return false;
        if (log) log->push_back("merge " + name + "<-" + same->name);
        return true;
    }
    bool wantsFollowUpActions() const override { return wantsFollowUps; }

    const std::string& getName() const { return name; }

    bool succeeds = true;
    bool absorbs = false;
    bool wantsFollowUps = false;
    std::function<void()> onExecute;
    std::function<void()> onUndo;

private:
    CallLog* log;
    std::string name;

    void note(const char* verb) const {
        if (log) log->push_back(verb + name);
    }
};

/** Another leaf class, for the exact-class test of merge. */
class OtherRecordingAction : public RecordingAction {
    DECLARE_CLASS(OtherRecordingAction, RecordingAction)
public:
    using RecordingAction::RecordingAction;
};

/** A group class derived from MultiAction. */
class DerivedGroup : public MultiAction {
    DECLARE_CLASS(DerivedGroup, MultiAction)
public:
    using MultiAction::MultiAction;
};

inline ObjectRef<RecordingAction> recording(CallLog* log, std::string name, const String& title = String()) {
    return makeRef<RecordingAction>(log, std::move(name), title);
}

/** Remembers texts, fractions and the begin and end calls, in order. */
class FakeIndicator : public Counted<IProgressIndicator> {
public:
    explicit FakeIndicator(CallLog* log = nullptr) : log(log) {}

    void setTitle(const String& title) override { note("title " + title.toUTF8()); }
    void setText(const String& text) override { note("text " + text.toUTF8()); }
    void setProgress(const ProgressValue& value) override {
        fractions.push_back(value.fraction);
        note("progress " + std::to_string(value.fraction));
    }
    void setOptions(std::uint32_t options) override { note("options " + std::to_string(options)); }
    void beginProgress() override { note("begin"); }
    void endProgress() override { note("end"); }

    std::vector<double> fractions;
    CallLog calls;

private:
    CallLog* log;

    void note(const std::string& call) {
        calls.push_back(call);
        if (log) log->push_back(call);
    }
};

/** Writes "<message> <title>" for every message of the subjects it observes. */
class MessageRecorder : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        std::string line = message.getID().str();
        if (message.getArgCount() > 0)
            if (auto* action = unknown_cast<Action>(message.getArg(0).asUnknown()))
                line += " " + action->getTitle().toUTF8();
        messages.push_back(line);
        if (onMessage) onMessage(line);
    }
    CallLog messages;
    std::function<void(const std::string&)> onMessage;
};

} // namespace tz::test
