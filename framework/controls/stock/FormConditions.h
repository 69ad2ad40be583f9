// FormConditions: views of a form shown only while a condition holds ("if" in a theme form), judged from the
// form's controller and followed as it changes.
#pragma once

#include <cstdint>
#include <string>

namespace tz {

class IUnknown;
class IView;

/** A condition as a form writes it: "[!]path[=integer]". The path is read as a control's name: "a/b/n" is
    the component a/b below the form's controller (a leading "/" starts at the root component) and n its
    parameter n, else its script property n. Without "=" the condition holds while the value is not zero (a
    text: not empty); with "=" while its integer value is that number; "!" turns it around. */
struct FormCondition {
    bool negated = false;
    std::string path;
    bool compares = false;
    std::int64_t value = 0;

    /** False for an empty path, a path longer than 1024 characters, blanks in it, or a value after "="
        that is no decimal integer. */
    static bool parse(const char* text, FormCondition& condition);
};

/** Shows view only while condition holds, now and whenever the parameter it names announces "changed" or
    the component it names signals (its "propertyChanged"), until the view is destroyed; the follower keeps
    what it follows alive until then. A condition that cannot be read or names nothing never holds: the
    view is hidden, with a warning. Main thread. */
void followFormCondition(IView& view, IUnknown* controller, const char* condition);

/** Installs followFormCondition as the theme manager's condition hook (start-up, with the stock
    controls), and takes it away. Main thread. */
void installFormConditions();
void uninstallFormConditions();

} // namespace tz
