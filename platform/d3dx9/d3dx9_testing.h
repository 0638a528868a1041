// Test controls of the D3DX stand-in. For tests only; the system never uses it.
#pragma once

#include <d3d9.h>

namespace lvtest {

// ID3DXMesh::Optimize of every mesh fails with this status, and makes no mesh, while it is a
// failure code; D3D_OK turns the failure off.
void FailMeshOptimize(HRESULT status);

}  // namespace lvtest
