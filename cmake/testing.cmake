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
  set(env "")
  if(T_UMOCKDEV)
    list(APPEND env "LD_PRELOAD=libumockdev-preload.so.0")
  endif()
  if(ORVEX2_SANITIZE)
    # The preload comes before the sanitizer runtime; both still work.
    list(APPEND env "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${env}")
endfunction()
