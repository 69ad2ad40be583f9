// Shared body of the archive fuzz targets: load the input as a document, then save what was loaded.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tz::fuzz {

/** Loads data through an archive of type A with the given options and the data-class filter, and saves
    what was read into a fresh stream. Debug output is dropped: warnings are expected here. */
template <class A>
int loadAndSave(const std::uint8_t* data, std::size_t size, std::uint32_t flags) {
    silenceDebugOutput();
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    std::vector<std::uint8_t> copy(data, data + size);
    MemoryStream input(copy.empty() ? nullptr : copy.data(), static_cast<std::int32_t>(copy.size()));
    Attributes loaded;
    {
        A reader(*input.asStream(), flags);
        reader.setClassFilter(&ClassFilter::dataClasses());
        (void)reader.loadObject("fuzz", loaded); // most inputs fail; what was read is saved all the same
    }
    MemoryStream output;
    A writer(*output.asStream(), flags);
    (void)writer.saveObject("fuzz", loaded); // a refused save is fine here; only crashes and leaks count
    return 0;
}

} // namespace tz::fuzz
