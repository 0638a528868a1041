// Shared records, constants and helpers of the scene.
#pragma once

#include <d3d9.h>
#include <dxerr.h>

// Reports a failed platform call (file, line, status and the call's text) and goes on.
#define CHECK_HR(x)                                                       \
    do {                                                                  \
        HRESULT hr_ = (x);                                                \
        if (FAILED(hr_)) DXTrace(__FILE__, __LINE__, hr_, #x, TRUE);      \
    } while (false)

// Releases an owned platform interface once and clears the pointer.
template <typename T>
void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}
