// The fixture of the GUI services' tests: the GUI test fixture plus a fresh set of services, a "changed"
// message, and an operation factory standing in for the object library's operations.
#pragma once

#include "platform/base/Async.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextString.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace tz::test {

/** An operation that keeps an integer result and moves to a deferred state when the queue is pumped. */
class TestOperation : public Counted<IAsyncOperation, IAsyncOperationControl, IObserver> {
public:
    ~TestOperation() override { ZorvGetSignalHandler().cancelObserver(this); }

    std::int32_t getState() const override { return state; }
    void getResult(VariantData& out) const override {
        out = VariantData();
        out.type = VariantData::kInt;
        out.intValue = result;
    }
    void setResult(const VariantData& value) override {
        result = value.kind() == VariantData::kInt ? value.intValue : -1000;
    }
    void cancel() override { setState(kCancelled); }
    void clearResult() override { result = 0; }
    void setCompletionHandler(IAsyncCompletionHandler* value) override {
        handler.assign(value);
        if (handler && isTerminal(state)) handler->onCompletion(this);
    }
    void setContext(IUnknown*) override {}
    IUnknown* getContext() const override { return nullptr; }

    void setState(std::int32_t value) override {
        if (value == state) return;
        state = value;
        history.push_back(value);
        if (isTerminal(value) && handler) {
            ObjectRef<IAsyncOperation> keep(this);
            ObjectRef<IAsyncCompletionHandler> held(handler.get());
            held->onCompletion(this);
        }
    }
    void setStateDeferred(std::int32_t value) override {
        pending.push_back(value);
        ZorvGetSignalHandler().postMessage(this, new NamedMessage("setState"), 0);
    }
    void notify(ISubject*, IMessage&) override {
        if (pending.empty()) return;
        const std::int32_t next = pending.front();
        pending.pop_front();
        setState(next);
    }

    std::int64_t result = 0;
    std::vector<std::int32_t> history;

private:
    std::int32_t state = kNone;
    std::deque<std::int32_t> pending;
    ObjectRef<IAsyncCompletionHandler> handler;
};

/** Remembers the state and result each time it is called. */
class CompletionLog : public Counted<IAsyncCompletionHandler> {
public:
    void onCompletion(IAsyncOperation* operation) override {
        VariantData value;
        operation->getResult(value);
        calls.push_back({operation->getState(), value.intValue});
    }
    struct Call {
        std::int32_t state;
        std::int64_t result;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

class ServicesTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvResetServices();
        ZorvSetAsyncOperationFactory([]() -> IAsyncOperation* { return new TestOperation; });
        ZorvSetChangedMessage(makeRef<NamedMessage>("changed").get());
    }
    void TearDown() override {
        ZorvResetServices();
        ZorvSetAsyncOperationFactory(nullptr);
        ZorvSetChangedMessage(nullptr);
        GUITest::TearDown();
    }

    /** A text object of UTF-8 text (held). */
    static ObjectRef<IString> text(const char* utf8) {
        return adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, utf8, -1));
    }
    /** A new object of the class asked for the face (held), or a failed test. */
    template <class Face>
    static ObjectRef<Face> make(const UID& classID) {
        void* out = nullptr;
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(classID, Face::iid, &out), kResultOk);
        return adoptRef(static_cast<Face*>(out));
    }

    HeadlessUI& headless = ZorvGetHeadlessUI();
};

} // namespace tz::test
