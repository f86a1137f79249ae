# vidorra_add_tests(<prefix> LIBS <libs...>)
# Builds every *_test.cpp in the calling folder into its own GoogleTest executable,
# so that one broken test file never stops the others from building.
set(VIDORRA_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data)
set(VIDORRA_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)

function(vidorra_add_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    # Tests write and read their picture and video fixtures with OpenCV's codecs, which the
    # engine itself only loads as a module.
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} opencv_imgcodecs opencv_videoio GTest::gtest GTest::gtest_main
                                            GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      VIDORRA_TEST_DATA_DIR="${VIDORRA_TEST_DATA_DIR}"
      VIDORRA_RUN_DIR="${VIDORRA_RUN_DIR}")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VIDORRA_TEST_BIN_DIR})
    # One label per test (the discovery script cannot pass a list): the subsystem, and for
    # *_concurrency_test.cpp files "<subsystem>_concurrency", which scripts/test.sh also runs
    # under ThreadSanitizer (ctest -L takes a pattern, so -L effects still selects them).
    set(label ${prefix})
    if(name MATCHES "concurrency_test$")
      set(label ${prefix}_concurrency)
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${VIDORRA_TEST_BIN_DIR}
      PROPERTIES LABELS ${label} TIMEOUT 120)
  endforeach()
endfunction()

# vidorra_add_library(<target> SOURCES <files...> [PUBLIC <libs...>] [DEFINITIONS <defs...>])
# A static library of the calling folder, its sources listed (a new file joins a library only
# by being named here). The source root is the include root: "effects/Picture.h".
function(vidorra_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;DEFINITIONS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "vidorra_add_library(${target}): no SOURCES")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PUBLIC ${ARG_DEFINITIONS})
  endif()
endfunction()
