# Helpers shared by every layer.
include(${CMAKE_CURRENT_LIST_DIR}/pch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/unity.cmake)

# lumivex_test(NAME SOURCES... LIBS lib... [LABELS l...] [TIMEOUT seconds]) — one GoogleTest
# binary, each TEST a ctest case.
include(GoogleTest)
function(lumivex_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # Binaries another build of the same run covers (test.sh: those its sanitizer build runs) are
  # defined, for the folders' own settings, but neither built by default nor run.
  set(skipped)
  if(name IN_LIST LUMIVEX_TEST_SKIP)
    set(skipped EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${skipped} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  # Every test binary has the shared test support (tests/common).
  target_link_libraries(${name} PRIVATE ${T_LIBS} lumivex_test_files GTest::gtest GTest::gtest_main Threads::Threads)
  # The code under test is what ASan and UBSan watch: test bodies are built without their
  # instrumentation, and elsewhere with light optimisation; either cuts their compile time by
  # a third or more. (ThreadSanitizer needs every atomic the tests use, so it keeps them.)
  lumivex_test_settings(${name})
  lumivex_test_pch(${name} "${T_LIBS}")
  if(skipped)
    return()
  endif()
  # CMYK results must not depend on the colour profile a machine happens to have:
  # tests see the formula path unless they switch the profile on themselves.
  if(LUMIVEX_TEST_PER_BINARY)
    # One ctest case per binary: a sanitizer run then starts a few dozen processes, not
    # thousands, and no binary is run at build time to list its tests.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "LUMIVEX_USE_CMYK_PROFILE=0" LABELS "${T_LABELS}")
    return()
  endif()
  set(timeout)
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "LUMIVEX_USE_CMYK_PROFILE=0" LABELS "${T_LABELS}" ${timeout})
endfunction()

# Codecs register themselves by adding the name of their registration function;
# codecs/CMakeLists.txt generates the one function that calls them all.
function(lumivex_register_codec func)
  set_property(GLOBAL APPEND PROPERTY LUMIVEX_CODEC_REGISTRARS ${func})
endfunction()
