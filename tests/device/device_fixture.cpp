#include "device/device_fixture.h"

#include <cstring>

namespace devtest {

void DeviceTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(lvtest::DeviceFixture::SetUp());
    ShowWindow(mWindow, SW_SHOW);
}

HRESULT DeviceTest::createDevice(UINT width, UINT height, BOOL windowed, D3DFORMAT format)
{
    HRESULT hr = lvtest::DeviceFixture::createDevice(width, height, windowed, format);
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(mDevice->CreateVertexDeclaration(kColorDecl, &mColorDecl), D3D_OK);
    }
    return hr;
}

void DeviceTest::releaseDevice()
{
    mColorProgram = nullptr;
    if (mColorDecl) mColorDecl->Release();
    mColorDecl = nullptr;
    lvtest::DeviceFixture::releaseDevice();
}

D3D9Program* DeviceTest::colorProgram()
{
    if (!mColorProgram)
        mColorProgram =
            program(kColorVS, kColorPS, {{"aPosition", D3DDECLUSAGE_POSITION, 0}, {"aColor", D3DDECLUSAGE_COLOR, 0}});
    return mColorProgram;
}

IDirect3DVertexBuffer9* DeviceTest::vertexBuffer(const void* bytes, UINT size)
{
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(mDevice->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    if (!vb) return nullptr;
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    if (data) std::memcpy(data, bytes, size);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    return vb;
}

void DeviceTest::drawTriangles(const std::vector<ColorVertex>& vertices)
{
    IDirect3DVertexBuffer9* vb =
        vertexBuffer(vertices.data(), static_cast<UINT>(vertices.size() * sizeof(ColorVertex)));
    ASSERT_NE(vb, nullptr);
    D3D9_SetProgram(mDevice, colorProgram());
    EXPECT_EQ(mDevice->SetVertexDeclaration(mColorDecl), D3D_OK);
    EXPECT_EQ(mDevice->SetStreamSource(0, vb, 0, sizeof(ColorVertex)), D3D_OK);
    EXPECT_EQ(mDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size() / 3)), D3D_OK);
    EXPECT_EQ(mDevice->EndScene(), D3D_OK);
    vb->Release();
}

}  // namespace devtest
