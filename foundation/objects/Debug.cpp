/*
 * Turns printf-style messages into text in a fixed stack buffer and passes them to the system
 * library's debug output.
 */
#include "foundation/objects/Debug.h"

#include "foundation/objects/ClassDescription.h"
#include "foundation/objects/MutableCString.h"
#include "foundation/objects/String.h"
#include "platform/system/SystemLibrary.h"

#include <cstdarg>
#include <cstring>

namespace tz {

namespace {
constexpr std::size_t kBufferSize = 4096;
}

void debugPrintCString(const char* format, ...) {
    char buffer[kBufferSize];
    std::va_list args;
    va_start(args, format);
    formatCStringIntoV(buffer, sizeof(buffer), format, args);
    va_end(args);
    ZorvDebugPrintCString(buffer);
}

void debugWarning(const char* format, ...) {
    char buffer[kBufferSize];
    std::va_list args;
    va_start(args, format);
    formatCStringIntoV(buffer, sizeof(buffer), format, args);
    va_end(args);

    // The message goes in as an argument, so percent signs in it are not formatted again. The 13
    // characters of the prefix count toward the second buffer's limit.
    debugPrintCString("### Warning: %s", buffer);

    std::size_t n = std::strlen(buffer);
    // Only the reported text is trimmed: "low\n\n" becomes "low", and n > 0 ends the loop when
    // nothing but line feeds was there.
    while (n > 0 && buffer[n - 1] == '\n')
        buffer[--n] = 0;
    const String text = String::fromUTF8(buffer);
    ZorvDebugReportWarning(ClassDescription::getProgramModule(), text.getText());
}

void reportHeapCheckFailure() {
    String text("Heap check failed!");
    ZorvDebugPrintString(text.getText());
    ZorvDebugBreakPoint();
}

} // namespace tz
