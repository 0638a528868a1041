// The text form of .x files: numbers and names separated by white space, ',' and ';', with '#'
// and '//' comments. The members are those xfile_tokens.h lists.
#pragma once

#include "d3dx9/xfile_tokens.h"

#include <cmath>
#include <cstring>

namespace xfile {

inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that separate values in text: white space, ',' and ';'.
struct SkipTable {
    bool skip[256] = {};
    constexpr SkipTable()
    {
        for (unsigned char c : {' ', '\t', '\r', '\n', ',', ';'}) skip[c] = true;
    }
};
constexpr SkipTable kSkip;

// Exact powers of ten as doubles. A mantissa below 2^53 divided by 10^f (f <= 12) and then rounded
// to float is the correctly rounded float: the double quotient cannot land on a point halfway
// between two floats unless the exact quotient is that point.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The decimal digits at s, at most 8 and none at or past end: how many, and their value. Eight
// bytes at a time where the data allows.
inline int DigitRun(const unsigned char* s, const unsigned char* end, std::uint32_t* value)
{
    if (end - s >= 2 && !IsDigit(s[1])) {  // no digit, or one: as common as any
        bool digit = IsDigit(s[0]);
        *value = digit ? s[0] - '0' : 0;
        return digit ? 1 : 0;
    }
    if (end - s >= 8) {
        std::uint64_t word;
        std::memcpy(&word, s, 8);
        // A byte's top bit is set in one of these unless it is a digit; bytes below the first
        // non-digit neither borrow nor carry.
        const std::uint64_t digits = word - 0x3030303030303030ull;
        const std::uint64_t other = (digits | (word + 0x4646464646464646ull)) & 0x8080808080808080ull;
        const int n = other ? __builtin_ctzll(other) / 8 : 8;
        if (n == 0) {
            *value = 0;
            return 0;
        }
        // The run moved to the top bytes, zeros before it, then combined in pairs, fours and eights.
        std::uint64_t v = digits << (8 * (8 - n));
        v = v * 10 + (v >> 8);
        v = ((v & 0x000000FF000000FFull) * 0x000F424000000064ull + ((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull) >> 32;
        *value = static_cast<std::uint32_t>(v);
        return n;
    }
    int n = 0;
    std::uint32_t v = 0;
    while (n < 8 && s + n < end && IsDigit(s[n])) v = v * 10 + (s[n++] - '0');
    *value = v;
    return n;
}
inline bool EndsName(unsigned char c)
{
    return IsSpace(c) || c < 0x20 || std::strchr("{}<>;,\"[]()#", c) != nullptr;
}

class TextTokens : public TokenSource {
public:
    static constexpr bool hasLines = true;

    TextTokens(const unsigned char* data, std::size_t size) : TokenSource(data, size) {}

    bool next(Token& t);

    // The common case inline: a decimal number of up to eight digits.
    __attribute__((always_inline)) bool readUint(std::uint32_t& v)
    {
        skipSpace();
        const unsigned char* s = mTokenAt = mP;
        std::uint32_t value;
        int digits = DigitRun(s, mEnd, &value);
        s += digits;
        if (digits == 0 || (s < mEnd && (IsDigit(*s) || *s == '.' || *s == 'e' || *s == 'E'))) return readUintSlow(v);
        v = value;
        mP = s;
        return true;
    }

    // The common case inline: up to eight digits before and after the point.
    __attribute__((always_inline)) bool readFloat(float& v)
    {
        skipSpace();
        const unsigned char* s = mTokenAt = mP;
        bool negative = s < mEnd && *s == '-';
        if (s < mEnd && (*s == '-' || *s == '+')) ++s;
        std::uint32_t whole, part = 0;
        int wholeDigits = DigitRun(s, mEnd, &whole), fraction = 0;
        s += wholeDigits;
        if (s < mEnd && *s == '.') {
            ++s;
            fraction = DigitRun(s, mEnd, &part);
            s += fraction;
        }
        if (wholeDigits + fraction == 0 || (s < mEnd && (IsDigit(*s) || *s == 'e' || *s == 'E')))
            return readFloatSlow(v);
        const std::uint64_t mantissa = std::uint64_t(whole) * std::uint64_t(kPow10[fraction]) + part;
        if (mantissa >= (std::uint64_t(1) << 53)) return readFloatSlow(v);
        v = static_cast<float>(static_cast<double>(mantissa) / kPow10[fraction]);
        if (negative) v = -v;
        mP = s;
        return true;
    }

    bool readFloats(float* v, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            if (!readFloat(v[i])) return false;
        return true;
    }

    // Each number is checked as it is read, so that a failure names its line.
    bool readFiniteFloats(float* v, std::size_t n, const char* what)
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (!readFloat(v[i])) return false;
            if (!std::isfinite(v[i])) return fail("%s: number %zu is not finite", what, i);
        }
        return true;
    }

    bool readIndices(std::uint32_t* out, std::uint32_t n, std::uint32_t limit, std::uint32_t* bad)
    {
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!readUint(out[i])) return false;
            if (out[i] >= limit) {
                *bad = out[i];
                return false;
            }
        }
        return true;
    }

    // Every number takes at least one byte.
    bool fits(std::uint64_t count, unsigned numbersEach, bool /*floats*/)
    {
        if (count * numbersEach > static_cast<std::uint64_t>(mEnd - mP))
            return fail("count %llu is larger than the file can hold", static_cast<unsigned long long>(count));
        return true;
    }

    bool atGuid()
    {
        skipSpace();
        return mP < mEnd && *mP == '<';
    }

private:
    void skipSpace()
    {
        while (mP < mEnd && kSkip.skip[*mP]) ++mP;
        if (mP < mEnd && (*mP == '#' || *mP == '/')) skipComments();
    }
    void skipComments();
    bool readUintSlow(std::uint32_t& v);
    bool readFloatSlow(float& v);
};

}  // namespace xfile
