// libzip's functions, from the library opened with the first zip package rather than linked: the start
// page opens none, and linked, libzip and the crypto library under it were mapped at every start.
#pragma once

#include <zip.h>

namespace tz {

/** The file opened; its functions are looked up by name. */
inline constexpr const char* kZipLibraryFile = "libzip.so.4";

#define TZ_ZIP_FUNCTIONS(X)                                                                                  \
    X(zip_close)                                                                                             \
    X(zip_discard)                                                                                           \
    X(zip_error_fini)                                                                                        \
    X(zip_error_init)                                                                                        \
    X(zip_error_code_zip)                                                                                    \
    X(zip_error_init_with_code)                                                                              \
    X(zip_error_strerror)                                                                                    \
    X(zip_fclose)                                                                                            \
    X(zip_file_add)                                                                                          \
    X(zip_file_get_external_attributes)                                                                      \
    X(zip_file_set_external_attributes)                                                                      \
    X(zip_file_strerror)                                                                                     \
    X(zip_fopen_index)                                                                                       \
    X(zip_fread)                                                                                             \
    X(zip_get_name)                                                                                          \
    X(zip_get_num_entries)                                                                                   \
    X(zip_open)                                                                                              \
    X(zip_open_from_source)                                                                                  \
    X(zip_set_file_compression)                                                                              \
    X(zip_source_buffer)                                                                                     \
    X(zip_source_buffer_create)                                                                              \
    X(zip_source_close)                                                                                      \
    X(zip_source_filep_create)                                                                               \
    X(zip_source_free)                                                                                       \
    X(zip_source_keep)                                                                                       \
    X(zip_source_open)                                                                                       \
    X(zip_source_read)                                                                                       \
    X(zip_stat_index)                                                                                        \
    X(zip_stat_init)                                                                                         \
    X(zip_strerror)

/** One member a function, named as libzip names it. */
struct ZipLibrary {
#define TZ_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
    TZ_ZIP_FUNCTIONS(TZ_ZIP_MEMBER)
#undef TZ_ZIP_MEMBER
};

/** libzip, opened by the first call and kept for the rest of the run (thread-safe); null when it cannot
    be loaded. */
const ZipLibrary* ZorvGetZipLibrary();

/** Why ZorvGetZipLibrary answers null; empty while it answers the library. */
const char* ZorvGetZipLibraryError();

} // namespace tz
