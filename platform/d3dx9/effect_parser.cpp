#include "d3dx9/effect_parser.h"

#include "common/budget.h"

#include <charconv>
#include <cstring>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace fx {

UINT BasicTypeSize(ValueType type)
{
    switch (type) {
    case ValueType::Float: return 4;
    case ValueType::Float2: return 8;
    case ValueType::Float3: return 12;
    case ValueType::Float4: return 16;
    case ValueType::Float4x4: return 64;
    default: return 0;
    }
}

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// ---- state and value names ----------------------------------------------------------------------

struct NamedValue {
    const char* name;
    DWORD value;
};

constexpr NamedValue kBoolValues[] = {{"TRUE", 1}, {"FALSE", 0}};
constexpr NamedValue kCmpValues[] = {
    {"NEVER", D3DCMP_NEVER},     {"LESS", D3DCMP_LESS},         {"EQUAL", D3DCMP_EQUAL},
    {"LESSEQUAL", D3DCMP_LESSEQUAL}, {"GREATER", D3DCMP_GREATER}, {"NOTEQUAL", D3DCMP_NOTEQUAL},
    {"GREATEREQUAL", D3DCMP_GREATEREQUAL}, {"ALWAYS", D3DCMP_ALWAYS}};
constexpr NamedValue kCullValues[] = {{"NONE", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
constexpr NamedValue kFillValues[] = {
    {"POINT", D3DFILL_POINT}, {"WIREFRAME", D3DFILL_WIREFRAME}, {"SOLID", D3DFILL_SOLID}};
constexpr NamedValue kBlendValues[] = {
    {"ZERO", D3DBLEND_ZERO},           {"ONE", D3DBLEND_ONE},
    {"SRCCOLOR", D3DBLEND_SRCCOLOR},   {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
    {"SRCALPHA", D3DBLEND_SRCALPHA},   {"INVSRCALPHA", D3DBLEND_INVSRCALPHA},
    {"DESTALPHA", D3DBLEND_DESTALPHA}, {"INVDESTALPHA", D3DBLEND_INVDESTALPHA},
    {"DESTCOLOR", D3DBLEND_DESTCOLOR}, {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
    {"SRCALPHASAT", D3DBLEND_SRCALPHASAT}};
constexpr NamedValue kBlendOpValues[] = {{"ADD", D3DBLENDOP_ADD},
                                         {"SUBTRACT", D3DBLENDOP_SUBTRACT},
                                         {"REVSUBTRACT", D3DBLENDOP_REVSUBTRACT},
                                         {"MIN", D3DBLENDOP_MIN},
                                         {"MAX", D3DBLENDOP_MAX}};
constexpr NamedValue kStencilOpValues[] = {
    {"KEEP", D3DSTENCILOP_KEEP},       {"ZERO", D3DSTENCILOP_ZERO},       {"REPLACE", D3DSTENCILOP_REPLACE},
    {"INCRSAT", D3DSTENCILOP_INCRSAT}, {"DECRSAT", D3DSTENCILOP_DECRSAT}, {"INVERT", D3DSTENCILOP_INVERT},
    {"INCR", D3DSTENCILOP_INCR},       {"DECR", D3DSTENCILOP_DECR}};
constexpr NamedValue kColorChannels[] = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}};
constexpr NamedValue kFilterValues[] = {
    {"NONE", D3DTEXF_NONE}, {"POINT", D3DTEXF_POINT}, {"LINEAR", D3DTEXF_LINEAR}, {"ANISOTROPIC", D3DTEXF_ANISOTROPIC}};
constexpr NamedValue kAddressValues[] = {{"WRAP", D3DTADDRESS_WRAP},
                                         {"MIRROR", D3DTADDRESS_MIRROR},
                                         {"CLAMP", D3DTADDRESS_CLAMP},
                                         {"BORDER", D3DTADDRESS_BORDER},
                                         {"MIRRORONCE", D3DTADDRESS_MIRRORONCE}};

// How a state's value is written: one of a list of names, an integer, a channel mask or a number.
enum class ValueForm { Named, Integer, ChannelMask, Number };

struct StateInfo {
    const char* name;
    DWORD state;
    ValueForm form;
    std::span<const NamedValue> names;
};

constexpr StateInfo Named(const char* name, DWORD state, std::span<const NamedValue> names)
{
    return {name, state, ValueForm::Named, names};
}
constexpr StateInfo Integer(const char* name, DWORD state) { return {name, state, ValueForm::Integer, {}}; }

// The render states the device applies to its drawing; a pass may set these only.
const StateInfo kRenderStates[] = {
    Named("ZEnable", D3DRS_ZENABLE, kBoolValues),
    Named("ZWriteEnable", D3DRS_ZWRITEENABLE, kBoolValues),
    Named("ZFunc", D3DRS_ZFUNC, kCmpValues),
    Named("CullMode", D3DRS_CULLMODE, kCullValues),
    Named("FillMode", D3DRS_FILLMODE, kFillValues),
    Named("AlphaBlendEnable", D3DRS_ALPHABLENDENABLE, kBoolValues),
    Named("SrcBlend", D3DRS_SRCBLEND, kBlendValues),
    Named("DestBlend", D3DRS_DESTBLEND, kBlendValues),
    Named("BlendOp", D3DRS_BLENDOP, kBlendOpValues),
    Named("SeparateAlphaBlendEnable", D3DRS_SEPARATEALPHABLENDENABLE, kBoolValues),
    Named("SrcBlendAlpha", D3DRS_SRCBLENDALPHA, kBlendValues),
    Named("DestBlendAlpha", D3DRS_DESTBLENDALPHA, kBlendValues),
    Named("BlendOpAlpha", D3DRS_BLENDOPALPHA, kBlendOpValues),
    Named("AlphaTestEnable", D3DRS_ALPHATESTENABLE, kBoolValues),
    Named("AlphaFunc", D3DRS_ALPHAFUNC, kCmpValues),
    Integer("AlphaRef", D3DRS_ALPHAREF),
    Named("StencilEnable", D3DRS_STENCILENABLE, kBoolValues),
    Named("StencilFunc", D3DRS_STENCILFUNC, kCmpValues),
    Named("StencilFail", D3DRS_STENCILFAIL, kStencilOpValues),
    Named("StencilZFail", D3DRS_STENCILZFAIL, kStencilOpValues),
    Named("StencilPass", D3DRS_STENCILPASS, kStencilOpValues),
    Integer("StencilRef", D3DRS_STENCILREF),
    Integer("StencilMask", D3DRS_STENCILMASK),
    Integer("StencilWriteMask", D3DRS_STENCILWRITEMASK),
    {"ColorWriteEnable", D3DRS_COLORWRITEENABLE, ValueForm::ChannelMask, kColorChannels},
    {"DepthBias", D3DRS_DEPTHBIAS, ValueForm::Number, {}},
    {"SlopeScaleDepthBias", D3DRS_SLOPESCALEDEPTHBIAS, ValueForm::Number, {}},
};

// Render states of the platform that the device stores but does not apply (fixed-function
// lighting, fog and shading, which programs replace, and dithering, scissoring and sRGB writes):
// a pass that sets one is refused, naming it, rather than silently doing nothing.
const char* const kUnappliedRenderStates[] = {"ShadeMode", "TextureFactor", "ScissorTestEnable", "DitherEnable",
                                              "Lighting", "SpecularEnable", "FogEnable", "SRGBWriteEnable"};

const StateInfo kSamplerStates[] = {
    Named("MinFilter", D3DSAMP_MINFILTER, kFilterValues),
    Named("MagFilter", D3DSAMP_MAGFILTER, kFilterValues),
    Named("MipFilter", D3DSAMP_MIPFILTER, kFilterValues),
    Named("AddressU", D3DSAMP_ADDRESSU, kAddressValues),
    Named("AddressV", D3DSAMP_ADDRESSV, kAddressValues),
    Named("AddressW", D3DSAMP_ADDRESSW, kAddressValues),
    Integer("MaxAnisotropy", D3DSAMP_MAXANISOTROPY),
    Integer("MaxMipLevel", D3DSAMP_MAXMIPLEVEL),
    Integer("BorderColor", D3DSAMP_BORDERCOLOR),
};

const StateInfo* FindState(std::span<const StateInfo> table, std::string_view name)
{
    for (const StateInfo& info : table)
        if (EqualsNoCase(info.name, name)) return &info;
    return nullptr;
}

const NamedValue* FindValue(std::span<const NamedValue> table, std::string_view name)
{
    for (const NamedValue& v : table)
        if (EqualsNoCase(v.name, name)) return &v;
    return nullptr;
}

struct UsageName {
    const char* name;
    BYTE usage;
};
constexpr UsageName kUsages[] = {
    {"POSITION", D3DDECLUSAGE_POSITION}, {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
    {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES}, {"NORMAL", D3DDECLUSAGE_NORMAL},
    {"PSIZE", D3DDECLUSAGE_PSIZE}, {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},
    {"TANGENT", D3DDECLUSAGE_TANGENT}, {"BINORMAL", D3DDECLUSAGE_BINORMAL},
    {"COLOR", D3DDECLUSAGE_COLOR}};

struct BasicTypeName {
    const char* name;
    ValueType type;
};
constexpr BasicTypeName kBasicTypes[] = {{"float", ValueType::Float},
                                         {"float2", ValueType::Float2},
                                         {"float3", ValueType::Float3},
                                         {"float4", ValueType::Float4},
                                         {"float4x4", ValueType::Float4x4}};

bool FindBasicType(std::string_view name, ValueType* type)
{
    for (const BasicTypeName& t : kBasicTypes)
        if (name == t.name) {
            *type = t.type;
            return true;
        }
    return false;
}

// ---- tokens -------------------------------------------------------------------------------------

enum class Tok { End, Ident, Number, Punct, ProgramText, Bad };

struct Token {
    Tok kind = Tok::End;
    std::string_view text;
    int line = 1;
    int textLine = 1; // ProgramText: the line its text starts on
};

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

class Lexer {
public:
    explicit Lexer(std::string_view src) : mSrc(src) {}

    // The next token; Bad carries a message in place of text.
    Token next()
    {
        if (!skipSpaceAndComments()) return {Tok::Bad, "a /* comment is not closed", mCommentLine};
        Token t;
        t.line = mLine;
        if (mPos >= mSrc.size()) return t;
        size_t start = mPos;
        char c = mSrc[mPos];
        if (IsIdentStart(c)) {
            while (mPos < mSrc.size() && IsIdentChar(mSrc[mPos])) ++mPos;
            t.kind = Tok::Ident;
        } else if (IsDigit(c) || ((c == '-' || c == '+' || c == '.') && startsNumber(mPos))) {
            scanNumber();
            t.kind = Tok::Number;
        } else if (c == '%' && peek(1) == '{') {
            return programText();
        } else if (std::strchr("{}();,=:|", c) && c != '\0') {
            ++mPos;
            t.kind = Tok::Punct;
        } else {
            ++mPos;
            t.kind = Tok::Bad;
            mBadChar = "unexpected character '";
            if (c >= 0x21 && c <= 0x7e) {
                mBadChar += c;
            } else {
                static const char hex[] = "0123456789abcdef";
                mBadChar += "\\x";
                mBadChar += hex[(static_cast<unsigned char>(c) >> 4) & 15];
                mBadChar += hex[static_cast<unsigned char>(c) & 15];
            }
            mBadChar += "'";
            t.text = mBadChar;
            return t;
        }
        t.text = mSrc.substr(start, mPos - start);
        return t;
    }

private:
    char peek(size_t ahead) const { return mPos + ahead < mSrc.size() ? mSrc[mPos + ahead] : '\0'; }

    bool startsNumber(size_t at) const
    {
        size_t i = at;
        if (mSrc[i] == '-' || mSrc[i] == '+') ++i;
        if (i < mSrc.size() && IsDigit(mSrc[i])) return true;
        return i + 1 < mSrc.size() && mSrc[i] == '.' && IsDigit(mSrc[i + 1]);
    }

    void scanNumber()
    {
        if (mSrc[mPos] == '-' || mSrc[mPos] == '+') ++mPos;
        if (peek(0) == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            mPos += 2;
            while (mPos < mSrc.size() && IsHexDigit(mSrc[mPos])) ++mPos;
            return;
        }
        while (mPos < mSrc.size() && IsDigit(mSrc[mPos])) ++mPos;
        if (peek(0) == '.') {
            ++mPos;
            while (mPos < mSrc.size() && IsDigit(mSrc[mPos])) ++mPos;
        }
        if ((peek(0) == 'e' || peek(0) == 'E') &&
            (IsDigit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && IsDigit(peek(2))))) {
            mPos += 2;
            while (mPos < mSrc.size() && IsDigit(mSrc[mPos])) ++mPos;
        }
        if (peek(0) == 'f' || peek(0) == 'F') ++mPos;
        // A number running straight into letters ("12abc") is one bad token, caught by the parser.
        while (mPos < mSrc.size() && IsIdentChar(mSrc[mPos])) ++mPos;
    }

    bool skipSpaceAndComments()
    {
        while (mPos < mSrc.size()) {
            char c = mSrc[mPos];
            if (c == '\n') {
                ++mLine;
                ++mPos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++mPos;
            } else if (c == '/' && peek(1) == '/') {
                while (mPos < mSrc.size() && mSrc[mPos] != '\n') ++mPos;
            } else if (c == '/' && peek(1) == '*') {
                mCommentLine = mLine;
                size_t end = mSrc.find("*/", mPos + 2);
                if (end == std::string_view::npos) return false;
                countLines(mPos, end + 2);
                mPos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    void countLines(size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            if (mSrc[i] == '\n') ++mLine;
    }

    Token programText()
    {
        Token t;
        t.line = mLine;
        size_t open = mPos;
        mPos += 2;
        size_t close = mSrc.find("%}", mPos);
        if (close == std::string_view::npos) {
            mPos = mSrc.size();
            return {Tok::Bad, "program text opened with %{ is not closed with %}", t.line};
        }
        // Text that starts on the line after the marker keeps the file's line numbers exactly.
        size_t begin = mPos;
        while (begin < close && (mSrc[begin] == ' ' || mSrc[begin] == '\t' || mSrc[begin] == '\r')) ++begin;
        if (begin < close && mSrc[begin] == '\n') {
            ++begin;
            t.textLine = mLine + 1;
        } else {
            begin = mPos;
            t.textLine = mLine;
        }
        t.kind = Tok::ProgramText;
        t.text = mSrc.substr(begin, close - begin);
        countLines(open, close);
        mPos = close + 2;
        if (t.text.find('\0') != std::string_view::npos)
            return {Tok::Bad, "program text holds a NUL byte", t.line};
        return t;
    }

    std::string_view mSrc;
    size_t mPos = 0;
    int mLine = 1;
    int mCommentLine = 1;
    std::string mBadChar;
};

// ---- parser -------------------------------------------------------------------------------------

// Messages beyond this many add nothing but length.
constexpr int kMaxErrors = 50;

class Parser {
public:
    Parser(std::string_view src, std::string_view fileName, EffectDesc* desc, std::string* errors)
        : mLex(src), mFileName(fileName), mDesc(desc), mErrors(errors)
    {
        advance();
    }

    bool run()
    {
        while (mTok.kind != Tok::End && !mFatal) parseItem();
        return !mFailed;
    }

private:
    void advance() { mTok = mLex.next(); }

    void error(int line, const std::string& message)
    {
        mFailed = true;
        if (mFatal) return;
        if (++mErrorCount > kMaxErrors) {
            mFatal = true;
            appendMessage(line, "too many errors; the rest of the file is not read");
            return;
        }
        appendMessage(line, message);
    }

    void appendMessage(int line, const std::string& message)
    {
        if (!mErrors) return;
        mErrors->append(mFileName);
        mErrors->append("(" + std::to_string(line) + "): ");
        // A message quotes names from the file, which a hostile file makes as long as it likes.
        constexpr std::size_t kMaxMessage = 300;
        mErrors->append(message, 0, kMaxMessage);
        if (message.size() > kMaxMessage) mErrors->append("...");
        mErrors->push_back('\n');
    }

    // A syntax error: reported once, and parsing stops.
    bool syntax(const std::string& message)
    {
        error(mTok.line, message);
        mFatal = true;
        return false;
    }

    std::string describe(const Token& t) const
    {
        switch (t.kind) {
        case Tok::End: return "the end of the file";
        case Tok::ProgramText: return "program text";
        default: return "'" + std::string(t.text) + "'";
        }
    }

    bool checkBad()
    {
        if (mTok.kind == Tok::Bad) return syntax(std::string(mTok.text));
        return true;
    }

    bool isPunct(char c) const { return mTok.kind == Tok::Punct && mTok.text[0] == c; }

    bool expectPunct(char c)
    {
        if (!checkBad()) return false;
        if (!isPunct(c)) return syntax(std::string("expected '") + c + "' but found " + describe(mTok));
        advance();
        return true;
    }

    bool acceptPunct(char c)
    {
        if (!isPunct(c)) return false;
        advance();
        return true;
    }

    bool expectIdent(const char* what, Token* out)
    {
        if (!checkBad()) return false;
        if (mTok.kind != Tok::Ident) return syntax(std::string("expected ") + what + " but found " + describe(mTok));
        *out = mTok;
        advance();
        return true;
    }

    enum class Kind { Struct, Parameter, Program, Technique };
    struct Declared {
        Kind kind;
        int index;
    };

    // A new top-level name must not repeat any earlier one: all of them meet in the same GLSL.
    void declareName(const Token& name, Kind kind, size_t index)
    {
        if (!mNames.emplace(name.text, Declared{kind, static_cast<int>(index)}).second)
            error(name.line, "'" + std::string(name.text) + "' is already declared");
    }

    const Declared* findName(std::string_view name) const
    {
        auto it = mNames.find(name);
        return it == mNames.end() ? nullptr : &it->second;
    }

    void parseItem()
    {
        if (!checkBad()) return;
        if (mTok.kind != Tok::Ident) {
            syntax("expected a declaration but found " + describe(mTok));
            return;
        }
        std::string_view word = mTok.text;
        if (word == "struct") parseStruct();
        else if (word == "texture" || word == "texture2D" || word == "textureCUBE") parseTexture();
        else if (word == "vertexshader" || word == "pixelshader") parseProgram();
        else if (word == "technique") parseTechnique();
        else parseParameter();
    }

    int findStruct(std::string_view name) const
    {
        const Declared* d = findName(name);
        return d && d->kind == Kind::Struct ? d->index : -1;
    }

    void parseStruct()
    {
        advance();
        Token name;
        if (!expectIdent("a structure name", &name)) return;
        declareName(name, Kind::Struct, mDesc->structs.size());
        if (!expectPunct('{')) return;
        StructType st{std::string(name.text), {}, 0, name.line};
        std::unordered_set<std::string_view> memberNames;
        while (!isPunct('}')) {
            Token typeTok, memberTok;
            if (!expectIdent("a member type or '}'", &typeTok)) return;
            ValueType type;
            if (!FindBasicType(typeTok.text, &type)) {
                syntax("a structure member must be float, float2, float3, float4 or float4x4, not '" +
                       std::string(typeTok.text) + "'");
                return;
            }
            if (!expectIdent("a member name", &memberTok)) return;
            if (!memberNames.insert(memberTok.text).second)
                error(memberTok.line, "member '" + std::string(memberTok.text) + "' is declared twice");
            st.members.push_back({std::string(memberTok.text), type, st.size});
            st.size += BasicTypeSize(type);
            if (!expectPunct(';')) return;
        }
        if (st.members.empty()) error(name.line, "structure '" + st.name + "' has no members");
        advance();
        acceptPunct(';');
        mDesc->structs.push_back(std::move(st));
    }

    bool parseFloat(float* out)
    {
        if (!checkBad()) return false;
        if (mTok.kind != Tok::Number) return syntax("expected a number but found " + describe(mTok));
        std::string_view s = mTok.text;
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        if (!s.empty() && (s.back() == 'f' || s.back() == 'F') && s.find_first_of("xX") == std::string_view::npos)
            s.remove_suffix(1);
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
        if (ec != std::errc() || end != s.data() + s.size()) return syntax("'" + std::string(mTok.text) + "' is not a number");
        advance();
        return true;
    }

    void parseParameter()
    {
        Token typeTok = mTok;
        Parameter p{};
        p.structIndex = -1;
        p.stage = -1;
        if (FindBasicType(typeTok.text, &p.type)) {
            p.size = BasicTypeSize(p.type);
        } else if ((p.structIndex = findStruct(typeTok.text)) >= 0) {
            p.type = ValueType::Struct;
            p.size = mDesc->structs[p.structIndex].size;
        } else {
            syntax("unknown type '" + std::string(typeTok.text) + "'");
            return;
        }
        advance();
        Token name;
        if (!expectIdent("a parameter name", &name)) return;
        mValueBytes += p.size;
        if (mValueBytes > lvbudget::kMaxEffectValueBytes) {
            error(name.line, "parameters ask for " + std::to_string(mValueBytes) + " bytes of values, limit " +
                                 std::to_string(lvbudget::kMaxEffectValueBytes));
            mFatal = true;
            return;
        }
        declareName(name, Kind::Parameter, mDesc->parameters.size());
        p.name = name.text;
        p.line = name.line;
        if (acceptPunct('=')) {
            if (p.type == ValueType::Struct) {
                syntax("a structure parameter has no initial value");
                return;
            }
            bool braced = acceptPunct('{');
            do {
                float v;
                if (!parseFloat(&v)) return;
                p.initial.push_back(v);
            } while (braced && acceptPunct(','));
            if (braced && !expectPunct('}')) return;
            if (p.initial.size() * 4 != p.size)
                error(name.line, "'" + p.name + "' needs " + std::to_string(p.size / 4) + " numbers, not " +
                                     std::to_string(p.initial.size()));
        }
        if (!expectPunct(';')) return;
        mDesc->parameters.push_back(std::move(p));
    }

    // Reads a state's value: a name from its list, an integer, a channel mask or a number.
    bool parseStateValue(const StateInfo& info, DWORD* value)
    {
        if (!checkBad()) return false;
        Token v = mTok;
        switch (info.form) {
        case ValueForm::Named: {
            if (v.kind != Tok::Ident && v.kind != Tok::Number)
                return syntax("expected a value of " + std::string(info.name) + " but found " + describe(v));
            advance();
            if (const NamedValue* nv = FindValue(info.names, v.text)) {
                *value = nv->value;
                return true;
            }
            error(v.line, "'" + std::string(v.text) + "' is not a value of " + info.name);
            return true;
        }
        case ValueForm::Integer: return parseInteger(info, value);
        case ValueForm::ChannelMask: {
            if (v.kind == Tok::Number) return parseInteger(info, value);
            *value = 0;
            do {
                Token ch;
                if (!expectIdent("a colour channel", &ch)) return false;
                if (const NamedValue* nv = FindValue(info.names, ch.text)) *value |= nv->value;
                else error(ch.line, "'" + std::string(ch.text) + "' is not a value of " + info.name);
            } while (acceptPunct('|'));
            return true;
        }
        case ValueForm::Number: {
            float f;
            if (!parseFloat(&f)) return false;
            std::memcpy(value, &f, sizeof f);
            return true;
        }
        }
        return false;
    }

    bool parseInteger(const StateInfo& info, DWORD* value)
    {
        Token v = mTok;
        if (v.kind != Tok::Number) return syntax("expected an integer for " + std::string(info.name) + " but found " + describe(v));
        advance();
        std::string_view s = v.text;
        int base = 10;
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            s.remove_prefix(2);
            base = 16;
        }
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value, base);
        if (ec != std::errc() || end != s.data() + s.size() || s.empty())
            error(v.line, "'" + std::string(v.text) + "' is not a value of " + info.name + " (an integer)");
        return true;
    }

    // `Name = value;` lines up to the closing brace; VertexShader and PixelShader go to *pass.
    bool parseAssignments(std::span<const StateInfo> table, const char* kind, std::vector<DWORD>* states,
                          std::vector<DWORD>* values, Pass* pass)
    {
        while (!isPunct('}')) {
            Token stateTok;
            if (!expectIdent("a state name or '}'", &stateTok)) return false;
            if (!expectPunct('=')) return false;
            if (pass && (EqualsNoCase(stateTok.text, "VertexShader") || EqualsNoCase(stateTok.text, "PixelShader"))) {
                bool vertex = EqualsNoCase(stateTok.text, "VertexShader");
                Token prog;
                if (!expectIdent("a program name", &prog)) return false;
                int& slot = vertex ? pass->vertexProgram : pass->pixelProgram;
                if (slot != -1) error(stateTok.line, std::string(stateTok.text) + " is set twice in this pass");
                slot = findProgram(prog, vertex);
            } else if (const StateInfo* info = FindState(table, stateTok.text)) {
                DWORD value = 0;
                if (!parseStateValue(*info, &value)) return false;
                bool twice = false;
                for (DWORD s : *states) twice |= s == info->state;
                if (twice) {
                    error(stateTok.line, std::string(info->name) + " is set twice");
                } else {
                    states->push_back(info->state);
                    values->push_back(value);
                }
            } else {
                bool unapplied = false;
                if (pass)
                    for (const char* name : kUnappliedRenderStates) unapplied |= EqualsNoCase(name, stateTok.text);
                if (unapplied)
                    error(stateTok.line, "render state '" + std::string(stateTok.text) +
                                             "' is not applied by the device, so it cannot be set here");
                else
                    error(stateTok.line, std::string("unknown ") + kind + " state '" + std::string(stateTok.text) + "'");
                // Skip the value so that one misspelt name gives one message.
                while (mTok.kind != Tok::End && mTok.kind != Tok::Bad && !isPunct(';') && !isPunct('}')) advance();
            }
            if (!expectPunct(';')) return false;
        }
        advance();
        return true;
    }

    void parseTexture()
    {
        Token kw = mTok;
        advance();
        Token name;
        if (!expectIdent("a texture name", &name)) return;
        declareName(name, Kind::Parameter, mDesc->parameters.size());
        Parameter p{};
        p.name = name.text;
        p.type = kw.text == "textureCUBE" ? ValueType::TextureCube : ValueType::Texture2D;
        p.structIndex = -1;
        p.line = name.line;
        p.stage = mTextureCount++;
        if (p.stage >= kMaxTextures)
            error(name.line, "more than " + std::to_string(kMaxTextures) + " textures are declared");
        if (acceptPunct('{')) {
            std::vector<DWORD> states, values;
            if (!parseAssignments(kSamplerStates, "sampler", &states, &values, nullptr)) return;
            for (size_t i = 0; i < states.size(); ++i)
                p.samplerStates.push_back({static_cast<D3DSAMPLERSTATETYPE>(states[i]), values[i]});
            acceptPunct(';');
        } else if (!expectPunct(';')) {
            return;
        }
        mDesc->parameters.push_back(std::move(p));
    }

    bool parseSemantic(const Token& t, ProgramInput* input)
    {
        std::string_view s = t.text;
        size_t digits = s.size();
        while (digits > 0 && IsDigit(s[digits - 1])) --digits;
        std::string_view base = s.substr(0, digits), index = s.substr(digits);
        for (const UsageName& u : kUsages)
            if (EqualsNoCase(u.name, base)) {
                unsigned n = 0;
                if (!index.empty()) {
                    auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
                    if (ec != std::errc() || end != index.data() + index.size() || n > 15) {
                        error(t.line, "usage index of '" + std::string(s) + "' is out of range (0 to 15)");
                        return true;
                    }
                }
                input->usage = u.usage;
                input->usageIndex = static_cast<BYTE>(n);
                return true;
            }
        error(t.line, "unknown vertex input usage '" + std::string(s) + "'");
        return true;
    }

    void parseProgram()
    {
        Program prog;
        prog.vertex = mTok.text == "vertexshader";
        advance();
        Token name;
        if (!expectIdent("a program name", &name)) return;
        declareName(name, Kind::Program, mDesc->programs.size());
        prog.name = name.text;
        prog.line = name.line;
        std::unordered_set<std::string_view> inputNames;
        if (prog.vertex && acceptPunct('(')) {
            while (!isPunct(')')) {
                if (!prog.inputs.empty() && !expectPunct(',')) return;
                Token typeTok, inputTok, semTok;
                if (!expectIdent("an input type", &typeTok)) return;
                ProgramInput in{};
                if (!FindBasicType(typeTok.text, &in.type) || in.type == ValueType::Float4x4) {
                    syntax("a vertex input must be float, float2, float3 or float4, not '" +
                           std::string(typeTok.text) + "'");
                    return;
                }
                if (!expectIdent("an input name", &inputTok)) return;
                if (!expectPunct(':')) return;
                if (!expectIdent("a usage such as POSITION0", &semTok)) return;
                in.name = inputTok.text;
                if (!inputNames.insert(inputTok.text).second)
                    error(inputTok.line, "input '" + in.name + "' is declared twice");
                parseSemantic(semTok, &in);
                prog.inputs.push_back(std::move(in));
            }
            advance();
        }
        if (!checkBad()) return;
        if (mTok.kind != Tok::ProgramText) {
            syntax("expected the program text in %{ ... %} but found " + describe(mTok));
            return;
        }
        prog.text = mTok.text;
        prog.textLine = mTok.textLine;
        advance();
        mDesc->programs.push_back(std::move(prog));
    }

    int findProgram(const Token& name, bool vertex)
    {
        const Declared* d = findName(name.text);
        // Declared but not yet stored: a program whose own declaration failed.
        if (!d || d->kind != Kind::Program || d->index >= static_cast<int>(mDesc->programs.size())) {
            error(name.line, "no program named '" + std::string(name.text) + "' is declared before this pass");
            return -2;
        }
        const Program& p = mDesc->programs[d->index];
        if (p.vertex != vertex) {
            error(name.line, "'" + p.name + "' is a " + (p.vertex ? "vertex" : "pixel") + " program, not a " +
                                 (vertex ? "vertex" : "pixel") + " program");
            return -2;
        }
        return d->index;
    }

    void parseTechnique()
    {
        advance();
        Token name;
        if (!expectIdent("a technique name", &name)) return;
        declareName(name, Kind::Technique, mDesc->techniques.size());
        Technique tech{std::string(name.text), {}, name.line};
        if (!expectPunct('{')) return;
        while (!isPunct('}')) {
            if (!checkBad()) return;
            if (mTok.kind != Tok::Ident || mTok.text != "pass") {
                syntax("expected 'pass' or '}' but found " + describe(mTok));
                return;
            }
            Pass pass{};
            pass.line = mTok.line;
            pass.vertexProgram = -1;
            pass.pixelProgram = -1;
            advance();
            if (mTok.kind == Tok::Ident) {
                pass.name = mTok.text;
                advance();
            }
            if (!expectPunct('{')) return;
            std::vector<DWORD> states, values;
            if (!parseAssignments(kRenderStates, "render", &states, &values, &pass)) return;
            acceptPunct(';');
            for (size_t i = 0; i < states.size(); ++i)
                pass.states.push_back({static_cast<D3DRENDERSTATETYPE>(states[i]), values[i]});
            std::string label = pass.name.empty() ? "pass " + std::to_string(tech.passes.size())
                                                  : "pass '" + pass.name + "'";
            if (pass.vertexProgram == -1) error(pass.line, label + " names no vertex program (VertexShader = ...;)");
            if (pass.pixelProgram == -1) error(pass.line, label + " names no pixel program (PixelShader = ...;)");
            // Each distinct pair of programs is one program to link.
            mProgramPairs.insert(std::uint64_t(std::uint32_t(pass.vertexProgram)) << 32 | std::uint32_t(pass.pixelProgram));
            if (mProgramPairs.size() > lvbudget::kMaxProgramLinks) {
                error(pass.line, label + " asks for " + std::to_string(mProgramPairs.size()) +
                                     " program links, limit " + std::to_string(lvbudget::kMaxProgramLinks));
                mFatal = true;
                return;
            }
            tech.passes.push_back(std::move(pass));
        }
        advance();
        acceptPunct(';');
        if (tech.passes.empty()) error(tech.line, "technique '" + tech.name + "' has no passes");
        mDesc->techniques.push_back(std::move(tech));
    }

    Lexer mLex;
    Token mTok;
    std::string_view mFileName;
    EffectDesc* mDesc;
    std::string* mErrors;
    std::unordered_map<std::string_view, Declared> mNames; // views into the source text
    int mErrorCount = 0;
    int mTextureCount = 0;
    std::uint64_t mValueBytes = 0;                 // of every parameter so far
    std::unordered_set<std::uint64_t> mProgramPairs;  // vertex program << 32 | pixel program
    bool mFailed = false;
    bool mFatal = false;
};

const char* GlslType(ValueType type)
{
    switch (type) {
    case ValueType::Float: return "float";
    case ValueType::Float2: return "vec2";
    case ValueType::Float3: return "vec3";
    case ValueType::Float4: return "vec4";
    case ValueType::Float4x4: return "mat4";
    case ValueType::Texture2D: return "sampler2D";
    case ValueType::TextureCube: return "samplerCube";
    case ValueType::Struct: break;
    }
    return "";
}

} // namespace

bool ParseEffect(std::string_view source, std::string_view fileName, EffectDesc* desc, std::string* errors)
{
    *desc = EffectDesc{};
    return Parser(source, fileName, desc, errors).run();
}

std::string BuildProgramSource(const EffectDesc& desc, const Program& program, std::string_view defines)
{
    // Each generated declaration is placed at its own line of the file, so that a message about
    // it (a parameter named like a GLSL keyword, say) points there.
    auto lineDirective = [](int line, int source) {
        return "#line " + std::to_string(line) + " " + std::to_string(source) + "\n";
    };
    std::string s = "#version 330 core\n" + lineDirective(1, kGeneratedSource);
    s.append(defines);
    for (const StructType& st : desc.structs) {
        s += lineDirective(st.line, kProgramTextSource);
        s += "struct " + st.name + " {";
        for (const Member& m : st.members) s += std::string(" ") + GlslType(m.type) + " " + m.name + ";";
        s += " };\n";
    }
    for (const Parameter& p : desc.parameters) {
        const char* type = p.type == ValueType::Struct ? desc.structs[p.structIndex].name.c_str() : GlslType(p.type);
        s += lineDirective(p.line, kProgramTextSource);
        s += std::string("uniform ") + type + " " + p.name + ";\n";
    }
    if (!program.inputs.empty()) s += lineDirective(program.line, kProgramTextSource);
    for (const ProgramInput& in : program.inputs) s += std::string("in ") + GlslType(in.type) + " " + in.name + ";\n";
    s += lineDirective(program.textLine, kProgramTextSource);
    s += program.text;
    s += "\n";
    return s;
}

} // namespace fx
