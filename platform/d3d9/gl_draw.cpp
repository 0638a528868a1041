// The draw path on OpenGL: the vertex inputs the bindings (device_bindings.cpp) give the current
// program, the GL bindings a resource going away leaves behind, and the draw calls.
#include "d3d9/device_internal.h"

#include <climits>

namespace d3d9gl {

namespace {

struct AttribFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
    UINT bytes;
};

bool ToGLAttrib(BYTE type, AttribFormat* format)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: *format = {1, GL_FLOAT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_FLOAT2: *format = {2, GL_FLOAT, GL_FALSE, 8}; return true;
    case D3DDECLTYPE_FLOAT3: *format = {3, GL_FLOAT, GL_FALSE, 12}; return true;
    case D3DDECLTYPE_FLOAT4: *format = {4, GL_FLOAT, GL_FALSE, 16}; return true;
    // B, G, R, A bytes in memory; GL_BGRA hands them to the program as (r, g, b, a).
    case D3DDECLTYPE_D3DCOLOR: *format = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_UBYTE4: *format = {4, GL_UNSIGNED_BYTE, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_UBYTE4N: *format = {4, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_SHORT2: *format = {2, GL_SHORT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_SHORT4: *format = {4, GL_SHORT, GL_FALSE, 8}; return true;
    case D3DDECLTYPE_SHORT2N: *format = {2, GL_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_SHORT4N: *format = {4, GL_SHORT, GL_TRUE, 8}; return true;
    case D3DDECLTYPE_USHORT2N: *format = {2, GL_UNSIGNED_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_USHORT4N: *format = {4, GL_UNSIGNED_SHORT, GL_TRUE, 8}; return true;
    case D3DDECLTYPE_UDEC3: *format = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_DEC3N: *format = {4, GL_INT_2_10_10_10_REV, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_FLOAT16_2: *format = {2, GL_HALF_FLOAT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_FLOAT16_4: *format = {4, GL_HALF_FLOAT, GL_FALSE, 8}; return true;
    default: return false;
    }
}

bool ToGLPrimitive(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, UINT* vertices)
{
    switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = primitives; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *vertices = primitives * 2; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = primitives ? primitives + 1 : 0; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = primitives * 3; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = primitives ? primitives + 2 : 0; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = primitives ? primitives + 2 : 0; return true;
    default: return false;
    }
}

}  // namespace

bool CanFeedDeclType(BYTE type)
{
    AttribFormat format;
    return ToGLAttrib(type, &format);
}

void Device::useProgram(GLuint object)
{
    if (mGL.program != object) {
        glUseProgram(object);
        mGL.program = object;
    }
}

void Device::bindUploadTexture(GLenum target, GLuint name)
{
    if (mGL.activeUnit != kUploadUnit) {
        glActiveTexture(kUploadUnit);
        mGL.activeUnit = kUploadUnit;
    }
    glBindTexture(target, name);
}

void Device::bindCopyBuffer(GLuint name) { glBindBuffer(GL_COPY_WRITE_BUFFER, name); }

void Device::forgetTexture(IDirect3DBaseTexture9* texture, GLuint name)
{
    for (UINT stage = 0; stage < kMaxStages; ++stage) {
        if (mState.textures[stage] == texture) {
            mState.textures[stage] = nullptr;
            mDirtyTextures |= 1u << stage;
        }
        // Deleting a texture unbinds it from every unit of the context.
        if (mGL.texture2D[stage] == name) mGL.texture2D[stage] = 0;
        if (mGL.textureCube[stage] == name) mGL.textureCube[stage] = 0;
    }
}

void Device::forgetVertexBuffer(VertexBuffer* buffer)
{
    for (StreamSource& stream : mState.streams) {
        if (stream.buffer == buffer) {
            stream.buffer = nullptr;
            mDirty |= kDirtyInputs;
        }
    }
    for (AttribState& attrib : mGL.attribs) {
        if (attrib.buffer == buffer->store.name) {
            attrib.buffer = 0;
            mDirty |= kDirtyInputs;
        }
    }
    if (mGL.arrayBuffer == buffer->store.name) mGL.arrayBuffer = 0;
}

void Device::forgetIndexBuffer(IndexBuffer* buffer)
{
    if (mState.indices == buffer) mState.indices = nullptr;
    if (mGL.elementBuffer == buffer->store.name) mGL.elementBuffer = 0;
}

void Device::forgetDeclaration(VertexDeclaration* declaration)
{
    if (mState.declaration == declaration) {
        mState.declaration = nullptr;
        mDirty |= kDirtyInputs;
    }
}

void Device::forgetProgram(D3D9Program* program)
{
    setProgram(mState.program == program ? nullptr : mState.program);
    if (mGL.program == program->object) useProgram(0);
}

// Feeds each input of the current program from the declaration's element of the same usage and
// usage index; an input with no element is disabled and reads the constant (0, 0, 0, 1).
void Device::applyInputs()
{
    const D3D9Program* program = mState.program;
    const VertexDeclaration* declaration = mState.declaration;
    mVertexLimit = UINT_MAX;
    for (GLuint i = 0; i < kMaxInputs; ++i) {
        AttribState want{};
        if (program && declaration && i < program->numInputs) {
            for (const D3DVERTEXELEMENT9& e : declaration->elements) {
                if (e.Stream == 0xFF) break;
                if (e.Usage != program->usage[i] || e.UsageIndex != program->usageIndex[i]) continue;
                const StreamSource& stream = mState.streams[e.Stream];
                AttribFormat format;
                if (stream.buffer && ToGLAttrib(e.Type, &format)) {
                    want = {true, stream.buffer->store.name, format.size, format.type, format.normalized,
                            static_cast<GLsizei>(stream.stride), static_cast<uintptr_t>(stream.offset) + e.Offset};
                    size_t size = stream.buffer->store.bytes.size();
                    size_t first = want.offset + format.bytes;
                    UINT limit = first > size ? 0
                                 : stream.stride == 0 ? UINT_MAX
                                                      : static_cast<UINT>((size - first) / stream.stride + 1);
                    mVertexLimit = std::min(mVertexLimit, limit);
                }
                break;
            }
        }
        AttribState& have = mGL.attribs[i];
        if (want == have) continue;
        if (!want.enabled) {
            if (have.enabled) glDisableVertexAttribArray(i);
            have.enabled = false;
            continue;
        }
        AttribState pointer = want;
        AttribState held = have;
        held.enabled = true;
        if (!(pointer == held)) {
            if (mGL.arrayBuffer != want.buffer) {
                glBindBuffer(GL_ARRAY_BUFFER, want.buffer);
                mGL.arrayBuffer = want.buffer;
            }
            glVertexAttribPointer(i, want.size, want.type, want.normalized, want.stride,
                                  reinterpret_cast<const void*>(want.offset));
        }
        if (!have.enabled) glEnableVertexAttribArray(i);
        have = want;
    }
}

HRESULT Device::prepareDraw()
{
    D3D9Program* program = mState.program;
    if (!mInScene || !program || !mState.declaration) return D3DERR_INVALIDCALL;
    ensureCurrent();
    if (mDirty) applyStates();
    if (mDirtySamplers) {
        applySamplers(mDirtySamplers);
        mDirtySamplers = 0;
    }
    if (mDirtyTextures) {
        applyTextures(mDirtyTextures);
        mDirtyTextures = 0;
    }
    useProgram(program->object);
    if (program->uploadedAlphaFunc != mAlphaFunc && program->alphaFuncLocation >= 0) {
        glUniform1i(program->alphaFuncLocation, mAlphaFunc);
        program->uploadedAlphaFunc = mAlphaFunc;
    }
    if (program->uploadedAlphaRef != mAlphaRef && program->alphaRefLocation >= 0) {
        glUniform1i(program->alphaRefLocation, mAlphaRef);
        program->uploadedAlphaRef = mAlphaRef;
    }
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitives)
{
    GLenum mode;
    UINT vertices;
    if (!ToGLPrimitive(type, primitives, &mode, &vertices)) return D3DERR_INVALIDCALL;
    HRESULT hr = prepareDraw();
    if (FAILED(hr)) return hr;
    if (static_cast<uint64_t>(startVertex) + vertices > mVertexLimit) return D3DERR_INVALIDCALL;
    if (vertices > 0) glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    afterDraw(primitives);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT primitives)
{
    GLenum mode;
    UINT count;
    if (!ToGLPrimitive(type, primitives, &mode, &count)) return D3DERR_INVALIDCALL;
    HRESULT hr = prepareDraw();
    if (FAILED(hr)) return hr;
    const IndexBuffer* indices = mState.indices;
    if (!indices) return D3DERR_INVALIDCALL;
    UINT indexSize = indices->indexSize();
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > indices->store.bytes.size())
        return D3DERR_INVALIDCALL;
    int64_t firstVertex = static_cast<int64_t>(baseVertex) + minIndex;
    if (firstVertex < 0 || static_cast<uint64_t>(firstVertex) + numVertices > mVertexLimit) return D3DERR_INVALIDCALL;
    if (count > 0)
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count),
                                 indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize),
                                 baseVertex);
    afterDraw(primitives);
    return D3D_OK;
}

}  // namespace d3d9gl
