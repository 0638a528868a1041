#include "d3dx9/xfile_tokens.h"

#include <cstdarg>
#include <cstdio>

namespace xfile {

bool TokenSource::fail(const char* format, ...)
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

std::size_t TokenSource::errorLine() const
{
    std::size_t line = 1;
    for (const unsigned char* p = mBegin; p < mErrorAt; ++p) line += *p == '\n';
    return line;
}

}  // namespace xfile
