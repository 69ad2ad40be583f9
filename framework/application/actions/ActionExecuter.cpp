/*
 * Routes actions to whichever journal a provider currently answers, and exposes part of that by
 * method name through messages. The executer stores no journal: each operation looks it up again
 * and, where actions may run, passes three switches packed into one flags number. A catcher builds
 * on this by opening a group on construction and closing it on destruction, so its provider must
 * still answer the same journal by then. The handler is a provider owning its journal, so it can
 * feed either. Registration has to happen on the main thread.
 */
#include "framework/application/actions/ActionExecuter.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace tz {

namespace {

// Only names are listed; invokeMethod compares strings itself, so a name added here also needs a
// branch there.
const MethodDefinition executerMethods[] = {
    {"beginMultiple", nullptr, nullptr},
    {"endMultiple", nullptr, nullptr},
    {"setJournalEnabled", nullptr, nullptr},
    {"isJournalEnabled", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

} // namespace

DEFINE_CLASS(ActionExecuter, Object, "ActionExecuter");
DEFINE_CLASS(ActionCatcher, ActionExecuter, "ActionCatcher");
DEFINE_CLASS(OpenEndActionHandler, Object, "OpenEndActionHandler");

bool registerActionExecutionClasses() {
    TZ_ASSERT_MAIN_THREAD();
    registerActionClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(ActionJournal::typeInfo).registerClass();
        ClassDescription::Initializer(ActionExecuter::typeInfo).methods(executerMethods).registerClass();
        ClassDescription::Initializer(ActionCatcher::typeInfo).registerClass();
        ClassDescription::Initializer(OpenEndActionHandler::typeInfo).registerClass();
    });
    return true;
}

// Skins, scripts and the music model make them by name in every program that links the actions.
KERNEL_INIT_HOOK(registerActionExecutionClasses, "ActionExecution", 100);

ActionExecuter::ActionExecuter(IActionJournalProvider* provider) : provider(retainRef(provider)) {}

ActionExecuter::ActionExecuter(const ActionExecuter& other)
    : Implements(other), executeImmediately(other.executeImmediately), noFollowUps(other.noFollowUps),
      mergeIntoGroup(other.mergeIntoGroup), provider(other.provider) {}

void ActionExecuter::setProvider(IActionJournalProvider* newProvider) { provider = retainRef(newProvider); }

ActionJournal* ActionExecuter::getJournal() const {
    return provider ? provider->getActionJournal() : nullptr;
}

// With executeImmediately and mergeIntoGroup set this gives 1 + 0 + 4 = 5, the pair the journal
// wants before it merges an action into the last member of an open group. The weights must match
// ActionJournal::ExecuteFlags.
std::int32_t ActionExecuter::getExecuteFlags() const {
    return (executeImmediately ? 1 : 0) + 2 * (noFollowUps ? 1 : 0) + 4 * (mergeIntoGroup ? 1 : 0);
}

bool ActionExecuter::execute(ObjectRef<Action> action) {
    if (!action) return false;
    if (ActionJournal* journal = getJournal()) return journal->execute(std::move(action), getExecuteFlags());
    // Without a journal the flags play no part: the action runs at once and nothing is kept to
    // undo it.
    ActionProgress none;
    return action->execute(none);
}

MultiAction* ActionExecuter::beginMultipleGroup(const String& title, const String& description) {
    ActionJournal* journal = getJournal();
    return journal ? journal->beginMultiple(title, description) : nullptr;
}

// The flags count as they stand at closing time, not at opening: members not yet executed first
// run when the outermost group closes.
bool ActionExecuter::endMultipleGroup(bool cancel) {
    ActionJournal* journal = getJournal();
    return journal ? journal->endMultiple(cancel, getExecuteFlags()) : false;
}

void ActionExecuter::setJournalEnabled(bool state) {
    if (ActionJournal* journal = getJournal()) journal->setEnabled(state);
}

bool ActionExecuter::isJournalEnabled() const {
    const ActionJournal* journal = getJournal();
    return journal ? journal->isEnabled() : false;
}

bool ActionExecuter::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "executeImmediately") == 0) {
        value.setInt(executeImmediately ? 1 : 0);
        return true;
    }
    return Implements::getProperty(value, name);
}

bool ActionExecuter::setProperty(const char* name, const Variant& value) {
    if (name && std::strcmp(name, "executeImmediately") == 0) {
        // Integer -3 gives true and 0.0 gives false; a string switches the flag off, and the call
        // still answers true.
        if (value.isInt())
            executeImmediately = value.asInt64() != 0;
        else if (value.isFloat())
            executeImmediately = value.asDouble() != 0.0;
        else
            executeImmediately = false;
        return true;
    }
    return Implements::setProperty(name, value);
}

bool ActionExecuter::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* name = message.getID().str();
    const bool hasArgument = message.getArgCount() > 0;
    if (std::strcmp(name, "beginMultiple") == 0) {
        const String title = hasArgument ? message.getArg(0).asString() : String();
        (void)beginMultipleGroup(title, String());
        return true;
    }
    if (std::strcmp(name, "endMultiple") == 0) {
        // Without an argument the group is closed normally, not cancelled.
        returnValue.setBool(endMultipleGroup(hasArgument && message.getArg(0).asBool()));
        return true;
    }
    if (std::strcmp(name, "setJournalEnabled") == 0) {
        // A missing argument means enable.
        setJournalEnabled(!hasArgument || message.getArg(0).asBool());
        return true;
    }
    if (std::strcmp(name, "isJournalEnabled") == 0) {
        returnValue.setBool(isJournalEnabled());
        return true;
    }
    return Implements::invokeMethod(returnValue, message);
}

ActionCatcher::ActionCatcher(IActionJournalProvider* provider) : ActionExecuter(provider) {
    // The journal's pointer is borrowed, so a reference is kept: if someone else closes the group
    // first, its address cannot be reused and the destructor's lookup simply finds it no longer
    // open.
    if (ActionJournal* journal = getJournal()) group = retainRef(journal->beginMultiple(String(), String()));
}

ActionCatcher::~ActionCatcher() {
    if (!group) return;
    // Groups opened after ours and left open are closed first, so none of their actions is lost or
    // filed under ours.
    if (ActionJournal* journal = getJournal()) (void)journal->endMultipleThrough(*group, getExecuteFlags());
    group = nullptr;
}

OpenEndActionHandler::OpenEndActionHandler() : journal(makeRef<ActionJournal>()) {}

// The copy starts with empty undo and redo stacks and no open groups.
OpenEndActionHandler::OpenEndActionHandler(const OpenEndActionHandler& other)
    : Implements(other), journal(makeRef<ActionJournal>()), retained(other.retained), outer(other.outer) {}

tresult OpenEndActionHandler::queryInterface(const UID& iid, void** out) {
    // Once an outer object is set, even a request for IUnknown is answered by it; only the
    // provider interface stays here.
    if (iid == IActionJournalProvider::iid || !outer) return Implements::queryInterface(iid, out);
    return outer->queryInterface(iid, out);
}

} // namespace tz
