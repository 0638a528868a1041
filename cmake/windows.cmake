# The same system files as a Windows program on the real platform: Win32, Direct3D 9, D3DX 9
# (d3dx9_43.dll), DirectInput 8 and the DirectX error library, with no part of platform/.
# Included by CMakeLists.txt when the target is Windows: cross from Linux with mingw-w64
# (cmake/mingw-w64.cmake, see scripts/build-windows), or on Windows itself with Visual Studio and
# the DirectX SDK's headers and libraries on its paths (docs/windows.md).
#
#   <build>/bin/lagoonview.exe, terrainview.exe    the programs
#   <build>/bin/*.fx, *.x, *.dds, *.bmp, *.raw     what they read from the working folder
set(LV_WIN_BIN ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${LV_WIN_BIN})

if(MSVC)
  # Not tried here: warnings are shown, and are errors only where asked for.
  set(LV_WIN_WARNINGS /W4)
  if(LV_WERROR)
    list(APPEND LV_WIN_WARNINGS /WX)
  endif()
  set(LV_WIN_DXERR dxerr legacy_stdio_definitions)
else()
  set(LV_WIN_WARNINGS -Wall -Wextra -Werror)
  set(LV_WIN_DXERR)
endif()

# ---- the system -----------------------------------------------------------------------------------
file(GLOB LV_SYSTEM_SOURCES CONFIGURE_DEPENDS
  app/*.cpp util/*.cpp input/*.cpp camera/*.cpp stats/*.cpp scene/*.cpp terrain/*.cpp)
list(FILTER LV_SYSTEM_SOURCES EXCLUDE REGEX ".*/app/winmain\\.cpp$")
add_library(lv_system STATIC ${LV_SYSTEM_SOURCES})
target_include_directories(lv_system PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(lv_system PUBLIC ${LV_WIN_WARNINGS})
target_link_libraries(lv_system PUBLIC d3d9 d3dx9_43 dinput8 dxguid ${LV_WIN_DXERR} user32 gdi32)
if(MINGW)
  # Where mingw-w64's headers differ from the DirectX SDK's (cmake/mingw/compat.h says how), and
  # its runtime linked in, so that the programs need no DLL of the compiler's.
  target_include_directories(lv_system PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw)
  target_compile_options(lv_system PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw/compat.h
    # Reports name source files from the project's root, not by the build machine's folders.
    -fmacro-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}/=)
  target_link_options(lv_system PUBLIC -static)
  # mingw-w64's DXTrace faults on its first report (cmake/mingw/dxtrace.cpp says why): ours instead.
  target_sources(lv_system PRIVATE cmake/mingw/dxtrace.cpp)
endif()

add_executable(lagoonview WIN32 app/winmain.cpp)
add_executable(terrainview WIN32 programs/terrainview/terrainview.cpp)
foreach(program lagoonview terrainview)
  target_link_libraries(${program} PRIVATE lv_system)
endforeach()

# ---- assets: the effect files and the generator's output, beside the programs ---------------------
set(LV_ASSET_STAMP ${LV_WIN_BIN}/.assets)
if(CMAKE_CROSSCOMPILING)
  # The generator runs where the build runs: made by the build machine's own compiler.
  include(ExternalProject)
  set(LV_ASSETGEN ${CMAKE_BINARY_DIR}/assetgen/assetgen)
  ExternalProject_Add(native_assetgen
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/cmake/assetgen
    BINARY_DIR ${CMAKE_BINARY_DIR}/assetgen
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${LV_ASSETGEN}
    BUILD_ALWAYS TRUE)
  set(LV_ASSETGEN_DEPENDS native_assetgen)
else()
  file(GLOB assetgen_sources CONFIGURE_DEPENDS tools/assetgen/*.cpp)
  add_executable(assetgen ${assetgen_sources})
  set_target_properties(assetgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/assetgen)
  target_include_directories(assetgen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set(LV_ASSETGEN $<TARGET_FILE:assetgen>)
  set(LV_ASSETGEN_DEPENDS assetgen)
endif()
add_custom_command(OUTPUT ${LV_ASSET_STAMP}
  COMMAND ${LV_ASSETGEN} ${LV_WIN_BIN}
  COMMAND ${CMAKE_COMMAND} -E touch ${LV_ASSET_STAMP}
  DEPENDS ${LV_ASSETGEN_DEPENDS}
  COMMENT "Generating assets into ${LV_WIN_BIN}")
file(GLOB LV_EFFECT_FILES CONFIGURE_DEPENDS assets/*)
set(LV_EFFECT_COPIES)
foreach(fx ${LV_EFFECT_FILES})
  get_filename_component(name ${fx} NAME)
  add_custom_command(OUTPUT ${LV_WIN_BIN}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${fx} ${LV_WIN_BIN}/${name}
    DEPENDS ${fx})
  list(APPEND LV_EFFECT_COPIES ${LV_WIN_BIN}/${name})
endforeach()
add_custom_target(assets ALL DEPENDS ${LV_ASSET_STAMP} ${LV_EFFECT_COPIES})
