// The names of the statuses the platform layer declares, for the trace report and the trace lines.
#pragma once

#include <windows.h>

namespace lvstatus {

// The status's name as the platform spells it ("D3DERR_DEVICELOST"); null for a status the layer
// does not declare. Codes that share a value (D3D_OK and S_OK) have the first one's name.
const char* Name(HRESULT hr);

}  // namespace lvstatus
