# orvex2_add_test(TARGET LABEL <unit|integration|gui|wine> [UMOCKDEV] SOURCES ... LIBS ...)
# Builds one GoogleTest program and registers its tests with ctest. UMOCKDEV runs every test
# with the umockdev preload so the real libusb sees simulated devices; test discovery runs
# without it.
function(orvex2_add_test target)
  cmake_parse_arguments(T "UMOCKDEV" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # One variable only: gtest_discover_tests passes a list of ENVIRONMENT entries on as
  # separate properties, which drops all but the first.
  if(T_UMOCKDEV AND ORVEX2_SANITIZE)
    # The sanitizer runtime must come first in the preload list.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(env "LD_PRELOAD=${asan_runtime}:libumockdev-preload.so.0")
  elseif(T_UMOCKDEV)
    set(env "LD_PRELOAD=libumockdev-preload.so.0")
  elseif(ORVEX2_SANITIZE)
    set(env "ASAN_OPTIONS=detect_leaks=1")
  else()
    set(env "")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${env}")
endfunction()
