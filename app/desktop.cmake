# Living on the desktop: the settings change monitor with the program restart
# (RegistryMon) and the options dialog (fOptions), as duradez_desktop.
# Included from app/CMakeLists.txt.

add_library(duradez_desktop STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RegistryMon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryMon.h
  ${CMAKE_CURRENT_LIST_DIR}/fOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fOptions.h)
target_include_directories(duradez_desktop PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(duradez_desktop PUBLIC duradez_platform duradez_link Qt6::Widgets)
target_compile_options(duradez_desktop PRIVATE ${DURADEZ_WARNINGS})
