#include "framework/application/actions/Action.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/system/MainThread.h"
#include "platform/system/PlugInManager.h"

#include <mutex>

namespace tz {

DEFINE_CLASS_ABSTRACT(Action, Object, "Action");
DEFINE_CLASS(MultiAction, Action, "MultiAction");
DEFINE_CLASS(RestorePointAction, Action, "RestorePointAction");

void registerActionClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(MultiAction::typeInfo).registerClass();
        ClassDescription::Initializer(RestorePointAction::typeInfo).registerClass();
    });
}

ObjectRef<IProgressIndicator> createProgressIndicator() {
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kProgressIndicatorClass, IProgressIndicator::iid, &out) !=
        kResultOk)
        return {};
    return adoptRef(static_cast<IProgressIndicator*>(out));
}

void finishProgress(ObjectRef<IProgressIndicator>& holder) {
    if (!holder) return;
    holder->endProgress();
    holder = nullptr;
}

// Without a title: no empty text made only to be copied (an action is made per edit).
Action::Action() = default;

Action::Action(const String& title) {
    if (!title.isEmpty()) setTitle(title);
}

Action::Action(const Action& other)
    : Object(other), time(other.time),
      description(other.description ? std::make_unique<String>(*other.description) : nullptr),
      subActions(other.subActions ? makeRef<ObjectList>(*other.subActions) : ObjectRef<ObjectList>()),
      flags(other.flags) {
    if (other.titled) setTitle(other.getTitle());
}

Action::~Action() {
    if (titled) std::launder(reinterpret_cast<String*>(titleStorage))->~String();
}

void Action::setTitle(const String& text) {
    if (titled) {
        *std::launder(reinterpret_cast<String*>(titleStorage)) = text;
        return;
    }
    new (titleStorage) String(text);
    titled = true;
}

ObjectList& Action::getSubActions() {
    if (!subActions) {
        subActions = makeRef<ObjectList>();
        subActions->setOwnsItems(true);
    }
    return *subActions;
}

void Action::addSubAction(ObjectRef<Action> action) {
    if (!action) return;
    Action* member = action.detach();
    if (!getSubActions().add(member)) member->release(); // the list could not take it
}

Action* Action::subActionAt(std::int32_t index) const {
    return subActions ? static_cast<Action*>(subActions->at(index)) : nullptr;
}

void Action::progressStep(ActionProgress& progress, const Action& member) {
    if (!progress.indicator) return;
    if (!member.getTitle().isEmpty()) progress.indicator->setText(member.getTitle());
    // Steps count every member at every depth while the total counts leaves, so nested groups would run
    // past the end of the bar.
    double fraction = progress.total > 0 ? static_cast<double>(progress.current) / progress.total : 0.0;
    if (fraction > 1.0) fraction = 1.0;
    progress.indicator->setProgress(ProgressValue{fraction, 0});
    ++progress.current;
}

bool Action::execute(ActionProgress& progress) {
    if (isExecuted()) return true;
    bool result = executeSelf();
    // Members that the own change (or a member) adds through the journal are appended and run here too.
    for (ObjectList::Node* node = firstSubAction(); node;) {
        auto* member = static_cast<Action*>(node->element);
        progressStep(progress, *member);
        const bool succeeded = member->execute(progress);
        ObjectList::Node* next = node->next;
        if (succeeded) {
            result = true;
        } else if (subActions->remove(member)) {
            const ObjectRef<Action> dropped = adoptRef(member); // the list handed its reference back
        }
        node = next;
    }
    if (result) setFlag(kExecuted);
    return result;
}

bool Action::undo(ActionProgress& progress) {
    for (ObjectList::Node* node = lastSubAction(); node; node = node->prev) {
        auto* member = static_cast<Action*>(node->element);
        progressStep(progress, *member);
        (void)member->undo(progress);
    }
    (void)undoSelf();
    return true;
}

bool Action::redo(ActionProgress& progress) {
    (void)redoSelf();
    for (ObjectList::Node* node = firstSubAction(); node; node = node->next) {
        auto* member = static_cast<Action*>(node->element);
        progressStep(progress, *member);
        (void)member->redo(progress);
    }
    return true;
}

bool Action::undoSelf() {
    (void)executeSelf();
    return true;
}

bool Action::redoSelf() {
    (void)executeSelf();
    return true;
}

std::int32_t Action::countLeaves() const {
    std::int32_t sum = 0;
    for (ObjectList::Node* node = firstSubAction(); node; node = node->next)
        sum += static_cast<const Action*>(node->element)->countLeaves();
    return sum == 0 ? 1 : sum;
}

bool Action::canMerge() const {
    if (hasFlag(kNotMergeable)) return false;
    if (!hasSubActions()) return true;
    if (!hasFlag(kMultiple)) return false;
    for (ObjectList::Node* node = firstSubAction(); node; node = node->next)
        if (!static_cast<const Action*>(node->element)->canMerge()) return false;
    return true;
}

bool Action::merge(Action& other) {
    if (!hasSubActions() || !hasFlag(kMultiple)) return false;
    if (!other.isClass(getTypeInfo())) return false;
    if (!(getTitle() == other.getTitle())) return false;
    const std::int32_t n = subActions->count();
    if (other.getSubActions().count() != n) return false;

    // Walk the other's members by node: members appended here do not disturb that list.
    ObjectList::Node* mine = firstSubAction();
    ObjectList::Node* theirs = other.firstSubAction();
    for (std::int32_t i = 0; i < n && mine && theirs; ++i) {
        auto* own = static_cast<Action*>(mine->element);
        auto* absorbed = static_cast<Action*>(theirs->element);
        mine = mine->next;
        theirs = theirs->next;
        if (own->merge(*absorbed)) continue;
        if (i == 0) return false;
        if (isExecuted()) {
            ActionProgress none;
            (void)absorbed->execute(none);
        }
        addSubAction(retainRef(absorbed));
    }
    return true;
}

void Action::notifyTree() {
    for (ObjectList::Node* node = firstSubAction(); node; node = node->next)
        static_cast<Action*>(node->element)->notifyTree();
}

const String& Action::getDescription() {
    if (description && !description->isEmpty()) return *description;
    String built;
    (void)buildDescription(built);
    if (built.isEmpty()) {
        static const String none;
        return description ? *description : none;
    }
    setDescription(built);
    return *description;
}

void Action::setDescription(const String& text) {
    if (description)
        *description = text;
    else if (!text.isEmpty())
        description = std::make_unique<String>(text);
}

bool Action::buildDescription(String& target) {
    String previous;
    std::int32_t count = 0;
    for (ObjectList::Node* node = firstSubAction(); node; node = node->next) {
        auto* member = static_cast<Action*>(node->element);
        const String& text = member->getDescription();
        if (text.isEmpty() || text == previous) continue;
        if (count == 4) {
            target.append(String(", ..."));
            return true;
        }
        if (count > 0) target.append(String(", "));
        target.append(text);
        previous = text;
        ++count;
    }
    return count > 0;
}

void Action::fillTitleFromSubActions() {
    const bool descend = canCast(MultiAction::typeInfo);
    for (ObjectList::Node* node = firstSubAction(); node; node = node->next) {
        auto* member = static_cast<Action*>(node->element);
        if (descend && member->getTitle().isEmpty()) member->fillTitleFromSubActions();
        if (!member->getTitle().isEmpty()) {
            setTitle(member->getTitle());
            return;
        }
    }
}

MultiAction::MultiAction(const String& title) : Action(title) { setFlag(kMultiple); }

RestorePointAction::RestorePointAction(const String& title) : Action(title) { stack.setOwnsItems(true); }

RestorePointAction::RestorePointAction(const RestorePointAction& other)
    : Action(other), word(other.word), stack(other.stack) {}

} // namespace tz
