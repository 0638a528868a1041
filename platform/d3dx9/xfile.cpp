// The .x reader's entry points: the header, the compressed forms' expansion, and reading the file.
// The reader's parts: xfile_tokens.h (the token interface), xfile_text and xfile_binary (the two
// tokenizers), xfile_grammar (the templates a mesh needs), xfile_mesh (merging meshes and building
// the triangle list), xfile_mszip (expansion).
#include "d3dx9/xfile.h"

#include "d3dx9/xfile_grammar.h"

#include "common/budget.h"
#include "common/file_read.h"

#include <cstring>
#include <string_view>

namespace {

bool FailWith(std::string* error, const char* name, const std::string& what)
{
    if (error) *error = std::string(name) + ": " + what;
    return false;
}

} // namespace

bool XFileParse(const void* data, std::size_t size, const char* name, XFileMesh* mesh, std::string* error)
{
    *mesh = XFileMesh();
    if (!name) name = "(memory)";
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size < 16 || std::memcmp(bytes, "xof ", 4) != 0) return FailWith(error, name, "not a .x file (no \"xof \" header)");
    std::string_view format(reinterpret_cast<const char*>(bytes) + 8, 4);
    std::string_view floats(reinterpret_cast<const char*>(bytes) + 12, 4);
    bool binary, compressed;
    if (format == "txt ") binary = false, compressed = false;
    else if (format == "bin ") binary = true, compressed = false;
    else if (format == "tzip") binary = false, compressed = true;
    else if (format == "bzip") binary = true, compressed = true;
    else return FailWith(error, name, "unknown .x format '" + std::string(format) + "'");
    unsigned floatSize;
    if (floats == "0032") floatSize = 4;
    else if (floats == "0064") floatSize = 8;
    else return FailWith(error, name, "unknown float size '" + std::string(floats) + "'");

    std::vector<unsigned char> expanded;
    const unsigned char* body = bytes + 16;
    std::size_t bodySize = size - 16;
    if (compressed) {
        std::string what;
        if (!XFileInflate(body, bodySize, &expanded, &what)) return FailWith(error, name, what);
        body = expanded.data();
        bodySize = expanded.size();
    }
    return xfile::ParseBody(body, bodySize, binary, floatSize, name, mesh, error);
}

XFileStatus XFileLoad(const char* path, XFileMesh* mesh, std::string* error)
{
    *mesh = XFileMesh();
    lvfile::FileBytes bytes;
    std::string why;
    if (!lvfile::ReadRegularFile(path, lvbudget::kMaxMeshFileBytes, &bytes, &why)) {
        FailWith(error, path, why);
        return XFileStatus::CannotRead;
    }
    return XFileParse(bytes.data(), bytes.size(), path, mesh, error) ? XFileStatus::Ok : XFileStatus::BadData;
}

