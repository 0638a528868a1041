// The .x reader's tokens, as the grammar (xfile_grammar.cpp) reads them from either form of the
// file: TextTokens (xfile_text.h) and BinaryTokens (xfile_binary.h) have the same members, listed
// below, and the grammar is written once against them. Private to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xfile {

enum class Tok { End, Name, String, Number, Guid, OBrace, CBrace, Punct, Template };

struct Token {
    Tok kind = Tok::End;
    std::string_view text;  // a name, or a string's contents
};

inline std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Read32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// What both tokenizers share: the bytes, where reading stands, and the one error path. Besides
// these, each tokenizer has:
//   bool next(Token&)                       the next token; numbers nobody asked for are passed over
//   bool readUint(std::uint32_t&)           an integer
//   bool readFloat(float&)                  a number, an integer read as a float too
//   bool readFloats(float*, std::size_t n)  n numbers
//   bool readFiniteFloats(float*, std::size_t n, const char* what)
//                                           n numbers, refusing an infinity or NaN
//   bool readIndices(std::uint32_t* out, std::uint32_t n, std::uint32_t limit, std::uint32_t* bad)
//                                           n integers below limit; one at or past it goes to *bad
//                                           and fails with no message yet, for the caller to give
//   bool fits(std::uint64_t count, unsigned numbersEach, bool floats)
//                                           count items of numbersEach numbers can still be in the
//                                           bytes left (fails with a message otherwise)
//   bool atGuid()                           a GUID comes next
//   bool hasLines                           whether a failure is placed by its line
// Every read fails (false, with a message) rather than read outside the bytes given.
class TokenSource {
public:
    TokenSource(const unsigned char* data, std::size_t size) : mBegin(data), mP(data), mEnd(data + size) {}

    // Records the first failure's message and where it happened; returns false.
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool failed() const { return !mMessage.empty(); }
    const std::string& message() const { return mMessage; }
    // The line of the failure, counting from the start of the bytes given.
    std::size_t errorLine() const;

protected:
    bool need(std::uint64_t bytes, const char* what)
    {
        if (bytes > static_cast<std::uint64_t>(mEnd - mP)) return fail("file ends inside %s", what);
        return true;
    }

    const unsigned char* mBegin;
    const unsigned char* mP;
    const unsigned char* mEnd;
    const unsigned char* mTokenAt = nullptr;  // where the token being read began
    const unsigned char* mErrorAt = nullptr;
    std::string mMessage;
};

}  // namespace xfile
