// The scene's largest textures loaded from their shipped files on an offscreen device: the cube
// map and the ground's diffuse and normal maps, each iteration a whole load, mip chain and upload;
// and the mip chain's box filter alone.
// Large blocks go straight to the system as they do in the program, so every load pays for the
// fresh memory it takes. Run with SDL_VIDEODRIVER=offscreen (set here unless already set).
#include "app/d3dapp.h"
#include "util/d3dutil.h"

#include "image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <vector>
#include <unistd.h>

namespace {

IDirect3DDevice9* TheDevice()
{
    static std::unique_ptr<D3DApp> app = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LAGOONVIEW_MSGBOX", "stderr", 0);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        if (chdir(LV_ASSET_DIR) != 0) std::perror(LV_ASSET_DIR);
        auto made = std::make_unique<D3DApp>(GetModuleHandle(nullptr), "Lagoonview", D3DDEVTYPE_HAL,
                                             D3DCREATE_HARDWARE_VERTEXPROCESSING);
        gd3dApp = made.get();
        return made;
    }();
    return gd3dDevice;
}

void BM_Texture(benchmark::State& state, const char* file)
{
    IDirect3DDevice9* device = TheDevice();
    if (!device) return state.SkipWithError("no device");
    for (auto _ : state) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(D3DXCreateTextureFromFile(device, file, &texture))) return state.SkipWithError("load failed");
        texture->Release();
    }
}
BENCHMARK_CAPTURE(BM_Texture, ground_diffuse, "ground_diffuse.bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Texture, floor_nmap, "floor_nmap.bmp")->Unit(benchmark::kMillisecond);

void BM_CubeTexture(benchmark::State& state)
{
    IDirect3DDevice9* device = TheDevice();
    if (!device) return state.SkipWithError("no device");
    for (auto _ : state) {
        IDirect3DCubeTexture9* cube = nullptr;
        if (FAILED(D3DXCreateCubeTextureFromFile(device, "grassenvmap1024.dds", &cube)))
            return state.SkipWithError("load failed");
        cube->Release();
    }
}
BENCHMARK(BM_CubeTexture)->Unit(benchmark::kMillisecond);

// The box filter alone, on memory already touched: one 2048 x 2048 level to the next.
void BM_ReduceToNextMip(benchmark::State& state)
{
    const UINT side = 2048;
    std::vector<BYTE> src(std::size_t(side) * side * 4), dst(src.size() / 4);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = BYTE(i * 7);
    for (auto _ : state) {
        ReduceToNextMip(src.data(), dst.data(), side, side);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ReduceToNextMip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
