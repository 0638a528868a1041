// The effect-file reader (docs/effect-format.md): Direct3D 9 effect text in, a description of the
// effect out, with each program's HLSL ready for the compiler (effect_compile.h). Pure CPU.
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
    int stage = -1;              // texture stage of a texture (its sampler's)
    std::vector<SamplerSetting> samplerStates;
    int line = 0;
};

// One program of the effect: an entry function compiled for a vertex or pixel shader target.
struct Program {
    std::string entry;  // the HLSL function
    bool vertex;
    std::string target; // "vs_2_0", "ps_2_0", ...
    // The HLSL the compiler reads: the declarations the function reaches, in the file's order,
    // each under a #line directive giving its line in the file (and indented to its column);
    // parameters as `uniform` declarations, samplers typed by their use.
    std::string source;
    int line;           // file line of the first `compile` naming it
};

// A sampler of the programs: reads the texture parameter whose stage it takes.
struct Sampler {
    std::string name;
    int texture; // into EffectDesc::parameters
    int line;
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
    std::vector<Sampler> samplers;
    std::vector<Program> programs;
    std::vector<Technique> techniques;
};

// Most texture parameters an effect may declare (one texture stage each).
constexpr int kMaxTextures = 16;

// Parses Direct3D 9 effect text (docs/effect-format.md). On success fills *desc and returns true.
// On failure returns false and appends one "fileName(line,col): error: message\n" line per
// problem to *errors (when not null): reading stops at the first syntax error or after 50
// problems, and a message is cut at 300 bytes with "...". *desc is then unspecified.
bool ParseEffect(std::string_view source, std::string_view fileName, EffectDesc* desc, std::string* errors);

// Bounds on what reaches the shader compilers, which recurse over the text's structure.
constexpr int kMaxNesting = 64;                  // brackets open at once within a function
constexpr int kMaxStatementOperators = 1024;     // operators in one statement
constexpr size_t kMaxProgramSourceBytes = 256 << 10; // HLSL of one program, declarations it reaches

} // namespace fx
