// Small hand-written reference-counted objects for the system library's tests.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

/** The platform's counted object, with its count open to the tests. */
template <class Base>
class Counted : public tz::Counted<Base> {
public:
    std::int32_t count() const { return this->referenceCount(); }

protected:
    ~Counted() override = default;
};

/** A plain object, telling a shared counter how many of its kind are alive. */
class Thing : public Counted<IUnknown> {
public:
    explicit Thing(std::function<void()> onDestroy = {}) : onDestroy(std::move(onDestroy)) { ++live; }
    ~Thing() override {
        --live;
        if (onDestroy) onDestroy();
    }
    static inline std::atomic<int> live{0};

private:
    std::function<void()> onDestroy;
};

/** A message known by its name. Identifiers and arguments are never read by the handler, so asking for
    them stops the test program. */
class FakeMessage : public Counted<IMessage> {
public:
    explicit FakeMessage(std::string name, std::function<void()> onDestroy = {})
        : name(std::move(name)), onDestroy(std::move(onDestroy)) {
        ++live;
    }
    ~FakeMessage() override {
        --live;
        if (onDestroy) onDestroy();
    }

    const MutableCString& getID() const override { std::abort(); }
    std::int32_t getArgCount() const override { return 0; }
    const Variant& getArg(std::int32_t) const override { std::abort(); }

    const std::string name;
    static inline std::atomic<int> live{0};

private:
    std::function<void()> onDestroy;
};

inline const std::string& nameOf(const IMessage& message) {
    return static_cast<const FakeMessage&>(message).name;
}

/** A subject that hands everything to the signal handler, as the framework's objects do. */
class FakeSubject : public Counted<ISubject> {
public:
    explicit FakeSubject(std::string name) : name(std::move(name)) {}
    ~FakeSubject() override { ZorvGetSignalHandler().cancelSubject(this); }

    void addObserver(IObserver* observer) override { ZorvGetSignalHandler().addObserver(this, observer); }
    void removeObserver(IObserver* observer) override {
        ZorvGetSignalHandler().removeObserver(this, observer);
    }
    void signal(IMessage& message) override { ZorvGetSignalHandler().signal(this, message); }
    void deferSignal(IMessage* message) override { ZorvGetSignalHandler().deferSignal(this, message); }

    const std::string name;
};

/** Writes "observer:subject:message" into a shared log for each notification ("-" for no subject), then
    runs its reaction, if any. */
class RecordingObserver : public Counted<IObserver> {
public:
    RecordingObserver(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    ~RecordingObserver() override { ZorvGetSignalHandler().cancelObserver(this); }

    void notify(ISubject* subject, IMessage& message) override {
        const std::string from = subject ? static_cast<FakeSubject*>(subject)->name : "-";
        log.push_back(name + ":" + from + ":" + nameOf(message));
        if (reaction) reaction(subject, message);
    }

    const std::string name;
    std::function<void(ISubject*, IMessage&)> reaction;

private:
    std::vector<std::string>& log;
};

} // namespace tz::test
