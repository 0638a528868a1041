// libFuzzer target for the .x reader: any bytes either parse into a mesh that builds into a
// triangle list, or fail with a message; nothing else may happen.
#include "platform/d3dx9/xfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    XFileMesh mesh;
    std::string error;
    if (XFileParse(data, size, "fuzz.x", &mesh, &error)) {
        XFileVertices vertices;
        XFileBuildVertices(mesh, &vertices);
        for (std::uint32_t index : vertices.indices)
            if (index >= vertices.numVertices) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
