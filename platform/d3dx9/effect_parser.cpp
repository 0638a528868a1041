#include "d3dx9/effect_parser.h"

#include "common/budget.h"

#include <algorithm>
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

enum class Tok { End, Ident, Number, String, Punct, Bad };

struct Token {
    Tok kind = Tok::End;
    std::string_view text;
    int line = 1;
    int col = 1;
    size_t begin = 0; // offset into the source
    size_t end = 0;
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
        if (!skipSpaceAndComments()) return bad("a /* comment is not closed", mCommentLine, mCommentCol);
        Token t;
        t.line = mLine;
        t.col = column();
        t.begin = mPos;
        if (mPos >= mSrc.size()) {
            t.end = mPos;
            return t;
        }
        char c = mSrc[mPos];
        if (IsIdentStart(c)) {
            while (mPos < mSrc.size() && IsIdentChar(mSrc[mPos])) ++mPos;
            t.kind = Tok::Ident;
        } else if (IsDigit(c) || (c == '.' && IsDigit(peek(1)))) {
            scanNumber();
            t.kind = Tok::Number;
        } else if (c == '"') {
            size_t close = mSrc.find_first_of("\"\n", mPos + 1);
            if (close == std::string_view::npos || mSrc[close] != '"')
                return bad("a string is not closed on its line", t.line, t.col);
            mPos = close + 1;
            t.kind = Tok::String;
        } else if (c == '#') {
            ++mPos;
            return bad("preprocessor directives are not read in effect files", t.line, t.col);
        } else if (c != '\0' && std::strchr("{}()[];,=:<>+-*/%!&|^~?.", c)) {
            ++mPos;
            t.kind = Tok::Punct;
        } else {
            ++mPos;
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
            return bad(mBadChar, t.line, t.col);
        }
        t.end = mPos;
        t.text = mSrc.substr(t.begin, t.end - t.begin);
        return t;
    }

private:
    char peek(size_t ahead) const { return mPos + ahead < mSrc.size() ? mSrc[mPos + ahead] : '\0'; }
    int column() const { return static_cast<int>(mPos - mLineStart) + 1; }

    Token bad(std::string_view message, int line, int col)
    {
        Token t;
        t.kind = Tok::Bad;
        t.text = message;
        t.line = line;
        t.col = col;
        t.begin = t.end = mPos;
        return t;
    }

    void scanNumber()
    {
        if (peek(0) == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            mPos += 2;
            while (mPos < mSrc.size() && IsHexDigit(mSrc[mPos])) ++mPos;
        } else {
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
        }
        // A suffix (1.0f, 2u, 0.5h) or a number running into letters ("12abc", caught where a
        // value is read) stays part of the token.
        while (mPos < mSrc.size() && IsIdentChar(mSrc[mPos])) ++mPos;
    }

    bool skipSpaceAndComments()
    {
        while (mPos < mSrc.size()) {
            char c = mSrc[mPos];
            if (c == '\n') {
                newLine(mPos + 1);
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++mPos;
            } else if (c == '/' && peek(1) == '/') {
                while (mPos < mSrc.size() && mSrc[mPos] != '\n') ++mPos;
            } else if (c == '/' && peek(1) == '*') {
                mCommentLine = mLine;
                mCommentCol = column();
                size_t end = mSrc.find("*/", mPos + 2);
                if (end == std::string_view::npos) {
                    mPos = mSrc.size();
                    return false;
                }
                for (size_t i = mPos; i < end; ++i)
                    if (mSrc[i] == '\n') newLine(i + 1);
                mPos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    void newLine(size_t start)
    {
        ++mLine;
        mPos = start;
        mLineStart = start;
    }

    std::string_view mSrc;
    size_t mPos = 0;
    size_t mLineStart = 0;
    int mLine = 1;
    int mCommentLine = 1, mCommentCol = 1;
    std::string mBadChar;
};

// ---- parser -------------------------------------------------------------------------------------

// Messages beyond this many add nothing but length.
constexpr int kMaxErrors = 50;

// The texture lookups a function makes, for the shader targets they need.
enum LookupBits : unsigned { kLookup = 1, kLevelLookup = 2, kGradientLookup = 4 };

struct LookupName {
    const char* name;
    bool cube;
    unsigned bits;
};
constexpr LookupName kLookups[] = {
    {"tex2D", false, kLookup},          {"tex2Dproj", false, kLookup},
    {"tex2Dbias", false, kLookup},      {"tex2Dlod", false, kLookup | kLevelLookup},
    {"tex2Dgrad", false, kLookup | kGradientLookup}, {"texCUBE", true, kLookup},
    {"texCUBEproj", true, kLookup},     {"texCUBEbias", true, kLookup},
    {"texCUBElod", true, kLookup | kLevelLookup}, {"texCUBEgrad", true, kLookup | kGradientLookup},
    {"ddx", false, kGradientLookup},    {"ddy", false, kGradientLookup}};

struct TargetName {
    const char* name;
    bool vertex;
    unsigned allowed; // LookupBits the target can do
};
constexpr TargetName kTargets[] = {
    {"vs_1_1", true, 0},  {"vs_2_0", true, 0},
    {"vs_2_a", true, 0},  {"vs_3_0", true, kLookup | kLevelLookup},
    {"ps_2_0", false, kLookup}, {"ps_2_a", false, kLookup | kGradientLookup},
    {"ps_2_b", false, kLookup}, {"ps_3_0", false, kLookup | kLevelLookup | kGradientLookup}};

class Parser {
public:
    Parser(std::string_view src, std::string_view fileName, EffectDesc* desc, std::string* errors)
        : mSrc(src), mLex(src), mFileName(fileName), mDesc(desc), mErrors(errors)
    {
        advance();
    }

    bool run()
    {
        while (mTok.kind != Tok::End && !mFatal) parseItem();
        if (!mFatal) resolveSamplers();
        if (!mFailed) buildPrograms();
        return !mFailed;
    }

private:
    enum class Kind { Struct, Parameter, Texture, Sampler, Function, Static, Technique };
    // A top-level declaration: what the compiler may be given of it and what it refers to.
    struct Decl {
        Kind kind;
        int index; // into the desc's list of its kind (structs, parameters, samplers), else -1
        Token name;
        size_t begin, end; // its text
        int line, col;     // where its text starts
        std::vector<std::string_view> refs; // identifiers it names, once each
        std::string typeText;               // parameters: the type to declare
        unsigned lookups = 0;               // functions: LookupBits
    };

    void advance() { mTok = mLex.next(); }

    void error(const Token& at, const std::string& message) { error(at.line, at.col, message); }

    void error(int line, int col, const std::string& message)
    {
        mFailed = true;
        if (mFatal) return;
        if (++mErrorCount > kMaxErrors) {
            mFatal = true;
            appendMessage(line, col, "too many errors; the rest of the file is not read");
            return;
        }
        appendMessage(line, col, message);
    }

    void appendMessage(int line, int col, const std::string& message)
    {
        if (!mErrors) return;
        mErrors->append(mFileName);
        mErrors->append("(" + std::to_string(line) + "," + std::to_string(col) + "): error: ");
        // A message quotes names from the file, which a hostile file makes as long as it likes.
        constexpr std::size_t kMaxMessage = 300;
        mErrors->append(message, 0, kMaxMessage);
        if (message.size() > kMaxMessage) mErrors->append("...");
        mErrors->push_back('\n');
    }

    // A syntax error: reported once, and parsing stops.
    bool syntax(const std::string& message)
    {
        error(mTok, message);
        mFatal = true;
        return false;
    }

    std::string describe(const Token& t) const
    {
        if (t.kind == Tok::End) return "the end of the file";
        return "'" + std::string(t.text) + "'";
    }

    bool checkBad()
    {
        if (mTok.kind == Tok::Bad) return syntax(std::string(mTok.text));
        return true;
    }

    bool isPunct(char c) const { return mTok.kind == Tok::Punct && mTok.text[0] == c; }
    bool isWord(std::string_view w) const { return mTok.kind == Tok::Ident && mTok.text == w; }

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

    // A new top-level name must not repeat an earlier one: they meet in the same program.
    int declare(Decl decl)
    {
        int at = static_cast<int>(mDecls.size());
        if (!mNames.emplace(decl.name.text, at).second)
            error(decl.name, "'" + std::string(decl.name.text) + "' is already declared");
        mDecls.push_back(std::move(decl));
        return at;
    }

    const Decl* findDecl(std::string_view name) const
    {
        auto it = mNames.find(name);
        return it == mNames.end() ? nullptr : &mDecls[it->second];
    }

    // `< type name = value; ... >` after a name: read and set aside.
    bool skipAnnotations()
    {
        if (!isPunct('<')) return true;
        advance();
        while (!isPunct('>')) {
            if (!checkBad()) return false;
            if (mTok.kind == Tok::End || isPunct('{') || isPunct('}'))
                return syntax("expected '>' closing the annotations but found " + describe(mTok));
            advance();
        }
        advance();
        return true;
    }

    void parseItem()
    {
        if (!checkBad()) return;
        if (mTok.kind != Tok::Ident) {
            syntax("expected a declaration but found " + describe(mTok));
            return;
        }
        if (isWord("struct")) parseStruct();
        else if (isWord("technique")) parseTechnique();
        else parseDeclaration();
    }

    int findStruct(std::string_view name) const
    {
        const Decl* d = findDecl(name);
        return d && d->kind == Kind::Struct ? d->index : -1;
    }

    // A structure: a parameter type when every member is a float type, else one the programs
    // use among themselves (an input or output with semantics, say).
    void parseStruct()
    {
        Decl decl{Kind::Struct, -1, {}, mTok.begin, 0, mTok.line, mTok.col, {}, {}, 0};
        advance();
        if (!expectIdent("a structure name", &decl.name)) return;
        if (!expectPunct('{')) return;
        StructType st{std::string(decl.name.text), {}, 0, decl.name.line};
        bool parameterType = true;
        std::unordered_set<std::string_view> memberNames;
        while (!isPunct('}')) {
            Token typeTok, memberTok;
            while (isWord("linear") || isWord("centroid") || isWord("nointerpolation") || isWord("noperspective"))
                advance();
            if (!expectIdent("a member type or '}'", &typeTok)) return;
            if (!expectIdent("a member name", &memberTok)) return;
            decl.refs.push_back(typeTok.text);
            if (!memberNames.insert(memberTok.text).second)
                error(memberTok, "member '" + std::string(memberTok.text) + "' is declared twice");
            ValueType type;
            if (FindBasicType(typeTok.text, &type)) {
                st.members.push_back({std::string(memberTok.text), type, st.size});
                st.size += BasicTypeSize(type);
            } else {
                parameterType = false;
            }
            if (acceptPunct(':')) {
                Token semantic;
                if (!expectIdent("a semantic", &semantic)) return;
            }
            if (!expectPunct(';')) return;
        }
        if (memberNames.empty()) error(decl.name, "structure '" + st.name + "' has no members");
        advance();
        decl.end = mTok.end;
        if (!expectPunct(';')) return;
        if (parameterType) {
            decl.index = static_cast<int>(mDesc->structs.size());
            mDesc->structs.push_back(std::move(st));
        }
        declare(std::move(decl));
    }

    bool parseFloat(float* out)
    {
        bool negative = false;
        if (isPunct('-') || isPunct('+')) {
            negative = isPunct('-');
            advance();
        }
        if (!checkBad()) return false;
        if (mTok.kind != Tok::Number) return syntax("expected a number but found " + describe(mTok));
        std::string_view s = mTok.text;
        if (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'h' || s.back() == 'H') &&
            s.find_first_of("xX") == std::string_view::npos)
            s.remove_suffix(1);
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
        if (ec != std::errc() || end != s.data() + s.size()) return syntax("'" + std::string(mTok.text) + "' is not a number");
        if (negative) *out = -*out;
        advance();
        return true;
    }

    // An initial value: a number, { numbers } or floatN(numbers).
    bool parseInitial(Parameter* p)
    {
        Token at = mTok;
        char close = 0;
        if (acceptPunct('{')) {
            close = '}';
        } else if (mTok.kind == Tok::Ident) {
            ValueType type;
            if (!FindBasicType(mTok.text, &type) || type != p->type)
                return syntax("expected the initial value of '" + p->name + "' but found " + describe(mTok));
            advance();
            if (!expectPunct('(')) return false;
            close = ')';
        }
        do {
            float v;
            if (!parseFloat(&v)) return false;
            p->initial.push_back(v);
        } while (close && acceptPunct(','));
        if (close && !expectPunct(close)) return false;
        if (p->initial.size() * 4 != p->size)
            error(at, "'" + p->name + "' needs " + std::to_string(p->size / 4) + " numbers, not " +
                          std::to_string(p->initial.size()));
        return true;
    }

    // Everything else at file scope: a function, a parameter, a texture, a sampler or a static.
    void parseDeclaration()
    {
        Decl decl{Kind::Parameter, -1, {}, mTok.begin, 0, mTok.line, mTok.col, {}, {}, 0};
        bool isStatic = false;
        for (;;) {
            if (isWord("static") || isWord("const")) isStatic = true;
            else if (!(isWord("uniform") || isWord("extern") || isWord("shared") || isWord("volatile") ||
                       isWord("inline") || isWord("row_major") || isWord("column_major")))
                break;
            advance();
        }
        Token typeTok;
        if (!expectIdent("a type", &typeTok)) return;
        if (!expectIdent("a name", &decl.name)) return;
        decl.refs.push_back(typeTok.text);
        if (isPunct('(')) {
            parseFunction(std::move(decl));
            return;
        }
        if (isStatic) {
            // The programs' own constants: given to the compiler as written.
            decl.kind = Kind::Static;
            if (!skipStatement(&decl)) return;
            declare(std::move(decl));
            return;
        }
        std::string_view type = typeTok.text;
        if (type == "texture" || type == "texture2D" || type == "textureCUBE") parseTexture(std::move(decl), type);
        else if (type == "sampler" || type == "sampler2D" || type == "samplerCUBE") parseSampler(std::move(decl), type);
        else parseParameter(std::move(decl), typeTok);
    }

    void parseParameter(Decl decl, const Token& typeTok)
    {
        Parameter p{};
        if (FindBasicType(typeTok.text, &p.type)) {
            p.size = BasicTypeSize(p.type);
        } else if ((p.structIndex = findStruct(typeTok.text)) >= 0) {
            p.type = ValueType::Struct;
            p.size = mDesc->structs[p.structIndex].size;
        } else {
            error(typeTok, "'" + std::string(typeTok.text) +
                               "' is not a parameter type (float, float2, float3, float4, float4x4, a structure of "
                               "these, texture or sampler)");
            mFatal = true;
            return;
        }
        if (isPunct('[')) {
            syntax("parameter arrays are not supported");
            return;
        }
        mValueBytes += p.size;
        if (mValueBytes > lvbudget::kMaxEffectValueBytes) {
            error(decl.name, "parameters ask for " + std::to_string(mValueBytes) + " bytes of values, limit " +
                                 std::to_string(lvbudget::kMaxEffectValueBytes));
            mFatal = true;
            return;
        }
        p.name = decl.name.text;
        p.line = decl.name.line;
        if (!skipSemantic() || !skipAnnotations()) return;
        if (acceptPunct('=')) {
            if (p.type == ValueType::Struct) {
                syntax("a structure parameter has no initial value");
                return;
            }
            if (!parseInitial(&p)) return;
        }
        if (!expectPunct(';')) return;
        decl.typeText = typeTok.text;
        decl.index = static_cast<int>(mDesc->parameters.size());
        mDesc->parameters.push_back(std::move(p));
        declare(std::move(decl));
    }

    // `: register(c0)` or `: SEMANTIC` after a parameter's name, which the device has no use for.
    bool skipSemantic()
    {
        if (!acceptPunct(':')) return true;
        Token word;
        if (!expectIdent("a semantic or register", &word)) return false;
        if (word.text == "register") {
            if (!expectPunct('(')) return false;
            Token reg;
            if (!expectIdent("a register", &reg)) return false;
            if (!expectPunct(')')) return false;
        }
        return true;
    }

    void parseTexture(Decl decl, std::string_view type)
    {
        Parameter p{};
        p.name = decl.name.text;
        p.type = type == "textureCUBE" ? ValueType::TextureCube : ValueType::Texture2D;
        p.line = decl.name.line;
        p.stage = mTextureCount++;
        if (p.stage >= kMaxTextures)
            error(decl.name, "more than " + std::to_string(kMaxTextures) + " textures are declared");
        if (!skipSemantic() || !skipAnnotations() || !expectPunct(';')) return;
        decl.kind = Kind::Texture;
        decl.index = static_cast<int>(mDesc->parameters.size());
        mDesc->parameters.push_back(std::move(p));
        declare(std::move(decl));
    }

    void parseSampler(Decl decl, std::string_view type)
    {
        decl.kind = Kind::Sampler;
        decl.typeText = type;
        if (!skipSemantic() || !skipAnnotations()) return;
        if (!expectPunct('=')) return;
        if (!isWord("sampler_state")) {
            syntax("expected sampler_state but found " + describe(mTok));
            return;
        }
        advance();
        if (!expectPunct('{')) return;
        Sampler s{std::string(decl.name.text), -1, decl.name.line};
        std::vector<SamplerSetting> settings;
        while (!isPunct('}')) {
            Token stateTok;
            if (!expectIdent("a sampler state or '}'", &stateTok)) return;
            if (!expectPunct('=')) return;
            if (EqualsNoCase(stateTok.text, "Texture")) {
                // Texture = <gTex>; or Texture = (gTex);
                char close = isPunct('<') ? '>' : isPunct('(') ? ')' : 0;
                if (!close) {
                    syntax("expected <texture> but found " + describe(mTok));
                    return;
                }
                advance();
                Token texName;
                if (!expectIdent("a texture name", &texName)) return;
                if (!expectPunct(close)) return;
                const Decl* t = findDecl(texName.text);
                if (!t || t->kind != Kind::Texture) {
                    error(texName, "no texture named '" + std::string(texName.text) + "' is declared before this sampler");
                } else if (s.texture >= 0) {
                    error(stateTok, "Texture is set twice");
                } else {
                    s.texture = t->index;
                }
            } else if (const StateInfo* info = FindState(kSamplerStates, stateTok.text)) {
                DWORD value = 0;
                if (!parseStateValue(*info, &value)) return;
                bool twice = false;
                for (const SamplerSetting& e : settings) twice |= e.state == static_cast<D3DSAMPLERSTATETYPE>(info->state);
                if (twice) error(stateTok, std::string(info->name) + " is set twice");
                else settings.push_back({static_cast<D3DSAMPLERSTATETYPE>(info->state), value});
            } else {
                error(stateTok, "unknown sampler state '" + std::string(stateTok.text) + "'");
                skipValue();
            }
            if (!expectPunct(';')) return;
        }
        advance();
        if (!expectPunct(';')) return;
        if (s.texture < 0) {
            error(decl.name, "sampler '" + s.name + "' names no texture (Texture = <name>;)");
            return;
        }
        Parameter& texture = mDesc->parameters[s.texture];
        if (mTextureSampled.count(s.texture)) {
            error(decl.name, "texture '" + texture.name + "' is already read by another sampler");
            return;
        }
        mTextureSampled.insert(s.texture);
        texture.samplerStates = std::move(settings);
        decl.index = static_cast<int>(mDesc->samplers.size());
        mDesc->samplers.push_back(std::move(s));
        declare(std::move(decl));
    }

    void skipValue()
    {
        while (mTok.kind != Tok::End && mTok.kind != Tok::Bad && !isPunct(';') && !isPunct('}')) advance();
    }

    // Up to and including the ';' of a static declaration, within the bounds on statements.
    bool skipStatement(Decl* decl)
    {
        int operators = 0, depth = 0;
        while (!(depth == 0 && isPunct(';'))) {
            if (!checkBad()) return false;
            if (mTok.kind == Tok::End) return syntax("expected ';' but found the end of the file");
            if (!countToken(&depth, &operators)) return false;
            if (mTok.kind == Tok::Ident) decl->refs.push_back(mTok.text);
            advance();
        }
        decl->end = mTok.end;
        advance();
        return true;
    }

    // Keeps a function's text within what the compilers can take: nesting and operators per
    // statement. False (with the message) when it goes past.
    bool countToken(int* depth, int* operators)
    {
        if (mTok.kind != Tok::Punct) return true;
        char c = mTok.text[0];
        if (c == '(' || c == '[' || c == '{') {
            if (++*depth > kMaxNesting)
                return syntax("brackets nest deeper than " + std::to_string(kMaxNesting) + " levels");
            mOpen.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
        } else if (c == ')' || c == ']' || c == '}') {
            if (mOpen.empty() || mOpen.back() != c) return syntax(std::string("unmatched '") + c + "'");
            mOpen.pop_back();
            --*depth;
        }
        if (c == ';' || c == '{' || c == '}') {
            *operators = 0;
        } else if (c != '(' && c != ')' && c != '[' && c != ']' && ++*operators > kMaxStatementOperators) {
            return syntax("a statement with more than " + std::to_string(kMaxStatementOperators) + " operators");
        }
        return true;
    }

    // `type name(parameters) [: semantic] { body }`: its text, the names it uses and the texture
    // lookups it makes.
    void parseFunction(Decl decl)
    {
        decl.kind = Kind::Function;
        int depth = 0, operators = 0;
        Token previous[2];
        bool body = false;
        for (;;) {
            if (!checkBad()) return;
            if (mTok.kind == Tok::End) {
                syntax("function '" + std::string(decl.name.text) + "' is not closed");
                return;
            }
            if (!countToken(&depth, &operators)) return;
            if (mTok.kind == Tok::Ident) {
                decl.refs.push_back(mTok.text);
                // A sampler read by a lookup takes its kind from it.
                if (previous[0].kind == Tok::Punct && previous[0].text == "(" && previous[1].kind == Tok::Ident)
                    noteLookup(previous[1].text, mTok.text, &decl);
            }
            if (mTok.kind == Tok::Ident && (mTok.text == "ddx" || mTok.text == "ddy")) decl.lookups |= kGradientLookup;
            if (isPunct('{')) body = true;
            if (isPunct(';') && depth == 0 && !body) {
                syntax("function declarations without a body are not supported");
                return;
            }
            bool closes = body && depth == 0 && isPunct('}');
            previous[1] = previous[0];
            previous[0] = mTok;
            advance();
            if (closes) break;
        }
        decl.end = previous[0].end;
        std::sort(decl.refs.begin(), decl.refs.end());
        decl.refs.erase(std::unique(decl.refs.begin(), decl.refs.end()), decl.refs.end());
        declare(std::move(decl));
    }

    void noteLookup(std::string_view function, std::string_view sampler, Decl* decl)
    {
        for (const LookupName& l : kLookups)
            if (function == l.name && (l.bits & kLookup)) {
                decl->lookups |= l.bits;
                mSamplerUses.push_back({sampler, l.cube});
            }
    }

    // Untyped samplers (`sampler`) take their kind from the lookups that read them, as Direct3D 9's
    // compiler does; their texture takes the kind too.
    void resolveSamplers()
    {
        for (const auto& [name, cube] : mSamplerUses) {
            auto it = mNames.find(name);
            if (it == mNames.end() || mDecls[it->second].kind != Kind::Sampler) continue; // a function's own
            Decl& d = mDecls[it->second];
            std::string kind = cube ? "samplerCUBE" : "sampler2D";
            if (d.typeText == "sampler") d.typeText = kind;
            else if (d.typeText != kind)
                error(d.name, "sampler '" + std::string(d.name.text) + "' is read both as a 2D and as a cube texture");
        }
        for (Decl& d : mDecls) {
            if (d.kind != Kind::Sampler) continue;
            if (d.typeText == "sampler") d.typeText = "sampler2D";
            Parameter& texture = mDesc->parameters[mDesc->samplers[d.index].texture];
            texture.type = d.typeText == "samplerCUBE" ? ValueType::TextureCube : ValueType::Texture2D;
        }
    }

    // ---- states and techniques ------------------------------------------------------------------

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
            error(v, "'" + std::string(v.text) + "' is not a value of " + info.name);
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
                else error(ch, "'" + std::string(ch.text) + "' is not a value of " + info.name);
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
            error(v, "'" + std::string(v.text) + "' is not a value of " + info.name + " (an integer)");
        return true;
    }

    // `VertexShader = compile vs_2_0 VS();`: the program, found or added.
    bool parseCompile(const Token& stateTok, bool vertex, int* slot)
    {
        if (!isWord("compile")) return syntax("expected 'compile' but found " + describe(mTok));
        advance();
        Token target, entry;
        if (!expectIdent("a shader target such as vs_2_0", &target)) return false;
        if (!expectIdent("an entry function", &entry)) return false;
        if (!expectPunct('(')) return false;
        if (!isPunct(')')) return syntax("arguments to an entry function are not supported");
        advance();
        if (*slot != -1) error(stateTok, std::string(stateTok.text) + " is set twice in this pass");
        const TargetName* t = nullptr;
        for (const TargetName& known : kTargets)
            if (target.text == known.name) t = &known;
        if (!t || t->vertex != vertex) {
            error(target, "'" + std::string(target.text) + "' is not a " + (vertex ? "vertex" : "pixel") +
                              " shader target (" + (vertex ? "vs_1_1, vs_2_0, vs_2_a, vs_3_0" : "ps_2_0, ps_2_a, ps_2_b, ps_3_0") + ")");
            *slot = -2;
            return true;
        }
        const Decl* f = findDecl(entry.text);
        if (!f || f->kind != Kind::Function) {
            error(entry, "no function named '" + std::string(entry.text) + "' is declared before this pass");
            *slot = -2;
            return true;
        }
        for (size_t i = 0; i < mDesc->programs.size(); ++i) {
            const Program& p = mDesc->programs[i];
            if (p.entry == entry.text && p.vertex == vertex && p.target == target.text) {
                *slot = static_cast<int>(i);
                return true;
            }
        }
        *slot = static_cast<int>(mDesc->programs.size());
        mDesc->programs.push_back({std::string(entry.text), vertex, std::string(target.text), {}, entry.line});
        mProgramDecls.push_back(static_cast<int>(f - mDecls.data()));
        mProgramAllowed.push_back(t->allowed);
        return true;
    }

    // `Name = value;` lines of a pass up to its closing brace.
    bool parsePassStates(Pass* pass)
    {
        std::vector<RenderSetting>& states = pass->states;
        while (!isPunct('}')) {
            Token stateTok;
            if (!expectIdent("a state name or '}'", &stateTok)) return false;
            if (isPunct('[')) return syntax("indexed states are not supported");
            if (!expectPunct('=')) return false;
            bool vertex = EqualsNoCase(stateTok.text, "VertexShader");
            if (vertex || EqualsNoCase(stateTok.text, "PixelShader")) {
                if (!parseCompile(stateTok, vertex, vertex ? &pass->vertexProgram : &pass->pixelProgram)) return false;
            } else if (const StateInfo* info = FindState(kRenderStates, stateTok.text)) {
                DWORD value = 0;
                if (!parseStateValue(*info, &value)) return false;
                bool twice = false;
                for (const RenderSetting& s : states) twice |= s.state == static_cast<D3DRENDERSTATETYPE>(info->state);
                if (twice) error(stateTok, std::string(info->name) + " is set twice");
                else states.push_back({static_cast<D3DRENDERSTATETYPE>(info->state), value});
            } else {
                bool unapplied = false;
                for (const char* name : kUnappliedRenderStates) unapplied |= EqualsNoCase(name, stateTok.text);
                if (unapplied)
                    error(stateTok, "render state '" + std::string(stateTok.text) +
                                        "' is not applied by the device, so it cannot be set here");
                else
                    error(stateTok, "unknown render state '" + std::string(stateTok.text) + "'");
                // Skip the value so that one misspelt name gives one message.
                skipValue();
            }
            if (!expectPunct(';')) return false;
        }
        advance();
        return true;
    }

    void parseTechnique()
    {
        advance();
        Token name;
        if (!expectIdent("a technique name", &name)) return;
        Decl decl{Kind::Technique, static_cast<int>(mDesc->techniques.size()), name, 0, 0, name.line, name.col, {}, {}, 0};
        declare(std::move(decl));
        Technique tech{std::string(name.text), {}, name.line};
        if (!skipAnnotations() || !expectPunct('{')) return;
        while (!isPunct('}')) {
            if (!checkBad()) return;
            if (!isWord("pass")) {
                syntax("expected 'pass' or '}' but found " + describe(mTok));
                return;
            }
            Pass pass{};
            Token passTok = mTok;
            pass.line = mTok.line;
            pass.vertexProgram = -1;
            pass.pixelProgram = -1;
            advance();
            if (mTok.kind == Tok::Ident) {
                pass.name = mTok.text;
                advance();
            }
            if (!skipAnnotations() || !expectPunct('{')) return;
            if (!parsePassStates(&pass)) return;
            acceptPunct(';');
            std::string label = pass.name.empty() ? "pass " + std::to_string(tech.passes.size())
                                                  : "pass '" + pass.name + "'";
            if (pass.vertexProgram == -1) error(passTok, label + " compiles no vertex shader (VertexShader = compile ...;)");
            if (pass.pixelProgram == -1) error(passTok, label + " compiles no pixel shader (PixelShader = compile ...;)");
            // Each distinct pair of programs is one program to link.
            mProgramPairs.insert(std::uint64_t(std::uint32_t(pass.vertexProgram)) << 32 | std::uint32_t(pass.pixelProgram));
            if (mProgramPairs.size() > lvbudget::kMaxProgramLinks) {
                error(passTok, label + " asks for " + std::to_string(mProgramPairs.size()) +
                                   " program links, limit " + std::to_string(lvbudget::kMaxProgramLinks));
                mFatal = true;
                return;
            }
            tech.passes.push_back(std::move(pass));
        }
        advance();
        acceptPunct(';');
        if (tech.passes.empty()) error(name, "technique '" + tech.name + "' has no passes");
        mDesc->techniques.push_back(std::move(tech));
    }

    // ---- each program's HLSL --------------------------------------------------------------------

    void buildPrograms()
    {
        for (size_t i = 0; i < mDesc->programs.size() && !mFailed; ++i) buildProgram(mDesc->programs[i], mProgramDecls[i], mProgramAllowed[i]);
    }

    // The declarations the entry function reaches, in the file's order, each at its line.
    void buildProgram(Program& program, int entry, unsigned allowed)
    {
        std::vector<unsigned char> reached(mDecls.size(), 0);
        std::vector<int> work{entry}, order;
        reached[entry] = 1;
        size_t bytes = 0;
        unsigned lookups = 0;
        while (!work.empty()) {
            int at = work.back();
            work.pop_back();
            const Decl& d = mDecls[at];
            order.push_back(at);
            lookups |= d.lookups;
            bool generated = d.kind == Kind::Parameter || d.kind == Kind::Sampler;
            bytes += (generated ? d.typeText.size() + d.name.text.size() : d.end - d.begin) + 32 + d.col;
            if (bytes > kMaxProgramSourceBytes) {
                error(program.line, 1, "the code of '" + program.entry + "' is larger than " +
                                           std::to_string(kMaxProgramSourceBytes) + " bytes");
                return;
            }
            for (std::string_view ref : d.refs) {
                auto it = mNames.find(ref);
                if (it == mNames.end() || reached[it->second]) continue;
                Kind k = mDecls[it->second].kind;
                if (k == Kind::Technique || k == Kind::Texture) continue;
                reached[it->second] = 1;
                work.push_back(it->second);
            }
        }
        const char* stage = program.vertex ? "vertex" : "pixel";
        if ((lookups & kLookup) && !(allowed & kLookup))
            error(program.line, 1, "'" + program.entry + "' reads textures, which " + program.target + " cannot (vs_3_0 can, with tex2Dlod)");
        else if ((lookups & kLevelLookup) && !(allowed & kLevelLookup))
            error(program.line, 1, "'" + program.entry + "' makes a lookup at an explicit level (tex2Dlod, texCUBElod), which " +
                                       program.target + " " + stage + " shaders cannot");
        else if ((lookups & kGradientLookup) && !(allowed & kGradientLookup))
            error(program.line, 1, "'" + program.entry + "' uses gradients (ddx, ddy, tex2Dgrad, texCUBEgrad), which " +
                                       program.target + " " + stage + " shaders cannot");
        std::sort(order.begin(), order.end());
        std::string& s = program.source;
        s.reserve(bytes);
        for (int at : order) {
            const Decl& d = mDecls[at];
            s += "#line " + std::to_string(d.line) + "\n";
            s.append(static_cast<size_t>(d.col - 1), ' ');
            if (d.kind == Kind::Parameter) s += "uniform " + d.typeText + " " + std::string(d.name.text) + ";\n";
            else if (d.kind == Kind::Sampler) s += d.typeText + " " + std::string(d.name.text) + ";\n";
            else s += std::string(mSrc.substr(d.begin, d.end - d.begin)) + "\n";
        }
    }

    std::string_view mSrc;
    Lexer mLex;
    Token mTok;
    std::string_view mFileName;
    EffectDesc* mDesc;
    std::string* mErrors;
    std::vector<Decl> mDecls;
    std::string mOpen; // the closing brackets a function's text owes, innermost last
    std::unordered_map<std::string_view, int> mNames; // views into the source text
    std::vector<std::pair<std::string_view, bool>> mSamplerUses; // (sampler, cube) of every lookup
    std::unordered_set<int> mTextureSampled;
    std::vector<int> mProgramDecls;       // per program: its entry function's declaration
    std::vector<unsigned> mProgramAllowed; // per program: the LookupBits its target can do
    int mErrorCount = 0;
    int mTextureCount = 0;
    std::uint64_t mValueBytes = 0;                   // of every parameter so far
    std::unordered_set<std::uint64_t> mProgramPairs; // vertex program << 32 | pixel program
    bool mFailed = false;
    bool mFatal = false;
};

} // namespace

bool ParseEffect(std::string_view source, std::string_view fileName, EffectDesc* desc, std::string* errors)
{
    *desc = EffectDesc{};
    return Parser(source, fileName, desc, errors).run();
}

} // namespace fx
