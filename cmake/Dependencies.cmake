# Third-party libraries, each behind one `dep::` target so libraries name what they use.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(EXPAT REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8 libpcre2-16)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET cairo pangocairo)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBURING REQUIRED IMPORTED_TARGET liburing)

function(zadavu_alias name)
  add_library(dep::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(dep::${name} INTERFACE ${ARGN})
endfunction()

zadavu_alias(expat EXPAT::EXPAT)
zadavu_alias(json nlohmann_json::nlohmann_json)
zadavu_alias(zlib ZLIB::ZLIB)
zadavu_alias(icu ICU::uc ICU::i18n ICU::data)
zadavu_alias(sqlite SQLite::SQLite3)
zadavu_alias(ssl OpenSSL::SSL OpenSSL::Crypto)
zadavu_alias(curl CURL::libcurl)
zadavu_alias(pcre2 PkgConfig::PCRE2)
zadavu_alias(cairo PkgConfig::PANGOCAIRO)
zadavu_alias(sdl2 PkgConfig::SDL2)
zadavu_alias(rsvg PkgConfig::RSVG)
zadavu_alias(zip PkgConfig::LIBZIP)
zadavu_alias(secret PkgConfig::LIBSECRET)
zadavu_alias(uring PkgConfig::LIBURING)

# asio is header-only; it only needs threads.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(dep::asio INTERFACE IMPORTED GLOBAL)
target_include_directories(dep::asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(dep::asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(dep::asio INTERFACE Threads::Threads)

if(ZADAVU_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The interpreter that `python3` runs, named directly. A version manager's `python3` is a shell script that
# starts a dozen programs at each call before the interpreter (2 s of CPU each on a machine where starting
# a program costs 25 ms), and FindPython and the tests that run scripts call it some thirty times per build.
if(NOT DEFINED Python3_EXECUTABLE)
  find_program(ZADAVU_PYTHON3 python3)
  if(ZADAVU_PYTHON3)
    execute_process(COMMAND ${ZADAVU_PYTHON3} -c "import sys; print(sys.executable)" OUTPUT_VARIABLE python
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND IS_ABSOLUTE "${python}" AND EXISTS "${python}")
      set(Python3_EXECUTABLE ${python} CACHE FILEPATH "The Python interpreter (python3's own, not a shim)")
    endif()
  endif()
endif()
