// D3DX textures loaded from files: DDS, BMP, PNG, TGA and JPEG.
#pragma once

#include <d3d9.h>
#include <d3dx9core.h>

#ifndef D3DX_DEFAULT
#define D3DX_DEFAULT ((UINT)-1)
#endif

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;  // levels stored in the file
    D3DFORMAT Format;  // the file's own pixel format (DXT1, R5G6B5, L8, ...)
    D3DRESOURCETYPE ResourceType;  // D3DRTYPE_TEXTURE or D3DRTYPE_CUBETEXTURE
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Reads an image file and creates a managed texture of the file's size (each side rounded up to a
// power of two, level 0 bilinearly resampled when it was not one) with a full mip chain
// (down to 1 x 1): the file's own levels are kept when no side was resampled, missing ones are
// box-filtered. The texture is D3DFMT_A8R8G8B8, or D3DFMT_X8R8G8B8 when the file's format has no
// alpha. A cube-map DDS gives its +X face. A missing, non-regular, too large or damaged file fails
// with D3DXERR_INVALIDDATA and records the reason, naming the file, for the trace report; a null
// argument fails with D3DERR_INVALIDCALL, and a texture the device cannot create with the device's
// status. The levels may be filled later on the device's loader thread; a failure there is
// reported at the texture's first use.
HRESULT WINAPI D3DXCreateTextureFromFile(IDirect3DDevice9* pDevice, LPCSTR pSrcFile, IDirect3DTexture9** ppTexture);

// As D3DXCreateTextureFromFile for a cube-map DDS with all six faces; any other file fails with
// D3DXERR_INVALIDDATA ("not a cube map").
HRESULT WINAPI D3DXCreateCubeTextureFromFile(IDirect3DDevice9* pDevice, LPCSTR pSrcFile,
                                             IDirect3DCubeTexture9** ppCubeTexture);

// Describes an image file from its header without creating anything. Fails as the loaders do,
// except that the size a texture would be rounded up to is not checked; Depth is always 1.
HRESULT WINAPI D3DXGetImageInfoFromFile(LPCSTR pSrcFile, D3DXIMAGE_INFO* pSrcInfo);
