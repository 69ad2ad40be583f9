# add_zadavu_library(<name> SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...] [TEST_DEPENDS ...])
#
# Makes the static library <name> from SOURCES. Includes are written from the project root
# ("foundation/objects/Object.h"). When the calling folder has a tests/ folder, every *.cpp in it
# becomes the test executable <name>_tests, linked with GoogleTest/GoogleMock and registered with CTest.
#
# Our own libraries are linked whole: classes register themselves during static initialisation, and a
# plain static link would drop the object files that nothing names directly.
function(zadavu_link_list out)
  set(result)
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^dep::" OR lib MATCHES "::" OR NOT TARGET ${lib})
      list(APPEND result ${lib})
    else()
      list(APPEND result "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(add_zadavu_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  zadavu_link_list(depends ${ARG_DEPENDS})
  zadavu_link_list(private_depends ${ARG_PRIVATE_DEPENDS})
  target_link_libraries(${name} PUBLIC ${depends} PRIVATE ${private_depends})
  zadavu_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests ${ARG_TEST_DEPENDS})
endfunction()

# zadavu_tests(<name> <folder> [extra libraries...]): the test executable of <name> from <folder>/*.cpp.
function(zadavu_tests name folder)
  if(NOT BUILD_TESTING)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR})
  if(TARGET ${name})
    target_link_libraries(${name}_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  endif()
  zadavu_link_list(extra ${ARGN})
  target_link_libraries(${name}_tests PRIVATE ${extra} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# add_zadavu_benchmark(<name> SOURCES ... DEPENDS ...): a Google Benchmark program under bench/.
function(add_zadavu_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_include_directories(${name}_bench PRIVATE ${PROJECT_SOURCE_DIR})
  zadavu_link_list(depends ${ARG_DEPENDS})
  target_link_libraries(${name}_bench PRIVATE ${depends} benchmark::benchmark_main)
endfunction()
