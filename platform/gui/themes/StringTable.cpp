/*
 * Holds the current translation function in an atomic that is constant-initialised, so that a
 * translation during static initialisation already finds the default; null texts become empty
 * before the function is called.
 */
#include "platform/gui/themes/StringTable.h"

#include <atomic>

namespace tz {
namespace {

std::string ownText(IUnknown*, const char*, const char* text) { return text ? text : ""; }

constinit std::atomic<StringTableHook> installedHook{&ownText};

} // namespace

void ZorvSetStringTableHook(StringTableHook hook) { installedHook.store(hook ? hook : &ownText); }

std::string ZorvTranslateText(IUnknown* stringTable, const char* scope, const char* text) {
    return installedHook.load()(stringTable, scope ? scope : "", text ? text : "");
}

} // namespace tz
