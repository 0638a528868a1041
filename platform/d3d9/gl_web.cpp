// The desktop OpenGL calls of the backend over WebGL 2 (see gl_web.h). This file alone sees the
// real entry points under their own names.
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "d3d9/gl_web.h"

#undef glClipControl
#undef glPolygonMode
#undef glGetTexImage
#undef glDrawElementsBaseVertex
#undef glTexParameteriv
#undef glTexStorage2D
#undef glTexImage2D
#undef glTexSubImage2D
#undef glPixelStorei
#undef glDeleteTextures
#undef glSamplerParameteri
#undef glSamplerParameterf
#undef glSamplerParameterfv
#undef glReadPixels
#undef glVertexAttribPointer
#undef glShaderSource
#undef glBindBuffer
#undef glBufferData
#undef glBufferSubData
#undef glDeleteBuffers

namespace {

using Swizzle = std::array<GLint, 4>;
constexpr Swizzle kIdentity = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

// A texture whose swizzle WebGL cannot apply: kept as RGBA8, its texels reordered on the way in
// and out. Its levels' sizes are kept too (WebGL 2 cannot be asked them).
struct Texture {
    Swizzle swizzle = kIdentity;
    GLsizei width = 0, height = 0;
    bool converted() const { return swizzle != kIdentity; }
};
std::unordered_map<GLuint, Texture> gTextures;
GLint gUnpackRowLength = 0;
GLint gUnpackAlignment = 4;
GLuint gReadFramebuffer = 0;

GLenum BindingOf(GLenum target)
{
    bool cube = target != GL_TEXTURE_2D;
    return cube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D;
}

GLuint BoundTexture(GLenum target)
{
    GLint name = 0;
    glGetIntegerv(BindingOf(target), &name);
    return static_cast<GLuint>(name);
}

Texture* BoundRecord(GLenum target)
{
    auto found = gTextures.find(BoundTexture(target));
    return found == gTextures.end() ? nullptr : &found->second;
}

// Bytes of one texel of a client-side format and type.
int TexelBytes(GLenum format, GLenum type)
{
    if (type != GL_UNSIGNED_BYTE) return 2;  // the 16-bit packed layouts
    switch (format) {
    case GL_RED: return 1;
    case GL_RG: return 2;
    case GL_RGB:
    case GL_BGR: return 3;
    default: return 4;
    }
}

int Expand(unsigned value, int bits) { return static_cast<int>(value * 255u / ((1u << bits) - 1u)); }
unsigned Shrink(int value, int bits) { return (static_cast<unsigned>(value) * ((1u << bits) - 1u) + 127u) / 255u; }

// A texel of (format, type) as GL reads it before a swizzle: red, green, blue, alpha.
std::array<int, 4> Decode(const std::uint8_t* p, GLenum format, GLenum type)
{
    if (type == GL_UNSIGNED_SHORT_5_6_5) {
        unsigned v = p[0] | (p[1] << 8);
        return {Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5), 255};
    }
    if (type == GL_UNSIGNED_SHORT_1_5_5_5_REV) {  // with GL_BGRA: A1 R5 G5 B5 from the top bit
        unsigned v = p[0] | (p[1] << 8);
        return {Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5), (v >> 15) ? 255 : 0};
    }
    if (type == GL_UNSIGNED_SHORT_4_4_4_4_REV) {  // with GL_BGRA: A4 R4 G4 B4 from the top
        unsigned v = p[0] | (p[1] << 8);
        return {Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4), Expand(v >> 12, 4)};
    }
    switch (format) {
    case GL_RED: return {p[0], 0, 0, 255};
    case GL_RG: return {p[0], p[1], 0, 255};
    case GL_RGB: return {p[0], p[1], p[2], 255};
    case GL_BGR: return {p[2], p[1], p[0], 255};
    case GL_BGRA: return {p[2], p[1], p[0], p[3]};
    default: return {p[0], p[1], p[2], p[3]};
    }
}

void Encode(const std::array<int, 4>& c, GLenum format, GLenum type, std::uint8_t* p)
{
    unsigned v = 0;
    if (type == GL_UNSIGNED_SHORT_5_6_5)
        v = (Shrink(c[0], 5) << 11) | (Shrink(c[1], 6) << 5) | Shrink(c[2], 5);
    else if (type == GL_UNSIGNED_SHORT_1_5_5_5_REV)
        v = ((c[3] >= 128 ? 1u : 0u) << 15) | (Shrink(c[0], 5) << 10) | (Shrink(c[1], 5) << 5) | Shrink(c[2], 5);
    else if (type == GL_UNSIGNED_SHORT_4_4_4_4_REV)
        v = (Shrink(c[3], 4) << 12) | (Shrink(c[0], 4) << 8) | (Shrink(c[1], 4) << 4) | Shrink(c[2], 4);
    if (type != GL_UNSIGNED_BYTE) {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        return;
    }
    auto b = [&](int i) { return static_cast<std::uint8_t>(c[i]); };
    switch (format) {
    case GL_RED: p[0] = b(0); break;
    case GL_RG: p[0] = b(0), p[1] = b(1); break;
    case GL_RGB: p[0] = b(0), p[1] = b(1), p[2] = b(2); break;
    case GL_BGR: p[0] = b(2), p[1] = b(1), p[2] = b(0); break;
    case GL_BGRA: p[0] = b(2), p[1] = b(1), p[2] = b(0), p[3] = b(3); break;
    default: p[0] = b(0), p[1] = b(1), p[2] = b(2), p[3] = b(3); break;
    }
}

int Pick(const std::array<int, 4>& c, GLint source)
{
    switch (source) {
    case GL_ZERO: return 0;
    case GL_ONE: return 255;
    case GL_GREEN: return c[1];
    case GL_BLUE: return c[2];
    case GL_ALPHA: return c[3];
    default: return c[0];
    }
}

size_t RowBytes(GLsizei width, int texelBytes, GLint alignment)
{
    size_t bytes = size_t(width) * texelBytes;
    return (bytes + alignment - 1) / alignment * alignment;
}

// The rows of a client image of (format, type) as RGBA8 through `swizzle`, tightly packed.
std::vector<std::uint8_t> ToRGBA(const void* pixels, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                 const Swizzle& swizzle)
{
    int bytes = TexelBytes(format, type);
    size_t stride = RowBytes(gUnpackRowLength > 0 ? gUnpackRowLength : width, bytes, gUnpackAlignment);
    std::vector<std::uint8_t> out(size_t(width) * height * 4);
    const auto* src = static_cast<const std::uint8_t*>(pixels);
    for (GLsizei y = 0; y < height; ++y) {
        for (GLsizei x = 0; x < width; ++x) {
            std::array<int, 4> c = Decode(src + y * stride + size_t(x) * bytes, format, type);
            std::uint8_t* o = &out[(size_t(y) * width + x) * 4];
            for (int i = 0; i < 4; ++i) o[i] = static_cast<std::uint8_t>(Pick(c, swizzle[i]));
        }
    }
    return out;
}

// A channel of the client's layout that the swizzle shows as channel `shown`, or -1.
int SwizzledFrom(const Swizzle& swizzle, int channel)
{
    for (int shown = 0; shown < 4; ++shown)
        if (swizzle[shown] == GL_RED + channel) return shown;
    return -1;
}

// A buffer filled through GL_COPY_WRITE_BUFFER: until it is first bound as a vertex or index
// buffer, its bytes wait here.
struct Buffer {
    GLenum kind = 0;  // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER once bound as one
    std::vector<std::uint8_t> bytes;
    GLenum usage = GL_STATIC_DRAW;
    bool waiting = false;
};
std::unordered_map<GLuint, Buffer> gBuffers;
GLuint gCopyWrite = 0;  // the buffer the backend bound to GL_COPY_WRITE_BUFFER

GLenum BindingOfBuffer(GLenum kind)
{
    return kind == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
}

// Runs `fill` with the buffer bound to its own kind's target, then puts that target's binding back.
template <class Fill>
void WithBufferBound(GLuint name, GLenum kind, Fill fill)
{
    GLint previous = 0;
    glGetIntegerv(BindingOfBuffer(kind), &previous);
    glBindBuffer(kind, name);
    fill(kind);
    glBindBuffer(kind, static_cast<GLuint>(previous));
}

GLsizei LevelSide(GLsizei side, GLint level) { return std::max(side >> level, 1); }

// How many bytes a vertex of one input takes, where its stride is 0.
GLsizei PackedSize(GLint size, GLenum type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return size;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return size * 2;
    default: return size * 4;
    }
}

}  // namespace

// The browser shows a canvas's picture when the script gives control back, and draws its pages at
// its own frame rate: the program waits for the next of those frames, as a swap with vertical
// sync would (a hidden page has none, and the program waits while it is hidden).
EM_ASYNC_JS(void, lv_wait_for_page_frame, (), { await new Promise(function(shown) { requestAnimationFrame(shown); }); });

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gPageContext = 0;  // the context of the last present

// The canvas's pixels are the window's: the browser puts back the size the canvas had before full
// screen when it leaves full screen, after the program has already set its window's size.
void KeepCanvasAtWindowSize()
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) return;
    int width = 0, height = 0, canvasWidth = 0, canvasHeight = 0;
    SDL_GetWindowSize(window, &width, &height);
    emscripten_get_canvas_element_size("#canvas", &canvasWidth, &canvasHeight);
    if (width > 0 && height > 0 && (width != canvasWidth || height != canvasHeight))
        emscripten_set_canvas_element_size("#canvas", width, height);
}

}  // namespace

void HandFrameToPage()
{
    KeepCanvasAtWindowSize();
    gPageContext = emscripten_webgl_get_current_context();
    lv_wait_for_page_frame();
}

bool MakeContextCurrentWithoutWindow()
{
    return gPageContext && emscripten_webgl_make_context_current(gPageContext) == EMSCRIPTEN_RESULT_SUCCESS;
}

int epoxy_gl_version() { return 30; }

bool epoxy_has_gl_extension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// Not reached: the limits report no clip control.
void webgl_ClipControl(GLenum, GLenum) {}

// WebGL draws every polygon filled.
void webgl_PolygonMode(GLenum, GLenum) {}

void webgl_GetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels)
{
    GLenum bound = target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    GLuint name = BoundTexture(bound);
    auto found = gTextures.find(name);
    if (found == gTextures.end()) return;
    const Texture& t = found->second;
    GLsizei w = LevelSide(t.width, level), h = LevelSide(t.height, level);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    if (!gReadFramebuffer) glGenFramebuffers(1, &gReadFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, gReadFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, name, level);
    std::vector<std::uint8_t> rgba(size_t(w) * h * 4);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Back to the client's layout: each of its channels from where the swizzle showed it.
    int bytes = TexelBytes(format, type);
    auto* out = static_cast<std::uint8_t*>(pixels);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        std::array<int, 4> c = {0, 0, 0, 255};
        for (int channel = 0; channel < 4; ++channel)
            if (int shown = SwizzledFrom(t.swizzle, channel); shown >= 0) c[channel] = rgba[i * 4 + shown];
        Encode(c, format, type, out + i * bytes);
    }
}

void webgl_DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex)
{
    if (baseVertex == 0) {
        glDrawElements(mode, count, type, indices);
        return;
    }
    // Every input read from a buffer starts baseVertex vertices later for this draw.
    struct Moved {
        GLuint index;
        GLint buffer, size, type, normalized, stride, integer;
        void* offset;
    };
    std::vector<Moved> moved;
    GLint inputs = 0, arrayBuffer = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &inputs);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    for (GLuint i = 0; i < static_cast<GLuint>(inputs); ++i) {
        GLint enabled = 0;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        if (!enabled) continue;
        Moved m{i, 0, 0, 0, 0, 0, 0, nullptr};
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &m.buffer);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &m.size);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &m.type);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &m.normalized);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &m.stride);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &m.integer);
        glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &m.offset);
        moved.push_back(m);
    }
    auto point = [](const Moved& m, uintptr_t offset) {
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(m.buffer));
        const void* at = reinterpret_cast<const void*>(offset);
        if (m.integer)
            glVertexAttribIPointer(m.index, m.size, static_cast<GLenum>(m.type), m.stride, at);
        else
            glVertexAttribPointer(m.index, m.size, static_cast<GLenum>(m.type), static_cast<GLboolean>(m.normalized),
                                  m.stride, at);
    };
    for (const Moved& m : moved) {
        GLsizei stride = m.stride ? m.stride : PackedSize(m.size, static_cast<GLenum>(m.type));
        point(m, reinterpret_cast<uintptr_t>(m.offset) + uintptr_t(baseVertex) * stride);
    }
    glDrawElements(mode, count, type, indices);
    for (const Moved& m : moved) point(m, reinterpret_cast<uintptr_t>(m.offset));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
}

void webgl_TexParameteriv(GLenum target, GLenum name, const GLint* values)
{
    if (name != GL_TEXTURE_SWIZZLE_RGBA) {
        glTexParameteriv(target, name, values);
        return;
    }
    gTextures[BoundTexture(target)].swizzle = {values[0], values[1], values[2], values[3]};
}

void webgl_TexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height)
{
    Texture& t = gTextures[BoundTexture(target)];
    t.width = width;
    t.height = height;
    glTexStorage2D(target, levels, t.converted() ? GL_RGBA8 : internalFormat, width, height);
}

void webgl_TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                      GLenum format, GLenum type, const void* pixels)
{
    Texture& t = gTextures[BoundTexture(target)];
    if (level == 0) t.width = width, t.height = height;
    if (!t.converted()) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    std::vector<std::uint8_t> rgba;
    if (pixels) rgba = ToRGBA(pixels, width, height, format, type, t.swizzle);
    GLint alignment = gUnpackAlignment, rowLength = gUnpackRowLength;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(target, level, GL_RGBA8, width, height, border, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels ? rgba.data() : nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
}

void webgl_TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, const void* pixels)
{
    const Texture* t = BoundRecord(target);
    if (!t || !t->converted()) {
        glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
        return;
    }
    std::vector<std::uint8_t> rgba = ToRGBA(pixels, width, height, format, type, t->swizzle);
    GLint alignment = gUnpackAlignment, rowLength = gUnpackRowLength;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(target, level, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
}

void webgl_PixelStorei(GLenum name, GLint value)
{
    if (name == GL_UNPACK_ROW_LENGTH) gUnpackRowLength = value;
    if (name == GL_UNPACK_ALIGNMENT) gUnpackAlignment = value;
    glPixelStorei(name, value);
}

void webgl_DeleteTextures(GLsizei count, const GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i) gTextures.erase(names[i]);
    glDeleteTextures(count, names);
}

void webgl_SamplerParameteri(GLuint sampler, GLenum name, GLint value)
{
    if (value == GL_CLAMP_TO_BORDER) value = GL_CLAMP_TO_EDGE;
    if (value == GL_MIRROR_CLAMP_TO_EDGE) value = GL_MIRRORED_REPEAT;
    glSamplerParameteri(sampler, name, value);
}

void webgl_SamplerParameterf(GLuint sampler, GLenum name, GLfloat value)
{
    if (name == GL_TEXTURE_LOD_BIAS) return;  // WebGL 2 has no level-of-detail bias
    glSamplerParameterf(sampler, name, value);
}

void webgl_SamplerParameterfv(GLuint sampler, GLenum name, const GLfloat* values)
{
    if (name == GL_TEXTURE_BORDER_COLOR) return;  // nor border colours
    glSamplerParameterfv(sampler, name, values);
}

void webgl_ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    if (format != GL_BGRA) {
        glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    // B, G, R, A bytes: read as R, G, B, A, then red and blue change places.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    auto* p = static_cast<std::uint8_t*>(pixels);
    for (size_t i = 0; i < size_t(width) * height; ++i) std::swap(p[i * 4], p[i * 4 + 2]);
}

void webgl_VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                               const void* offset)
{
    // A colour's B, G, R, A bytes arrive as (b, g, r, a): WebGL has no BGRA inputs.
    if (size == GL_BGRA) size = 4;
    glVertexAttribPointer(index, size, type, normalized, stride, offset);
}

void webgl_BindBuffer(GLenum target, GLuint name)
{
    if (target == GL_COPY_WRITE_BUFFER) {
        gCopyWrite = name;
        return;
    }
    glBindBuffer(target, name);
    if (name == 0 || (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER)) return;
    Buffer& b = gBuffers[name];
    if (b.kind == 0) b.kind = target;
    if (b.waiting) {
        glBufferData(target, static_cast<GLsizeiptr>(b.bytes.size()), b.bytes.data(), b.usage);
        b.bytes = {};
        b.waiting = false;
    }
}

void webgl_BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    if (target != GL_COPY_WRITE_BUFFER) {
        glBufferData(target, size, data, usage);
        return;
    }
    Buffer& b = gBuffers[gCopyWrite];
    if (b.kind != 0) {
        WithBufferBound(gCopyWrite, b.kind, [&](GLenum kind) { glBufferData(kind, size, data, usage); });
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    b.bytes = bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>(size_t(size));
    b.usage = usage;
    b.waiting = true;
}

void webgl_BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    if (target != GL_COPY_WRITE_BUFFER) {
        glBufferSubData(target, offset, size, data);
        return;
    }
    Buffer& b = gBuffers[gCopyWrite];
    if (b.kind != 0) {
        WithBufferBound(gCopyWrite, b.kind, [&](GLenum kind) { glBufferSubData(kind, offset, size, data); });
        return;
    }
    // The device checked the range against the buffer's size.
    if (size_t(offset) + size_t(size) <= b.bytes.size())
        std::memcpy(b.bytes.data() + offset, data, size_t(size));
}

void webgl_DeleteBuffers(GLsizei count, const GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i) {
        gBuffers.erase(names[i]);
        if (gCopyWrite == names[i]) gCopyWrite = 0;
    }
    glDeleteBuffers(count, names);
}

void webgl_ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    std::string text;
    for (GLsizei i = 0; i < count; ++i)
        text.append(strings[i], lengths && lengths[i] >= 0 ? size_t(lengths[i]) : std::strlen(strings[i]));
    static constexpr const char kDesktop[] = "#version 330 core";
    // The text after the version line keeps its line numbers (the sources' #line directives).
    if (size_t at = text.find(kDesktop); at != std::string::npos)
        text.replace(at, sizeof(kDesktop) - 1, "#version 300 es\nprecision highp float; precision highp int; "
                                                "precision highp sampler2D; precision highp samplerCube;");
    const GLchar* all = text.c_str();
    glShaderSource(shader, 1, &all, nullptr);
}
