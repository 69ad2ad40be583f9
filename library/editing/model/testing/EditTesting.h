// Test helpers for editing: item classes with a small hierarchy, a viewer that records what it is told
// and an observer that counts change signals.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/messages/Message.h"
#include "library/editing/model/Selection.h"
#include "platform/system/threads/SignalHandler.h"

#include <string>
#include <vector>

namespace tz::test {

/** Items of three classes: ItemB derives from ItemA, ItemC stands apart. Each copies itself, as pasted
    copies are checked by class. */
class ItemA : public Object {
    DECLARE_CLASS(ItemA, Object)
public:
    Object* clone() const override { return new ItemA(*this); }
};
class ItemB : public ItemA {
    DECLARE_CLASS(ItemB, ItemA)
public:
    Object* clone() const override { return new ItemB(*this); }
};
class ItemC : public Object {
    DECLARE_CLASS(ItemC, Object)
public:
    Object* clone() const override { return new ItemC(*this); }
};

inline constinit ClassDescription ItemA::typeInfo(&Object::typeInfo, &newInstanceOf<ItemA>, "EditTestItemA");
inline constinit ClassDescription ItemB::typeInfo(&ItemA::typeInfo, &newInstanceOf<ItemB>, "EditTestItemB");
inline constinit ClassDescription ItemC::typeInfo(&Object::typeInfo, &newInstanceOf<ItemC>, "EditTestItemC");

/** A simple selection for the items of one class only, as a sub-selection of a MixedSelection. */
template <class T>
class TypedSelection : public SimpleSelection {
public:
    const ClassDescription& getItemClass() const override { return T::typeInfo; }
    bool unselectType(const ClassDescription& itemClass) override {
        return &itemClass == &T::typeInfo && unselectAll();
    }
    Object* clone() const override { return new TypedSelection(*this); }
};

/** Writes each call as "hide 0", "show 1", "visible 1". */
class RecordingViewer final : public SelectionViewer {
public:
    void showSelection(bool redraw) override { log.push_back(std::string("show ") + (redraw ? "1" : "0")); }
    void hideSelection(bool redraw) override { log.push_back(std::string("hide ") + (redraw ? "1" : "0")); }
    void makeSelectionVisible(bool redraw) override {
        log.push_back(std::string("visible ") + (redraw ? "1" : "0"));
    }
    std::vector<std::string> log;
};

/** Counts "changed" and "destroyed" from the subjects it observes. */
class SignalCounter : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == MutableCString(MessageID::kChanged)) ++changes;
        if (message.getID() == MutableCString(MessageID::kDestroyed)) ++destroyed;
    }
    std::int32_t changes = 0;
    std::int32_t destroyed = 0;
};

/** Installs the "changed" message for the test's lifetime, so signalChanged reaches observers. */
class ChangedMessageScope {
public:
    ChangedMessageScope() {
        ZorvSetChangedMessage(makeRef<Message>(MutableCString(MessageID::kChanged)).get());
    }
    ~ChangedMessageScope() { ZorvSetChangedMessage(nullptr); }
    ChangedMessageScope(const ChangedMessageScope&) = delete;
    ChangedMessageScope& operator=(const ChangedMessageScope&) = delete;
};

} // namespace tz::test
