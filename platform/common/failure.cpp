#include "common/failure.h"
#include "common/format.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace lvfail {

namespace {

thread_local std::string tReason;

std::string WorkingFolder()
{
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
    return "the working folder";
}

}  // namespace

void Set(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    tReason = lvtext::FormatV(1023, format, args);
    va_end(args);
}

void SetForFile(const char* file, const std::string& what)
{
    std::string name = file ? file : "(no file name)";
    // Names from hostile files can be long: the report keeps their start.
    if (name.size() > 200) name = name.substr(0, 200) + "...";
    std::string folder;
    std::string::size_type slash = name.rfind('/');
    if (!name.empty() && name[0] == '/') {
        folder = slash == 0 ? "/" : name.substr(0, slash);
        name = name.substr(slash + 1);
    } else {
        folder = WorkingFolder();
    }
    tReason = "\"" + name + "\" in " + folder + ": " + what;
}

std::string Take()
{
    std::string reason;
    reason.swap(tReason);
    return reason;
}

void Clear() { tReason.clear(); }

}  // namespace lvfail
