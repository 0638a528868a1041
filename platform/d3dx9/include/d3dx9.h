// The D3DX 9 utility library: math, buffers and fonts, meshes, effects, textures.
#pragma once

#include <d3d9.h>

#define D3DX_SDK_VERSION 42

#if __has_include(<d3dx9math.h>)
#include <d3dx9math.h>
#endif
#include <d3dx9core.h>
#if __has_include(<d3dx9mesh.h>)
#include <d3dx9mesh.h>
#endif
#if __has_include(<d3dx9effect.h>)
#include <d3dx9effect.h>
#endif
#if __has_include(<d3dx9tex.h>)
#include <d3dx9tex.h>
#endif
