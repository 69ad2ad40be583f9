// Running actions through a journal: the journal provider face, ActionExecuter (forwards to the
// provider's journal with its flags, or runs and drops the action when there is none), ActionCatcher
// (one group for its lifetime) and OpenEndActionHandler (a provider with a journal of its own).
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ActionJournal.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class IActionJournalProvider : public IUnknown {
public:
    static constexpr UID iid{0x63FFD68E, 0xF46D, 0x43E6, 0xBE, 0x26, 0x14, 0x57, 0x33, 0x4A, 0x23, 0x77};

    /** The journal responsible (not retained), or null. */
    virtual ActionJournal* getActionJournal() = 0;

protected:
    ~IActionJournalProvider() = default;
};

class IActionExecuter : public IUnknown {
public:
    static constexpr UID iid{0x11A9FB1D, 0x5338, 0x4F70, 0xAA, 0xC9, 0x97, 0x39, 0x3E, 0xB6, 0x4A, 0xFD};

    /** Whether a group was opened. */
    virtual bool beginMultiple(const String& title, const String& description) = 0;
    virtual bool endMultiple(bool cancel) = 0;
    virtual void setExecuteImmediately(bool state) = 0;
    virtual bool isExecuteImmediately() const = 0;
    /** Does nothing without a journal. */
    virtual void setJournalEnabled(bool state) = 0;
    /** False without a journal. */
    virtual bool isJournalEnabled() const = 0;

protected:
    ~IActionExecuter() = default;
};

class ActionExecuter : public Implements<Object, IActionExecuter> {
    DECLARE_CLASS(ActionExecuter, Object)
public:
    explicit ActionExecuter(IActionJournalProvider* provider = nullptr);
    /** Same flags, same provider (retained). */
    ActionExecuter(const ActionExecuter& other);
    ActionExecuter& operator=(const ActionExecuter&) = delete;

    Object* clone() const override { return new ActionExecuter(*this); }

    // The executer's own operations, in this order.
    virtual void setProvider(IActionJournalProvider* provider);
    /** Takes the action over: recorded by the journal, or run and released without one. */
    virtual bool execute(ObjectRef<Action> action);
    /** The journal's new group (not retained), or null without a journal. */
    virtual MultiAction* beginMultipleGroup(const String& title, const String& description);
    virtual bool endMultipleGroup(bool cancel);

    // IActionExecuter
    bool beginMultiple(const String& title, const String& description) override {
        return beginMultipleGroup(title, description) != nullptr;
    }
    bool endMultiple(bool cancel) override { return endMultipleGroup(cancel); }
    void setExecuteImmediately(bool state) override { executeImmediately = state; }
    bool isExecuteImmediately() const override { return executeImmediately; }
    void setJournalEnabled(bool state) override;
    bool isJournalEnabled() const override;

    void setNoFollowUps(bool state) { noFollowUps = state; }
    bool isNoFollowUps() const { return noFollowUps; }
    void setMergeIntoGroup(bool state) { mergeIntoGroup = state; }
    bool isMergeIntoGroup() const { return mergeIntoGroup; }

    /** immediate + 2 * noFollowUps + 4 * mergeIntoGroup. */
    std::int32_t getExecuteFlags() const;
    IActionJournalProvider* getProvider() const { return provider.get(); }
    /** The provider's journal, or null. */
    ActionJournal* getJournal() const;

    /** "executeImmediately": 0 or 1. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "executeImmediately": non-zero numbers are true, any other kind of value false. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "beginMultiple", "endMultiple", "setJournalEnabled", "isJournalEnabled". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    bool executeImmediately = false;
    bool noFollowUps = false;
    bool mergeIntoGroup = false;
    ObjectRef<IActionJournalProvider> provider;
};

/** Opens a group in the journal when made and closes it when destroyed, so that everything executed in
    between becomes one undo step. */
class ActionCatcher : public ActionExecuter {
    DECLARE_CLASS(ActionCatcher, ActionExecuter)
public:
    explicit ActionCatcher(IActionJournalProvider* provider = nullptr);
    /** The copy holds no group: the group is closed once, by the catcher that opened it. */
    ActionCatcher(const ActionCatcher& other) : ActionExecuter(other) {}
    ~ActionCatcher() override;

    Object* clone() const override { return new ActionCatcher(*this); }

    MultiAction* getGroup() const { return group.get(); }

private:
    ObjectRef<MultiAction> group;
};

/** A journal provider with a journal of its own. */
class OpenEndActionHandler : public Implements<Object, IActionJournalProvider> {
    DECLARE_CLASS(OpenEndActionHandler, Object)
public:
    OpenEndActionHandler();
    /** A new handler with a new journal of its own; retained reference and outer object are shared. */
    OpenEndActionHandler(const OpenEndActionHandler& other);
    OpenEndActionHandler& operator=(const OpenEndActionHandler&) = delete;

    Object* clone() const override { return new OpenEndActionHandler(*this); }

    /** The provider face itself; other requests go to the outer object when one is set. */
    tresult queryInterface(const UID& iid, void** out) override;

    ActionJournal* getActionJournal() override { return journal.get(); }

    void setOuter(IUnknown* object) { outer = retainRef(object); }
    void setRetained(IUnknown* object) { retained = retainRef(object); }

private:
    ObjectRef<ActionJournal> journal;
    ObjectRef<IUnknown> retained;
    ObjectRef<IUnknown> outer;
};

/** Lists the journal, the executers and the handler in the class list; once (main thread), later calls
    change nothing. Also lists the action classes. The kernel's init hook "ActionExecution" (priority 100)
    runs it at start-up; answers true. */
bool registerActionExecutionClasses();

} // namespace tz
