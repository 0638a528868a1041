#include "d3dx9/xfile_tokens.h"

#include "common/format.h"

#include <cstdarg>

namespace xfile {

bool TokenSource::fail(const char* format, ...)
{
    if (mMessage.empty()) {
        va_list args;
        va_start(args, format);
        mMessage = lvtext::FormatV(255, format, args);
        va_end(args);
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
