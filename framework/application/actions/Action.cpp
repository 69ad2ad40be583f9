#include "framework/application/actions/Action.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/base/Sanitizers.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#if defined(TZ_ADDRESS_SANITIZER)
#include <malloc.h> // the sanitizer answers its usable size as the size asked for
#include <sanitizer/asan_interface.h>
#endif

namespace tz {

namespace {

// Freed action blocks kept per thread for the next action of their size class. Small bounds: a thread
// that frees a burst of actions (a trimmed or cleared stack) gives the rest back to the heap.
constexpr std::size_t kBlockGrain = 16;
constexpr std::size_t kBlockClasses = 16; // up to 256 bytes
constexpr std::uint32_t kBlocksKept = 32;

struct FreeBlock {
    FreeBlock* next;
};

// Under the address sanitizer a kept block is out of bounds until it is handed out again, and then only
// as far as the heap made it: a use after release, or a block too small for its class, still shows.
#if defined(TZ_ADDRESS_SANITIZER)
void hideBlock(void* block) { ASAN_POISON_MEMORY_REGION(block, malloc_usable_size(block)); }
void showBlock(void* block, std::size_t size) {
    ASAN_UNPOISON_MEMORY_REGION(block, std::min(size, malloc_usable_size(block)));
}
#else
void hideBlock(void*) {}
void showBlock(void*, std::size_t) {}
#endif

struct BlockCache {
    FreeBlock* heads[kBlockClasses];
    std::uint32_t counts[kBlockClasses];
    bool registered;
    bool closed; // the thread is ending: blocks go straight back to the heap
};

// Constant-initialised and trivially destructible: reaching it costs no guard on the hot path.
constinit thread_local BlockCache blockCache{};

void drainBlocks() {
    for (std::size_t c = 0; c < kBlockClasses; ++c) {
        FreeBlock* block = blockCache.heads[c];
        while (block) {
            showBlock(block, sizeof(FreeBlock));
            FreeBlock* next = block->next;
            std::free(block);
            block = next;
        }
        blockCache.heads[c] = nullptr;
        blockCache.counts[c] = 0;
    }
}

/** Gives the thread's cached blocks back when the thread ends; actions freed after that skip the cache. */
struct BlockCacheCloser {
    bool armed = false;
    ~BlockCacheCloser() {
        blockCache.closed = true;
        drainBlocks();
    }
};

thread_local BlockCacheCloser blockCacheCloser;

/** The size class of size, or kBlockClasses when it is too large for the cache. */
constexpr std::size_t blockClass(std::size_t size) {
    return size == 0 ? 0 : std::min((size - 1) / kBlockGrain, kBlockClasses);
}

} // namespace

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

void* Action::operator new(std::size_t size) {
    const std::size_t c = blockClass(size);
    if (c < kBlockClasses) {
        if (FreeBlock* block = blockCache.heads[c]) {
            showBlock(block, size);
            blockCache.heads[c] = block->next;
            --blockCache.counts[c];
            return block;
        }
        size = (c + 1) * kBlockGrain; // any block of the class serves any size in it
    }
    if (void* block = std::malloc(size)) return block;
    throw std::bad_alloc();
}

void Action::operator delete(void* block, std::size_t size) {
    if (!block) return;
    const std::size_t c = blockClass(size);
    if (c >= kBlockClasses || blockCache.closed || blockCache.counts[c] >= kBlocksKept) {
        std::free(block);
        return;
    }
    if (!blockCache.registered) {
        blockCache.registered = true;
        blockCacheCloser.armed = true; // the first use registers its destructor for this thread
    }
    auto* free = static_cast<FreeBlock*>(block);
    free->next = blockCache.heads[c];
    blockCache.heads[c] = free;
    ++blockCache.counts[c];
    hideBlock(block);
}

// Without a title: no empty text made only to be copied (an action is made per edit).
Action::Action() = default;

Action::Action(const String& title) {
    if (!title.isEmpty()) setTitle(title);
}

Action::Action(const Action& other)
    : Object(other), flags(other.flags), time(other.time),
      description(other.description ? std::make_unique<String>(*other.description) : nullptr) {
    if (other.titled) setTitle(other.getTitle());
    if (!other.subActions) return;
    getSubActions();
    // A member whose class has no copy of its own clones into a plain object, which is no action: it is
    // left out rather than run as one.
    for (Object* member : *other.subActions) {
        ObjectRef<Object> copy = adoptRef(member->clone());
        if (copy && copy->canCast<Action>())
            addSubAction(ObjectRef<Action>(static_cast<Action*>(copy.get())));
    }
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

const char* Action::lookUpLogClassName() const {
    const char* name = getTypeInfo().getClassName();
    return name ? name : "";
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

bool Action::undoTree(ActionProgress& progress) {
    for (ObjectList::Node* node = lastSubAction(); node; node = node->prev) {
        auto* member = static_cast<Action*>(node->element);
        progressStep(progress, *member);
        (void)member->undo(progress);
    }
    (void)undoSelf();
    return true;
}

void Action::redoMembers(ActionProgress& progress) {
    for (ObjectList::Node* node = firstSubAction(); node; node = node->next) {
        auto* member = static_cast<Action*>(node->element);
        progressStep(progress, *member);
        (void)member->redo(progress);
    }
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
