// The .x reader: one tokenizer with a text and a binary face, and a parser of the templates a mesh
// needs (Frame, FrameTransformMatrix, Mesh, MeshNormals, MeshTextureCoords, MeshVertexColors,
// MeshMaterialList, Material, TextureFilename). Every count is checked against the bytes left
// before anything is reserved, so a hostile count fails instead of allocating.
#include "d3dx9/xfile.h"

#include "common/budget.h"
#include "common/file_read.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

constexpr int kMaxDepth = 64;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// What one material costs in the buffer D3DXLoadMeshFromX hands out, besides its texture name: at
// least its D3DXMATERIAL record.
constexpr std::uint64_t kMaterialRecordBytes = 80;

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

enum class Tok { End, Name, String, Number, Guid, OBrace, CBrace, Punct, Template };

struct Token {
    Tok kind = Tok::End;
    std::string_view text;  // a name, or a string's contents
};

std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Read32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool SameName(std::string_view a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The decimal digits at s, at most 8 and none at or past end: how many, and their value. Eight
// bytes at a time where the data allows.
int DigitRun(const unsigned char* s, const unsigned char* end, std::uint32_t* value)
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
bool EndsName(unsigned char c)
{
    return IsSpace(c) || c < 0x20 || std::strchr("{}<>;,\"[]()#", c) != nullptr;
}

std::uint32_t ToColor(const float rgba[4])
{
    auto channel = [](float c) -> std::uint32_t {
        if (!(c > 0.0f)) return 0;
        if (c >= 1.0f) return 255;
        return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
    };
    return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

std::string PathFromFile(std::string_view text)
{
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            path += '/';
            while (i + 1 < text.size() && text[i + 1] == '\\') ++i;
        } else {
            path += text[i];
        }
    }
    return path;
}

// One mesh object before it joins the merged result.
struct MeshPart {
    std::vector<float> positions;
    std::vector<std::uint32_t> faceSizes;
    std::vector<std::uint32_t> faceCorners;
    std::vector<float> normals;
    std::vector<std::uint32_t> normalCorners;
    std::vector<float> texcoords;
    std::vector<std::uint32_t> colors;
    std::vector<std::uint32_t> faceMaterials;
    std::vector<XFileMaterial> materials;
    bool hasNormals = false;
};

class Parser {
public:
    Parser(const unsigned char* data, std::size_t size, bool binary, unsigned floatSize, XFileMesh* out)
        : mBegin(data), mP(data), mEnd(data + size), mBinary(binary), mFloatSize(floatSize), mOut(out)
    {
    }

    bool parseFile();
    const std::string& message() const { return mMessage; }
    const unsigned char* errorAt() const { return mErrorAt; }
    const unsigned char* begin() const { return mBegin; }

private:
    // ---- tokens ----
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool next(Token& t);
    bool nextText(Token& t);
    bool nextBinary(Token& t);
    void skipSpace()
    {
        while (mP < mEnd && kSkip.skip[*mP]) ++mP;
        if (mP < mEnd && (*mP == '#' || *mP == '/')) skipComments();
    }
    void skipComments();
    bool need(std::uint64_t bytes, const char* what);
    // The common cases inline: an element of a binary list, a decimal number in text of up to eight
    // digits before and after the point.
    __attribute__((always_inline)) bool readUint(std::uint32_t& v)
    {
        if (mBinary) {
            if (mListLeft && mListKind == TOKEN_INTEGER_LIST) {
                mTokenAt = mP;
                v = Read32(mP);
                mP += 4;
                --mListLeft;
                return true;
            }
            return readUintSlow(v);
        }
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
    __attribute__((always_inline)) bool readFloat(float& v)
    {
        if (mBinary) {
            if (mListLeft && mListKind == TOKEN_FLOAT_LIST && mFloatSize == 4) {
                mTokenAt = mP;
                std::memcpy(&v, mP, 4);
                mP += 4;
                --mListLeft;
                return true;
            }
            return readFloatSlow(v);
        }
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
    bool readUintSlow(std::uint32_t& v);
    bool readFloatSlow(float& v);
    bool readFloats(float* v, std::size_t n);
    bool readFiniteFloats(float* v, std::size_t n, const char* what);
    bool readIndices(std::uint32_t* out, std::uint32_t n, std::uint32_t limit, std::uint32_t* bad);
    bool readString(std::string& s);
    bool fits(std::uint64_t count, unsigned numbersEach, bool floats);
    bool spendElements(std::uint64_t count, const char* what);
    bool spendMaterial(const XFileMaterial& m);
    bool openObject(std::string_view* name);
    bool skipBody();
    bool readReference(std::string_view* name);
    struct IgnoreReference {
        bool operator()(std::string_view) const { return true; }
    };
    // Reads the children of the current object up to and including its '}': each child object goes
    // to onChild with its type name, each reference to onReference with the name it gives; other
    // tokens between them are passed over. `what` names the object when the file ends first.
    template <class OnChild, class OnReference = IgnoreReference>
    bool readChildren(const char* what, OnChild onChild, OnReference onReference = {});

    // ---- objects ----
    bool parseObject(std::string_view type, int depth);
    bool parseFrame(int depth);
    bool parseMatrix(float m[16]);
    bool parseMesh(int depth);
    bool parseNormals(MeshPart& part);
    bool parseTexcoords(MeshPart& part);
    bool parseColors(MeshPart& part);
    bool parseMaterialList(MeshPart& part, int depth);
    bool parseMaterial(XFileMaterial& m, int depth);
    void merge(MeshPart& part);
    void transform(std::size_t firstPosition, std::size_t firstNormal, const float m[16]);

    const unsigned char* mBegin;
    const unsigned char* mP;
    const unsigned char* mEnd;
    const unsigned char* mTokenAt = nullptr;
    const unsigned char* mErrorAt = nullptr;
    bool mBinary;
    unsigned mFloatSize;
    XFileMesh* mOut;
    std::string mMessage;
    // The binary list being read: its element kind and how many elements are left.
    std::uint16_t mListKind = 0;
    std::uint32_t mListLeft = 0;
    std::unordered_map<std::string, XFileMaterial> mNamedMaterials;  // the last of each name
    // What the file has asked for so far, against the budget; never given back.
    std::uint64_t mElements = 0;
    std::uint64_t mMaterialBytes = 0;
};

bool Parser::fail(const char* format, ...)
{
    if (mMessage.empty()) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        mMessage = text;
        mErrorAt = mTokenAt ? mTokenAt : mP;
    }
    return false;
}

bool Parser::need(std::uint64_t bytes, const char* what)
{
    if (bytes > static_cast<std::uint64_t>(mEnd - mP)) return fail("file ends inside %s", what);
    return true;
}

void Parser::skipComments()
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

bool Parser::next(Token& t) { return mBinary ? nextBinary(t) : nextText(t); }

bool Parser::nextText(Token& t)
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

bool Parser::nextBinary(Token& t)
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

// Data of at least `count` items of `numbersEach` numbers must still fit in the bytes left.
bool Parser::fits(std::uint64_t count, unsigned numbersEach, bool floats)
{
    std::uint64_t minBytes = mBinary ? (floats ? mFloatSize : 4) : 1;
    if (count * numbersEach * minBytes > static_cast<std::uint64_t>(mEnd - mP))
        return fail("count %llu is larger than the file can hold", static_cast<unsigned long long>(count));
    return true;
}

// Mesh elements (positions, normals, faces and corners) of the whole file stay within the budget.
bool Parser::spendElements(std::uint64_t count, const char* what)
{
    mElements += count;
    if (mElements > lvbudget::kMaxMeshElements)
        return fail("%s ask for %llu mesh elements, limit %llu", what, static_cast<unsigned long long>(mElements),
                    static_cast<unsigned long long>(lvbudget::kMaxMeshElements));
    return true;
}

// Every material kept, each reference to a named one included, counts its record and its name.
bool Parser::spendMaterial(const XFileMaterial& m)
{
    mMaterialBytes += kMaterialRecordBytes + (m.hasTexture ? m.textureFilename.size() + 1 : 0);
    if (mMaterialBytes > lvbudget::kMaxMaterialBytes)
        return fail("materials ask for %llu bytes, limit %llu", static_cast<unsigned long long>(mMaterialBytes),
                    static_cast<unsigned long long>(lvbudget::kMaxMaterialBytes));
    return true;
}

bool Parser::readUintSlow(std::uint32_t& v)
{
    if (!mBinary) {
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
        if (!need(6, "a list")) return false;
        std::uint32_t count = Read32(mP + 2);
        mP += 6;
        if (!need(static_cast<std::uint64_t>(count) * (token == TOKEN_FLOAT_LIST ? mFloatSize : 4), "a list"))
            return false;
        mListKind = token;
        mListLeft = count;
    }
}

bool Parser::readFloatSlow(float& v)
{
    if (!mBinary) {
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
        if (!need(6, "a list")) return false;
        std::uint32_t count = Read32(mP + 2);
        mP += 6;
        if (!need(static_cast<std::uint64_t>(count) * (token == TOKEN_FLOAT_LIST ? mFloatSize : 4), "a list"))
            return false;
        mListKind = token;
        mListLeft = count;
    }
}

// Reads n indices below `limit`. An index at or past it is stored in *bad and fails with no message
// yet, so that the caller can say which face it was.
bool Parser::readIndices(std::uint32_t* out, std::uint32_t n, std::uint32_t limit, std::uint32_t* bad)
{
    if (mBinary && mListKind == TOKEN_INTEGER_LIST && mListLeft >= n) {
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

bool Parser::readFloats(float* v, std::size_t n)
{
    if (n == 0) return true;  // v may be the null data of an empty array
    if (mBinary && mListKind == TOKEN_FLOAT_LIST && mFloatSize == 4 && mListLeft >= n) {
        std::memcpy(v, mP, n * 4);
        mP += n * 4;
        mListLeft -= static_cast<std::uint32_t>(n);
        return true;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!readFloat(v[i])) return false;
    return true;
}

// As readFloats, refusing an infinity or NaN: in text at the number itself, in binary by its place.
bool Parser::readFiniteFloats(float* v, std::size_t n, const char* what)
{
    if (mBinary) {
        if (!readFloats(v, n)) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return fail("%s: number %zu is not finite", what, i);
        return true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!readFloat(v[i])) return false;
        if (!std::isfinite(v[i])) return fail("%s: number %zu is not finite", what, i);
    }
    return true;
}

bool Parser::readString(std::string& s)
{
    Token t;
    if (!next(t)) return false;
    if (t.kind != Tok::String) return fail("expected a string");
    s = PathFromFile(t.text);
    return true;
}

// After the type's name: an optional object name, the '{' and an optional GUID.
bool Parser::openObject(std::string_view* name)
{
    Token t;
    if (!next(t)) return false;
    if (t.kind == Tok::Name) {
        if (name) *name = t.text;
        if (!next(t)) return false;
    }
    if (t.kind != Tok::OBrace) return fail("expected '{'");
    if (mBinary) {
        if (mEnd - mP >= 2 && Read16(mP) == TOKEN_GUID) return next(t);
    } else {
        skipSpace();
        if (mP < mEnd && *mP == '<') return next(t);
    }
    return true;
}

// Consumes everything up to and including the '}' that closes the current object.
bool Parser::skipBody()
{
    std::size_t depth = 1;
    Token t;
    while (depth) {
        if (!next(t)) return false;
        if (t.kind == Tok::End) return fail("file ends inside an object (missing '}')");
        if (t.kind == Tok::OBrace) ++depth;
        if (t.kind == Tok::CBrace) --depth;
    }
    return true;
}

// After a '{' that opens a reference: "name", "name <guid>" or "<guid>", then '}'.
bool Parser::readReference(std::string_view* name)
{
    Token t;
    *name = {};
    if (!next(t)) return false;
    if (t.kind == Tok::Name) {
        *name = t.text;
        if (!next(t)) return false;
    }
    if (t.kind == Tok::Guid && !next(t)) return false;
    if (t.kind != Tok::CBrace) return fail("malformed reference");
    return true;
}

template <class OnChild, class OnReference>
bool Parser::readChildren(const char* what, OnChild onChild, OnReference onReference)
{
    Token t;
    for (;;) {
        if (!next(t)) return false;
        if (t.kind == Tok::CBrace) return true;
        if (t.kind == Tok::End) return fail("file ends inside %s (missing '}')", what);
        if (t.kind == Tok::OBrace) {
            std::string_view name;
            if (!readReference(&name) || !onReference(name)) return false;
        } else if (t.kind == Tok::Name) {
            if (!onChild(t.text)) return false;
        }
    }
}

bool Parser::parseFile()
{
    Token t;
    for (;;) {
        if (!next(t)) return false;
        switch (t.kind) {
        case Tok::End: return true;
        case Tok::Template:
            if (!openObject(nullptr) || !skipBody()) return false;
            break;
        case Tok::Name:
            if (!parseObject(t.text, 0)) return false;
            break;
        case Tok::OBrace: {
            std::string_view ignored;
            if (!readReference(&ignored)) return false;
            break;
        }
        default: return fail("unexpected data outside an object");
        }
    }
}

bool Parser::parseObject(std::string_view type, int depth)
{
    if (depth > kMaxDepth) return fail("objects nested too deeply");
    if (SameName(type, "Mesh")) return parseMesh(depth);
    if (SameName(type, "Frame")) return parseFrame(depth);
    if (SameName(type, "Material")) {
        std::string_view name;
        XFileMaterial material;
        if (!openObject(&name) || !parseMaterial(material, depth) || !spendMaterial(material)) return false;
        if (!name.empty()) mNamedMaterials.insert_or_assign(std::string(name), std::move(material));
        return true;
    }
    return openObject(nullptr) && skipBody();
}

bool Parser::parseMatrix(float m[16])
{
    return openObject(nullptr) && readFiniteFloats(m, 16, "frame matrix") && skipBody();
}

// A frame's matrix applies to everything inside it, wherever in the frame it stands, so the
// meshes are transformed when the frame closes; nested frames have applied their own by then.
bool Parser::parseFrame(int depth)
{
    if (!openObject(nullptr)) return false;
    std::size_t firstPosition = mOut->positions.size();
    std::size_t firstNormal = mOut->normals.size();
    float matrix[16];
    bool hasMatrix = false;
    bool read = readChildren("a frame", [&](std::string_view type) {
        if (!SameName(type, "FrameTransformMatrix")) return parseObject(type, depth + 1);
        if (!parseMatrix(matrix)) return false;
        hasMatrix = true;
        return true;
    });
    if (!read) return false;
    if (!hasMatrix) return true;
    transform(firstPosition, firstNormal, matrix);
    for (std::size_t i = firstPosition; i < mOut->positions.size(); ++i)
        if (!std::isfinite(mOut->positions[i]))
            return fail("the frame's matrix takes vertex %zu beyond the float range", i / 3);
    return true;
}

void Parser::transform(std::size_t firstPosition, std::size_t firstNormal, const float m[16])
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (std::memcmp(m, identity, sizeof identity) == 0) return;
    std::vector<float>& p = mOut->positions;
    for (std::size_t i = firstPosition; i + 2 < p.size(); i += 3) {
        float x = p[i], y = p[i + 1], z = p[i + 2];
        p[i] = x * m[0] + y * m[4] + z * m[8] + m[12];
        p[i + 1] = x * m[1] + y * m[5] + z * m[9] + m[13];
        p[i + 2] = x * m[2] + y * m[6] + z * m[10] + m[14];
    }
    // Normals go through the inverse transpose of the upper 3x3: its cofactors, with the sign of
    // the determinant; the scale does not matter as they are renormalised.
    float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], k = m[10];
    float cof[9] = {e * k - f * h, f * g - d * k, d * h - e * g,
                    c * h - b * k, a * k - c * g, b * g - a * h,
                    b * f - c * e, c * d - a * f, a * e - b * d};
    float det = a * cof[0] + b * cof[1] + c * cof[2];
    float sign = det < 0 ? -1.0f : 1.0f;
    std::vector<float>& n = mOut->normals;
    for (std::size_t i = firstNormal; i + 2 < n.size(); i += 3) {
        float x = n[i], y = n[i + 1], z = n[i + 2];
        float nx = sign * (x * cof[0] + y * cof[3] + z * cof[6]);
        float ny = sign * (x * cof[1] + y * cof[4] + z * cof[7]);
        float nz = sign * (x * cof[2] + y * cof[5] + z * cof[8]);
        float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0.0f) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
        n[i] = nx;
        n[i + 1] = ny;
        n[i + 2] = nz;
    }
}

bool Parser::parseMesh(int depth)
{
    if (!openObject(nullptr)) return false;
    MeshPart part;
    std::uint32_t numVertices, numFaces;
    if (!readUint(numVertices) || !fits(numVertices, 3, true) || !spendElements(numVertices, "vertices")) return false;
    if (static_cast<std::uint64_t>(mOut->numPositions()) + numVertices >= kNone)
        return fail("too many vertices");
    part.positions.resize(static_cast<std::size_t>(numVertices) * 3);
    if (!readFiniteFloats(part.positions.data(), part.positions.size(), "vertex positions")) return false;
    if (!readUint(numFaces) || !fits(numFaces, 1, false) || !spendElements(numFaces, "faces")) return false;
    part.faceSizes.resize(numFaces);
    part.faceCorners.reserve(static_cast<std::size_t>(numFaces) * 3);
    for (std::uint32_t f = 0; f < numFaces; ++f) {
        std::uint32_t corners;
        if (!readUint(corners) || !fits(corners, 1, false) || !spendElements(corners, "face corners")) return false;
        part.faceSizes[f] = corners;
        std::size_t at = part.faceCorners.size();
        part.faceCorners.resize(at + corners);
        std::uint32_t bad;
        if (!readIndices(part.faceCorners.data() + at, corners, numVertices, &bad))
            return mMessage.empty() ? fail("face %u uses vertex %u, past the %u vertices", f, bad, numVertices) : false;
    }
    bool read = readChildren("a mesh", [&](std::string_view type) {
        if (SameName(type, "MeshNormals")) return parseNormals(part);
        if (SameName(type, "MeshTextureCoords")) return parseTexcoords(part);
        if (SameName(type, "MeshVertexColors")) return parseColors(part);
        if (SameName(type, "MeshMaterialList")) return parseMaterialList(part, depth + 1);
        return openObject(nullptr) && skipBody();  // skinning, declarations, anything else
    });
    if (!read) return false;
    merge(part);
    return true;
}

bool Parser::parseNormals(MeshPart& part)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t numNormals, numFaces;
    if (!readUint(numNormals) || !fits(numNormals, 3, true) ||
        !spendElements(std::uint64_t(numNormals) + part.faceCorners.size(), "normals"))
        return false;
    part.normals.resize(static_cast<std::size_t>(numNormals) * 3);
    if (!readFiniteFloats(part.normals.data(), part.normals.size(), "normals")) return false;
    if (!readUint(numFaces)) return false;
    if (numFaces != part.faceSizes.size())
        return fail("MeshNormals gives %u faces for a mesh of %zu", numFaces, part.faceSizes.size());
    part.normalCorners.resize(part.faceCorners.size());
    std::uint32_t* dst = part.normalCorners.data();
    for (std::uint32_t f = 0; f < numFaces; ++f) {
        std::uint32_t corners;
        if (!readUint(corners)) return false;
        if (corners != part.faceSizes[f])
            return fail("MeshNormals face %u has %u corners, the mesh's face %u", f, corners, part.faceSizes[f]);
        std::uint32_t bad;
        if (!readIndices(dst, corners, numNormals, &bad))
            return mMessage.empty() ? fail("normal face %u uses normal %u, past the %u normals", f, bad, numNormals) : false;
        dst += corners;
    }
    part.hasNormals = true;
    return skipBody();
}

bool Parser::parseTexcoords(MeshPart& part)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t count;
    if (!readUint(count) || !fits(count, 2, true)) return false;
    std::size_t numVertices = part.positions.size() / 3;
    part.texcoords.assign(numVertices * 2, 0.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        float uv[2];
        if (!readFloats(uv, 2)) return false;
        if (i < numVertices) {  // coordinates beyond the vertices have nothing to belong to
            part.texcoords[2 * i] = uv[0];
            part.texcoords[2 * i + 1] = uv[1];
        }
    }
    return skipBody();
}

bool Parser::parseColors(MeshPart& part)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t count;
    if (!readUint(count) || !fits(count, 5, true)) return false;
    std::size_t numVertices = part.positions.size() / 3;
    part.colors.assign(numVertices, 0xffffffffu);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index;
        float rgba[4];
        if (!readUint(index) || !readFloats(rgba, 4)) return false;
        if (index >= numVertices) return fail("colour for vertex %u, past the %zu vertices", index, numVertices);
        part.colors[index] = ToColor(rgba);
    }
    return skipBody();
}

bool Parser::parseMaterialList(MeshPart& part, int depth)
{
    if (!openObject(nullptr)) return false;
    std::uint32_t numMaterials, numIndices;
    if (!readUint(numMaterials) || !readUint(numIndices) || !fits(numIndices, 1, false)) return false;
    std::size_t numFaces = part.faceSizes.size();
    part.faceMaterials.assign(numFaces, 0);
    for (std::uint32_t i = 0; i < numIndices; ++i) {
        std::uint32_t index;
        if (!readUint(index)) return false;
        if (index >= numMaterials)
            return fail("face %u uses material %u, past the %u materials", i, index, numMaterials);
        if (i < numFaces) part.faceMaterials[i] = index;
    }
    // A shorter list repeats its last entry over the remaining faces.
    for (std::size_t i = numIndices; numIndices > 0 && i < numFaces; ++i)
        part.faceMaterials[i] = part.faceMaterials[numIndices - 1];
    part.materials.clear();
    auto onChild = [&](std::string_view type) {
        if (!SameName(type, "Material")) return openObject(nullptr) && skipBody();
        std::string_view name;
        XFileMaterial material;
        if (!openObject(&name) || !parseMaterial(material, depth + 1) || !spendMaterial(material)) return false;
        if (!name.empty() && !spendMaterial(material)) return false;
        if (!name.empty()) mNamedMaterials.insert_or_assign(std::string(name), material);
        part.materials.push_back(std::move(material));
        return true;
    };
    auto onReference = [&](std::string_view name) {
        auto it = mNamedMaterials.find(std::string(name));
        const XFileMaterial* found = it == mNamedMaterials.end() ? nullptr : &it->second;
        if (!found) return fail("reference to unknown material '%.*s'", static_cast<int>(name.size()), name.data());
        if (!spendMaterial(*found)) return false;
        part.materials.push_back(*found);
        return true;
    };
    if (!readChildren("a material list", onChild, onReference)) return false;
    if (part.materials.size() < numMaterials)
        return fail("material list names %u materials but gives %zu", numMaterials, part.materials.size());
    part.materials.resize(numMaterials);
    if (numMaterials == 0) part.faceMaterials.clear();
    return true;
}

bool Parser::parseMaterial(XFileMaterial& m, int depth)
{
    if (depth > kMaxDepth) return fail("objects nested too deeply");
    if (!readFloats(m.faceColor, 4) || !readFloat(m.power) || !readFloats(m.specular, 3) ||
        !readFloats(m.emissive, 3))
        return false;
    return readChildren("a material", [&](std::string_view type) {
        if (!SameName(type, "TextureFilename")) return openObject(nullptr) && skipBody();
        if (!openObject(nullptr) || !readString(m.textureFilename) || !skipBody()) return false;
        m.hasTexture = true;
        return true;
    });
}

// Appends a mesh to the merged result. Data that only some meshes have is filled in for the
// others: zero normals and texture coordinates, white colours, a default material.
void Parser::merge(MeshPart& part)
{
    XFileMesh& out = *mOut;
    bool outEmpty = out.positions.empty() && out.faceSizes.empty();
    if (outEmpty) {
        out.positions = std::move(part.positions);
        out.faceSizes = std::move(part.faceSizes);
        out.faceCorners = std::move(part.faceCorners);
        if (part.hasNormals) {
            out.normals = std::move(part.normals);
            out.normalCorners = std::move(part.normalCorners);
        }
        out.texcoords = std::move(part.texcoords);
        out.colors = std::move(part.colors);
        out.faceMaterials = std::move(part.faceMaterials);
        out.materials = std::move(part.materials);
        return;
    }
    auto base = static_cast<std::uint32_t>(out.numPositions());
    std::size_t oldPositions = out.numPositions();
    std::size_t oldCorners = out.faceCorners.size();
    std::size_t oldFaces = out.faceSizes.size();
    std::size_t newPositions = part.positions.size() / 3;

    out.positions.insert(out.positions.end(), part.positions.begin(), part.positions.end());
    out.faceSizes.insert(out.faceSizes.end(), part.faceSizes.begin(), part.faceSizes.end());
    for (std::uint32_t index : part.faceCorners) out.faceCorners.push_back(base + index);

    bool outHadNormals = !out.normalCorners.empty() || !out.normals.empty();
    if (part.hasNormals || outHadNormals) {
        if (!outHadNormals) {
            out.normals.assign(3, 0.0f);
            out.normalCorners.assign(oldCorners, 0);
        }
        auto normalBase = static_cast<std::uint32_t>(out.normals.size() / 3);
        if (part.hasNormals) {
            out.normals.insert(out.normals.end(), part.normals.begin(), part.normals.end());
            for (std::uint32_t index : part.normalCorners) out.normalCorners.push_back(normalBase + index);
        } else {
            out.normals.insert(out.normals.end(), {0.0f, 0.0f, 0.0f});
            out.normalCorners.insert(out.normalCorners.end(), part.faceCorners.size(), normalBase);
        }
    }
    if (!part.texcoords.empty() || !out.texcoords.empty()) {
        out.texcoords.resize(oldPositions * 2, 0.0f);
        if (part.texcoords.empty()) out.texcoords.resize((oldPositions + newPositions) * 2, 0.0f);
        else out.texcoords.insert(out.texcoords.end(), part.texcoords.begin(), part.texcoords.end());
    }
    if (!part.colors.empty() || !out.colors.empty()) {
        out.colors.resize(oldPositions, 0xffffffffu);
        if (part.colors.empty()) out.colors.resize(oldPositions + newPositions, 0xffffffffu);
        else out.colors.insert(out.colors.end(), part.colors.begin(), part.colors.end());
    }
    if (!part.materials.empty() || !out.materials.empty()) {
        if (out.materials.empty()) {
            out.materials.emplace_back();
            out.faceMaterials.assign(oldFaces, 0);
        }
        auto materialBase = static_cast<std::uint32_t>(out.materials.size());
        if (part.materials.empty()) {
            out.materials.emplace_back();
            out.faceMaterials.insert(out.faceMaterials.end(), part.faceSizes.size(), materialBase);
        } else {
            out.materials.insert(out.materials.end(), part.materials.begin(), part.materials.end());
            for (std::uint32_t index : part.faceMaterials) out.faceMaterials.push_back(materialBase + index);
        }
    }
}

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
    Parser parser(body, bodySize, binary, floatSize, mesh);
    if (parser.parseFile()) return true;
    if (error) {
        if (binary) {
            *error = std::string(name) + ": " + parser.message();
        } else {
            std::size_t line = 1;
            for (const unsigned char* p = parser.begin(); p < parser.errorAt(); ++p) line += *p == '\n';
            *error = std::string(name) + "(" + std::to_string(line) + "): " + parser.message();
        }
    }
    return false;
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

void XFileBuildVertices(const XFileMesh& mesh, XFileVertices* out)
{
    *out = XFileVertices();
    out->hasNormal = !mesh.normalCorners.empty() || !mesh.normals.empty();
    out->hasColor = !mesh.colors.empty();
    out->hasTexcoord = !mesh.texcoords.empty();
    out->stride = 12 + (out->hasNormal ? 12 : 0) + (out->hasColor ? 4 : 0) + (out->hasTexcoord ? 8 : 0);

    std::size_t numPositions = mesh.numPositions();
    std::size_t numCorners = mesh.faceCorners.size();
    // Vertex i < numPositions is position i with the first normal its corners use; a corner whose
    // normal differs goes to a further vertex of the same position, chained from the first.
    std::vector<std::uint32_t> cornerVertex;
    std::vector<std::uint32_t> vertexNormal;
    std::vector<std::uint32_t> extraPosition;
    if (!out->hasNormal) {
        cornerVertex = mesh.faceCorners;
    } else {
        cornerVertex.resize(numCorners);
        vertexNormal.assign(numPositions, kNone);
        std::vector<std::uint32_t> nextSplit(numPositions, kNone);
        for (std::size_t c = 0; c < numCorners; ++c) {
            std::uint32_t v = mesh.faceCorners[c];
            std::uint32_t normal = mesh.normalCorners[c];
            if (vertexNormal[v] == kNone) vertexNormal[v] = normal;
            while (vertexNormal[v] != normal) {
                if (nextSplit[v] == kNone) {
                    auto added = static_cast<std::uint32_t>(vertexNormal.size());
                    vertexNormal.push_back(normal);
                    nextSplit.push_back(kNone);
                    extraPosition.push_back(mesh.faceCorners[c]);
                    nextSplit[v] = added;
                }
                v = nextSplit[v];
            }
            cornerVertex[c] = v;
        }
    }
    std::size_t numVertices = numPositions + extraPosition.size();
    out->numVertices = static_cast<std::uint32_t>(numVertices);
    out->bytes.resize(numVertices * out->stride);
    unsigned char* dst = out->bytes.data();
    for (std::size_t v = 0; v < numVertices; ++v) {
        std::size_t pos = v < numPositions ? v : extraPosition[v - numPositions];
        std::memcpy(dst, &mesh.positions[pos * 3], 12);
        dst += 12;
        if (out->hasNormal) {
            std::uint32_t normal = vertexNormal[v];
            if (normal == kNone) std::memset(dst, 0, 12);
            else std::memcpy(dst, &mesh.normals[static_cast<std::size_t>(normal) * 3], 12);
            dst += 12;
        }
        if (out->hasColor) {
            std::memcpy(dst, &mesh.colors[pos], 4);
            dst += 4;
        }
        if (out->hasTexcoord) {
            std::memcpy(dst, &mesh.texcoords[pos * 2], 8);
            dst += 8;
        }
    }

    std::size_t numTriangles = 0;
    for (std::uint32_t size : mesh.faceSizes) numTriangles += size >= 3 ? size - 2 : 0;
    out->indices.resize(numTriangles * 3);
    out->attributes.resize(numTriangles);
    std::uint32_t* index = out->indices.data();
    std::uint32_t* attribute = out->attributes.data();
    const std::uint32_t* corner = cornerVertex.data();
    for (std::size_t f = 0; f < mesh.faceSizes.size(); ++f) {
        std::uint32_t size = mesh.faceSizes[f];
        std::uint32_t material = mesh.faceMaterials.empty() ? 0 : mesh.faceMaterials[f];
        for (std::uint32_t k = 1; k + 1 < size; ++k) {
            *index++ = corner[0];
            *index++ = corner[k];
            *index++ = corner[k + 1];
            *attribute++ = material;
        }
        corner += size;
    }
}
