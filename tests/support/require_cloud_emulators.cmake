# Read by CTest after the tests an executable's discovery defined (HORALOG_DISCOVERED_TESTS names
# the file the discovery wrote). gtest_discover_tests splits every property value at its
# semicolons, so its tests cannot require two fixtures through it: "FIXTURES_REQUIRED
# AuthEmulator;FirestoreEmulator" became a requirement of the first and a stray property, and the
# Firestore emulator was not started for them. Here each of them requires both.
if(EXISTS "${HORALOG_DISCOVERED_TESTS}")
  file(STRINGS "${HORALOG_DISCOVERED_TESTS}" horalog_lines REGEX "^add_test\\(")
  foreach(horalog_line IN LISTS horalog_lines)
    if(horalog_line MATCHES "^add_test\\(\\[=\\[([^]]+)\\]=\\]")
      set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES FIXTURES_REQUIRED "AuthEmulator;FirestoreEmulator" TIMEOUT 300)
    endif()
  endforeach()
endif()
