// A window and a real device (offscreen) with a program that draws every pixel white, and that
// device lent to the system for loading mesh files.
#pragma once

#include "mesh/mesh_fixtures.h"
#include "support/device_fixture.h"
#include "util/vertex.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace meshtest {

constexpr UINT kSize = 64;

class MeshDevice : public lvtest::DeviceFixture {
protected:
    MeshDevice() : DeviceFixture(kSize, kSize) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceFixture::SetUp());
        // Positions are clip coordinates; every pixel drawn is white.
        mProgram = program("#version 330 core\nin vec3 aPos;\nvoid main() { gl_Position = vec4(aPos, 1.0); }\n",
                           "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n",
                           {{"aPos", D3DDECLUSAGE_POSITION, 0}});
        ASSERT_NE(mProgram, nullptr);
    }

    // Draws one subset on a freshly marked back buffer and counts the pixels drawn in the left and
    // right halves.
    std::pair<int, int> DrawnPixels(ID3DXMesh* mesh, DWORD subset, HRESULT expected = D3D_OK)
    {
        mDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, lvtest::kBackBufferMarker, 1.0f, 0);
        mDevice->BeginScene();
        mDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        D3D9_SetProgram(mDevice, mProgram);
        EXPECT_EQ(mesh->DrawSubset(subset), expected) << "subset " << subset;
        mDevice->EndScene();
        lvtest::Pixels pixels = capture();
        std::pair<int, int> drawn{0, 0};
        for (UINT y = 0; y < pixels.height; ++y)
            for (UINT x = 0; x < pixels.width; ++x)
                if (pixels.at(x, y) != lvtest::kBackBufferMarker) ++(x < pixels.width / 2 ? drawn.first : drawn.second);
        return drawn;
    }

    D3D9Program* mProgram = nullptr;
};

// The device lent to the system as gd3dDevice, with the vertex declarations made on it, for
// LoadMeshFile; the textures it returns into mTexs are released at the end, and the working
// directory a test changes with runFrom is put back.
class SystemMeshDevice : public MeshDevice {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MeshDevice::SetUp());
        gd3dDevice = mDevice;
        CreateVertexDeclarations();
    }

    void TearDown() override
    {
        for (IDirect3DTexture9*& t : mTexs) SafeRelease(t);
        DestroyVertexDeclarations();
        gd3dDevice = nullptr;
        if (!mOldDir.empty()) std::filesystem::current_path(mOldDir);
        MeshDevice::TearDown();
    }

    // Texture names in mesh files resolve against the working directory.
    void runFrom(const std::filesystem::path& folder)
    {
        mOldDir = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }

    std::vector<Mtrl> mMtrls;
    std::vector<IDirect3DTexture9*> mTexs;

private:
    std::filesystem::path mOldDir;
};

} // namespace meshtest
