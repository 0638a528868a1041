#include "d3dx9/xfile_binary.h"

#include <limits>

namespace xfile {

bool BinaryTokens::next(Token& t)
{
    if (mListLeft) {  // the rest of a list nobody asked for
        mP += static_cast<std::size_t>(mListLeft) * (mListKind == TOKEN_FLOAT_LIST ? mFloatSize : 4);
        mListLeft = 0;
    }
    for (;;) {
        mTokenAt = mP;
        t.text = {};
        if (mP == mEnd) {
            t.kind = Tok::End;
            return true;
        }
        if (!need(2, "a token")) return false;
        std::uint16_t token = Read16(mP);
        mP += 2;
        switch (token) {
        case TOKEN_NAME:
        case TOKEN_STRING: {
            if (!need(4, "a name")) return false;
            std::uint32_t count = Read32(mP);
            mP += 4;
            if (!need(count, token == TOKEN_NAME ? "a name" : "a string")) return false;
            t.kind = token == TOKEN_NAME ? Tok::Name : Tok::String;
            t.text = std::string_view(reinterpret_cast<const char*>(mP), count);
            mP += count;
            if (token == TOKEN_STRING) {
                // The terminator is documented as a DWORD; writers also store it as one WORD.
                if (!need(2, "a string")) return false;
                std::uint16_t end = Read16(mP);
                if (end != TOKEN_SEMICOLON && end != TOKEN_COMMA) return fail("string without its terminator");
                mP += 2;
                if (mEnd - mP >= 2 && Read16(mP) == 0) mP += 2;
            }
            return true;
        }
        case TOKEN_INTEGER:
            if (!need(4, "an integer")) return false;
            mP += 4;
            t.kind = Tok::Number;
            return true;
        case TOKEN_GUID:
            if (!need(16, "a GUID")) return false;
            mP += 16;
            t.kind = Tok::Guid;
            return true;
        case TOKEN_INTEGER_LIST:
        case TOKEN_FLOAT_LIST: {
            if (!need(4, "a list")) return false;
            std::uint64_t count = Read32(mP);
            mP += 4;
            if (!need(count * (token == TOKEN_FLOAT_LIST ? mFloatSize : 4), "a list")) return false;
            mP += count * (token == TOKEN_FLOAT_LIST ? mFloatSize : 4);
            t.kind = Tok::Number;
            return true;
        }
        case TOKEN_OBRACE: t.kind = Tok::OBrace; return true;
        case TOKEN_CBRACE: t.kind = Tok::CBrace; return true;
        case TOKEN_COMMA:
        case TOKEN_SEMICOLON: continue;
        case TOKEN_TEMPLATE: t.kind = Tok::Template; return true;
        default:
            if ((token >= TOKEN_OPAREN && token <= TOKEN_DOT) || (token >= TOKEN_WORD && token <= TOKEN_ARRAY)) {
                t.kind = Tok::Punct;
                return true;
            }
            return fail("unknown binary token %u", token);
        }
    }
}

bool BinaryTokens::readUintSlow(std::uint32_t& v)
{
    for (;;) {
        if (mListLeft) {
            if (mListKind != TOKEN_INTEGER_LIST) return fail("expected an integer, found a float");
            v = Read32(mP);
            mP += 4;
            --mListLeft;
            return true;
        }
        mTokenAt = mP;
        if (mP == mEnd) return fail("file ends where an integer was expected");
        if (!need(2, "a token")) return false;
        std::uint16_t token = Read16(mP);
        if (token == TOKEN_COMMA || token == TOKEN_SEMICOLON) {
            mP += 2;
            continue;
        }
        if (token == TOKEN_INTEGER) {
            if (!need(6, "an integer")) return false;
            v = Read32(mP + 2);
            mP += 6;
            return true;
        }
        if (token != TOKEN_INTEGER_LIST && token != TOKEN_FLOAT_LIST) return fail("expected an integer");
        if (!beginList(token)) return false;
    }
}

// A list token's header: its count, checked against the bytes left before any element is read.
bool BinaryTokens::beginList(std::uint16_t token)
{
    if (!need(6, "a list")) return false;
    std::uint32_t count = Read32(mP + 2);
    mP += 6;
    if (!need(static_cast<std::uint64_t>(count) * (token == TOKEN_FLOAT_LIST ? mFloatSize : 4), "a list"))
        return false;
    mListKind = token;
    mListLeft = count;
    return true;
}

bool BinaryTokens::readFloatSlow(float& v)
{
    for (;;) {
        if (mListLeft) {
            if (mListKind == TOKEN_INTEGER_LIST) {
                v = static_cast<float>(Read32(mP));
                mP += 4;
            } else if (mFloatSize == 4) {
                std::memcpy(&v, mP, 4);
                mP += 4;
            } else {
                double d;
                std::memcpy(&d, mP, 8);
                mP += 8;
                if (std::fabs(d) > std::numeric_limits<float>::max())
                    d = d > 0 ? HUGE_VAL : -HUGE_VAL;  // out of float range: saturate instead of undefined
                v = static_cast<float>(d);
            }
            --mListLeft;
            return true;
        }
        std::uint32_t asInteger;
        mTokenAt = mP;
        if (mEnd - mP >= 2 && Read16(mP) == TOKEN_INTEGER) {
            if (!readUint(asInteger)) return false;
            v = static_cast<float>(asInteger);
            return true;
        }
        if (mP == mEnd) return fail("file ends where a number was expected");
        if (!need(2, "a token")) return false;
        std::uint16_t token = Read16(mP);
        if (token == TOKEN_COMMA || token == TOKEN_SEMICOLON) {
            mP += 2;
            continue;
        }
        if (token != TOKEN_INTEGER_LIST && token != TOKEN_FLOAT_LIST) return fail("expected a number");
        if (!beginList(token)) return false;
    }
}

bool BinaryTokens::readIndices(std::uint32_t* out, std::uint32_t n, std::uint32_t limit, std::uint32_t* bad)
{
    if (mListKind == TOKEN_INTEGER_LIST && mListLeft >= n) {
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t v = Read32(mP);
            if (v >= limit) {
                *bad = v;
                mTokenAt = mP;
                return false;
            }
            out[i] = v;
            mP += 4;
        }
        mListLeft -= n;
        return true;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!readUint(out[i])) return false;
        if (out[i] >= limit) {
            *bad = out[i];
            return false;
        }
    }
    return true;
}

bool BinaryTokens::readFloats(float* v, std::size_t n)
{
    if (n == 0) return true;  // v may be the null data of an empty array
    if (mListKind == TOKEN_FLOAT_LIST && mFloatSize == 4 && mListLeft >= n) {
        std::memcpy(v, mP, n * 4);
        mP += n * 4;
        mListLeft -= static_cast<std::uint32_t>(n);
        return true;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!readFloat(v[i])) return false;
    return true;
}

}  // namespace xfile
