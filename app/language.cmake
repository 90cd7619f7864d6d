# The program in the person's language (duradez_language): the translations of
# every text the panel's program shows, compiled from translations/*.ts into the
# library's resources (":/i18n/duradez_<language>.qm"), and the loader that picks
# the desktop's language. Included from app/CMakeLists.txt.
#
# The English texts in the sources are the originals. After a text was added or
# changed, bring the .ts files up to date and translate what lupdate marks:
#   cmake --build build/test --target update_translations
# (scripts/check-translations fails while a shipped language has an unfinished
# or obsolete text.)
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

add_library(duradez_language STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Language.h)
target_include_directories(duradez_language PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(duradez_language PUBLIC Qt6::Core)
target_compile_options(duradez_language PRIVATE ${DURADEZ_WARNINGS})

# Every text a person reads comes from the panel's program: the shell, the
# dialogs and the panel. duradez-ctl and duradez-sim stay English (scripts read them).
file(GLOB duradez_translated_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h
  ${CMAKE_SOURCE_DIR}/panel/*.cpp ${CMAKE_SOURCE_DIR}/panel/*.h
  ${CMAKE_SOURCE_DIR}/widgets/*.cpp ${CMAKE_SOURCE_DIR}/widgets/*.h)
file(GLOB duradez_ts_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/duradez_*.ts)
qt_add_translations(duradez_language
  TS_FILES ${duradez_ts_files}
  SOURCES ${duradez_translated_sources}
  # No line numbers: they would change with every edit of a source and make
  # the .ts files differ on each merge.
  LUPDATE_OPTIONS -locations none -no-obsolete
  LRELEASE_OPTIONS -silent)
target_link_libraries(duradez PRIVATE duradez_language)
