# Runs with cmake -P: -DBUILD_DIR=<configured build tree> -DWORK_DIR=<scratch folder> -DMODE=install|deb.
#   install: cmake --install into a temporary DESTDIR with prefix /usr; the tree
#            must hold exactly the files a user's system gets.
#   deb:     cpack builds the Debian package; its control data names the
#            package, its dependencies and the same files.
cmake_minimum_required(VERSION 3.25)

set(expected
  usr/bin/duradez
  usr/bin/duradez-ctl
  usr/bin/duradez-sim
  usr/share/applications/duradez.desktop
  usr/share/doc/duradez/README.md
  usr/share/doc/duradez/deployment.md
  usr/share/doc/duradez/examples/duradez.desktop
  usr/share/man/man1/duradez.1.gz
  usr/share/man/man1/duradez-ctl.1.gz
  usr/share/man/man1/duradez-sim.1.gz
  usr/share/metainfo/duradez.metainfo.xml)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/duradez.png)
endforeach()
list(SORT expected)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${code}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(compare_files actual what)
  list(SORT actual)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  if(missing OR extra)
    list(JOIN missing "\n  " missing_text)
    list(JOIN extra "\n  " extra_text)
    message(FATAL_ERROR "${what}\nmissing:\n  ${missing_text}\nunexpected:\n  ${extra_text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "install")
  set(root ${WORK_DIR}/root)
  run(${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr)
  file(GLOB_RECURSE installed RELATIVE ${root} ${root}/*)
  compare_files("${installed}" "cmake --install did not install the expected files")
  foreach(program duradez duradez-ctl duradez-sim)
    execute_process(COMMAND test -x ${root}/usr/bin/${program} RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "usr/bin/${program} is not executable")
    endif()
  endforeach()
  # The menu entry starts the installed program and names the installed icon.
  file(READ ${root}/usr/share/applications/duradez.desktop entry)
  foreach(line "Exec=duradez" "Icon=duradez" "StartupWMClass=Duradez" "Type=Application")
    if(NOT entry MATCHES "\n${line}\n")
      message(FATAL_ERROR "duradez.desktop lacks the line ${line}")
    endif()
  endforeach()
  # Every manual page formats without a warning.
  find_program(groff groff REQUIRED)
  foreach(page duradez duradez-ctl duradez-sim)
    execute_process(COMMAND gzip -dc ${root}/usr/share/man/man1/${page}.1.gz
                    COMMAND ${groff} -man -ww -z -Tutf8
                    RESULT_VARIABLE code ERROR_VARIABLE warnings)
    if(NOT code EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "The manual page ${page}.1 does not format cleanly:\n${warnings}")
    endif()
  endforeach()
  find_program(validate desktop-file-validate REQUIRED)
  run(${validate} ${root}/usr/share/applications/duradez.desktop)
elseif(MODE STREQUAL "deb")
  run(cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
  file(GLOB debs ${WORK_DIR}/duradez_*.deb)
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} packages named duradez_*.deb in ${WORK_DIR}")
  endif()
  run(dpkg-deb --field ${debs} Package Depends Section Maintainer)
  set(control "${run_output}")
  foreach(field "Package: duradez" "libqt6widgets6" "libqt6network6" "libpng16-16" "zlib1g" "qt6-qpa-plugins"
                "fonts-liberation2" "Section: misc")
    string(FIND "${control}" "${field}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "The package's control data lacks ${field}:\n${control}")
    endif()
  endforeach()
  run(dpkg-deb --contents ${debs})
  string(REGEX MATCHALL "\\./usr/[^\n]*[^/\n]\n" lines "${run_output}")
  set(packaged)
  foreach(line ${lines})
    string(REGEX REPLACE "^\\./(.*)\n$" "\\1" path "${line}")
    list(APPEND packaged ${path})
  endforeach()
  compare_files("${packaged}" "The package does not hold the expected files")
else()
  message(FATAL_ERROR "MODE must be install or deb")
endif()
