// Shared helper of the file tests: the temporary folder that also names its entries as locations.
#pragma once

#include "foundation/storage/url/Url.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <string>

namespace tz::filetest {

/** A new folder under /tmp, removed at the end; the tests never touch any other folder. */
class TemporaryFolder : public test::TemporaryFolder {
public:
    /** The location of an entry of the folder ("" for the folder itself). */
    Url url(const std::string& name = "", std::int32_t type = IUrl::kFile) const {
        Url location;
        location.fromPosixPath((name.empty() ? path : at(name)).c_str(), name.empty() ? IUrl::kFolder : type);
        return location;
    }
};

} // namespace tz::filetest
