#include "platform/base/SharedLibrary.h"

#include <dlfcn.h>

namespace tz {

SharedLibrary::SharedLibrary(const char* fileName) {
    handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : std::string("cannot open ") + fileName;
    }
}

void* SharedLibrary::lookUp(const char* name) {
    if (!handle) return nullptr;
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        error = std::string("the library has no function ") + name;
        handle = nullptr; // stays mapped: other functions of it may already be in use
    }
    return symbol;
}

} // namespace tz
