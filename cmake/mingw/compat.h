// Force-included into every file of the mingw-w64 build, and of no other build.
//
// mingw-w64 10 declares D3DXPlaneDotCoord and D3DXPlaneDotNormal with a D3DXVECTOR4 point where
// the DirectX SDK, and the code written against it, pass a D3DXVECTOR3. The SDK's forms are added
// beside mingw's: the result is the same plane equation, a*x + b*y + c*z + d (without d for a
// normal).
#pragma once

#ifdef __cplusplus
#include <d3dx9math.h>

static inline FLOAT D3DXPlaneDotCoord(const D3DXPLANE* pp, const D3DXVECTOR3* pv)
{
    if (!pp || !pv) return 0.0f;
    return pp->a * pv->x + pp->b * pv->y + pp->c * pv->z + pp->d;
}

static inline FLOAT D3DXPlaneDotNormal(const D3DXPLANE* pp, const D3DXVECTOR3* pv)
{
    if (!pp || !pv) return 0.0f;
    return pp->a * pv->x + pp->b * pv->y + pp->c * pv->z;
}
#endif
