// Render and sampler states as the caller sets them: stored, and the group of state each one feeds
// marked dirty for the next draw (the backend applies them).
#include "d3d9/device_internal.h"

namespace d3d9gl {

namespace {

uint32_t GroupOf(DWORD state)
{
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: return kDirtyDepth;
    case D3DRS_FILLMODE:
    case D3DRS_CULLMODE:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS: return kDirtyRaster;
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: return kDirtyBlend;
    case D3DRS_COLORWRITEENABLE: return kDirtyColorMask;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK: return kDirtyStencil;
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF: return kDirtyAlphaTest;
    default: return 0;  // kept for GetRenderState; nothing to send in a programmable pipeline
    }
}

}  // namespace

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    DWORD& slot = mState.render[state];
    if (slot != value) {
        slot = value;
        mDirty |= GroupOf(state);
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = mState.render[state];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= kMaxStages || type >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    DWORD& slot = mState.sampler[sampler][type];
    if (slot != value) {
        slot = value;
        mDirtySamplers |= 1u << sampler;
    }
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= kMaxStages || type >= kSamplerStateCount || !value) return D3DERR_INVALIDCALL;
    *value = mState.sampler[sampler][type];
    return D3D_OK;
}

}  // namespace d3d9gl
