# 64-bit Windows with mingw-w64 (posix thread model: the win32 one has no std::mutex).
set(ORVEX2_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows/mingw_toolchain.cmake)
