# add_zadavu_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...]
#                     [TESTS ...] [TEST_DEPENDS ...])
#
# Makes the static library <name> from SOURCES. Includes are written from the project root
# ("foundation/objects/core/Object.h"). TESTS lists the test sources one by one (paths from the calling
# folder): they become the test executable <name>_tests, linked with the library,
# TEST_DEPENDS and GoogleTest/GoogleMock, and registered with CTest.
#
# Our own libraries are linked whole into every program: classes register themselves during static
# initialisation, and a plain static link would drop the object files that nothing names directly.
# Libraries name each other plainly; the programs get the whole-archive feature once, at the end of the
# configuration (zadavu_link_programs_whole), so each library is on a program's link line once, however
# many DEPENDS lists name it. Marking the dependencies themselves whole put a library on the line once per
# path to it, and the second copy's symbols clashed with the first.
function(add_zadavu_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS;TESTS;TEST_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  zadavu_tests(${name} SOURCES ${ARG_TESTS} DEPENDS ${ARG_TEST_DEPENDS})
endfunction()

# zadavu_tests(<name> SOURCES ... [DEPENDS ...]): the test executable <name>_tests of the listed sources
# (paths from the calling folder), linked with the library <name> when there is one, the DEPENDS and
# GoogleTest/GoogleMock, and registered with CTest as one test. Nothing without sources.
function(zadavu_tests name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name}_tests ${ARG_SOURCES})
  zadavu_unity(${name}_tests)
  zadavu_test_file_flags(${name}_tests)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR})
  if(TARGET ${name})
    target_link_libraries(${name}_tests PRIVATE ${name})
  endif()
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  # One CTest entry per test program, not per test case: starting a sanitizer process for each of
  # thousands of cases cost far more than the cases themselves (docs/decisions.md, "Build").
  add_test(NAME ${name}_tests COMMAND ${name}_tests)
  # Headless whatever the developer's display: make test never opens windows. Settings, device
  # identifiers and content go to a home in the build tree, never the user's.
  set_tests_properties(${name}_tests PROPERTIES TIMEOUT 300 ENVIRONMENT
    "ZADAVU_GUI=headless;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data")
endfunction()

# zadavu_tests_on_poll(<name>...): runs each <name>_tests a second time, as <name>_tests_on_poll, with the
# main thread's wait forced onto its poll road (ZADAVU_MAIN_WAIT=poll): the road taken where the system
# refuses io_uring, as the common container runtimes' default seccomp profiles do. A home of its own lets it
# run beside the first. The cases named by zadavu_tests_one_thread are left out.
function(zadavu_tests_on_poll)
  foreach(name ${ARGN})
    if(TARGET ${name}_tests)
      add_test(NAME ${name}_tests_on_poll COMMAND ${name}_tests)
      set(environment "ZADAVU_GUI=headless;ZADAVU_MAIN_WAIT=poll;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home-poll/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home-poll/data")
      get_target_property(cases ${name}_tests ZADAVU_ONE_THREAD_CASES)
      if(cases)
        list(JOIN cases ":" cases)
        list(APPEND environment "GTEST_FILTER=-${cases}")
      endif()
      set_tests_properties(${name}_tests_on_poll PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()

# zadavu_tests_one_thread(<name> <case pattern>...): cases of <name>_tests (GoogleTest patterns) that start
# no thread and never wait on the main thread, and take seconds. They run in the test program's first run
# only: its repeat on the poll road (zadavu_tests_on_poll) and a ThreadSanitizer build would walk the same
# code on the same single thread again.
function(zadavu_tests_one_thread name)
  if(NOT TARGET ${name}_tests)
    return()
  endif()
  set_property(TARGET ${name}_tests APPEND PROPERTY ZADAVU_ONE_THREAD_CASES ${ARGN})
  if(ZADAVU_TSAN)
    list(JOIN ARGN ":" cases)
    set_property(TEST ${name}_tests APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${cases}")
  endif()
endfunction()

# zadavu_test_file_flags(<program>): the compile options of a GoogleTest program's own files, for test
# programs made otherwise than by zadavu_tests too.
function(zadavu_test_file_flags program)
  zadavu_test_options(${program})
  zadavu_precompiled_gtest(${program})
endfunction()

# zadavu_precompiled_gtest(<program>): with ZADAVU_PRECOMPILED_GTEST on, the program's files start from
# GoogleTest and GoogleMock parsed once for every test program (one precompiled header, compiled with the
# test files' own options), not once per unit. Every test file includes them itself all the same, so a
# build without it compiles alike.
function(zadavu_precompiled_gtest program)
  if(NOT ZADAVU_PRECOMPILED_GTEST)
    return()
  endif()
  if(NOT TARGET zadavu_gtest_pch)
    set(source ${CMAKE_BINARY_DIR}/gtest_pch/empty.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "" @ONLY)
    add_library(zadavu_gtest_pch OBJECT ${source})
    zadavu_test_options(zadavu_gtest_pch)
    target_link_libraries(zadavu_gtest_pch PRIVATE GTest::gmock)
    target_precompile_headers(zadavu_gtest_pch PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  target_precompile_headers(${program} REUSE_FROM zadavu_gtest_pch)
endfunction()

# zadavu_test_options(<target>): the compile options of test files, without the precompiled header.
function(zadavu_test_options program)
  # Test programs run threads; and clang refuses a precompiled header made without -pthread in a unit
  # compiled with it (the users of SDL's and GLib's compile flags).
  target_compile_options(${program} PRIVATE -pthread)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Tests reach into locked state from their one thread on purpose; the lock analysis is the libraries'.
    target_compile_options(${program} PRIVATE -Wno-thread-safety)
  endif()
  if(ZADAVU_SANITIZE)
    # UBSan's pointer-use checks stay on in the libraries, whose code they are for: vptr (dynamic type of
    # every polymorphic member access and cast), null and alignment (every member access and reference
    # binding). In a test file nearly all of their sites are in the GoogleTest and standard-library
    # templates it instantiates, and they were about a third of its compile time (docs/decisions.md,
    # "Build"). Test files keep ASan and every other UBSan check; a null access in a test's own code
    # still stops it, as ASan's report of the fault.
    target_compile_options(${program} PRIVATE -fno-sanitize=vptr,null,alignment)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # Each memory access a call to ASan's check rather than the check written out in place: the same
      # checks, in a tenth less compile time, for code that runs once per test. The libraries, whose code
      # the tests run hot, keep the checks in place.
      target_compile_options(${program} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
    endif()
  endif()
endfunction()

# add_zadavu_benchmark(<name> SOURCES ... DEPENDS ...): a Google Benchmark program under bench/.
function(add_zadavu_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_include_directories(${name}_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_bench PRIVATE ${ARG_DEPENDS} benchmark::benchmark_main)
endfunction()

# zadavu_link_programs_whole(): every executable made in the project links each of the project's static
# libraries it reaches as a whole archive (LINK_LIBRARY_OVERRIDE), once. Runs deferred at the end of the
# top folder, when every library and program exists, so a program made in any way (test, benchmark, fuzz
# target, tool) is covered without saying so. The libraries a program names itself move to an interface
# library it links instead: CMake keeps a program's own link items in their order and repeats one that a
# later item depends on, which for a whole archive means its symbols twice. Behind an interface library
# they are all ordered by their dependencies, each once.
function(zadavu_link_programs_whole)
  zadavu_library_targets(libraries ${CMAKE_SOURCE_DIR})
  zadavu_executable_targets(programs ${CMAKE_SOURCE_DIR})
  if(NOT libraries)
    return()
  endif()
  list(JOIN libraries "," whole)
  foreach(program IN LISTS programs)
    get_target_property(items ${program} LINK_LIBRARIES)
    if(NOT items)
      continue()
    endif()
    set(ours)
    set(others)
    foreach(item IN LISTS items)
      if(item IN_LIST libraries)
        list(APPEND ours ${item})
      else()
        list(APPEND others ${item})
      endif()
    endforeach()
    if(NOT ours)
      continue()
    endif()
    add_library(${program}_libraries INTERFACE)
    target_link_libraries(${program}_libraries INTERFACE ${ours})
    set_target_properties(${program} PROPERTIES LINK_LIBRARIES "${program}_libraries;${others}"
                                                LINK_LIBRARY_OVERRIDE "WHOLE_ARCHIVE,${whole}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zadavu_link_programs_whole)

# Our libraries and the third-party ones that draw or show windows.
set(ZADAVU_GUI_LIBRARIES
    "^(platform_gui_.*|framework_application_(gui|drawing|options|app)|framework_controls_.*|zadavu_views|dep::(cairo|rsvg|sdl2))$")

# zadavu_forbid_links(<program> PATTERN <regex> [STILL <library>...]): the configuration fails when the
# program's link line reaches a library whose name matches the regex and that STILL does not name, and
# when a library that STILL names is no longer reached: STILL lists what the program reaches today and is
# to lose, so it only shrinks. Checked at the end of the configuration, when every library exists; nothing
# when the program is not made.
function(zadavu_forbid_links program)
  cmake_parse_arguments(ARG "" "PATTERN" "STILL" ${ARGN})
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES ZADAVU_FORBIDDEN "${ARG_PATTERN}" ZADAVU_STILL "${ARG_STILL}")
    set_property(GLOBAL APPEND PROPERTY ZADAVU_FORBID_PROGRAMS ${program})
  endif()
endfunction()

# zadavu_link_closure(<out> <target>): every library on the target's link line, each as "<name>|<the
# library that names it>", its own dependencies first met first.
function(zadavu_link_closure out target)
  set(seen)
  set(result)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      get_target_property(items ${current} LINK_LIBRARIES)
    else()
      get_target_property(items ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(item IN LISTS items)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item STREQUAL "" OR item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      list(APPEND result "${item}|${current}")
      if(TARGET ${item})
        list(APPEND todo ${item})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zadavu_check_forbidden_links)
  get_property(programs GLOBAL PROPERTY ZADAVU_FORBID_PROGRAMS)
  foreach(program IN LISTS programs)
    get_target_property(pattern ${program} ZADAVU_FORBIDDEN)
    get_target_property(still ${program} ZADAVU_STILL)
    zadavu_link_closure(closure ${program})
    set(reached)
    foreach(entry IN LISTS closure)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 library)
      list(GET entry 1 by)
      if(library MATCHES "${pattern}")
        list(APPEND reached ${library})
        if(NOT library IN_LIST still)
          message(SEND_ERROR "${program} must not link ${library} (named by ${by})")
        endif()
      endif()
    endforeach()
    foreach(library IN LISTS still)
      if(NOT library IN_LIST reached)
        message(SEND_ERROR "${program} no longer links ${library}: take it off the STILL list")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zadavu_check_forbidden_links)

# zadavu_check_headers(): every header must compile on its own. Each *.h below the top folders that hold
# the project's libraries (platform/, foundation/, ...) gets a generated unit in the build tree that
# includes it twice (the second time proves the include guard). The units of the headers in one library's
# source folders (sub-folders included) form the OBJECT library <library>_headers, built against that
# library; headers in no library's folder (shared test helpers) form <top folder>_shared_headers, built
# against every library of their top folder. One more unit, zadavu_headers_together, includes every header
# outside tests/ folders in path order, so that no header breaks one that comes after it. All of them are
# part of the default build, compiled syntax-only (zadavu_syntax_only). Call once, after the last
# add_subdirectory.
#
# A header that a source file of its own library includes before anything else is already compiled alone,
# with that library's flags, by the library's build; it gets no unit of its own (zadavu_opens_alone), as
# long as it starts with "#pragma once", which is what the second include proved. In a library compiled in
# unity batches only the file that opens a batch is compiled with nothing before it; the headers the
# others open get their units.
function(zadavu_check_headers)
  zadavu_library_targets(libraries ${PROJECT_SOURCE_DIR})
  set(tops)
  foreach(library IN LISTS libraries)
    get_target_property(source_dir ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    set(folders_${library})
    zadavu_compiles_as_checked(plain ${library})
    get_target_property(batched ${library} ZADAVU_BATCHED)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      # Generated sources (compiled-in resources) sit in the build tree, which is no library's folder: its
      # folder would make "build" a top folder and glob the headers of every build tree below it.
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE generated)
      if(generated)
        continue()
      endif()
      # A file that follows another in its batch is not compiled alone; the one that opens a batch is.
      if(plain AND NOT source IN_LIST batched)
        zadavu_opens_alone(first ${source} ${source_dir})
        if(first)
          string(MAKE_C_IDENTIFIER "${first}" key)
          list(APPEND opened_${key} ${library})
        endif()
      endif()
      cmake_path(GET source PARENT_PATH folder)
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE folder)
      if(folder MATCHES "^(\\.|$)") # outside the tree, or its root
        continue()
      endif()
      list(APPEND folders_${library} ${folder})
      string(REGEX REPLACE "/.*" "" top ${folder})
      list(APPEND tops ${top})
      list(APPEND libraries_${top} ${library})
    endforeach()
    list(REMOVE_DUPLICATES folders_${library})
  endforeach()
  list(REMOVE_DUPLICATES tops)

  set(owners)
  set(together)
  foreach(top IN LISTS tops)
    list(REMOVE_DUPLICATES libraries_${top})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${top}/*.h)
    list(SORT headers)
    foreach(header IN LISTS headers)
      # The library whose source folder holds the header most closely.
      set(owner ${top}_shared)
      set(best -1)
      foreach(library IN LISTS libraries_${top})
        foreach(folder IN LISTS folders_${library})
          string(FIND "${header}" "${folder}/" at)
          string(LENGTH "${folder}" length)
          if(at EQUAL 0 AND length GREATER best)
            set(owner ${library})
            set(best ${length})
          endif()
        endforeach()
      endforeach()
      if(NOT header MATCHES "(^|/)tests/")
        list(APPEND together ${header})
      endif()
      string(MAKE_C_IDENTIFIER "${header}" key)
      if(owner IN_LIST opened_${key})
        file(STRINGS ${PROJECT_SOURCE_DIR}/${header} directive REGEX "^[ \t]*#" LIMIT_COUNT 1)
        if(directive MATCHES "^[ \t]*#[ \t]*pragma[ \t]+once[ \t]*$")
          continue()
        endif()
      endif()
      string(REGEX REPLACE "[^A-Za-z0-9_]" "_" unit ${header})
      set(unit ${CMAKE_BINARY_DIR}/header_check/${unit}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n#include \"${header}\"\n" @ONLY)
      list(APPEND owners ${owner})
      list(APPEND units_${owner} ${unit})
    endforeach()
    set(against_${top}_shared ${libraries_${top}})
  endforeach()

  list(REMOVE_DUPLICATES owners)
  zadavu_std_pch(std_pch)
  set(units)
  foreach(owner IN LISTS owners)
    list(APPEND units ${units_${owner}})
  endforeach()
  zadavu_std_pch_choices(choices "${std_pch}" ${units})
  foreach(owner IN LISTS owners)
    add_library(${owner}_headers OBJECT ${units_${owner}})
    if(choices_checks)
      # Checked in one process (the build still exports the units' compiles, which the scan reads);
      # building the target checks them one process a unit.
      set_target_properties(${owner}_headers PROPERTIES EXCLUDE_FROM_ALL ON)
      zadavu_check_headers_in_one(${owner} ${choices} ${choices_checks} ${units_${owner}})
    endif()
    if(DEFINED against_${owner})
      target_link_libraries(${owner}_headers PRIVATE ${against_${owner}})
    else()
      target_link_libraries(${owner}_headers PRIVATE ${owner})
    endif()
    if(TARGET GTest::gmock)
      target_link_libraries(${owner}_headers PRIVATE GTest::gmock)
    endif()
    zadavu_syntax_only(${owner}_headers STD_PCH ${std_pch} STD_PCH_CHOICES ${choices})
  endforeach()

  if(choices_checks)
    get_property(stamps DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY ZADAVU_HEADER_CHECKS)
    add_custom_target(zadavu_header_checks ALL DEPENDS ${stamps})
  endif()

  if(together)
    list(SORT together)
    list(TRANSFORM together PREPEND "#include \"")
    list(TRANSFORM together APPEND "\"")
    list(JOIN together "\n" content)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/header_check/together.cpp CONTENT "${content}\n" @ONLY)
    add_library(zadavu_headers_together OBJECT ${CMAKE_BINARY_DIR}/header_check/together.cpp)
    target_link_libraries(zadavu_headers_together PRIVATE ${libraries})
    zadavu_syntax_only(zadavu_headers_together COMPILER ${ZADAVU_HEADERS_TOGETHER_CXX})
  endif()
endfunction()

# zadavu_compiles_as_checked(<out> <library>): true when the library's own files compile with the flags its
# header-check units get from linking it: no definitions, options or include folders of its own, private
# dependencies only on imported libraries that add none either (a link-only library such as sqlite).
function(zadavu_compiles_as_checked out library)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
  get_target_property(definitions ${library} COMPILE_DEFINITIONS)
  get_target_property(options ${library} COMPILE_OPTIONS)
  get_target_property(includes ${library} INCLUDE_DIRECTORIES)
  get_target_property(public_includes ${library} INTERFACE_INCLUDE_DIRECTORIES)
  get_directory_property(top_options DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
  if(definitions OR NOT options STREQUAL top_options OR NOT includes STREQUAL public_includes)
    return()
  endif()
  foreach(item IN LISTS interface)
    if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      zadavu_adds_compile_flags(adds ${CMAKE_MATCH_1})
      if(adds)
        return()
      endif()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# zadavu_adds_compile_flags(<out> <item>): false only for an imported library that gives its users no
# include folder (beyond the compiler's own), definition or option, itself or through what it links; true
# for anything else that is a target (our own libraries included), false for a plain library name.
function(zadavu_adds_compile_flags out item)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT TARGET ${item})
    return()
  endif()
  get_target_property(imported ${item} IMPORTED)
  if(NOT imported)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES)
    get_target_property(value ${item} ${property})
    if(value AND property MATCHES "INCLUDE")
      # The compiler's own folders (/usr/include) never reach the command line.
      list(REMOVE_ITEM value ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    endif()
    if(value)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    zadavu_adds_compile_flags(adds ${link})
    if(adds)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# zadavu_opens_alone(<out> <source> <folder>): the header (path from the project root) that the source file
# includes before any other line of code or directive, or nothing when it starts otherwise or carries
# flags of its own.
function(zadavu_opens_alone out source folder)
  set(${out} "" PARENT_SCOPE)
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    get_source_file_property(value ${source} DIRECTORY ${folder} ${property})
    if(value)
      return()
    endif()
  endforeach()
  # The first line that is neither blank nor a comment.
  file(STRINGS ${source} first REGEX "^[ \t]*[^ \t/*]" LIMIT_COUNT 1)
  if(first MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"[ \t]*(//.*)?$")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  endif()
endfunction()

# zadavu_check_include_order(<name> <header>...): one generated unit including the headers in that order,
# for orders that once failed to compile.
function(zadavu_check_include_order name)
  list(TRANSFORM ARGN PREPEND "#include \"" OUTPUT_VARIABLE lines)
  list(TRANSFORM lines APPEND "\"")
  list(JOIN lines "\n" content)
  set(unit ${CMAKE_BINARY_DIR}/header_check/order/${name}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "${content}\n" @ONLY)
  add_library(${name}_include_order OBJECT ${unit})
  target_include_directories(${name}_include_order PRIVATE ${PROJECT_SOURCE_DIR})
  zadavu_syntax_only(${name}_include_order)
endfunction()

# zadavu_syntax_only(<target> [COMPILER <cxx>] [STD_PCH <list>]): the target's units are only parsed and
# their templates instantiated, with the target's own includes, definitions and warnings (-Werror
# included), but no code is generated, with no sanitizers and no debug information
# (cmake/compile_syntax_only.sh). For the header checks, whose objects nobody links: a header's inline
# functions are not emitted by a unit that only includes it, so a full compile checked nothing more, for
# about 30 % more CPU time. With COMPILER (when not empty), the units are parsed by that compiler instead
# of the build's own; with STD_PCH (when not empty), a unit starts from the first of those sets of
# precompiled standard headers it reaches whole anyway (zadavu_std_pch), as chosen for it in the folder
# STD_PCH_CHOICES, or, when that is empty, by its own scan.
function(zadavu_syntax_only target)
  cmake_parse_arguments(ARG "" "COMPILER;STD_PCH;STD_PCH_CHOICES" "" ${ARGN})
  set(launcher ${ZADAVU_TOOL_ENV} ${PROJECT_SOURCE_DIR}/cmake/compile_syntax_only.sh)
  if(ARG_COMPILER)
    list(APPEND launcher --compiler ${ARG_COMPILER})
  endif()
  if(ARG_STD_PCH AND ARG_STD_PCH_CHOICES)
    list(APPEND launcher --std-pch-choices ${ARG_STD_PCH_CHOICES})
    add_dependencies(${target} zadavu_std_pch zadavu_std_pch_choices)
    set_target_properties(${target} PROPERTIES EXPORT_COMPILE_COMMANDS ON)
  elseif(ARG_STD_PCH)
    list(APPEND launcher --std-pch ${ARG_STD_PCH})
    add_dependencies(${target} zadavu_std_pch)
  endif()
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

# zadavu_std_pch(<out>): with ZADAVU_STD_PCH on and clang the compiler, precompiles each set of standard
# headers of ZADAVU_STD_PCH_SETS for the header checks' units; <out> is the file that lists them in that
# order, in which a unit takes the first it reaches whole (empty otherwise). Made with the units' language
# options; -pthread, which some units have and clang asks to match, is given to every unit that uses one.
function(zadavu_std_pch out)
  set(${out} "" PARENT_SCOPE)
  if(NOT ZADAVU_STD_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/std_pch)
  set(lines)
  set(files)
  set(index 0)
  foreach(set_headers IN LISTS ZADAVU_STD_PCH_SETS)
    math(EXPR index "${index} + 1")
    separate_arguments(headers UNIX_COMMAND "${set_headers}")
    list(TRANSFORM headers PREPEND "#include <" OUTPUT_VARIABLE includes)
    list(TRANSFORM includes APPEND ">")
    list(JOIN includes "\n" content)
    file(CONFIGURE OUTPUT ${folder}/${index}.h CONTENT "${content}\n" @ONLY)
    add_custom_command(OUTPUT ${folder}/${index}.pch
      COMMAND env ${ZADAVU_TOOL_ENV} ${CMAKE_CXX_COMPILER}
              ${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION} -pthread -x c++-header ${folder}/${index}.h -o ${folder}/${index}.pch -MD -MF ${folder}/${index}.pch.d
      DEPENDS ${folder}/${index}.h DEPFILE ${folder}/${index}.pch.d
      COMMENT "Precompiling standard headers for the header checks (${index})" VERBATIM)
    list(JOIN headers " " names)
    list(APPEND lines "${folder}/${index}.pch ${names}")
    list(APPEND files ${folder}/${index}.pch)
  endforeach()
  list(JOIN lines "\n" content)
  file(CONFIGURE OUTPUT ${folder}/sets.txt CONTENT "${content}\n" @ONLY)
  add_custom_target(zadavu_std_pch DEPENDS ${files})
  set(${out} ${folder}/sets.txt PARENT_SCOPE)
endfunction()

# zadavu_std_pch_choices(<out> <sets> <unit>...): with the list of sets <sets> (zadavu_std_pch), a
# clang-scan-deps of the compiler's version and Python, one build step scans every unit in one process
# (cmake/std_pch_choices.py: a clang start per unit cost more than its scan) and writes each unit's choice
# into the folder <out> names; each unit depends on its own choice, and the step on every file it scanned.
# <out> is empty otherwise, and each unit scans itself. The step reads the units' compile commands, which
# their targets export (EXPORT_COMPILE_COMMANDS) whatever CMAKE_EXPORT_COMPILE_COMMANDS says.
function(zadavu_std_pch_choices out sets)
  set(${out} "" PARENT_SCOPE)
  if(NOT sets OR NOT ARGN)
    return()
  endif()
  # Its own version: the scan must evaluate each condition as the compiler does.
  cmake_path(GET CMAKE_CXX_COMPILER PARENT_PATH compiler_folder)
  file(REAL_PATH ${CMAKE_CXX_COMPILER} compiler)
  cmake_path(GET compiler PARENT_PATH real_folder)
  string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
  find_program(ZADAVU_CLANG_SCAN_DEPS clang-scan-deps PATHS ${real_folder} NO_DEFAULT_PATH
               DOC "clang-scan-deps of the compiler's version, which scans the header checks' units")
  find_program(ZADAVU_CLANG_SCAN_DEPS clang-scan-deps-${major} PATHS ${compiler_folder})
  find_program(ZADAVU_CLANG_CHECK clang-check PATHS ${real_folder} NO_DEFAULT_PATH
               DOC "clang-check of the compiler's version, which parses each library's header checks in one process")
  find_program(ZADAVU_CLANG_CHECK clang-check-${major} PATHS ${compiler_folder})
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT ZADAVU_CLANG_SCAN_DEPS OR NOT Python3_Interpreter_FOUND)
    return()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/std_pch)
  set(checks)
  if(ZADAVU_CLANG_CHECK)
    set(checks ${folder}/checks)
  endif()
  list(JOIN ARGN "\n" content)
  file(CONFIGURE OUTPUT ${folder}/units.txt CONTENT "${content}\n" @ONLY)
  set(choices)
  foreach(unit IN LISTS ARGN)
    cmake_path(GET unit FILENAME name)
    list(APPEND choices ${folder}/choices/${name})
    set_source_files_properties(${unit} PROPERTIES OBJECT_DEPENDS ${folder}/choices/${name})
  endforeach()
  set(script ${PROJECT_SOURCE_DIR}/cmake/std_pch_choices.py)
  add_custom_command(OUTPUT ${folder}/scan_commands.json
    COMMAND ${Python3_EXECUTABLE} ${script} database ${CMAKE_BINARY_DIR}/compile_commands.json ${folder}/units.txt
            ${folder}/scan_commands.json
    DEPENDS ${script} ${CMAKE_BINARY_DIR}/compile_commands.json ${folder}/units.txt
    COMMENT "Listing the header checks' compile commands for their scan" VERBATIM)
  add_custom_command(OUTPUT ${folder}/choices.txt BYPRODUCTS ${choices}
    COMMAND ${Python3_EXECUTABLE} ${script} choose ${ZADAVU_CLANG_SCAN_DEPS} ${folder}/scan_commands.json ${sets}
            ${folder}/choices ${folder}/choices.txt ${folder}/choices.d ${checks}
    DEPENDS ${script} ${folder}/scan_commands.json ${sets}
    DEPFILE ${folder}/choices.d
    COMMENT "Scanning the header checks' units for the standard headers they reach" VERBATIM)
  add_custom_target(zadavu_std_pch_choices DEPENDS ${folder}/choices.txt)
  set(${out} ${folder}/choices PARENT_SCOPE)
  set(${out}_checks ${checks} PARENT_SCOPE)
endfunction()

# zadavu_check_headers_in_one(<owner> <choices> <checks> <unit>...): the owner's header-check units parsed
# in one clang-check process (cmake/check_headers.py), from the choices and checks zadavu_std_pch_choices
# made; they are checked again when a file one of them reaches, its choice or its compile changes. The
# step's stamp goes to the list ZADAVU_HEADER_CHECKS of the project's folder.
function(zadavu_check_headers_in_one owner choices checks)
  set(choice_files)
  foreach(unit IN LISTS ARGN)
    cmake_path(GET unit FILENAME name)
    list(APPEND choice_files ${choices}/${name})
  endforeach()
  file(STRINGS ${CMAKE_BINARY_DIR}/std_pch/sets.txt sets)
  list(TRANSFORM sets REPLACE " .*" "")
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_headers.py)
  set(stamp ${CMAKE_BINARY_DIR}/header_check/${owner}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND env ${ZADAVU_TOOL_ENV} ${Python3_EXECUTABLE} ${script} ${ZADAVU_CLANG_CHECK} ${checks} ${stamp} ${ARGN}
    DEPENDS ${script} ${ZADAVU_CLANG_CHECK} ${ARGN} ${choice_files} ${sets} ${CMAKE_BINARY_DIR}/std_pch/scan_commands.json
    DEPFILE ${stamp}.d
    COMMENT "Checking the headers of ${owner} alone" VERBATIM)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY ZADAVU_HEADER_CHECKS ${stamp})
endfunction()

# zadavu_unity(<target>): with ZADAVU_UNITY on, the target's sources compile in as few batches as hold
# at most ZADAVU_UNITY_BATCH_SIZE files each, of even size (40 files make two of 20, not 32 and 8),
# each batch one unit (CMake's unity build), so the headers they share (GoogleTest above all) are parsed
# once per batch, not once per file. Files of one target must then not define the same names in their
# anonymous namespaces. A file that cannot share a unit says why beside its SKIP_UNITY_BUILD_INCLUSION
# property.
function(zadavu_unity target)
  if(NOT ZADAVU_UNITY)
    return()
  endif()
  set(size ${ZADAVU_UNITY_BATCH_SIZE})
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH sources count)
  if(size GREATER 0 AND count GREATER size)
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${size})
endfunction()

# zadavu_unity_libraries(): with ZADAVU_UNITY on, each of the project's libraries compiles its files in
# batches of at most ZADAVU_LIBRARY_UNITY_BATCH_SIZE, of even size, one unit each: at -O0 under the
# sanitizers most of a library unit is code generation of the inline and template functions its headers
# share with the unit beside it, and a batch emits them once (docs/decisions.md, "Build"). Files of one
# library must then not define the same names in their anonymous namespaces or as static functions. A file
# with flags of its own, or one marked SKIP_UNITY_BUILD_INCLUSION (with the reason beside it), compiles
# alone. The batches are explicit groups (UNITY_GROUP), so the header check knows which file opens each
# one: the library property ZADAVU_BATCH_LEADERS lists them, ZADAVU_BATCHED the files that follow one.
# Called once, after the last add_subdirectory, when every library has all its sources.
function(zadavu_unity_libraries)
  if(NOT ZADAVU_UNITY)
    return()
  endif()
  zadavu_library_targets(libraries ${PROJECT_SOURCE_DIR})
  foreach(library IN LISTS libraries)
    get_target_property(source_dir ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    set(batchable)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      # Relative paths would be read from this folder, not the library's.
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      set(alone FALSE)
      foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} DIRECTORY ${source_dir} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
      if(NOT alone)
        list(APPEND batchable ${source})
      endif()
    endforeach()
    list(LENGTH batchable count)
    if(count LESS 2)
      continue()
    endif()
    set(size ${ZADAVU_LIBRARY_UNITY_BATCH_SIZE})
    if(size LESS_EQUAL 0 OR size GREATER count)
      set(size ${count})
    endif()
    math(EXPR batches "(${count} + ${size} - 1) / ${size}")
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
    set(index 0)
    set(leaders)
    set(followers)
    foreach(source IN LISTS batchable)
      math(EXPR batch "${index} / ${size}")
      math(EXPR place "${index} % ${size}")
      set_source_files_properties(${source} DIRECTORY ${source_dir} PROPERTIES UNITY_GROUP ${library}_${batch})
      if(place EQUAL 0)
        list(APPEND leaders ${source})
      else()
        list(APPEND followers ${source})
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    set_target_properties(${library} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP
                                                ZADAVU_BATCH_LEADERS "${leaders}" ZADAVU_BATCHED "${followers}")
  endforeach()
endfunction()

# zadavu_library_targets(<out> <folder>): the library targets made in folder and the folders below it.
function(zadavu_library_targets out folder)
  zadavu_targets_of_type(result ${folder} "^(STATIC|SHARED|MODULE)_LIBRARY$")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zadavu_executable_targets(<out> <folder>): the executables made in folder and the folders below it.
function(zadavu_executable_targets out folder)
  zadavu_targets_of_type(result ${folder} "^EXECUTABLE$")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zadavu_targets_of_type out folder type_pattern)
  set(result)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "${type_pattern}")
      list(APPEND result ${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    zadavu_targets_of_type(below ${sub} "${type_pattern}")
    list(APPEND result ${below})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
