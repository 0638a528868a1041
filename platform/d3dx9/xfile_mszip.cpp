// MSZIP as .x files use it: a DWORD with the expanded size (16-byte header included), then blocks of
// WORD expanded size, WORD stored size (the "CK" signature included), "CK" and one raw deflate
// stream that may refer back into the previous 32 KiB of output.
#include "d3dx9/xfile.h"

#include "common/budget.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kWindow = 32768;
// Deflate cannot expand one input byte into more than 1032 output bytes; a larger claimed size is a lie.
constexpr std::uint64_t kMaxRatio = 1032;

struct Inflater {
    z_stream zs{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&zs, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (ready) inflateEnd(&zs);
    }
};

bool Fail(std::string* error, const char* what)
{
    if (error) *error = what;
    return false;
}

} // namespace

bool XFileInflate(const unsigned char* data, std::size_t size, std::vector<unsigned char>* out,
                  std::string* error)
{
    out->clear();
    if (size < 4) return Fail(error, "compressed data too short");
    std::uint32_t total = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    if (total < kHeaderSize) return Fail(error, "compressed data gives a size smaller than its header");
    std::size_t want = total - kHeaderSize;
    if (want > kMaxRatio * size) return Fail(error, "compressed data claims more than it can hold");
    if (want > lvbudget::kMaxInflatedBytes) {
        if (error)
            *error = "compressed data asks for " + std::to_string(want) + " bytes, limit " +
                     std::to_string(lvbudget::kMaxInflatedBytes);
        return false;
    }

    Inflater inflater;
    if (!inflater.ready) return Fail(error, "cannot start decompression");
    z_stream& zs = inflater.zs;
    out->reserve(want);
    std::size_t pos = 4;
    int block = 0;
    while (out->size() < want) {
        char message[96];
        if (size - pos < 4) return Fail(error, "compressed data ends before its size is reached");
        std::size_t expanded = data[pos] | data[pos + 1] << 8;
        std::size_t stored = data[pos + 2] | data[pos + 3] << 8;
        pos += 4;
        if (stored < 2 || stored > size - pos) {
            std::snprintf(message, sizeof message, "compressed block %d runs past the end of the file", block);
            return Fail(error, message);
        }
        if (data[pos] != 'C' || data[pos + 1] != 'K') {
            std::snprintf(message, sizeof message, "compressed block %d lacks its CK signature", block);
            return Fail(error, message);
        }
        if (expanded == 0 || expanded > want - out->size()) {
            std::snprintf(message, sizeof message, "compressed block %d does not fit the file's size", block);
            return Fail(error, message);
        }
        inflateReset(&zs);
        if (!out->empty()) {
            std::size_t dict = std::min(out->size(), kWindow);
            inflateSetDictionary(&zs, out->data() + out->size() - dict, static_cast<uInt>(dict));
        }
        std::size_t before = out->size();
        out->resize(before + expanded);
        zs.next_in = const_cast<Bytef*>(data + pos + 2);
        zs.avail_in = static_cast<uInt>(stored - 2);
        zs.next_out = out->data() + before;
        zs.avail_out = static_cast<uInt>(expanded);
        int result = inflate(&zs, Z_FINISH);
        if (result != Z_STREAM_END || zs.avail_out != 0) {
            std::snprintf(message, sizeof message, "compressed block %d is damaged", block);
            out->clear();
            return Fail(error, message);
        }
        pos += stored;
        ++block;
    }
    return true;
}
