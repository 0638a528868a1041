// One program of an effect, from HLSL to the GLSL the device compiles: glslang's HLSL front end
// (in its Direct3D 9 mode) makes SPIR-V, SPIRV-Cross turns that into GLSL and says where each
// constant, input and sampler went. Pure CPU; safe to call from several threads at once.
#pragma once

#include "d3d9/d3dx_support.h"

#include <d3d9.h>

#include <string>
#include <string_view>
#include <vector>

namespace fx {

// Where one float, vector or matrix of a global lies in the program's constant array.
struct ConstantPlace {
    std::string parameter; // the global's name
    std::string member;    // the structure member's name, or empty
    UINT offset;           // bytes into the array
    UINT floats;           // 1 to 4, or 16 for a float4x4
    bool rowMajor;         // a matrix stored row by row of the GLSL matrix (columns of the HLSL one)
};

struct StageInput {
    BYTE usage;
    BYTE usageIndex;
};

struct CompiledStage {
    std::string glsl;
    // Vertex programs: inputs in attribute order, named StageInputName(i).
    std::vector<StageInput> inputs;
    // The globals the program reads, packed in one vec4 array named ConstantArrayName(vertex).
    std::vector<ConstantPlace> constants;
    UINT constantVectors = 0;
    // The samplers it reads, as SamplerUniformName gives their GLSL names.
    std::vector<std::string> samplers;
};

std::string StageInputName(size_t index);
const char* ConstantArrayName(bool vertex);
std::string SamplerUniformName(std::string_view sampler);

// Compiles `entry` of the HLSL text `source` (its lines under #line directives naming the effect
// file's lines) as a vertex or pixel program, `preamble` (#define lines) first. On failure returns
// false and appends the compilers' messages as "(line,col): error: text" lines, line and column
// of the effect file where the message gives them (0 where it does not).
bool CompileStage(std::string_view source, std::string_view preamble, const std::string& entry, bool vertex,
                  D3D9ProgramDialect dialect, CompiledStage* out, std::string* errors);

// Sets up glslang for this process (its built-in tables) once; compiles call it themselves.
void InitializeCompiler();

} // namespace fx
