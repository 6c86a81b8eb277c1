# df_add_test(name [THREADS] SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [TIMEOUT s])
# Builds one GoogleTest executable and registers each of its tests with CTest.
# GUI-capable tests run on the offscreen platform so no display is needed.
# THREADS marks the tests of a layer with threads of its own: they are labelled "threads" (the
# others "unit"), belong to the target df_threaded_tests, and are the only tests a DF_TSAN build
# registers.
function(df_add_test name)
  cmake_parse_arguments(T "THREADS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Every test executable gets the shared main() with a Qt application.
  target_link_libraries(${name} PRIVATE ${T_LIBS} df_testmain GTest::gtest GTest::gmock)
  df_warnings(${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_LABELS AND T_THREADS)
    set(T_LABELS threads)
  elseif(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(T_THREADS)
    set_property(GLOBAL APPEND PROPERTY DF_THREADED_TESTS ${name})
  elseif(DF_TSAN)
    # Built only on request; the thread-sanitizer run is for the threaded layers.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  # The sanitizers' options are built into the shared test main (platform/testsupport).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
