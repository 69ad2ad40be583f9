// Zip files for the package tests, built with libzip itself (as the packages load it) so that entries can
// carry any name.
#pragma once

#include "platform/system/packages/ZipLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz::test {

/** Writes a zip file with the entries in order. With ZIP_FL_ENC_GUESS a name that is no UTF-8 is stored
    without the UTF-8 mark, as old archivers do. */
inline void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     zip_int32_t method = ZIP_CM_DEFLATE, zip_flags_t nameEncoding = ZIP_FL_ENC_GUESS) {
    const ZipLibrary* zip = ZorvGetZipLibrary();
    ASSERT_NE(zip, nullptr) << ZorvGetZipLibraryError();
    int code = 0;
    zip_t* archive = zip->zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip->zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip->zip_file_add(archive, name.c_str(), source, nameEncoding);
        ASSERT_GE(index, 0) << name;
        zip->zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
    }
    ASSERT_EQ(zip->zip_close(archive), 0);
}

} // namespace tz::test
