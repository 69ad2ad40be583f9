// The alert box (made by class identifier) and the alert service that knows the open alerts. Headless,
// an alert never blocks: it is recorded and answers the script's reply or the harmless one.
#pragma once

#include "platform/base/Async.h"
#include "platform/base/Unknown.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tz {

class IString;

inline constexpr UID kAlertBoxClass{0x9BF3ECB5, 0x5BB2, 0x4EB4, 0xAA, 0xAC, 0x29,
                                    0xAF,       0xF4,   0x66,   0x45, 0xA5};

/** An alert: initialize, then run modally (the answer) or without blocking (an operation whose result is
    the answer, finished at a later turn of the signal queue, never inside the call). Answers count the
    buttons from 0: the first button 0, the second 1, the third 2. */
class IAlertBox : public IUnknown {
public:
    static constexpr UID iid{0xFC819A81, 0x771F, 0x40BB, 0xB8, 0x89, 0x8D, 0xDF, 0xD6, 0xB5, 0x63, 0x58};

    /** Alert kinds: one button ("OK"). */
    enum Kind : std::int32_t { kInformation = 0, kWarning = 1, kError = 2 };
    /** Question kinds: the buttons in order. */
    enum QuestionKind : std::int32_t {
        kYesNo = 0,       // Yes, No
        kYesNoCancel = 1, // Yes, No, Cancel
        kOkayCancel = 2,  // OK, Cancel
        kRetryCancel = 3, // Retry, Cancel
    };
    /** Where an alert is: made, in a modal run, shown without blocking, answered. */
    enum AlertState : std::int32_t { kIdle = 0, kRunningModal = 1, kOpen = 2, kClosed = 3 };

    /** A message of an alert kind (an unknown kind counts as information). */
    virtual void initialize(const IString* text, std::int32_t kind) = 0;
    /** A question of a question kind (an unknown kind counts as yes/no). */
    virtual void initializeQuestion(const IString* text, std::int32_t questionKind) = 0;
    /** An error message with a detail object (retained) and a number (-1: none). */
    virtual void initializeWithDetail(const IString* text, IUnknown* detail, std::int32_t number) = 0;
    /** Shows the alert and answers the button. */
    virtual std::int32_t runModal() = 0;
    /** Shows the alert without blocking: a new operation (count 1), or null when no operation can be
        made (no factory installed) or the alert is open already. */
    virtual IAsyncOperation* runAsync() = 0;

    /** The text (UTF-8). */
    virtual const char* getText() const = 0;
    virtual std::int32_t countButtons() const = 0;
    virtual std::int32_t getAlertState() const = 0;

protected:
    ~IAlertBox() = default;
};

/** The alert service. Main thread only. */
class IAlertService {
public:
    /** The title alerts carry (the application's). */
    virtual void setTitle(const IString* title) = 0;
    virtual const char* getTitle() const = 0;
    /** Keeps an object for the service (retained; null drops the one kept). */
    virtual void setReference(IUnknown* object) = 0;
    virtual IUnknown* getReference() const = 0;
    /** Drops an object kept for the service; false when it was not kept. flags: 0. */
    virtual bool removeReference(IUnknown* object, std::int32_t flags) = 0;

    /** The first open alert in that state (AlertState), not retained, or null. */
    virtual IAlertBox* findAlert(std::int32_t state) const = 0;
    virtual std::int32_t countOpenAlerts() const = 0;
    /** Answers an open alert with result now: its operation completes with it. False when the alert is
        not open. */
    virtual bool closeAlert(IAlertBox* alert, std::int32_t result) = 0;

protected:
    ~IAlertService() = default;
};

IAlertService& ZorvGetAlertService();

/** Shows a modal alert inside a window and answers the button chosen (from 0), or -1 when it showed
    nothing: the family ("alert", "question"), the text (UTF-8), the kind and the number of buttons. The
    controls install one (alerts drawn as layers of a window); the GUI services sit below them. */
using AlertPresenter = std::function<std::int32_t(const char* what, const std::string& text,
                                                  std::int32_t kind, std::int32_t buttons)>;
/** Installs the presenter modal runs use when no script answers (none: alerts are only recorded). */
void ZorvSetAlertPresenter(AlertPresenter presenter);

/** The answer a headless alert gives when no script answers it: 0 with one button, otherwise the last
    (No, Cancel), so that no unattended run restarts, quits or overwrites. */
std::int32_t ZorvHarmlessAlertReply(std::int32_t buttons);

} // namespace tz
