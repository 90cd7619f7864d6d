# Starting the panel at log-in (the XDG autostart entry), as duradez_autostart:
# plain C++, for the program entry's --autostart switch.
# Included from app/CMakeLists.txt.
add_library(duradez_autostart STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Autostart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Autostart.h)
target_include_directories(duradez_autostart PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(duradez_autostart PRIVATE ${DURADEZ_WARNINGS})
