// The four effects' programs in both dialects the device may ask for: GLSL 3.30 core (drawn by the
// other tests) and GLSL ES 3.00 (for OpenGL ES and WebGL 2), each checked by glslang's own GLSL
// front end, the reference compiler of both languages.
#include "platform/d3dx9/effect_compile.h"
#include "platform/d3dx9/effect_parser.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

bool ValidGlsl(const std::string& text, bool vertex, bool es, std::string* log)
{
    EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* source = text.c_str();
    shader.setStrings(&source, 1);
    bool ok = shader.parse(GetDefaultResources(), es ? 300 : 330, es ? EEsProfile : ECoreProfile, false, true,
                           EShMsgDefault);
    *log = shader.getInfoLog();
    return ok;
}

TEST(EffectDialects, EveryProgramOfTheFourEffectsTranslatesToBothDialects)
{
    fx::InitializeCompiler();
    for (const char* name : {"sky.fx", "Water.fx", "NormalMap.fx", "Terrain.fx"}) {
        std::ifstream file(std::string(LV_SOURCE_DIR) + "/assets/" + name);
        std::stringstream text;
        text << file.rdbuf();
        fx::EffectDesc desc;
        std::string errors;
        ASSERT_TRUE(fx::ParseEffect(text.str(), name, &desc, &errors)) << errors;
        ASSERT_EQ(desc.programs.size(), 2u) << name;
        for (const fx::Program& program : desc.programs) {
            for (D3D9ProgramDialect dialect : {D3D9ProgramDialect::Glsl330, D3D9ProgramDialect::GlslEs300}) {
                bool es = dialect == D3D9ProgramDialect::GlslEs300;
                fx::CompiledStage out;
                ASSERT_TRUE(fx::CompileStage(program.source, "", program.entry, program.vertex, dialect, &out, &errors))
                    << name << " " << program.entry << ": " << errors;
                EXPECT_EQ(out.glsl.rfind(es ? "#version 300 es\n" : "#version 330 core\n", 0), 0u) << out.glsl;
                std::string log;
                EXPECT_TRUE(ValidGlsl(out.glsl, program.vertex, es, &log))
                    << name << " " << program.entry << (es ? " (ES)" : "") << ": " << log << "\n" << out.glsl;
                if (program.vertex) {
                    EXPECT_FALSE(out.inputs.empty()) << name;
                }
            }
        }
    }
}

// The compilers' messages come back at the effect file's lines.
TEST(EffectDialects, CompilerMessagesNameTheFilesLines)
{
    const char text[] = "float4 gColour;\n"
                        "float4 PS() : COLOR\n"
                        "{\n"
                        "    return gColour * notDeclared;\n"
                        "}\n"
                        "technique T { pass { VertexShader = compile vs_2_0 PS(); PixelShader = compile ps_2_0 PS(); } }\n";
    fx::EffectDesc desc;
    std::string errors;
    ASSERT_TRUE(fx::ParseEffect(text, "m.fx", &desc, &errors)) << errors;
    fx::CompiledStage out;
    EXPECT_FALSE(fx::CompileStage(desc.programs[1].source, "", "PS", false, D3D9ProgramDialect::Glsl330, &out, &errors));
    EXPECT_EQ(errors.rfind("(4,0): error: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("notDeclared"), std::string::npos) << errors;
    // A definition given to the effect reaches the shader code.
    errors.clear();
    EXPECT_TRUE(fx::CompileStage(desc.programs[1].source, "#define notDeclared 2.0\n", "PS", false,
                                 D3D9ProgramDialect::GlslEs300, &out, &errors))
        << errors;
}

} // namespace
