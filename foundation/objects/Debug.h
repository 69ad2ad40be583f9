// Diagnostics on the system library's debug output: printing, warnings and the heap check report.
#pragma once

namespace tz {

/** printf-style; cut at 4095 characters; no line end is added. */
void debugPrintCString(const char* format, ...);
/** Prints "### Warning: " and the message as formatted, then reports it without its trailing line feeds. */
void debugWarning(const char* format, ...);
/** Prints "Heap check failed!" and stops in the debugger when one is attached. */
void reportHeapCheckFailure();

} // namespace tz
