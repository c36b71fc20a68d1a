# The Wine built-in linkshim.dll of the Windows builds: the bridge's core (the same sources as
# liblinkshim.so) with the Windows calling convention on its slots, and a winegcc entry.
# Included by the host part of a Windows build (cmake/windows/host/).
add_library(linkshim_wine_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/linkshim_slots.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkshim_record.cpp)
target_compile_definitions(linkshim_wine_core PUBLIC ORVEX2_WINE_BUILTIN)
target_include_directories(linkshim_wine_core PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}
  ${ORVEX2_SOURCE_DIR}/include
  ${ORVEX2_SOURCE_DIR}/lib/usb)
target_link_libraries(linkshim_wine_core PUBLIC PkgConfig::LIBUSB)

orvex2_add_wine_builtin(linkshim.dll
  SPEC ${CMAKE_CURRENT_LIST_DIR}/linkshim.spec
  ENTRY ${CMAKE_CURRENT_LIST_DIR}/linkshim_wine.c
  CORE linkshim_wine_core
  LIBS -lusb-1.0)
