// mingw-w64 ships the DirectX error library's header under its older name, dxerr9.h (DXTrace,
// DXGetErrorString9); the DirectX SDK's is dxerr.h. Only the mingw build has this folder on its
// include path.
#pragma once

#include <dxerr9.h>
