# The test hook (DURADEZ_TEST_HOOK): a command socket for the soak and
# footprint drivers, inert unless that variable is set. Part of the main window
# library so that the executable's entry can install it.
target_sources(duradez_mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TestHook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestHook.h)
