/*
 * Loads libzip once, on first use, and fills a table with its functions. Callers get the table
 * only if every lookup succeeded, otherwise null and an error text.
 */
#include "platform/system/packages/ZipLibrary.h"

#include "platform/base/SharedLibrary.h"

#include <string>

namespace tz {
namespace {

struct LoadedZip {
    ZipLibrary functions;
    std::string error;
    bool loaded = false;

    LoadedZip() {
        SharedLibrary library(kZipLibraryFile);
// Expands to a chain of && that ends at the first function not found.
#define TZ_ZIP_FIND(name) library.find(functions.name, #name)&&
        loaded = TZ_ZIP_FUNCTIONS(TZ_ZIP_FIND) true;
#undef TZ_ZIP_FIND
        if (!loaded) error = library.getError();
    }

    static const LoadedZip& get() {
        static const LoadedZip zip;
        return zip;
    }
};

} // namespace

const ZipLibrary* ZorvGetZipLibrary() {
    const LoadedZip& zip = LoadedZip::get();
    return zip.loaded ? &zip.functions : nullptr;
}

const char* ZorvGetZipLibraryError() { return LoadedZip::get().error.c_str(); }

} // namespace tz
