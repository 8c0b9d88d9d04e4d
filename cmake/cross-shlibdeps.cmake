# Included by cpack for a program built for another processor, whose
# libraries are not the machine's own: dpkg-shlibdeps finds them among the
# cross toolchain's. The shlibs and symbols files of those packages, made
# from the ones of the processor's own packages, name these as libc6:arm64
# or libgcc-s1-arm64-cross; a package for that processor depends on them by
# their own names, libc6 and libgcc-s1.
execute_process(COMMAND dpkg-shlibdeps -l${VALIARV_CROSS_LIBRARIES} -O ${VALIARV_CROSS_PROGRAM}
  WORKING_DIRECTORY ${VALIARV_SHLIBDEPS_DIR}
  OUTPUT_VARIABLE depends ERROR_VARIABLE errors RESULT_VARIABLE failed
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR NOT depends MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps ${VALIARV_CROSS_PROGRAM}: ${errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${depends}")
set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
string(REGEX REPLACE ":${arch}|-${arch}-cross" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
