// A shared library opened when first needed rather than linked: a run that never uses it neither maps
// nor relocates its code and the libraries under it.
#pragma once

#include <string>

namespace tz {

/** A library opened by file name and kept loaded for the rest of the run (types it registers and objects
    made from it may outlive any caller). Not loaded when it cannot be opened or lacks a function looked
    up; getError then says why. */
class SharedLibrary {
public:
    explicit SharedLibrary(const char* fileName);

    bool isLoaded() const { return handle != nullptr; }
    const std::string& getError() const { return error; }

    /** Sets function to the one exported as name; false (and the library counted as not loaded) when it
        is not loaded or has no such function. */
    template <typename Function>
    bool find(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(lookUp(name));
        return function != nullptr;
    }

private:
    void* lookUp(const char* name);

    void* handle = nullptr;
    std::string error;
};

} // namespace tz
