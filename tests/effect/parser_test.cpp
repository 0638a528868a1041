// The effect-file reader on its own: what a good file becomes, and the message for each kind of
// bad one.
#include "platform/d3dx9/effect_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

const char kLitEffect[] = R"(// lit surface
struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };
float4x4 gWVP;
DirLight gLight;
Mtrl gMtrl;
float2 gOffset = {0.25, -1e-1};
texture gTex { MinFilter = ANISOTROPIC; MaxAnisotropy = 8; AddressU = CLAMP; addressv = mirror; };
textureCUBE gEnvMap;
/* two
   lines */
vertexshader VS(float3 aPosL : POSITION0, float2 aTex : TEXCOORD3, float4 aColour : COLOR)
%{
out vec2 vTex;
void main() { gl_Position = vec4(aPosL, 1.0) * gWVP; vTex = aTex; }
%}
pixelshader PS %{ out vec4 c; void main() { c = gMtrl.diffuse; } %}
technique Tech
{
    pass P0
    {
        VertexShader = VS;
        PixelShader = PS;
        ZFunc = LESSEQUAL;
        cullmode = none;
        ColorWriteEnable = RED | ALPHA;
        StencilMask = 0xF0;
        DepthBias = 0.5;
    }
    pass { VertexShader = VS; PixelShader = PS; }
}
)";

TEST(EffectParser, LitEffectDescribesLayoutsProgramsAndStates)
{
    fx::EffectDesc d;
    std::string errors;
    ASSERT_TRUE(fx::ParseEffect(kLitEffect, "lit.fx", &d, &errors)) << errors;
    EXPECT_EQ(errors, "");

    ASSERT_EQ(d.structs.size(), 2u);
    EXPECT_EQ(d.structs[0].size, 60u);
    EXPECT_EQ(d.structs[0].members[3].name, "dirW");
    EXPECT_EQ(d.structs[0].members[3].offset, 48u);
    EXPECT_EQ(d.structs[1].size, 52u);
    EXPECT_EQ(d.structs[1].members[3].offset, 48u);

    ASSERT_EQ(d.parameters.size(), 6u);
    EXPECT_EQ(d.parameters[0].size, 64u);
    EXPECT_EQ(d.parameters[1].type, fx::ValueType::Struct);
    EXPECT_EQ(d.parameters[1].size, 60u);
    EXPECT_EQ(d.parameters[2].size, 52u);
    EXPECT_EQ(d.parameters[3].initial, (std::vector<float>{0.25f, -0.1f}));
    const fx::Parameter& tex = d.parameters[4];
    EXPECT_EQ(tex.type, fx::ValueType::Texture2D);
    EXPECT_EQ(tex.stage, 0);
    ASSERT_EQ(tex.samplerStates.size(), 4u);
    EXPECT_EQ(tex.samplerStates[0].state, D3DSAMP_MINFILTER);
    EXPECT_EQ(tex.samplerStates[0].value, DWORD(D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(tex.samplerStates[1].value, 8u);
    EXPECT_EQ(tex.samplerStates[2].value, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(tex.samplerStates[3].state, D3DSAMP_ADDRESSV);
    EXPECT_EQ(tex.samplerStates[3].value, DWORD(D3DTADDRESS_MIRROR));
    EXPECT_EQ(d.parameters[5].type, fx::ValueType::TextureCube);
    EXPECT_EQ(d.parameters[5].stage, 1);

    ASSERT_EQ(d.programs.size(), 2u);
    const fx::Program& vs = d.programs[0];
    EXPECT_TRUE(vs.vertex);
    EXPECT_EQ(vs.line, 12);
    EXPECT_EQ(vs.textLine, 14);
    EXPECT_EQ(vs.text.substr(0, 15), "out vec2 vTex;\n");
    ASSERT_EQ(vs.inputs.size(), 3u);
    EXPECT_EQ(vs.inputs[1].name, "aTex");
    EXPECT_EQ(vs.inputs[1].type, fx::ValueType::Float2);
    EXPECT_EQ(vs.inputs[1].usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(vs.inputs[1].usageIndex, 3);
    EXPECT_EQ(vs.inputs[2].usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(vs.inputs[2].usageIndex, 0);
    EXPECT_FALSE(d.programs[1].vertex);
    EXPECT_EQ(d.programs[1].textLine, 17);

    ASSERT_EQ(d.techniques.size(), 1u);
    ASSERT_EQ(d.techniques[0].passes.size(), 2u);
    const fx::Pass& p = d.techniques[0].passes[0];
    EXPECT_EQ(p.name, "P0");
    EXPECT_EQ(p.vertexProgram, 0);
    EXPECT_EQ(p.pixelProgram, 1);
    ASSERT_EQ(p.states.size(), 5u);
    EXPECT_EQ(p.states[0].state, D3DRS_ZFUNC);
    EXPECT_EQ(p.states[0].value, DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(p.states[1].value, DWORD(D3DCULL_NONE));
    EXPECT_EQ(p.states[2].value, 9u);
    EXPECT_EQ(p.states[3].value, 0xF0u);
    float bias;
    std::memcpy(&bias, &p.states[4].value, 4);
    EXPECT_EQ(bias, 0.5f);
    EXPECT_TRUE(d.techniques[0].passes[1].states.empty());
}

TEST(EffectParser, GeneratedSourceDeclaresParametersAndInputsAtTheirLines)
{
    fx::EffectDesc d;
    std::string errors;
    ASSERT_TRUE(fx::ParseEffect(kLitEffect, "lit.fx", &d, &errors)) << errors;
    std::string vs = fx::BuildProgramSource(d, d.programs[0], "#define X 1\n");
    EXPECT_EQ(vs.rfind("#version 330 core\n", 0), 0u);
    for (const char* expected :
         {"#define X 1\n", "#line 2 0\nstruct DirLight { vec4 ambient; vec4 diffuse; vec4 spec; vec3 dirW; };\n",
          "#line 5 0\nuniform DirLight gLight;\n", "#line 8 0\nuniform sampler2D gTex;\n",
          "uniform samplerCube gEnvMap;\n", "#line 12 0\nin vec3 aPosL;\nin vec2 aTex;\nin vec4 aColour;\n",
          "#line 14 0\nout vec2 vTex;\n"})
        EXPECT_NE(vs.find(expected), std::string::npos) << expected << "\nin:\n" << vs;
    std::string ps = fx::BuildProgramSource(d, d.programs[1], "");
    EXPECT_EQ(ps.find("\nin "), std::string::npos) << ps;
    EXPECT_NE(ps.find("#line 17 0\n out vec4 c;"), std::string::npos) << ps;
}

// Programs for the error cases below; the case text starts on line 6.
const char kPrograms[] = "vertexshader VS(float3 p : POSITION0)\n"
                         "%{\nvoid main() { gl_Position = vec4(p, 1.0); }\n%}\n"
                         "pixelshader PS %{ out vec4 c; void main() { c = vec4(1.0); } %}\n";
constexpr int kFirstCaseLine = 6;

struct ErrorCase {
    const char* what;
    const char* text;
    int line; // of the case text, from 1
    const char* message;
};

const ErrorCase kErrorCases[] = {
    {"missing semicolon", "float4 gA\nfloat4 gB;", 2, "expected ';' but found 'float4'"},
    {"unknown type", "float5 gA;", 1, "unknown type 'float5'"},
    {"unexpected character", "float4 gA; @", 1, "unexpected character '@'"},
    {"control character", "float4 gA;\n\x01", 2, "unexpected character '\\x01'"},
    {"unclosed comment", "float gA;\n/* never\nclosed", 2, "a /* comment is not closed"},
    {"unclosed program", "pixelshader PS2\n%{ void main() {}", 2, "program text opened with %{ is not closed"},
    {"program without text", "pixelshader PS2 ;", 1, "expected the program text in %{ ... %} but found ';'"},
    {"end inside technique", "technique T { pass { VertexShader = VS;", 1,
     "expected a state name or '}' but found the end of the file"},
    {"name declared twice", "float gA;\nfloat4 gA;", 2, "'gA' is already declared"},
    {"program name reused", "float VS;", 1, "'VS' is already declared"},
    {"initialiser count", "float3 gA = {1, 2};", 1, "'gA' needs 3 numbers, not 2"},
    {"initialiser not a number", "float gA = 0x10;", 1, "'0x10' is not a number"},
    {"structure initialiser", "struct S { float a; };\nS gS = 1;", 2, "a structure parameter has no initial value"},
    {"structure in structure", "struct S { float a; };\nstruct T { S s; };", 2, "a structure member must be"},
    {"empty structure", "struct S { };", 1, "structure 'S' has no members"},
    {"member twice", "struct S { float a;\n float2 a; };", 2, "member 'a' is declared twice"},
    {"unknown render state", "technique T { pass {\n ZEnabel = TRUE; VertexShader = VS; PixelShader = PS; } }", 2,
     "unknown render state 'ZEnabel'"},
    {"unknown render value", "technique T { pass { VertexShader = VS; PixelShader = PS;\n ZFunc = LESSEQ; } }", 2,
     "'LESSEQ' is not a value of ZFunc"},
    {"number for a named value", "technique T { pass { VertexShader = VS; PixelShader = PS; CullMode = 2; } }", 1,
     "'2' is not a value of CullMode"},
    {"unknown channel", "technique T { pass { VertexShader = VS; PixelShader = PS;\nColorWriteEnable = RED | PINK; } }",
     2, "'PINK' is not a value of ColorWriteEnable"},
    {"negative integer", "technique T { pass { VertexShader = VS; PixelShader = PS; AlphaRef = -1; } }", 1,
     "'-1' is not a value of AlphaRef (an integer)"},
    {"integer too large", "technique T { pass { VertexShader = VS; PixelShader = PS; AlphaRef = 4294967296; } }", 1,
     "'4294967296' is not a value of AlphaRef"},
    {"state twice", "technique T { pass { VertexShader = VS; PixelShader = PS; ZEnable = TRUE;\nZEnable = FALSE; } }",
     2, "ZEnable is set twice"},
    {"state the device does not apply", "technique T { pass {\n VertexShader = VS; PixelShader = PS;\n Lighting = TRUE; } }",
     3, "render state 'Lighting' is not applied by the device"},
    {"sRGB writes", "technique T { pass { VertexShader = VS; PixelShader = PS; SRGBWriteEnable = FALSE; } }", 1,
     "render state 'SRGBWriteEnable' is not applied by the device"},
    {"scissor test", "technique T { pass { VertexShader = VS; PixelShader = PS; scissortestenable = TRUE; } }", 1,
     "render state 'scissortestenable' is not applied by the device"},
    {"fog", "technique T { pass { VertexShader = VS; PixelShader = PS; FogEnable = FALSE; } }", 1,
     "render state 'FogEnable' is not applied by the device"},
    {"unknown sampler state", "texture gT {\n MinFiltr = LINEAR; };", 2, "unknown sampler state 'MinFiltr'"},
    {"unknown sampler value", "texture gT { AddressU = REPEAT; };", 1, "'REPEAT' is not a value of AddressU"},
    {"render state on a sampler", "texture gT { ZEnable = TRUE; };", 1, "unknown sampler state 'ZEnable'"},
    {"no pixel program", "technique T {\n pass P0 { VertexShader = VS; } }", 2,
     "pass 'P0' names no pixel program (PixelShader = ...;)"},
    {"no vertex program", "technique T { pass { PixelShader = PS; } }", 1, "pass 0 names no vertex program"},
    {"undeclared program", "technique T { pass { VertexShader = VS;\n PixelShader = Missing; } }", 2,
     "no program named 'Missing' is declared before this pass"},
    {"program of the wrong kind", "technique T { pass { VertexShader = PS; PixelShader = PS; } }", 1,
     "'PS' is a pixel program, not a vertex program"},
    {"program set twice", "technique T { pass { VertexShader = VS; PixelShader = PS;\n PixelShader = PS; } }", 2,
     "PixelShader is set twice in this pass"},
    {"technique without passes", "\ntechnique T { }", 2, "technique 'T' has no passes"},
    {"statement in technique", "technique T { ZEnable = TRUE; }", 1, "expected 'pass' or '}' but found 'ZEnable'"},
    {"unknown usage", "vertexshader V2(float3 p : POSITON0) %{ void main() {} %}", 1,
     "unknown vertex input usage 'POSITON0'"},
    {"usage index too large", "vertexshader V2(float3 p : TEXCOORD16) %{ void main() {} %}", 1,
     "usage index of 'TEXCOORD16' is out of range"},
    {"matrix input", "vertexshader V2(float4x4 m : TEXCOORD0) %{ void main() {} %}", 1,
     "a vertex input must be float, float2, float3 or float4"},
    {"input twice", "vertexshader V2(float3 p : POSITION0,\n float3 p : NORMAL0) %{ void main() {} %}", 2,
     "input 'p' is declared twice"},
    {"input without usage", "vertexshader V2(float3 p) %{ void main() {} %}", 1, "expected ':' but found ')'"},
};

TEST(EffectParser, BadFilesFailWithTheLineAndTheProblem)
{
    for (const ErrorCase& c : kErrorCases) {
        std::string source = std::string(kPrograms) + c.text;
        fx::EffectDesc d;
        std::string errors;
        EXPECT_FALSE(fx::ParseEffect(source, "bad.fx", &d, &errors)) << c.what;
        std::string expected = "bad.fx(" + std::to_string(c.line + kFirstCaseLine - 1) + "): " + c.message;
        EXPECT_EQ(errors.rfind(expected, 0), 0u) << c.what << "\nexpected: " << expected << "\ngot: " << errors;
        EXPECT_EQ(errors.back(), '\n') << c.what;
    }
}

// A name from the file is quoted in a message only up to a bounded length.
TEST(EffectParser, MessagesQuotingLongNamesAreBounded)
{
    std::string source = "texture gT { " + std::string(1 << 20, 'N') + " = LINEAR; };\n";
    fx::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(fx::ParseEffect(source, "long.fx", &d, &errors));
    EXPECT_EQ(errors.rfind("long.fx(1): unknown sampler state 'NNNN", 0), 0u) << errors.substr(0, 100);
    EXPECT_LT(errors.size(), 400u);
}

TEST(EffectParser, SemanticProblemsAreAllReported)
{
    std::string source = std::string(kPrograms) +
                         "technique T { pass { VertexShader = VS; PixelShader = PS;\n"
                         " ZEnabel = TRUE;\n ZFunc = SOMETIMES;\n CullMode = CCW; } }\n";
    fx::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(fx::ParseEffect(source, "bad.fx", &d, &errors));
    EXPECT_EQ(errors, "bad.fx(7): unknown render state 'ZEnabel'\n"
                      "bad.fx(8): 'SOMETIMES' is not a value of ZFunc\n");
}

TEST(EffectParser, MessagesStopAfterFifty)
{
    std::string source = "texture gT {\n";
    for (int i = 0; i < 80; ++i) source += "Nonsense" + std::to_string(i) + " = 1;\n";
    source += "};\n float4 gUnreadAfterTheLimit";
    fx::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(fx::ParseEffect(source, "t.fx", &d, &errors));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 51);
    EXPECT_NE(errors.find("t.fx(51): unknown sampler state 'Nonsense49'\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("t.fx(52): too many errors; the rest of the file is not read\n"), std::string::npos) << errors;
}

TEST(EffectParser, TooManyTexturesAreRefused)
{
    std::string source;
    for (int i = 0; i <= fx::kMaxTextures; ++i) source += "texture gT" + std::to_string(i) + ";\n";
    fx::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(fx::ParseEffect(source, "t.fx", &d, &errors));
    EXPECT_EQ(errors, "t.fx(17): more than 16 textures are declared\n");
}

} // namespace
