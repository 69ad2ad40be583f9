// The debug output and the warning report.
#pragma once

#include "platform/text/TextString.h"

#include <functional>
#include <string_view>

namespace tz {

/** Writes text as it is (no line end added). */
void ZorvDebugPrintCString(const char* text);
/** Writes the text in UTF-8. */
void ZorvDebugPrintString(const IString* text);
/** A warning for the system's warning report; module is the reporting program module (opaque). The text is
    not printed again: callers print it first. */
void ZorvDebugReportWarning(const void* module, const IString* text);
/** Stops in a debugger when one is attached; nothing otherwise. */
void ZorvDebugBreakPoint();

/** Receives everything printed on the debug output (tests capture it); an empty function restores the
    default, standard error. */
void ZorvSetDebugOutput(std::function<void(std::string_view)> sink);
/** Receives warning reports; an empty function restores the default (nothing beyond the printed text). */
void ZorvSetWarningReport(std::function<void(const void* module, std::string_view utf8)> sink);

} // namespace tz
