// Buffers and textures on OpenGL: the uploads, read-backs and storage of what device_resources.cpp
// checks. Every 16- and 32-bit layout is handed to GL as it lies in memory (GL unpacks it), so a
// lock needs no conversion.
#include "d3d9/gl_backend.h"

#include <algorithm>

namespace d3d9gl {

namespace {

constexpr GLint kColor[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
constexpr GLint kOpaque[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint kColorBGRA[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};
constexpr GLint kOpaqueBGRA[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ONE};
constexpr GLint kLuminance[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
constexpr GLint kLuminanceAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
constexpr GLint kAlphaOnly[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};

// Missing channels come from the swizzle. B, G, R, A bytes go up as they are, read through a
// swizzle, as drivers that keep R, G, B, A copy them without reordering.
const struct {
    D3DFORMAT format;
    GLFormat gl;
} kFormats[] = {
    {D3DFMT_A8R8G8B8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kColorBGRA}},
    {D3DFMT_X8R8G8B8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kOpaqueBGRA}},
    {D3DFMT_A8B8G8R8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kColor}},
    {D3DFMT_X8B8G8R8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kOpaque}},
    {D3DFMT_R8G8B8, {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, kOpaque}},
    {D3DFMT_R5G6B5, {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kOpaque}},
    {D3DFMT_A1R5G5B5, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kColor}},
    {D3DFMT_X1R5G5B5, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kOpaque}},
    {D3DFMT_A4R4G4B4, {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kColor}},
    {D3DFMT_X4R4G4B4, {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kOpaque}},
    {D3DFMT_L8, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, kLuminance}},
    {D3DFMT_A8L8, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, kLuminanceAlpha}},
    {D3DFMT_A8, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, kAlphaOnly}},
};

GLenum BufferUsage(bool dynamic) { return dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

}  // namespace

const GLFormat& GLFormatOf(D3DFORMAT format)
{
    for (const auto& f : kFormats)
        if (f.format == format) return f.gl;
    return kFormats[0].gl;  // the device takes only the formats above
}

GLenum FaceTarget(GLenum target, UINT face)
{
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
}

void WriteTexels(GLenum faceTarget, UINT level, const RECT& d, UINT rowLength, const GLFormat& f, const void* first)
{
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
    // Memory row 0 becomes GL row 0, which programs sample at v = 0, as Direct3D does.
    glTexSubImage2D(faceTarget, static_cast<GLint>(level), d.left, d.top, d.right - d.left, d.bottom - d.top,
                    f.pixelFormat, f.pixelType, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void MakeTextureStorage(GLenum target, UINT levels, UINT faces, UINT width, UINT height, const GLFormat& f)
{
    // Where the context has immutable storage, the whole chain is made in one call.
    if (QueryGLLimits().textureStorage) {
        glTexStorage2D(target, static_cast<GLsizei>(levels), f.internalFormat, static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
        return;
    }
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            GLsizei w = static_cast<GLsizei>(std::max(width >> level, 1u));
            GLsizei h = static_cast<GLsizei>(std::max(height >> level, 1u));
            glTexImage2D(FaceTarget(target, face), static_cast<GLint>(level), f.internalFormat, w, h, 0,
                         f.pixelFormat, f.pixelType, nullptr);
        }
    }
}

BackendHandle GLBackend::createBuffer(const BYTE* bytes, UINT size, bool dynamic)
{
    ensureCurrent();
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), bytes, BufferUsage(dynamic));
    return name;
}

void GLBackend::replaceBuffer(BackendHandle buffer, const BYTE* bytes, UINT size, bool dynamic)
{
    ensureCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), bytes, BufferUsage(dynamic));
}

void GLBackend::updateBuffer(BackendHandle buffer, UINT offset, UINT size, const BYTE* bytes)
{
    ensureCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferSubData(GL_COPY_WRITE_BUFFER, offset, size, bytes);
}

std::unique_ptr<BackendTexture> GLBackend::createTexture(const TextureShape& shape)
{
    ensureCurrent();
    auto texture = std::make_unique<GLTexture>();
    texture->target = shape.faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    texture->shape = shape;
    texture->format = &GLFormatOf(shape.format);
    glGenTextures(1, &texture->name);
    bindUploadTexture(texture->target, texture->name);
    glTexParameteri(texture->target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(texture->target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(shape.allLevels - 1));
    glTexParameteriv(texture->target, GL_TEXTURE_SWIZZLE_RGBA, texture->format->swizzle);
    // No storage yet: it is made with the first texels (a level's first unlock or fill, zeros at
    // its first use), so a texture filled right after creation is written once, and one filled on
    // the loader thread has its storage allocated and cleared there.
    return texture;
}

void GLBackend::readTexture(BackendTexture& texture, UINT face, UINT level, BYTE* texels)
{
    ensureCurrent();
    GLTexture& t = GLTextureOf(texture);
    bindUploadTexture(t.target, t.name);
    glGetTexImage(FaceTarget(t.target, face), static_cast<GLint>(level), t.format->pixelFormat, t.format->pixelType,
                  texels);
}

void GLBackend::writeTexture(BackendTexture& texture, UINT face, UINT level, const RECT& d, UINT rowLength,
                             const BYTE* first)
{
    ensureCurrent();
    GLTexture& t = GLTextureOf(texture);
    bindUploadTexture(t.target, t.name);
    if (!t.storageMade) {
        MakeTextureStorage(t.target, t.shape.allLevels, t.shape.faces, t.shape.width, t.shape.height, *t.format);
        t.storageMade = true;
    }
    WriteTexels(FaceTarget(t.target, face), level, d, rowLength, *t.format, first);
    if (t.shape.autogenMipmaps && level == 0) glGenerateMipmap(t.target);
}

void GLBackend::destroyTexture(BackendTexture& texture)
{
    waitForFill(texture);
    ensureCurrent();
    GLTexture& t = GLTextureOf(texture);
    // Deleting a texture unbinds it from every unit of the context.
    for (UINT stage = 0; stage < kMaxStages; ++stage) {
        if (mGL.texture2D[stage] == t.name) mGL.texture2D[stage] = 0;
        if (mGL.textureCube[stage] == t.name) mGL.textureCube[stage] = 0;
    }
    glDeleteTextures(1, &t.name);
    t.name = 0;
}

}  // namespace d3d9gl
