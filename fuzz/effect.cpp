// libFuzzer target: the effect-file reader and the HLSL it gathers for each program, on arbitrary
// bytes.
#include "platform/d3dx9/effect_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fx::EffectDesc desc;
    std::string errors;
    std::string_view source(reinterpret_cast<const char*>(data), size);
    if (fx::ParseEffect(source, "fuzz.fx", &desc, &errors)) {
        for (const fx::Program& program : desc.programs)
            if (program.source.size() > fx::kMaxProgramSourceBytes + 4096) __builtin_trap(); // past its bound
    } else if (errors.empty() || errors.back() != '\n') {
        __builtin_trap(); // every failure must say why
    }
    return 0;
}
