// The OpenGL the backend is written against: desktop OpenGL 3.3 through libepoxy, or in a browser
// OpenGL ES 3.0 (WebGL 2) with the few desktop calls the backend makes provided over it
// (web_gl.h). The backend's files include this, never a GL header of their own.
#pragma once

#ifdef __EMSCRIPTEN__
#include "d3d9/web_gl.h"
#else
#include <epoxy/gl.h>

// Contexts that share objects, for the loader threads; a hidden window of the process's own, for
// the contexts that belong to no device.
constexpr bool kGLSharedContexts = true;
constexpr bool kGLSpareWindow = true;
// A desktop window shows the picture at the swap.
inline void HandFrameToPage() {}
#endif
