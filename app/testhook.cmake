# The test hook (DURADEZ_TEST_HOOK): a command socket for the soak and
# footprint drivers, inert unless that variable is set. Part of the main window
# library so that the executable's entry can install it.
target_sources(duradez_mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TestHook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestHook.h)
# Test builds let the hook break the panel on purpose ("fault ..."), so that the
# soak's checks can be seen to fail; a build without tests has no such command.
if(DURADEZ_TESTS)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/TestHook.cpp PROPERTIES COMPILE_DEFINITIONS DURADEZ_TEST_FAULTS)
endif()
