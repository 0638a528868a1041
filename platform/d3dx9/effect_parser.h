// The effect-file reader (docs/effect-format.md): text in, a description of the effect out. Pure CPU.
#pragma once

#include <d3d9.h>

#include <string>
#include <string_view>
#include <vector>

namespace fx {

enum class ValueType : BYTE { Float, Float2, Float3, Float4, Float4x4, Struct, Texture2D, TextureCube };

// Bytes of a basic type as SetValue receives it (0 for structures and textures).
UINT BasicTypeSize(ValueType type);

struct Member {
    std::string name;
    ValueType type;
    UINT offset; // within the structure, tightly packed
};

struct StructType {
    std::string name;
    std::vector<Member> members;
    UINT size;
    int line;
};

struct SamplerSetting {
    D3DSAMPLERSTATETYPE state;
    DWORD value;
};

struct Parameter {
    std::string name;
    ValueType type = ValueType::Float;
    int structIndex = -1;        // into EffectDesc::structs when type is Struct
    UINT size = 0;               // bytes of its value (0 for textures)
    std::vector<float> initial;  // empty, or one number per float of the value
    int stage = -1;              // texture stage of a texture
    std::vector<SamplerSetting> samplerStates;
    int line = 0;
};

struct ProgramInput {
    std::string name;
    ValueType type; // Float..Float4
    BYTE usage;     // D3DDECLUSAGE
    BYTE usageIndex;
};

struct Program {
    std::string name;
    bool vertex;
    std::vector<ProgramInput> inputs; // vertex programs only
    std::string text;                 // the GLSL between the markers
    int textLine;                     // file line of the text's first line
    int line;                         // file line of the declaration
};

struct RenderSetting {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

struct Pass {
    std::string name;
    int vertexProgram; // into EffectDesc::programs
    int pixelProgram;
    std::vector<RenderSetting> states;
    int line;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
    int line;
};

struct EffectDesc {
    std::vector<StructType> structs;
    std::vector<Parameter> parameters;
    std::vector<Program> programs;
    std::vector<Technique> techniques;
};

// Most texture parameters an effect may declare (one texture stage each).
constexpr int kMaxTextures = 16;

// Parses effect text. On success fills *desc and returns true. On failure returns false and
// appends one "fileName(line): message\n" line per problem to *errors (when not null): reading
// stops at the first syntax error or after 50 problems, and a message is cut at 300 bytes with
// "...". *desc is then unspecified.
bool ParseEffect(std::string_view source, std::string_view fileName, EffectDesc* desc, std::string* errors);

// The complete GLSL 330 core source of one program of a parsed effect: version line, the given
// preprocessor definitions ("#define NAME VALUE" lines, may be empty), the structure and uniform
// declarations of every parameter, the vertex inputs, then the program's text under a #line
// directive. Every declaration stands at its own line of the file under source string number
// kProgramTextSource, so GLSL messages name the file's lines; only the definitions, which have no
// line of their own, are under kGeneratedSource.
std::string BuildProgramSource(const EffectDesc& desc, const Program& program, std::string_view defines);
constexpr int kProgramTextSource = 0;
constexpr int kGeneratedSource = 1;

} // namespace fx
