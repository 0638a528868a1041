#include "d3dx9/xfile_text.h"

#include <charconv>
#include <limits>

namespace xfile {

void TextTokens::skipComments()
{
    while (mP < mEnd) {
        unsigned char c = *mP;
        if (IsSpace(c) || c == ',' || c == ';') {
            ++mP;
        } else if (c == '#' || (c == '/' && mP + 1 < mEnd && mP[1] == '/')) {
            const void* nl = std::memchr(mP, '\n', static_cast<std::size_t>(mEnd - mP));
            mP = nl ? static_cast<const unsigned char*>(nl) : mEnd;
        } else {
            break;
        }
    }
}

bool TextTokens::next(Token& t)
{
    skipSpace();
    mTokenAt = mP;
    t.text = {};
    if (mP == mEnd) {
        t.kind = Tok::End;
        return true;
    }
    unsigned char c = *mP;
    switch (c) {
    case '{': ++mP; t.kind = Tok::OBrace; return true;
    case '}': ++mP; t.kind = Tok::CBrace; return true;
    case '[': case ']': case '(': case ')': case '.':
        if (c != '.' || mP + 1 >= mEnd || !IsDigit(mP[1])) {
            ++mP;
            t.kind = Tok::Punct;
            return true;
        }
        break;
    case '<': {
        const void* close = std::memchr(mP, '>', static_cast<std::size_t>(mEnd - mP));
        if (!close) return fail("unterminated GUID");
        mP = static_cast<const unsigned char*>(close) + 1;
        t.kind = Tok::Guid;
        return true;
    }
    case '"': {
        const unsigned char* s = mP + 1;
        const unsigned char* e = s;
        while (e < mEnd && *e != '"' && *e != '\n') ++e;
        if (e == mEnd || *e != '"') return fail("unterminated string");
        t.kind = Tok::String;
        t.text = std::string_view(reinterpret_cast<const char*>(s), static_cast<std::size_t>(e - s));
        mP = e + 1;
        return true;
    }
    default: break;
    }
    if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
        while (mP < mEnd && (IsDigit(*mP) || *mP == '.' || *mP == '-' || *mP == '+' || *mP == 'e' || *mP == 'E'))
            ++mP;
        t.kind = Tok::Number;
        return true;
    }
    if (c < 0x20 || c == 0x7f || EndsName(c)) return fail("unexpected character 0x%02x", c);
    const unsigned char* s = mP;
    while (mP < mEnd && !EndsName(*mP) && !(*mP == '/' && mP + 1 < mEnd && mP[1] == '/')) ++mP;
    t.kind = Tok::Name;
    t.text = std::string_view(reinterpret_cast<const char*>(s), static_cast<std::size_t>(mP - s));
    if (t.text == "template") t.kind = Tok::Template;
    return true;
}

bool TextTokens::readUintSlow(std::uint32_t& v)
{
    skipSpace();
    mTokenAt = mP;
    if (mP == mEnd) return fail("file ends where an integer was expected");
    if (!IsDigit(*mP)) return fail("expected an integer");
    std::uint64_t value = 0;
    while (mP < mEnd && IsDigit(*mP)) {
        value = value * 10 + (*mP++ - '0');
        if (value > 0xffffffffu) return fail("integer too large");
    }
    if (mP < mEnd && (*mP == '.' || *mP == 'e' || *mP == 'E')) return fail("expected an integer");
    v = static_cast<std::uint32_t>(value);
    return true;
}

bool TextTokens::readFloatSlow(float& v)
{
    skipSpace();
    mTokenAt = mP;
    if (mP < mEnd && *mP == '+') ++mP;
    const char* first = reinterpret_cast<const char*>(mP);
    auto [end, ec] = std::from_chars(first, reinterpret_cast<const char*>(mEnd), v);
    if (ec == std::errc::result_out_of_range) {
        // As the C library's conversion reads it: an underflow is the nearest float (a
        // denormal or zero), an overflow an infinity.
        double d = 0.0;
        auto wide = std::from_chars(first, end, d);
        if (wide.ec == std::errc::result_out_of_range)
            d = *first == '-' ? -0.0 : 0.0;  // beyond a double's range: only underflow is left
        if (std::fabs(d) > std::numeric_limits<float>::max())
            v = d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        else
            v = static_cast<float>(d);
    } else if (ec != std::errc()) {
        return fail(mP == mEnd ? "file ends where a number was expected" : "expected a number");
    }
    mP = reinterpret_cast<const unsigned char*>(end);
    return true;
}

}  // namespace xfile
