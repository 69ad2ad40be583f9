// A minimal message for tests of the object core (the framework's Message class lives elsewhere).
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Variant.h"

#include <set>
#include <string>

namespace tz::test {

class TestMessage : public SimpleInterfaceObject<IMessage> {
public:
    explicit TestMessage(const char* id) : id(id) {}
    const MutableCString& getID() const override { return id; }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { return Variant::empty(); }

private:
    MutableCString id;
};

/** Records the identifiers of the messages it is notified of. */
class RecordingObserver : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        received.append(message.getID().str());
        received.append(";");
    }
    std::string received;
};

/** An object that keeps the set of observers it has now, to see observers leave it. */
class WatchedObject : public Object {
public:
    void addObserver(IObserver* observer) override {
        observers.insert(observer);
        Object::addObserver(observer);
    }
    void removeObserver(IObserver* observer) override {
        observers.erase(observer);
        Object::removeObserver(observer);
    }
    std::set<IObserver*> observers;
};

} // namespace tz::test
