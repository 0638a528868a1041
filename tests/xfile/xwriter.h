// A .x writer for fixtures: the same calls produce the text or the binary form, with 32- or 64-bit
// floats, optionally MSZIP-compressed. Text follows the usual layout (every value ends with ';' or
// ',', arrays of structures are separated by ','), so other readers accept it too.
#pragma once

#include <zlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xw {

enum class Form { Text, Binary };

class XWriter {
public:
    explicit XWriter(Form form, int floatBits = 32) : mForm(form), mFloatBits(floatBits) {}

    bool binary() const { return mForm == Form::Binary; }

    // ---- structure ----
    XWriter& begin(std::string_view type, std::string_view name = {})
    {
        if (binary()) {
            name_(type);
            if (!name.empty()) name_(name);
            token(10);
        } else {
            indent();
            text(type);
            if (!name.empty()) text(" ").text(name);
            text(" {\n");
        }
        ++mDepth;
        return *this;
    }
    XWriter& end()
    {
        --mDepth;
        if (binary()) token(11);
        else indent().text("}\n");
        return *this;
    }
    XWriter& reference(std::string_view name)
    {
        if (binary()) {
            token(10);
            name_(name);
            token(11);
        } else {
            indent().text("{ ").text(name).text(" }\n");
        }
        return *this;
    }
    // A template declaration; members are (type keyword, member name) such as {"FLOAT", "x"}.
    XWriter& templateDecl(std::string_view name, std::vector<std::pair<std::string, std::string>> members)
    {
        static const std::pair<const char*, std::uint16_t> kTypes[] = {
            {"WORD", 40}, {"DWORD", 41}, {"FLOAT", 42}, {"DOUBLE", 43}, {"CHAR", 44}, {"UCHAR", 45},
            {"SWORD", 46}, {"SDWORD", 47}, {"STRING", 51}};
        if (binary()) {
            token(31);
            name_(name);
            token(10);
            token(5);
            for (int i = 0; i < 16; ++i) mOut.push_back(static_cast<char>(i * 17));
            for (auto& [type, member] : members) {
                std::uint16_t code = 0;
                for (auto& [word, value] : kTypes)
                    if (type == word) code = value;
                if (code) token(code);
                else name_(type);
                name_(member);
                token(20);
            }
            token(11);
        } else {
            text("template ").text(name).text(" {\n <00112233-4455-6677-8899-aabbccddeeff>\n");
            for (auto& [type, member] : members) text(" ").text(type).text(" ").text(member).text(";\n");
            text("}\n");
        }
        return *this;
    }
    // Verbatim bytes, for deliberate damage and for what the calls above cannot say.
    XWriter& raw(std::string_view bytes)
    {
        mOut.append(bytes);
        return *this;
    }

    // ---- data ----
    XWriter& dword(std::uint32_t v)
    {
        if (binary()) intList({v});
        else indent().number(v).text(";\n");
        return *this;
    }
    XWriter& dwords(const std::vector<std::uint32_t>& v)
    {
        if (binary()) {
            intList(v);
        } else {
            indent();
            for (std::size_t i = 0; i < v.size(); ++i) number(v[i]).text(i + 1 < v.size() ? "," : ";");
            text(v.empty() ? ";\n" : "\n");
        }
        return *this;
    }
    XWriter& value(float v)
    {
        if (binary()) floatList({v});
        else indent().real(v).text(";\n");
        return *this;
    }
    // One structure of floats (a colour, a vector): "a;b;c;;".
    XWriter& floats(const std::vector<float>& v)
    {
        if (binary()) {
            floatList(v);
        } else {
            indent();
            for (float f : v) real(f).text(";");
            text(";\n");
        }
        return *this;
    }
    // An array of structures of `dims` floats: "x;y;z;,\nx;y;z;;".
    XWriter& vectors(const std::vector<float>& v, int dims)
    {
        if (binary()) {
            floatList(v);
            return *this;
        }
        std::size_t n = v.size() / dims;
        for (std::size_t i = 0; i < n; ++i) {
            indent();
            for (int k = 0; k < dims; ++k) real(v[i * dims + k]).text(";");
            text(i + 1 < n ? ",\n" : ";\n");
        }
        if (n == 0) indent().text(";\n");
        return *this;
    }
    // An array of faces: "3;0,1,2;,\n4;0,1,2,3;;".
    XWriter& faces(const std::vector<std::vector<std::uint32_t>>& faces)
    {
        if (binary()) {
            std::vector<std::uint32_t> all;
            for (auto& f : faces) {
                all.push_back(static_cast<std::uint32_t>(f.size()));
                all.insert(all.end(), f.begin(), f.end());
            }
            intList(all);
            return *this;
        }
        for (std::size_t i = 0; i < faces.size(); ++i) {
            indent().number(faces[i].size()).text(";");
            for (std::size_t k = 0; k < faces[i].size(); ++k)
                number(faces[i][k]).text(k + 1 < faces[i].size() ? "," : ";");
            text(i + 1 < faces.size() ? ",\n" : ";\n");
        }
        if (faces.empty()) indent().text(";\n");
        return *this;
    }
    // An array of (vertex index, r, g, b, a).
    XWriter& indexedColors(const std::vector<std::pair<std::uint32_t, std::array<float, 4>>>& colors)
    {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            auto& [index, c] = colors[i];
            if (binary()) {
                intList({index});
                floatList({c[0], c[1], c[2], c[3]});
            } else {
                indent().number(index).text(";");
                for (float f : c) real(f).text(";");
                text(i + 1 < colors.size() ? ";,\n" : ";;\n");
            }
        }
        return *this;
    }
    XWriter& matrix(const float m[16])
    {
        if (binary()) return floatList(std::vector<float>(m, m + 16));
        indent();
        for (int i = 0; i < 16; ++i) real(m[i]).text(i < 15 ? "," : ";;\n");
        return *this;
    }
    XWriter& string(std::string_view s)
    {
        if (binary()) {
            token(2);
            dword_(static_cast<std::uint32_t>(s.size()));
            mOut.append(s);
            token(20);  // the terminator as one WORD token, the width other readers take
        } else {
            indent().text("\"").text(s).text("\";\n");
        }
        return *this;
    }

    // ---- objects built from the calls above ----
    // A material: face colour, power, specular, emissive and an optional texture name.
    XWriter& material(std::string_view name, std::array<float, 4> face, float power, std::array<float, 3> specular,
                      std::array<float, 3> emissive, std::string_view texture = {})
    {
        begin("Material", name);
        floats({face[0], face[1], face[2], face[3]});
        value(power);
        floats({specular[0], specular[1], specular[2]});
        floats({emissive[0], emissive[1], emissive[2]});
        if (!texture.empty()) begin("TextureFilename").string(texture).end();
        return end();
    }

    const std::string& body() const { return mOut; }

    // The whole file: header, then the body, MSZIP-compressed in blocks of `blockSize` bytes.
    std::string file(bool compressed = false, std::size_t blockSize = 32768) const
    {
        std::string header = "xof 0303";
        header += compressed ? (binary() ? "bzip" : "tzip") : (binary() ? "bin " : "txt ");
        header += mFloatBits == 64 ? "0064" : "0032";
        if (!compressed) return header + (binary() ? "" : "\n") + mOut;
        std::string body = binary() ? mOut : "\n" + mOut;
        return header + Compress(body, blockSize);
    }

    // MSZIP as .x files use it: expanded size with the header, then "size, stored size, CK, deflate".
    static std::string Compress(const std::string& body, std::size_t blockSize)
    {
        std::string out;
        auto put16 = [&](std::size_t v) { out.push_back(char(v & 0xff)), out.push_back(char(v >> 8 & 0xff)); };
        auto put32 = [&](std::size_t v) { put16(v & 0xffff), put16(v >> 16); };
        put32(body.size() + 16);
        for (std::size_t at = 0; at < body.size(); at += blockSize) {
            std::size_t n = std::min(blockSize, body.size() - at);
            z_stream zs{};
            deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
            std::size_t dict = std::min<std::size_t>(at, 32768);
            if (dict) deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(body.data() + at - dict), uInt(dict));
            std::vector<unsigned char> packed(deflateBound(&zs, uLong(n)) + 16);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
            zs.avail_in = uInt(n);
            zs.next_out = packed.data();
            zs.avail_out = uInt(packed.size());
            deflate(&zs, Z_FINISH);
            std::size_t stored = packed.size() - zs.avail_out;
            deflateEnd(&zs);
            put16(n);
            put16(stored + 2);
            out += "CK";
            out.append(reinterpret_cast<const char*>(packed.data()), stored);
        }
        return out;
    }

    // ---- raw binary tokens ----
    XWriter& token(std::uint16_t t)
    {
        mOut.push_back(static_cast<char>(t & 0xff));
        mOut.push_back(static_cast<char>(t >> 8));
        return *this;
    }
    XWriter& dword_(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) mOut.push_back(static_cast<char>(v >> (8 * i) & 0xff));
        return *this;
    }
    XWriter& name_(std::string_view n)
    {
        token(1);
        dword_(static_cast<std::uint32_t>(n.size()));
        mOut.append(n);
        return *this;
    }
    XWriter& intList(const std::vector<std::uint32_t>& v)
    {
        token(6);
        dword_(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) dword_(x);
        return *this;
    }
    XWriter& floatList(const std::vector<float>& v)
    {
        token(7);
        dword_(static_cast<std::uint32_t>(v.size()));
        for (float f : v) {
            if (mFloatBits == 64) {
                double d = f;
                char b[8];
                std::memcpy(b, &d, 8);
                mOut.append(b, 8);
            } else {
                char b[4];
                std::memcpy(b, &f, 4);
                mOut.append(b, 4);
            }
        }
        return *this;
    }

private:
    XWriter& text(std::string_view s)
    {
        mOut.append(s);
        return *this;
    }
    XWriter& indent()
    {
        mOut.append(static_cast<std::size_t>(mDepth), ' ');
        return *this;
    }
    XWriter& number(std::uint64_t v)
    {
        char b[24];
        auto r = std::to_chars(b, b + sizeof b, v);
        mOut.append(b, static_cast<size_t>(r.ptr - b));
        return *this;
    }
    XWriter& real(float v)
    {
        char b[48];
        auto r = mFloatBits == 64 ? std::to_chars(b, b + sizeof b, static_cast<double>(v)) : std::to_chars(b, b + sizeof b, v);
        std::string_view digits(b, static_cast<std::size_t>(r.ptr - b));
        // Some readers take a number without a decimal point for an integer: always write one.
        std::size_t e = digits.find('e');
        if (digits.find('.') != std::string_view::npos || std::isfinite(v) == 0) {
            mOut.append(digits);
        } else if (e == std::string_view::npos) {
            mOut.append(digits).append(".0");
        } else {
            mOut.append(digits.substr(0, e)).append(".0").append(digits.substr(e));
        }
        return *this;
    }

    Form mForm;
    int mFloatBits;
    int mDepth = 0;
    std::string mOut;
};

} // namespace xw
