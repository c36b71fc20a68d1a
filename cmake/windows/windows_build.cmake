# The Windows cross build (mingw-w64): the library, the console tools and Hostcheck as Windows
# binaries, the Wine built-ins of the same bitness built with the host's compilers, and the
# tests that run the Windows binaries under Wine. Included by the top CMakeLists.txt in place
# of the native folders.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ORVEX2_WINDOWS_BITS 64)
else()
  set(ORVEX2_WINDOWS_BITS 32)
endif()

enable_testing()

# GoogleTest from Debian's source, built by the cross compiler for the Windows test programs.
set(ORVEX2_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree for the Windows tests")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${ORVEX2_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

foreach(dir lib wine tools)
  add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/host_build.cmake)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/tests/windows)
