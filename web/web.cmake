# The browser build: the platform on SDL2's emscripten backend and WebGL 2, its libraries from the
# prefix scripts/web builds them into (CMAKE_FIND_ROOT_PATH), the programs as pages.
set(LV_TESTS OFF)
set(LV_BENCH OFF)
set(LV_FUZZ OFF)
# The layer catches what the C++ library throws (a thread that cannot start, an allocation that
# fails), as on the desktop: emscripten's exceptions on.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

find_package(SDL2 CONFIG REQUIRED)
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)
endif()
find_package(ZLIB REQUIRED)
find_package(freetype CONFIG REQUIRED)
find_package(glslang CONFIG REQUIRED)
foreach(part core glsl reflect c)
  find_package(spirv_cross_${part} CONFIG REQUIRED)
endforeach()
find_library(GLSLANG_LIMITS_LIB glslang-default-resource-limits REQUIRED)
set(LV_EFFECT_LIBS glslang::glslang glslang::HLSL glslang::SPIRV ${GLSLANG_LIMITS_LIB} spirv-cross-c)
find_library(MESHOPTIMIZER_LIB meshoptimizer REQUIRED)
find_path(MESHOPTIMIZER_INCLUDE meshoptimizer.h REQUIRED)
# stb's headers are the machine's own (header-only, nothing of the machine's C library).
find_path(STB_INCLUDE stb_image.h PATHS /usr/include/stb REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(LV_GL_LIBS)
set(LV_FONT_LIBS freetype)
# The desktop's own sources (fontconfig, desktop OpenGL through libepoxy) stay out.
set(LV_PLATFORM_OTHER_FLAVOUR ".*/platform/.*_desktop\\.cpp$")

# The old C++ library's missing pieces, for the platform only (web/include/lv_compat).
set(LV_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LV_WEB_FONT /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf CACHE FILEPATH
  "The font file shipped with the page (fonts stand in for the system's by this one)")

# Every program's page: WebGL 2 only, the frame loop yielding to the browser (ASYNCIFY), the
# assets and the font preloaded into the file system's root, the page from web/shell.html.
function(lv_web_program target)
  set_target_properties(${target} PROPERTIES SUFFIX ".html")
  target_link_options(${target} PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sEXIT_RUNTIME=1
    -sMINIFY_HTML=0 -sENVIRONMENT=web --profiling-funcs -sEXPORTED_RUNTIME_METHODS=FS
    --shell-file ${LV_WEB_DIR}/shell.html
    "SHELL:--preload-file ${LV_ASSET_DIR}@/"
    "SHELL:--preload-file ${LV_WEB_FONT}@/fonts/default.ttf")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${LV_WEB_DIR}/shell.html)
endfunction()

# Every platform source sees the library fallbacks first; the system's sources do not.
function(lv_web_platform_target target)
  target_compile_options(${target} PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/platform/common/web_compat.h")
endfunction()
