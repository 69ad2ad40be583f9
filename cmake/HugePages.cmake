# zadavu_hugepage_preload(): sets ZADAVU_TOOL_ENV to the variable settings that run a compiler or linker with
# its large memory on transparent huge pages, or to nothing where that cannot work. They go before the
# command as the shell's own settings (the build runs each command through /bin/sh): an `env` program in
# front cost 17 ms of CPU more for each of some 1,400 compiles and links of a run. Most of a unit's
# compile time under the sanitizers went to TLB misses and page faults (docs/decisions.md, "Build"):
# - GCC maps its garbage-collected memory itself, 1-2 MB at a time: cmake/hugepage_preload.c, preloaded,
#   asks for huge pages on such mappings;
# - what GCC, clang and lld take from malloc, glibc puts on huge pages itself with glibc.malloc.hugetlb=1
#   (glibc 2.35 on; older ones ignore the setting).
# The prefix goes on compiler and linker launchers only, so no program the build makes or runs (a test
# program's sanitizer runtime has to be the first library loaded) ever gets it.
option(ZADAVU_HUGEPAGES "Run the compiler and linker with huge pages for their large memory (Linux)" ON)

function(zadavu_hugepage_preload)
  set(ZADAVU_TOOL_ENV "" PARENT_SCOPE)
  if(NOT ZADAVU_HUGEPAGES)
    return()
  endif()
  set(mode_file /sys/kernel/mm/transparent_hugepage/enabled)
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8
     OR NOT EXISTS ${mode_file})
    return()
  endif()
  file(READ ${mode_file} mode)
  if(mode MATCHES "\\[never\\]")
    message(STATUS "Huge pages for the compiler: off (transparent huge pages are disabled)")
    return()
  endif()
  set(tunable GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hugepage_preload.c)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(library ${PROJECT_BINARY_DIR}/hugepage_preload.so)
  # Built with the bare C compiler, none of the project's flags: no sanitizer may reach it. Replaced by a
  # rename, so a compile running beside a reconfigure never loads half a file.
  execute_process(
    COMMAND ${CMAKE_C_COMPILER} -O2 -Wall -Wextra -Werror -shared -fPIC -o ${library}.new ${source}
    RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(built EQUAL 0)
    # The loader only warns about a library it cannot preload and goes on: the check is an empty stderr.
    execute_process(
      COMMAND env LD_PRELOAD=${library}.new ${CMAKE_C_COMPILER} --version
      RESULT_VARIABLE ran OUTPUT_QUIET ERROR_VARIABLE complaint)
  endif()
  if(NOT built EQUAL 0 OR NOT ran EQUAL 0 OR NOT complaint STREQUAL "")
    file(REMOVE ${library}.new)
    message(WARNING "Huge pages for the compiler: ${source} does not build or load here, malloc's only:\n"
                    "${output}${complaint}")
    set(ZADAVU_TOOL_ENV ${tunable} PARENT_SCOPE)
    return()
  endif()
  file(RENAME ${library}.new ${library})
  message(STATUS "Huge pages for the compiler: ${library}")
  set(ZADAVU_TOOL_ENV LD_PRELOAD=${library} ${tunable} PARENT_SCOPE)
endfunction()
