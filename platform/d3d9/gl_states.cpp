// Render and sampler states on OpenGL: the next draw turns the dirty groups (device_states.cpp)
// into GL calls, sending only what differs from the GL state already in place.
#include "d3d9/gl_backend.h"

#include <algorithm>
#include <bit>

namespace d3d9gl {

namespace {

GLenum ToGLCompare(DWORD func)
{
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum ToGLBlend(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum ToGLBlendOp(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum ToGLStencilOp(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLint ToGLWrap(DWORD address, bool mirrorClamp)
{
    switch (address) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

GLint ToGLMinFilter(DWORD minFilter, DWORD mipFilter)
{
    bool linear = minFilter == D3DTEXF_LINEAR || minFilter == D3DTEXF_ANISOTROPIC;
    switch (mipFilter) {
    case D3DTEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default: return linear ? GL_LINEAR : GL_NEAREST;
    }
}

void SetCapability(GLenum capability, bool enabled, int& cached)
{
    if (cached == static_cast<int>(enabled)) return;
    if (enabled) glEnable(capability);
    else glDisable(capability);
    cached = enabled;
}

}  // namespace

void GLBackend::setScissor(bool enabled, const GLint rect[4])
{
    SetCapability(GL_SCISSOR_TEST, enabled, mGL.scissorTest);
    if (enabled && !std::equal(rect, rect + 4, mGL.scissor)) {
        glScissor(rect[0], rect[1], rect[2], rect[3]);
        std::copy(rect, rect + 4, mGL.scissor);
    }
}

void GLBackend::setColorMask(int mask)
{
    if (mGL.colorMask == mask) return;
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    mGL.colorMask = mask;
}

void GLBackend::setDepthMask(bool write)
{
    if (mGL.depthMask == static_cast<int>(write)) return;
    glDepthMask(write ? GL_TRUE : GL_FALSE);
    mGL.depthMask = write;
}

void GLBackend::setStencilWriteMask(GLuint mask)
{
    if (mGL.stencilWriteMask == mask) return;
    glStencilMask(mask);
    mGL.stencilWriteMask = mask;
}

void GLBackend::applyStates(const DrawState& state, uint32_t dirty)
{
    const auto& r = state.render;

    if (dirty & kDirtyDepth) {
        bool test = r[D3DRS_ZENABLE] != D3DZB_FALSE && mHasDepthStencil;
        SetCapability(GL_DEPTH_TEST, test, mGL.depthTest);
        GLenum func = ToGLCompare(r[D3DRS_ZFUNC]);
        if (mGL.depthFunc != func) {
            glDepthFunc(func);
            mGL.depthFunc = func;
        }
        setDepthMask(r[D3DRS_ZWRITEENABLE] != FALSE);
    }
    if (dirty & kDirtyRaster) {
        DWORD cull = r[D3DRS_CULLMODE];
        SetCapability(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW, mGL.cullFace);
        // Front faces are the clockwise ones (glFrontFace(GL_CW)).
        GLenum side = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
        if (mGL.cullSide != side) {
            glCullFace(side);
            mGL.cullSide = side;
        }
        DWORD fill = r[D3DRS_FILLMODE];
        GLenum mode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
        if (mGL.polygonMode != mode) {
            glPolygonMode(GL_FRONT_AND_BACK, mode);
            mGL.polygonMode = mode;
        }
        // Direct3D's bias is in units of the depth range; GL's in steps of the 24-bit buffer.
        float bias = std::bit_cast<float>(r[D3DRS_DEPTHBIAS]);
        float slope = std::bit_cast<float>(r[D3DRS_SLOPESCALEDEPTHBIAS]);
        bool offset = bias != 0.0f || slope != 0.0f;
        SetCapability(GL_POLYGON_OFFSET_FILL, offset, mGL.polygonOffset);
        if (offset && (mGL.offsetFactor != slope || mGL.offsetUnits != bias * 16777216.0f)) {
            glPolygonOffset(slope, bias * 16777216.0f);
            mGL.offsetFactor = slope;
            mGL.offsetUnits = bias * 16777216.0f;
        }
    }
    if (dirty & kDirtyBlend) {
        bool blend = r[D3DRS_ALPHABLENDENABLE] != FALSE;
        SetCapability(GL_BLEND, blend, mGL.blend);
        if (blend) {
            bool separate = r[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
            GLenum srcRGB = ToGLBlend(r[D3DRS_SRCBLEND]);
            GLenum dstRGB = ToGLBlend(r[D3DRS_DESTBLEND]);
            GLenum srcA = separate ? ToGLBlend(r[D3DRS_SRCBLENDALPHA]) : srcRGB;
            GLenum dstA = separate ? ToGLBlend(r[D3DRS_DESTBLENDALPHA]) : dstRGB;
            GLenum eqRGB = ToGLBlendOp(r[D3DRS_BLENDOP]);
            GLenum eqA = separate ? ToGLBlendOp(r[D3DRS_BLENDOPALPHA]) : eqRGB;
            if (mGL.blendSrcRGB != srcRGB || mGL.blendDstRGB != dstRGB || mGL.blendSrcAlpha != srcA ||
                mGL.blendDstAlpha != dstA) {
                glBlendFuncSeparate(srcRGB, dstRGB, srcA, dstA);
                mGL.blendSrcRGB = srcRGB;
                mGL.blendDstRGB = dstRGB;
                mGL.blendSrcAlpha = srcA;
                mGL.blendDstAlpha = dstA;
            }
            if (mGL.blendEqRGB != eqRGB || mGL.blendEqAlpha != eqA) {
                glBlendEquationSeparate(eqRGB, eqA);
                mGL.blendEqRGB = eqRGB;
                mGL.blendEqAlpha = eqA;
            }
        }
    }
    if (dirty & kDirtyColorMask) setColorMask(static_cast<int>(r[D3DRS_COLORWRITEENABLE] & 0xF));
    if (dirty & kDirtyStencil) {
        bool test = r[D3DRS_STENCILENABLE] != FALSE && mHasDepthStencil;
        SetCapability(GL_STENCIL_TEST, test, mGL.stencilTest);
        GLenum func = ToGLCompare(r[D3DRS_STENCILFUNC]);
        GLint ref = static_cast<GLint>(r[D3DRS_STENCILREF] & 0xFF);
        GLuint mask = r[D3DRS_STENCILMASK] & 0xFF;
        if (mGL.stencilFunc != func || mGL.stencilRef != ref || mGL.stencilMask != mask) {
            glStencilFunc(func, ref, mask);
            mGL.stencilFunc = func;
            mGL.stencilRef = ref;
            mGL.stencilMask = mask;
        }
        GLenum fail = ToGLStencilOp(r[D3DRS_STENCILFAIL]);
        GLenum zfail = ToGLStencilOp(r[D3DRS_STENCILZFAIL]);
        GLenum pass = ToGLStencilOp(r[D3DRS_STENCILPASS]);
        if (mGL.stencilFail != fail || mGL.stencilZFail != zfail || mGL.stencilPass != pass) {
            glStencilOp(fail, zfail, pass);
            mGL.stencilFail = fail;
            mGL.stencilZFail = zfail;
            mGL.stencilPass = pass;
        }
        setStencilWriteMask(r[D3DRS_STENCILWRITEMASK] & 0xFF);
    }
    if (dirty & kDirtyScissor) setScissor(false, mGL.scissor);
    if (dirty & kDirtyViewport) {
        const D3DVIEWPORT9& vp = state.viewport;
        // Direct3D counts rows from the top, GL from the bottom.
        GLint box[4] = {static_cast<GLint>(vp.X), static_cast<GLint>(mBackBufferHeight - vp.Y - vp.Height),
                        static_cast<GLint>(vp.Width), static_cast<GLint>(vp.Height)};
        if (!std::equal(box, box + 4, mGL.viewport)) {
            glViewport(box[0], box[1], box[2], box[3]);
            std::copy(box, box + 4, mGL.viewport);
        }
        if (mGL.depthRange[0] != vp.MinZ || mGL.depthRange[1] != vp.MaxZ) {
            glDepthRange(vp.MinZ, vp.MaxZ);
            mGL.depthRange[0] = vp.MinZ;
            mGL.depthRange[1] = vp.MaxZ;
        }
    }
    if (dirty & kDirtyAlphaTest) {
        DWORD func = r[D3DRS_ALPHATESTENABLE] ? r[D3DRS_ALPHAFUNC] : DWORD{D3DCMP_ALWAYS};
        if (func < D3DCMP_NEVER || func > D3DCMP_ALWAYS) func = D3DCMP_ALWAYS;
        mAlphaFunc = static_cast<int>(func);
        mAlphaRef = static_cast<int>(r[D3DRS_ALPHAREF] & 0xFF);
    }
    if (dirty & kDirtyInputs) applyInputs(state);
    if ((dirty & kDirtyIndices) && state.indexBuffer) {
        GLuint name = state.indexBuffer;
        if (mGL.elementBuffer != name) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
            mGL.elementBuffer = name;
        }
    }
}

void GLBackend::applySamplers(const DrawState& state, uint32_t stages)
{
    const GLLimits& limits = QueryGLLimits();
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        if (!(stages & (1u << stage))) continue;
        const auto& s = state.sampler[stage];
        SamplerParams& cached = mGL.samplers[stage];
        GLuint sampler = mSamplers[stage];
        GLint minFilter = ToGLMinFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER]);
        GLint magFilter = s[D3DSAMP_MAGFILTER] == D3DTEXF_POINT || s[D3DSAMP_MAGFILTER] == D3DTEXF_NONE
                              ? GL_NEAREST
                              : GL_LINEAR;
        if (cached.minFilter != minFilter)
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, cached.minFilter = minFilter);
        if (cached.magFilter != magFilter)
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, cached.magFilter = magFilter);
        const GLenum wrapNames[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
        for (int axis = 0; axis < 3; ++axis) {
            GLint wrap = ToGLWrap(s[D3DSAMP_ADDRESSU + axis], limits.mirrorClampToEdge);
            if (cached.wrap[axis] != wrap) glSamplerParameteri(sampler, wrapNames[axis], cached.wrap[axis] = wrap);
        }
        bool anisotropic = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        float anisotropy = anisotropic ? std::clamp(static_cast<float>(s[D3DSAMP_MAXANISOTROPY]), 1.0f,
                                                    limits.maxAnisotropy)
                                       : 1.0f;
        if (limits.maxAnisotropy > 1.0f && cached.anisotropy != anisotropy)
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, cached.anisotropy = anisotropy);
        float lodBias = std::bit_cast<float>(s[D3DSAMP_MIPMAPLODBIAS]);
        if (cached.lodBias != lodBias) glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, cached.lodBias = lodBias);
        // The largest level Direct3D may use is GL's smallest level of detail.
        float minLod = static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]);
        if (cached.minLod != minLod) glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, cached.minLod = minLod);
        DWORD border = s[D3DSAMP_BORDERCOLOR];
        if (cached.border != border) {
            const float color[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                                    (border & 0xFF) / 255.0f, ((border >> 24) & 0xFF) / 255.0f};
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, color);
            cached.border = border;
        }
    }
}

void GLBackend::applyTextures(const DrawState& state, uint32_t stages)
{
    for (uint32_t stage = 0; stage < kMaxStages; ++stage) {
        if (!(stages & (1u << stage))) continue;
        GLTexture* texture = state.stageTextures[stage] ? &GLTextureOf(*state.stageTextures[stage]) : nullptr;
        if (texture) waitForFill(*texture);
        GLuint want2D = texture && texture->target == GL_TEXTURE_2D ? texture->name : 0;
        GLuint wantCube = texture && texture->target == GL_TEXTURE_CUBE_MAP ? texture->name : 0;
        if (mGL.texture2D[stage] == want2D && mGL.textureCube[stage] == wantCube) continue;
        GLenum unit = GL_TEXTURE0 + stage;
        if (mGL.activeUnit != unit) {
            glActiveTexture(unit);
            mGL.activeUnit = unit;
        }
        if (mGL.texture2D[stage] != want2D) glBindTexture(GL_TEXTURE_2D, mGL.texture2D[stage] = want2D);
        if (mGL.textureCube[stage] != wantCube) glBindTexture(GL_TEXTURE_CUBE_MAP, mGL.textureCube[stage] = wantCube);
    }
}

}  // namespace d3d9gl
