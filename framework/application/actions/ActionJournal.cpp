#include "framework/application/actions/ActionJournal.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Configuration.h"
#include "platform/system/core/LocalTime.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace tz {

DEFINE_CLASS(ActionJournal, Object, "ActionJournal");

namespace {

// Stamps and the merge window read the clocks as of the last tick: exact readings cost more than an action.
ActionJournal::Clock journalClock = &ZorvGetCoarseLocalTime;

/** Which clocks are replaced (a fake tick source, the journal's own local time): their readings are never
    reused as stamps of the real clocks' tick. */
enum ClockMark : unsigned {
    kTicksReplaced = 1,
    kStampClockReplaced = 2,
};
constexpr unsigned kClocksReplaced = kTicksReplaced | kStampClockReplaced;
constinit std::atomic<bool> stampClockReplaced{false};

/** Read once per step, before its ticks. */
inline unsigned readClockMarks() {
    return (ZorvTickSourceReplaced() ? kTicksReplaced : 0u) |
           (stampClockReplaced.load(std::memory_order_relaxed) ? kStampClockReplaced : 0u);
}

/** Main thread only, like the journals that read it. */
std::vector<ObjectRef<IActionFollowUpProvider>>& followUpProviders() TZ_REQUIRES(theMainThread) {
    static auto* list = new std::vector<ObjectRef<IActionFollowUpProvider>>;
    return *list;
}

/** Holds a pointer field at a value for a scope and puts the previous one back on every way out. */
class ScopedPointer {
public:
    ScopedPointer(Action*& field, Action* value) : field(field), previous(std::exchange(field, value)) {}
    ~ScopedPointer() { field = previous; }
    ScopedPointer(const ScopedPointer&) = delete;
    ScopedPointer& operator=(const ScopedPointer&) = delete;
    Action* getPrevious() const { return previous; }

private:
    Action*& field;
    Action* previous;
};

/** Non-ASCII characters become "?", one per character (a surrogate pair is one). */
void appendAscii(std::string& out, const String& text) {
    const char16_t* chars = text.getCharacters();
    const std::int32_t length = text.length();
    for (std::int32_t i = 0; i < length; ++i) {
        const char16_t c = chars[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        out += '?';
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000)
            ++i;
    }
}

/** An action's log line from the parts kept when it was logged: the verb, the title as it was then, the
    class and, for a group, the class of its first member that is no group. */
void formatActionLine(std::string& out, const LogLineBuffer::LineParts& parts) {
    out.append(parts.words[0]);
    appendAscii(out, parts.subject);
    out.append(": ");
    out.append(parts.words[1]);
    if (parts.words[2]) out.append(", ").append(parts.words[2]);
}

} // namespace

ActionJournal::ActionRing::~ActionRing() {
    while (countRedo() > 0)
        (void)takeLastUndone();
    while (countUndo() > 0)
        (void)takeOldest();
}

ObjectRef<Action> ActionJournal::ActionRing::takeOldest() {
    Action* oldest = slots[first];
    first = (first + 1) & mask;
    --count;
    --cursor;
    return adoptRef(oldest);
}

ObjectRef<Action> ActionJournal::ActionRing::takeLastUndone() {
    --count;
    return adoptRef(at(count));
}

void ActionJournal::ActionRing::grow() {
    std::vector<Action*> larger(slots.empty() ? 16 : slots.size() * 2);
    for (std::size_t i = 0; i < count; ++i)
        larger[i] = slots[(first + i) & mask];
    slots.swap(larger);
    first = 0;
    mask = slots.size() - 1;
}

ActionJournal::ActionJournal() : log(makeRef<LogLineBuffer>()) { log->setTitle("Actions:"); }

ActionJournal::~ActionJournal() {
    // The group stack does not own its entries but each holds its group: give those references up.
    while (ObjectRef<MultiAction> group = popGroup()) {
    }
}

void ActionJournal::setClock(Clock clock) {
    journalClock = clock ? clock : &ZorvGetCoarseLocalTime;
    stampClockReplaced.store(journalClock != &ZorvGetCoarseLocalTime, std::memory_order_relaxed);
}

void ActionJournal::setProgressProvider(IActionProgressProvider* provider) {
    TZ_ASSERT_MAIN_THREAD();
    progressProvider = retainRef(provider);
}

void ActionJournal::addFollowUpProvider(IActionFollowUpProvider* provider) {
    TZ_ASSERT_MAIN_THREAD();
    if (provider) followUpProviders().push_back(retainRef(provider));
}

void ActionJournal::removeFollowUpProvider(IActionFollowUpProvider* provider) {
    TZ_ASSERT_MAIN_THREAD();
    auto& list = followUpProviders();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == provider) {
            list.erase(it);
            return;
        }
    }
}

Action* ActionJournal::peekUndo() const {
    TZ_ASSERT_MAIN_THREAD();
    return actions.countUndo() > 0 ? actions.undoTop() : nullptr;
}

Action* ActionJournal::peekRedo() const {
    TZ_ASSERT_MAIN_THREAD();
    return actions.countRedo() > 0 ? actions.redoTop() : nullptr;
}

ObjectRef<MultiAction> ActionJournal::popGroup() {
    ObjectList::Node* head = groupStack.getHead();
    if (!head) return {};
    auto* group = static_cast<MultiAction*>(head->element);
    (void)groupStack.remove(group);
    return adoptRef(group);
}

const DateTime& ActionJournal::stampAt(std::int64_t ticks, unsigned marks) {
    // The coarse real-time and monotonic clocks move at the same tick, so one reading of the ticks tells
    // whether the local time can have changed. A replaced clock of either kind is always asked.
    if (ticks == stampTicks && (marks & kClocksReplaced) == 0) return lastStamp;
    return restamp(ticks, marks);
}

const DateTime& ActionJournal::restamp(std::int64_t ticks, unsigned marks) {
    lastStamp = journalClock();
    // What a replaced clock answered is no stamp of the real clocks' tick, should they be back within it.
    stampTicks = (marks & kClocksReplaced) == 0 ? ticks : -1;
    return lastStamp;
}

const char* ActionJournal::firstMemberClass(const Action& action) {
    if (!action.canCast(MultiAction::typeInfo)) return nullptr;
    Action* member = action.subActionAt(0);
    while (member && member->canCast(MultiAction::typeInfo))
        member = member->subActionAt(0);
    return member ? member->getLogClassName() : nullptr;
}

const DateTime& ActionJournal::logLine(const char* verb, Action& action, std::int64_t ticks, unsigned marks) {
    const DateTime& stamp = stampAt(ticks, marks);
    // Every group carries the multiple mark: the class walk is left to those.
    const char* memberClass = action.hasFlag(Action::kMultiple) ? firstMemberClass(action) : nullptr;
    // Kept as parts and written out when the log is read: most lines are never read.
    log->addParts(stamp, &formatActionLine, verb, action.getLogClassName(), memberClass, action.findTitle());
    return stamp;
}

const DateTime& ActionJournal::logAction(const char* verb, Action& action, std::int64_t ticks,
                                         unsigned marks) {
    return logLine(verb, action, ticks, marks);
}

void ActionJournal::sendNow(const char* id, Action& action) {
    // The argument borrows the action: observers that keep it retain it themselves.
    Variant argument;
    argument.setObject(&action);
    Message message(MutableCString(id), argument);
    signal(message);
}

ObjectRef<IProgressIndicator> ActionJournal::beginProgress(Action& action, ActionProgress& progress) {
    progress = ActionProgress();
    if (!enabled || !progressProvider) return {};
    ObjectRef<IProgressIndicator> indicator = adoptRef(progressProvider->createIndicator());
    if (!indicator) return {};
    indicator->setTitle(action.getTitle());
    indicator->setOptions(0);
    indicator->beginProgress();
    progress.indicator = indicator.get();
    progress.total = action.countLeaves();
    return indicator;
}

void ActionJournal::collectFollowUps(Action& action) {
    if (action.wantsFollowUpActions() && !action.hasFlag(Action::kFollowUpsCollected)) {
        ScopedPointer collecting(collectingAction, &action);
        // A copy: a provider may register or remove providers while it runs.
        const std::vector<ObjectRef<IActionFollowUpProvider>> providers = followUpProviders();
        for (const auto& provider : providers) {
            if (!provider->isActive()) continue;
            ObjectRef<Action> followUp = adoptRef(provider->createFollowUpAction(action));
            if (!followUp) continue;
            if (action.isExecuted() && !followUp->isExecuted()) {
                ActionProgress none;
                if (!followUp->execute(none)) continue; // released
            }
            action.addSubAction(std::move(followUp));
        }
    }
    action.setFlag(Action::kFollowUpsCollected);
}

bool ActionJournal::execute(ObjectRef<Action> action, std::int32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    if (!action) return false;
    Action& a = *action;
    ScopedPointer executing(executingAction, &a);

    if (enabled && (flags & kNoFollowUps) == 0 && !collectingAction) {
        if (followUpProviders().empty())
            a.setFlag(Action::kFollowUpsCollected); // nobody to ask
        else
            collectFollowUps(a);
    }

    if (flags & kExecuteImmediately) {
        ActionProgress none;
        if (!a.execute(none)) return false; // the holder releases it
    }

    // While an undo or redo runs, what it executes runs now and is no edit of its own: it joins no open group
    // and merges into no recorded action (the one being undone or redone among them).
    if (enabled && !busy) {
        if (ObjectList::Node* head = groupStack.getHead()) {
            auto* group = static_cast<MultiAction*>(head->element);
            if ((flags & (kExecuteImmediately | kMergeIntoGroup)) ==
                (kExecuteImmediately | kMergeIntoGroup)) {
                ObjectList::Node* lastNode = group->getSubActions().getTail();
                auto* last = lastNode ? static_cast<Action*>(lastNode->element) : nullptr;
                if (last && last->canMerge() && last->merge(a)) return true;
            }
            group->addSubAction(std::move(action));
            return true;
        }
        if (Action* outer = executing.getPrevious()) {
            outer->addSubAction(std::move(action));
            return true;
        }
    }

    const unsigned marks = readClockMarks();
    const std::int64_t now = ZorvGetCoarseSystemTicks();
    if (enabled && !busy && actions.countUndo() > 0 && now - lastEditTime <= kMergeWindowMs) {
        Action* top = actions.undoTop();
        if (top->canMerge() && top->merge(a)) {
            logAction("mrge ", a, now, marks);
            lastEditTime = now;
            action = nullptr;
            send("merged", *top);
            return true;
        }
    }

    ActionProgress progress;
    ObjectRef<IProgressIndicator> indicator;
    if (progressProvider) indicator = beginProgress(a, progress);
    const bool succeeded = a.execute(progress);
    // The stamp and the line tell when the action ended, which a long one makes later than now.
    const unsigned doneMarks = readClockMarks();
    const std::int64_t done = ZorvGetCoarseSystemTicks();
    if (succeeded) {
        const DateTime stamp = logAction("exec ", a, done, doneMarks); // a copy: observers may log meanwhile
        if (enabled && !busy)
            record(std::move(action), now, stamp);
        else
            action = nullptr;
    } else {
        logAction("ignr ", a, done, doneMarks);
        action = nullptr;
    }
    if (indicator) finishProgress(indicator);
    return succeeded;
}

void ActionJournal::record(ObjectRef<Action> action, std::int64_t now, const DateTime& stamp) {
    Action* a = action.get();
    // The redo stack goes after the trim, least recently undone first; its actions wait outside the ring
    // meanwhile, and are released outside it, as an action's destructor may reach the journal.
    std::vector<ObjectRef<Action>> undone;
    if (actions.countRedo() > 0) {
        undone.reserve(actions.countRedo());
        while (actions.countRedo() > 0)
            undone.push_back(actions.takeLastUndone());
    }
    actions.push(std::move(action));
    ++undoCount;
    trimUndoStack();
    for (ObjectRef<Action>& released : undone)
        released = nullptr;
    lastEditTime = now;
    a->setTime(stamp);
    if (a->hasSubActions() && a->getTitle().isEmpty()) a->fillTitleFromSubActions(); // members give it
    send("executed", *a);
}

void ActionJournal::trimUndoStack() {
    // Every negative limit means none, and the action just recorded always stays: a limit of 0 keeps the
    // newest only.
    std::int32_t limit = SystemConfiguration::undoStackLimit.getInt();
    if (limit < 0) return;
    if (limit < 1) limit = 1;
    while (undoCount > limit && actions.countUndo() > 0) {
        ObjectRef<Action> oldest = actions.takeOldest();
        send("undoReduced", *oldest);
        --undoCount;
    }
}

bool ActionJournal::undo() {
    TZ_ASSERT_MAIN_THREAD();
    if (actions.countUndo() == 0 || busy) [[unlikely]]
        return false;
    busy = true;
    Action* top = actions.undoTop();
    // One reading of the ticks serves the line and the edit time: a second costs as much as the step.
    // A long undo so ends the merge window earlier, never later.
    const unsigned marks = readClockMarks();
    const std::int64_t ticks = ZorvGetCoarseSystemTicks();
    logLine("undo ", *top, ticks, marks);
    ActionProgress progress;
    if (progressProvider) [[unlikely]]
        stepIndicator = beginProgress(*top, progress);
    (void)top->undo(progress);
    // Nothing is recorded while busy, so the top is still where it was.
    actions.stepBack();
    --undoCount;
    lastEditTime = ticks;
    send("undone", *top);
    if (stepIndicator) [[unlikely]]
        finishProgress(stepIndicator);
    busy = false;
    return true;
}

bool ActionJournal::redo() {
    TZ_ASSERT_MAIN_THREAD();
    if (actions.countRedo() == 0 || busy) [[unlikely]]
        return false;
    busy = true;
    Action* top = actions.redoTop();
    const unsigned marks = readClockMarks(); // one reading, as for undo
    const std::int64_t ticks = ZorvGetCoarseSystemTicks();
    logLine("redo ", *top, ticks, marks);
    send("willRedo", *top);
    ActionProgress progress;
    if (progressProvider) [[unlikely]]
        stepIndicator = beginProgress(*top, progress);
    (void)top->redo(progress);
    actions.stepForward();
    ++undoCount;
    lastEditTime = ticks;
    send("redone", *top);
    if (stepIndicator) [[unlikely]]
        finishProgress(stepIndicator);
    busy = false;
    return true;
}

MultiAction* ActionJournal::beginMultiple(const String& title, const String& description) {
    TZ_ASSERT_MAIN_THREAD();
    auto group = makeRef<MultiAction>(title);
    group->setDescription(description);
    MultiAction* raw = group.get();
    return beginMultiple(std::move(group)) ? raw : nullptr;
}

bool ActionJournal::beginMultiple(ObjectRef<MultiAction> group) {
    TZ_ASSERT_MAIN_THREAD();
    MultiAction* raw = group.get();
    if (!raw || !groupStack.prepend(group.detach())) {
        const ObjectRef<MultiAction> dropped = adoptRef(raw);
        return false;
    }
    return true;
}

bool ActionJournal::endMultiple(bool cancel, std::int32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<MultiAction> group = popGroup();
    if (!group) return false;
    ObjectList& members = group->getSubActions();
    if (members.isEmpty()) return true;
    if (cancel) {
        ActionProgress none;
        for (ObjectList::Node* node = members.getTail(); node; node = node->prev) {
            auto* member = static_cast<Action*>(node->element);
            if (member->isExecuted()) (void)member->undo(none);
        }
        return true;
    }
    if (members.count() == 1 && group->isClass(MultiAction::typeInfo)) {
        auto* member = static_cast<Action*>(members.getHead()->element);
        if (!group->canMerge()) member->setFlag(Action::kNotMergeable);
        if (!group->getTitle().isEmpty()) member->setTitle(group->getTitle());
        const String& description = group->getDescription();
        if (!description.isEmpty()) member->setDescription(description);
        if (!member->isExecuted() && group->isExecuted()) member->setFlag(Action::kExecuted);
        (void)members.remove(member);
        return execute(adoptRef(member), flags);
    }
    return execute(std::move(group), flags);
}

bool ActionJournal::endMultipleThrough(const MultiAction& group, std::int32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    if (!isGroupOpen(group)) return false;
    while (groupStack.getHead() && groupStack.getHead()->element != &group) {
        debugWarning("ActionJournal: closing a group left open inside another\n");
        (void)endMultiple(false, flags);
    }
    return endMultiple(false, flags);
}

} // namespace tz
