# The application object TDuradezApp and the main window TfmMainBlack
# (duradez_mainwindow): the settings, the room session and the panel put
# together with the tray, the options and the settings monitor; and the
# duradez executable. Included from app/CMakeLists.txt.

add_library(duradez_mainwindow STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DuradezApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DuradezApp.h
  ${CMAKE_CURRENT_LIST_DIR}/fDuradez.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fDuradez.h
  ${CMAKE_CURRENT_LIST_DIR}/fDuradezTray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fDuradezShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fSetup.h
  ${CMAKE_CURRENT_LIST_DIR}/TrayIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrayIcon.h)
target_include_directories(duradez_mainwindow PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(duradez_mainwindow PUBLIC
  duradez_panel duradez_room duradez_settings duradez_shell duradez_desktop Qt6::Widgets)
target_compile_options(duradez_mainwindow PRIVATE ${DURADEZ_WARNINGS})
target_compile_definitions(duradez_mainwindow PRIVATE
  DURADEZ_VERSION="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

add_executable(duradez ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(duradez PRIVATE duradez_mainwindow)
target_compile_options(duradez PRIVATE ${DURADEZ_WARNINGS})
