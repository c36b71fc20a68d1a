# The Wine built-in Checkport.dll of the Windows builds: the probe of checkport.cpp with the
# Windows calling convention, and a winegcc entry. Included by the host part of a Windows
# build (cmake/windows/host/).
add_library(checkport_wine_core STATIC ${CMAKE_CURRENT_LIST_DIR}/checkport.cpp)
target_compile_definitions(checkport_wine_core PUBLIC ORVEX2_WINE_BUILTIN)
target_include_directories(checkport_wine_core PUBLIC ${ORVEX2_SOURCE_DIR}/include)

orvex2_add_wine_builtin(Checkport.dll
  SPEC ${CMAKE_CURRENT_LIST_DIR}/checkport.spec
  ENTRY ${CMAKE_CURRENT_LIST_DIR}/checkport_wine.c
  CORE checkport_wine_core
  LIBS -ldl)
