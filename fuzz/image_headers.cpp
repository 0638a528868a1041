// Feeds arbitrary bytes to the header-only DDS and BMP reading the texture loader uses, and checks
// it against reading the whole file (fuzz/image_headers.h); a disagreement stops the fuzzer.
#include "fuzz/image_headers.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    if (!ReadImageHeaders(data, size, &error) && error.rfind("disagree", 0) == 0) {
        std::fprintf(stderr, "image_headers: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
