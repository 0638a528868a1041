// The steady-state frame of the real scene, offscreen, makes no heap allocation: every C++
// allocation in this binary goes through the counting operators below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include <win32_testing.h>

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "input/directinput.h"
#include "scene/main.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return Allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return Allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

const int kWarmUpFrames = 10;
const int kCountedFrames = 60;

// The demo, counting from the end of its warm-up frames to the end of the counted ones, so the
// frame loop's own work between frames (messages, the device check, timing) is counted too.
class CountedDemo : public WaterDemo {
public:
    using WaterDemo::WaterDemo;
    int frames = 0;

    void drawScene() override
    {
        WaterDemo::drawScene();
        ++frames;
        if (frames == kWarmUpFrames) gCounting = true;
        if (frames == kWarmUpFrames + kCountedFrames) gCounting = false;
    }
};

TEST(FrameAllocationTest, CountingOperatorsSeeAllocations)
{
    gAllocations = 0;
    gCounting = true;
    auto probe = std::make_unique<int>(7);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 1);
    EXPECT_EQ(*probe, 7);
}

TEST(FrameAllocationTest, SteadyStateFramesOfTheSceneAllocateNothing)
{
    ASSERT_EQ(chdir(LV_ASSET_DIR), 0);
    lvtest::CaptureMessageBoxes();
    lvtest::CaptureTraces();
    // The layer closes the window one frame after the counted ones; the program ends normally.
    ASSERT_EQ(setenv("LAGOONVIEW_FRAMES", std::to_string(kWarmUpFrames + kCountedFrames + 1).c_str(), 1), 0);

    Camera camera;
    gCamera = &camera;
    CountedDemo app(GetModuleHandle(nullptr), "Lagoonview", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    gd3dApp = &app;
    DirectInput input(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    gDInput = &input;

    gAllocations = 0;
    EXPECT_EQ(app.run(), 0);
    gd3dApp = nullptr;
    gDInput = nullptr;

    ASSERT_GE(app.frames, kWarmUpFrames + kCountedFrames);
    EXPECT_EQ(gAllocations.load(), 0) << "heap allocations in " << kCountedFrames << " frames";
    EXPECT_TRUE(lvtest::MessageBoxes().empty());
    EXPECT_TRUE(lvtest::TraceReports().empty());
}

}  // namespace
