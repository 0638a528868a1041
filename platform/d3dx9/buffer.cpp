#include <d3dx9core.h>

#include "win32/com_object.h"

#include <atomic>
#include <new>
#include <vector>

namespace {

class Buffer final : public ComObject<ID3DXBuffer> {
public:
    explicit Buffer(DWORD size) : mBytes(size, 0) {}

    void* GetBufferPointer() override { return mBytes.empty() ? nullptr : mBytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(mBytes.size()); }

private:
    std::vector<unsigned char> mBytes;
};

} // namespace

HRESULT WINAPI D3DXCreateBuffer(DWORD NumBytes, ID3DXBuffer** ppBuffer)
{
    if (!ppBuffer) return D3DERR_INVALIDCALL;
    *ppBuffer = nullptr;
    try {
        *ppBuffer = new Buffer(NumBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // the object or its bytes
    }
    return D3D_OK;
}
