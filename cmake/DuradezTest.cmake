# add_duradez_test: one test program, registered with ctest test by test.
#
#   add_duradez_test(<name>
#     LABEL <label>                   the ctest label (scripts/test runs by label)
#     MAIN gui|core|gtest|gmock       gui: tests/support/main/test_main.cpp with a
#                                     QApplication on the offscreen platform (the
#                                     entry sets it, for the programs the tests
#                                     start too, unless QT_QPA_PLATFORM names one);
#                                     core: the same with a QCoreApplication;
#                                     gtest, gmock: the plain entries of GoogleTest
#     SOURCES <file>...
#     [LIBRARIES <library>...]        every duradez_* library must exist
#     [DEFINITIONS <definition>...]
#     [DEPENDS <target>...]           built first (programs the tests run); must exist
#     [APPLICATION_NAME <name>]       with MAIN gui: the application's name, and it
#                                     outlives its last window, as the panel does
#     [TIMEOUT <seconds>]             each test's ctest time-out, where a test may
#                                     take longer than ctest's default allows
#     [OFFSCREEN]                     runs the tests with QT_QPA_PLATFORM=offscreen
#                                     (for the entries other than gui)
#     [SCALE_FACTORS <factor>...])    with MAIN gui: registers every test once per
#                                     factor, named "at<factor>x.<test>", with
#                                     QT_SCALE_FACTOR set to it (high-density screens)
#
# A library or program that a test needs and that the build does not have stops
# the configuration: a test program is never left out in silence.
include(GoogleTest)

set(DURADEZ_TEST_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/support/main/test_main.cpp)

function(add_duradez_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "OFFSCREEN" "LABEL;MAIN;APPLICATION_NAME;TIMEOUT"
                        "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;SCALE_FACTORS")
  if(T_UNPARSED_ARGUMENTS OR NOT T_LABEL OR NOT T_SOURCES)
    message(FATAL_ERROR "add_duradez_test(${name}): needs LABEL and SOURCES (unknown: ${T_UNPARSED_ARGUMENTS})")
  endif()
  # A missing DEPENDS target stops the generation by itself (add_dependencies,
  # policy CMP0046); a missing library would only fail the link.
  foreach(needed IN LISTS T_LIBRARIES)
    if(needed MATCHES "^duradez" AND NOT TARGET ${needed})
      message(FATAL_ERROR "The test program ${name} needs ${needed}, which this build does not have.")
    endif()
  endforeach()

  add_executable(${name} ${T_SOURCES})
  if(T_MAIN STREQUAL "gui")
    target_sources(${name} PRIVATE ${DURADEZ_TEST_MAIN})
    target_compile_definitions(${name} PRIVATE DURADEZ_TEST_GUI)
    target_link_libraries(${name} PRIVATE Qt6::Widgets GTest::gmock)
  elseif(T_MAIN STREQUAL "core")
    target_sources(${name} PRIVATE ${DURADEZ_TEST_MAIN})
    target_link_libraries(${name} PRIVATE Qt6::Core GTest::gmock)
  elseif(T_MAIN STREQUAL "gtest")
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  elseif(T_MAIN STREQUAL "gmock")
    target_link_libraries(${name} PRIVATE GTest::gmock_main)
  else()
    message(FATAL_ERROR "add_duradez_test(${name}): MAIN is gui, core, gtest or gmock, not '${T_MAIN}'")
  endif()
  if(T_APPLICATION_NAME)
    target_compile_definitions(${name} PRIVATE DURADEZ_TEST_APPLICATION_NAME="${T_APPLICATION_NAME}")
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES})
  target_compile_options(${name} PRIVATE ${DURADEZ_WARNINGS})
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(properties LABELS ${T_LABEL})
  if(T_OFFSCREEN)
    list(APPEND properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  if(NOT T_SCALE_FACTORS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    return()
  endif()
  # ENVIRONMENT takes one variable here: the platform comes from the gui entry.
  if(NOT T_MAIN STREQUAL "gui" OR T_OFFSCREEN)
    message(FATAL_ERROR "add_duradez_test(${name}): SCALE_FACTORS needs MAIN gui, without OFFSCREEN")
  endif()
  foreach(scale IN LISTS T_SCALE_FACTORS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "at${scale}x."
                         PROPERTIES ${properties} ENVIRONMENT "QT_SCALE_FACTOR=${scale}")
  endforeach()
endfunction()
