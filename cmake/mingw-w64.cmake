# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Builds against mingw-w64's own Windows, Direct3D 9, D3DX 9 and DirectInput 8 headers and import
# libraries (cmake/windows.cmake), never against platform/.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LV_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
