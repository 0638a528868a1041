// OpenGL ES 3.0 as WebGL 2 gives it, with what the backend uses of desktop OpenGL 3.3 provided
// over it (gl_web.cpp). What WebGL 2 lacks:
// - base-vertex draws: the inputs' offsets move by the base vertex for the one draw;
// - BGRA pixel formats, texture swizzles and glGetTexImage: a texture whose format needs a
//   swizzle is kept as RGBA8, its texels reordered on upload and back on read (through a
//   framebuffer);
// - clip control, mirror-clamp, polygon modes, LOD bias, border colours: the limits report no
//   clip control (programs remap depth), wireframe draws filled, no bias, border addressing
//   clamps to the edge;
// - buffers of no kind: a WebGL buffer is an index buffer or not from its first binding, and the
//   backend fills buffers through GL_COPY_WRITE_BUFFER before it knows: their bytes wait until
//   the first binding as vertex or index buffer, later fills go through a binding of that kind;
// - GLSL 3.30: programs are given to the driver as GLSL ES 3.00 (high precision);
// - a second context sharing the first: there is one, so the loader fills on the main thread.
#pragma once

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

// Desktop names the backend spells, with their desktop values.
#define GL_BGR 0x80E0
#define GL_BGRA 0x80E1
#define GL_UNSIGNED_SHORT_4_4_4_4_REV 0x8365
#define GL_UNSIGNED_SHORT_1_5_5_5_REV 0x8366
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#define GL_CLAMP_TO_BORDER 0x812D
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#define GL_TEXTURE_BORDER_COLOR 0x1004
#define GL_TEXTURE_LOD_BIAS 0x8501
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_LOWER_LEFT 0x8CA1
#define GL_ZERO_TO_ONE 0x935F
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

// The default framebuffer's colour is GL_BACK in OpenGL ES.
#define GL_BACK_LEFT GL_BACK
inline void glClearDepth(double depth) { glClearDepthf(static_cast<float>(depth)); }
inline void glDepthRange(double nearZ, double farZ) { glDepthRangef(static_cast<float>(nearZ), static_cast<float>(farZ)); }

// Programs in GLSL ES 3.00 (the effects' translation gives them so; the layer's own few are
// given to the driver as such, see glShaderSource).
constexpr bool kGLSLES = true;

// One canvas, one window and one context per page: textures are filled on the main thread, and
// what the driver can do is known once the device's context is there (a second window would take
// the canvas and its focus).
constexpr bool kGLSharedContexts = false;
constexpr bool kGLSpareWindow = false;

// The program destroys its window before it releases the device: the page's one context, which
// the canvas keeps, is made current again without a window, for the releases that follow.
bool MakeContextCurrentWithoutWindow();

// After a present: the program's frame loop pauses (ASYNCIFY) so that the browser shows the
// picture and runs its events, then goes on.
void HandFrameToPage();

// libepoxy's two queries: the version as 10 x major + minor (30), and the context's extensions.
int epoxy_gl_version();
bool epoxy_has_gl_extension(const char* name);

void webgl_ClipControl(GLenum origin, GLenum depth);
void webgl_PolygonMode(GLenum face, GLenum mode);
void webgl_GetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels);
void webgl_DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex);
void webgl_TexParameteriv(GLenum target, GLenum name, const GLint* values);
void webgl_TexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height);
void webgl_TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                      GLenum format, GLenum type, const void* pixels);
void webgl_TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, const void* pixels);
void webgl_PixelStorei(GLenum name, GLint value);
void webgl_DeleteTextures(GLsizei count, const GLuint* names);
void webgl_SamplerParameteri(GLuint sampler, GLenum name, GLint value);
void webgl_SamplerParameterf(GLuint sampler, GLenum name, GLfloat value);
void webgl_SamplerParameterfv(GLuint sampler, GLenum name, const GLfloat* values);
void webgl_ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
void webgl_VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                               const void* offset);
void webgl_BindBuffer(GLenum target, GLuint buffer);
void webgl_BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void webgl_BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
void webgl_DeleteBuffers(GLsizei count, const GLuint* names);
void webgl_ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths);

#define glClipControl webgl_ClipControl
#define glPolygonMode webgl_PolygonMode
#define glGetTexImage webgl_GetTexImage
#define glDrawElementsBaseVertex webgl_DrawElementsBaseVertex
#define glTexParameteriv webgl_TexParameteriv
#define glTexStorage2D webgl_TexStorage2D
#define glTexImage2D webgl_TexImage2D
#define glTexSubImage2D webgl_TexSubImage2D
#define glPixelStorei webgl_PixelStorei
#define glDeleteTextures webgl_DeleteTextures
#define glSamplerParameteri webgl_SamplerParameteri
#define glSamplerParameterf webgl_SamplerParameterf
#define glSamplerParameterfv webgl_SamplerParameterfv
#define glReadPixels webgl_ReadPixels
#define glVertexAttribPointer webgl_VertexAttribPointer
#define glShaderSource webgl_ShaderSource
#define glBindBuffer webgl_BindBuffer
#define glBufferData webgl_BufferData
#define glBufferSubData webgl_BufferSubData
#define glDeleteBuffers webgl_DeleteBuffers
