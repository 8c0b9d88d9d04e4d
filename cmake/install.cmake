# Installing, and packaging with CPack: a Debian package, or on Windows a zip.
#
# The packages are reproducible: the same commit gives the same bytes in any
# folder at any time. Their one time is SOURCE_DATE_EPOCH: the environment's
# where it sets one, else the last commit's, else the release date below.
include(GNUInstallDirs)
set(CPACK_PACKAGE_CONTACT "valiarv maintainers <maintainers@users.noreply.c-seed-2cbaea39.example>")

set(VALIARV_RELEASE_EPOCH 1797379200) # 2026-12-16, the date of the manual page
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(source_date_epoch ${VALIARV_RELEASE_EPOCH})
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
      WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_failed ERROR_QUIET)
    if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
      set(source_date_epoch ${commit_time})
    endif()
  endif()
endif()
# string(TIMESTAMP) takes it from here; cpack, a process of its own, from
# the file below, unless its own environment has one.
set(ENV{SOURCE_DATE_EPOCH} ${source_date_epoch})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/cpack-options.cmake
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
  "  set(ENV{SOURCE_DATE_EPOCH} ${source_date_epoch})\n"
  "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack-options.cmake)
# Not the umask's modes nor the builder's uid: see package-scripts.cmake.
find_package(Python3 COMPONENTS Interpreter)
set(CPACK_VALIARV_PYTHON ${Python3_EXECUTABLE})
set(CPACK_VALIARV_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package-scripts.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package-scripts.cmake)

if(WIN32)
  install(TARGETS valiarv RUNTIME DESTINATION .)

  # The guides, in English and Estonian, as Notepad on any Windows 10 or 11
  # shows them right: UTF-8 with its byte-order mark, CR LF line ends.
  string(ASCII 239 187 191 bom)
  foreach(guide README.txt LOEMIND.txt)
    file(READ windows/${guide} text)
    string(CONFIGURE "${text}" text @ONLY)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${guide} "${bom}${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS windows/${guide})
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${guide} DESTINATION .)
  endforeach()

  # The manual pages, for a browser: mandoc declares them UTF-8, and each
  # carries the stylesheet inside it.
  find_program(MANDOC mandoc REQUIRED)
  set(manuals)
  foreach(page "en;man/valiarv.1" "et;man/et/valiarv.1")
    list(GET page 0 language)
    list(GET page 1 source)
    set(html ${CMAKE_CURRENT_BINARY_DIR}/valiarv-${language}.html)
    add_custom_command(OUTPUT ${html}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${MANDOC} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/${source}
        -DSTYLE=${CMAKE_CURRENT_SOURCE_DIR}/man/manual.css -DLANGUAGE=${language} -DHTML=${html}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/manual-html.cmake
      DEPENDS ${source} man/manual.css cmake/manual-html.cmake VERBATIM)
    list(APPEND manuals ${html})
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${manuals})

  # The licence with CR LF line ends too, which every Notepad shows.
  file(READ LICENSE text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  install(FILES ${manuals} ${CMAKE_CURRENT_BINARY_DIR}/LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME windows-x86)
  else()
    set(CPACK_SYSTEM_NAME windows-x64)
  endif()
else()
  install(TARGETS valiarv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian installs manual pages and changelogs compressed, reproducibly.
  # The manual is in English and, for the readers of the program's own
  # texts, in Estonian.
  set(man ${CMAKE_CURRENT_BINARY_DIR}/valiarv.1.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/valiarv.1 > ${man}
    DEPENDS man/valiarv.1 VERBATIM)
  set(man_et ${CMAKE_CURRENT_BINARY_DIR}/et/valiarv.1.gz)
  add_custom_command(OUTPUT ${man_et}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/et
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/et/valiarv.1 > ${man_et}
    DEPENDS man/et/valiarv.1 VERBATIM)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog
    "valiarv (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
  add_custom_target(docs ALL DEPENDS ${man} ${man_et} ${changelog})

  # Debian's machine-readable copyright file. Its licence text is that of
  # LICENSE after the copyright line, each line indented, an empty one ".".
  file(READ LICENSE expat)
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" expat "${expat}")
  string(REPLACE "\n\n" "\n.\n" expat "${expat}")
  string(REGEX REPLACE "([^\n]*)\n" " \\1\n" expat "${expat}")
  string(REGEX REPLACE "\n$" "" expat "${expat}")
  configure_file(cmake/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${man_et} DESTINATION ${CMAKE_INSTALL_MANDIR}/et/man1)
  install(FILES ${changelog} ${CMAKE_CURRENT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The worked example, where Debian keeps examples, for a first run.
  install(FILES examples/ValiArv.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  if(NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    # For another processor: its name in Debian, and the packages of its
    # libraries as cross-shlibdeps.cmake finds them.
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    list(GET CMAKE_FIND_ROOT_PATH 0 cross_root)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/shlibdeps/debian)
    file(TOUCH ${CMAKE_CURRENT_BINARY_DIR}/shlibdeps/debian/control)
    string(CONCAT cross
      "set(VALIARV_CROSS_LIBRARIES ${cross_root}/lib)\n"
      "set(VALIARV_CROSS_PROGRAM $<TARGET_FILE:valiarv>)\n"
      "set(VALIARV_SHLIBDEPS_DIR ${CMAKE_CURRENT_BINARY_DIR}/shlibdeps)\n"
      "include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/cross-shlibdeps.cmake)\n")
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/cpack-cross.cmake CONTENT "${cross}")
    file(APPEND ${CMAKE_CURRENT_BINARY_DIR}/cpack-options.cmake
      "include(${CMAKE_CURRENT_BINARY_DIR}/cpack-cross.cmake)\n")
  endif()
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "valiarv reads a district file at a fixed path (one district a line:\n"
    "number, eligible voters, voters who voted), echoes it, and prints the\n"
    "overall turnout percentage and the districts below it and at or above it.")
endif()

set(CPACK_PACKAGE_NAME valiarv)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")
include(CPack)
