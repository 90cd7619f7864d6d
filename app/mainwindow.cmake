# The main window TfmMainBlack with its lifecycle, settings, bindings, polling
# and panel hooks (duradez_mainwindow), and the duradez executable. The panel's
# units (panel/*.cpp) are added to it by panel/CMakeLists.txt.
# Included from app/CMakeLists.txt; waits for the link and the shell libraries.
if(NOT TARGET duradez_link OR NOT TARGET duradez_shell OR NOT TARGET duradez_platform)
  return()
endif()

add_library(duradez_mainwindow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fDuradez.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fDuradez.h
  ${CMAKE_CURRENT_LIST_DIR}/fDuradezSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fDuradezBindings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fDuradezTray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fDuradezShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrayIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrayIcon.h
  ${CMAKE_SOURCE_DIR}/platform/TickClock.cpp
  ${CMAKE_SOURCE_DIR}/platform/TickClock.h)
target_include_directories(duradez_mainwindow PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(duradez_mainwindow PUBLIC
  duradez_link duradez_platform duradez_shell duradez_desktop duradez_core Qt6::Widgets)
target_compile_options(duradez_mainwindow PRIVATE ${DURADEZ_WARNINGS})
target_compile_definitions(duradez_mainwindow PRIVATE
  DURADEZ_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

add_executable(duradez ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(duradez PRIVATE duradez_mainwindow)
target_compile_options(duradez PRIVATE ${DURADEZ_WARNINGS})
