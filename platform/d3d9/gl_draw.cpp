// The draw path on OpenGL: the vertex inputs the bindings (device_bindings.cpp) give the current
// program, the state brought up to date before a draw, and the draw calls.
#include "d3d9/gl_backend.h"

#include <utility>

namespace d3d9gl {

namespace {

struct AttribFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

bool ToGLAttrib(BYTE type, AttribFormat* format)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: *format = {1, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT2: *format = {2, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT3: *format = {3, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT4: *format = {4, GL_FLOAT, GL_FALSE}; return true;
    // B, G, R, A bytes in memory; GL_BGRA hands them to the program as (r, g, b, a).
    case D3DDECLTYPE_D3DCOLOR: *format = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case D3DDECLTYPE_UBYTE4: *format = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
    case D3DDECLTYPE_UBYTE4N: *format = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case D3DDECLTYPE_SHORT2: *format = {2, GL_SHORT, GL_FALSE}; return true;
    case D3DDECLTYPE_SHORT4: *format = {4, GL_SHORT, GL_FALSE}; return true;
    case D3DDECLTYPE_SHORT2N: *format = {2, GL_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_SHORT4N: *format = {4, GL_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_USHORT2N: *format = {2, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_USHORT4N: *format = {4, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_UDEC3: *format = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE}; return true;
    case D3DDECLTYPE_DEC3N: *format = {4, GL_INT_2_10_10_10_REV, GL_TRUE}; return true;
    case D3DDECLTYPE_FLOAT16_2: *format = {2, GL_HALF_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT16_4: *format = {4, GL_HALF_FLOAT, GL_FALSE}; return true;
    default: return false;
    }
}

GLenum ToGLPrimitive(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

}  // namespace

void GLBackend::useProgram(GLuint object)
{
    if (mGL.program != object) {
        glUseProgram(object);
        mGL.program = object;
    }
}

void GLBackend::bindUploadTexture(GLenum target, GLuint name)
{
    if (mGL.activeUnit != kUploadUnit) {
        glActiveTexture(kUploadUnit);
        mGL.activeUnit = kUploadUnit;
    }
    glBindTexture(target, name);
}

void GLBackend::destroyBuffer(BackendHandle buffer)
{
    ensureCurrent();
    // Deleting a buffer unbinds it from the context.
    for (AttribState& attrib : mGL.attribs) {
        if (attrib.buffer == buffer) {
            attrib.buffer = 0;
            mTouched |= kDirtyInputs;
        }
    }
    if (mGL.arrayBuffer == buffer) mGL.arrayBuffer = 0;
    if (mGL.elementBuffer == buffer) mGL.elementBuffer = 0;
    GLuint name = buffer;
    glDeleteBuffers(1, &name);
}

// Feeds each input of the current program as the device matched it; an input it left disabled
// reads the constant (0, 0, 0, 1).
void GLBackend::applyInputs(const DrawState& state)
{
    for (GLuint i = 0; i < kMaxInputs; ++i) {
        AttribState want{};
        const VertexInput& input = state.inputs[i];
        AttribFormat format;
        if (input.enabled && ToGLAttrib(input.type, &format))
            want = {true, input.buffer, format.size, format.type, format.normalized, static_cast<GLsizei>(input.stride),
                    static_cast<uintptr_t>(input.offset)};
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

void GLBackend::applyState(const DrawState& state, uint32_t dirty, uint32_t samplers, uint32_t textures)
{
    ensureCurrent();
    dirty |= std::exchange(mTouched, 0);
    if (dirty) applyStates(state, dirty);
    if (samplers) applySamplers(state, samplers);
    if (textures) applyTextures(state, textures);
    GLProgram& program = GLProgramOf(*state.program);
    useProgram(program.object);
    if (program.uploadedAlphaFunc != mAlphaFunc && program.alphaFuncLocation >= 0) {
        glUniform1i(program.alphaFuncLocation, mAlphaFunc);
        program.uploadedAlphaFunc = mAlphaFunc;
    }
    if (program.uploadedAlphaRef != mAlphaRef && program.alphaRefLocation >= 0) {
        glUniform1i(program.alphaRefLocation, mAlphaRef);
        program.uploadedAlphaRef = mAlphaRef;
    }
}

void GLBackend::draw(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertices)
{
    if (vertices > 0) glDrawArrays(ToGLPrimitive(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    afterDraw(vertices);
}

void GLBackend::drawIndexed(D3DPRIMITIVETYPE type, UINT count, UINT indexSize, UINT startIndex, INT baseVertex)
{
    if (count > 0)
        glDrawElementsBaseVertex(ToGLPrimitive(type), static_cast<GLsizei>(count),
                                 indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize),
                                 baseVertex);
    afterDraw(count);
}

}  // namespace d3d9gl
