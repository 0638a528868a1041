#include "d3dx9/effect_compile.h"

// glslang's packages are built with the HLSL front end; its headers show that part only when told.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace fx {

std::string StageInputName(size_t index) { return "lv_in" + std::to_string(index); }
const char* ConstantArrayName(bool vertex) { return vertex ? "lv_VertexConstants" : "lv_PixelConstants"; }
std::string SamplerUniformName(std::string_view sampler) { return "lv_s_" + std::string(sampler); }

namespace {

struct UsageName {
    const char* name;
    BYTE usage;
};
constexpr UsageName kUsages[] = {
    {"POSITION", D3DDECLUSAGE_POSITION}, {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
    {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES}, {"NORMAL", D3DDECLUSAGE_NORMAL},
    {"PSIZE", D3DDECLUSAGE_PSIZE}, {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},
    {"TANGENT", D3DDECLUSAGE_TANGENT}, {"BINORMAL", D3DDECLUSAGE_BINORMAL},
    {"COLOR", D3DDECLUSAGE_COLOR}};

// "texcoord3" -> ("TEXCOORD", 3); false past index 15.
bool SplitSemantic(std::string_view semantic, std::string* base, unsigned* index)
{
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
    base->clear();
    for (char c : semantic.substr(0, digits)) base->push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    *index = 0;
    std::string_view number = semantic.substr(digits);
    if (number.empty()) return true;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), *index);
    return ec == std::errc() && end == number.data() + number.size() && *index <= 15;
}

// Rewrites glslang's "ERROR: name:line: text" lines as "(line,0): error: text".
void MapGlslangLog(const char* log, std::string* errors)
{
    std::string_view rest = log ? log : "";
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.substr(0, 7) != "ERROR: ") continue; // warnings, and the closing count
        line.remove_prefix(7);
        // "name:line: text": the name is the effect file's, which may itself hold colons, so the
        // line is the last number between colons before the text.
        int number = 0;
        size_t textAt = std::string_view::npos;
        for (size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
            size_t next = line.find(':', colon + 1);
            if (next == std::string_view::npos) break;
            std::string_view digits = line.substr(colon + 1, next - colon - 1);
            int value = 0;
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec == std::errc() && p == digits.data() + digits.size() && !digits.empty()) {
                number = value;
                textAt = next + 1;
                break;
            }
        }
        std::string_view text = textAt == std::string_view::npos ? line : line.substr(textAt);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (text.empty() || text.substr(0, 20) == "compilation terminat") continue;
        errors->push_back('(');
        errors->append(std::to_string(number)).append(",0): error: ").append(text).push_back('\n');
    }
}

// SPIRV-Cross objects for one translation, released together.
struct Cross {
    spvc_context context = nullptr;
    ~Cross()
    {
        if (context) spvc_context_destroy(context);
    }
};

void CollectPlaces(spvc_compiler compiler, spvc_type_id typeId, spvc_type type, UINT base, const std::string& parameter,
                   const std::string& member, std::vector<ConstantPlace>* out)
{
    unsigned members = spvc_type_get_num_member_types(type);
    for (unsigned i = 0; i < members; ++i) {
        spvc_type_id memberId = spvc_type_get_member_type(type, i);
        spvc_type memberType = spvc_compiler_get_type_handle(compiler, memberId);
        unsigned offset = 0;
        spvc_compiler_type_struct_member_offset(compiler, type, i, &offset);
        const char* name = spvc_compiler_get_member_name(compiler, typeId, i);
        std::string memberName = name ? name : "";
        if (spvc_type_get_basetype(memberType) == SPVC_BASETYPE_STRUCT) {
            // Only globals are structures of the block: their members are leaves.
            CollectPlaces(compiler, memberId, memberType, base + offset, memberName, "", out);
            continue;
        }
        ConstantPlace place;
        place.parameter = parameter.empty() ? memberName : parameter;
        place.member = parameter.empty() ? member : memberName;
        place.offset = base + offset;
        unsigned columns = spvc_type_get_columns(memberType);
        place.floats = spvc_type_get_vector_size(memberType) * columns;
        place.rowMajor = columns > 1 && spvc_compiler_get_member_decoration(compiler, typeId, i, SpvDecorationRowMajor);
        out->push_back(std::move(place));
    }
}

bool Translate(const std::vector<unsigned>& spirv, bool vertex, D3D9ProgramDialect dialect, CompiledStage* out,
               std::string* errors)
{
    Cross cross;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;
    auto failed = [&](const char* what) {
        const char* why = cross.context ? spvc_context_get_last_error_string(cross.context) : "";
        *errors += std::string("(0,0): error: ") + what + ": " + (why ? why : "") + "\n";
        return false;
    };
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS) return failed("the SPIR-V translator cannot start");
    if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return failed("the SPIR-V does not translate");

    // Vertex inputs: attribute i by its semantic; outputs and pixel inputs named by their
    // semantic, so that the two programs meet where Direct3D would join them.
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        const char* decoration = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
        std::string semantic = decoration ? decoration : "", base;
        unsigned index = 0;
        if (!SplitSemantic(semantic, &base, &index)) {
            *errors += "(0,0): error: semantic '" + semantic + "' has an index past 15\n";
            return false;
        }
        if (vertex) {
            const UsageName* usage = nullptr;
            for (const UsageName& u : kUsages)
                if (base == u.name) usage = &u;
            if (!usage) {
                *errors += "(0,0): error: '" + base + "' is not a vertex input semantic\n";
                return false;
            }
            spvc_compiler_set_name(compiler, list[i].id, StageInputName(out->inputs.size()).c_str());
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation,
                                         static_cast<unsigned>(out->inputs.size()));
            out->inputs.push_back({usage->usage, static_cast<BYTE>(index)});
        } else {
            spvc_compiler_set_name(compiler, list[i].id, ("lv_v_" + base + std::to_string(index)).c_str());
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        }
    }
    if (vertex) {
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
        for (size_t i = 0; i < count; ++i) {
            const char* decoration = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
            std::string base;
            unsigned index = 0;
            SplitSemantic(decoration ? decoration : "", &base, &index);
            if (base == "POSITION" && index == 0) {
                // Direct3D 9's position output is the clip-space position.
                spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBuiltIn, SpvBuiltInPosition);
                spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
            } else {
                spvc_compiler_set_name(compiler, list[i].id, ("lv_v_" + base + std::to_string(index)).c_str());
                spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
            }
        }
    }

    // The globals' block becomes one vec4 array, as Direct3D's constant registers are.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, type, &size);
        CollectPlaces(compiler, list[i].base_type_id, type, 0, "", "", &out->constants);
        out->constantVectors = static_cast<UINT>((size + 15) / 16);
        // A flattened block takes its type's name.
        spvc_compiler_set_name(compiler, list[i].base_type_id, ConstantArrayName(vertex));
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
        if (spvc_compiler_flatten_buffer_block(compiler, list[i].id) != SPVC_SUCCESS)
            return failed("the constants do not pack into one array");
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        out->samplers.push_back(list[i].name);
        spvc_compiler_set_name(compiler, list[i].id, SamplerUniformName(list[i].name).c_str());
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
    }

    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    bool es = dialect == D3D9ProgramDialect::GlslEs300;
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, es ? 300 : 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, es);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_FLOAT_PRECISION_HIGHP, SPVC_TRUE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES_DEFAULT_INT_PRECISION_HIGHP, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl) return failed("the SPIR-V does not translate");
    out->glsl = glsl;
    // A core profile wants the word after the version.
    if (!es && out->glsl.compare(0, 13, "#version 330\n") == 0) out->glsl.replace(0, 12, "#version 330 core");
    return true;
}

std::once_flag gInitialized;

} // namespace

void InitializeCompiler()
{
    std::call_once(gInitialized, [] { glslang::InitializeProcess(); });
}

namespace {

// glslang builds its HLSL built-in tables at its first compile: about 50 ms, most of what effects
// add to the start-up. A process that can create effects starts that on a thread of its own as it
// starts, beside the window's and the device's creation; a compile that comes first waits for it
// (glslang builds the tables once, under its own lock).
class CompilerSetUp {
public:
    CompilerSetUp()
    {
        // Where no thread can start (a browser page without threads), the first compile sets up.
        try {
            mThread = std::thread(SetUp);
        } catch (const std::system_error&) {
        }
    }
    ~CompilerSetUp()
    {
        if (mThread.joinable()) mThread.join();
    }

private:
    static void SetUp()
    {
        InitializeCompiler();
        glslang::TShader shader(EShLangVertex);
        const char* text = "float4 main(float4 p : POSITION0) : POSITION0 { return p; }";
        shader.setStrings(&text, 1);
        shader.setEnvInput(glslang::EShSourceHlsl, EShLangVertex, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        shader.setEntryPoint("main");
        shader.parse(GetDefaultResources(), 100, false,
                     static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules |
                                              EShMsgVulkanRules));
    }

    std::thread mThread;
};

const CompilerSetUp gCompilerSetUp;

} // namespace

bool CompileStage(std::string_view source, std::string_view preamble, const std::string& entry, bool vertex,
                  D3D9ProgramDialect dialect, CompiledStage* out, std::string* errors)
{
    InitializeCompiler();
    *out = CompiledStage{};
    EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* text = source.data();
    int length = static_cast<int>(source.size());
    const char* name = "";
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    std::string preambleText(preamble);
    shader.setPreamble(preambleText.c_str());
    shader.setEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules |
                                             EShMsgVulkanRules | EShMsgHlslLegalization);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        MapGlslangLog(shader.getInfoLog(), errors);
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        MapGlslangLog(program.getInfoLog(), errors);
        return false;
    }
    std::vector<unsigned> spirv;
    glslang::SpvOptions spvOptions;
    spvOptions.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &spvOptions);
    return Translate(spirv, vertex, dialect, out, errors);
}

} // namespace fx
