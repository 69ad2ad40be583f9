// Diagnostics on the system library's debug output: printing, warnings and the heap check report.
#pragma once

namespace tz {

/** printf-style; cut at 4095 bytes, never inside a UTF-8 character; no line end is added. */
void debugPrintCString(const char* format, ...);
/** Prints "### Warning: " and the message as formatted, then reports it without its trailing line feeds;
    each byte of the report that is not part of valid UTF-8 becomes U+FFFD. */
void debugWarning(const char* format, ...);
/** Prints "Heap check failed!" and stops in the debugger when one is attached. */
void reportHeapCheckFailure();

} // namespace tz
