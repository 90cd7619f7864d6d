# The program entry's command line and the demo room (duradez_entry), and what
# the duradez executable takes from them: its options, its version, the
# autostart entry. Included from app/CMakeLists.txt after the main window.

add_library(duradez_entry STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h
  ${CMAKE_CURRENT_LIST_DIR}/Demo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Demo.h)
target_include_directories(duradez_entry PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(duradez_entry PUBLIC duradez_shell Qt6::Core)
target_compile_options(duradez_entry PRIVATE ${DURADEZ_WARNINGS})
# The demo's simulator when it is not installed beside the executable.
target_compile_definitions(duradez_entry PRIVATE DURADEZ_BUILD_SIM="${CMAKE_BINARY_DIR}/tools/sim/duradez-sim")

target_link_libraries(duradez PRIVATE duradez_entry duradez_autostart)
target_compile_definitions(duradez PRIVATE DURADEZ_VERSION="${PROJECT_VERSION}")
