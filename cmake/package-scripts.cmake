# Run by cpack: before packaging (CPACK_PACKAGE_FILES unset), the staged
# files get the modes that a package should have whatever the umask of the
# build, folders and programs 0755, other files 0644; after it, what is left
# of the builder (the umask, the uid) is taken out of the packages.
if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  file(GLOB_RECURSE programs ${CPACK_TEMPORARY_DIRECTORY}/valiarv ${CPACK_TEMPORARY_DIRECTORY}/valiarv.exe)
  file(CHMOD ${programs} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
elseif(NOT CPACK_VALIARV_PYTHON)
  message(FATAL_ERROR "Packaging needs python3, which the configure step did not find")
else()
  execute_process(
    COMMAND ${CPACK_VALIARV_PYTHON} ${CPACK_VALIARV_SOURCE_DIR}/cmake/normalize-package.py ${CPACK_PACKAGE_FILES}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
