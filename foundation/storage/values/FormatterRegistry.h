// FormatterRegistry: the process-wide list of named formatter creators ("System.Percent", "Media.Gain"),
// which falls back to the parameter value formats for names it does not hold.
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <vector>

namespace tz {

class IFormatter;

class FormatterRegistry {
public:
    /** Makes a new formatter (count 1) and stores name in it. */
    using Creator = IFormatter* (*)(const char* name);

    /** A registration: a name and its creator. The registry keeps a pointer, so entries are static. */
    struct Entry {
        const char* name;
        Creator create;
    };

    /** The process-wide registry, made on first use; it starts with the fifteen "System." formatters, and
        the libraries' start-up calls add theirs (ValueRegistries.h). Its lookups check that start-up ran. */
    static FormatterRegistry& instance();

    /** A registry holding the "System." formatters. */
    FormatterRegistry();
    FormatterRegistry(const FormatterRegistry&) = delete;
    FormatterRegistry& operator=(const FormatterRegistry&) = delete;

    /** Appends an entry that outlives the registry (entries with a null name or creator are ignored). */
    void add(const Entry& entry);

    /** A new formatter of the first entry named name (byte comparison; null counts as empty); else an
        adapter around the parameter value format of that name or description, with the range 0 to 1;
        else null. The caller owns the first reference. */
    IFormatter* createFormatter(const char* name) const;

    std::int32_t count() const;
    /** The name of the entry at index, or null outside. */
    const char* getName(std::int32_t index) const;

    /** Registers a static entry during static initialisation: for test programs only; the libraries
        register theirs in their start-up calls (ValueRegistries.h). */
    class Registration : public Entry {
    public:
        Registration(const char* name, Creator create) : Entry{name, create} { instance().add(*this); }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
    };

    /** A creator for formatter classes made without arguments. */
    template <class T>
    static IFormatter* make(const char* name) {
        T* formatter = new T;
        formatter->setName(name);
        return formatter;
    }

private:
    mutable Mutex lock;
    std::vector<const Entry*> entries TZ_GUARDED_BY(lock);
    bool processWide = false; // instance(): lookups check the start-up
};

} // namespace tz
