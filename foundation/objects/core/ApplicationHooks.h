// What the foundation needs of the application framework, declared here as small hooks that the
// application fills at start-up, so that no foundation library includes a higher one: the application
// object's argument hand-over, the translator and the alert event record. The command record and the
// command handler face live in the platform (platform/base/Commands.h).
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/base/Commands.h"
#include "platform/base/DateTime.h"
#include "platform/base/Unknown.h"
#include "platform/system/core/Logger.h"

#include <cstdint>
#include <vector>

namespace tz {

/** The program's command-line arguments, as the program entry built them. */
using ArgumentList = std::vector<String>;

/** Arguments from main's argc/argv, each read as UTF-8; an argument that is not valid UTF-8 becomes the
    empty text. */
ArgumentList makeArgumentList(int argc, const char* const* argv);

/** The application object as the kernel sees it. */
class IApplicationHooks {
public:
    /** Called once by the kernel's start-up, after the init hooks; the kernel relies on nothing it does. */
    virtual void handleArguments(const ArgumentList& arguments) = 0;

protected:
    ~IApplicationHooks() = default;
};

/** The process-wide application object: null until the application's constructor sets it, and set back to
    null by its destructor. Not owned. */
IApplicationHooks* getApplicationHooks();
void setApplicationHooks(IApplicationHooks* application);

/** The program module's string table, which translated texts ask. */
class ITranslator {
public:
    enum Result : std::int32_t { kTranslated = 0, kNoTranslation = 1 };

    /** Writes the text of table (may be null) for the source text into out: kTranslated, or kNoTranslation
        when the table has none. */
    virtual std::int32_t translate(String& out, const char* table, const char* text) = 0;

protected:
    ~ITranslator() = default;
};

/** The process-wide translator: null until the application's resource set-up stores the string table,
    and again after the application is destroyed. Not owned. */
ITranslator* getTranslator();
void setTranslator(ITranslator* translator);

/** An event to report to the user or the log. */
struct AlertEvent {
    // The platform's record speaks the same numbers, so an event converts field by field.
    enum Type : std::int32_t {
        kInformation = AlertRecord::kInformation,
        kWarning = AlertRecord::kWarning,
        kError = AlertRecord::kError
    };
    enum Level : std::int32_t {
        kLevelFatal = AlertRecord::kLevelFatal,
        kLevelError = AlertRecord::kLevelError,
        kLevelWarning = AlertRecord::kLevelWarning,
        kLevelInformation = AlertRecord::kLevelInformation,
        kLevelDebug = AlertRecord::kLevelDebug,
        kLevelTrace = AlertRecord::kLevelTrace,
    };

    /** A new event carries 1900-01-01 00:00:00.000 ("no time"). */
    using Time = DateTime;

    /** The level follows the type: information 3, warning 2, anything else 1 (error). */
    explicit AlertEvent(String message = String(), std::int32_t type = kInformation);
    // The destructor releases file, module, then message: the reverse of the member order.

    /** The level that a new event of type gets. */
    static std::int32_t levelForType(std::int32_t type);

    std::int32_t type;
    std::int32_t level;
    String message;
    std::int32_t value = 0; // not read by the log
    Time time;
    String module;
    String file;
    std::int32_t line = 0;
};

} // namespace tz
