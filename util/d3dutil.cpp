#include "util/d3dutil.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

AABB::AABB() : minPt(FLT_MAX, FLT_MAX, FLT_MAX), maxPt(-FLT_MAX, -FLT_MAX, -FLT_MAX) {}

D3DXVECTOR3 AABB::center() const
{
    return (minPt + maxPt) * 0.5f;
}

D3DLIGHT9 MakeDirectionalLight(const D3DXVECTOR3* direction, const D3DXCOLOR* color)
{
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Ambient = *color * 0.6f;
    light.Diffuse = *color;
    light.Specular = *color * 0.6f;
    light.Direction = *direction;
    return light;
}

D3DLIGHT9 MakePointLight(const D3DXVECTOR3* position, const D3DXCOLOR* color)
{
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_POINT;
    light.Ambient = *color * 0.6f;
    light.Diffuse = *color;
    light.Specular = *color * 0.6f;
    light.Position = *position;
    light.Range = 1000.0f;
    light.Falloff = 1.0f;
    light.Attenuation0 = 1.0f;
    return light;
}

D3DLIGHT9 MakeSpotLight(const D3DXVECTOR3* position, const D3DXVECTOR3* direction, const D3DXCOLOR* color)
{
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_SPOT;
    light.Ambient = *color * 0.0f;
    light.Diffuse = *color;
    light.Specular = *color * 0.6f;
    light.Position = *position;
    light.Direction = *direction;
    light.Range = 1000.0f;
    light.Falloff = 1.0f;
    light.Attenuation0 = 1.0f;
    light.Theta = 0.4f;
    light.Phi = 0.9f;
    return light;
}

D3DMATERIAL9 MakeMaterial(D3DXCOLOR a, D3DXCOLOR d, D3DXCOLOR s, D3DXCOLOR e, float p)
{
    D3DMATERIAL9 mtrl;
    mtrl.Ambient = a;
    mtrl.Diffuse = d;
    mtrl.Specular = s;
    mtrl.Emissive = e;
    mtrl.Power = p;
    return mtrl;
}

float RandomFloat(float a, float b)
{
    if (a >= b) return a;
    float f = static_cast<float>(std::rand() % 10001) * 0.0001f;
    return a + (b - a) * f;
}

void RandomVec(D3DXVECTOR3* out)
{
    out->x = RandomFloat(-1.0f, 1.0f);
    out->y = RandomFloat(-1.0f, 1.0f);
    out->z = RandomFloat(-1.0f, 1.0f);
    D3DXVec3Normalize(out, out);
}

void BuildTriGrid(int numVertRows, int numVertCols, float dx, float dz, const D3DXVECTOR3& center,
                  std::vector<D3DXVECTOR3>& verts, std::vector<DWORD>& indices)
{
    int numVertices = numVertRows * numVertCols;
    int numCellRows = numVertRows - 1;
    int numCellCols = numVertCols - 1;
    int numTris = numCellRows * numCellCols * 2;

    float width = static_cast<float>(numCellCols) * dx;
    float depth = static_cast<float>(numCellRows) * dz;

    verts.resize(numVertices);

    float xOffset = -width * 0.5f;
    float zOffset = depth * 0.5f;

    D3DXMATRIX T;
    D3DXMatrixTranslation(&T, center.x, center.y, center.z);

    int k = 0;
    for (int i = 0; i < numVertRows; ++i) {
        for (int j = 0; j < numVertCols; ++j) {
            D3DXVECTOR3 p(static_cast<float>(j) * dx + xOffset, 0.0f, -static_cast<float>(i) * dz + zOffset);
            D3DXVec3TransformCoord(&verts[k], &p, &T);
            ++k;
        }
    }

    indices.resize(numTris * 3);

    k = 0;
    for (DWORD i = 0; i < static_cast<DWORD>(numCellRows); ++i) {
        for (DWORD j = 0; j < static_cast<DWORD>(numCellCols); ++j) {
            DWORD c = static_cast<DWORD>(numVertCols);
            indices[k] = i * c + j;
            indices[k + 1] = i * c + j + 1;
            indices[k + 2] = (i + 1) * c + j;

            indices[k + 3] = (i + 1) * c + j;
            indices[k + 4] = i * c + j + 1;
            indices[k + 5] = (i + 1) * c + j + 1;

            k += 6;
        }
    }
}
