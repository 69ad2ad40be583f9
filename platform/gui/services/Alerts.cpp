/*
 * Decides the answer of each alert box and tracks the boxes shown without blocking. A scripted
 * reply comes first, then, in a modal run, the installed presenter, and otherwise the harmless
 * reply; the outcome is recorded with the headless UI. A run without blocking also creates an
 * operation, enters the box in the service's list and schedules the operation to complete with
 * that reply at a later pump; closeAlert can answer it before then. Service, presenter and boxes
 * share main-thread state without locks.
 */
#include "platform/gui/services/Alerts.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tz {

// Three buttons give 2 and two give 1; one, zero or a negative count gives 0, so the reply is
// never negative.
std::int32_t ZorvHarmlessAlertReply(std::int32_t buttons) { return buttons > 1 ? buttons - 1 : 0; }

namespace {

AlertPresenter& thePresenter() {
    static AlertPresenter presenter;
    return presenter;
}

} // namespace

// An empty function uninstalls the presenter, since answer() tests it before calling.
void ZorvSetAlertPresenter(AlertPresenter presenter) {
    TZ_ASSERT_MAIN_THREAD();
    thePresenter() = std::move(presenter);
}

namespace {

class AlertBox;

class AlertService final : public IAlertService {
public:
    void setTitle(const IString* text) override TZ_REQUIRES(theMainThread) { title = ZorvUtf8Of(text); }
    // The pointer is good until the next setTitle or reset.
    const char* getTitle() const override TZ_REQUIRES(theMainThread) { return title.c_str(); }
    void setReference(IUnknown* object) override TZ_REQUIRES(theMainThread) { reference.assign(object); }
    IUnknown* getReference() const override TZ_REQUIRES(theMainThread) { return reference.get(); }
    bool removeReference(IUnknown* object, std::int32_t) override TZ_REQUIRES(theMainThread) {
        // Without the null test, null would match an empty reference and report a removal.
        if (!object || object != reference.get()) return false;
        reference.reset();
        return true;
    }

    IAlertBox* findAlert(std::int32_t state) const override TZ_REQUIRES(theMainThread);
    std::int32_t countOpenAlerts() const override TZ_REQUIRES(theMainThread);
    bool closeAlert(IAlertBox* alert, std::int32_t result) override TZ_REQUIRES(theMainThread);

    void opened(AlertBox* alert) TZ_REQUIRES(theMainThread);
    // Drops the list's references without answering the alerts in it, and leaves the installed
    // presenter in place.
    void reset() TZ_REQUIRES(theMainThread) {
        open.clear();
        reference.reset();
        title.clear();
    }

private:
    std::string title TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> reference TZ_GUARDED_BY(theMainThread);
    // alerts shown without blocking, until answered
    std::vector<ObjectRef<AlertBox>> open TZ_GUARDED_BY(theMainThread);
};

AlertService& theService() {
    // Never destroyed: what it holds may need services that end before static destruction does.
    static AlertService& service = *new AlertService;
    return service;
}

class AlertBox final : public Counted<IAlertBox> {
public:
    // The range test relies on the kinds being contiguous from 0 to 2: kind 7 becomes
    // kInformation.
    void initialize(const IString* content, std::int32_t kind) override TZ_REQUIRES(theMainThread) {
        setUp(content, "alert", kind >= kInformation && kind <= kError ? kind : kInformation, 1);
    }
    void initializeQuestion(const IString* content, std::int32_t questionKind) override
        TZ_REQUIRES(theMainThread) {
        const std::int32_t kind =
            questionKind >= kYesNo && questionKind <= kRetryCancel ? questionKind : kYesNo;
        setUp(content, "question", kind, kind == kYesNoCancel ? 3 : 2);
    }
    void initializeWithDetail(const IString* content, IUnknown* object, std::int32_t value) override
        TZ_REQUIRES(theMainThread) {
        setUp(content, "alert", kError, 1);
        // Must follow setUp, which clears the detail and sets the number to -1.
        detail.assign(object);
        number = value;
    }

    // The state reads kRunningModal for any code the presenter runs. This path does not enter the
    // box in the service's list.
    std::int32_t runModal() override TZ_REQUIRES(theMainThread) {
        state = kRunningModal;
        const std::int32_t reply = answer(true);
        state = kClosed;
        return reply;
    }

    IAsyncOperation* runAsync() override TZ_REQUIRES(theMainThread) {
        // All three early returns come before any member changes, so a failed run leaves the alert
        // as it was.
        if (isOpen()) return nullptr;
        ObjectRef<IAsyncOperation> made = adoptRef(ZorvCreateAsyncOperation());
        if (!made) return nullptr;
        ObjectRef<IAsyncOperationControl> control =
            adoptRef(tz::queryInterface<IAsyncOperationControl>(made.get()));
        if (!control) return nullptr;
        operation = made;
        state = kOpen;
        theService().opened(this);
        control->setState(IAsyncOperation::kStarted);
        // The reply is decided now, as a user would have seen the alert; it arrives at the next pump.
        finish(answer(false), true);
        // Hands the creation count to the caller; the member operation keeps its own reference,
        // which isOpen() needs.
        return made.detach();
    }

    const char* getText() const override TZ_REQUIRES(theMainThread) { return text.c_str(); }
    std::int32_t countButtons() const override TZ_REQUIRES(theMainThread) { return buttons; }
    std::int32_t getAlertState() const override TZ_REQUIRES(theMainThread) {
        // A deferred completion changes the operation but not state, so a finished alert still
        // stored as kOpen is reported as closed.
        if (state == kOpen && !isOpen()) return kClosed;
        return state;
    }

    bool isOpen() const TZ_REQUIRES(theMainThread) {
        return state == kOpen && operation && !IAsyncOperation::isTerminal(operation->getState());
    }

    /** Answers an open alert now. */
    bool close(std::int32_t result) TZ_REQUIRES(theMainThread) {
        if (!isOpen()) return false;
        finish(result, false);
        state = kClosed;
        return true;
    }

private:
    // Clears what an earlier initialization left, but not state or operation: an open alert
    // initialized again keeps the reply already decided for its pending operation.
    void setUp(const IString* content, const char* family, std::int32_t kind, std::int32_t count)
        TZ_REQUIRES(theMainThread) {
        text = ZorvUtf8Of(content);
        what = family;
        alertKind = kind;
        buttons = count;
        detail.reset();
        number = -1;
    }

    /** Only a modal run shows the alert: a run without blocking must not nest a run loop. */
    std::int32_t answer(bool modal) TZ_REQUIRES(theMainThread) {
        ShownUI shown;
        shown.what = what;
        shown.text = text;
        shown.number = alertKind;
        ScriptedReply scripted;
        if (ZorvGetHeadlessUI().takeReply(what.c_str(), text, alertKind, scripted)) {
            // With two buttons, a scripted 5 becomes 1 and -1 becomes 0. The bounds hold because
            // buttons is at least 1.
            shown.reply = std::clamp(scripted.reply, 0, buttons - 1);
            shown.scripted = true;
        } else {
            shown.reply = ZorvHarmlessAlertReply(buttons);
            const AlertPresenter presenter = thePresenter(); // a copy: the presenter may replace itself
            if (modal && presenter) {
                const std::int32_t chosen = presenter(what.c_str(), text, alertKind, buttons);
                // Any value outside the buttons, such as -1 for nothing shown, keeps the harmless
                // reply set above.
                if (chosen >= 0 && chosen < buttons) shown.reply = chosen;
            }
        }
        // Recorded after the presenter returns, so the entry holds the final reply; an alert run
        // from inside the presenter is recorded first.
        ZorvGetHeadlessUI().record(shown);
        return shown.reply;
    }

    void finish(std::int32_t reply, bool deferred) TZ_REQUIRES(theMainThread) {
        VariantData result;
        result.type = VariantData::kInt;
        result.intValue = reply;
        // A completion handler may run this alert again and replace operation; this reference
        // keeps the finishing one alive through the call.
        ObjectRef<IAsyncOperation> held(operation.get());
        ZorvFinishAsyncOperation(held.get(), result, IAsyncOperation::kCompleted, deferred);
    }

    std::string text TZ_GUARDED_BY(theMainThread);
    std::string what TZ_GUARDED_BY(theMainThread) = "alert";
    std::int32_t alertKind TZ_GUARDED_BY(theMainThread) = kInformation;
    std::int32_t buttons TZ_GUARDED_BY(theMainThread) = 1;
    ObjectRef<IUnknown> detail TZ_GUARDED_BY(theMainThread);
    std::int32_t number TZ_GUARDED_BY(theMainThread) = -1;
    std::int32_t state TZ_GUARDED_BY(theMainThread) = kIdle;
    ObjectRef<IAsyncOperation> operation TZ_GUARDED_BY(theMainThread);
};

void AlertService::opened(AlertBox* alert) {
    // Answered alerts leave the list here, so it never grows with alerts already gone.
    std::erase_if(open, [](const ObjectRef<AlertBox>& entry)
                            TZ_REQUIRES(theMainThread) { return !entry->isOpen(); });
    open.emplace_back(alert);
}

// Answered alerts stay listed until the next sweep in opened(), so asking for kClosed can still
// find one. The states are compared through getAlertState, not the stored field.
IAlertBox* AlertService::findAlert(std::int32_t state) const {
    for (const auto& alert : open)
        if (alert->getAlertState() == state) return alert.get();
    return nullptr;
}

// Counts with isOpen() rather than taking the list's size, because answered entries may remain.
std::int32_t AlertService::countOpenAlerts() const {
    return static_cast<std::int32_t>(std::count_if(
        open.begin(), open.end(),
        [](const ObjectRef<AlertBox>& alert) TZ_REQUIRES(theMainThread) { return alert->isOpen(); }));
}

bool AlertService::closeAlert(IAlertBox* alert, std::int32_t result) {
    for (const auto& entry : open) {
        // Compares addresses only, so a pointer that is not in the list is never dereferenced.
        if (static_cast<IAlertBox*>(entry.get()) != alert) continue;
        ObjectRef<AlertBox> held(entry.get()); // the operation's handler may close more alerts
        // Returns without touching the loop again: a handler that shows another alert makes
        // opened() change the list, which would invalidate the iteration.
        return held->close(result);
    }
    return false;
}

} // namespace

IAlertService& ZorvGetAlertService() {
    TZ_ASSERT_MAIN_THREAD();
    return theService();
}

// A box can run before it is initialized: it starts with empty text, the information kind and one
// button, so it answers 0.
IUnknown* ZorvCreateAlertBox() { return static_cast<IAlertBox*>(new AlertBox); }

void ZorvResetAlertService() { theService().reset(); }

} // namespace tz
