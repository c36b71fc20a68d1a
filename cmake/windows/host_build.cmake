# The host part of the Windows build (cmake/windows/host/): Linux code of the same bitness,
# built with the host's compilers in a build tree of its own, rebuilt with every build.
include(ExternalProject)
set(ORVEX2_HOST_BINARY_DIR ${CMAKE_BINARY_DIR}/host)
if(ORVEX2_WINDOWS_BITS EQUAL 32)
  set(host_cxx_flags -m32)
else()
  set(host_cxx_flags "")
endif()
ExternalProject_Add(orvex2_host
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/host
  BINARY_DIR ${ORVEX2_HOST_BINARY_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_C_COMPILER=gcc
    -DCMAKE_CXX_COMPILER=g++
    -DORVEX2_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DORVEX2_HOST_BITS=${ORVEX2_WINDOWS_BITS}
    -DORVEX2_WINDOWS_BIN=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS
    ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/linkshim.dll
    ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Checkport.dll
    ${ORVEX2_HOST_BINARY_DIR}/bin/orvex2-sim
  USES_TERMINAL_BUILD ON)
set(ORVEX2_HOST_LAUNCHER ${ORVEX2_HOST_BINARY_DIR}/bin/orvex2-sim)
