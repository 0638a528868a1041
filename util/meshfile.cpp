// Loading a .x mesh file into the scene's VertexPNT layout with its materials and textures.
#include "util/d3dutil.h"
#include "util/vertex.h"

#include <map>

void LoadMeshFile(const std::string& filename, ID3DXMesh** meshOut, std::vector<Mtrl>& mtrls,
                  std::vector<IDirect3DTexture9*>& texs)
{
    ID3DXMesh* meshSys = 0;
    ID3DXBuffer* adjBuffer = 0;
    ID3DXBuffer* mtrlBuffer = 0;
    DWORD numMtrls = 0;

    CHECK_HR(D3DXLoadMeshFromX(filename.c_str(), D3DXMESH_SYSTEMMEM, gd3dDevice, &adjBuffer, &mtrlBuffer, 0,
                               &numMtrls, &meshSys));
    // Without a mesh there is nothing to convert; the failure has been reported, and the file
    // contributes neither a mesh nor materials.
    if (!meshSys) {
        SafeRelease(adjBuffer);
        SafeRelease(mtrlBuffer);
        *meshOut = 0;
        return;
    }

    D3DVERTEXELEMENT9 elems[MAX_FVF_DECL_SIZE];
    CHECK_HR(meshSys->GetDeclaration(elems));

    bool hasNormals = false;
    for (int i = 0; i < MAX_FVF_DECL_SIZE; ++i) {
        if (elems[i].Stream == 0xff) break;
        if (elems[i].Type == D3DDECLTYPE_FLOAT3 && elems[i].Usage == D3DDECLUSAGE_NORMAL &&
            elems[i].UsageIndex == 0) {
            hasNormals = true;
            break;
        }
    }

    D3DVERTEXELEMENT9 elements[64];
    UINT numElements = 0;
    VertexPNT::Decl->GetDeclaration(elements, &numElements);

    ID3DXMesh* temp = 0;
    CHECK_HR(meshSys->CloneMesh(D3DXMESH_SYSTEMMEM, elements, gd3dDevice, &temp));
    SafeRelease(meshSys);
    meshSys = temp;
    if (!meshSys) {
        SafeRelease(adjBuffer);
        SafeRelease(mtrlBuffer);
        *meshOut = 0;
        return;
    }

    if (!hasNormals) CHECK_HR(D3DXComputeNormals(meshSys, 0));

    *meshOut = 0;
    CHECK_HR(meshSys->Optimize(static_cast<DWORD>(D3DXMESH_MANAGED) | D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                               (DWORD*)adjBuffer->GetBufferPointer(), 0, 0, 0, meshOut));
    SafeRelease(meshSys);
    SafeRelease(adjBuffer);
    // Without the finished mesh (reported) the materials have no subsets to belong to.
    if (!*meshOut) {
        SafeRelease(mtrlBuffer);
        return;
    }

    // Materials naming the same texture file share one texture, each entry holding a reference of
    // its own: a file that repeats one name a thousand times makes one texture, and reports a
    // texture that cannot be loaded once.
    std::map<std::string, IDirect3DTexture9*> texsByName;
    if (mtrlBuffer != 0 && numMtrls != 0) {
        D3DXMATERIAL* d3dxmtrls = (D3DXMATERIAL*)mtrlBuffer->GetBufferPointer();
        for (DWORD i = 0; i < numMtrls; ++i) {
            // The file's ambient colour is not used: ambient repeats the diffuse colour.
            Mtrl m;
            m.ambient = d3dxmtrls[i].MatD3D.Diffuse;
            m.diffuse = d3dxmtrls[i].MatD3D.Diffuse;
            m.spec = d3dxmtrls[i].MatD3D.Specular;
            m.specPower = d3dxmtrls[i].MatD3D.Power;
            mtrls.push_back(m);

            if (d3dxmtrls[i].pTextureFilename != 0) {
                IDirect3DTexture9* tex = 0;
                char* texFN = d3dxmtrls[i].pTextureFilename;
                auto loaded = texsByName.find(texFN);
                if (loaded != texsByName.end()) {
                    tex = loaded->second;
                    if (tex) tex->AddRef();
                } else {
                    CHECK_HR(D3DXCreateTextureFromFile(gd3dDevice, texFN, &tex));
                    texsByName[texFN] = tex;
                }
                texs.push_back(tex);
            } else {
                texs.push_back(0);
            }
        }
    }
    SafeRelease(mtrlBuffer);
}
