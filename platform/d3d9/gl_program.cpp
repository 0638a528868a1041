// GLSL programs for the D3DX layer (device_programs.cpp checks the calls): compiled with what the
// device adds (the depth remap where glClipControl is missing, the alpha test), inputs bound to
// locations 0..n-1 in the order given; their constants.
#include "d3d9/gl_backend.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {


// The text from the start through the #version line, and the number of the line after it; with
// no #version line the layer's own goes first.
struct Split {
    std::string head;
    std::string_view body;
    int bodyLine;
};

Split SplitVersion(std::string_view source)
{
    size_t at = source.find("#version");
    if (at == std::string_view::npos) return {"#version 330 core\n", source, 1};
    size_t end = source.find('\n', at);
    end = end == std::string_view::npos ? source.size() : end + 1;
    int line = 1;
    for (size_t i = 0; i < end; ++i)
        if (source[i] == '\n') ++line;
    std::string head(source.substr(0, end));
    if (head.back() != '\n') head += '\n';
    return {head, source.substr(end), line};
}

// The name of the first `out vec4` at file scope, skipping comments and preprocessor lines.
std::string FirstColorOutput(std::string_view s)
{
    std::vector<std::string_view> tokens;
    int depth = 0;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else if (c == '#') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
            if (depth == 0) tokens.push_back(s.substr(start, i - start));
        } else {
            if (c == '{') ++depth;
            if (c == '}') --depth;
            if (depth == 0 && c == ';') tokens.push_back(";");
            ++i;
        }
    }
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i] != "out") continue;
        size_t j = i + 1;
        while (j < tokens.size() && (tokens[j] == "highp" || tokens[j] == "mediump" || tokens[j] == "lowp" ||
                                     tokens[j] == "flat" || tokens[j] == "smooth"))
            ++j;
        if (j + 1 < tokens.size() && tokens[j] == "vec4" && tokens[j + 1] != ";") return std::string(tokens[j + 1]);
    }
    return {};
}

std::string VertexText(std::string_view source, bool remapDepth)
{
    Split split = SplitVersion(source);
    std::string text = split.head;
    if (!remapDepth) return text + "#line " + std::to_string(split.bodyLine) + "\n" + std::string(split.body);
    text += "#define main lv_user_main\n#line " + std::to_string(split.bodyLine) + "\n";
    text += split.body;
    // Direct3D's clip depth 0..w to GL's -w..w.
    text += "\n#undef main\nvoid main() { lv_user_main(); gl_Position.z = 2.0 * gl_Position.z - gl_Position.w; }\n";
    return text;
}

std::string PixelText(std::string_view source)
{
    std::string output = FirstColorOutput(source);
    Split split = SplitVersion(source);
    std::string text = split.head;
    if (output.empty()) return text + "#line " + std::to_string(split.bodyLine) + "\n" + std::string(split.body);
    text += "#define main lv_user_main\n#line " + std::to_string(split.bodyLine) + "\n";
    text += split.body;
    // The alpha test of the render states, on the alpha Direct3D would compare (0..255).
    text += "\n#undef main\nuniform int lv_AlphaFunc;\nuniform int lv_AlphaRef;\nvoid main() {\n"
            "    lv_user_main();\n"
            "    if (lv_AlphaFunc != 8) {\n"
            "        int a = int(clamp(" + output + ".a, 0.0, 1.0) * 255.0 + 0.5);\n"
            "        bool pass = (lv_AlphaFunc == 2 && a < lv_AlphaRef) || (lv_AlphaFunc == 3 && a == lv_AlphaRef) ||\n"
            "                    (lv_AlphaFunc == 4 && a <= lv_AlphaRef) || (lv_AlphaFunc == 5 && a > lv_AlphaRef) ||\n"
            "                    (lv_AlphaFunc == 6 && a != lv_AlphaRef) || (lv_AlphaFunc == 7 && a >= lv_AlphaRef);\n"
            "        if (!pass) discard;\n"
            "    }\n"
            "}\n";
    return text;
}

GLuint Compile(GLenum kind, const std::string& text, const char* what, std::string* log)
{
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (log) {
            GLint length = 0;
            glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            std::string message(static_cast<size_t>(std::max(length, 1)), '\0');
            glGetShaderInfoLog(shader, length, nullptr, message.data());
            *log += what;
            *log += ": ";
            *log += message.c_str();
            if (!log->empty() && log->back() != '\n') *log += '\n';
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

namespace d3d9gl {

HRESULT GLBackend::createProgram(const char* vertexSource, const char* pixelSource, const D3D9ProgramInput* inputs,
                                 UINT numInputs, D3D9Program* created, std::string* log)
{
    ensureCurrent();
    GLuint vs = Compile(GL_VERTEX_SHADER, VertexText(vertexSource, !mClipControl), "vertex program", log);
    GLuint ps = Compile(GL_FRAGMENT_SHADER, PixelText(pixelSource), "pixel program", log);
    if (!vs || !ps) {
        glDeleteShader(vs);
        glDeleteShader(ps);
        return E_FAIL;
    }
    GLuint object = glCreateProgram();
    glAttachShader(object, vs);
    glAttachShader(object, ps);
    for (UINT i = 0; i < numInputs; ++i) glBindAttribLocation(object, i, inputs[i].name);
    glLinkProgram(object);
    glDetachShader(object, vs);
    glDetachShader(object, ps);
    glDeleteShader(vs);
    glDeleteShader(ps);
    GLint ok = GL_FALSE;
    glGetProgramiv(object, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (log) {
            GLint length = 0;
            glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
            std::string message(static_cast<size_t>(std::max(length, 1)), '\0');
            glGetProgramInfoLog(object, length, nullptr, message.data());
            *log += "link: ";
            *log += message.c_str();
            if (!log->empty() && log->back() != '\n') *log += '\n';
        }
        glDeleteProgram(object);
        return E_FAIL;
    }
    auto record = std::make_unique<GLProgram>();
    record->object = object;
    record->alphaFuncLocation = glGetUniformLocation(object, "lv_AlphaFunc");
    record->alphaRefLocation = glGetUniformLocation(object, "lv_AlphaRef");
    created->backend = std::move(record);
    return S_OK;
}

void GLBackend::destroyProgram(const D3D9Program& program)
{
    GLuint object = GLProgramOf(program).object;
    ensureCurrent();
    if (mGL.program == object) useProgram(0);
    glDeleteProgram(object);
}

int GLBackend::constantLocation(const D3D9Program& program, const char* name)
{
    ensureCurrent();
    return glGetUniformLocation(GLProgramOf(program).object, name);
}

void GLBackend::bindForConstant(const D3D9Program& program)
{
    ensureCurrent();
    useProgram(GLProgramOf(program).object);
}

void GLBackend::setSampler(const D3D9Program& program, int location, UINT stage)
{
    bindForConstant(program);
    glUniform1i(location, static_cast<GLint>(stage));
}

void GLBackend::setFloats(const D3D9Program& program, int location, UINT components, const float* values)
{
    bindForConstant(program);
    switch (components) {
    case 1: glUniform1fv(location, 1, values); break;
    case 2: glUniform2fv(location, 1, values); break;
    case 3: glUniform3fv(location, 1, values); break;
    case 4: glUniform4fv(location, 1, values); break;
    default: break;
    }
}

void GLBackend::setVectors(const D3D9Program& program, int location, UINT count, const float* values)
{
    bindForConstant(program);
    glUniform4fv(location, static_cast<GLsizei>(count), values);
}

void GLBackend::setMatrix(const D3D9Program& program, int location, const float* values)
{
    bindForConstant(program);
    // Row-major in memory and `v * M` in GLSL: GL transposes on upload, so that GLSL's M is the
    // platform's matrix and the row-vector product matches the platform's.
    glUniformMatrix4fv(location, 1, GL_TRUE, values);
}

}  // namespace d3d9gl
