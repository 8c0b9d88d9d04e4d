# Included by CTest after the discovered cases (tests/CMakeLists.txt): the
# slowest of them, a minute or more each natively, start first.
foreach(row IN LISTS valiarv_tests_TESTS)
  if(row MATCHES "^native\\.Table/TotalsTooLarge\\.")
    set_tests_properties("${row}" PROPERTIES COST 2000)
  endif()
endforeach()
