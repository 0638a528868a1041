// The backend the test controls (d3d9_testing.h) put in place of OpenGL's for every Direct3D object
// and device of a test's process: OpenGL's own, with the answers the controls ask for. The product
// never sees this; the controls reach it through the backend maker (backend.h).
#pragma once

#include "d3d9/device_internal.h"

#include <vector>

namespace d3d9gl {

struct TestBackendScript {
    bool overrideCaps = false;
    AdapterLimits caps;  // of these, the capabilities' flags and versions while overrideCaps
    bool failOpen = false;
    bool failMake = false;
    std::vector<HRESULT> deviceStatus;  // the driver's next answers, in order
    size_t nextStatus = 0;
    bool forceDepthRemap = false;
    bool forceBackBufferCopy = false;
};
TestBackendScript& TestScript();

// OpenGL's maker with the script above applied (gl_testing.cpp).
extern const BackendMaker kTestBackendMaker;

}  // namespace d3d9gl
