// Little helpers of the hostile-file tests: bytes put into a file being made, and the process's own
// account of its memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace hostile {

inline void Put16(std::string& s, std::size_t at, unsigned v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8 & 0xFF);
}
inline void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i) & 0xFF);
}
inline void Put32BE(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * (3 - i)) & 0xFF);
}

// A 32-bit TGA header (18 bytes) of this size, without its pixels: uncompressed (type 2) or run
// length (10), rows bottom first unless the descriptor's 0x20 says top first.
inline std::string TgaHeader(unsigned width, unsigned height, char type = 2, char descriptor = 8)
{
    std::string s(18, '\0');
    s[2] = type;
    Put16(s, 12, width);
    Put16(s, 14, height);
    s[16] = 32;
    s[17] = descriptor;
    return s;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), 0 when absent.
inline std::uint64_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field)));
    return 0;
}

}  // namespace hostile
