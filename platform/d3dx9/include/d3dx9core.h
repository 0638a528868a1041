// D3DX buffers and fonts.
#pragma once

#include <d3d9.h>

#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)

// A reference-counted block of bytes (adjacency, materials, compile messages).
struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// A zero-filled buffer of NumBytes bytes (GetBufferPointer is null for 0 bytes).
// D3DERR_INVALIDCALL for a null ppBuffer, E_OUTOFMEMORY (and a null *ppBuffer) when the bytes
// cannot be had.
HRESULT WINAPI D3DXCreateBuffer(DWORD NumBytes, ID3DXBuffer** ppBuffer);

// ---- fonts -------------------------------------------------------------------------------------

#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_DONTCARE (0 << 4)
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define LF_FACESIZE 32

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400

struct D3DXFONT_DESC {
    INT Height;
    UINT Width;
    UINT Weight;
    UINT MipLevels;
    BOOL Italic;
    BYTE CharSet;
    BYTE OutputPrecision;
    BYTE Quality;
    BYTE PitchAndFamily;
    CHAR FaceName[LF_FACESIZE];
};

struct ID3DXSprite;

struct ID3DXFont : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT GetDesc(D3DXFONT_DESC* pDesc) = 0;
    // Draws single-byte text from pRect's top-left corner, each '\n' starting a new line and
    // characters below 32 skipped; pSprite is ignored, and of the DT_* flags only DT_NOCLIP (no
    // clipping to pRect) and DT_CALCRECT (nothing drawn: pRect's right and bottom are set to the
    // text's extent) change anything. A negative Count reads up to the terminating zero. The
    // device's states that drawing changes are put back, but it is left without a program.
    // Returns the height of the text laid out in pixels (lines times the line height; 0 for no
    // text), 0 on failure.
    virtual INT DrawText(ID3DXSprite* pSprite, LPCSTR pString, INT Count, LPRECT pRect, DWORD Format,
                         D3DCOLOR Color) = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};
using LPD3DXFONT = ID3DXFont*;

// A font of the scalable face fontconfig matches to FaceName, Weight and Italic, its single-byte
// characters from 32 up rasterised by FreeType at Height into one managed texture. Fails with
// E_FAIL and a line on standard error naming the face and the reason when no face matches or its
// glyphs cannot be made, with the device's status when the device cannot create the font's
// objects, and with D3DERR_INVALIDCALL for a null argument.
HRESULT WINAPI D3DXCreateFontIndirect(IDirect3DDevice9* pDevice, const D3DXFONT_DESC* pDesc, ID3DXFont** ppFont);
