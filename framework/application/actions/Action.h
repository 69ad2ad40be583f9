// Action: one undoable change of the user's data, with its ordered members; MultiAction, the group the
// journal opens; RestorePointAction, which changes nothing; the progress record handed down a tree; the
// change scope; and the progress indicator made through the plug-in manager.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/base/DateTime.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tz {

/** What a progress indicator shows as its fraction; the second word is always 0 here. */
struct ProgressValue {
    double fraction = 0.0;
    std::int32_t reserved = 0;
};

/** A progress display for a long execution, undo or redo. */
class IProgressIndicator : public IUnknown {
public:
    static constexpr UID iid{0x9FB64AD1, 0x6465, 0x4A59, 0xAD, 0x63, 0x69, 0x49, 0x46, 0xD9, 0xA7, 0x04};

    virtual void setTitle(const String& title) = 0;
    virtual void setText(const String& text) = 0;
    virtual void setProgress(const ProgressValue& value) = 0;
    virtual void setOptions(std::uint32_t options) = 0;
    virtual void beginProgress() = 0;
    virtual void endProgress() = 0;

protected:
    ~IProgressIndicator() = default;
};

/** The plug-in class that makes progress indicators (registered by the GUI layer, or by a test). */
inline constexpr UID kProgressIndicatorClass{0x70346F66, 0x3984, 0x45B3, 0xA5, 0x7C, 0xA6,
                                             0x10,       0x00,   0xF2,   0x39, 0xC0};

/** A new indicator from the plug-in manager, or none when no indicator class is registered. */
[[nodiscard]] ObjectRef<IProgressIndicator> createProgressIndicator();
/** Ends and drops the held indicator, if any. */
void finishProgress(ObjectRef<IProgressIndicator>& holder);

/** Passed down a tree while it executes, undoes or redoes. No indicator: nothing is reported. */
struct ActionProgress {
    IProgressIndicator* indicator = nullptr;
    std::int32_t total = 0;
    std::int32_t current = 0;
};

/** What a change scope brackets. */
class IChangeTarget {
public:
    virtual void beginChange(std::int32_t kind) = 0;
    virtual void endChange(std::int32_t kind) = 0;

protected:
    ~IChangeTarget() = default;
};

/** Calls the target's beginChange on construction and its endChange with the same kind when it ends. */
class ChangeScope {
public:
    ChangeScope(IChangeTarget* target, std::int32_t kind) : target(target), kind(kind) {
        if (target) target->beginChange(kind);
    }
    ~ChangeScope() {
        if (target) target->endChange(kind);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    IChangeTarget* target;
    std::int32_t kind;
};

class Action : public Object {
    DECLARE_CLASS(Action, Object)
public:
    enum Flags : std::uint32_t {
        kExecuted = 1,
        kFollowUpsCollected = 2,
        kNotMergeable = 4,
        kMultiple = 8,
    };

    Action();
    explicit Action(const String& title);
    /** Copies title, time, description and flags; the members are cloned (a clone that is no action is
        left out). */
    Action(const Action& other);
    Action& operator=(const Action&) = delete;
    ~Action() override;

    /** Blocks come from a small per-thread cache of freed ones: an action is made per edit and most go
        soon (merged, trimmed, or undone and replaced). The size picks the block's class on both ways. */
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    // The action's own operations, in this order. The first three are answered by the undo steps of edit
    // tasks, which the undo history shows with the task's icon and can offer again as the task.
    /** True for the undo step of an edit task. */
    virtual bool queryExtension() const { return false; }
    /** The action's icon (its image face, a new reference), or null. */
    virtual ObjectRef<IUnknown> getExtensionObject() const { return nullptr; }
    /** An object that stands for what the action did (a new one), or null. */
    virtual ObjectRef<Object> createExtensionObject() const { return nullptr; }
    /** Absorbs other; the base merges groups member by member. */
    virtual bool merge(Action& other);
    virtual bool canMerge() const;
    virtual bool wantsFollowUpActions() const { return false; }
    virtual void notifyTree();
    /** This action's own change, members excluded. */
    virtual bool executeSelf() = 0;
    /** Repeats executeSelf: an action whose repetition reverts it needs no undo of its own. */
    virtual bool undoSelf();
    virtual bool redoSelf();
    /** Joins the members' descriptions into target; whether one was written. */
    virtual bool buildDescription(String& target);

    /** Own change, then the members; failing members are dropped. True when anything succeeded. */
    bool execute(ActionProgress& progress);
    /** Members last to first, then the own change; always true. */
    bool undo(ActionProgress& progress) {
        if (subActions) return undoTree(progress);
        (void)undoSelf(); // a leaf, as most are: one call
        return true;
    }
    /** Own change, then members first to last; always true. */
    bool redo(ActionProgress& progress) {
        (void)redoSelf();
        if (subActions) redoMembers(progress);
        return true;
    }

    /** Progress steps of the tree: the leaves, 1 for a leaf. */
    std::int32_t countLeaves() const;

    const String& getTitle() const {
        static const String none;
        return titled ? *std::launder(reinterpret_cast<const String*>(titleStorage)) : none;
    }
    void setTitle(const String& text);
    /** Whether a title was ever set (it may be empty); cheaper than asking the title. */
    bool hasTitle() const { return titled; }
    /** The title when one was ever set, else null. */
    const String* findTitle() const {
        return titled ? std::launder(reinterpret_cast<const String*>(titleStorage)) : nullptr;
    }
    /** Built from the members first when empty. */
    const String& getDescription();
    void setDescription(const String& text);
    void fillTitleFromSubActions();

    const DateTime& getTime() const { return time; }
    void setTime(const DateTime& value) { time = value; }

    /** The class's name as logs show it (the persistent name when there is one), looked up once: the
        journal logs it at every step. Never null. */
    const char* getLogClassName() const {
        if (!logClassName) logClassName = lookUpLogClassName();
        return logClassName;
    }

    std::uint32_t getFlags() const { return flags; }
    bool hasFlag(std::uint32_t mask) const { return (flags & mask) != 0; }
    void setFlag(std::uint32_t mask, bool state = true) { flags = state ? (flags | mask) : (flags & ~mask); }
    bool isExecuted() const { return hasFlag(kExecuted); }

    /** The members; the list owns them. Made on first use. */
    ObjectList& getSubActions();
    /** The members, or an empty list when there never were any. */
    const ObjectList& getSubActions() const { return subActions ? *subActions : ObjectList::emptyList(); }
    bool hasSubActions() const { return subActions && !subActions->isEmpty(); }
    /** Appends a member, taking the reference over. */
    void addSubAction(ObjectRef<Action> action);
    Action* subActionAt(std::int32_t index) const;

private:
    // What an undo or redo step reads comes first, next to the object's own words: one cache line less
    // per step over a long stack.
    // Made with the first member: most actions are leaves, and one is made per edit.
    ObjectRef<ObjectList> subActions;
    std::uint32_t flags = 0;
    bool titled = false;
    mutable const char* logClassName = nullptr; // class records are constant statics; not copied
    // The title's text is made only once there is one: an action is made per edit, many without a title.
    alignas(String) unsigned char titleStorage[sizeof(String)];
    DateTime time;
    // Only when set: few actions have one, and one is made per edit.
    std::unique_ptr<String> description;

    ObjectList::Node* firstSubAction() const { return subActions ? subActions->getHead() : nullptr; }
    ObjectList::Node* lastSubAction() const { return subActions ? subActions->getTail() : nullptr; }

    const char* lookUpLogClassName() const;
    static void progressStep(ActionProgress& progress, const Action& member);
    bool undoTree(ActionProgress& progress);
    void redoMembers(ActionProgress& progress);
};

/** The group that beginMultiple opens: no change of its own, its success is its members'. */
class MultiAction : public Action {
    DECLARE_CLASS(MultiAction, Action)
public:
    explicit MultiAction(const String& title = String());
    MultiAction(const MultiAction& other) = default;

    Object* clone() const override { return new MultiAction(*this); }
    bool executeSelf() override { return false; }
    bool undoSelf() override { return true; }
    bool redoSelf() override { return true; }
};

/** An action that changes nothing; made by class name only. */
class RestorePointAction : public Action {
    DECLARE_CLASS(RestorePointAction, Action)
public:
    explicit RestorePointAction(const String& title = String());
    RestorePointAction(const RestorePointAction& other);

    Object* clone() const override { return new RestorePointAction(*this); }
    bool executeSelf() override { return true; }

    std::uint64_t getWord() const { return word; }
    void setWord(std::uint64_t value) { word = value; }
    ObjectStack& getStack() { return stack; }

private:
    std::uint64_t word = 0;
    ObjectStack stack;
};

/** Lists "MultiAction" and "RestorePointAction" in the class list; once at start-up (main thread). */
void registerActionClasses();

} // namespace tz
