// The OpenGL the backend is written against: desktop OpenGL 3.3 through libepoxy, or in a browser
// OpenGL ES 3.0 (WebGL 2) with the few desktop calls the backend makes provided over it
// (gl_web.h). The backend's files include this, never a GL header of their own.
#pragma once

#ifdef __EMSCRIPTEN__
#include "d3d9/gl_web.h"
#else
#include <epoxy/gl.h>

// Programs in GLSL 3.30 core.
constexpr bool kGLSLES = false;
// Contexts that share objects, for the loader threads; a hidden window of the process's own, for
// the contexts that belong to no device.
constexpr bool kGLSharedContexts = true;
constexpr bool kGLSpareWindow = true;
// The device's window is gone and there is no spare one: the context stays current without a
// window where the platform allows it (not here: the spare window is always there).
inline bool MakeContextCurrentWithoutWindow() { return false; }
// A desktop window shows the picture at the swap.
inline void HandFrameToPage() {}
#endif
