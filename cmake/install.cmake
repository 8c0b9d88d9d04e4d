# Installing, and packaging with CPack: a Debian package, or on Windows a zip.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS valiarv RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME windows-x86)
  else()
    set(CPACK_SYSTEM_NAME windows-x64)
  endif()
else()
  install(TARGETS valiarv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian installs manual pages and changelogs compressed, reproducibly.
  set(man ${CMAKE_CURRENT_BINARY_DIR}/valiarv.1.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/valiarv.1 > ${man}
    DEPENDS man/valiarv.1 VERBATIM)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog
    "valiarv (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- valiarv maintainers <maintainers@users.noreply.c-seed-2cbaea39.example>  ${date}\n")
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
  add_custom_target(docs ALL DEPENDS ${man} ${changelog})
  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${changelog} cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "valiarv reads a district file at a fixed path (one district a line:\n"
    "number, eligible voters, voters who voted), echoes it, and prints the\n"
    "overall turnout percentage and the districts below it and at or above it.")
endif()

set(CPACK_PACKAGE_NAME valiarv)
set(CPACK_PACKAGE_CONTACT "valiarv maintainers <maintainers@users.noreply.c-seed-2cbaea39.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")
include(CPack)
