#include "util/vertex.h"

#include "util/d3dutil.h"

IDirect3DVertexDeclaration9* VertexPos::Decl = nullptr;
IDirect3DVertexDeclaration9* VertexCol::Decl = nullptr;
IDirect3DVertexDeclaration9* VertexPN::Decl = nullptr;
IDirect3DVertexDeclaration9* VertexPT::Decl = nullptr;
IDirect3DVertexDeclaration9* VertexPNT::Decl = nullptr;
IDirect3DVertexDeclaration9* GrassVertex::Decl = nullptr;
IDirect3DVertexDeclaration9* NMapVertex::Decl = nullptr;

void CreateVertexDeclarations()
{
    D3DVERTEXELEMENT9 VertexPosElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    CHECK_HR(gd3dDevice->CreateVertexDeclaration(VertexPosElements, &VertexPos::Decl));

    D3DVERTEXELEMENT9 VertexColElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    CHECK_HR(gd3dDevice->CreateVertexDeclaration(VertexColElements, &VertexCol::Decl));

    D3DVERTEXELEMENT9 VertexPNElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        D3DDECL_END(),
    };
    CHECK_HR(gd3dDevice->CreateVertexDeclaration(VertexPNElements, &VertexPN::Decl));

    D3DVERTEXELEMENT9 VertexPTElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    CHECK_HR(gd3dDevice->CreateVertexDeclaration(VertexPTElements, &VertexPT::Decl));

    D3DVERTEXELEMENT9 VertexPNTElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    CHECK_HR(gd3dDevice->CreateVertexDeclaration(VertexPNTElements, &VertexPNT::Decl));

    D3DVERTEXELEMENT9 GrassVertexElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 32, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
        {0, 36, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    CHECK_HR(gd3dDevice->CreateVertexDeclaration(GrassVertexElements, &GrassVertex::Decl));

    D3DVERTEXELEMENT9 NMapVertexElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
        {0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    CHECK_HR(gd3dDevice->CreateVertexDeclaration(NMapVertexElements, &NMapVertex::Decl));
}

void DestroyVertexDeclarations()
{
    SafeRelease(VertexPos::Decl);
    SafeRelease(VertexCol::Decl);
    SafeRelease(VertexPN::Decl);
    SafeRelease(VertexPT::Decl);
    SafeRelease(VertexPNT::Decl);
    SafeRelease(GrassVertex::Decl);
    SafeRelease(NMapVertex::Decl);
}
