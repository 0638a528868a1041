// The effect-file reader on its own: what a good file becomes, the HLSL each program is given, and
// the message for each kind of bad one.
#include "platform/d3dx9/effect_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

const char kLitEffect[] = R"(// lit surface
struct DirLight { float4 ambient; float4 diffuse; float4 spec; float3 dirW; };
struct Mtrl { float4 ambient; float4 diffuse; float4 spec; float specPower; };
uniform extern float4x4 gWVP;
DirLight gLight;
Mtrl gMtrl;
float2 gOffset = {0.25, -1e-1};
texture gTex < string name = "sand.dds"; >;
texture gEnvMap;
float gUnused = 3;
static const float kHalf = 0.5f;
sampler TexS = sampler_state { Texture = <gTex>; MinFilter = ANISOTROPIC; MaxAnisotropy = 8; AddressU = CLAMP; addressv = mirror; };
sampler EnvS = sampler_state { Texture = <gEnvMap>; };
/* two
   lines */
struct VSOut { float4 pos : POSITION0; float2 tex : TEXCOORD0; };
VSOut VS(float3 posL : POSITION0, float2 tex : TEXCOORD3)
{
    VSOut o;
    o.pos = mul(float4(posL, 1.0f), gWVP);
    o.tex = tex + gOffset;
    return o;
}
float4 Shade(float2 t) { return tex2D(TexS, t) * kHalf + texCUBE(EnvS, float3(t, 1)); }
float4 PS(float2 tex : TEXCOORD0) : COLOR { return Shade(tex) * gMtrl.diffuse; }
technique Tech < string note = "two passes"; >
{
    pass P0
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS();
        ZFunc = LESSEQUAL;
        cullmode = none;
        ColorWriteEnable = RED | ALPHA;
        StencilMask = 0xF0;
        DepthBias = -0.5;
    }
    pass { vertexShader = compile vs_2_0 VS(); pixelShader = compile ps_2_0 PS(); }
}
)";

TEST(EffectParser, LitEffectDescribesLayoutsSamplersProgramsAndStates)
{
    fx::EffectDesc d;
    std::string errors;
    ASSERT_TRUE(fx::ParseEffect(kLitEffect, "lit.fx", &d, &errors)) << errors;
    EXPECT_EQ(errors, "");

    ASSERT_EQ(d.structs.size(), 3u);
    EXPECT_EQ(d.structs[0].size, 60u);
    EXPECT_EQ(d.structs[0].members[3].name, "dirW");
    EXPECT_EQ(d.structs[0].members[3].offset, 48u);
    EXPECT_EQ(d.structs[1].size, 52u);
    EXPECT_EQ(d.structs[1].members[3].offset, 48u);

    ASSERT_EQ(d.parameters.size(), 7u);
    EXPECT_EQ(d.parameters[0].size, 64u);
    EXPECT_EQ(d.parameters[1].type, fx::ValueType::Struct);
    EXPECT_EQ(d.parameters[1].size, 60u);
    EXPECT_EQ(d.parameters[2].size, 52u);
    EXPECT_EQ(d.parameters[3].initial, (std::vector<float>{0.25f, -0.1f}));
    const fx::Parameter& tex = d.parameters[4];
    EXPECT_EQ(tex.type, fx::ValueType::Texture2D) << "from tex2D";
    EXPECT_EQ(tex.stage, 0);
    ASSERT_EQ(tex.samplerStates.size(), 4u);
    EXPECT_EQ(tex.samplerStates[0].state, D3DSAMP_MINFILTER);
    EXPECT_EQ(tex.samplerStates[0].value, DWORD(D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(tex.samplerStates[1].value, 8u);
    EXPECT_EQ(tex.samplerStates[2].value, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(tex.samplerStates[3].state, D3DSAMP_ADDRESSV);
    EXPECT_EQ(tex.samplerStates[3].value, DWORD(D3DTADDRESS_MIRROR));
    EXPECT_EQ(d.parameters[5].type, fx::ValueType::TextureCube) << "from texCUBE";
    EXPECT_EQ(d.parameters[5].stage, 1);
    ASSERT_EQ(d.samplers.size(), 2u);
    EXPECT_EQ(d.samplers[1].name, "EnvS");
    EXPECT_EQ(d.samplers[1].texture, 5);

    // Two passes, one program each kind: each compiled once.
    ASSERT_EQ(d.programs.size(), 2u);
    EXPECT_EQ(d.programs[0].entry, "VS");
    EXPECT_TRUE(d.programs[0].vertex);
    EXPECT_EQ(d.programs[0].target, "vs_2_0");
    EXPECT_FALSE(d.programs[1].vertex);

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
    EXPECT_EQ(bias, -0.5f);
    EXPECT_EQ(d.techniques[0].passes[1].vertexProgram, 0);
    EXPECT_TRUE(d.techniques[0].passes[1].states.empty());
}

// Each program is given what its entry function reaches, at the file's lines and columns, and
// nothing else: the other program's parameters and everything the technique says stay out.
TEST(EffectParser, EachProgramIsGivenOnlyWhatItsFunctionReaches)
{
    fx::EffectDesc d;
    std::string errors;
    ASSERT_TRUE(fx::ParseEffect(kLitEffect, "lit.fx", &d, &errors)) << errors;
    const std::string& ps = d.programs[1].source;
    for (const char* expected :
         {"#line 3\nstruct Mtrl {", "#line 6\nuniform Mtrl gMtrl;\n", "#line 11\nstatic const float kHalf",
          "#line 12\nsampler2D TexS;\n", "#line 13\nsamplerCUBE EnvS;\n", "#line 24\nfloat4 Shade(",
          "#line 25\nfloat4 PS("})
        EXPECT_NE(ps.find(expected), std::string::npos) << expected << "\n" << ps;
    for (const char* absent : {"gWVP", "VSOut", "DirLight", "gUnused", "gOffset", "technique", "sampler_state", "gTex"})
        EXPECT_EQ(ps.find(absent), std::string::npos) << absent << "\n" << ps;
    const std::string& vs = d.programs[0].source;
    EXPECT_NE(vs.find("#line 4\nuniform float4x4 gWVP;\n"), std::string::npos) << vs;
    EXPECT_NE(vs.find("#line 7\nuniform float2 gOffset;\n"), std::string::npos) << vs;
    EXPECT_NE(vs.find("#line 16\nstruct VSOut"), std::string::npos) << vs;
    EXPECT_EQ(vs.find("gMtrl"), std::string::npos) << vs;
}

// Two programs every case below may name; the cases start on the line after them.
const char kPrograms[] = "float4 VS(float3 p : POSITION0) : POSITION0 { return float4(p, 1); }\n"
                         "float4 PS() : COLOR { return float4(1, 0, 0, 1); }\n";
constexpr int kFirstCaseLine = 3;
#define PASS_PROGRAMS "VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS();"

struct ErrorCase {
    const char* what;
    const char* text;
    int line, col; // within the case's text
    const char* message;
};

const ErrorCase kErrorCases[] = {
    {"unexpected character", "float gA;\n  @", 2, 3, "unexpected character '@'"},
    {"control byte", "\x01", 1, 1, "unexpected character '\\x01'"},
    {"unclosed comment", "float gA;\n/* never closed", 2, 1, "a /* comment is not closed"},
    {"unclosed string", "texture gT < string n = \"open; >;", 1, 25, "a string is not closed on its line"},
    {"preprocessor", "#define X 1", 1, 1, "preprocessor directives are not read"},
    {"unknown type", "half4 gA;", 1, 1, "'half4' is not a parameter type"},
    {"parameter array", "float4 gA[4];", 1, 10, "parameter arrays are not supported"},
    {"missing semicolon", "float gA\nfloat gB;", 2, 1, "expected ';' but found 'float'"},
    {"name declared twice", "float gA;\nfloat4 gA;", 2, 8, "'gA' is already declared"},
    {"function name reused", "float VS;", 1, 7, "'VS' is already declared"},
    {"initialiser count", "float3 gA = {1, 2};", 1, 13, "'gA' needs 3 numbers, not 2"},
    {"initialiser not a number", "float gA = 0x10;", 1, 12, "'0x10' is not a number"},
    {"constructor of another type", "float3 gA = float4(1, 2, 3, 4);", 1, 13, "expected the initial value of 'gA'"},
    {"structure initialiser", "struct S { float a; };\nS gS = 1;", 2, 8, "a structure parameter has no initial value"},
    {"structure of other types", "struct S { int a; };\nS gS;", 2, 1, "'S' is not a parameter type"},
    {"empty structure", "struct S { };", 1, 8, "structure 'S' has no members"},
    {"member twice", "struct S { float a;\n float2 a; };", 2, 9, "member 'a' is declared twice"},
    {"sampler without sampler_state", "texture gT;\nsampler S;", 2, 10, "expected '=' but found ';'"},
    {"sampler without texture", "sampler S = sampler_state { MinFilter = POINT; };", 1, 9,
     "sampler 'S' names no texture"},
    {"sampler of an undeclared texture", "sampler S = sampler_state { Texture = <gT>; };", 1, 40,
     "no texture named 'gT' is declared"},
    {"two samplers of one texture",
     "texture gT;\nsampler A = sampler_state { Texture = <gT>; };\nsampler B = sampler_state { Texture = <gT>; };", 3,
     9, "texture 'gT' is already read by another sampler"},
    {"unknown sampler state", "texture gT;\nsampler S = sampler_state { Texture = <gT>;\n MinFiltr = LINEAR; };", 3, 2,
     "unknown sampler state 'MinFiltr'"},
    {"unknown sampler value", "texture gT; sampler S = sampler_state { Texture = <gT>; AddressU = REPEAT; };", 1, 68,
     "'REPEAT' is not a value of AddressU"},
    {"sampler read as 2D and cube",
     "texture gT; sampler S = sampler_state { Texture = <gT>; };\n"
     "float4 P2() : COLOR { return tex2D(S, float2(0, 0)) + texCUBE(S, float3(0, 0, 1)); }",
     1, 21, "sampler 'S' is read both as a 2D and as a cube texture"},
    {"unclosed function", "float4 F() : COLOR { return 1;", 1, 31, "function 'F' is not closed"},
    {"unmatched bracket", "float4 F() : COLOR { return 1; ) }", 1, 32, "unmatched ')'"},
    {"end inside technique", "technique T { pass { " PASS_PROGRAMS, 1, 92,
     "expected a state name or '}' but found the end of the file"},
    {"unknown render state", "technique T { pass {\n ZEnabel = TRUE; " PASS_PROGRAMS " } }", 2, 2,
     "unknown render state 'ZEnabel'"},
    {"unknown render value", "technique T { pass { " PASS_PROGRAMS "\n ZFunc = LESSEQ; } }", 2, 10,
     "'LESSEQ' is not a value of ZFunc"},
    {"number for a named value", "technique T { pass { CullMode = 2; " PASS_PROGRAMS " } }", 1, 33,
     "'2' is not a value of CullMode"},
    {"unknown channel", "technique T { pass { " PASS_PROGRAMS "\nColorWriteEnable = RED | PINK; } }", 2, 26,
     "'PINK' is not a value of ColorWriteEnable"},
    {"negative integer", "technique T { pass { AlphaRef = -1; " PASS_PROGRAMS " } }", 1, 33,
     "expected an integer for AlphaRef but found '-'"},
    {"integer too large", "technique T { pass { AlphaRef = 4294967296; " PASS_PROGRAMS " } }", 1, 33,
     "'4294967296' is not a value of AlphaRef"},
    {"state twice", "technique T { pass { ZEnable = TRUE;\nZEnable = FALSE; " PASS_PROGRAMS " } }", 2, 1,
     "ZEnable is set twice"},
    {"state the device does not apply", "technique T { pass {\n Lighting = TRUE; " PASS_PROGRAMS " } }", 2, 2,
     "render state 'Lighting' is not applied by the device"},
    {"sRGB writes", "technique T { pass { SRGBWriteEnable = FALSE; " PASS_PROGRAMS " } }", 1, 22,
     "render state 'SRGBWriteEnable' is not applied by the device"},
    {"no pixel shader", "technique T {\n pass P0 { VertexShader = compile vs_2_0 VS(); } }", 2, 2,
     "pass 'P0' compiles no pixel shader (PixelShader = compile ...;)"},
    {"no vertex shader", "technique T { pass { PixelShader = compile ps_2_0 PS(); } }", 1, 15,
     "pass 0 compiles no vertex shader"},
    {"no compile", "technique T { pass { VertexShader = VS; } }", 1, 37, "expected 'compile' but found 'VS'"},
    {"undeclared function", "technique T { pass { VertexShader = compile vs_2_0 VS();\n PixelShader = compile ps_2_0 Missing(); } }",
     2, 31, "no function named 'Missing' is declared before this pass"},
    {"vertex target for a pixel shader", "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile vs_2_0 PS(); } }",
     1, 80, "'vs_2_0' is not a pixel shader target"},
    {"unknown target", "technique T { pass { VertexShader = compile vs_4_0 VS(); } }", 1, 45,
     "'vs_4_0' is not a vertex shader target"},
    {"entry arguments", "technique T { pass { VertexShader = compile vs_2_0 VS(1); } }", 1, 55,
     "arguments to an entry function are not supported"},
    {"shader set twice", "technique T { pass { " PASS_PROGRAMS "\n PixelShader = compile ps_2_0 PS(); } }", 2, 2,
     "PixelShader is set twice in this pass"},
    {"technique without passes", "\ntechnique T { }", 2, 11, "technique 'T' has no passes"},
    {"statement in technique", "technique T { ZEnable = TRUE; }", 1, 15, "expected 'pass' or '}' but found 'ZEnable'"},
    {"explicit level in ps_2_0",
     "texture gT; sampler S = sampler_state { Texture = <gT>; };\n"
     "float4 L() : COLOR { return tex2Dlod(S, float4(0, 0, 0, 2)); }\n"
     "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 L(); } }",
     3, 1, "'L' makes a lookup at an explicit level (tex2Dlod, texCUBElod), which ps_2_0 pixel shaders cannot"},
    {"gradients in ps_2_0",
     "float4 G(float2 t : TEXCOORD0) : COLOR { return ddx(t).xyxy; }\n"
     "technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 G(); } }",
     2, 1, "'G' uses gradients"},
    {"lookups in vs_2_0",
     "texture gT; sampler S = sampler_state { Texture = <gT>; };\n"
     "float4 V(float3 p : POSITION0) : POSITION0 { return tex2Dlod(S, float4(p, 0)); }\n"
     "technique T { pass { VertexShader = compile vs_2_0 V(); PixelShader = compile ps_2_0 PS(); } }",
     3, 1, "'V' reads textures, which vs_2_0 cannot"},
};

TEST(EffectParser, BadFilesFailWithTheLineColumnAndProblem)
{
    for (const ErrorCase& c : kErrorCases) {
        std::string source = std::string(kPrograms) + c.text;
        fx::EffectDesc d;
        std::string errors;
        EXPECT_FALSE(fx::ParseEffect(source, "bad.fx", &d, &errors)) << c.what;
        std::string expected = "bad.fx(" + std::to_string(c.line + kFirstCaseLine - 1) + "," + std::to_string(c.col) +
                               "): error: " + c.message;
        EXPECT_EQ(errors.rfind(expected, 0), 0u) << c.what << "\nexpected: " << expected << "\ngot: " << errors;
        EXPECT_EQ(errors.back(), '\n') << c.what;
    }
}

// What reaches the compilers is bounded: they recurse over the text's structure, so one long
// expression or deep nesting would overflow the stack, and one program's code is capped.
TEST(EffectParser, TextThatWouldDriveTheCompilersTooDeepIsRefused)
{
    std::string terms;
    for (int i = 0; i < 30000; ++i) terms += i ? " + t.x" : "t.x";
    std::string longSum = "float4 P(float2 t : TEXCOORD0) : COLOR {\n return float4(" + terms + ", 0, 0, 1); }\n";
    std::string deep = "float4 P() : COLOR {\n return " + std::string(100, '(') + "1" + std::string(100, ')') + "; }\n";
    std::string big = "float4 P() : COLOR { float a = 0;\n";
    while (big.size() < fx::kMaxProgramSourceBytes + 1000) big += " a = a * 0.5 + 1;\n";
    big += " return a; }\ntechnique T { pass { VertexShader = compile vs_2_0 VS();\n PixelShader = compile ps_2_0 P(); } }\n";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {longSum, "a statement with more than 1024 operators"},
        {deep, "brackets nest deeper than 64 levels"},
        {big, "the code of 'P' is larger than 262144 bytes"},
    };
    for (const auto& c : cases) {
        fx::EffectDesc d;
        std::string errors;
        EXPECT_FALSE(fx::ParseEffect(std::string(kPrograms) + c.text, "deep.fx", &d, &errors));
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors.substr(0, 300);
        EXPECT_LT(errors.size(), 400u);
    }
}

// A name from the file is quoted in a message only up to a bounded length.
TEST(EffectParser, MessagesQuotingLongNamesAreBounded)
{
    std::string source = "texture gT; sampler S = sampler_state { " + std::string(1 << 20, 'N') + " = LINEAR; };\n";
    fx::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(fx::ParseEffect(source, "long.fx", &d, &errors));
    EXPECT_EQ(errors.rfind("long.fx(1,41): error: unknown sampler state 'NNNN", 0), 0u) << errors.substr(0, 100);
    EXPECT_LT(errors.size(), 400u);
}

TEST(EffectParser, SemanticProblemsAreAllReportedAndStopAfterFifty)
{
    std::string source = std::string(kPrograms) + "technique T { pass { " PASS_PROGRAMS "\n"
                                                  " ZEnabel = TRUE;\n ZFunc = SOMETIMES;\n CullMode = CCW; } }\n";
    fx::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(fx::ParseEffect(source, "bad.fx", &d, &errors));
    EXPECT_EQ(errors, "bad.fx(4,2): error: unknown render state 'ZEnabel'\n"
                      "bad.fx(5,10): error: 'SOMETIMES' is not a value of ZFunc\n");

    source = "texture gT;\nsampler S = sampler_state {\n";
    for (int i = 0; i < 80; ++i) source += "Nonsense" + std::to_string(i) + " = 1;\n";
    source += "};\n float4 gUnreadAfterTheLimit";
    errors.clear();
    EXPECT_FALSE(fx::ParseEffect(source, "t.fx", &d, &errors));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 51);
    EXPECT_NE(errors.find("t.fx(52,1): error: unknown sampler state 'Nonsense49'\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("t.fx(53,1): error: too many errors; the rest of the file is not read\n"), std::string::npos)
        << errors;
}

TEST(EffectParser, TooManyTexturesAreRefused)
{
    std::string source;
    for (int i = 0; i <= fx::kMaxTextures; ++i) source += "texture gT" + std::to_string(i) + ";\n";
    fx::EffectDesc d;
    std::string errors;
    EXPECT_FALSE(fx::ParseEffect(source, "t.fx", &d, &errors));
    EXPECT_EQ(errors, "t.fx(17,9): error: more than 16 textures are declared\n");
}

} // namespace
