// The binary form of .x files: 16-bit tokens, with integers and floats mostly in counted lists of
// 32-bit integers or of 32- or 64-bit floats. The members are those xfile_tokens.h lists.
#pragma once

#include "d3dx9/xfile_tokens.h"

#include <cmath>
#include <cstring>

namespace xfile {

// Binary tokens, as the format numbers them.
enum : std::uint16_t {
    TOKEN_NAME = 1,
    TOKEN_STRING = 2,
    TOKEN_INTEGER = 3,
    TOKEN_GUID = 5,
    TOKEN_INTEGER_LIST = 6,
    TOKEN_FLOAT_LIST = 7,
    TOKEN_OBRACE = 10,
    TOKEN_CBRACE = 11,
    TOKEN_OPAREN = 12,
    TOKEN_CPAREN = 13,
    TOKEN_OBRACKET = 14,
    TOKEN_CBRACKET = 15,
    TOKEN_OANGLE = 16,
    TOKEN_CANGLE = 17,
    TOKEN_DOT = 18,
    TOKEN_COMMA = 19,
    TOKEN_SEMICOLON = 20,
    TOKEN_TEMPLATE = 31,
    TOKEN_WORD = 40,
    TOKEN_ARRAY = 52,
};

class BinaryTokens : public TokenSource {
public:
    static constexpr bool hasLines = false;

    BinaryTokens(const unsigned char* data, std::size_t size, unsigned floatSize)
        : TokenSource(data, size), mFloatSize(floatSize)
    {
    }

    bool next(Token& t);

    // The common case inline: the next element of a list of integers.
    __attribute__((always_inline)) bool readUint(std::uint32_t& v)
    {
        if (mListLeft && mListKind == TOKEN_INTEGER_LIST) {
            mTokenAt = mP;
            v = Read32(mP);
            mP += 4;
            --mListLeft;
            return true;
        }
        return readUintSlow(v);
    }

    // The common case inline: the next element of a list of 32-bit floats.
    __attribute__((always_inline)) bool readFloat(float& v)
    {
        if (mListLeft && mListKind == TOKEN_FLOAT_LIST && mFloatSize == 4) {
            mTokenAt = mP;
            std::memcpy(&v, mP, 4);
            mP += 4;
            --mListLeft;
            return true;
        }
        return readFloatSlow(v);
    }

    bool readFloats(float* v, std::size_t n);

    // The numbers are checked once read: a binary file has no lines to name.
    bool readFiniteFloats(float* v, std::size_t n, const char* what)
    {
        if (!readFloats(v, n)) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return fail("%s: number %zu is not finite", what, i);
        return true;
    }

    bool readIndices(std::uint32_t* out, std::uint32_t n, std::uint32_t limit, std::uint32_t* bad);

    // Every number takes at least four bytes (eight for floats of 64 bits).
    bool fits(std::uint64_t count, unsigned numbersEach, bool floats)
    {
        std::uint64_t minBytes = floats ? mFloatSize : 4;
        if (count * numbersEach * minBytes > static_cast<std::uint64_t>(mEnd - mP))
            return fail("count %llu is larger than the file can hold", static_cast<unsigned long long>(count));
        return true;
    }

    bool atGuid() { return mEnd - mP >= 2 && Read16(mP) == TOKEN_GUID; }

private:
    bool readUintSlow(std::uint32_t& v);
    bool readFloatSlow(float& v);
    bool beginList(std::uint16_t token);

    unsigned mFloatSize;
    // The list being read: its element kind and how many elements are left.
    std::uint16_t mListKind = 0;
    std::uint32_t mListLeft = 0;
};

}  // namespace xfile
