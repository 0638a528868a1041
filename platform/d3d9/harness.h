// The harness: what the runtime settings ask of a device for automation and measurement (the
// frame limit, the capture, the timing report). It watches the device from outside, at the points
// below; the device knows only that someone may be watching.
#pragma once

#include "d3d9/device_internal.h"

#include <memory>

namespace d3d9gl {

// The harness for these settings (LAGOONVIEW_FRAMES, _CAPTURE, _TIMING), or null when they ask for nothing.
std::unique_ptr<DeviceObserver> MakeHarness(const RuntimeSettings& settings);

}  // namespace d3d9gl
